// The timeline's scroll bar: its geometry on numbers and its thumb drag as
// the parent sees it.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "afxwin.h"
#include "timeline/TimelineScrollBar.h"

namespace {

// Checks the scroll bar first as plain arithmetic, then as a live control. ComputeLayout turns a
// client rectangle, range, page and position into pixel geometry without a window, so the layout
// tests call it directly. The drag test puts a 240 x 10 bar into an owner window and feeds it
// simulated mouse input; the bar sends WM_HSCROLL, and the owner's handler fetches the position
// with TakeTrackedPosition and records it with the code. Positions stop at maximum - page + 1,
// which is 91 for range 0..100 and page 10.
TEST(ScrollBarLayout, ThicknessArrowsAndTrack) {
  struct Case {
    int thickness, arrow, groove;
  } cases[] = {{6, 10, 4}, {30, 18, 6}, {3, 10, 3}, {12, 12, 6}};
  for (const Case& c : cases) {
    TimelineScrollBarLayout layout;
    ASSERT_TRUE(CTimelineScrollBar::ComputeLayout(CRect(0, 0, 200, c.thickness), false, 0, 100, 10, 0, layout))
        << c.thickness;
    EXPECT_EQ(layout.firstArrow.Width(), c.arrow);
    EXPECT_EQ(layout.track.Height(), c.groove);
    EXPECT_EQ(layout.track.left, c.arrow + 2);
  }
  TimelineScrollBarLayout layout;
  // Two 10 px arrows already fill the 20 px length, so the layout is refused.
  EXPECT_FALSE(CTimelineScrollBar::ComputeLayout(CRect(0, 0, 20, 10), false, 0, 100, 10, 0, layout));  // no track
}

TEST(ScrollBarLayout, ThumbSizeAndPosition) {
  TimelineScrollBarLayout layout;
  // Horizontal 240 x 10: arrows 10, track 12..228 = 216 px.
  ASSERT_TRUE(CTimelineScrollBar::ComputeLayout(CRect(0, 0, 240, 10), false, 0, 100, 10, 500, layout));
  EXPECT_EQ(layout.trackLength, 216);
  // The range 0..100 holds 101 units, both ends counted: 2160 / 101 gives 21 px.
  EXPECT_EQ(layout.thumbLength, 216 * 10 / 101);
  EXPECT_EQ(layout.maxScroll, 91);
  EXPECT_EQ(layout.position, 91);  // clamped
  EXPECT_EQ(layout.thumb.right, layout.track.right);
  ASSERT_TRUE(CTimelineScrollBar::ComputeLayout(CRect(0, 0, 240, 10), false, 0, 1000, 10, 0, layout));
  EXPECT_EQ(layout.thumbLength, 12);  // never shorter than 12 px
  ASSERT_TRUE(CTimelineScrollBar::ComputeLayout(CRect(0, 0, 240, 10), false, 0, 9, 20, 5, layout));
  EXPECT_EQ(layout.thumbLength, layout.trackLength);  // page covers the range
  EXPECT_EQ(layout.position, 0);
  // This range holds 2^32 units, more than an int can count.
  ASSERT_TRUE(CTimelineScrollBar::ComputeLayout(CRect(0, 0, 240, 10), false, INT_MIN, INT_MAX, 1, 0, layout));
  EXPECT_GE(layout.range, 0);  // no overflow
}

class CScrollOwner : public CWnd {
 public:
  CTimelineScrollBar bar;
  std::vector<std::pair<int, int>> reports;  // code, tracked position

  bool Open() {
    if (!CreateEx(0, AfxRegisterWndClass(0), L"owner", WS_POPUP | WS_VISIBLE, 40, 40, 300, 60, nullptr, nullptr))
      return false;
    if (!bar.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 240, 10), this, 3093)) return false;
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 10, 0, 0};
    bar.SetScrollInfo(&info, TRUE);
    return true;
  }

 protected:
  afx_msg void OnHScroll(UINT code, UINT, CScrollBar*) {
    // -1 marks a notification that came without a tracked position; real positions here run from 0
    // to 91.
    int position = -1;
    if (bar.TakeTrackedPosition(position)) reports.emplace_back(static_cast<int>(code), position);
    else reports.emplace_back(static_cast<int>(code), -1);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CScrollOwner, CWnd)
ON_WM_HSCROLL()
END_MESSAGE_MAP()

TEST(ScrollBarDrag, ThumbDragReportsPositionsOnceEach) {
  CScrollOwner owner;
  ASSERT_TRUE(owner.Open());
  auto at = [&](int x) {
    POINT p{x, 5};
    ::ClientToScreen(owner.bar.m_hWnd, &p);
    return p;
  };
  vorlane::win::MouseMoveTo(at(15));  // on the thumb at position 0
  vorlane::win::MouseButton(VK_LBUTTON, true);
  vorlane::win::MouseMoveTo(at(500));  // past the end: the last position
  vorlane::win::MouseButton(VK_LBUTTON, false);
  vorlane::win::PumpMessages();
  ASSERT_EQ(owner.reports.size(), 2u);
  EXPECT_EQ(owner.reports[0], (std::pair<int, int>{SB_THUMBTRACK, 91}));
  EXPECT_EQ(owner.reports[1], (std::pair<int, int>{SB_THUMBPOSITION, 91}));
  int again = 0;
  // Taking a position uses it up: the handler took the last one, so none is left, while the bar
  // itself stays at 91.
  EXPECT_FALSE(owner.bar.TakeTrackedPosition(again));
  EXPECT_EQ(owner.bar.GetScrollPos(), 91);
  vorlane::win::ResetInputState();
  owner.DestroyWindow();
}

}  // namespace
