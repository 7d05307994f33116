// Recording 10,000 keyframes in time order as the first work of a fresh
// process: every page the key list grows into is new to the process, so the
// figure includes the page faults a long-running benchmark loop hides. The
// case runs exactly once per process; repeat the program to repeat it.
#include <benchmark/benchmark.h>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"

namespace {

const ON_UUID kObject = ON_UuidFromString(L"11111111-2222-3333-4444-555555555555");

void BM_RecordKeysFreshProcess(benchmark::State& state) {
  const int keyCount = (int)state.range(0);
  AnimationManager manager;
  manager.SetEndTime(1000.0);
  AnimationTrack track(kObject, 3);
  track.SetOwner(&manager);
  for (auto _ : state) {
    for (int i = 0; i < keyCount; ++i) track.AddKeyframe(AnimationKeyframe(i / 30.0, KeyframeType::Position, ON_3dPoint(i, 0, 0)));
    benchmark::DoNotOptimize(track.Keyframes().data());
  }
  state.SetItemsProcessed(state.iterations() * keyCount);
}
BENCHMARK(BM_RecordKeysFreshProcess)->Arg(10000)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);

}  // namespace
