/*
 * Stores speed curves as template files in a library folder, and lists, reads, sorts and renames
 * them. Saving cleans the name into a file stem, picks a path not yet taken, formats the keys as
 * text and writes it as UTF-8 with a byte order mark. Reading runs the other way, from bytes to
 * text to keys, and also takes UTF-16LE. A folder scan reads each matching file and leaves out
 * those that fail. State lives only in the files and in the caller's template structs, so a list
 * must be scanned again after a change on disk.
 */
#include "speedcurve/SpeedCurveTemplates.h"

#include <algorithm>
#include <cwctype>

#include "common/Localization.h"
#include "speedcurve/SpeedCurveText.h"
#include "speedcurve/JsonMin.h"
#include "win_files.h"
#include "win_folders.h"

namespace {

constexpr DWORD kFullPathChars = 1040;

bool IsTemplatePathSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::wstring MakeAbsolute(const std::wstring& path) {
  if (path.empty()) return path;
  std::wstring buffer(kFullPathChars, L'\0');
  const DWORD n = GetFullPathNameW(path.c_str(), kFullPathChars, buffer.data(), nullptr);
  // Zero means failure, and a value at or above the buffer size is the length needed; either way
  // the path is returned as it came.
  if (n == 0 || n >= kFullPathChars) return path;
  buffer.resize(n);
  return buffer;
}

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // The failure value has all bits set, so it must be ruled out before the directory bit is
  // tested.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool AnythingAt(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Whether a name is taken the way the host's file system sees it: the
// listing compares names without regard to case (stems hold no wildcards).
bool NameTaken(const std::wstring& path) {
  if (AnythingAt(path)) return true;
  WIN32_FIND_DATAW entry{};
  const HANDLE find = FindFirstFileW(path.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return true;
}

std::wstring TrimBlanks(const std::wstring& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && std::iswspace(text[begin])) ++begin;
  while (end > begin && std::iswspace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

bool EndsWithNoCase(const std::wstring& text, const std::wstring& suffix) {
  return text.size() >= suffix.size() && EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// Names Windows keeps for devices, whatever extension follows them.
bool IsReservedDeviceName(const std::wstring& stem) {
  // Everything from the first dot on is ignored, so "con.backup" counts as CON.
  const std::wstring base = stem.substr(0, stem.find(L'.'));
  for (const wchar_t* name : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"})
    if (EqualsNoCase(base, name)) return true;
  // COM and LPT are reserved with a digit from 1 to 9: "LPT1" matches, "COM0" and "COM10" do not.
  if (base.size() == 4 && std::iswdigit(base[3]) && base[3] != L'0')
    return EqualsNoCase(base.substr(0, 3), L"COM") || EqualsNoCase(base.substr(0, 3), L"LPT");
  return false;
}

void StripTrailingDotsAndSpaces(std::wstring& stem) {
  while (!stem.empty() && (stem.back() == L'.' || stem.back() == L' ')) stem.pop_back();
}

// UTF-16LE code units (after the mark) to text; a lone surrogate becomes U+FFFD.
std::wstring DecodeUtf16Le(const std::string& bytes, std::size_t begin) {
  std::wstring text;
  // Counts whole units after the mark; a single odd byte at the end is dropped.
  const std::size_t units = (bytes.size() - begin) / 2;
  text.reserve(units);
  auto unitAt = [&](std::size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(bytes[begin + 2 * i]) |
                                 (static_cast<unsigned char>(bytes[begin + 2 * i + 1]) << 8));
  };
  for (std::size_t i = 0; i < units; ++i) {
    const char32_t unit = unitAt(i);
    // The bound is tested before the next unit is read. A high half in the last position therefore
    // falls to the next branch instead of reading past the bytes.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units && unitAt(i + 1) >= 0xDC00 && unitAt(i + 1) <= 0xDFFF) {
      text += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (unitAt(i + 1) - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      text += L'\uFFFD';
    } else {
      text += static_cast<wchar_t>(unit);
    }
  }
  return text;
}

void ScanTemplateFolderAt(const std::wstring& folder, int depth, std::vector<SpeedCurveTemplate>& list) {
  // A drive root such as "C:\" already ends with a separator and must not get a second one.
  const bool endsWithSeparator = !folder.empty() && IsTemplatePathSeparator(folder.back());
  const std::wstring prefix = endsWithSeparator ? folder : folder + L"\\";
  WIN32_FIND_DATAW entry{};
  const HANDLE find = FindFirstFileW((prefix + L"*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = entry.cFileName;
    // These two entries name the folder itself and its parent; following them would make the
    // recursion run in circles.
    if (name == L"." || name == L"..") continue;
    const std::wstring path = prefix + name;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // A link to a folder could lead back up the tree or out of the library.
      if (depth < kTemplateScanMaxDepth && vorlane::win::GetPathKind(path.c_str()) == vorlane::win::PathKind::Directory)
        ScanTemplateFolderAt(path, depth + 1, list);
      continue;
    }
    if (!EndsWithNoCase(name, kTemplateFileExtension)) continue;
    SpeedCurveTemplate tmpl;
    // A file that cannot be read or parsed is skipped, so one bad file does not end the scan.
    if (!ReadTemplateFile(path, tmpl)) continue;
    // Set after the read, because ReadTemplateFile resets the whole struct.
    tmpl.path = path;
    // Parsing fills in only the keys, so the displayed name comes from the file's own name.
    if (tmpl.name.empty()) tmpl.name = FileTitleOfPath(name);
    list.push_back(std::move(tmpl));
  } while (FindNextFileW(find, &entry));
  FindClose(find);
}

}  // namespace

// ---- comparisons and paths ----

int CompareNoCase(const std::wstring& a, const std::wstring& b) {
  // Compares the shared length first; when that is equal the shorter text sorts first, so "Ease"
  // comes before "ease in".
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const wint_t x = std::towlower(a[i]), y = std::towlower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool EqualsNoCase(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

std::wstring TemplateFolderOfPath(const std::wstring& path) {
  const std::size_t at = path.find_last_of(L"\\/");
  // A path without a separator has no folder part and gives an empty text, which callers test for.
  return at == std::wstring::npos ? std::wstring() : path.substr(0, at);
}

std::wstring FileTitleOfPath(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  // Only the last extension goes: "b.x.tmncurve" gives "b.x".
  const std::size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? name : name.substr(0, dot);
}

// ---- the library folder ----

bool EnsureDirectoryExists(const std::wstring& path) {
  if (path.empty()) return false;
  // Something already at the path decides the answer: a folder succeeds, a file of that name
  // fails.
  if (AnythingAt(path)) return IsFolder(path);
  std::wstring copy = path;
  while (!copy.empty() && IsTemplatePathSeparator(copy.back())) copy.pop_back();
  const std::wstring parent = TemplateFolderOfPath(copy);
  // The result for the parent is not needed, since the creation below fails when the parent is
  // missing.
  if (!parent.empty() && parent != copy) EnsureDirectoryExists(parent);
  return CreateDirectoryW(path.c_str(), nullptr) != FALSE;
}

std::wstring FindTemplateLibraryFolder(const std::wstring& pluginFolder) {
  const std::wstring razaza = FindRazAzaFolder(ON_wString(pluginFolder.c_str())).Array();
  // The first choice is used only if its library folder exists or can be created; otherwise the
  // per-user application data folder is tried, and then a path relative to the current folder.
  if (!razaza.empty()) {
    if (!IsFolder(razaza)) EnsureDirectoryExists(razaza);
    const std::wstring library = MakeAbsolute(razaza + L"\\Animation curve");
    if (EnsureDirectoryExists(library)) return library;
  }
  wchar_t appData[MAX_PATH] = {};
  std::wstring result = L".\\Animation curve";
  if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData)) && appData[0])
    result = std::wstring(appData) + L"\\Tamsorin\\Animation curve";
  EnsureDirectoryExists(result);
  // Returned whether or not the folder could be created, so the result alone does not prove that
  // it exists.
  return result;
}

std::wstring GetTemplateLibraryFolder() { return FindTemplateLibraryFolder(PluginModuleFolder().Array()); }

// ---- names ----

std::wstring SanitizeTemplateFileName(const std::wstring& name) {
  // The order of the steps matters: blanks go first, forbidden characters become underscores, and
  // then trailing dots and spaces are removed, which Windows would drop from the name itself. "
  // a/b. " becomes "a/b.", then "a_b.", then "a_b".
  std::wstring stem = TrimBlanks(name);
  for (wchar_t& c : stem)
    if (c < 0x20 || std::wstring_view(L"<>:\"/\\|?*").find(c) != std::wstring_view::npos) c = L'_';
  StripTrailingDotsAndSpaces(stem);
  if (stem.size() > kTemplateStemMaxLength) {
    stem.resize(kTemplateStemMaxLength);
    StripTrailingDotsAndSpaces(stem);  // the cut may end on them again
  }
  // Names made only of blanks and dots end up here, so the stem is never empty.
  if (stem.empty()) return L"template";
  // "CON.tmncurve" would name the console on the host, not a file.
  if (IsReservedDeviceName(stem)) stem = (L"_" + stem).substr(0, kTemplateStemMaxLength);
  return stem;
}

std::wstring MakeTemplateFilePath(const std::wstring& folder, const std::wstring& stem) {
  const bool separator = !folder.empty() && IsTemplatePathSeparator(folder.back());
  return folder + (separator ? L"" : L"\\") + stem + kTemplateFileExtension;
}

std::wstring MakeFreeTemplateFilePath(const std::wstring& folder, const std::wstring& stem) {
  std::wstring path = MakeTemplateFilePath(folder, stem);
  // The plain name is tried first, then numbers from 2: "ease", "ease_2", "ease_3". The number
  // follows the cleaned stem, so the result can be longer than the stem limit.
  for (unsigned n = 2; NameTaken(path); ++n) path = MakeTemplateFilePath(folder, stem + L"_" + std::to_wstring(n));
  return path;
}

// ---- files ----

bool ReadFileBytes(const std::wstring& path, std::string& bytes) {
  bytes.clear();
  if (!vorlane::win::ReadRegularFile(path.c_str(), kTemplateFileMaxBytes, {}, bytes).Ok()) return false;
  // An empty file counts as a failed read, so the decoder gets at least one byte from here.
  return !bytes.empty();
}

bool DecodeTemplateText(const std::string& bytes, std::wstring& text) {
  text.clear();
  // The mark decides the encoding: FF FE means UTF-16LE, and everything else is read as UTF-8,
  // with or without its own mark.
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    text = DecodeUtf16Le(bytes, 2);
    return true;
  }
  const bool mark = bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
  // The mark is cut off because it would otherwise become the first character of the text and
  // reach the curve parser.
  return Utf8ToWide(bytes.substr(mark ? 3 : 0), text);
}

bool ReadTextFileAuto(const std::wstring& path, std::wstring& text) {
  std::string bytes;
  text.clear();
  return ReadFileBytes(path, bytes) && DecodeTemplateText(bytes, text);
}

bool WriteUtf8TextFile(const std::wstring& path, const std::wstring& text) {
  std::string utf8;
  if (!WideToUtf8(text, utf8)) return false;
  // DecodeTemplateText removes this mark again, so written text reads back unchanged.
  const std::string bytes = "\xEF\xBB\xBF" + utf8;
  return vorlane::win::ReplaceFileBytes(path.c_str(), bytes.data(), bytes.size()) != FALSE;
}

bool FormatTemplateFile(const SpeedCurveTemplate& tmpl, std::wstring& text) {
  std::wstring curve;
  text.clear();
  // The curve is written to a local text first, so keys that cannot be written leave the output
  // empty rather than holding a header alone.
  if (!WriteSpeedCurveText(tmpl.keys, curve)) return false;
  text = std::wstring(kTemplateFileHeader) + L"\n" + curve;
  return true;
}

bool ParseTemplateFile(const std::wstring& text, SpeedCurveTemplate& tmpl, bool* tooManyKeys) {
  // Clears name and path as well, so callers set those after parsing.
  tmpl = SpeedCurveTemplate();
  std::vector<SpeedCurveKey> keys;
  if (!ReadSpeedCurveText(text, keys, tooManyKeys)) return false;
  tmpl.keys = std::move(keys);
  // A curve needs two keys to span a segment. With fewer the result is false, though the keys that
  // were read stay in the struct.
  return tmpl.keys.size() >= 2;
}

bool WriteTemplateFile(const std::wstring& path, const SpeedCurveTemplate& tmpl) {
  std::wstring text;
  return FormatTemplateFile(tmpl, text) && WriteUtf8TextFile(path, text);
}

bool ReadTemplateFile(const std::wstring& path, SpeedCurveTemplate& tmpl, bool* tooManyKeys) {
  tmpl = SpeedCurveTemplate();
  // Cleared here as well, because a file that cannot be read never reaches the parser that reports
  // it.
  if (tooManyKeys) *tooManyKeys = false;
  std::wstring text;
  return ReadTextFileAuto(path, text) && ParseTemplateFile(text, tmpl, tooManyKeys);
}

// ---- library operations ----

bool SaveTemplateToFolder(SpeedCurveTemplate& tmpl, const std::wstring& folder) {
  if (folder.empty()) return false;
  // The result is not checked: if the folder is missing, the write below fails and reports it.
  EnsureDirectoryExists(folder);
  const std::wstring path = MakeFreeTemplateFilePath(folder, SanitizeTemplateFileName(tmpl.name));
  if (!WriteTemplateFile(path, tmpl)) return false;
  // Set only after the write succeeded, so a failed save leaves the template's old path in place.
  tmpl.path = path;
  return true;
}

bool SaveTemplateToLibrary(SpeedCurveTemplate& tmpl) { return SaveTemplateToFolder(tmpl, GetTemplateLibraryFolder()); }

void ScanTemplateFolder(const std::wstring& folder, std::vector<SpeedCurveTemplate>& list) {
  // Appends to the list without clearing it, so several folders can be gathered into one; depth 0
  // is the folder itself.
  ScanTemplateFolderAt(folder, 0, list);
}

void SortTemplates(std::vector<SpeedCurveTemplate>& list) {
  std::stable_sort(list.begin(), list.end(), [](const SpeedCurveTemplate& a, const SpeedCurveTemplate& b) {
    const int byName = CompareNoCase(a.name, b.name);
    // Names that differ only in case count as equal and are then ordered by path, so the result
    // does not depend on the order in which the file system lists them.
    return byName != 0 ? byName < 0 : a.path < b.path;
  });
}

bool RenameTemplateFile(const std::wstring& path, const std::wstring& newName, const std::wstring& libraryFolder,
                        std::wstring& newPath) {
  // Set before anything can fail, so the caller can use the output path whatever the result.
  newPath = path;
  if (path.empty()) return false;
  std::wstring folder = TemplateFolderOfPath(path);
  if (folder.empty()) folder = libraryFolder;
  const std::wstring stem = SanitizeTemplateFileName(newName);
  const std::wstring target = MakeTemplateFilePath(folder, stem);
  // Must come before the search for a free name, or the file would find its own name taken and be
  // moved to "ease_2". A change of case alone also ends here, with success and the file left as it
  // is.
  if (EqualsNoCase(target, path)) return true;
  const std::wstring free = MakeFreeTemplateFilePath(folder, stem);
  // Without the replace flag the move fails if a file has appeared at the target, so nothing is
  // overwritten. The copy flag lets it work across volumes.
  if (!MoveFileExW(path.c_str(), free.c_str(), MOVEFILE_COPY_ALLOWED)) return false;
  newPath = free;
  return true;
}
