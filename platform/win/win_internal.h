#pragma once
// Helpers shared by the sources of platform_win; not part of its API.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "win_types.h"

namespace vorlane::win::detail {

// True while RunDueTimers is running callbacks.
bool InTimerDispatch();

// A wide path as the system takes it: UTF-8, with '\\' turned into '/'
// (backslash is a path separator throughout this stand-in, as on Windows).
std::string NativePath(LPCWSTR path);

// ERROR_INVALID_HANDLE as the last error.
void SetLastErrorInvalidHandle();

// Sets the last error from an errno value of a failed file operation.
void SetLastErrorFromErrno(int errnoValue);

// Win32's "required size" buffer rule: when `value` and its terminator fit in
// `size` characters, copies them and returns the length without the
// terminator; otherwise leaves the buffer untouched and returns the size
// needed, terminator included.
DWORD CopyOrRequired(std::wstring_view value, LPWSTR buffer, DWORD size);

// Flushes a folder to disk (what makes a rename in it survive a power cut),
// now or soon on the folder-flush thread; a folder that cannot be opened is
// left as it is.
void FlushFolderNow(const std::string& folder);
void FlushFolderInBackground(const std::string& folder);

// ---- kernel handles ----
// Every open handle (files, folder listings, processes), so that a stale or
// foreign handle is refused instead of being dereferenced, and CloseHandle
// closes any of them.
struct KernelObject {
  virtual ~KernelObject() = default;
};

std::mutex& HandleMutex();
std::unordered_map<const void*, std::unique_ptr<KernelObject>>& HandleTable();
HANDLE RegisterHandle(std::unique_ptr<KernelObject> object);

// The object behind a handle of the wanted kind, or null (ERROR_INVALID_HANDLE).
// Handles are used by one thread at a time, as on Win32.
template <class T>
T* LookupHandle(HANDLE handle) {
  std::lock_guard<std::mutex> lock(HandleMutex());
  const auto found = HandleTable().find(handle);
  T* object = found == HandleTable().end() ? nullptr : dynamic_cast<T*>(found->second.get());
  if (!object) SetLastErrorInvalidHandle();
  return object;
}

template <class T>
bool HandleIsKind(HANDLE handle) {
  std::lock_guard<std::mutex> lock(HandleMutex());
  const auto found = HandleTable().find(handle);
  return found != HandleTable().end() && dynamic_cast<T*>(found->second.get());
}

// Removes and destroys the object when it is of the wanted kind.
template <class T>
BOOL CloseHandleOf(HANDLE handle) {
  std::unique_ptr<KernelObject> object;
  {
    std::lock_guard<std::mutex> lock(HandleMutex());
    const auto found = HandleTable().find(handle);
    if (found != HandleTable().end() && dynamic_cast<T*>(found->second.get())) {
      object = std::move(found->second);
      HandleTable().erase(found);
    }
  }
  if (!object) {
    SetLastErrorInvalidHandle();
    return FALSE;
  }
  return TRUE;
}

}  // namespace vorlane::win::detail
