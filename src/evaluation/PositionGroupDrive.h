#pragma once
// The road of the group drive for exploded-view (BZ1Position) and move
// (YD1Position) tracks: they animate an object by a translation of its
// reference point. Move tracks and exploded views in a preview mode only
// record translation poses for the preview conduits; exploded views in
// Document mode move the controller and its top group's members so that
// each sits at its rest place plus the evaluated offset.
#include "on_uuid.h"
#include "on_xform.h"

class AnimationManager;
class AnimationTrack;
class CRhinoDoc;
class CRhinoObject;

// One controller at time t; false when the pose cannot be formed or the
// document refused the controller's move (no member is touched then).
bool GroupDrivePositionTrack(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId,
                             const AnimationTrack& track, const CRhinoObject& object, double t, bool forceAbsolute);

// A key was just written at time t from where the object stands: the object
// and the members its track carries stand at the track's pose of that time.
// Their pose records say so (moved from rest by where the object stands
// against its baseline; each member's rest that far behind it), so that a
// reset to rest, or a preview mode that leaves them where they are, takes
// them back by what the animation gave them, not by a pose they had before
// the user moved them. `takenChange` is the user's change the key took (U):
// an object resting elsewhere than the keys' start (a body another track
// poses) stands at the move it stood at and that change, and an object a
// pose turned or scaled (a GD1 path's rider, which these offsets rank below)
// stands at that pose moved by the change's move of its centre, which no
// offset from its baseline tells; the change's turn or scale goes into its
// rest, as for an object the offsets alone animate.
void RecordKeyedPositionPose(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId,
                             const AnimationTrack& track, double t,
                             const ON_Xform& takenChange = ON_Xform::IdentityTransformation);

// The pass's step: empties both preview pose caches, then drives every object
// with an enabled BZ1Position track not driven by rotation clips alone, then
// every such YD1Position track.
void DrivePositionTracks(AnimationManager& manager, CRhinoDoc& doc, double t);
