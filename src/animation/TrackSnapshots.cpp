// Geometry snapshots of a track, grip locations and curves at a time, and
// the tests that classify what deformation a track carries.
#include <algorithm>
#include <cmath>
#include <map>

#include "animation/AnimationTrack.h"
#include "animation/DeformationResult.h"
#include "animation/TrackLog.h"
#include "on_brep.h"
#include "on_mesh.h"
#include "on_nurbscage.h"
#include "on_nurbscurve.h"
#include "on_nurbssurface.h"
#include "on_subd.h"
#include "common/TransformMath.h"

namespace {

// Two uses: a grip segment no longer than this gets blend factor 0, and a time up to this far past
// the first curve key still counts as on that key.
constexpr double kGripSpan = 2.3283064365386963e-10;  // 2^-32
// Curve segments no longer than this get blend factor 0 instead of a division by almost nothing.
constexpr double kCurveSpan = 2.220446049250313e-16;  // 2^-52

}  // namespace

// ---- snapshots ----

bool AnimationTrack::SetCurveSnapshot(const ON_NurbsCurve& curve) {
  // A rejected curve leaves the previous snapshot in place and the track unmarked. The setters
  // below store what they are given without such a test.
  if (!curve.IsValid()) return false;
  MarkDirty();
  snapshots.SetCurve(curve);
  return true;
}

void AnimationTrack::SetMeshSnapshot(const ON_Mesh& mesh) {
  MarkDirty();
  snapshots.SetMesh(mesh);
}

int AnimationTrack::MeshVertexCount() const {
  const ON_Mesh* mesh = snapshots.GetMesh();
  return mesh ? mesh->VertexCount() : 0;
}

void AnimationTrack::SetSurfaceSnapshot(const ON_NurbsSurface& surface) {
  MarkDirty();
  snapshots.SetSurface(surface);
}

void AnimationTrack::SetBrepSnapshot(const ON_Brep& brep) {
  MarkDirty();
  snapshots.SetBrep(brep);
}

void AnimationTrack::SetSubDSnapshot(const ON_SubD& subd) {
  MarkDirty();
  snapshots.SetSubD(subd);
}

void AnimationTrack::SetCageSnapshot(const ON_NurbsCage& cage) {
  MarkDirty();
  snapshots.SetCage(cage);
}

void AnimationTrack::SetMorphControlSnapshot(const ON_MorphControl& control) {
  MarkDirty();
  snapshots.SetMorphControl(control);
}

// Replaces the whole grip snapshot. Indices and locations pair by position and the surplus of the
// longer list is ignored. Negative indices are skipped, and a repeated index keeps its last
// location: indices {3, -1, 3} leave one entry, holding the third location.
void AnimationTrack::SetGripSnapshot(const std::vector<int>& indices, const std::vector<ON_3dPoint>& locations) {
  gripSnapshot.clear();
  const size_t n = std::min(indices.size(), locations.size());
  for (size_t i = 0; i < n; ++i)
    if (indices[i] >= 0) gripSnapshot[indices[i]] = locations[i];
}

bool AnimationTrack::GetGripSnapshot(GripList& out) const {
  out.clear();
  for (const auto& e : gripSnapshot) out.emplace_back(e.first, e.second);
  return !out.empty();
}

// On failure location is left untouched. EvaluateGripOffsetsAtTime relies on that: it presets the
// origin and ignores the result.
bool AnimationTrack::GetGripSnapshotPoint(int index, ON_3dPoint& location) const {
  if (index < 0) return false;
  const auto it = gripSnapshot.find(index);
  if (it == gripSnapshot.end()) return false;
  location = it->second;
  return true;
}

// ---- grips at a time ----

bool AnimationTrack::EvaluateGripOffsetsAtTime(const TrackContext& context, double time, GripList& grips) const {
  grips.clear();
  const double r = RemapTime(context, time);
  struct GripSet {
    double time;
    GripList grips;
  };
  std::vector<GripSet> sets;
  if (!gripSnapshot.empty()) {
    GripSet s{0.0, {}};
    for (const auto& e : gripSnapshot) s.grips.emplace_back(e.first, e.second);
    sets.push_back(std::move(s));
  }
  // Follows the stored order of the keys, not their times: once a key with a grip list has been
  // met, the component deltas of later keys are ignored.
  bool seenGripList = false;
  for (const AnimationKeyframe& k : keyframes) {
    // A NaN time would break the strict ordering the sort below needs.
    if (!std::isfinite(k.time)) continue;
    if (k.hasGripOffsets) {
      sets.push_back({k.time, k.gripOffsets});
      seenGripList = true;
    } else if (k.hasComponentDeltas && !seenGripList) {
      GripSet s{k.time, {}};
      for (const DeformationComponent& c : k.componentDeltas) {
        if (c.kind != DeformationComponentKind::Grip) continue;
        ON_3dPoint base = ON_3dPoint::Origin;
        // Deltas are relative to the snapshot. A grip missing there starts from the origin, so its
        // delta becomes its location.
        GetGripSnapshotPoint(c.indexI, base);
        s.grips.emplace_back(c.indexI, base + c.delta);
      }
      if (!s.grips.empty()) sets.push_back(std::move(s));
    }
  }
  if (sets.empty()) return false;
  // Stability matters: the snapshot was pushed first, so it stays ahead of keys at time 0, and
  // keys sharing a time keep their stored order.
  std::stable_sort(sets.begin(), sets.end(), [](const GripSet& a, const GripSet& b) { return a.time < b.time; });
  // Collapses repeated grip indices, the last one winning, and puts the output in ascending index
  // order.
  const auto toMap = [](const GripList& list) {
    std::map<int, ON_3dPoint> m;
    for (const auto& g : list) m[g.first] = g.second;
    return m;
  };
  // The snapshot sits at time 0; a key at that same time is what the track
  // shows there, so at or before the first time the last set of that time holds.
  size_t first = 0;
  while (first + 1 < sets.size() && !(sets[first + 1].time > sets.front().time)) ++first;
  // Written as a negated comparison so that a NaN time also lands here and holds the first time's
  // set. With sets at 0 (snapshot), 0 (key) and 2, a time of -1 shows the key's set, and 2 or
  // later shows the last one.
  if (!(r > sets.front().time) || r >= sets.back().time) {
    const GripSet& held = (r >= sets.back().time) ? sets.back() : sets[first];
    for (const auto& e : toMap(held.grips)) grips.emplace_back(e.first, e.second);
    return !grips.empty();
  }
  // The time now lies strictly between the first and last set, so the walk must stop at a valid
  // set with a valid neighbour before it. With sets at 0, 1, 1 and 2, time 1 stops at the fourth,
  // so the blend starts from the later of the two sets at 1.
  size_t bi = 1;
  while (bi < sets.size() && !(sets[bi].time > r)) ++bi;
  const GripSet& B = sets[bi];
  const GripSet& A = sets[bi - 1];
  const double span = B.time - A.time;
  // Sets at 1 and 3 with a remapped time of 1.5 give u = 0.25.
  const double u = std::clamp(span > kGripSpan ? (r - A.time) / span : 0.0, 0.0, 1.0);
  const std::map<int, ON_3dPoint> ma = toMap(A.grips), mb = toMap(B.grips);
  // The result is the union of both sets. Grips in both are blended, a grip only in A holds its
  // place, and a grip only in B stands at B's location for the whole segment.
  std::map<int, ON_3dPoint> result = ma;
  for (const auto& e : mb) {
    const auto it = result.find(e.first);
    if (it != result.end())
      it->second = it->second + u * (e.second - it->second);
    else
      result[e.first] = e.second;
  }
  for (const auto& e : result) grips.emplace_back(e.first, e.second);
  return !grips.empty();
}

// ---- curves at a time ----

bool AnimationTrack::IsCurveCompatible(const ON_NurbsCurve& c) const {
  if (!c.IsValid()) return false;
  if (!HasCurveSnapshot()) return true;
  const ON_NurbsCurve& initial = *snapshots.GetCurve();
  return c.CVCount() == initial.CVCount() && c.Order() == initial.Order() && c.KnotCount() == initial.KnotCount() &&
         c.Dimension() == initial.Dimension() && c.IsRational() == initial.IsRational();
}

// Expects keys sorted by ascending finite time. The curve may already have been overwritten when
// this returns false, because the blend works in place.
bool AnimationTrack::InterpolateCurveKeys(const std::vector<AnimationKeyframe>& keys, double r,
                                          ON_NurbsCurve& curve) const {
  if (keys.empty()) return false;
  const auto assignFrom = [&](const AnimationKeyframe& k) {
    const ON_NurbsCurve* snapshot = k.GetCurveSnapshot();
    if (!snapshot || !snapshot->IsValid()) return false;
    curve = *snapshot;
    return true;
  };
  // The end keys are held without the compatibility test; their curves only have to be valid.
  if (r <= keys.front().time + kGripSpan) return assignFrom(keys.front());
  if (r >= keys.back().time) return assignFrom(keys.back());
  const AnimationKeyframe* A = nullptr;
  const AnimationKeyframe* B = nullptr;
  for (size_t i = 0; i + 1 < keys.size(); ++i) {
    const AnimationKeyframe& a = keys[i];
    const AnimationKeyframe& b = keys[i + 1];
    const ON_NurbsCurve* ca = a.GetCurveSnapshot();
    const ON_NurbsCurve* cb = b.GetCurveSnapshot();
    // Segments are half open, so a time exactly on an inner key belongs to the segment that key
    // starts, and two keys at one time form no segment. A segment with an incompatible curve is
    // passed over, which ends in false rather than a held curve.
    if (a.time <= r && r < b.time && ca && cb && IsCurveCompatible(*ca) && IsCurveCompatible(*cb)) {
      A = &a;
      B = &b;
      break;
    }
  }
  if (!A) return false;
  const ON_NurbsCurve& from = *A->GetCurveSnapshot();
  const ON_NurbsCurve& to = *B->GetCurveSnapshot();
  // The copy supplies the order, knots and dimension; only the CVs change below. A Step key needs
  // nothing more.
  curve = from;
  if (A->interpolation == InterpolationType::Step) return true;
  const double span = B->time - A->time;
  const double u = std::clamp(span <= kCurveSpan ? 0.0 : (r - A->time) / span, 0.0, 1.0);
  TrackLog(L"[CurveSnapshot] segment [%g, %g) t=%g CVs=%d\n", A->time, B->time, u, curve.CVCount());
  // Compatible with the initial curve does not guarantee equal CV counts when
  // no initial curve is stored, so the reads are checked.
  for (int i = 0; i < curve.CVCount(); ++i) {
    ON_4dPoint pa, pb;
    if (!from.GetCV(i, pa) || !to.GetCV(i, pb)) return false;
    // All four coordinates are blended as GetCV returned them, with no division by the weight.
    const ON_4dPoint p(pa.x + u * (pb.x - pa.x), pa.y + u * (pb.y - pa.y), pa.z + u * (pb.z - pa.z),
                       pa.w + u * (pb.w - pa.w));
    if (!curve.SetCV(i, p)) return false;
  }
  // Anything cached from the CVs before the loop no longer matches the blended curve.
  curve.DestroyRuntimeCache(true);
  return true;
}

// With curve keys the result comes from InterpolateCurveKeys. Without them the initial curve is
// moved by the CV deltas of the evaluated deformation, and the output stays untouched if no CV was
// changed.
bool AnimationTrack::EvaluateCurveAtTime(const TrackContext& context, double time, ON_NurbsCurve& curve) const {
  const double r = RemapTime(context, time);
  std::vector<AnimationKeyframe> keys;
  for (const AnimationKeyframe& k : keyframes)
    if ((k.type == KeyframeType::Curve || k.type == KeyframeType::Custom) && k.HasCurveSnapshot() &&
        std::isfinite(k.time))
      keys.push_back(k);

  if (keys.empty()) {
    if (!HasCurveSnapshot()) return false;
    const DeformationResult deformation = EvaluateDeformation(context, time);
    if (!deformation.hasDeformation) return false;
    ON_NurbsCurve copy = *snapshots.GetCurve();
    int written = 0;
    for (const DeformationComponent& c : deformation.componentDeltas) {
      if (c.kind != DeformationComponentKind::CurveCV) continue;
      // The bounds agree: a squared length of 1e-18 is a length of 1e-9, the same limit as for the
      // weight. Smaller changes do not count as deformation.
      const bool moves = c.delta.LengthSquared() > 1e-18;
      const bool reweights = c.hasWeightDelta && std::fabs(c.weightDelta) > 1e-9;
      if (!moves && !reweights) continue;
      ON_4dPoint cv;
      if (!copy.GetCV(c.indexI, cv)) continue;
      cv.x += c.delta.x;
      cv.y += c.delta.y;
      cv.z += c.delta.z;
      if (c.hasWeightDelta) cv.w += c.weightDelta;
      if (copy.SetCV(c.indexI, cv)) ++written;
    }
    if (written == 0) return false;
    copy.DestroyRuntimeCache(true);
    curve = copy;
    return true;
  }

  std::stable_sort(keys.begin(), keys.end(),
                   [](const AnimationKeyframe& a, const AnimationKeyframe& b) { return a.time < b.time; });
  // When the quaternion keys start before the first curve key, the initial curve becomes a key at
  // their start. With quaternion keys from 0 and one curve key at 2, time 1 then gives a curve
  // halfway between the two instead of holding the key's curve.
  if (HasCurveSnapshot() && !quaternionKeys.empty()) {
    double m = quaternionKeys.front().time;
    // fmin ignores a NaN operand, so one bad key time does not spoil the minimum.
    for (const QuaternionKeyframe& q : quaternionKeys) m = std::fmin(m, q.time);
    if (ON_IsValid(m) && m >= 0.0 && keys.front().time > m + 1e-6) {
      AnimationKeyframe initial(m, KeyframeType::Curve, ON_3dPoint::Origin);
      initial.interpolation = InterpolationType::Linear;
      initial.snapshots.Share(SnapshotSet::Curve, snapshots);
      keys.insert(keys.begin(), initial);
    }
  }
  return InterpolateCurveKeys(keys, r, curve);
}

// ---- classification ----

bool AnimationTrack::HasCurveAnimation() const {
  for (const AnimationKeyframe& k : keyframes) {
    if ((k.type == KeyframeType::Curve || k.type == KeyframeType::Custom) && k.HasCurveSnapshot()) return true;
    // CV deltas count only on Custom keys here.
    if (k.type == KeyframeType::Custom && k.hasComponentDeltas)
      for (const DeformationComponent& c : k.componentDeltas)
        if (c.kind == DeformationComponentKind::CurveCV) return true;
  }
  return false;
}

// TrackSampleCache::Sample asks this for keyed tracks before it evaluates grips, so a grip source
// not recognised here would never be sampled. Presence is enough; zero deltas count too.
bool AnimationTrack::UsesControlPointAnimation() const {
  if (!gripSnapshot.empty()) return true;
  for (const AnimationKeyframe& k : keyframes) {
    if (k.hasGripOffsets) return true;
    if (k.hasComponentDeltas)
      for (const DeformationComponent& c : k.componentDeltas)
        if (c.kind == DeformationComponentKind::Grip) return true;
  }
  return false;
}

// Goes by the flags alone, so a payload that changes nothing still counts. HasDeformation looks at
// the size of the offsets and deltas instead.
bool AnimationTrack::HasCustomPayloadKeys() const {
  for (const AnimationKeyframe& k : keyframes)
    if (k.type == KeyframeType::Custom &&
        (k.hasVertexOffsets || k.hasChannelValues || k.HasAnySnapshot() || k.hasComponentDeltas))
      return true;
  return false;
}

bool AnimationTrack::HasChannelKeys() const {
  for (const AnimationKeyframe& k : keyframes)
    if (k.type == KeyframeType::Custom && k.hasChannelValues) return true;
  return false;
}

bool AnimationTrack::HasDeformation() const {
  if (kind == TrackType::GD2Clip || UsesControlPointAnimation()) return true;
  // Any snapshot counts, whatever its shape, while offsets and deltas must exceed the 1e-9 bounds
  // used in EvaluateCurveAtTime. Channel values alone do not make a deformation here.
  for (const AnimationKeyframe& k : keyframes) {
    if (k.HasAnySnapshot()) return true;
    for (const ON_3dVector& v : k.vertexOffsets)
      if (v.LengthSquared() > 1e-18) return true;
    for (const DeformationComponent& c : k.componentDeltas)
      if (c.delta.LengthSquared() > 1e-18 || (c.hasWeightDelta && std::fabs(c.weightDelta) > 1e-9)) return true;
  }
  return false;
}
