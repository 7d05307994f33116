#pragma once
// Environment variables of the process, over the C library's environment
// (names and values converted to and from UTF-8).
#include "win_types.h"

// When the value and its terminator fit in `size` characters, copies them and
// returns the value's length; otherwise returns the size needed, terminator
// included, and leaves the buffer untouched. A missing variable returns 0 with
// ERROR_ENVVAR_NOT_FOUND; an empty one returns 0 with ERROR_SUCCESS.
DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
// Sets the variable, or removes it when `value` is null. Fails with
// ERROR_INVALID_PARAMETER for a null or empty name or one containing '='.
BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value);
