#pragma once
// Special folders, the temporary folder, the current folder and simple file
// system queries. Paths are '/'-separated; every function also takes '\\' as a
// separator.
#include "win_types.h"

#define CSIDL_APPDATA 0x001a
#define CSIDL_LOCAL_APPDATA 0x001c
#define CSIDL_PROFILE 0x0028
#define CSIDL_FLAG_CREATE 0x8000
#define CSIDL_FLAG_MASK 0xff00
#define SHGFP_TYPE_CURRENT 0
#define SHGFP_TYPE_DEFAULT 1

#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_NORMAL 0x00000080

// Writes into `path` (MAX_PATH characters) the folder, without a trailing
// separator:
//   CSIDL_APPDATA, CSIDL_LOCAL_APPDATA: the user's configuration folder,
//     $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config;
//   CSIDL_PROFILE: $HOME (the password database when HOME is unset or empty).
// With CSIDL_FLAG_CREATE the folder and its parents are created when missing.
// E_INVALIDARG for another folder or a null `path`; E_FAIL when the folder is
// unknown, longer than MAX_PATH-1 characters or cannot be created. `path` is
// empty on failure.
HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path);

// $TMPDIR when set and non-empty, else "/tmp", ending in '/' as Win32 ends it in
// a separator. Buffer rule of GetEnvironmentVariableW: the length copied, or
// the size needed (terminator included) when it does not fit.
DWORD GetTempPathW(DWORD size, LPWSTR buffer);
// Same buffer rule.
DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer);

// Creates one folder (not its parents): ERROR_ALREADY_EXISTS when it exists,
// ERROR_PATH_NOT_FOUND when its parent does not.
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security);
// Removes an empty folder.
BOOL RemoveDirectoryW(LPCWSTR path);
// FILE_ATTRIBUTE_DIRECTORY for a folder; FILE_ATTRIBUTE_NORMAL, or
// FILE_ATTRIBUTE_READONLY when the owner may not write, for anything else;
// INVALID_FILE_ATTRIBUTES when missing.
DWORD GetFileAttributesW(LPCWSTR path);
BOOL PathFileExistsW(LPCWSTR path);
// Deletes a file; ERROR_ACCESS_DENIED for a folder.
BOOL DeleteFileW(LPCWSTR path);

// Appends `more` to `path` (MAX_PATH characters) with one '/' between them;
// a separator that starts `more` is dropped. FALSE, leaving `path` unchanged,
// when the result would not fit.
BOOL PathAppendW(LPWSTR path, LPCWSTR more);
// Removes the last component and the separator before it ("/a/b" -> "/a",
// "/a" -> "/", "a" -> ""); TRUE when something was removed.
BOOL PathRemoveFileSpecW(LPWSTR path);
// The last component of `path` (a trailing separator stays with it).
LPWSTR PathFindFileNameW(LPCWSTR path);
