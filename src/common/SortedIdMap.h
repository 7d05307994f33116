#pragma once
// Values by object id in one array sorted by the ids' bytes (the order of
// ON_UuidByteLess, as the std::map keyed by ids runs): for a table filled
// once, mostly in id order, then walked in that order and searched. A walk
// reads neighbouring memory and a fill in order only appends, where a tree
// allocates and links a node per entry. Iterators and references are
// invalidated by any insertion.
#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

#include "on_uuid.h"

template <class T>
class SortedIdMap {
 public:
  using value_type = std::pair<ON_UUID, T>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  iterator begin() { return m_entries.begin(); }
  iterator end() { return m_entries.end(); }
  const_iterator begin() const { return m_entries.begin(); }
  const_iterator end() const { return m_entries.end(); }
  size_t size() const { return m_entries.size(); }
  bool empty() const { return m_entries.empty(); }
  void clear() { m_entries.clear(); }  // keeps the room
  void reserve(size_t count) { m_entries.reserve(count); }

  iterator find(const ON_UUID& id) {
    const iterator at = LowerBound(id);
    return at != end() && !ON_UuidByteLess()(id, at->first) ? at : end();
  }
  const_iterator find(const ON_UUID& id) const { return const_cast<SortedIdMap*>(this)->find(id); }
  size_t count(const ON_UUID& id) const { return find(id) != end() ? 1 : 0; }
  const T& at(const ON_UUID& id) const {
    const const_iterator found = find(id);
    if (found == end()) throw std::out_of_range("SortedIdMap::at");
    return found->second;
  }

  // The entry of id, inserted in its place when missing (an id after every
  // other is appended); an existing entry keeps its value.
  std::pair<iterator, bool> emplace(const ON_UUID& id, const T& value) {
    if (m_entries.empty() || ON_UuidByteLess()(m_entries.back().first, id)) {
      m_entries.emplace_back(id, value);
      return {end() - 1, true};
    }
    const iterator at = LowerBound(id);
    if (at != end() && !ON_UuidByteLess()(id, at->first)) return {at, false};
    return {m_entries.emplace(at, id, value), true};
  }
  T& operator[](const ON_UUID& id) { return emplace(id, T()).first->second; }

 private:
  iterator LowerBound(const ON_UUID& id) {
    return std::lower_bound(m_entries.begin(), m_entries.end(), id,
                            [](const value_type& e, const ON_UUID& key) { return ON_UuidByteLess()(e.first, key); });
  }

  std::vector<value_type> m_entries;
};

// Ids in one array sorted by their bytes, each once: a set made in one go
// from ids gathered in any order, then walked and searched.
class SortedIdSet {
 public:
  using const_iterator = std::vector<ON_UUID>::const_iterator;

  // The set of the given ids (repeats collapse).
  void Assign(std::vector<ON_UUID> ids) {
    std::sort(ids.begin(), ids.end(), ON_UuidByteLess());
    ids.erase(std::unique(ids.begin(), ids.end(),
                          [](const ON_UUID& a, const ON_UUID& b) {
                            return !ON_UuidByteLess()(a, b) && !ON_UuidByteLess()(b, a);
                          }),
              ids.end());
    m_ids = std::move(ids);
  }
  // Empties the set and hands its array over, emptied, for gathering the
  // next ids: a set made again and again keeps one array's room.
  std::vector<ON_UUID> TakeRoom() {
    std::vector<ON_UUID> room;
    room.swap(m_ids);
    room.clear();
    return room;
  }
  void clear() { m_ids.clear(); }  // keeps the room
  const_iterator begin() const { return m_ids.begin(); }
  const_iterator end() const { return m_ids.end(); }
  const ON_UUID* data() const { return m_ids.data(); }
  size_t size() const { return m_ids.size(); }
  bool empty() const { return m_ids.empty(); }
  size_t count(const ON_UUID& id) const {
    return std::binary_search(m_ids.begin(), m_ids.end(), id, ON_UuidByteLess()) ? 1 : 0;
  }

 private:
  std::vector<ON_UUID> m_ids;
};
