// XYZAI on a dense mesh: the whole command (pick, inference, a replaced copy
// of the geometry with its user data, the attribute strings) and the
// inference alone.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "rh_hostapi.h"
#include "rhinoSdk.h"
#include "xyz_commands/XYZCommands.h"
#include "xyz/XYZFrameInference.h"

namespace {

// A wavy grid of side × side vertices, longer in X than in Y.
ON_Mesh DenseMesh(int side) {
  ON_Mesh mesh;
  mesh.m_V.reserve((size_t)side * side);
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j) mesh.m_V.emplace_back(3.0 * i / side, 1.0 * j / side, 0.01 * ((i + j) % 7));
  mesh.m_F.reserve((size_t)(side - 1) * (side - 1));
  for (int i = 0; i + 1 < side; ++i)
    for (int j = 0; j + 1 < side; ++j) {
      ON_MeshFace f;
      f.vi[0] = i * side + j;
      f.vi[1] = (i + 1) * side + j;
      f.vi[2] = (i + 1) * side + j + 1;
      f.vi[3] = i * side + j + 1;
      mesh.m_F.push_back(f);
    }
  return mesh;
}

constexpr int kSide = 1000;  // 1,000,000 vertices

void BM_XYZAICommandOnMillionVertexMesh(benchmark::State& state) {
  XYZAICommand();
  CRhinoDoc doc;
  RhinoApp().SetActiveDoc(&doc);
  RhinoApp().SetCommandLineSink([](const std::wstring&) {});
  const ON_UUID id = doc.AddMeshObject(DenseMesh(kSide))->Id();
  const std::wstring macro = std::wstring(L"XYZAI ") + ON_UuidToString(id).Array() + L" _Enter";
  for (auto _ : state) {
    const vorlane::host::MacroSummary run = vorlane::host::RunMacro(macro, L"", 1, 0);
    if (!run.Ok()) state.SkipWithError("XYZAI failed");
    state.PauseTiming();
    doc.UnselectAll();
    doc.ClearUndoRecords();  // the replaced versions are not kept from one pass to the next
    state.ResumeTiming();
  }
  RhinoApp().SetCommandLineSink(nullptr);
  RhinoApp().SetActiveDoc(nullptr);
}
BENCHMARK(BM_XYZAICommandOnMillionVertexMesh)->Unit(benchmark::kMillisecond);

void BM_InferObjectFrameOnMillionVertexMesh(benchmark::State& state) {
  CRhinoDoc doc;
  const CRhinoObject* object = doc.AddMeshObject(DenseMesh(kSide));
  for (auto _ : state) {
    xyz::InferredFrame frame;
    benchmark::DoNotOptimize(xyz::InferObjectFrame(*object, frame));
  }
}
BENCHMARK(BM_InferObjectFrameOnMillionVertexMesh)->Unit(benchmark::kMillisecond);

}  // namespace
