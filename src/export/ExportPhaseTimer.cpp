/*
 * With the debug flag on, a mark prints the time since the previous mark and since construction,
 * then becomes the start of the next interval.
 */
#include "export/ExportPhaseTimer.h"

#include "rh_app.h"

PhaseTimer::PhaseTimer(bool debug) : debug(debug), start(std::chrono::steady_clock::now()), last(start) {}

void PhaseTimer::Mark(const wchar_t* label) {
  if (!debug || !label || !label[0]) return;
  const auto now = std::chrono::steady_clock::now();
  const auto ms = [](std::chrono::steady_clock::duration d) {
    // Counting in nanoseconds first keeps the fraction: 1500000 ns gives 1.5 ms.
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count()) / 1e6;
  };
  RhinoApp().Print(L"[ABC Export] %ls: %.1f ms (total %.1f ms)\n", label, ms(now - last), ms(now - start));
  last = now;
}
