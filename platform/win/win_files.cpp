#include "win_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <cstring>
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
#include "win_system.h"
#include "win_text.h"

namespace {

// ---- handles ----

using vorlane::win::detail::KernelObject;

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

HANDLE Register(std::unique_ptr<KernelObject> object) { return vorlane::win::detail::RegisterHandle(std::move(object)); }

template <class T>
T* Lookup(HANDLE handle) {
  return vorlane::win::detail::LookupHandle<T>(handle);
}

template <class T>
BOOL Close(HANDLE handle) {
  return vorlane::win::detail::CloseHandleOf<T>(handle);
}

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

namespace {

// The owner-only descriptor's bytes: a tag CreateFileW recognises.
constexpr char kOwnerOnlyDescriptor[] = "vorlane:D:P(A;;FA;;;OW)";

bool IsOwnerOnly(const LPSECURITY_ATTRIBUTES security) {
  return security && security->lpSecurityDescriptor &&
         std::memcmp(security->lpSecurityDescriptor, kOwnerOnlyDescriptor, sizeof kOwnerOnlyDescriptor) == 0;
}

}  // namespace

BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR text, DWORD revision,
                                                          PSECURITY_DESCRIPTOR* descriptor, ULONG* size) {
  if (descriptor) *descriptor = nullptr;
  if (!text || !descriptor || revision != SDDL_REVISION_1 || std::wcscmp(text, L"D:P(A;;FA;;;OW)") != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  void* memory = LocalAlloc(0, sizeof kOwnerOnlyDescriptor);
  if (!memory) return FALSE;
  std::memcpy(memory, kOwnerOnlyDescriptor, sizeof kOwnerOnlyDescriptor);
  *descriptor = memory;
  if (size) *size = sizeof kOwnerOnlyDescriptor;
  return TRUE;
}

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD /*shareMode*/, LPSECURITY_ATTRIBUTES security,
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
  const int fd = ::open(native.c_str(), flags | O_NONBLOCK | O_NOCTTY, IsOwnerOnly(security) ? 0600 : 0666);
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

// Files, processes and their threads; a folder listing is closed with FindClose.
BOOL CloseHandle(HANDLE handle) {
  if (vorlane::win::detail::HandleIsKind<FindObject>(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return Close<KernelObject>(handle);
}

// ---- moving ----

BOOL MoveFileExW(LPCWSTR existingPath, LPCWSTR newPath, DWORD flags) {
  if (!existingPath || !newPath) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string source = vorlane::win::detail::NativePath(existingPath);
  const std::string target = vorlane::win::detail::NativePath(newPath);
  const bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
  const int moved = replace ? ::rename(source.c_str(), target.c_str())
                            : ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
  if (moved == 0) {
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  const int error = errno;
  if (error == EEXIST) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (error != EXDEV) {
    vorlane::win::detail::SetLastErrorFromErrno(error);
    return FALSE;
  }
  if (!(flags & MOVEFILE_COPY_ALLOWED)) {
    SetLastError(ERROR_NOT_SAME_DEVICE);
    return FALSE;
  }
  if (!CopyFileW(existingPath, newPath, replace ? FALSE : TRUE)) return FALSE;
  return DeleteFileW(existingPath);
}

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
  if (!vorlane::win::IsPathSeparator(input.front())) {
    std::vector<wchar_t> current(MAX_PATH);
    DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data());
    if (n >= current.size()) {
      current.resize(n);
      n = GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data());
    }
    if (n == 0 || n >= current.size()) return 0;
    input = std::wstring(current.data(), n) + L"/" + input;
  }
  const bool trailingSeparator = vorlane::win::IsPathSeparator(input.back());
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  while (start < input.size()) {
    std::size_t stop = start;
    while (stop < input.size() && !vorlane::win::IsPathSeparator(input[stop])) ++stop;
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
  while (slash > 0 && !vorlane::win::IsPathSeparator(text[slash - 1])) --slash;
  std::wstring folder = text.substr(0, slash);
  ON_wString namePattern(text.substr(slash));
  if (namePattern.IsEmpty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  namePattern.MakeLower();
  while (folder.size() > 1 && vorlane::win::IsPathSeparator(folder.back())) folder.pop_back();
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

// A temporary's name: ".~", eight unpredictable letters or digits, "." and
// the id of the process that writes it, so that a later save can tell the
// temporaries of processes that are gone (killed while they wrote) from those
// still being written.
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
  return name + "." + std::to_string(::getpid());
}

// The writer's process id of a name TemporaryName made, else 0.
pid_t TemporaryWriter(const char* name) {
  if (name[0] != '.' || name[1] != '~') return 0;
  for (int i = 2; i < 10; ++i)
    if (!((name[i] >= 'a' && name[i] <= 'z') || (name[i] >= '0' && name[i] <= '9'))) return 0;
  if (name[10] != '.' || name[11] < '1' || name[11] > '9') return 0;
  long long pid = 0;
  for (const char* c = name + 11; *c; ++c) {
    if (*c < '0' || *c > '9' || pid > INT_MAX / 10) return 0;
    pid = pid * 10 + (*c - '0');
  }
  return pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
}

// Removes what saves killed while they wrote left in the folder: files of this
// user named as TemporaryName names them, whose writer is gone.
void RemoveStaleTemporaries(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const int dirFd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t writer = TemporaryWriter(entry->d_name);
    if (writer <= 0 || ::kill(writer, 0) == 0 || errno != ESRCH) continue;
    struct stat info {};
    if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
        info.st_uid == ::geteuid())
      ::unlinkat(dirFd, entry->d_name, 0);
  }
  ::closedir(dir);
}

// Gives the unnamed file fd a temporary name in the folder; 0 or an errno value.
int LinkUnnamedFile(int fd, const std::string& folder, std::string& temporary) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 16; ++attempt) {
    temporary = folder + "/" + TemporaryName();
    // Without the right to link by descriptor, through its /proc name.
    if (::linkat(fd, "", AT_FDCWD, temporary.c_str(), AT_EMPTY_PATH) == 0 ||
        ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0)
      return 0;
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

// Creates a temporary file in the folder, with the old file's owner and
// permission bits when there is one, and opens it for writing. An unnamed
// one (O_TMPFILE) has no name until LinkUnnamedFile gives it one; a named one
// is created exclusively under a name TemporaryName made, never through a
// link planted there. Returns 0 or an errno value; on failure nothing is left.
int CreateTemporary(const std::string& folder, const struct stat* old, bool unnamed, int& fd,
                    std::string& temporary) {
  fd = -1;
  temporary.clear();
  if (unnamed) {
    fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
  } else {
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
      temporary = folder + "/" + TemporaryName();
      fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
      if (fd < 0 && errno != EEXIST) return errno;
    }
    if (fd < 0) return EEXIST;
  }
  if (old) {
    // Owner first: changing it may clear set-id bits, which the mode then restores.
    // Where the process may not give the file away, the replacement stays its
    // user's, as any file it creates would.
    const bool sameOwner = old->st_uid == ::geteuid() && old->st_gid == ::getegid();
    if (!sameOwner && ::fchown(fd, old->st_uid, old->st_gid) != 0) errno = 0;
    if (::fchmod(fd, old->st_mode & 07777) != 0) {
      const int error = errno;
      ::close(fd);
      if (!unnamed) ::unlink(temporary.c_str());
      fd = -1;
      return error;
    }
  }
  return 0;
}

// Writes the bytes to a new temporary file in the folder, flushed to disk.
// Where the system allows it the file has no name while it is written, and
// gets one only once it is complete: a process killed meanwhile leaves
// nothing behind. Elsewhere it is a named one, which a later save removes if
// this process is killed before it renames it.
int WriteTemporary(const std::string& folder, const struct stat* old, const void* data, std::size_t size,
                   std::string& temporary) {
  for (const bool unnamed : {true, false}) {
    int fd = -1;
    int error = CreateTemporary(folder, old, unnamed, fd, temporary);
    if (error && unnamed) continue;
    if (error) return error;
    if (!WriteAll(fd, static_cast<const char*>(data), size)) error = errno;
    if (!error && ::fsync(fd) != 0) error = errno;
    bool named = !unnamed, linkFailed = false;
    if (!error && unnamed) {
      linkFailed = (error = LinkUnnamedFile(fd, folder, temporary)) != 0;
      named = !linkFailed;
    }
    if (::close(fd) != 0 && !error) error = errno;
    if (error && named) ::unlink(temporary.c_str());
    // A system that cannot name the file it wrote gets a named one instead.
    if (linkFailed) continue;
    return error;
  }
  return EIO;
}

// The file a replacement of nativePath replaces (a link resolved), its
// folder and what is there now.
struct ReplacementStart {
  std::string target;
  std::string folder;
  struct stat old {};
  bool exists = false;
  const struct stat* Old() const { return exists ? &old : nullptr; }
};

// Checks the target (folders, other kinds and read-only files are refused)
// and removes the temporaries killed writers left in its folder; 0 or an
// errno value.
int StartReplacement(const std::string& nativePath, ReplacementStart& start) {
  if (nativePath.empty()) return EINVAL;
  start.target = nativePath;
  struct stat linkInfo {};
  if (::lstat(start.target.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
    if (char* resolved = ::realpath(start.target.c_str(), nullptr)) {
      start.target = resolved;
      std::free(resolved);
    }
  }
  start.exists = ::stat(start.target.c_str(), &start.old) == 0;
  if (!start.exists && errno != ENOENT) return errno;
  if (start.exists) {
    if (S_ISDIR(start.old.st_mode)) return EISDIR;
    if (!S_ISREG(start.old.st_mode)) return EINVAL;
    // The read-only attribute is the owner's write bit; the check holds for root too.
    if (!(start.old.st_mode & S_IWUSR) || ::access(start.target.c_str(), W_OK) != 0) return EACCES;
  }
  start.folder = FolderOf(start.target);
  RemoveStaleTemporaries(start.folder);
  return 0;
}

// Renames the complete temporary over the target and flushes the folder.
int RenameIntoPlace(const std::string& temporary, const std::string& target,
                    FolderFlush flush = FolderFlush::BeforeReturn) {
  if (::rename(temporary.c_str(), target.c_str()) != 0) return errno;
  // The rename lasts only once the folder is on disk too.
  if (flush == FolderFlush::InBackground)
    detail::FlushFolderInBackground(FolderOf(target));
  else
    detail::FlushFolderNow(FolderOf(target));
  return 0;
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
  ReplacementStart start;
  if (const int error = StartReplacement(nativePath, start)) return error;
  // Another writer opens it by its path, so this temporary has a name from the start.
  int fd = -1;
  std::string temporary;
  if (const int error = CreateTemporary(start.folder, start.Old(), false, fd, temporary)) return error;
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return error;
  }
  out.target = start.target;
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
  return error ? error : RenameIntoPlace(replacement.temporary, replacement.target);
}

int ReplaceFileBytes(const std::string& nativePath, const void* data, std::size_t size, FolderFlush flush) {
  if (!data && size > 0) return EINVAL;
  ReplacementStart start;
  if (const int error = StartReplacement(nativePath, start)) return error;
  std::string temporary;
  if (const int error = WriteTemporary(start.folder, start.Old(), data, size, temporary)) return error;
  const int error = RenameIntoPlace(temporary, start.target, flush);
  if (error) ::unlink(temporary.c_str());
  return error;
}

namespace {

// The existing file or folder `fd` opened (without following a link) must be
// of the given kind and the caller's own; its access for group and others is
// then taken away. Closes fd; sets the last error.
BOOL KeepOpenedToOwner(int fd, mode_t kind) {
  struct stat st {};
  int error = 0;
  if (::fstat(fd, &st) != 0)
    error = errno;
  else if ((st.st_mode & S_IFMT) != kind || st.st_uid != ::geteuid())
    error = EACCES;
  else if ((st.st_mode & 077) != 0 && ::fchmod(fd, st.st_mode & 07700) != 0)
    error = errno;
  ::close(fd);
  if (error) {
    detail::SetLastErrorFromErrno(error);
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace

BOOL RestrictFileToOwner(LPCWSTR path) {
  const std::string native = path && *path ? detail::NativePath(path) : std::string();
  if (native.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd >= 0) {
    ::close(fd);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  if (errno != EEXIST) {
    detail::SetLastErrorFromErrno(errno);
    return FALSE;
  }
  fd = ::open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    detail::SetLastErrorFromErrno(errno == ELOOP ? EACCES : errno);
    return FALSE;
  }
  return KeepOpenedToOwner(fd, S_IFREG);
}

BOOL RestrictFolderToOwner(LPCWSTR path) {
  const std::string native = path && *path ? detail::NativePath(path) : std::string();
  if (native.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (::mkdir(native.c_str(), 0700) == 0) {
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  if (errno != EEXIST) {
    detail::SetLastErrorFromErrno(errno);
    return FALSE;
  }
  // Opened without following a link, so the checks and the change apply to
  // the same folder even when the name is swapped meanwhile.
  const int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    detail::SetLastErrorFromErrno(errno == ELOOP || errno == ENOTDIR ? EACCES : errno);
    return FALSE;
  }
  return KeepOpenedToOwner(fd, S_IFDIR);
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

PathKind GetPathKind(LPCWSTR path, std::uint64_t* size, bool* ownedByUser, bool followLinks) {
  if (size) *size = 0;
  if (ownedByUser) *ownedByUser = false;
  const std::string native = path ? detail::NativePath(path) : std::string();
  struct stat st {};
  if (native.empty() || (followLinks ? ::stat(native.c_str(), &st) : ::lstat(native.c_str(), &st)) != 0)
    return PathKind::Missing;
  if (ownedByUser) *ownedByUser = st.st_uid == ::geteuid();
  if (S_ISLNK(st.st_mode)) return PathKind::Link;
  if (S_ISDIR(st.st_mode)) return PathKind::Directory;
  if (!S_ISREG(st.st_mode)) return PathKind::Other;
  if (size) *size = static_cast<std::uint64_t>(st.st_size);
  return PathKind::Regular;
}

}  // namespace vorlane::win

std::string vorlane::win::ToNativePath(LPCWSTR path) { return vorlane::win::detail::NativePath(path); }
