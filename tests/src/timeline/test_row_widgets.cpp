// The playhead bar lets the mouse through; the rename edit shows no menu; the
// link badge paints its oval.
#include <gtest/gtest.h>

#include "afxwin.h"
#include "timeline/PlayheadOverlay.h"
#include "timeline/TimelineRuler.h"
#include "widgets/ThemePalette.h"

namespace {

// A parent window with the controls as real children, so clicks travel through Windows' own hit
// testing and the ruler's notification comes back through the message map.
class CPanel : public CWnd {
 public:
  CTimelineRuler ruler;
  CPlayheadOverlay overlay;
  CNoContextMenuEdit edit;
  CTrackLinkBadge badge;
  int rulerNotifications = 0;

  bool Open() {
    // The overlay's rectangle, x 100 to 102, lies inside the ruler's 0 to 226, so both compete for
    // a click there. The chain ends at the first window that can't be created.
    return CreateEx(0, AfxRegisterWndClass(0), L"panel", WS_POPUP | WS_VISIBLE, 30, 30, 400, 120, nullptr, nullptr) &&
           ruler.Create(CRect(0, 0, 226, 42), this, 3091) && overlay.Create(CRect(100, 0, 102, 42), this, 3104) &&
           edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 60, 150, 80), this, 65000) &&
           badge.Create(L"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(200, 60, 218, 78), this, 67000);
  }

 protected:
  afx_msg void OnRuler() { ++rulerNotifications; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPanel, CWnd)
ON_BN_CLICKED(3091, &CPanel::OnRuler)
END_MESSAGE_MAP()

TEST(RowWidgets, OverlayPassesClicksAndPaintsTheBar) {
  SetThemeMode(kThemeModeLight);
  CPanel panel;
  ASSERT_TRUE(panel.Open());
  panel.ruler.SetRange(0.0, 10.0);
  POINT p{101, 20};
  ::ClientToScreen(panel.m_hWnd, &p);
  vorlane::win::MouseClick(p);
  vorlane::win::PumpMessages();
  EXPECT_EQ(panel.rulerNotifications, 1);  // the ruler beneath got the click
  EXPECT_NE(::GetFocus(), panel.overlay.m_hWnd);
  const COLORREF blue = GetThemeAccentPalette()[kThemeAccentBlue];
  // WindowPixel gives 0xAARRGGBB, whereas a COLORREF holds red in its lowest byte, so the channels
  // are put together again by hand.
  EXPECT_EQ(vorlane::win::WindowPixel(panel.overlay.m_hWnd, POINT{1, 20}),
            0xFF000000u | (GetRValue(blue) << 16) | (GetGValue(blue) << 8) | GetBValue(blue));

  // A queued answer serves as the probe: a menu opened by the right click would take it, so a
  // count still at 1 means none appeared.
  vorlane::win::QueueUiAnswer(L"Paste");
  POINT e{50, 70};
  ::ClientToScreen(panel.m_hWnd, &e);
  vorlane::win::MouseClick(e, VK_RBUTTON);
  vorlane::win::PumpMessages();
  EXPECT_EQ(vorlane::win::PendingUiAnswerCount(), 1);  // no menu took the answer
  // The unused answer must go, or a later menu could take it.
  vorlane::win::ClearUiAnswers();

  panel.badge.SetBadge(L"3", true, RGB(255, 255, 255), RGB(255, 255, 255), RGB(46, 204, 113), RGB(35, 155, 86));
  EXPECT_EQ(vorlane::win::WindowPixel(panel.badge.m_hWnd, POINT{0, 0}), 0xFFFFFFFFu);  // corner: background
  EXPECT_EQ(vorlane::win::WindowPixel(panel.badge.m_hWnd, POINT{9, 1}), 0xFF239B56u);  // top of the oval: border
  vorlane::win::ResetInputState();
  panel.DestroyWindow();
}

}  // namespace
