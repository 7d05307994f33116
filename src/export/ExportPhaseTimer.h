#pragma once
// How long each phase of an export took, printed on request (the export
// debug switch): "[ABC Export] <label>: <since the last mark> ms (total <since
// the start> ms)". A monotonic clock of the machine, not the host's: it
// measures the work, whatever the host clock does.
#include <chrono>

class PhaseTimer {
 public:
  explicit PhaseTimer(bool debug);
  // Nothing when the debug flag is off or the label is empty.
  void Mark(const wchar_t* label);

 private:
  bool debug;
  std::chrono::steady_clock::time_point start;
  std::chrono::steady_clock::time_point last;
};
