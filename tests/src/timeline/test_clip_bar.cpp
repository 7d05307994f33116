// The clip bar: ordering, hit zones, drag limits, keys, what the parent is
// told and what is painted.
#include <gtest/gtest.h>

#include <vector>

#include "afxwin.h"
#include "timeline/AnimationClipControl.h"
#include "widgets/ThemePalette.h"

namespace {

constexpr UINT kBarId = 3071;
using Clip = CAnimationClipControl::ClipInfo;

std::uint32_t Argb(COLORREF c) { return 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

class CBarOwner : public CWnd {
 public:
  CAnimationClipControl bar;
  std::vector<std::vector<double>> seen;  // clip starts at each notification
  int menus = 0;

  bool Open() {
    if (!CreateEx(0, AfxRegisterWndClass(0), L"owner", WS_POPUP | WS_VISIBLE, 50, 50, 300, 80, nullptr, nullptr))
      return false;
    // 226 px: usable 200, so with the view 0..10 s one second is 20 px.
    return bar.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 226, 30), this, kBarId) != FALSE;
  }

 protected:
  afx_msg void OnBar() {
    std::vector<double> starts;
    for (int i = 0; i < bar.GetClipCount(); ++i) {
      CString name;
      double start = 0, length = 0;
      bar.GetClip(i, name, start, length);
      starts.push_back(start);
    }
    seen.push_back(starts);
  }
  afx_msg void OnContextMenu(CWnd*, CPoint) { ++menus; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBarOwner, CWnd)
ON_CONTROL(0, kBarId, &CBarOwner::OnBar)
ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

POINT Screen(const CWnd& w, int x, int y) {
  POINT p{x, y};
  ::ClientToScreen(w.m_hWnd, &p);
  return p;
}

class ClipBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetThemeMode(kThemeModeLight);
    ASSERT_TRUE(owner.Open());
    owner.bar.SetVisibleRange(0.0, 10.0);
  }
  void TearDown() override {
    vorlane::win::ResetInputState();
    owner.DestroyWindow();
  }
  CBarOwner owner;
};

TEST_F(ClipBarTest, AddingClampsAndOrdersStably) {
  CAnimationClipControl& bar = owner.bar;
  bar.AddClip(L"a", -1.0, 0.05, RGB(1, 2, 3));
  EXPECT_EQ(bar.Clips()[0].start, 0.0);
  EXPECT_EQ(bar.Clips()[0].length, 0.1);
  bar.ClearClips();
  bar.AddClip(L"three", 3.0, 1.0);
  bar.AddClip(L"one", 1.0, 1.0);
  bar.AddClip(L"two", 2.0, 1.0);
  bar.AddClip(L"two-b", 2.0, 1.0);
  std::vector<CString> names;
  for (const Clip& c : bar.Clips()) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<CString>{L"one", L"two", L"two-b", L"three"}));
}

TEST_F(ClipBarTest, HitZones) {
  CAnimationClipControl& bar = owner.bar;
  bar.SetVisibleRange(0.0, 20.0);  // 10 px per second
  bar.AddClip(L"c", 8.7, 10.0);     // x0 = 100, x1 = 200
  bar.AddClip(L"tiny", 0.0, 0.1);   // 1 px wide: cannot be pressed
  struct Case {
    int x, y, clip, zone;
  } cases[] = {{108, 10, 1, 2}, {109, 10, 1, 1}, {191, 10, 1, 1}, {192, 10, 1, 3}, {150, 27, -1, 0}, {13, 10, -1, 0}};
  for (const Case& c : cases) {
    int zone = -7;
    EXPECT_EQ(bar.HitTestClip(POINT{c.x, c.y}, zone), c.clip) << c.x;
    EXPECT_EQ(zone, c.zone) << c.x;
  }
}

TEST(ClipDrag, StepsKeepGapsAndLimits) {
  auto clips = [] {
    std::vector<Clip> v(3);
    v[0].start = 1.0, v[0].length = 1.0;  // ends at 2
    v[1].start = 3.0, v[1].length = 1.0;
    v[2].start = 6.0, v[2].length = 1.0;
    return v;
  };
  struct Case {
    int zone;
    double delta, start, length;
  } cases[] = {
      {1, 5.0, 4.99, 1.0},    // stops 0.01 s before the next clip
      {1, -5.0, 2.01, 1.0},   // stops 0.01 s after the previous clip's end
      {2, 2.0, 3.9, 0.1},     // left edge to the right: 0.1 s long, right edge stays
      {2, -0.5, 2.5, 1.5},
      {3, 10.0, 3.0, 2.99},   // right edge stops 0.01 s before the next clip
      {3, -3.0, 3.0, 0.1},
  };
  for (const Case& c : cases) {
    std::vector<Clip> v = clips();
    CAnimationClipControl::ApplyDrag(v, 1, c.zone, c.delta, 3.0, 1.0, 0.0, 10.0);
    EXPECT_NEAR(v[1].start, c.start, 1e-12) << c.zone << " " << c.delta;
    EXPECT_NEAR(v[1].length, c.length, 1e-12) << c.zone << " " << c.delta;
  }
  std::vector<Clip> first = clips();
  CAnimationClipControl::ApplyDrag(first, 0, 1, -5.0, 1.0, 1.0, 0.0, 10.0);
  EXPECT_EQ(first[0].start, 0.0);  // the view start
  std::vector<Clip> last = clips();
  CAnimationClipControl::ApplyDrag(last, 2, 1, 50.0, 6.0, 1.0, 0.0, 10.0);
  EXPECT_EQ(last[2].start, 9.0);  // stays inside the view
}

TEST_F(ClipBarTest, DraggingNotifiesAndAPressAloneStillEndsADrag) {
  CAnimationClipControl& bar = owner.bar;
  bar.AddClip(L"a", 1.0, 2.0);  // x 33..73
  bar.AddClip(L"b", 6.0, 1.0);
  vorlane::win::MouseClick(Screen(bar, 50, 10));  // press and release without moving
  ASSERT_EQ(owner.seen.size(), 1u);
  EXPECT_EQ(bar.CurrentClip(), 0);

  // Pressed away from the first click, so the press is not a double click.
  vorlane::win::MouseMoveTo(Screen(bar, 62, 10));
  vorlane::win::MouseButton(VK_LBUTTON, true);
  vorlane::win::MouseMoveTo(Screen(bar, 102, 10));  // +2 s
  vorlane::win::MouseButton(VK_LBUTTON, false);
  vorlane::win::PumpMessages();
  ASSERT_GE(owner.seen.size(), 3u);  // one per move, one at the end
  EXPECT_EQ(owner.seen.back(), (std::vector<double>{3.0, 6.0}));

  vorlane::win::MouseClick(Screen(bar, 50, 10), VK_RBUTTON);
  EXPECT_EQ(owner.menus, 1);  // right presses go to the parent's menu
}

TEST_F(ClipBarTest, InsertAndDeleteKeys) {
  CAnimationClipControl& bar = owner.bar;
  bar.AddClip(L"a", 0.0, 1.0);
  bar.AddClip(L"b", 2.0, 1.0);
  bar.SetFocus();
  bar.SetCurrentTime(5.0);
  vorlane::win::KeyPress(VK_INSERT);
  ASSERT_EQ(bar.GetClipCount(), 3);
  EXPECT_EQ(bar.Clips()[2].name, CString(L"Clip3"));
  EXPECT_EQ(bar.Clips()[2].start, 5.0);
  EXPECT_EQ(bar.Clips()[2].colour, GetThemeAccentPalette()[kThemeAccentGreen]);
  vorlane::win::KeyPress(VK_TAB);  // current clip 0
  vorlane::win::KeyPress(VK_DELETE);
  EXPECT_EQ(bar.GetClipCount(), 2);
  EXPECT_EQ(bar.Clips()[0].name, CString(L"b"));
  EXPECT_EQ(owner.seen.size(), 2u);
}

TEST_F(ClipBarTest, PaintsDefaultAndDimmedColours) {
  CAnimationClipControl& bar = owner.bar;
  bar.SetShowPlayhead(false);
  bar.AddClip(L"", 1.0, 2.0, 0);  // colour 0: the default green
  EXPECT_EQ(vorlane::win::WindowPixel(bar.m_hWnd, POINT{50, 20}), Argb(RGB(50, 200, 50)));
  bar.SetDimmed(true);
  EXPECT_EQ(vorlane::win::WindowPixel(bar.m_hWnd, POINT{50, 20}), Argb(RGB(168, 168, 168)));
  EXPECT_EQ(vorlane::win::WindowPixel(bar.m_hWnd, POINT{150, 20}), Argb(RGB(255, 255, 255)));
}

}  // namespace
