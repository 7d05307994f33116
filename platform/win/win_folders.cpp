/*
 * Answers Win32 folder, attribute and path-string calls with POSIX calls and the process
 * environment. The special-folder lookups build a wide string from environment variables, with the
 * password database as the last resort for the home folder, and copy it into the caller's buffer.
 * The calls that create, remove or query something turn the path into its native form, make one
 * system call and translate errno into the last error. Appending to a path, cutting it and finding
 * its last name work on the characters alone. Nothing is cached, so a changed variable shows at
 * the next call.
 */
#include "win_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cwchar>
#include <string>
#include <vector>

#include "win_env.h"
#include "win_error.h"
#include "win_files.h"
#include "win_internal.h"
#include "win_text.h"

namespace {

// Empty when unset.
std::wstring Environment(LPCWSTR name) {
  // The last error is put back at the end, so probing an unset variable leaves no trace for the
  // caller.
  const DWORD errorBefore = GetLastError();
  std::wstring value;
  for (DWORD size = 256;;) {
    value.assign(size, L'\0');
    const DWORD n = GetEnvironmentVariableW(name, value.data(), size);
    if (n < size) {
      value.resize(n);
      break;
    }
    // Here n is the size needed with the terminator: a value of 300 characters gives 301, and the
    // second round returns 300, which is below 301 and ends the loop.
    size = n;  // another thread may have grown it: try again
  }
  SetLastError(errorBefore);
  return value;
}

std::wstring HomeFolder() {
  std::wstring home = Environment(L"HOME");
  if (!home.empty()) return home;
  std::vector<char> scratch(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  // A user without an entry gives 0 with a null found, so both are tested. pw_dir points into
  // scratch and must be converted before that buffer goes.
  if (::getpwuid_r(::getuid(), &entry, scratch.data(), scratch.size(), &found) == 0 && found && found->pw_dir)
    return vorlane::win::FromUtf8(found->pw_dir);
  return {};
}

// "/home/u//" becomes "/home/u"; a lone "/" stays, because the last remaining character is not
// removed.
std::wstring WithoutTrailingSeparators(std::wstring path) {
  while (path.size() > 1 && vorlane::win::IsPathSeparator(path.back())) path.pop_back();
  return path;
}

// Creates the folder and its missing parents with that mode (less the umask).
bool CreateFolders(const std::string& path, mode_t mode) {
  // "/a/b" makes "/a" at i = 2 and "/a/b" at i = 4. Starting at 1 keeps the leading '/' from
  // producing an empty prefix.
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    const std::string prefix = path.substr(0, i);
    if (::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  // mkdir reports EEXIST for a plain file too, so this check is what confirms a folder.
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path) {
  if (!path) return E_INVALIDARG;
  // Cleared first, so every later failure leaves an empty string.
  path[0] = L'\0';
  std::wstring result;
  // The flag bits are masked off before comparing: 0x801a, which is CSIDL_APPDATA with
  // CSIDL_FLAG_CREATE, selects 0x001a.
  switch (folder & ~CSIDL_FLAG_MASK) {
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA: {
      result = Environment(L"XDG_CONFIG_HOME");
      // Relative values are invalid by the XDG rules and ignored.
      if (result.empty() || result[0] != L'/') {
        result = HomeFolder();
        if (result.empty()) return E_FAIL;
        result = WithoutTrailingSeparators(result) + L"/.config";
      }
      break;
    }
    case CSIDL_PROFILE:
      result = HomeFolder();
      break;
    default:
      return E_INVALIDARG;
  }
  result = WithoutTrailingSeparators(result);
  // A length of MAX_PATH is already too long, as the terminator needs the last place.
  if (result.empty() || result.size() >= MAX_PATH) return E_FAIL;
  // The base-directory convention makes missing configuration folders 0700.
  const bool userData = (folder & ~CSIDL_FLAG_MASK) != CSIDL_PROFILE;
  if ((folder & CSIDL_FLAG_CREATE) && !CreateFolders(vorlane::win::ToUtf8(result), userData ? 0700 : 0777))
    return E_FAIL;
  result.copy(path, result.size());
  path[result.size()] = L'\0';
  return S_OK;
}

DWORD GetTempPathW(DWORD size, LPWSTR buffer) {
  std::wstring folder = Environment(L"TMPDIR");
  if (folder.empty()) folder = L"/tmp";
  if (!vorlane::win::IsPathSeparator(folder.back())) folder += L'/';
  return vorlane::win::detail::CopyOrRequired(folder, buffer, size);
}

DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
  std::vector<char> native(4096);
  while (!::getcwd(native.data(), native.size())) {
    // ERANGE means the buffer was too small. It doubles from 4096 bytes to at most 1 MiB; any
    // other error ends the call at once.
    if (errno != ERANGE || native.size() >= (std::size_t{1} << 20)) {
      vorlane::win::detail::SetLastErrorFromErrno(errno);
      return 0;
    }
    native.resize(native.size() * 2);
  }
  return vorlane::win::detail::CopyOrRequired(vorlane::win::FromUtf8(native.data()), buffer, size);
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security) {
  const std::string native = vorlane::win::detail::NativePath(path);
  if (native.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (::mkdir(native.c_str(), 0777) != 0) {
    // For mkdir, ENOENT means a missing parent, hence the path error and not the file error.
    if (errno == ENOENT)
      SetLastError(ERROR_PATH_NOT_FOUND);
    else
      vorlane::win::detail::SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR path) {
  const std::string native = vorlane::win::detail::NativePath(path);
  if (native.empty() || ::rmdir(native.c_str()) != 0) {
    // With an empty path no system call ran and errno would be stale, so ENOENT is reported.
    vorlane::win::detail::SetLastErrorFromErrno(native.empty() ? ENOENT : errno);
    return FALSE;
  }
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR path) {
  const std::string native = vorlane::win::detail::NativePath(path);
  struct stat info {};
  // stat follows links, so a link is described by its target and a dangling one counts as missing.
  if (native.empty() || ::stat(native.c_str(), &info) != 0) {
    vorlane::win::detail::SetLastErrorFromErrno(native.empty() ? ENOENT : errno);
    return INVALID_FILE_ATTRIBUTES;
  }
  if (S_ISDIR(info.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  return (info.st_mode & S_IWUSR) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

BOOL PathFileExistsW(LPCWSTR path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES ? TRUE : FALSE; }

BOOL DeleteFileW(LPCWSTR path) {
  const std::string native = vorlane::win::detail::NativePath(path);
  // unlink removes a link itself and leaves its target alone.
  if (native.empty() || ::unlink(native.c_str()) != 0) {
    vorlane::win::detail::SetLastErrorFromErrno(native.empty() ? ENOENT : errno);
    return FALSE;
  }
  return TRUE;
}

BOOL PathAppendW(LPWSTR path, LPCWSTR more) {
  if (!path) return FALSE;
  // Joining happens in a copy, which is what leaves path unchanged when the result is too long.
  std::wstring joined(path);
  std::wstring_view tail(more ? more : L"");
  while (!tail.empty() && vorlane::win::IsPathSeparator(tail.front())) tail.remove_prefix(1);
  if (!joined.empty() && !tail.empty() && !vorlane::win::IsPathSeparator(joined.back())) joined += L'/';
  joined += tail;
  if (joined.size() >= MAX_PATH) return FALSE;
  joined.copy(path, joined.size());
  path[joined.size()] = L'\0';
  return TRUE;
}

BOOL PathRemoveFileSpecW(LPWSTR path) {
  if (!path || !*path) return FALSE;
  const std::size_t length = std::wcslen(path);
  std::size_t separator = length;
  for (std::size_t i = length; i-- > 0;)
    if (vorlane::win::IsPathSeparator(path[i])) {
      separator = i;
      break;
    }
  if (separator == length) {
    path[0] = L'\0';
    return TRUE;
  }
  const std::size_t cut = separator == 0 ? 1 : separator;  // keep the root
  // For "/" the cut is 1 and equals the length: nothing is left to remove.
  if (cut >= length) return FALSE;
  path[cut] = L'\0';
  return TRUE;
}

LPWSTR PathFindFileNameW(LPCWSTR path) {
  if (!path) return nullptr;
  const std::size_t length = std::wcslen(path);
  LPCWSTR name = path;
  // The last character is not examined, so "/a/b/" yields "b/" and not an empty name.
  for (std::size_t i = 0; i + 1 < length; ++i)
    if (vorlane::win::IsPathSeparator(path[i])) name = path + i + 1;
  return const_cast<LPWSTR>(name);
}
