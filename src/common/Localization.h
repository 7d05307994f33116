#pragma once
// Localized text by dotted key with an English default. Every user-visible
// text goes through Tr; with no language file installed every text is its
// English default.
//
// Language folders: "lang" inside the "RAZaza" folder (searched in the
// plug-in's folder and up to three levels above it; created inside the
// plug-in's folder when missing) is the primary folder; "lang" inside the
// plug-in's own folder is the fallback folder, whose files seed an empty
// primary folder. Lookups go through the current language's table, then the
// English one, then the Chinese (simplified) one; an empty text never wins;
// the caller's default ends the chain.
#include <memory>
#include <mutex>
#include <vector>

#include "on_string.h"
#include "common/LanguageFile.h"

// One installed language.
struct LanguageEntry {
  ON_wString code;          // [meta] code, trimmed ("en", "zh-Hans")
  ON_wString name;          // [meta] name, trimmed; shown in the language menus
  ON_wString primaryFile;   // full path of the file that defines the language
  ON_wString fallbackFile;  // a second file of the same code in the fallback folder, or empty
};

class Localization {
 public:
  // The process-wide service, created empty on first use.
  static Localization& Instance();

  // An empty service; the plug-in uses Instance(), tests their own.
  Localization() = default;

  // Finds the folders from the plug-in module's folder, seeds the primary
  // folder, rebuilds the language list and reloads the English and Chinese
  // (simplified) tables. The current language and its table stay as they are.
  void Initialize();
  // The same with the given plug-in folder (empty: no folders at all).
  void Initialize(const ON_wString& pluginFolder);
  // Initialize again, so that language files added meanwhile are listed.
  void Rescan();

  // The language for a first start: the one of the Windows locale when it is
  // installed, else zh-Hans, else en, else the first listed; empty when none
  // is installed.
  ON_wString ChooseDefaultLanguage() const;
  // Activates an installed language (code compared ignoring case); false,
  // changing nothing, when it is not installed or none of its files loads.
  bool SetLanguage(const wchar_t* code);
  // The text for key: the first non-empty one of the current, English and
  // Chinese (simplified) tables, else englishDefault (null acts as "").
  // Safe on any thread while the UI thread switches languages or rescans.
  ON_wString Lookup(const wchar_t* key, const wchar_t* englishDefault) const;

  const std::vector<LanguageEntry>& Languages() const { return m_languages; }
  // Empty until a language was activated; the code as its file spells it.
  // Safe on any thread, as Lookup.
  ON_wString CurrentLanguage() const;
  // The primary language folder; empty when no plug-in folder is known.
  const ON_wString& LanguageDirectory() const { return m_primaryFolder; }

  // The [strings] section of a language file with its escapes decoded; false
  // (table empty) when the file cannot be read or has no [strings] section.
  static bool LoadStringTable(const wchar_t* path, LanguageTable& table);
  // Rebuilds the list from the two folders: primary files first, a fallback
  // file joins the entry of its code or adds one; sorted by LanguageSortRank,
  // then by name ignoring case.
  void RebuildLanguageList();

 private:
  ON_wString m_primaryFolder;
  ON_wString m_fallbackFolder;
  std::vector<LanguageEntry> m_languages;

  // What lookups read: replaced whole, never changed in place, so a worker
  // thread reading one snapshot never meets a table being rebuilt.
  struct Tables {
    ON_wString currentCode;
    LanguageTable current;
    LanguageTable english;
    LanguageTable chineseSimplified;
  };
  // The current snapshot behind a mutex of its own; copies share snapshots.
  class SharedTables {
   public:
    SharedTables() : m_tables(std::make_shared<const Tables>()) {}
    SharedTables(const SharedTables& other) : m_tables(other.Get()) {}
    SharedTables& operator=(const SharedTables& other);
    std::shared_ptr<const Tables> Get() const;
    void Set(std::shared_ptr<const Tables> tables);

   private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const Tables> m_tables;
  };
  SharedTables m_tables;
};

// ---- language choice and folders ----

// Sort rank of a language code (ignoring case): en 0, zh-Hans 1, zh-Hant 2,
// fr 3, de 4, ja 5, ko 6, ru 7, any other 999.
int LanguageSortRank(const wchar_t* code);
// The language code for a Windows locale name (case-sensitive): a name
// starting with "zh" gives zh-Hant when it holds TW, HK, MO, Hant or hant,
// else zh-Hans; otherwise the part before the first '-' when it is en, fr,
// de, ja, ko or ru, else en.
ON_wString MapLocaleToLanguage(const wchar_t* localeName);
// The user's locale name, else the name of the user's UI language, else empty.
ON_wString GetUserLocaleName();
// The folder of the module holding this code; empty when unknown.
ON_wString PluginModuleFolder();
// The absolute "RAZaza" folder in the plug-in folder or one of its three
// parents (the first that exists), else the one inside the plug-in folder;
// empty for an empty plug-in folder.
ON_wString FindRazAzaFolder(const ON_wString& pluginFolder);
// Creates a folder and its missing parents; true when it exists afterwards
// having been there already or created by the last step.
bool EnsureDirectory(const ON_wString& path);
// Copies the fallback folder's *.ini files into the primary folder when that
// holds none yet.
void SeedLanguageFolder(const ON_wString& fallbackFolder, const ON_wString& primaryFolder);

// ---- lookups ----

// The text of key in the active language; englishDefault when the key is
// missing everywhere. Keys are ASCII dotted names ("ui.timeline.caption").
ON_wString Tr(const wchar_t* key, const wchar_t* englishDefault);
ON_wString Tr(const char* key, const wchar_t* englishDefault);

// A translated printf format is used only when it reads the same arguments as
// the English one (the same conversions, in the same order and of the same
// types); otherwise the English format is. This keeps a bad translation from
// reading arguments that were never passed.
ON_wString CheckedFormat(const wchar_t* translatedFormat, const wchar_t* englishFormat);
// Tr(key, englishFormat) as a format safe to pass to a printf-style call.
ON_wString TrFormatString(const wchar_t* key, const wchar_t* englishFormat);
ON_wString TrFormatString(const char* key, const wchar_t* englishFormat);
// Tr(key, englishFormat) checked as above and formatted with the arguments;
// empty when the formatter refuses the format.
ON_wString TrFormat(const wchar_t* key, const wchar_t* englishFormat, ...);
ON_wString TrFormat(const char* key, const wchar_t* englishFormat, ...);
