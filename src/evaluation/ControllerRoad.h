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
bool DriveController(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId, AnimationTrack& track,
                     const CRhinoObject* object, double t, bool forceAbsolute, const AppliedPoseMap::Found& pose = {});
// Drives the keys of an object outside a pass (an edit that shows them at
// once) as the pass drives the track it plays: the rotation clip that rides
// on them (`CompanionRotationClip`) turns the object under them. The pass
// names that clip to the drive for the one call; without it the keys alone
// posed the object, its clip's turn left out.
bool DriveKeysAsThePassDoes(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId, AnimationTrack& track,
                            const CRhinoObject* object, double t);
// The base point of a controller the pass moved to `pose`: at the pose's
// position, with the track's frame turned by the pose's rotation
// (right-handed) and, when the track keeps a scale, extents scaled; the rest
// of `b` (the frame read before) as it was.
XYZFrame RotatedControllerFrame(const AnimationTrack& track, const AppliedPose& pose, XYZFrame b);
// Puts the controller's base point at the sample's position (already there
// within the frame tolerance counts as done).
bool SetControllerXYZPosition(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId,
                              const CRhinoObject* object, const QuaternionKeyframe& sample);

// The smallest rotation-clip start of an XZ1Clip track (the range start for
// every other track or without clips), never negative.
double ClipStartOf(const AnimationManager& manager, const AnimationTrack& track);
// What the pass plays in place of a history-driven primary track: the
// object's best other track by template priority, enabled and moving ones
// first; null when there is none.
AnimationTrack* SelectNonHistoryTrack(const AnimationManager& manager, const AnimationManager::KindMap& tracks);
// The track the pass plays for the object: its primary track, or the one
// played in place of a history-driven one; null when that is none or is
// disabled.
AnimationTrack* PlayedTrackOf(const AnimationManager& manager, const ON_UUID& objectId);
// The rotation clip that rides on a quaternion-key controller: the object's
// XZ1Clip track when it plays (enabled, not history-driven, not rotation
// clips alone); null for every other controller.
AnimationTrack* CompanionRotationClip(const AnimationManager::KindMap& tracks, const AnimationTrack& controller);
// The path deformation that plays under the keys moving a source: a
// quaternion-key controller with no rotation clip riding on it, or offset
// keys (exploded-view and move tracks); the source's GD2Clip track when it
// is enabled and not history-driven. The keys then place the shape the path
// gives the proxy standing in for the source, as they turn with a rotation
// clip: they layer over the clip that played before them. Null otherwise.
AnimationTrack* PathDeformationUnderKeys(const AnimationManager& manager, const ON_UUID& sourceId,
                                         const AnimationTrack& controller);
// Puts a proxy standing in for its source on the shape the source's path
// deformation gives it at t when that plays under `mover`
// (`PathDeformationUnderKeys`), else back on the mesh it was made from; the
// keys then place it from there. False when the proxy has no known rest
// mesh (it is left as it was).
bool PutProxyOnItsShape(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& sourceId, const ON_UUID& proxyId,
                        const AnimationTrack& mover, double t);
// W followed by the companion's turn at t (its first pose before its clip
// starts) about its own pivot, U without a valid one: W x C. False, W
// unchanged, when the turn is the identity or the product not valid.
bool ComposeCompanionRotation(const AnimationManager& manager, const TrackContext& context,
                              const AnimationTrack& companion, double t, const ON_3dPoint& U, ON_Xform& W);
// Where the pass puts an object at t, as one transform from its rest pose:
// the played track at its evaluation time (a rotation clip holds its first
// pose before it starts) about its effective pivot, then the companion
// rotation clip. The identity where the track gives no valid pose. The
// pivot shift of a uniform deformation is left out: it is read from the
// pass's sample cache.
ON_Xform PlayedTrackTransform(const AnimationManager& manager, const AnimationManager::KindMap& tracks,
                              const AnimationTrack& track, double t);
