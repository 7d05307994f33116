// The theme brushes an inspector page paints with: remade only when the
// theme mode changes or the page forces it, and handed out per control kind.
#include <gtest/gtest.h>

#include "widgets/PageThemeBrushes.h"
#include "widgets/ThemePalette.h"

namespace {

// Checks that a brush set is rebuilt only on a forced update or after a mode change, and that
// control colour requests get the brush meant for their kind. The theme mode outlives a single
// test, so the fixture saves it before each one and puts it back afterwards. Each test sets the
// mode it needs before it updates a brush set of its own.
class PageThemeBrushesTest : public testing::Test {
 protected:
  void SetUp() override { m_saved = GetThemeMode(); }
  void TearDown() override { SetThemeMode(m_saved); }

 private:
  ThemeMode m_saved = kThemeModeLight;
};

TEST_F(PageThemeBrushesTest, RemakesOnlyWhenTheModeChangesOrForced) {
  SetThemeMode(kThemeModeLight);
  PageThemeBrushes theme;
  EXPECT_FALSE(theme.Ready());
  EXPECT_FALSE(theme.Update(false));  // same mode as never taken: nothing to do
  EXPECT_FALSE(theme.Ready());
  ASSERT_TRUE(theme.Update(true));
  ASSERT_TRUE(theme.Ready());
  const HBRUSH lightBackground = theme.BackgroundBrush();
  EXPECT_FALSE(theme.Update(false));
  // The same handle as before shows that the refused update kept the brush.
  EXPECT_EQ(theme.BackgroundBrush(), lightBackground);

  SetThemeMode(kThemeModeDark);
  ASSERT_TRUE(theme.Update(false));
  EXPECT_EQ(theme.Mode(), kThemeModeDark);
  EXPECT_EQ(theme.Background(), GetThemeControlPalette()[kThemeWindowBackground]);
  EXPECT_EQ(theme.Field(), GetThemeControlPalette()[kThemeFieldBackground]);
  EXPECT_FALSE(theme.Update(false));

  theme.Release();
  EXPECT_FALSE(theme.Ready());
}

TEST_F(PageThemeBrushesTest, HandsTheFieldBrushToEditsAndTheBackgroundToTheRest) {
  SetThemeMode(kThemeModeDark);
  PageThemeBrushes theme;
  ASSERT_TRUE(theme.Update(true));
  CDC dc;
  // A made-up value that is only compared, so getting it back shows the scrollbar kind passes the
  // caller's brush through.
  const HBRUSH fallback = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(0x77));
  EXPECT_EQ(theme.ColourControl(&dc, CTLCOLOR_EDIT, fallback), theme.FieldBrush());
  for (UINT kind : {CTLCOLOR_DLG, CTLCOLOR_STATIC, CTLCOLOR_BTN})
    EXPECT_EQ(theme.ColourControl(&dc, kind, fallback), theme.BackgroundBrush()) << kind;
  EXPECT_EQ(theme.ColourControl(&dc, CTLCOLOR_SCROLLBAR, fallback), fallback);
  EXPECT_NE(theme.FieldBrush(), theme.BackgroundBrush());
}

}  // namespace
