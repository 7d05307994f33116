#include "win_theme.h"

#include <map>
#include <mutex>

namespace {

struct ThemeStrings {
  std::wstring subAppName;
  std::wstring subIdList;
};

std::mutex g_themeMutex;
std::map<HWND, ThemeStrings> g_themes;
int g_beepCount = 0;
UINT g_lastBeepType = 0xFFFFFFFEu;

}  // namespace

HRESULT SetWindowTheme(HWND hwnd, LPCWSTR subAppName, LPCWSTR subIdList) {
  if (!IsWindow(hwnd)) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(g_themeMutex);
  ThemeStrings& strings = g_themes[hwnd];
  if (subAppName) strings.subAppName = subAppName;
  if (subIdList) strings.subIdList = subIdList;
  return S_OK;
}

BOOL MessageBeep(UINT type) {
  std::lock_guard<std::mutex> lock(g_themeMutex);
  ++g_beepCount;
  g_lastBeepType = type;
  return TRUE;
}

namespace vorlane::win {

bool WindowThemeOf(HWND hwnd, std::wstring& subAppName, std::wstring& subIdList) {
  std::lock_guard<std::mutex> lock(g_themeMutex);
  if (!IsWindow(hwnd)) {
    g_themes.erase(hwnd);
    return false;
  }
  const auto found = g_themes.find(hwnd);
  if (found == g_themes.end()) return false;
  subAppName = found->second.subAppName;
  subIdList = found->second.subIdList;
  return true;
}

int TakeBeepCount() {
  std::lock_guard<std::mutex> lock(g_themeMutex);
  const int count = g_beepCount;
  g_beepCount = 0;
  return count;
}

UINT LastBeepType() {
  std::lock_guard<std::mutex> lock(g_themeMutex);
  return g_lastBeepType;
}

}  // namespace vorlane::win
