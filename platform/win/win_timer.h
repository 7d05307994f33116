#pragma once
// Timers on the host clock with the Win32 identity rules: a timer is named by
// (window, id); a thread timer (null window) is named by the id SetTimer
// returned. Timers run only when the host clock is advanced or the host calls
// RunDueTimers, on the calling thread.
#include <cstdint>
#include <functional>
#include <optional>

#include "win_types.h"

typedef void(CALLBACK* TIMERPROC)(HWND hwnd, UINT message, UINT_PTR idEvent, DWORD tickCount);

#define USER_TIMER_MINIMUM 0x0000000AU
#define USER_TIMER_MAXIMUM 0x7FFFFFFFU

// Creates or replaces a timer that falls due every `elapseMs` milliseconds
// (clamped to [USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM]), first at now + period.
// With a window: the timer (hwnd, idEvent) is created or replaced and idEvent is
// returned (1 when idEvent is 0, so success is always nonzero; the timer is
// still named by id 0). With a null window: idEvent is ignored unless it names
// an existing thread timer, which is replaced; otherwise a fresh nonzero id is
// returned, and that value is what KillTimer(nullptr, value) takes.
// When the timer falls due: `proc` is called with (hwnd, WM_TIMER, id, tick);
// without a proc, WM_TIMER (wParam = id, lParam = 0) goes to the message
// dispatcher, and is dropped when none is installed.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR idEvent, UINT elapseMs, TIMERPROC proc);
// Removes the timer; FALSE when there is none. Safe inside any timer callback,
// including the timer's own.
BOOL KillTimer(HWND hwnd, UINT_PTR idEvent);

namespace vorlane::win {

// Receives the WM_TIMER messages of timers without a proc (the window layer
// routes them to the window). An empty function removes the dispatcher.
void SetMessageDispatcher(std::function<void(HWND, UINT, WPARAM, LPARAM)> dispatcher);

// The window layer's message pump (posted messages, window timers, paints),
// which the host's idle pass runs after the due timers. The window layer
// installs it when its library loads; a program without windows has none, and
// RunMessagePump then delivers nothing and returns 0.
using MessagePump = int (*)();
void SetMessagePump(MessagePump pump);
int RunMessagePump();

// One step at the current clock time: runs every timer whose due time has come,
// in order of due time (then of scheduling), each at most once however late it
// is, rescheduling each to now + period before its callback runs. Timers set or
// replaced inside a callback wait for a later step. Returns how many ran; 0
// when called from inside a timer callback.
int RunDueTimers();

// Due time (host clock ms) of the earliest timer, if any; lets the host sleep
// until then.
std::optional<std::int64_t> NextTimerDue();

int TimerCount();
// Removes every timer of the window (the window layer calls it on destroy);
// returns how many were removed.
int KillTimersOfWindow(HWND hwnd);
// Removes every timer; for host shutdown and test isolation.
void KillAllTimers();

}  // namespace vorlane::win
