#pragma once
// What K does for one object: a transform key (and a deformation key when
// the shape changed) in its QuaternionKey track, or a deformation key alone;
// the track's reference pivot and baseline on its first key; the group's
// shared base point when a group is keyed through its controller.
#include "rhinoSdk.h"
#include "common/XYZFrame.h"

class AnimationTrack;

namespace vorlane::commands {

struct KRecordContext;

// True when a key was written. Increments ctx.attempts on entry and
// ctx.explosionConflicts when the object is refused for its exploded-view track.
bool RecordObjectKeys(KRecordContext& ctx, const CRhinoObject* target, const ON_UUID& id, bool groupMode,
                      bool deformationMode);

// The point all transform keys of the track turn and scale about: the stored
// one once the track has keys, else chosen from the frame (or the box
// centre) and stored as the track's pivot override.
ON_3dPoint ResolveReferencePivot(const CRhinoObject* object, AnimationTrack* track, const XYZFrame& baseFrame,
                                 bool useExistingPivot);

// On a brand-new track: the object's geometry as the track's baseline and a
// zero-offset Custom key at time. True when a baseline was stored.
bool SaveInitialGeometry(const CRhinoObject* object, AnimationTrack* track, double time);

// The group's base frame for its controller's key (Z), written to the
// members the group drives and to their proxies; false when none could be made.
bool MakeGroupBaseFrame(KRecordContext& ctx, const CRhinoObject*& controller, const ON_UUID& controllerId,
                        AnimationTrack& track, XYZFrame& out);

}  // namespace vorlane::commands
