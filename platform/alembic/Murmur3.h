#pragma once
// MurmurHash3 x64_128 (Austin Appleby's public-domain hash), the content key
// of every sample block in an Ogawa archive.
#include <cstddef>
#include <cstdint>

namespace Alembic::AbcCoreOgawa::detail {

// The two 64-bit halves of the hash of `size` bytes, as stored: h1, then h2,
// each little-endian.
void MurmurHash3_x64_128(const void* data, std::size_t size, std::uint32_t seed, std::uint8_t out[16]);

}  // namespace Alembic::AbcCoreOgawa::detail
