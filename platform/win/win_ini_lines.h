#pragma once
// The lines of an INI text as the profile functions (win_ini.h) read them,
// for readers of INI-like files with rules of their own.
#include <cstddef>
#include <functional>
#include <string_view>

namespace vorlane::win {

// One line: views into the decoded line, valid during the visit.
struct ProfileLine {
  enum class Kind { Other, Section, Entry };
  Kind kind = Kind::Other;                       // how the profile functions take the line
  std::wstring_view text;                        // the line without its line end, trimmed of blanks
  std::wstring_view name;                        // section name or key, trimmed
  std::wstring_view value;                       // an entry's value, trimmed
  std::size_t equals = std::wstring_view::npos;  // where the first '=' is in text
};

// How ForEachProfileLine takes the bytes. The defaults are the profile
// functions' own rules.
struct ProfileTextRules {
  bool utf16 = true;         // a leading FF FE means UTF-16LE; false: the bytes are UTF-8 whatever they start with
  bool cutLongLines = true;  // a line longer than 64 KiB is read as its first 64 KiB
};

// Visits the lines of an INI text in order (a leading UTF-8 mark dropped; LF
// or CRLF line ends; invalid UTF-8 read as U+FFFD), until `visit` returns
// false. False, visiting nothing, for bytes the rules cannot read (UTF-16BE).
bool ForEachProfileLine(std::string_view bytes, const ProfileTextRules& rules,
                        const std::function<bool(const ProfileLine&)>& visit);

}  // namespace vorlane::win
