// The timeline panel's refresh from the manager (RefreshTrackList: rows
// reconciled, names, display order, every row strip reloaded) with 500
// keyframe tracks of 200 keys each, in the loaded plug-in with its timeline
// tab open. Figures are read, never asserted; the target is below 20 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "plugin/TamsorinPlugIn.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_hostapi.h"
#include "rh_object.h"
#include "timeline/AnimationTimelineDialog.h"

namespace {

constexpr int kTracks = 500;
constexpr int kKeysPerTrack = 200;

void BM_RefreshTrackList(benchmark::State& state) {
  RhinoApp().SetCommandLineSink([](const std::wstring&) {});
  ::unsetenv("TMN_PLUGIN_LOG");
  CTamsorinPlugIn& plugIn = TamsorinPlugIn();
  if (!plugIn.OnLoadPlugIn()) {
    state.SkipWithError("the plug-in did not load");
    return;
  }
  auto doc = std::make_unique<CRhinoDoc>();
  RhinoApp().SetActiveDoc(doc.get());
  AnimationManager& manager = *plugIn.GetAnimationManager();
  manager.SetEndTime(kKeysPerTrack / 30.0);
  for (int i = 0; i < kTracks; ++i) {
    ON_3dmObjectAttributes attributes;
    attributes.m_name = ON_wString::FormatToString(L"Part %d", i);
    const ON_UUID id = doc->AddPointObject(ON_3dPoint(i, 0, 0), &attributes)->Id();
    AnimationTrack* track = manager.GetOrCreateTrack(id, TrackType::Keyframe);
    std::vector<AnimationKeyframe> keys;
    keys.reserve(kKeysPerTrack);
    for (int k = 0; k < kKeysPerTrack; ++k)
      keys.emplace_back(k / 30.0, KeyframeType::Position, ON_3dPoint(i, k, 0));
    track->SetKeyframes(keys);
  }
  plugIn.OpenTimelineTab();
  CAnimationTimelineDialog* panel = plugIn.GetTimelineDialog();
  if (!panel) {
    state.SkipWithError("no timeline panel");
    return;
  }
  panel->RefreshTrackList();
  for (auto _ : state) panel->RefreshTrackList();
  state.counters["rows"] = static_cast<double>(panel->m_rows.size());

  RhinoApp().SetActiveDoc(nullptr);
  plugIn.OnUnloadPlugIn();
  vorlane::host::ResetDockBars();
  doc.reset();
  RhinoApp().SetCommandLineSink(nullptr);
}
BENCHMARK(BM_RefreshTrackList)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(7)->ReportAggregatesOnly(true);

}  // namespace
