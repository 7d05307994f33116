#pragma once
// The words of the panel input commands (Click, Drag, Key, Wheel): the
// modifier prefixes of a target and the names of keys.
#include <string>

namespace vorlane::host {

// What the prefixes of a target word asked for.
struct InputPrefixes {
  bool shift = false;    // "shift:"
  bool control = false;  // "ctrl:"
  bool alt = false;      // "alt:"
  bool right = false;    // "right:" (Click only)
  bool doubleClick = false;  // "double:" (Click only)
  bool middle = false;       // "middle:" (panel Drag only)
};

// Takes the leading prefixes off `word` ("shift:", "ctrl:", "alt:",
// "right:" and "double:" when `buttons`, "middle:" when `middle`), in any
// order and case, repeated or not, and sets them in `prefixes`. What is left
// is the target. False when a word before a colon is not one of them (the
// word is then left as it was).
bool TakeInputPrefixes(std::wstring& word, InputPrefixes& prefixes, bool buttons, bool middle = false);

// The virtual-key code of a key name, any case: a letter or digit, Enter,
// Escape, Delete, Back, Tab, Left, Right, Up, Down, Home, End, PageUp,
// PageDown, Space, Insert, F1 to F12. 0 for anything else.
int VirtualKeyFromName(const std::wstring& name);

}  // namespace vorlane::host
