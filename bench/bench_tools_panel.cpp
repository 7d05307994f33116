// The Tools panel in the loaded plug-in with its nine pages: a page switch
// (SetActivePage), the sync of page 2 and page 3 to the timeline's clip
// (with a path clip the GD1 page's own refresh is in the figure; with a
// keyframe clip on page 2 only the panel's work and the hint), and a language
// switch of the panel and its pages. Figures are read, never asserted; the
// targets are below 1 ms (plus the bound page's refresh) and below 30 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <optional>
#include <memory>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "panels/MainPanelDockBar.h"
#include "common/TimelinePanelService.h"
#include "support/chosen_clip_timeline.h"
#include "plugin/TamsorinPlugIn.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_hostapi.h"
#include "rh_object.h"

namespace {

// The plug-in loaded, a document with a path clip and a keyframe clip, and
// the Tools panel open; torn down when it goes.
class OpenToolsPanel {
 public:
  OpenToolsPanel() {
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    ::unsetenv("TMN_PLUGIN_LOG");
    if (!TamsorinPlugIn().OnLoadPlugIn()) return;
    RhinoApp().SetActiveDoc(m_doc.get());
    AnimationManager& manager = *TamsorinPlugIn().GetAnimationManager();
    ON_NurbsCurve circle;
    circle.CreateCircle(ON_Plane::World_xy, 5.0);
    const ON_UUID rim = m_doc->AddCurveObject(circle)->Id();
    const ON_UUID ball = m_doc->AddPointObject(ON_3dPoint(5, 0, 0))->Id();
    AnimationTrack* path = manager.GetOrCreateTrack(ball, TrackType::GD1Clip);
    path->SetPathCurveId(rim);
    manager.CreateClip(pathClip, TrackType::GD1Clip, path->GetTrackId());
    const ON_UUID box = m_doc->AddPointObject(ON_3dPoint(0, 0, 0))->Id();
    AnimationTrack* keys = manager.GetOrCreateTrack(box, TrackType::Keyframe);
    keys->SetKeyframes({AnimationKeyframe(0, KeyframeType::Position, ON_3dPoint(0, 0, 0)),
                        AnimationKeyframe(1, KeyframeType::Position, ON_3dPoint(1, 0, 0))});
    manager.CreateClip(keyClip, TrackType::Keyframe, keys->GetTrackId());
    TamsorinPlugIn().OpenMainPanelTab();
    panel = TamsorinPlugIn().GetMainPanel();
  }
  ~OpenToolsPanel() {
    m_chosenClip.Reset();
    RhinoApp().SetActiveDoc(nullptr);
    TamsorinPlugIn().OnUnloadPlugIn();
    vorlane::host::ResetDockBars();
    m_doc.reset();
    RhinoApp().SetCommandLineSink(nullptr);
  }
  void Select(const ON_UUID& clip) {
    m_chosenClip.Select(clip);
  }
  ChosenClipSelection m_chosenClip;

  CMainPanelDockBar* panel = nullptr;
  ON_UUID pathClip = ON_nil_uuid;
  ON_UUID keyClip = ON_nil_uuid;

 private:
  std::unique_ptr<CRhinoDoc> m_doc = std::make_unique<CRhinoDoc>();
};

void BM_SetActivePage(benchmark::State& state) {
  OpenToolsPanel tools;
  if (!tools.panel) return state.SkipWithError("no Tools panel");
  int page = 0;
  for (auto _ : state) tools.panel->SetActivePage(1 + (page++ % CMainPanelDockBar::kPageCount));
}
BENCHMARK(BM_SetActivePage)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// state.range(0): 2 or 3, the page synced; state.range(1): 1 for the path clip, 0 for the keyframe clip.
void BM_SyncToSelectedClip(benchmark::State& state) {
  OpenToolsPanel tools;
  if (!tools.panel) return state.SkipWithError("no Tools panel");
  tools.Select(state.range(1) ? tools.pathClip : tools.keyClip);
  tools.panel->SetActivePage(static_cast<int>(state.range(0)));
  for (auto _ : state) tools.panel->SyncInspectorToActiveTrack();
  state.counters["hint"] = tools.panel->IsHintShown() ? 1 : 0;
}
BENCHMARK(BM_SyncToSelectedClip)
    ->Args({2, 1})
    ->Args({2, 0})
    ->Args({3, 0})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_LanguageSwitch(benchmark::State& state) {
  OpenToolsPanel tools;
  if (!tools.panel) return state.SkipWithError("no Tools panel");
  for (auto _ : state) tools.panel->ApplyLanguage();
}
BENCHMARK(BM_LanguageSwitch)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
