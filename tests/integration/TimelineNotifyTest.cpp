// What the main keyframe strip, the main clip bar, the hidden track list, the
// row check boxes, the rename box and the link badges report, carried into
// the manager: key moves and deletions as one "Edit keyframes" step, clip
// edits and the relax bake they start again as one step, audio trims,
// enabling tracks, list selection, renames and links.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "keyframe_commands/KCommand.h"
#include "rh_app.h"
#include "simulation/BakeRates.h"
#include "simulation/RelaxMesh.h"
#include "simulation/SimulationParams.h"
#include "simulation/SimulationTracks.h"
#include "timeline/TimelineTrackLookup.h"
#include "timeline_keyed_fixture.h"

namespace {

// Plays the user's part on the timeline panel's controls and checks what reaches the manager and
// the document. A test builds keyed objects, puts a control into the state a drag, click or edit
// would leave it in, then sends the panel the matching notification or calls its handler. The
// panel compares that state with the manager's tracks and applies the difference. The checks read
// key frames, clip records, undo records, the modified flag and printed text. The track has to be
// made active before the strip or the clip bar is changed, since both edit the active track.
class TimelineNotifyTest : public TimelineKeyedTest {
 protected:
  // Input state is reached through a free function, not through the fixture, so it is reset here
  // to keep one test's input from carrying over into the next.
  void TearDown() override {
    vorlane::win::ResetInputState();
    TimelineKeyedTest::TearDown();
  }
  // A keyed box, in a panel wide enough for its strips.
  ON_UUID AnimatedBox(const std::vector<int>& frames, double y = 0.0) {
    const ON_UUID id = TimelineKeyedTest::AnimatedBox(frames, y);
    Panel().MoveWindow(0, 0, 900, 400, TRUE);
    Panel().RefreshAndLayout();
    return id;
  }
  // Makes the object's track the active one: its keys are on the main strip.
  void Activate(const ON_UUID& objectId) {
    // A failed ASSERT in a helper leaves only the helper; the test goes on, with its failure
    // already recorded.
    ASSERT_TRUE(Panel().SelectTrack(ClipOf(objectId), true));
    Panel().RefreshTrackList();
  }
  // The main strip shows these frames, as after a drag or a delete on it, and tells the panel.
  void StripShows(const std::vector<double>& frames) {
    // The strip works in seconds, so frame 14 is sent as 14 / 30 = 0.467 s. SetKeys changes only
    // what the strip shows; the command with id 3072 makes the panel compare it with the track.
    // SendMessage returns after the panel has handled it, so callers can check the result at once.
    std::vector<double> times;
    for (double f : frames) times.push_back(f / 30.0);
    Panel().m_keyStrip.SetKeys(times);
    Panel().SendMessage(WM_COMMAND, MAKEWPARAM(3072, 0), 0);
  }
  double MinX(const ON_UUID& id) { return doc.LookupObject(id)->Geometry()->BoundingBox().m_min.x; }
  TimelineTrackRow* RowOf(const ON_UUID& clipId) { return Panel().FindRowByTrackId(clipId); }
};

// ---- the main keyframe strip ----

TEST_F(TimelineNotifyTest, OneKeyDraggedOnTheStripIsOneEditKeyframesStep) {
  const ON_UUID box = AnimatedBox({0, 10, 30});
  Activate(box);
  const std::wstring before = Dump(box);
  // The count is taken after the setup, which may add records of its own; records + 1 then means
  // the whole drag made a single step.
  const int records = doc.UndoRecordCount();
  StripShows({0, 14, 30});
  EXPECT_EQ(Frames(box), (std::vector<long long>{0, 14, 30}));
  EXPECT_EQ(doc.UndoRecordCount(), records + 1);
  EXPECT_EQ(doc.NextUndoRecordDescription(), ON_wString(L"Edit keyframes"));
  EXPECT_TRUE(doc.IsModified());
  Undo();
  EXPECT_EQ(Dump(box), before);
}

TEST_F(TimelineNotifyTest, KeysMovedTogetherPairWithTheNearestFreeFrame) {
  struct Case {
    std::vector<int> keys;
    std::vector<double> shown;
    std::vector<long long> want;
  };
  // In the first row 13 is 3 frames from 10 but 7 from 20, and 23 is 3 from 20, so the pairs are
  // clear. In the second, 10 goes to 11 while a key still stands there; a move that overwrote it
  // would leave three keys instead of four.
  const Case cases[] = {
      {{0, 10, 20, 30}, {0, 13, 23, 30}, {0, 13, 23, 30}},  // 10 -> 13, 20 -> 23
      {{0, 10, 11, 30}, {0, 11, 12, 30}, {0, 11, 12, 30}},  // one step right: no key lost on the way
      {{0, 10, 20}, {0, 9, 21}, {0, 9, 21}},                // apart: each to its own nearest
  };
  double y = 0.0;
  for (const Case& c : cases) {
    // The boxes stay in the document, so each case gets its own at y = 3, 6 and 9, with its own
    // track to compare.
    const ON_UUID box = AnimatedBox(c.keys, y += 3.0);
    Activate(box);
    StripShows(c.shown);
    EXPECT_EQ(Frames(box), c.want);
  }
}

TEST_F(TimelineNotifyTest, AKeyDraggedPastTheEndExtendsTheAnimationAndTheTrack) {
  const ON_UUID box = AnimatedBox({0, 10});
  Activate(box);
  // An end of 4 s is frame 120 at 30 fps. Frame 150 is 150 / 30 = 5 s, so both the animation's end
  // and the track's duration have to grow.
  Manager().SetEndTime(4.0);
  StripShows({0, 150});
  EXPECT_EQ(Frames(box), (std::vector<long long>{0, 150}));
  EXPECT_DOUBLE_EQ(Manager().GetEndTime(), 5.0);
  EXPECT_GE(TrackOf(box)->GetDuration(), 5.0);
}

TEST_F(TimelineNotifyTest, DeletingTheLastKeysDeletesTheRowAndUndoBringsItBack) {
  const ON_UUID box = AnimatedBox({0, 10});
  Activate(box);
  const ON_UUID clip = ClipOf(box);
  const std::wstring before = Dump(box);
  // An empty strip means every key was deleted. A track without keys keeps neither its clip nor
  // its row.
  StripShows({});
  EXPECT_TRUE(Frames(box).empty());
  EXPECT_EQ(Manager().FindClip(clip), nullptr);
  EXPECT_EQ(RowOf(clip), nullptr);
  // Another track may have become active, or none; what must not happen is that the panel still
  // counts the deleted clip as active.
  EXPECT_FALSE(Panel().m_hasActiveTrack && Panel().m_activeTrackId == clip);
  Undo();
  EXPECT_EQ(Dump(box), before);
}

TEST_F(TimelineNotifyTest, AStripShowingKeysTheTrackLacksIsResetWithoutAStep) {
  const ON_UUID box = AnimatedBox({0, 10});
  Activate(box);
  const int records = doc.UndoRecordCount();
  // Three keys shown against two in the track can be neither a move nor a deletion, so the track
  // wins: the strip goes back to two keys and no undo record is made.
  StripShows({0, 10, 20});
  EXPECT_EQ(Frames(box), (std::vector<long long>{0, 10}));
  EXPECT_EQ(Panel().m_keyStrip.GetKeyCount(), 2);
  EXPECT_EQ(doc.UndoRecordCount(), records);
}

TEST_F(TimelineNotifyTest, StripScrubSeeksAndMakesTheTrackTheUsersPick) {
  const ON_UUID box = AnimatedBox({0, 10, 30});
  Activate(box);
  // Pick and anchor are cleared first, so the values checked below can come only from the scrub.
  Panel().SetUserPickedTrack(ON_nil_uuid);
  Panel().m_anchorTrackId = ON_nil_uuid;
  // A scrub is reported with the same command id as a key edit; the panel finds the requested time
  // on the strip. Frame 10 is where the box's smallest x is 1.
  Panel().m_keyStrip.RequestScrub(10.0 / 30.0);
  Panel().SendMessage(WM_COMMAND, MAKEWPARAM(3072, 0), 0);
  EXPECT_NEAR(Manager().GetCurrentTime(), 10.0 / 30.0, 1e-9);
  EXPECT_NEAR(MinX(box), 1.0, 1e-6);
  EXPECT_EQ(Panel().m_userPickedTrackId, ClipOf(box));
  EXPECT_EQ(Panel().m_anchorTrackId, ClipOf(box));
  // Past the end: clamped into the range.
  Panel().m_keyStrip.RequestScrub(100.0);
  Panel().SendMessage(WM_COMMAND, MAKEWPARAM(3072, 0), 0);
  EXPECT_DOUBLE_EQ(Manager().GetCurrentTime(), Manager().GetEndTime());
}

// ---- the main clip bar ----

TEST_F(TimelineNotifyTest, AudioLeftEdgeTrimMovesTheInPointAndAWholeMoveKeepsIt) {
  const ON_UUID box = AnimatedBox({0, 10});
  ON_UUID audio = ON_nil_uuid;
  ASSERT_TRUE(Manager().CreateClip(audio, AnimationClip::AudioSegment, TrackOf(box)->GetTrackId()));
  AnimationClip* record = Manager().FindClip(audio);
  ASSERT_NE(record, nullptr);
  // The source range 0.25 to 2.25 is as long as the clip, 2 s; the cases below keep the two
  // lengths equal.
  record->timelineStart = 1.0;
  record->length = 2.0;
  record->sourceIn = 0.25;
  record->sourceOut = 2.25;

  struct Case {
    double start, length;
    double wantIn, wantOut;
  };
  // The cases run on one record, each starting from the last one's result. First, start goes from
  // 1.0 to 1.5 and the end stays at 3.0, so the in point becomes 0.25 + 0.5 = 0.75. Next the
  // length is unchanged, which marks a whole move. Last, the start is unchanged and the out point
  // becomes 0.75 + 1.0 = 1.75.
  const Case cases[] = {
      {1.5, 1.5, 0.75, 2.25},  // left edge 0.5 s later, end kept: in point 0.5 s later
      {2.5, 1.5, 0.75, 2.25},  // whole move: in point kept
      {2.5, 1.0, 0.75, 1.75},  // right edge: in point kept, out point follows
  };
  for (const Case& c : cases) {
    // The audio clip is made active through the fields directly, and again for each case, so the
    // bar's single clip is taken as this record.
    Panel().m_activeTrackId = audio;
    Panel().m_hasActiveTrack = true;
    Panel().m_clipBar.ClearClips();
    Panel().m_clipBar.AddClip(CString(L"Audio"), c.start, c.length);
    Panel().SendMessage(WM_COMMAND, MAKEWPARAM(3071, 0), 0);
    // Looked up again after the edit, so the checks don't rest on a pointer taken before it.
    record = Manager().FindClip(audio);
    ASSERT_NE(record, nullptr);
    EXPECT_DOUBLE_EQ(record->timelineStart, c.start);
    EXPECT_DOUBLE_EQ(record->length, c.length);
    EXPECT_NEAR(record->sourceIn, c.wantIn, 1e-12);
    EXPECT_NEAR(record->sourceOut, c.wantOut, 1e-12);
  }
  EXPECT_TRUE(doc.IsModified());
}

TEST_F(TimelineNotifyTest, StretchingARelaxClipBakesItAgainAsOneUndoStep) {
  ON_Mesh mesh;
  // A 3 by 3 grid of vertices, numbered j * 3 + i, with the middle one raised to 1 so that
  // relaxing has something to flatten.
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) mesh.m_V.push_back(ON_3dPoint(i, j, j == 1 && i == 1 ? 1.0 : 0.0));
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i) {
      ON_MeshFace f;
      // Corners go round the quad: for i = 1, j = 1 they are 4, 5, 8, 7. Swapping the last two
      // would cross its edges.
      f.vi[0] = j * 3 + i;
      f.vi[1] = j * 3 + i + 1;
      f.vi[2] = j * 3 + i + 4;
      f.vi[3] = j * 3 + i + 3;
      mesh.m_F.push_back(f);
    }
  const ON_UUID object = doc.AddMeshObject(mesh)->Id();
  AnimationTrack* track = Manager().GetOrCreateTrack(object, TrackType::Keyframe);
  ASSERT_NE(track, nullptr);
  // The bake is handed the track but no mesh, so the rest shape is stored on the track first.
  track->SetMeshSnapshot(mesh);
  ASSERT_TRUE(BakeRelaxAnimation(*track, 0.5, 30.0, RelaxParams()));
  ON_UUID clip = ON_nil_uuid;
  ASSERT_TRUE(Manager().CreateClip(clip, AnimationClip::RotationSegment, track->GetTrackId()));
  Manager().FindClip(clip)->members = {object};
  Manager().SetFrameRate(24.0);  // the relax bake runs at the document's rate, no fewer than 24
  Panel().MoveWindow(0, 0, 900, 400, TRUE);
  Panel().RefreshAndLayout();
  ASSERT_TRUE(Panel().SelectTrack(clip, true));
  Panel().RefreshTrackList();
  ASSERT_EQ(Panel().m_clipBar.GetClipCount(), 1);
  // Counts only Custom keys that carry vertex offsets, so a Custom key without them doesn't
  // disturb the number. The track is fetched anew on each call, as the bake and the undo change
  // its keys.
  auto offsetKeys = [&] {
    int n = 0;
    for (const AnimationKeyframe& key : Manager().GetTrack(object, TrackType::Keyframe)->Keyframes())
      n += key.GetKeyType() == KeyframeType::Custom && key.HasVertexOffsets();
    return n;
  };
  // 31 keys at 30 per second span 1 s, with the keys at both ends counted.
  EXPECT_EQ(offsetKeys(), 31);
  const std::wstring before = Dump(object);
  const int records = doc.UndoRecordCount();

  Panel().m_clipBar.ClearClips();
  // The bar now shows the clip from 0.5 to 3.5 s: same start, three times the length.
  Panel().m_clipBar.AddClip(CString(L"Relax"), 0.5, 3.0);
  Panel().SendMessage(WM_COMMAND, MAKEWPARAM(3071, 0), 0);
  // The new bake follows the document's rate, not the 30 fps of the first one: at 24 fps that is 3
  // * 24 + 1 = 73 keys.
  EXPECT_EQ(offsetKeys(), static_cast<int>(3.0 * MotionBakeRate(24.0)) + 1);  // 3 s, and one more
  const AnimationTrack* baked = Manager().GetTrack(object, TrackType::Keyframe);
  ASSERT_EQ(baked->RotationClips().size(), 1u);
  EXPECT_DOUBLE_EQ(baked->RotationClips()[0].end, 3.5);
  RelaxParams p;
  // The stored parameters must follow the clip's new length, or a later bake from them would fall
  // back to the old duration.
  ASSERT_TRUE(ReadRelaxParams(*baked, p));
  EXPECT_DOUBLE_EQ(p.duration, 3.0);
  EXPECT_EQ(doc.UndoRecordCount(), records + 1);
  EXPECT_EQ(Panel().m_userPickedTrackId, clip);

  Undo();
  EXPECT_EQ(Dump(object), before);
  EXPECT_EQ(offsetKeys(), 31);
}

TEST_F(TimelineNotifyTest, AMovedGravityClipIsBakedAgainAtTheGravityRate) {
  const ON_UUID object = doc.AddPointObject(ON_3dPoint(0, 0, 5))->Id();
  AnimationTrack* track = Manager().GetOrCreateTrack(object, TrackType::GravitySim);
  ASSERT_NE(track, nullptr);
  // The track is put together by hand, with no bake: one key carrying the simulation's parameters
  // and a clip from 0 to 2 s. Any further position keys found later come from the panel's own
  // bake.
  AnimationKeyframe key(0.0, KeyframeType::Position, ON_3dPoint(0, 0, 0));
  key.SetChannelValues(BuildGravitySimChannels(GravitySimParams()));
  track->SetKeyframes({key});
  track->SetRotationClips({RotationClip{0.0, 2.0}}, 0.0);
  ON_UUID clip = ON_nil_uuid;
  ASSERT_TRUE(Manager().CreateClip(clip, AnimationClip::RotationSegment, track->GetTrackId()));
  Manager().FindClip(clip)->members = {object};
  Manager().SetFrameRate(24.0);
  Panel().MoveWindow(0, 0, 900, 400, TRUE);
  Panel().RefreshAndLayout();
  ASSERT_TRUE(Panel().SelectTrack(clip, true));
  Panel().RefreshTrackList();
  ASSERT_EQ(Panel().m_clipBar.GetClipCount(), 1);
  // Taking the history also empties it. It isn't taken again until the end of the test, so the
  // last check covers the moved clip's bake as well.
  RhinoApp().TakeCommandLineHistory();

  Panel().m_clipBar.ClearClips();
  Panel().m_clipBar.AddClip(CString(L"Gravity"), 1.0, 2.0);
  Panel().SendMessage(WM_COMMAND, MAKEWPARAM(3071, 0), 0);
  const AnimationTrack* moved = Manager().GetTrack(object, TrackType::GravitySim);
  ASSERT_NE(moved, nullptr);
  ASSERT_EQ(moved->RotationClips().size(), 1u);
  EXPECT_DOUBLE_EQ(moved->RotationClips()[0].start, 1.0);
  EXPECT_DOUBLE_EQ(moved->RotationClips()[0].end, 3.0);
  // Keys on the 30 fps grid from the clip's new start, whatever the document's rate.
  int positions = 0;
  // The running count doubles as the key's index, so this also checks order and gaps: at 30 fps
  // key 0 is at 1.0 s and key 60 at 3.0 s, 61 keys in all.
  for (const AnimationKeyframe& key : moved->Keyframes()) {
    if (key.GetKeyType() != KeyframeType::Position) continue;
    EXPECT_NEAR(key.GetTime(), 1.0 + positions / GravityBakeRate(), 1e-9);
    ++positions;
  }
  EXPECT_EQ(positions, static_cast<int>(2.0 * GravityBakeRate()) + 1);
  GravitySimParams read;
  double start = 0.0;
  ASSERT_TRUE(ReadGravitySimParams(*moved, read, start));
  EXPECT_DOUBLE_EQ(start, 1.0);

  // Released where it was: nothing to apply, nothing baked, nothing printed.
  Panel().m_clipBar.ClearClips();
  Panel().m_clipBar.AddClip(CString(L"Gravity"), 1.0, 2.0);
  const int records = doc.UndoRecordCount();
  Panel().SendMessage(WM_COMMAND, MAKEWPARAM(3071, 0), 0);
  EXPECT_EQ(RhinoApp().TakeCommandLineHistory(), std::wstring());
  EXPECT_EQ(doc.UndoRecordCount(), records);
}

TEST_F(TimelineNotifyTest, GravityCollidersAreReadFromTheObjectsUserString) {
  const ON_UUID box = AnimatedBox({0, 10});
  const ON_UUID a = ON_UuidFromString(L"11111111-2222-3333-4444-555555555555");
  const ON_UUID b = ON_UuidFromString(L"66666666-7777-8888-9999-AAAAAAAAAAAA");
  ON_3dmObjectAttributes attributes = doc.LookupObject(box)->Attributes();
  // The list mixes semicolon, comma, tab and space as separators, names one id twice and ends with
  // the nil id. The reader keeps each id once, in order of first appearance, and drops nil. The
  // joined string is a temporary that lives until this call ends, so the pointer from Array()
  // stays valid for it.
  attributes.SetUserString(L"Tamsorin.GravitySim.KinematicIds",
                           (ON_UuidToString(a) + L"; " + ON_UuidToString(b) + L",\t" + ON_UuidToString(a) +
                            L" 00000000-0000-0000-0000-000000000000")
                               .Array());
  ASSERT_TRUE(doc.ModifyObjectAttributes(CRhinoObjRef(doc.LookupObject(box)), attributes, true));
  EXPECT_EQ(ReadGravitySimKinematicIds(*TrackOf(box)), (std::vector<ON_UUID>{a, b}));
  // A track with a nil object id has no object to read a user string from; the result is an empty
  // list.
  AnimationTrack loose(ON_nil_uuid, 3);
  EXPECT_TRUE(ReadGravitySimKinematicIds(loose).empty());
}

// ---- the track list and the row controls ----

TEST_F(TimelineNotifyTest, ListSelectionOfTheSameItemKeepsKeySelectionsAnotherItemTakesOver) {
  const ON_UUID a = AnimatedBox({0, 10});
  const ON_UUID b = AnimatedBox({0, 20}, 3.0);
  Activate(a);
  Panel().m_keyStrip.SetSelectedKeys({1});
  doc.UnselectAll();
  auto indexOf = [&](const ON_UUID& clip) {
    for (size_t i = 0; i < Panel().m_listItemIds.size(); ++i)
      if (Panel().m_listItemIds[i] == clip) return static_cast<int>(i);
    return -1;
  };
  const int ia = indexOf(ClipOf(a)), ib = indexOf(ClipOf(b));
  ASSERT_GE(ia, 0);
  ASSERT_GE(ib, 0);
  Panel().SetUserPickedTrack(ON_nil_uuid);
  // A list control reports only real state changes, so the item is unselected first; setting the
  // state it already had would send nothing.
  Panel().m_trackList.SetItemState(ia, 0, LVIS_SELECTED);
  Panel().m_trackList.SetItemState(ia, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(Panel().m_keyStrip.GetSelectedCount(), 1);
  EXPECT_TRUE(doc.SelectedObjects().empty());
  // Selecting the item that is already active isn't taken as a new pick, and it doesn't select the
  // object in the document either.
  EXPECT_EQ(Panel().m_userPickedTrackId, ON_nil_uuid);

  Panel().m_trackList.SetItemState(ib, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(Panel().m_activeTrackId, ClipOf(b));
  EXPECT_EQ(Panel().m_userPickedTrackId, ClipOf(b));
  // A different item takes over fully: the key selected on the first track is dropped and the
  // second track's object becomes the selection.
  EXPECT_EQ(Panel().CountSelectedKeys(), 0);
  ASSERT_EQ(doc.SelectedObjects().size(), 1u);
  EXPECT_EQ(doc.SelectedObjects()[0]->Id(), b);
}

TEST_F(TimelineNotifyTest, UncheckingARowDisablesItsTrackAtOnceAndCheckingEnablesIt) {
  const ON_UUID box = AnimatedBox({0, 10});
  Manager().Seek(10.0 / 30.0);
  ASSERT_NEAR(MinX(box), 1.0, 1e-6);
  TimelineTrackRow* row = RowOf(ClipOf(box));
  ASSERT_NE(row, nullptr);
  ASSERT_NE(row->checkBox, nullptr);
  doc.SetModifiedFlag(false);
  const int records = doc.UndoRecordCount();

  row->checkBox->SetCheck(BST_UNCHECKED);
  // SetCheck alone sends no notification, so the click is sent by hand, with the box's id and
  // window as a real button would send them.
  Panel().SendMessage(WM_COMMAND, MAKEWPARAM(row->checkId, BN_CLICKED), reinterpret_cast<LPARAM>(row->checkBox->m_hWnd));
  EXPECT_FALSE(TrackOf(box)->IsEnabled());
  EXPECT_NEAR(MinX(box), 0.0, 1e-6);  // the pass ran: the object is back at rest
  EXPECT_TRUE(doc.IsModified());
  // Enabling and disabling marks the document modified but adds no undo record.
  EXPECT_EQ(doc.UndoRecordCount(), records);

  // The hidden list's check box does the same.
  row = RowOf(ClipOf(box));
  ASSERT_NE(row, nullptr);
  // Here SetCheck is enough, as the list reports the change itself. The track is already disabled
  // from the row, so only the TRUE call changes it; were the clip missing from the list, the check
  // after the loop would fail.
  for (size_t i = 0; i < Panel().m_listItemIds.size(); ++i)
    if (Panel().m_listItemIds[i] == ClipOf(box)) {
      Panel().m_trackList.SetCheck(static_cast<int>(i), FALSE);
      EXPECT_FALSE(TrackOf(box)->IsEnabled());
      Panel().m_trackList.SetCheck(static_cast<int>(i), TRUE);
    }
  EXPECT_TRUE(TrackOf(box)->IsEnabled());
  EXPECT_NEAR(MinX(box), 1.0, 1e-6);

  // Checking an enabled track changes no flag and leaves the document unmodified.
  doc.SetModifiedFlag(false);
  row->checkBox->SetCheck(BST_CHECKED);
  Panel().SendMessage(WM_COMMAND, MAKEWPARAM(row->checkId, BN_CLICKED), reinterpret_cast<LPARAM>(row->checkBox->m_hWnd));
  EXPECT_FALSE(doc.IsModified());
}

TEST_F(TimelineNotifyTest, RenameBoxLosingTheFocusCommitsTheName) {
  const ON_UUID box = AnimatedBox({0, 10});
  Panel().BeginRenameTrack(ClipOf(box));
  ASSERT_TRUE(Panel().m_renaming);
  Panel().m_renameEdit.SetWindowText(L"  Wheel  ");
  // Moving the focus to another control is what commits the text. The surrounding spaces are
  // trimmed, and the name lands on the object's attributes.
  Panel().m_keyStrip.SetFocus();
  EXPECT_FALSE(Panel().m_renaming);
  EXPECT_EQ(doc.LookupObject(box)->Attributes().m_name, ON_wString(L"Wheel"));
}

TEST_F(TimelineNotifyTest, RowClickMakesTheTrackTheUsersPick) {
  const ON_UUID box = AnimatedBox({0, 10});
  TimelineTrackRow* row = RowOf(ClipOf(box));
  ASSERT_NE(row, nullptr);
  Panel().SetUserPickedTrack(ON_nil_uuid);
  Panel().SelectTrackRow(row->nameId, false);
  EXPECT_EQ(Panel().m_userPickedTrackId, ClipOf(box));
}

// ---- link badges ----

class TimelineNotifyLinkTest : public TimelineNotifyTest {
 protected:
  void SetUp() override {
    TimelineNotifyTest::SetUp();
    // A fatal failure in the base SetUp returns only from there, so it has to be tested before the
    // panel and manager are used.
    if (HasFatalFailure()) return;
    for (int i = 0; i < 4; ++i) {
      const ON_UUID id = doc.AddPointObject(ON_3dPoint(i, 0, 0))->Id();
      // The command runs once per point, not once for all four, so each point gets a clip of its
      // own.
      ASSERT_EQ(vorlane::commands::RunK(doc, Manager(), {vorlane::commands::KPick{doc.LookupObject(id), false}}).result,
                CRhinoCommand::success);
    }
    clips = Manager().GetAllClips();
    ASSERT_EQ(clips.size(), 4u);
    Panel().MoveWindow(0, 0, 900, 400, TRUE);
    Panel().RefreshAndLayout();
    // Drops what the four runs printed, so that Badge returns only the text of its own click.
    RhinoApp().TakeCommandLineHistory();
  }
  AnimationTrack* Owner(int i) { return Manager().GetTrackById(clips[static_cast<size_t>(i)].ownerTrackId); }
  // The clicked row is the master and m_selectedTracks holds the followers. EXPECT doesn't stop
  // the test, hence the separate null check before the row is used.
  std::wstring Badge(int i) {
    TimelineTrackRow* row = RowOf(clips[static_cast<size_t>(i)].clipId);
    EXPECT_NE(row, nullptr);
    if (row) Panel().OnTrackLinkBadgeClicked(row->badgeId);
    return RhinoApp().TakeCommandLineHistory();
  }
  std::vector<AnimationClip> clips;
};

TEST_F(TimelineNotifyLinkTest, ThreeFollowersMakeAGroupOfFour) {
  // Three followers and the master make the four in the printed text. Only the followers are
  // marked as linked, so the loop starts at 1.
  Panel().m_selectedTracks = {clips[1].clipId, clips[2].clipId, clips[3].clipId};
  const std::wstring printed = Badge(0);
  EXPECT_NE(printed.find(L"(4 tracks in group)"), std::wstring::npos) << printed;
  for (int i = 1; i < 4; ++i) EXPECT_TRUE(Owner(i)->IsLinked()) << i;
  EXPECT_TRUE(doc.IsModified());
}

TEST_F(TimelineNotifyLinkTest, AFollowersBadgeDoesNothingAndTheMasterAloneGetsTheHint) {
  Panel().m_selectedTracks = {clips[1].clipId};
  Badge(0);
  ASSERT_TRUE(Owner(1)->IsLinked());
  // Track 1 already follows track 0, so its badge must neither print anything nor link track 2,
  // though that one is selected.
  Panel().m_selectedTracks = {clips[2].clipId, clips[0].clipId};
  EXPECT_EQ(Badge(1), std::wstring());  // linked itself: takes no followers
  EXPECT_FALSE(Owner(2)->IsLinked());
  // With only the master itself selected there is nothing to link, and the click prints the hint
  // instead.
  Panel().m_selectedTracks = {clips[0].clipId};
  EXPECT_NE(Badge(0).find(L"[TMN] Link: select the tracks to link first"), std::wstring::npos);
  Panel().OnTrackLinkBadgeClicked(67999);  // no row owns it
  EXPECT_EQ(RhinoApp().TakeCommandLineHistory(), std::wstring());
}

}  // namespace
