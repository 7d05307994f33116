/*
 * Hashes a buffer into 128 bits by folding 16-byte blocks into two 64-bit lanes, then the leftover
 * bytes, then the length, before a final scramble. Load64 feeds the block loop, Rotl serves blocks
 * and tail, and Mix the end. Nothing is kept between calls, so equal bytes and seed give equal
 * output.
 */
#include "Murmur3.h"

#include <cstring>

namespace Alembic::AbcCoreOgawa::detail {
namespace {

inline std::uint64_t Rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

inline std::uint64_t Mix(std::uint64_t k) {
  k ^= k >> 33;
  k *= 0xff51afd7ed558ccdULL;
  k ^= k >> 33;
  k *= 0xc4ceb9fe1a85ec53ULL;
  k ^= k >> 33;
  return k;
}

inline std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);  // the format is little-endian, as is every host it runs on
  return v;
}

}  // namespace

void MurmurHash3_x64_128(const void* data, std::size_t size, std::uint32_t seed, std::uint8_t out[16]) {
  constexpr std::uint64_t c1 = 0x87c37b91114253d5ULL;
  constexpr std::uint64_t c2 = 0x4cf5ad432745937fULL;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  const std::size_t blockCount = size / 16;
  std::uint64_t h1 = seed, h2 = seed;
  for (std::size_t i = 0; i < blockCount; ++i) {
    std::uint64_t k1 = Load64(bytes + i * 16);
    std::uint64_t k2 = Load64(bytes + i * 16 + 8);
    k1 *= c1;
    k1 = Rotl(k1, 31);
    k1 *= c2;
    h1 ^= k1;
    h1 = Rotl(h1, 27);
    h1 += h2;
    h1 = h1 * 5 + 0x52dce729;
    k2 *= c2;
    k2 = Rotl(k2, 33);
    k2 *= c1;
    h2 ^= k2;
    h2 = Rotl(h2, 31);
    h2 += h1;
    h2 = h2 * 5 + 0x38495ab5;
  }
  const std::uint8_t* tail = bytes + blockCount * 16;
  const std::size_t rest = size & 15;
  std::uint64_t k1 = 0, k2 = 0;
  // Tail bytes from index 8 up fill k2: with rest 11, tail[10] shifts by 16, tail[9] by 8 and
  // tail[8] by 0.
  for (std::size_t i = rest; i > 8; --i) k2 ^= std::uint64_t(tail[i - 1]) << (8 * (i - 9));
  if (rest > 8) {
    k2 *= c2;
    k2 = Rotl(k2, 33);
    k2 *= c1;
    h2 ^= k2;
  }
  for (std::size_t i = rest < 8 ? rest : 8; i > 0; --i) k1 ^= std::uint64_t(tail[i - 1]) << (8 * (i - 1));
  if (rest > 0) {
    k1 *= c1;
    k1 = Rotl(k1, 31);
    k1 *= c2;
    h1 ^= k1;
  }
  // The length separates inputs whose tails fold to the same value, such as one zero byte and two.
  h1 ^= size;
  h2 ^= size;
  h1 += h2;
  h2 += h1;
  h1 = Mix(h1);
  h2 = Mix(h2);
  h1 += h2;
  h2 += h1;
  std::memcpy(out, &h1, 8);
  std::memcpy(out + 8, &h2, 8);
}

}  // namespace Alembic::AbcCoreOgawa::detail
