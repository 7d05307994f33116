#pragma once
// The user strings of one object: key -> value, keys compared
// case-sensitively (by code unit, as std::wstring orders), kept in key order.
//
// Every entry and every character sit in one block of memory: a header, the
// entries sorted by key (offsets and lengths), then the characters. Copies
// share the block until one of them changes (document objects' attributes are
// copied at every move and attribute edit, their strings rarely change); the
// first change copies it once, in one allocation, with room for each value to
// be rewritten once more at its length, so a frame update that rewrites a few
// values of a fresh copy allocates once. An unchanged value set again copies
// nothing. A store without strings holds no block.
#include <cstdint>
#include <string_view>

class ON_UserStringStore {
 public:
  ON_UserStringStore() = default;
  ON_UserStringStore(const ON_UserStringStore& other) noexcept;  // shares the block
  ON_UserStringStore(ON_UserStringStore&& other) noexcept : m_block(other.m_block) { other.m_block = nullptr; }
  ON_UserStringStore& operator=(const ON_UserStringStore& other) noexcept;
  ON_UserStringStore& operator=(ON_UserStringStore&& other) noexcept;
  ~ON_UserStringStore() { Release(); }

  int Count() const;
  bool IsEmpty() const { return m_block == nullptr; }
  // The value stored for key (valid until this store changes); false when there is none.
  bool Find(std::wstring_view key, std::wstring_view& value) const;
  // Stores value for key; an empty value removes the key. False, changing
  // nothing, for an empty key or a key and value too long to store.
  bool Set(std::wstring_view key, std::wstring_view value);
  // True when the key was there.
  bool Remove(std::wstring_view key);
  void Clear() { Release(); }
  // The key and value at `index` in key order, 0 <= index < Count().
  std::wstring_view KeyAt(int index) const;
  std::wstring_view ValueAt(int index) const;
  // True when both stores read one block (copies neither has changed since).
  bool SharesBlockWith(const ON_UserStringStore& other) const { return m_block && m_block == other.m_block; }

  // The longest key plus value stored, in characters.
  static constexpr std::size_t kMaxCharacters = std::size_t{1} << 28;

 private:
  struct Block;
  struct Entry;
  void Release() noexcept;
  // Writes a new block holding the entries with `key` set to `value` (an
  // empty value drops the key); `at` is where the key is or would go. False,
  // changing nothing, when the result would be too large to address.
  bool Rebuild(std::uint32_t at, bool found, std::wstring_view key, std::wstring_view value, bool grow);
  Block* m_block = nullptr;
};
