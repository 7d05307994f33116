// The timeline's track list follows the manager: rows, names, display order,
// row strips and clip bars, the active track, the view range, and what a
// row's strip or clip bar reports.
#include <algorithm>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/AnimationUndo.h"
#include "common/ProxyLink.h"
#include "rh_app.h"
#include "timeline/TimelineRowRules.h"
#include "timeline_fixture.h"

namespace {

class TimelineTrackListTest : public TimelinePanelTest {
 protected:
  // A point object named name with a track of trackKind holding keys at the
  // given times, and a clip of clipKind showing it.
  ON_UUID AddTrack(const wchar_t* name, int trackKind, std::vector<double> keyTimes,
                   int clipKind = AnimationClip::KeyframeSegment) {
    Manager().GetAllClips();  // tracks made before this point have their clips
    ON_3dmObjectAttributes attributes;
    attributes.m_name = name;
    const ON_UUID object = doc.AddPointObject(ON_3dPoint(0, 0, 0), &attributes)->Id();
    AnimationTrack* track = Manager().GetOrCreateTrack(object, trackKind);
    for (double t : keyTimes) track->AddKeyframe(AnimationKeyframe(t, KeyframeType::Position, ON_3dPoint(t, 0, 0)));
    ON_UUID clipId = ON_nil_uuid;
    EXPECT_TRUE(Manager().CreateClip(clipId, clipKind, track->GetTrackId()));
    Manager().AddClipMember(clipId, object);
    return clipId;
  }
  AnimationTrack* TrackOf(const ON_UUID& clipId) { return Manager().GetTrackById(Manager().FindClip(clipId)->ownerTrackId); }
  std::vector<ON_UUID> RowIds() {
    std::vector<ON_UUID> ids;
    for (const auto& row : Panel().m_rows) ids.push_back(row->trackId);
    return ids;
  }
  const ON_wString& NameOf(const ON_UUID& clipId) { return Panel().m_displayNames.at(clipId); }
  void Refresh() { Panel().RefreshTrackList(); }
};

TEST_F(TimelineTrackListTest, RowsFollowTheManager) {
  const ON_UUID a = AddTrack(L"A", TrackType::Keyframe, {0.0, 1.0});
  Refresh();  // each new object is appended to the display order
  const ON_UUID b = AddTrack(L"B", TrackType::Keyframe, {0.5});
  ON_UUID audio = ON_nil_uuid;
  ASSERT_TRUE(Manager().CreateClip(audio, AnimationClip::AudioSegment, TrackOf(a)->GetTrackId()));
  Refresh();
  EXPECT_EQ(RowIds(), (std::vector<ON_UUID>{a, b}));  // the audio clip never gets a row
  EXPECT_EQ(Panel().m_listItemIds, (std::vector<ON_UUID>{a, b}));
  EXPECT_TRUE(Panel().m_hasActiveTrack);
  EXPECT_EQ(Panel().ActiveTrackId(), a);

  // Added: appended after the others (its object is new to the display order).
  const ON_UUID c = AddTrack(L"C", TrackType::Keyframe, {2.0});
  Refresh();
  EXPECT_EQ(RowIds(), (std::vector<ON_UUID>{a, b, c}));
  const TimelineTrackRow* rowOfB = Panel().FindRowByTrackId(b);
  const int stripOfB = rowOfB->stripId;

  // Kind changed: the row stays, its time widget changes family.
  Manager().FindClip(b)->kind = AnimationClip::RotationSegment;
  Refresh();
  ASSERT_EQ(Panel().FindRowByTrackId(b), rowOfB);
  EXPECT_EQ(rowOfB->kind, 1);
  EXPECT_EQ(rowOfB->stripId, 0);
  EXPECT_GE(rowOfB->clipBarId, 62000);
  EXPECT_EQ(Panel().FindRowByControlId(stripOfB), nullptr);

  // Removed, and the active track with it: the first listed track takes over.
  ASSERT_TRUE(Manager().DeleteClip(a));
  Refresh();
  EXPECT_EQ(RowIds(), (std::vector<ON_UUID>{b, c}));
  EXPECT_EQ(Panel().ActiveTrackId(), b);

  // Renamed: the display name follows the object.
  ON_3dmObjectAttributes renamed = doc.LookupObject(Manager().FindClip(c)->members[0])->Attributes();
  renamed.m_name = L"Crane arm";
  ASSERT_TRUE(doc.ModifyObjectAttributes(CRhinoObjRef(renamed.m_uuid), renamed));
  Refresh();
  EXPECT_EQ(NameOf(c), L"Crane arm");

  // Nothing left: no rows, no active track, the manager's audio track cleared.
  Manager().DeleteClip(b);
  Manager().DeleteClip(c);
  Refresh();
  EXPECT_TRUE(Panel().m_rows.empty());
  EXPECT_FALSE(Panel().m_hasActiveTrack);
  EXPECT_EQ(Panel().ActiveTrackId(), ON_nil_uuid);
}

TEST_F(TimelineTrackListTest, WithoutAManagerThePanelIsEmpty) {
  AddTrack(L"A", TrackType::Keyframe, {0.0, 1.0});
  Refresh();
  ASSERT_FALSE(Panel().m_rows.empty());
  Panel().SetAnimationManager(nullptr);
  EXPECT_TRUE(Panel().m_rows.empty());
  EXPECT_FALSE(Panel().m_hasActiveTrack);
  EXPECT_DOUBLE_EQ(Panel().m_currentTime, 0.0);
  EXPECT_LT(Panel().m_viewStart, Panel().m_viewEnd);
  Panel().SetAnimationManager(&Manager());
  EXPECT_EQ(Panel().m_rows.size(), 1u);
}

TEST_F(TimelineTrackListTest, DisplayNames) {
  // Named and unnamed objects; two objects of one name keep that name each.
  const ON_UUID named = AddTrack(L"  Wheel ", TrackType::Keyframe, {0.0});
  const ON_UUID twin = AddTrack(L"Wheel", TrackType::Keyframe, {0.0});
  const ON_UUID unnamed = AddTrack(L"", TrackType::Keyframe, {0.0});

  // A group-driving track shows its object's top group.
  const ON_UUID grouped = AddTrack(L"Member", TrackType::Keyframe, {0.0});
  const ON_UUID groupedObject = Manager().FindClip(grouped)->members[0];
  const int groupIndex = doc.GroupTable().AddGroup(L"Arm assembly", {groupedObject});
  ASSERT_GE(groupIndex, 0);
  TrackOf(grouped)->SetDrivesTopGroup(true);

  // A curl controller object without its own name.
  const ON_UUID curl = AddTrack(L"curl1", TrackType::Curl, {0.0});
  const ON_UUID curlObject = Manager().FindClip(curl)->members[0];
  ON_3dmObjectAttributes curlAttributes = doc.LookupObject(curlObject)->Attributes();
  curlAttributes.SetUserString(L"Tamsorin.Curl1Controller", L"1");
  ASSERT_TRUE(doc.ModifyObjectAttributes(CRhinoObjRef(curlObject), curlAttributes));

  // Objects deleted: their tracks stay for the undo but show no row and no
  // name, as after a Save and an Open, where the objects are gone.
  const ON_UUID orphan = AddTrack(L"gone", TrackType::Keyframe, {0.0});
  Manager().FindClip(orphan)->name = L"Saved clip name";
  const ON_UUID orphanCurl = AddTrack(L"gone too", TrackType::Curl, {0.0});
  Manager().FindClip(orphanCurl)->name = L"curl track";
  std::vector<const CRhinoObject*> deleted;
  for (const ON_UUID& clip : {orphan, orphanCurl}) {
    deleted.push_back(doc.LookupObject(Manager().FindClip(clip)->members[0]));
    ASSERT_TRUE(doc.DeleteObject(CRhinoObjRef(Manager().FindClip(clip)->members[0])));
  }

  Refresh();
  EXPECT_EQ(NameOf(named), L"Wheel");
  EXPECT_EQ(NameOf(twin), L"Wheel");
  EXPECT_EQ(NameOf(unnamed), L"point");
  EXPECT_EQ(NameOf(grouped), L"Arm assembly");
  EXPECT_EQ(NameOf(curl), L"Curl");
  for (const ON_UUID& clip : {orphan, orphanCurl}) {
    EXPECT_EQ(Panel().FindRowByTrackId(clip), nullptr);
    EXPECT_EQ(Panel().m_displayNames.count(clip), 0u);
    EXPECT_NE(Manager().FindClip(clip), nullptr);
  }

  // The hidden combo numbers its items from 1 in display order, with the role.
  ASSERT_NE(Panel().m_trackCombo.GetSafeHwnd(), nullptr);
  ASSERT_EQ(Panel().m_trackCombo.GetCount(), 5);
  ASSERT_EQ(Panel().m_listItemIds.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    CString text;
    Panel().m_trackCombo.GetLBText(i, text);
    const ON_UUID id = Panel().m_listItemIds[static_cast<std::size_t>(i)];
    EXPECT_EQ(id, RowIds()[static_cast<std::size_t>(i)]);  // combo items and rows share one order
    const std::wstring number = std::to_wstring(i + 1) + L". ";
    EXPECT_EQ(std::wstring(text.GetString()).rfind(number, 0), 0u) << i;
    if (id == named) {
      EXPECT_EQ(std::wstring(text.GetString()), number + L"Wheel (Keyframe)");
    }
    if (id == curl) {
      EXPECT_EQ(std::wstring(text.GetString()), number + L"Curl (Curl)");
    }
  }

  // Brought back (as the undo of the deletion does): the rows show again,
  // named after their objects.
  for (const CRhinoObject* object : deleted) ASSERT_TRUE(doc.UndeleteObject(object));
  Refresh();
  EXPECT_EQ(Panel().m_rows.size(), 7u);
  EXPECT_EQ(NameOf(orphan), L"gone");
  EXPECT_EQ(NameOf(orphanCurl), L"gone too");
}

TEST_F(TimelineTrackListTest, DisplayOrderIsStoredAndReadPerDocument) {
  const ON_UUID a = AddTrack(L"A", TrackType::Keyframe, {0.0});
  const ON_UUID b = AddTrack(L"B", TrackType::Keyframe, {0.0});
  Refresh();
  const ON_UUID objectA = Manager().FindClip(a)->members[0];
  const ON_UUID objectB = Manager().FindClip(b)->members[0];
  ON_wString stored;
  ASSERT_TRUE(doc.GetDocTextString(L"Tamsorin.TrackDisplayOrder", stored));
  EXPECT_EQ(RowIds()[0] == a ? objectA : objectB, Panel().m_displayOrder.at(0));

  // Another document with the opposite stored order: read when it becomes
  // active. It holds the same objects (rows stand for objects the active
  // document holds).
  CRhinoDoc other;
  for (const ON_UUID& object : {objectA, objectB}) {
    ON_3dmObjectAttributes attributes;
    attributes.m_uuid = object;
    other.AddPointObject(ON_3dPoint(0, 0, 0), &attributes);
  }
  const ON_wString reversed = ON_UuidToString(objectB) + L";" + ON_UuidToString(objectA);
  other.SetDocTextString(L"Tamsorin.TrackDisplayOrder", reversed.Array());
  RhinoApp().SetActiveDoc(&other);
  Refresh();
  EXPECT_EQ(RowIds(), (std::vector<ON_UUID>{b, a}));
  EXPECT_EQ(Panel().m_displayOrderDocSerial, other.RuntimeSerialNumber());

  // Back to the first document: its own order again.
  RhinoApp().SetActiveDoc(&doc);
  const ON_wString forward = ON_UuidToString(objectA) + L";" + ON_UuidToString(objectB);
  doc.SetDocTextString(L"Tamsorin.TrackDisplayOrder", forward.Array());
  Refresh();
  EXPECT_EQ(RowIds(), (std::vector<ON_UUID>{a, b}));
}

TEST_F(TimelineTrackListTest, StripsCarryTheKeysOfTheirTrack) {
  const ON_UUID a = AddTrack(L"A", TrackType::Keyframe, {0.0, 1.0});
  Refresh();
  const ON_UUID b = AddTrack(L"B", TrackType::BZ1Position, {0.5, 2.0});
  const ON_UUID c = AddTrack(L"C", TrackType::Keyframe, {1.5});
  TrackOf(c)->SetEnabled(false);
  Refresh();
  ASSERT_EQ(Panel().ActiveTrackId(), a);

  // The active row's keys are on the main strip; its own strip stays empty.
  EXPECT_EQ(Panel().m_keyStrip.KeyTimes(), (std::vector<double>{0.0, 1.0}));
  EXPECT_EQ(Panel().m_mainStripKeyTimes, (std::vector<double>{0.0, 1.0}));
  const TimelineTrackRow* rowA = Panel().FindRowByTrackId(a);
  ASSERT_TRUE(rowA->strip);
  EXPECT_EQ(rowA->strip->GetKeyCount(), 0);

  const TimelineTrackRow* rowB = Panel().FindRowByTrackId(b);
  ASSERT_TRUE(rowB->strip && rowB->strip->GetSafeHwnd());
  EXPECT_EQ(rowB->strip->KeyTimes(), (std::vector<double>{0.5, 2.0}));
  EXPECT_FALSE(rowB->strip->IsDimmed());
  const TimelineTrackRow* rowC = Panel().FindRowByTrackId(c);
  EXPECT_EQ(rowC->strip->KeyTimes(), (std::vector<double>{1.5}));
  EXPECT_TRUE(rowC->strip->IsDimmed());
  EXPECT_EQ(Panel().m_managerKeyTimes, (std::vector<double>{0.0, 0.5, 1.0, 1.5, 2.0}));

  // A new active track moves its keys to the main strip.
  Panel().MakeRowActive(b);
  EXPECT_EQ(Panel().m_keyStrip.KeyTimes(), (std::vector<double>{0.5, 2.0}));
  EXPECT_EQ(rowA->strip->KeyTimes(), (std::vector<double>{0.0, 1.0}));
  EXPECT_EQ(rowB->strip->GetKeyCount(), 0);
}

TEST_F(TimelineTrackListTest, RowStripsUseTheManagersFrameGrid) {
  Manager().SetFrameRate(60.0);
  AddTrack(L"A", TrackType::Keyframe, {0.0});
  Refresh();
  const ON_UUID b = AddTrack(L"B", TrackType::Keyframe, {0.5, 31 / 60.0});
  Refresh();
  const TimelineTrackRow* rowB = Panel().FindRowByTrackId(b);
  ASSERT_NE(Panel().ActiveTrackId(), b);
  EXPECT_EQ(rowB->strip->KeyTimes(), (std::vector<double>{0.5, 31 / 60.0}));
}

TEST_F(TimelineTrackListTest, ClipBarsShowRotationSpans) {
  AddTrack(L"A", TrackType::Keyframe, {0.0});
  Refresh();
  const ON_UUID spin = AddTrack(L"Spin", TrackType::XZ1Clip, {}, AnimationClip::RotationSegment);
  TrackOf(spin)->SetRotationClips({{1.0, 2.5}, {3.0, 3.0}}, 360.0);
  Refresh();
  const TimelineTrackRow* row = Panel().FindRowByTrackId(spin);
  ASSERT_TRUE(row && row->clipBar && row->clipBar->GetSafeHwnd());
  ASSERT_EQ(row->clipBar->GetClipCount(), 1);  // the empty span is not shown
  const CAnimationClipControl::ClipInfo& clip = row->clipBar->Clips()[0];
  EXPECT_EQ(std::wstring(clip.name.GetString()), L"Rotation");
  EXPECT_DOUBLE_EQ(clip.start, 1.0);
  EXPECT_DOUBLE_EQ(clip.length, 1.5);
  EXPECT_EQ(clip.colour, timeline::kOffsetKeyColour);

  // Active: the spans move to the main clip bar.
  Panel().MakeRowActive(spin);
  EXPECT_EQ(Panel().m_clipBar.GetClipCount(), 1);
  EXPECT_EQ(row->clipBar->GetClipCount(), 0);
}

TEST_F(TimelineTrackListTest, ViewFollowsTheAnimationRange) {
  Manager().SetEndTime(100.0);
  Panel().m_viewStart = 10.0;
  Panel().m_viewEnd = 15.0;
  Refresh();
  EXPECT_DOUBLE_EQ(Panel().m_viewStart, 0.0);
  EXPECT_DOUBLE_EQ(Panel().m_viewEnd, 100.0);
  EXPECT_DOUBLE_EQ(Panel().m_keyStrip.ViewEnd(), 100.0);
  EXPECT_DOUBLE_EQ(Panel().m_clipBar.ViewEnd(), 100.0);
  Panel().m_viewStart = 10.0;
  Panel().m_viewEnd = 20.0;
  Refresh();
  EXPECT_DOUBLE_EQ(Panel().m_viewStart, 10.0);
  EXPECT_DOUBLE_EQ(Panel().m_viewEnd, 20.0);
}

// ---- row commands ----

TEST_F(TimelineTrackListTest, DraggedKeysOfARowStripRetimeTheTrack) {
  AddTrack(L"A", TrackType::Keyframe, {0.0});
  Refresh();
  const ON_UUID b = AddTrack(L"B", TrackType::Keyframe, {10 / 30.0, 20 / 30.0});
  Refresh();
  TimelineTrackRow* row = Panel().FindRowByTrackId(b);
  ASSERT_TRUE(row && row->strip && row->strip->GetSafeHwnd());
  const int undoBefore = doc.UndoRecordCount();

  row->strip->SetKeys({12 / 30.0, 19 / 30.0});  // frames 10 and 20 dragged to 12 and 19
  Panel().SendMessage(WM_COMMAND, MAKEWPARAM(row->stripId, 0), 0);

  std::vector<double> times;
  for (const AnimationKeyframe& key : TrackOf(b)->Keyframes()) times.push_back(key.GetTime());
  EXPECT_EQ(timeline::DistinctFrames(times, 30.0), (std::vector<std::int64_t>{12, 19}));
  EXPECT_EQ(doc.UndoRecordCount(), undoBefore + 1);
  EXPECT_EQ(Panel().ActiveTrackId(), b);  // the row became active
  EXPECT_EQ(Panel().m_anchorTrackId, b);
  EXPECT_TRUE(doc.IsModified());

  // A command from an id no row owns does nothing.
  Panel().SendMessage(WM_COMMAND, MAKEWPARAM(60999, 0), 0);
  EXPECT_EQ(Panel().ActiveTrackId(), b);
}

TEST_F(TimelineTrackListTest, DeletingTheLastKeysOfARowRemovesItsClip) {
  const ON_UUID a = AddTrack(L"A", TrackType::Keyframe, {0.0});
  Refresh();
  const ON_UUID b = AddTrack(L"B", TrackType::Keyframe, {1.0});
  Refresh();
  TimelineTrackRow* row = Panel().FindRowByTrackId(b);
  ASSERT_TRUE(row && row->strip);
  row->strip->ClearKeys();
  Panel().SendMessage(WM_COMMAND, MAKEWPARAM(row->stripId, 0), 0);
  EXPECT_EQ(Manager().FindClip(b), nullptr);
  EXPECT_EQ(RowIds(), (std::vector<ON_UUID>{a}));
}

TEST_F(TimelineTrackListTest, AScrubOnAnInactiveRowMovesThePlayhead) {
  Manager().SetEndTime(10.0);
  AddTrack(L"A", TrackType::Keyframe, {0.0});
  Refresh();
  const ON_UUID b = AddTrack(L"B", TrackType::Keyframe, {1.0});
  Refresh();
  TimelineTrackRow* row = Panel().FindRowByTrackId(b);
  ASSERT_TRUE(row && row->strip);
  row->strip->RequestScrub(2.5);
  Panel().SendMessage(WM_COMMAND, MAKEWPARAM(row->stripId, 0), 0);
  EXPECT_EQ(Panel().ActiveTrackId(), b);
  EXPECT_DOUBLE_EQ(Panel().m_currentTime, 2.5);
  EXPECT_DOUBLE_EQ(Manager().GetCurrentTime(), 2.5);
  EXPECT_DOUBLE_EQ(Panel().m_keyStrip.GetCurrentTime(), 2.5);
  EXPECT_DOUBLE_EQ(Panel().m_clipBar.GetCurrentTime(), 2.5);
  EXPECT_EQ(Manager().GetAllClips().size(), 2u);  // a scrub edits nothing
}

TEST_F(TimelineTrackListTest, AClipBarEditOfAnXZ1RowWritesItsSpans) {
  AddTrack(L"A", TrackType::Keyframe, {0.0});
  Refresh();
  const ON_UUID spin = AddTrack(L"Spin", TrackType::XZ1Clip, {}, AnimationClip::RotationSegment);
  TrackOf(spin)->SetRotationClips({{1.0, 2.0}}, 360.0);
  Refresh();
  TimelineTrackRow* row = Panel().FindRowByTrackId(spin);
  ASSERT_TRUE(row && row->clipBar && row->clipBar->GetSafeHwnd());
  row->clipBar->ClearClips();
  row->clipBar->AddClip(L"Rotation", 1.5, 2.0);
  Panel().SendMessage(WM_COMMAND, MAKEWPARAM(row->clipBarId, 0), 0);
  ASSERT_EQ(TrackOf(spin)->RotationClips().size(), 1u);
  EXPECT_DOUBLE_EQ(TrackOf(spin)->RotationClips()[0].start, 1.5);
  EXPECT_DOUBLE_EQ(TrackOf(spin)->RotationClips()[0].end, 3.5);
  EXPECT_EQ(Panel().ActiveTrackId(), spin);
}

TEST_F(TimelineTrackListTest, SelectingATrackSelectsItsObjectsWithoutUndo) {
  const ON_UUID grouped = AddTrack(L"Lead", TrackType::Keyframe, {0.0});
  const ON_UUID lead = Manager().FindClip(grouped)->members[0];
  const ON_UUID mate = doc.AddPointObject(ON_3dPoint(1, 0, 0))->Id();
  ON_3dmObjectAttributes proxyAttributes;
  proxyAttributes.m_name = L"Lead_Proxy";
  proxyAttributes.SetUserString(kProxySourceIdKey, ON_UuidToString(lead).Array());
  const ON_UUID proxy = doc.AddPointObject(ON_3dPoint(2, 0, 0), &proxyAttributes)->Id();
  const ON_UUID outsider = doc.AddPointObject(ON_3dPoint(3, 0, 0))->Id();
  doc.GroupTable().AddGroup(L"G", {lead, mate, proxy});
  TrackOf(grouped)->SetDrivesTopGroup(true);
  doc.LookupObject(outsider)->Select(true);
  const int undoBefore = doc.UndoRecordCount();

  Panel().SelectTrackObjects({grouped});
  EXPECT_TRUE(doc.LookupObject(lead)->IsSelected());
  EXPECT_TRUE(doc.LookupObject(mate)->IsSelected());
  EXPECT_FALSE(doc.LookupObject(proxy)->IsSelected());
  EXPECT_FALSE(doc.LookupObject(outsider)->IsSelected());
  EXPECT_EQ(doc.UndoRecordCount(), undoBefore);
}

}  // namespace
