#pragma once
// The stages of a controller's group drive that decide where the controller
// is before the track moves it: the base-point snapshot of a rotation-clip
// controller (which of the two stored copies of its frame is current, both
// kept in step, a changed frame taken into the track while idle) and the
// uniform deformation offset of a deforming quaternion-key track. Where the
// controller stands before the move is `StandingInference.h`'s.
#include "common/XYZFrame.h"
#include "on_point.h"
#include "on_xform.h"
#include "on_uuid.h"

class AnimationManager;
class AnimationTrack;
class CRhinoDoc;
class CRhinoObject;
struct TrackContext;

struct XZ1Snapshot {
  XYZFrame d;              // the chosen current frame
  bool haveFrame = false;  // a copy could be read
  bool snapshotKnown = false;
  bool frameValid = false;  // d has a valid plane
};

// Rotation-clip controllers only. clipStart and atBaseline as the drive
// computed them; U may be changed (the track pivot, d's point, or the box
// centre).
void RunXZ1SnapshotStage(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId, AnimationTrack& track,
                         const CRhinoObject* object, double t, double evalTime, double clipStart, bool atBaseline,
                         ON_3dPoint& U, XZ1Snapshot& out);

// The offset shared by every vertex of a deforming quaternion-key track's
// mesh at t (probed at five vertices, 0.001 per coordinate); false when
// there is none longer than 0.001.
bool UniformDeformationOffset(AnimationManager& manager, const TrackContext& context, const AnimationTrack& track,
                              double t, ON_3dVector& offset);

// The placement (definition to world) of a block instance; false, with the
// identity, for any other object or an invalid placement.
bool ReadInstanceXform(const CRhinoObject& object, ON_Xform& xform);

// Stores the block instance's rest placement unless the manager holds a
// valid one already: the first one stays for the manager's lifetime. It is
// not saved, so a reopened document takes it afresh, and such a document may
// stand anywhere on its keys: with a keyed track the pose its base point
// shows is taken off the present placement; without keys (the first key) the
// present placement is the rest. Nothing for other objects.
void RememberOriginalInstanceXform(AnimationManager& manager, const CRhinoObject& object, const AnimationTrack* track);
