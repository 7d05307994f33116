// One step of a ruler scrub in the timeline panel (timer 5 applying the
// ruler's new frame) with 1,000 boxes each on a quaternion-key track, next
// to one Seek of the manager alone; the passes each costs are counted (a
// scrub step must cost exactly one evaluation pass, and about one Seek's
// time). Figures are read, never asserted.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "animated_boxes.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "counting_engine.h"
#include "evaluation/EvaluationPass.h"
#include "on_brep.h"
#include "resources/EmbeddedResources.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_object.h"
#include "timeline/AnimationTimelineDialog.h"
#include "win_ui.h"

namespace {

constexpr int kKeys = 10;
constexpr double kDuration = 10.0;
constexpr int kBoxes = 1000;

struct Scene {
  std::unique_ptr<CRhinoDoc> doc;
  std::unique_ptr<AnimationManager> manager;
  CountingEngine engine;
  CWnd host;
  std::unique_ptr<CAnimationTimelineDialog> panel;

  Scene() {
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    doc = std::make_unique<CRhinoDoc>();
    RhinoApp().SetActiveDoc(doc.get());
    manager = std::make_unique<AnimationManager>();
    manager->SetFrameRate(30);
    manager->SetEndTime(kDuration);
    manager->SetPlaybackEvaluator(&engine);
    AddAnimatedBoxes(*doc, *manager, kBoxes, kKeys, kDuration);
    AfxSetResourceHandle(vorlane::plugin::RegisterEmbeddedResources());
    host.CreateEx(0, AfxRegisterWndClass(0), L"host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 800, 300), nullptr, 0);
    panel = std::make_unique<CAnimationTimelineDialog>(&host);
    panel->Create(CAnimationTimelineDialog::IDD, &host);
    panel->MoveWindow(0, 0, 800, 300);
    if (!panel->m_ruler.m_hWnd) panel->m_ruler.Create(CRect(200, 40, 780, 60), panel.get(), 3091);
    panel->SetAnimationManager(manager.get());
    panel->m_viewStart = 0.0;
    panel->m_viewEnd = kDuration;
    panel->ApplyViewRange();
    // The scrub as the ruler's press leaves it: capture on the ruler, redraws suppressed, timer 5 on.
    panel->m_ruler.SetCapture();
    panel->m_rulerScrubActive = true;
    panel->m_rulerScrubTimerOn = true;
    panel->m_lastScrubTime = -1.0;
    manager->SetSuppressRedraw(true);
  }
  ~Scene() {
    ::ReleaseCapture();
    panel->DestroyWindow();
    panel.reset();
    host.DestroyWindow();
    manager.reset();
    RhinoApp().SetActiveDoc(nullptr);
    doc.reset();
    RhinoApp().SetCommandLineSink(nullptr);
  }
};

// The ruler moved one frame on; timer 5 applies it.
void BM_RulerScrubStep(benchmark::State& state) {
  Scene scene;
  long frame = 0;
  const long passesBefore = scene.engine.passes;
  long steps = 0;
  for (auto _ : state) {
    frame = (frame + 1) % 300;
    scene.panel->m_ruler.SetCurrentTime(frame / 30.0);
    scene.panel->SendMessage(WM_TIMER, 5);
    ++steps;
  }
  state.counters["passes_per_step"] = static_cast<double>(scene.engine.passes - passesBefore) / std::max(1L, steps);
  state.counters["objects"] = kBoxes;
}
BENCHMARK(BM_RulerScrubStep)->Unit(benchmark::kMillisecond);

// The manager's Seek to the next frame, for comparison.
void BM_SeekOneFrame(benchmark::State& state) {
  Scene scene;
  long frame = 0;
  const long passesBefore = scene.engine.passes;
  long steps = 0;
  for (auto _ : state) {
    frame = (frame + 1) % 300;
    scene.manager->Seek(frame / 30.0);
    ++steps;
  }
  state.counters["passes_per_step"] = static_cast<double>(scene.engine.passes - passesBefore) / std::max(1L, steps);
  state.counters["objects"] = kBoxes;
}
BENCHMARK(BM_SeekOneFrame)->Unit(benchmark::kMillisecond);

}  // namespace
