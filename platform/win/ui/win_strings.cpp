// String tables: LoadStringW over RT_STRING blocks.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "win_error.h"
#include "win_module.h"
#include "win_resource.h"

#ifndef ERROR_RESOURCE_NAME_NOT_FOUND
// Reads and writes string tables in blocks of 16 strings, each stored as a 16-bit unit count
// followed by that many little-endian UTF-16 units. LoadStringW has FindString locate and decode
// one string, then copies it or hands out a pointer to a kept one. RegisterStringTable builds the
// same layout from plain strings, so the two sides have to agree on numbering and byte order.
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#endif

namespace {

// Decoded strings handed out by pointer (size 0), kept while the process runs
// so an earlier pointer never dangles when a table is registered again.
std::mutex g_mutex;
// The text is part of the key, so a changed string gets a new entry and the old pointer stays
// good. The map is never deleted; hold g_mutex while using it.
std::map<std::tuple<HMODULE, UINT, std::wstring>, std::unique_ptr<std::wstring>>& Handed() {
  static auto* handed = new std::map<std::tuple<HMODULE, UINT, std::wstring>, std::unique_ptr<std::wstring>>;
  return *handed;
}

// The string of the block's resource; false when the block or the string is missing.
bool FindString(HINSTANCE instance, UINT id, std::wstring& text) {
  HMODULE module = instance ? instance : GetModuleHandleW(nullptr);
  // Blocks are numbered from 1: id 37 is in block 3 at index 5.
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id / 16 + 1), RT_STRING);
  if (!found) return false;
  const auto* data = static_cast<const unsigned char*>(LockResource(LoadResource(module, found)));
  const size_t size = SizeofResource(module, found);
  if (!data) return false;
  size_t at = 0;
  // Strings have no fixed size, so the earlier ones must be stepped over by their lengths. Both
  // checks come before the reads they guard, so a truncated block ends in false.
  for (UINT index = 0; index <= id % 16; ++index) {
    if (at + 2 > size) return false;
    const size_t length = data[at] | (data[at + 1] << 8);
    at += 2;
    if (at + 2 * length > size) return false;
    if (index == id % 16) {
      // A zero length marks an unused slot, so an empty string counts as missing.
      if (length == 0) return false;
      text.clear();
      for (size_t i = 0; i < length; ++i) {
        const unsigned unit = data[at + 2 * i] | (data[at + 2 * i + 1] << 8);
        // Joins a surrogate pair into one character: D83D DE00 becomes 1F600. An unpaired half is
        // kept as it is.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length) {
          const unsigned low = data[at + 2 * i + 2] | (data[at + 2 * i + 3] << 8);
          if (low >= 0xDC00 && low <= 0xDFFF) {
            text.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
            ++i;
            continue;
          }
        }
        text.push_back(static_cast<wchar_t>(unit));
      }
      return true;
    }
    at += 2 * length;
  }
  return false;
}

// Writes the low byte first, the order FindString reads; `unit` must fit 16 bits.
void PutUnit(std::string& out, unsigned unit) {
  out.push_back(static_cast<char>(unit & 0xFF));
  out.push_back(static_cast<char>(unit >> 8));
}

}  // namespace

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size) {
  std::wstring text;
  if (!buffer || size < 0 || !FindString(instance, id, text)) {
    // With size 0 the buffer is a pointer slot, not text, so it is left alone on failure.
    if (buffer && size > 0) buffer[0] = 0;
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  if (size == 0) {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::unique_ptr<std::wstring>& kept = Handed()[{instance, id, text}];
    if (!kept) kept = std::make_unique<std::wstring>(text);
    *reinterpret_cast<LPCWSTR*>(buffer) = kept->c_str();
    return static_cast<int>(kept->size());
  }
  // One place is reserved for the terminator: size 5 takes four characters of a longer string, and
  // 4 is returned.
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  text.copy(buffer, n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

namespace vorlane::win {

bool RegisterStringTable(HMODULE module, const std::vector<std::pair<UINT, std::wstring>>& strings) {
  std::map<UINT, std::map<UINT, std::wstring>> blocks;  // block id -> index -> text
  // A repeated id keeps its last text.
  for (const auto& [id, text] : strings) blocks[id / 16 + 1][id % 16] = text;
  for (const auto& [block, texts] : blocks) {
    std::string bytes;
    // All 16 slots are written, the missing ones as length 0, since readers find a string by
    // walking the ones before it.
    for (UINT index = 0; index < 16; ++index) {
      const auto it = texts.find(index);
      std::string units;
      size_t length = 0;
      if (it != texts.end())
        for (wchar_t c : it->second) {
          const unsigned long code = static_cast<unsigned long>(c);
          if (code > 0xFFFF && code <= 0x10FFFF) {
            PutUnit(units, static_cast<unsigned>(0xD800 + ((code - 0x10000) >> 10)));
            PutUnit(units, static_cast<unsigned>(0xDC00 + ((code - 0x10000) & 0x3FF)));
            length += 2;
          } else {
            // A value beyond the Unicode range becomes the replacement character.
            PutUnit(units, static_cast<unsigned>(code > 0xFFFF ? 0xFFFD : code));
            ++length;
          }
        }
      // The length counts units, not characters, and has to fit its 16-bit prefix. Blocks
      // registered before a failure stay registered.
      if (length > 0xFFFF) return false;
      PutUnit(bytes, static_cast<unsigned>(length));
      bytes += units;
    }
    if (!RegisterResource(module, RT_STRING, MAKEINTRESOURCEW(block), bytes.data(), bytes.size())) return false;
  }
  return true;
}

}  // namespace vorlane::win
