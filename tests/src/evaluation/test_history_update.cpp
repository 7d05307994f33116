// The construction-history update after geometry changes: the playback
// frame guard, the queue of a pass and what a silent update prints.
#include "evaluation_test_support.h"

#include <cmath>

#include "animation/AnimationKeyframe.h"
#include "evaluation/HistoryUpdate.h"
#include "evaluation/ShapeReplay.h"
#include "on_nurbscurve.h"
#include "rhinoSdk.h"

namespace {

// Makes a point one unit above a point object, with history; the replay prints a line.
class CCommandLiftPoint : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return m_id; }
  const wchar_t* EnglishCommandName() override { return L"TestLiftPoint"; }
  result RunCommand(const CRhinoCommandContext&) override { return success; }
  // Slot 0 is where MakePair stored the input. The count and the printed line come before the
  // lookup, so a replay that fails for want of its input is still counted.
  bool ReplayHistory(const CRhinoHistoryRecord& record, CRhinoObjectPairArray& pairs) override {
    ++replays;
    RhinoApp().Print(L"replayed\n");
    CRhinoObjRef ref;
    if (!record.GetRhinoObjRef(0, ref)) return false;
    const ON_3dPoint p = ON_Point::Cast(ref.Geometry())->point + ON_3dVector(0, 0, 1);
    // In each pair, element 0 is the existing output and element 1 its replacement, which takes
    // over the old attributes.
    for (CRhinoObjectPair& pair : pairs)
      pair.m_object[1] = CRhinoObject::CreateForGeometry(new ON_Point(p), pair.m_object[0]->Attributes());
    return true;
  }
  int replays = 0;

 private:
  // The history record refers to its command by this id, so it has to stay the same for the life
  // of the command object.
  ON_UUID m_id = ON_CreateUuid();
};

class HistoryUpdateTest : public EvaluationTest {
 protected:
  CCommandLiftPoint lift;
  ON_UUID input, output;

  // A point and its lifted copy with a history record, in d.
  void MakePair(CRhinoDoc& d, ON_UUID& in, ON_UUID& out) {
    in = d.AddPointObject(ON_3dPoint(0, 0, 0))->Id();
    // Placed where a replay would put it for an input at the origin, so the pair starts out
    // consistent and its X is 0.
    const CRhinoObject* made = d.AddPointObject(ON_3dPoint(0, 0, 1));
    out = made->Id();
    CRhinoHistory history(lift);
    history.SetObjRefValue(0, CRhinoObjRef(d.LookupObject(in)));
    // ASSERT_TRUE needs a function returning void, which is why the ids come back through
    // reference parameters. On failure it leaves MakePair alone; the caller carries on.
    ASSERT_TRUE(d.HistoryRecordTable().CreateObjectHistory(made, history));
    // Only the calls under test update.
    RhinoHistoryManager(d)->EnableHistoryUpdate(false);
  }
  void SetUp() override {
    EvaluationTest::SetUp();
    MakePair(*doc, input, output);
  }
  // Each nudge adds 1 to the input's X, and the output catches up only when history is replayed.
  // Its X therefore tells how many nudges the last update had seen.
  void Nudge(CRhinoDoc& d, const ON_UUID& id) {
    d.TransformObject(CRhinoObjRef(id), ON_Xform::TranslationTransformation(1, 0, 0));
  }
  double X(CRhinoDoc& d, const ON_UUID& id) { return ON_Point::Cast(d.LookupObject(id)->Geometry())->point.x; }
};

// The rows fit a rate taken as 1 when it is lower or not a number, with the frame rounded down: 1
// s at 0.5 gives 1, and 2.5 s at NaN gives 2. A negative time gives frame 0.
TEST(HistoryUpdateFrameIndex, FrameIndexOfTheTimeAtTheRateWithOddInputsClamped) {
  struct Row {
    double time, fps;
    std::int64_t frame;
  } rows[] = {{1.0, 24.0, 24}, {1.0, 0.5, 1}, {-2.0, 30.0, 0}, {0.1, 30.0, 3}, {2.5, std::nan(""), 2}, {0.0, 30.0, 0}};
  for (const Row& r : rows) EXPECT_EQ(HistoryUpdateFrameIndex(r.time, r.fps), r.frame) << r.time << " @ " << r.fps;
}

TEST_F(HistoryUpdateTest, OutsidePlaybackEveryCallRunsAndSilentDecidesWhatIsPrinted) {
  Nudge(*doc, input);
  RunHistoryUpdate(*doc, false);
  EXPECT_EQ(X(*doc, output), 1.0);
  EXPECT_NE(RhinoApp().TakeCommandLineHistory().find(L"replayed"), std::wstring::npos);
  Nudge(*doc, input);
  RunHistoryUpdate(*doc, true);
  EXPECT_EQ(X(*doc, output), 2.0);
  // Relies on the earlier take having emptied the history; otherwise the line of the first,
  // printing update would be found here.
  EXPECT_EQ(RhinoApp().TakeCommandLineHistory().find(L"replayed"), std::wstring::npos);
  // A silent update has to end its capture, or later output of the host would be swallowed as
  // well.
  EXPECT_FALSE(RhinoApp().CommandWindowCaptureEnabled());
  EXPECT_EQ(lift.replays, 2);
}

TEST_F(HistoryUpdateTest, WhilePlayingOneUpdatePerFrameAndDocument) {
  CRhinoDoc other;
  ON_UUID otherInput, otherOutput;
  MakePair(other, otherInput, otherOutput);
  RhinoApp().SetActiveDoc(doc.get());
  ASSERT_TRUE(manager->Play());
  manager->Seek(1.0);
  Nudge(*doc, input);
  RunHistoryUpdate(*doc, false);
  EXPECT_EQ(X(*doc, output), 1.0);
  Nudge(*doc, input);
  RunHistoryUpdate(*doc, false);  // the same frame: no second update
  EXPECT_EQ(X(*doc, output), 1.0);
  Nudge(other, otherInput);
  RunHistoryUpdate(other, false);  // another document at that frame runs
  EXPECT_EQ(X(other, otherOutput), 1.0);
  // One thirtieth of a second later is the next frame at 30 frames per second. No new nudge is
  // needed: the one held back above is still waiting, and the output goes from 1 to 2.
  manager->Seek(1.0 + 1.0 / 30.0);
  RunHistoryUpdate(*doc, false);
  EXPECT_EQ(X(*doc, output), 2.0);
  // The frame number falls here, so the guard has to ask for a different frame, not for a later
  // one.
  manager->Seek(0.0);  // a wrap back to frame 0 is a new frame
  Nudge(*doc, input);
  RunHistoryUpdate(*doc, false);
  EXPECT_EQ(X(*doc, output), 3.0);
  manager->Stop();
}

TEST_F(HistoryUpdateTest, InsideAPassRequestsQueueOneUpdateThatPrintsWhenAnyRequestWasNotSilent) {
  Nudge(*doc, input);
  manager->Pass().BeginApplyPass();
  RequestHistoryUpdateOrRun(*doc, true);
  // The one request that is not silent stands between two silent ones, so neither the first nor
  // the last request may decide alone whether the update prints.
  RequestHistoryUpdateOrRun(*doc, false);
  RequestHistoryUpdateOrRun(*doc, true);
  EXPECT_EQ(lift.replays, 0);
  EXPECT_TRUE(manager->Pass().IsHistoryUpdatePending());
  EXPECT_FALSE(manager->Pass().IsHistoryUpdateQuiet());
  manager->Pass().EndApplyPass();
  // Drops what was printed so far, so that a "replayed" found below can come only from the queued
  // update.
  RhinoApp().TakeCommandLineHistory();
  RunPendingHistoryUpdate(*manager, *doc);
  EXPECT_EQ(lift.replays, 1);
  EXPECT_EQ(X(*doc, output), 1.0);
  EXPECT_NE(RhinoApp().TakeCommandLineHistory().find(L"replayed"), std::wstring::npos);
  EXPECT_FALSE(manager->Pass().IsHistoryUpdatePending());
  // Quiet is the starting state. If it stayed false, a later pass with silent requests alone would
  // print.
  EXPECT_TRUE(manager->Pass().IsHistoryUpdateQuiet());
  RunPendingHistoryUpdate(*manager, *doc);  // nothing queued
  EXPECT_EQ(lift.replays, 1);
  // Outside a pass a request runs at once.
  Nudge(*doc, input);
  RequestHistoryUpdateOrRun(*doc, true);
  EXPECT_EQ(X(*doc, output), 2.0);
}

// A request made before ApplyTransforms is discarded, not carried into the pass: both the pending
// flag and the quiet flag are back at their starting values, and nothing was replayed.
TEST_F(HistoryUpdateTest, APassStartsWithNothingQueued) {
  manager->RequestHistoryUpdate(false);
  manager->ApplyTransforms();
  EXPECT_FALSE(manager->Pass().IsHistoryUpdatePending());
  EXPECT_TRUE(manager->Pass().IsHistoryUpdateQuiet());
  EXPECT_EQ(lift.replays, 0);
}

// Makes a point one unit above the start of a curve, with history.
class CCommandLiftCurveStart : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return m_id; }
  const wchar_t* EnglishCommandName() override { return L"TestLiftCurveStart"; }
  result RunCommand(const CRhinoCommandContext&) override { return success; }
  bool ReplayHistory(const CRhinoHistoryRecord& record, CRhinoObjectPairArray& pairs) override {
    CRhinoObjRef ref;
    // The cast is null for geometry that is not a curve; failing here keeps PointAtStart from
    // being called through a null pointer.
    if (!record.GetRhinoObjRef(0, ref) || !ON_Curve::Cast(ref.Geometry())) return false;
    const ON_3dPoint p = ON_Curve::Cast(ref.Geometry())->PointAtStart() + ON_3dVector(0, 0, 1);
    for (CRhinoObjectPair& pair : pairs)
      pair.m_object[1] = CRhinoObject::CreateForGeometry(new ON_Point(p), pair.m_object[0]->Attributes());
    return true;
  }

 private:
  ON_UUID m_id = ON_CreateUuid();
};

class ShapeHistoryTest : public EvaluationTest {
 protected:
  void SetUp() override {
    EvaluationTest::SetUp();
    ON_NurbsCurve line;
    ASSERT_TRUE(line.CreateLine(ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(4, 0, 0))));
    // Kept as the undeformed shape from which the tests take their snapshots and moved copies.
    rest = line;
    curve = doc->AddCurveObject(line)->Id();
    const CRhinoObject* made = doc->AddPointObject(ON_3dPoint(0, 0, 1));
    lifted = made->Id();
    CRhinoHistory history(lift);
    history.SetObjRefValue(0, CRhinoObjRef(doc->LookupObject(curve)));
    ASSERT_TRUE(doc->HistoryRecordTable().CreateObjectHistory(made, history));
    // The host's own update at the end of commands and idle passes is off:
    // only the animation's request can make the output follow.
    RhinoHistoryManager(*doc)->EnableHistoryUpdate(false);
    // Recording stays on because the animation's request still updates with recording alone; with
    // both switches off it does nothing, as the last test shows.
    RhinoHistoryManager(*doc)->EnableHistoryRecording(true);
  }
  ON_3dPoint Lifted() { return ON_Point::Cast(doc->LookupObject(lifted)->Geometry())->point; }
  CCommandLiftCurveStart lift;
  ON_NurbsCurve rest;
  ON_UUID curve, lifted;
};

TEST_F(ShapeHistoryTest, ReplayedCurveDeltasBringTheHistoryOutputsAlong) {
  AnimationTrack* track = manager->GetOrCreateTrack(curve, TrackType::Keyframe);
  ASSERT_TRUE(track->SetCurveSnapshot(rest));
  DeformationComponent c;
  c.kind = DeformationComponentKind::CurveCV;
  c.indexI = 0;
  // The first control point of the line is also its start, so the start goes from (0,0,0) to
  // (0,2,0) and the replayed point to (0,2,1).
  c.delta = ON_3dVector(0, 2, 0);
  const ShapeReplayResult r =
      ReplayControlPointDeltas(*manager, *doc, curve, *track, doc->LookupObject(curve), {}, {c}, nullptr, nullptr, nullptr, false, false);
  ASSERT_TRUE(r.replaced);
  EXPECT_EQ(Lifted(), ON_3dPoint(0, 2, 1));
}

TEST_F(ShapeHistoryTest, ACurveSnapshotAtATimeBringsTheHistoryOutputsAlongOncePerPass) {
  AnimationTrack* track = manager->GetOrCreateTrack(curve, TrackType::Keyframe);
  ASSERT_TRUE(track->SetCurveSnapshot(rest));
  std::vector<AnimationKeyframe> keys;
  for (const double t : {0.0, 2.0}) {
    // Both keys have the origin as their own position, so the movement can come only from the
    // curve snapshots.
    AnimationKeyframe k(t, KeyframeType::Curve, ON_3dPoint::Origin);
    ON_NurbsCurve moved = rest;
    // The time doubles as the offset along Y: 0 at 0 s and 2 at 2 s. Halfway, at 1 s, the blended
    // curve starts at Y 1, and the lifted point follows to (0,1,1).
    moved.Transform(ON_Xform::TranslationTransformation(0, t, 0));
    k.SetCurveSnapshot(moved);
    keys.push_back(k);
  }
  track->SetKeyframes(keys);
  ASSERT_TRUE(track->HasCurveAnimation());
  manager->Seek(1.0);
  EXPECT_EQ(Lifted(), ON_3dPoint(0, 1, 1));
  manager->Seek(2.0);
  EXPECT_EQ(Lifted(), ON_3dPoint(0, 2, 1));
  // With neither update nor recording on, the host keeps history to itself.
  RhinoHistoryManager(*doc)->EnableHistoryRecording(false);
  // The curve's keys would put the lifted point at Y 0.5 here; that it stays at 2, from the
  // previous seek, shows that no update ran.
  manager->Seek(0.5);
  EXPECT_EQ(Lifted(), ON_3dPoint(0, 2, 1));
}

}  // namespace
