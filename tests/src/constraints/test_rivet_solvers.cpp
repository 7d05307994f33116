// The rivet and rail solvers: the best fit recovers any rigid motion,
// half-turns about coplanar pins included; single, two-pin and multi-rivet
// solves close their rivets and keep the follower's turn; degenerate
// inputs fail rather than give a pose.
#include <cmath>
#include <random>
#include <vector>

#include "constraint_test_support.h"
#include "constraints/RivetSolvers.h"

namespace {

using namespace KinematicConstraints;

ON_Xform RotationXform(double angle, const ON_3dVector& axis, const ON_3dPoint& centre = ON_3dPoint(0, 0, 0)) {
  ON_Xform r;
  r.Rotation(angle, axis, centre);
  return r;
}

ON_3dVector RandomUnit(std::mt19937& rng) {
  std::normal_distribution<double> n(0.0, 1.0);
  ON_3dVector v(n(rng), n(rng), n(rng));
  v.Unitize();
  return v;
}

// A rigid motion: a turn of angle about axis through the origin, then a shift.
ON_Xform Rigid(double angle, const ON_3dVector& axis, const ON_3dVector& shift) {
  return ON_Xform::TranslationTransformation(shift) * RotationXform(angle, axis);
}

void ExpectSameRigid(const ON_Xform& actual, const ON_Xform& expected, double tol, const std::string& label) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(actual[r][c], expected[r][c], tol) << label << " [" << r << "][" << c << "]";
}

RivetConstraint Rivet(const ON_3dPoint& pin, const ON_3dVector& axis, const ON_3dPoint& ref = ON_3dPoint::UnsetPoint,
                      const ON_UUID& anchor = TestId(1)) {
  RivetConstraint r;
  r.anchorId = anchor, r.followerId = TestId(9), r.pinPoint = pin, r.pinAxis = axis, r.refPoint = ref;
  return r;
}

}  // namespace

TEST(RivetSolvers, BestFitRecoversRandomRigidMotions) {
  std::mt19937 rng(20261214);
  std::uniform_real_distribution<double> coord(-5.0, 5.0), angle(-kTestPi, kTestPi);
  for (int trial = 0; trial < 200; ++trial) {
    const int count = 3 + trial % 5;
    const ON_Xform truth =
        Rigid(angle(rng), RandomUnit(rng), ON_3dVector(coord(rng), coord(rng), coord(rng)));
    std::vector<ON_3dPoint> local, world;
    for (int k = 0; k < count; ++k) {
      local.emplace_back(coord(rng), coord(rng), coord(rng));
      world.push_back(truth * local.back());
    }
    ON_Xform fit;
    ASSERT_TRUE(SolveBestFitRigid(local, world, fit)) << trial;
    ExpectSameRigid(fit, truth, 1e-9, "trial " + std::to_string(trial));
  }
}

TEST(RivetSolvers, BestFitRecoversHalfTurnsOfCoplanarPins) {
  // Three pins in one plane turned 180 degrees about the plane's normal (the
  // case a plain power iteration from the identity never leaves), about an
  // axis in the plane, and about a slanted axis; some about a shifted centre.
  const std::vector<ON_3dPoint> pins = {{1, 0, 0}, {-0.5, 2, 0}, {-0.5, -1, 0}};
  const struct {
    const char* label;
    ON_3dVector axis;
    ON_3dPoint centre;
  } rows[] = {
      {"about the normal", {0, 0, 1}, {0, 0, 0}},
      {"about the normal through a pin", {0, 0, 1}, {1, 0, 0}},
      {"about an in-plane axis", {1, 0, 0}, {0, 0, 0}},
      {"about a slanted axis", {1, 1, 1}, {2, -3, 4}},
  };
  for (const auto& row : rows) {
    const ON_Xform truth = RotationXform(kTestPi, row.axis, row.centre);
    std::vector<ON_3dPoint> world;
    for (const ON_3dPoint& p : pins) world.push_back(truth * p);
    ON_Xform fit;
    ASSERT_TRUE(SolveBestFitRigid(pins, world, fit)) << row.label;
    ExpectSameRigid(fit, truth, 1e-9, row.label);
  }
}

TEST(RivetSolvers, BestFitRefusesTooFewMismatchedOrCoincidentPoints) {
  const std::vector<ON_3dPoint> three = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, two = {{0, 0, 0}, {1, 0, 0}},
                                same = {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}};
  const struct {
    const char* label;
    std::vector<ON_3dPoint> local, world;
  } rows[] = {{"two points", two, two}, {"lists differ", three, two}, {"all points coincide", same, three}};
  for (const auto& row : rows) {
    ON_Xform fit = TestXform(1);
    EXPECT_FALSE(SolveBestFitRigid(row.local, row.world, fit)) << row.label;
    EXPECT_TRUE(fit.IsIdentity()) << row.label;
  }
}

TEST(RivetSolvers, SingleRivetPutsThePinOnTheAnchorAndKeepsTheTurn) {
  // The follower's pin (1,0,0) with axis local Z; the follower turned 0.4
  // about world Z. The anchor moves to (2,3,1) and tilts; the follower's pin
  // must land on the anchor's origin, its axis along the anchor's Z.
  const struct {
    const char* label;
    ON_3dVector pinAxis;
    ON_3dPoint ref;
  } rows[] = {
      {"with a reference point", {0, 0, 1}, {1, 2, 0}},
      {"without a reference point", {0, 0, 1}, ON_3dPoint::UnsetPoint},
      {"axis against the anchor's Z", {0, 0, -1}, {1, 2, 0}},
  };
  const ON_Xform follower = TurnedPose(ON_3dPoint(0, 0, 0), 0.4);
  for (const auto& row : rows) {
    const RivetConstraint rivet = Rivet(ON_3dPoint(1, 0, 0), row.pinAxis, row.ref);
    // Already satisfied: unchanged.
    const ON_Xform atPin = TurnedPose(follower * ON_3dPoint(1, 0, 0), 1.1);
    ON_Xform solved;
    ASSERT_TRUE(SolveSingleRivet(atPin, follower, rivet, solved)) << row.label;
    EXPECT_TRUE(XformNear(solved, follower, kPoseTolerance)) << row.label;
    double pos = 1, ang = 1;
    ASSERT_TRUE(MeasureRivetError(atPin, follower, rivet, pos, ang));
    EXPECT_NEAR(pos, 0.0, 1e-12) << row.label;
    EXPECT_NEAR(ang, 0.0, 1e-7) << row.label;
    // The anchor moves and tilts a little about X.
    const ON_Xform anchor = ON_Xform::TranslationTransformation(ON_3dVector(2, 3, 1)) * RotationXform(0.3, {1, 0, 0});
    ASSERT_TRUE(SolveSingleRivet(anchor, follower, rivet, solved)) << row.label;
    ASSERT_TRUE(MeasureRivetError(anchor, solved, rivet, pos, ang));
    EXPECT_NEAR(pos, 0.0, 1e-9) << row.label;
    EXPECT_NEAR(ang, 0.0, 1e-7) << row.label;
    // Not flipped over: the follower's Z stays on the anchor's side of the tilt.
    EXPECT_GT(PoseAxisZ(solved) * PoseAxisZ(anchor), 0.99) << row.label;
    // An anchor that only moves and turns about its own Z leaves the
    // follower's turn as it was: only the pin moves onto the anchor.
    const ON_Xform turned = TurnedPose(ON_3dPoint(2, 3, 1), 1.3);
    ASSERT_TRUE(SolveSingleRivet(turned, follower, rivet, solved)) << row.label;
    EXPECT_TRUE(XformNear(solved, TurnedPose(ON_3dPoint(2 - std::cos(0.4), 3 - std::sin(0.4), 1), 0.4), kPoseTolerance)) << row.label;
  }
}

TEST(RivetSolvers, TwoPinsShareTheMissWhenTheAnchorsAreFurtherApart) {
  // Pins 2 apart, anchors 3 apart along world X: each pin misses by 0.5.
  ON_Xform fit;
  ASSERT_TRUE(SolveTwoPinFit({0, 0, 0}, {2, 0, 0}, {0, 0, 1}, {10, 0, 0}, {13, 0, 0}, {0, 0, 1}, fit));
  EXPECT_LT((fit * ON_3dPoint(0, 0, 0)).DistanceTo(ON_3dPoint(10.5, 0, 0)), 1e-12);
  EXPECT_LT((fit * ON_3dPoint(2, 0, 0)).DistanceTo(ON_3dPoint(12.5, 0, 0)), 1e-12);
  EXPECT_FALSE(SolveTwoPinFit({1, 1, 1}, {1, 1, 1}, {0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, fit));
}

TEST(RivetSolvers, MultiRivetPicksTheFitItsPinsAllow) {
  // Three anchors; the follower's pins at given local points. The anchors
  // are the pins moved by one rigid motion.
  const ON_Xform truth = Rigid(0.7, ON_3dVector(0.2, 0.3, 1), ON_3dVector(1, -2, 3));
  const ON_Xform follower = ON_Xform::IdentityTransformation;
  const struct {
    const char* label;
    std::vector<ON_3dPoint> pins;
    bool solvable;
  } rows[] = {
      {"three pins in a triangle", {{0, 0, 0}, {2, 0, 0}, {0, 1, 0.5}}, true},
      {"three pins on a line (a hinge pinned three times)", {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}}, true},
      {"three pins on one point", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, false},
  };
  for (const auto& row : rows) {
    PoseMap poses;
    std::vector<RivetConstraint> rivets;
    for (size_t k = 0; k < row.pins.size(); ++k) {
      const ON_UUID anchor = TestId(static_cast<unsigned char>(10 + k));
      // The anchor's Z is the motion's image of local Z, as the rivet axis.
      poses[anchor] = ON_Xform::TranslationTransformation(truth * row.pins[k] - ON_3dPoint(0, 0, 0)) *
                      RotationXform(0.7, ON_3dVector(0.2, 0.3, 1));
      rivets.push_back(Rivet(row.pins[k], {0, 0, 1}, ON_3dPoint::UnsetPoint, anchor));
    }
    std::vector<const RivetConstraint*> refs;
    for (const RivetConstraint& r : rivets) refs.push_back(&r);
    ON_Xform solved;
    ASSERT_EQ(SolveMultiRivet(poses, refs, follower, solved), row.solvable) << row.label;
    if (!row.solvable) continue;
    for (const ON_3dPoint& pin : row.pins)
      EXPECT_LT((solved * pin).DistanceTo(truth * pin), 1e-9) << row.label;
  }
  // No anchor with a pose: nothing to solve.
  const RivetConstraint lonely = Rivet({0, 0, 0}, {0, 0, 1}, ON_3dPoint::UnsetPoint, TestId(99));
  ON_Xform solved;
  EXPECT_FALSE(SolveMultiRivet(PoseMap{}, {&lonely}, follower, solved));
  EXPECT_FALSE(SolveMultiRivet(PoseMap{}, {}, follower, solved));
}

TEST(RivetSolvers, TheReverseSolveMovesTheAnchorOnlyAndSquaresItUp) {
  const ON_Xform follower = TurnedPose(ON_3dPoint(5, 0, 0), kTestPi / 2);
  // A skewed anchor: its Y leans towards X.
  const ON_Xform anchor = FrameXform({1, 1, 1}, {1, 0, 0}, {0.5, 1, 0}, {0, 0, 1});
  ON_Xform solved;
  ASSERT_TRUE(SolveRivetAnchor(follower, anchor, Rivet({2, 0, 0}, {0, 0, 1}), solved));
  EXPECT_TRUE(XformNear(solved, TurnedPose(ON_3dPoint(5, 2, 0), 0.0), kPoseTolerance)) << "origin on the pin, axes squared, not turned";
}

TEST(RivetSolvers, UnusablePosesFailEverySolver) {
  ON_Xform nan = ON_Xform::IdentityTransformation;
  nan[0][0] = std::nan("");
  const ON_Xform good = ON_Xform::IdentityTransformation;
  const RivetConstraint rivet = Rivet({0, 0, 0}, {0, 0, 1});
  RailConstraint rail;
  ON_Xform out;
  double pos, ang;
  for (const auto& [a, f] : {std::pair{nan, good}, std::pair{good, nan}}) {
    EXPECT_FALSE(SolveSingleRivet(a, f, rivet, out));
    EXPECT_FALSE(SolveRivetAnchor(f, a, rivet, out));
    EXPECT_FALSE(MeasureRivetError(a, f, rivet, pos, ang));
    EXPECT_FALSE(SolveRail(a, f, rail, out));
    EXPECT_FALSE(MeasureRailError(a, f, rail, pos, ang));
  }
  PoseMap poses{{TestId(1), good}};
  EXPECT_FALSE(SolveMultiRivet(poses, {&rivet}, nan, out));
}

TEST(RivetSolvers, TheRailPutsThePointOnTheLineAndTurnsTheTwistAsAsked) {
  // The follower at (3,0,0) turned 0.5 about Z; the anchor's line runs along
  // world Z through (1,2,0) and is turned 1.0 about Z.
  const ON_Xform anchor = TurnedPose(ON_3dPoint(1, 2, 0), 1.0), follower = TurnedPose(ON_3dPoint(3, 0, 5), 0.5);
  for (const bool lockTwist : {false, true}) {
    RailConstraint rail;
    rail.railPoint = ON_3dPoint(0, 0, 0), rail.lockTwist = lockTwist;
    ON_Xform solved;
    ASSERT_TRUE(SolveRail(anchor, follower, rail, solved));
    EXPECT_TRUE(XformNear(solved, TurnedPose(ON_3dPoint(1, 2, 5), lockTwist ? 1.0 : 0.5), kPoseTolerance)) << (lockTwist ? "locked" : "free");
    double pos = 1, ang = 1;
    ASSERT_TRUE(MeasureRailError(anchor, solved, rail, pos, ang));
    EXPECT_NEAR(pos, 0.0, 1e-12);
    EXPECT_NEAR(ang, 0.0, 1e-7);
  }
}
