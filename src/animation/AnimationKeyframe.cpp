/*
 * Fills keyframes, checks them, and supplies the names and tolerances that go with their kinds.
 * Each vector, grip or channel setter writes the payload and its flag together, and
 * KeyHasCustomPayload later trusts those flags without looking at the payloads. The rotation and
 * scale setters also mirror their data into value, so code that reads the plain triple stays in
 * step. QuaternionKeyframe::Validate works apart from them: it leaves the key unchanged and stops
 * at the first broken rule with a localized message.
 */
#include "animation/AnimationKeyframe.h"

#include <cmath>
#include <type_traits>
#include <utility>

#include "animation/TrackLog.h"
#include "on_brep.h"
#include "on_nurbscurve.h"
#include "on_nurbssurface.h"
#include "on_subd.h"
#include "common/Localization.h"
#include "common/TransformMath.h"
#include "on_string.h"

// ---- names ----

const wchar_t* KeyframeTypeName(int type) {
  // The type number is the index, so the order of the names is fixed: 2 gives Position, while -1
  // and 8 both give Unknown. A new type needs its name at the matching place and a larger bound
  // below.
  static const wchar_t* const names[] = {L"Start", L"End",   L"Position",   L"Rotation",
                                         L"Scale", L"Curve", L"Visibility", L"Custom"};
  return (type >= 0 && type < 8) ? names[type] : L"Unknown";
}

const wchar_t* InterpolationTypeName(int interpolation) {
  static const wchar_t* const names[] = {L"Linear", L"Step", L"Bezier"};
  return (interpolation >= 0 && interpolation < 3) ? names[interpolation] : L"Unknown";
}

const wchar_t* DeformationPayloadKindName(int kind) {
  static const wchar_t* const names[] = {L"MeshOffsets", L"CurveSnapshot", L"SurfaceSnapshot", L"BrepSnapshot",
                                         L"SubDSnapshot"};
  return (kind >= 0 && kind < 5) ? names[kind] : L"Unknown";
}

const wchar_t* DeformationComponentKindName(int kind) {
  // Matched by constant and not by position, so renumbering these kinds cannot pair a number with
  // the wrong name.
  switch (kind) {
    case DeformationComponentKind::CurveCV: return L"CurveCV";
    case DeformationComponentKind::SurfaceCV: return L"SurfaceCV";
    case DeformationComponentKind::SubDVertex: return L"SubDVertex";
    case DeformationComponentKind::Grip: return L"Grip";
    default: return L"Unknown";
  }
}

// ---- tolerances ----

double TimeTolerance(bool strict) { return strict ? 1e-6 : 1e-5; }
double AngleTolerance(bool coarse) { return coarse ? 0.001745 : 1e-6; }
double ScaleTolerance() { return 0.001; }
// A share of the document tolerance with a floor under it. A document tolerance of 0.001 gives
// 0.00025, or 0.0005 when coarse; one of 0.00001 falls to the floors, 0.00001 and 0.0001.
double PositionTolerance(double documentTolerance, bool coarse) {
  return coarse ? std::fmax(1e-4, 0.5 * documentTolerance) : std::fmax(1e-5, 0.25 * documentTolerance);
}

// ---- AnimationKeyframe ----

// Growing and sorting a key list moves keys; a throwing move would make the
// list copy every key (and its payloads) instead.
static_assert(std::is_nothrow_move_constructible_v<AnimationKeyframe> &&
              std::is_nothrow_move_assignable_v<AnimationKeyframe>);

AnimationKeyframe::AnimationKeyframe(double t, int keyType, const ON_3dPoint& v) : time(t), type(keyType), value(v) {}

void AnimationKeyframe::SetRotation(const ON_Quaternion& q) {
  rotation = UnitOrIdentity(q);
  hasRotation = true;
  // Computed from the stored unit rotation, not from q, so the degrees agree with what the key
  // holds even when q had another length or was replaced by the identity. The assignment to
  // rotation must therefore come first.
  value = QuaternionToEulerDegrees(rotation);
}

void AnimationKeyframe::SetScale(const ON_3dVector& s) {
  scale = s;
  hasScale = true;
  value = ON_3dPoint(s.x, s.y, s.z);
}

void AnimationKeyframe::SetCurveSnapshot(const ON_NurbsCurve& curve) {
  if (curve.IsValid())
    snapshots.SetCurve(curve);
  else
    snapshots.Clear(SnapshotSet::Curve);
}

void AnimationKeyframe::SetSurfaceSnapshot(const ON_NurbsSurface& surface) {
  if (surface.IsValid())
    snapshots.SetSurface(surface);
  else
    snapshots.Clear(SnapshotSet::Surface);
}

void AnimationKeyframe::SetBrepSnapshot(const ON_Brep& brep) {
  if (brep.IsValid())
    snapshots.SetBrep(brep);
  else
    snapshots.Clear(SnapshotSet::Brep);
}

void AnimationKeyframe::SetSubDSnapshot(const ON_SubD& subd) {
  if (subd.IsValid())
    snapshots.SetSubD(subd);
  else
    snapshots.Clear(SnapshotSet::SubD);
}

void AnimationKeyframe::SetVertexOffsets(const std::vector<ON_3dVector>& offsets) {
  vertexOffsets = offsets;
  // An empty list therefore removes the payload: the flag goes back to false and the key no longer
  // counts as carrying offsets.
  hasVertexOffsets = !vertexOffsets.empty();
}

void AnimationKeyframe::SetVertexOffsets(std::vector<ON_3dVector>&& offsets) {
  vertexOffsets = std::move(offsets);
  // Ask the member, not the parameter: offsets has been moved from and its content is no longer
  // specified.
  hasVertexOffsets = !vertexOffsets.empty();
}

void AnimationKeyframe::SetComponentDeltas(const std::vector<DeformationComponent>& deltas) {
  componentDeltas = deltas;
  hasComponentDeltas = !componentDeltas.empty();
}

void AnimationKeyframe::SetGripOffsets(const std::vector<GripEntry>& grips) {
  gripOffsets = grips;
  hasGripOffsets = !gripOffsets.empty();
}

void AnimationKeyframe::SetChannelValues(const ChannelMap& channels) {
  channelValues = channels;
  hasChannelValues = !channelValues.empty();
}

// Rotation and scale do not count as custom payload. Code that writes the public vectors directly
// must set the matching flag too, or the payload goes unnoticed here.
bool KeyHasCustomPayload(const AnimationKeyframe& key) {
  return key.hasVertexOffsets || key.hasComponentDeltas || key.hasChannelValues || key.HasAnySnapshot() ||
         key.hasGripOffsets;
}

// ---- QuaternionKeyframe ----

bool QuaternionKeyframe::Validate(ON_wString& error) const {
  // Cleared first, so a message left from an earlier check does not survive a successful one.
  error.Empty();
  if (time < 0.0) {
    error = Tr("err.track.keyframe_time_negative", L"Keyframe time cannot be negative");
    return false;
  }
  if (!ON_IsValid(position.x) || !ON_IsValid(position.y) || !ON_IsValid(position.z)) {
    error = Tr("err.track.world_position_invalid", L"World position contains invalid values (NaN/Inf)");
    return false;
  }
  // The length test comes first: an infinite component fails here, a NaN one below.
  const double len =
      std::sqrt(rotation.a * rotation.a + rotation.b * rotation.b + rotation.c * rotation.c + rotation.d * rotation.d);
  // The tolerance applies to the length, not to each component: (1, 0.04, 0, 0) has length 1.0008
  // and passes, (1, 0.05, 0, 0) has 1.00125 and is refused. A NaN length makes this comparison
  // false, which is why the component test below is still needed.
  if (std::fabs(len - 1.0) > 0.001) {
    error = TrFormat("err.track.world_quat_not_normalized_fmt",
                     L"World quaternion is not normalized (len=%.6f, expected 1.0)", len);
    return false;
  }
  if (!ON_IsValid(rotation.a) || !ON_IsValid(rotation.b) || !ON_IsValid(rotation.c) || !ON_IsValid(rotation.d)) {
    error = Tr("err.track.world_quat_invalid", L"World rotation quaternion contains invalid values (NaN/Inf)");
    return false;
  }
  // A scale that is not a finite number is refused with the same message as a vanishing one.
  const auto scaleOk = [](double s) { return s >= 1e-6 && std::isfinite(s); };
  // The bound is on the signed factor, so a mirroring scale such as -1 is refused here as well as
  // 0.
  if (!scaleOk(scale.x) || !scaleOk(scale.y) || !scaleOk(scale.z)) {
    error = TrFormat("err.track.world_scale_too_small_fmt", L"World scale is too small or zero: (%.6f, %.6f, %.6f)",
                     scale.x, scale.y, scale.z);
    return false;
  }
  // Past the greatest factor a key stores, the pose could not be taken back to rest.
  if (!IsStoredScaleFactor(scale)) {
    error = TrFormat("err.track.world_scale_too_large_fmt", L"World scale is too large: (%g, %g, %g)", scale.x, scale.y,
                     scale.z);
    return false;
  }
  // Only a log entry; the key stays valid. Placed after the refusals so that it reports accepted
  // keys alone, for example a factor of 1500, while exactly 1000 is not reported.
  if (scale.x > 1000.0 || scale.y > 1000.0 || scale.z > 1000.0)
    TrackLog(L"WARNING: Detected unusually large scale (%.2f, %.2f, %.2f)\n", scale.x, scale.y, scale.z);
  return true;
}
