#pragma once
// Memory for the records a playback tick reads of every animated object (its
// track, its pose record, its cached sample, its baked pool): packed by size
// into large blocks, so a tick over thousands of objects touches a few large
// pages instead of one 4 KiB page per record. With small pages a tick over
// 10,000 objects touched about 80,000 pages, far more than the processor's
// address-translation cache holds, and each touch waited for a page walk;
// packed, the records of many objects share each page, and on Linux the
// blocks after a size's first are backed by 2 MiB pages. A size's first block
// keeps small pages, so a small scene costs no more memory than before.
//
// Blocks with no record left are returned to the system (each size keeps its
// last). Not under AddressSanitizer: there every request is the ordinary
// allocator's, so a record used after it was freed is still reported.
// Safe to call from any thread (one lock; the tick allocates nothing).
#include <cstddef>
#include <cstdint>
#include <new>

namespace vorlane {

// At least `bytes` (above 0), aligned to `alignment` (a power of two). Throws
// std::bad_alloc when the system has no memory left, as operator new does.
void* HotAllocate(std::size_t bytes, std::size_t alignment);
// Gives back what HotAllocate returned, with the same size and alignment;
// null is ignored.
void HotRelease(void* address, std::size_t bytes, std::size_t alignment) noexcept;

struct HotMemoryUse {
  std::size_t blocks = 0;   // large blocks held now
  std::size_t records = 0;  // requests served from them and not yet given back
};
// What the packed blocks hold now (tests and diagnostics).
HotMemoryUse HotMemoryInUse();
// Whether requests are packed at all (false under AddressSanitizer).
bool HotMemoryPacks();

// A standard allocator over HotAllocate, for the containers whose nodes the
// tick reads (the registry's maps, the pose records). Stateless: any two are equal.
template <class T>
struct HotAllocator {
  using value_type = T;
  HotAllocator() noexcept = default;
  template <class U>
  HotAllocator(const HotAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(HotAllocate(n * sizeof(T), alignof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { HotRelease(p, n * sizeof(T), alignof(T)); }
  template <class U>
  bool operator==(const HotAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace vorlane

// Class-specific allocation functions that put a class's objects in hot
// memory: VORLANE_HOT_ALLOCATED inside the class body. Derived classes
// inherit them (the size passed is the derived one's).
#define VORLANE_HOT_ALLOCATED                                                            \
  static void* operator new(std::size_t bytes) {                                         \
    return ::vorlane::HotAllocate(bytes, __STDCPP_DEFAULT_NEW_ALIGNMENT__);              \
  }                                                                                      \
  static void* operator new(std::size_t bytes, std::align_val_t a) {                     \
    return ::vorlane::HotAllocate(bytes, static_cast<std::size_t>(a));                   \
  }                                                                                      \
  static void operator delete(void* p, std::size_t bytes) noexcept {                     \
    ::vorlane::HotRelease(p, bytes, __STDCPP_DEFAULT_NEW_ALIGNMENT__);                   \
  }                                                                                      \
  static void operator delete(void* p, std::size_t bytes, std::align_val_t a) noexcept { \
    ::vorlane::HotRelease(p, bytes, static_cast<std::size_t>(a));                        \
  }
