// The Rivet and Rail post-passes on documents holding their records:
// followers follow a moved anchor and carry what is attached to them, a
// dragged object leads, records that cannot be solved move nothing, a
// cluster that cannot close stops within its cap, and a refused move leaves
// the cache invalidated for the next pass to retry.
#include <cmath>
#include <string>

#include "animation/AnimationManager.h"
#include "animation/PlaybackScopes.h"
#include "constraint_test_support.h"
#include "constraints/ApplyPass.h"
#include "constraints/ApplyPostPasses.h"
#include "constraints/ConstraintPoses.h"
#include "evaluation/FrameHelpers.h"

namespace {

using namespace KinematicConstraints;

class PostPassTest : public ConstraintTest {
 protected:
  KinematicConstraintState& State() { return GetOrCreateState(*doc); }
  // A rivet whose pin sits, in the follower's frame, where the anchor's origin is now.
  void AddRivet(const ON_UUID& anchor, const ON_UUID& follower, unsigned char seed) {
    ON_Xform toLocal = PoseOf(follower);
    ASSERT_TRUE(toLocal.Invert());
    State().rivets.push_back({TestId(seed), true, anchor, follower, toLocal * OriginOf(anchor), ON_3dVector(0, 0, 1),
                              ON_3dPoint::UnsetPoint});
  }
  void AddAttachRecord(const ON_UUID& driver, const ON_UUID& follower, unsigned char seed) {
    ON_Xform local = PoseOf(driver);
    ASSERT_TRUE(local.Invert());
    State().attaches.push_back({TestId(seed), true, driver, follower, local * PoseOf(follower)});
  }
  // Every object's pose is a finite rigid frame.
  void ExpectNoNaN(std::initializer_list<ON_UUID> ids, const std::string& label) {
    for (const ON_UUID& id : ids) {
      const ON_Xform pose = PoseOf(id);
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) ASSERT_TRUE(std::isfinite(pose[r][c])) << label;
    }
  }
  ApplyInputs InputsAt(double t) {
    ApplyInputs inputs;
    EXPECT_TRUE(CollectApplyInputs(*doc, t, State(), inputs));
    return inputs;
  }
};

const ON_Xform kTurnAndShift =
    ON_Xform::TranslationTransformation(ON_3dVector(0, 3, 0)) * TurnedPose(ON_3dPoint(0, 0, 0), kTestPi / 2);

}  // namespace

TEST_F(PostPassTest, RivetedAndPinJointedFollowersFollowTheirMovedAnchors) {
  // A rivet from an anchor at the origin to a follower at (2,0,0) with a
  // child attached at (4,0,0); a PinJoint whose marker sits on body A at
  // (10,0,0) and whose body B lies at (12,0,0).
  const ON_UUID anchor = AddFramed({0, 0, 0}), follower = AddFramed({2, 0, 0}), child = AddFramed({4, 0, 0});
  const ON_UUID bodyA = AddFramed({10, 0, 0}), marker = AddFramed({10, 0, 1}), bodyB = AddFramed({12, 0, 0});
  AddRivet(anchor, follower, 1);
  AddAttachRecord(follower, child, 2);
  ON_Xform bodyBLocal = PoseOf(bodyB), aInverse = PoseOf(bodyA);
  ASSERT_TRUE(bodyBLocal.Invert() && aInverse.Invert());
  State().pinJoints.push_back({TestId(3), true, bodyA, bodyB, marker, aInverse * PoseOf(marker),
                               bodyBLocal * OriginOf(marker), ON_3dVector(0, 0, 1), ON_3dPoint::UnsetPoint});
  Apply(*doc, 0.0);
  EXPECT_TRUE(XformNear(PoseOf(follower), TurnedPose({2, 0, 0}), kPoseTolerance)) << "nothing moved yet";

  // The anchor moves 3 along Y and turns a quarter about its Z: the pin
  // follows its origin; the turn about the rivet's axis is the follower's own.
  Move(anchor, kTurnAndShift);
  Apply(*doc, 0.0);
  EXPECT_TRUE(XformNear(PoseOf(follower), TurnedPose({2, 3, 0}), kPoseTolerance)) << "follower";
  EXPECT_TRUE(XformNear(PoseOf(child), TurnedPose({4, 3, 0}), kPoseTolerance)) << "the attached child stays with the follower";

  // Body A moves 5 along X: the marker goes with it, body B with the marker.
  Move(bodyA, ON_Xform::TranslationTransformation(ON_3dVector(5, 0, 0)));
  Apply(*doc, 0.0);
  EXPECT_TRUE(XformNear(PoseOf(marker), TurnedPose({15, 0, 1}), kPoseTolerance)) << "marker";
  EXPECT_TRUE(XformNear(PoseOf(bodyB), TurnedPose({17, 0, 0}), kPoseTolerance)) << "body B";
}

TEST_F(PostPassTest, ALockedFollowerPullsItsFreeAnchor) {
  const ON_UUID anchor = AddFramed({0, 0, 0}), follower = AddFramed({2, 0, 0});
  AddRivet(anchor, follower, 1);
  Apply(*doc, 0.0);
  Move(follower, ON_Xform::TranslationTransformation(ON_3dVector(0, 4, 0)));
  Apply(*doc, 0.0);
  EXPECT_TRUE(XformNear(PoseOf(follower), TurnedPose({2, 4, 0}), kPoseTolerance)) << "the dragged follower stays";
  EXPECT_TRUE(XformNear(PoseOf(anchor), TurnedPose({0, 4, 0}), kPoseTolerance)) << "the anchor comes to its pin";
}

TEST_F(PostPassTest, RecordsThatCannotBeSolvedMoveNothing) {
  const struct {
    const char* label;
    void (*spoil)(KinematicConstraintState&, const ON_UUID& anchor, const ON_UUID& follower, const ON_UUID& gone);
  } rows[] = {
      {"a rivet anchored to its own follower",
       [](KinematicConstraintState& s, const ON_UUID&, const ON_UUID& f, const ON_UUID&) { s.rivets[0].anchorId = f; }},
      {"a rivet whose anchor was deleted",
       [](KinematicConstraintState& s, const ON_UUID&, const ON_UUID&, const ON_UUID& g) { s.rivets[0].anchorId = g; }},
      {"a rivet whose pin is not a number",
       [](KinematicConstraintState& s, const ON_UUID&, const ON_UUID&, const ON_UUID&) {
         s.rivets[0].pinPoint.x = std::nan("");
       }},
      {"a PinJoint whose marker is its body B",
       [](KinematicConstraintState& s, const ON_UUID& a, const ON_UUID& f, const ON_UUID&) {
         s.rivets.clear();
         s.pinJoints.push_back({TestId(5), true, a, f, f, ON_Xform::IdentityTransformation, ON_3dPoint(0, 0, 0),
                                ON_3dVector(0, 0, 1), ON_3dPoint::UnsetPoint});
       }},
  };
  for (const auto& row : rows) {
    KinematicConstraints::ClearDocument(*doc);
    const ON_UUID anchor = AddFramed({0, 0, 0}), follower = AddFramed({2, 0, 0}), gone = AddFramed({7, 7, 7});
    AddRivet(anchor, follower, 1);
    row.spoil(State(), anchor, follower, gone);
    ASSERT_TRUE(doc->DeleteObject(CRhinoObjRef(gone)));
    Apply(*doc, 0.0);
    Move(anchor, kTurnAndShift);
    Apply(*doc, 0.0);
    EXPECT_TRUE(XformNear(PoseOf(follower), TurnedPose({2, 0, 0}), kPoseTolerance)) << row.label;
    ASSERT_NO_FATAL_FAILURE(ExpectNoNaN({anchor, follower}, row.label));
  }
}

TEST_F(PostPassTest, AClusterThatCannotCloseStopsWithinItsCap) {
  // Two followers riveted to two fixed anchors and to each other, with pins
  // spaced so that no pose closes all four rivets: the sweeps trade the
  // error back and forth.
  const ON_UUID a = AddFramed({0, 0, 0}), b = AddFramed({10, 0, 0});
  const ON_UUID f1 = AddFramed({2, 0, 0}), f2 = AddFramed({8, 0, 0});
  State().fixeds.push_back({TestId(40), true, a, PoseOf(a)});
  State().fixeds.push_back({TestId(41), true, b, PoseOf(b)});
  const ON_3dVector z(0, 0, 1);
  State().rivets.push_back({TestId(1), true, a, f1, {-2, 0, 0}, z, ON_3dPoint::UnsetPoint});
  State().rivets.push_back({TestId(2), true, f2, f1, {1, 0, 0}, z, ON_3dPoint::UnsetPoint});
  State().rivets.push_back({TestId(3), true, b, f2, {2, 0, 0}, z, ON_3dPoint::UnsetPoint});
  State().rivets.push_back({TestId(4), true, f1, f2, {-1, 0.5, 0}, z, ON_3dPoint::UnsetPoint});
  bool failed = false;
  const PostPassReport report = RivetPostPass(*doc, State(), InputsAt(0.0), failed);
  EXPECT_FALSE(failed);
  EXPECT_EQ(report.maxIters, 12);
  // The sweeps keep trading the error, so only the cap ends the loop.
  EXPECT_EQ(report.iters, report.maxIters);
  EXPECT_GT(report.maxPos, report.stopPos) << "the rivets cannot all close";
  EXPECT_TRUE(std::isfinite(report.maxPos) && std::isfinite(report.maxAng));
  ASSERT_NO_FATAL_FAILURE(ExpectNoNaN({a, b, f1, f2}, "cluster"));
  EXPECT_TRUE(XformNear(PoseOf(a), TurnedPose({0, 0, 0}), kPoseTolerance)) << "fixed anchor a";
  EXPECT_TRUE(XformNear(PoseOf(b), TurnedPose({10, 0, 0}), kPoseTolerance)) << "fixed anchor b";
}

TEST_F(PostPassTest, ARefusedMoveInvalidatesTheCacheAndTheNextPassRetries) {
  const struct {
    const char* label;
    bool rail;
    const wchar_t* line;
  } rows[] = {
      {"rivet", false, L"[TMNConstraints] Rivet post-pass apply failed; cache invalidated for retry.\n"},
      {"rail", true, L"[TMNConstraints] Rail post-pass apply failed; cache invalidated for retry.\n"},
  };
  for (const auto& row : rows) {
    KinematicConstraints::ClearDocument(*doc);
    const ON_UUID anchor = AddFramed({0, 0, 0}), follower = AddFramed({2, 0, 0});
    if (row.rail)
      State().rails.push_back({TestId(1), true, anchor, follower, {0, 0, 0}, {0, 0, 1}, ON_3dPoint::UnsetPoint, false});
    else
      AddRivet(anchor, follower, 1);
    Apply(*doc, 0.0);
    RefuseMovesOf(follower);
    Move(anchor, ON_Xform::TranslationTransformation(ON_3dVector(0, 3, 0)));
    Printed();
    Apply(*doc, 0.0);
    EXPECT_NE(Printed().find(row.line), std::wstring::npos) << row.label;
    EXPECT_TRUE(std::isnan(State().lastAppliedTime)) << row.label;
    EXPECT_TRUE(State().poseCache.empty()) << row.label;
    RefuseMovesOf(ON_nil_uuid);
    Apply(*doc, 0.0);
    // A rivet brings the pin onto the anchor; a rail only brings the follower onto the anchor's line.
    EXPECT_TRUE(XformNear(PoseOf(follower), TurnedPose(row.rail ? ON_3dPoint(0, 3, 0) : ON_3dPoint(2, 3, 0)), kPoseTolerance)) << row.label;
    EXPECT_EQ(State().lastAppliedTime, 0.0) << row.label;
  }
}

TEST_F(PostPassTest, ARailHoldsItsFollowerOnTheLineWithWhatHangsBelowIt) {
  // The rail line runs along the anchor's Z; the follower's point (its
  // origin) rides on it; a child is attached to the follower.
  const ON_UUID anchor = AddFramed({0, 0, 0}), follower = AddFramed({0, 0, 4}), child = AddFramed({1, 0, 4});
  State().rails.push_back({TestId(1), true, anchor, follower, {0, 0, 0}, {0, 0, 1}, ON_3dPoint::UnsetPoint, false});
  AddAttachRecord(follower, child, 2);
  Apply(*doc, 0.0);
  // Sideways: the follower goes to the nearest point of the new line, the child with it.
  Move(anchor, ON_Xform::TranslationTransformation(ON_3dVector(3, 0, 0)));
  Apply(*doc, 0.0);
  EXPECT_TRUE(XformNear(PoseOf(follower), TurnedPose({3, 0, 4}), kPoseTolerance)) << "follower on the moved line";
  EXPECT_TRUE(XformNear(PoseOf(child), TurnedPose({4, 0, 4}), kPoseTolerance)) << "child carried";
  // The user drags the follower off the line: it leads, and the child stays with it.
  Move(follower, ON_Xform::TranslationTransformation(ON_3dVector(0, 2, 0)));
  Apply(*doc, 0.0);
  EXPECT_TRUE(XformNear(PoseOf(follower), TurnedPose({3, 2, 4}), kPoseTolerance)) << "the dragged follower stays where it was put";
  EXPECT_TRUE(XformNear(PoseOf(child), TurnedPose({4, 2, 4}), kPoseTolerance)) << "the child stays with it";
}

TEST_F(PostPassTest, ARailWithoutAnAxisIsReportedAndMovesNothing) {
  const ON_UUID anchor = AddFramed({0, 0, 0}), follower = AddFramed({0, 0, 4});
  State().rails.push_back({TestId(1), true, anchor, follower, {0, 0, 0}, {0, 0, 0}, ON_3dPoint::UnsetPoint, false});
  Apply(*doc, 0.0);
  Move(anchor, ON_Xform::TranslationTransformation(ON_3dVector(3, 0, 0)));
  Printed();
  Apply(*doc, 0.0);
  EXPECT_NE(Printed().find(L"[TMNConstraints] 1 Rail constraint(s) without a rail axis skipped; rebind them.\n"),
            std::wstring::npos);
  EXPECT_TRUE(XformNear(PoseOf(follower), TurnedPose({0, 0, 4}), kPoseTolerance)) << "the follower stays";
}

// An anchor the animation tilts about world X (a quarter turn a second):
// its Z line swings, and a rail follower on it and a riveted follower swing
// with it. Where the followers stand at a time is the same whichever times
// were sought before it, and a dense run of times (a Play trip) ends where
// a seek to its last time does; a pass the user's move caused sets where
// they rest.
TEST_F(PostPassTest, FollowersAtATimeDoNotDependOnTheTimesSoughtBefore) {
  AnimationManager manager;
  const auto tilted = [](double t) {
    return ON_Xform::RotationTransformation(t * kTestPi / 2, ON_3dVector(1, 0, 0), ON_3dPoint(0, 0, 0));
  };
  struct Poses {
    ON_Xform rail, rivet;
  };
  const std::vector<std::vector<double>> orders = {{1.0 / 3},
                                                   {1.0 / 6, 1.0 / 3},
                                                   {0.9, 1.0 / 3},
                                                   {1.0 / 3, 2.0 / 3, 1.0 / 3},
                                                   {0.05, 0.1, 0.15, 0.2, 0.25, 0.3, 1.0 / 3}};
  std::vector<Poses> atThird;
  for (const std::vector<double>& order : orders) {
    KinematicConstraints::ClearDocument(*doc);
    const ON_UUID anchor = AddFramed({0, 0, 0}), rail = AddFramed({0, 0.5, 3}), rivet = AddFramed({2, 0, 0});
    State().rails.push_back({TestId(1), true, anchor, rail, {0, 0, 0}, {0, 0, 1}, ON_3dPoint::UnsetPoint, false});
    AddRivet(anchor, rivet, 2);
    Apply(*doc, 0.0);  // at rest: the rail follower comes onto the line
    const ON_Xform railAtRest = PoseOf(rail), rivetAtRest = PoseOf(rivet);
    for (const double t : order) {
      const SeekingFlagScope seeking(manager);
      ON_Xform back = PoseOf(anchor);
      ASSERT_TRUE(back.Invert());
      Move(anchor, tilted(t) * back);
      Apply(*doc, t);
    }
    atThird.push_back({PoseOf(rail), PoseOf(rivet)});
    // Back at 0 the followers stand where they rest.
    {
      const SeekingFlagScope seeking(manager);
      ON_Xform back = PoseOf(anchor);
      ASSERT_TRUE(back.Invert());
      Move(anchor, back);
      Apply(*doc, 0.0);
    }
    EXPECT_TRUE(XformNear(PoseOf(rail), railAtRest, kPoseTolerance)) << order.size();
    EXPECT_TRUE(XformNear(PoseOf(rivet), rivetAtRest, kPoseTolerance)) << order.size();
  }
  // The rail follower rides the tilted line where the place the user left
  // it in, (0,0.5,3), projects.
  const double third = kTestPi / 6;
  const ON_3dPoint expected =
      ON_3dPoint(0, -std::sin(third), std::cos(third)) * (3 * std::cos(third) - 0.5 * std::sin(third));
  for (size_t i = 0; i < atThird.size(); ++i) {
    EXPECT_LT(PoseOrigin(atThird[i].rail).DistanceTo(expected), kPoseTolerance) << "rail, order " << i;
    EXPECT_TRUE(XformNear(atThird[i].rail, atThird[0].rail, kPoseTolerance)) << "rail, order " << i;
    EXPECT_TRUE(XformNear(atThird[i].rivet, atThird[0].rivet, kPoseTolerance)) << "rivet, order " << i;
  }
}
