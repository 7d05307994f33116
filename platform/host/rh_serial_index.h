#pragma once
// Objects by runtime serial number, in the geometry library's open-addressed
// table, so adding and dropping an object version allocates nothing. The
// live numbers of a document form long sequences, so the number is mixed
// into its home slot; as a slot of its own each sequence would make one run
// that every erase walks to its end.
#include <cstdint>

#include "on_uuid_index.h"

struct CRhinoSerialKeyTraits {
  static std::uint64_t Hash(unsigned int key) {
    // The product's high half carries every bit of the number; folded onto
    // the low half it spreads neighbouring numbers over the table.
    const std::uint64_t h = key * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 32);
  }
  static bool Equal(unsigned int a, unsigned int b) { return a == b; }
  static unsigned int Empty() { return 0; }
};

template <class T>
class CRhinoSerialIndex {
 public:
  // Null when the number is not held.
  T* Find(unsigned int key) const {
    T* const* value = m_table.Find(key);
    return value ? *value : nullptr;
  }
  // Maps key to value (not null), replacing what it mapped to.
  void Set(unsigned int key, T* value) { m_table[key] = value; }
  void Erase(unsigned int key) { m_table.Erase(key); }
  void Clear() { m_table.Clear(); }
  size_t Size() const { return m_table.Count(); }

 private:
  ON_HashIndex<unsigned int, T*, CRhinoSerialKeyTraits> m_table;
};
