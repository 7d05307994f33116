// libFuzzer target: dialog template text. Any text must parse or be refused
// with a "line N: ..." message, and a parsed template must build its dialog
// and controls (unknown classes refused) and be destroyed without a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "win_ui.h"

// Fontconfig keeps its font caches for the process; they are not leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  vorlane::win::DialogTemplate t;
  std::wstring error;
  if (!vorlane::win::ParseDialogTemplate(text, t, error)) {
    if (error.rfind(L"line ", 0) != 0) __builtin_trap();
    return 0;
  }
  if (t.items.size() > 4096) __builtin_trap();
  // Built as a hidden child of a scratch window, so nothing waits on it.
  static const HWND parent = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"FuzzParent";
    RegisterClassExW(&wc);
    return CreateWindowExW(0, L"FuzzParent", L"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  }();
  t.style = (t.style & ~(WS_POPUP | WS_VISIBLE)) | WS_CHILD;
  const HWND dialog = vorlane::win::CreateDialogFromTemplate(t, nullptr, parent, nullptr, 0);
  if (dialog) {
    vorlane::win::PumpMessages();
    DestroyWindow(dialog);
  }
  return 0;
}
