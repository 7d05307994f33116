#pragma once
// Heap accounting for the memory benchmarks: replaces the global operator
// new and delete of the one benchmark binary that includes this header, and
// keeps the bytes live now and the most ever live (usable sizes, so the
// allocator's rounding counts). Include it from exactly one file of a binary.
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace heap_peak {

inline std::atomic<long long> liveBytes{0};
inline std::atomic<long long> peakBytes{0};

inline void* Allocate(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  const long long live = liveBytes += static_cast<long long>(malloc_usable_size(p));
  long long peak = peakBytes.load();
  while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
  }
  return p;
}

inline void Free(void* p) {
  if (!p) return;
  liveBytes -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}

// Starts a measurement: the peak from here on, as bytes above what lives now.
inline long long Begin() {
  const long long now = liveBytes.load();
  peakBytes = now;
  return now;
}
inline long long PeakSince(long long begin) { return peakBytes.load() - begin; }

}  // namespace heap_peak

void* operator new(std::size_t size) { return heap_peak::Allocate(size); }
void* operator new[](std::size_t size) { return heap_peak::Allocate(size); }
void operator delete(void* p) noexcept { heap_peak::Free(p); }
void operator delete[](void* p) noexcept { heap_peak::Free(p); }
void operator delete(void* p, std::size_t) noexcept { heap_peak::Free(p); }
void operator delete[](void* p, std::size_t) noexcept { heap_peak::Free(p); }
