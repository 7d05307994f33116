#pragma once
// Libraries loaded at run time by name (LoadLibraryW, GetProcAddress). The
// stand-in has no system DLLs: the layer that implements one registers it
// by its file name with the functions it exports, and only those load.
// Names compare without case; a name may carry a folder, which is ignored.
#include <utility>
#include <vector>

#include "win_types.h"

typedef INT_PTR(WINAPI* FARPROC)();

// A registered library; null with ERROR_MOD_NOT_FOUND otherwise. Every load
// of one name gives the same handle; FreeLibrary never unloads it.
HMODULE LoadLibraryW(LPCWSTR name);
BOOL FreeLibrary(HMODULE module);
// A function the library exports by that name; null with
// ERROR_PROC_NOT_FOUND for another name, ERROR_INVALID_HANDLE for a handle
// LoadLibraryW did not give.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);

namespace vorlane::win {

// Registers (or extends) a library of the given file name, e.g. "uxtheme.dll".
void RegisterSystemLibrary(const wchar_t* fileName, const std::vector<std::pair<const char*, FARPROC>>& exports);

}  // namespace vorlane::win
