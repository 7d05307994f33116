// The timeline's language font: face by UI language, height by dpi.
#include <gtest/gtest.h>

#include <string>

#include "timeline/PanelFont.h"

namespace {

// The whole code has to match, in upper or lower case: "kor" and "en-US" begin with known codes
// and still give null.
TEST(PanelFont, FaceFollowsTheLanguageCodeIgnoringCase) {
  struct Case {
    const wchar_t* code;
    const wchar_t* face;  // null: the dialog font's face stays
  };
  const Case cases[] = {
      {L"ko", L"Malgun Gothic"}, {L"KO", L"Malgun Gothic"}, {L"Ja", L"Yu Gothic UI"}, {L"ru", L"Segoe UI"},
      {L"EN", L"Segoe UI"},      {L"fr", L"Segoe UI"},      {L"de", L"Segoe UI"},     {L"zh-Hans", nullptr},
      {L"zh-Hant", nullptr},     {L"", nullptr},            {L"kor", nullptr},        {L"en-US", nullptr},
  };
  for (const Case& c : cases) {
    const wchar_t* face = timeline::PanelFontFace(ON_wString(c.code));
    if (!c.face) {
      EXPECT_EQ(face, nullptr) << std::wstring(c.code).size();
    } else {
      // Stops here on null, since the next line builds a string from the pointer.
      ASSERT_NE(face, nullptr);
      EXPECT_EQ(std::wstring(face), std::wstring(c.face));
    }
  }
}

TEST(PanelFont, HeightIsTwelvePixelsAtNinetySixDpiAndNeverBelowTen) {
  // The height is 12 px scaled by dpi / 96: 120 gives 15, while 72 would give 9 and is raised to
  // 10. The minus sign asks Windows for character height, not cell height.
  const std::pair<int, int> cases[] = {{96, -12}, {144, -18}, {120, -15}, {192, -24},
                                       {72, -10}, {80, -10},  {0, -10},   {-5, -10}};
  for (const auto& [dpi, height] : cases) EXPECT_EQ(timeline::PanelFontHeight(dpi), height) << dpi;
}

}  // namespace
