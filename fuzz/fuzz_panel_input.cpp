// libFuzzer target: the words of the panel input commands (the modifier
// prefixes of a Click, Drag, Key or Wheel target, and key names). The first
// byte says whether button prefixes are allowed; each further byte is one
// character. Prefixes the reader accepts, written back in one order before
// what it left, read back equal and leave the same rest; a key name it
// accepts means the same key in upper and lower case.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cwctype>
#include <string>

#include "panel_input.h"

namespace {

std::wstring Written(const vorlane::host::InputPrefixes& p, const std::wstring& rest) {
  std::wstring out;
  if (p.shift) out += L"shift:";
  if (p.control) out += L"ctrl:";
  if (p.alt) out += L"alt:";
  if (p.right) out += L"right:";
  if (p.doubleClick) out += L"double:";
  return out + rest;
}

bool Same(const vorlane::host::InputPrefixes& a, const vorlane::host::InputPrefixes& b) {
  return a.shift == b.shift && a.control == b.control && a.alt == b.alt && a.right == b.right &&
         a.doubleClick == b.doubleClick;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool buttons = (data[0] & 1) != 0;
  std::wstring word;
  for (std::size_t i = 1; i < size; ++i) word.push_back(static_cast<wchar_t>(data[i]));

  const int key = vorlane::host::VirtualKeyFromName(word);
  if (key != 0) {
    std::wstring upper = word, lower = word;
    for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
    for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
    if (key < 1 || key > 255 || vorlane::host::VirtualKeyFromName(upper) != key ||
        vorlane::host::VirtualKeyFromName(lower) != key)
      std::abort();
  }

  std::wstring rest = word;
  vorlane::host::InputPrefixes prefixes;
  if (!vorlane::host::TakeInputPrefixes(rest, prefixes, buttons)) {
    if (rest != word) std::abort();  // a refused word is left as it was
    return 0;
  }
  if (rest.find(L':') != std::wstring::npos) std::abort();  // every prefix was taken
  if (!buttons && (prefixes.right || prefixes.doubleClick)) std::abort();
  std::wstring again = Written(prefixes, rest);
  vorlane::host::InputPrefixes reread;
  if (!vorlane::host::TakeInputPrefixes(again, reread, buttons) || again != rest || !Same(reread, prefixes))
    std::abort();
  return 0;
}
