// History proxy frames: TMN_BakeHistoryPP of 10 extrusions made with
// history from K-animated curves over 4 s at 30 fps (time per bake, with
// the evaluation passes and history updates it ran), and a playback tick
// showing the 10 baked sources through their frames.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "animation/AnimationManager.h"
#include "builtin_commands.h"
#include "keyframe_commands/KCommand.h"
#include "counting_engine.h"
#include "deform_commands/HistoryProxyBake.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_hostapi.h"
#include "rh_watcher.h"
#include "xyz_commands/XYZCommands.h"

namespace {

// Counts history updates: the replacements of the extrusions.
class ReplaceCounter : public CRhinoEventWatcher {
 public:
  // Only extrusions count; a rail curve that is replaced while it moves leaves the figure alone.
  void OnReplaceObject(CRhinoDoc&, CRhinoObject& old_object, CRhinoObject&) override {
    if (old_object.ObjectType() == ON::extrusion_object) ++replaced;
  }
  long replaced = 0;
};

// Member order matters: manager is given the address of engine, so it is declared later and
// destroyed first, and doc outlives both.
struct HistoryScene {
  CRhinoDoc doc;
  CountingEngine engine;
  AnimationManager manager;
  std::vector<ON_UUID> walls;

  HistoryScene() {
    // A static initialised by a lambda runs once per process, while a scene is built for every
    // benchmark run, so the commands are not registered again.
    static const bool once = [] {
      vorlane::host::RegisterBuiltinCommands();
      (void)XYZSetBasePointCommand();
      (void)HistoryProxyBakeCommand();
      RhinoApp().SetCommandLineSink([](const std::wstring&) {});
      return true;
    }();
    (void)once;
    RhinoApp().SetActiveDoc(&doc);
    manager.SetPlaybackEvaluator(&engine);
    manager.SetFrameRate(30.0);
    manager.SetEndTime(4.0);
    SetTrackAnimationManager(&manager);
    // Ten rails keyed at 0 s and, moved 3 units along Y, at 2 s; a wall extruded from each with history.
    for (int i = 0; i < 10; ++i) {
      // Rail i runs from x = 4i to 4i + 2, so rail 3 spans 12 to 14 and neighbouring rails stay 2
      // units apart.
      const std::wstring x0 = std::to_wstring(4 * i), x1 = std::to_wstring(4 * i + 2);
      vorlane::host::RunMacro(L"Line " + x0 + L",0,0 " + x1 + L",0,0");
      // The newest object is the rail just drawn, so its id must be read before anything else is
      // added.
      const ON_UUID railId = doc.Objects().back()->Id();
      // The order makes the animation: key the rest position at 0 s, go to 2 s, move the rail,
      // then key it there. Moving before the second Seek would change the rail while the time is
      // still 0 s. The rail is looked up by id at each step, so no object pointer is held across
      // the move.
      manager.Seek(0.0);
      vorlane::commands::RunK(doc, manager, {{doc.LookupObject(railId), false}});
      manager.Seek(2.0);
      doc.TransformObject(CRhinoObjRef(doc.LookupObject(railId)), ON_Xform::TranslationTransformation(0, 3, 0));
      vorlane::commands::RunK(doc, manager, {{doc.LookupObject(railId), false}});
      // Back to 0 s before extruding, so the wall is made from the rail in its first keyed
      // position.
      manager.Seek(0.0);
      doc.UnselectAll();
      doc.LookupObject(railId)->Select(true);
      // Recording has to be on before the extrusion runs, and the rail is already selected as its
      // input.
      vorlane::host::RunMacro(L"RecordHistory");
      vorlane::host::RunMacro(L"ExtrudeCrv 1");
      walls.push_back(doc.Objects().back()->Id());
    }
    doc.UnselectAll();
  }
  ~HistoryScene() {
    SetTrackAnimationManager(nullptr);
    RhinoApp().SetActiveDoc(nullptr);
  }
  // Names all the walls by id on one line; the closing _Enter ends the picking.
  std::wstring BakeMacro() const {
    std::wstring macro = L"TMN_BakeHistoryPP";
    for (const ON_UUID& id : walls) macro += L" " + std::wstring(ON_UuidToString(id).Array());
    return macro + L" _Enter";
  }
};

void BM_BakeHistoryPPTenExtrusions(benchmark::State& state) {
  HistoryScene scene;
  ReplaceCounter counter;
  counter.Register();
  counter.Enable(true);
  const std::wstring macro = scene.BakeMacro();
  long passes = 0, updates = 0, runs = 0;
  for (auto _ : state) {
    scene.doc.UnselectAll();
    const long passesBefore = scene.engine.passes, updatesBefore = counter.replaced;
    // Taking the history empties it, so the search below can only match text printed by this run.
    RhinoApp().TakeCommandLineHistory();
    vorlane::host::RunMacro(macro);
    passes += scene.engine.passes - passesBefore;
    updates += counter.replaced - updatesBefore;
    ++runs;
    // 1220 is 10 sources with 122 frame objects each; any other wording or count marks the run as
    // failed.
    if (RhinoApp().TakeCommandLineHistory().find(L"baked 10 source(s), 1220 frame object(s)") == std::wstring::npos)
      state.SkipWithError("the bake did not give 1220 frames");
  }
  counter.Enable(false);
  // The divisor falls back to 1 when no run took place, which gives 0 instead of a division by
  // zero.
  state.counters["passes"] = (double)passes / (double)(runs ? runs : 1);
  state.counters["history_updates"] = (double)updates / (double)(runs ? runs : 1);
}
BENCHMARK(BM_BakeHistoryPPTenExtrusions)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlaybackTickThroughProxyFrames(benchmark::State& state) {
  HistoryScene scene;
  vorlane::host::RunMacro(scene.BakeMacro());
  scene.manager.SetHistoryProxyPlayback(true);
  int frame = 0;
  for (auto _ : state) {
    // The remainder runs through 0 to 120, so the times go from 0 to 4 s and then jump back to the
    // start.
    scene.manager.Seek((frame++ % 121) / 30.0);
  }
  // Checked once, after the last Seek: one visible mesh per source. The walls are extrusions, so
  // they do not enter the count.
  int shown = 0;
  for (const CRhinoObject* o : scene.doc.Objects())
    if (!o->IsHidden() && o->ObjectType() == ON::mesh_object) ++shown;
  if (shown != 10) state.SkipWithError("not ten frames shown");
  state.SetLabel("Seek with history-proxy playback on, 10 sources x 122 frames");
}
BENCHMARK(BM_PlaybackTickThroughProxyFrames)->Unit(benchmark::kMicrosecond);

}  // namespace
