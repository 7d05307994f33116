// The keyframe strip's keys, selection, hit test and requests, the control
// base's range, and the out-of-range hatch as painted.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "afxwin.h"
#include "animation/AnimationManager.h"
#include "timeline/KeyframeRangeBar.h"
#include "widgets/ThemePalette.h"

namespace {

constexpr UINT kStripId = 3072;

std::uint32_t StripArgb(COLORREF c) { return 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// A parent that consumes the strip's requests during the notification, as
// the timeline dialog does.
class CStripOwner : public CWnd {
 public:
  CKeyframeRangeBar strip;
  int notifications = 0;
  std::vector<double> scrubs;
  int addKeys = 0;

  bool Open(int width) {
    if (!CreateEx(0, AfxRegisterWndClass(0), L"owner", WS_POPUP | WS_VISIBLE, 50, 50, width + 40, 80, nullptr, nullptr))
      return false;
    return strip.Create(L"", WS_CHILD | WS_VISIBLE, CRect(20, 10, 20 + width, 36), this, kStripId) != FALSE;
  }

 protected:
  afx_msg void OnStrip() {
    ++notifications;
    double t = 0;
    if (strip.ConsumeAddKeyRequest()) ++addKeys;
    else if (strip.ConsumeScrubRequest(t)) scrubs.push_back(t);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CStripOwner, CWnd)
ON_CONTROL(0, kStripId, &CStripOwner::OnStrip)
END_MESSAGE_MAP()

class StripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetThemeMode(kThemeModeLight);
    ASSERT_TRUE(owner.Open(126));  // usable width 100
    owner.strip.SetVisibleRange(0.0, 10.0);
  }
  void TearDown() override {
    owner.DestroyWindow();
  }
  CStripOwner owner;
};

TEST_F(StripTest, KeysSnapToFramesAndRefuseRepeats) {
  CKeyframeRangeBar& s = owner.strip;
  s.AddKey(0.51);
  s.AddKey(0.49);  // frame 15 again
  s.AddKey(-2.0);
  s.AddKey(std::nan(""));
  EXPECT_EQ(s.KeyTimes(), (std::vector<double>{0.0, 0.5}));

  s.ClearKeys();
  for (double bad : {0.0, -30.0, std::nan("")}) {
    s.SetFps(bad);
    EXPECT_EQ(s.GetFps(), 0.0);
  }
  s.AddKey(1.0);
  s.AddKey(1.0005);
  s.AddKey(1.002);
  EXPECT_EQ(s.KeyTimes(), (std::vector<double>{1.0, 1.002}));

  s.SetKeys({3.0, std::nan(""), 1.0, 1.0 + 1e-12, 2.0});
  EXPECT_EQ(s.KeyTimes(), (std::vector<double>{1.0, 2.0, 3.0}));
  std::vector<int> inRange;
  s.GetKeyIndicesInRange(2.5, 0.5, inRange);
  EXPECT_EQ(inRange, (std::vector<int>{0, 1}));
}

TEST_F(StripTest, SelectionKeepsValidIndicesAndReportsChange) {
  CKeyframeRangeBar& s = owner.strip;
  s.SetKeys({0.0, 1.0, 2.0, 3.0});
  EXPECT_TRUE(s.SetSelectedKeys({5, 2, 2, 99}));
  EXPECT_EQ(s.Anchor(), 2);
  EXPECT_FALSE(s.SetSelectedKeys({2}));
  std::vector<double> times;
  s.GetSelectedKeyTimes(times);
  EXPECT_EQ(times, (std::vector<double>{2.0}));
  s.ClearSelection();
  EXPECT_EQ(s.GetSelectedCount(), 0);
  EXPECT_EQ(s.Anchor(), -1);
}

TEST_F(StripTest, HitTestIsTheDiamondAndPrefersSelectedKeys) {
  CKeyframeRangeBar& s = owner.strip;
  s.SetKeys({5.0});  // x = 63, middle line y = 13
  struct Case {
    int x, y, hit;
  } cases[] = {{63, 13, 0}, {75, 13, 0}, {76, 13, -1}, {51, 13, 0}, {69, 7, 0}, {70, 7, -1}, {63, 26, -1}};
  for (const Case& c : cases) EXPECT_EQ(s.HitTestKey(POINT{c.x, c.y}), c.hit) << c.x << "," << c.y;

  s.SetKeys({5.0, 5.8});  // x = 63 and 71
  s.SetSelectedKeys({0});
  EXPECT_EQ(s.HitTestKey(POINT{73, 13}), 0);  // selected 10 px away beats unselected 2 px away
  s.ClearSelection();
  EXPECT_EQ(s.HitTestKey(POINT{73, 13}), 1);
}

TEST_F(StripTest, RequestsAreConsumedDuringTheNotification) {
  CKeyframeRangeBar& s = owner.strip;
  s.RequestScrub(1.01);  // snapped to frame 30
  s.NotifyParent();
  s.RequestAddKey();
  s.RequestScrub(2.0);
  s.NotifyParent();  // add key first; the scrub waits
  s.NotifyParent();
  EXPECT_EQ(owner.notifications, 3);
  EXPECT_EQ(owner.addKeys, 1);
  EXPECT_EQ(owner.scrubs, (std::vector<double>{1.0, 2.0}));
  s.SetCurrentTime(50.0);
  EXPECT_EQ(s.GetCurrentTime(), 10.0);
}

TEST_F(StripTest, PaintsKeysAndHatchesOutsideTheAnimationRange) {
  CKeyframeRangeBar& s = owner.strip;
  s.SetBackgroundColor(RGB(255, 255, 255));
  s.SetKeys({2.0, 6.0});
  s.SetSelectedKeys({1});
  const HWND h = s.m_hWnd;
  const ThemeAccentPalette& accent = GetThemeAccentPalette();
  EXPECT_EQ(vorlane::win::WindowPixel(h, POINT{33, 13}), StripArgb(accent[kThemeKeyframeMark]));
  EXPECT_EQ(vorlane::win::WindowPixel(h, POINT{73, 13}), 0xFFFFE600u);  // selected
  // Without a manager nothing is hatched.
  EXPECT_EQ(vorlane::win::WindowPixel(h, POINT{100, 2}), 0xFFFFFFFFu);

  auto manager = std::make_unique<AnimationManager>();
  manager->SetStartTime(0.0);
  manager->SetEndTime(4.0);
  ASSERT_EQ(GetTrackAnimationManager(), manager.get());  // the strip's manager is the document's
  s.Invalidate();
  // Boundary line at 4 s: x = 13 + 40 = 53, over the whole height.
  EXPECT_EQ(vorlane::win::WindowPixel(h, POINT{53, 0}), StripArgb(accent[2]));
  EXPECT_EQ(vorlane::win::WindowPixel(h, POINT{53, 25}), StripArgb(accent[2]));
  // Right of the range the hatch lattice shows: some pixel of each 12 px run
  // along a row has the hatch colour; left of the bound (inside) none does.
  auto countHatch = [&](int x0, int x1, int y) {
    int n = 0;
    for (int x = x0; x < x1; ++x) n += vorlane::win::WindowPixel(h, POINT{x, y}) == StripArgb(accent[3]);
    return n;
  };
  EXPECT_GE(countHatch(90, 114, 2), 2);
  EXPECT_EQ(countHatch(14, 20, 2), 0);
  EXPECT_EQ(vorlane::win::WindowPixel(h, POINT{13, 2}), StripArgb(accent[2]));  // start bound at the inset
}

}  // namespace
