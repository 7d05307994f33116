#pragma once
// Resources of loaded modules, global memory and memory streams.
//
// A module's resources are registered by the module itself when it loads
// (the build turns a resource manifest into code that does it) and
// unregistered when it unloads. FindResourceW looks in the given module only;
// a null module means the executable.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "win_user.h"

#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
#define RT_HTML MAKEINTRESOURCEW(23)

// Names and types are numeric ids (MAKEINTRESOURCEW), strings, or "#123" for id 123.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
DWORD SizeofResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL resource);
BOOL FreeResource(HGLOBAL resource);
// An icon from an RT_GROUP_ICON resource holding a PNG image; null when it
// is missing or does not decode.
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);

#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x0000
#define LR_SHARED 0x8000
// IMAGE_ICON only (as LoadIconW; the size is left to whoever draws it). With
// LR_SHARED every call for the same resource gives the same icon, kept for
// the process. Other types: null (ERROR_INVALID_PARAMETER).
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
#define IDI_APPLICATION MAKEINTRESOURCEW(32512)

// A string of the module's string table (RT_STRING blocks of 16 strings, as
// the resource compiler writes them: block id / 16 + 1, each string a WORD
// length and that many UTF-16 units). Copies at most size - 1 characters and
// a terminator and returns how many were copied; with size 0 stores in
// *(LPCWSTR*)buffer a pointer to the whole string (not terminated, valid
// while the module's resources stay registered) and returns its length.
// 0 for a missing string.
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size);
#define LoadString LoadStringW

// ---- global memory ----
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
// Blocks are always zero-filled. A fixed block's handle is its address, as on
// Win32; a movable one's handle stays while a stream on it grows the block.
// Null for a size above 1 GiB.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
LPVOID GlobalLock(HGLOBAL memory);
BOOL GlobalUnlock(HGLOBAL memory);
SIZE_T GlobalSize(HGLOBAL memory);
HGLOBAL GlobalFree(HGLOBAL memory);  // null on success

// ---- streams ----
typedef union _ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
} ULARGE_INTEGER;

#define STREAM_SEEK_SET 0
#define STREAM_SEEK_CUR 1
#define STREAM_SEEK_END 2
#define STATFLAG_DEFAULT 0
#define STATFLAG_NONAME 1
#define STG_E_INVALIDFUNCTION ((HRESULT)0x80030001L)
#define STG_E_MEDIUMFULL ((HRESULT)0x80030070L)

typedef struct tagSTATSTG {
  LPWSTR pwcsName;
  DWORD type;
  ULARGE_INTEGER cbSize;
} STATSTG;

struct IUnknown {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

struct IStream : IUnknown {
  virtual HRESULT Read(void* buffer, ULONG count, ULONG* read) = 0;
  virtual HRESULT Write(const void* buffer, ULONG count, ULONG* written) = 0;
  virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) = 0;
  virtual HRESULT SetSize(ULARGE_INTEGER size) = 0;
  virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;
};
typedef IStream* LPSTREAM;

// A stream over the block (a new growing block when `memory` is null); with
// `deleteOnRelease` the block is freed with the stream.
HRESULT CreateStreamOnHGlobal(HGLOBAL memory, BOOL deleteOnRelease, LPSTREAM* stream);
// A stream over a copy of the bytes.
IStream* SHCreateMemStream(const BYTE* data, UINT size);

namespace vorlane::win {

// One resource of a module, as generated code lists them. `type` and `name`
// are ids (MAKEINTRESOURCEW) or strings.
struct ResourceEntry {
  LPCWSTR type;
  LPCWSTR name;
  const unsigned char* data;
  std::size_t size;
};

// Registers the resources of the module that contains `addressInModule`;
// the data is copied. Returns the module handle (null when the address is in
// no module). Entries replace earlier ones of the same module, type and name.
HMODULE RegisterModuleResources(const void* addressInModule, const ResourceEntry* entries, std::size_t count);
// Registers one resource of a module; for tests and hosts.
bool RegisterResource(HMODULE module, LPCWSTR type, LPCWSTR name, const void* data, std::size_t size);
// Registers a string table for LoadStringW: the blocks holding the ids,
// replacing those blocks (a block's other strings become empty).
bool RegisterStringTable(HMODULE module, const std::vector<std::pair<UINT, std::wstring>>& strings);
// Drops every resource of the module; returns how many there were.
int UnregisterModuleResources(HMODULE module);
// Modules that have resources registered.
int ResourceModuleCount();

}  // namespace vorlane::win
