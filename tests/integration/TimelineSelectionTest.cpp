// The panel follows the document selection, makes a track the active one,
// and renames tracks in place.
#include <set>

#include "animation/AnimationManager.h"
#include "integration/timeline_transport_support.h"
#include "rh_hostapi.h"
#include "forwarding_panels.h"
#include "widgets/InspectorPageHost.h"
#include "widgets/ThemePalette.h"

namespace {

class TimelineSelectionTest : public TimelineTransportTest {
 protected:
  // The track's row, with a strip and a name label, made here when the
  // panel has not built it.
  TimelineTrackRow& EnsureRow(const ON_UUID& clipId, const wchar_t* name) {
    if (TimelineTrackRow* row = Panel().FindRowByTrackId(clipId)) return *row;
    auto row = std::make_unique<TimelineTrackRow>();
    row->trackId = clipId;
    const int n = static_cast<int>(Panel().m_rows.size());
    row->stripId = 60900 + n;
    row->nameId = 63900 + n;
    row->strip = std::make_unique<CKeyframeRangeBar>();
    row->strip->Create(L"", WS_CHILD | WS_VISIBLE, CRect(kTimeLeft, 120 + 26 * n, kTimeLeft + kTimeWidth, 146 + 26 * n),
                       &Panel(), row->stripId);
    row->nameLabel = std::make_unique<CTrackInfoText>();
    row->nameLabel->Create(name, WS_CHILD | WS_VISIBLE, CRect(10, 120 + 26 * n, 190, 146 + 26 * n), &Panel(), row->nameId);
    Panel().m_displayNames[clipId] = name;
    Panel().m_rows.push_back(std::move(row));
    return *Panel().m_rows.back();
  }
  void Select(const ON_UUID& id, bool on) {
    doc.LookupObject(id)->Select(on, true);
  }
  void Poll() { Panel().SendMessage(WM_TIMER, 3); }
};

TEST_F(TimelineSelectionTest, SelectTrackMakesAClipActiveAndRefusesOthers) {
  ON_UUID clip;
  AnimateBox(&clip);
  const ON_UUID owner = Manager().FindClip(clip)->ownerTrackId;
  const ON_UUID other = ON_CreateUuid();
  EXPECT_FALSE(Panel().SelectTrack(other, true));
  EXPECT_FALSE(Panel().SelectTrack(ON_nil_uuid, true));
  EXPECT_FALSE(Panel().m_hasActiveTrack);
  ASSERT_TRUE(Panel().SelectTrack(clip, true));
  EXPECT_EQ(Panel().ActiveTrackId(), clip);
  EXPECT_EQ(Panel().m_anchorTrackId, clip);
  EXPECT_EQ(Panel().m_selectedTracks, (std::set<ON_UUID, ON_UuidByteLess>{clip}));
  EXPECT_EQ(Manager().Audio().ActiveTrackId(), owner);
  Panel().SetAnimationManager(nullptr);
  EXPECT_FALSE(Panel().SelectTrack(clip, false));
}

TEST_F(TimelineSelectionTest, PollFollowsTheDocumentSelectionAndColoursTheRows) {
  ON_UUID clipA, clipB;
  const ON_UUID a = AnimateBox(&clipA);
  const ON_UUID b = AnimateBox(&clipB);
  doc.UnselectAll();  // a new box comes selected
  TimelineTrackRow& rowA = EnsureRow(clipA, L"A");
  TimelineTrackRow& rowB = EnsureRow(clipB, L"B");
  const ThemeControlPalette& palette = GetThemeControlPalette();
  Poll();  // the poll has seen this document with nothing selected
  ASSERT_TRUE(Panel().SelectTrack(clipA, true));
  Poll();
  const int indexA = Panel().m_rows[0].get() == &rowA ? 0 : 1;
  const COLORREF unselectedB = palette[indexA == 0 ? kThemeRowOdd : kThemeFieldBackground];
  EXPECT_EQ(rowA.strip->GetBackgroundColor(), palette[kThemeRowSelected]);
  EXPECT_EQ(rowB.strip->GetBackgroundColor(), unselectedB);

  // Selecting B's object in the document highlights its row too.
  Select(b, true);
  Poll();
  EXPECT_EQ(rowB.strip->GetBackgroundColor(), palette[kThemeRowSelected]);
  const std::uint64_t signature = Panel().m_pollSignature;
  EXPECT_NE(signature, 0u);
  // The same selection again changes nothing.
  Select(b, true);
  Poll();
  EXPECT_EQ(Panel().m_pollSignature, signature);

  // A disabled track's selected row is dimmed.
  Manager().GetTrackById(Manager().FindClip(clipB)->ownerTrackId)->SetEnabled(false);
  Panel().UpdateRowHighlights();
  EXPECT_EQ(rowB.strip->GetBackgroundColor(), palette[kThemeRowSelectedDisabled]);

  // Nothing selected in the document: the track selection goes, but not
  // while a row marquee runs.
  doc.UnselectAll();
  Panel().m_rowMarqueeActive = true;
  Poll();
  EXPECT_FALSE(Panel().m_selectedTracks.empty());
  Panel().m_rowMarqueeActive = false;
  Select(a, true);
  Poll();
  doc.UnselectAll();
  Poll();
  EXPECT_TRUE(Panel().m_selectedTracks.empty());
  EXPECT_EQ(Panel().m_anchorTrackId, ON_nil_uuid);
  EXPECT_EQ(rowA.strip->GetBackgroundColor(), palette[indexA == 0 ? kThemeFieldBackground : kThemeRowOdd]);
}

TEST_F(TimelineSelectionTest, RenameCommitsOnEnterAndCancelsOnEscape) {
  ON_UUID clip;
  const ON_UUID box = AnimateBox(&clip);
  TimelineTrackRow& row = EnsureRow(clip, L"Box");
  Panel().BeginRenameTrack(clip);
  ASSERT_TRUE(Panel().m_renaming);
  EXPECT_EQ(Panel().m_userPickedTrackId, clip);
  EXPECT_FALSE(row.nameLabel->IsWindowVisible());
  EXPECT_TRUE(Panel().m_renameEdit.IsWindowVisible());
  EXPECT_EQ(Text(Panel().m_renameEdit), L"Box");
  Panel().m_renameEdit.SetWindowText(L"  Wheel  ");
  Panel().EndRenameTrack(false);
  EXPECT_FALSE(Panel().m_renaming);
  EXPECT_TRUE(doc.LookupObject(box)->Attributes().m_name.IsEmpty());
  EXPECT_TRUE(row.nameLabel->IsWindowVisible());

  Panel().BeginRenameTrack(clip);
  Panel().m_renameEdit.SetWindowText(L"  Wheel  ");
  Panel().EndRenameTrack(true);
  EXPECT_EQ(doc.LookupObject(box)->Attributes().m_name, L"Wheel");
  EXPECT_FALSE(Panel().m_renameEdit.IsWindowVisible());

  // A blank text changes no name; the prefix stays on a single object.
  for (const wchar_t* text : {L"   ", L"[Group] Wheels"}) {
    Panel().BeginRenameTrack(clip);
    Panel().m_renameEdit.SetWindowText(text);
    Panel().EndRenameTrack(true);
  }
  EXPECT_EQ(doc.LookupObject(box)->Attributes().m_name, L"[Group] Wheels");
}

TEST_F(TimelineSelectionTest, RenameOfAGroupTrackNamesTheGroup) {
  ON_UUID clip;
  const ON_UUID box = AnimateBox(&clip);
  const int group = doc.m_group_table.AddGroup(L"Parts", {box});
  Manager().GetTrackById(Manager().FindClip(clip)->ownerTrackId)->SetDrivesTopGroup(true);
  EnsureRow(clip, L"Parts");
  struct Row {
    const wchar_t* text;
    const wchar_t* group;
  } rows[] = {{L"[Group] Wheels", L"Wheels"}, {L"[GROUP]   Axles", L"Axles"}, {L"[group]", L"Axles"}, {L"", L"Axles"}};
  for (const Row& r : rows) {
    Panel().BeginRenameTrack(clip);
    Panel().m_renameEdit.SetWindowText(r.text);
    Panel().EndRenameTrack(true);
    EXPECT_EQ(doc.m_group_table[group].Name(), r.group) << r.text;
  }
  EXPECT_TRUE(doc.LookupObject(box)->Attributes().m_name.IsEmpty());
  // The rename box starts from the group's name.
  Panel().BeginRenameTrack(clip);
  EXPECT_EQ(Text(Panel().m_renameEdit), L"Axles");
  Panel().EndRenameTrack(false);
}

// The inspector as the timeline's sync sees it: no page registered, each
// show and close recorded.
struct InspectorSpy final : ForwardingPanels, InspectorPageHost {
  void ShowInspectorInFront(InspectorPages::Id page, const ON_UUID& id) override { shows.push_back({page, id}); }
  CInspectorPageStandIn* Page(InspectorPages::Id) override { return nullptr; }
  void CloseInspector() override {
    if (closeIsAFailure) ADD_FAILURE() << "a page fits the clip";
    ++closes;
  }
  std::vector<std::pair<int, ON_UUID>> shows;
  int closes = 0;
  bool closeIsAFailure = false;
};

TEST_F(TimelineSelectionTest, InspectorSyncOpensPagesOnlyForThePickedTrack) {
  ON_UUID clip;
  const ON_UUID box = AnimateBox(&clip);
  AnimationTrack* path = Manager().GetOrCreateTrack(box, TrackType::GD1Clip);
  ON_UUID gd1Clip;
  ASSERT_TRUE(Manager().CreateClip(gd1Clip, AnimationClip::KeyframeSegment, path->GetTrackId()));
  InspectorSpy spy;
  ScopedService<PanelService> panels(spy);
  ScopedService<InspectorPageHost> pages(spy);
  const std::vector<std::pair<int, ON_UUID>>& shows = spy.shows;

  ASSERT_TRUE(Panel().SelectTrack(gd1Clip, true));  // not picked by the user: nothing opens
  EXPECT_TRUE(shows.empty());
  Panel().SetUserPickedTrack(gd1Clip);
  Panel().SyncInspectorToActiveTrack();
  Panel().SyncInspectorToActiveTrack();  // requested once for this track
  ASSERT_EQ(shows.size(), 1u);
  EXPECT_EQ(shows[0].first, InspectorPages::GD1);
  EXPECT_EQ(shows[0].second, gd1Clip);
  // A plain keyframe track without an open curves page closes the tab.
  ASSERT_TRUE(Panel().SelectTrack(clip, true));
  EXPECT_GE(spy.closes, 1);
}

// Pages the page table opens for every clip they fit, picked or not: the
// relax and gravity pages, asked for through the one show link.
TEST_F(TimelineSelectionTest, InspectorSyncOpensTheGravityPageForEveryActiveGravityClip) {
  const ON_UUID box = AnimateBox();
  AnimationTrack* gravity = Manager().GetOrCreateTrack(box, TrackType::GravitySim);
  ON_UUID gravityClip;
  ASSERT_TRUE(Manager().CreateClip(gravityClip, AnimationClip::KeyframeSegment, gravity->GetTrackId()));
  InspectorSpy spy;
  spy.closeIsAFailure = true;
  ScopedService<PanelService> panels(spy);
  ScopedService<InspectorPageHost> pages(spy);

  ASSERT_TRUE(Panel().SelectTrack(gravityClip, true));  // not picked by the user
  Panel().SyncInspectorToActiveTrack();
  const std::vector<std::pair<int, ON_UUID>> expected = {{InspectorPages::Gravity, gravityClip},
                                                         {InspectorPages::Gravity, gravityClip}};
  EXPECT_EQ(spy.shows, expected);
}

}  // namespace
