/*
 * Keeps an in-process registry of libraries and answers load and export lookups from it, opening
 * no files. A load reduces the name to a key and returns the address of the matching record; an
 * export lookup accepts that address only after finding it in the registry again.
 * RegisterSystemLibrary has to run before the load that depends on it. The public functions take
 * one mutex, while Libraries and Find take none and rely on the caller holding it.
 */
#include "win_library.h"

#include <cstdint>
#include <cwctype>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "win_error.h"

#ifndef ERROR_PROC_NOT_FOUND
#define ERROR_PROC_NOT_FOUND 127L
#endif

namespace {

struct Library {
  std::map<std::string, FARPROC> exports;
};

std::mutex g_mutex;
// Keyed by the lower-case file name; the record's address is the handle.
std::map<std::wstring, std::unique_ptr<Library>>& Libraries() {
  // Never deleted, so calls made during static destruction still find the map.
  static auto* libraries = new std::map<std::wstring, std::unique_ptr<Library>>;
  return *libraries;
}

std::wstring FileKey(const std::wstring& name) {
  const size_t slash = name.find_last_of(L"/\\");
  std::wstring key = slash == std::wstring::npos ? name : name.substr(slash + 1);
  for (wchar_t& c : key) c = static_cast<wchar_t>(std::towlower(c));
  return key;
}

// Compares addresses without dereferencing the handle, so an unknown one just gives null.
Library* Find(HMODULE module) {
  for (auto& [name, library] : Libraries())
    if (reinterpret_cast<HMODULE>(library.get()) == module) return library.get();
  return nullptr;
}

}  // namespace

HMODULE LoadLibraryW(LPCWSTR name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (name) {
    const auto it = Libraries().find(FileKey(name));
    if (it != Libraries().end()) return reinterpret_cast<HMODULE>(it->second.get());
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

BOOL FreeLibrary(HMODULE module) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (Find(module)) return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Library* library = Find(module);
  if (!library) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Ordinals (a name below 0x10000) are not exported by the stand-in.
  if (name && reinterpret_cast<std::uintptr_t>(name) > 0xFFFF) {
    const auto it = library->exports.find(name);
    if (it != library->exports.end()) return it->second;
  }
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

namespace vorlane::win {

void RegisterSystemLibrary(const wchar_t* fileName, const std::vector<std::pair<const char*, FARPROC>>& exports) {
  if (!fileName) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  // A name registered before keeps its record: handles already given out stay valid and see the
  // added exports.
  std::unique_ptr<Library>& library = Libraries()[FileKey(fileName)];
  if (!library) library = std::make_unique<Library>();
  for (const auto& [name, proc] : exports)
    if (name && proc) library->exports[name] = proc;
}

}  // namespace vorlane::win
