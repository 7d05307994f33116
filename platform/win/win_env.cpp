/*
 * Reads and changes the C library's environment through Win32-style calls, checking names first,
 * converting text to and from UTF-8 and reporting failures through SetLastError.
 */
#include "win_env.h"

#include <cstdlib>
#include <cwchar>
#include <mutex>
#include <string>

#include "win_error.h"
#include "win_internal.h"
#include "win_text.h"

namespace {

// getenv and setenv race with each other; every access through this API is
// serialized.
std::mutex g_envMutex;

bool ValidName(LPCWSTR name) { return name && *name && !std::wcschr(name, L'='); }

}  // namespace

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
  if (!ValidName(name)) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  const std::string key = vorlane::win::ToUtf8(name);
  std::wstring value;
  {
    std::lock_guard<std::mutex> lock(g_envMutex);
    const char* raw = std::getenv(key.c_str());
    if (!raw) {
      SetLastError(ERROR_ENVVAR_NOT_FOUND);
      return 0;
    }
    // Copied while the lock is held, because a later setenv or unsetenv may invalidate the pointer
    // getenv returned.
    value = vorlane::win::FromUtf8(raw);
  }
  // An empty value also returns 0, so the last error is what tells it from a missing variable.
  if (value.empty()) SetLastError(ERROR_SUCCESS);
  return vorlane::win::detail::CopyOrRequired(value, buffer, size);
}

BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value) {
  if (!ValidName(name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string key = vorlane::win::ToUtf8(name);
  std::lock_guard<std::mutex> lock(g_envMutex);
  // An empty value sets an empty variable; only null removes it, and removing a missing one
  // succeeds.
  const int result = value ? ::setenv(key.c_str(), vorlane::win::ToUtf8(value).c_str(), 1) : ::unsetenv(key.c_str());
  if (result != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return TRUE;
}
