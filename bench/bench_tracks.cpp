// Track evaluation and editing speed: keyframe transforms, in-order
// recording, quaternion tracks through their pool, speed-curve lookups and
// deformation blending.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "animation/AnimPool.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "rh_app.h"

namespace {

const ON_UUID kObject = ON_UuidFromString(L"11111111-2222-3333-4444-555555555555");

struct QuietCommandLine {
  QuietCommandLine() { RhinoApp().SetCommandLineSink([](const std::wstring&) {}); }
  ~QuietCommandLine() {
    RhinoApp().SetCommandLineSink(nullptr);
    RhinoApp().TakeCommandLineHistory();
  }
};

void BM_KeyframeTransformAtTime(benchmark::State& state) {
  AnimationManager manager;
  const int keyCount = (int)state.range(0);
  AnimationTrack track(kObject, 3);
  std::vector<AnimationKeyframe> keys;
  for (int i = 0; i < keyCount; ++i) {
    keys.emplace_back(i / 30.0, KeyframeType::Position, ON_3dPoint(i, 0.5 * i, 0));
    AnimationKeyframe r(i / 30.0, KeyframeType::Rotation, ON_3dPoint(0, 0, 0));
    r.SetRotation(ON_Quaternion::Rotation(0.01 * i, ON_3dVector(0, 0, 1)));
    keys.push_back(r);
  }
  track.SetKeyframes(keys);
  const ON_3dPoint pivot(1, 2, 3);
  ON_Xform x;
  double t = 0.0;
  const double span = (keyCount - 1) / 30.0;
  for (auto _ : state) {
    t += 0.0137;
    if (t > span) t -= span;
    benchmark::DoNotOptimize(track.GetTransformAtTime(t, x, pivot));
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_KeyframeTransformAtTime)->Arg(10)->Arg(1000)->Arg(100000);

void BM_RecordKeysInTimeOrder(benchmark::State& state) {
  AnimationManager manager;
  manager.SetEndTime(1000.0);
  const int keyCount = (int)state.range(0);
  for (auto _ : state) {
    AnimationTrack track(kObject, 3);
    for (int i = 0; i < keyCount; ++i) track.AddKeyframe(AnimationKeyframe(i / 30.0, KeyframeType::Position, ON_3dPoint(i, 0, 0)));
    benchmark::DoNotOptimize(track.Keyframes().data());
    manager.ClearInvalidations();
  }
  state.SetItemsProcessed(state.iterations() * keyCount);
}
BENCHMARK(BM_RecordKeysInTimeOrder)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_RecordQuaternionKeysInTimeOrder(benchmark::State& state) {
  AnimationManager manager;
  manager.SetEndTime(1000.0);
  const int keyCount = (int)state.range(0);
  for (auto _ : state) {
    AnimationTrack track(kObject, 3);
    track.SetKind(TrackType::QuaternionKey);
    QuaternionKeyframe k;
    for (int i = 0; i < keyCount; ++i) {
      k.time = i / 30.0;
      k.position = ON_3dPoint(i, 0, 0);
      track.AddQuaternionKey(k);
    }
    benchmark::DoNotOptimize(track.QuaternionKeys().data());
    manager.ClearInvalidations();
  }
  state.SetItemsProcessed(state.iterations() * keyCount);
}
BENCHMARK(BM_RecordQuaternionKeysInTimeOrder)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_QuaternionTrackThroughCleanPool(benchmark::State& state) {
  QuietCommandLine quiet;
  AnimationManager manager;
  AnimationTrack track(kObject, 3);
  track.SetKind(TrackType::QuaternionKey);
  QuaternionKeyframe k;
  for (int i = 0; i < 300; ++i) {
    k.time = i / 30.0;
    k.position = ON_3dPoint(i, 0, 0);
    k.rotation = ON_Quaternion::Rotation(0.05 * i, ON_3dVector(0, 0, 1));
    track.AddQuaternionKey(k);
  }
  track.BakePool(AnimPoolConfig::Uniform30());
  ON_Xform x;
  const ON_3dPoint pivot = track.GetPivotPoint();
  double t = 0.0;
  for (auto _ : state) {
    t += 0.0071;
    if (t > 9.9) t -= 9.9;
    benchmark::DoNotOptimize(track.GetTransformAtTime(t, x, pivot));
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_QuaternionTrackThroughCleanPool);

void BM_SpeedCurveRemap(benchmark::State& state) {
  AnimationManager manager;
  AnimationTrack track(kObject, 3);
  std::vector<SpeedCurveKey> keys(3);
  keys[0].t = 0.0;
  keys[0].value = 0.0;
  keys[1].t = 4.0;
  keys[1].value = 1.0;
  keys[2].t = 8.0;
  keys[2].value = 8.0;
  track.SetSpeedCurveKeys(keys);
  track.RemapTime(1.0);  // builds the table
  double t = 0.0;
  for (auto _ : state) {
    t += 0.0113;
    if (t > 8.0) t -= 8.0;
    benchmark::DoNotOptimize(track.RemapTime(t));
  }
}
BENCHMARK(BM_SpeedCurveRemap);

void BM_BlendVertexOffsets(benchmark::State& state) {
  const size_t count = (size_t)state.range(0);
  AnimationTrack track(kObject, 3);
  std::vector<ON_3dVector> a(count), b(count);
  for (size_t i = 0; i < count; ++i) {
    a[i] = ON_3dVector((double)i, 0, 1);
    b[i] = ON_3dVector(0, (double)i, 2);
  }
  AnimationKeyframe ka(0.0, KeyframeType::Custom, ON_3dPoint::Origin), kb(1.0, KeyframeType::Custom, ON_3dPoint::Origin);
  ka.SetVertexOffsets(a);
  kb.SetVertexOffsets(b);
  track.SetKeyframes({ka, kb});
  std::vector<ON_3dVector> offsets;
  ChannelMap channels;
  std::vector<DeformationComponent> deltas;
  const ON_NurbsSurface* surface = nullptr;
  const ON_Brep* brep = nullptr;
  const ON_SubD* subd = nullptr;
  for (auto _ : state) {
    benchmark::DoNotOptimize(track.EvaluateDeformationAtTime(0.37, offsets, channels, deltas, surface, brep, subd));
    benchmark::DoNotOptimize(offsets.data());
  }
}
BENCHMARK(BM_BlendVertexOffsets)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
