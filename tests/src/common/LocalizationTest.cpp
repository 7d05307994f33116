/*
 * Checks how language files are found, read and looked up. Most tests write small files into a
 * scratch plug-in folder, let Initialize scan the primary and fallback folders, then pick a
 * language and compare lookups. The format tests give text straight to the parser, and the last
 * group works through the process-wide instance that the free translation functions use.
 * Initialize has to come before SetLanguage, and a later scan does not replace the active table.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win/win_test_support.h"
#include "common/Localization.h"
#include "win_ini.h"

using vorlane::win::test::EnvironmentGuard;
using vorlane::win::test::ScratchFolder;
using vorlane::win::test::WriteBytes;

namespace fs = std::filesystem;

namespace {

// The strings part is appended as it is, so each entry in it must bring its own line end.
std::string LanguageFile(const std::string& code, const std::string& name, const std::string& strings) {
  return "[meta]\ncode=" + code + "\nname=" + name + "\n[strings]\n" + strings;
}

// A plug-in folder "plugin" inside a scratch folder, with helpers to place
// language files around it.
class LocalizationTest : public ::testing::Test {
 protected:
  // The folder is checked first, as an empty path would make the tests write relative to the
  // working directory. A fatal failure in SetUp keeps the test body from running.
  void SetUp() override {
    ASSERT_FALSE(m_root.Path().empty());
    fs::create_directories(PluginFolder());
  }

  fs::path PluginFolder() const { return m_root.Path() / "plugin"; }
  ON_wString Plugin() const { return PluginFolder().wstring(); }

  // Paths are relative to the scratch root, not to the plug-in folder, hence the leading "plugin/"
  // in the calls. Missing parent folders are made on the way.
  void Write(const fs::path& relative, const std::string& bytes) const {
    const fs::path path = m_root.Path() / relative;
    fs::create_directories(path.parent_path());
    WriteBytes(path, bytes);
  }

  // Keeps the order of the list, so comparing the result checks the sorting as well as the
  // contents.
  static std::vector<std::wstring> Codes(const Localization& localization) {
    std::vector<std::wstring> codes;
    for (const LanguageEntry& entry : localization.Languages()) codes.push_back(entry.code.str());
    return codes;
  }

  // Each test gets a new fixture object and with it a new folder, so no files carry over from one
  // test to the next.
  ScratchFolder m_root;
};

// Same file, ignoring how the separators are written.
std::wstring Normal(const ON_wString& path) {
  // The expected paths are built with forward slashes, so only the paths the service returns have
  // to go through here.
  std::wstring text = path.str();
  for (wchar_t& c : text)
    if (c == L'\\') c = L'/';
  return text;
}

TEST_F(LocalizationTest, NoLanguageFilesAnywhere) {
  Localization localization;
  localization.Initialize(Plugin());
  EXPECT_TRUE(localization.Languages().empty());
  EXPECT_EQ(localization.ChooseDefaultLanguage(), L"");
  // Without files even English cannot be set; no language is built in, and a lookup then has only
  // the caller's default to return.
  for (const wchar_t* code : {L"en", L"zh-Hans", L""}) EXPECT_FALSE(localization.SetLanguage(code));
  EXPECT_EQ(localization.CurrentLanguage(), L"");
  EXPECT_EQ(localization.Lookup(L"ui.mainpanel.caption", L"Tools"), L"Tools");
  // The primary folder is made inside the plug-in folder.
  EXPECT_TRUE(fs::is_directory(PluginFolder() / "RAZaza" / "lang"));
  EXPECT_EQ(Normal(localization.LanguageDirectory()), (PluginFolder() / "RAZaza" / "lang").wstring());

  // An empty plug-in folder leaves the language directory empty too, rather than falling back to
  // some other place.
  Localization nowhere;
  nowhere.Initialize(ON_wString());
  EXPECT_EQ(nowhere.LanguageDirectory(), L"");
  EXPECT_TRUE(nowhere.Languages().empty());
}

TEST_F(LocalizationTest, EmptyPrimaryFolderIsSeededFromThePluginLangFolder) {
  // The primary folder does not exist yet, so the scan makes it and copies the .ini files in; the
  // text file stays behind.
  Write("plugin/lang/en.ini", LanguageFile("en", "English", "a=A\n"));
  Write("plugin/lang/fr.ini", LanguageFile("fr", "Francais", "a=Af\n"));
  Write("plugin/lang/notes.txt", "not a language");
  Localization localization;
  localization.Initialize(Plugin());
  const fs::path primary = PluginFolder() / "RAZaza" / "lang";
  EXPECT_TRUE(fs::exists(primary / "en.ini"));
  EXPECT_TRUE(fs::exists(primary / "fr.ini"));
  EXPECT_FALSE(fs::exists(primary / "notes.txt"));
  // After the copying each language has two files, the copy as primary and the source as fallback.
  ASSERT_EQ(Codes(localization), (std::vector<std::wstring>{L"en", L"fr"}));
  const LanguageEntry& en = localization.Languages()[0];
  EXPECT_EQ(Normal(en.primaryFile), (primary / "en.ini").wstring());
  EXPECT_EQ(Normal(en.fallbackFile), (PluginFolder() / "lang" / "en.ini").wstring());
  EXPECT_EQ(en.name, L"English");
}

TEST_F(LocalizationTest, PrimaryFolderWithAFileGetsNoCopies) {
  Write("plugin/RAZaza/lang/en.ini", LanguageFile("en", "English", "a=A\n"));
  Write("plugin/lang/en.ini", LanguageFile("en", "English", "a=old\n"));
  Write("plugin/lang/de.ini", LanguageFile("de", "Deutsch", "a=Ad\n"));
  Write("plugin/lang/en2.ini", LanguageFile("EN", "Second English", "a=older\n"));  // after en.ini: ignored
  Localization localization;
  localization.Initialize(Plugin());
  EXPECT_FALSE(fs::exists(PluginFolder() / "RAZaza" / "lang" / "de.ini"));
  // German still appears although nothing was copied, because the fallback folder is scanned as
  // well. English leads by rank, not by file order.
  ASSERT_EQ(Codes(localization), (std::vector<std::wstring>{L"en", L"de"}));
  // A language only in the fallback folder has its file there as primary file.
  EXPECT_EQ(Normal(localization.Languages()[1].primaryFile), (PluginFolder() / "lang" / "de.ini").wstring());
  EXPECT_EQ(localization.Languages()[1].fallbackFile, L"");
  // The fallback is en.ini and not en2.ini, although that one's code EN matches too when case is
  // ignored.
  EXPECT_EQ(Normal(localization.Languages()[0].fallbackFile), (PluginFolder() / "lang" / "en.ini").wstring());
}

TEST_F(LocalizationTest, RazAzaFolderIsSearchedUpToThreeLevelsAbove) {
  struct Row {
    int levelsAbove;  // where RAZaza lies, counted from the plug-in folder
    bool found;
  };
  // With the plug-in at a/b/c/d/plugin, three levels up is a/b, which is still searched; four
  // levels up is a, which is not.
  for (const Row& row : {Row{0, true}, Row{2, true}, Row{3, true}, Row{4, false}}) {
    ScratchFolder root;
    fs::path plugin = root.Path() / "a" / "b" / "c" / "d" / "plugin";
    fs::create_directories(plugin);
    fs::path holder = plugin;
    for (int i = 0; i < row.levelsAbove; ++i) holder = holder.parent_path();
    fs::create_directories(holder / "RAZaza" / "lang");
    WriteBytes(holder / "RAZaza" / "lang" / "en.ini", LanguageFile("en", "English", ""));

    Localization localization;
    localization.Initialize(plugin.wstring());
    // When the search finds nothing, the directory is the one inside the plug-in folder itself,
    // and it holds no languages.
    const fs::path expected = (row.found ? holder : plugin) / "RAZaza" / "lang";
    EXPECT_EQ(Normal(localization.LanguageDirectory()), expected.wstring()) << row.levelsAbove;
    EXPECT_EQ(localization.Languages().size(), row.found ? 1u : 0u) << row.levelsAbove;
  }
}

TEST_F(LocalizationTest, ListIsSortedByRankThenName) {
  // Alpha would sort before Deutsch by name but comes after Russkij, so known codes outrank the
  // others. Among the unknown ones the name decides: yy (Alpha) precedes xx (beta).
  const char* files[][2] = {{"ru", "Russkij"}, {"de", "Deutsch"}, {"en", "English"}, {"zh-Hant", "Traditional"},
                            {"xx", "beta"},    {"yy", "Alpha"}};
  for (const auto& file : files) Write(std::string("plugin/RAZaza/lang/") + file[0] + ".ini", LanguageFile(file[0], file[1], ""));
  // A second primary file with a known code (any case) is skipped; a file
  // without [meta] code and name is not a language.
  Write("plugin/RAZaza/lang/zz.ini", LanguageFile("RU", "Second Russian", ""));
  Write("plugin/RAZaza/lang/nometa.ini", "[strings]\na=b\n");
  // A name of blanks alone counts as no name.
  Write("plugin/RAZaza/lang/noname.ini", "[meta]\ncode=fr\nname=  \n");
  Localization localization;
  localization.Initialize(Plugin());
  EXPECT_EQ(Codes(localization), (std::vector<std::wstring>{L"en", L"zh-Hant", L"de", L"ru", L"yy", L"xx"}));
  // Index 3 is Russian: ru.ini is listed before zz.ini, so its name is the one kept.
  EXPECT_EQ(localization.Languages()[3].name, L"Russkij");
}

TEST_F(LocalizationTest, AFifoAmongTheLanguageFilesIsSkippedWithoutWaiting) {
  Write("plugin/RAZaza/lang/en.ini", LanguageFile("en", "English", "a=A\n"));
  Write("plugin/lang/de.ini", LanguageFile("de", "Deutsch", "a=Ad\n"));
  // Listed before en.ini and de.ini in both folders; the fallback one would also be copied.
  fs::create_directories(PluginFolder() / "lang");
  Localization localization;
  // Opening a FIFO for reading normally blocks until something opens it for writing, so a scan
  // that simply opened each .ini entry would hang here.
  EXPECT_TRUE(vorlane::win::test::ReturnsWithoutWaitingOnFifo(PluginFolder() / "RAZaza" / "lang" / "a.ini", [&] {
    localization.Initialize(Plugin());
    localization.SetLanguage(L"en");
  }));
  EXPECT_EQ(Codes(localization), (std::vector<std::wstring>{L"en", L"de"}));
  EXPECT_EQ(localization.Lookup(L"a", L"default"), L"A");
}

TEST(LocalizationLocale, MapsLocaleNamesToLanguages) {
  // Chinese regions decide between the two scripts, and bare zh means Hans. The match is
  // case-sensitive, so ZH-CN falls to English like an unmapped locale or an empty name.
  const struct {
    const wchar_t* locale;
    const wchar_t* language;
  } rows[] = {{L"zh-CN", L"zh-Hans"},      {L"zh-SG", L"zh-Hans"}, {L"zh-TW", L"zh-Hant"}, {L"zh-HK", L"zh-Hant"},
              {L"zh-MO", L"zh-Hant"},      {L"zh-Hant-TW", L"zh-Hant"}, {L"zh", L"zh-Hans"}, {L"de-AT", L"de"},
              {L"ru", L"ru"},              {L"pt-BR", L"en"},      {L"ZH-CN", L"en"},      {L"", L"en"},
              {L"en-GB", L"en"}};
  for (const auto& row : rows) EXPECT_EQ(MapLocaleToLanguage(row.locale), row.language) << row.locale;
}

TEST_F(LocalizationTest, DefaultLanguageFollowsTheLocale) {
  // LC_ALL and LC_MESSAGES take precedence over LANG, so both are unset to let each row's LANG
  // decide. The guard restores all three at the end of the test.
  EnvironmentGuard guard({"LC_ALL", "LC_MESSAGES", "LANG"});
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_MESSAGES");
  struct Row {
    std::vector<std::string> installed;
    const char* lang;
    const wchar_t* expected;
  };
  // The locale's language wins if it is installed. Otherwise zh-Hans is tried, then en, then the
  // first language in the list: the German locale with only ja and ko gives ja.
  const Row rows[] = {
      {{"en", "zh-Hans"}, "fr_FR.UTF-8", L"zh-Hans"},
      {{"en", "zh-Hans", "fr"}, "fr_FR.UTF-8", L"fr"},
      {{"en", "zh-Hans", "zh-Hant"}, "zh_HK.UTF-8", L"zh-Hant"},
      {{"en", "de"}, "ja_JP.UTF-8", L"en"},
      {{"ja", "ko"}, "de_DE.UTF-8", L"ja"},
      {{"EN"}, "en_US.UTF-8", L"EN"},  // the code as the file spells it
  };
  // A new folder for each row keeps the languages of earlier rows from counting as installed.
  for (const Row& row : rows) {
    ScratchFolder root;
    for (const std::string& code : row.installed) {
      fs::create_directories(root.Path() / "RAZaza" / "lang");
      WriteBytes(root.Path() / "RAZaza" / "lang" / (code + ".ini"), LanguageFile(code, "Name " + code, ""));
    }
    ::setenv("LANG", row.lang, 1);
    Localization localization;
    localization.Initialize(root.Wide());
    EXPECT_EQ(localization.ChooseDefaultLanguage(), row.expected) << row.lang;
  }
}

TEST_F(LocalizationTest, SetLanguageIgnoresCaseAndKeepsStateOnFailure) {
  Write("plugin/RAZaza/lang/zh.ini", LanguageFile("zh-Hans", "Chinese", "a=甲\n"));
  Write("plugin/RAZaza/lang/broken.ini", "[meta]\ncode=xx\nname=No strings\n");
  // Primary file without [strings], fallback file with an empty one: no table.
  Write("plugin/RAZaza/lang/ww.ini", "[meta]\ncode=ww\nname=W\n");
  Write("plugin/lang/ww.ini", LanguageFile("ww", "W", ""));
  Write("plugin/RAZaza/lang/empty.ini", LanguageFile("yy", "Empty", ""));
  Localization localization;
  localization.Initialize(Plugin());
  // The file is listed, since it has a code and a name, but with no usable table from either
  // folder it cannot be activated.
  EXPECT_FALSE(localization.SetLanguage(L"ww"));
  // An empty [strings] section is a language whose lookups fall through.
  ASSERT_TRUE(localization.SetLanguage(L"yy"));
  EXPECT_EQ(localization.CurrentLanguage(), L"yy");
  // The empty table has no text for this key and no English is installed, so the Chinese text is
  // found before the default A.
  EXPECT_EQ(localization.Lookup(L"a", L"A"), L"甲");
  // The request matches in any case, while the current language is then reported as the file
  // spells it.
  ASSERT_TRUE(localization.SetLanguage(L"ZH-HANS"));
  EXPECT_EQ(localization.CurrentLanguage(), L"zh-Hans");
  EXPECT_EQ(localization.Lookup(L"a", L"A"), L"甲");
  // Not installed, or installed without a [strings] section: nothing changes.
  EXPECT_FALSE(localization.SetLanguage(L"fr"));
  EXPECT_FALSE(localization.SetLanguage(L"xx"));
  EXPECT_EQ(localization.CurrentLanguage(), L"zh-Hans");
  EXPECT_EQ(localization.Lookup(L"a", L"A"), L"甲");
}

TEST_F(LocalizationTest, LookupChain) {
  Write("plugin/RAZaza/lang/en.ini", LanguageFile("en", "English", "a=A-en\nb=B-en\ne=\n"));
  Write("plugin/RAZaza/lang/zh.ini", LanguageFile("zh-Hans", "Chinese", "a=A-zh\nc=C-zh\ne=\n"));
  Write("plugin/RAZaza/lang/fr.ini", LanguageFile("fr", "Francais", "a=A-fr\nb=\n"));
  Localization localization;
  localization.Initialize(Plugin());
  // The order is active language, English, Chinese, then the caller's default. Key a gives the
  // English text before a language is set although Chinese has one too, which puts English ahead
  // of Chinese.
  const struct {
    const wchar_t* key;
    const wchar_t* before;  // no language active
    const wchar_t* french;  // French active
  } rows[] = {
      {L"a", L"A-en", L"A-fr"},
      {L"b", L"B-en", L"B-en"},  // an empty current text falls through to English
      {L"c", L"C-zh", L"C-zh"},  // missing in French and English: Chinese
      {L"d", L"default", L"default"},
      {L"e", L"default", L"default"},  // empty everywhere
      {L"A", L"default", L"default"},  // keys are case-sensitive
  };
  for (const auto& row : rows) EXPECT_EQ(localization.Lookup(row.key, L"default"), row.before) << row.key;
  ASSERT_TRUE(localization.SetLanguage(L"fr"));
  for (const auto& row : rows) EXPECT_EQ(localization.Lookup(row.key, L"default"), row.french) << row.key;
  // A null key gives the default, and a null default gives an empty string.
  EXPECT_EQ(localization.Lookup(nullptr, L"default"), L"default");
  EXPECT_EQ(localization.Lookup(L"d", nullptr), L"");
}

TEST_F(LocalizationTest, PrimaryFileWinsKeyByKeyOverTheFallbackFile) {
  Write("plugin/RAZaza/lang/fr.ini", LanguageFile("fr", "Francais", "a=new\n"));
  Write("plugin/lang/fr.ini", LanguageFile("fr", "Francais", "a=old\nz=only in fallback\n"));
  Localization localization;
  localization.Initialize(Plugin());
  ASSERT_TRUE(localization.SetLanguage(L"fr"));
  EXPECT_EQ(localization.Lookup(L"a", L"-"), L"new");
  // The two files are merged, so a key the primary file lacks is still served from the fallback
  // one.
  EXPECT_EQ(localization.Lookup(L"z", L"-"), L"only in fallback");
}

TEST_F(LocalizationTest, RescanKeepsTheActiveTableUntilTheLanguageIsSetAgain) {
  Write("plugin/RAZaza/lang/en.ini", LanguageFile("en", "English", "a=A1\nb=B1\n"));
  Write("plugin/RAZaza/lang/fr.ini", LanguageFile("fr", "Francais", "a=F1\n"));
  Localization localization;
  localization.Initialize(Plugin());
  ASSERT_TRUE(localization.SetLanguage(L"fr"));
  // Both files are rewritten before the second scan, so the checks below can tell the old tables
  // (F1, B1) from the new ones (F2, B2).
  Write("plugin/RAZaza/lang/en.ini", LanguageFile("en", "English", "a=A2\nb=B2\n"));
  Write("plugin/RAZaza/lang/fr.ini", LanguageFile("fr", "Francais", "a=F2\n"));
  localization.Initialize(Plugin());
  // The scan leaves the active table alone, so the old French text is still served even though the
  // file on disk has changed.
  EXPECT_EQ(localization.Lookup(L"a", L"-"), L"F1");
  EXPECT_EQ(localization.Lookup(L"b", L"-"), L"B2");  // English is reloaded at once
  ASSERT_TRUE(localization.SetLanguage(L"fr"));
  EXPECT_EQ(localization.Lookup(L"a", L"-"), L"F2");
}

// ---- the file format ----

TEST(LanguageFileFormat, ParsesEntriesAsWritten) {
  const std::string text =
      "\xEF\xBB\xBF"
      "orphan=dropped before any section\r\n"
      "[ strings ]\r\n"
      "; comment=ignored\r\n"
      "# another=ignored\r\n"
      "spaced = text  \r\n"
      "eq=a=b\r\n"
      "  inner ; hash # = kept ; and # here\r\n"
      "no equals sign\r\n"
      "dup=first\r\n"
      "dup=second\r\n"
      "Case=upper\r\n"
      "bad=\xC3\x28\r\n"
      "[]\r\n"
      "lost=in an empty section\r\n"
      "[strings]\r\n"
      "again=same section\r\n"
      "[meta]\r\n"
      "code= en ";
  // Blanks at the end of a line go, but those after the first equals sign stay: "spaced = text  "
  // gives " text". Further equals signs belong to the text, so "eq=a=b" gives "a=b".
  const IniSections sections = ParseIniText(text);
  // Neither the line before the first header nor the one under the empty header makes a section,
  // which leaves strings and meta.
  ASSERT_EQ(sections.size(), 2u);
  const LanguageTable& strings = sections.at(L"strings");
  // In the bad entry, byte C3 opens a two-byte sequence that 28 cannot continue, so it becomes the
  // replacement character and 28 is read as an opening parenthesis. The second [strings] header
  // adds to the first section.
  const LanguageTable expected = {
      {L"spaced", L" text"},   {L"eq", L"a=b"},   {L"inner ; hash #", L" kept ; and # here"},
      {L"dup", L"second"},     {L"Case", L"upper"}, {L"bad", L"\xFFFD("},
      {L"again", L"same section"},
  };
  EXPECT_EQ(strings, expected);
  EXPECT_EQ(sections.at(L"meta").at(L"code"), L" en");
}

TEST(LanguageFileFormat, BomAndCrlfReadLikePlainText) {
  const std::string plain = "[strings]\na=1\nb= 2\n";
  const std::string windows = "\xEF\xBB\xBF[strings]\r\na=1\r\nb= 2\r\n";
  EXPECT_EQ(ParseIniText(plain), ParseIniText(windows));
  // Two of the mark's three bytes are not a mark. They are read as a line before any header, so
  // they add nothing.
  EXPECT_EQ(ParseIniText("\xEF\xBB"), IniSections{});  // shorter than a mark: kept, and no section
}

// Language files are read through the settings' INI reader; where the two
// formats differ, the language file keeps its own rules. Each row is one
// file and one key of its [s] section: what the settings' reader gives, and
// what the language file gives (nullptr: not found).
TEST(LanguageFileFormat, KeepsItsOwnRulesWhereTheSettingsIniDiffers) {
  const ScratchFolder folder;
  // The UTF-16 row is built with an explicit length of 16, because its zero bytes would otherwise
  // end the string at the first one.
  const struct {
    const char* rule;
    std::string file;
    const wchar_t* key;
    const wchar_t* settings;
    const wchar_t* language;
  } rows[] = {
      {"alike: key and value trimmed, CRLF, a mark", "\xEF\xBB\xBF[s]\r\n k =v \r\n", L"k", L"v", L"v"},
      {"alike: ';' starts a comment line", "[s]\n;k=v", L";k", nullptr, nullptr},
      {"a blank after '=' is part of the text", "[s]\nk= v", L"k", L"v", L" v"},
      {"quotes are part of the text", "[s]\nk=\"v\"", L"k", L"v", L"\"v\""},
      {"'#' starts a comment line too", "[s]\n#k=v", L"#k", L"v", nullptr},
      {"names compare exactly", "[S]\nK=v", L"k", L"v", nullptr},
      {"a repeated key: the last one counts", "[s]\nk=1\nk=2", L"k", L"1", L"2"},
      {"a repeated section continues", "[s]\n[t]\n[s]\nk=v", L"k", nullptr, L"v"},
      {"a line without '=' is no entry", "[s]\nk", L"k", L"", nullptr},
      {"a header ends in ']'", "[s]\n[t] note\nk=v", L"k", nullptr, L"v"},
      {"a UTF-16 mark is two bytes of a UTF-8 file", std::string("\xFF\xFE[\0s\0]\0\n\0k\0=\0v\0", 16), L"k", L"v",
       nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.rule);
    const fs::path path = folder.Path() / "rules.ini";
    // The settings' reader works on a path, so each row goes to disk, over the previous row's
    // file; the language parser takes the same bytes from memory.
    WriteBytes(path, row.file);
    vorlane::win::ProfileValue value{L"s", row.key, {}, false};
    vorlane::win::GetPrivateProfileStrings(&value, 1, path.wstring().c_str());
    EXPECT_EQ(value.found, row.settings != nullptr);
    if (row.settings) {
      EXPECT_EQ(value.value, row.settings);
    }

    const IniSections sections = ParseIniText(row.file);
    // Looked up with find because some rows leave no section s at all: "[S]" is another name here,
    // and at() would throw.
    const auto section = sections.find(L"s");
    const bool found = section != sections.end() && section->second.count(row.key) > 0;
    EXPECT_EQ(found, row.language != nullptr);
    // Both conditions are needed: the text can be fetched only if the key was found, and compared
    // only if the row expects one.
    if (found && row.language) {
      EXPECT_EQ(section->second.at(row.key), row.language);
    }
  }
}

TEST(LanguageFileFormat, KeysLongerThanTheLimitAreDropped) {
  // The limit is inclusive: a key of exactly that length stays and one character more drops the
  // line.
  const std::string kept(kMaxLanguageKeyLength, 'k');
  const std::string dropped(kMaxLanguageKeyLength + 1, 'k');
  const IniSections sections = ParseIniText("[strings]\n" + kept + "=ok\n" + dropped + "=no\n");
  const LanguageTable& strings = sections.at(L"strings");
  EXPECT_EQ(strings.size(), 1u);
  EXPECT_EQ(strings.count(std::wstring(kept.begin(), kept.end())), 1u);
}

// A text no panel could lay out at each repaint without stalling is not a
// translation: it is dropped as a line that is not there, and the English
// default stands in.
TEST(LanguageFileFormat, TextsLongerThanTheLimitAreDropped) {
  const std::string kept(kMaxLanguageTextLength, 't');
  const std::string dropped(kMaxLanguageTextLength + 1, 't');
  // The long text is tried as a new key, as a repeat of a key that already has one, and in the
  // meta section, since the limit applies to every section.
  const IniSections sections =
      ParseIniText("[meta]\nname=" + dropped + "\n[strings]\nkept=" + kept + "\nlong=" + dropped + "\nback=short\nback=" +
                   dropped + "\n");
  const LanguageTable& strings = sections.at(L"strings");
  EXPECT_EQ(strings.size(), 2u);
  EXPECT_EQ(strings.at(L"kept").size(), kMaxLanguageTextLength);
  EXPECT_EQ(strings.count(L"long"), 0u);
  EXPECT_EQ(strings.at(L"back"), L"short");  // the earlier text stays
  EXPECT_EQ(sections.at(L"meta").count(L"name"), 0u);
}

TEST(LanguageFileFormat, Unescape) {
  // Escapes are read from left to right in pairs. Two backslashes and an n give one backslash and
  // an n, not a line break; of three backslashes the last has no partner and stays. An unknown
  // escape keeps its backslash.
  const struct {
    const wchar_t* in;
    const wchar_t* out;
  } rows[] = {{L"a\\nb", L"a\nb"},   {L"\\t\\r", L"\t\r"},   {L"\\\\n", L"\\n"}, {L"\\q", L"\\q"},
              {L"end\\", L"end\\"}, {L"\\\\\\", L"\\\\"}, {L"", L""}};
  for (const auto& row : rows) EXPECT_EQ(UnescapeLanguageText(row.in), row.out) << row.in;
}

TEST_F(LocalizationTest, EscapesApplyToStringsOnly) {
  // The file holds a real backslash followed by n in the name, the key and the text. Only the text
  // gets a line break, and the key must be looked up with its backslash.
  Write("plugin/RAZaza/lang/en.ini", "[meta]\ncode=en\nname=Line\\nName\n[strings]\nk\\n=x\nmsg=one\\ntwo \\q\n");
  Localization localization;
  localization.Initialize(Plugin());
  ASSERT_EQ(localization.Languages().size(), 1u);
  EXPECT_EQ(localization.Languages()[0].name, L"Line\\nName");
  EXPECT_EQ(localization.Lookup(L"msg", L"-"), L"one\ntwo \\q");
  EXPECT_EQ(localization.Lookup(L"k\\n", L"-"), L"x");
}

TEST_F(LocalizationTest, ATooLongTextGivesTheEnglishDefault) {
  // The name is split into two literals because the a of "ais" would otherwise be read as another
  // digit of the hex escape before it.
  Write("plugin/RAZaza/lang/fr.ini",
        "[meta]\ncode=fr\nname=Fran\xC3\xA7" "ais\n[strings]\ncaption=" + std::string(std::size_t{2} << 20, 'x') +
            "\nshort=Court\n");
  Localization localization;
  localization.Initialize(Plugin());
  // The 2 MiB caption costs only its own line: the file still loads and its other text is used.
  ASSERT_TRUE(localization.SetLanguage(L"fr"));
  EXPECT_EQ(localization.Lookup(L"caption", L"Caption"), L"Caption");
  EXPECT_EQ(localization.Lookup(L"short", L"Short"), L"Court");
}

TEST_F(LocalizationTest, UnreadableFilesAreSkipped) {
  // UTF-16 is not read; a file over the size limit is not read either.
  std::string utf16 = "\xFF\xFE";
  // Puts a zero byte after each ASCII character, which is how little-endian UTF-16 stores it.
  for (char c : std::string("[meta]\r\ncode=fr\r\nname=F\r\n")) utf16 += std::string{c, '\0'};
  Write("plugin/RAZaza/lang/utf16.ini", utf16);
  // The text alone is as long as the whole file may be, so the headers around it push the file
  // over the limit.
  Write("plugin/RAZaza/lang/huge.ini", LanguageFile("de", "D", "a=" + std::string(kMaxLanguageFileBytes, 'x') + "\n"));
  Write("plugin/RAZaza/lang/en.ini", LanguageFile("en", "English", "a=A\n"));
  // A folder whose name ends in .ini must not be taken for a language file.
  fs::create_directories(PluginFolder() / "RAZaza" / "lang" / "folder.ini");
  Localization localization;
  localization.Initialize(Plugin());
  EXPECT_EQ(Codes(localization), (std::vector<std::wstring>{L"en"}));
}

// ---- Tr and formats ----

// Points the process-wide service at a folder and puts it back afterwards.
class TrTest : public LocalizationTest {
 protected:
  void SetUp() override {
    LocalizationTest::SetUp();
    // A full copy of the instance is kept, since the tests overwrite the object that the rest of
    // the process shares.
    m_saved = Localization::Instance();
  }
  void TearDown() override { Localization::Instance() = m_saved; }

  Localization m_saved;
};

TEST_F(TrTest, TrUsesTheActiveLanguage) {
  Write("plugin/RAZaza/lang/zh.ini", LanguageFile("zh-Hans", "Chinese", "ui.mainpanel.caption=工具\n"));
  Localization& localization = Localization::Instance();
  // Replaced by a new object before scanning, because Initialize alone would keep a language that
  // was already active.
  localization = Localization();
  localization.Initialize(Plugin());
  ASSERT_TRUE(localization.SetLanguage(L"zh-Hans"));
  EXPECT_EQ(Tr("ui.mainpanel.caption", L"Tools"), L"工具");
  EXPECT_EQ(Tr(L"ui.mainpanel.caption", L"Tools"), L"工具");
  // The Chinese file lacks this key and no other file is installed, so the default comes back.
  EXPECT_EQ(Tr("ui.sidebar.tools", L"Utility Tools"), L"Utility Tools");
}

TEST_F(TrTest, WorkersLookUpWhileTheUiThreadSwitchesLanguages) {
  Write("plugin/RAZaza/lang/zh.ini", LanguageFile("zh-Hans", "Chinese", "ui.mainpanel.caption=工具\n"));
  Write("plugin/RAZaza/lang/de.ini", LanguageFile("de", "Deutsch", "ui.mainpanel.caption=Werkzeuge\n"));
  Localization& localization = Localization::Instance();
  localization = Localization();
  localization.Initialize(Plugin());
  std::atomic<bool> stop{false};
  std::atomic<int> odd{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < 3; ++i) {
    workers.emplace_back([&] {
      while (!stop) {
        const ON_wString text = Tr("ui.mainpanel.caption", L"Tools");
        const ON_wString code = localization.CurrentLanguage();
        // A worker may see either translation, or the default while none is active, but nothing
        // else; a torn or half-replaced text would count as odd.
        if (text != L"工具" && text != L"Werkzeuge" && text != L"Tools") ++odd;
        if (code != L"de" && code != L"zh-Hans" && code.IsNotEmpty()) ++odd;
      }
    });
  }
  int switched = 0;
  for (int i = 0; i < 200; ++i) {
    // Even rounds set Chinese and odd ones German, so round 199, the last, leaves German active
    // for the final check.
    switched += localization.SetLanguage(i % 2 ? L"de" : L"zh-Hans");
    // Four of the 200 rounds (0, 50, 100 and 150) also rescan the folders while the workers are
    // reading.
    if (i % 50 == 0) localization.Initialize(Plugin());
  }
  EXPECT_EQ(switched, 200);
  // Must be set before the joins, as the workers loop until they see it.
  stop = true;
  for (std::thread& t : workers) t.join();
  EXPECT_EQ(odd.load(), 0);
  EXPECT_EQ(Tr("ui.mainpanel.caption", L"Tools"), L"Werkzeuge");
}

TEST_F(TrTest, TranslatedFormatsMustReadTheSameArguments) {
  Write("plugin/RAZaza/lang/fr.ini", LanguageFile("fr", "Francais",
                                                  "same_fmt=%ls : %d fichiers\n"
                                                  "order_fmt=%d fichiers dans %s\n"
                                                  "extra_fmt=%s a %d fichiers de %s\n"
                                                  "type_fmt=%s a %f fichiers\n"
                                                  "count_fmt=%n%s %d\n"
                                                  "percent_fmt=%s: %d%%\n"));
  Localization& localization = Localization::Instance();
  localization = Localization();
  localization.Initialize(Plugin());
  ASSERT_TRUE(localization.SetLanguage(L"fr"));
  const wchar_t* english = L"%s has %d files";
  // A translation is used only if it reads the same arguments in the same order: %ls matches %s,
  // but a swapped order, a third argument, %f for %d or an added %n brings the English text back.
  const struct {
    const char* key;
    const wchar_t* expected;
  } rows[] = {
      {"same_fmt", L"docs : 3 fichiers"},
      {"order_fmt", L"docs has 3 files"},
      {"extra_fmt", L"docs has 3 files"},
      {"type_fmt", L"docs has 3 files"},
      {"count_fmt", L"docs has 3 files"},
      {"missing_fmt", L"docs has 3 files"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(TrFormat(row.key, english, L"docs", 3), row.expected) << row.key;
    // The keys are plain ASCII, so widening them character by character is enough to reach the
    // wide overload with the same key.
    const std::wstring wide(row.key, row.key + std::string(row.key).size());
    EXPECT_EQ(TrFormat(wide.c_str(), english, L"docs", 3), row.expected) << row.key;
  }
  // A doubled percent sign reads no argument, so the two formats match although their words
  // differ.
  EXPECT_EQ(TrFormat("percent_fmt", L"%s: %d%% done", L"a", 50), L"a: 50%");
  EXPECT_EQ(TrFormatString("order_fmt", english), english);
  EXPECT_EQ(TrFormatString(L"same_fmt", english), L"%ls : %d fichiers");
  // An English format the formatter refuses is never swapped for a translation.
  EXPECT_EQ(CheckedFormat(L"%d", L"%n"), L"%n");
  // A missing translation leaves the English format in place.
  EXPECT_EQ(CheckedFormat(nullptr, L"%d"), L"%d");
}

}  // namespace
