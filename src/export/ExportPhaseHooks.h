#pragma once
// What the bake phases ask of the UI while they run on its thread: the
// progress line, a chance for the thread's messages to go through, and the
// panel's playhead. The command implements it over its progress window and
// the timeline panel; the engine tests run the phases without any.
class ExportPhaseHooks {
 public:
  virtual ~ExportPhaseHooks() = default;
  // The phase's label with its percentage and count (done of total).
  virtual void Progress(const wchar_t* label, int percent, int done, int total) {}
  // Dispatches pending messages; the implementation decides how often it really pumps.
  virtual void Pump() {}
  // Shows a document time in the timeline panel (at most every 33 ms, and on
  // the first and the last sample).
  virtual void ShowTime(double time) {}
};
