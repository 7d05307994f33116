// One playback tick (clock step, evaluation pass, transforms applied to the
// stand-in document) with 1,000 and 10,000 boxes each on a quaternion-key
// track of 10 keys; the tick split into the document's own work and the
// rest (the plug-in's share); resident memory over 10,000 ticks; a Seek to a
// random time with 1,000 animated boxes. Figures are read, never asserted.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "animated_boxes.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "evaluation/EvaluationPass.h"
#include "on_brep.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_hostapi.h"
#include "rh_object.h"
#include "rh_workmeter.h"
#include "win_clock.h"

namespace {

constexpr int kKeys = 10;
constexpr double kDuration = 10.0;

struct Scene {
  std::unique_ptr<CRhinoDoc> doc;
  std::unique_ptr<AnimationManager> manager;
  EvaluationEngine engine;

  explicit Scene(int boxes) {
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    doc = std::make_unique<CRhinoDoc>();
    RhinoApp().SetActiveDoc(doc.get());
    manager = std::make_unique<AnimationManager>();
    manager->SetFrameRate(30);
    manager->SetEndTime(kDuration);
    manager->SetLooping(true);
    manager->SetPlaybackEvaluator(&engine);
    AddAnimatedBoxes(*doc, *manager, boxes, kKeys, kDuration);
  }
  ~Scene() {
    manager->Stop();
    manager.reset();
    RhinoApp().SetActiveDoc(nullptr);
    doc.reset();
    RhinoApp().CaptureCommandWindowPrint(false);
    RhinoApp().SetCommandLineSink(nullptr);
  }
  // One frame of host time, the playback tick, and the host's idle pass
  // that frees the object versions nothing needs any more.
  void Tick() {
    vorlane::win::HostClock::Skip(34);
    manager->Tick();
    vorlane::host::RunIdlePass();
  }
  // Play, and the first ticks untimed: they make what playback then keeps
  // (the pose records, the pass's records, the sample records, the
  // document's spare versions) and cost up to half as much again as a
  // steady tick. At 10,000 boxes a run times about twenty ticks, at 1,000
  // several hundred: timed, the first ticks would weigh ten times more in
  // the larger scene's figure.
  void PlaySettled() {
    manager->Play();
    for (int i = 0; i < kSettleTicks; ++i) Tick();
  }
  static constexpr int kSettleTicks = 4;
};

long ResidentKilobytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * 4;
}

void BM_PlaybackTick(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  scene.PlaySettled();
  for (auto _ : state) scene.Tick();
  state.counters["boxes"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_PlaybackTick)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The tick taken apart inside the same ticks of the same scene as
// BM_PlaybackTick: the document work meter counts the time spent in the
// stand-in document's own work during each tick (looking up, copying, moving
// and replacing each box, and the idle pass releasing the old versions; the
// plug-in's watcher handlers excluded). "moves_ms" is that share,
// "rest_ms" the plug-in's (the tick less the moves), "rest_us_per_box" the
// latter per animated box. The meter's own reads are taken off both.
void BM_PlaybackTickSplit(benchmark::State& state) {
  using Meter = vorlane::host::DocumentWorkMeter;
  const int boxes = static_cast<int>(state.range(0));
  Scene scene(boxes);
  scene.PlaySettled();
  Meter::Enable(true);
  double tickSeconds = 0, moveSeconds = 0;
  for (auto _ : state) {
    Meter::Reset();
    const auto t0 = std::chrono::steady_clock::now();
    scene.Tick();
    const double tick = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() -
                        1e-9 * static_cast<double>(Meter::OverheadNanoseconds());
    tickSeconds += tick;
    moveSeconds += 1e-9 * static_cast<double>(Meter::Nanoseconds());
    state.SetIterationTime(tick);
  }
  Meter::Enable(false);
  const double n = static_cast<double>(state.iterations());
  state.counters["moves_ms"] = 1e3 * moveSeconds / n;
  state.counters["rest_ms"] = 1e3 * (tickSeconds - moveSeconds) / n;
  state.counters["rest_us_per_box"] = 1e6 * (tickSeconds - moveSeconds) / n / boxes;
}
BENCHMARK(BM_PlaybackTickSplit)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

// The cost of one box's tick as the scene grows: it rises as each tick's
// data (two versions of every box's geometry and object, its track, pose and
// cached sample) outgrows one cache level after another.
void BM_PlaybackTickPerBox(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  scene.PlaySettled();
  for (auto _ : state) scene.Tick();
  state.counters["per_box"] =
      benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlaybackTickPerBox)->Arg(500)->Arg(2000)->Arg(4000)->Arg(20000)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_PlaybackMemory(benchmark::State& state) {
  for (auto _ : state) {
    Scene scene(1000);
    scene.manager->Play();
    for (int i = 0; i < 100; ++i) scene.Tick();
    const long after100 = ResidentKilobytes();
    for (int i = 100; i < 10000; ++i) scene.Tick();
    state.counters["rss_growth_kb"] = static_cast<double>(ResidentKilobytes() - after100);
  }
}
BENCHMARK(BM_PlaybackMemory)->Iterations(1)->Unit(benchmark::kSecond);

void BM_SeekRandom(benchmark::State& state) {
  Scene scene(1000);
  std::mt19937 random(7);
  std::uniform_real_distribution<double> time(0.0, kDuration);
  for (auto _ : state) {
    scene.manager->Seek(time(random));
    vorlane::host::RunIdlePass();
  }
}
BENCHMARK(BM_SeekRandom)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

namespace {
// The floor under the tick: the stand-in document's TransformObject of
// 1,000 and 10,000 boxes (a copy of each brep per move) and the idle pass that frees
// the old versions, with no evaluation at all.
void BM_DocumentMovesOnly(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  std::vector<ON_UUID> ids;
  for (const CRhinoObject* o : scene.doc->Objects()) ids.push_back(o->Id());
  const ON_Xform step = ON_Xform::TranslationTransformation(0.001, 0, 0);
  const bool undo = scene.doc->EnableUndoRecording(false);
  for (auto _ : state) {
    for (const ON_UUID& id : ids) scene.doc->TransformObject(CRhinoObjRef(id), step, true, false, false);
    vorlane::host::RunIdlePass();
  }
  scene.doc->EnableUndoRecording(undo);
}
BENCHMARK(BM_DocumentMovesOnly)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
}  // namespace
