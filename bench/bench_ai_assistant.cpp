// The AI assistant panel of the speed-curve page: rebuilding the chat's rich
// edit from a full transcript (80 turns of user bubbles, analyses, notices
// and errors, several lines each). Figures are read, never asserted.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "animation/AnimationManager.h"
#include "resources/EmbeddedResources.h"
#include "rh_app.h"
#include "speedcurve/ui/SpeedCurveInspectorDialog.h"
#include "win_ui.h"

namespace {

struct AiPageScene {
  AnimationManager manager;
  CWnd host;
  std::unique_ptr<CSpeedCurveInspectorDialog> page;

  AiPageScene() {
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    manager.SetEndTime(4.0);
    AfxSetResourceHandle(vorlane::plugin::RegisterEmbeddedResources());
    host.CreateEx(0, AfxRegisterWndClass(0), L"host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 520, 900), nullptr, 0);
    page = std::make_unique<CSpeedCurveInspectorDialog>(&host);
    page->Create(CSpeedCurveInspectorDialog::IDD, &host);
    page->MoveWindow(0, 0, 520, 900);
    page->ShowWindow(SW_SHOW);
    page->SendMessage(WM_COMMAND, MAKEWPARAM(kScAiToggle, BN_CLICKED), 0);
    vorlane::win::PumpMessages();
  }
  ~AiPageScene() {
    page->DestroyWindow();
    host.DestroyWindow();
    RhinoApp().SetCommandLineSink(nullptr);
    RhinoApp().TakeCommandLineHistory();
  }
};

void BM_RenderAiChat(benchmark::State& state) {
  AiPageScene scene;
  const std::wstring body = L"A gentle start that eases into the motion,\nthen holds a steady pace\r\nand settles at the end.";
  for (int i = 0; i < 80; ++i) {
    const int kind = i % 4;
    scene.page->AddAiChatTurn(kind == 0, std::to_wstring(i) + L": " + body, kind == 3, kind == 2);
  }
  state.counters["turns"] = static_cast<double>(scene.page->AiState().chat.Turns().size());
  for (auto _ : state) scene.page->RenderAiChat();
}
BENCHMARK(BM_RenderAiChat)->Unit(benchmark::kMillisecond);

}  // namespace
