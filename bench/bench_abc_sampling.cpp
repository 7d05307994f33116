// The export's bake phases: the sample timeline of a long range and the
// sampling pass per sample over 500 animated boxes (tracks read directly,
// and the evaluation pass sought at every sample).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "animated_boxes.h"
#include "sampling_scene.h"
#include "evaluation/EvaluationPass.h"
#include "export/ExportCandidates.h"
#include "export/ExportReferenceMeshes.h"
#include "export/ExportSampleTimeline.h"
#include "export/ExportSamplingPass.h"
#include "export/AbcSampleRecords.h"
#include "rh_app.h"
#include "rh_hostapi.h"
#include "xyz/BasePointInterop.h"

namespace {

void BM_SampleTimelineTenMinutesAt60(benchmark::State& state) {
  SamplingScene scene;
  AddAnimatedBoxes(scene.doc, scene.manager, 1, 600, 600.0);
  scene.manager.SetEndTime(600.0);
  scene.AddCandidates();
  SampleTimelineInput input;
  input.manager = &scene.manager;
  input.document = &scene.doc;
  input.candidates = &scene.candidates;
  for (auto _ : state) {
    SampleTimeline timeline;
    AbcExportBake bake;
    ON_wString refusal;
    BuildSampleTimeline(input, timeline, bake, refusal);
    benchmark::DoNotOptimize(timeline.documentTimes.data());
    if (timeline.documentTimes.size() != 36001) state.SkipWithError("expected 36,001 sample times");
  }
}
BENCHMARK(BM_SampleTimelineTenMinutesAt60)->Unit(benchmark::kMillisecond);

// The pass over 60 samples of 500 keyed boxes; the counter is the time per sample.
void SamplingPassOf500Boxes(benchmark::State& state, bool seek) {
  constexpr int kSamples = 60;
  SamplingScene scene;
  AddAnimatedBoxes(scene.doc, scene.manager, 500, 8, 1.0);
  scene.manager.SetEndTime(1.0);
  scene.AddCandidates();
  XYZFrameBatchCache frames;
  BasePointInterop::BatchCacheScope batch(frames);
  SampleTimeline timeline;
  AbcExportBake bake;
  ON_wString refusal;
  SampleTimelineInput timelineInput;
  timelineInput.manager = &scene.manager;
  timelineInput.candidates = &scene.candidates;
  BuildSampleTimeline(timelineInput, timeline, bake, refusal);
  timeline.documentTimes.resize(kSamples);
  timeline.archiveTimes.resize(kSamples);
  std::vector<RecordWorkState> prepared;
  ReferenceMeshInput meshInput;
  meshInput.manager = &scene.manager;
  meshInput.document = &scene.doc;
  meshInput.candidates = &scene.candidates;
  meshInput.sampleTimeCount = kSamples;
  BuildReferenceMeshes(meshInput, bake, prepared);

  SamplingPassInput pass;
  pass.manager = &scene.manager;
  pass.document = &scene.doc;
  pass.documentTimes = &timeline.documentTimes;
  pass.archiveTimes = &timeline.archiveTimes;
  // Nothing here has history; the flag only makes the pass seek at every sample.
  pass.historyFlag = seek;
  for (auto _ : state) {
    state.PauseTiming();
    // Between two exports the host idles: the object versions the seeks replaced are freed.
    vorlane::host::RunIdlePass();
    for (int j = 0; j < bake.objects.Count(); ++j) bake.objects[j].samples.Empty();
    std::vector<RecordWorkState> work = prepared;
    state.ResumeTiming();
    RunSamplingPass(pass, bake, work, refusal);
  }
  state.counters["time_per_sample"] =
      benchmark::Counter(kSamples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
void BM_SamplingPassNoSeek500(benchmark::State& state) { SamplingPassOf500Boxes(state, false); }
void BM_SamplingPassSeek500(benchmark::State& state) { SamplingPassOf500Boxes(state, true); }
BENCHMARK(BM_SamplingPassNoSeek500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SamplingPassSeek500)->Unit(benchmark::kMillisecond);

}  // namespace
