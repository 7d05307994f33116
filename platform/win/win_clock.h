#pragma once
// The host clock: one process-wide clock behind GetTickCount, the performance
// counter and Sleep, and behind timers. It stands still unless advanced, so
// tests are deterministic; an interactive host switches it to real time.
#include <cstdint>

#include "win_types.h"

// Milliseconds of the host clock, truncated to 32 bits (wraps after ~49.7 days).
DWORD GetTickCount();
ULONGLONG GetTickCount64();
// The counter is the host clock in microseconds; the frequency is 1,000,000.
// Both always succeed.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
// Deterministic clock: advances the clock by `ms`, running timers as they fall
// due (HostClock::Advance). Real-time clock: blocks the calling thread for `ms`
// and runs no timers, as Win32's Sleep dispatches no messages; the host's pump
// runs them.
void Sleep(DWORD ms);

namespace vorlane::win {

class HostClock {
 public:
  HostClock() = delete;

  // Value of the clock when the process starts: fixed and nonzero.
  static constexpr std::int64_t kStartMs = 1'000'000;

  // Current time in milliseconds / microseconds; never decreases.
  static std::int64_t Now();
  static std::int64_t NowMicroseconds();

  // Moves the clock forward by `ms` (<= 0 does nothing) in steps: the clock is
  // set to each timer's due time in turn and the timers due then are run (see
  // RunDueTimers), until no timer falls due within the span. Called from inside
  // a timer callback, it only moves the clock: the timers that fall due are run
  // by the step that is already in progress, once each.
  static void Advance(std::int64_t ms);
  // Moves the clock forward by `ms` without running timers, as when the host is
  // busy; the next step runs every overdue timer once.
  static void Skip(std::int64_t ms);

  // In real time the clock follows a monotonic wall clock from its current
  // value; Advance and Skip still add to it. Switching back freezes it.
  static void SetRealTime(bool realTime);
  static bool IsRealTime();
};

// Work that runs in real time beside the host clock, such as a network
// request on a worker thread, counts itself while it runs, so that a
// deterministic host does not run its clock ahead of it: the host's Wait
// gives such work real time to finish (WaitForBackgroundWork) before it
// moves the clock on. Any thread may hold one.
class BackgroundWorkScope {
 public:
  BackgroundWorkScope();
  ~BackgroundWorkScope();
  BackgroundWorkScope(const BackgroundWorkScope&) = delete;
  BackgroundWorkScope& operator=(const BackgroundWorkScope&) = delete;
};
// Blocks the caller for up to `ms` of real time while any background work
// runs; returns at once when none does. True when none runs on return.
bool WaitForBackgroundWork(std::int64_t ms);

}  // namespace vorlane::win
