#pragma once
// The history-recording hint: its 200 ms timer and the click-through overlay
// over the active view.
#include "win_types.h"

// Starts the 200 ms timer once (on the host's main window); a running timer is left alone.
void StartHistoryHintTimer();
// Kills the timer if one runs.
void StopHistoryHintTimer();
bool IsHistoryHintTimerRunning();
// Decides whether the hint shows (history recording on or armed, and the
// hint setting on) and shows or hides it.
void UpdateHistoryRecordingHint();
void ShowHistoryRecordingHint(bool show);
void DestroyHistoryRecordingHintWidget();
// The overlay's window, or null when there is none.
HWND HistoryRecordingHintWindow();
