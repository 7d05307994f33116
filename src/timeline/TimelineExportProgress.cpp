/*
 * Locks the panel and the main window while an export runs and reports its progress in the panel's
 * window text. The constructor records each window's enabled state before disabling it, SetPhase
 * and PumpMessages then work under a tick throttle each, and End restores what was recorded, at
 * the latest from the destructor. Dispatched messages can destroy a window, so the handles are
 * tested with IsWindow again before text, enabled state or redraw is touched.
 */
#include "timeline/TimelineExportProgress.h"

#include <vector>

#include "common/Localization.h"
#include "win_clock.h"
#include "win_user.h"

namespace {

ON_wString ProgWindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  if (length <= 0) return ON_wString();
  // One element more than the length, for the terminating null that GetWindowTextW writes and
  // counts in its size argument.
  std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
  GetWindowTextW(hwnd, buffer.data(), length + 1);
  return ON_wString(buffer.data());
}

bool ProgIsSameOrInside(HWND outer, HWND hwnd) { return outer && hwnd && (hwnd == outer || IsChild(outer, hwnd)); }

}  // namespace

ExportProgress::ExportProgress(HWND panel, HWND mainWindow, std::function<void(double)> showTime)
    : panel(panel && IsWindow(panel) ? panel : nullptr),
      mainWindow(mainWindow && IsWindow(mainWindow) ? mainWindow : nullptr),
      showTime(std::move(showTime)) {
  // The member, not the parameter of the same name: the initializer list has already turned a dead
  // handle into null here.
  if (this->panel) {
    panelWasEnabled = IsWindowEnabled(this->panel) != FALSE;
    baseText = ProgWindowText(this->panel);
    // SetPhase writes nothing while baseText is empty, so a panel without text needs this stand-by
    // name.
    if (baseText.IsEmpty()) baseText = L"Animation";
    EnableWindow(this->panel, FALSE);
  }
  if (this->mainWindow) {
    mainWasEnabled = IsWindowEnabled(this->mainWindow) != FALSE;
    EnableWindow(this->mainWindow, FALSE);
  }
  // Both throttles start now, yet the first SetPhase still writes, because lastPercent is -1 and
  // differs from 0.
  lastPumpTick = lastTextTick = GetTickCount();
  SetPhase(Tr("ui.export.phase.prepare", L"Preparing").Array(), 0, 0, 0);
  PumpMessages(true);
}

ExportProgress::~ExportProgress() { End(); }

void ExportProgress::SetPhase(const wchar_t* label, int percent, int current, int total) {
  const DWORD now = GetTickCount();
  const ON_wString labelText(label ? label : L"");
  // A new label shows at once ("Writing" must not wait behind "Sampling 100%").
  if (percent == lastPercent && labelText == lastLabel && static_cast<DWORD>(now - lastTextTick) < 120) return;
  lastTextTick = now;
  lastPercent = percent;
  lastLabel = labelText;
  if (!panel || !IsWindow(panel) || baseText.IsEmpty()) return;
  const ON_wString phase = labelText.IsEmpty() ? Tr("ui.export.phase.default", L"ABC Export") : labelText;
  ON_wString text;
  if (total <= 0)
    text.Format(L"%ls  [%ls %d%%]", baseText.Array(), phase.Array(), percent);
  else
    text.Format(L"%ls  [%ls %d%%  %d/%d]", baseText.Array(), phase.Array(), percent, current, total);
  SetWindowTextW(panel, text.Array());
}

void ExportProgress::PumpMessages(bool force) {
  const DWORD now = GetTickCount();
  // The unsigned difference stays right when GetTickCount wraps to 0 after about 49.7 days.
  if (!force && static_cast<DWORD>(now - lastPumpTick) < 50) return;
  lastPumpTick = now;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_PAINT && ProgIsSameOrInside(mainWindow, msg.hwnd) && !ProgIsSameOrInside(panel, msg.hwnd)) {
      // Windows reports WM_PAINT for as long as an update region exists, even after PM_REMOVE.
      // Without this call the loop would fetch the same paint endlessly.
      ValidateRect(msg.hwnd, nullptr);
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // Paints are not queued here as posted messages: the panel (and what it
  // holds) repaints now, the rest of the locked main window does not.
  if (panel && IsWindow(panel)) RedrawWindow(panel, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  if (mainWindow && IsWindow(mainWindow) && mainWindow != panel) ValidateRect(mainWindow, nullptr);
}

void ExportProgress::ShowSampleTime(double documentTime) {
  if (showTime) showTime(documentTime);
}

void ExportProgress::End() {
  if (ended) return;
  // Set first, so that the destructor's call after an explicit End cannot overwrite text or
  // enabled states changed since.
  ended = true;
  if (panel && IsWindow(panel)) {
    SetWindowTextW(panel, baseText.Array());
    EnableWindow(panel, panelWasEnabled ? TRUE : FALSE);
  }
  if (mainWindow && IsWindow(mainWindow)) EnableWindow(mainWindow, mainWasEnabled ? TRUE : FALSE);
}
