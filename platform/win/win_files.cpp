#include "win_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cwchar>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "on_string.h"
#include "win_error.h"
#include "win_folders.h"
#include "win_internal.h"
#include "win_text.h"

namespace {

// ---- handles ----

struct KernelObject {
  virtual ~KernelObject() = default;
};

struct FileObject : KernelObject {
  int fd = -1;
  ~FileObject() override {
    if (fd >= 0) ::close(fd);
  }
};

struct FindObject : KernelObject {
  std::vector<WIN32_FIND_DATAW> entries;
  std::size_t next = 0;
};

// Every open handle, so that a stale or foreign handle is refused instead of
// being dereferenced.
std::mutex g_handleMutex;
std::unordered_map<const void*, std::unique_ptr<KernelObject>>& Handles() {
  static auto* handles = new std::unordered_map<const void*, std::unique_ptr<KernelObject>>();
  return *handles;
}

HANDLE Register(std::unique_ptr<KernelObject> object) {
  std::lock_guard<std::mutex> lock(g_handleMutex);
  HANDLE handle = object.get();
  Handles().emplace(handle, std::move(object));
  return handle;
}

// The object behind a handle of the wanted kind, or null (ERROR_INVALID_HANDLE).
// Handles are used by one thread at a time, as on Win32.
template <class T>
T* Lookup(HANDLE handle) {
  std::lock_guard<std::mutex> lock(g_handleMutex);
  const auto found = Handles().find(handle);
  T* object = found == Handles().end() ? nullptr : dynamic_cast<T*>(found->second.get());
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

template <class T>
BOOL Close(HANDLE handle) {
  std::unique_ptr<KernelObject> object;
  {
    std::lock_guard<std::mutex> lock(g_handleMutex);
    const auto found = Handles().find(handle);
    if (found != Handles().end() && dynamic_cast<T*>(found->second.get())) {
      object = std::move(found->second);
      Handles().erase(found);
    }
  }
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

bool IsFolder(const std::string& native) {
  struct stat info {};
  return ::stat(native.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The parent of a native path exists as a folder ("" counts as the current one).
bool ParentExists(const std::string& native) {
  const std::size_t slash = native.rfind('/');
  if (slash == std::string::npos) return true;
  return IsFolder(slash == 0 ? std::string("/") : native.substr(0, slash));
}

void SetOpenError(int error, const std::string& native) {
  if (error == ENOENT && !ParentExists(native))
    SetLastError(ERROR_PATH_NOT_FOUND);
  else if (error == EEXIST)
    SetLastError(ERROR_FILE_EXISTS);
  else
    vorlane::win::detail::SetLastErrorFromErrno(error);
}

// ---- folder listings ----

// '*' and '?' over already case-folded texts.
bool Matches(const wchar_t* pattern, const wchar_t* name) {
  const wchar_t* star = nullptr;
  const wchar_t* resume = nullptr;
  while (*name) {
    if (*pattern == L'*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == L'?' || *pattern == *name) {
      ++pattern;
      ++name;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == L'*') ++pattern;
  return *pattern == 0;
}

FILETIME FileTimeOf(const struct timespec& time) {
  // 100 ns ticks between 1601-01-01 and 1970-01-01.
  constexpr long long kEpochDifference = 116444736000000000LL;
  const long long ticks = kEpochDifference + static_cast<long long>(time.tv_sec) * 10000000LL + time.tv_nsec / 100;
  const auto value = static_cast<unsigned long long>(ticks < 0 ? 0 : ticks);
  return FILETIME{static_cast<DWORD>(value & 0xFFFFFFFFu), static_cast<DWORD>(value >> 32)};
}

bool FillEntry(const std::string& folder, const std::wstring& name, WIN32_FIND_DATAW& data) {
  if (name.size() >= MAX_PATH) return false;  // no room in cFileName
  struct stat info {};
  if (::stat((folder + "/" + vorlane::win::ToUtf8(name)).c_str(), &info) != 0) return false;
  data = WIN32_FIND_DATAW{};
  data.dwFileAttributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY
                                                 : ((info.st_mode & S_IWUSR) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY);
  data.ftCreationTime = data.ftLastWriteTime = FileTimeOf(info.st_mtim);
  data.ftLastAccessTime = FileTimeOf(info.st_atim);
  if (!S_ISDIR(info.st_mode)) {
    const auto size = static_cast<unsigned long long>(info.st_size);
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  }
  name.copy(data.cFileName, name.size());
  data.cFileName[name.size()] = L'\0';
  return true;
}

}  // namespace

// ---- file handles ----

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD /*shareMode*/, LPSECURITY_ATTRIBUTES /*security*/,
                   DWORD disposition, DWORD /*flags*/, HANDLE /*templateFile*/) {
  const std::string native = vorlane::win::detail::NativePath(path);
  const bool read = access & GENERIC_READ;
  const bool write = access & GENERIC_WRITE;
  if (native.empty() || (!read && !write) || disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING ||
      (disposition == TRUNCATE_EXISTING && !write)) {
    SetLastError(native.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  if (IsFolder(native)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  int flags = O_CLOEXEC | (read && write ? O_RDWR : (write ? O_WRONLY : O_RDONLY));
  switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: break;
  }
  const int fd = ::open(native.c_str(), flags, 0666);
  if (fd < 0) {
    SetOpenError(errno, native);
    return INVALID_HANDLE_VALUE;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  auto file = std::make_unique<FileObject>();
  file->fd = fd;
  SetLastError(ERROR_SUCCESS);
  return Register(std::move(file));
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD size, DWORD* read, LPOVERLAPPED overlapped) {
  if (read) *read = 0;
  FileObject* object = Lookup<FileObject>(file);
  if (!object) return FALSE;
  if (overlapped || (!buffer && size > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ssize_t n;
  do n = ::read(object->fd, buffer, size);
  while (n < 0 && errno == EINTR);
  if (n < 0) {
    vorlane::win::detail::SetLastErrorFromErrno(errno);
    return FALSE;
  }
  if (read) *read = static_cast<DWORD>(n);
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD size, DWORD* written, LPOVERLAPPED overlapped) {
  if (written) *written = 0;
  FileObject* object = Lookup<FileObject>(file);
  if (!object) return FALSE;
  if (overlapped || (!buffer && size > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Win32 writes everything or fails.
  const char* bytes = static_cast<const char*>(buffer);
  DWORD done = 0;
  while (done < size) {
    const ssize_t n = ::write(object->fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      vorlane::win::detail::SetLastErrorFromErrno(n < 0 ? errno : ENOSPC);
      if (written) *written = done;
      return FALSE;
    }
    done += static_cast<DWORD>(n);
  }
  if (written) *written = done;
  return TRUE;
}

BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size) {
  FileObject* object = Lookup<FileObject>(file);
  if (!object) return FALSE;
  struct stat info {};
  if (!size || ::fstat(object->fd, &info) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  size->QuadPart = static_cast<LONGLONG>(info.st_size);
  return TRUE;
}

BOOL CloseHandle(HANDLE handle) { return Close<FileObject>(handle); }

// ---- copying ----

BOOL CopyFileW(LPCWSTR existingPath, LPCWSTR newPath, BOOL failIfExists) {
  const std::string target = vorlane::win::detail::NativePath(newPath);
  if (IsFolder(target)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  HANDLE source = CreateFileW(existingPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (source == INVALID_HANDLE_VALUE) return FALSE;
  HANDLE destination =
      CreateFileW(newPath, GENERIC_WRITE, 0, nullptr, failIfExists ? CREATE_NEW : CREATE_ALWAYS, 0, nullptr);
  if (destination == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    CloseHandle(source);
    SetLastError(error);
    return FALSE;
  }
  std::vector<char> chunk(64 * 1024);
  BOOL ok = TRUE;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(source, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) {
      ok = FALSE;
      break;
    }
    if (got == 0) break;
    if (!WriteFile(destination, chunk.data(), got, nullptr, nullptr)) {
      ok = FALSE;
      break;
    }
  }
  const DWORD error = GetLastError();
  CloseHandle(destination);
  CloseHandle(source);
  if (!ok) {
    SetLastError(error);
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// ---- full paths ----

DWORD GetFullPathNameW(LPCWSTR path, DWORD size, LPWSTR buffer, LPWSTR* filePart) {
  if (filePart) *filePart = nullptr;
  if (!path || !*path) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  std::wstring input(path);
  if (!IsSeparator(input.front())) {
    std::vector<wchar_t> current(MAX_PATH);
    DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data());
    if (n >= current.size()) {
      current.resize(n);
      n = GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data());
    }
    if (n == 0 || n >= current.size()) return 0;
    input = std::wstring(current.data(), n) + L"/" + input;
  }
  const bool trailingSeparator = IsSeparator(input.back());
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  while (start < input.size()) {
    std::size_t stop = start;
    while (stop < input.size() && !IsSeparator(input[stop])) ++stop;
    const std::wstring part = input.substr(start, stop - start);
    if (part == L"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != L".") {
      parts.push_back(part);
    }
    start = stop + 1;
  }
  std::wstring result;
  for (const std::wstring& part : parts) result += L"/" + part;
  if (result.empty() || trailingSeparator) result += L"/";
  const DWORD length = vorlane::win::detail::CopyOrRequired(result, buffer, size);
  if (length == result.size() && filePart && !parts.empty() && !trailingSeparator)
    *filePart = buffer + (result.size() - parts.back().size());
  return length;
}

// ---- folder listings ----

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
  if (!pattern || !*pattern || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const std::wstring text(pattern);
  std::size_t slash = text.size();
  while (slash > 0 && !IsSeparator(text[slash - 1])) --slash;
  std::wstring folder = text.substr(0, slash);
  ON_wString namePattern(text.substr(slash));
  if (namePattern.IsEmpty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  namePattern.MakeLower();
  while (folder.size() > 1 && IsSeparator(folder.back())) folder.pop_back();
  const std::string native = folder.empty() ? std::string(".") : vorlane::win::detail::NativePath(folder.c_str());

  DIR* dir = ::opendir(native.c_str());
  if (!dir) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::vector<std::pair<ON_wString, WIN32_FIND_DATAW>> found;
  while (const struct dirent* entry = ::readdir(dir)) {
    const std::wstring name = vorlane::win::FromUtf8(entry->d_name);
    ON_wString folded(name);
    folded.MakeLower();
    WIN32_FIND_DATAW item;
    if (Matches(namePattern.Array(), folded.Array()) && FillEntry(native, name, item)) found.emplace_back(folded, item);
  }
  ::closedir(dir);
  if (found.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    const int folded = a.first.Compare(b.first.Array());
    return folded != 0 ? folded < 0 : std::wcscmp(a.second.cFileName, b.second.cFileName) < 0;
  });
  auto find = std::make_unique<FindObject>();
  for (auto& entry : found) find->entries.push_back(entry.second);
  *data = find->entries[0];
  find->next = 1;
  SetLastError(ERROR_SUCCESS);
  return Register(std::move(find));
}

BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data) {
  FindObject* object = Lookup<FindObject>(find);
  if (!object) return FALSE;
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (object->next >= object->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *data = object->entries[object->next++];
  return TRUE;
}

BOOL FindClose(HANDLE find) { return Close<FindObject>(find); }
