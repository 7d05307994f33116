// User strings in one shared block: sorted entries, then the characters.
#include "on_userstrings.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

struct ON_UserStringStore::Entry {
  std::uint32_t key;  // offsets into the block's characters
  std::uint32_t keyLength;
  std::uint32_t value;
  std::uint32_t valueLength;
};

struct ON_UserStringStore::Block {
  std::atomic<std::uint32_t> refs{1};
  std::uint32_t count = 0;
  std::uint32_t entryCapacity = 0;
  // Characters written so far, values since overwritten or dropped included;
  // a rebuild leaves those behind.
  std::uint32_t charCount = 0;
  std::uint32_t charCapacity = 0;

  Entry* Entries() { return reinterpret_cast<Entry*>(this + 1); }
  const Entry* Entries() const { return reinterpret_cast<const Entry*>(this + 1); }
  wchar_t* Chars() { return reinterpret_cast<wchar_t*>(Entries() + entryCapacity); }
  const wchar_t* Chars() const { return reinterpret_cast<const wchar_t*>(Entries() + entryCapacity); }
  std::wstring_view Key(std::uint32_t i) const { return {Chars() + Entries()[i].key, Entries()[i].keyLength}; }
  std::wstring_view Value(std::uint32_t i) const { return {Chars() + Entries()[i].value, Entries()[i].valueLength}; }
  std::uint32_t CharsLeft() const { return charCapacity - charCount; }
  bool Exclusive() const { return refs.load(std::memory_order_acquire) == 1; }

  // The first entry whose key is not less than `key`.
  std::uint32_t LowerBound(std::wstring_view key) const {
    std::uint32_t lo = 0, hi = count;
    while (lo < hi) {
      const std::uint32_t mid = lo + (hi - lo) / 2;
      if (Key(mid).compare(key) < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  }
  // Copies the text to the end of the written characters (room checked by the caller).
  std::uint32_t Append(std::wstring_view text) {
    const std::uint32_t at = charCount;
    if (!text.empty()) std::memcpy(Chars() + at, text.data(), text.size() * sizeof(wchar_t));
    charCount += static_cast<std::uint32_t>(text.size());
    return at;
  }

  static Block* Make(std::uint32_t entryCapacity, std::uint32_t charCapacity) {
    // The entries follow the header and the characters the entries, each aligned.
    static_assert(sizeof(Block) % alignof(Entry) == 0 && sizeof(Entry) % alignof(wchar_t) == 0);
    const std::size_t bytes = sizeof(Block) + entryCapacity * sizeof(Entry) + charCapacity * sizeof(wchar_t);
    Block* b = new (::operator new(bytes)) Block();
    b->entryCapacity = entryCapacity;
    b->charCapacity = charCapacity;
    return b;
  }
};

namespace {
// Entries and characters of one block stay addressable by 32-bit offsets.
constexpr std::size_t kMaxBlockCharacters = std::size_t{1} << 30;
constexpr std::size_t kMaxBlockEntries = std::size_t{1} << 28;
}  // namespace

ON_UserStringStore::ON_UserStringStore(const ON_UserStringStore& other) noexcept : m_block(other.m_block) {
  if (m_block) m_block->refs.fetch_add(1, std::memory_order_relaxed);
}

ON_UserStringStore& ON_UserStringStore::operator=(const ON_UserStringStore& other) noexcept {
  // Held before the release: assigning a store to itself or to a sharer keeps the block.
  Block* b = other.m_block;
  if (b) b->refs.fetch_add(1, std::memory_order_relaxed);
  Release();
  m_block = b;
  return *this;
}

ON_UserStringStore& ON_UserStringStore::operator=(ON_UserStringStore&& other) noexcept {
  if (this != &other) {
    Release();
    m_block = other.m_block;
    other.m_block = nullptr;
  }
  return *this;
}

void ON_UserStringStore::Release() noexcept {
  Block* b = m_block;
  m_block = nullptr;
  if (b && b->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    b->~Block();
    ::operator delete(b);
  }
}

int ON_UserStringStore::Count() const { return m_block ? static_cast<int>(m_block->count) : 0; }

bool ON_UserStringStore::Find(std::wstring_view key, std::wstring_view& value) const {
  if (!m_block) return false;
  const std::uint32_t at = m_block->LowerBound(key);
  if (at == m_block->count || m_block->Key(at) != key) return false;
  value = m_block->Value(at);
  return true;
}

std::wstring_view ON_UserStringStore::KeyAt(int index) const {
  if (!m_block || index < 0 || static_cast<std::uint32_t>(index) >= m_block->count) return {};
  return m_block->Key(static_cast<std::uint32_t>(index));
}

std::wstring_view ON_UserStringStore::ValueAt(int index) const {
  if (!m_block || index < 0 || static_cast<std::uint32_t>(index) >= m_block->count) return {};
  return m_block->Value(static_cast<std::uint32_t>(index));
}

bool ON_UserStringStore::Set(std::wstring_view key, std::wstring_view value) {
  if (key.empty() || key.size() > kMaxCharacters || value.size() > kMaxCharacters - key.size()) return false;
  if (value.empty()) {
    Remove(key);
    return true;
  }
  Block* b = m_block;
  const std::uint32_t at = b ? b->LowerBound(key) : 0;
  const bool found = b && at < b->count && b->Key(at) == key;
  if (found && b->Value(at) == value) return true;
  if (b && b->Exclusive()) {
    // The block is this store's alone: change it in place where it has room.
    // The text may lie in the block itself; the region written never holds live text.
    const auto length = static_cast<std::uint32_t>(value.size());
    if (found) {
      Entry& e = b->Entries()[at];
      if (length <= e.valueLength) {
        std::memmove(b->Chars() + e.value, value.data(), value.size() * sizeof(wchar_t));
        e.valueLength = length;
        return true;
      }
      if (length <= b->CharsLeft()) {
        e.value = b->Append(value);
        e.valueLength = length;
        return true;
      }
    } else if (b->count < b->entryCapacity && key.size() + value.size() <= b->CharsLeft()) {
      Entry* entries = b->Entries();
      std::memmove(entries + at + 1, entries + at, (b->count - at) * sizeof(Entry));
      Entry& e = entries[at];
      e.keyLength = static_cast<std::uint32_t>(key.size());
      e.key = b->Append(key);
      e.valueLength = length;
      e.value = b->Append(value);
      ++b->count;
      return true;
    }
    return Rebuild(at, found, key, value, true);
  }
  return Rebuild(at, found, key, value, false);
}

bool ON_UserStringStore::Remove(std::wstring_view key) {
  Block* b = m_block;
  if (!b || key.empty()) return false;
  const std::uint32_t at = b->LowerBound(key);
  if (at == b->count || b->Key(at) != key) return false;
  if (b->count == 1) {
    Release();
  } else if (b->Exclusive()) {
    Entry* entries = b->Entries();
    std::memmove(entries + at, entries + at + 1, (b->count - at - 1) * sizeof(Entry));
    --b->count;
  } else {
    Rebuild(at, true, key, {}, false);
  }
  return true;
}

bool ON_UserStringStore::Rebuild(std::uint32_t at, bool found, std::wstring_view key, std::wstring_view value,
                                 bool grow) {
  const Block* old = m_block;
  const std::uint32_t oldCount = old ? old->count : 0;
  std::size_t liveChars = 0, valueChars = 0;
  for (std::uint32_t i = 0; i < oldCount; ++i) {
    if (found && i == at) continue;
    liveChars += old->Entries()[i].keyLength + old->Entries()[i].valueLength;
    valueChars += old->Entries()[i].valueLength;
  }
  if (!value.empty()) {
    liveChars += key.size() + value.size();
    valueChars += value.size();
  }
  const std::size_t count = oldCount + (found ? 0 : 1) - (found && value.empty() ? 1 : 0);
  if (count == 0) {
    Release();
    return true;
  }
  // Room for every value to be written once more at its length: a copy made
  // for a change is mostly changed again, value by value, right away.
  std::size_t entryCapacity = count, charCapacity = liveChars + valueChars;
  if (grow) {
    // Keys added one by one (a file's strings as they are read) double the room.
    entryCapacity = std::max<std::size_t>({count, 2 * std::size_t{oldCount}, 4});
    charCapacity = std::max(charCapacity, 2 * liveChars);
  }
  if (count > kMaxBlockEntries || liveChars > kMaxBlockCharacters) return false;
  entryCapacity = std::min(entryCapacity, kMaxBlockEntries);
  charCapacity = std::min(charCapacity, kMaxBlockCharacters);

  Block* b = Block::Make(static_cast<std::uint32_t>(entryCapacity), static_cast<std::uint32_t>(charCapacity));
  const auto put = [b](std::wstring_view k, std::wstring_view v) {
    Entry& e = b->Entries()[b->count++];
    e.keyLength = static_cast<std::uint32_t>(k.size());
    e.key = b->Append(k);
    e.valueLength = static_cast<std::uint32_t>(v.size());
    e.value = b->Append(v);
  };
  for (std::uint32_t i = 0; i <= oldCount; ++i) {
    if (i == at) {
      if (!value.empty()) put(found ? old->Key(i) : key, value);
      if (found) continue;
    }
    if (i < oldCount) put(old->Key(i), old->Value(i));
  }
  Release();
  m_block = b;
  return true;
}
