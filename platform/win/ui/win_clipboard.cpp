/*
 * Keeps one clipboard state for the process behind a mutex: an open flag and one global-memory
 * block of wide text that the state owns. Window code opens it, empties or sets it, then closes
 * it; reading, setting and emptying are refused while it is closed. The host's two text functions
 * take the same mutex but skip the open flag. ShellExecuteW launches nothing and stores its "verb
 * file" text in the same state.
 */
#include "win_clipboard.h"

#include <cstring>
#include <cwchar>
#include <mutex>

#include "win_error.h"
#include "win_resource.h"
#include "win_window_internal.h"

#ifndef ERROR_CLIPBOARD_NOT_OPEN
#define ERROR_CLIPBOARD_NOT_OPEN 1418L
#endif
#ifndef ERROR_ACCESS_DENIED
#define ERROR_ACCESS_DENIED 5L
#endif

namespace {

struct ClipboardState {
  std::mutex mutex;
  bool open = false;
  HWND owner = nullptr;
  HGLOBAL text = nullptr;  // CF_UNICODETEXT, owned
  std::wstring lastShell;
};

ClipboardState& Clipboard() {
  static ClipboardState state;
  return state;
}

// The caller holds the mutex. Nulling the handle makes a second call do nothing instead of freeing
// the block twice.
void FreeClipboardText(ClipboardState& s) {
  if (s.text) GlobalFree(s.text);
  s.text = nullptr;
}

}  // namespace

BOOL OpenClipboard(HWND owner) {
  ClipboardState& s = Clipboard();
  std::lock_guard<std::mutex> lock(s.mutex);
  // The owner is not compared, so a second open fails even for the same window until
  // CloseClipboard has run.
  if (s.open) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  s.open = true;
  s.owner = owner;
  return TRUE;
}

BOOL CloseClipboard() {
  ClipboardState& s = Clipboard();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.open) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  s.open = false;
  s.owner = nullptr;
  return TRUE;
}

BOOL EmptyClipboard() {
  ClipboardState& s = Clipboard();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.open) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  FreeClipboardText(s);
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE memory) {
  ClipboardState& s = Clipboard();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.open) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  if (format != CF_UNICODETEXT || !memory) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  FreeClipboardText(s);
  s.text = static_cast<HGLOBAL>(memory);
  return memory;
}

HANDLE GetClipboardData(UINT format) {
  ClipboardState& s = Clipboard();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.open) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  return format == CF_UNICODETEXT ? s.text : nullptr;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  ClipboardState& s = Clipboard();
  std::lock_guard<std::mutex> lock(s.mutex);
  return format == CF_UNICODETEXT && s.text != nullptr;
}

HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR, LPCWSTR, int) {
  if (!verb || !file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(2));
  }
  const std::wstring call = std::wstring(verb) + L" " + file;
  {
    // This inner block releases the mutex before EchoUi runs; the mutex is not recursive, so an
    // echo that came back to the clipboard under the lock would hang.
    ClipboardState& s = Clipboard();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.lastShell = call;
  }
  vorlane::win::detail::EchoUi(L"Shell: " + call);
  return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(33));
}

namespace vorlane::win {

void SetClipboardUnicodeText(const std::wstring& text) {
  // Counts the terminator too: a text of three characters takes four wide characters. The block is
  // filled before the mutex is taken.
  const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  if (!memory) return;
  if (void* p = GlobalLock(memory)) {
    std::memcpy(p, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(memory);
  }
  ClipboardState& s = Clipboard();
  std::lock_guard<std::mutex> lock(s.mutex);
  FreeClipboardText(s);
  s.text = memory;
}

std::wstring GetClipboardUnicodeText() {
  ClipboardState& s = Clipboard();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.text) return {};
  const auto* p = static_cast<const wchar_t*>(GlobalLock(s.text));
  if (!p) return {};
  // Bounded by the block: a text without its terminator stops at the end.
  const std::size_t capacity = GlobalSize(s.text) / sizeof(wchar_t);
  std::wstring text(p, wcsnlen(p, capacity));
  GlobalUnlock(s.text);
  return text;
}

std::wstring LastShellExecute() {
  ClipboardState& s = Clipboard();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.lastShell;
}

}  // namespace vorlane::win
