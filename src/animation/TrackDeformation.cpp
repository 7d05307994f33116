// How a track deforms its object at a time: GD2 tracks bend their mesh
// snapshot along a path; every other track blends the payloads of the two
// deformation keys around the time, or holds the first or last one.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>

#include "animation/AnimationTrack.h"
#include "animation/DeformationResult.h"
#include "animation/PathSampling.h"
#include "animation/TrackContext.h"
#include "animation/TrackLog.h"
#include "on_mesh.h"
#include "on_nurbscurve.h"
#include "rh_doc.h"
#include "rh_object.h"

namespace {

// Keys no further apart than this give a blend factor of 0 in place of a division by a vanishing
// span.
constexpr double kMinKeySpan = 2.220446049250313e-16;  // 2^-52
// Serves three guards of the path branch: the tolerance handed to the path sampler, the shortest
// rotation clip that still ramps, and the shortest duration that is divided by.
constexpr double kPathTiny = 2.3283064365386963e-10;   // 2^-32
constexpr int kPathSamples = PathSampling::kCount;

// A set flag is enough here, even when its list is empty. Whether the payload amounts to anything
// is judged at the end by AnyPayload.
bool IsDeformationKey(const AnimationKeyframe& k) {
  return k.hasVertexOffsets || k.hasChannelValues || k.hasComponentDeltas || k.HasAnySnapshot();
}

// Overwrites all six payloads, emptying those the key lacks, so nothing of an earlier content of
// the record survives. Snapshots are handed on as the key's own pointers; no geometry is copied.
void CopyPayloads(const AnimationKeyframe& k, DeformationResult& o) {
  if (k.hasVertexOffsets)
    o.vertexOffsets = k.vertexOffsets;
  else
    o.vertexOffsets.clear();
  if (k.hasChannelValues)
    o.channelValues = k.channelValues;
  else
    o.channelValues.clear();
  if (k.hasComponentDeltas)
    o.componentDeltas = k.componentDeltas;
  else
    o.componentDeltas.clear();
  o.surface = k.HasSurfaceSnapshot() ? k.GetSurfaceSnapshot() : nullptr;
  o.brep = k.HasBrepSnapshot() ? k.GetBrepSnapshot() : nullptr;
  o.subd = k.HasSubDSnapshot() ? k.GetSubDSnapshot() : nullptr;
}

// Identity is the kind, the part and both indices. Deltas and weights are left out because those
// are what gets blended.
bool SameControlPoint(const DeformationComponent& a, const DeformationComponent& b) {
  return a.kind == b.kind && a.part == b.part && a.indexI == b.indexI && a.indexJ == b.indexJ;
}

// Fades a list that just one of the two keys has. A weight without its flag is left unscaled.
std::vector<DeformationComponent> Scaled(const std::vector<DeformationComponent>& list, double f) {
  std::vector<DeformationComponent> out = list;
  for (DeformationComponent& c : out) {
    c.delta = c.delta * f;
    if (c.hasWeightDelta) c.weightDelta *= f;
  }
  return out;
}

// Works in two stages. The first pairs components by list position, or takes the nearer key's list
// when they don't line up. The second rebuilds kinds 0 to 4 from the keys by control point and
// keeps from the first stage just the components of other kinds. So lists of different length
// still blend for kinds 0 to 4, even though the log reports step interpolation.
void BlendComponents(const AnimationKeyframe& A, const AnimationKeyframe& B, double u, double tr,
                     std::vector<DeformationComponent>& out) {
  const bool hasA = A.hasComponentDeltas, hasB = B.hasComponentDeltas;
  const std::vector<DeformationComponent>& a = A.componentDeltas;
  const std::vector<DeformationComponent>& b = B.componentDeltas;
  const wchar_t* nearerText = u < 0.5 ? L"<0.5 use first frame" : L">=0.5 use second frame";

  // Index-matched stage.
  if (hasA && hasB) {
    TrackLog(L"   \U0001F504 [ComponentDeltas interp] time=%.3f, t=%.3f\n", tr, u);
    TrackLog(L"      Delta count (first): %d, (second): %d\n", (int)a.size(), (int)b.size());
    if (!a.empty()) TrackLog(L"      Detected geometry type: %ls\n", DeformationComponentKindName(a.front().kind));
    // Two empty lists also land here, and the result is then empty.
    if (a.empty() || a.size() != b.size()) {
      TrackLog(L"      \u26A0\uFE0F  Delta count mismatch, using step interpolation (t=%.3f %ls)\n", u, nearerText);
      out = u < 0.5 ? a : b;
    } else {
      TrackLog(L"      \u2705 Count matches, checking compatibility\n");
      out.clear();
      out.reserve(a.size());
      bool compatible = true;
      for (size_t i = 0; i < a.size(); ++i) {
        if (!SameControlPoint(a[i], b[i])) {
          TrackLog(L"      \u274C Incompatible: Delta[%d] index mismatch\n", (int)i);
          compatible = false;
          break;
        }
        DeformationComponent c = a[i];
        c.delta = a[i].delta + u * (b[i].delta - a[i].delta);
        // A missing weight counts as 0, so a weight in one key alone ramps: none to 0.4 at u =
        // 0.25 gives 0.1.
        const double wa = a[i].hasWeightDelta ? a[i].weightDelta : 0.0;
        const double wb = b[i].hasWeightDelta ? b[i].weightDelta : 0.0;
        c.weightDelta = wa + u * (wb - wa);
        c.hasWeightDelta = std::fabs(c.weightDelta) > 1e-6;
        // Logs the first three components and then each tenth, to keep long lists readable.
        if (i < 3 || i % 10 == 0)
          TrackLog(L"      Delta[%d]: offset=(%.3f,%.3f,%.3f) -> (%.3f,%.3f,%.3f) = (%.3f,%.3f,%.3f)\n", (int)i,
                   a[i].delta.x, a[i].delta.y, a[i].delta.z, b[i].delta.x, b[i].delta.y, b[i].delta.z, c.delta.x,
                   c.delta.y, c.delta.z);
        out.push_back(c);
      }
      if (compatible) {
        TrackLog(L"      \u2705 Compatible, linear interpolation done (%d deltas)\n", (int)out.size());
      } else {
        TrackLog(L"      \u26A0\uFE0F  Incompatible, using step interpolation (t=%.3f %ls)\n", u, nearerText);
        // Replaces the partly filled list left behind when the loop broke off at the mismatch.
        out = u < 0.5 ? a : b;
      }
    }
  } else if (hasB) {
    // With no list in the earlier key the later one grows in from nothing; in the opposite case
    // below, the earlier one fades out towards the later key.
    out = Scaled(b, u);
  } else if (hasA) {
    out = Scaled(a, 1.0 - u);
  } else {
    out.clear();
    return;
  }

  // Per-kind merge: components matched by control point rather than by position.
  using Key = std::tuple<int, int, int>;
  std::vector<DeformationComponent> merged;
  // The maps hold pointers into the keys' lists, which stay untouched while out is rewritten. If a
  // list names a control point twice, its later entry wins. The merged list comes out ordered by
  // kind, then part, then the two indices, not in the order of the keys.
  for (int kindIndex = 0; kindIndex <= 4; ++kindIndex) {
    std::map<Key, const DeformationComponent*> ma, mb;
    if (hasA)
      for (const DeformationComponent& c : a)
        if (c.kind == kindIndex) ma[Key(c.part, c.indexI, c.indexJ)] = &c;
    if (hasB)
      for (const DeformationComponent& c : b)
        if (c.kind == kindIndex) mb[Key(c.part, c.indexI, c.indexJ)] = &c;
    std::map<Key, std::pair<const DeformationComponent*, const DeformationComponent*>> all;
    for (const auto& e : ma) all[e.first].first = e.second;
    for (const auto& e : mb) all[e.first].second = e.second;
    for (const auto& e : all) {
      const DeformationComponent* ca = e.second.first;
      const DeformationComponent* cb = e.second.second;
      DeformationComponent c;
      c.kind = kindIndex;
      c.part = std::get<0>(e.first);
      c.indexI = std::get<1>(e.first);
      c.indexJ = std::get<2>(e.first);
      if (ca && cb) {
        // A delta of 1 in the earlier key and 3 in the later one gives 1.5 at u = 0.25.
        c.delta = ca->delta + u * (cb->delta - ca->delta);
        c.weightDelta = ca->weightDelta + u * (cb->weightDelta - ca->weightDelta);
      } else if (cb) {
        // A control point missing from one key is taken as resting there, so it moves in from
        // zero, or back to zero in the branch below. A delta of 2 held by the earlier key alone is
        // 1.5 at u = 0.25.
        c.delta = cb->delta * u;
        c.weightDelta = cb->hasWeightDelta ? cb->weightDelta * u : 0.0;
      } else {
        c.delta = ca->delta * (1.0 - u);
        c.weightDelta = ca->hasWeightDelta ? ca->weightDelta * (1.0 - u) : 0.0;
      }
      c.hasWeightDelta = std::fabs(c.weightDelta) > 1e-8;
      // Components that neither move nor change weight noticeably are dropped, so the result can
      // be shorter than both keys' lists.
      if (c.delta.Length() > 1e-8 || c.hasWeightDelta) merged.push_back(c);
    }
  }
  // The loop above visits kinds 0 to 4, so any other kind would be lost without this step.
  for (const DeformationComponent& c : out)
    if (c.kind < 0 || c.kind > 4) merged.push_back(c);
  out = std::move(merged);
}

// Snapshots and channels count by being there, even a channel whose value is 0. Offsets and deltas
// must be longer than 1e-9, whose square is the 1e-18 compared here. Keys whose offsets are all
// zero therefore count as no deformation.
bool AnyPayload(const DeformationResult& o) {
  if (o.surface || o.brep || o.subd || !o.channelValues.empty()) return true;
  for (const ON_3dVector& v : o.vertexOffsets)
    if (v.LengthSquared() > 1e-18) return true;
  for (const DeformationComponent& c : o.componentDeltas)
    if (c.delta.LengthSquared() > 1e-18 || (c.hasWeightDelta && std::fabs(c.weightDelta) > 1e-9)) return true;
  return false;
}

double WrapOrClamp(double s, bool closed) {
  if (closed) {
    if (!std::isfinite(s)) return 0.0;
    double w = std::fmod(s, 1.0);
    if (w < 0.0) w += 1.0;
    // Adding 1 to a tiny negative remainder can round to exactly 1, which must become 0 to stay in
    // the half-open range.
    return w >= 1.0 ? 0.0 : w;
  }
  return std::isnan(s) ? 0.0 : std::clamp(s, 0.0, 1.0);
}

}  // namespace

// The caller reads hasDeformation in the returned record to learn whether there is anything to
// apply.
DeformationResult AnimationTrack::EvaluateDeformation(const TrackContext& context, double time) const {
  DeformationResult result;
  EvaluateDeformation(context, time, result);
  return result;
}

bool AnimationTrack::EvaluateDeformationAtTime(const TrackContext& context, double time,
                                               std::vector<ON_3dVector>& vertexOffsets, ChannelMap& channelValues,
                                               std::vector<DeformationComponent>& componentDeltas,
                                               const ON_NurbsSurface*& surface, const ON_Brep*& brep,
                                               const ON_SubD*& subd) const {
  // The lists are lent to the record and given back, so their storage serves again.
  DeformationResult result;
  result.vertexOffsets = std::move(vertexOffsets);
  result.channelValues = std::move(channelValues);
  result.componentDeltas = std::move(componentDeltas);
  EvaluateDeformation(context, time, result);
  vertexOffsets = std::move(result.vertexOffsets);
  channelValues = std::move(result.channelValues);
  componentDeltas = std::move(result.componentDeltas);
  surface = result.surface;
  brep = result.brep;
  subd = result.subd;
  return result.hasDeformation;
}

bool AnimationTrack::EvaluateDeformation(const TrackContext& context, double time, DeformationResult& result) const {
  // The flag is set after the call because the worker clears the record first and has many early
  // exits; its return value is the verdict for all of them.
  result.hasDeformation = EvaluateDeformationInto(context, time, result);
  return result.hasDeformation;
}

// Clearing comes first, so an early false leaves no results of a previous time in a reused record.
// From here on the remapped time is used, for clips and keys alike.
bool AnimationTrack::EvaluateDeformationInto(const TrackContext& context, double time, DeformationResult& out) const {
  out.Clear();
  const double tr = RemapTime(context, time);

  if (kind == TrackType::GD2Clip) {
    const PathDeformParams& gd2 = pathDeform;
    const CRhinoDoc* doc = context.document;
    if (!doc) return false;
    // The cast gives null both for an id that finds no object and for an object that is not a
    // curve.
    const CRhinoCurveObject* curveObject = dynamic_cast<const CRhinoCurveObject*>(doc->LookupObject(gd2.pathCurveId));
    if (!curveObject || curveObject->IsDeleted() || !curveObject->Curve()) return false;
    const ON_Mesh* mesh = snapshots.GetMesh();
    if (!mesh || mesh->VertexCount() <= 0) return false;
    PathSampling path;
    if (!SamplePathAtEqualLengths(*curveObject->Curve(), kPathTiny, path)) return false;
    const double length = path.length;
    const bool closed = path.closed;

    // Progress along the path, 0 to 1. The clips are scanned in stored order and the first match
    // decides, so they need to be sorted by start. With clips 0 to 2 and 5 to 6, time 1 gives 0.5,
    // time 3 in the gap holds 1, time 5.5 gives 0.5 again and time 7 gives 1.
    double u = 0.0;
    if (HasRotationClips()) {
      bool decided = false;
      for (size_t i = 0; i < rotationClip.clips.size(); ++i) {
        const RotationClip& c = rotationClip.clips[i];
        if (c.start > tr) {
          u = i > 0 ? 1.0 : 0.0;
          decided = true;
          break;
        }
        if (c.end >= tr) {
          const double span = c.end - c.start;
          u = span > kPathTiny ? (tr - c.start) / span : 0.0;
          decided = true;
          break;
        }
      }
      if (!decided) u = 1.0;
    } else {
      u = tr / (duration > kPathTiny ? duration : 1.0);
    }
    // NaN is caught separately because clamp would let it through.
    u = std::isnan(u) ? 0.0 : std::clamp(u, 0.0, 1.0);
    const double cycles = (std::isfinite(gd2.cycles) && gd2.cycles > 0.0) ? gd2.cycles : 1.0;
    double offset = std::isfinite(gd2.startOffsetRatio) ? gd2.startOffsetRatio : 0.0;
    // A finite absolute offset takes precedence over the ratio: 5 units on a path 20 long give
    // 0.25. The ratio counts just when the absolute offset is not finite.
    if (std::isfinite(gd2.startOffset)) offset = gd2.startOffset / length;
    // Progress 0.75 over 2 cycles with offset 0.25 is 1.75, which wraps to 0.75 on a closed path
    // and stops at 1 on an open one.
    double s = WrapOrClamp(u * cycles + offset, closed);
    if (gd2.reverse) s = closed ? 1.0 - s : std::clamp(1.0 - s, 0.0, 1.0);

    const std::array<ON_3dPoint, kPathSamples>& P = path.points;
    // Tangents are taken from the neighbouring samples on both sides. On a closed path the last
    // sample is treated as a repeat of the first, so the neighbours skip it and both ends get the
    // same tangent, leaving no kink at the seam. An open path uses a one-sided difference at each
    // end.
    ON_3dVector T[kPathSamples];
    for (int k = 0; k < kPathSamples; ++k) {
      int prev = k - 1, next = k + 1;
      if (closed) {
        if (k == 0) prev = kPathSamples - 2;
        if (k == kPathSamples - 1) next = 1;
      } else {
        prev = std::max(prev, 0);
        next = std::min(next, kPathSamples - 1);
      }
      T[k] = P[next] - P[prev];
      if (!T[k].Unitize()) T[k] = ON_3dVector::XAxis;
    }
    // Each axis and the origin have their own fallback, so a degenerate frame still yields usable
    // directions. The origin falls back to the pivot, then to the world origin.
    const ON_Plane F = GetOrthonormalFrame();
    ON_3dVector X = F.xaxis, Y = F.yaxis, Z = F.zaxis;
    if (!X.Unitize()) X = ON_3dVector::XAxis;
    if (!Y.Unitize()) Y = ON_3dVector::YAxis;
    if (!Z.Unitize()) Z = ON_3dVector::ZAxis;
    ON_3dPoint O = F.origin;
    if (!O.IsValid()) O = GetEffectivePivot();
    if (!O.IsValid()) O = ON_3dPoint::Origin;

    std::vector<ON_3dVector>& vertexOffsets = out.vertexOffsets;
    // One offset per mesh vertex, starting at zero, so an invalid vertex skipped below keeps a
    // zero offset and the indices still match the mesh.
    vertexOffsets.assign((size_t)mesh->VertexCount(), ON_3dVector(0, 0, 0));
    for (int vi = 0; vi < mesh->VertexCount(); ++vi) {
      const ON_3dPoint V = mesh->m_V[(size_t)vi];
      if (!V.IsValid()) continue;
      const ON_3dVector d = V - O;
      const double lx = d * X, ly = d * Y, lz = d * Z;
      // The distance along the frame's X axis becomes distance along the path: at s = 0.5 a vertex
      // 4 units ahead on a path 20 long sits at 0.7. On an open path vertices reaching past an end
      // all gather at that end.
      const double a = WrapOrClamp(s + lx / length, closed);
      const double f = a * (kPathSamples - 1);
      // At a = 1 both indices are the last sample and w is 0, so the lookup stays inside the
      // arrays.
      const int i0 = (int)std::clamp(std::floor(f), 0.0, (double)(kPathSamples - 1));
      const int i1 = std::min(i0 + 1, kPathSamples - 1);
      const double w = std::clamp(f - i0, 0.0, 1.0);
      const ON_3dPoint p = P[i0] + w * (P[i1] - P[i0]);
      ON_3dVector t = T[i0] + w * (T[i1] - T[i0]);
      // Opposite neighbouring tangents can blend to zero; the earlier sample's is used then.
      if (!t.Unitize()) t = T[i0];
      if (gd2.reverse) t = -t;
      // The frame's Z made perpendicular to the path. Where the path runs along Z nothing is left
      // to normalise, so Y is tried, and then a world axis chosen not to be parallel to the
      // tangent.
      ON_3dVector n = Z - (Z * t) * t;
      if (!n.Unitize()) {
        n = Y - (Y * t) * t;
        if (!n.Unitize()) {
          const ON_3dVector h = std::fabs(t.z) < 0.9 ? ON_3dVector::ZAxis : ON_3dVector::YAxis;
          n = ON_CrossProduct(h, t);
          n.Unitize();
        }
      }
      ON_3dVector b = ON_CrossProduct(t, n);
      if (!b.Unitize()) b = ON_3dVector::ZAxis;
      const ON_3dPoint moved = p + ly * n + lz * b;
      vertexOffsets[(size_t)vi] = moved - V;
    }
    // True even when every offset is zero, unlike the keyframe branch below, which tests its
    // result.
    return true;
  }

  TrackLog(L"\n\U0001F50D EvaluateCustomDeformation called at time %.3f\n", tr);
  TrackLog(L"   Total keyframes in track: %d\n", (int)keyframes.size());
  std::vector<const AnimationKeyframe*> keys;
  for (const AnimationKeyframe& k : keyframes) {
    // A key without a finite time cannot bracket a time.
    if (!IsDeformationKey(k) || !std::isfinite(k.time)) continue;
    TrackLog(L"   \u2705 Found deformation keyframe at time %.3f\n", k.time);
    if (k.hasVertexOffsets) TrackLog(L"      - Has vertex offsets: %d\n", (int)k.vertexOffsets.size());
    keys.push_back(&k);
  }
  TrackLog(L"   Total deformation keyframes found: %d\n", (int)keys.size());
  if (keys.empty()) {
    TrackLog(L"   \u274C No deformation keyframes found, returning false\n");
    return false;
  }
  // The sort is stable so keys at the same time keep their stored order. Non-finite times were
  // left out above, since NaN would break the comparison's ordering.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const AnimationKeyframe* a, const AnimationKeyframe* b) { return a->time < b->time; });

  const AnimationKeyframe& first = *keys.front();
  const AnimationKeyframe& last = *keys.back();
  const AnimationKeyframe* A = nullptr;
  const AnimationKeyframe* B = nullptr;
  // A NaN time holds the first key, as does a time before it. The checks inside this branch choose
  // the log text and don't affect the result.
  if (first.time > tr || std::isnan(tr)) {
    bool surfaceLike = first.HasSurfaceSnapshot() || first.HasBrepSnapshot();
    for (const DeformationComponent& c : first.componentDeltas)
      if (c.kind == DeformationComponentKind::SurfaceCV) surfaceLike = true;
    if (first.hasVertexOffsets)
      TrackLog(L"   \U0001F4CC Boundary behavior: mesh hold first frame\n");
    else if (surfaceLike)
      TrackLog(L"   \U0001F4CC Boundary behavior: surface/Brep hold first frame\n");
    else if (first.HasSubDSnapshot())
      TrackLog(L"   \U0001F4CC Boundary behavior: SubD hold first frame\n");
    else if (first.hasComponentDeltas)
      TrackLog(L"   \U0001F4CC Boundary behavior: ComponentDeltas hold first frame\n");
    else
      TrackLog(L"   \U0001F4CC Boundary behavior: default hold first frame\n");
    CopyPayloads(first, out);
  } else if (last.time <= tr) {
    CopyPayloads(last, out);
  } else {
    // Both ends are inclusive and the first matching pair wins. With keys at 0, 1, 1 and 2, time 1
    // falls in the first pair with u = 1 and shows the earlier of the two equal keys; just after 1
    // the blend starts from the later one.
    for (size_t i = 0; i + 1 < keys.size(); ++i)
      if (keys[i]->time <= tr && tr <= keys[i + 1]->time) {
        A = keys[i];
        B = keys[i + 1];
        break;
      }
    if (!A) CopyPayloads(last, out);
  }

  if (A && B) {
    std::vector<ON_3dVector>& vertexOffsets = out.vertexOffsets;
    ChannelMap& channelValues = out.channelValues;
    const double span = B->time - A->time;
    // Keys at 2 and 6 give u = 0.25 at time 3.
    const double u = std::clamp(span <= kMinKeySpan ? 0.0 : (tr - A->time) / span, 0.0, 1.0);
    // Vertex offsets.
    if (A->hasVertexOffsets && B->hasVertexOffsets) {
      const std::vector<ON_3dVector>& a = A->vertexOffsets;
      const std::vector<ON_3dVector>& b = B->vertexOffsets;
      // Offsets are matched by vertex index, so lists of different length can't be blended and the
      // nearer key's is taken whole.
      if (a.empty() || a.size() != b.size()) {
        vertexOffsets = u < 0.5 ? a : b;
      } else {
        vertexOffsets.resize(a.size());
        for (size_t i = 0; i < a.size(); ++i) vertexOffsets[i] = a[i] + u * (b[i] - a[i]);
      }
    } else if (B->hasVertexOffsets) {
      // Offsets that one key alone has are held at full strength over the whole span, whereas
      // one-sided component deltas fade.
      vertexOffsets = B->vertexOffsets;
    } else if (A->hasVertexOffsets) {
      vertexOffsets = A->vertexOffsets;
    }
    // Component deltas.
    if (A->hasComponentDeltas || B->hasComponentDeltas) BlendComponents(*A, *B, u, tr, out.componentDeltas);
    // Channels: shared ids blend, others hold their value.
    if (A->hasChannelValues || B->hasChannelValues) {
      channelValues.clear();
      if (A->hasChannelValues) channelValues = A->channelValues;
      if (B->hasChannelValues)
        for (const auto& e : B->channelValues) {
          const auto it = channelValues.find(e.first);
          // Values of 10 and 20 give 12.5 at u = 0.25. The map starts as the earlier key's values,
          // so ids found in that key alone simply stay.
          if (it != channelValues.end() && A->hasChannelValues)
            it->second = it->second + u * (e.second - it->second);
          else
            channelValues[e.first] = e.second;
        }
    }
    // Snapshots switch at the midpoint; one only the earlier key has is held.
    const auto pick = [u](bool hasA, bool hasB, auto* pa, auto* pb) -> decltype(pa) {
      if (hasA && hasB) return u >= 0.5 ? pb : pa;
      if (hasA) return pa;
      // A snapshot that just the later key has stays null during the first half, so the object is
      // not reshaped by it before the midpoint.
      if (hasB) return u >= 0.5 ? pb : nullptr;
      return nullptr;
    };
    // Each kind of snapshot is picked on its own. If the earlier key has a surface and the later
    // one a brep, both are set from the midpoint on.
    out.surface =
        pick(A->HasSurfaceSnapshot(), B->HasSurfaceSnapshot(), A->GetSurfaceSnapshot(), B->GetSurfaceSnapshot());
    out.brep = pick(A->HasBrepSnapshot(), B->HasBrepSnapshot(), A->GetBrepSnapshot(), B->GetBrepSnapshot());
    out.subd = pick(A->HasSubDSnapshot(), B->HasSubDSnapshot(), A->GetSubDSnapshot(), B->GetSubDSnapshot());
  }

  if (AnyPayload(out)) return true;
  // Negligible offsets are wiped too, so a caller that reads the record without checking the flag
  // finds it cleared.
  out.Clear();
  return false;
}
