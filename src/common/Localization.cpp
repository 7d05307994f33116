/*
 * Finds the language folders, lists the languages in them and answers text lookups by key.
 * Initialize has to run before ChooseDefaultLanguage or SetLanguage, since both work from the list
 * it builds. The tables that lookups read form one snapshot: Initialize and SetLanguage copy it,
 * change the copy and publish that, while Lookup and CurrentLanguage hold on to whichever is
 * current. The lock covers the snapshot but not the folders or the language list, so calls that
 * touch those belong on one thread. The Tr functions use the shared instance.
 */
#include "common/Localization.h"

#include <algorithm>
#include <cstdarg>
#include <iterator>
#include <string>

#include "on_format.h"
#include "win_api.h"
#include "win_files.h"
#include "win_locale.h"

namespace {

// In characters, the terminating null included. The callers below treat a path that does not fit
// as a failure.
constexpr DWORD kPathBufferLength = 1040;

// The absolute form of a path; the path itself when that cannot be formed.
ON_wString AbsolutePath(const ON_wString& path) {
  if (path.IsEmpty()) return path;
  std::wstring buffer(kPathBufferLength, L'\0');
  const DWORD length = GetFullPathNameW(path.Array(), kPathBufferLength, buffer.data(), nullptr);
  // On success the length excludes the terminating null and is below the buffer size; for a buffer
  // that is too small Windows returns the size needed. One comparison therefore catches both a cut
  // path and an exact misfit.
  if (length == 0 || length >= kPathBufferLength) return path;
  buffer.resize(length);
  return ON_wString(std::move(buffer));
}

bool FolderExists(const ON_wString& path) {
  const DWORD attributes = GetFileAttributesW(path.Array());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would pass
  // as a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

int LastSeparator(const ON_wString& path) {
  for (int i = path.Length() - 1; i >= 0; --i)
    if (IsSeparator(path[i])) return i;
  return -1;
}

bool SameCode(const ON_wString& a, const wchar_t* b) { return a.CompareNoCase(b) == 0; }

// Loads the fallback file, then lays the primary file over it key by key.
// False when neither contributes a table.
bool LoadLanguageTables(const LanguageEntry& entry, LanguageTable& table) {
  table.clear();
  bool loaded = false;
  if (entry.fallbackFile.IsNotEmpty()) loaded = Localization::LoadStringTable(entry.fallbackFile.Array(), table);
  // Loaded into a table of its own, because LoadStringTable empties its target and would wipe the
  // fallback texts.
  LanguageTable primary;
  if (Localization::LoadStringTable(entry.primaryFile.Array(), primary)) {
    for (auto& [key, text] : primary) table[key] = std::move(text);
    return true;
  }
  // A primary file with an empty [strings] section counts as loaded above; the fallback file alone
  // has to bring at least one text.
  return loaded && !table.empty();
}

// The result points into the table and holds only while that table is alive and unchanged. An
// empty text counts as missing, which lets the search go on to the next table.
const std::wstring* FindNonEmpty(const LanguageTable& table, const std::wstring& key) {
  const auto found = table.find(key);
  return found != table.end() && !found->second.empty() ? &found->second : nullptr;
}

// A null key becomes an empty one, for which Lookup returns the English default.
std::wstring WideKey(const char* key) { return key ? ON_Utf8ToWide(key) : std::wstring(); }

ON_wString FormatChecked(const ON_wString& translated, const wchar_t* englishFormat, va_list args) {
  const ON_wString format = CheckedFormat(translated.Array(), englishFormat);
  std::wstring out;
  return ON_FormatWide(out, format.Array(), args) ? ON_wString(std::move(out)) : ON_wString();
}

}  // namespace

// ---- folders ----

namespace {
ON_wString& PluginFolderForTesting() {
  static ON_wString folder;
  return folder;
}
}  // namespace

// Declared by the test support only. Test programs link this code directly and
// run side by side: each points the service at a folder of its own (empty goes
// back to the module's folder).
void SetPluginModuleFolderForTesting(const ON_wString& folder) { PluginFolderForTesting() = folder; }

ON_wString PluginModuleFolder() {
  if (PluginFolderForTesting().IsNotEmpty()) return PluginFolderForTesting();
  static const int anchor = 0;
  HMODULE module = nullptr;
  // Looking the module up by an address inside it gives the plug-in's own module, where a null
  // name would give the host program. The reference count stays as it is, so there is no handle to
  // release.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&anchor), &module))
    return ON_wString();
  std::wstring buffer(kPathBufferLength, L'\0');
  const DWORD length = GetModuleFileNameW(module, buffer.data(), kPathBufferLength);
  // A path cut to the buffer names some other folder.
  if (length == 0 || length >= kPathBufferLength) return ON_wString();
  buffer.resize(length);
  const ON_wString path(std::move(buffer));
  const int separator = LastSeparator(path);
  // Drops the file name together with the separator before it.
  return separator < 0 ? ON_wString() : path.Left(separator);
}

ON_wString FindRazAzaFolder(const ON_wString& pluginFolder) {
  const ON_wString folder = AbsolutePath(pluginFolder);
  if (folder.IsEmpty()) return folder;
  ON_wString candidate = folder;
  // Tries the folder and then three parents: for C:\a\b\c\d these are d, c, b and a. AbsolutePath
  // resolves the added ".." parts before the folder is tested.
  for (int level = 0; level < 4; ++level) {
    const ON_wString razaza = AbsolutePath(AbsolutePath(candidate) + L"\\RAZaza");
    if (FolderExists(razaza)) return razaza;
    candidate += L"\\..";
  }
  return AbsolutePath(folder + L"\\RAZaza");
}

bool EnsureDirectory(const ON_wString& path) {
  if (path.IsEmpty()) return false;
  if (FolderExists(path)) return true;
  ON_wString copy = path;
  while (copy.Length() > 0 && IsSeparator(copy[copy.Length() - 1])) copy = copy.Left(copy.Length() - 1);
  const int separator = LastSeparator(copy);
  if (separator >= 0) {
    const ON_wString parent = copy.Left(separator);
    // The parent is shorter on each call, so the recursion ends. Its result is not needed: if the
    // parent could not be made, creating this folder fails as well.
    if (parent.IsNotEmpty() && parent != copy) EnsureDirectory(parent);
  }
  return CreateDirectoryW(path.Array(), nullptr) != FALSE;
}

void SeedLanguageFolder(const ON_wString& fallbackFolder, const ON_wString& primaryFolder) {
  if (fallbackFolder.IsEmpty() || primaryFolder.IsEmpty() || !FolderExists(fallbackFolder)) return;
  if (!EnsureDirectory(primaryFolder)) return;
  // One *.ini file in the primary folder is enough to stop the copying, so files the user has
  // changed there are not overwritten.
  if (!ListIniFiles(primaryFolder).empty()) return;
  for (const ON_wString& file : ListIniFiles(fallbackFolder)) {
    const int separator = LastSeparator(file);
    CopyFileW(file.Array(), (primaryFolder + L"\\" + file.Mid(separator + 1)).Array(), FALSE);
  }
}

// ---- language choice ----

int LanguageSortRank(const wchar_t* code) {
  static const wchar_t* const kRanked[] = {L"en", L"zh-Hans", L"zh-Hant", L"fr", L"de", L"ja", L"ko", L"ru"};
  const ON_wString text(code);
  for (int rank = 0; rank < static_cast<int>(std::size(kRanked)); ++rank)
    if (text.CompareNoCase(kRanked[rank]) == 0) return rank;
  // Larger than every rank in the list, so unranked languages sort behind the ranked ones and
  // among themselves by name.
  return 999;
}

ON_wString MapLocaleToLanguage(const wchar_t* localeName) {
  const ON_wString name(localeName);
  // Chinese is handled apart because the script decides, not the part before the dash: zh-HK gives
  // zh-Hant and zh-CN gives zh-Hans. For the others fr-CA gives fr, and pt-BR, which is not in the
  // list, gives en.
  if (!name.StartsWith(L"zh")) {
    const int dash = name.Find(L'-');
    const ON_wString language = dash < 0 ? name : name.Left(dash);
    for (const wchar_t* code : {L"en", L"fr", L"de", L"ja", L"ko", L"ru"})
      if (language == code) return language;
    return L"en";
  }
  for (const wchar_t* traditional : {L"TW", L"HK", L"MO", L"Hant", L"hant"})
    if (name.Find(traditional) >= 0) return L"zh-Hant";
  return L"zh-Hans";
}

ON_wString GetUserLocaleName() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  if (GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) > 0) return ON_wString(name);
  // Second try, through the UI language's numeric id, for when the locale name cannot be had.
  if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0) > 0)
    return ON_wString(name);
  return ON_wString();
}

// ---- the service ----

Localization& Localization::Instance() {
  static Localization instance;
  return instance;
}

void Localization::Initialize() { Initialize(PluginModuleFolder()); }

// The order of steps matters: the primary folder must exist before it is seeded, and seeding must
// come before the list is built, so that copied files are listed as primary ones on the very first
// run.
void Localization::Initialize(const ON_wString& pluginFolder) {
  const ON_wString razaza = FindRazAzaFolder(pluginFolder);
  m_primaryFolder.Empty();
  if (razaza.IsNotEmpty()) {
    EnsureDirectory(razaza);
    m_primaryFolder = AbsolutePath(razaza + L"\\lang");
    EnsureDirectory(m_primaryFolder);
  }
  const ON_wString pluginAbsolute = AbsolutePath(pluginFolder);
  m_fallbackFolder = pluginAbsolute.IsEmpty() ? ON_wString() : AbsolutePath(pluginAbsolute + L"\\lang");
  // Emptied when the folder is missing, which makes the seeding and the list skip it.
  if (m_fallbackFolder.IsNotEmpty() && !FolderExists(m_fallbackFolder)) m_fallbackFolder.Empty();
  if (m_primaryFolder.IsNotEmpty()) SeedLanguageFolder(m_fallbackFolder, m_primaryFolder);
  RebuildLanguageList();

  // Copying the whole snapshot carries the current language and its table over; the two base
  // tables are then refilled in the copy.
  auto tables = std::make_shared<Tables>(*m_tables.Get());
  // Cleared here since a language whose files are gone is not visited by the loop and would keep
  // its old texts.
  tables->english.clear();
  tables->chineseSimplified.clear();
  for (const LanguageEntry& entry : m_languages) {
    LanguageTable* target = SameCode(entry.code, L"en")        ? &tables->english
                            : SameCode(entry.code, L"zh-Hans") ? &tables->chineseSimplified
                                                               : nullptr;
    if (!target) continue;
    if (entry.fallbackFile.IsNotEmpty()) LoadStringTable(entry.fallbackFile.Array(), *target);
    LanguageTable primary;
    if (LoadStringTable(entry.primaryFile.Array(), primary))
      for (auto& [key, text] : primary) (*target)[key] = std::move(text);
  }
  // Readers see the old tables up to this point and the complete new ones after it.
  m_tables.Set(std::move(tables));
}

void Localization::Rescan() { Initialize(); }

bool Localization::LoadStringTable(const wchar_t* path, LanguageTable& table) {
  table.clear();
  std::string bytes;
  if (!ReadLanguageFileBytes(path, bytes)) return false;
  IniSections sections = ParseIniText(bytes);
  const auto strings = sections.find(L"strings");
  if (strings == sections.end()) return false;
  table.reserve(strings->second.size());
  // Escapes are decoded here, once per load, so that lookups return the text as it is.
  for (auto& [key, text] : strings->second) table.emplace(key, UnescapeLanguageText(text));
  return true;
}

void Localization::RebuildLanguageList() {
  m_languages.clear();
  const auto findCode = [this](const ON_wString& code) -> LanguageEntry* {
    for (LanguageEntry& entry : m_languages)
      if (SameCode(entry.code, code.Array())) return &entry;
    return nullptr;
  };
  ON_wString code, name;
  if (m_primaryFolder.IsNotEmpty() && FolderExists(m_primaryFolder)) {
    for (const ON_wString& file : ListIniFiles(m_primaryFolder)) {
      // The first file listed for a code wins; later primary files with the same code are passed
      // over.
      if (!ReadLanguageMeta(file.Array(), code, name) || findCode(code)) continue;
      m_languages.push_back({code, name, file, ON_wString()});
    }
  }
  if (m_fallbackFolder.IsNotEmpty() && FolderExists(m_fallbackFolder)) {
    for (const ON_wString& file : ListIniFiles(m_fallbackFolder)) {
      if (!ReadLanguageMeta(file.Array(), code, name)) continue;
      if (LanguageEntry* listed = findCode(code)) {
        // The first matching fallback file is kept. The path comparison matters when both folders
        // are the same one, as for a plug-in that itself sits in a folder named RAZaza: a file
        // must not become its own fallback.
        if (listed->fallbackFile.IsEmpty() && listed->primaryFile.CompareNoCase(file.Array()) != 0)
          listed->fallbackFile = file;
      } else {
        // A language found in the fallback folder alone puts its file in primaryFile, so the
        // loaders need no special case for it.
        m_languages.push_back({code, name, file, ON_wString()});
      }
    }
  }
  // A stable sort keeps entries of equal rank and name in the order they were found.
  std::stable_sort(m_languages.begin(), m_languages.end(), [](const LanguageEntry& a, const LanguageEntry& b) {
    const int rankA = LanguageSortRank(a.code.Array()), rankB = LanguageSortRank(b.code.Array());
    if (rankA != rankB) return rankA < rankB;
    return a.name.CompareNoCase(b.name.Array()) < 0;
  });
}

ON_wString Localization::ChooseDefaultLanguage() const {
  if (m_languages.empty()) return ON_wString();
  // Kept in a named variable because the loop below holds a pointer into its text.
  const ON_wString wanted = MapLocaleToLanguage(GetUserLocaleName().Array());
  // The outer loop runs over the codes, so a better code wins wherever its entry stands in the
  // list.
  for (const wchar_t* code : {wanted.Array(), L"zh-Hans", L"en"})
    for (const LanguageEntry& entry : m_languages)
      if (SameCode(entry.code, code)) return entry.code;
  return m_languages.front().code;
}

bool Localization::SetLanguage(const wchar_t* code) {
  if (!code || !*code) return false;
  const auto entry = std::find_if(m_languages.begin(), m_languages.end(),
                                  [code](const LanguageEntry& listed) { return SameCode(listed.code, code); });
  if (entry == m_languages.end()) return false;
  // Loaded before the snapshot is touched, so a failed load leaves the active language in place.
  LanguageTable table;
  if (!LoadLanguageTables(*entry, table)) return false;
  // Reading and publishing lock separately: two writers at once could each start from the same
  // snapshot, and the later one would undo the other's change.
  auto tables = std::make_shared<Tables>(*m_tables.Get());
  tables->currentCode = entry->code;
  tables->current = std::move(table);
  m_tables.Set(std::move(tables));
  return true;
}

ON_wString Localization::CurrentLanguage() const { return m_tables.Get()->currentCode; }

Localization::SharedTables& Localization::SharedTables::operator=(const SharedTables& other) {
  if (this == &other) return *this;
  // Get releases the other object's lock before Set takes this one's. Holding both could deadlock
  // two threads assigning in opposite directions.
  Set(other.Get());
  return *this;
}

std::shared_ptr<const Localization::Tables> Localization::SharedTables::Get() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The returned pointer shares ownership, so a reader's snapshot stays alive after Set has
  // replaced it, and the lock is held just for the copy.
  return m_tables;
}

void Localization::SharedTables::Set(std::shared_ptr<const Tables> tables) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_tables = std::move(tables);
}

ON_wString Localization::Lookup(const wchar_t* key, const wchar_t* englishDefault) const {
  if (key && *key) {
    const std::wstring wanted(key);
    // One snapshot serves the whole search; fetching it per table could mix the texts of two
    // languages lists if a switch came in between.
    const std::shared_ptr<const Tables> tables = m_tables.Get();
    for (const LanguageTable* table : {&tables->current, &tables->english, &tables->chineseSimplified})
      if (const std::wstring* text = FindNonEmpty(*table, wanted)) return ON_wString(*text);
  }
  return ON_wString(englishDefault);
}

// ---- lookups ----

ON_wString Tr(const wchar_t* key, const wchar_t* englishDefault) {
  return Localization::Instance().Lookup(key, englishDefault);
}

// The temporary wide key lives until the full expression ends, which covers the call that reads
// it.
ON_wString Tr(const char* key, const wchar_t* englishDefault) { return Tr(WideKey(key).c_str(), englishDefault); }

ON_wString CheckedFormat(const wchar_t* translatedFormat, const wchar_t* englishFormat) {
  std::wstring wanted, got;
  // A translation with "%s of %d" for an English "%d of %s" has another signature and is refused.
  // An English format whose own signature cannot be read also ends in the English text.
  if (translatedFormat && ON_FormatConversionSignature(englishFormat, wanted) &&
      ON_FormatConversionSignature(translatedFormat, got) && got == wanted)
    return ON_wString(translatedFormat);
  return ON_wString(englishFormat);
}

ON_wString TrFormatString(const wchar_t* key, const wchar_t* englishFormat) {
  // A missing key makes Tr return the English format itself, which then passes the check against
  // itself.
  return CheckedFormat(Tr(key, englishFormat).Array(), englishFormat);
}

ON_wString TrFormatString(const char* key, const wchar_t* englishFormat) {
  return TrFormatString(WideKey(key).c_str(), englishFormat);
}

ON_wString TrFormat(const wchar_t* key, const wchar_t* englishFormat, ...) {
  va_list args;
  va_start(args, englishFormat);
  // The arguments are read once, by the formatter, after the format has been settled; va_end has
  // to follow in this same function.
  const ON_wString text = FormatChecked(Tr(key, englishFormat), englishFormat, args);
  va_end(args);
  return text;
}

ON_wString TrFormat(const char* key, const wchar_t* englishFormat, ...) {
  va_list args;
  va_start(args, englishFormat);
  const ON_wString text = FormatChecked(Tr(key, englishFormat), englishFormat, args);
  va_end(args);
  return text;
}
