// The link badge of a track row: what the row layout shows in it and what a
// click on it does with the selected tracks.
#include <string>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "keyframe_commands/KCommand.h"
#include "rh_app.h"
#include "timeline_fixture.h"

namespace {

using vorlane::commands::KPick;

POINT BadgeScreenCentre(HWND window) {
  CRect r;
  ::GetWindowRect(window, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

class TimelineLinkBadgeTest : public TimelinePanelTest {
 protected:
  void SetUp() override {
    TimelinePanelTest::SetUp();
    if (HasFatalFailure()) return;
    // Three animated points, one keyframe track each.
    for (int i = 0; i < 3; ++i) {
      const ON_UUID id = doc.AddPointObject(ON_3dPoint(i, 0, 0))->Id();
      ASSERT_EQ(vorlane::commands::RunK(doc, Manager(), {KPick{doc.LookupObject(id), false}}).result,
                CRhinoCommand::success);
    }
    clips = Manager().GetAllClips();
    ASSERT_EQ(clips.size(), 3u);
    Panel().MoveWindow(0, 0, 800, 400, TRUE);
    Panel().ReconcileTrackRows(clips);
    Panel().LayoutControls();
    RhinoApp().TakeCommandLineHistory();
  }
  void TearDown() override {
    vorlane::win::ResetInputState();
    TimelinePanelTest::TearDown();
  }

  // The row of clips[i], wherever the display order put it, and its place.
  int RowIndex(int i) {
    for (size_t r = 0; r < Panel().m_rows.size(); ++r)
      if (Panel().m_rows[r]->trackId == clips[static_cast<size_t>(i)].clipId) return static_cast<int>(r);
    ADD_FAILURE() << "no row for clip " << i;
    return 0;
  }
  TimelineTrackRow& Row(int i) { return *Panel().m_rows[static_cast<size_t>(RowIndex(i))]; }
  AnimationTrack* TrackOf(int i) { return Manager().GetTrackById(clips[static_cast<size_t>(i)].ownerTrackId); }
  std::wstring ClickBadge(int i) {
    vorlane::win::MouseClick(BadgeScreenCentre(Row(i).badge->m_hWnd));
    return RhinoApp().TakeCommandLineHistory();
  }

  std::vector<AnimationClip> clips;
};

TEST_F(TimelineLinkBadgeTest, EveryKeyframeRowShowsAClickableCountOfOne) {
  EXPECT_NE(Row(0).badgeId, Row(1).badgeId);
  EXPECT_NE(Row(1).badgeId, Row(2).badgeId);
  EXPECT_NE(Row(0).badgeId, Row(2).badgeId);
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(Row(i).badge, nullptr) << i;
    EXPECT_TRUE(Row(i).badge->IsWindowVisible());
    EXPECT_EQ(Row(i).badge->Text(), CString(L"1"));
    EXPECT_TRUE(Row(i).badge->IsClickable());
    const int place = RowIndex(i);
    EXPECT_GE(Row(i).badgeId, 67000);
    EXPECT_LE(Row(i).badgeId, 67002);
    // 18 px, 6 px left of the name cell's end, centred in the 26 px row.
    CRect r;
    ::GetWindowRect(Row(i).badge->m_hWnd, &r);
    ::ScreenToClient(Panel().m_hWnd, reinterpret_cast<POINT*>(&r.left));
    ::ScreenToClient(Panel().m_hWnd, reinterpret_cast<POINT*>(&r.right));
    EXPECT_EQ(r, CRect(12 + 180 - 6 - 18, 89 + 26 * place + 4, 12 + 180 - 6, 89 + 26 * place + 22));
  }
}

TEST_F(TimelineLinkBadgeTest, AClickWithoutOtherSelectedTracksPrintsTheHint) {
  Panel().m_selectedTracks = {clips[0].clipId};
  const std::wstring printed = ClickBadge(0);
  EXPECT_NE(printed.find(L"[TMN] Link: select the tracks to link first"), std::wstring::npos);
  EXPECT_FALSE(TrackOf(1)->IsLinked());
}

TEST_F(TimelineLinkBadgeTest, AClickLinksTheSelectedTracksToTheRowsTrack) {
  Panel().m_selectedTracks = {clips[1].clipId, clips[2].clipId, clips[0].clipId};
  const std::wstring printed = ClickBadge(0);
  EXPECT_NE(printed.find(L"[TMN] Linked to the master track (3 tracks in group)."), std::wstring::npos) << printed;
  EXPECT_TRUE(TrackOf(1)->IsLinked());
  EXPECT_TRUE(TrackOf(2)->IsLinked());
  EXPECT_FALSE(TrackOf(0)->IsLinked());
  EXPECT_TRUE(doc.IsModified());

  // The next layout: the master's badge counts the group and stays
  // clickable; a follower's shows the same count and takes no clicks.
  Panel().LayoutControls();
  EXPECT_EQ(Row(0).badge->Text(), CString(L"3"));
  EXPECT_TRUE(Row(0).badge->IsClickable());
  EXPECT_EQ(Row(1).badge->Text(), CString(L"3"));
  EXPECT_FALSE(Row(1).badge->IsClickable());

  // A follower's badge ignores the click: nothing printed, nothing changed.
  Panel().m_selectedTracks = {clips[0].clipId};
  EXPECT_EQ(ClickBadge(1), std::wstring());
  EXPECT_FALSE(TrackOf(0)->IsLinked());
}

}  // namespace
