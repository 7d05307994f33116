// The visual-styles library: SetWindowTheme.
#include "uxtheme.h"

#include <map>
#include <mutex>
#include <utility>

#include "win_library.h"

namespace {

std::mutex g_themeMutex;
// Window handles are never reused, so a destroyed window's entry is harmless.
std::map<HWND, std::pair<std::wstring, std::wstring>>& Themes() {
  static auto* themes = new std::map<HWND, std::pair<std::wstring, std::wstring>>;
  return *themes;
}

// Through the generic function type, as a library's export table holds it.
FARPROC Export(void (*proc)()) { return reinterpret_cast<FARPROC>(proc); }

[[maybe_unused]] const bool g_registered =
    (vorlane::win::RegisterSystemLibrary(
         L"uxtheme.dll", {{"SetWindowTheme", Export(reinterpret_cast<void (*)()>(&SetWindowTheme))}}),
     true);

}  // namespace

HRESULT SetWindowTheme(HWND hwnd, LPCWSTR subAppName, LPCWSTR subIdList) {
  if (!IsWindow(hwnd)) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(g_themeMutex);
  Themes()[hwnd] = {subAppName ? subAppName : L"", subIdList ? subIdList : L""};
  return S_OK;
}

namespace vorlane::win {

bool WindowThemeNames(HWND hwnd, std::wstring& subAppName, std::wstring& subIdList) {
  std::lock_guard<std::mutex> lock(g_themeMutex);
  const auto it = Themes().find(hwnd);
  if (it == Themes().end()) return false;
  subAppName = it->second.first;
  subIdList = it->second.second;
  return true;
}

}  // namespace vorlane::win
