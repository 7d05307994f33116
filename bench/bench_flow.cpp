// The inverse flows: FL1 and FL2 on 1,000 boxes lying along a 20-span cubic
// curve, carried back onto a line, as the user runs them (targets: FL1
// under 500 ms, FL2 under 100 ms).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "deform_commands/FlowCommands.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_hostapi.h"

namespace {

// The scene holds everything a run needs: the document, the source curve, the target line and the
// boxes to carry between them. RunFlowBench builds one scene per benchmark, selects its boxes, and
// sends the command name with both curve ids as one macro line, so the command finds its input
// through the active document. The boxes are kept by id and reselected before each run, which
// keeps the results of earlier runs out of the input.
struct FlowBenchScene {
  CRhinoDoc doc;
  std::vector<ON_UUID> boxes;
  ON_UUID source, target;

  FlowBenchScene() {
    // The commands register as their instances are linked in.
    benchmark::DoNotOptimize(&FL1Command());
    benchmark::DoNotOptimize(&FL2Command());
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    RhinoApp().SetActiveDoc(&doc);
    std::vector<ON_3dPoint> through;
    // 21 points, i = 0 to 20, give the interpolated curve its 20 spans.
    for (int i = 0; i <= 20; ++i) through.emplace_back(10.0 * i, 6.0 * std::sin(0.9 * i), 2.0 * std::cos(0.5 * i));
    ON_NurbsCurve curve;
    curve.CreateInterpolatedCubic(through);
    source = doc.AddCurveObject(curve)->Id();
    ON_NurbsCurve line;
    line.CreateLine(ON_Line(ON_3dPoint(0, -20, 0), ON_3dPoint(250, -20, 0)));
    target = doc.AddCurveObject(line)->Id();
    const ON_Interval domain = curve.Domain();
    for (int i = 0; i < 1000; ++i) {
      // The half step keeps the box centres off both curve ends: the first lies at 0.0005 of the
      // domain and the last at 0.9995.
      const ON_3dPoint at = curve.PointAt(domain.ParameterAt((i + 0.5) / 1000.0));
      std::unique_ptr<ON_Brep> box(ON_Brep::CreateBox(ON_BoundingBox(at - ON_3dVector(0.1, 0.3, 0.3), at + ON_3dVector(0.1, 0.3, 0.3))));
      boxes.push_back(doc.AddBrepObject(*box)->Id());
    }
  }
  // The application was given the address of doc, so it must let go before the member is
  // destroyed.
  ~FlowBenchScene() { RhinoApp().SetActiveDoc(nullptr); }

  void SelectBoxes() {
    doc.UnselectAll();
    for (const ON_UUID& id : boxes) doc.LookupObject(id)->Select(true, true);
  }
  std::wstring Picks() const { return L" " + std::wstring(ON_UuidToString(source).Array()) + L" " + ON_UuidToString(target).Array(); }
};

void RunFlowBench(benchmark::State& state, const wchar_t* command) {
  FlowBenchScene scene;
  const std::wstring macro = std::wstring(command) + scene.Picks();
  for (auto _ : state) {
    state.PauseTiming();
    scene.SelectBoxes();
    const int before = scene.doc.ObjectCount();
    state.ResumeTiming();
    vorlane::host::RunMacro(macro);
    state.PauseTiming();
    // The count is compared with the one taken just before this run, since results pile up in the
    // document from run to run.
    if (scene.doc.ObjectCount() != before + 1000) state.SkipWithError("not every box was flowed");
    state.ResumeTiming();
  }
}

void BM_FL1ThousandBoxes(benchmark::State& state) { RunFlowBench(state, L"FL1"); }
void BM_FL2ThousandBoxes(benchmark::State& state) { RunFlowBench(state, L"FL2"); }
BENCHMARK(BM_FL1ThousandBoxes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FL2ThousandBoxes)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
