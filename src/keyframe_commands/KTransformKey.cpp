#include "keyframe_commands/KTransformKey.h"

#include <cmath>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/PlaybackScopes.h"
#include "animation/StandingRecord.h"
#include "common/Localization.h"
#include "common/TransformMath.h"
#include "evaluation/StandingInference.h"
#include "keyframe_commands/KRecordContext.h"
#include "xyz/BasePointInterop.h"

namespace vorlane::commands {

namespace {

void Verbose(const KRecordContext& ctx, const wchar_t* format, ...) {
  if (!IsKVerbose(ctx.manager)) return;
  va_list args;
  va_start(args, format);
  ON_wString text;
  text.FormatVargs(format, args);
  va_end(args);
  RhinoApp().Print(L"%ls", text.Array());
}

bool UsableFramePoint(bool read, const XYZFrame& frame) { return read && frame.hasPoint && frame.point.IsValid(); }

// The manager starts the first user transform after a key from that key's
// rotation and scale (the key strictly before the time; the last key for a
// negative time). The key is built from the move alone, composed onto the
// pose the track gives, so that base is divided out again: otherwise the
// earlier key's rotation and scale would count twice.
ON_Xform WithoutAccumulationBase(const ON_Xform& recorded, const AnimationTrack& track, double time) {
  const auto& keys = track.QuaternionKeys();
  const QuaternionKeyframe* base = nullptr;
  if (!keys.empty() && time < 0.0) base = &keys.back();
  for (auto it = keys.rbegin(); !base && it != keys.rend(); ++it)
    if (it->time < time) base = &*it;
  if (!base) return recorded;
  ON_Quaternion baseRotation = base->rotation;
  if (!baseRotation.Unitize()) return recorded;
  const ON_3dVector& bs = base->scale;
  if (!(std::fabs(bs.x) > 0 && std::fabs(bs.y) > 0 && std::fabs(bs.z) > 0)) return recorded;
  ON_3dPoint translation;
  ON_Quaternion rotation;
  ON_3dVector scale;
  if (!DecomposeXform(recorded, translation, rotation, scale) || !rotation.Unitize()) return recorded;
  ON_Quaternion move = rotation * ON_Quaternion(baseRotation.a, -baseRotation.b, -baseRotation.c, -baseRotation.d);
  if (!move.Unitize()) return recorded;
  const ON_Xform out =
      ComposeTrs(translation - ON_3dPoint::Origin, move, ON_3dVector(scale.x / bs.x, scale.y / bs.y, scale.z / bs.z));
  return out.IsValid() ? out : recorded;
}

// The last quaternion key before time, searching from the end.
const QuaternionKeyframe* PreviousKey(const AnimationTrack& track, double time) {
  const auto& keys = track.QuaternionKeys();
  for (auto it = keys.rbegin(); it != keys.rend(); ++it)
    if (it->time < time) return &*it;
  return nullptr;
}

// The pose the track gives at the time, as the object stands over it before
// the user's change: with the moves the mechanism solver made of it since
// the pass posed it (`AppliedPose::mechanismMove`: a keyed body brought back
// onto its pins, or turned about one in answer to the user's move of it).
// The object stands at U x that move x the track's pose, and a key of where
// it stands holds the solver's turn and shift as well as the user's.
bool TrackPoseAsItStands(const KRecordContext& ctx, const ON_UUID& id, const AnimationTrack& track,
                         QuaternionKeyframe& sample) {
  if (!track.GetQuaternionSampleAtTime(TrackEvaluationContext(ctx), ctx.time, sample)) return false;
  const AppliedPose* pose = ctx.manager ? ctx.manager->Pass().Standing().AppliedTo(id) : nullptr;
  if (!pose || pose->mechanismMove == ON_Xform::IdentityTransformation) return true;
  ON_3dPoint origin;
  ON_Quaternion turn;
  ON_3dVector scale;
  if (!DecomposeXform(pose->mechanismMove, origin, turn, scale) || !turn.Unitize()) return true;
  ON_Quaternion rotation = turn * sample.rotation;
  if (rotation.Unitize()) sample.rotation = rotation;
  if (sample.position.IsValid()) sample.position = pose->mechanismMove * sample.position;
  return true;
}

}  // namespace

bool ComputeCenterOffset(const CRhinoObject* object, const ON_3dPoint& pivot, CenterOffset& out) {
  out = CenterOffset();
  if (!object) return false;
  const ON_BoundingBox box = object->BoundingBox();
  if (!box.IsValid()) return false;
  out.center = box.Center();
  out.translation = ON_Xform::TranslationTransformation(out.center - pivot);
  out.valid = true;
  return true;
}

bool RotationMatrixToQuaternion(const ON_Xform& m, ON_Quaternion& q) {
  const double trace = m[0][0] + m[1][1] + m[2][2];
  if (trace > 0) {
    const double s = 2.0 * std::sqrt(trace + 1.0);
    q = ON_Quaternion(s / 4, (m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s);
  } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
    const double s = 2.0 * std::sqrt(1.0 + m[0][0] - m[1][1] - m[2][2]);
    q = ON_Quaternion((m[2][1] - m[1][2]) / s, s / 4, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s);
  } else if (m[1][1] > m[2][2]) {
    const double s = 2.0 * std::sqrt(1.0 + m[1][1] - m[0][0] - m[2][2]);
    q = ON_Quaternion((m[0][2] - m[2][0]) / s, (m[0][1] + m[1][0]) / s, s / 4, (m[1][2] + m[2][1]) / s);
  } else {
    const double s = 2.0 * std::sqrt(1.0 + m[2][2] - m[0][0] - m[1][1]);
    q = ON_Quaternion((m[1][0] - m[0][1]) / s, (m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, s / 4);
  }
  return q.Unitize();
}

bool PointInBoxWithMargin(const ON_BoundingBox& box, double margin, const ON_3dPoint& p) {
  if (!p.IsValid() || !box.IsValid()) return false;
  for (int i = 0; i < 3; ++i)
    if (p[i] < box.m_min[i] - margin || p[i] > box.m_max[i] + margin) return false;
  return true;
}

bool ComposeKeyTransform(const QuaternionKeyframe& key, const ON_3dPoint& pivot, ON_Xform& out) {
  ON_Xform rotation = ON_Xform::IdentityTransformation;
  key.rotation.GetRotation(rotation);
  out = ON_Xform::TranslationTransformation(key.position - ON_3dPoint::Origin) * rotation *
        ON_Xform::DiagonalTransformation(key.scale.x, key.scale.y, key.scale.z) *
        ON_Xform::TranslationTransformation(ON_3dPoint::Origin - pivot);
  return out.IsValid();
}

bool UnrecordedStanding(const KRecordContext& ctx, const CRhinoObject& object, const AnimationTrack& track,
                        const ON_3dPoint& pivot, ON_Xform& stands) {
  if (!ctx.manager || !ctx.document || track.QuaternionKeys().empty()) return false;
  const StandingRecord& standing = ctx.manager->Pass().Standing();
  ON_Xform recorded;
  if (standing.AppliedTo(object.Id()) || standing.UserChangeOf(object.Id()) ||
      ctx.manager->GetAppliedTransform(object.Id(), recorded))
    return false;
  XYZFrame carried;
  if (!BasePointInterop::GetFrameFromUserData(&object, carried) || !carried.hasPoint || !carried.point.IsValid() ||
      !ComputeSnapshotPoseForFrame(object, track, track.GetEffectiveFrame(), pivot, carried, stands))
    return false;
  QuaternionKeyframe sample;
  ON_Xform posed;
  if (!track.GetQuaternionSampleAtTime(TrackEvaluationContext(ctx), ctx.time, sample) ||
      !ComposeKeyTransform(sample, pivot, posed))
    return true;
  // The pose of the time explains it: the record's question, not this one.
  const double tolerance = StandingTolerance(*ctx.document);
  if ((stands * pivot).DistanceTo(posed * pivot) > tolerance) return true;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (std::fabs(stands[i][j] - posed[i][j]) > 1e-9) return true;
  return false;
}

double RetimeToExistingKey(double time, const std::vector<QuaternionKeyframe>& keys, double tolerance, double fps) {
  if (keys.empty()) return time;
  const double tol = std::max(tolerance, TimeTolerance(true));
  const QuaternionKeyframe* found = nullptr;
  if (std::isfinite(fps) && fps > 0 && std::isfinite(time)) {
    const long long frame = std::llround(time * fps);
    for (const QuaternionKeyframe& key : keys) {
      if (!std::isfinite(key.time) || std::llround(key.time * fps) != frame) continue;
      if (!found || std::fabs(key.time - time) < std::fabs(found->time - time)) found = &key;
    }
  }
  if (!found)
    for (const QuaternionKeyframe& key : keys) {
      if (!(std::fabs(key.time - time) <= tol)) continue;
      if (!found || std::fabs(key.time - time) < std::fabs(found->time - time)) found = &key;
    }
  if (!found) return time;
  if (std::fabs(found->time - time) > tol && IsKVerbose(nullptr))
    RhinoApp().Print(L"[TMN] Retimed to existing key time: %.6f -> %.6f (overwrite mode)\n", time, found->time);
  return found->time;
}

KeyTurnAndScale KeyTurnAndScaleAt(const KRecordContext& ctx, const ON_UUID& id, const AnimationTrack& track) {
  KeyTurnAndScale out;
  // The user's turn and scale since the last key, as the manager folded them.
  ON_Quaternion recordedRotation(1, 0, 0, 0);
  ON_3dVector recordedScale(1, 1, 1);
  bool hasRecordedRotation = false;
  ON_Xform recorded = ON_Xform::IdentityTransformation;
  if (ctx.manager && ctx.manager->GetAppliedTransform(id, recorded) && recorded.IsValid()) {
    recorded = WithoutAccumulationBase(recorded, track, ctx.time);
    ON_3dVector c[3];
    for (int j = 0; j < 3; ++j) c[j] = ON_3dVector(recorded[0][j], recorded[1][j], recorded[2][j]);
    const double l0 = c[0].Length(), l1 = c[1].Length(), l2 = c[2].Length();
    if (l0 > 1e-12 && l1 > 1e-12 && l2 > 1e-12) {
      recordedScale = ON_3dVector(l0, l1, l2);
      ON_Xform rotation = ON_Xform::IdentityTransformation;
      const double lengths[3] = {l0, l1, l2};
      for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) rotation[i][j] = c[j][i] / lengths[j];
      hasRecordedRotation = RotationMatrixToQuaternion(rotation, recordedRotation);
    }
  }
  // The pose the track gives at the time, else its key before the time.
  QuaternionKeyframe sample;
  const bool hasSample = TrackPoseAsItStands(ctx, id, track, sample);
  const QuaternionKeyframe* previous = PreviousKey(track, ctx.time);
  if (hasRecordedRotation) {
    const QuaternionKeyframe* base = hasSample ? &sample : previous;
    if (base) {
      out.rotation = recordedRotation * base->rotation;
      out.scale = ON_3dVector(base->scale.x * recordedScale.x, base->scale.y * recordedScale.y,
                              base->scale.z * recordedScale.z);
    } else {
      out.rotation = recordedRotation;
      out.scale = recordedScale;
    }
    if (!out.rotation.Unitize()) {
      out.from = KeyTurnAndScale::From::TurnNotUnit;
      out.rotation = ON_Quaternion(1, 0, 0, 0);
    }
  } else if (hasSample) {
    out.rotation = sample.rotation;
    out.scale = sample.scale;
    out.from = KeyTurnAndScale::From::Pose;
  } else if (previous) {
    out.rotation = previous->rotation;
    out.scale = previous->scale;
    out.from = KeyTurnAndScale::From::PreviousKey;
    out.previousTime = previous->time;
  } else {
    out.from = KeyTurnAndScale::From::Nothing;
  }
  return out;
}

bool CaptureTransformKey(const CRhinoObject* object, const ON_3dPoint& pivot, const KRecordContext& ctx,
                         QuaternionKeyframe& key, AnimationTrack* track, bool restAsItStands) {
  if (!object || !track) return false;
  const ON_UUID id = object->Id();
  const double tol = std::max(1e-6, 0.25 * ctx.positionTolerance);

  // 1-2. The user's moves since the last key, as the manager folded them
  // (their turn and scale are the key's, step 11).
  ON_3dPoint movedPivot = ON_3dPoint::UnsetPoint;
  ON_Xform recorded = ON_Xform::IdentityTransformation;
  bool hasRecorded = false;
  if (ctx.manager && ctx.manager->GetAppliedTransform(id, recorded) && recorded.IsValid()) {
    hasRecorded = true;
    recorded = WithoutAccumulationBase(recorded, *track, ctx.time);
    const ON_3dPoint moved = recorded * pivot;
    if (moved.IsValid()) movedPivot = moved;
  }

  // 3-4. The box centre.
  CenterOffset center;
  if (!ComputeCenterOffset(object, pivot, center)) {
    RhinoApp().Print(
        L"%ls",
        Tr(L"err.k.extract_transform_state_failed", L"   ❌ Failed to extract object transform state\n").Array());
    return false;
  }
  key.position = center.center;
  Verbose(ctx, L"  Position from bbox center: (%.4f, %.4f, %.4f)\n", key.position.x, key.position.y, key.position.z);

  // 5-7. The pose the track gives at the time, and where the pivot was before the move.
  QuaternionKeyframe sample;
  const bool hasSample = TrackPoseAsItStands(ctx, id, *track, sample);
  const QuaternionKeyframe* previous = PreviousKey(*track, ctx.time);
  ON_3dPoint before = ON_3dPoint::UnsetPoint;
  bool fromPose = false;
  if (hasSample && sample.position.IsValid()) {
    before = sample.position;
    fromPose = true;
  } else if (previous && previous->position.IsValid()) {
    before = previous->position;
    fromPose = true;
  } else if (pivot.IsValid()) {
    before = pivot;
  }

  // 6, 8-9. The base point: attribute strings or user data.
  XYZFrame attrs, geom;
  const bool attrsUsable = UsableFramePoint(BasePointInterop::GetFrameFromAttributes(object, attrs), attrs);
  const bool geomUsable = UsableFramePoint(BasePointInterop::GetFrameFromUserData(object, geom), geom);
  const double divergence = attrsUsable && geomUsable ? attrs.point.DistanceTo(geom.point) : 0.0;
  const bool diverge = attrsUsable && geomUsable && std::isfinite(divergence) && divergence > tol;
  const wchar_t* label = L"(none)";
  bool hasXyz = false;
  if (attrsUsable && !geomUsable) {
    key.position = attrs.point, label = L"attrs", hasXyz = true;
  } else if (geomUsable && !attrsUsable) {
    key.position = geom.point, label = L"geom", hasXyz = true;
  } else if (attrsUsable && geomUsable) {
    bool chooseGeom = diverge;
    if (center.center.IsValid()) {
      const double dA = attrs.point.DistanceTo(center.center), dG = geom.point.DistanceTo(center.center);
      if (std::isfinite(dA) && std::isfinite(dG)) {
        if (dA > dG + tol)
          chooseGeom = true;
        else if (dG > dA + tol)
          chooseGeom = false;
      }
    }
    label = chooseGeom ? L"geom" : L"attrs";
    if (diverge) {
      ScopedCommandPrintRelease release;
      RhinoApp().Print(
          L"[TMN][KXYZ] pivot diverge obj=%ls t=%.3f attr=(%.6f, %.6f, %.6f) geom=(%.6f, %.6f, %.6f) center=(%.6f, %.6f, %.6f) choose=%ls\n",
          ON_UuidToString(id).Array(), ctx.time, attrs.point.x, attrs.point.y, attrs.point.z, geom.point.x,
          geom.point.y, geom.point.z, center.center.x, center.center.y, center.center.z, label);
    }
    key.position = chooseGeom ? geom.point : attrs.point;
    hasXyz = true;
  }
  if (hasXyz)
    Verbose(ctx, L"  Pivot from XYZ (%ls): (%.4f, %.4f, %.4f)\n", label, key.position.x, key.position.y,
            key.position.z);

  // 10. A base point that did not follow a recorded move gives way to where the move carried the pivot.
  if (movedPivot.IsValid()) {
    const ON_3dPoint predicted = before.IsValid() ? recorded * before : ON_3dPoint::UnsetPoint;
    const bool moved = before.IsValid() && predicted.IsValid() && before.DistanceTo(predicted) > tol;
    const bool xyzMoved = hasXyz && before.IsValid() && key.position.DistanceTo(before) > tol;
    bool trustDelta = fromPose;
    if (!fromPose && key.position.IsValid() && predicted.IsValid()) {
      const ON_BoundingBox box = object->BoundingBox();
      const double margin = std::max(tol, ctx.positionTolerance);
      if (box.IsValid() && !PointInBoxWithMargin(box, margin, key.position) &&
          PointInBoxWithMargin(box, margin, predicted))
        trustDelta = true;
    }
    // The user data travels with the geometry through every transform, so a
    // base point it confirms is where the pivot went, whatever the fold of the
    // user's moves predicts.
    const bool confirmedByGeometry = geomUsable && key.position.DistanceTo(geom.point) <= tol;
    if (trustDelta && moved && (!hasXyz || !xyzMoved) && !confirmedByGeometry && predicted.IsValid()) {
      ScopedCommandPrintRelease release;
      RhinoApp().Print(
          L"[TMN][KXYZ] pivot from delta obj=%ls t=%.3f before=(%.6f, %.6f, %.6f) predicted=(%.6f, %.6f, %.6f) xyz=(%.6f, %.6f, %.6f) src=%ls\n",
          ON_UuidToString(id).Array(), ctx.time, before.x, before.y, before.z, predicted.x, predicted.y, predicted.z,
          key.position.x, key.position.y, key.position.z, label);
      key.position = predicted;
      Verbose(ctx, L"  Pivot from recorded delta: (%.4f, %.4f, %.4f)\n", predicted.x, predicted.y, predicted.z);
    }
  }

  // 11. Rotation and scale.
  const KeyTurnAndScale turnAndScale = KeyTurnAndScaleAt(ctx, id, *track);
  key.rotation = turnAndScale.rotation;
  key.scale = turnAndScale.scale;
  switch (turnAndScale.from) {
    case KeyTurnAndScale::From::TurnNotUnit:
      RhinoApp().Print(L"%ls", Tr(L"warn.k.rotation_normalize_failed",
                                  L"[TMN] Warning: rotation normalization failed; using default rotation.\n")
                                   .Array());
      break;
    case KeyTurnAndScale::From::Pose:
      Verbose(ctx, L"[TMN] Using evaluated pose rotation/scale at t=%.3f\n", ctx.time);
      break;
    case KeyTurnAndScale::From::PreviousKey:
      Verbose(ctx, L"[TMN] Inherited rotation/scale from key t=%.3f\n", turnAndScale.previousTime);
      break;
    case KeyTurnAndScale::From::Nothing:
      Verbose(ctx, L"[TMN] Using default rotation/scale (no base pose / previous key)\n");
      break;
    case KeyTurnAndScale::From::Recorded: break;
  }

  // 12. A base point the user moved apart from the object (the XYZ tools
  // move it, not the object) no longer marks where the object carries the
  // pivot. Where the object stands is the pose the pass last applied with
  // the user's change since, carrying the pivot; before the pass has posed
  // it, the pose the track gives (or the pivot itself) carried by the user's
  // recorded moves. The pose the record holds is from the rest of the track
  // that applied it: a rest just taken where the object stands (a first key
  // of an object a path or another track of its own posed) holds the pivot
  // where it is, and that pose applied to it again would put the key where
  // the object never stood. The members of a group share the group's base
  // point, which stands apart from each member by design: left to the
  // group's rules.
  if (hasXyz && object->Attributes().TopGroup() < 0 && pivot.IsValid()) {
    ON_3dPoint carried =
        hasRecorded ? (before.IsValid() ? recorded * before : ON_3dPoint::UnsetPoint) : (fromPose ? before : pivot);
    if (ON_Xform stands; !restAsItStands && ctx.manager && PosedWithUserChange(*ctx.manager, id, stands))
      carried = stands * pivot;
    const double margin = std::max(tol, ctx.positionTolerance);
    if (carried.IsValid() && key.position.DistanceTo(carried) > margin) {
      Verbose(ctx, L"  Base point apart from the object; pivot carried to (%.4f, %.4f, %.4f)\n", carried.x, carried.y,
              carried.z);
      key.position = carried;
    }
  }

  // 13. An object the record knows nothing of (a document just opened that
  // holds it elsewhere than its pose of the time, with no change stored to
  // say how it got there) stands where its geometry is: the keys above read
  // the pose of the time, which the user does not see. Its pose from rest is
  // read from the geometry's copy of the base point, which every transform
  // carries with the object, anchored on the track's rest snapshot.
  if (ON_Xform stands; !restAsItStands && !hasRecorded && object->Attributes().TopGroup() < 0 &&
                       UnrecordedStanding(ctx, *object, *track, pivot, stands)) {
    ON_3dPoint translation;
    ON_Quaternion rotation;
    ON_3dVector scale;
    const ON_3dPoint carried = stands * pivot;
    if (carried.IsValid() && DecomposeXform(stands, translation, rotation, scale) && rotation.Unitize()) {
      Verbose(ctx, L"  Unrecorded standing; pivot at (%.4f, %.4f, %.4f)\n", carried.x, carried.y, carried.z);
      key.position = carried;
      key.rotation = rotation;
      key.scale = scale;
    }
  }

  ON_Xform composed;
  if (ComposeKeyTransform(key, pivot, composed)) Verbose(ctx, L"[TMN] Transform reconstruction ok\n");
  return true;
}

}  // namespace vorlane::commands
