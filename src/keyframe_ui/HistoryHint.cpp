#include "keyframe_ui/HistoryHint.h"

#include "animation/AnimationIdleSteps.h"
#include "rhinoSdk.h"
#include "win_ui.h"

namespace {

// Private id, so the hint timer never replaces another timer of the window.
constexpr UINT_PTR kHistoryHintTimerId = 0x544D4E48;  // "TMNH"
constexpr UINT kHistoryHintPeriodMs = 200;
UINT_PTR g_timerId = 0;
HWND g_timerWindow = nullptr;

void CALLBACK HistoryHintTimerProc(HWND, UINT, UINT_PTR, DWORD) {
  if (RhinoApp().InCommand() <= 0) return;
  UpdateHistoryRecordingHint();
  // The animation engine's history base-point capture rides on the same tick.
  CaptureHistoryBasePointsOnTimer();
}

}  // namespace

void StartHistoryHintTimer() {
  if (g_timerId != 0) return;
  HWND window = RhinoApp().MainWnd();
  if (window && !IsWindow(window)) window = nullptr;
  const UINT_PTR id = SetTimer(window, kHistoryHintTimerId, kHistoryHintPeriodMs, HistoryHintTimerProc);
  if (id == 0) return;
  g_timerId = window ? kHistoryHintTimerId : id;
  g_timerWindow = window;
}

void StopHistoryHintTimer() {
  if (g_timerId == 0) return;
  KillTimer(g_timerWindow && IsWindow(g_timerWindow) ? g_timerWindow : nullptr, g_timerId);
  g_timerId = 0;
  g_timerWindow = nullptr;
}

bool IsHistoryHintTimerRunning() { return g_timerId != 0; }
