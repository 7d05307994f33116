#pragma once
// Objects by runtime serial number, with open addressing: keys and values sit
// in one flat array, so adding and dropping an object version allocates
// nothing and mostly touches one slot. Linear probing; an erase shifts the
// following entries of its run back (no tombstones). The home slot comes from
// a multiplicative hash: the live numbers of a document form long sequences,
// which as slots of their own would make one run an erase walks to its end.
#include <cstddef>
#include <cstdint>
#include <vector>

template <class T>
class CRhinoSerialIndex {
 public:
  // Null when the number is not held.
  T* Find(unsigned int key) const {
    if (m_size == 0) return nullptr;
    for (size_t i = Home(key);; i = (i + 1) & m_mask) {
      const Entry& e = m_slots[i];
      if (!e.value) return nullptr;
      if (e.key == key) return e.value;
    }
  }

  // Maps key to value (not null), replacing what it mapped to.
  void Set(unsigned int key, T* value) {
    if ((m_size + 1) * 2 > m_slots.size()) Grow();
    for (size_t i = Home(key);; i = (i + 1) & m_mask) {
      Entry& e = m_slots[i];
      if (!e.value) {
        e.key = key;
        e.value = value;
        ++m_size;
        return;
      }
      if (e.key == key) {
        e.value = value;
        return;
      }
    }
  }

  void Erase(unsigned int key) {
    if (m_size == 0) return;
    size_t i = Home(key);
    for (;; i = (i + 1) & m_mask) {
      if (!m_slots[i].value) return;
      if (m_slots[i].key == key) break;
    }
    // Moves back each later entry of the run whose home slot does not lie
    // cyclically in (i, j], so every entry stays reachable from its home.
    for (size_t j = (i + 1) & m_mask; m_slots[j].value; j = (j + 1) & m_mask) {
      const size_t home = Home(m_slots[j].key);
      const bool reachable = i <= j ? (i < home && home <= j) : (i < home || home <= j);
      if (reachable) continue;
      m_slots[i] = m_slots[j];
      i = j;
    }
    m_slots[i] = Entry();
    --m_size;
  }

  void Clear() {
    m_slots.clear();
    m_mask = 0;
    m_shift = 32;
    m_size = 0;
  }

  size_t Size() const { return m_size; }

 private:
  struct Entry {
    unsigned int key = 0;
    T* value = nullptr;  // null: the slot is free
  };

  // The top bits of the number times 2^32 / golden ratio.
  size_t Home(unsigned int key) const { return (size_t)((std::uint32_t)(key * 2654435769u) >> m_shift); }

  void Grow() {
    std::vector<Entry> old;
    old.swap(m_slots);
    m_slots.assign(old.empty() ? 16 : old.size() * 2, Entry());
    m_mask = m_slots.size() - 1;
    m_shift = 32;
    for (size_t n = m_slots.size(); n > 1; n >>= 1) --m_shift;
    m_size = 0;
    for (const Entry& e : old)
      if (e.value) Set(e.key, e.value);
  }

  std::vector<Entry> m_slots;
  size_t m_mask = 0;
  unsigned int m_shift = 32;  // 32 - log2 of the capacity
  size_t m_size = 0;
};
