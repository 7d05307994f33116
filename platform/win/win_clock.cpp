/*
 * Keeps one process-wide microsecond clock that either stands still until moved or follows
 * steady_clock from an anchor, and steps it through the due times of timers. Its state is guarded
 * by g_clockMutex, which is not held while timers run, so callbacks can read and move the clock. A
 * separate counter with its own mutex and condition variable tracks background work and is waited
 * for in wall time.
 */
#include "win_clock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "win_internal.h"
#include "win_timer.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

std::mutex g_clockMutex;
// Deterministic: the clock itself. Real time: the last value handed out, so
// the clock never steps back when the anchor moves.
std::int64_t g_nowUs = vorlane::win::HostClock::kStartMs * 1000;
bool g_realTime = false;
// Real time: clock = g_anchorUs + wall time elapsed since g_wallAnchor.
SteadyClock::time_point g_wallAnchor;
std::int64_t g_anchorUs = 0;

// The caller must hold g_clockMutex, which is not recursive.
std::int64_t CurrentUsLocked() {
  if (g_realTime) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - g_wallAnchor);
    const std::int64_t t = g_anchorUs + static_cast<std::int64_t>(elapsed.count());
    if (t > g_nowUs) g_nowUs = t;
  }
  return g_nowUs;
}

void MoveForwardTo(std::int64_t us) {
  std::lock_guard<std::mutex> lock(g_clockMutex);
  const std::int64_t current = CurrentUsLocked();
  if (us <= current) return;
  // Shifting the anchor makes the clock read `us` now: with the anchor at 5 s, 2 s elapsed and a
  // target of 9 s, the anchor becomes 7 s.
  if (g_realTime) g_anchorUs += us - current;
  g_nowUs = us;
}

// Spans beyond this are cut so that microsecond arithmetic cannot overflow
// (about 290,000 years).
constexpr std::int64_t kMaxSpanMs = std::int64_t{1} << 53;

}  // namespace

namespace vorlane::win {

std::int64_t HostClock::NowMicroseconds() {
  std::lock_guard<std::mutex> lock(g_clockMutex);
  return CurrentUsLocked();
}

std::int64_t HostClock::Now() { return NowMicroseconds() / 1000; }

void HostClock::Skip(std::int64_t ms) {
  if (ms <= 0) return;
  if (ms > kMaxSpanMs) ms = kMaxSpanMs;
  std::lock_guard<std::mutex> lock(g_clockMutex);
  const std::int64_t current = CurrentUsLocked();
  const std::int64_t span = ms * 1000;
  if (g_realTime) g_anchorUs += span;
  g_nowUs = current + span;
}

void HostClock::Advance(std::int64_t ms) {
  if (ms <= 0) return;
  if (ms > kMaxSpanMs) ms = kMaxSpanMs;
  if (detail::InTimerDispatch()) {
    Skip(ms);
    return;
  }
  // The target is fixed once, so time that callbacks add counts towards it: if a callback within
  // Advance(100) skips 30 ms, the clock still ends 100 ms on, unless callbacks push it past the
  // target.
  const std::int64_t targetUs = NowMicroseconds() + ms * 1000;
  for (;;) {
    const std::optional<std::int64_t> due = NextTimerDue();
    // A timer due exactly at the target still runs.
    if (!due || *due * 1000 > targetUs) break;
    MoveForwardTo(*due * 1000);
    // Nothing ran: another thread is mid-step; leave its timers to it.
    if (RunDueTimers() == 0) break;
  }
  MoveForwardTo(targetUs);
}

void HostClock::SetRealTime(bool realTime) {
  std::lock_guard<std::mutex> lock(g_clockMutex);
  if (realTime == g_realTime) return;
  // Read before the mode flips; afterwards, real time would be measured from a stale wall anchor.
  const std::int64_t current = CurrentUsLocked();
  g_realTime = realTime;
  g_wallAnchor = SteadyClock::now();
  g_anchorUs = current;
  g_nowUs = current;
}

bool HostClock::IsRealTime() {
  std::lock_guard<std::mutex> lock(g_clockMutex);
  return g_realTime;
}

}  // namespace vorlane::win

DWORD GetTickCount() { return static_cast<DWORD>(vorlane::win::HostClock::Now()); }

ULONGLONG GetTickCount64() { return static_cast<ULONGLONG>(vorlane::win::HostClock::Now()); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (count) count->QuadPart = vorlane::win::HostClock::NowMicroseconds();
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (frequency) frequency->QuadPart = 1'000'000;
  return TRUE;
}

void Sleep(DWORD ms) {
  if (vorlane::win::HostClock::IsRealTime()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return;
  }
  vorlane::win::HostClock::Advance(ms);
}

namespace vorlane::win {
namespace {
std::mutex g_workMutex;
std::condition_variable g_workChanged;
int g_workCount = 0;
}  // namespace

BackgroundWorkScope::BackgroundWorkScope() {
  std::lock_guard<std::mutex> lock(g_workMutex);
  ++g_workCount;
}

BackgroundWorkScope::~BackgroundWorkScope() {
  {
    std::lock_guard<std::mutex> lock(g_workMutex);
    --g_workCount;
  }
  // Notified after the lock is released, so that a woken waiter does not block on it again.
  g_workChanged.notify_all();
}

bool WaitForBackgroundWork(std::int64_t ms) {
  std::unique_lock<std::mutex> lock(g_workMutex);
  if (ms <= 0) return g_workCount == 0;
  // The predicate absorbs spurious wake-ups, and its value at the deadline is the result.
  return g_workChanged.wait_for(lock, std::chrono::milliseconds(ms), [] { return g_workCount == 0; });
}

}  // namespace vorlane::win
