#pragma once
// The timeline panel with its transport and time controls at known places:
// the controls the panel creates are used where they exist, the missing ones
// are created here with the panel's ids, and all are moved where the tests
// expect them. Also a box animated by a two-key track and its clip.
#include <algorithm>
#include <string>

#include "animation/AnimationKeyframe.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "integration/timeline_fixture.h"
#include "rh_hostapi.h"
#include "rh_object.h"
#include "support/page_driver.h"

class TimelineTransportTest : public TimelinePanelTest {
 protected:
  void SetUp() override {
    TimelinePanelTest::SetUp();
    if (HasFatalFailure()) return;
    CAnimationTimelineDialog& p = Panel();
    // Every window around the panel at its parent's corner with room for the
    // panel, so a point on a control is a point on the screen.
    for (HWND w = ::GetParent(p.m_hWnd); w && ::GetParent(w); w = ::GetParent(w)) {
      RECT r;
      ::GetWindowRect(w, &r);
      ::SetWindowPos(w, nullptr, 0, 0, std::max<int>(r.right - r.left, 700), std::max<int>(r.bottom - r.top, 400),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    p.MoveWindow(0, 0, 600, 320);
    p.ShowWindow(SW_SHOW);
    Button(p.m_btnPlay, 3080, 10);
    Button(p.m_btnStart, 3086, 44);
    Button(p.m_btnPrevFrame, 3087, 78);
    Button(p.m_btnNextFrame, 3088, 112);
    Button(p.m_btnLoop, 3089, 146);
    Button(p.m_btnEnd, 3092, 180);
    Button(p.m_btnZoomReset, 3096, 214);
    if (!p.m_ruler.m_hWnd) p.m_ruler.Create(CRect(0, 0, 0, 0), &p, 3091);
    p.m_ruler.MoveWindow(kTimeLeft, 40, kTimeWidth, 20);
    if (!p.m_keyStrip.m_hWnd) p.m_keyStrip.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), &p, 3072);
    p.m_keyStrip.MoveWindow(kTimeLeft, 60, kTimeWidth, 26);
    if (!p.m_clipBar.m_hWnd) p.m_clipBar.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), &p, 3071);
    p.m_clipBar.MoveWindow(kTimeLeft, 86, kTimeWidth, 26);
    if (!p.m_playheadOverlay.m_hWnd) p.m_playheadOverlay.Create(CRect(0, 0, 0, 0), &p, 3104);
    if (!p.m_timecodeLabel.m_hWnd) p.m_timecodeLabel.Create(L"", WS_CHILD | WS_VISIBLE, CRect(10, 40, 190, 60), &p, 3085);
    if (!p.m_timeScrollBar.m_hWnd)
      p.m_timeScrollBar.Create(WS_CHILD | WS_VISIBLE | SBS_HORZ, CRect(0, 0, 0, 0), &p, 3093);
    p.m_timeScrollBar.MoveWindow(kTimeLeft, kScrollTop, kTimeWidth, 10);
    p.m_timeScrollBar.ShowWindow(SW_SHOW);
    if (!p.m_rowScrollBar.m_hWnd) p.m_rowScrollBar.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(0, 0, 0, 0), &p, 3102);
    p.m_rowScrollBar.MoveWindow(kTimeLeft + kTimeWidth, 60, 10, kScrollTop - 60);
  }

  void TearDown() override {
    vorlane::win::ResetInputState();
    TimelinePanelTest::TearDown();
  }

  static constexpr int kTimeLeft = 200;
  static constexpr int kTimeWidth = 226;
  static constexpr int kScrollTop = 290;

  void Button(CAddKeyButton& b, UINT id, int x) {
    if (!b.m_hWnd) b.Create(L"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, 0, 0), &Panel(), id);
    b.MoveWindow(x, 4, 30, 30);
    b.ShowWindow(SW_SHOW);
    b.EnableWindow(TRUE);
  }

  // A person's click in the middle of a control.
  void ClickOn(CWnd& control) {
    CRect r;
    control.GetWindowRect(&r);
    vorlane::win::MouseClick(POINT{r.CenterPoint().x, r.CenterPoint().y});
    vorlane::host::Wait(0);
  }
  POINT ScreenPointOf(CWnd& window, int x, int y) {
    POINT p{x, y};
    window.ClientToScreen(&p);
    return p;
  }

  // A 2x2x2 box at the corner sliding 6 units along X from t = 0 to t = 2 s,
  // with its clip.
  ON_UUID AnimateBox(ON_UUID* clipId = nullptr, const ON_3dPoint& corner = ON_3dPoint::Origin) {
    EXPECT_TRUE(vorlane::host::RunMacro(ON_wString::FormatToString(L"Box %g,%g,%g %g,%g,%g", corner.x, corner.y,
                                                                   corner.z, corner.x + 2, corner.y + 2, corner.z + 2)
                                            .Array(),
                                        L"test", 1, 0)
                    .Ok());
    const ON_UUID id = doc.Objects().back()->Id();
    AnimationManager& m = Manager();
    m.SetFrameRate(30);
    m.SetEndTime(2.0);
    AnimationTrack* t = m.GetOrCreateTrack(id, TrackType::QuaternionKey);
    const ON_3dPoint pivot = corner + ON_3dVector(1, 1, 1);
    t->SetPivot(pivot);
    QuaternionKeyframe k0, k1;
    k0.time = 0;
    k0.position = pivot;
    k1.time = 2.0;
    k1.position = pivot + ON_3dVector(6, 0, 0);
    t->SetQuaternionKeys({k0, k1});
    ON_UUID clip = ON_nil_uuid;
    EXPECT_TRUE(m.CreateClip(clip, AnimationClip::KeyframeSegment, t->GetTrackId()));
    if (clipId) *clipId = clip;
    return id;
  }
  double CentreX(const ON_UUID& id) { return doc.LookupObject(id)->BoundingBox().Center().x; }
  std::wstring Text(CWnd& w) { return WindowText(w.m_hWnd); }
  // The panel's timer `id` was running (it is stopped by asking).
  bool TimerWasRunning(UINT_PTR id) { return ::KillTimer(Panel().m_hWnd, id) != FALSE; }
};
