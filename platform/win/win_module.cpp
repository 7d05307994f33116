/*
 * Relates module handles, file names and addresses to the images the dynamic loader has mapped. A
 * query takes a fresh snapshot with LoadedModules and searches it; a handle is the base address
 * found there, so it is recognised later by comparing numbers. LoadLibraryExW loads with dlopen
 * and then goes through the same snapshot, which makes its handles equal to those of
 * GetModuleHandleExW.
 */
#include "win_module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "win_error.h"
#include "win_internal.h"
#include "win_text.h"

namespace {

struct ModuleInfo {
  std::uintptr_t base = 0;  // start of the first mapped page
  std::uintptr_t end = 0;   // end of the last loaded segment
  std::string name;         // as the loader knows it; empty for the executable
};

std::vector<ModuleInfo> LoadedModules() {
  std::vector<ModuleInfo> modules;
  ::dl_iterate_phdr(
      [](struct dl_phdr_info* info, std::size_t, void* data) -> int {
        auto* list = static_cast<std::vector<ModuleInfo>*>(data);
        // Opposite extremes, so the first loadable segment sets both; if high is still 0 after the
        // loop there was none and the entry is skipped.
        std::uintptr_t low = UINTPTR_MAX, high = 0;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& segment = info->dlpi_phdr[i];
          if (segment.p_type != PT_LOAD) continue;
          const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
          if (begin < low) low = begin;
          if (begin + segment.p_memsz > high) high = begin + segment.p_memsz;
        }
        if (high == 0) return 0;
        const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        ModuleInfo module;
        // Page sizes are powers of two, so the mask rounds down: with 4096-byte pages 0x1234
        // becomes 0x1000.
        module.base = low & ~(page - 1);
        module.end = high;
        // The executable comes first and has no name.
        if (!list->empty() && info->dlpi_name) module.name = info->dlpi_name;
        list->push_back(std::move(module));
        // Zero tells dl_iterate_phdr to go on; another value would end the walk early.
        return 0;
      },
      &modules);
  return modules;
}

// readlink cuts a long path silently and adds no terminator. A result that fills the buffer
// therefore counts as cut, and the buffer doubles from 4096 bytes up to 1 MiB before the search
// gives up with an empty path.
std::string ExecutablePath() {
  std::vector<char> target(4096);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", target.data(), target.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < target.size()) return std::string(target.data(), static_cast<std::size_t>(n));
    if (target.size() >= (std::size_t{1} << 20)) return {};
    target.resize(target.size() * 2);
  }
}

std::string FullPath(const ModuleInfo& module) {
  if (module.name.empty()) return ExecutablePath();
  if (module.name[0] == '/') return module.name;
  std::vector<char> cwd(4096);
  if (!::getcwd(cwd.data(), cwd.size())) return module.name;
  std::string path = cwd.data();
  std::string_view name = module.name;
  if (name.substr(0, 2) == "./") name.remove_prefix(2);
  return path + "/" + std::string(name);
}

std::string_view FileNameOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

BOOL Found(HMODULE* module, std::uintptr_t base) {
  *module = reinterpret_cast<HMODULE>(base);
  return TRUE;
}

}  // namespace

BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* module) {
  if (!module) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *module = nullptr;
  const std::vector<ModuleInfo> modules = LoadedModules();
  // Tested before anything reads `name` as text, since with this flag it is a bare address.
  if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
    const auto address = reinterpret_cast<std::uintptr_t>(name);
    for (const ModuleInfo& info : modules)
      if (address >= info.base && address < info.end) return Found(module, info.base);
  } else if (!name) {
    // LoadedModules keeps the loader's order, in which the executable is first.
    if (!modules.empty()) return Found(module, modules.front().base);
  } else {
    const std::string wanted = vorlane::win::detail::NativePath(name);
    // A name with a folder must equal the whole path; a bare "libfoo.so" matches that file in
    // whatever folder, and the first in loader order wins.
    const bool byPath = wanted.find('/') != std::string::npos;
    for (const ModuleInfo& info : modules) {
      const std::string path = FullPath(info);
      if (byPath ? path == wanted : FileNameOf(path) == wanted) return Found(module, info.base);
    }
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return FALSE;
}

HMODULE GetModuleHandleW(LPCWSTR name) {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, name, &module);
  return module;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  const std::vector<ModuleInfo> modules = LoadedModules();
  const auto base = reinterpret_cast<std::uintptr_t>(module);
  const ModuleInfo* match = nullptr;
  for (const ModuleInfo& info : modules)
    if (module ? info.base == base : info.name.empty()) {
      match = &info;
      break;
    }
  const std::string path = match ? FullPath(*match) : std::string();
  // Covers both an unknown handle and an executable whose path cannot be read.
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  const std::wstring wide = vorlane::win::FromUtf8(path);
  // Strictly less, to leave room for the terminator: a path of 10 characters needs a size of 11.
  // With a size of 10 the code below copies 9 and returns 10.
  if (wide.size() < size) {
    wide.copy(buffer, wide.size());
    buffer[wide.size()] = L'\0';
    return static_cast<DWORD>(wide.size());
  }
  wide.copy(buffer, size - 1);
  buffer[size - 1] = L'\0';
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

HMODULE LoadLibraryExW(LPCWSTR path, HANDLE, DWORD) {
  // Null and empty paths fail without a call, because dlopen takes a null name to mean the main
  // program.
  const std::string native = path && *path ? vorlane::win::detail::NativePath(path) : std::string();
  // RTLD_NOW makes an unresolved function fail the load here and not at its first call;
  // RTLD_GLOBAL offers the library's symbols to libraries loaded later.
  void* handle = native.empty() ? nullptr : ::dlopen(native.c_str(), RTLD_NOW | RTLD_GLOBAL);
  struct link_map* map = nullptr;
  if (!handle || ::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // The dynamic section lies inside the library's own image, so its address serves as a probe for
  // the containing module. The loader's l_addr is a load offset and need not equal the first
  // mapped page.
  const auto inside = reinterpret_cast<std::uintptr_t>(map->l_ld);
  for (const ModuleInfo& module : LoadedModules())
    if (inside >= module.base && inside < module.end) return reinterpret_cast<HMODULE>(module.base);
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}
