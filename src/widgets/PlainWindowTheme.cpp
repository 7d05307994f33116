/*
 * Looks up SetWindowTheme at run time, so the module needs no import of uxtheme, then applies it
 * to the window and repaints it, frame included, before returning.
 */
#include "widgets/PlainWindowTheme.h"

#include "uxtheme.h"
#include "win_library.h"
#include "win_module.h"

namespace {

using SetWindowThemeFunction = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);

SetWindowThemeFunction ResolveSetWindowTheme() {
  // The static keeps the first result, null included, so a failed lookup is not tried again.
  static const SetWindowThemeFunction function = [] {
    HMODULE library = ::GetModuleHandleW(L"uxtheme.dll");
    // The library is not freed, because the stored function pointer has to stay valid.
    if (!library) library = ::LoadLibraryW(L"uxtheme.dll");
    return library ? reinterpret_cast<SetWindowThemeFunction>(
                         reinterpret_cast<void (*)()>(::GetProcAddress(library, "SetWindowTheme")))
                   : nullptr;
  }();
  return function;
}

}  // namespace

void ApplyPlainWindowTheme(HWND window) {
  if (!::IsWindow(window)) return;
  const SetWindowThemeFunction setWindowTheme = ResolveSetWindowTheme();
  if (!setWindowTheme) return;
  setWindowTheme(window, L"", L"");  // empty names: no visual style for this window
  ::SendMessageW(window, WM_THEMECHANGED, 0, 0);
  ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
}
