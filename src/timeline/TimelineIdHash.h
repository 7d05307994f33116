#pragma once
// Unordered maps and sets of track, clip and object ids for the panel's
// lookups that are rebuilt per refresh and never walked in order: a hash of
// the 16 id bytes that mixes both halves (ids made by tests or read from files
// may differ in either half only) and a byte compare.
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "on_uuid.h"

namespace timeline {

struct IdHash {
  std::size_t operator()(const ON_UUID& id) const {
    std::uint64_t lo, hi;
    std::memcpy(&lo, &id, sizeof lo);
    std::memcpy(&hi, reinterpret_cast<const unsigned char*>(&id) + sizeof lo, sizeof hi);
    std::uint64_t h = (lo ^ (hi * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
    return static_cast<std::size_t>(h);
  }
};

struct IdEqual {
  bool operator()(const ON_UUID& a, const ON_UUID& b) const { return std::memcmp(&a, &b, sizeof(ON_UUID)) == 0; }
};

template <class T>
using IdMap = std::unordered_map<ON_UUID, T, IdHash, IdEqual>;
using IdSet = std::unordered_set<ON_UUID, IdHash, IdEqual>;

}  // namespace timeline
