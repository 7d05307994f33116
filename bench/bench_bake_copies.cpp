// The animated-copy bakes as the user runs them: TMN_MorphBake of 10 mesh
// captives of 5,000 vertices over the default 4 s at 30 fps (122 samples;
// target under 2 s, heap peak under 1.5 times the offsets it stores), and
// TMN_BakeHistoryTransform, TMN_RefreshHistoryTransform and
// TMN_ValidateHistoryBake on 10 history-driven extrusions over the same
// range (each under 2 s). Each run is taken back with Undo between iterations.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "builtin_commands.h"
#include "keyframe_commands/KCommand.h"
#include "deform_commands/BakeCommands.h"
#include "deform_commands/BakeCopies.h"
#include "deform_commands/MorphCageBinding.h"
#include "evaluation/EvaluationPass.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_hostapi.h"
#include "xyz_commands/XYZCommands.h"

#include "heap_peak.h"

namespace {

// Runs the bake commands through the host's macro runner on a real document, animation manager and
// evaluation engine, and checks each result before going on. BakeScene makes its document the
// active one, and HistoryBakeScene adds keyed circles and the extrusions that depend on them.
// Scenes are built before the timed loop; inside it the clock stops while output is checked and
// while Undo takes back new copies. All scenes share the command-line history of RhinoApp(), so it
// is emptied between runs to keep old text out of the next check.
void QuietBakeHost() {
  // The initialiser runs once per process however many scenes are made, so the commands are
  // registered a single time.
  static const bool once = [] {
    vorlane::host::RegisterBuiltinCommands();
    (void)XYZSetBasePointCommand();  // the history sampling runs it by script
    (void)MorphBakeCommand();
    (void)BakeHistoryTransformCommand();
    (void)RefreshHistoryTransformCommand();
    (void)ValidateHistoryBakeCommand();
    // Swallows the text the sink receives; the checks read it from the command-line history
    // instead.
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    return true;
  }();
  (void)once;
  RhinoApp().TakeCommandLineHistory();
}

std::wstring Id(const ON_UUID& id) { return ON_UuidToString(id).Array(); }

// What the command line said since it was last taken.
std::string Said() {
  const std::wstring said = RhinoApp().TakeCommandLineHistory();
  // Each wide character is cut to one char, which loses nothing for ASCII such as the markers
  // searched for below.
  return std::string(said.begin(), said.end());
}

// The end of a text, short enough for an error line.
std::string Tail(const std::string& text) { return text.substr(text.size() > 600 ? text.size() - 600 : 0); }

// A flat grid of 100 x 50 vertices at height z.
ON_Mesh GridMesh(double z) {
  constexpr int nx = 100, ny = 50;
  ON_Mesh mesh;
  mesh.m_V.reserve(nx * ny);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) mesh.m_V.emplace_back(i * 0.01, j * 0.01, z);
  // Makes 99 x 49 = 4,851 quads, each appended at index FaceCount(). Corners go around the cell:
  // for i = j = 0 they are 0, 1, 101 and 100.
  for (int j = 0; j + 1 < ny; ++j)
    for (int i = 0; i + 1 < nx; ++i) mesh.SetQuad(mesh.FaceCount(), j * nx + i, j * nx + i + 1, (j + 1) * nx + i + 1, (j + 1) * nx + i);
  return mesh;
}

// The manager is given the engine's address and is declared after it, so it is destroyed first.
// Keep that order.
struct BakeScene {
  CRhinoDoc doc;
  EvaluationEngine engine;
  AnimationManager manager;
  BakeScene() {
    QuietBakeHost();
    RhinoApp().SetActiveDoc(&doc);
    manager.SetPlaybackEvaluator(&engine);
  }
  // The document is about to be destroyed with the scene, so the application must let go of it
  // first.
  ~BakeScene() { RhinoApp().SetActiveDoc(nullptr); }
  bool Run(const std::wstring& macro) { return vorlane::host::RunMacro(macro, L"", 1, 0).Ok(); }
  // K on the objects at the time, as the user keys them.
  bool Key(const std::vector<ON_UUID>& ids, double time) {
    manager.Seek(time);
    std::vector<vorlane::commands::KPick> picks;
    for (const ON_UUID& id : ids) picks.push_back({doc.LookupObject(id), false});
    // Keying only some of the objects counts as failure.
    return vorlane::commands::RunK(doc, manager, picks).recorded == static_cast<int>(ids.size());
  }
  // Returns 0 when the layer does not exist: the index is then negative, and the layer >= 0 test
  // stops any object from matching it.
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
  if (!scene.Run(select + L" Cage")) return state.SkipWithError(Tail(Said()).c_str());
  // Relies on the document listing the newest object last.
  const ON_UUID cage = scene.doc.Objects().back()->Id();
  // This key has to come before grip 7 is moved, so that it holds the undeformed cage; the key at
  // 1 s holds the raised one.
  if (!scene.Key({cage}, 0.0)) return state.SkipWithError(Tail(Said()).c_str());
  scene.manager.Seek(1.0);
  if (!scene.Run(L"SelNone PointsOn " + Id(cage) + L" _Enter MoveGrip 7 1,0.5,2 SelNone") ||
      !scene.Key({cage}, 1.0))
    return state.SkipWithError(Tail(Said()).c_str());
  // Back to the undeformed cage before capture, as otherwise the captives would be bound against
  // the raised shape.
  scene.manager.Seek(0.0);
  const MorphCapturePlan plan = CaptureMorphTargets(scene.doc, *scene.doc.LookupObject(cage), captives);
  if (!scene.manager.BindMorphTargets(scene.doc, cage, plan.bindList)) return state.SkipWithError("the captives were not bound");

  long long storedBytes = 0, peakBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    RhinoApp().TakeCommandLineHistory();
    // The baseline is taken with the clock stopped, right before the command, so the peak covers
    // the bake and not the set-up.
    const long long before = heap_peak::Begin();
    state.ResumeTiming();
    const bool ok = scene.Run(L"SelID " + Id(cage) + L" TMN_MorphBake");
    state.PauseTiming();
    peakBytes = heap_peak::PeakSince(before);
    // Reset in each iteration, so the counters describe the last run and not a sum.
    storedBytes = 0;
    int tracks = 0;
    for (const CRhinoObject* object : scene.doc.Objects()) {
      const AnimationTrack* track = scene.manager.GetTrack(object->Id(), TrackType::Keyframe);
      // The cage has a keyframe track too; the layer test leaves it out of the count.
      if (!track || object->Attributes().m_layer_index != scene.doc.m_layer_table.FindLayerFromName(kMorphBakeLayerName)) continue;
      ++tracks;
      // An offset is three doubles, 24 bytes. If each of 122 samples keeps all 5,000 offsets, ten
      // tracks come to 146.4 MB.
      for (const AnimationKeyframe& key : track->Keyframes())
        storedBytes += static_cast<long long>(key.VertexOffsets().size() * sizeof(ON_3dVector));
    }
    if (!ok || tracks != 10) {
      // SkipWithError does not leave the loop body by itself, so the break is needed.
      state.SkipWithError(Tail(Said()).c_str());
      break;
    }
    scene.Run(L"Undo");
    // Drops the records of the undone bake, so memory held for them does not build up over the
    // iterations.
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
  // Keys the circles at 0 s, moves them 4 units along Y and keys them again at 1 s. The time goes
  // back to 0 before the extrusion, so the surfaces start from the unmoved circles. Returns false
  // as soon as a step fails.
  bool Build() {
    std::vector<ON_UUID> curves;
    for (int i = 0; i < 10; ++i) {
      if (!Run(L"SelNone Circle " + std::to_wstring(3 * i) + L",0,0 1 SelNone")) return false;
      curves.push_back(doc.Objects().back()->Id());
    }
    if (!Key(curves, 0.0)) return false;
    manager.Seek(1.0);
    for (const ON_UUID& id : curves) doc.TransformObject(CRhinoObjRef(id), ON_Xform::TranslationTransformation(0, 4, 0));
    if (!Key(curves, 1.0)) return false;
    manager.Seek(0.0);
    std::wstring picks;
    for (const ON_UUID& id : curves) picks += L" " + Id(id);
    if (!Run(L"SelNone RecordHistory ExtrudeCrv" + picks + L" _Enter 2 SelNone")) return false;
    // The extrusions are told from the circles by their history record; any number but ten fails
    // the build.
    for (const CRhinoObject* object : doc.Objects())
      if (object->HistoryRecord()) extrusions.push_back(object->Id());
    return extrusions.size() == 10;
  }
  // The leading space and closing _Enter let the result follow a command name directly.
  std::wstring Picks() const {
    std::wstring picks;
    for (const ON_UUID& id : extrusions) picks += L" " + Id(id);
    return picks + L" _Enter";
  }
};

void BM_BakeHistoryTransformTenObjects(benchmark::State& state) {
  HistoryBakeScene scene;
  if (!scene.Build()) return state.SkipWithError(Tail(Said()).c_str());
  for (auto _ : state) {
    const bool ok = scene.Run(L"TMN_BakeHistoryTransform" + scene.Picks());
    state.PauseTiming();
    // Setting BAKE_BENCH_SAY prints the end of each run's output while the clock is stopped.
    if (std::getenv("BAKE_BENCH_SAY")) std::printf("%s\n", Tail(Said()).c_str());
    if (!ok || scene.CopiesOnLayer(kHistoryBakeLayerName) != 10) {
      state.SkipWithError(Tail(Said()).c_str());
      break;
    }
    // Puts the document back, so the next iteration bakes from the same start and can be tested
    // for ten copies again.
    scene.Run(L"Undo");
    scene.doc.ClearUndoRecords();
    RhinoApp().TakeCommandLineHistory();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BakeHistoryTransformTenObjects)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RefreshHistoryTransformTenObjects(benchmark::State& state) {
  HistoryBakeScene scene;
  if (!scene.Build() || !scene.Run(L"TMN_BakeHistoryTransform" + scene.Picks())) return state.SkipWithError(Tail(Said()).c_str());
  // Discards the text of the set-up bake, so the marker searched for below can only come from the
  // refresh.
  RhinoApp().TakeCommandLineHistory();
  for (auto _ : state) {
    const bool ok = scene.Run(L"TMN_RefreshHistoryTransform _Enter");
    state.PauseTiming();
    const std::string said = Said();
    // The space after the number keeps ok=10 from matching ok=100.
    if (!ok || said.find("ok=10 ") == std::string::npos) {
      state.SkipWithError(Tail(said).c_str());
      break;
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RefreshHistoryTransformTenObjects)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ValidateHistoryBakeTenObjects(benchmark::State& state) {
  HistoryBakeScene scene;
  if (!scene.Build() || !scene.Run(L"TMN_BakeHistoryTransform" + scene.Picks())) return state.SkipWithError(Tail(Said()).c_str());
  RhinoApp().TakeCommandLineHistory();
  for (auto _ : state) {
    const bool ok = scene.Run(L"TMN_ValidateHistoryBake _Enter");
    state.PauseTiming();
    const std::string said = Said();
    size_t verdicts = 0;
    // Steps one character past each hit to count all reports. Four seconds at 30 fps are 120
    // intervals and so 121 frames with both ends, and each of the ten objects must have had all of
    // them compared.
    for (size_t at = said.find("compared=121/121"); at != std::string::npos; at = said.find("compared=121/121", at + 1)) ++verdicts;
    if (!ok || verdicts != 10) {
      state.SkipWithError(Tail(said).c_str());
      break;
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ValidateHistoryBakeTenObjects)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
