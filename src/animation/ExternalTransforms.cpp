// Recording the user's own transforms of animated objects.
#include "animation/AnimationKeyframe.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/TrackKindTable.h"
#include "common/TransformMath.h"
#include "rhinoSdk.h"

namespace {

// Splits a transform into translation, rotation and scale, and rejects one with any component that
// is not a valid number. The outputs may already be written when it returns false, so callers read
// them only on true.
bool Decompose(const ON_Xform& xform, ON_3dVector& t, ON_Quaternion& q, ON_3dVector& s) {
  ON_3dPoint translation;
  if (!DecomposeXform(xform, translation, q, s)) return false;
  t = ON_3dVector(translation.x, translation.y, translation.z);
  return t.IsValid() && s.IsValid() && ON_IsValid(q.a) && ON_IsValid(q.b) && ON_IsValid(q.c) && ON_IsValid(q.d);
}

// The newer rotation stands on the left, so it acts after the older one. The product is brought
// back to unit length, which keeps rounding from building up over many folds; one that cannot be
// unitized becomes no rotation.
ON_Quaternion UnitProduct(const ON_Quaternion& newer, const ON_Quaternion& older) {
  ON_Quaternion q = newer * older;
  if (!q.Unitize()) q = ON_Quaternion(1, 0, 0, 0);
  return q;
}

// Scales multiply axis by axis: (2, 1, 1) and (3, 1, 0.5) give (6, 1, 0.5).
ON_3dVector ScaleProduct(const ON_3dVector& a, const ON_3dVector& b) {
  return ON_3dVector(a.x * b.x, a.y * b.y, a.z * b.z);
}

// The key before time (strictly), or the last key for a negative time.
const QuaternionKeyframe* PreviousKey(const AnimationTrack& track, double time) {
  // The walk from the back finds the nearest earlier key only while the keys stand in ascending
  // time. With keys at 0, 1 and 2, a time of 2 gives the key at 1, and a time of 0 gives null. The
  // pointer goes into the track's own list, so it holds only until the keys change.
  const std::vector<QuaternionKeyframe>& keys = track.QuaternionKeys();
  if (keys.empty()) return nullptr;
  if (time < 0.0) return &keys.back();
  for (auto it = keys.rbegin(); it != keys.rend(); ++it)
    if (it->time < time) return &*it;
  return nullptr;
}

}  // namespace

// Multiplies so that a point is scaled first, then rotated, then moved; another order would let
// the scale or the rotation alter the translation.
ON_Xform ComposeTrs(const ON_3dVector& translation, const ON_Quaternion& rotation, const ON_3dVector& scale) {
  ON_Xform r = ON_Xform::IdentityTransformation;
  rotation.GetRotation(r);
  return ON_Xform::TranslationTransformation(translation) * r *
         ON_Xform::DiagonalTransformation(scale.x, scale.y, scale.z);
}

// Entry for callers that may have no manager: a null one drops the transform.
void RecordExternalTransform(AnimationManager* manager, const ON_UUID& objectId, const ON_Xform& xform, double time) {
  if (manager) manager->RecordExternalTransform(objectId, xform, time);
}

void AnimationManager::RecordExternalTransform(const ON_UUID& objectId, const ON_Xform& xform, double time) {
  // Both tests stand before the first side effect, so a rejected transform neither requests a
  // constraint reapply nor makes a preview stale.
  if (IsInternalTransformActive() || ON_UuidIsNil(objectId)) return;
  if (!xform.IsValid() || IsIdentityXform(xform, kIdentityXformTolerance)) return;
  transport.RequestConstraintReapply();

  // The user's move makes the offsets' previews of the object stale. Its
  // pose record stays: the object stands at the user's change after it.
  if (const TrackRegistry::KindMap* tracks = registry.ObjectTracks(objectId))
    for (const auto& [kind, track] : *tracks)
      if (track && TrackKindIs(kind, &TrackKindRow::positionOffset)) passState.ForgetTrackPreviews(objectId, kind);
  if (verbose)
    RhinoApp().Print(L"[TMN] RecordExternalTransform obj=%ls t=%.3f\n", ON_UuidToString(objectId).Array(), time);

  FoldExternalTransform(objectId, xform, time);
}

void AnimationManager::FoldExternalTransform(const ON_UUID& objectId, const ON_Xform& xform, double time) {
  // The quaternion track is preferred as the source of the base key. Without one the object's
  // first track of whatever kind serves, and an object with no track folds from its raw transform.
  const AnimationTrack* base = GetTrack(objectId, TrackType::QuaternionKey);
  if (!base) {
    const auto it = registry.Tracks().find(objectId);
    if (it != registry.Tracks().end() && !it->second.empty()) base = it->second.begin()->second.get();
  }

  // A fold the animation has answered since (it posed the object again) is
  // no pending move any more: the user's moves start again from the pose.
  auto entry = externalTransforms.find(objectId);
  if (entry != externalTransforms.end() && !ExternalTransformHolds(objectId)) {
    // With the entry back at end(), the move is taken below as the first of a new fold.
    externalTransforms.erase(entry);
    entry = externalTransforms.end();
  }
  if (entry == externalTransforms.end()) {
    // Written only when a fold starts, not when a later transform joins it, so it keeps the pose
    // pass from which the whole fold counts.
    externalSince[objectId] = passState.Standing().PosePass(objectId);
    const QuaternionKeyframe* key = base ? PreviousKey(*base, time) : nullptr;
    if (!key) {
      externalTransforms.emplace(objectId, xform);
      if (verbose) RhinoApp().Print(L"   First transform recorded (no previous frame)\n");
      return;
    }
    // The base takes the key's rotation and scale but no translation. With a key turned 90 degrees
    // about Z and scaled by 2, a user's move of (5, 0, 0) is recorded as that turn and scale with
    // a translation of (5, 0, 0).
    const ON_Xform baseXform = ComposeTrs(ON_3dVector(0, 0, 0), key->rotation, key->scale);
    if (verbose) {
      RhinoApp().Print(L"   Found previous keyframe at %.3f (current time: %.3f), using as accumulation base:\n",
                       key->time, time);
      RhinoApp().Print(L"      Base Rotation: (%.4f, %.4f, %.4f, %.4f)\n", key->rotation.a, key->rotation.b,
                       key->rotation.c, key->rotation.d);
      RhinoApp().Print(L"      Base Scale: (%.4f, %.4f, %.4f)\n", key->scale.x, key->scale.y, key->scale.z);
    }
    ON_3dVector t1, s1, t2, s2;
    ON_Quaternion q1, q2;
    if (Decompose(xform, t1, q1, s1) && Decompose(baseXform, t2, q2, s2)) {
      const ON_Quaternion q = UnitProduct(q1, q2);
      const ON_3dVector s = ScaleProduct(s1, s2);
      externalTransforms.emplace(objectId, ComposeTrs(t1, q, s));
      if (verbose) {
        RhinoApp().Print(L"   Transform recorded with base frame accumulation\n");
        RhinoApp().Print(L"      Final Rotation: (%.4f, %.4f, %.4f, %.4f)\n", q.a, q.b, q.c, q.d);
        RhinoApp().Print(L"      Final Scale: (%.4f, %.4f, %.4f)\n", s.x, s.y, s.z);
      }
    } else {
      // A transform that does not split into parts is kept as it came, without the key's rotation
      // and scale.
      externalTransforms.emplace(objectId, xform);
      if (verbose) RhinoApp().Print(L"   First transform recorded (decompose failed, using raw)\n");
    }
    return;
  }

  ON_3dVector t1, s1, t2, s2;
  ON_Quaternion q1, q2;
  if (Decompose(xform, t1, q1, s1) && Decompose(entry->second, t2, q2, s2)) {
    // Translations are added, not turned by the newer rotation. A move of (1, 0, 0) followed by a
    // 90 degree turn about Z through the origin keeps the translation (1, 0, 0), where a matrix
    // product would give (0, 1, 0).
    const ON_3dVector t = t2 + t1;
    const ON_Quaternion q = UnitProduct(q1, q2);
    const ON_3dVector s = ScaleProduct(s1, s2);
    entry->second = ComposeTrs(t, q, s);
    if (verbose) {
      RhinoApp().Print(L"   Transform accumulated (TRS composition)\n");
      RhinoApp().Print(L"      Accumulated Translation: (%.4f, %.4f, %.4f)\n", t.x, t.y, t.z);
      RhinoApp().Print(L"      Accumulated Rotation: (%.4f, %.4f, %.4f, %.4f)\n", q.a, q.b, q.c, q.d);
      RhinoApp().Print(L"      Accumulated Scale: (%.4f, %.4f, %.4f)\n", s.x, s.y, s.z);
    }
  } else {
    // The newer transform stands on the left, so it acts on the result of the earlier ones.
    entry->second = xform * entry->second;
    if (verbose) RhinoApp().Print(L"   Transform accumulated (fallback to matrix multiplication)\n");
  }
}

void AnimationManager::UndoUserChanges(unsigned undoRecord) {
  // The inner call changes the standing record first and hands back the ids to fold; the fold then
  // reads that changed record.
  FoldUserChangesAgain(passState.Standing().UndoUserChanges(undoRecord));
}

void AnimationManager::RedoUserChanges(unsigned undoRecord) {
  FoldUserChangesAgain(passState.Standing().RedoUserChanges(undoRecord));
}

void AnimationManager::GiveBackUserChange(const ON_UUID& objectId, const UserChange& change,
                                          std::uint64_t passesSince) {
  // The change must be back in the record before the fold, which reads it from there.
  passState.Standing().GiveBackUserChange(objectId, change, passesSince);
  FoldUserChangesAgain({objectId});
}

// The fold is what the user's transforms since the pose add up to: where an
// Undo took a part of the change off (or a Redo put it back), the
// transforms left are folded again from the start, as the watcher folded
// them, so a K after the Undo keys no change the Undo took back.
void AnimationManager::FoldUserChangesAgain(const std::vector<ON_UUID>& ids) {
  for (const ON_UUID& id : ids) {
    // Both entries go, so the first step below starts a new fold with a new pose pass. An object
    // with no change left simply ends up without a fold.
    externalTransforms.erase(id);
    externalSince.erase(id);
    const UserChange* change = passState.Standing().UserChangeOf(id);
    if (!change) continue;
    // Works on a copy, so the replay does not hang on a pointer into the record staying valid
    // while folds run.
    const UserChange held = *change;
    // Steps are replayed in their stored order, because rotations do not commute, and with the
    // change's own time, so the base key is looked up there. Calling the fold directly requests no
    // constraint reapply and leaves the previews alone.
    for (const UserChange::Part& part : held.parts)
      for (const ON_Xform& step : part.steps) FoldExternalTransform(id, step, held.time);
  }
}
