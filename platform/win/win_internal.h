#pragma once
// Helpers shared by the sources of platform_win; not part of its API.
#include <string>
#include <string_view>

#include "win_types.h"

namespace vorlane::win::detail {

// True while RunDueTimers is running callbacks.
bool InTimerDispatch();

// A wide path as the system takes it: UTF-8, with '\\' turned into '/'
// (backslash is a path separator throughout this stand-in, as on Windows).
std::string NativePath(LPCWSTR path);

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

}  // namespace vorlane::win::detail
