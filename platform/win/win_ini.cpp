/*
 * Reads and edits INI files as raw bytes, so a write changes the lines it concerns and leaves the
 * rest byte for byte. A file is loaded whole, its encoding is taken from its leading bytes, and
 * LineReader then walks it, giving byte offsets that ParseLine's results are matched against.
 * Lookups stop at the first matching section and key. Writes scan for the place to edit, splice
 * the encoded text into the bytes in memory and replace the file once, after all updates of a
 * batch have succeeded. Nothing is cached between calls: each one reads the file again.
 */
#include "win_ini.h"
#include "win_ini_lines.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "on_string.h"
#include "win_error.h"
#include "win_files.h"
#include "win_internal.h"

namespace {

// 16 MiB; ReadIniFile refuses a larger file with ERROR_FILE_TOO_LARGE.
constexpr std::size_t kMaxIniBytes = std::size_t{16} << 20;
// Longest line read, in bytes of the file's encoding without its line end
// (even, so a UTF-16 unit is never split). A longer line is read as its first
// kMaxIniLineBytes: looking a key up never decodes more, so one huge line
// cannot make every lookup slow.
constexpr std::size_t kMaxIniLineBytes = std::size_t{64} << 10;

// ---- reading the file ----

enum class Encoding { Utf8, Utf8Bom, Utf16Le };

// The defaults describe a missing file, so one created by a write is UTF-8 without a BOM.
struct IniFile {
  std::string bytes;
  Encoding encoding = Encoding::Utf8;
  std::size_t dataBegin = 0;  // first byte after the BOM
};

// Missing and Unreadable are kept apart for writers: a missing file may be created, but one that
// exists and could not be read must not be replaced.
enum class FileState { Ok, Missing, Unreadable };

// The encoding the leading bytes mark; false for UTF-16BE, which is not read.
// Without utf16 every text is UTF-8.
bool DetectEncoding(std::string_view bytes, bool utf16, IniFile* file) {
  // substr shortens itself to what is there, so a file of one byte or none simply matches no
  // prefix.
  const auto startsWith = [bytes](std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; };
  file->encoding = Encoding::Utf8;
  file->dataBegin = 0;
  if (startsWith("\xEF\xBB\xBF")) {
    file->encoding = Encoding::Utf8Bom;
    file->dataBegin = 3;
  } else if (utf16 && startsWith("\xFF\xFE")) {
    file->encoding = Encoding::Utf16Le;
    file->dataBegin = 2;
  } else if (utf16 && startsWith("\xFE\xFF")) {
    return false;
  }
  return true;
}

// Sets the last error on anything but Ok.
FileState ReadIniFile(const std::string& path, IniFile* file) {
  std::string bytes;
  const vorlane::win::FileReadResult read = vorlane::win::ReadRegularFile(path, kMaxIniBytes, {}, bytes);
  switch (read.status) {
    case vorlane::win::FileReadStatus::Ok: break;
    case vorlane::win::FileReadStatus::CannotOpen:
      // ENOTDIR means that a parent in the path is not a folder, so the file cannot exist either.
      if (read.error == ENOENT || read.error == ENOTDIR) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FileState::Missing;
      }
      vorlane::win::detail::SetLastErrorFromErrno(read.error);
      return FileState::Unreadable;
    case vorlane::win::FileReadStatus::TooLarge: SetLastError(ERROR_FILE_TOO_LARGE); return FileState::Unreadable;
    case vorlane::win::FileReadStatus::NotRegular: SetLastError(ERROR_ACCESS_DENIED); return FileState::Unreadable;
    default: vorlane::win::detail::SetLastErrorFromErrno(read.error); return FileState::Unreadable;
  }

  if (!DetectEncoding(bytes, true, file)) {
    SetLastError(ERROR_INVALID_DATA);
    return FileState::Unreadable;
  }
  // DetectEncoding stored only offsets, no views, so the bytes can still be moved.
  file->bytes = std::move(bytes);
  return FileState::Ok;
}

// Adds no BOM, as the result is spliced into existing text. UTF-16 units go out low byte first:
// U+0410 becomes 10 04.
std::string Encode(Encoding encoding, std::wstring_view text) {
  if (encoding != Encoding::Utf16Le) return ON_WideToUtf8(text);
  const std::u16string units = ON_WideToUtf16(text);
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (char16_t unit : units) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// ---- lines ----

struct Line {
  // Offsets count from the start of IniFile::bytes, BOM included, so they can be passed straight
  // to erase, insert and replace. They hold only until the bytes before them change.
  std::size_t begin = 0;       // first byte
  std::size_t contentEnd = 0;  // end of the text, before CR LF or LF
  std::size_t end = 0;         // after the line feed, if any
  bool terminated = false;     // ends in a line feed
};

struct Parsed;

// Walks the lines once from front to back. It holds a view and owns nothing: the bytes must
// outlive the reader and stay unchanged while it is in use.
class LineReader {
 public:
  explicit LineReader(const IniFile& file, std::size_t maxLineBytes = kMaxIniLineBytes)
      : LineReader(file.bytes, file.encoding, file.dataBegin, maxLineBytes) {}
  LineReader(std::string_view bytes, Encoding encoding, std::size_t dataBegin, std::size_t maxLineBytes)
      : m_bytes(bytes), m_encoding(encoding), m_pos(dataBegin), m_maxLineBytes(maxLineBytes) {}

  // For "a=1\r\nb" the first line has begin 0, contentEnd 3 and end 5; the second has begin 5,
  // contentEnd and end 6, and is not terminated. Each line begins where the one before ended, so
  // the offsets leave no gaps.
  bool Next(Line* line) {
    const std::string_view bytes = m_bytes;
    const std::size_t size = bytes.size();
    // A feed that ends the file is not followed by an extra empty line.
    if (m_pos >= size) return false;
    line->begin = m_pos;
    const std::size_t unit = m_encoding == Encoding::Utf16Le ? 2 : 1;
    std::size_t feed = std::string::npos;
    if (unit == 1) {
      const void* hit = std::memchr(bytes.data() + m_pos, '\n', size - m_pos);
      if (hit) feed = static_cast<std::size_t>(static_cast<const char*>(hit) - bytes.data());
    } else {
      // Steps by whole units from an even offset. Searching byte by byte would see a false feed in
      // U+0A00 U+4100, whose bytes 00 0A 00 41 hold 0A 00 at an odd place.
      for (std::size_t i = m_pos; i + 1 < size; i += 2) {
        if (bytes[i] == '\n' && bytes[i + 1] == '\0') {
          feed = i;
          break;
        }
      }
    }
    line->terminated = feed != std::string::npos;
    line->contentEnd = line->terminated ? feed : size;
    line->end = line->terminated ? feed + unit : size;
    // A carriage return before the feed (or ending the file) is part of the line end.
    const std::size_t length = line->contentEnd - line->begin;
    // The length test keeps the look back inside the line, and the remainder test skips a UTF-16
    // line with an odd trailing byte, where the units would be misread.
    if (length >= unit && length % unit == 0 && bytes[line->contentEnd - unit] == '\r' &&
        (unit == 1 || bytes[line->contentEnd - 1] == '\0'))
      line->contentEnd -= unit;
    m_pos = line->end;
    return true;
  }

  // The line, cut to the longest line read, parsed into views of *text.
  Parsed Parse(const Line& line, std::wstring* text) const;

  std::wstring Text(const Line& line) const {
    const std::string_view raw = m_bytes.substr(line.begin, line.contentEnd - line.begin);
    if (m_encoding != Encoding::Utf16Le) return ON_Utf8ToWide(raw);
    // An odd trailing byte is dropped by the division. The unsigned casts below keep bytes from
    // 0x80 up from being sign-extended into the other half of the unit.
    std::u16string units(raw.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
      units[i] = static_cast<char16_t>(static_cast<unsigned char>(raw[2 * i]) |
                                       (static_cast<unsigned char>(raw[2 * i + 1]) << 8));
    return ON_Utf16ToWide(units);
  }

 private:
  std::string_view m_bytes;
  Encoding m_encoding;
  std::size_t m_pos;
  std::size_t m_maxLineBytes;
};

// ---- parsing a line ----

constexpr std::wstring_view kBlanks = L" \t\r\n\v\f";

// Gives an empty view for text made up of blanks alone.
std::wstring_view Trim(std::wstring_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::wstring_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

using Kind = vorlane::win::ProfileLine::Kind;

// Owns no text: the views die with the string they were parsed from, or when it is overwritten by
// the next Parse.
struct Parsed {
  Kind kind = Kind::Other;
  std::wstring_view name;   // section or key name, trimmed
  std::wstring_view value;  // entry value, trimmed
  std::wstring_view line;   // the whole line, trimmed
};

// The views point into `text`.
Parsed ParseLine(std::wstring_view text) {
  Parsed parsed;
  const std::wstring_view line = Trim(text);
  parsed.line = line;
  // Blank lines and ';' comments stay Other with an empty name, so lookups pass over them and
  // writes leave them in place.
  if (line.empty() || line.front() == L';') return parsed;
  if (line.front() == L'[') {
    const std::size_t close = line.find(L']');
    parsed.kind = Kind::Section;
    // Text after the ']' is ignored: "[ab] x" has close 3 and gives the 2 characters "ab". Without
    // a ']' the whole rest of the line is the name.
    parsed.name = Trim(line.substr(1, close == std::wstring_view::npos ? std::wstring_view::npos : close - 1));
    return parsed;
  }
  const std::size_t equals = line.find(L'=');
  // Without '=' the whole line becomes the name, which makes it an entry with an empty value. Only
  // the first '=' splits: "a=b=c" is the key "a" with the value "b=c".
  parsed.name = Trim(line.substr(0, equals));
  if (parsed.name.empty()) return parsed;
  parsed.kind = Kind::Entry;
  if (equals != std::wstring_view::npos) parsed.value = Trim(line.substr(equals + 1));
  return parsed;
}

Parsed LineReader::Parse(const Line& line, std::wstring* text) const {
  Line cut = line;
  // Only the decoded text is shortened. The caller's line keeps its true end, so edits still cover
  // the full line in the file.
  if (line.contentEnd - line.begin > m_maxLineBytes) cut.contentEnd = line.begin + m_maxLineBytes;
  *text = Text(cut);
  return ParseLine(*text);
}

// Folds ASCII, Latin-1, Greek and Cyrillic capitals without consulting the locale. Most ranges lie
// 0x20 below their small letters; U+0400 to U+040F lie 0x50 below, so U+0401 becomes U+0451. 0xD7
// is the multiplication sign and 0x3A2 is unassigned, so both stay as they are.
wchar_t FoldCase(wchar_t c) {
  if ((c >= L'A' && c <= L'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) ||
      (c >= 0x410 && c <= 0x42F))
    return static_cast<wchar_t>(c + 0x20);
  if (c >= 0x400 && c <= 0x40F) return static_cast<wchar_t>(c + 0x50);
  return c;
}

bool SameName(std::wstring_view a, std::wstring_view b) {
  // Folding maps one character to one, so names of different length cannot match.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

// Uses the folding of SameName, so the set in ListNames treats the same names as equal.
std::wstring Folded(std::wstring_view name) {
  std::wstring folded(name);
  for (wchar_t& c : folded) c = FoldCase(c);
  return folded;
}

// ---- lookups ----

bool FindValue(const IniFile& file, std::wstring_view section, std::wstring_view key, std::wstring* value) {
  // The first section with the name decides: the next header ends the search, even if it repeats
  // that name. Within the section the first copy of the key wins. The value still carries its
  // quotes.
  LineReader reader(file);
  Line line;
  bool inSection = false;
  while (reader.Next(&line)) {
    std::wstring text;
    const Parsed parsed = reader.Parse(line, &text);
    if (parsed.kind == Kind::Section) {
      if (inSection) return false;
      inSection = SameName(parsed.name, section);
    } else if (inSection && parsed.kind == Kind::Entry && SameName(parsed.name, key)) {
      *value = parsed.value;
      return true;
    }
  }
  return false;
}

// Names of the sections (null section) or of the first matching section's
// keys, each once; stops once they fill `charLimit` characters with their
// terminators, as nothing beyond can be copied.
std::vector<std::wstring> ListNames(const IniFile& file, const wchar_t* section, std::size_t charLimit) {
  std::vector<std::wstring> names;
  std::unordered_set<std::wstring> seen;
  std::size_t charCount = 0;
  LineReader reader(file);
  Line line;
  bool inSection = false;
  while (charCount < charLimit && reader.Next(&line)) {
    std::wstring text;
    const Parsed parsed = reader.Parse(line, &text);
    std::wstring_view name;
    if (parsed.kind == Kind::Section) {
      if (!section) {
        name = parsed.name;
      } else if (inSection) {
        // Keys come from the first matching section alone, as in FindValue.
        break;
      } else {
        inSection = SameName(parsed.name, section);
      }
    } else if (section && inSection && parsed.kind == Kind::Entry) {
      name = parsed.name;
    }
    // Empty names are left out because an empty string would end the caller's null-separated list
    // early. The insert fails for a name already listed in another case, so the first spelling is
    // kept.
    if (name.empty() || !seen.insert(Folded(name)).second) continue;
    names.emplace_back(name);
    // Once the total reaches the buffer size, the list plus its final terminator cannot fit, so
    // stopping early still makes CopyList report ERROR_MORE_DATA.
    charCount += name.size() + 1;
  }
  return names;
}

// Removes one matching pair, which lets a value keep outer blanks. A lone quote is shorter than 2
// characters and stays.
std::wstring_view WithoutQuotes(std::wstring_view value) {
  if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// Applied to the caller's default value; blanks at its front are kept.
std::wstring_view WithoutTrailingBlanks(std::wstring_view text) {
  const std::size_t last = text.find_last_not_of(L" \t");
  return last == std::wstring_view::npos ? std::wstring_view() : text.substr(0, last + 1);
}

// size must be at least 1, or size - 1 would wrap around. "abcdef" with size 4 copies "abc",
// returns 3 and sets ERROR_MORE_DATA.
DWORD CopyCut(std::wstring_view value, LPWSTR buffer, DWORD size) {
  const std::size_t count = std::min<std::size_t>(value.size(), size - 1);
  value.copy(buffer, count);
  buffer[count] = L'\0';
  if (count < value.size()) SetLastError(ERROR_MORE_DATA);
  return static_cast<DWORD>(count);
}

// The names "a" and "bc" make a list of 5 characters with their terminators and need a buffer of
// 6. With size 5 the call copies 3 characters, "a", a null and "b", closes them with two nulls and
// returns 3. size must not be 0.
DWORD CopyList(const std::vector<std::wstring>& names, LPWSTR buffer, DWORD size) {
  std::wstring list;
  for (const std::wstring& name : names) {
    list += name;
    list += L'\0';
  }
  if (list.size() + 1 <= size) {
    list.copy(buffer, list.size());
    buffer[list.size()] = L'\0';
    // A caller that looks for two nulls in a row must also find them in an empty list.
    if (list.empty() && size >= 2) buffer[1] = L'\0';
    return static_cast<DWORD>(list.size());
  }
  // One place is too small for the double terminator, so the result is an empty string.
  if (size < 2) {
    buffer[0] = L'\0';
    return 0;
  }
  list.copy(buffer, size - 2);
  buffer[size - 2] = L'\0';
  buffer[size - 1] = L'\0';
  SetLastError(ERROR_MORE_DATA);
  return size - 2;
}

// Empty when the key is missing; sets `found`.
std::wstring LookUp(LPCWSTR section, LPCWSTR key, LPCWSTR path, bool* found) {
  *found = false;
  // section and key must not be null here. The found flag is what tells a missing key from one
  // with an empty value.
  IniFile file;
  std::wstring value;
  if (ReadIniFile(vorlane::win::detail::NativePath(path), &file) == FileState::Ok &&
      FindValue(file, section, key, &value)) {
    *found = true;
    return std::wstring(WithoutQuotes(value));
  }
  return {};
}

// ---- writing ----

bool HasLineBreak(LPCWSTR text) { return text && (std::wcschr(text, L'\r') || std::wcschr(text, L'\n')); }

// Where an update has to edit the file. The defaults fit an empty or missing file: new text uses
// CR LF and needs no line feed before it.
struct SectionScan {
  bool sectionFound = false;
  std::size_t sectionBegin = 0;  // the header line
  std::size_t sectionEnd = 0;    // the next header line, or the end of the file
  bool keyFound = false;
  Line keyLine;
  Line lastEntry;  // the section's last entry, or its header
  bool crlf = true;
  bool newlineKnown = false;
  bool fileTerminated = true;  // the file is empty or ends in a line feed
};

SectionScan ScanForWrite(const IniFile& file, std::wstring_view section, const wchar_t* key) {
  SectionScan scan;
  const std::size_t unit = file.encoding == Encoding::Utf16Le ? 2 : 1;
  LineReader reader(file);
  Line line;
  bool inSection = false;
  while (reader.Next(&line)) {
    if (!scan.newlineKnown && line.terminated) {
      scan.newlineKnown = true;
      // The first terminated line sets the style for new lines. In UTF-8 a CR LF takes 2 bytes and
      // a lone feed 1, in UTF-16 it is 4 and 2.
      scan.crlf = line.end - line.contentEnd == 2 * unit;
    }
    scan.fileTerminated = line.terminated;
    std::wstring text;
    const Parsed parsed = reader.Parse(line, &text);
    if (parsed.kind == Kind::Section) {
      if (inSection) {
        // fileTerminated is not final on this early return; it is used when the section was not
        // found, and then the scan has reached the end.
        scan.sectionEnd = line.begin;
        // The newline style is known: the header line before this one ended in a feed.
        return scan;
      }
      if (!scan.sectionFound && SameName(parsed.name, section)) {
        inSection = true;
        scan.sectionFound = true;
        scan.sectionBegin = line.begin;
        scan.lastEntry = line;
      }
    } else if (inSection && parsed.kind == Kind::Entry) {
      scan.lastEntry = line;
      // The first copy is remembered because it is the one FindValue returns.
      if (key && !scan.keyFound && SameName(parsed.name, key)) {
        scan.keyFound = true;
        scan.keyLine = line;
      }
    }
  }
  // No later header was met, so a section that was found runs to the end of the file.
  scan.sectionEnd = file.bytes.size();
  return scan;
}

// Whether a line with this text stays within what readers take.
bool LineFits(Encoding encoding, std::wstring_view text) { return Encode(encoding, text).size() <= kMaxIniLineBytes; }

// Removes the lines of `key` in every section named `section`, all but the
// first one when `keepFirst`.
void EraseCopies(IniFile& file, std::wstring_view section, std::wstring_view key, bool keepFirst) {
  // Goes through the whole file and every section of that name, including repeated ones that a
  // lookup does not reach.
  std::vector<Line> copies;
  LineReader reader(file);
  Line line;
  bool inSection = false;
  while (reader.Next(&line)) {
    std::wstring text;
    const Parsed parsed = reader.Parse(line, &text);
    if (parsed.kind == Kind::Section)
      inSection = SameName(parsed.name, section);
    else if (inSection && parsed.kind == Kind::Entry && SameName(parsed.name, key))
      copies.push_back(line);
  }
  const std::size_t first = keepFirst ? 1 : 0;
  // Erasing from the back keeps the offsets of the earlier copies valid: with copies at 10 and 30,
  // removing the one at 30 first leaves 10 correct.
  for (std::size_t i = copies.size(); i > first; --i)
    file.bytes.erase(copies[i - 1].begin, copies[i - 1].end - copies[i - 1].begin);
}

// Applies one update to the file's bytes, as WritePrivateProfileStringW
// describes. False (ERROR_INVALID_PARAMETER) when the new line would be too
// long to be read back.
bool ApplyUpdate(IniFile& file, const wchar_t* section, const wchar_t* key, const wchar_t* value) {
  // A UTF-16 file cut after an odd byte: complete its last unit, so that what
  // is appended stays aligned.
  if (file.encoding == Encoding::Utf16Le && (file.bytes.size() - file.dataBegin) % 2 != 0) file.bytes += '\0';
  // The scan's offsets describe the bytes as they are now, so each path below makes a single edit
  // and returns.
  const SectionScan scan = ScanForWrite(file, section, key);
  const Encoding encoding = file.encoding;
  const std::string newline = Encode(encoding, scan.crlf ? L"\r\n" : L"\n");
  std::string& bytes = file.bytes;

  if (!key) {
    // Takes comments and blank lines up to the next header along with the entries. A section that
    // does not exist counts as success.
    if (scan.sectionFound) bytes.erase(scan.sectionBegin, scan.sectionEnd - scan.sectionBegin);
    return true;
  }
  if (!value) {
    if (scan.keyFound) bytes.erase(scan.keyLine.begin, scan.keyLine.end - scan.keyLine.begin);
    return true;
  }
  const std::wstring entryText = std::wstring(key) + L"=" + value;
  const std::wstring headerText = std::wstring(L"[") + section + L"]";
  // A longer line would be cut by readers, so its value would not come back whole. The header is
  // checked only when it is about to be added.
  if (!LineFits(encoding, entryText) || (!scan.sectionFound && !LineFits(encoding, headerText))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const std::string entry = Encode(encoding, entryText);
  if (scan.keyFound) {
    // Stops at contentEnd, so the line keeps its own line end, or its lack of one.
    bytes.replace(scan.keyLine.begin, scan.keyLine.contentEnd - scan.keyLine.begin, entry);
  } else if (scan.sectionFound) {
    const Line& anchor = scan.lastEntry;
    // Inserting after the last entry, or after the header of a section without entries, leaves
    // blank lines and comments before the next section where they are. An unterminated anchor ends
    // the file, so the break goes first: "[a]\nx=1" becomes "[a]\nx=1\ny=2".
    bytes.insert(anchor.end, anchor.terminated ? entry + newline : newline + entry);
  } else {
    // If the last line has no feed, one is added first, or the header would become part of that
    // line.
    std::string added = scan.fileTerminated ? std::string() : newline;
    added += Encode(encoding, headerText);
    added += newline + entry + newline;
    bytes += added;
  }
  return true;
}

}  // namespace

bool vorlane::win::ForEachProfileLine(std::string_view bytes, const ProfileTextRules& rules,
                                      const std::function<bool(const ProfileLine&)>& visit) {
  IniFile layout;
  if (!DetectEncoding(bytes, rules.utf16, &layout)) return false;
  // With cutLongLines off, the limit is the largest size_t, which no line exceeds.
  LineReader reader(bytes, layout.encoding, layout.dataBegin,
                    rules.cutLongLines ? kMaxIniLineBytes : std::numeric_limits<std::size_t>::max());
  Line line;
  // Reused for every line, so the views passed to visit are valid only during that call; visit
  // must copy what it wants to keep.
  std::wstring text;
  while (reader.Next(&line)) {
    const Parsed parsed = reader.Parse(line, &text);
    ProfileLine visited;
    visited.kind = parsed.kind;
    visited.text = parsed.line;
    visited.name = parsed.name;
    visited.value = parsed.value;
    // An index into the trimmed line, not the raw one; npos when there is no '='.
    visited.equals = parsed.line.find(L'=');
    // A visitor that stops early is no failure: false is returned for an encoding that is not
    // read, and nothing else.
    if (!visit(visited)) break;
  }
  return true;
}

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR path) {
  if (!buffer || size == 0) return 0;
  // A null section lists the section names, even if a key is given; a null key lists the keys of
  // the section. A file that cannot be read gives an empty list.
  if (!section || !key) {
    IniFile file;
    std::vector<std::wstring> names;
    if (ReadIniFile(vorlane::win::detail::NativePath(path), &file) == FileState::Ok)
      names = ListNames(file, section, size);
    return CopyList(names, buffer, size);
  }
  bool found = false;
  const std::wstring value = LookUp(section, key, path, &found);
  if (found) {
    // Must come before CopyCut, which may replace it with ERROR_MORE_DATA.
    SetLastError(ERROR_SUCCESS);
    return CopyCut(value, buffer, size);
  }
  // Replaces whatever error the read left, so a file that could not be read looks the same as a
  // missing key.
  SetLastError(ERROR_FILE_NOT_FOUND);
  return CopyCut(WithoutTrailingBlanks(defaultValue ? defaultValue : L""), buffer, size);
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR path) {
  if (!section || !key) return static_cast<UINT>(defaultValue);
  bool found = false;
  const std::wstring value = LookUp(section, key, path, &found);
  if (!found) return static_cast<UINT>(defaultValue);
  std::size_t i = 0;
  // Digits are read up to the first other character: "12abc" gives 12, and "abc" gives 0, not the
  // default, because the key was found. "-5" gives 4294967291, which is -5 as an INT. Unsigned
  // arithmetic makes too large a number wrap modulo 2^32.
  const bool negative = !value.empty() && value[0] == L'-';
  if (!value.empty() && (value[0] == L'-' || value[0] == L'+')) ++i;
  UINT magnitude = 0;
  for (; i < value.size() && value[i] >= L'0' && value[i] <= L'9'; ++i)
    magnitude = magnitude * 10u + static_cast<UINT>(value[i] - L'0');
  return negative ? 0u - magnitude : magnitude;
}

void vorlane::win::GetPrivateProfileStrings(ProfileValue* values, std::size_t count, LPCWSTR path) {
  if (!values) return;
  // Every result is reset before the file is read, so a failed read leaves them all marked as not
  // found.
  for (std::size_t i = 0; i < count; ++i) {
    values[i].value.clear();
    values[i].found = false;
  }
  // One read serves all the values, so they come from the same state of the file.
  IniFile file;
  if (count == 0 || ReadIniFile(vorlane::win::detail::NativePath(path), &file) != FileState::Ok) return;
  for (std::size_t i = 0; i < count; ++i) {
    ProfileValue& v = values[i];
    std::wstring raw;
    if (v.section && v.key && FindValue(file, v.section, v.key, &raw)) {
      v.value = WithoutQuotes(raw);
      v.found = true;
    }
  }
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR path) {
  const vorlane::win::ProfileUpdate update{section, key, value};
  return vorlane::win::WritePrivateProfileStrings(&update, 1, path);
}

BOOL vorlane::win::WritePrivateProfileStrings(const ProfileUpdate* updates, std::size_t count, LPCWSTR path,
                                              FolderFlush flush) {
  if (count > 0 && !updates) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool anyChange = false, onlyDeletes = true;
  // All updates are checked before the file is touched, so an invalid one stops the whole batch.
  for (std::size_t i = 0; i < count; ++i) {
    const ProfileUpdate& u = updates[i];
    if (!u.section) {
      // An update with all three pointers null asks for nothing and is skipped, here and in the
      // loop below.
      if (!u.key && !u.value) continue;
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // A line break inside a name or value would end the line early and turn the remainder into a
    // line of its own.
    if (!path || !*path || HasLineBreak(u.section) || HasLineBreak(u.key) || HasLineBreak(u.value)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    anyChange = true;
    if (u.key && u.value) onlyDeletes = false;
  }
  if (!anyChange) return TRUE;

  const std::string nativePath = vorlane::win::detail::NativePath(path);
  IniFile file;
  const FileState state = ReadIniFile(nativePath, &file);
  if (state == FileState::Unreadable) return FALSE;
  // Deleting from a file that does not exist is already done, so no empty file is created.
  if (state == FileState::Missing && onlyDeletes) return TRUE;
  const std::string before = file.bytes;
  for (std::size_t i = 0; i < count; ++i) {
    const ProfileUpdate& u = updates[i];
    // Updates apply in order, each seeing the result of those before it. A failure returns before
    // anything is written, so the file on disk keeps its old content.
    if (u.section && !ApplyUpdate(file, u.section, u.key, u.value)) return FALSE;
    // The first copy is the one the update just set, if any.
    if (u.section && u.key && u.everyCopy) EraseCopies(file, u.section, u.key, u.value != nullptr);
  }
  // An update that changes nothing does not rewrite an existing file.
  if (state == FileState::Ok && file.bytes == before) return TRUE;
  const int error = vorlane::win::ReplaceFileBytes(nativePath, file.bytes.data(), file.bytes.size(), flush);
  if (error == 0) return TRUE;
  // Unlike in ReadIniFile, a missing file is no error here, since the write creates it; these
  // values point to the folder.
  if (error == ENOENT || error == ENOTDIR)
    SetLastError(ERROR_PATH_NOT_FOUND);
  else
    vorlane::win::detail::SetLastErrorFromErrno(error);
  return FALSE;
}
