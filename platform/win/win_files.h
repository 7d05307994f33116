#pragma once
// Files: reading and writing through handles, copying, full paths and folder
// listings. Paths may use '/' or '\\'; paths this stand-in returns use '/'.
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

// Opens or creates a regular file. `access` is GENERIC_READ, GENERIC_WRITE or
// both; `disposition` one of CREATE_NEW .. TRUNCATE_EXISTING with the Win32
// meanings (ERROR_FILE_EXISTS, ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND).
// Share mode, security, flags and template are accepted and ignored. A folder
// cannot be opened (ERROR_ACCESS_DENIED). INVALID_HANDLE_VALUE on failure.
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
// fails with ERROR_FILE_EXISTS; otherwise it is overwritten. A folder as
// source or target fails with ERROR_ACCESS_DENIED.
BOOL CopyFileW(LPCWSTR existingPath, LPCWSTR newPath, BOOL failIfExists);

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
