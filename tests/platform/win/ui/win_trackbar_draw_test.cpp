// The trackbar's custom-draw stages and the common controls' subclass chain.
#include <gtest/gtest.h>

#include <vector>

#include "afxwin.h"

namespace {

constexpr UINT kTrackbarId = 601;

// The defaulted comparison lets a whole recorded sequence be checked against an expected one with
// a single EXPECT_EQ, order included.
struct Stage {
  DWORD stage;
  DWORD_PTR part;
  bool operator==(const Stage&) const = default;
};

// A parent that records every custom-draw question and answers from a table.
class CDrawHost : public CWnd {
 public:
  std::vector<Stage> heard;
  std::vector<UINT> states;  // uItemState of each item stage
  LRESULT prePaint = CDRF_DODEFAULT;
  LRESULT channel = CDRF_DODEFAULT;
  LRESULT thumb = CDRF_DODEFAULT;
  LRESULT tics = CDRF_DODEFAULT;

 protected:
  // Logs the question first, then answers it from the public fields, so a test sets those fields
  // before the bar paints. The value left in result tells the bar what to ask next and whether to
  // draw the part itself.
  afx_msg void OnCustomDraw(NMHDR* header, LRESULT* result) {
    const auto* nm = reinterpret_cast<NMCUSTOMDRAW*>(header);
    heard.push_back({nm->dwDrawStage, nm->dwItemSpec});
    *result = CDRF_DODEFAULT;
    // Without CDRF_NOTIFYITEMDRAW in this answer the bar asks nothing about its channel, tics or
    // thumb.
    if (nm->dwDrawStage == CDDS_PREPAINT) *result = prePaint;
    // Stages other than item pre-paint stop here, so states holds one entry per part announced, in
    // drawing order, and post-paint stages add none.
    if (nm->dwDrawStage != CDDS_ITEMPREPAINT) return;
    states.push_back(nm->uItemState);
    if (nm->dwItemSpec == TBCD_CHANNEL) *result = channel;
    if (nm->dwItemSpec == TBCD_TICS) *result = tics;
    // The red fill happens whatever the answer is. With CDRF_SKIPDEFAULT it stays visible; with
    // CDRF_DODEFAULT the bar then paints its own thumb over it.
    if (nm->dwItemSpec == TBCD_THUMB) {
      // The parent draws the thumb itself, in red.
      CBrush red(RGB(255, 0, 0));
      ::FillRect(nm->hdc, &nm->rc, static_cast<HBRUSH>(red.GetSafeHandle()));
      *result = thumb;
    }
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CDrawHost, CWnd)
ON_NOTIFY(NM_CUSTOMDRAW, kTrackbarId, &CDrawHost::OnCustomDraw)
END_MESSAGE_MAP()

class TrackbarDrawTest : public testing::Test {
 protected:
  void SetUp() override {
    vorlane::win::DestroyAllWindows();
    vorlane::win::ResetInputState();
    ASSERT_TRUE(host.CreateEx(0, nullptr, L"host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 100), nullptr, 0));
  }
  // Runs before the fixture's members are destroyed, so the windows are gone before host is.
  void TearDown() override { vorlane::win::DestroyAllWindows(); }
  // The mask drops the alpha byte. What remains is ordered red, green, blue, so red reads as
  // 0xFF0000, while the COLORREF from RGB(255, 0, 0) is 0x0000FF.
  std::uint32_t Pixel(const CWnd& w, POINT p) { return vorlane::win::WindowPixel(w.m_hWnd, p) & 0xFFFFFF; }
  CDrawHost host;
};

// Item number carried by the stages that concern the control as a whole rather than one part.
constexpr DWORD_PTR kWhole = 0;

// Each row sets the parent's four answers, paints a fresh bar once and compares the stages heard.
// In the second row CDRF_NOTIFYPOSTPAINT on the channel adds its post-paint stage, while the
// skipped thumb gets none, and the bar's own post-paint comes last.
TEST_F(TrackbarDrawTest, TheParentHearsTheStagesItAskedForAndDrawsThePartsItSkips) {
  struct Row {
    const char* name;
    DWORD style;
    LRESULT prePaint, tics, channel, thumb;
    std::vector<Stage> expected;
    bool redThumb;
  };
  const std::vector<Row> rows = {
      {"whole bar only", TBS_NOTICKS, CDRF_DODEFAULT, 0, 0, 0, {{CDDS_PREPAINT, kWhole}}, false},
      {"items, thumb skipped, channel post-paint",
       TBS_NOTICKS,
       CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT,
       0,
       CDRF_NOTIFYPOSTPAINT,
       CDRF_SKIPDEFAULT,
       {{CDDS_PREPAINT, kWhole},
        {CDDS_ITEMPREPAINT, TBCD_CHANNEL},
        {CDDS_ITEMPOSTPAINT, TBCD_CHANNEL},
        {CDDS_ITEMPREPAINT, TBCD_THUMB},
        {CDDS_POSTPAINT, kWhole}},
       true},
      {"tics come first when shown",
       TBS_AUTOTICKS,
       CDRF_NOTIFYITEMDRAW,
       CDRF_DODEFAULT,
       CDRF_DODEFAULT,
       CDRF_SKIPDEFAULT,
       {{CDDS_PREPAINT, kWhole}, {CDDS_ITEMPREPAINT, TBCD_TICS}, {CDDS_ITEMPREPAINT, TBCD_CHANNEL},
        {CDDS_ITEMPREPAINT, TBCD_THUMB}},
       true},
      {"thumb drawn by the bar when not skipped",
       TBS_NOTICKS,
       CDRF_NOTIFYITEMDRAW,
       0,
       0,
       CDRF_DODEFAULT,
       {{CDDS_PREPAINT, kWhole}, {CDDS_ITEMPREPAINT, TBCD_CHANNEL}, {CDDS_ITEMPREPAINT, TBCD_THUMB}},
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CSliderCtrl bar;
    // The identifier must be kTrackbarId, because the host's message map routes custom-draw
    // notifications for that one alone.
    ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE | row.style, CRect(10, 10, 210, 40), &host, kTrackbarId));
    bar.SetRange(0, 100, TRUE);
    bar.SetPos(50);
    host.prePaint = row.prePaint;
    host.tics = row.tics;
    host.channel = row.channel;
    host.thumb = row.thumb;
    // Drops whatever was heard while the bar was created and positioned, so the list covers the
    // paint that follows.
    host.heard.clear();
    CRect thumb;
    bar.GetThumbRect(&thumb);
    const std::uint32_t thumbColour = Pixel(bar, thumb.CenterPoint());  // paints first
    EXPECT_EQ(host.heard, row.expected);
    // Red at the thumb's centre proves that the bar left the parent's fill alone. The streamed hex
    // value shows the colour found if the check fails.
    EXPECT_EQ(thumbColour == 0xFF0000u, row.redThumb) << std::hex << thumbColour;
    // The next row creates another bar with the same parent and identifier.
    bar.DestroyWindow();
  }
}

// With TBS_NOTICKS a paint announces two parts, so states[0] is the channel and states[1] the
// thumb.
TEST_F(TrackbarDrawTest, ItemStatesSayDisabledAndADraggedThumbIsSelected) {
  CSliderCtrl bar;
  ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE | TBS_NOTICKS, CRect(10, 10, 210, 40), &host, kTrackbarId));
  bar.SetRange(0, 100, TRUE);
  host.prePaint = CDRF_NOTIFYITEMDRAW;
  bar.EnableWindow(FALSE);
  host.states.clear();
  // The colour is ignored; reading a pixel is what makes the bar paint.
  Pixel(bar, POINT{1, 1});
  ASSERT_EQ(host.states.size(), 2u);
  EXPECT_TRUE(host.states[0] & CDIS_DISABLED);
  EXPECT_TRUE(host.states[1] & CDIS_DISABLED);

  bar.EnableWindow(TRUE);
  CRect thumb;
  bar.GetThumbRect(&thumb);
  POINT at = thumb.CenterPoint();
  // MouseMoveTo takes screen coordinates, while GetThumbRect answers in the bar's client
  // coordinates.
  bar.ClientToScreen(&at);
  vorlane::win::MouseMoveTo(at);
  // Cleared after the move and before the press, so the first two entries belong to a paint with
  // the button held.
  host.states.clear();
  vorlane::win::MouseButton(VK_LBUTTON, true);  // the held thumb repaints
  Pixel(bar, POINT{1, 1});
  vorlane::win::MouseButton(VK_LBUTTON, false);
  // At least two, not exactly two, since the press and the pixel read may each cause a paint.
  ASSERT_GE(host.states.size(), 2u);
  EXPECT_FALSE(host.states[0] & CDIS_SELECTED);  // channel
  EXPECT_TRUE(host.states[1] & CDIS_SELECTED);   // thumb
}

// ---- subclassing ----

std::vector<int> g_subclassOrder;

// One procedure serves as several links told apart by id, and ref is the number it logs, so the
// order list shows which links ran and with what data.
LRESULT CALLBACK NumberedLink(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR ref) {
  if (message == WM_APP) {
    g_subclassOrder.push_back(static_cast<int>(ref));
    // Link 2 takes itself out while it runs; the message still reaches the links below.
    if (id == 2) RemoveWindowSubclass(hwnd, NumberedLink, 2);
  }
  // Passing on the result of the links below is what carries the original window's 42 back to the
  // sender.
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

class COriginal : public CWnd {
 public:
  int heard = 0;

 protected:
  // Stands at the bottom of the chain. It logs 0, which no link uses as its data, and returns 42
  // so that the test can recognise its answer.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_APP) {
      ++heard;
      g_subclassOrder.push_back(0);
      return 42;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

TEST_F(TrackbarDrawTest, SubclassLinksHearMessagesNewestFirstAndPassThemDown) {
  COriginal window;
  ASSERT_TRUE(window.CreateEx(0, nullptr, L"w", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &host, 7));
  g_subclassOrder.clear();
  ASSERT_TRUE(SetWindowSubclass(window.m_hWnd, NumberedLink, 1, 10));
  ASSERT_TRUE(SetWindowSubclass(window.m_hWnd, NumberedLink, 2, 20));
  ASSERT_TRUE(SetWindowSubclass(window.m_hWnd, NumberedLink, 3, 30));
  // Procedure and id together identify a link. This call changes the data from 10 to 11 without
  // moving the link, so it still runs after 30 and 20.
  ASSERT_TRUE(SetWindowSubclass(window.m_hWnd, NumberedLink, 1, 11));  // same link: new data only
  DWORD_PTR ref = 0;
  ASSERT_TRUE(GetWindowSubclass(window.m_hWnd, NumberedLink, 1, &ref));
  EXPECT_EQ(ref, 11u);

  EXPECT_EQ(::SendMessageW(window.m_hWnd, WM_APP, 0, 0), 42);
  EXPECT_EQ(g_subclassOrder, (std::vector<int>{30, 20, 11, 0}));
  // Link 2 removed itself during the send, yet 11 and 0 were still logged after its 20.
  EXPECT_FALSE(GetWindowSubclass(window.m_hWnd, NumberedLink, 2, nullptr));

  g_subclassOrder.clear();
  ::SendMessageW(window.m_hWnd, WM_APP, 0, 0);
  EXPECT_EQ(g_subclassOrder, (std::vector<int>{30, 11, 0}));

  // With every link gone the window's own procedure is back.
  EXPECT_TRUE(RemoveWindowSubclass(window.m_hWnd, NumberedLink, 1));
  EXPECT_TRUE(RemoveWindowSubclass(window.m_hWnd, NumberedLink, 3));
  EXPECT_FALSE(RemoveWindowSubclass(window.m_hWnd, NumberedLink, 3));
  g_subclassOrder.clear();
  ::SendMessageW(window.m_hWnd, WM_APP, 0, 0);
  EXPECT_EQ(g_subclassOrder, (std::vector<int>{0}));
  // One for each of the three sends: no link swallowed the message, and the original did not hear
  // it twice.
  EXPECT_EQ(window.heard, 3);

  // A destroyed window's chain goes with it.
  ASSERT_TRUE(SetWindowSubclass(window.m_hWnd, NumberedLink, 1, 10));
  // The handle is copied first because CWnd clears m_hWnd when its window is destroyed.
  const HWND gone = window.m_hWnd;
  window.DestroyWindow();
  EXPECT_FALSE(GetWindowSubclass(gone, NumberedLink, 1, nullptr));
}

}  // namespace
