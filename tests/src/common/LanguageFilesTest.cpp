// The language files shipped with the plug-in: each parses, names its
// language, and carries every key of the English file; translated formats
// read the same arguments as the English ones.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "on_format.h"
#include "common/Localization.h"

namespace fs = std::filesystem;

namespace {

// The folder in the source tree, found through a path set at build time, so the test does not
// depend on the working directory.
const fs::path kLangFolder = fs::path(VORLANE_SOURCE_DIR) / "src" / "resources" / "lang";

// A file that fails to load is reported here and the table is still returned, so the caller goes
// on with whatever was read.
LanguageTable Strings(const fs::path& file) {
  LanguageTable table;
  EXPECT_TRUE(Localization::LoadStringTable(file.wstring().c_str(), table)) << file;
  return table;
}

// The size test comes first: with a text shorter than the tail the subtraction would wrap around.
bool EndsWith(const std::wstring& text, const std::wstring& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(ShippedLanguageFiles, EveryFileHasEveryEnglishKey) {
  const LanguageTable english = Strings(kLangFolder / "en.ini");
  // The captions of the plug-in's dock-bar tabs.
  for (const wchar_t* key : {L"ui.timeline.caption", L"ui.inspector.caption", L"ui.advanced.caption",
                             L"ui.mainpanel.caption", L"ui.sidebar.tools", L"ui.sidebar.constraints",
                             L"ui.constraints.caption"})
    EXPECT_EQ(english.count(key), 1u) << key;

  int files = 0;
  std::wstring codes;
  // The English file is in this list too and is compared with itself, which also checks that none
  // of its own texts is empty.
  for (const ON_wString& file : ListIniFiles(kLangFolder.wstring())) {
    ++files;
    ON_wString code, name;
    ASSERT_TRUE(ReadLanguageMeta(file.Array(), code, name)) << file.ToUtf8();
    codes += code.str() + L" ";
    const LanguageTable strings = Strings(file.Array());
    for (const auto& [key, text] : english) {
      const auto found = strings.find(key);
      ASSERT_NE(found, strings.end()) << file.ToUtf8() << ": " << ON_wString(key).ToUtf8();
      EXPECT_FALSE(found->second.empty()) << ON_wString(key).ToUtf8();
      if (!EndsWith(key, L"_fmt")) continue;
      std::wstring wanted, got;
      // Both signatures must be readable and equal, so a format that cannot be parsed fails even
      // if the other one cannot be parsed either.
      EXPECT_TRUE(ON_FormatConversionSignature(text.c_str(), wanted) &&
                  ON_FormatConversionSignature(found->second.c_str(), got) && got == wanted)
          << file.ToUtf8() << ": " << ON_wString(key).ToUtf8();
    }
  }
  EXPECT_EQ(files, 3);
  // The codes are joined in listing order with a blank after each, which explains the trailing
  // blank.
  EXPECT_EQ(codes, L"en zh-Hans zh-Hant ");
}

}  // namespace
