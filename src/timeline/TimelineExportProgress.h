#pragma once
// The export's progress in the timeline panel: the panel's window text shows
// the phase and its percentage, the panel and the main window are disabled
// for the export's length, and waiting messages keep flowing (throttled) so
// the panel repaints while the rest of the main window stays locked.
#include <functional>

#include "export/ExportProgressSink.h"
#include "on_string.h"
#include "win_types.h"

class ExportProgress : public ExportProgressSink {
 public:
  // `panel` and `mainWindow` may be null or gone. `showTime` moves the
  // panel's time widgets to a sample time (may be empty).
  ExportProgress(HWND panel, HWND mainWindow, std::function<void(double)> showTime = {});
  ~ExportProgress() override;
  ExportProgress(const ExportProgress&) = delete;
  ExportProgress& operator=(const ExportProgress&) = delete;

  // The panel's text "<base>  [<label> <percent>%]" (with "  <current>/<total>"
  // when total > 0). A call that changes neither the label nor the
  // percentage within 120 ms of the last change does nothing.
  void SetPhase(const wchar_t* label, int percent, int current, int total) override;
  // Dispatches every waiting message of the thread; paint messages of the
  // main window outside the panel are validated and dropped. Unless forced,
  // at most once per 50 ms.
  void PumpMessages(bool force) override;
  void ShowSampleTime(double documentTime) override;
  // Puts the panel's text and both enabled states back; once only.
  void End();

  const ON_wString& BaseText() const { return baseText; }

 private:
  HWND panel;
  HWND mainWindow;
  std::function<void(double)> showTime;
  bool panelWasEnabled = true;
  bool mainWasEnabled = true;
  ON_wString baseText;
  bool ended = false;
  DWORD lastPumpTick = 0;
  DWORD lastTextTick = 0;
  int lastPercent = -1;
  ON_wString lastLabel;
};
