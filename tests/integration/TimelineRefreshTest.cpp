// A refresh reads the manager once and still shows everything that changed
// since the last one: rows, list and combo items, names, the status count,
// the manager's key times (the time scroll bar's content) and every strip;
// and making a track active shows it everywhere, list item included.
#include <algorithm>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "timeline_fixture.h"

namespace {

class TimelineRefreshTest : public TimelinePanelTest {
 protected:
  // A named point object with a keyframe track holding keys at the times,
  // and its clip.
  ON_UUID AddTrack(const wchar_t* name, std::vector<double> keyTimes) {
    Manager().GetAllClips();  // tracks made before this point have their clips
    ON_3dmObjectAttributes attributes;
    attributes.m_name = name;
    const ON_UUID object = doc.AddPointObject(ON_3dPoint(0, 0, 0), &attributes)->Id();
    AnimationTrack* track = Manager().GetOrCreateTrack(object, TrackType::Keyframe);
    for (double t : keyTimes) track->AddKeyframe(AnimationKeyframe(t, KeyframeType::Position, ON_3dPoint(t, 0, 0)));
    ON_UUID clipId = ON_nil_uuid;
    EXPECT_TRUE(Manager().CreateClip(clipId, AnimationClip::KeyframeSegment, track->GetTrackId()));
    Manager().AddClipMember(clipId, object);
    return clipId;
  }
  AnimationTrack* TrackOf(const ON_UUID& clipId) { return Manager().GetTrackById(Manager().FindClip(clipId)->ownerTrackId); }
  std::vector<std::wstring> ComboItems() {
    std::vector<std::wstring> items;
    for (int i = 0; i < Panel().m_trackCombo.GetCount(); ++i) {
      CString text;
      Panel().m_trackCombo.GetLBText(i, text);
      items.emplace_back(static_cast<const wchar_t*>(text));
    }
    return items;
  }
  std::wstring Summary() {
    CString text;
    Panel().m_summaryLabel.GetWindowText(text);
    return static_cast<const wchar_t*>(text);
  }
  std::vector<int> SelectedListItems() {
    std::vector<int> selected;
    for (int i = 0; i < Panel().m_trackList.GetItemCount(); ++i)
      if (Panel().m_trackList.GetItemState(i, LVIS_SELECTED)) selected.push_back(i);
    return selected;
  }
  const std::vector<double>& StripKeys(const ON_UUID& clipId) { return Panel().FindRowByTrackId(clipId)->strip->KeyTimes(); }
};

TEST_F(TimelineRefreshTest, EachRefreshShowsWhatChangedSinceTheLast) {
  const ON_UUID a = AddTrack(L"Alpha", {0.0, 1.0});
  Panel().RefreshTrackList();  // each new object is appended to the display order
  const ON_UUID b = AddTrack(L"Beta", {0.5});
  Panel().RefreshTrackList();
  ASSERT_EQ(Panel().ActiveTrackId(), a);
  EXPECT_EQ(ComboItems(), (std::vector<std::wstring>{L"1. Alpha (Keyframe)", L"2. Beta (Keyframe)"}));
  EXPECT_EQ(Summary(), L"Tracks: 2    Keyframes: 2");
  EXPECT_EQ(Panel().m_managerKeyTimes, (std::vector<double>{0.0, 0.5, 1.0}));
  EXPECT_EQ(Panel().m_mainStripKeyTimes, (std::vector<double>{0.0, 1.0}));
  EXPECT_EQ(StripKeys(b), (std::vector<double>{0.5}));

  // Keys, a name and a new track change between two refreshes.
  TrackOf(b)->AddKeyframe(AnimationKeyframe(3.0, KeyframeType::Position, ON_3dPoint(3, 0, 0)));
  TrackOf(a)->AddKeyframe(AnimationKeyframe(2.0, KeyframeType::Position, ON_3dPoint(2, 0, 0)));
  const ON_UUID objectB = Manager().FindClip(b)->members.front();
  ON_3dmObjectAttributes renamed = doc.LookupObject(objectB)->Attributes();
  renamed.m_name = L"Gamma";
  ASSERT_TRUE(doc.ModifyObjectAttributes(CRhinoObjRef(objectB), renamed));
  const ON_UUID c = AddTrack(L"Delta", {4.0});
  Manager().SetEndTime(4.0);
  Panel().RefreshTrackList();

  EXPECT_EQ(Panel().m_listItemIds, (std::vector<ON_UUID>{a, b, c}));
  EXPECT_EQ(ComboItems(),
            (std::vector<std::wstring>{L"1. Alpha (Keyframe)", L"2. Gamma (Keyframe)", L"3. Delta (Keyframe)"}));
  EXPECT_EQ(Panel().m_trackList.GetItemCount(), 3);
  EXPECT_EQ(Summary(), L"Tracks: 3    Keyframes: 3");
  EXPECT_EQ(Panel().m_managerKeyTimes, (std::vector<double>{0.0, 0.5, 1.0, 2.0, 3.0, 4.0}));
  EXPECT_EQ(Panel().m_mainStripKeyTimes, (std::vector<double>{0.0, 1.0, 2.0}));
  EXPECT_EQ(StripKeys(b), (std::vector<double>{0.5, 3.0}));
  EXPECT_EQ(StripKeys(c), (std::vector<double>{4.0}));
  // Every row strip shows the view the refresh settled on.
  for (const ON_UUID& id : {b, c}) {
    EXPECT_DOUBLE_EQ(Panel().FindRowByTrackId(id)->strip->ViewStart(), Panel().m_viewStart);
    EXPECT_DOUBLE_EQ(Panel().FindRowByTrackId(id)->strip->ViewEnd(), Panel().m_viewEnd);
  }
}

TEST_F(TimelineRefreshTest, MakingATrackActiveShowsItOnTheMainStripAndInTheList) {
  const ON_UUID a = AddTrack(L"Alpha", {0.0, 1.0});
  Panel().RefreshTrackList();  // each new object is appended to the display order
  const ON_UUID b = AddTrack(L"Beta", {0.5, 1.5, 2.0});
  Panel().RefreshTrackList();
  ASSERT_EQ(SelectedListItems(), (std::vector<int>{0}));

  // The hub's SelectTrack, a row's own command and a click on a row's name:
  // each shows the new active track on the main strip, in the status text
  // and as the one selected list item.
  struct Case {
    const char* how;
    ON_UUID target;
  };
  for (const Case& step : {Case{"SelectTrack", b}, Case{"SelectTrack", a}, Case{"MakeRowActive", b},
                           Case{"SelectTrackRow", a}}) {
    SCOPED_TRACE(step.how);
    const std::string how = step.how;
    if (how == "SelectTrack") {
      ASSERT_TRUE(Panel().SelectTrack(step.target, false));
    } else if (how == "MakeRowActive") {
      Panel().MakeRowActive(step.target);
    } else {
      Panel().SelectTrackRow(Panel().FindRowByTrackId(step.target)->nameId, false);
    }
    const bool isB = step.target == b;
    EXPECT_EQ(Panel().ActiveTrackId(), step.target);
    EXPECT_EQ(Panel().m_mainStripKeyTimes, isB ? (std::vector<double>{0.5, 1.5, 2.0}) : (std::vector<double>{0.0, 1.0}));
    EXPECT_EQ(Panel().m_keyStrip.KeyTimes(), Panel().m_mainStripKeyTimes);
    EXPECT_EQ(StripKeys(step.target).size(), 0u);  // the active row's own strip stays empty
    EXPECT_EQ(Summary(), isB ? L"Tracks: 2    Keyframes: 3" : L"Tracks: 2    Keyframes: 2");
    if (how != "SelectTrackRow") {
      EXPECT_EQ(SelectedListItems(), (std::vector<int>{isB ? 1 : 0}));
    }
  }
}

}  // namespace
