#pragma once
// Asks the memory system for the cache line holding an address, without
// waiting for it and without reading it: a walk over many records asks a few
// records ahead, so that each step finds its data near. Any address will do,
// null included (a prefetch never faults).
//
// The compiler's own prefetch builtin is not used: GCC drops it when it sits
// behind an early return (it is seen as having no effect), which is where a
// walk's bounds checks put it. The x86 instruction in an asm statement stays.

#include <cstddef>

#if defined(_MSC_VER)
#include <xmmintrin.h>
#endif

namespace vorlane {

inline void PrefetchLine(const void* address) {
#if defined(_MSC_VER)
  _mm_prefetch(static_cast<const char*>(address), _MM_HINT_T0);
#elif defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetcht0 (%0)" : : "r"(address));
#else
  __builtin_prefetch(address);
#endif
}

// Every line of a record of `bytes` bytes from `start`, whatever its
// alignment: one request per 64 bytes, then the last byte's line.
inline void PrefetchLines(const void* start, std::size_t bytes) {
  if (bytes == 0) return;
  const char* first = static_cast<const char*>(start);
  for (std::size_t at = 0; at < bytes; at += 64) PrefetchLine(first + at);
  PrefetchLine(first + bytes - 1);
}

}  // namespace vorlane
