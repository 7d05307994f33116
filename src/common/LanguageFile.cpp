/*
 * Turns language files into section tables and lists the files of a folder. ReadLanguageFileBytes
 * gets the raw bytes, ParseIniText sorts their entries into sections, and ReadLanguageMeta runs
 * both to get the two values that identify a language. Texts leave the parser with their escapes
 * still in place; UnescapeLanguageText is a separate step, which ReadLanguageMeta does not apply
 * to the code and name.
 */
#include "common/LanguageFile.h"

#include "win_api.h"
#include "win_files.h"
#include "win_ini_lines.h"

namespace {

std::wstring TrimmedWide(std::wstring_view text) {
  ON_wString wide{std::wstring(text)};
  wide.TrimLeftAndRight();
  return wide.str();
}

}  // namespace

bool ReadLanguageFileBytes(const wchar_t* path, std::string& bytes) {
  if (!path || !*path) {
    bytes.clear();
    return false;
  }
  return vorlane::win::ReadRegularFile(path, kMaxLanguageFileBytes, {}, bytes).Ok();
}

IniSections ParseIniText(std::string_view bytes) {
  // Lines, their ends, the mark, decoding and trimming as the settings' INI
  // reader takes them; what a line is follows the language file's own rules.
  constexpr vorlane::win::ProfileTextRules kLanguageText{false, false};
  IniSections sections;
  std::wstring section;
  vorlane::win::ForEachProfileLine(bytes, kLanguageText, [&](const vorlane::win::ProfileLine& line) {
    const std::wstring_view text = line.text;
    if (text.empty() || text.front() == L';' || text.front() == L'#') return true;
    if (text.size() >= 2 && text.front() == L'[' && text.back() == L']') {
      // The name inside the brackets is trimmed again, so "[ meta ]" opens meta. An empty name
      // leaves section empty, and the entries below it are skipped until the next named header.
      section = TrimmedWide(text.substr(1, text.size() - 2));
      // A section without entries still exists: an empty [strings] is a valid table.
      if (!section.empty()) sections[section];
      return true;
    }
    if (line.equals == std::wstring_view::npos || section.empty()) return true;
    std::wstring key = TrimmedWide(text.substr(0, line.equals));
    if (key.empty() || key.size() > kMaxLanguageKeyLength) return true;
    const std::wstring_view value = text.substr(line.equals + 1);
    if (value.size() > kMaxLanguageTextLength) return true;
    sections[section][std::move(key)] = std::wstring(value);
    return true;
  });
  return sections;
}

std::wstring UnescapeLanguageText(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c == L'\\' && i + 1 < text.size()) {
      const wchar_t next = text[i + 1];
      // Zero marks a pair that is no escape; its backslash is then copied like any other
      // character.
      const wchar_t decoded = next == L'\\'  ? L'\\'
                              : next == L'n' ? L'\n'
                              : next == L'r' ? L'\r'
                              : next == L't' ? L'\t'
                                             : 0;
      if (decoded) {
        out += decoded;
        // Skips the second character of the pair, so that it cannot start another escape: two
        // backslashes and an n give one backslash and an n, not a line feed.
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

bool ReadLanguageMeta(const wchar_t* path, ON_wString& code, ON_wString& name) {
  code.Empty();
  name.Empty();
  std::string bytes;
  if (!ReadLanguageFileBytes(path, bytes)) return false;
  const IniSections sections = ParseIniText(bytes);
  const auto meta = sections.find(L"meta");
  if (meta == sections.end()) return false;
  const auto codeEntry = meta->second.find(L"code");
  const auto nameEntry = meta->second.find(L"name");
  if (codeEntry == meta->second.end() || nameEntry == meta->second.end()) return false;
  // Checked in locals first, so that code and name are either both filled or both left empty.
  ON_wString foundCode(codeEntry->second), foundName(nameEntry->second);
  foundCode.TrimLeftAndRight();
  foundName.TrimLeftAndRight();
  if (foundCode.IsEmpty() || foundName.IsEmpty()) return false;
  code = foundCode;
  name = foundName;
  return true;
}

std::vector<ON_wString> ListIniFiles(const ON_wString& folder) {
  std::vector<ON_wString> files;
  // Without this test the pattern would become "\*.ini" and list the root of the current drive.
  if (folder.IsEmpty()) return files;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*.ini").Array(), &data);
  if (find == INVALID_HANDLE_VALUE) return files;
  do {
    // In a do-while loop continue jumps to the condition, so the search still moves on to the next
    // file.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    files.push_back(folder + L"\\" + data.cFileName);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return files;
}
