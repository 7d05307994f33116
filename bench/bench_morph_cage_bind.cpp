// KZQ1's binding of 1,000 boxes to one cage: the host capture of each
// target and the plug-in's bindings with their stored base shapes
// (target < 100 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "animation/AnimationManager.h"
#include "deform_commands/MorphCageBinding.h"
#include "rhinoSdk.h"

namespace {

// Only the capture and the binding are timed: the scene is built while the clock is paused, and
// the checks run after it is paused again.
void BM_KZQ1BindThousandBoxes(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = std::make_unique<CRhinoDoc>();
    AnimationManager manager;
    ON_MorphControl cage;
    cage.CreateBoxCage({0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {0, 0, 2}, 4, 4, 2);
    CRhinoObject* control = CRhinoObject::CreateForGeometry(new ON_MorphControl(cage), ON_3dmObjectAttributes());
    doc->AddObject(control);
    std::vector<ON_UUID> targets;
    for (int i = 0; i < count; ++i) {
      // Lays the boxes out 32 to a row, 3 apart. For 1,000 boxes the last one, i = 999, starts at
      // x = 21, y = 93, so the whole grid ends at 94 and stays inside the 100 by 100 by 2 cage.
      const double x = 3.0 * (i % 32), y = 3.0 * (i / 32);
      std::unique_ptr<ON_Brep> box(ON_Brep::CreateBox(ON_BoundingBox({x, y, 0}, {x + 1, y + 1, 1})));
      targets.push_back(doc->AddBrepObject(*box)->Id());
    }
    state.ResumeTiming();
    const MorphCapturePlan plan = CaptureMorphTargets(*doc, *control, targets);
    const bool bound = manager.BindMorphTargets(*doc, control->Id(), plan.bindList);
    benchmark::DoNotOptimize(bound);
    state.PauseTiming();
    if (plan.counts.ok != count || !bound) state.SkipWithError("not every box was bound");
    manager.UnbindMorphTargets(control->Id(), plan.bindList);
    // Frees the document while the clock is stopped; left to the end of the scope, its destruction
    // would be timed.
    doc.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_KZQ1BindThousandBoxes)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
