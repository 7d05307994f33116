#include "win_error.h"
#include <cwchar>
#include <string>

namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD error) { t_lastError = error; }

DWORD FormatMessageW(DWORD flags, const void*, DWORD messageId, DWORD, LPWSTR buffer, DWORD size, void*) {
  static const struct {
    DWORD id;
    const wchar_t* text;
  } kTexts[] = {
      {ERROR_SUCCESS, L"The operation completed successfully."},
      {ERROR_FILE_NOT_FOUND, L"The system cannot find the file specified."},
      {ERROR_PATH_NOT_FOUND, L"The system cannot find the path specified."},
      {ERROR_ACCESS_DENIED, L"Access is denied."},
      {ERROR_INVALID_HANDLE, L"The handle is invalid."},
      {ERROR_NOT_ENOUGH_MEMORY, L"Not enough memory resources are available to process this command."},
      {ERROR_INVALID_DATA, L"The data is invalid."},
      {ERROR_INVALID_PARAMETER, L"The parameter is incorrect."},
      {ERROR_DISK_FULL, L"There is not enough space on the disk."},
      {ERROR_INSUFFICIENT_BUFFER, L"The data area passed to a system call is too small."},
      {ERROR_MOD_NOT_FOUND, L"The specified module could not be found."},
      {ERROR_ALREADY_EXISTS, L"Cannot create a file when that file already exists."},
      {ERROR_ENVVAR_NOT_FOUND, L"The system could not find the environment option that was entered."},
  };
  if (flags & FORMAT_MESSAGE_FROM_SYSTEM)
    for (const auto& entry : kTexts)
      if (entry.id == messageId) {
        const std::wstring text = std::wstring(entry.text) + L"\r\n";
        if (!buffer || size <= text.size()) {
          SetLastError(ERROR_INSUFFICIENT_BUFFER);
          return 0;
        }
        std::wcsncpy(buffer, text.c_str(), size);
        return static_cast<DWORD>(text.size());
      }
  SetLastError(ERROR_MR_MID_NOT_FOUND);
  return 0;
}
