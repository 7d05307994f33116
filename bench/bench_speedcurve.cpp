// Speed-curve evaluation: one call of the shared evaluator at 2, 16 and 514
// keys, the input walking across the whole curve so every segment is hit.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "common/SpeedCurveKey.h"

namespace {

std::vector<SpeedCurveKey> EasedKeys(int keyCount) {
  std::vector<SpeedCurveKey> keys((std::size_t)keyCount);
  for (int i = 0; i < keyCount; ++i) {
    const double t = (double)i / (keyCount - 1);
    SpeedCurveKey& k = keys[(std::size_t)i];
    k.t = t;
    k.value = t + 0.05 * std::sin(12.0 * t);
    k.inSlope = k.outSlope = 0.5 + t;
    k.inWeight = 0.3;
    k.outWeight = 0.4;
  }
  return keys;
}

void BM_EvaluateSpeedCurve(benchmark::State& state) {
  const std::vector<SpeedCurveKey> keys = EasedKeys((int)state.range(0));
  double x = 0.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(EvaluateSpeedCurve(keys, x));
    x += 0.0137;
    if (x > 1.0) x -= 1.0;
  }
}
BENCHMARK(BM_EvaluateSpeedCurve)->Arg(2)->Arg(16)->Arg(514);

}  // namespace
