// The light and dark palettes and the theme mode that picks them.
#include <gtest/gtest.h>

#include "widgets/ThemePalette.h"

namespace {

// Checks fixed colours of the light and dark palettes and that the stored mode picks between them.
// One test walks a table of mode, palette and index, the other holds records across a mode switch.
// Both change the shared mode, which the fixture saves and puts back around each test.
class ThemePaletteTest : public testing::Test {
 protected:
  void SetUp() override { m_saved = GetThemeMode(); }
  void TearDown() override { SetThemeMode(m_saved); }

 private:
  ThemeMode m_saved = kThemeModeLight;
};

struct PaletteRow {
  ThemeMode mode;
  bool accent;  // accent palette, else control palette
  int index;
  COLORREF expected;
};

// Modes 0, 2 and -1 all expect light values, so an unknown stored mode falls back to light:
// kThemeText is RGB(230, 230, 230) under 1 but RGB(0, 0, 0) under 2.
TEST_F(ThemePaletteTest, ModeOnePicksDarkAndEveryOtherValueLight) {
  const PaletteRow rows[] = {
      {1, false, kThemeWindowBackground, RGB(45, 45, 45)},
      {1, false, kThemeText, RGB(230, 230, 230)},
      {1, false, kThemeRowSelected, RGB(70, 110, 150)},
      {1, false, kThemeControlSpare, RGB(48, 48, 48)},
      {0, false, kThemeWindowBackground, RGB(237, 237, 237)},
      {0, false, kThemeText, RGB(0, 0, 0)},
      {0, false, kThemeRowSelectedDisabled, RGB(216, 228, 238)},
      {2, false, kThemeText, RGB(0, 0, 0)},
      {-1, false, kThemeBorder, RGB(180, 180, 180)},
      {1, true, kThemeRangeLine, RGB(70, 70, 70)},
      {1, true, kThemeRulerText, RGB(220, 220, 220)},
      {0, true, kThemeRulerBottom, RGB(235, 238, 243)},
      {0, true, kThemeRulerText, RGB(0, 0, 0)},
      {2, true, kThemeOutOfRange, RGB(210, 215, 225)},
  };
  for (const PaletteRow& row : rows) {
    SetThemeMode(row.mode);
    const COLORREF actual = row.accent ? GetThemeAccentPalette()[row.index] : GetThemeControlPalette()[row.index];
    EXPECT_EQ(actual, row.expected) << "mode " << row.mode << (row.accent ? " accent " : " control ") << row.index;
  }
}

TEST_F(ThemePaletteTest, EachCallReadsTheCurrentModeAndAccentsMatchAcrossThemes) {
  SetThemeMode(kThemeModeLight);
  // Held by reference, because the address comparison below needs the records themselves and not
  // copies.
  const ThemeAccentPalette& light = GetThemeAccentPalette();
  SetThemeMode(kThemeModeDark);
  const ThemeAccentPalette& dark = GetThemeAccentPalette();
  EXPECT_EQ(*ThemeModeStorage(), kThemeModeDark);
  // The records are fixed: switching the mode hands out the other record and
  // leaves the one a caller already holds as it was.
  EXPECT_NE(&light, &dark);
  EXPECT_EQ(light[kThemeRulerTop], RGB(237, 237, 237));
  EXPECT_EQ(dark[kThemeRulerTop], RGB(45, 45, 45));
  // Both ends are included, so the accents between them must match too.
  for (int i = kThemeAccentBlue; i <= kThemeAccentSpare10; ++i) EXPECT_EQ(light[i], dark[i]) << "accent " << i;
}

}  // namespace
