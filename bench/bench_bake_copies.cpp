// The animated-copy bakes as the user runs them: TMN_MorphBake of 10 mesh
// captives of 5,000 vertices over the default 4 s at 30 fps (122 samples;
// target under 2 s, heap peak under 1.5 times the offsets it stores), and
// TMN_BakeHistoryTransform, TMN_RefreshHistoryTransform and
// TMN_ValidateHistoryBake on 10 history-driven extrusions over the same
// range (each under 2 s). Each run is taken back with Undo between iterations.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "builtin_commands.h"
#include "commands/KCommand.h"
#include "deform/tools/BakeCommands.h"
#include "deform/tools/BakeCopies.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_hostapi.h"
#include "xyz/XYZCommands.h"

// ---- the heap's live bytes and their peak (this program only) ----

namespace {
std::atomic<long long> g_bakeLiveBytes{0};
std::atomic<long long> g_bakePeakBytes{0};

void* BakeCountedAlloc(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  const long long live = g_bakeLiveBytes += static_cast<long long>(malloc_usable_size(p));
  long long peak = g_bakePeakBytes.load();
  while (live > peak && !g_bakePeakBytes.compare_exchange_weak(peak, live)) {
  }
  return p;
}
void BakeCountedFree(void* p) {
  if (!p) return;
  g_bakeLiveBytes -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}
}  // namespace

void* operator new(std::size_t size) { return BakeCountedAlloc(size); }
void* operator new[](std::size_t size) { return BakeCountedAlloc(size); }
void operator delete(void* p) noexcept { BakeCountedFree(p); }
void operator delete[](void* p) noexcept { BakeCountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { BakeCountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { BakeCountedFree(p); }

namespace {

void QuietBakeHost() {
  static const bool once = [] {
    vorlane::host::RegisterBuiltinCommands();
    (void)XYZSetBasePointCommand();  // the history sampling runs it by script
    (void)MorphBakeCommand();
    (void)BakeHistoryTransformCommand();
    (void)RefreshHistoryTransformCommand();
    (void)ValidateHistoryBakeCommand();
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    return true;
  }();
  (void)once;
  RhinoApp().TakeCommandLineHistory();
}

std::wstring Id(const ON_UUID& id) { return ON_UuidToString(id).Array(); }

std::string Said() {
  const std::wstring said = RhinoApp().TakeCommandLineHistory();
  return std::string(said.begin(), said.begin() + std::min<size_t>(said.size(), 600));
}

// A flat grid of 100 x 50 vertices at height z.
ON_Mesh GridMesh(double z) {
  constexpr int nx = 100, ny = 50;
  ON_Mesh mesh;
  mesh.m_V.reserve(nx * ny);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) mesh.m_V.emplace_back(i * 0.01, j * 0.01, z);
  for (int j = 0; j + 1 < ny; ++j)
    for (int i = 0; i + 1 < nx; ++i) mesh.SetQuad(mesh.FaceCount(), j * nx + i, j * nx + i + 1, (j + 1) * nx + i + 1, (j + 1) * nx + i);
  return mesh;
}

struct BakeScene {
  CRhinoDoc doc;
  AnimationManager manager;
  BakeScene() {
    QuietBakeHost();
    RhinoApp().SetActiveDoc(&doc);
  }
  ~BakeScene() { RhinoApp().SetActiveDoc(nullptr); }
  bool Run(const std::wstring& macro) { return vorlane::host::RunMacro(macro, L"", 1, 0).Ok(); }
  int CopiesOnLayer(const wchar_t* layerName) {
    const int layer = doc.m_layer_table.FindLayerFromName(layerName);
    int count = 0;
    for (const CRhinoObject* object : doc.Objects())
      if (layer >= 0 && object->Attributes().m_layer_index == layer) ++count;
    return count;
  }
};

// ---- TMN_MorphBake ----

void BM_MorphBakeTenCaptives(benchmark::State& state) {
  BakeScene scene;
  std::vector<ON_UUID> captives;
  for (int i = 0; i < 10; ++i) captives.push_back(scene.doc.AddMeshObject(GridMesh(0.1 * i))->Id());
  std::wstring select = L"SelNone";
  for (const ON_UUID& id : captives) select += L" SelID " + Id(id);
  // A cage around the captives whose far top corner rises over the first second.
  if (!scene.Run(select + L" Cage")) return state.SkipWithError(Said().c_str());
  const ON_UUID cage = scene.doc.Objects().back()->Id();
  if (!scene.Run(L"SelNone SelID " + Id(cage) + L" TMN_Seek 0 K TMN_Seek 1 PointsOn MoveGrip 7 1,0.5,2 K SelNone KZQ1 " +
                 Id(cage) + L" _Enter TMN_Seek 0 SelNone"))
    return state.SkipWithError(Said().c_str());

  long long storedBytes = 0, peakBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    RhinoApp().TakeCommandLineHistory();
    const long long before = g_bakeLiveBytes.load();
    g_bakePeakBytes = before;
    state.ResumeTiming();
    const bool ok = scene.Run(L"SelID " + Id(cage) + L" TMN_MorphBake");
    state.PauseTiming();
    peakBytes = g_bakePeakBytes.load() - before;
    storedBytes = 0;
    int tracks = 0;
    for (const CRhinoObject* object : scene.doc.Objects()) {
      const AnimationTrack* track = scene.manager.GetTrack(object->Id(), TrackType::Keyframe);
      if (!track || object->Attributes().m_layer_index != scene.doc.m_layer_table.FindLayerFromName(kMorphBakeLayerName)) continue;
      ++tracks;
      for (const AnimationKeyframe& key : track->Keyframes())
        storedBytes += static_cast<long long>(key.VertexOffsets().size() * sizeof(ON_3dVector));
    }
    if (!ok || tracks != 10) state.SkipWithError(Said().c_str());
    scene.Run(L"Undo");
    scene.doc.ClearUndoRecords();
    state.ResumeTiming();
  }
  state.counters["offsets_MB"] = storedBytes / 1e6;
  state.counters["peak_MB"] = peakBytes / 1e6;
  state.counters["peak_per_offset_byte"] = storedBytes ? static_cast<double>(peakBytes) / storedBytes : 0.0;
}
BENCHMARK(BM_MorphBakeTenCaptives)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- the history bakes ----

// Ten circles keyed to move over the first second, each extruded with history.
struct HistoryBakeScene : BakeScene {
  std::vector<ON_UUID> extrusions;
  bool Build() {
    for (int i = 0; i < 10; ++i) {
      const std::wstring x = std::to_wstring(3 * i);
      if (!Run(L"SelNone Circle " + x + L",0,0 1 TMN_Seek 0 K TMN_Seek 1 Move 0,0,0 0,4,0 K TMN_Seek 0 SelNone")) return false;
    }
    std::wstring curves = L"SelNone";
    for (const CRhinoObject* object : doc.Objects()) curves += L" SelID " + Id(object->Id());
    if (!Run(curves + L" RecordHistory ExtrudeCrv 2 SelNone")) return false;
    for (const CRhinoObject* object : doc.Objects())
      if (object->HistoryRecord()) extrusions.push_back(object->Id());
    return extrusions.size() == 10;
  }
  std::wstring Picks() const {
    std::wstring picks;
    for (const ON_UUID& id : extrusions) picks += L" " + Id(id);
    return picks + L" _Enter";
  }
};

void BM_BakeHistoryTransformTenObjects(benchmark::State& state) {
  HistoryBakeScene scene;
  if (!scene.Build()) return state.SkipWithError(Said().c_str());
  for (auto _ : state) {
    const bool ok = scene.Run(L"TMN_BakeHistoryTransform" + scene.Picks());
    state.PauseTiming();
    if (!ok || scene.CopiesOnLayer(kHistoryBakeLayerName) != 10) state.SkipWithError(Said().c_str());
    scene.Run(L"Undo");
    scene.doc.ClearUndoRecords();
    RhinoApp().TakeCommandLineHistory();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BakeHistoryTransformTenObjects)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RefreshHistoryTransformTenObjects(benchmark::State& state) {
  HistoryBakeScene scene;
  if (!scene.Build() || !scene.Run(L"TMN_BakeHistoryTransform" + scene.Picks())) return state.SkipWithError(Said().c_str());
  for (auto _ : state) {
    const bool ok = scene.Run(L"TMN_RefreshHistoryTransform _Enter");
    state.PauseTiming();
    if (!ok || Said().find("ok=10 ") == std::string::npos) state.SkipWithError("not every track was resampled");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RefreshHistoryTransformTenObjects)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ValidateHistoryBakeTenObjects(benchmark::State& state) {
  HistoryBakeScene scene;
  if (!scene.Build() || !scene.Run(L"TMN_BakeHistoryTransform" + scene.Picks())) return state.SkipWithError(Said().c_str());
  RhinoApp().TakeCommandLineHistory();
  for (auto _ : state) {
    const bool ok = scene.Run(L"TMN_ValidateHistoryBake _Enter");
    state.PauseTiming();
    const std::string said = Said();
    size_t verdicts = 0;
    for (size_t at = said.find("compared=121/121"); at != std::string::npos; at = said.find("compared=121/121", at + 1)) ++verdicts;
    if (!ok || verdicts != 10) state.SkipWithError(said.c_str());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ValidateHistoryBakeTenObjects)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
