#pragma once
// The transform key K records for an object: where the track's reference
// pivot is carried now, with the rotation and scale of the object's pose,
// taken from the user's recorded moves, the object's base point and the
// pose the track itself gives at that time. Also the key's world transform
// and the retiming of a key onto an existing key of the same frame.
#include <vector>

#include "animation/AnimationKeyframe.h"
#include "rhinoSdk.h"

class AnimationTrack;

namespace vorlane::commands {

struct KRecordContext;

struct CenterOffset {
  ON_Xform translation = ON_Xform::IdentityTransformation;  // by (centre - pivot)
  ON_3dPoint center = ON_3dPoint::UnsetPoint;
  bool valid = false;
};

// The turn and scale a key of the object at ctx.time holds: the user's
// recorded turn and scale since the last key composed onto the pose the
// track gives at the time with the mechanism solver's moves of the object
// since the pass posed it (else its key before the time), and where they
// came from. Reads only: K asks it before it writes anything, so that a key
// it would refuse changes nothing.
struct KeyTurnAndScale {
  enum class From { Recorded, TurnNotUnit, Pose, PreviousKey, Nothing };
  ON_Quaternion rotation = ON_Quaternion(1, 0, 0, 0);
  ON_3dVector scale = ON_3dVector(1, 1, 1);
  From from = From::Recorded;
  double previousTime = 0;  // the key's time, From::PreviousKey
};
KeyTurnAndScale KeyTurnAndScaleAt(const KRecordContext& ctx, const ON_UUID& id, const AnimationTrack& track);

// Fills position, rotation and scale of `key` (its time is the caller's).
// False only when the object has no valid bounding box. It reads the
// recorded user transform and leaves it in the manager: the caller takes it
// once the key passes its checks, so a refused key takes nothing. A base point that stands apart from
// where the object carries the pivot (the pose the pass applied, with the
// user's change since) gives way to that point.
// restAsItStands: the track's rest was just taken from the object as it
// stands (a first key not under a rotation clip), so the object carries the
// pivot where it is, whatever pose another of its tracks applied.
bool CaptureTransformKey(const CRhinoObject* object, const ON_3dPoint& pivot, const KRecordContext& ctx,
                         QuaternionKeyframe& key, AnimationTrack* track, bool restAsItStands);
bool ComputeCenterOffset(const CRhinoObject* object, const ON_3dPoint& pivot, CenterOffset& out);
// The unit quaternion (a scalar) of the upper 3x3 rotation of m.
bool RotationMatrixToQuaternion(const ON_Xform& m, ON_Quaternion& q);
bool PointInBoxWithMargin(const ON_BoundingBox& box, double margin, const ON_3dPoint& p);
// Where an object with keys stands from rest when the record holds neither a
// pose nor a change for it and no move of the user is recorded (a document
// just opened that holds it elsewhere than the pass puts it, with no change
// stored): the pose the geometry's copy of its base point gives, which every
// transform carries with the object, anchored on the track's rest snapshot
// about `pivot`. False when the record knows of the object, nothing anchors
// that pose, or it is the pose the track gives at ctx.time.
bool UnrecordedStanding(const KRecordContext& ctx, const CRhinoObject& object, const AnimationTrack& track,
                        const ON_3dPoint& pivot, ON_Xform& stands);
// T(position) R(rotation) S(scale) T(-pivot); whether the result is valid.
bool ComposeKeyTransform(const QuaternionKeyframe& key, const ON_3dPoint& pivot, ON_Xform& out);
// The time of an existing key on the same frame (or within tolerance when
// there is no frame grid), else the time itself.
double RetimeToExistingKey(double time, const std::vector<QuaternionKeyframe>& keys, double tolerance, double fps);

}  // namespace vorlane::commands
