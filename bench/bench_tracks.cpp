// Track evaluation and editing speed: keyframe transforms, in-order
// recording, quaternion tracks through their pool, speed-curve lookups and
// deformation blending.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "animation/AnimPool.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "rh_app.h"

namespace {

// Times track evaluation and key recording on tracks constructed directly, with no document
// involved, which is why they can all share this one object id. The usual course is to declare a
// manager, make it the track's owner, fill the keys, take a TrackContext and only then enter the
// timed loop, so setup stays out of the figures. The manager is declared before its tracks and
// therefore outlives them. The two recording benchmarks differ: they build a fresh track inside
// the loop, because adding keys is what they measure.
const ON_UUID kObject = ON_UuidFromString(L"11111111-2222-3333-4444-555555555555");

// Discards command line text while it is in scope. It is declared before the manager and the
// track, so it is destroyed after them and output from their destructors is swallowed too. Taking
// the history at the end empties it, so text does not pile up from one benchmark to the next.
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
  track.SetOwner(&manager);
  std::vector<AnimationKeyframe> keys;
  for (int i = 0; i < keyCount; ++i) {
    keys.emplace_back(i / 30.0, KeyframeType::Position, ON_3dPoint(i, 0.5 * i, 0));
    // Every time carries both a position and a rotation key, so an argument of 10 makes 20
    // keyframes.
    AnimationKeyframe r(i / 30.0, KeyframeType::Rotation, ON_3dPoint(0, 0, 0));
    r.SetRotation(ON_Quaternion::Rotation(0.01 * i, ON_3dVector(0, 0, 1)));
    keys.push_back(r);
  }
  track.SetKeyframes(keys);
  const ON_3dPoint pivot(1, 2, 3);
  ON_Xform x;
  double t = 0.0;
  const double span = (keyCount - 1) / 30.0;
  const TrackContext context = manager.EvaluationContext(nullptr);
  for (auto _ : state) {
    t += 0.0137;
    // One subtraction is enough because the step is far below the shortest span: 10 keys span 9 /
    // 30 = 0.3 s. The step is no multiple of the 1/30 s key spacing, so about 2.4 evaluations fall
    // in each key interval at shifting places.
    if (t > span) t -= span;
    benchmark::DoNotOptimize(track.GetTransformAtTime(context, t, x, pivot));
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_KeyframeTransformAtTime)->Arg(10)->Arg(1000)->Arg(100000);

// A keyframe track with position and rotation keys every 0.1 s (three frames
// at 30 fps), turning about a tilted axis.
void FillPositionRotationKeys(AnimationTrack& track, int keyCount) {
  std::vector<AnimationKeyframe> keys;
  keys.reserve((size_t)keyCount * 2);
  const ON_3dVector axis(0.3, 0.4, 1.0);
  for (int i = 0; i < keyCount; ++i) {
    const double t = i * 0.1;
    keys.emplace_back(t, KeyframeType::Position, ON_3dPoint(std::sin(0.7 * i), 0.5 * i, std::cos(0.3 * i)));
    AnimationKeyframe r(t, KeyframeType::Rotation, ON_3dPoint(0, 0, 0));
    // Neighbouring rotation keys lie 0.35 rad, about 20 degrees, apart, so the orientation changes
    // over every interval.
    r.SetRotation(ON_Quaternion::Rotation(0.35 * i, axis));
    keys.push_back(r);
  }
  track.SetKeyframes(keys);
}

// Playback order: one evaluation per 30 fps frame, a quarter frame off the
// key times, wrapping over the keyed span.
void BM_KeyframeTrackForward(benchmark::State& state) {
  AnimationManager manager;
  const int keyCount = (int)state.range(0);
  AnimationTrack track(kObject, 3);
  track.SetOwner(&manager);
  FillPositionRotationKeys(track, keyCount);
  const ON_3dPoint pivot(1, 2, 3);
  // Frames in the keyed span: 10 keys give 9 * 0.1 * 30 = 27. The last time evaluated is then
  // 26.25 / 30 = 0.875 s, still before the last key at 0.9 s.
  const long frameCount = (long)((keyCount - 1) * 0.1 * 30.0);
  ON_Xform x;
  long frame = 0;
  const TrackContext context = manager.EvaluationContext(nullptr);
  for (auto _ : state) {
    // With three frames to a key interval, the quarter-frame offset samples it at 1/12, 5/12 and
    // 3/4 of its length, never on a key.
    const double t = (frame + 0.25) / 30.0;
    if (++frame >= frameCount) frame = 0;
    benchmark::DoNotOptimize(track.GetTransformAtTime(context, t, x, pivot));
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_KeyframeTrackForward)->Arg(10)->Arg(100)->Arg(1000);

// Times drawn at random over the keyed span (a fixed table, so the draw is not timed).
void BM_KeyframeTrackRandom(benchmark::State& state) {
  AnimationManager manager;
  const int keyCount = (int)state.range(0);
  AnimationTrack track(kObject, 3);
  track.SetOwner(&manager);
  FillPositionRotationKeys(track, keyCount);
  const ON_3dPoint pivot(1, 2, 3);
  std::vector<double> times(4096);
  // The fixed seed gives each run the same times, which keeps figures comparable between runs.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> draw(0.0, (keyCount - 1) * 0.1);
  for (double& t : times) t = draw(random);
  ON_Xform x;
  size_t i = 0;
  const TrackContext context = manager.EvaluationContext(nullptr);
  for (auto _ : state) {
    benchmark::DoNotOptimize(track.GetTransformAtTime(context, times[i], x, pivot));
    benchmark::DoNotOptimize(x);
    // The mask wraps the index only because the table holds 4096 entries, a power of two; the
    // table size and the mask must change together.
    i = (i + 1) & 4095;
  }
}
BENCHMARK(BM_KeyframeTrackRandom)->Arg(10)->Arg(100)->Arg(1000);

// One playback tick of a scene: 1,000 objects with 100 keys each evaluated
// at one time; the time moves one frame per pass.
void BM_ThousandTracksOnePass(benchmark::State& state) {
  AnimationManager manager;
  const int trackCount = 1000, keyCount = 100;
  std::vector<std::unique_ptr<AnimationTrack>> tracks;
  for (int i = 0; i < trackCount; ++i) {
    tracks.push_back(std::make_unique<AnimationTrack>(kObject, 3));
    tracks.back()->SetOwner(&manager);
    FillPositionRotationKeys(*tracks.back(), keyCount);
  }
  const ON_3dPoint pivot(1, 2, 3);
  const long frameCount = (long)((keyCount - 1) * 0.1 * 30.0);
  ON_Xform x;
  long frame = 0;
  const TrackContext context = manager.EvaluationContext(nullptr);
  for (auto _ : state) {
    const double t = (frame + 0.25) / 30.0;
    if (++frame >= frameCount) frame = 0;
    // All tracks are evaluated at the same time t within a pass. Each is its own heap object with
    // 200 keyframes, so a pass walks through the keys of 1,000 separate tracks.
    for (const auto& track : tracks) {
      benchmark::DoNotOptimize(track->GetTransformAtTime(context, t, x, pivot));
      benchmark::DoNotOptimize(x);
    }
  }
  // Counts one item per track evaluation, so the items rate can be read per object although one
  // iteration covers 1,000 of them.
  state.SetItemsProcessed(state.iterations() * trackCount);
}
BENCHMARK(BM_ThousandTracksOnePass)->Unit(benchmark::kMicrosecond);

// A quaternion track of 301 keys over 10 s, baked with the given configuration.
void FillQuaternionTrack(AnimationTrack& track) {
  track.SetKind(TrackType::QuaternionKey);
  // 301 keys at 30 per second put the last one at exactly 300 / 30 = 10 s.
  std::vector<QuaternionKeyframe> keys(301);
  for (int i = 0; i < 301; ++i) {
    keys[(size_t)i].time = i / 30.0;
    keys[(size_t)i].position = ON_3dPoint(i, std::sin(0.1 * i), 0);
    keys[(size_t)i].rotation = ON_Quaternion::Rotation(0.05 * i, ON_3dVector(0.2, 0.1, 1));
  }
  track.SetQuaternionKeys(keys);
}

// Common body of the uniform and adaptive pool benchmarks, which differ only in the configuration
// they pass. The bake happens once, after the keys are set and before timing; the sample count is
// reported so that lookup time can be set against pool size.
void PoolLookups(benchmark::State& state, const AnimPoolConfig& config) {
  QuietCommandLine quiet;
  AnimationManager manager;
  AnimationTrack track(kObject, 3);
  track.SetOwner(&manager);
  FillQuaternionTrack(track);
  track.BakePool(manager.EvaluationContext(nullptr), config);
  state.counters["samples"] = (double)track.GetPool()->SampleCount();
  // The share of the timed times the pool's lookup form answers itself
  // (the rest take the out-of-line road).
  {
    int answered = 0;
    ON_3dPoint p;
    ON_Quaternion q;
    ON_3dVector s;
    // Uses the same 299 times as the timed loop below, from 0.25 / 30 to 298.25 / 30 s, so the
    // share describes exactly what is timed. If the loop's wrap changes, this bound and the
    // divisor must follow; 286 answers, for example, would report about 0.957.
    for (long f = 0; f < 299; ++f) answered += track.GetPool()->InteriorPose((f + 0.25) / 30.0, p, q, s) ? 1 : 0;
    state.counters["form"] = answered / 299.0;
  }
  ON_Xform x;
  const ON_3dPoint pivot = track.GetPivotPoint();
  long frame = 0;
  const TrackContext context = manager.EvaluationContext(nullptr);
  for (auto _ : state) {
    const double t = (frame + 0.25) / 30.0;
    if (++frame >= 299) frame = 0;
    benchmark::DoNotOptimize(track.GetTransformAtTime(context, t, x, pivot));
    benchmark::DoNotOptimize(x);
  }
}

// UNIFORM pools of 301 to 100,000 samples (sampling rate = the argument).
void BM_QuaternionTrackUniformPool(benchmark::State& state) {
  AnimPoolConfig config = AnimPoolConfig::Uniform30();
  config.fps = (double)state.range(0);
  PoolLookups(state, config);
}
BENCHMARK(BM_QuaternionTrackUniformPool)->Arg(30)->Arg(300)->Arg(3000)->Arg(10000);

// ADAPTIVE pools; the argument is the threshold in thousandths of a degree.
void BM_QuaternionTrackAdaptivePool(benchmark::State& state) {
  AnimPoolConfig config = AnimPoolConfig::Uniform30();
  config.strategy = AnimPoolStrategy::ADAPTIVE;
  // The arguments 500, 50 and 5 become thresholds of 0.5, 0.05 and 0.005 degrees.
  config.adaptiveThreshold = (double)state.range(0) / 1000.0;
  PoolLookups(state, config);
}
BENCHMARK(BM_QuaternionTrackAdaptivePool)->Arg(500)->Arg(50)->Arg(5);

void BM_RecordKeysInTimeOrder(benchmark::State& state) {
  AnimationManager manager;
  // Leaves room for the recording: 10,000 keys at 30 per second end at about 333 s.
  manager.SetEndTime(1000.0);
  const int keyCount = (int)state.range(0);
  for (auto _ : state) {
    // A new track per iteration makes every recording start from empty; its construction and
    // destruction are part of the figure.
    AnimationTrack track(kObject, 3);
    track.SetOwner(&manager);
    for (int i = 0; i < keyCount; ++i) track.AddKeyframe(AnimationKeyframe(i / 30.0, KeyframeType::Position, ON_3dPoint(i, 0, 0)));
    benchmark::DoNotOptimize(track.Keyframes().data());
    // The manager outlives the iteration's track, so its list of invalidations is emptied here and
    // each iteration starts alike. This call is timed as well.
    manager.SampleCache().ClearInvalidations();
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
    track.SetOwner(&manager);
    track.SetKind(TrackType::QuaternionKey);
    // One key object is reused, and only its time and position change between additions.
    QuaternionKeyframe k;
    for (int i = 0; i < keyCount; ++i) {
      k.time = i / 30.0;
      k.position = ON_3dPoint(i, 0, 0);
      track.AddQuaternionKey(k);
    }
    benchmark::DoNotOptimize(track.QuaternionKeys().data());
    manager.SampleCache().ClearInvalidations();
  }
  state.SetItemsProcessed(state.iterations() * keyCount);
}
BENCHMARK(BM_RecordQuaternionKeysInTimeOrder)->Arg(10000)->Unit(benchmark::kMillisecond);

// Here the keys are added one by one and not edited after the bake. The time step of 0.0071 s
// places four or five lookups in each 1/30 s, where PoolLookups makes one per frame.
void BM_QuaternionTrackThroughCleanPool(benchmark::State& state) {
  QuietCommandLine quiet;
  AnimationManager manager;
  AnimationTrack track(kObject, 3);
  track.SetOwner(&manager);
  track.SetKind(TrackType::QuaternionKey);
  QuaternionKeyframe k;
  for (int i = 0; i < 300; ++i) {
    k.time = i / 30.0;
    k.position = ON_3dPoint(i, 0, 0);
    k.rotation = ON_Quaternion::Rotation(0.05 * i, ON_3dVector(0, 0, 1));
    track.AddQuaternionKey(k);
  }
  track.BakePool(manager.EvaluationContext(nullptr), AnimPoolConfig::Uniform30());
  ON_Xform x;
  const ON_3dPoint pivot = track.GetPivotPoint();
  double t = 0.0;
  const TrackContext context = manager.EvaluationContext(nullptr);
  for (auto _ : state) {
    t += 0.0071;
    // The last key is at 299 / 30, about 9.97 s, so wrapping at 9.9 keeps every lookup inside the
    // keyed span.
    if (t > 9.9) t -= 9.9;
    benchmark::DoNotOptimize(track.GetTransformAtTime(context, t, x, pivot));
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_QuaternionTrackThroughCleanPool);

void BM_SpeedCurveRemap(benchmark::State& state) {
  AnimationManager manager;
  AnimationTrack track(kObject, 3);
  track.SetOwner(&manager);
  std::vector<SpeedCurveKey> keys(3);
  keys[0].t = 0.0;
  // The value rises by 1 over the first four seconds and by 7 over the next four, so the remap is
  // far from a straight line.
  keys[0].value = 0.0;
  keys[1].t = 4.0;
  keys[1].value = 1.0;
  keys[2].t = 8.0;
  keys[2].value = 8.0;
  track.SetSpeedCurveKeys(keys);
  const TrackContext context = manager.EvaluationContext(nullptr);
  track.RemapTime(context, 1.0);  // builds the table
  double t = 0.0;
  for (auto _ : state) {
    t += 0.0113;
    if (t > 8.0) t -= 8.0;
    benchmark::DoNotOptimize(track.RemapTime(context, t));
  }
}
BENCHMARK(BM_SpeedCurveRemap);

// Needs no manager: the track has no owner and the context is default-constructed. Both keys carry
// the same number of offsets, and the output containers live outside the loop so their storage can
// be reused between passes.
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
  const TrackContext context;
  for (auto _ : state) {
    // The time 0.37 lies strictly between the keys at 0 and 1, and stays fixed so each pass does
    // the same work.
    benchmark::DoNotOptimize(track.EvaluateDeformationAtTime(context, 0.37, offsets, channels, deltas, surface, brep, subd));
    benchmark::DoNotOptimize(offsets.data());
  }
}
BENCHMARK(BM_BlendVertexOffsets)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
