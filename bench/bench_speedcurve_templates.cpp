// The speed-curve page's template library: a reload of 1,000 templates in 20
// folders (the scan, reading and sorting every file, then the list's tree,
// rows and list box), and one repaint of the open list showing 12 rows of two
// cards with their thumbnails. Figures are read, never asserted.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "resources/EmbeddedResources.h"
#include "rh_app.h"
#include "speedcurve/SpeedCurveTemplates.h"
#include "speedcurve_ui/SpeedCurveInspectorDialog.h"
#include "win_ui.h"

// The language service's plug-in folder, pointed at a scratch folder here
// (declared by the test support only).
void SetPluginModuleFolderForTesting(const ON_wString& folder);

namespace {

namespace fs = std::filesystem;

constexpr int kPageWidth = 900;
constexpr int kRowHeight = 52;

// Five keys of an ease with a little overshoot on every fifth template, so
// both thumbnail paths (exact and sampled) are drawn.
SpeedCurveTemplate BenchTemplate(int i) {
  SpeedCurveTemplate t;
  for (int k = 0; k < 5; ++k) {
    SpeedCurveKey key;
    key.t = k / 4.0;
    key.value = std::pow(key.t, 1.0 + (i % 7) * 0.2);
    key.inSlope = key.outSlope = (i % 5 == 0) ? 6.0 : 1.0;
    t.keys.push_back(key);
  }
  return t;
}

// A plug-in folder in the temporary folder with a library of `count`
// templates spread over `folders` folders (one: the library itself);
// removed afterwards.
struct BenchLibrary {
  fs::path root;
  BenchLibrary(int count, int folders) {
    root = fs::temp_directory_path() / ("vorlane_bench_templates_" + std::to_string(::getpid()));
    const fs::path library = root / "plugin" / "RAZaza" / "Animation curve";
    for (int i = 0; i < count; ++i) {
      const fs::path folder = folders > 1 ? library / ("group" + std::to_string(i % folders)) : library;
      fs::create_directories(folder);
      WriteTemplateFile((folder / ("curve" + std::to_string(i) + ".tmncurve")).wstring(), BenchTemplate(i));
    }
    SetPluginModuleFolderForTesting(ON_wString((root / "plugin").wstring().c_str()));
  }
  ~BenchLibrary() {
    SetPluginModuleFolderForTesting(ON_wString());
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

struct TemplatePage {
  AnimationManager manager;
  CWnd host;
  std::unique_ptr<CSpeedCurveInspectorDialog> page;
  TemplatePage() {
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    AfxSetResourceHandle(vorlane::plugin::RegisterEmbeddedResources());
    host.CreateEx(0, AfxRegisterWndClass(0), L"host", WS_POPUP | WS_VISIBLE, CRect(0, 0, kPageWidth, 1400), nullptr, 0);
    page = std::make_unique<CSpeedCurveInspectorDialog>(&host);
    page->Create(CSpeedCurveInspectorDialog::IDD, &host);
    page->MoveWindow(0, 0, kPageWidth, 1400);
    page->ShowWindow(SW_SHOW);
    page->ToggleTemplatesPanel();
    page->SetTemplateListHeight(12 * kRowHeight + 2);
    vorlane::win::PumpMessages();
  }
  ~TemplatePage() {
    page->DestroyWindow();
    host.DestroyWindow();
    RhinoApp().SetCommandLineSink(nullptr);
    RhinoApp().TakeCommandLineHistory();
  }
};

void BM_ReloadTemplateLibrary(benchmark::State& state) {
  BenchLibrary library(1000, 20);
  TemplatePage scene;
  for (auto _ : state) {
    scene.page->ReloadTemplates();
    scene.page->RebuildTemplateList();
  }
  state.counters["templates"] = static_cast<double>(scene.page->Templates().templates.size());
  state.counters["rows"] = static_cast<double>(scene.page->Templates().rows.size());
}
BENCHMARK(BM_ReloadTemplateLibrary)->Unit(benchmark::kMillisecond);

void BM_TemplateListRepaint(benchmark::State& state) {
  BenchLibrary library(24, 1);
  TemplatePage scene;
  scene.page->SetAllTemplateFoldersExpanded(true);
  CWnd* list = scene.page->GetDlgItem(kScTemplateList);
  CRect client;
  list->GetClientRect(&client);
  for (auto _ : state) ::RedrawWindow(list->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  state.counters["columns"] = scene.page->GetTemplateColumns();
  state.counters["visibleRows"] = client.Height() / kRowHeight;
}
BENCHMARK(BM_TemplateListRepaint)->Unit(benchmark::kMillisecond);

}  // namespace
