// CSliderCtrl and CSpinButtonCtrl: positions within their ranges, the scroll
// messages and notifications their parent hears, and the spin's buddy.
#include <gtest/gtest.h>

#include <vector>

#include "afxwin.h"

namespace {

// Drives a slider and a spin button with simulated mouse and keyboard input and checks their
// positions against the messages their parent receives. CHost logs each scroll message as message,
// code and position, and logs each UDN_DELTAPOS before answering whether the step may go ahead.
// Values set from code are checked apart from user moves, as the slider reports only the latter.
constexpr UINT kSliderId = 501;
constexpr UINT kSpinId = 502;
constexpr UINT kEditId = 503;

struct Scroll {
  UINT message;
  int code;
  int pos;
  bool operator==(const Scroll&) const = default;
};

class CHost : public CWnd {
 public:
  std::vector<Scroll> scrolls;
  std::vector<std::pair<int, int>> deltas;  // UDN_DELTAPOS position and delta
  bool refuse = false;

 protected:
  // The position travels in 16 bits, so the cast through short restores its sign: 0xFFFF becomes
  // -1, not 65535.
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar*) {
    scrolls.push_back({WM_HSCROLL, static_cast<int>(code), static_cast<int>(static_cast<short>(pos))});
  }
  afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar*) {
    scrolls.push_back({WM_VSCROLL, static_cast<int>(code), static_cast<int>(static_cast<short>(pos))});
  }
  afx_msg void OnDeltaPos(NMHDR* header, LRESULT* result) {
    const auto* nm = reinterpret_cast<NMUPDOWN*>(header);
    // Logged whether or not the step is refused. iPos is the position before the step and iDelta
    // the proposed change; a nonzero result cancels it.
    deltas.emplace_back(nm->iPos, nm->iDelta);
    *result = refuse ? 1 : 0;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CHost, CWnd)
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_NOTIFY(UDN_DELTAPOS, kSpinId, &CHost::OnDeltaPos)
END_MESSAGE_MAP()

class SliderSpinTest : public testing::Test {
 protected:
  void SetUp() override {
    vorlane::win::DestroyAllWindows();
    vorlane::win::ResetInputState();
    ASSERT_TRUE(host.CreateEx(0, nullptr, L"host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 200), nullptr, 0));
  }
  void TearDown() override { vorlane::win::DestroyAllWindows(); }
  CHost host;
};

TEST_F(SliderSpinTest, TheSliderKeepsItsPositionInRangeAndTellsTheParentOfUserMoves) {
  CSliderCtrl slider;
  ASSERT_TRUE(slider.Create(WS_CHILD | WS_VISIBLE | TBS_HORZ, CRect(0, 0, 212, 30), &host, kSliderId));
  slider.SetRange(0, 100, TRUE);
  slider.SetPageSize(10);
  slider.SetPos(150);  // clamped, silently
  EXPECT_EQ(slider.GetPos(), 100);
  slider.SetPos(50);
  EXPECT_TRUE(host.scrolls.empty());
  int lo = -1, hi = -1;
  slider.GetRange(lo, hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 100);
  // Dragging the thumb from its centre to the right end tracks, then ends.
  CRect thumb;
  slider.GetThumbRect(&thumb);
  // x = 300 is well past the 212-pixel slider, so the drag overshoots and the position must stop
  // at 100.
  POINT from{thumb.CenterPoint().x, 15}, to{300, 15};
  slider.ClientToScreen(&from);
  slider.ClientToScreen(&to);
  vorlane::win::MouseDrag(from, to);
  EXPECT_EQ(slider.GetPos(), 100);
  ASSERT_GE(host.scrolls.size(), 3u);
  EXPECT_EQ(host.scrolls[host.scrolls.size() - 2], (Scroll{WM_HSCROLL, TB_THUMBPOSITION, 100}));
  EXPECT_EQ(host.scrolls.back(), (Scroll{WM_HSCROLL, TB_ENDTRACK, 0}));
  // Written as i + 2 < size so that the unsigned size is never subtracted from. Everything before
  // the last two messages must be tracking.
  for (size_t i = 0; i + 2 < host.scrolls.size(); ++i) EXPECT_EQ(host.scrolls[i].code, TB_THUMBTRACK);
  // A press left of the thumb pages towards it; keys step.
  host.scrolls.clear();
  POINT left{20, 15};
  slider.ClientToScreen(&left);
  vorlane::win::MouseClick(left);
  // One page of 10 down from 100.
  EXPECT_EQ(slider.GetPos(), 90);
  // Paging messages carry 0 instead of the new position, so a parent has to ask the slider for it.
  EXPECT_EQ(host.scrolls, (std::vector<Scroll>{{WM_HSCROLL, TB_PAGEUP, 0}, {WM_HSCROLL, TB_ENDTRACK, 0}}));
  vorlane::win::KeyPress(VK_HOME);
  EXPECT_EQ(slider.GetPos(), 0);
  vorlane::win::KeyPress(VK_RIGHT);
  EXPECT_EQ(slider.GetPos(), 1);
  vorlane::win::KeyPress(VK_LEFT);
  vorlane::win::KeyPress(VK_LEFT);  // stays at the minimum
  EXPECT_EQ(slider.GetPos(), 0);
}

TEST_F(SliderSpinTest, TheSpinStepsItsBuddyAndAsksTheParentFirst) {
  CEdit edit;
  ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 70, 32), &host, kEditId));
  CSpinButtonCtrl spin;
  // UDS_AUTOBUDDY takes the previous window in z-order as the buddy, so the edit must be created
  // first.
  ASSERT_TRUE(spin.Create(WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY, CRect(0, 0, 16, 10),
                          &host, kSpinId));
  EXPECT_EQ(spin.GetBuddy()->m_hWnd, edit.m_hWnd);
  CRect r;
  spin.GetWindowRect(&r);
  host.ScreenToClient(&r);
  EXPECT_EQ(r.left, 70);  // beside the buddy, its height
  // The edit runs from y = 10 to 32; the height of 10 given to Create is replaced.
  EXPECT_EQ(r.Height(), 22);
  int lo = 0, hi = 0;
  spin.GetRange32(lo, hi);
  EXPECT_EQ(lo, 100);  // Win32's first range
  EXPECT_EQ(hi, 0);
  spin.SetRange32(1, 5);
  spin.SetPos32(4);
  CString text;
  edit.GetWindowText(text);
  EXPECT_EQ(text, CString(L"4"));
  auto press = [&](bool upper) {
    // The spin is 22 pixels high and splits at 11, so y = 3 hits the upper arrow and y = 18 the
    // lower one.
    POINT p{8, upper ? 3 : 18};
    spin.ClientToScreen(&p);
    vorlane::win::MouseClick(p);
  };
  press(true);
  press(true);  // at the maximum: stays
  EXPECT_EQ(spin.GetPos32(), 5);
  edit.GetWindowText(text);
  EXPECT_EQ(text, CString(L"5"));
  // The press at the maximum still asks the parent, with position 5 and delta 1, although the
  // position then stays at 5.
  EXPECT_EQ(host.deltas, (std::vector<std::pair<int, int>>{{4, 1}, {5, 1}}));
  EXPECT_EQ(host.scrolls.front(), (Scroll{WM_VSCROLL, SB_THUMBPOSITION, 5}));
  EXPECT_EQ(host.scrolls.back(), (Scroll{WM_VSCROLL, SB_ENDSCROLL, 0}));
  // The position is read back from what the user typed into the buddy.
  edit.SetWindowText(L"2");
  EXPECT_EQ(spin.GetPos32(), 2);
  BOOL error = FALSE;
  edit.SetWindowText(L"two");
  // Text that is not a number sets the error flag and gives back the last good position, 2.
  EXPECT_EQ(spin.GetPos32(&error), 2);
  EXPECT_TRUE(error);
  // A refused step changes nothing.
  edit.SetWindowText(L"3");
  host.refuse = true;
  press(false);
  // The 3 is the typed value read back, unchanged by the refused press. The allowed press below
  // then steps it to 2.
  EXPECT_EQ(spin.GetPos32(), 3);
  host.refuse = false;
  press(false);
  EXPECT_EQ(spin.GetPos32(), 2);
}

}  // namespace
