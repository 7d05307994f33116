/*
 * Keeps a mutex-guarded table of timers keyed by window and id, and runs the due ones when
 * RunDueTimers is called. A step first collects the keys of due timers, then looks each one up
 * again, reschedules it and calls its callback with the mutex released. That lets callbacks set
 * and kill timers freely, while a depth counter stops a second step from starting inside the
 * first. The message pump is a separate atomic hook that does not use the mutex.
 */
#include "win_timer.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "win_clock.h"
#include "win_internal.h"

namespace {

using Key = std::pair<std::uintptr_t, UINT_PTR>;  // (window, id)

struct Timer {
  std::int64_t periodMs = 0;
  std::int64_t dueMs = 0;
  // Breaks ties between timers due at the same time: earlier scheduled first.
  std::uint64_t order = 0;
  TIMERPROC proc = nullptr;
};

std::mutex g_timerMutex;
std::map<Key, Timer> g_timers;
std::uint64_t g_nextOrder = 0;
UINT_PTR g_nextThreadTimerId = 1;
// Nonzero while a step is running its callbacks; guarded by g_timerMutex like the table.
int g_dispatchDepth = 0;
std::function<void(HWND, UINT, WPARAM, LPARAM)> g_dispatcher;

Key KeyOf(HWND hwnd, UINT_PTR id) { return Key(reinterpret_cast<std::uintptr_t>(hwnd), id); }

// The caller must hold g_timerMutex. The counter moves past ids of killed timers, so an old id is
// not handed out again until the counter wraps; the table lookup matters after that, when a
// long-lived timer may still hold a number.
UINT_PTR FreshThreadTimerIdLocked() {
  for (;;) {
    const UINT_PTR id = g_nextThreadTimerId++;
    if (g_nextThreadTimerId == 0) g_nextThreadTimerId = 1;
    if (id != 0 && g_timers.find(KeyOf(nullptr, id)) == g_timers.end()) return id;
  }
}

// Lowers the depth when a step ends, also when a callback throws. It does not raise the depth
// itself: RunDueTimers does that under the lock it already holds.
class DispatchScope {
 public:
  DispatchScope() = default;
  DispatchScope(const DispatchScope&) = delete;
  DispatchScope& operator=(const DispatchScope&) = delete;
  ~DispatchScope() {
    std::lock_guard<std::mutex> lock(g_timerMutex);
    --g_dispatchDepth;
  }
};

}  // namespace

UINT_PTR SetTimer(HWND hwnd, UINT_PTR idEvent, UINT elapseMs, TIMERPROC proc) {
  const UINT period = std::clamp(elapseMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  const std::int64_t now = vorlane::win::HostClock::Now();
  std::lock_guard<std::mutex> lock(g_timerMutex);
  UINT_PTR id = idEvent;
  // On a first call with a null window and id 42, no thread timer 42 exists, so the timer gets id
  // 1; passing 1 next time replaces that timer.
  if (!hwnd && (id == 0 || g_timers.find(KeyOf(nullptr, id)) == g_timers.end())) id = FreshThreadTimerIdLocked();
  Timer& timer = g_timers[KeyOf(hwnd, id)];
  timer.periodMs = period;
  timer.dueMs = now + period;
  // A replaced timer also takes a new order number, so it goes behind others due at the same
  // millisecond.
  timer.order = g_nextOrder++;
  timer.proc = proc;
  return id != 0 ? id : 1;
}

BOOL KillTimer(HWND hwnd, UINT_PTR idEvent) {
  std::lock_guard<std::mutex> lock(g_timerMutex);
  return g_timers.erase(KeyOf(hwnd, idEvent)) != 0 ? TRUE : FALSE;
}

namespace vorlane::win {

void SetMessageDispatcher(std::function<void(HWND, UINT, WPARAM, LPARAM)> dispatcher) {
  std::lock_guard<std::mutex> lock(g_timerMutex);
  g_dispatcher = std::move(dispatcher);
}

namespace {
// Constant-initialised, so the window layer may install it from its own
// static initialisation whatever the order of the libraries.
std::atomic<MessagePump> g_messagePump{nullptr};
}  // namespace

void SetMessagePump(MessagePump pump) { g_messagePump.store(pump); }

int RunMessagePump() {
  // Loaded once, so the pointer tested is the pointer called even if another thread changes the
  // pump in between.
  const MessagePump pump = g_messagePump.load();
  return pump ? pump() : 0;
}

int RunDueTimers() {
  const std::int64_t stepMs = HostClock::Now();
  // Holds keys and sort values instead of iterators, because a callback may erase any entry before
  // its turn comes.
  std::vector<std::pair<Key, std::pair<std::int64_t, std::uint64_t>>> due;
  {
    std::lock_guard<std::mutex> lock(g_timerMutex);
    // The depth is shared by all threads, so a call from another thread during a step also returns
    // 0.
    if (g_dispatchDepth > 0) return 0;
    for (const auto& [key, timer] : g_timers)
      if (timer.dueMs <= stepMs) due.emplace_back(key, std::make_pair(timer.dueMs, timer.order));
    if (due.empty()) return 0;
    ++g_dispatchDepth;
  }
  DispatchScope scope;
  // The map is ordered by window and id, so the due timers must be sorted by due time, then by
  // order number.
  std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.second < b.second; });

  int ranCount = 0;
  for (const auto& entry : due) {
    TIMERPROC proc = nullptr;
    std::function<void(HWND, UINT, WPARAM, LPARAM)> dispatcher;
    {
      std::lock_guard<std::mutex> lock(g_timerMutex);
      auto it = g_timers.find(entry.first);
      // Killed by an earlier callback, or replaced (and so due later).
      if (it == g_timers.end() || it->second.dueMs > stepMs) continue;
      Timer& timer = it->second;
      // Counting from now skips missed periods: a 100 ms timer due at 100 and run at 350 is next
      // due at 450, with no extra runs for 200 and 300. This happens before the callback, so a
      // callback that kills or replaces its own timer has the last word.
      timer.dueMs = HostClock::Now() + timer.periodMs;
      timer.order = g_nextOrder++;
      proc = timer.proc;
      // The dispatcher is copied under the lock, so replacing it during the call does not destroy
      // the function being run.
      if (!proc) dispatcher = g_dispatcher;
    }
    // Counts the timer even when it has neither a proc nor a dispatcher to receive it.
    ++ranCount;
    HWND hwnd = reinterpret_cast<HWND>(entry.first.first);
    const UINT_PTR id = entry.first.second;
    if (proc)
      proc(hwnd, WM_TIMER, id, GetTickCount());
    else if (dispatcher)
      dispatcher(hwnd, WM_TIMER, id, 0);
  }
  return ranCount;
}

std::optional<std::int64_t> NextTimerDue() {
  std::lock_guard<std::mutex> lock(g_timerMutex);
  std::optional<std::int64_t> earliest;
  for (const auto& entry : g_timers)
    if (!earliest || entry.second.dueMs < *earliest) earliest = entry.second.dueMs;
  return earliest;
}

int TimerCount() {
  std::lock_guard<std::mutex> lock(g_timerMutex);
  return static_cast<int>(g_timers.size());
}

int KillTimersOfWindow(HWND hwnd) {
  const std::uintptr_t window = reinterpret_cast<std::uintptr_t>(hwnd);
  std::lock_guard<std::mutex> lock(g_timerMutex);
  return static_cast<int>(std::erase_if(g_timers, [window](const auto& entry) { return entry.first.first == window; }));
}

void KillAllTimers() {
  std::lock_guard<std::mutex> lock(g_timerMutex);
  // The id counter is not reset, so an id kept from before the clear does not soon name a new
  // thread timer.
  g_timers.clear();
}

namespace detail {

bool InTimerDispatch() {
  std::lock_guard<std::mutex> lock(g_timerMutex);
  return g_dispatchDepth > 0;
}

}  // namespace detail
}  // namespace vorlane::win
