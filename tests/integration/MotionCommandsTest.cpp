// The path, rotation, move and exploded-view commands run from macros with
// the plug-in loaded, as a user runs them (select, command, answers); where a
// run needs another current time, the test sets it through the manager, as
// the timeline will. What is checked: the tracks, keys, clips, role labels,
// the printed lines, what the evaluation pass does with the keys, and that
// Stop puts every object back where it rested.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "keyframe_commands/CommandTargets.h"
#include "keyframe_ui/Bz1PreviewWidget.h"
#include "keyframe_ui/HistoryHint.h"
#include "keyframe_ui/MotionPreviewConduits.h"
#include "common/PluginSettings.h"
#include "evaluation/EvaluationPass.h"
#include "integration/loaded_plugin_fixture.h"
#include "rh_app.h"
#include "rh_hostapi.h"
#include "src/keyframe_commands/motion_test_hooks.h"
#include "win_ui.h"
#include "xyz_commands/XYZCommands.h"

namespace {

// Ids reach the macros as text. The characters are copied into an owned string, so the result
// outlives the temporary that ON_UuidToString returns.
std::wstring W(const ON_UUID& id) { return std::wstring(ON_UuidToString(id).Array()); }
bool Has(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

// Fixture of the command tests. Add makes an object by macro and gives its id, Select builds the
// macro prefix that picks objects by id, and Run executes the macro and returns what it printed.
// ClipsOf and PositionKeyAt then look into the manager for what the command left behind, and
// PlayFor lets the evaluation pass run on the host clock.
class MotionCommandsTest : public LoadedPlugInTest {
 protected:
  void SetUp() override {
    XYZSetBasePointCommand();
    LoadedPlugInTest::SetUp();
    vorlane::commands::LinkMotionCommandsForTesting();
    vorlane::commands::ui::LinkMotionPreviewConduitsForTesting();
  }
  // Runs the macro; the command line it printed.
  std::wstring Run(const std::wstring& macro, CRhinoCommand::result* worst = nullptr) {
    // Whatever earlier commands printed is drained first, so the text returned at the end belongs
    // to this macro alone and a match cannot come from an older line.
    RhinoApp().TakeCommandLineHistory();
    const vorlane::host::MacroSummary summary = vorlane::host::RunMacro(macro, L"test", 1, 0);
    // The result covers the whole macro, including the selection steps in front of the command,
    // and is not just that of the last command.
    if (worst) *worst = summary.worst;
    return RhinoApp().TakeCommandLineHistory();
  }
  // Relies on a new object being listed last. The count check is not fatal: if the macro adds
  // nothing, the test goes on with the id of the last object already there, or with a nil id in an
  // empty document.
  ON_UUID Add(const std::wstring& macro) {
    const size_t before = doc.ObjectCount();
    Run(macro);
    const std::vector<const CRhinoObject*> objects = doc.Objects();
    EXPECT_EQ(objects.size(), before + 1) << std::string(macro.begin(), macro.end());
    return objects.empty() ? ON_nil_uuid : objects.back()->Id();
  }
  // Clears the selection first, so exactly the given ids are selected whatever the last command
  // left picked. The trailing space lets callers append the command name directly.
  std::wstring Select(const std::vector<ON_UUID>& ids) {
    std::wstring macro = L"_-SelNone";
    for (const ON_UUID& id : ids) macro += L" _SelID " + W(id);
    return macro + L" ";
  }
  // The id must be in the document, as the lookup result is used unchecked. Box 0,0,0 2,2,2 gives
  // (1, 1, 1), the rest position most expectations start from.
  ON_3dPoint Centre(const ON_UUID& id) { return doc.LookupObject(id)->BoundingBox().Center(); }
  // A clip knows its track by ownerTrackId, so the track's clips are found by scanning the whole
  // set. The pointers lead into the manager's own container; tests call this again after each
  // command instead of keeping them.
  std::vector<const AnimationClip*> ClipsOf(const AnimationTrack& track) {
    std::vector<const AnimationClip*> result;
    for (const auto& [id, clip] : Manager().Clips())
      if (ON_UuidCompare(clip.ownerTrackId, track.GetTrackId()) == 0) result.push_back(&clip);
    return result;
  }
  // Times are compared within 1e-9 seconds, so the caller must ask for the snapped frame time and
  // not the time that was sought. Keys of other types at that time are passed over; with no match
  // the result is null.
  const AnimationKeyframe* PositionKeyAt(const AnimationTrack& track, double t) {
    for (const AnimationKeyframe& key : track.Keyframes())
      if (key.GetKeyType() == KeyframeType::Position && std::fabs(key.GetTime() - t) < 1e-9) return &key;
    return nullptr;
  }
  // Plays for ms of host clock, then stops.
  void PlayFor(int ms) {
    // There is no Stop call in here: callers compare positions with the manager's current time
    // while the last played pose still stands, and then call Stop themselves. A failed assert
    // leaves this helper but not the calling test.
    ASSERT_TRUE(Manager().Play());
    Run(L"Wait " + std::to_wstring(ms));
  }
};

// ---- BZ1 ----

TEST_F(MotionCommandsTest, BZ1RecordsOffsetsFromTheBaselineAndTheDocumentModePassPlaysThem) {
  const ON_UUID box = Add(L"Box 0,0,0 2,2,2");
  CRhinoCommand::result worst;
  std::wstring out = Run(Select({box}) + L"BZ1", &worst);
  EXPECT_EQ(worst, CRhinoCommand::success) << out;
  EXPECT_TRUE(Has(out, L"BZ1: processed 1 object(s), baseline seeded 1, wrote 1 key(s) (0 non-zero) at 0.000 seconds.\n")) << out;
  // The first run records the baseline: its zero offset is no fault to warn of.
  EXPECT_TRUE(Has(out, L"BZ1: baseline recorded for 1 object(s) at 0.000 seconds.")) << out;
  EXPECT_FALSE(Has(out, L"all recorded offsets are ~0")) << out;
  const AnimationTrack* track = Manager().GetTrack(box, TrackType::BZ1Position);
  ASSERT_TRUE(track);
  // The baseline is the centre of the bounding box, (0 + 2) / 2 = 1 on each axis, and not its
  // corner. Recorded offsets are measured from this point.
  EXPECT_EQ(track->InitialPosition(), ON_3dPoint(1, 1, 1));
  ASSERT_EQ(ClipsOf(*track).size(), 1u);
  EXPECT_EQ(ClipsOf(*track)[0]->name, L"BZ1 Position Track");
  EXPECT_EQ(ClipsOf(*track)[0]->colour, ON_Color(0, 122, 204));

  out = Run(Select({box}) + L"BZ1", &worst);  // nothing moved: nothing to record
  EXPECT_EQ(worst, CRhinoCommand::nothing) << out;
  EXPECT_TRUE(Has(out, L"BZ1: no position keyframes were recorded.\n")) << out;

  // The seek must come before the move: once the box has a track, a seek runs the pass, which
  // would put the box back at its baseline and lose the move.
  Manager().Seek(1.01);  // keys snap to frame 30
  Run(Select({box}) + L"Move 0,0,0 10,0,0");
  out = Run(Select({box}) + L"BZ1");
  // The message gives the time that was sought, 1.010, while the key itself is stored at 1.0: 1.01
  // s is frame 30.3 at 30 frames a second, which rounds to frame 30.
  EXPECT_TRUE(Has(out, L"wrote 1 key(s) (1 non-zero) at 1.010 seconds.")) << out;
  const AnimationKeyframe* key = PositionKeyAt(*track, 1.0);
  ASSERT_TRUE(key) << "the key sits on the frame grid";
  // The key holds an offset and not a position: the centre is now at x = 11, less the baseline of
  // 1 gives 10.
  EXPECT_NEAR(key->Value().x, 10.0, 1e-9);
  EXPECT_EQ(ClipsOf(*track).size(), 1u);  // one clip per track

  Manager().Seek(0.5);  // the pass puts the box at its baseline plus the offset of the time
  // Half way between the offset 0 at 0 s and 10 at 1 s the offset is 5, so the centre is at x = 6.
  EXPECT_NEAR(Centre(box).x, 1.0 + 5.0, 1e-9);
  // Back to time 0, where the offset is zero, so that the listing taken next describes the box at
  // rest. Stop has to bring back that same text.
  Manager().Seek(0.0);
  const std::wstring before = Run(L"List");
  PlayFor(500);
  // The manager's own time is used instead of 0.5, as the wait need not end on an exact tick. The
  // offset grows by 10 per second up to the key at 1 s, and this play ends well before it.
  EXPECT_NEAR(Centre(box).x, 1.0 + 10.0 * Manager().GetCurrentTime(), 1e-6);
  ASSERT_TRUE(Manager().Stop());
  EXPECT_EQ(Run(L"List"), before);
}

TEST_F(MotionCommandsTest, BZ1KeysAWholeGroupThroughOneControllerThatCarriesItsMembers) {
  const ON_UUID a = Add(L"Box 0,0,0 1,1,1"), b = Add(L"Box 3,0,0 4,1,1"), c = Add(L"Box 6,0,0 7,1,1");
  Run(Select({a, b, c}) + L"Group");
  Run(Select({a, b, c}) + L"BZ1");
  int tracks = 0;
  ON_UUID controller = ON_nil_uuid;
  // The test does not assume which member becomes the controller. It asks every member for a
  // track, remembers the one that has it, and the count below proves there is no second.
  for (const ON_UUID& id : {a, b, c})
    if (const AnimationTrack* t = Manager().GetTrack(id, TrackType::BZ1Position)) {
      ++tracks;
      controller = id;
      EXPECT_TRUE(t->DrivesTopGroup());
      // The controller must point at the group it belongs to, since the pass needs that index to
      // find the members it carries.
      EXPECT_EQ(t->GetDriveGroupIndex(), doc.LookupObject(id)->Attributes().TopGroup());
    }
  ASSERT_EQ(tracks, 1);
  Manager().Seek(1.0);
  Run(Select({a, b, c}) + L"Move 0,0,0 0,0,5");
  std::wstring out = Run(Select({a, b, c}) + L"BZ1");
  // Three boxes are selected, yet one is processed, because the group counts as its controller. No
  // baseline is seeded, as the first run already did that.
  EXPECT_TRUE(Has(out, L"processed 1 object(s), baseline seeded 0, wrote 1 key(s) (1 non-zero)")) << out;
  EXPECT_NEAR(PositionKeyAt(*Manager().GetTrack(controller, TrackType::BZ1Position), 1.0)->Value().z, 5.0, 1e-9);

  Manager().Seek(0.0);
  const std::wstring before = Run(L"List");
  // Rest heights are read at time 0, where the offset is zero, so each member can be compared with
  // its own start.
  std::vector<double> restZ;
  for (const ON_UUID& id : {a, b, c}) restZ.push_back(Centre(id).z);
  PlayFor(400);
  const double t = Manager().GetCurrentTime();
  // Without this guard a playback that never advanced would leave t at 0, and the checks below
  // would pass with nothing moved.
  ASSERT_GT(t, 0.2);
  int i = 0;
  // The offset runs from 0 at 0 s to 5 at 1 s, so each member rises by 5t. The index is already
  // advanced when the message is built, so members are counted from 1.
  for (const ON_UUID& id : {a, b, c}) EXPECT_NEAR(Centre(id).z, restZ[i++] + 5.0 * t, 1e-6) << "member " << i;
  ASSERT_TRUE(Manager().Stop());
  EXPECT_EQ(Run(L"List"), before);
}

TEST_F(MotionCommandsTest, BZ1RefusesAnObjectWithAKTrackAndLeavesNoTrack) {
  const ON_UUID box = Add(L"Box 0,0,0 2,2,2");
  QuaternionKeyframe k;
  k.position = ON_3dPoint(1, 1, 1);
  // One key at the box centre is enough, as it is the existence of the track that makes BZ1
  // refuse.
  Manager().GetOrCreateTrack(box, TrackType::QuaternionKey)->SetQuaternionKeys({k});
  CRhinoCommand::result worst;
  const std::wstring out = Run(Select({box}) + L"BZ1", &worst);
  EXPECT_EQ(worst, CRhinoCommand::failure);
  EXPECT_TRUE(Has(out, L"BZ1: A K track already exists.")) << out;
  // A failing run must not leave an empty BZ1 track behind, or later commands would take the box
  // for one that has a baseline.
  EXPECT_EQ(Manager().GetTrack(box, TrackType::BZ1Position), nullptr);
}

TEST_F(MotionCommandsTest, BZ1OnAProxyKeysItsSourceOnceAndBZ1ClearFindsItThroughTheProxy) {
  const ON_UUID source = Add(L"Box 0,0,0 2,2,2");
  const ON_UUID proxy = Add(L"Box 5,0,0 7,2,2");
  // The attributes are a copy, so the user string takes effect once ModifyObjectAttributes writes
  // them back. That string, holding the source's id, is what makes the second box a proxy.
  ON_3dmObjectAttributes attributes = doc.LookupObject(proxy)->Attributes();
  attributes.SetUserString(L"Tamsorin.ProxySourceId", W(source).c_str());
  ASSERT_TRUE(doc.ModifyObjectAttributes(CRhinoObjRef(proxy), attributes));
  // Source and proxy are both selected but resolve to the same source, so the run handles it once
  // instead of keying it twice.
  const std::wstring out = Run(Select({source, proxy}) + L"BZ1");
  EXPECT_TRUE(Has(out, L"processed 1 object(s)")) << out;
  EXPECT_TRUE(Manager().GetTrack(source, TrackType::BZ1Position));
  EXPECT_FALSE(Manager().GetTrack(proxy, TrackType::BZ1Position));
  CRhinoCommand::result worst;
  EXPECT_TRUE(Has(Run(Select({proxy}) + L"BZ1Clear", &worst), L"BZ1Clear: removed 1 BZ1 track(s).\n"));
  EXPECT_FALSE(Manager().GetTrack(source, TrackType::BZ1Position));
  // The second run resolves the proxy to its source again but finds no track there. That counts as
  // nothing done, not as a failure.
  EXPECT_TRUE(Has(Run(Select({proxy}) + L"BZ1Clear", &worst), L"BZ1Clear: no BZ1 tracks were removed.\n"));
  EXPECT_EQ(worst, CRhinoCommand::nothing);
}

TEST_F(MotionCommandsTest, BZ1ClearRemovesTheGroupTrackOnceFromAnyMember) {
  const ON_UUID a = Add(L"Box 0,0,0 1,1,1"), b = Add(L"Box 3,0,0 4,1,1");
  Run(Select({a, b}) + L"Group");
  Run(Select({a, b}) + L"BZ1");
  // Both members are selected, but the group has one track between them, so the count must be 1
  // and the second member must not be reported as another removal.
  const std::wstring out = Run(Select({a, b}) + L"BZ1Clear");
  EXPECT_TRUE(Has(out, L"BZ1Clear: removed 1 BZ1 track(s).\n")) << out;
  EXPECT_FALSE(Manager().GetTrack(a, TrackType::BZ1Position));
  EXPECT_FALSE(Manager().GetTrack(b, TrackType::BZ1Position));
}

TEST_F(MotionCommandsTest, BZ1PreviewModesShowOffsetsWithoutMovingTheDocument) {
  // Enter steps the mode round from Document: 0 to 1, 1 to 2, and 2 back to 0. A typed name sets
  // the mode directly. The last row leaves Object mode on, which the rest of this test depends on.
  struct Step {
    const wchar_t* answer;
    int mode;
    const wchar_t* printed;
  } steps[] = {{L"_Enter", 1, L"BZ1Preview: Mode = Object\n"},
               {L"_Enter", 2, L"BZ1Preview: Mode = BoundingBox\n"},
               {L"_Enter", 0, L"BZ1Preview: Mode = Document\n"},
               {L"Object", 1, L"BZ1Preview: Mode = Object\n"}};
  for (const Step& s : steps) {
    const std::wstring out = Run(std::wstring(L"BZ1Preview ") + s.answer);
    EXPECT_EQ(Manager().GetBZ1PreviewMode(), s.mode) << s.answer;
    EXPECT_TRUE(Has(out, s.printed)) << out;
  }
  const ON_UUID box = Add(L"Box 0,0,0 2,2,2");
  Run(Select({box}) + L"BZ1");
  Manager().Seek(1.0);
  Run(Select({box}) + L"Move 0,0,0 0,4,0");
  // In a preview mode the recorded position is the box centre plus the preview offset shown.
  Run(Select({box}) + L"BZ1");
  // The box centre is at y = 5 and the preview offset shown is still 0, as the one key so far is
  // the zero at the start. Less the baseline of 1, the recorded offset is 4.
  EXPECT_NEAR(PositionKeyAt(*Manager().GetTrack(box, TrackType::BZ1Position), 1.0)->Value().y, 4.0, 1e-9);
  // Moves the box back by 4 so that it rests at its baseline again. Any later movement in y would
  // then have to come from the pass.
  Run(Select({box}) + L"Move 0,4,0 0,0,0");
  Manager().Seek(0.5);
  EXPECT_NEAR(Centre(box).y, 1.0, 1e-12);  // the document is not moved
  ON_Xform preview;
  ASSERT_TRUE(Manager().GetBZ1PreviewTransform(box, preview));
  // Row 1, column 3 of the matrix is the translation in y. Half way between 0 at 0 s and 4 at 1 s
  // it is 2.
  EXPECT_NEAR(preview.m_xform[1][3], 2.0, 1e-9);
  std::vector<std::pair<ON_UUID, ON_3dVector>> deltas;
  Manager().ComputeBZ1PreviewDeltas(deltas);
  // One entry for the one object with a BZ1 track; the delta must agree with the transform read
  // above.
  ASSERT_EQ(deltas.size(), 1u);
  EXPECT_NEAR(deltas[0].second.y, 2.0, 1e-9);
  // A pose of another time (more than half a frame away) is refused.
  Manager().SetPlaybackEvaluator(nullptr);
  // With no evaluator attached, a seek changes the time but leaves the pose computed for 0.5. Half
  // a frame is 1/60 s, about 0.0167: 0.52 is 0.02 away and is refused, while 0.51 is 0.01 away and
  // still accepted.
  Manager().Seek(0.52);
  EXPECT_FALSE(Manager().GetBZ1PreviewTransform(box, preview));
  Manager().Seek(0.51);
  EXPECT_TRUE(Manager().GetBZ1PreviewTransform(box, preview));
  // Attached again, so that seeks after this test run the pass as before.
  Manager().SetPlaybackEvaluator(&SharedEvaluationEngine());
}

// ---- YD1 ----

TEST_F(MotionCommandsTest, YD1TakesTheUsersMoveBackIntoAKeyAndTheBaselineKey) {
  const ON_UUID box = Add(L"Box 0,0,0 2,2,2");
  Manager().Seek(1.0);
  Run(Select({box}) + L"Move 0,0,0 10,0,0");
  CRhinoCommand::result worst;
  std::wstring out = Run(Select({box}) + L"YD1", &worst);
  EXPECT_EQ(worst, CRhinoCommand::success) << out;
  EXPECT_TRUE(Has(out, L"YD1: restored 1 object(s) to baseline pose (preview-only playback).\n")) << out;
  EXPECT_TRUE(Has(out, L"YD1: inserted baseline keyframe(s) at start time 0.000 seconds.\n")) << out;
  EXPECT_TRUE(Has(out, L"YD1: stored 1 position keyframe(s) at 1.000 seconds.\n")) << out;
  // The centre had gone to x = 11; YD1 puts it back to 1 and keeps the difference of 10 as the key
  // at 1 s.
  EXPECT_NEAR(Centre(box).x, 1.0, 1e-9);  // the move lives in the track
  const AnimationTrack* track = Manager().GetTrack(box, TrackType::YD1Position);
  ASSERT_TRUE(track);
  // The run was made at 1 s, but a zero key at the start is added as well, so that playback has
  // something to move away from.
  ASSERT_TRUE(PositionKeyAt(*track, 0.0));
  EXPECT_EQ(PositionKeyAt(*track, 0.0)->Value(), ON_3dPoint(0, 0, 0));
  ASSERT_TRUE(PositionKeyAt(*track, 1.0));
  EXPECT_NEAR(PositionKeyAt(*track, 1.0)->Value().x, 10.0, 1e-9);
  EXPECT_EQ(ClipsOf(*track).size(), 1u);
  EXPECT_EQ(ClipsOf(*track)[0]->name, L"Move Track");

  // The first run put the box back, so it has to be moved again to give the second run an offset
  // to look at. It is 10 at 1 s once more, equal to the stored key, and nothing is written.
  Run(Select({box}) + L"Move 0,0,0 10,0,0");
  out = Run(Select({box}) + L"YD1", &worst);  // the same offset on the same frame
  EXPECT_EQ(worst, CRhinoCommand::nothing);
  EXPECT_TRUE(Has(out, L"YD1: no position keyframes were recorded.\n")) << out;

  Manager().Seek(0.5);  // the pass records the preview pose; the document does not move
  EXPECT_NEAR(Centre(box).x, 1.0, 1e-9);
  ON_Xform preview;
  ASSERT_TRUE(Manager().GetYD1PreviewTransform(box, preview));
  // Row 0, column 3 is the translation in x: half way between 0 and 10.
  EXPECT_NEAR(preview.m_xform[0][3], 5.0, 1e-9);
}

TEST_F(MotionCommandsTest, YD1WithoutAMoveTakesTwoPointsForEveryObject) {
  const ON_UUID a = Add(L"Box 0,0,0 2,2,2"), b = Add(L"Box 5,0,0 6,1,1");
  Manager().Seek(2.0);
  // The boxes have not been moved since they were added, so YD1 asks for two points. Their
  // difference, (0, 0, 3), becomes the offset of every selected object.
  const std::wstring out = Run(Select({a, b}) + L"YD1 0,0,0 0,0,3");
  EXPECT_TRUE(Has(out, L"YD1: no external move record detected; using two-point vector input.\n")) << out;
  for (const ON_UUID& id : {a, b}) {
    const AnimationTrack* track = Manager().GetTrack(id, TrackType::YD1Position);
    ASSERT_TRUE(track);
    ASSERT_TRUE(PositionKeyAt(*track, 2.0));
    EXPECT_NEAR(PositionKeyAt(*track, 2.0)->Value().z, 3.0, 1e-9);
  }
  EXPECT_NEAR(Centre(a).z, 1.0, 1e-12);  // nothing moved
}

TEST_F(MotionCommandsTest, YD1AndBZ1GroupControllersDriveTheirMembersAndStopRestoresThem) {
  const ON_UUID a = Add(L"Box 0,0,0 1,1,1"), b = Add(L"Box 3,0,0 4,1,1"), c = Add(L"Box 6,0,0 7,1,1"), d = Add(L"Box 9,0,0 10,1,1");
  Run(Select({a, b}) + L"Group");
  Run(Select({c, d}) + L"Group");
  AnimationManager& m = Manager();
  // The range ends at the last key, so the one second of play below stays inside it.
  m.SetEndTime(2.0);
  // Builds a controller track directly on the manager, so that both kinds can play in one run with
  // known keys. The initial position has to be taken while the box is at rest, as the offsets are
  // added to it.
  auto makeTrack = [&](const ON_UUID& id, int kind, const ON_3dVector& offset) {
    AnimationTrack* t = m.GetOrCreateTrack(id, kind);
    t->SetInitialPosition(Centre(id));
    t->EnsureFrameDefaults(doc.LookupObject(id), false);
    t->SetDrivesTopGroup(true);
    t->AddKeyframe(AnimationKeyframe(0.0, KeyframeType::Position, ON_3dPoint(0, 0, 0)));
    t->AddKeyframe(AnimationKeyframe(2.0, KeyframeType::Position, ON_3dPoint(offset.x, offset.y, offset.z)));
  };
  // An offset of 8 over 2 s is 4 per second for the first group, and 4 over 2 s is 2 per second
  // for the second. These are the slopes in the checks below.
  makeTrack(a, TrackType::BZ1Position, ON_3dVector(0, 8, 0));
  makeTrack(c, TrackType::YD1Position, ON_3dVector(0, 0, 4));
  const std::wstring before = Run(L"List");
  PlayFor(1000);
  const double t = m.GetCurrentTime();
  ASSERT_GT(t, 0.8);
  EXPECT_NEAR(Centre(a).y, 0.5 + 4.0 * t, 1e-6);
  EXPECT_NEAR(Centre(b).y, 0.5 + 4.0 * t, 1e-6);  // carried by its controller
  ON_Xform preview;
  // The member without a track of its own must report the same preview transform as its
  // controller.
  for (const ON_UUID& id : {c, d}) {
    EXPECT_NEAR(Centre(id).z, 0.5, 1e-12);  // move tracks are previewed, never moved
    ASSERT_TRUE(m.GetYD1PreviewTransform(id, preview));
    EXPECT_NEAR(preview.m_xform[2][3], 2.0 * t, 1e-6);
  }
  ASSERT_TRUE(m.Stop());
  EXPECT_EQ(Run(L"List"), before);
}

// ---- GD1, GD2 ----

TEST_F(MotionCommandsTest, GD1FollowsACurveWithOneLabelledClipThatReRunsReuse) {
  const ON_UUID path = Add(L"Curve 0,0,0 5,5,0 10,0,0 _Enter");
  const ON_UUID box = Add(L"Box 0,0,0 1,1,1");
  // The very short range and the current time inside it are set on purpose: the command has to
  // widen the range and still leave the current time where it was.
  Manager().SetEndTime(0.1);
  Manager().Seek(0.05);
  CRhinoCommand::result worst;
  // Path and object are given by id as answers to the prompts, path first, with nothing selected
  // beforehand.
  std::wstring out = Run(L"GD1 " + W(path) + L" " + W(box), &worst);
  EXPECT_EQ(worst, CRhinoCommand::success) << out;
  EXPECT_TRUE(Has(out, L"[GD1] GD1 track created\n")) << out;
  const AnimationTrack* track = Manager().GetTrack(box, TrackType::GD1Clip);
  ASSERT_TRUE(track);
  EXPECT_EQ(ON_UuidCompare(track->GetPathCurveId(), path), 0);
  EXPECT_EQ(ON_UuidCompare(track->GetTargetObjectId(), box), 0);
  ASSERT_EQ(track->RotationClips().size(), 1u);
  EXPECT_EQ(track->RotationClips()[0].end, 3.0);  // a range of 0.1 s gives 3 s
  EXPECT_EQ(Manager().GetEndTime(), 3.0);
  EXPECT_NEAR(Manager().GetCurrentTime(), 0.05, 1e-12);  // seeks back
  const auto clips = ClipsOf(*track);
  ASSERT_EQ(clips.size(), 1u);
  // The role label is not part of the clip. It sits in the document's text strings under a key
  // derived from the clip's id.
  ON_wString label;
  ASSERT_TRUE(doc.GetDocTextString(vorlane::commands::ClipTypeLabelKey(clips[0]->clipId).Array(), label));
  EXPECT_EQ(label, L"GD1");
  EXPECT_TRUE(doc.LookupObject(box)->Attributes().GetUserString(L"XYZ.BasePoint", label));  // a base point was made

  // GetTrack hands out a const track, so the cast stands in for an edit made in the inspector. The
  // run that follows must not overwrite the value.
  const_cast<AnimationTrack*>(track)->SetGD1Count(3);
  Run(L"GD1 " + W(path) + L" " + W(box));
  EXPECT_EQ(ClipsOf(*track).size(), 1u);  // the re-run keeps its clip
  EXPECT_EQ(track->GetGD1Count(), 3);     // and the inspector's values
  Manager().Seek(1.5);
  // The centre starts at x = 0.5. At 1.5 s, half way through the 3 s clip, it must have moved
  // clearly along the path, whose end is at x = 10.
  EXPECT_GT(Centre(box).x, 1.0);  // the pass moves it along the path
}

TEST_F(MotionCommandsTest, PathCommandsRefuseBadPicksWithoutLeavingAnything) {
  const ON_UUID box = Add(L"Box 0,0,0 1,1,1");
  // The line is made and then deleted, which gives a well-formed id that no longer leads to a
  // selectable object.
  const ON_UUID gone = Add(L"Line 0,0,0 4,0,0");
  Run(L"Delete " + W(gone) + L" _Enter");
  CRhinoCommand::result worst;
  for (const wchar_t* command : {L"GD1 ", L"GD2 "}) {
    Run(command + W(gone) + L" " + W(box), &worst);
    EXPECT_NE(worst, CRhinoCommand::success);
    Run(command + W(box) + L" " + W(box), &worst);  // a box is no path
    EXPECT_NE(worst, CRhinoCommand::success);
    Run(command, &worst);  // no answer at all
    EXPECT_NE(worst, CRhinoCommand::success);
  }
  EXPECT_EQ(Manager().Registry().TrackCount(), 0u);
  EXPECT_TRUE(Manager().Clips().empty());
  // The box alone is left: the line was deleted, and no refused run may have added a proxy.
  EXPECT_EQ(doc.ObjectCount(), 1);
}

TEST_F(MotionCommandsTest, GD2MakesOneProxyForANonMeshTargetAndNoneForAMesh) {
  const ON_UUID path = Add(L"Line 0,0,0 10,0,0");
  const ON_UUID box = Add(L"Box 0,0,0 1,1,1");
  std::wstring out = Run(L"GD2 " + W(path) + L" " + W(box));
  EXPECT_TRUE(Has(out, L"[GD2] GD2 track created\n")) << out;
  // The path, the box and the proxy; the proxy was added last, which is why it is taken from the
  // end of the list.
  ASSERT_EQ(doc.ObjectCount(), 3);
  const CRhinoObject* proxy = doc.Objects().back();
  EXPECT_EQ(proxy->ObjectType(), ON::mesh_object);
  EXPECT_EQ(proxy->Attributes().m_name, L"GD2_proxy");
  const int layer = doc.LayerTable().FindLayerFromName(L"TMN_Proxy");
  EXPECT_EQ(proxy->Attributes().m_layer_index, layer);
  // The link is checked both ways: here from the proxy to the box, and further down from the box
  // to the proxy through the manager.
  EXPECT_EQ(ON_UuidCompare(vorlane::commands::ResolveProxySource(doc, *proxy), box), 0);
  const AnimationTrack* track = Manager().GetTrack(box, TrackType::GD2Clip);
  ASSERT_TRUE(track);
  EXPECT_TRUE(track->HasMeshSnapshot());
  EXPECT_EQ(track->GetGD2Cycles(), 1.0);
  // The id is kept for the steps below, where the document changes and the object pointer may no
  // longer hold.
  const ON_UUID proxyId = proxy->Id();
  EXPECT_EQ(ON_UuidCompare(Manager().GetProxyForSource(box), proxyId), 0);
  EXPECT_TRUE(Manager().IsProxyCacheEnabled());
  // Again: the same track, proxy, layer and clip.
  Run(L"GD2 " + W(path) + L" " + W(box));
  EXPECT_EQ(doc.ObjectCount(), 3);
  EXPECT_EQ(ClipsOf(*track).size(), 1u);
  int proxyLayers = 0;
  // Counts every layer of that name. A lookup by name returns one index and would not show that a
  // second run had added a duplicate.
  for (int i = 0; i < doc.LayerTable().LayerCount(); ++i) proxyLayers += doc.LayerTable()[i].Name() == L"TMN_Proxy";
  EXPECT_EQ(proxyLayers, 1);
  // Into the animation the proxy stands in for the box; picking it keys the box.
  Manager().Seek(1.0);
  EXPECT_TRUE(doc.LookupObject(box)->IsHidden());
  CRhinoCommand::result worst;
  Run(L"GD2 " + W(path) + L" " + W(proxyId), &worst);
  EXPECT_EQ(worst, CRhinoCommand::success);
  EXPECT_EQ(doc.ObjectCount(), 3);
  EXPECT_EQ(ClipsOf(*track).size(), 1u);
  // The proxy is a mesh and would itself be accepted as a target, so its pick must be led back to
  // the box and leave no track under the proxy's own id.
  EXPECT_FALSE(Manager().GetTrack(proxyId, TrackType::GD2Clip));

  const ON_UUID mesh = Add(L"Mesh 0,0,0 2,2,2");
  Run(L"GD2 " + W(path) + L" " + W(mesh));
  EXPECT_EQ(doc.ObjectCount(), 4);  // a mesh needs no proxy
  EXPECT_TRUE(Manager().GetTrack(mesh, TrackType::GD2Clip)->HasMeshSnapshot());
}

// ---- XZ1 ----

TEST_F(MotionCommandsTest, XZ1MakesOneSecondClipsExtendsTheRangeAndKeepsItsClipOnReRuns) {
  const ON_UUID box = Add(L"Box 0,0,0 2,2,2");
  const ON_UUID proxy = Add(L"Box 5,0,0 7,2,2");
  ON_3dmObjectAttributes attributes = doc.LookupObject(proxy)->Attributes();
  attributes.SetUserString(L"Tamsorin.ProxySourceId", W(box).c_str());
  ASSERT_TRUE(doc.ModifyObjectAttributes(CRhinoObjRef(proxy), attributes));
  Manager().Seek(2.5);
  // Both boxes are selected, but the second is a proxy of the first, so the animation is made for
  // one object.
  std::wstring out = Run(Select({box, proxy}) + L"XZ1");
  EXPECT_TRUE(Has(out, L"Created XYZ-based rotation animation for 1 object(s)\nStart: 2.50 seconds")) << out;
  const AnimationTrack* track = Manager().GetTrack(box, TrackType::XZ1Clip);
  ASSERT_TRUE(track);
  ASSERT_EQ(track->RotationClips().size(), 1u);
  EXPECT_EQ(track->RotationClips()[0].start, 2.5);
  EXPECT_EQ(track->RotationClips()[0].end, 3.5);
  // The first clip ends at 3.5 and fits in a range that ends at 4. The second run starts at 3.8
  // and ends at 4.8, past that end, so the range has to grow to 4.8.
  EXPECT_EQ(Manager().GetEndTime(), 4.0);
  EXPECT_EQ(ClipsOf(*track).size(), 1u);
  EXPECT_FALSE(Manager().IsLooping());

  Manager().Seek(3.8);
  Run(Select({box}) + L"XZ1");
  // The re-run moves the existing rotation clip to the current time. The track pointer from the
  // first run is still used here, so the track must not be replaced.
  EXPECT_EQ(track->RotationClips()[0].start, 3.8);
  EXPECT_NEAR(Manager().GetEndTime(), 4.8, 1e-12);  // the range covers the clip
  EXPECT_EQ(ClipsOf(*track).size(), 1u);
  EXPECT_NEAR(Manager().GetCurrentTime(), 3.8, 1e-12);
}

// ---- GDC and Vorlane ----

TEST_F(MotionCommandsTest, GDCScalesACurveAboutItsStartToTheTypedLength) {
  const ON_UUID line = Add(L"Line 1,2,0 11,2,0");
  CRhinoCommand::result worst;
  // The line is 10 long, from x = 1 to x = 11. A length of 25 is a factor of 2.5 about the start,
  // which stays at (1, 2, 0) while the end goes to x = 26.
  std::wstring out = Run(Select({line}) + L"GDC 25", &worst);
  EXPECT_EQ(worst, CRhinoCommand::success) << out;
  EXPECT_TRUE(Has(out, L"[GDC] Curve scaled to length 25\n")) << out;
  const auto* curve = dynamic_cast<const ON_Curve*>(doc.LookupObject(line)->Geometry());
  double length = 0;
  ASSERT_TRUE(curve->GetLength(&length));
  EXPECT_NEAR(length, 25.0, 1e-9);
  EXPECT_EQ(curve->PointAtStart(), ON_3dPoint(1, 2, 0));
  out = Run(Select({line}) + L"GDC 25", &worst);  // the same length: nothing to change
  EXPECT_EQ(worst, CRhinoCommand::success);
  EXPECT_FALSE(Has(out, L"[GDC]")) << out;
  Run(Select({line}) + L"GDC -3", &worst);
  EXPECT_NE(worst, CRhinoCommand::success);
  // Compares addresses, not shapes: neither the run with the same length nor the refused one may
  // have put a new curve into the document.
  EXPECT_TRUE(curve == dynamic_cast<const ON_Curve*>(doc.LookupObject(line)->Geometry()));
}

// ---- bad input ----

TEST_F(MotionCommandsTest, BadInputLeavesNoTrackClipOrProxy) {
  CRhinoCommand::result worst;
  for (const wchar_t* command : {L"BZ1", L"BZ1Clear", L"YD1", L"XZ1", L"GD1", L"GD2", L"GDC"}) {
    Run(command, &worst);  // nothing selected and no answer
    EXPECT_NE(worst, CRhinoCommand::success) << command;
  }
  const ON_UUID box = Add(L"Box 0,0,0 2,2,2");
  // The box has not moved, so YD1 asks for two points, and the second answer is not a usable
  // coordinate.
  Run(Select({box}) + L"YD1 0,0,0 nan,0,0", &worst);
  EXPECT_NE(worst, CRhinoCommand::success);
  const ON_UUID line = Add(L"Line 0,0,0 4,0,0");
  // Two values are not finite, as 1e999 is too large for a double, and two are not above zero.
  // Each must be refused before the curve is scaled.
  for (const wchar_t* length : {L"nan", L"1e999", L"-1", L"0"}) {
    const std::wstring out = Run(Select({line}) + L"GDC " + length, &worst);
    EXPECT_NE(worst, CRhinoCommand::success) << length;
    EXPECT_FALSE(Has(out, L"[GDC] Curve scaled")) << out;
  }
  double length = 0;
  ASSERT_TRUE(dynamic_cast<const ON_Curve*>(doc.LookupObject(line)->Geometry())->GetLength(&length));
  EXPECT_NEAR(length, 4.0, 1e-12);
  // A point is no kind GD2 bends: its prompt refuses it, saying which it takes.
  const ON_UUID point = Add(L"Point 5,5,5");
  std::wstring out = Run(L"GD2 " + W(line) + L" " + W(point), &worst);
  EXPECT_NE(worst, CRhinoCommand::success);
  EXPECT_TRUE(Has(out, L"\"" + W(point) + L"\" is not a surface, a polysurface, a mesh, a SubD, an extrusion or a block instance.\n")) << out;
  // A block of the point is, but it has no render mesh to make a proxy of.
  Run(L"Block " + W(point) + L" _Enter 5,5,5 Dot", &worst);
  ASSERT_EQ(worst, CRhinoCommand::success);
  // The block instance is the newest object, so it is last in the list. Its id is taken from there
  // because the macro was not run through Add.
  const ON_UUID block = doc.Objects().back()->Id();
  out = Run(L"GD2 " + W(line) + L" " + W(block), &worst);
  // The prompt accepts a block instance, so this run gets further than the point did and ends in a
  // failure of the command itself.
  EXPECT_EQ(worst, CRhinoCommand::failure);
  EXPECT_TRUE(Has(out, L"[GD2] Target object cannot generate a render mesh (RenderMesh); preview proxy cannot be created.\n")) << out;
  EXPECT_EQ(Manager().Registry().TrackCount(), 0u);
  EXPECT_TRUE(Manager().Clips().empty());
  // The box, the line and the block instance; the point itself went into the block, and no proxy
  // was added.
  EXPECT_EQ(doc.ObjectCount(), 3);
  // A negative index means there is no such layer, so the failed run did not leave an empty proxy
  // layer either.
  EXPECT_LT(doc.LayerTable().FindLayerFromName(L"TMN_Proxy"), 0);
}

TEST_F(MotionCommandsTest, APathRunThatGetsNoClipTakesBackItsTrackAndProxy) {
  const ON_UUID path = Add(L"Line 0,0,0 10,0,0");
  const ON_UUID box = Add(L"Box 0,0,0 1,1,1");
  Manager().EnsureTrackClips();  // the manager's default clips are made: every new clip needs a fresh id
  // From here each new clip is given a nil id and cannot be created, which makes both path
  // commands fail at their clip step.
  Manager().ClipSet().SetIdSource([] { return ON_nil_uuid; });
  CRhinoCommand::result worst;
  std::wstring out = Run(L"GD2 " + W(path) + L" " + W(box), &worst);
  EXPECT_EQ(worst, CRhinoCommand::failure);
  EXPECT_TRUE(Has(out, L"[GD2] Failed to create GD2 clip")) << out;
  // The path and the box are what remains.
  EXPECT_EQ(doc.ObjectCount(), 2) << "the proxy made for the run is gone";
  out = Run(L"GD1 " + W(path) + L" " + W(box), &worst);
  EXPECT_EQ(worst, CRhinoCommand::failure);
  EXPECT_TRUE(Has(out, L"[GD1] Failed to create GD1 clip")) << out;
  // Covers both runs: a failed clip must take back the track made before it.
  EXPECT_EQ(Manager().Registry().TrackCount(), 0u);
  EXPECT_TRUE(Manager().Clips().empty());
}

TEST_F(MotionCommandsTest, AZeroLengthPathIsRefusedBeforeAnyTrack) {
  ON_NurbsCurve point;  // a line whose two control points coincide
  // Dimension 3, not rational, order 2 (degree 1) and two control points. Such a curve needs order
  // plus points less 2, that is 2 knots, which are set below.
  ASSERT_TRUE(point.Create(3, false, 2, 2));
  point.SetCV(0, ON_3dPoint(1, 1, 1));
  point.SetCV(1, ON_3dPoint(1, 1, 1));
  point.SetKnot(0, 0.0);
  point.SetKnot(1, 1.0);
  // Added straight to the document, since the curve is built by hand rather than drawn by a macro.
  const CRhinoObject* added = doc.AddCurveObject(point);
  ASSERT_NE(added, nullptr);
  const ON_UUID path = added->Id();
  const ON_UUID box = Add(L"Box 0,0,0 1,1,1");
  CRhinoCommand::result worst;
  std::wstring out = Run(L"GD1 " + W(path) + L" " + W(box), &worst);
  EXPECT_NE(worst, CRhinoCommand::success);  // refused before the object is asked for
  EXPECT_TRUE(Has(out, L"[GD1] The path curve has no length.\n")) << out;
  out = Run(L"GD2 " + W(path) + L" " + W(box), &worst);
  EXPECT_TRUE(Has(out, L"[GD2] The path curve has no length.\n")) << out;
  out = Run(Select({path}) + L"GDC 5", &worst);
  EXPECT_TRUE(Has(out, L"[GDC] Invalid curve length.\n")) << out;
  EXPECT_EQ(Manager().Registry().TrackCount(), 0u);
  // The path and the box; GD2 has to refuse before it makes a proxy.
  EXPECT_EQ(doc.ObjectCount(), 2);
}

// Every command again, in two orders, on one object: each track keeps one
// clip, no proxy is added twice, and the keys of a re-run replace their frame's.
TEST_F(MotionCommandsTest, ReRunsInEveryOrderKeepOneClipPerTrack) {
  const ON_UUID path = Add(L"Line 0,0,0 10,0,0");
  const ON_UUID box = Add(L"Box 0,0,0 2,2,2");
  // The macros are built once, so each repeat is word for word the same command.
  const std::vector<std::wstring> commands = {L"GD1 " + W(path) + L" " + W(box), Select({box}) + L"XZ1", Select({box}) + L"BZ1",
                                              Select({box}) + L"YD1 0,0,0 1,0,0", L"GD2 " + W(path) + L" " + W(box)};
  // The second order is the first reversed and runs on the same tracks, so every command runs
  // twice and GD2 follows itself directly in the middle.
  for (const std::vector<int>& order : {std::vector<int>{0, 1, 2, 3, 4}, std::vector<int>{4, 3, 2, 1, 0}})
    for (int i : order) Run(commands[(size_t)i]);
  for (const int kind : {int(TrackType::GD1Clip), int(TrackType::XZ1Clip), int(TrackType::BZ1Position), int(TrackType::YD1Position),
                         int(TrackType::GD2Clip)}) {
    const AnimationTrack* track = Manager().GetTrack(box, kind);
    ASSERT_TRUE(track) << kind;
    EXPECT_EQ(ClipsOf(*track).size(), 1u) << kind;
  }
  EXPECT_EQ(doc.ObjectCount(), 3) << "one GD2 proxy";
  // The time is not changed between the two YD1 runs, so both write to one frame, and the later
  // key takes the earlier one's place.
  EXPECT_EQ(Manager().GetTrack(box, TrackType::YD1Position)->Keyframes().size(), 1u);
}

// ---- previews ----

TEST(MotionPreviewText, LettersOfTheFollowersAndCommaTriples) {
  // The labels count as spreadsheet columns do. There are 26 single letters (0 to 25) and 26 x 26
  // = 676 pairs (26 to 701), so 701 is ZZ and 702 starts the triples with AAA. A negative index
  // gives a question mark.
  const struct {
    int index;
    const wchar_t* label;
  } letters[] = {{-1, L"?"}, {0, L"A"}, {1, L"B"}, {25, L"Z"}, {26, L"AA"}, {27, L"AB"}, {701, L"ZZ"}, {702, L"AAA"}};
  for (const auto& row : letters) EXPECT_EQ(vorlane::commands::ui::LabelFromIndex(row.index), row.label) << row.index;
  ON_3dPoint p;
  EXPECT_TRUE(vorlane::commands::ui::ParseCommaTriple(L"1.5,2,0", p));
  EXPECT_EQ(p, ON_3dPoint(1.5, 2, 0));
  // Too few numbers, missing commas and text that is no number are refused, as is an empty string.
  for (const wchar_t* bad : {L"", L"1,2", L"1 2 3", L"a,b,c"}) EXPECT_FALSE(vorlane::commands::ui::ParseCommaTriple(bad, p)) << bad;
}

// The tooltip window the widget owns.
HWND TooltipOf(HWND widget) {
  // The callback passed to EnumWindows cannot capture anything, so the owner to look for and the
  // window found travel through its LPARAM in this struct.
  struct Find {
    HWND owner;
    HWND found = nullptr;
  } find{widget};
  EnumWindows(
      [](HWND hwnd, LPARAM p) -> BOOL {
        auto* f = reinterpret_cast<Find*>(p);
        wchar_t name[64] = {};
        GetClassNameW(hwnd, name, 64);
        // EnumWindows lists top-level windows, and for an owned popup GetParent returns the owner.
        // That is how the tooltip is told apart from those of other windows.
        if (GetParent(hwnd) == f->owner && std::wstring(name) == TOOLTIPS_CLASSW) f->found = hwnd;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&find));
  return find.found;
}

std::wstring TooltipText(HWND tooltip, HWND widget) {
  wchar_t text[256] = {};
  TOOLINFOW info{};
  // The control finds a tool by its window and id together. With TTF_IDISHWND the id is a window
  // handle, so the widget is given in both fields; text starts out zeroed, so a tool that is not
  // found reads as empty.
  info.cbSize = sizeof info;
  info.hwnd = widget;
  info.uId = reinterpret_cast<UINT_PTR>(widget);
  info.uFlags = TTF_IDISHWND;
  info.lpszText = text;
  SendMessageW(tooltip, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&info));
  return text;
}

TEST_F(MotionCommandsTest, PreviewButtonShowsWithAnExplodedViewAndTogglesOnAClick) {
  // A preview mode left on while no object has a BZ1 track: the update must show no button and
  // also reset the mode.
  Manager().SetBZ1PreviewMode(2);
  UpdateBz1PreviewWidget();
  EXPECT_EQ(Bz1PreviewWidgetWindow(), nullptr);
  EXPECT_EQ(Manager().GetBZ1PreviewMode(), 0) << "no exploded view: back to Document";
  const ON_UUID box = Add(L"Box 0,0,0 2,2,2");
  Run(Select({box}) + L"BZ1");
  UpdateBz1PreviewWidget();
  const HWND widget = Bz1PreviewWidgetWindow();
  ASSERT_NE(widget, nullptr);
  EXPECT_TRUE(IsWindowVisible(widget));
  const LONG ex = GetWindowLongW(widget, GWL_EXSTYLE);
  // Both bits have to be set, so the masked value is compared with the full mask instead of being
  // tested for non-zero.
  EXPECT_EQ(ex & (WS_EX_LAYERED | WS_EX_NOACTIVATE), WS_EX_LAYERED | WS_EX_NOACTIVATE);
  EXPECT_EQ(ex & WS_EX_TRANSPARENT, 0) << "the button takes clicks";
  // Over the active view's top-right corner, 8 pixels in.
  RECT view, r;
  GetWindowRect(RhinoApp().ActiveView()->GetSafeHwnd(), &view);
  GetWindowRect(widget, &r);
  EXPECT_EQ(r.top, view.top + 8);
  EXPECT_EQ(r.right, view.right - 8);
  EXPECT_EQ(r.bottom - r.top, 32);
  // The pixel is read as alpha, red, green, blue, so the leading FF means fully opaque.
  EXPECT_EQ(vorlane::win::WindowPixel(widget, POINT{3, 3}), 0xFF00A1F6u);  // "Edit Mode" blue, opaque
  const HWND tooltip = TooltipOf(widget);
  ASSERT_NE(tooltip, nullptr);
  EXPECT_EQ(TooltipText(tooltip, widget), L"Document (Precise Edit) mode: editable.");

  // Real mouse input: pressed inside and released outside does not toggle.
  const POINT inside{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, outside{r.left - 30, r.bottom + 30};
  // Makes sure the button is what lies under the point; otherwise the mouse input below would go
  // to another window.
  EXPECT_EQ(WindowFromPoint(inside), widget);
  vorlane::win::MouseMoveTo(inside);
  vorlane::win::MouseButton(VK_LBUTTON, true);
  vorlane::win::MouseMoveTo(outside);
  vorlane::win::MouseButton(VK_LBUTTON, false);
  EXPECT_EQ(Manager().GetBZ1PreviewMode(), 0) << "released outside: no toggle";
  vorlane::win::MouseClick(inside);
  // The test calls no update after the click, so the click itself has to change the mode and
  // refresh the colour and the tooltip.
  EXPECT_EQ(Manager().GetBZ1PreviewMode(), 1);
  EXPECT_EQ(Bz1PreviewWidgetWindow(), widget) << "the same view keeps its button";
  EXPECT_EQ(vorlane::win::WindowPixel(widget, POINT{3, 3}), 0xFF41E141u);  // "Fast Mode" green
  EXPECT_EQ(TooltipText(tooltip, widget), L"Object (Quick Preview) mode: not editable.");
  EXPECT_NE(GetActiveWindow(), widget) << "a click never activates the button";
  // A click switches between two states and does not step through three: Document goes to Object,
  // and any other mode tested here goes to Document.
  Manager().SetBZ1PreviewMode(2);
  vorlane::win::MouseClick(inside);
  EXPECT_EQ(Manager().GetBZ1PreviewMode(), 0) << "BoundingBox goes back to Document";
  EXPECT_EQ(vorlane::win::WindowPixel(widget, POINT{3, 3}), 0xFF00A1F6u);
  // With the last BZ1 track gone there is no exploded view, so the next update must remove the
  // window and not just hide it.
  Run(Select({box}) + L"BZ1Clear");
  UpdateBz1PreviewWidget();
  EXPECT_EQ(Bz1PreviewWidgetWindow(), nullptr);
}

TEST_F(MotionCommandsTest, PreviewButtonHidesOnASmallViewAndFollowsTheActiveView) {
  const ON_UUID box = Add(L"Box 0,0,0 2,2,2");
  Run(Select({box}) + L"BZ1");
  CRhinoView* active = RhinoApp().ActiveView();
  const HWND view = active->GetSafeHwnd();
  RECT original;
  GetWindowRect(view, &original);
  POINT origin{0, 0};
  // SetWindowPos places a child in its parent's client area, while GetWindowRect gives screen
  // coordinates. Converting the screen origin yields the shift to add, which keeps the view's
  // corner in place.
  ScreenToClient(GetParent(view), &origin);
  const POINT at{original.left + origin.x, original.top + origin.y};  // in the parent's client area
  // The height of 200 is ample, so the width of 127 alone is what hides the button. At 128 by 48,
  // tested next, it is shown again.
  SetWindowPos(view, nullptr, at.x, at.y, 127, 200, SWP_NOZORDER | SWP_NOACTIVATE);
  UpdateBz1PreviewWidget();
  ASSERT_NE(Bz1PreviewWidgetWindow(), nullptr) << "hidden, not destroyed";
  EXPECT_FALSE(IsWindowVisible(Bz1PreviewWidgetWindow()));
  SetWindowPos(view, nullptr, at.x, at.y, 128, 48, SWP_NOZORDER | SWP_NOACTIVATE);
  UpdateBz1PreviewWidget();
  const HWND widget = Bz1PreviewWidgetWindow();
  ASSERT_NE(widget, nullptr);
  EXPECT_TRUE(IsWindowVisible(widget));
  RECT r;
  GetWindowRect(widget, &r);
  // The view kept its top-left corner, so its right edge is the original left plus the new width
  // of 128; the button sits 8 pixels inside it.
  EXPECT_EQ(r.right, original.left + 128 - 8);
  EXPECT_EQ(r.top, original.top + 8);
  // Back to the original size before the view is switched, as the view is shared with whatever
  // runs next.
  SetWindowPos(view, nullptr, at.x, at.y, original.right - original.left, original.bottom - original.top,
               SWP_NOZORDER | SWP_NOACTIVATE);

  CRhinoView* top = vorlane::host::FindView(L"Top");
  ASSERT_NE(top, active);
  RhinoApp().SetActiveView(top);
  UpdateBz1PreviewWidget();
  const HWND moved = Bz1PreviewWidgetWindow();
  // The active view is put back before the assert below, which could end the test early.
  RhinoApp().SetActiveView(active);
  ASSERT_NE(moved, nullptr);
  EXPECT_FALSE(IsWindow(widget)) << "a new window for the new view";
  RECT topRect;
  GetWindowRect(top->GetSafeHwnd(), &topRect);
  GetWindowRect(moved, &r);
  EXPECT_EQ(r.top, topRect.top + 8);
  EXPECT_EQ(r.right, topRect.right - 8);
  Run(Select({box}) + L"BZ1Clear");
  UpdateBz1PreviewWidget();
}

TEST_F(MotionCommandsTest, HistoryHintOverlaysTheActiveViewWhileRecordingAndLetsClicksThrough) {
  PluginSettings& settings = PluginSettings::Instance();
  // The settings object is shared by the whole process, so the present value is remembered here
  // and written back at the end.
  const bool setting = settings.IsHistoryHintEnabled();
  settings.SetHistoryHintEnabled(true);
  CRhinoHistoryManager* history = RhinoHistoryManager(doc);
  UpdateHistoryRecordingHint();
  EXPECT_EQ(HistoryRecordingHintWindow(), nullptr) << "recording off";
  history->EnableHistoryRecording(true);
  UpdateHistoryRecordingHint();
  const HWND hint = HistoryRecordingHintWindow();
  ASSERT_NE(hint, nullptr);
  EXPECT_TRUE(IsWindowVisible(hint));
  RECT view, r;
  GetWindowRect(RhinoApp().ActiveView()->GetSafeHwnd(), &view);
  GetWindowRect(hint, &r);
  EXPECT_TRUE(EqualRect(&view, &r)) << "covers the view's client area exactly";
  const int w = r.right - r.left, h = r.bottom - r.top;
  // Bottom-right pixel as alpha, red, green, blue: the shifts by 24 and 16 below take alpha and
  // red, and the mask 0xFF00 takes green. The red of 166 is 0xA6, the same as in the badge's edge
  // colour.
  const std::uint32_t corner = vorlane::win::WindowPixel(hint, POINT{w - 1, h - 1});
  EXPECT_GE(corner >> 24, 250u) << "the glow is opaque at the corner";
  EXPECT_NEAR(static_cast<int>((corner >> 16) & 0xFF), 166, 2);
  EXPECT_EQ(corner & 0xFF00, 0u);
  EXPECT_LT(vorlane::win::WindowPixel(hint, POINT{2, h - 1}) >> 24, 10u) << "and fades out at the left";
  EXPECT_EQ(vorlane::win::WindowPixel(hint, POINT{w / 2, h / 2}) >> 24, 0u) << "the middle of the view shows through";
  EXPECT_EQ(vorlane::win::WindowPixel(hint, POINT{w - 15, h - 14}), 0xFFA600FFu) << "the badge's edge";
  // This is the pixel just read, now in screen coordinates. It is fully opaque, so the click goes
  // through because of the window's style and not because nothing is drawn there.
  EXPECT_NE(WindowFromPoint(POINT{r.right - 15, r.bottom - 14}), hint) << "clicks go through, even on the badge";

  // Recording is off and just the next command is armed, which must be enough by itself to show
  // the hint.
  history->EnableHistoryRecording(false);
  history->SetRecordNextCommand(true);
  UpdateHistoryRecordingHint();
  EXPECT_NE(HistoryRecordingHintWindow(), nullptr) << "armed for the next command";
  history->SetRecordNextCommand(false);
  UpdateHistoryRecordingHint();
  EXPECT_EQ(HistoryRecordingHintWindow(), nullptr);
  // The window is destroyed, not hidden, so the old handle is no longer valid.
  EXPECT_FALSE(IsWindow(hint));

  history->EnableHistoryRecording(true);
  settings.SetHistoryHintEnabled(false);
  UpdateHistoryRecordingHint();
  EXPECT_EQ(HistoryRecordingHintWindow(), nullptr) << "the setting off hides it whatever the history state";
  // History recording and the setting are both put back, so that the hint does not turn up in a
  // later test.
  history->EnableHistoryRecording(false);
  settings.SetHistoryHintEnabled(setting);
}

}  // namespace
