#pragma once
// A hash table with open addressing: keys and values sit in one
// flat array, so a lookup reads one or two neighbouring slots instead of
// following a chain of separately allocated nodes. Linear probing; an erase
// shifts the following entries of its run back, so no tombstones pile up.
// References and pointers to values are invalidated by an insertion that
// grows the table and by any erase; values are moved, never copied, then.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "on_uuid.h"

// The 128 bits of an id folded into a well-mixed word. Ids are mostly
// random, but tests and files also use patterned ones: both halves are mixed
// so that neither sparse nor sequential ids crowd one run of slots.
inline std::uint64_t ON_UuidHash64(const ON_UUID& id) {
  std::uint64_t lo, hi;
  std::memcpy(&lo, &id, 8);
  std::memcpy(&hi, reinterpret_cast<const unsigned char*>(&id) + 8, 8);
  std::uint64_t h = lo * 0x9E3779B97F4A7C15ull ^ (hi + 0x632BE59BD9B4E019ull + (lo << 6) + (lo >> 2));
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 29;
  return h;
}

inline bool ON_UuidBytesEqual(const ON_UUID& a, const ON_UUID& b) { return std::memcmp(&a, &b, sizeof(ON_UUID)) == 0; }

// What ON_HashIndex needs of its key type: a well-mixed hash (the home slot
// is its low bits), equality, and the key a free slot holds.
struct ON_UuidKeyTraits {
  static std::uint64_t Hash(const ON_UUID& id) { return ON_UuidHash64(id); }
  static bool Equal(const ON_UUID& a, const ON_UUID& b) { return ON_UuidBytesEqual(a, b); }
  static ON_UUID Empty() { return ON_nil_uuid; }
};

template <class Key, class T, class Traits>
class ON_HashIndex {
 public:
  // The value of `id`, or nullptr.
  T* Find(const Key& id) {
    if (m_count == 0) return nullptr;
    for (size_t i = Home(id);; i = (i + 1) & m_mask) {
      Slot& s = m_slots[i];
      if (!s.used) return nullptr;
      if (Traits::Equal(s.key, id)) return &s.value;
    }
  }
  const T* Find(const Key& id) const { return const_cast<ON_HashIndex*>(this)->Find(id); }
  bool Contains(const Key& id) const { return Find(id) != nullptr; }

  // The value of `id`, made (value-initialized) when missing.
  T& operator[](const Key& id) {
    if (T* found = Find(id)) return *found;
    if ((m_count + 1) * 4 > m_slots.size() * 3) Grow();
    Slot& s = m_slots[FreeSlotFor(id)];
    s.used = true;
    s.key = id;
    s.value = T();
    ++m_count;
    return s.value;
  }

  // True when `id` was there.
  bool Erase(const Key& id) {
    if (m_count == 0) return false;
    size_t hole = Home(id);
    for (;; hole = (hole + 1) & m_mask) {
      if (!m_slots[hole].used) return false;
      if (Traits::Equal(m_slots[hole].key, id)) break;
    }
    // Entries after the hole whose home lies at or before it move back into it.
    for (size_t next = (hole + 1) & m_mask; m_slots[next].used; next = (next + 1) & m_mask) {
      const size_t home = Home(m_slots[next].key);
      const bool movable = hole <= next ? (home <= hole || home > next) : (home <= hole && home > next);
      if (!movable) continue;
      m_slots[hole].key = m_slots[next].key;
      m_slots[hole].value = std::move(m_slots[next].value);
      hole = next;
    }
    m_slots[hole].used = false;
    m_slots[hole].key = Traits::Empty();
    m_slots[hole].value = T();
    --m_count;
    return true;
  }

  // Room for `count` entries without growing on the way.
  void Reserve(size_t count) {
    size_t size = m_slots.empty() ? 16 : m_slots.size();
    while (count * 4 > size * 3) size *= 2;
    if (size > m_slots.size()) Rehash(size);
  }

  void Clear() {
    m_slots.clear();
    m_mask = 0;
    m_count = 0;
  }
  // Empties the table but keeps its room: for a table refilled to about
  // the same size again and again.
  void ClearKeepingRoom() {
    if (m_count == 0) return;
    for (Slot& s : m_slots)
      if (s.used) s = Slot();
    m_count = 0;
  }
  size_t Count() const { return m_count; }

 private:
  struct Slot {
    Key key = Traits::Empty();
    bool used = false;
    T value{};
  };
  size_t Home(const Key& id) const { return static_cast<size_t>(Traits::Hash(id)) & m_mask; }
  size_t FreeSlotFor(const Key& id) const {
    size_t i = Home(id);
    while (m_slots[i].used) i = (i + 1) & m_mask;
    return i;
  }
  void Grow() { Rehash(m_slots.empty() ? 16 : m_slots.size() * 2); }
  void Rehash(size_t size) {
    std::vector<Slot> old = std::move(m_slots);
    m_slots.clear();
    m_slots.resize(size);
    m_mask = size - 1;
    for (Slot& s : old)
      if (s.used) {
        Slot& to = m_slots[FreeSlotFor(s.key)];
        to.used = true;
        to.key = s.key;
        to.value = std::move(s.value);
      }
  }

  std::vector<Slot> m_slots;  // a power of two long, at most three quarters used
  size_t m_mask = 0;
  size_t m_count = 0;
};

// Values by object id.
template <class T>
using ON_UuidIndex = ON_HashIndex<ON_UUID, T, ON_UuidKeyTraits>;
