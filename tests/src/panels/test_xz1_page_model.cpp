// The rotation page's reads and commits on a real document and manager, and
// the script rule its Custom Z axis flow runs commands by.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/TimelineClips.h"
#include "animation/TrackKinds.h"
#include "common/XYZFrame.h"
#include "evaluation/EvaluationPass.h"
#include "on_brep.h"
#include "panels/XZ1PageModel.h"
#include "rh_app.h"
#include "rh_command.h"
#include "rh_doc.h"
#include "rh_object.h"
#include "src/evaluation/evaluation_test_support.h"
#include "xyz/BasePointInterop.h"

using namespace inspectors;

namespace {

// Checks how a page turns a clip id into display texts and how an editor writes a typed angle back
// to that clip's track. SetUp names a box, gives it a four-second rotation track and binds a clip
// to that track, but adds no rotation clip and no base point. Tests that expect a commit to
// succeed therefore call GiveBasePoint first, because a commit needs a frame to turn about.
// Results are read back through the track, the page texts, the evaluation pass counter and the
// command-line history.
class XZ1PageModelTest : public EvaluatedDocumentTest {
 protected:
  void SetUp() override {
    EvaluatedDocumentTest::SetUp();
    std::unique_ptr<ON_Brep> brep(ON_Brep::CreateBox(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 2, 2))));
    ON_3dmObjectAttributes a;
    a.m_name = L"Crate";
    crate = doc->AddBrepObject(*brep, &a)->Id();
    track = manager->GetOrCreateTrack(crate, TrackType::XZ1Clip);
    track->SetDuration(4.0);
    manager->CreateClip(clipId, AnimationClip::RotationSegment, track->GetTrackId());
  }
  // A base point at the crate's centre with world axes.
  void GiveBasePoint() {
    XYZFrame frame;
    frame.hasPoint = frame.hasFrame = true;
    frame.point = ON_3dPoint(1, 1, 1);
    frame.frame.origin = frame.point;
    // A plane keeps its equation apart from its origin, so moving the origin requires recomputing
    // the equation before the frame is written.
    frame.frame.UpdateEquation();
    ASSERT_TRUE(BasePointInterop::WriteFrame(*doc, crate, frame));
  }

  ON_UUID crate, clipId = ON_nil_uuid;
  AnimationTrack* track = nullptr;
  XZ1PageEditor editor;
};

}  // namespace

TEST_F(XZ1PageModelTest, UnboundPageShowsEmptyFieldsAndOneTurn) {
  // This clip exists, but its track is of another kind. It must read as unbound, just like the nil
  // id.
  AnimationTrack* path = manager->GetOrCreateTrack(crate, TrackType::GD1Clip);
  ON_UUID pathClip;
  manager->CreateClip(pathClip, AnimationClip::RotationSegment, path->GetTrackId());
  for (const ON_UUID& id : {ON_nil_uuid, pathClip}) {
    const XZ1PageTexts texts = ReadXZ1PageTexts(manager.get(), id, doc.get());
    EXPECT_FALSE(texts.valid);
    EXPECT_EQ(texts.angle, ON_wString());
    EXPECT_EQ(texts.cycles, ON_wString());
    EXPECT_FALSE(texts.reverse);
    EXPECT_EQ(texts.trackbarMaximum, 10);
    EXPECT_EQ(texts.trackbarPosition, 1);
    EXPECT_FALSE(editor.Commit(manager.get(), id, doc.get(), true, 90, false));
  }
  EXPECT_EQ(ReadXZ1PageTexts(manager.get(), clipId, doc.get()).name, ON_wString(L"Crate"));
}

TEST_F(XZ1PageModelTest, CommitStoresTheSignedAngleInOnePass) {
  GiveBasePoint();
  // `read` is false when the field gave no number. That case and NaN both fall back to 360, and
  // `reverse` then still applies, giving -360. Cycles are the stored angle divided by 360, and the
  // position is the turn count rounded without its sign: 900 gives 2.5 cycles and position 3,
  // while -90 gives -0.25 and position 0. The typed 5e6 is limited to 3.6e6, which is 10000 turns.
  struct Row {
    bool read;
    double typed;
    bool reverse;
    double stored;
    const wchar_t *angle, *cycles;
    int position;
  } rows[] = {
      {true, -90, false, -90, L"-90", L"-0.25", 0},  {true, 90, true, -90, L"-90", L"-0.25", 0},
      {true, 900, false, 900, L"900", L"2.5", 3},    {true, 5e6, false, 3.6e6, L"3600000", L"10000", 10000},
      {true, NAN, false, 360, L"360", L"1", 1},      {false, 0, true, -360, L"-360", L"-1", 1},
      {true, 0, false, 0, L"0", L"0", 0},
  };
  // The rows share one track, so each commit replaces the angle of the row before. NaN following
  // 3600000 shows that the fallback is one full turn, not the last stored angle.
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.typed << (r.reverse ? " reversed" : ""));
    const auto before = manager->Pass().PassCounter();
    ASSERT_TRUE(editor.Commit(manager.get(), clipId, doc.get(), r.read, r.typed, r.reverse));
    EXPECT_EQ(manager->Pass().PassCounter() - before, 1u);
    EXPECT_EQ(track->GetRotationClipAngle(), r.stored);
    const XZ1PageTexts texts = ReadXZ1PageTexts(manager.get(), clipId, doc.get());
    EXPECT_EQ(texts.angle, ON_wString(r.angle));
    EXPECT_EQ(texts.cycles, ON_wString(r.cycles));
    EXPECT_EQ(texts.reverse, r.stored < 0);
    EXPECT_EQ(texts.trackbarPosition, r.position);
  }
}

TEST_F(XZ1PageModelTest, FirstCommitAddsOneClipOverTheTrackAndKeepsExistingOnes) {
  GiveBasePoint();
  ASSERT_TRUE(editor.Commit(manager.get(), clipId, doc.get(), true, 360, false));
  ASSERT_EQ(track->RotationClips().size(), 1u);
  // With no rotation clip yet, the new one covers the track's whole duration, 0 to 4 s.
  EXPECT_EQ(track->RotationClips()[0].start, 0.0);
  EXPECT_EQ(track->RotationClips()[0].end, 4.0);
  EXPECT_TRUE(track->HasRotationClips());

  // A clip that already exists keeps its own span; only the angle is committed. The duration then
  // reads 2.5, the clip's end, rather than its 1.5 s length or the earlier 4 s.
  track->AssignRotationClips({RotationClip{1.0, 2.5}}, 360, true);
  ASSERT_TRUE(editor.Commit(manager.get(), clipId, doc.get(), true, 720, false));
  ASSERT_EQ(track->RotationClips().size(), 1u);
  EXPECT_EQ(track->RotationClips()[0].start, 1.0);
  EXPECT_EQ(track->RotationClips()[0].end, 2.5);
  EXPECT_EQ(track->GetDuration(), 2.5);
}

TEST_F(XZ1PageModelTest, CommitTurnsTheCrateAboutItsBasePoint) {
  GiveBasePoint();
  ASSERT_TRUE(editor.Commit(manager.get(), clipId, doc.get(), true, 360, false));
  manager->Seek(1.0);  // a quarter of the 4 s clip
  const ON_BoundingBox box = doc->LookupObject(crate)->BoundingBox();
  // A quarter turn about the crate's own centre leaves the centre at (1, 1). About the world
  // origin it would move to (-1, 1) or (1, -1), depending on direction.
  EXPECT_NEAR(box.Center().x, 1.0, 1e-9);
  EXPECT_NEAR(box.Center().y, 1.0, 1e-9);
  ON_Xform xform;
  ON_Quaternion q;
  // The box looks the same after a quarter turn, so the angle has to come from the track's
  // quaternion: 360 degrees * 1 s / 4 s = 90 degrees.
  ASSERT_TRUE(track->GetTransformAtTime(manager->EvaluationContext(doc.get()), 1.0, xform, ON_3dPoint(1, 1, 1),
                                        nullptr, &q, nullptr));
  double angle = 0;
  ON_3dVector axis;
  q.GetRotation(angle, axis);
  EXPECT_NEAR(angle, M_PI / 2, 1e-6);
  // Either sign of the axis is accepted; only its alignment with Z is checked.
  EXPECT_NEAR(std::fabs(axis.z), 1.0, 1e-9);
}

TEST_F(XZ1PageModelTest, CommitWithoutABasePointReportsAndKeepsTheTrack) {
  // Without the base-point command (the linker may have brought it in with
  // its library's code) none can be made.
  CRhinoCommandTable& commands = CRhinoCommandTable::Instance();
  CRhinoCommand* const setBasePoint = commands.FindByEnglishName(L"XYZSetBasePoint");
  if (setBasePoint) commands.Remove(setBasePoint);
  // The command table outlives this test, so the destructor puts the command back on every way out
  // of the scope.
  struct PutBack {
    CRhinoCommand* command;
    ~PutBack() {
      if (command) CRhinoCommandTable::Instance().Add(command);
    }
  } putBack{setBasePoint};
  editor.CustomZAxis(manager.get(), ON_nil_uuid, doc.get());
  EXPECT_TRUE(editor.CustomAxisPending());
  // Empties the history so that the search below sees only what the commit prints.
  RhinoApp().TakeCommandLineHistory();
  EXPECT_FALSE(editor.Commit(manager.get(), clipId, doc.get(), true, 90, false));
  EXPECT_NE(RhinoApp().TakeCommandLineHistory().find(L"[XZ1] Unable to establish XYZ base point for object."),
            std::wstring::npos);
  EXPECT_TRUE(track->RotationClips().empty());
  // A failed commit leaves the custom axis request pending, so it is still there for the next
  // attempt. The successful commit below clears it.
  EXPECT_TRUE(editor.CustomAxisPending());
  EXPECT_FALSE(editor.Committing());

  GiveBasePoint();
  EXPECT_TRUE(editor.Commit(manager.get(), clipId, doc.get(), true, 90, false));
  EXPECT_FALSE(editor.CustomAxisPending());
}

namespace {
// A command that is cancelled every time it runs, counting its runs.
class CancelledCommand : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"6b1f0f33-58b4-4c8e-9d3e-0b6d8f1e2a77"); }
  const wchar_t* EnglishCommandName() override { return L"PagesTestCancelled"; }
  result RunCommand(const CRhinoCommandContext&) override {
    ++runs;
    return cancel;
  }
  int runs = 0;
};
}  // namespace

TEST_F(XZ1PageModelTest, ScriptsTryTheNextSpellingOnlyForUnknownCommands) {
  CancelledCommand cancelled;
  const unsigned int serial = doc->RuntimeSerialNumber();
  // The first spelling is known and runs, so its cancellation ends the search: one run, not three.
  EXPECT_FALSE(RunFirstAcceptedScript(serial, {L"PagesTestCancelled", L"_PagesTestCancelled", L"_-PagesTestCancelled"}));
  EXPECT_EQ(cancelled.runs, 1);
  // The unknown name passes on to the second spelling, which runs and is cancelled. The third is
  // not tried, so the total rises from 1 to 2.
  EXPECT_FALSE(RunFirstAcceptedScript(serial, {L"NoSuchCommandHere", L"_PagesTestCancelled", L"_-PagesTestCancelled"}));
  EXPECT_EQ(cancelled.runs, 2);
}

TEST_F(XZ1PageModelTest, DeletedObjectCannotTakeAFrame) {
  doc->DeleteObject(CRhinoObjRef(crate));
  // The texts stay valid because the clip and its track outlive the deleted object; only the
  // commit, which needs a frame on the object, fails.
  EXPECT_TRUE(ReadXZ1PageTexts(manager.get(), clipId, doc.get()).valid);
  RhinoApp().TakeCommandLineHistory();
  EXPECT_FALSE(editor.Commit(manager.get(), clipId, doc.get(), true, 90, false));
  EXPECT_NE(RhinoApp().TakeCommandLineHistory().find(L"Unable to establish XYZ base point"), std::wstring::npos);
  // Still the angle the track had before any commit; the rejected 90 was not stored.
  EXPECT_EQ(track->GetRotationClipAngle(), 360.0);
}
