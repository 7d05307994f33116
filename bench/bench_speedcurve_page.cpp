// The speed-curve page: one repaint of its graph editor at a 2,000 px plot
// (514 keys drawn as samples; 16 keys drawn as Bezier segments), binding it
// to a 514-key track (SetTarget and its reload), applying one edit to a track
// with 10 linked tracks (without the timeline's refresh), and one step of a
// key drag (mouse move, fields, repaint) at 514 keys. Figures are read,
// never asserted.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "resources/EmbeddedResources.h"
#include "rh_app.h"
#include "speedcurve/SpeedCurveTarget.h"
#include "speedcurve_ui/SpeedCurveInspectorDialog.h"
#include "win_ui.h"

namespace {

constexpr double kEndTime = 4.0;
// The editor's client is the plot plus its label column and margins.
constexpr int kPlotWidth = 2000;
constexpr int kPageWidth = kPlotWidth + 2 * 12 + 2 * 8 + 44;

ON_UUID ObjectId(int i) {
  ON_UUID id = ON_UuidFromString(L"5C0BE7C0-0000-0000-0000-000000000000");
  id.Data1 += static_cast<unsigned>(i);
  return id;
}

// Keys in seconds over 0..4 s; `overshoot` gives handles that leave the key
// values' band, so the editor samples the curve instead of drawing Beziers.
std::vector<SpeedCurveKey> TrackKeys(int keyCount, bool overshoot) {
  std::vector<SpeedCurveKey> keys((size_t)keyCount);
  for (int i = 0; i < keyCount; ++i) {
    const double f = (double)i / (keyCount - 1);
    SpeedCurveKey& k = keys[(size_t)i];
    k.t = kEndTime * f;
    k.value = kEndTime * (f + 0.03 * std::sin(9.0 * f));
    k.inSlope = k.outSlope = overshoot ? (i % 2 ? 40.0 : -40.0) : 1.0 + 0.2 * std::cos(5.0 * f);
  }
  return keys;
}

struct PageScene {
  AnimationManager manager;
  AnimationTrack* track = nullptr;
  CWnd host;
  std::unique_ptr<CSpeedCurveInspectorDialog> page;

  explicit PageScene(int keyCount, bool overshoot) {
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    manager.SetEndTime(kEndTime);
    track = manager.GetOrCreateTrack(ObjectId(0), TrackType::QuaternionKey);
    track->SetSpeedCurveKeys(TrackKeys(keyCount, overshoot));
    AfxSetResourceHandle(vorlane::plugin::RegisterEmbeddedResources());
    host.CreateEx(0, AfxRegisterWndClass(0), L"host", WS_POPUP | WS_VISIBLE, CRect(0, 0, kPageWidth, 700), nullptr, 0);
    page = std::make_unique<CSpeedCurveInspectorDialog>(&host);
    page->Create(CSpeedCurveInspectorDialog::IDD, &host);
    page->MoveWindow(0, 0, kPageWidth, 700);
    page->ShowWindow(SW_SHOW);
    page->SetTarget(&manager, track->GetTrackId());
    vorlane::win::PumpMessages();
  }
  ~PageScene() {
    page->DestroyWindow();
    host.DestroyWindow();
    RhinoApp().SetCommandLineSink(nullptr);
    RhinoApp().TakeCommandLineHistory();
  }
  void Repaint() { ::RedrawWindow(page->Editor().m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); }
};

void BM_EditorRepaint(benchmark::State& state) {
  const bool sampled = state.range(1) != 0;
  PageScene scene((int)state.range(0), sampled);
  state.counters["plotWidth"] = scene.page->Editor().GetPlotRect().Width();
  for (auto _ : state) scene.Repaint();
}
BENCHMARK(BM_EditorRepaint)->Args({514, 1})->Args({16, 0})->Unit(benchmark::kMillisecond);

void BM_SetTargetReload(benchmark::State& state) {
  PageScene scene(514, false);
  const ON_UUID clip = scene.track->GetTrackId();
  for (auto _ : state) {
    scene.page->SetTarget(&scene.manager, clip);
    benchmark::DoNotOptimize(scene.page->GetKeyCount());
  }
}
BENCHMARK(BM_SetTargetReload)->Unit(benchmark::kMillisecond);

void BM_ApplyEditWithLinkedTracks(benchmark::State& state) {
  AnimationManager manager;
  manager.SetEndTime(kEndTime);
  AnimationTrack* master = manager.GetOrCreateTrack(ObjectId(0), TrackType::QuaternionKey);
  std::vector<ON_UUID> linked;
  for (int i = 1; i <= 10; ++i) linked.push_back(manager.GetOrCreateTrack(ObjectId(i), TrackType::QuaternionKey)->GetTrackId());
  manager.LinkTracks(master->GetTrackId(), linked);
  const SpeedCurveRange range = SpeedCurveRange::FromManager(&manager);
  std::vector<SpeedCurveKey> keys = NormalizeTrackKeys(TrackKeys(514, false), range);
  for (auto _ : state) {
    keys[257].value += 1e-6;  // one edit
    benchmark::DoNotOptimize(ApplySpeedCurveKeys(manager, master->GetTrackId(), range, keys, true));
  }
}
BENCHMARK(BM_ApplyEditWithLinkedTracks)->Unit(benchmark::kMillisecond);

void BM_KeyDragStep(benchmark::State& state) {
  PageScene scene(514, false);
  CSpeedCurveEditorCtrl& editor = scene.page->Editor();
  const SpeedCurvePlotRect plot = editor.GetPlotRect();
  const SpeedCurveKey& key = scene.page->KeyList().Keys()[257];
  const int x = editor.View().MapTToX(plot, key.t), y = editor.View().MapValueToY(plot, key.value);
  editor.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  int step = 0;
  for (auto _ : state) {
    const int dy = (step++ % 2) ? 3 : -3;
    editor.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y + dy));
    scene.Repaint();
  }
  state.counters["dragging"] = editor.IsDraggingKey() ? 1 : 0;
  editor.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}
BENCHMARK(BM_KeyDragStep)->Unit(benchmark::kMillisecond);

}  // namespace
