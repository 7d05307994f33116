#pragma once
// The controller road of the group drive: every transform track except the
// exploded-view and move offsets. It decides where the controller is now
// (its cached pose, or a pose inferred from its base point, snapshot or
// frame), evaluates where the track wants it at t, moves it by the
// difference, rewrites its base point and carries its top group along.
#include "animation/AnimationManager.h"

class AnimationTrack;
class CRhinoDoc;
class CRhinoObject;

// False when nothing could be applied. `pose`: the controller's pose record
// as the caller found it, when it did.
bool DriveController(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId, AnimationTrack& track, const CRhinoObject* object,
                     double t, bool forceAbsolute, const AppliedPoseMap::Found& pose = {});
// Puts the controller's base point at the sample's position (already there
// within the frame tolerance counts as done).
bool SetControllerXYZPosition(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId, const CRhinoObject* object,
                              const QuaternionKeyframe& sample);
