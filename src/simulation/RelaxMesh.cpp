/*
 * Smooths a mesh by moving vertices towards the average of their neighbours, and bakes the change
 * as keys of per-vertex offsets. The topology built from the faces drives the smoothing, giving
 * both the neighbour rows and the boundary flags used for pinning. The bake copies the track's
 * snapshot, smooths the copy once, then blends linearly from the unsmoothed to the smoothed
 * positions across the keys. The track is written only after the checks have passed, so a refused
 * bake leaves its keys alone.
 */
#include "simulation/RelaxMesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "animation/AnimationTrack.h"
#include "rhinoSdk.h"
#include "simulation/BakeRates.h"
#include "simulation/SimulationParams.h"

namespace {

// A neighbour entry while the rows are gathered: the other corner, times two,
// plus 1 when the pair is a side of the face (sides count towards the boundary).
using RelaxPairEntry = std::uint32_t;

// A triangle repeats its third corner, d == c. The quad 0, 1, 2, 3 visits 0-1, 1-2, 2-0, 2-3 and
// 3-0, with 2-0 passed as no side.
template <class Visit>
void VisitFacePairs(const ON_MeshFace& f, Visit&& visit) {
  const int a = f.vi[0], b = f.vi[1], c = f.vi[2], d = f.vi[3];
  const bool quad = d != c;
  visit(a, b, true);
  visit(b, c, true);
  visit(c, a, !quad);  // a quad's diagonal joins neighbours but is no side
  if (quad) {
    visit(c, d, true);
    visit(d, a, true);
  }
}

}  // namespace

// The neighbours of vertex k run from neighbours[offsets[k]] up to, not including,
// neighbours[offsets[k + 1]], sorted and without repeats. For triangles 0, 1, 2 and 0, 2, 3, row 0
// gathers the entries 3, 5, 5, 7 and folds to 1, 2, 3; side 0-2 is used twice, so it marks
// nothing, while 0-1 and 0-3 mark their corners.
void BuildMeshTopology(const ON_Mesh& mesh, MeshTopology& topology) {
  const int v = mesh.VertexCount();
  const size_t vertexCount = static_cast<size_t>(std::max(0, v));
  auto inRange = [v](int i) { return i >= 0 && i < v; };
  topology.boundary.assign(vertexCount, 0);

  // Rows with repeats: count, place, then sort and fold each row.
  std::vector<int> start(vertexCount + 1, 0);
  for (const ON_MeshFace& f : mesh.m_F)
    VisitFacePairs(f, [&](int x, int y, bool) {
      if (!inRange(x) || !inRange(y)) return;
      // Counts go one slot up so that the running sum below turns start[k] into the beginning of
      // row k.
      ++start[static_cast<size_t>(x) + 1];
      ++start[static_cast<size_t>(y) + 1];
    });
  for (size_t k = 0; k < vertexCount; ++k) start[k + 1] += start[k];
  std::vector<RelaxPairEntry> entries(static_cast<size_t>(start[vertexCount]));
  std::vector<int> fill(start.begin(), start.end() - 1);
  // Sides with one corner past the end still make their other corner a boundary
  // vertex when only one face uses them; such meshes are not valid, so these are rare.
  std::vector<std::uint64_t> outsideSides;
  for (const ON_MeshFace& f : mesh.m_F)
    VisitFacePairs(f, [&](int x, int y, bool side) {
      // This test must accept the same pairs as the counting pass, or a row would overrun into the
      // next.
      if (inRange(x) && inRange(y)) {
        entries[static_cast<size_t>(fill[static_cast<size_t>(x)]++)] =
            static_cast<RelaxPairEntry>(y) * 2u + (side ? 1u : 0u);
        entries[static_cast<size_t>(fill[static_cast<size_t>(y)]++)] =
            static_cast<RelaxPairEntry>(x) * 2u + (side ? 1u : 0u);
      } else if (side && x >= 0 && y >= 0 && x != y) {
        outsideSides.push_back(static_cast<std::uint64_t>(std::min(x, y)) << 32 |
                               static_cast<std::uint32_t>(std::max(x, y)));
      }
    });

  topology.offsets.assign(vertexCount + 1, 0);
  topology.neighbours.clear();
  topology.neighbours.reserve(entries.size() / 2);
  for (size_t k = 0; k < vertexCount; ++k) {
    auto first = entries.begin() + start[k], last = entries.begin() + start[k + 1];
    std::sort(first, last);
    for (auto run = first; run != last;) {
      const RelaxPairEntry other = *run >> 1;
      int sideUses = 0;
      for (; run != last && (*run >> 1) == other; ++run) sideUses += static_cast<int>(*run & 1u);
      topology.neighbours.push_back(static_cast<int>(other));
      // A side seen from k: each face using it put one side entry in k's row.
      // A self-pair (a == b) is a neighbour but never a side.
      if (sideUses == 1 && other != k) {
        topology.boundary[k] = 1;
        topology.boundary[other] = 1;
      }
    }
    topology.offsets[k + 1] = static_cast<int>(topology.neighbours.size());
  }
  std::sort(outsideSides.begin(), outsideSides.end());
  for (size_t i = 0; i < outsideSides.size();) {
    size_t j = i;
    while (j < outsideSides.size() && outsideSides[j] == outsideSides[i]) ++j;
    const int lower = static_cast<int>(outsideSides[i] >> 32);  // the upper corner is the one past the end
    if (j - i == 1 && inRange(lower)) topology.boundary[static_cast<size_t>(lower)] = 1;
    i = j;
  }
}

bool SmoothMeshLaplacian(const ON_Mesh& input, ON_Mesh& output, int iterations, double strength, bool pinBoundary) {
  if (!input.IsValid() || input.VertexCount() == 0) return false;
  MeshTopology topology;
  BuildMeshTopology(input, topology);
  const size_t v = static_cast<size_t>(input.VertexCount());
  std::vector<ON_3dPoint> cur(input.m_V.begin(), input.m_V.end()), next(v);
  iterations = std::max(0, iterations);
  strength = std::isfinite(strength) ? std::clamp(strength, 0.0, 1.0) : 0.0;
  const int* offsets = topology.offsets.data();
  const int* neighbours = topology.neighbours.data();
  for (int sweep = 0; sweep < iterations; ++sweep) {
    // Each sweep reads cur and writes next, so the result does not depend on vertex order.
    for (size_t k = 0; k < v; ++k) {
      const int first = offsets[k], last = offsets[k + 1];
      // A vertex without neighbours stays put too, which also avoids dividing by zero below.
      if ((pinBoundary && topology.boundary[k]) || first == last) {
        next[k] = cur[k];
        continue;
      }
      double sx = 0.0, sy = 0.0, sz = 0.0;
      for (int i = first; i < last; ++i) {
        const ON_3dPoint& p = cur[static_cast<size_t>(neighbours[i])];
        sx += p.x;
        sy += p.y;
        sz += p.z;
      }
      const double inverse = 1.0 / static_cast<double>(last - first);
      const ON_3dPoint& c = cur[k];
      // With strength 0.25, a coordinate of 0 and a neighbour average of 4 give 1; strength 1
      // lands on the average.
      next[k] = ON_3dPoint(c.x + strength * (sx * inverse - c.x), c.y + strength * (sy * inverse - c.y),
                           c.z + strength * (sz * inverse - c.z));
    }
    cur.swap(next);
  }
  // Sums of coordinates near the largest doubles can leave the finite range:
  // such a result is refused whole, and output keeps what it held.
  for (const ON_3dPoint& p : cur)
    if (!p.IsValid()) return false;
  // The copy brings over the faces and other data; then the positions are replaced. From here on
  // output is changed even if the last check returns false.
  output = input;
  output.m_V = std::move(cur);
  return output.IsValid();
}

bool GetRelaxClipRange(const AnimationTrack& track, double& start, double& end) {
  if (!track.HasRotationClips()) return false;
  // Only the first clip counts, and start and end are written even when the range is then refused.
  start = track.RotationClips().front().start;
  end = track.RotationClips().front().end;
  return std::isfinite(start) && std::isfinite(end) && end > start;
}

// Stays a double so that the caps can be tested before the cast to int. The least result is 2,
// which keeps the bake's divisor n at 1 or more; 1 s at 24 fps gives 25.
double RelaxBakeKeyCount(double duration, double fps) { return std::max(1.0, std::round(duration * fps)) + 1.0; }

bool BakeRelaxAnimation(AnimationTrack& track, double startTime, double fps, const RelaxParams& params,
                        RelaxBakeFailure* failure) {
  auto fail = [failure](RelaxBakeFailure why) {
    if (failure) *failure = why;
    return false;
  };
  if (failure) *failure = RelaxBakeFailure::None;
  if (!std::isfinite(fps) || fps <= 0.0 || !std::isfinite(startTime)) return fail(RelaxBakeFailure::BadRate);
  const ON_Mesh* snapshot = track.GetMeshSnapshot();
  if (!snapshot || !snapshot->IsValid()) return fail(RelaxBakeFailure::NoSnapshot);
  const RelaxParams p = SanitizeRelaxParams(params);
  ON_Mesh base(*snapshot);
  // Compacting drops unused vertices, so it must come before v is read: the offsets are indexed by
  // the compacted mesh.
  base.Compact();
  const int v = base.VertexCount();
  if (v <= 0) return fail(RelaxBakeFailure::NoSnapshot);
  const double keyCount = RelaxBakeKeyCount(p.duration, fps);
  if (!BakeWithinCaps(keyCount, static_cast<double>(v))) return fail(RelaxBakeFailure::TooLarge);
  ON_Mesh relaxed;
  if (!SmoothMeshLaplacian(base, relaxed, p.iterations, p.strength, p.pinBoundary) || relaxed.VertexCount() != v)
    return fail(RelaxBakeFailure::SmoothingFailed);

  const int n = static_cast<int>(keyCount) - 1;
  const double dt = 1.0 / fps;
  std::vector<AnimationKeyframe> keys;
  keys.reserve(track.Keyframes().size() + static_cast<size_t>(n) + 1);
  // Leaves out the vertex-offset keys of an earlier bake and keeps the others, so baking again
  // does not stack up.
  for (const AnimationKeyframe& key : track.Keyframes())
    if (!(key.GetKeyType() == KeyframeType::Custom && key.HasVertexOffsets())) keys.push_back(key);
  const ChannelMap channels = BuildRelaxChannels(p.iterations, p.strength, p.pinBoundary, p.duration);
  for (int i = 0; i <= n; ++i) {
    const double u = static_cast<double>(i) / static_cast<double>(n);
    std::vector<ON_3dVector> offsets(static_cast<size_t>(v));
    for (size_t j = 0; j < static_cast<size_t>(v); ++j) {
      const ON_3dPoint& b = base.m_V[j];
      offsets[j] = (b + u * (relaxed.m_V[j] - b)) - b;
    }
    AnimationKeyframe key(startTime + i * dt, KeyframeType::Custom, ON_3dPoint(0, 0, 0));
    key.SetInterpolation(InterpolationType::Linear);
    key.SetVertexOffsets(std::move(offsets));
    if (i == 0) key.SetChannelValues(channels);
    keys.push_back(std::move(key));
  }
  // Kept and new keys are merged by time; on equal times the stable sort leaves kept keys first.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const AnimationKeyframe& a, const AnimationKeyframe& b) { return a.GetTime() < b.GetTime(); });
  track.SetKeyframes(std::move(keys));
  // The clip spans the asked duration, while the last key falls on a whole frame: 1.02 s at 24 fps
  // ends its keys at 1 s.
  track.AssignRotationClips({RotationClip{startTime, startTime + p.duration}}, 0.0, true);
  track.SetDuration(p.duration);
  return true;
}
