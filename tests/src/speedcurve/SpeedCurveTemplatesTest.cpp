// The curve template library on disk: names, free names, file encodings,
// bad files, safe writes, the folder scan and renaming.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/win/win_test_support.h"
#include "speedcurve/SpeedCurveTemplates.h"
#include "speedcurve/SpeedCurveText.h"
#include "speedcurve_test_keys.h"

using speedcurve_test::Key;
using vorlane::win::test::ReadBytes;
using vorlane::win::test::ScratchFolder;
using vorlane::win::test::WriteBytes;
namespace fs = std::filesystem;

namespace {

// Gives three keys, one more than the smallest curve that can be saved, with the peak of 0.8 in
// the middle. The path stays empty until a save fills it in.
SpeedCurveTemplate Curve(const std::wstring& name) {
  SpeedCurveTemplate t;
  t.name = name;
  t.keys = {Key(0, 0, 0, 0), Key(0.5, 0.8, 1, 1), Key(1, 1, 0, 0)};
  return t;
}

std::string CurveFileUtf8() {
  std::wstring text;
  // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
  // function that returns a string.
  EXPECT_TRUE(FormatTemplateFile(Curve(L"x"), text));
  return std::string(text.begin(), text.end());  // ASCII
}

std::wstring W(const fs::path& p) { return p.wstring(); }

// The file name of a library path (joined with either separator).
std::wstring FileName(const std::wstring& path) { return path.substr(path.find_last_of(L"\\/") + 1); }

// GoogleTest builds a new fixture for each test, so each one starts with its own scratch folder
// and no templates from another test.
class SpeedCurveTemplatesTest : public ::testing::Test {
 protected:
  fs::path Root() const { return fs::path(m_root.Path()); }
  ScratchFolder m_root;
};

TEST(SpeedCurveTemplateNames, SanitizeTable) {
  // Spaces around the name and dots at its end are dropped, and each forbidden character becomes
  // one underscore: "  a<b>c?.  " turns into "a<b>c?" and then "a_b_c_". A name with nothing left
  // becomes "template". Windows device names get a leading underscore in either case, judged by
  // the part before the dot, so "com1.backup" is changed but "Console" is not.
  const struct {
    std::wstring name, stem;
  } cases[] = {
      {L"  a<b>c?.  ", L"a_b_c_"},
      {L"   ", L"template"},
      {L"...", L"template"},
      {L"x:y/z\\w|v\"u*", L"x_y_z_w_v_u_"},
      {std::wstring(L"tab\there"), L"tab_here"},
      {std::wstring(1000, L'n'), std::wstring(64, L'n')},
      {std::wstring(63, L'n') + L".x", std::wstring(63, L'n')},  // the cut ends on a dot: dropped
      {L"CON", L"_CON"},
      {L"com1.backup", L"_com1.backup"},
      {L"COM0", L"COM0"},
      {L"Console", L"Console"},
      {L"\u00c9lan", L"\u00c9lan"},
  };
  for (const auto& c : cases) EXPECT_EQ(SanitizeTemplateFileName(c.name), c.stem) << std::string(c.name.begin(), c.name.end());
  // A backslash is added only when the folder does not already end in a separator.
  EXPECT_EQ(MakeTemplateFilePath(L"/a/b", L"s"), L"/a/b\\s.tmncurve");
  EXPECT_EQ(MakeTemplateFilePath(L"/a/b/", L"s"), L"/a/b/s.tmncurve");
}

TEST_F(SpeedCurveTemplatesTest, SavingTheSameNameGivesFreeNamesAndFoldersCountAsTaken) {
  // A folder with the name of the second candidate blocks it just as a file would, so the saves go
  // from Ease straight to Ease_3.
  fs::create_directories(Root() / "Ease_2.tmncurve");
  std::vector<std::wstring> names;
  for (int i = 0; i < 3; ++i) {
    SpeedCurveTemplate t = Curve(L"Ease");
    ASSERT_TRUE(SaveTemplateToFolder(t, W(Root())));
    names.push_back(FileName(t.path));
  }
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Ease.tmncurve", L"Ease_3.tmncurve", L"Ease_4.tmncurve"}));
  // Names are taken without regard to case.
  SpeedCurveTemplate lower = Curve(L"ease");
  // The lower-case name collides with Ease, the folder Ease_2, Ease_3 and Ease_4, which leaves 5
  // as the first free number.
  ASSERT_TRUE(SaveTemplateToFolder(lower, W(Root())));
  EXPECT_EQ(FileName(lower.path), L"ease_5.tmncurve");
  // The written file: the mark, the header line, then the curve text.
  const std::string bytes = ReadBytes(Root() / "Ease.tmncurve");
  // The 31 bytes are 3 for the UTF-8 mark, 26 for the header line with its line feed, and 2 from
  // the start of the curve's own header.
  EXPECT_EQ(bytes.substr(0, 31), "\xEF\xBB\xBFTMN_SPEEDCURVE_TEMPLATE 1\nTM");
  SpeedCurveTemplate back;
  ASSERT_TRUE(ReadTemplateFile(W(Root() / "Ease.tmncurve"), back));
  // A folder that cannot be made: nothing saved.
  SpeedCurveTemplate lost = Curve(L"Lost");
  // The target lies below a regular file, where no folder can be created.
  EXPECT_FALSE(SaveTemplateToFolder(lost, W(Root() / "Ease.tmncurve" / "x")));
  EXPECT_EQ(back.keys.size(), 3u);
  // Reading a file fills in the keys only; the name and path are left for the folder scan to set.
  EXPECT_TRUE(back.name.empty());
  EXPECT_TRUE(back.path.empty());
  // Fewer than two keys: nothing is written.
  SpeedCurveTemplate one = Curve(L"One");
  one.keys.resize(1);
  EXPECT_FALSE(SaveTemplateToFolder(one, W(Root())));
  EXPECT_FALSE(fs::exists(Root() / "One.tmncurve"));
}

TEST_F(SpeedCurveTemplatesTest, ReadsEveryEncodingAndSkipsBadFiles) {
  const std::string curve = CurveFileUtf8();
  std::string utf16 = "\xFF\xFE";
  // An ASCII byte followed by a zero byte is one little-endian UTF-16 unit, matching the FF FE
  // mark in front.
  for (char c : curve) utf16 += std::string{c, '\0'};
  std::wstring bare;
  // This text lacks the template header line, so a plain curve file has to be readable as a
  // template too.
  ASSERT_TRUE(WriteSpeedCurveText(Curve(L"x").keys, bare));
  const struct {
    const char* file;
    std::string bytes;
    bool reads;
  } cases[] = {
      {"utf8_mark", "\xEF\xBB\xBF" + curve, true},
      {"utf8_plain", curve, true},
      {"utf16", utf16, true},
      {"utf16_odd", utf16 + "\x41", true},  // the odd last byte is ignored
      {"curve_only", std::string(bare.begin(), bare.end()), true},
      {"empty", "", false},
      {"one_key", "TMN_SPEEDCURVE 1\n0 0 1 1 0.3 0.3 1\n", false},
      {"utf16_garbage", "\xFF\xFE\x00\xD8\x00\xD8", false},
      {"binary", std::string("\x00\x01\xFF\xFE\xFD", 5), false},
  };
  for (const auto& c : cases) {
    WriteBytes(Root() / (std::string(c.file) + ".tmncurve"), c.bytes);
    SpeedCurveTemplate t;
    // The old name must be gone after the call even when the file is refused, so a reused template
    // cannot keep the name of an earlier one.
    t.name = L"stale";
    EXPECT_EQ(ReadTemplateFile(W(Root() / (std::string(c.file) + ".tmncurve")), t), c.reads) << c.file;
    EXPECT_TRUE(t.name.empty()) << c.file;
    if (c.reads) {
      EXPECT_EQ(t.keys.size(), 3u) << c.file;
    }
  }
  // Over the size limit (a sparse file, so the test writes nothing much).
  const fs::path big = Root() / "big.tmncurve";
  WriteBytes(big, "\xEF\xBB\xBF" + curve);
  // The file still begins with a readable curve, but growing it to one byte past the limit must
  // get it refused.
  fs::resize_file(big, kTemplateFileMaxBytes + 1);
  SpeedCurveTemplate t;
  EXPECT_FALSE(ReadTemplateFile(W(big), t));
  // The scan lists exactly the readable ones, with names from the file names.
  std::vector<SpeedCurveTemplate> list;
  ScanTemplateFolder(W(Root()), list);
  // The order in which a folder lists its entries is not fixed, so the list is sorted before the
  // names are compared.
  SortTemplates(list);
  std::vector<std::wstring> names;
  for (const SpeedCurveTemplate& s : list) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"curve_only", L"utf16", L"utf16_odd", L"utf8_mark", L"utf8_plain"}));
}

TEST(SpeedCurveTemplateFile, ATemplatePastTheKeyBoundIsRefusedAndSaysSo) {
  // The bound itself is still allowed; one key more is the first count to be refused.
  for (const std::size_t count : {kMaxSpeedCurveKeyCount, kMaxSpeedCurveKeyCount + 1}) {
    std::wstring text = L"TMN_SPEEDCURVE_TEMPLATE 1\nTMN_SPEEDCURVE 1\n";
    for (std::size_t i = 0; i < count; ++i)
      text += std::to_wstring(static_cast<double>(i) / static_cast<double>(count - 1)) + L" 0.25\n";
    SpeedCurveTemplate tmpl;
    bool tooManyKeys = false;
    const bool within = count <= kMaxSpeedCurveKeyCount;
    EXPECT_EQ(ParseTemplateFile(text, tmpl, &tooManyKeys), within) << count;
    EXPECT_EQ(tooManyKeys, !within) << count;
    // A full count on success also shows that no neighbouring keys were merged, and a refusal must
    // leave no partial curve behind.
    EXPECT_EQ(tmpl.keys.size(), within ? count : 0u) << count;
  }
}

TEST_F(SpeedCurveTemplatesTest, ScanSkipsLinksToFoldersOtherFilesAndStopsAtDepth16) {
  const std::string curve = CurveFileUtf8();
  fs::path deep = Root();
  // Goes two levels past the limit, so at17 and at18 exist on disk but must not be listed.
  for (int level = 1; level <= 18; ++level) {
    deep /= "d" + std::to_string(level);
    fs::create_directories(deep);
    WriteBytes(deep / ("at" + std::to_string(level) + ".tmncurve"), curve);
  }
  // Holds a valid curve, so only its extension can keep it out of the list. The upper-case
  // extension next to it must be accepted, which makes 16 + 1 = 17 entries.
  WriteBytes(Root() / "notes.txt", curve);
  WriteBytes(Root() / "UPPER.TMNCURVE", curve);
  // The link points back at the scanned folder; following it would list the same templates again.
  fs::create_directory_symlink(Root(), Root() / "loop");
  std::vector<SpeedCurveTemplate> list;
  ScanTemplateFolder(W(Root()), list);
  std::vector<std::wstring> names;
  for (const SpeedCurveTemplate& s : list) names.push_back(s.name);
  // Levels 1..16 below the folder are read, the loop link is not followed.
  EXPECT_EQ(list.size(), 17u);
  EXPECT_NE(std::find(names.begin(), names.end(), L"at16"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), L"at17"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), L"UPPER"), names.end());
}

TEST_F(SpeedCurveTemplatesTest, FailedWritesLeaveTheOldFileWholeAndNoPartialTemplate) {
  SpeedCurveTemplate t = Curve(L"Keep");
  ASSERT_TRUE(SaveTemplateToFolder(t, W(Root())));
  const std::string before = ReadBytes(t.path);
  // Permission bits do not hold root back, so the writes below would succeed and the test would
  // mean nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  ::chmod(Root().c_str(), 0555);
  SpeedCurveTemplate changed = t;
  changed.keys[1].value = 0.1;
  // A read-only folder blocks new and renamed entries but not writing into an existing file. The
  // failure therefore shows that the new content goes through another entry in the folder and does
  // not overwrite the template in place.
  EXPECT_FALSE(WriteTemplateFile(t.path, changed));
  SpeedCurveTemplate more = Curve(L"More");
  EXPECT_FALSE(SaveTemplateToFolder(more, W(Root())));
  // The path is set only by a save that succeeded, so a caller can tell from it whether the
  // template has a file.
  EXPECT_TRUE(more.path.empty());
  ::chmod(Root().c_str(), 0755);
  EXPECT_EQ(ReadBytes(t.path), before);
  std::vector<std::string> entries;
  for (const auto& e : fs::directory_iterator(Root())) entries.push_back(e.path().filename().string());
  // Only the first template may remain; a leftover temporary file would show up here as a second
  // entry.
  EXPECT_EQ(entries, std::vector<std::string>{"Keep.tmncurve"});
}

TEST_F(SpeedCurveTemplatesTest, RenameKeepsSameNameAndFindsAFreeOne) {
  SpeedCurveTemplate a = Curve(L"A"), b = Curve(L"B");
  ASSERT_TRUE(SaveTemplateToFolder(a, W(Root())));
  ASSERT_TRUE(SaveTemplateToFolder(b, W(Root())));
  std::wstring moved;
  // The spaces are trimmed and the rest differs only in case, so the template's own file does not
  // count as a clash and no number is added.
  EXPECT_TRUE(RenameTemplateFile(a.path, L" a ", L"", moved));  // other case: the file keeps its name
  EXPECT_EQ(moved, a.path);
  EXPECT_TRUE(fs::exists(Root() / "A.tmncurve"));
  // The name B belongs to the other template, so the renamed file takes the next free name and the
  // old one disappears.
  EXPECT_TRUE(RenameTemplateFile(a.path, L"B", L"", moved));
  EXPECT_EQ(FileName(moved), L"B_2.tmncurve");
  EXPECT_FALSE(fs::exists(Root() / "A.tmncurve"));
  // The file went away between the scan and the rename: nothing happens.
  EXPECT_FALSE(RenameTemplateFile(a.path, L"C", L"", moved));
  // The string a.path still holds the location from before the rename, so the failed call had no
  // source file and must not create a target.
  EXPECT_FALSE(fs::exists(Root() / "C.tmncurve"));
}

TEST_F(SpeedCurveTemplatesTest, LibraryFolderIsFoundAboveThePluginOrMadeInIt) {
  const fs::path plugin = Root() / "a" / "b" / "plugin";
  fs::create_directories(plugin);
  // With no library in the folders above, one is created inside the plugin folder, including both
  // levels of its path.
  EXPECT_EQ(fs::path(FindTemplateLibraryFolder(W(plugin))), plugin / "RAZaza" / "Animation curve");
  EXPECT_TRUE(fs::is_directory(plugin / "RAZaza" / "Animation curve"));
  // The plugin's own library has to go first, so that the search must climb to the one made two
  // levels up.
  fs::remove_all(plugin / "RAZaza");
  fs::create_directories(Root() / "a" / "RAZaza");
  // The folder found above has no curve subfolder yet; the call creates it there and not in the
  // plugin folder.
  EXPECT_EQ(fs::path(FindTemplateLibraryFolder(W(plugin))), Root() / "a" / "RAZaza" / "Animation curve");
  EXPECT_TRUE(fs::is_directory(Root() / "a" / "RAZaza" / "Animation curve"));
}

}  // namespace
