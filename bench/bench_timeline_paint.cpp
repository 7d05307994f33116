// A full repaint of the timeline panel (background, hatch, frame, and every
// child: name labels, check boxes and keyframe strips of 50 visible rows)
// in the light and the dark theme. Target: under 16 ms.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "animation/AnimationManager.h"
#include "builtin_commands.h"
#include "plugin/TamsorinPlugIn.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_hostapi.h"
#include "timeline/AnimationTimelineDialog.h"
#include "widgets/ThemePalette.h"
#include "win_api.h"
#include "win_ui.h"

namespace {

constexpr int kRowCount = 50;
constexpr int kRowHeight = 24;
constexpr int kKeysPerRow = 20;
constexpr int kTrackColumn = 180;
constexpr int kPanelWidth = 1200;
constexpr int kRowsTop = 80;

// The plug-in loaded once, with its timeline tab open and a settings folder
// of its own.
CAnimationTimelineDialog* OpenPanel(CRhinoDoc& doc) {
  static char folder[] = "/tmp/vorlane_bench_XXXXXX";
  static const bool loaded = [] {
    if (!mkdtemp(folder)) return false;
    setenv("XDG_CONFIG_HOME", folder, 1);
    vorlane::host::RegisterBuiltinCommands();
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    return TamsorinPlugIn().OnLoadPlugIn();
  }();
  if (!loaded) return nullptr;
  RhinoApp().SetActiveDoc(&doc);
  TamsorinPlugIn().OpenTimelineTab();
  return TamsorinPlugIn().GetTimelineDialog();
}

// Rows as the track list lays them out: a name label and a check box in the
// track column, a keyframe strip over the time area.
void AddRows(CAnimationTimelineDialog& panel) {
  for (int i = 0; i < kRowCount; ++i) {
    auto row = std::make_unique<TimelineTrackRow>();
    ON_CreateUuid(row->trackId);
    const int top = kRowsTop + i * kRowHeight;
    row->nameId = 63000 + i;
    row->nameLabel = std::make_unique<CTrackInfoText>();
    row->nameLabel->Create((L"Track " + std::to_wstring(i + 1)).c_str(), WS_CHILD | WS_VISIBLE,
                           CRect(20, top, kTrackColumn - 4, top + kRowHeight), &panel, row->nameId);
    row->checkId = 64000 + i;
    row->checkBox = std::make_unique<CButton>();
    row->checkBox->Create(L"", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, CRect(2, top, 18, top + kRowHeight), &panel,
                          row->checkId);
    row->stripId = 60000 + i;
    row->strip = std::make_unique<CKeyframeRangeBar>();
    row->strip->Create(L"", WS_CHILD | WS_VISIBLE, CRect(kTrackColumn, top, kPanelWidth - 20, top + kRowHeight), &panel,
                       row->stripId);
    row->strip->SetVisibleRange(0.0, 10.0);
    for (int k = 0; k < kKeysPerRow; ++k) row->strip->AddKey(0.5 * k + 0.1 * (i % 5));
    panel.m_rows.push_back(std::move(row));
  }
}

void BM_TimelineFullRepaintFiftyRows(benchmark::State& state) {
  CRhinoDoc doc;
  CAnimationTimelineDialog* panel = OpenPanel(doc);
  if (!panel || !panel->m_hWnd) {
    state.SkipWithError("no timeline panel");
    return;
  }
  // Room for every row at the layout's own row height and the bottom strip.
  panel->MoveWindow(0, 0, kPanelWidth, kRowsTop + kRowCount * kRowHeight + 300);
  if (static_cast<int>(panel->m_rows.size()) < kRowCount) AddRows(*panel);
  SetThemeMode(static_cast<ThemeMode>(state.range(0)));
  panel->ApplyTheme();
  int visibleStrips = 0;
  for (const auto& row : panel->m_rows)
    if (row && row->strip && row->strip->IsWindowVisible()) ++visibleStrips;
  state.counters["visible_rows"] = visibleStrips;
  for (auto _ : state) {
    panel->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
  state.SetLabel(state.range(0) == kThemeModeDark ? "dark" : "light");
  panel->m_rows.clear();
  SetThemeMode(kThemeModeLight);
  RhinoApp().SetActiveDoc(nullptr);
}
BENCHMARK(BM_TimelineFullRepaintFiftyRows)->Arg(kThemeModeLight)->Arg(kThemeModeDark)->Unit(benchmark::kMillisecond);

}  // namespace
