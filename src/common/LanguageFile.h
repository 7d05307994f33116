#pragma once
// Language files: UTF-8 INI texts with a [meta] section (code, name) and a
// [strings] section (key=text), read from the language folders beside the
// plug-in. The bytes are hostile: every reader here accepts any input.
//
// Format, as ParseIniText reads it (through the settings' INI reader, which
// splits, decodes and trims the lines):
// - A leading UTF-8 byte-order mark is dropped; invalid UTF-8 becomes U+FFFD.
//   Every file is UTF-8: a UTF-16 mark is two bytes like any other.
// - Lines end at LF (one CR before it is dropped) and are trimmed of ASCII
//   white space; no line is cut. Empty lines and lines starting with ';' or
//   '#' are skipped.
// - "[name]" (two characters at least) opens a section; the name is trimmed;
//   "[]" makes the current section empty.
// - Any other line with '=' is an entry: the key before the first '=' is
//   trimmed, the text after it is kept as written (a blank after '=' is part of
//   the text; a later '=' too). Entries need a non-empty section and key; a
//   repeated key replaces the earlier text, a repeated header continues its
//   section. Names compare exactly (case-sensitive).
// - Keys longer than kMaxLanguageKeyLength characters are dropped: no caller
//   asks for such a key. Entries whose text is longer than
//   kMaxLanguageTextLength characters (as written, before escapes are
//   decoded) are dropped too, as lines that are not there: panels lay their
//   texts out at every repaint, and no text of the plug-in comes near it;
//   the English default stands in.
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "on_string.h"

// Key -> text of one section (or of one language).
using LanguageTable = std::unordered_map<std::wstring, std::wstring>;
// Section name -> its entries.
using IniSections = std::map<std::wstring, LanguageTable>;

// Largest language file read; a larger one counts as unreadable.
inline constexpr std::size_t kMaxLanguageFileBytes = std::size_t{4} << 20;
// Longest key kept by the parser, in characters.
inline constexpr std::size_t kMaxLanguageKeyLength = 255;
// Longest text kept by the parser, in characters as written.
inline constexpr std::size_t kMaxLanguageTextLength = 4096;

// The whole file as bytes; false when it cannot be opened or read, is not a
// regular file (a FIFO is refused, never waited on) or is larger than
// kMaxLanguageFileBytes.
bool ReadLanguageFileBytes(const wchar_t* path, std::string& bytes);

IniSections ParseIniText(std::string_view bytes);

// "\\\\" -> '\\', "\\n" -> LF, "\\r" -> CR, "\\t" -> tab; any other backslash
// stays as written.
std::wstring UnescapeLanguageText(std::wstring_view text);

// The [meta] code and name of a language file, trimmed; false when the file
// cannot be read, or either is missing or empty.
bool ReadLanguageMeta(const wchar_t* path, ON_wString& code, ON_wString& name);

// The "*.ini" files of a folder (sub-folders skipped), each as folder + '\\' +
// name, in listing order; empty for an empty or missing folder.
std::vector<ON_wString> ListIniFiles(const ON_wString& folder);
