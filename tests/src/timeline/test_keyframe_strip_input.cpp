// The keyframe strip's own input under a parent that is not the timeline
// dialog: it acts as a plain control (single-key drag, Tab, stepping, Insert,
// Delete, Ctrl+A, Ctrl+C and Ctrl+X on its own keys) and reports through its
// notification, consumed by the parent during it.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "afxwin.h"
#include "timeline/KeyframeRangeBar.h"
#include "widgets/ThemePalette.h"
#include "win_ui.h"

namespace {

constexpr UINT kInputStripId = 60001;

class CInputOwner : public CWnd {
 public:
  CKeyframeRangeBar strip;
  int notifications = 0;
  std::vector<double> scrubs;
  int addKeys = 0;
  std::vector<std::vector<double>> keysAtNotification;

  bool Open() {
    if (!CreateEx(0, AfxRegisterWndClass(0), L"owner", WS_POPUP | WS_VISIBLE, 50, 50, 200, 80, nullptr, nullptr))
      return false;
    // 126 px wide: 100 usable pixels, 10 px per second over 0..10 s.
    return strip.Create(L"", WS_CHILD | WS_VISIBLE, CRect(20, 10, 146, 36), this, kInputStripId) != FALSE;
  }

 protected:
  afx_msg void OnStrip() {
    ++notifications;
    keysAtNotification.push_back(strip.KeyTimes());
    double t = 0;
    if (strip.ConsumeAddKeyRequest()) ++addKeys;
    if (strip.ConsumeScrubRequest(t)) scrubs.push_back(t);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CInputOwner, CWnd)
ON_CONTROL(0, kInputStripId, &CInputOwner::OnStrip)
END_MESSAGE_MAP()

int XOf(double t) { return 13 + static_cast<int>(t * 10.0 + 0.5); }
LPARAM At(int x) { return MAKELPARAM(x, 13); }

class StripInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetThemeMode(kThemeModeLight);
    ASSERT_TRUE(owner.Open());
    strip().SetVisibleRange(0.0, 10.0);
    strip().SetKeys({1.0, 2.0, 3.0});
  }
  void TearDown() override {
    vorlane::win::ResetInputState();
    owner.DestroyWindow();
  }
  CKeyframeRangeBar& strip() { return owner.strip; }
  std::vector<int> Selection() {
    std::vector<int> out;
    strip().GetSelectedIndices(out);
    return out;
  }
  void Press(int x, WPARAM extra = 0) { strip().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | extra, At(x)); }
  void Move(int x, WPARAM extra = 0) { strip().SendMessage(WM_MOUSEMOVE, MK_LBUTTON | extra, At(x)); }
  void Release(int x, WPARAM extra = 0) { strip().SendMessage(WM_LBUTTONUP, extra, At(x)); }
  // A key with the given modifiers held, as the keyboard state reports them.
  void Key(UINT key, const std::vector<int>& held = {}) {
    ::SetFocus(nullptr);  // the modifiers change the key state only
    for (int vk : held) vorlane::win::KeyDown(vk);
    strip().SendMessage(WM_KEYDOWN, key, 1);
    for (int vk : held) vorlane::win::KeyUp(vk);
  }

  CInputOwner owner;
};

TEST_F(StripInputTest, ClickOnAKeySelectsItAndScrubsThereAtTheRelease) {
  Press(XOf(2.0));
  EXPECT_EQ(Selection(), (std::vector<int>{1}));
  EXPECT_EQ(strip().Anchor(), 1);
  EXPECT_TRUE(strip().IsSingleDragArmed());
  EXPECT_EQ(::GetCapture(), strip().m_hWnd);
  EXPECT_EQ(owner.notifications, 0);  // nothing until the release
  Release(XOf(2.0));
  EXPECT_EQ(owner.notifications, 1);
  EXPECT_EQ(owner.scrubs, (std::vector<double>{2.0}));
  EXPECT_FALSE(strip().IsSingleDragArmed());
  EXPECT_EQ(::GetCapture(), nullptr);
}

TEST_F(StripInputTest, SingleKeyDragMovesTheKeyAndNotifiesOnceAtTheRelease) {
  strip().SetFps(1.0);  // one frame every 10 px
  Press(XOf(1.0));
  Move(XOf(4.0) + 1);  // snaps to 4.0 s
  Move(XOf(5.0));
  EXPECT_EQ(owner.notifications, 0);
  EXPECT_EQ(strip().KeyTimes(), (std::vector<double>{2.0, 3.0, 5.0}));
  EXPECT_EQ(strip().Anchor(), 2);
  EXPECT_EQ(Selection(), (std::vector<int>{2}));
  Release(XOf(5.0));
  ASSERT_EQ(owner.notifications, 1);
  EXPECT_EQ(owner.keysAtNotification[0], (std::vector<double>{2.0, 3.0, 5.0}));
  EXPECT_TRUE(owner.scrubs.empty());  // a moved key does not scrub
}

TEST_F(StripInputTest, SingleKeyDragNeverLandsOnAnotherKeyAndShiftMovesOffTheGrid) {
  strip().SetFps(1.0);
  Press(XOf(1.0));
  Move(XOf(2.0));  // onto key 2.0: refused
  EXPECT_EQ(strip().KeyTimes(), (std::vector<double>{1.0, 2.0, 3.0}));
  Move(XOf(2.5) + 1, MK_SHIFT);  // free move: 2.6 s, not a frame of the grid
  ASSERT_EQ(strip().GetKeyCount(), 3);
  EXPECT_NEAR(strip().GetKeyTime(1), 2.6, 1e-9);
  EXPECT_EQ(strip().Anchor(), 1);
  Release(XOf(2.6));
  EXPECT_EQ(owner.notifications, 1);
}

TEST_F(StripInputTest, PressOnEmptySpaceStartsAMarqueeThatAPlainStripOnlyTracks) {
  Press(XOf(6.0));
  EXPECT_TRUE(strip().IsMarqueeActive());
  EXPECT_EQ(::GetCapture(), strip().m_hWnd);
  Release(XOf(6.0));
  EXPECT_FALSE(strip().IsMarqueeActive());
  EXPECT_EQ(::GetCapture(), nullptr);
  EXPECT_EQ(owner.notifications, 0);
}

TEST_F(StripInputTest, CtrlPressOnAKeyWithoutTheDialogTogglesItWithoutCapture) {
  Press(XOf(3.0), MK_CONTROL);  // not selected: added
  EXPECT_EQ(Selection(), (std::vector<int>{2}));
  Release(XOf(3.0), MK_CONTROL);
  Press(XOf(1.0), MK_CONTROL);
  EXPECT_EQ(Selection(), (std::vector<int>{0, 2}));
  EXPECT_EQ(strip().Anchor(), 0);
  EXPECT_EQ(::GetCapture(), nullptr);  // no drag was taken
  Release(XOf(1.0), MK_CONTROL);
  Press(XOf(1.0), MK_CONTROL);  // selected and no dialog takes it: removed at once
  EXPECT_EQ(Selection(), (std::vector<int>{2}));
  EXPECT_EQ(strip().Anchor(), 2);
  EXPECT_FALSE(strip().IsDialogDragActive());
  EXPECT_EQ(owner.notifications, 0);
}

TEST_F(StripInputTest, TabWalksTheKeysAndScrubsToEach) {
  Key(VK_TAB);
  EXPECT_EQ(Selection(), (std::vector<int>{0}));
  Key(VK_TAB);
  EXPECT_EQ(Selection(), (std::vector<int>{1}));
  Key(VK_TAB);
  Key(VK_TAB);  // wraps
  EXPECT_EQ(Selection(), (std::vector<int>{0}));
  EXPECT_EQ(owner.scrubs, (std::vector<double>{1.0, 2.0, 3.0, 1.0}));

  strip().ClearKeys();
  Key(VK_TAB);
  EXPECT_EQ(owner.notifications, 4);  // no keys: nothing
}

TEST_F(StripInputTest, ArrowsStepTheCurrentTimeByAFrameOrATenthWithoutAGrid) {
  struct Row {
    double fps;
    UINT key;
    std::vector<int> held;
    double expected;
  };
  const Row rows[] = {
      {10.0, VK_RIGHT, {}, 5.1},
      {10.0, VK_LEFT, {}, 4.9},
      {10.0, VK_RIGHT, {VK_SHIFT}, 5.1},  // Shift does not change the step
      {0.0, VK_LEFT, {}, 4.9},
      {25.0, VK_RIGHT, {}, 5.04},
  };
  for (const Row& row : rows) {
    strip().SetFps(row.fps);
    strip().SetCurrentTime(5.0);
    owner.scrubs.clear();
    Key(row.key, row.held);
    EXPECT_NEAR(strip().GetCurrentTime(), row.expected, 1e-9) << "fps " << row.fps << " key " << row.key;
    ASSERT_EQ(owner.scrubs.size(), 1u);
    EXPECT_NEAR(owner.scrubs[0], row.expected, 0.02);  // snapped to the strip's grid
  }
}

TEST_F(StripInputTest, InsertDeleteAndSelectAllActOnTheStrip) {
  Key(VK_INSERT);
  EXPECT_EQ(owner.addKeys, 1);

  Key('A', {VK_CONTROL});
  EXPECT_EQ(Selection(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(strip().Anchor(), 2);
  EXPECT_EQ(owner.notifications, 1);  // Ctrl+A does not notify

  strip().SetSelectedKeys({0, 2});
  Key(VK_DELETE);
  EXPECT_EQ(strip().KeyTimes(), (std::vector<double>{2.0}));
  EXPECT_TRUE(Selection().empty());
  EXPECT_EQ(strip().Anchor(), -1);
  EXPECT_EQ(owner.notifications, 2);

  Key(VK_DELETE);  // nothing selected: nothing happens
  EXPECT_EQ(owner.notifications, 2);
  Key('A');  // without Ctrl: default processing only
  EXPECT_TRUE(Selection().empty());
}

TEST_F(StripInputTest, CtrlCAndCtrlXUseTheStripsOwnClipboard) {
  strip().SetSelectedKeys({0, 2});
  Key('C', {VK_CONTROL});
  EXPECT_EQ(strip().LocalClipboard(), (std::vector<double>{1.0, 3.0}));
  EXPECT_EQ(strip().GetKeyCount(), 3);
  EXPECT_EQ(owner.notifications, 0);

  strip().SetSelectedKeys({1});
  Key('X', {VK_CONTROL});
  EXPECT_EQ(strip().LocalClipboard(), (std::vector<double>{2.0}));
  EXPECT_EQ(strip().KeyTimes(), (std::vector<double>{1.0, 3.0}));
  EXPECT_EQ(owner.notifications, 1);

  Key('C', {VK_CONTROL});  // nothing selected: the clipboard stays
  EXPECT_EQ(strip().LocalClipboard(), (std::vector<double>{2.0}));
}

}  // namespace
