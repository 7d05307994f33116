#pragma once
// What the bake phases see of the export's progress display. The timeline
// panel implements it (the panel's window text, the locked main window and
// the message pump); the phases below the UI only report through it.

class ExportProgressSink {
 public:
  virtual ~ExportProgressSink() = default;
  // Shows `label` (an empty label shows the default "ABC Export") at
  // `percent`, with "current/total" when total > 0. An unchanged label and
  // percentage within 120 ms change nothing.
  virtual void SetPhase(const wchar_t* label, int percent, int current, int total) = 0;
  // Lets waiting window messages through: at most once per 50 ms unless forced.
  virtual void PumpMessages(bool force) = 0;
  // Shows the sample being taken in the panel's time widgets (the caller
  // throttles); nothing by default.
  virtual void ShowSampleTime(double documentTime) { (void)documentTime; }
};

// percent of a 1-based position k of n in integer arithmetic; 0 when n < 1.
inline int ExportProgressPercent(int k, int n) {
  if (n < 1) return 0;
  return static_cast<int>(static_cast<long long>(k) * 100 / n);
}

// Reports position k of n under `label` and pumps (throttled). Null sink: nothing.
inline void ReportExportProgress(ExportProgressSink* sink, const wchar_t* label, int k, int n) {
  if (!sink) return;
  sink->SetPhase(label, ExportProgressPercent(k, n), k, n);
  sink->PumpMessages(false);
}
