// Module resources, global memory and memory streams.
#include "win_resource.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "win_error.h"
#include "win_gdi_internal.h"
#include "win_image.h"
#include "win_module.h"

#ifndef ERROR_RESOURCE_DATA_NOT_FOUND
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#endif
#ifndef ERROR_RESOURCE_TYPE_NOT_FOUND
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#endif
#ifndef ERROR_RESOURCE_NAME_NOT_FOUND
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#endif

namespace {

// A resource name or type as a key: "#<id>" for ids, the upper-cased string otherwise.
std::wstring KeyOf(LPCWSTR name) {
  // A null name or type gives the empty key, which RegisterResource never stores for a null
  // because it rejects nulls, so such a lookup does not match an id.
  if (!name) return {};
  if (IS_INTRESOURCE(name)) return L"#" + std::to_wstring(reinterpret_cast<std::uintptr_t>(name));
  std::wstring key(name);
  if (key.size() > 1 && key[0] == L'#') {
    // "#123" names id 123.
    bool digits = true;
    for (size_t i = 1; i < key.size(); ++i) digits = digits && key[i] >= L'0' && key[i] <= L'9';
    // At most five digits pass, which also keeps std::stoul in range. The round trip drops leading
    // zeros: "#007" becomes 7 and then "#7", the key MAKEINTRESOURCEW(7) gets. "#1234567" stays an
    // ordinary string.
    if (digits && key.size() <= 6) return L"#" + std::to_wstring(std::stoul(key.substr(1)));
  }
  for (wchar_t& c : key) c = static_cast<wchar_t>(std::towupper(c));
  return key;
}

// An HRSRC is the address of one of these. The bytes are not changed after registration, so their
// address holds until the entry is replaced or its module unregistered.
struct Resource {
  std::vector<unsigned char> bytes;
};

std::mutex g_resourceMutex;
// module -> (type, name) -> resource
std::map<HMODULE, std::map<std::pair<std::wstring, std::wstring>, std::unique_ptr<Resource>>> g_resources;

// The caller holds g_resourceMutex. The key puts type before name, the reverse of the parameters.
// Using find rather than operator[] keeps a failed lookup from adding an empty module, which
// ResourceModuleCount would count.
Resource* FindLocked(HMODULE module, LPCWSTR name, LPCWSTR type) {
  auto m = g_resources.find(module);
  if (m == g_resources.end()) return nullptr;
  auto it = m->second.find(std::make_pair(KeyOf(type), KeyOf(name)));
  return it == m->second.end() ? nullptr : it->second.get();
}

// Compares addresses without dereferencing r, so a handle left over from an unregistered module is
// turned away instead of read. The cost is a scan of all registered resources.
bool KnownResourceLocked(const Resource* r) {
  for (const auto& [module, table] : g_resources)
    for (const auto& [key, resource] : table)
      if (resource.get() == r) return true;
  return false;
}

// ---- global memory ----

struct Block {
  std::vector<unsigned char> bytes;
  // Only GlobalLock and GlobalUnlock use this count; GlobalFree drops a block whatever it says.
  int locks = 0;
  bool fixed = false;
};

// Guards g_blocks and the contents of its blocks, and the stream methods take it too. It is not
// recursive, so nothing holding it may call the Global functions.
std::mutex g_memoryMutex;
// Keyed by handle: a fixed block's data address, a movable block's record address.
std::map<void*, std::unique_ptr<Block>> g_blocks;

constexpr SIZE_T kMaxGlobalBytes = SIZE_T{1} << 30;

// The caller holds g_memoryMutex and uses the result only under it, since GlobalFree on another
// thread destroys the block.
Block* BlockOf(HGLOBAL memory) {
  auto it = g_blocks.find(memory);
  return it == g_blocks.end() ? nullptr : it->second.get();
}

// ---- streams ----

class MemoryStream final : public IStream {
 public:
  MemoryStream(HGLOBAL memory, bool deleteOnRelease) : m_memory(memory), m_delete(deleteOnRelease) {}
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    const ULONG left = --m_refs;
    if (left == 0) {
      // GlobalFree takes g_memoryMutex itself, so Release must not hold it here.
      if (m_delete) GlobalFree(m_memory);
      delete this;
    }
    return left;
  }
  HRESULT Read(void* buffer, ULONG count, ULONG* read) override {
    std::lock_guard<std::mutex> lock(g_memoryMutex);
    // The stream keeps the handle, not the Block, and looks it up on each call, so a block freed
    // behind its back yields E_FAIL.
    Block* block = BlockOf(m_memory);
    if (!block || (!buffer && count > 0)) return E_FAIL;
    // Seek may leave the position past the end, where the subtraction would wrap; that case reads
    // nothing. With 10 bytes, position 8 and count 5, 2 bytes are copied and S_FALSE reports the
    // short read.
    const size_t available = m_position < block->bytes.size() ? block->bytes.size() - m_position : 0;
    const size_t n = std::min<size_t>(available, count);
    if (n) std::memcpy(buffer, block->bytes.data() + m_position, n);
    m_position += n;
    if (read) *read = static_cast<ULONG>(n);
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Write(const void* buffer, ULONG count, ULONG* written) override {
    std::lock_guard<std::mutex> lock(g_memoryMutex);
    Block* block = BlockOf(m_memory);
    if (!block || (!buffer && count > 0)) return E_FAIL;
    if (m_position + count > kMaxGlobalBytes) return STG_E_MEDIUMFULL;
    if (m_position + count > block->bytes.size()) {
      // A fixed block's address is its handle: it cannot grow.
      if (block->fixed) return STG_E_MEDIUMFULL;
      // Growing fills any gap left by a seek with zeros: 4 bytes, position 10 and count 2 give 12
      // bytes, of which 4 to 9 are zero. The data may move, so an address from an earlier
      // GlobalLock does not outlast this.
      block->bytes.resize(m_position + count);
    }
    if (count) std::memcpy(block->bytes.data() + m_position, buffer, count);
    m_position += count;
    if (written) *written = count;
    return S_OK;
  }
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
    std::lock_guard<std::mutex> lock(g_memoryMutex);
    Block* block = BlockOf(m_memory);
    if (!block) return E_FAIL;
    long long base = 0;
    if (origin == STREAM_SEEK_CUR) base = static_cast<long long>(m_position);
    else if (origin == STREAM_SEEK_END) base = static_cast<long long>(block->bytes.size());
    else if (origin != STREAM_SEEK_SET) return STG_E_INVALIDFUNCTION;
    const long long target = base + move.QuadPart;
    // Only a target before the start is refused. Going past the end is allowed and does not grow
    // the block until a Write. From the end of 10 bytes, a move of -4 lands on 6.
    if (target < 0) return STG_E_INVALIDFUNCTION;
    m_position = static_cast<size_t>(target);
    if (position) position->QuadPart = m_position;
    return S_OK;
  }
  HRESULT SetSize(ULARGE_INTEGER size) override {
    if (size.QuadPart > kMaxGlobalBytes) return STG_E_MEDIUMFULL;
    std::lock_guard<std::mutex> lock(g_memoryMutex);
    Block* block = BlockOf(m_memory);
    if (!block) return E_FAIL;
    // A fixed block accepts only its present size, because resizing could move the data away from
    // the address that is its handle.
    if (block->fixed && size.QuadPart != block->bytes.size()) return STG_E_MEDIUMFULL;
    // The position is left alone, so after a shrink it can lie past the end, which Read and Write
    // both handle.
    block->bytes.resize(static_cast<size_t>(size.QuadPart));
    return S_OK;
  }
  HRESULT Stat(STATSTG* stat, DWORD) override {
    std::lock_guard<std::mutex> lock(g_memoryMutex);
    Block* block = BlockOf(m_memory);
    if (!block || !stat) return E_FAIL;
    *stat = STATSTG{};
    stat->type = 2;  // STGTY_STREAM
    stat->cbSize.QuadPart = block->bytes.size();
    return S_OK;
  }

 private:
  // Private, so a stream can only live on the heap and ends through Release.
  ~MemoryStream() override = default;
  HGLOBAL m_memory;
  bool m_delete;
  size_t m_position = 0;
  // Starts at one: the creator owns the first reference and must call Release.
  std::atomic<ULONG> m_refs{1};
};

}  // namespace

// ---- resources ----

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  if (!module) module = GetModuleHandleW(nullptr);
  std::lock_guard<std::mutex> lock(g_resourceMutex);
  Resource* r = FindLocked(module, name, type);
  // The same error covers an unknown module, type or name, as FindLocked does not tell them apart.
  if (!r) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return reinterpret_cast<HRSRC>(r);
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
  std::lock_guard<std::mutex> lock(g_resourceMutex);
  auto* r = reinterpret_cast<Resource*>(resource);
  if (!r || !KnownResourceLocked(r)) return nullptr;
  // The loaded resource is its data: LockResource hands the address back.
  return r->bytes.empty() ? static_cast<HGLOBAL>(r) : static_cast<HGLOBAL>(r->bytes.data());
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
  std::lock_guard<std::mutex> lock(g_resourceMutex);
  auto* r = reinterpret_cast<Resource*>(resource);
  return r && KnownResourceLocked(r) ? static_cast<DWORD>(r->bytes.size()) : 0;
}

LPVOID LockResource(HGLOBAL resource) { return resource; }

// FALSE means success for this call. The data belongs to the registration and stays until that is
// replaced or removed.
BOOL FreeResource(HGLOBAL) { return FALSE; }

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
  HRSRC found = FindResourceW(instance, name, RT_GROUP_ICON);
  if (!found) return nullptr;
  // The data is the registered copy itself and is decoded with no lock held, so the module must
  // stay registered until DecodePng returns.
  const void* data = LockResource(LoadResource(instance, found));
  const DWORD size = SizeofResource(instance, found);
  cairo_surface_t* surface = vorlane::win::detail::DecodePng(static_cast<const unsigned char*>(data), size);
  return surface ? vorlane::win::detail::CreateIconFromSurface(surface) : nullptr;
}

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int, int, UINT flags) {
  if (type != IMAGE_ICON || !name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!(flags & LR_SHARED)) return LoadIconW(instance, name);
  // Shared icons are keyed by module and resource (a number, or a name).
  static std::mutex sharedMutex;
  static std::map<std::pair<HINSTANCE, std::wstring>, HICON> shared;
  const std::uintptr_t value = reinterpret_cast<std::uintptr_t>(name);
  const std::wstring key = value <= 0xFFFF ? L"#" + std::to_wstring(value) : std::wstring(name);
  // Held across the load so two threads asking for the same icon cannot both create it. LoadIconW
  // takes g_resourceMutex inside, so the order is always this mutex first.
  std::lock_guard<std::mutex> lock(sharedMutex);
  HICON& icon = shared[{instance, key}];
  // A failed load leaves null in the map, so a later call tries again, for instance once the
  // resource has been registered.
  if (!icon) icon = LoadIconW(instance, name);
  return icon;
}

// ---- global memory ----

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  if (bytes > kMaxGlobalBytes) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto block = std::make_unique<Block>();
  block->bytes.assign(bytes, 0);
  // A zero-byte request is treated as movable, since an empty vector offers no address to serve as
  // a handle.
  block->fixed = !(flags & GMEM_MOVEABLE) && bytes > 0;
  // Taken before the move below. Moving the unique_ptr moves neither the Block nor its bytes, so
  // both kinds of handle stay valid.
  void* handle = block->fixed ? static_cast<void*>(block->bytes.data()) : static_cast<void*>(block.get());
  std::lock_guard<std::mutex> lock(g_memoryMutex);
  g_blocks[handle] = std::move(block);
  return handle;
}

LPVOID GlobalLock(HGLOBAL memory) {
  std::lock_guard<std::mutex> lock(g_memoryMutex);
  Block* block = BlockOf(memory);
  if (!block) return nullptr;
  ++block->locks;
  // A movable block's data address differs from its handle, so callers must use this result. An
  // empty block returns its record's address, so null still means an unknown handle.
  return block->bytes.empty() ? static_cast<void*>(block) : static_cast<void*>(block->bytes.data());
}

BOOL GlobalUnlock(HGLOBAL memory) {
  std::lock_guard<std::mutex> lock(g_memoryMutex);
  Block* block = BlockOf(memory);
  if (!block || block->locks == 0) return FALSE;
  // TRUE means locks remain. After two GlobalLock calls, the first unlock returns TRUE and the
  // second FALSE, the same value an unknown or unlocked block gives.
  return --block->locks > 0 ? TRUE : FALSE;
}

SIZE_T GlobalSize(HGLOBAL memory) {
  std::lock_guard<std::mutex> lock(g_memoryMutex);
  Block* block = BlockOf(memory);
  return block ? block->bytes.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
  std::lock_guard<std::mutex> lock(g_memoryMutex);
  return g_blocks.erase(memory) ? nullptr : memory;
}

HRESULT CreateStreamOnHGlobal(HGLOBAL memory, BOOL deleteOnRelease, LPSTREAM* stream) {
  if (!stream) return E_INVALIDARG;
  *stream = nullptr;
  if (!memory) {
    memory = GlobalAlloc(GMEM_MOVEABLE, 0);
  } else {
    // Scoped to the check alone; the other branch needs the mutex free because GlobalAlloc locks
    // it.
    std::lock_guard<std::mutex> lock(g_memoryMutex);
    if (!BlockOf(memory)) return E_INVALIDARG;
  }
  *stream = new MemoryStream(memory, deleteOnRelease != FALSE);
  return S_OK;
}

IStream* SHCreateMemStream(const BYTE* data, UINT size) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!memory) return nullptr;
  // With null data and a nonzero size the copy is skipped and the stream holds that many zeros.
  if (size && data) std::memcpy(GlobalLock(memory), data, size);
  GlobalUnlock(memory);
  IStream* stream = nullptr;
  // TRUE hands the block to the stream, so the caller's final Release frees both. Being movable,
  // the block can also grow through Write.
  CreateStreamOnHGlobal(memory, TRUE, &stream);
  return stream;
}

namespace vorlane::win {

bool RegisterResource(HMODULE module, LPCWSTR type, LPCWSTR name, const void* data, std::size_t size) {
  if (!module || !type || !name || (!data && size > 0)) return false;
  auto r = std::make_unique<Resource>();
  if (size) r->bytes.assign(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + size);
  std::lock_guard<std::mutex> lock(g_resourceMutex);
  // Replacing an entry destroys the old Resource, so its HRSRC and any data pointer from
  // LockResource stop being valid.
  g_resources[module][std::make_pair(KeyOf(type), KeyOf(name))] = std::move(r);
  return true;
}

HMODULE RegisterModuleResources(const void* addressInModule, const ResourceEntry* entries, std::size_t count) {
  HMODULE module = nullptr;
  // The first flag makes the call read the pointer as an address inside the module, not as a name.
  // The second leaves the reference count alone, so no FreeLibrary is owed.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCWSTR>(addressInModule), &module))
    return nullptr;
  for (std::size_t i = 0; entries && i < count; ++i)
    RegisterResource(module, entries[i].type, entries[i].name, entries[i].data, entries[i].size);
  return module;
}

int UnregisterModuleResources(HMODULE module) {
  std::lock_guard<std::mutex> lock(g_resourceMutex);
  auto it = g_resources.find(module);
  if (it == g_resources.end()) return 0;
  // Counted before the erase, which invalidates the iterator along with all HRSRCs and data
  // pointers of this module.
  const int count = static_cast<int>(it->second.size());
  g_resources.erase(it);
  return count;
}

int ResourceModuleCount() {
  std::lock_guard<std::mutex> lock(g_resourceMutex);
  return static_cast<int>(g_resources.size());
}

}  // namespace vorlane::win
