// The time ruler as a user drives it: click, drag past its ends, keys, and
// what it paints (playhead, ticks).
#include <gtest/gtest.h>

#include <vector>

#include "afxwin.h"
#include "timeline/TimelineRuler.h"
#include "widgets/ThemePalette.h"

namespace {

constexpr UINT kRulerId = 3091;

// A parent that records the ruler's notifications and the time it then reads.
class CRulerOwner : public CWnd {
 public:
  CTimelineRuler ruler;
  std::vector<double> scrubs;

  bool Open() {
    if (!CreateEx(0, AfxRegisterWndClass(0), L"owner", WS_POPUP | WS_VISIBLE, 100, 100, 426, 80, nullptr, nullptr))
      return false;
    return ruler.Create(CRect(0, 0, 426, 42), this, kRulerId) != FALSE;
  }

 protected:
  afx_msg void OnRuler() { scrubs.push_back(ruler.GetScrubTime()); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CRulerOwner, CWnd)
ON_BN_CLICKED(kRulerId, &CRulerOwner::OnRuler)
END_MESSAGE_MAP()

POINT ScreenOf(const CWnd& window, int x, int y) {
  POINT p{x, y};
  ::ClientToScreen(window.m_hWnd, &p);
  return p;
}

class RulerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetThemeMode(kThemeModeLight);
    ASSERT_TRUE(owner.Open());
    owner.ruler.SetRange(0.0, 4.0);  // usable width 400 px: 100 px per second
  }
  void TearDown() override {
    vorlane::win::ResetInputState();
    owner.DestroyWindow();
  }
  CRulerOwner owner;
};

TEST_F(RulerTest, ClickAndDragScrubAndNotifyTheOwner) {
  vorlane::win::MouseMoveTo(ScreenOf(owner.ruler, 113, 20));
  vorlane::win::MouseButton(VK_LBUTTON, true);
  vorlane::win::PumpMessages();
  EXPECT_TRUE(owner.ruler.IsDragging());
  vorlane::win::MouseMoveTo(ScreenOf(owner.ruler, 263, 20));
  vorlane::win::MouseMoveTo(ScreenOf(owner.ruler, -40, 20));  // left of the ruler: the view start
  vorlane::win::MouseButton(VK_LBUTTON, false);
  vorlane::win::PumpMessages();
  EXPECT_FALSE(owner.ruler.IsDragging());
  ASSERT_EQ(owner.scrubs.size(), 3u);
  EXPECT_DOUBLE_EQ(owner.scrubs[0], 1.0);
  EXPECT_DOUBLE_EQ(owner.scrubs[1], 2.5);
  EXPECT_DOUBLE_EQ(owner.scrubs[2], 0.0);
}

TEST_F(RulerTest, KeysStepAndAlwaysNotify) {
  owner.ruler.SetFocus();
  owner.ruler.SetCurrentTime(3.95);
  EXPECT_TRUE(owner.scrubs.empty());  // set from outside: no notification
  vorlane::win::KeyPress(VK_RIGHT);
  vorlane::win::KeyPress(VK_RIGHT);  // at the view end: same time, still notifies
  vorlane::win::KeyPress(VK_HOME);
  vorlane::win::KeyPress(VK_LEFT);
  vorlane::win::PumpMessages();
  EXPECT_EQ(owner.scrubs, (std::vector<double>{4.0, 4.0, 0.0, 0.0}));
}

TEST_F(RulerTest, RangeAndClampRules) {
  owner.ruler.SetRange(5.0, 5.0);
  EXPECT_EQ(owner.ruler.ViewEnd(), 6.0);
  owner.ruler.SetRange(5.0, 3.0);
  EXPECT_EQ(owner.ruler.ViewStart(), 5.0);
  EXPECT_EQ(owner.ruler.ViewEnd(), 6.0);
  owner.ruler.SetCurrentTime(100.0);
  EXPECT_EQ(owner.ruler.GetScrubTime(), 6.0);
  owner.ruler.SetRange(0.0, 1e12);  // a range read from a file still paints
  EXPECT_NE(vorlane::win::WindowPixel(owner.ruler.m_hWnd, POINT{200, 30}), 0u);
}

TEST_F(RulerTest, PaintsThePlayheadAndMajorTicks) {
  owner.ruler.SetCurrentTime(2.0);  // x = 213
  const ThemeAccentPalette& accent = GetThemeAccentPalette();
  auto argb = [](COLORREF c) { return 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); };
  EXPECT_EQ(vorlane::win::WindowPixel(owner.ruler.m_hWnd, POINT{213, 30}), argb(accent[kThemeAccentBlue]));
  EXPECT_EQ(vorlane::win::WindowPixel(owner.ruler.m_hWnd, POINT{213, 2}), argb(accent[kThemeAccentBlue]));  // marker
  // A major tick reaches 14 px up from the bottom (42 - 14 = 28), a minor
  // tick (1.5 s) only 8 px.
  // The tick times accumulate minor steps, so 1 s arrives as 0.999... and its
  // 2 px tick covers x = 111..112.
  EXPECT_EQ(vorlane::win::WindowPixel(owner.ruler.m_hWnd, POINT{112, 30}), argb(accent[kThemeRulerMajorTick]));
  EXPECT_NE(vorlane::win::WindowPixel(owner.ruler.m_hWnd, POINT{112, 26}), argb(accent[kThemeRulerMajorTick]));
  EXPECT_EQ(vorlane::win::WindowPixel(owner.ruler.m_hWnd, POINT{163, 38}), argb(accent[kThemeRulerMinorTick]));
  EXPECT_NE(vorlane::win::WindowPixel(owner.ruler.m_hWnd, POINT{163, 30}), argb(accent[kThemeRulerMinorTick]));

  // Hovering the playhead turns it orange.
  vorlane::win::MouseMoveTo(ScreenOf(owner.ruler, 215, 20));
  vorlane::win::PumpMessages();
  EXPECT_EQ(vorlane::win::WindowPixel(owner.ruler.m_hWnd, POINT{213, 30}), 0xFFFF8C00u);
}

}  // namespace
