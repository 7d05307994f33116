#include "common/LanguageFile.h"

#include "win_api.h"
#include "win_files.h"

namespace {
bool IsAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
}  // namespace

std::string_view TrimAscii(std::string_view text) {
  while (!text.empty() && IsAsciiSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsAsciiSpace(text.back())) text.remove_suffix(1);
  return text;
}

namespace {

std::wstring TrimmedWide(std::string_view utf8) {
  ON_wString wide(ON_Utf8ToWide(utf8));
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
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  IniSections sections;
  std::wstring section;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = TrimAscii(line);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      section = TrimmedWide(line.substr(1, line.size() - 2));
      // A section without entries still exists: an empty [strings] is a valid table.
      if (!section.empty()) sections[section];
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || section.empty()) continue;
    std::wstring key = TrimmedWide(line.substr(0, equals));
    if (key.empty() || key.size() > kMaxLanguageKeyLength) continue;
    sections[section][std::move(key)] = ON_Utf8ToWide(line.substr(equals + 1));
  }
  return sections;
}

std::wstring UnescapeLanguageText(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c == L'\\' && i + 1 < text.size()) {
      const wchar_t next = text[i + 1];
      const wchar_t decoded = next == L'\\' ? L'\\' : next == L'n' ? L'\n' : next == L'r' ? L'\r' : next == L't' ? L'\t' : 0;
      if (decoded) {
        out += decoded;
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
  if (folder.IsEmpty()) return files;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*.ini").Array(), &data);
  if (find == INVALID_HANDLE_VALUE) return files;
  do {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    files.push_back(folder + L"\\" + data.cFileName);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return files;
}
