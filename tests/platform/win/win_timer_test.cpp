/*
 * Drives the Win32 timer and clock calls on a simulated host clock, so that firing times can be
 * checked to the millisecond without waiting. A test sets timers, moves the clock with Advance,
 * Skip or Sleep, and compares what the callbacks logged in g_fired with the expected list. The
 * callbacks are plain functions, so they share their results through file-level variables that
 * SetUp resets before each test. The clock itself is not reset: times are taken relative to g_t0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <vector>

#include "win_api.h"

using vorlane::win::HostClock;

namespace {

// The defaulted comparison lets a test check a whole firing log with one EXPECT_EQ, so order,
// window, id and time must match together.
struct Fired {
  HWND hwnd;
  UINT_PTR id;
  std::int64_t at;  // host clock ms, relative to the test's start
  bool operator==(const Fired&) const = default;
};

std::vector<Fired> g_fired;
std::int64_t g_t0 = 0;
// Callback nesting: Record raises g_depth on entry and lowers it on exit, and g_maxDepth keeps the
// peak. A peak of 1 means no timer ran inside another's callback.
int g_depth = 0;
int g_maxDepth = 0;
bool g_slept = false;

void Record(HWND hwnd, UINT message, UINT_PTR id, DWORD tick) {
  ++g_depth;
  g_maxDepth = std::max(g_maxDepth, g_depth);
  EXPECT_EQ(message, static_cast<UINT>(WM_TIMER));
  // The tick argument must be the clock at the moment of the call, also when one Advance passes
  // several due times.
  EXPECT_EQ(tick, GetTickCount());
  g_fired.push_back({hwnd, id, HostClock::Now() - g_t0});
  --g_depth;
}

// Marks its firings with id + 1000.
void RecordOther(HWND hwnd, UINT, UINT_PTR id, DWORD) { g_fired.push_back({hwnd, id + 1000, HostClock::Now() - g_t0}); }

// Makes distinct fake handles, 0x100 for 1 and 0x200 for 2. Pass n above 0: 0 would give a null
// handle, which SetTimer takes as a request for a thread timer.
HWND Window(std::uintptr_t n) { return reinterpret_cast<HWND>(n * 0x100); }

class TimerTest : public testing::Test {
 protected:
  void SetUp() override {
    // Real time goes off before g_t0 is read below. With the clock still running, the exact
    // offsets the tests compare would drift.
    HostClock::SetRealTime(false);
    vorlane::win::KillAllTimers();
    vorlane::win::SetMessageDispatcher({});
    g_fired.clear();
    g_depth = g_maxDepth = 0;
    g_slept = false;
    g_t0 = HostClock::Now();
  }
  void TearDown() override {
    vorlane::win::KillAllTimers();
    // A test may install a dispatcher that captures its own locals by reference, so it is dropped
    // here before a later timer message could reach it.
    vorlane::win::SetMessageDispatcher({});
  }
  static std::vector<std::int64_t> Times() {
    std::vector<std::int64_t> times;
    for (const Fired& f : g_fired) times.push_back(f.at);
    return times;
  }
};

// ---- clock ----

TEST_F(TimerTest, CountersFollowOneClock) {
  EXPECT_GE(GetTickCount64(), static_cast<ULONGLONG>(HostClock::kStartMs));
  LARGE_INTEGER frequency{}, counter{};
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  EXPECT_EQ(frequency.QuadPart, 1'000'000);
  // A test that ran the clock in real time may have left it between milliseconds.
  const std::int64_t startUs = HostClock::NowMicroseconds();
  HostClock::Advance(1234);
  ASSERT_TRUE(QueryPerformanceCounter(&counter));
  EXPECT_EQ(counter.QuadPart, startUs + 1234 * 1000);
  EXPECT_EQ(GetTickCount64(), static_cast<ULONGLONG>(g_t0 + 1234));
  Sleep(66);
  // 1234 from Advance and 66 from Sleep make 1300: Sleep moves the same simulated clock.
  EXPECT_EQ(HostClock::Now(), g_t0 + 1300);
}

TEST_F(TimerTest, TickCountWrapsAt32Bits) {
  // Distance from the current low 32 bits to 2^32. Stopping 5 ms short reads 0xFFFFFFFB, and 10 ms
  // later the 32-bit count reads 5 while the 64-bit one runs on.
  const std::int64_t toWrap = (std::int64_t{1} << 32) - static_cast<std::int64_t>(GetTickCount());
  HostClock::Advance(toWrap - 5);
  EXPECT_EQ(GetTickCount(), 0xFFFFFFFBu);
  HostClock::Advance(10);
  EXPECT_EQ(GetTickCount(), 5u);
  EXPECT_EQ(GetTickCount64(), static_cast<ULONGLONG>(g_t0 + toWrap + 5));
}

TEST_F(TimerTest, RealTimeNeverStepsBackAndFreezesWhenSwitchedOff) {
  HostClock::SetRealTime(true);
  const std::int64_t a = HostClock::Now();
  // Advance still adds its full step in real time. The comparisons are lower bounds, since real
  // time may pass between any two reads.
  HostClock::Advance(5000);
  const std::int64_t b = HostClock::Now();
  HostClock::SetRealTime(false);
  const std::int64_t c = HostClock::Now();
  EXPECT_GE(a, g_t0);
  EXPECT_GE(b, a + 5000);
  EXPECT_GE(c, b);
  EXPECT_EQ(HostClock::Now(), c);
}

// ---- timers ----

TEST_F(TimerTest, FiresEachPeriodAndNotBefore) {
  const UINT_PTR id = SetTimer(nullptr, 0, 100, Record);
  ASSERT_NE(id, 0u);
  HostClock::Advance(99);
  EXPECT_TRUE(g_fired.empty());
  HostClock::Advance(1);
  // One step from 100 to 350 crosses two due times. The log must show 200 and 300, not 350, so the
  // clock has to stop at each due time on the way.
  HostClock::Advance(250);
  EXPECT_EQ(Times(), (std::vector<std::int64_t>{100, 200, 300}));
  EXPECT_EQ(HostClock::Now(), g_t0 + 350);
  EXPECT_EQ(g_fired[0], (Fired{nullptr, id, 100}));
}

TEST_F(TimerTest, PeriodIsClampedToWin32Range) {
  struct Row {
    UINT elapse;
    std::int64_t period;
  };
  for (const Row& row :
       {Row{0, 10}, Row{9, 10}, Row{10, 10}, Row{11, 11}, Row{0x7FFFFFFF, 0x7FFFFFFF}, Row{0xFFFFFFFF, 0x7FFFFFFF}}) {
    // Leaves the row's timer as the only one, so NextTimerDue reports its period. Elapse values
    // below 10 count as 10, and those above 0x7FFFFFFF as 0x7FFFFFFF.
    vorlane::win::KillAllTimers();
    SetTimer(Window(1), 1, row.elapse, Record);
    EXPECT_EQ(vorlane::win::NextTimerDue(), HostClock::Now() + row.period) << "elapse " << row.elapse;
  }
}

TEST_F(TimerTest, SetTimerOnSameWindowAndIdReplaces) {
  const HWND w = Window(1);
  EXPECT_EQ(SetTimer(w, 7, 100, RecordOther), 7u);
  EXPECT_EQ(SetTimer(Window(2), 7, 100, Record), 7u);
  HostClock::Advance(50);
  // Replaces both the schedule and the callback. Had RecordOther stayed in place, the firing would
  // be logged with id 1007 instead of 7.
  EXPECT_EQ(SetTimer(w, 7, 100, Record), 7u);
  EXPECT_EQ(vorlane::win::TimerCount(), 2);
  HostClock::Advance(100);
  // Window 2's timer keeps its schedule; window 1's restarted at 50.
  EXPECT_EQ(g_fired, (std::vector<Fired>{{Window(2), 7, 100}, {w, 7, 150}}));
}

TEST_F(TimerTest, ThreadTimersAreNamedByTheReturnedId) {
  const UINT_PTR a = SetTimer(nullptr, 0, 100, Record);
  const UINT_PTR b = SetTimer(nullptr, 0, 100, Record);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_NE(a, b);
  // An id naming an existing thread timer replaces it.
  EXPECT_EQ(SetTimer(nullptr, a, 30, Record), a);
  EXPECT_EQ(vorlane::win::TimerCount(), 2);
  // Any other id is ignored: a fresh one comes back, and only it kills the timer.
  const UINT_PTR unused = a + b + 12345;
  const UINT_PTR c = SetTimer(nullptr, unused, 100, Record);
  EXPECT_NE(c, unused);
  EXPECT_NE(c, 0u);
  EXPECT_FALSE(KillTimer(nullptr, unused));
  EXPECT_TRUE(KillTimer(nullptr, c));
  EXPECT_TRUE(KillTimer(nullptr, b));
  EXPECT_FALSE(KillTimer(nullptr, b));
  // The id alone does not find a timer: a belongs to the null window, so asking with Window(1)
  // fails and the timer goes on to fire at 30 and 60.
  EXPECT_FALSE(KillTimer(Window(1), a));
  HostClock::Advance(60);
  EXPECT_EQ(g_fired, (std::vector<Fired>{{nullptr, a, 30}, {nullptr, a, 60}}));
}

void KillSelfAndStartAnother(HWND hwnd, UINT message, UINT_PTR id, DWORD tick) {
  Record(hwnd, message, id, tick);
  EXPECT_TRUE(KillTimer(hwnd, id));
  // Starts at 100, so it fires at 150, 200 and 250. The test stops at 260, before the next one at
  // 300.
  SetTimer(Window(3), 9, 50, Record);
}

TEST_F(TimerTest, CallbackMayKillItselfAndSetTimers) {
  SetTimer(Window(1), 1, 100, KillSelfAndStartAnother);
  HostClock::Advance(260);
  EXPECT_EQ(g_fired,
            (std::vector<Fired>{{Window(1), 1, 100}, {Window(3), 9, 150}, {Window(3), 9, 200}, {Window(3), 9, 250}}));
  EXPECT_EQ(vorlane::win::TimerCount(), 1);
}

void KillNeighbour(HWND hwnd, UINT message, UINT_PTR id, DWORD tick) {
  Record(hwnd, message, id, tick);
  KillTimer(Window(2), 2);
}

TEST_F(TimerTest, TimerKilledEarlierInTheSameStepDoesNotRun) {
  // Both timers are due at 100 and this one was set first, so it runs first and removes the other
  // before its turn.
  SetTimer(Window(1), 1, 100, KillNeighbour);
  SetTimer(Window(2), 2, 100, Record);
  HostClock::Advance(100);
  EXPECT_EQ(g_fired, (std::vector<Fired>{{Window(1), 1, 100}}));
}

TEST_F(TimerTest, OverdueTimerRunsOnceThenReschedulesFromNow) {
  SetTimer(nullptr, 0, 100, Record);
  // Skip moves the clock without running timers. The due times 100, 200 and 300 have passed by
  // then, yet one run is expected, and the next falls at 350 + 100 = 450.
  HostClock::Skip(350);
  EXPECT_TRUE(g_fired.empty());
  EXPECT_EQ(vorlane::win::RunDueTimers(), 1);
  EXPECT_EQ(vorlane::win::RunDueTimers(), 0);
  HostClock::Advance(99);
  HostClock::Advance(1);
  EXPECT_EQ(Times(), (std::vector<std::int64_t>{350, 450}));
}

// Counts as one level of callback depth while it sleeps, so a timer run from
// inside the sleep would show as depth 2.
void SleepOnFirstCall(HWND hwnd, UINT message, UINT_PTR id, DWORD tick) {
  Record(hwnd, message, id, tick);
  if (g_slept) return;
  g_slept = true;
  ++g_depth;
  Sleep(500);
  --g_depth;
}

TEST_F(TimerTest, SleepInsideCallbackMovesTheClockWithoutNestedTimers) {
  SetTimer(Window(1), 30, 30, Record);
  SetTimer(Window(1), 100, 100, SleepOnFirstCall);
  HostClock::Advance(100);
  EXPECT_EQ(Times(), (std::vector<std::int64_t>{30, 60, 90, 100}));
  // The callback at 100 slept for 500 ms. The 30 ms timer, due again at 120, must wait until that
  // callback has returned.
  EXPECT_EQ(HostClock::Now(), g_t0 + 600);
  EXPECT_EQ(g_maxDepth, 1);
  // Both timers are overdue now: each runs once.
  EXPECT_EQ(vorlane::win::RunDueTimers(), 2);
  // Both ran at 600, so they are next due at 630 and 700. The second call of SleepOnFirstCall
  // returns early because g_slept is set, which keeps the clock at 600.
  EXPECT_EQ(vorlane::win::NextTimerDue(), g_t0 + 630);
}

TEST_F(TimerTest, DueTimersRunInDueOrderThenSchedulingOrder) {
  SetTimer(Window(1), 30, 30, Record);
  SetTimer(Window(1), 50, 50, Record);
  SetTimer(Window(1), 70, 70, Record);
  HostClock::Advance(150);
  // Each id equals its timer's period, so a pair reads as the time and the period that fired.
  std::vector<std::pair<std::int64_t, UINT_PTR>> order;
  for (const Fired& f : g_fired) order.emplace_back(f.at, f.id);
  // At 150 the 50 ms timer (rescheduled at 100) goes before the 30 ms one (rescheduled at 120).
  EXPECT_EQ(
      order,
      (std::vector<std::pair<std::int64_t, UINT_PTR>>{
          {30, 30}, {50, 50}, {60, 30}, {70, 70}, {90, 30}, {100, 50}, {120, 30}, {140, 70}, {150, 50}, {150, 30}}));
}

TEST_F(TimerTest, TimerWithoutProcGoesToTheDispatcher) {
  std::vector<std::tuple<HWND, UINT, WPARAM, LPARAM>> messages;
  SetTimer(Window(4), 12, 40, nullptr);
  HostClock::Advance(40);  // no dispatcher: dropped, still rescheduled
  vorlane::win::SetMessageDispatcher([&messages](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    messages.emplace_back(hwnd, message, wParam, lParam);
  });
  HostClock::Advance(40);
  // One message from two periods: the firing at 40 had no dispatcher and must not be kept for
  // later delivery.
  EXPECT_EQ(messages, (std::vector<std::tuple<HWND, UINT, WPARAM, LPARAM>>{{Window(4), WM_TIMER, 12, 0}}));
}

TEST_F(TimerTest, KillTimersOfWindowLeavesOthers) {
  SetTimer(Window(1), 1, 100, Record);
  SetTimer(Window(1), 2, 100, Record);
  SetTimer(Window(2), 1, 100, Record);
  const UINT_PTR thread = SetTimer(nullptr, 0, 100, Record);
  // Two of the four timers belong to Window(1). The same id 1 on Window(2) and the thread timer
  // must survive.
  EXPECT_EQ(vorlane::win::KillTimersOfWindow(Window(1)), 2);
  EXPECT_EQ(vorlane::win::TimerCount(), 2);
  HostClock::Advance(100);
  EXPECT_EQ(g_fired, (std::vector<Fired>{{Window(2), 1, 100}, {nullptr, thread, 100}}));
}

}  // namespace
