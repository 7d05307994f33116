#pragma once
// The clipboard (one per process, text formats only) and the shell's
// ShellExecuteW, which records what it was asked to open and opens nothing.
#include <string>

#include "win_types.h"

#define CF_TEXT 1
#define CF_UNICODETEXT 13
#ifndef SW_SHOWNORMAL
#define SW_SHOWNORMAL 1
#endif

// Win32 rules: the clipboard is opened by one window (or null) at a time;
// EmptyClipboard and SetClipboardData need it open (ERROR_CLIPBOARD_NOT_OPEN
// otherwise). SetClipboardData takes ownership of global memory from
// GlobalAlloc holding the data (for CF_UNICODETEXT wide characters up to a
// terminator) and returns it; the clipboard frees it when replaced or
// emptied. GetClipboardData returns the clipboard's own handle, valid until
// the clipboard changes; null when the format is absent or it is not open.
// Only CF_UNICODETEXT is kept.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
HANDLE SetClipboardData(UINT format, HANDLE memory);
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);

// Records the call (echoed like a menu's choice) and returns a value above
// 32, as a successful call does. Null verb or file: ERROR_INVALID_PARAMETER,
// and 2 (the file-not-found result).
HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR folder, int show);

namespace vorlane::win {
// What the host sets and reads: the clipboard's text (empty when it holds none).
void SetClipboardUnicodeText(const std::wstring& text);
std::wstring GetClipboardUnicodeText();
// The last call ShellExecuteW recorded: "verb file".
std::wstring LastShellExecute();
}  // namespace vorlane::win
