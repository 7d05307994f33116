// The AI assistant panel of the speed-curve page: rebuilding the chat's rich
// edit from a full transcript (80 turns of user bubbles, analyses, notices
// and errors, several lines each), and a Generate round trip with the
// stand-in worker (thread, process, files, reply, cards) in wall time, with
// the longest single step of the UI thread meanwhile (a message pump with
// the 10 ms of host clock that run the status poll), and the same with a
// reply whose analysis is 16 MiB. Figures are read, never asserted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "animation/AnimationManager.h"
#include "resources/EmbeddedResources.h"
#include "rh_app.h"
#include "speedcurve_ui/SpeedCurveInspectorDialog.h"
#include "win_clock.h"
#include "win_process.h"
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

void BM_GenerateRoundTrip(benchmark::State& state) {
  // The script is looked for beside the module, here this program: a
  // placeholder there, and the stand-in registered for it.
  const std::filesystem::path scripts = std::filesystem::canonical("/proc/self/exe").parent_path() / "AI";
  std::filesystem::create_directories(scripts);
  std::ofstream(scripts / "ai_curve_worker.ps1") << "# stand-in\n";
  vorlane::win::RegisterPowerShellScript(L"ai_curve_worker.ps1", VORLANE_BENCH_BIN_DIR "/vorlane-ai-worker");
  AiPageScene scene;
  using Clock = std::chrono::steady_clock;
  double longestStepMs = 0.0, roundTripMs = 0.0;
  int failures = 0;
  for (auto _ : state) {
    scene.page->GetDlgItem(kScAiPrompt)->SetWindowText(L"gentle start");
    const Clock::time_point start = Clock::now();
    scene.page->SendMessage(WM_COMMAND, MAKEWPARAM(kScAiGenerate, BN_CLICKED), 0);
    longestStepMs = std::max(longestStepMs, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    while (scene.page->AiState().requestRunning) {
      // The worker runs meanwhile; only the UI thread's own steps are timed.
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      const Clock::time_point stepStart = Clock::now();
      vorlane::win::HostClock::Advance(10);
      vorlane::win::PumpMessages();
      longestStepMs = std::max(longestStepMs, std::chrono::duration<double, std::milli>(Clock::now() - stepStart).count());
    }
    roundTripMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    state.SetIterationTime(roundTripMs / 1000.0);
    if (scene.page->AiState().variants.size() != 3) ++failures;
    // The next round starts a fresh conversation.
    scene.page->SendMessage(WM_COMMAND, MAKEWPARAM(kScAiToggle, BN_CLICKED), 0);
    scene.page->SendMessage(WM_COMMAND, MAKEWPARAM(kScAiToggle, BN_CLICKED), 0);
  }
  state.counters["longestUiStepMs"] = longestStepMs;
  state.counters["failures"] = failures;
  vorlane::win::RegisterPowerShellScript(L"ai_curve_worker.ps1", "");
}
BENCHMARK(BM_GenerateRoundTrip)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// A reply whose analysis is 16 MiB (the worker's reply may be 64 MiB):
// Generate, then Send changes, timing the longest single step of the UI
// thread (the click, each pump of 10 ms of host clock that receives the
// result and repaints) and the characters the chat then holds.
void BM_LongAnalysisRoundTrip(benchmark::State& state) {
  const std::filesystem::path scripts = std::filesystem::canonical("/proc/self/exe").parent_path() / "AI";
  std::filesystem::create_directories(scripts);
  std::ofstream(scripts / "ai_curve_worker.ps1") << "# stand-in\n";
  vorlane::win::RegisterPowerShellScript(L"ai_curve_worker.ps1", VORLANE_BENCH_BIN_DIR "/vorlane-ai-worker");
  const std::filesystem::path reply = std::filesystem::temp_directory_path() / "vorlane-bench-long-analysis.json";
  {
    std::string analysis;
    while (analysis.size() < (std::size_t{16} << 20)) analysis += "Ease in gently, then hold a steady pace. ";
    analysis.resize(std::size_t{16} << 20);
    std::ofstream(reply, std::ios::binary)
        << "{\"ok\":true,\"variants\":[{\"name\":\"Long\",\"aiAnalysis\":\"" << analysis
        << "\",\"tmnText\":\"TMN_SPEEDCURVE 1\\n0 0 0 0 0.3333 0.3333 1\\n1 1 0 0 0.3333 0.3333 1\\n\"}]}";
  }
  ::setenv("VORLANE_AI_WORKER_SWITCHES", ("--reply-file " + reply.string()).c_str(), 1);
  AiPageScene scene;
  using Clock = std::chrono::steady_clock;
  double longestStepMs = 0.0;
  auto timed = [&](auto&& step) {
    const Clock::time_point start = Clock::now();
    step();
    longestStepMs = std::max(longestStepMs, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  };
  auto ask = [&](int button, const wchar_t* text) {
    scene.page->GetDlgItem(kScAiPrompt)->SetWindowText(text);
    timed([&] { scene.page->SendMessage(WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0); });
    while (scene.page->AiState().requestRunning) {
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      timed([] {
        vorlane::win::HostClock::Advance(10);
        vorlane::win::PumpMessages();
      });
    }
  };
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    ask(kScAiGenerate, L"gentle start");
    ask(kScAiSendChanges, L"make it linear");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    std::size_t chars = 0;
    for (const AiChatEntry& turn : scene.page->AiState().chat.Turns()) chars += turn.text.size();
    state.counters["chatChars"] = static_cast<double>(chars);
    scene.page->SendMessage(WM_COMMAND, MAKEWPARAM(kScAiToggle, BN_CLICKED), 0);
    scene.page->SendMessage(WM_COMMAND, MAKEWPARAM(kScAiToggle, BN_CLICKED), 0);
  }
  state.counters["longestUiStepMs"] = longestStepMs;
  ::unsetenv("VORLANE_AI_WORKER_SWITCHES");
  std::filesystem::remove(reply);
  vorlane::win::RegisterPowerShellScript(L"ai_curve_worker.ps1", "");
}
BENCHMARK(BM_LongAnalysisRoundTrip)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
