#pragma once
// The road of the group drive for exploded-view (BZ1Position) and move
// (YD1Position) tracks: they animate an object by a translation of its
// reference point. Move tracks and exploded views in a preview mode only
// record translation poses for the preview conduits; exploded views in
// Document mode move the controller and its top group's members so that
// each sits at its rest place plus the evaluated offset.
#include "on_uuid.h"

class AnimationManager;
class AnimationTrack;
class CRhinoDoc;
class CRhinoObject;

// One controller at time t; false when the pose cannot be formed or the
// document refused the controller's move (no member is touched then).
bool GroupDrivePositionTrack(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId,
                             const AnimationTrack& track, const CRhinoObject& object, double t, bool forceAbsolute);

// The pass's step: empties both preview pose caches, then drives every object
// with an enabled BZ1Position track not driven by rotation clips alone, then
// every such YD1Position track.
void DrivePositionTracks(AnimationManager& manager, CRhinoDoc& doc, double t);
