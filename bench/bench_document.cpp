// Building a document point by point as the Point command does: clear the
// selection, add the point, select it. Each step should cost the same
// however many objects the document already holds.
#include <benchmark/benchmark.h>

#include "rhinoSdk.h"

namespace {

void BM_AddPointsSelectingEach(benchmark::State& state) {
  const int pointCount = (int)state.range(0);
  for (auto _ : state) {
    CRhinoDoc doc;
    for (int i = 0; i < pointCount; ++i) {
      doc.UnselectAll();
      const CRhinoObject* object = doc.AddPointObject(ON_3dPoint((double)i, 0.0, 0.0));
      benchmark::DoNotOptimize(object->Select(true));
    }
    benchmark::DoNotOptimize(doc.ObjectCount());
  }
  state.SetItemsProcessed(state.iterations() * pointCount);
}
BENCHMARK(BM_AddPointsSelectingEach)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
