// Shape replay at one tick: vertex offsets on a 100,000-vertex mesh, and
// control-point deltas on a 100 x 100 (10,000 control point) NURBS surface,
// each replayed from the track's rest snapshot into the document object.
// Figures are read, never asserted.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "evaluation/ShapeReplay.h"
#include "rhinoSdk.h"

namespace {

struct Stage {
  std::unique_ptr<CRhinoDoc> doc;
  std::unique_ptr<AnimationManager> manager;
  Stage() {
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    doc = std::make_unique<CRhinoDoc>();
    RhinoApp().SetActiveDoc(doc.get());
    manager = std::make_unique<AnimationManager>();
    // Replacements are the pass's own: no undo record grows while it runs.
    doc->EnableUndoRecording(false);
  }
  ~Stage() {
    manager.reset();
    RhinoApp().SetActiveDoc(nullptr);
    doc.reset();
  }
};

// A grid of (n + 1)^2 vertices and n^2 quads.
ON_Mesh Grid(int n) {
  ON_Mesh mesh;
  mesh.m_V.reserve((size_t)(n + 1) * (n + 1));
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) mesh.m_V.emplace_back(i, j, 0);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int a = j * (n + 1) + i;
      mesh.SetQuad(mesh.FaceCount(), a, a + 1, a + n + 2, a + n + 1);
    }
  return mesh;
}

void BM_MeshVertexOffsets100k(benchmark::State& state) {
  Stage s;
  const ON_Mesh grid = Grid(315);  // 316^2 = 99,856 vertices
  const ON_UUID id = s.doc->AddMeshObject(grid)->Id();
  AnimationTrack* track = s.manager->GetOrCreateTrack(id, TrackType::Keyframe);
  track->SetMeshSnapshot(grid);
  std::vector<ON_3dVector> offsets(grid.m_V.size());
  for (size_t i = 0; i < offsets.size(); ++i) offsets[i] = ON_3dVector(0, 0, std::sin(0.01 * (double)i));
  for (auto _ : state) {
    const ShapeReplayResult r =
        ReplayControlPointDeltas(*s.manager, *s.doc, id, *track, s.doc->LookupObject(id), offsets, {}, nullptr, nullptr, nullptr, false, false);
    benchmark::DoNotOptimize(r.replaced);
    vorlane::host::RunIdlePass();  // drops the replaced versions, as the host's idle does between ticks
  }
  state.counters["vertices"] = (double)grid.m_V.size();
}
BENCHMARK(BM_MeshVertexOffsets100k)->Unit(benchmark::kMillisecond);

void BM_SurfaceControlPointDeltas10k(benchmark::State& state) {
  Stage s;
  ON_NurbsSurface surface(3, false, 4, 4, 100, 100);
  for (int d = 0; d < 2; ++d)
    for (int k = 0; k < surface.KnotCount(d); ++k) surface.SetKnot(d, k, std::fmax(0.0, std::fmin(97.0, (double)(k - 2))));
  for (int i = 0; i < 100; ++i)
    for (int j = 0; j < 100; ++j) surface.SetCV(i, j, ON_3dPoint(i, j, 0));
  const ON_UUID id = s.doc->AddSurfaceObject(surface)->Id();
  AnimationTrack* track = s.manager->GetOrCreateTrack(id, TrackType::Keyframe);
  track->SetSurfaceSnapshot(surface);
  std::vector<DeformationComponent> deltas;
  deltas.reserve(10000);
  for (int i = 0; i < 100; ++i)
    for (int j = 0; j < 100; ++j) {
      DeformationComponent c;
      c.kind = DeformationComponentKind::SurfaceCV;
      c.indexI = i;
      c.indexJ = j;
      c.delta = ON_3dVector(0, 0, 0.01 * (i + j));
      deltas.push_back(c);
    }
  for (auto _ : state) {
    const ShapeReplayResult r = ReplayControlPointDeltas(*s.manager, *s.doc, id, *track, s.doc->LookupObject(id), {}, deltas,
                                                         track->GetSurfaceSnapshot(), nullptr, nullptr, false, false);
    benchmark::DoNotOptimize(r.replaced);
    vorlane::host::RunIdlePass();
  }
  state.counters["controlPoints"] = 10000;
}
BENCHMARK(BM_SurfaceControlPointDeltas10k)->Unit(benchmark::kMillisecond);

}  // namespace
