// Exploded-view and move offsets at a playback tick: every track evaluates
// its Position-key offset once per tick, from the sorted form the track
// derives once per edit (never per call).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/PositionOffset.h"

namespace {

ON_UUID ObjectId(int i) {
  ON_UUID id = ON_nil_uuid;
  id.Data1 = (unsigned int)(i + 1);
  return id;
}

// objects x keys: one BZ1 track per object with Linear Position keys on the
// 30 fps grid; each iteration is one tick (every track at the tick's time).
void BM_PositionOffsetTick(benchmark::State& state) {
  AnimationManager manager;
  const int objectCount = (int)state.range(0);
  const int keyCount = (int)state.range(1);
  manager.SetEndTime(keyCount / 30.0);
  std::vector<std::unique_ptr<AnimationTrack>> tracks;
  tracks.reserve((size_t)objectCount);
  for (int o = 0; o < objectCount; ++o) {
    auto track = std::make_unique<AnimationTrack>(ObjectId(o), 0);
    track->SetOwner(&manager);
    track->SetKind(TrackType::BZ1Position);
    std::vector<AnimationKeyframe> keys;
    keys.reserve((size_t)keyCount);
    for (int k = 0; k < keyCount; ++k) keys.emplace_back(k / 30.0, KeyframeType::Position, ON_3dPoint(k + o, 0.5 * k, -k));
    track->SetKeyframes(keys);
    tracks.push_back(std::move(track));
  }
  const double span = keyCount / 30.0;
  const TrackContext context = manager.EvaluationContext(nullptr);
  double t = 0.0;
  for (auto _ : state) {
    t += 1.0 / 60.0;  // between frames: every call interpolates
    if (t > span) t -= span;
    for (const auto& track : tracks) {
      ON_3dVector offset;
      track->EvaluatePositionOffset(context, t, offset);
      benchmark::DoNotOptimize(offset);
    }
  }
  state.SetItemsProcessed(state.iterations() * objectCount);
}
BENCHMARK(BM_PositionOffsetTick)->Args({1000, 1000})->Args({1000, 10})->Unit(benchmark::kMicrosecond);

// The world offset as the conduits and the group drive ask for it.
void BM_WorldOffsetTick(benchmark::State& state) {
  AnimationManager manager;
  const int objectCount = 1000, keyCount = 1000;
  manager.SetEndTime(keyCount / 30.0);
  std::vector<std::unique_ptr<AnimationTrack>> tracks;
  for (int o = 0; o < objectCount; ++o) {
    auto track = std::make_unique<AnimationTrack>(ObjectId(o), 0);
    track->SetOwner(&manager);
    track->SetKind(TrackType::BZ1Position);
    std::vector<AnimationKeyframe> keys;
    for (int k = 0; k < keyCount; ++k) keys.emplace_back(k / 30.0, KeyframeType::Position, ON_3dPoint(k, o, 0));
    track->SetKeyframes(keys);
    tracks.push_back(std::move(track));
  }
  const TrackContext context = manager.EvaluationContext(nullptr);
  double t = 0.0;
  for (auto _ : state) {
    t += 1.0 / 60.0;
    if (t > keyCount / 30.0) t = 0.0;
    for (const auto& track : tracks) {
      ON_3dVector world;
      EvaluateBZ1WorldOffset(context, *track, t, ON_3dPoint(0, 0, 0), world);
      benchmark::DoNotOptimize(world);
    }
  }
}
BENCHMARK(BM_WorldOffsetTick)->Unit(benchmark::kMicrosecond);

}  // namespace
