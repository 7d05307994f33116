// The words of the panel input commands.
#include "panel_input.h"

#include <cwctype>

#include "win_user.h"

namespace vorlane::host {
namespace {

std::wstring Lower(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

}  // namespace

// Works on copies and stores them only on success, so a refused word changes neither argument.
// Flags already set in prefixes stay set. "Shift:right:box" with buttons leaves "box"; without
// buttons it is refused at "right".
bool TakeInputPrefixes(std::wstring& word, InputPrefixes& prefixes, bool buttons, bool middle) {
  InputPrefixes found = prefixes;
  std::wstring rest = word;
  for (;;) {
    const size_t colon = rest.find(L':');
    // The loop ends only when no colon is left, so a target cannot contain one.
    if (colon == std::wstring::npos) break;
    const std::wstring prefix = Lower(rest.substr(0, colon));
    if (prefix == L"shift") {
      found.shift = true;
    } else if (prefix == L"ctrl") {
      found.control = true;
    } else if (prefix == L"alt") {
      found.alt = true;
    } else if (buttons && prefix == L"right") {
      found.right = true;
    } else if (buttons && prefix == L"double") {
      found.doubleClick = true;
    } else if (middle && prefix == L"middle") {
      found.middle = true;
    } else {
      return false;
    }
    // "shift:" alone leaves an empty target and still succeeds.
    rest = rest.substr(colon + 1);
  }
  prefixes = found;
  word = rest;
  return true;
}

int VirtualKeyFromName(const std::wstring& name) {
  if (name.size() == 1) {
    const wchar_t c = static_cast<wchar_t>(std::towupper(name[0]));
    // Virtual-key codes of letters and digits equal their upper-case character codes, so 'a' gives
    // 65.
    if ((c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9')) return static_cast<int>(c);
    return 0;
  }
  struct Named {
    const wchar_t* name;
    int key;
  };
  static const Named kNames[] = {
      {L"enter", VK_RETURN}, {L"escape", VK_ESCAPE}, {L"delete", VK_DELETE}, {L"back", VK_BACK},
      {L"tab", VK_TAB},      {L"left", VK_LEFT},     {L"right", VK_RIGHT},   {L"up", VK_UP},
      {L"down", VK_DOWN},    {L"home", VK_HOME},     {L"end", VK_END},       {L"pageup", VK_PRIOR},
      {L"pagedown", VK_NEXT}, {L"space", VK_SPACE},  {L"insert", VK_INSERT},
  };
  const std::wstring lower = Lower(name);
  for (const Named& n : kNames)
    if (lower == n.name) return n.key;
  // A lone "f" was handled above as the letter key. The length limit keeps n to two digits.
  if (lower.size() >= 2 && lower.size() <= 3 && lower[0] == L'f') {
    int n = 0;
    for (size_t i = 1; i < lower.size(); ++i) {
      if (!std::iswdigit(lower[i])) return 0;
      n = n * 10 + (lower[i] - L'0');
    }
    // Relies on the codes of F1 to F12 being consecutive: "f12" gives n = 12 and VK_F1 + 11. "f01"
    // and "f13" fall through to 0.
    if (lower[1] != L'0' && n >= 1 && n <= 12) return VK_F1 + n - 1;
  }
  return 0;
}

}  // namespace vorlane::host
