#pragma once
// ON_ClassArray: a growing array of value objects that are copied with their
// copy constructor and assignment. New elements are default constructed in
// place; a copy of the array copies every element, so it is independent of
// its source.
#include <cstddef>
#include <utility>
#include <vector>

template <class T>
class ON_ClassArray {
 public:
  ON_ClassArray() = default;
  explicit ON_ClassArray(int capacity) { Reserve(capacity); }

  int Count() const { return static_cast<int>(m_a.size()); }
  int Capacity() const { return static_cast<int>(m_a.capacity()); }
  void Reserve(int capacity) {
    if (capacity > 0) m_a.reserve(static_cast<std::size_t>(capacity));
  }
  // Grows with default-constructed elements or drops the last ones.
  void SetCount(int count) { m_a.resize(count > 0 ? static_cast<std::size_t>(count) : std::size_t{0}); }
  void Empty() { m_a.clear(); }
  void Destroy() { std::vector<T>().swap(m_a); }

  void Append(const T& value) { m_a.push_back(value); }
  // A new default-constructed element at the end.
  T& AppendNew() { return m_a.emplace_back(); }
  // Inserts before index i (0 .. Count()); ignored for any other index.
  void Insert(int i, const T& value) {
    if (i >= 0 && i <= Count()) m_a.insert(m_a.begin() + i, value);
  }
  // Removes element i; ignored for an index out of range.
  void Remove(int i) {
    if (i >= 0 && i < Count()) m_a.erase(m_a.begin() + i);
  }

  // Unchecked, as the geometry library's arrays are.
  T& operator[](int i) { return m_a[static_cast<std::size_t>(i)]; }
  const T& operator[](int i) const { return m_a[static_cast<std::size_t>(i)]; }
  // Null for an index out of range.
  T* At(int i) { return i >= 0 && i < Count() ? &m_a[static_cast<std::size_t>(i)] : nullptr; }
  const T* At(int i) const { return i >= 0 && i < Count() ? &m_a[static_cast<std::size_t>(i)] : nullptr; }
  T* First() { return At(0); }
  T* Last() { return At(Count() - 1); }
  T* Array() { return m_a.empty() ? nullptr : m_a.data(); }
  const T* Array() const { return m_a.empty() ? nullptr : m_a.data(); }

 private:
  std::vector<T> m_a;
};

// ON_SimpleArray: the same for plain values (numbers, points), copied as they are.
template <class T>
class ON_SimpleArray : public ON_ClassArray<T> {
 public:
  using ON_ClassArray<T>::ON_ClassArray;
};
