#include "win_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <exception>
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

// Largest file a replacing CopyFileW copies (it holds the file in memory).
constexpr std::size_t kMaxReplacingCopyBytes = std::size_t{1} << 30;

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
  // Non-blocking only while opening: a FIFO would otherwise wait for its other end.
  const int fd = ::open(native.c_str(), flags | O_NONBLOCK | O_NOCTTY, 0666);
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
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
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
  if (!failIfExists) {
    // Replacing: the whole source, then one safe replacement of the target.
    std::string bytes;
    const vorlane::win::FileReadResult read = vorlane::win::ReadRegularFile(existingPath, kMaxReplacingCopyBytes, {}, bytes);
    if (!read.Ok()) {
      if (read.status == vorlane::win::FileReadStatus::CannotOpen)
        SetOpenError(read.error, vorlane::win::detail::NativePath(existingPath));
      else if (read.status == vorlane::win::FileReadStatus::TooLarge)
        SetLastError(ERROR_FILE_TOO_LARGE);
      else if (read.status == vorlane::win::FileReadStatus::NotRegular)
        SetLastError(ERROR_ACCESS_DENIED);
      else
        vorlane::win::detail::SetLastErrorFromErrno(read.error);
      return FALSE;
    }
    return vorlane::win::ReplaceFileBytes(newPath, bytes.data(), bytes.size());
  }
  HANDLE source = CreateFileW(existingPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (source == INVALID_HANDLE_VALUE) return FALSE;
  HANDLE destination =
      CreateFileW(newPath, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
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

// ---- whole files ----

namespace vorlane::win {
namespace {

FileReadResult ReadFailure(FileReadStatus status, int error, std::string& bytes) {
  bytes.clear();
  return FileReadResult{status, error};
}

// Reads until size bytes or the end of the file; false with errno on a read error.
bool ReadUpTo(int fd, char* data, std::size_t size, std::size_t* got) {
  *got = 0;
  while (*got < size) {
    const ssize_t n = ::read(fd, data + *got, size - *got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    *got += static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A short unpredictable name: 10 characters, so that a target name near the
// folder's name limit still has a temporary beside it.
std::string TemporaryName() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[8] = {};
  std::size_t filled = 0;
  while (filled < sizeof random) {
    const ssize_t n = ::getrandom(random + filled, sizeof random - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    filled += static_cast<std::size_t>(n);
  }
  std::string name = ".~";
  for (unsigned char byte : random) name += kAlphabet[byte % 36];
  return name;
}

}  // namespace

FileReadResult ReadRegularFile(const std::string& nativePath, std::size_t maxBytes, std::string_view header,
                               std::string& bytes) {
  bytes.clear();
  if (nativePath.empty()) return ReadFailure(FileReadStatus::CannotOpen, ENOENT, bytes);
  const int fd = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return ReadFailure(FileReadStatus::CannotOpen, errno, bytes);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return ReadFailure(FileReadStatus::ReadFailed, errno, bytes);
  if (!S_ISREG(info.st_mode))
    return ReadFailure(FileReadStatus::NotRegular, S_ISDIR(info.st_mode) ? EISDIR : EINVAL, bytes);
  const auto fileSize = static_cast<std::uint64_t>(info.st_size);
  if (fileSize > maxBytes) return ReadFailure(FileReadStatus::TooLarge, EFBIG, bytes);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

  std::size_t used = 0;
  if (!header.empty()) {
    bytes.resize(header.size());
    if (!ReadUpTo(fd, bytes.data(), header.size(), &used)) return ReadFailure(FileReadStatus::ReadFailed, errno, bytes);
    if (used != header.size() || std::string_view(bytes) != header)
      return ReadFailure(FileReadStatus::WrongHeader, 0, bytes);
  }
  // The file may change while it is read: read up to one byte past the bound.
  try {
    bytes.resize(std::max<std::size_t>(used, static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, maxBytes))) + 1);
  } catch (const std::exception&) {
    return ReadFailure(FileReadStatus::ReadFailed, ENOMEM, bytes);
  }
  for (;;) {
    std::size_t got = 0;
    if (!ReadUpTo(fd, bytes.data() + used, bytes.size() - used, &got))
      return ReadFailure(FileReadStatus::ReadFailed, errno, bytes);
    used += got;
    if (used < bytes.size()) break;
    if (used > maxBytes) return ReadFailure(FileReadStatus::TooLarge, EFBIG, bytes);
    bytes.resize(std::min(bytes.size() * 2, maxBytes + 1));
  }
  bytes.resize(used);
  return FileReadResult{};
}

FileReadResult ReadRegularFile(LPCWSTR path, std::size_t maxBytes, std::string_view header, std::string& bytes) {
  return ReadRegularFile(path && *path ? detail::NativePath(path) : std::string(), maxBytes, header, bytes);
}

int PrepareFileReplacement(const std::string& nativePath, FileReplacement& out) {
  out = FileReplacement();
  if (nativePath.empty()) return EINVAL;
  std::string target = nativePath;
  struct stat linkInfo {};
  if (::lstat(target.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
    if (char* resolved = ::realpath(target.c_str(), nullptr)) {
      target = resolved;
      std::free(resolved);
    }
  }
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return errno;
  if (exists) {
    if (S_ISDIR(old.st_mode)) return EISDIR;
    if (!S_ISREG(old.st_mode)) return EINVAL;
    // The read-only attribute is the owner's write bit; the check holds for root too.
    if (!(old.st_mode & S_IWUSR) || ::access(target.c_str(), W_OK) != 0) return EACCES;
  }

  const std::string folder = FolderOf(target);
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temporary = folder + "/" + TemporaryName();
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0 && errno != EEXIST) return errno;
  }
  if (fd < 0) return EEXIST;

  int error = 0;
  if (exists) {
    // Owner first: changing it may clear set-id bits, which the mode then restores.
    // Where the process may not give the file away, the replacement stays its
    // user's, as any file it creates would.
    const bool sameOwner = old.st_uid == ::geteuid() && old.st_gid == ::getegid();
    if (!sameOwner && ::fchown(fd, old.st_uid, old.st_gid) != 0) errno = 0;
    if (::fchmod(fd, old.st_mode & 07777) != 0) error = errno;
  }
  if (::close(fd) != 0 && !error) error = errno;
  if (error) {
    ::unlink(temporary.c_str());
    return error;
  }
  out.target = target;
  out.temporary = temporary;
  return 0;
}

int CommitFileReplacement(const FileReplacement& replacement) {
  if (replacement.target.empty() || replacement.temporary.empty()) return EINVAL;
  int error = 0;
  const int fd = ::open(replacement.temporary.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno;
  if (::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && !error) error = errno;
  if (!error && ::rename(replacement.temporary.c_str(), replacement.target.c_str()) != 0) error = errno;
  if (error) return error;
  // The rename lasts only once the folder is on disk too; folders that cannot be flushed are accepted as they are.
  const int folderFd = ::open(FolderOf(replacement.target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
  return 0;
}

int ReplaceFileBytes(const std::string& nativePath, const void* data, std::size_t size) {
  if (nativePath.empty() || (!data && size > 0)) return EINVAL;
  FileReplacement replacement;
  if (const int error = PrepareFileReplacement(nativePath, replacement)) return error;
  int error = 0;
  const int fd = ::open(replacement.temporary.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) error = errno;
  if (!error && !WriteAll(fd, static_cast<const char*>(data), size)) error = errno;
  if (fd >= 0 && ::close(fd) != 0 && !error) error = errno;
  if (!error) error = CommitFileReplacement(replacement);
  if (error) ::unlink(replacement.temporary.c_str());
  return error;
}

BOOL ReplaceFileBytes(LPCWSTR path, const void* data, std::size_t size) {
  const int error = ReplaceFileBytes(path && *path ? detail::NativePath(path) : std::string(), data, size);
  if (error == 0) {
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  if (error == ENOENT || error == ENOTDIR)
    SetLastError(ERROR_PATH_NOT_FOUND);
  else if (error == EISDIR || error == EINVAL)
    SetLastError(ERROR_ACCESS_DENIED);
  else
    detail::SetLastErrorFromErrno(error);
  return FALSE;
}

PathKind GetPathKind(LPCWSTR path, std::uint64_t* size, bool* ownedByUser) {
  if (size) *size = 0;
  if (ownedByUser) *ownedByUser = false;
  const std::string native = path ? detail::NativePath(path) : std::string();
  struct stat st {};
  if (native.empty() || ::lstat(native.c_str(), &st) != 0) return PathKind::Missing;
  if (ownedByUser) *ownedByUser = st.st_uid == ::geteuid();
  if (S_ISLNK(st.st_mode)) return PathKind::Link;
  if (S_ISDIR(st.st_mode)) return PathKind::Directory;
  if (!S_ISREG(st.st_mode)) return PathKind::Other;
  if (size) *size = static_cast<std::uint64_t>(st.st_size);
  return PathKind::Regular;
}

}  // namespace vorlane::win
