// The Alembic export command as the button runs it, and its object
// collection: the figures the export is held to (see src/export/README.md).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

#include "animation/AnimationKeyframe.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/TrackKinds.h"
#include "evaluation/EvaluationPass.h"
#include "export/ExportCandidates.h"
#include "export/ExportCommand.h"
#include "export/ExportProgressSink.h"
#include "on_brep.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_object.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A document, a manager evaluated by the engine, and a quiet command line.
struct BenchScene {
  BenchScene() {
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    doc = std::make_unique<CRhinoDoc>();
    RhinoApp().SetActiveDoc(doc.get());
    manager = std::make_unique<AnimationManager>();
    manager->SetPlaybackEvaluator(&engine);
    manager->SetFrameRate(30.0);
  }
  ~BenchScene() {
    manager.reset();
    RhinoApp().SetActiveDoc(nullptr);
    doc.reset();
    RhinoApp().SetCommandLineSink(nullptr);
  }
  // Keys turning and moving the object over [0, end].
  void Animate(const ON_UUID& id, double end, int i) {
    AnimationTrack* track = manager->GetOrCreateTrack(id, TrackType::Keyframe);
    track->SetPivot(doc->LookupObject(id)->BoundingBox().Center());
    track->AddKeyframe(AnimationKeyframe(0.0, KeyframeType::Position, ON_3dPoint(0, 0, 0)));
    track->AddKeyframe(AnimationKeyframe(end, KeyframeType::Position, ON_3dPoint(1 + i % 7, 0, 2)));
  }
  EvaluationEngine engine;
  std::unique_ptr<CRhinoDoc> doc;
  std::unique_ptr<AnimationManager> manager;
};

// When the export reports and pumps, as the panel's display would see it.
struct PumpTimes {
  Clock::time_point last;
  Clock::time_point writingAt{};
  double longestGapMs = 0.0;
};

class TimingSink : public ExportProgressSink {
 public:
  explicit TimingSink(PumpTimes& times) : times(times) {}
  void SetPhase(const wchar_t* label, int, int, int) override {
    if (label && std::wstring(label) == L"Writing") times.writingAt = Clock::now();
  }
  void PumpMessages(bool) override {
    const Clock::time_point now = Clock::now();
    times.longestGapMs = std::max(times.longestGapMs, Ms(now - times.last));
    times.last = now;
  }

 private:
  PumpTimes& times;
};

// 1,000 boxes keyed over 100 frames, from the click to the written file:
// the bake (until "Writing") and the longest stretch without a message pump
// (from the click, the first pump comes when the progress opens).
void BM_ExportCommand_1000Boxes100Frames(benchmark::State& state) {
  BenchScene scene;
  const double end = 99.0 / 30.0;  // 100 frames
  scene.manager->SetEndTime(end);
  for (int i = 0; i < 1000; ++i) {
    const ON_3dPoint corner(2.0 * (i % 32), 2.0 * (i / 32), 0);
    std::unique_ptr<ON_Brep> brep(ON_Brep::CreateBox(ON_BoundingBox(corner, corner + ON_3dVector(1, 1, 1))));
    scene.Animate(scene.doc->AddBrepObject(*brep)->Id(), end, i);
  }
  const std::wstring path = (std::filesystem::temp_directory_path() / "vorlane_bench_export_command.abc").wstring();
  double bakeMs = 0.0, gapMs = 0.0;
  for (auto _ : state) {
    PumpTimes times;
    const Clock::time_point start = Clock::now();
    times.last = start;
    AbcExportRequest request;
    request.manager = scene.manager.get();
    request.document = scene.doc.get();
    request.path = path.c_str();
    request.openProgress = [&]() -> std::unique_ptr<ExportProgressSink> { return std::make_unique<TimingSink>(times); };
    if (RunAbcExport(request) != AbcExportOutcome::Completed) state.SkipWithError("the export failed");
    const Clock::time_point done = Clock::now();
    times.longestGapMs = std::max(times.longestGapMs, Ms(done - times.last));
    bakeMs = std::max(bakeMs, Ms(times.writingAt - start));
    gapMs = std::max(gapMs, times.longestGapMs);
  }
  state.counters["bake_ms"] = bakeMs;
  state.counters["longest_pump_gap_ms"] = gapMs;
  std::filesystem::remove(path);
}
BENCHMARK(BM_ExportCommand_1000Boxes100Frames)->Unit(benchmark::kMillisecond)->Iterations(3);

// The collection in a document of 100,000 objects of which 1,000 have
// tracks, nothing selected (the track export walks the whole document for
// forced objects).
void BM_CollectExportCandidates_100k_1000Tracks(benchmark::State& state) {
  BenchScene scene;
  scene.manager->SetEndTime(1.0);
  for (int i = 0; i < 100000; ++i) {
    const ON_UUID id = scene.doc->AddPointObject(ON_3dPoint(i % 1000, i / 1000, 0))->Id();
    if (i % 100 == 0) scene.Animate(id, 1.0, i);
  }
  const ExportCollectionContext context{scene.manager.get(), scene.doc.get(), false, {}};
  for (auto _ : state) {
    ExportCollection collection;
    CollectExportCandidates(context, collection);
    ClassifyExportCandidates(context, collection);
    if (collection.candidates.size() != 1000) state.SkipWithError("expected 1,000 candidates");
    benchmark::DoNotOptimize(collection.candidates.data());
  }
}
BENCHMARK(BM_CollectExportCandidates_100k_1000Tracks)->Unit(benchmark::kMillisecond);

}  // namespace
