/*
 * Checks what an apply pass does to the boxes in a document: where it places them, what it leaves
 * alone and what Stop puts back. A test adds unit boxes and gives them tracks whose keys hold a
 * time, an offset from rest and a turn in radians. It then asks for passes through Seek, or
 * through Play and TickAfter, and reads the boxes back. Tracks must exist before the pass that is
 * to see them, and rest boxes must be read before a pass moves anything.
 */
#include <cmath>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "evaluation/FrameHelpers.h"
#include "evaluation_test_support.h"
#include "rh_watcher.h"

namespace {

using PassTest = EvaluationTest;

// Box a only slides and box b only turns. The turn leaves b's centre in place, so it is read from
// the recorded pose rather than from the box.
TEST_F(PassTest, EachBoxTakesThePoseItsTrackGivesAtTheTime) {
  const ON_UUID a = AddBox(ON_3dPoint(0, 0, 0));
  const ON_UUID b = AddBox(ON_3dPoint(5, 0, 0));
  Animate(a, {{0.0, {0, 0, 0}, 0.0}, {2.0, {0, 4, 0}, 0.0}});
  Animate(b, {{0.0, {0, 0, 0}, 0.0}, {2.0, {0, 0, 0}, ON_PI / 2}});
  const ON_BoundingBox restB = Box(b);
  // The times run backwards as well as forwards. A pass that added to the previous pose instead of
  // placing from rest would fail at 0.5, where a's centre must be at y = 0.5 + 2 * 0.5 = 1.5.
  for (double t : {1.0, 0.5, 1.5, 2.0}) {
    manager->Seek(t);
    EXPECT_TRUE(PointNear(Centre(a), ON_3dPoint(0.5, 0.5 + 2.0 * t, 0.5), kPlaceTolerance));
    AppliedPose pose;
    ASSERT_TRUE(manager->GetLastPose(b, pose));
    EXPECT_NEAR(pose.time, t, 1e-12);
    EXPECT_EQ(pose.passId, manager->Pass().PassCounter());
    // Turning about the centre (5.5, 0.5): the corner (5, 0, 0) follows.
    const ON_3dPoint corner = pose.transform * ON_3dPoint(5, 0, 0);
    // The turn grows evenly to 90 degrees at 2 s. There the corner, at (-0.5, -0.5) from the
    // centre, turns to (0.5, -0.5), which is (6, 0, 0) in the document.
    const double angle = ON_PI / 2 * t / 2.0;
    EXPECT_TRUE(PointNear(corner, ON_3dPoint(5.5 - 0.5 * std::cos(angle) + 0.5 * std::sin(angle), 0.5 - 0.5 * std::sin(angle) - 0.5 * std::cos(angle), 0), kPlaceTolerance));
  }
  EXPECT_TRUE(BoxNear(Box(b), restB, 1e-9));  // a quarter turn of a box is the same box
}

TEST_F(PassTest, APassAskedForDuringAPassDoesNothing) {
  const ON_UUID a = AddBox(ON_3dPoint(0, 0, 0));
  Animate(a, {{0.0, {0, 0, 0}, 0.0}, {2.0, {4, 0, 0}, 0.0}});
  // Opens the pass by hand, so that the calls below arrive while it is still running. The counter
  // is read after this, so an advance made by opening the pass does not count as a change.
  manager->Pass().BeginApplyPass();
  const auto before = manager->Pass().PassCounter();
  manager->ApplyTransforms();
  EXPECT_EQ(manager->Pass().PassCounter(), before);
  manager->Seek(1.0);  // deferred, not run
  EXPECT_EQ(manager->GetCurrentTime(), 0.0);
  manager->Pass().EndApplyPass();
  EXPECT_EQ(engine.RefusedPasses(), 1u);
}

TEST_F(PassTest, PlaybackEntersNoUndoRecord) {
  const ON_UUID a = AddBox(ON_3dPoint(0, 0, 0));
  Animate(a, {{0.0, {0, 0, 0}, 0.0}, {2.0, {4, 0, 0}, 0.5}});
  // The open record stands for a command that runs while playback moves objects. Had the passes or
  // the reset in Stop entered their moves in it, closing it would leave an undo step in the
  // document.
  const unsigned int record = doc->BeginUndoRecordEx(L"command");
  manager->Play();
  TickAfter(500);
  manager->Stop();
  doc->EndUndoRecord(record);
  EXPECT_EQ(doc->UndoRecordCount(), 0);
}

TEST_F(PassTest, NonFiniteKeysAndPivotsMoveNothingAndStopLeavesRest) {
  const ON_UUID a = AddBox(ON_3dPoint(0, 0, 0));
  const ON_UUID b = AddBox(ON_3dPoint(3, 0, 0));
  const ON_BoundingBox restA = Box(a), restB = Box(b);
  AnimationTrack* ta = manager->GetOrCreateTrack(a, TrackType::QuaternionKey);
  QuaternionKeyframe k;
  k.time = 1.0;
  k.position = ON_3dPoint(NAN, 0, 0);
  ta->AddQuaternionKey(k);  // refused or kept: either way nothing non-finite reaches the document
  AnimationTrack* tb = Animate(b, {{0.0, {0, 0, 0}, 0.0}, {2.0, {4, 0, 0}, 0.0}});
  tb->SetPivot(ON_3dPoint(INFINITY, 0, 0));
  ON_Plane broken;
  broken.xaxis = ON_3dVector(NAN, 0, 0);
  tb->SetFramePlane(broken);
  manager->Play();
  for (int i = 0; i < 20; ++i) TickAfter(34);
  // The failure is shown although playback captures printing, and not at
  // every tick: at most once per object in these 0.7 s.
  const std::wstring shown = RhinoApp().TakeCommandLineHistory();
  // Counts the messages by searching again from one character past each match. Two objects can
  // fail, hence at most 2; if the NaN key of a was refused, b alone may have something to report,
  // hence at least 1.
  int errors = 0;
  for (size_t at = shown.find(L"[Error] Failed to evaluate animation"); at != std::wstring::npos;
       at = shown.find(L"[Error] Failed to evaluate animation", at + 1))
    ++errors;
  EXPECT_GE(errors, 1);
  EXPECT_LE(errors, 2);
  EXPECT_TRUE(Box(a).IsValid());
  EXPECT_TRUE(Box(b).IsValid());
  manager->Stop();
  EXPECT_TRUE(BoxNear(Box(a), restA, kPlaceTolerance));
  EXPECT_TRUE(BoxNear(Box(b), restB, kPlaceTolerance));
}

TEST_F(PassTest, GroupControllerCarriesMembersWithoutTracksOfTheirOwn) {
  const ON_UUID controller = AddBox(ON_3dPoint(0, 0, 0));
  const ON_UUID follower = AddBox(ON_3dPoint(2, 0, 0));
  const ON_UUID animated = AddBox(ON_3dPoint(4, 0, 0));
  doc->m_group_table.AddGroup(L"G", {controller, follower, animated});
  AnimationTrack* track = Animate(controller, {{0.0, {0, 0, 0}, 0.0}, {2.0, {0, 6, 0}, ON_PI / 2}});
  track->SetDrivesTopGroup(true);
  Animate(animated, {{0.0, {0, 0, 0}, 0.0}, {2.0, {0, 0, 2}, 0.0}});
  const ON_BoundingBox rest[] = {Box(controller), Box(follower), Box(animated)};
  // At 2 s the follower's centre, 2 along X from the controller's, turns to 2 along Y from it and
  // then rises 6: y = 0.5 + 2 + 6 = 8.5.
  manager->Seek(2.0);
  // A quarter turn about the controller's centre (0.5, 0.5), then up 6.
  EXPECT_TRUE(PointNear(Centre(follower), ON_3dPoint(0.5, 6.5 + 2.0, 0.5), kPlaceTolerance));
  EXPECT_TRUE(PointNear(Centre(animated), ON_3dPoint(4.5, 0.5, 2.5), kPlaceTolerance));  // its own track only
  manager->Seek(1.0);
  EXPECT_TRUE(PointNear(Centre(controller), ON_3dPoint(0.5, 3.5, 0.5), kPlaceTolerance));
  manager->Stop();
  EXPECT_TRUE(BoxNear(Box(controller), rest[0], kPlaceTolerance));
  EXPECT_TRUE(BoxNear(Box(follower), rest[1], kPlaceTolerance));
  EXPECT_TRUE(BoxNear(Box(animated), rest[2], kPlaceTolerance));
}

}  // namespace

namespace {

// A keyframe track moves its object by what the track gives about its pivot.
TEST_F(PassTest, KeyframeTracksPlayTheTransformTheTrackGives) {
  const ON_UUID id = AddBox(ON_3dPoint(0, 0, 0));
  const ON_BoundingBox rest = Box(id);
  AnimationTrack* track = manager->GetOrCreateTrack(id, TrackType::Keyframe);
  track->SetPivot(Centre(id));
  track->AddKeyframe(AnimationKeyframe(0.0, KeyframeType::Position, ON_3dPoint(0, 0, 0)));
  track->AddKeyframe(AnimationKeyframe(2.0, KeyframeType::Position, ON_3dPoint(4, 2, 0)));
  AnimationKeyframe turn(2.0, KeyframeType::Rotation, ON_3dPoint(0, 0, 0));
  turn.SetRotation(ON_Quaternion::Rotation(0.8, ON_3dVector(0, 0, 1)));
  track->AddKeyframe(turn);
  for (double t : {0.5, 1.0, 2.0, 1.5}) {
    manager->Seek(t);
    ON_Xform W;
    // The expected transform comes from the track itself, about the same pivot, and is applied to
    // the rest centre, not the current one. A box turned about its centre keeps a bounding box
    // centred there, so comparing centres also holds between quarter turns.
    ASSERT_TRUE(track->GetTransformAtTime(manager->EvaluationContext(RhinoApp().ActiveDoc()), t, W, track->GetEffectivePivot()));
    EXPECT_TRUE(PointNear(doc->LookupObject(id)->BoundingBox().Center(), W * rest.Center(), kPlaceTolerance));
  }
  manager->Stop();
  EXPECT_TRUE(BoxNear(Box(id), rest, kPlaceTolerance));
}

}  // namespace

namespace {
// Keys that carry a box 2 units along Y per second.
const std::vector<std::tuple<double, ON_3dVector, double>> kRiseKeys = {{0.0, {0, 0, 0}, 0.0}, {2.0, {0, 4, 0}, 0.0}};
// The centre of a unit box whose corner started at (x, 0, 0), at time t of kRiseKeys.
ON_3dPoint RisenCentre(double x, double t) { return ON_3dPoint(x + 0.5, 0.5 + 2.0 * t, 0.5); }
}  // namespace

// Two animated boxes a and b, a pass at 1 s, one change, a pass at 1.5 s,
// and what that pass must show of the change.
TEST_F(PassTest, EachChangeOfTracksObjectsOrPoseRecordsIsSeenByTheNextPass) {
  // Declared ahead of the cases because their lambdas capture both by reference; the loop below
  // assigns new ids for each case before its lambdas run.
  ON_UUID a = ON_nil_uuid, b = ON_nil_uuid;
  struct Case {
    const char* event;
    std::function<void()> change;
    std::function<void()> expect;
  };
  const std::vector<Case> cases = {
      {"track added to a new object", [&] { Animate(AddBox(ON_3dPoint(10, 0, 0)), kRiseKeys); },
       [&] {
         int moved = 0;
         for (const CRhinoObject* o : doc->Objects())
           if (o->BoundingBox().Center().DistanceTo(RisenCentre(10, 1.5)) < 1e-9) ++moved;
         EXPECT_EQ(moved, 1);
       }},
      {"track removed", [&] { manager->RemoveTrack(a, TrackType::QuaternionKey); },
       [&] {
         EXPECT_TRUE(PointNear(Centre(a), RisenCentre(0, 1.0), kPlaceTolerance));  // no longer moved: left where the last pass put it
         EXPECT_TRUE(PointNear(Centre(b), RisenCentre(3, 1.5), kPlaceTolerance));
       }},
      {"object deleted", [&] { doc->DeleteObject(CRhinoObjRef(a)); },
       [&] {
         EXPECT_TRUE(doc->LookupObject(a)->IsDeleted());
         EXPECT_TRUE(PointNear(Centre(a), RisenCentre(0, 1.0), kPlaceTolerance));
         EXPECT_TRUE(PointNear(Centre(b), RisenCentre(3, 1.5), kPlaceTolerance));
       }},
      {"object replaced",
       [&] {
         // After the pass at 1 s the low corner is (0, 2, 0), so the replacement starts at (0, 2,
         // 5). It counts as already carrying the 1 s pose: the next pass adds only the missing 1
         // along Y and keeps the 5 along Z.
         const ON_3dPoint corner = Box(a).m_min + ON_3dVector(0, 0, 5);
         std::unique_ptr<ON_Brep> brep(ON_Brep::CreateBox(ON_BoundingBox(corner, corner + ON_3dVector(1, 1, 1))));
         doc->ReplaceObject(CRhinoObjRef(a), *brep);
       },
       [&] {
         EXPECT_TRUE(PointNear(Centre(a), RisenCentre(0, 1.5) + ON_3dVector(0, 0, 5), kPlaceTolerance));
         EXPECT_TRUE(PointNear(Centre(b), RisenCentre(3, 1.5), kPlaceTolerance));
       }},
      {"pose record added: another drive placed the object in the coming pass",
       [&] {
         StandingRecord& standing = manager->Pass().Standing();
         standing.DropPose(a);
         AppliedPose placed;
         placed.driverId = b;
         // The counter plus one is the number the next pass will run under. A record with that
         // number and another driver tells the pass that a is already placed, so a stays at y =
         // 2.5 while b goes on to 3.5.
         placed.passId = manager->Pass().PassCounter() + 1;
         standing.PassPose(a, placed);
       },
       [&] {
         EXPECT_TRUE(PointNear(Centre(a), RisenCentre(0, 1.0), kPlaceTolerance));
         EXPECT_TRUE(PointNear(Centre(b), RisenCentre(3, 1.5), kPlaceTolerance));
       }},
      {"pose record dropped after another drive's record was overwritten",
       [&] {
         StandingRecord& standing = manager->Pass().Standing();
         const AppliedPose* had = standing.AppliedTo(a);
         // Copied by value before the record is overwritten, because this pose is written back
         // after the drop.
         const AppliedPose own = had ? *had : AppliedPose();
         AppliedPose placed = own;
         placed.driverId = b;
         placed.passId = manager->Pass().PassCounter() + 1;
         standing.PassPose(a, placed);
         standing.DropPose(a);
         standing.PassPose(a, own);
       },
       [&] { EXPECT_TRUE(PointNear(Centre(a), RisenCentre(0, 1.5), kPlaceTolerance)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    // The framework has already set the fixture up once, so it is torn down first. Each case then
    // starts from a new setup, and the last one leaves the fixture up for the framework's own
    // teardown.
    TearDown();
    SetUp();
    a = AddBox(ON_3dPoint(0, 0, 0));
    b = AddBox(ON_3dPoint(3, 0, 0));
    Animate(a, kRiseKeys);
    Animate(b, kRiseKeys);
    manager->Seek(1.0);
    EXPECT_TRUE(PointNear(Centre(a), RisenCentre(0, 1.0), kPlaceTolerance));
    c.change();
    manager->Seek(1.5);
    c.expect();
  }
}
