/*
 * Keeps the process-wide table of open handles and translates paths, errno values and string
 * results into Win32 form. A handle is the address of its KernelObject, which the table owns from
 * RegisterHandle until the entry is erased; the table is only touched with HandleMutex held.
 */
#include "win_internal.h"

#include <cerrno>

#include "win_error.h"
#include "on_string.h"
#include "win_text.h"

namespace vorlane::win::detail {

std::mutex& HandleMutex() {
  // Never deleted, so code running during static destruction can still lock it.
  static auto* mutex = new std::mutex();
  return *mutex;
}

std::unordered_map<const void*, std::unique_ptr<KernelObject>>& HandleTable() {
  static auto* handles = new std::unordered_map<const void*, std::unique_ptr<KernelObject>>();
  return *handles;
}

HANDLE RegisterHandle(std::unique_ptr<KernelObject> object) {
  std::lock_guard<std::mutex> lock(HandleMutex());
  // Read before the move below, which leaves `object` null.
  HANDLE handle = object.get();
  HandleTable().emplace(handle, std::move(object));
  return handle;
}

void SetLastErrorInvalidHandle() { SetLastError(ERROR_INVALID_HANDLE); }

std::string NativePath(LPCWSTR path) {
  if (!path) return {};
  std::string native = ON_WideToFileName(path);
  // Safe bytewise after conversion: no byte of a multibyte UTF-8 character equals '\\'.
  for (char& c : native)
    if (c == '\\') c = '/';
  return native;
}

void SetLastErrorFromErrno(int errnoValue) {
  switch (errnoValue) {
    case ENOENT:
      SetLastError(ERROR_FILE_NOT_FOUND);
      break;
    case ENOTDIR:
      SetLastError(ERROR_PATH_NOT_FOUND);
      break;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      SetLastError(ERROR_ACCESS_DENIED);
      break;
    case EEXIST:
      SetLastError(ERROR_ALREADY_EXISTS);
      break;
    case ENOTEMPTY:
      SetLastError(ERROR_DIR_NOT_EMPTY);
      break;
    case ENAMETOOLONG:
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      break;
    case ENOSPC:
    case EDQUOT:
      SetLastError(ERROR_DISK_FULL);
      break;
    case ENOMEM:
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      break;
    case EFBIG:
      SetLastError(ERROR_FILE_TOO_LARGE);
      break;
    // Any unlisted errno, 0 included, still sets an error.
    default:
      SetLastError(ERROR_GEN_FAILURE);
      break;
  }
}

DWORD CopyOrRequired(std::wstring_view value, LPWSTR buffer, DWORD size) {
  // "abc" needs size 4: size 3 returns 4, size 4 copies and returns 3.
  if (!buffer || value.size() >= size) return static_cast<DWORD>(value.size() + 1);
  value.copy(buffer, value.size());
  buffer[value.size()] = L'\0';
  return static_cast<DWORD>(value.size());
}

}  // namespace vorlane::win::detail
