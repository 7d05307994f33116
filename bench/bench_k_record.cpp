// K as the user runs it, without the command-line parsing: 100 selected
// boxes keyed at one time, and one 200,000-vertex mesh deformed and keyed at
// 100 frames (time per key, and heap bytes per vertex each key keeps).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <string>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "builtin_commands.h"
#include "keyframe_commands/KCommand.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_hostapi.h"
#include "xyz_commands/XYZCommands.h"

namespace {

using vorlane::commands::KPick;
using vorlane::commands::RunK;

// The setup runs once per process, but the command-line history is emptied on every call, so each
// benchmark starts with no earlier text.
void QuietHost() {
  static const bool once = [] {
    vorlane::host::RegisterBuiltinCommands();
    (void)XYZSetBasePointCommand();  // K runs it by script; naming it links it in
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    return true;
  }();
  (void)once;
  RhinoApp().TakeCommandLineHistory();
}

// Picks every object in the document, so callers must keep it to the objects they mean to key. The
// picks hold plain object pointers and have to be taken again after an object is replaced.
std::vector<KPick> Picks(CRhinoDoc& doc) {
  std::vector<KPick> picks;
  for (const CRhinoObject* o : doc.Objects()) picks.push_back({o, false});
  return picks;
}

void BM_KHundredBoxesAtOneTime(benchmark::State& state) {
  QuietHost();
  CRhinoDoc doc;
  RhinoApp().SetActiveDoc(&doc);
  AnimationManager manager;
  for (int i = 0; i < 100; ++i) {
    // Box i fills x = 3i to 3i + 2: box 2 goes from 6,0,0 to 8,2,2, leaving a gap of 1 to the
    // next.
    const std::wstring corner = std::to_wstring(3 * i) + L",0,0 " + std::to_wstring(3 * i + 2) + L",2,2";
    vorlane::host::RunMacro(L"Box " + corner);
  }
  const std::vector<KPick> picks = Picks(doc);
  const bool firstKeys = state.range(0) != 0;
  RhinoApp().TakeCommandLineHistory();
  // An untimed trial run. It reports a failure with up to 400 characters of what the command said,
  // and for argument 0 it leaves the keys that the timed runs then replace.
  if (RunK(doc, manager, picks).recorded != 100) {
    const std::wstring said = RhinoApp().TakeCommandLineHistory();
    state.SkipWithError(std::string(said.begin(), said.begin() + std::min<size_t>(said.size(), 400)).c_str());
    return;
  }
  for (auto _ : state) {
    if (firstKeys) {
      state.PauseTiming();
      // With the tracks gone, the next RunK has to create all 100 again; the clearing itself is
      // not timed.
      manager.ClearAllTracks();
      RhinoApp().TakeCommandLineHistory();
      state.ResumeTiming();
    }
    const auto run = RunK(doc, manager, picks);
    if (run.recorded != 100) state.SkipWithError("not every box was keyed");
  }
  state.SetLabel(firstKeys ? "first keys of new tracks" : "keys replaced on their frame");
  RhinoApp().SetActiveDoc(nullptr);
}
BENCHMARK(BM_KHundredBoxesAtOneTime)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

ON_Mesh Grid(int n) {
  ON_Mesh mesh;
  mesh.m_V.reserve((size_t)(n + 1) * (n + 1));
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) mesh.m_V.push_back(ON_3dPoint(i * 0.01, j * 0.01, 0));
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      // a is the quad's first corner in a row of n + 1 vertices. With n = 446, i = 0 and j = 1 it
      // is 447, and the face takes vertices 447, 448, 895 and 894.
      const int a = j * (n + 1) + i;
      mesh.SetQuad(j * n + i, a, a + 1, a + n + 2, a + n + 1);
    }
  return mesh;
}

void BM_KDeformedMeshHundredFrames(benchmark::State& state) {
  QuietHost();
  CRhinoDoc doc;
  RhinoApp().SetActiveDoc(&doc);
  const int n = 446;  // 447 x 447 = 199,809 vertices
  const ON_Mesh rest = Grid(n);
  const size_t vertexCount = rest.m_V.size();
  size_t keyCount = 0, keptBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    AnimationManager manager;
    manager.SetEndTime(10.0);
    const ON_UUID id = doc.AddMeshObject(rest)->Id();
    // Keys the undeformed mesh outside the timing. This is the baseline that is later taken off
    // the key count.
    RunK(doc, manager, Picks(doc));
    state.ResumeTiming();
    for (int frame = 1; frame <= 100; ++frame) {
      state.PauseTiming();
      manager.Seek(frame / 30.0);
      // The user drags one more vertex; the mesh keeps its base point (user data).
      ON_Mesh shape(*static_cast<const CRhinoMeshObject*>(doc.LookupObject(id))->Mesh());
      // Frame 1 moves vertex 997 and frame 100 moves vertex 99,700. The products stay below the
      // vertex count, so each frame moves a different vertex.
      shape.m_V[(size_t)(frame * 997) % vertexCount].z += 0.25;
      doc.ReplaceObject(CRhinoObjRef(id), shape);
      const std::vector<KPick> picks = Picks(doc);
      // Read after the shape and the picks are allocated, so the difference covers only what is
      // allocated or freed during RunK.
      const size_t heapBefore = mallinfo2().uordblks;
      state.ResumeTiming();
      const auto run = RunK(doc, manager, picks);
      state.PauseTiming();
      keptBytes += mallinfo2().uordblks - heapBefore;  // what K itself keeps
      state.ResumeTiming();
      if (run.recorded != 1) state.SkipWithError("the mesh was not keyed");
    }
    state.PauseTiming();
    const AnimationTrack* track = manager.GetTrack(id, TrackType::QuaternionKey);
    keyCount += track ? track->Keyframes().size() - 1 : 0;  // less the baseline
    // Picks takes the whole document, so a mesh left behind would be keyed in the next iteration
    // too and recorded would no longer be 1.
    doc.DeleteObject(CRhinoObjRef(id));
    doc.ClearUndoRecords();
    state.ResumeTiming();
  }
  // Time per iteration covers 100 keys; the pauses around each one are not counted.
  state.counters["keys"] = 100;
  state.counters["heap_bytes_per_vertex_per_key"] =
      keyCount ? (double)keptBytes / (double)keyCount / (double)vertexCount : 0.0;
  // The size of one vector per vertex, given as a yardstick for the measured heap figure.
  state.counters["stored_bytes_per_vertex"] = sizeof(ON_3dVector);
  RhinoApp().SetActiveDoc(nullptr);
}
BENCHMARK(BM_KDeformedMeshHundredFrames)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
