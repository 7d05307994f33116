#pragma once
// Files: reading and writing through handles, copying, full paths and folder
// listings. Paths may use '/' or '\\'; paths this stand-in returns use '/'.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "win_types.h"

#ifndef ERROR_FILE_EXISTS
#define ERROR_FILE_EXISTS 80L
#endif
#ifndef ERROR_NO_MORE_FILES
#define ERROR_NO_MORE_FILES 18L
#endif
#ifndef ERROR_INVALID_NAME
#define ERROR_INVALID_NAME 123L
#endif

#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME;

typedef struct _WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;  // 100 ns ticks since 1601-01-01 UTC
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];  // always empty: there are no short names
} WIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;

// Only synchronous I/O exists here: pass null where an OVERLAPPED is asked for.
struct _OVERLAPPED;
typedef struct _OVERLAPPED* LPOVERLAPPED;

typedef void* PSECURITY_DESCRIPTOR;
#define SDDL_REVISION_1 1
// The one descriptor this stand-in knows: "D:P(A;;FA;;;OW)", a protected
// list that grants the file's owner full access and nobody else anything.
// Any other text fails with ERROR_INVALID_PARAMETER. Free it with LocalFree.
BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR text, DWORD revision,
                                                          PSECURITY_DESCRIPTOR* descriptor, ULONG* size);

// Opens or creates a regular file. `access` is GENERIC_READ, GENERIC_WRITE or
// both; `disposition` one of CREATE_NEW .. TRUNCATE_EXISTING with the Win32
// meanings (ERROR_FILE_EXISTS, ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND).
// Share mode, flags and template are accepted and ignored; security is
// ignored unless it carries the owner-only descriptor above, which makes a
// file the call creates private to the user (0600). CREATE_NEW never
// follows a link at the path: it fails with ERROR_FILE_EXISTS. A folder
// cannot be opened (ERROR_ACCESS_DENIED). Opening never waits: a FIFO, device
// or socket is refused (ERROR_ACCESS_DENIED) instead of blocking until a
// writer appears. INVALID_HANDLE_VALUE on failure.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
// Reads up to `size` bytes at the file position; *read is 0 at the end of the
// file. `overlapped` must be null (ERROR_INVALID_PARAMETER otherwise).
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD size, DWORD* read, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD size, DWORD* written, LPOVERLAPPED overlapped);
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
// Closes a handle of CreateFileW; ERROR_INVALID_HANDLE for anything else.
BOOL CloseHandle(HANDLE handle);

// Copies the bytes of a regular file. With `failIfExists` an existing target
// fails with ERROR_FILE_EXISTS (the new file is created exclusively);
// otherwise the target is replaced through vorlane::win::ReplaceFileBytes (its
// permissions kept, a read-only target refused with ERROR_ACCESS_DENIED), for
// a source of at most 1 GiB (ERROR_FILE_TOO_LARGE). A folder as source or
// target fails with ERROR_ACCESS_DENIED.
BOOL CopyFileW(LPCWSTR existingPath, LPCWSTR newPath, BOOL failIfExists);

// Moves a file or folder. Without MOVEFILE_REPLACE_EXISTING an existing
// target fails with ERROR_ALREADY_EXISTS, checked atomically with the move (no
// window in which another writer's file is replaced). With
// MOVEFILE_COPY_ALLOWED a file on another volume is copied (exclusively) and
// the source deleted; without it that move fails with ERROR_NOT_SAME_DEVICE.
#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_COPY_ALLOWED 0x00000002
BOOL MoveFileExW(LPCWSTR existingPath, LPCWSTR newPath, DWORD flags);
// The absolute form of a path: relative to the current folder when it does not
// start with a separator, '\\' turned into '/', repeated separators, "." and
// ".." components resolved (".." stops at the root); a trailing separator
// stays. The file system is not consulted. Buffer rule: the length without
// the terminator when it fits in `size` characters, else the size needed with
// it. *filePart (when asked for) points at the last component in `buffer`, or
// is null when the path ends in a separator. 0 with ERROR_INVALID_NAME for a
// null or empty path.
DWORD GetFullPathNameW(LPCWSTR path, DWORD size, LPWSTR buffer, LPWSTR* filePart);

// Lists the entries of one folder whose names match the last component of
// `pattern` ('*' any run of characters, '?' one character, letters compared
// ignoring case, as on Windows), "." and ".." included when they match. The
// entries come in the order of their names compared ignoring case, the order
// in which an NTFS folder lists them. ERROR_PATH_NOT_FOUND when the folder is
// missing, ERROR_FILE_NOT_FOUND when nothing matches; INVALID_HANDLE_VALUE
// then.
HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
// FALSE with ERROR_NO_MORE_FILES after the last entry.
BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data);
BOOL FindClose(HANDLE find);

// ---- whole files, read and replaced safely ----
//
// Every file the plug-in or the host reads from outside or writes for the user
// goes through these two, so that a hostile file never blocks or exhausts the
// process, and a write never leaves a half-written or widened file behind.
namespace vorlane::win {

// Either folder separator a path may carry: '/' here, '\\' in paths written on Windows.
inline bool IsPathSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }
// A Win32 path as this system names the file: UTF-8, '\\' turned into '/'.
std::string ToNativePath(LPCWSTR path);

enum class FileReadStatus {
  Ok,
  CannotOpen,   // error holds the errno value (ENOENT for a missing file)
  NotRegular,   // a folder (error EISDIR), FIFO, device or socket (error EINVAL)
  TooLarge,     // larger than the bound (error EFBIG)
  WrongHeader,  // the first bytes are not the expected header, or the file is shorter
  ReadFailed,   // error holds the errno value
};

struct FileReadResult {
  FileReadStatus status = FileReadStatus::Ok;
  int error = 0;
  bool Ok() const { return status == FileReadStatus::Ok; }
};

// Reads a whole regular file of at most maxBytes into bytes (cleared on
// failure). The file is opened without blocking and its kind and size are
// checked before anything is read; when header is not empty, exactly its
// bytes are read and compared before the body is read, so a large file of
// another kind costs only its header. A file that grows past maxBytes while
// being read fails with TooLarge.
FileReadResult ReadRegularFile(const std::string& nativePath, std::size_t maxBytes, std::string_view header,
                               std::string& bytes);
// The same with a Win32 path ('/' or '\\').
FileReadResult ReadRegularFile(LPCWSTR path, std::size_t maxBytes, std::string_view header, std::string& bytes);

// When a replacement flushes the target's folder, which makes the rename
// itself survive a power cut: before it returns, or soon after on a thread of
// its own (FlushPendingFolders waits for those). The file's bytes are on disk
// before the rename either way, so a crash leaves the old file or the new one
// whole; a flush still pending can only lose the latest replacement, and the
// caller is spared the wait for it.
enum class FolderFlush { BeforeReturn, InBackground };

// Replaces the file at nativePath with size bytes of data, or creates it.
// The bytes go to a temporary file in the target's folder: one without a name
// (O_TMPFILE) that is named only once it is complete, where the file system
// allows it, else one created exclusively (never through a link planted at
// its name). Its name is ".~", eight random letters or digits, "." and the
// writer's process id; each save first removes the temporaries of writers
// that are gone, so a process killed while it saves leaves nothing behind
// for long. The file is flushed to disk, renamed over the target, and the
// folder is flushed, so a reader or a crash sees the old file or the new one
// whole, never a mix. An existing target keeps its permission bits (and
// owner, where the process may set it); a new file gets 0666 less the umask. A link as target is followed:
// the file it names is replaced and the link stays. Refused, leaving the
// target untouched: a read-only target (no owner write bit, or not writable
// by this process: EACCES), a folder (EISDIR) or another non-regular file
// (EINVAL). Returns 0, or the errno value that stopped it.
int ReplaceFileBytes(const std::string& nativePath, const void* data, std::size_t size,
                     FolderFlush flush = FolderFlush::BeforeReturn);
// Returns once every folder flush handed to the background so far has run.
void FlushPendingFolders();

// The same in two steps, for bytes that another writer puts into the
// temporary file by its path: PrepareFileReplacement checks the target as
// ReplaceFileBytes does (links followed; read-only targets, folders and
// other kinds refused), removes the temporaries of writers that are gone,
// and creates the empty temporary file exclusively beside it under a name
// of the same pattern, with the target's permissions; CommitFileReplacement
// flushes it, renames it over the target and flushes the folder. Until the
// commit the target is untouched; the caller removes the temporary file when
// it does not commit. Each returns 0 or the errno value that stopped it.
struct FileReplacement {
  std::string target;     // the file that will be replaced (a link resolved)
  std::string temporary;  // the file to write
};
int PrepareFileReplacement(const std::string& nativePath, FileReplacement& out);
int CommitFileReplacement(const FileReplacement& replacement);

// What is at a path itself: a link is reported as a link, not followed
// (unless followLinks: then what the link names, Missing for a dangling one).
enum class PathKind { Missing, Regular, Directory, Link, Other };
// `size` (optional) gets a regular file's size in bytes, else 0; `ownedByUser`
// (optional) whether the process's own user owns what is there.
PathKind GetPathKind(LPCWSTR path, std::uint64_t* size = nullptr, bool* ownedByUser = nullptr,
                     bool followLinks = false);
// The same with a Win32 path; sets the last error and returns FALSE on failure.
BOOL ReplaceFileBytes(LPCWSTR path, const void* data, std::size_t size);

// Makes the file at path private to the process's user, as a file under the
// user's own profile is on the host: a missing file is created empty with
// owner-only access (0600), an existing regular file of the user loses every
// access bit of group and others. Replacing it (ReplaceFileBytes, the INI
// writes) keeps that. FALSE with the last error for a folder, a link, another
// user's file or a file that cannot be changed.
BOOL RestrictFileToOwner(LPCWSTR path);
// The same for a folder: a missing one (its parent must exist) is created
// with owner-only access (0700), an existing folder of the user loses every
// access bit of group and others. FALSE with the last error for a link (even
// one to a folder), another user's folder or anything that is not a folder.
BOOL RestrictFolderToOwner(LPCWSTR path);

}  // namespace vorlane::win
