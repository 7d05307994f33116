#pragma once
// How the timeline names languages in its language menu and on its language
// button, and the switch it calls when the user picks one. The language
// list, the current language and the switch itself belong to the
// localization service and the shell.
#include <vector>

#include "common/Localization.h"
#include "on_string.h"

// Appended to the language button's caption; fixed, never translated.
inline constexpr const wchar_t* kLanguageButtonSuffix = L" (A/\u6587)";
// Menu command ids are 1 + the entry's index; at most this many entries are listed.
inline constexpr int kLanguageMenuMaxEntries = 200;

// The text inside the last pair of parentheses of a display name ("Deutsch
// (German)" -> "German"); the name unchanged when there is no such pair or
// the pair is empty.
ON_wString ShortLanguageName(const ON_wString& name);
// The short name of the first entry whose code matches ignoring case; else
// "English" for "en" or an empty code, else the code itself.
ON_wString LanguageDisplayName(const ON_wString& code, const std::vector<LanguageEntry>& languages);
// LanguageDisplayName followed by kLanguageButtonSuffix.
ON_wString FormatLanguageButtonLabel(const ON_wString& code, const std::vector<LanguageEntry>& languages);

// One entry of the language menu: the display name as the file gives it,
// command id 1 + index, checked for the current language (ignoring case).
struct LanguageMenuItem {
  ON_wString text;
  unsigned int id = 0;
  bool checked = false;
};
// The first kLanguageMenuMaxEntries languages in list order; nothing is
// checked while the current code is empty.
std::vector<LanguageMenuItem> LanguageMenuItems(const std::vector<LanguageEntry>& languages, const ON_wString& current);
