// The panel's time display as a person sees and moves it: the playhead
// overlay's pixels, the ruler scrub, the wheel's zoom, pan and row scroll,
// the scroll bars and show all.
#include <algorithm>
#include <cmath>

#include "animation/AnimationManager.h"
#include "integration/timeline_transport_support.h"
#include "rh_hostapi.h"
#include "widgets/ThemePalette.h"

namespace {

class TimelineViewTest : public TimelineTransportTest {
 protected:
  void SetView(double start, double end) {
    Panel().m_viewStart = start;
    Panel().m_viewEnd = end;
    Panel().ApplyViewRange();
  }
  // Presses on the ruler at a time, optionally drags to others, releases.
  POINT RulerPoint(double t) {
    return ScreenPointOf(Panel().m_ruler, Panel().m_ruler.TimeToX(t), 10);
  }
};

TEST_F(TimelineViewTest, PlayheadOverlayIsALineUnderTheRulerAtTheCurrentTime) {
  AnimateBox();
  Manager().SetEndTime(10.0);
  SetView(2.0, 6.0);
  Panel().m_currentTime = 4.0;
  Panel().UpdatePlayheadOverlay(true);
  CRect line;
  Panel().m_playheadOverlay.GetWindowRect(&line);
  Panel().ScreenToClient(&line);
  // 200 + 100 + 13 - 1: the strips' 13 px inset mapping, 2 px wide.
  EXPECT_EQ(line, CRect(312, 60, 314, kScrollTop));
  EXPECT_TRUE(Panel().m_playheadOverlay.IsWindowVisible());
  const COLORREF blue = GetThemeAccentPalette()[kThemeAccentBlue];
  const std::uint32_t pixel = vorlane::win::WindowPixel(Panel().m_hWnd, POINT{312, 200});
  EXPECT_EQ(pixel & 0xFFFFFF, (GetRValue(blue) << 16) | (GetGValue(blue) << 8) | GetBValue(blue));

  // Outside the view the line stays at the inset edge; an empty view hides it.
  Panel().m_currentTime = 99.0;
  Panel().UpdatePlayheadOverlay(false);
  Panel().m_playheadOverlay.GetWindowRect(&line);
  Panel().ScreenToClient(&line);
  EXPECT_EQ(line.left, kTimeLeft + kTimeWidth - 13 - 1);
  Panel().m_viewEnd = Panel().m_viewStart;
  Panel().UpdatePlayheadOverlay(false);
  EXPECT_FALSE(Panel().m_playheadOverlay.IsWindowVisible());
}

TEST_F(TimelineViewTest, RulerDragScrubsWithRedrawSuppressedAndRestoresTheFlag) {
  const ON_UUID box = AnimateBox();
  SetView(0.0, 2.0);
  for (bool suppressedBefore : {false, true}) {
    Manager().SetSuppressRedraw(suppressedBefore);
    Manager().Seek(0.0);
    Panel().m_currentTime = 0.0;
    vorlane::win::MouseMoveTo(RulerPoint(0.5));
    vorlane::win::MouseButton(VK_LBUTTON, true);
    vorlane::host::Wait(0);
    ASSERT_TRUE(Panel().m_rulerScrubActive);
    EXPECT_TRUE(Manager().IsRedrawSuppressed());
    // The first step seeks at once, on a whole frame.
    const double first = Manager().GetCurrentTime();
    EXPECT_NEAR(first * 30.0, std::round(first * 30.0), 1e-9);
    EXPECT_NEAR(first, 0.5, 0.02);
    EXPECT_NEAR(CentreX(box), 1.0 + 3.0 * first, 1e-6);

    // A later step moves only the ruler until timer 5 applies it.
    vorlane::win::MouseMoveTo(RulerPoint(1.5));
    vorlane::host::Wait(0);
    EXPECT_EQ(Manager().GetCurrentTime(), first);
    vorlane::host::Wait(40);
    const double second = Manager().GetCurrentTime();
    EXPECT_NEAR(second, 1.5, 0.02);
    EXPECT_NEAR(second * 30.0, std::round(second * 30.0), 1e-9);
    EXPECT_NEAR(Panel().m_currentTime, second, 1e-12);
    EXPECT_EQ(Text(Panel().m_timecodeLabel), std::wstring(timeline::FormatTimecode(second, 30.0).Array()));

    vorlane::win::MouseButton(VK_LBUTTON, false);
    vorlane::host::Wait(40);
    vorlane::host::Wait(600);  // the next press is not a double click
    EXPECT_FALSE(Panel().m_rulerScrubActive);
    EXPECT_FALSE(Panel().m_rulerScrubTimerOn);
    EXPECT_EQ(Manager().IsRedrawSuppressed(), suppressedBefore);
    EXPECT_FALSE(TimerWasRunning(5));
  }
}

TEST_F(TimelineViewTest, RulerClickMovesToTheNearestFrameAndPastTheEndStopsAtIt) {
  AnimateBox();
  SetView(0.0, 4.0);  // the animation ends at 2 s
  ClickOn(Panel().m_ruler);  // the middle: 2 s, the end
  vorlane::host::Wait(50);
  EXPECT_NEAR(Manager().GetCurrentTime(), 2.0, 1e-9);
  vorlane::win::MouseClick(RulerPoint(3.5));
  vorlane::host::Wait(50);
  EXPECT_NEAR(Manager().GetCurrentTime(), 2.0, 1e-9);
  vorlane::win::MouseClick(RulerPoint(1.0));
  vorlane::host::Wait(50);
  const double t = Manager().GetCurrentTime();
  EXPECT_NEAR(t, 1.0, 0.02);
  EXPECT_NEAR(t * 30.0, std::round(t * 30.0), 1e-9);
  EXPECT_FALSE(Manager().IsRedrawSuppressed());
}

TEST_F(TimelineViewTest, CtrlWheelZoomsAboutThePointer) {
  AnimateBox();
  Manager().SetEndTime(10.0);
  SetView(6.0, 10.0);
  // About the right edge of the ruler: 10 s stays at the right edge.
  vorlane::win::KeyDown(VK_CONTROL);
  vorlane::win::MouseWheel(ScreenPointOf(Panel().m_ruler, kTimeWidth - 13, 10), 120);
  vorlane::host::Wait(0);
  vorlane::win::KeyUp(VK_CONTROL);
  EXPECT_NEAR(Panel().m_viewEnd, 10.0, 1e-9);
  EXPECT_NEAR(Panel().m_viewStart, 10.0 - 4.0 / 1.2, 1e-9);
  EXPECT_NEAR(Panel().m_ruler.ViewStart(), Panel().m_viewStart, 1e-9);
  // About the left edge the start stays; a zoom out is capped by the content.
  vorlane::win::KeyDown(VK_CONTROL);
  vorlane::win::MouseWheel(ScreenPointOf(Panel().m_ruler, 13, 10), -120 * 10);
  vorlane::host::Wait(0);
  vorlane::win::KeyUp(VK_CONTROL);
  EXPECT_NEAR(Panel().m_viewStart, 0.0, 1e-9);
  EXPECT_NEAR(Panel().m_viewEnd, 10.0, 1e-9);
}

TEST_F(TimelineViewTest, ShiftWheelPansAndAPlainWheelScrollsWholeRows) {
  AnimateBox();
  Manager().SetEndTime(10.0);
  SetView(4.0, 6.0);
  vorlane::win::KeyDown(VK_SHIFT);
  vorlane::win::MouseWheel(ScreenPointOf(Panel().m_ruler, 50, 10), 120);
  vorlane::host::Wait(0);
  vorlane::win::KeyUp(VK_SHIFT);
  EXPECT_NEAR(Panel().m_viewStart, 3.8, 1e-9);
  EXPECT_NEAR(Panel().m_viewEnd, 5.8, 1e-9);
  SCROLLINFO time{};
  time.cbSize = sizeof(time);
  time.fMask = SIF_POS;
  Panel().m_timeScrollBar.GetScrollInfo(&time, SIF_POS);
  EXPECT_EQ(time.nPos, 380);

  // Twenty rows of 26 px, more than the rows area shows: the wheel scrolls
  // them by whole rows, three a notch, within the scroll bar's range.
  for (int i = 0; i < 19; ++i) AnimateBox();
  Panel().RefreshAndLayout();
  ASSERT_TRUE(Panel().m_rowScrollBar.IsWindowVisible());
  SCROLLINFO rows{};
  rows.cbSize = sizeof(rows);
  Panel().m_rowScrollBar.GetScrollInfo(&rows, SIF_RANGE | SIF_PAGE);
  // The offset stops at the last whole row inside the bar's range.
  const int range = std::max(rows.nMin, rows.nMax - static_cast<int>(rows.nPage) + 1);
  const int last = range - range % 26;
  ASSERT_GT(last, 78);
  Panel().m_rowScrollOffset = 0;
  Panel().m_rowScrollBar.SetScrollPos(0, TRUE);
  const double viewStart = Panel().m_viewStart, viewEnd = Panel().m_viewEnd;
  CRect area;
  Panel().m_rowScrollBar.GetWindowRect(&area);
  Panel().ScreenToClient(&area);
  const POINT inRows = ScreenPointOf(Panel(), 100, area.top + 40);
  struct Turn {
    int delta, offset;
  } turns[] = {{-120, 26}, {-240, 78}, {40, 78}, {-40, 78}, {120, 52}, {-120 * 50, last}, {120 * 50, 0}};
  for (const Turn& t : turns) {
    vorlane::win::MouseWheel(inRows, t.delta);
    vorlane::host::Wait(0);
    EXPECT_EQ(Panel().m_rowScrollOffset, t.offset) << t.delta;
    EXPECT_EQ(Panel().m_rowScrollBar.GetScrollPos(), t.offset) << t.delta;
  }
  // A plain wheel over the rows never changes the time view.
  EXPECT_EQ(Panel().m_viewStart, viewStart);
  EXPECT_EQ(Panel().m_viewEnd, viewEnd);
}

TEST_F(TimelineViewTest, TimeScrollBarMovesTheViewKeepingItsSpan) {
  AnimateBox();
  Manager().SetEndTime(10.0);
  SetView(2.0, 4.0);
  Panel().UpdateHorizontalScrollRange();
  auto scroll = [&](int code) {
    Panel().SendMessage(WM_HSCROLL, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(Panel().m_timeScrollBar.m_hWnd));
  };
  struct Step {
    int code;
    double start;
  } steps[] = {{SB_LINERIGHT, 2.1}, {SB_PAGERIGHT, 3.9}, {SB_LINELEFT, 3.8},
               {SB_LEFT, 3.8},      {SB_PAGELEFT, 2.0},  {SB_PAGERIGHT, 3.8}};
  for (const Step& s : steps) {
    scroll(s.code);
    EXPECT_NEAR(Panel().m_viewStart, s.start, 1e-9) << s.code;
    EXPECT_NEAR(Panel().m_viewEnd - Panel().m_viewStart, 2.0, 1e-9);
  }
  for (int i = 0; i < 10; ++i) scroll(SB_PAGERIGHT);
  EXPECT_NEAR(Panel().m_viewEnd, 10.0, 1e-9);
  // A message from another bar is ignored.
  Panel().SendMessage(WM_HSCROLL, MAKEWPARAM(SB_PAGELEFT, 0), reinterpret_cast<LPARAM>(Panel().m_rowScrollBar.m_hWnd));
  EXPECT_NEAR(Panel().m_viewEnd, 10.0, 1e-9);
}

TEST_F(TimelineViewTest, ShowAllAndTheDefaultViewFollowTheContent) {
  AnimateBox();
  struct Row {
    double end;
    std::vector<double> keys;
    double showAllEnd, defaultEnd;
  } rows[] = {{0.0, {}, 4.0, 4.0}, {6.0, {10.0}, 10.0, 4.0}, {1.0, {}, 2.0, 2.0}, {3.0, {}, 3.0, 3.0}};
  for (const Row& r : rows) {
    Manager().SetEndTime(r.end);
    Panel().m_managerKeyTimes = r.keys;
    SetView(5.0, 7.0);
    ClickOn(Panel().m_btnZoomReset);
    EXPECT_EQ(Panel().m_viewStart, 0.0);
    EXPECT_NEAR(Panel().m_viewEnd, r.showAllEnd, 1e-9) << r.end;
    EXPECT_NEAR(Panel().m_ruler.ViewEnd(), r.showAllEnd, 1e-9);
    Panel().ApplyDefaultViewRange();
    EXPECT_NEAR(Panel().m_viewEnd, r.defaultEnd, 1e-9) << r.end;
  }
}

TEST_F(TimelineViewTest, ScrubFromAStripClampsSeeksAndPushesTheTime) {
  const ON_UUID box = AnimateBox();
  Manager().SetStartTime(0.5);
  SetView(0.0, 2.0);
  struct Row {
    double asked, shown;
  } rows[] = {{1.0, 1.0}, {9.0, 2.0}, {0.0, 0.5}};
  for (const Row& r : rows) {
    Panel().ScrubToTime(r.asked, false);
    EXPECT_NEAR(Panel().m_currentTime, r.shown, 1e-9);
    EXPECT_NEAR(Manager().GetCurrentTime(), r.shown, 1e-9);
    EXPECT_NEAR(Panel().m_keyStrip.GetCurrentTime(), r.shown, 1e-9);
    EXPECT_NEAR(Panel().m_ruler.GetScrubTime(), r.shown, 1e-9);
    EXPECT_NEAR(CentreX(box), 1.0 + 3.0 * r.shown, 1e-6);
  }
}

}  // namespace
