#pragma once
// Visual styles (uxtheme) and the system beep. The stand-in draws every
// control in the classic way already; it remembers the theme strings a
// window was given, so callers can be checked, and counts beeps.
#include <string>

#include "win_user.h"

#define WM_THEMECHANGED 0x031A

// Sets the application name and the class list of the visual style a window
// uses; null leaves that part as it was, an empty string removes it (no
// visual style at all when both are empty). E_INVALIDARG for a window that
// does not exist.
HRESULT SetWindowTheme(HWND hwnd, LPCWSTR subAppName, LPCWSTR subIdList);

// MB_OK, MB_ICONHAND, MB_ICONQUESTION, MB_ICONEXCLAMATION, MB_ICONASTERISK or
// 0xFFFFFFFF; nothing is heard, each call is counted.
BOOL MessageBeep(UINT type);

namespace vorlane::win {

// What SetWindowTheme last gave the window: false when it was never called
// for it (or the window is gone).
bool WindowThemeOf(HWND hwnd, std::wstring& subAppName, std::wstring& subIdList);
// Beeps since the last call, of every type; the count starts again at 0.
int TakeBeepCount();
// The type of the last beep, or 0xFFFFFFFE when there was none.
UINT LastBeepType();

}  // namespace vorlane::win
