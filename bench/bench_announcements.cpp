// The announcement windows in the window stand-in: the announcement window
// with a 1920 x 1080 picture opened (colours, fonts, layout) and painted,
// its repaint alone, and the list of 200 announcements opened and painted.
// Figures are read, never asserted.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "resources/EmbeddedResources.h"
#include "timeline/AnnouncementDialog.h"
#include "timeline/AnnouncementListDialog.h"
#include "win_ui.h"

namespace {

// Three benchmarks share one scene, built on the first call to Scene() and kept until the process
// ends, so filling the picture and the list stays outside the timed loops. The two open benchmarks
// build, show and paint a new dialog in each iteration and stop the clock around DestroyWindow, so
// teardown is not counted. The repaint benchmark keeps one dialog open and times PaintNow alone.
// The dialogs take the scene's host window as parent, so the scene has to outlive them.
struct AnnouncementScene {
  CWnd host;
  AnnouncementInfo info;
  std::shared_ptr<Gdiplus::Bitmap> picture;
  std::vector<AnnouncementInfo> list;

  AnnouncementScene() {
    AfxSetResourceHandle(vorlane::plugin::RegisterEmbeddedResources());
    host.CreateEx(0, AfxRegisterWndClass(0), L"host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1200, 900), nullptr, 0);
    info.announcement_id = 7;
    info.title = L"Vorlane 1.2 is here";
    for (int i = 0; i < 40; ++i) info.content += L"A line of the announcement's text, long enough to wrap once.\n";
    info.link_url = L"https://example.org/news/1.2";
    info.font_name = L"Arial";
    info.font_size = 11;
    info.title_size = 18;
    info.bg_color = L"#1E1E1E";
    info.title_color = L"#FFD54F";
    // A photo-like picture: a gradient in every channel.
    picture = std::make_shared<Gdiplus::Bitmap>(1920, 1080);
    // Red runs from 0 to 255 across the width and green down the height: x = 960 gives 960 * 255 /
    // 1919 = 127. Blue wraps every 256 steps along either axis.
    for (int y = 0; y < 1080; ++y)
      for (int x = 0; x < 1920; ++x)
        picture->SetPixel(x, y, Gdiplus::Color(255, x * 255 / 1919, y * 255 / 1079, (x + y) % 256));
    for (int i = 0; i < 200; ++i) {
      AnnouncementInfo entry;
      entry.announcement_id = i + 1;
      entry.title = L"Announcement number " + std::to_wstring(i + 1);
      // Entries 0, 3, 6 and so on are read, 67 of the 200, so the list holds both states.
      entry.is_read = i % 3 == 0;
      list.push_back(entry);
    }
  }
  ~AnnouncementScene() { host.DestroyWindow(); }
};

AnnouncementScene& Scene() {
  static AnnouncementScene scene;
  return scene;
}

// RDW_UPDATENOW makes the paint happen before the call returns; invalidating alone would only
// leave a paint pending, and the loop would not time it.
void PaintNow(CWnd& window) { window.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW); }

void BM_AnnouncementOpenAndPaint(benchmark::State& state) {
  AnnouncementScene& scene = Scene();
  for (auto _ : state) {
    CAnnouncementDialog dialog(scene.info, scene.picture, &scene.host, false);
    dialog.Create(CAnnouncementDialog::IDD, &scene.host);
    dialog.ShowWindow(SW_SHOW);
    PaintNow(dialog);
    state.PauseTiming();
    dialog.DestroyWindow();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AnnouncementOpenAndPaint)->Unit(benchmark::kMillisecond);

void BM_AnnouncementRepaint(benchmark::State& state) {
  AnnouncementScene& scene = Scene();
  CAnnouncementDialog dialog(scene.info, scene.picture, &scene.host, false);
  dialog.Create(CAnnouncementDialog::IDD, &scene.host);
  dialog.ShowWindow(SW_SHOW);
  for (auto _ : state) PaintNow(dialog);
  dialog.DestroyWindow();
}
BENCHMARK(BM_AnnouncementRepaint)->Unit(benchmark::kMillisecond);

void BM_AnnouncementListOpenAndPaint(benchmark::State& state) {
  AnnouncementScene& scene = Scene();
  for (auto _ : state) {
    CAnnouncementListDialog dialog(&scene.list, &scene.host);
    dialog.Create(CAnnouncementListDialog::IDD, &scene.host);
    dialog.ShowWindow(SW_SHOW);
    PaintNow(dialog);
    state.PauseTiming();
    dialog.DestroyWindow();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AnnouncementListOpenAndPaint)->Unit(benchmark::kMillisecond);

}  // namespace
