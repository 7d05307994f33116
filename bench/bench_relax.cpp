// The relax engine on a 50,176-vertex mesh: 25 smoothing sweeps (topology
// included), and the first bake of a one-second clip at 30 frames per second
// (31 keys of offsets, 37 MB) with the heap's peak during the bake against
// the offsets it stores, and the bytes of the undo step a command's bake
// leaves.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/AnimationUndo.h"
#include "rhinoSdk.h"
#include "simulation/RelaxMesh.h"
#include "simulation/SimulationParams.h"

#include "heap_peak.h"

namespace {

constexpr int kSide = 224;  // 224 x 224 = 50,176 vertices

// A grid of quads with a bumpy surface: every inside vertex moves.
ON_Mesh BumpyGrid() {
  ON_Mesh mesh;
  mesh.m_V.reserve(static_cast<size_t>(kSide) * kSide);
  for (int j = 0; j < kSide; ++j)
    for (int i = 0; i < kSide; ++i) mesh.m_V.emplace_back(i, j, std::sin(i * 0.7) * std::cos(j * 0.9));
  for (int j = 0; j + 1 < kSide; ++j)
    for (int i = 0; i + 1 < kSide; ++i)
      mesh.SetQuad(mesh.FaceCount(), j * kSide + i, j * kSide + i + 1, (j + 1) * kSide + i + 1, (j + 1) * kSide + i);
  return mesh;
}

void BM_RelaxSmooth25(benchmark::State& state) {
  const ON_Mesh mesh = BumpyGrid();
  ON_Mesh relaxed;
  for (auto _ : state) {
    if (!SmoothMeshLaplacian(mesh, relaxed, 25, 0.45, true)) state.SkipWithError("smoothing failed");
    benchmark::DoNotOptimize(relaxed.m_V.data());
  }
  state.counters["vertices"] = mesh.VertexCount();
}
BENCHMARK(BM_RelaxSmooth25)->Unit(benchmark::kMillisecond);

// Each iteration bakes a fresh track: the first bake, nothing to replace.
void BM_RelaxBakeFirst(benchmark::State& state) {
  const ON_Mesh mesh = BumpyGrid();
  RelaxParams params;  // 1 s, 25 sweeps
  double peakRatio = 0.0, storedMB = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    auto track = std::make_unique<AnimationTrack>(ON_nil_uuid, 1);
    track->SetMeshSnapshot(mesh);
    const long long before = heap_peak::Begin();
    state.ResumeTiming();
    if (!BakeRelaxAnimation(*track, 0.0, 30.0, params)) state.SkipWithError("the bake failed");
    state.PauseTiming();
    double stored = 0.0;
    for (const AnimationKeyframe& key : track->Keyframes())
      stored += static_cast<double>(key.VertexOffsets().size() * sizeof(ON_3dVector));
    storedMB = stored / (1 << 20);
    peakRatio = static_cast<double>(heap_peak::PeakSince(before)) / stored;
    track.reset();
    state.ResumeTiming();
  }
  state.counters["offsets_MB"] = storedMB;
  state.counters["peak_over_offsets"] = peakRatio;
}
BENCHMARK(BM_RelaxBakeFirst)->Unit(benchmark::kMillisecond);

// What one relax bake as a command makes it costs in undo: the animation
// block before and after (the mesh snapshot and the offsets, in the block's
// form), measured once; the time is the two snapshots and the bake.
void BM_RelaxBakeUndoStep(benchmark::State& state) {
  const ON_Mesh mesh = BumpyGrid();
  CRhinoDoc doc;
  RhinoApp().SetActiveDoc(&doc);
  AnimationManager manager;
  SetTrackAnimationManager(&manager);
  const ON_UUID object = doc.AddMeshObject(mesh)->Id();
  double undoMB = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    manager.RemoveTrack(object, TrackType::Keyframe);
    doc.ClearUndoRecords();
    state.ResumeTiming();
    AnimationSnapshot before, after;
    TakeAnimationSnapshot(manager, before);
    AnimationTrack* track = manager.GetOrCreateTrack(object, TrackType::Keyframe);
    track->SetMeshSnapshot(mesh);
    if (!BakeRelaxAnimation(*track, 0.0, 30.0, RelaxParams())) state.SkipWithError("the bake failed");
    TakeAnimationSnapshot(manager, after);
    undoMB = static_cast<double>(before.bytes.size() + after.bytes.size()) / (1 << 20);
  }
  state.counters["undo_step_MB"] = undoMB;
  SetTrackAnimationManager(nullptr);
  RhinoApp().SetActiveDoc(nullptr);
}
BENCHMARK(BM_RelaxBakeUndoStep)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
