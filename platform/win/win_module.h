#pragma once
// Loaded modules (the executable and the shared libraries of the process).
// An HMODULE is the address where the module's image starts, as on Win32.
#include "win_types.h"

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004

// With GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, `name` is an address and the
// module containing it is found; otherwise `name` is a module's file name or
// path, or null for the executable. Reference counts are never changed here,
// so the PIN and UNCHANGED_REFCOUNT flags make no difference. FALSE with
// ERROR_MOD_NOT_FOUND, and *module null, when there is no such module.
BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* module);
HMODULE GetModuleHandleW(LPCWSTR name);
// The full path of the module's file (the executable for a null module). When
// it does not fit, copies size-1 characters and a terminator, returns `size`
// and sets ERROR_INSUFFICIENT_BUFFER. 0 with ERROR_MOD_NOT_FOUND for an
// unknown module.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);

#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008

// Loads the shared library file at `path` (its own dependencies found
// through its run path, the counterpart of the altered search path) and
// returns its module handle, as GetModuleHandleExW gives it; a library
// already loaded is found at once. Every load adds a reference that is
// never dropped here. Null with ERROR_MOD_NOT_FOUND when it does not load.
HMODULE LoadLibraryExW(LPCWSTR path, HANDLE file, DWORD flags);
