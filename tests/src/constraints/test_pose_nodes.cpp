// The single-pair pose nodes and the pose solvers: a known driver pose gives
// the follower pose each kind promises, and unusable input fails with the
// kind's own sentence.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "constraint_test_support.h"
#include "constraints/ApplyInputs.h"
#include "constraints/ConstraintPoses.h"
#include "constraints/PairPoseNodes.h"

namespace {

using DepGraph::Value;
constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

// Runs a node body on poses, at time t.
bool RunNode(const DepGraph::EvalFn& body, std::initializer_list<ON_Xform> poses, ON_Xform& out, double t = 0.0) {
  // The node reads its inputs by position, so the order of the poses matters: the driver comes
  // first in the pair kinds. The output is copied whether or not the body succeeded, so check the
  // result before using it. The diagnostic is dropped here.
  std::vector<Value> in;
  for (const ON_Xform& p : poses) in.push_back(Value::FromTransform(p));
  std::vector<Value> outputs(1);
  DepGraph::Diagnostic diag;
  const bool ok = body(t, in, outputs, diag);
  out = outputs[0].xform;
  return ok;
}

}  // namespace

TEST(PoseNodes, EachKindPlacesItsFollower) {
  FollowConstraint follow;
  // The offset is on the driver's axes. With the driver at (1,0,0) turned a quarter, (2,0,3)
  // becomes (0,2,3) in the world and the follower lands on (1,2,3) in both follow rows; only the
  // orientation differs.
  follow.offset = ON_3dVector(2, 0, 3);
  FollowConstraint followTurning = follow;
  followTurning.followRotation = true;
  AttachConstraint attach;
  attach.localPose = TurnedPose(ON_3dPoint(0, 0, 1));
  HingeConstraint hinge;
  hinge.followerBindPose = TurnedPose(ON_3dPoint(4, 0, 0));
  HingeConstraint hingeLimited = hinge;
  // The limits are in reverse order. The driver's quarter turn is about 1.57, and it is clamped to
  // 0.5.
  hingeLimited.limitEnabled = true, hingeLimited.minAngle = 0.5, hingeLimited.maxAngle = -0.5;
  SliderConstraint slider;
  // The driver's (3,7,0) gives a travel of 3 along X; its 7 along Y and its own turn do not count.
  slider.followerBindOrigin = ON_3dPoint(0, 5, 0);
  SliderConstraint sliderInverted = slider;
  // Inversion acts on the travel and not on the offset: -3 + 1 = -2.
  sliderInverted.invert = true, sliderInverted.offset = 1.0;
  ScrewConstraint screw;
  // A quarter turn of a pitch of 2 lifts the follower by 0.5, wherever the driver stands.
  screw.pitch = 2.0;
  ScrewConstraint screwNoPitch;
  // A pitch that is not a number adds nothing, so the rise is the offset alone.
  screwNoPitch.pitch = kNotANumber, screwNoPitch.offset = 0.25;
  PistonConstraint piston;
  // The pin is at (1,0,0) and the rod is 2 long, so the slide could be at -1 or 3, and the far one
  // is expected. The second input, at (5,5,5), supplies the orientation and not the place.
  piston.slideAxis = ON_3dVector(1, 0, 0), piston.crankPinLocal = ON_3dVector(1, 0, 0), piston.rodLength = 2.0;
  DistanceConstraint distance;
  // The origins are 3 apart along Y, and the follower is drawn in to 2 on the same line.
  distance.distance = 2.0;
  DistanceConstraint distanceUp = distance;
  // Coincident origins give no line, so the stored direction is used. Its length of 4 does not
  // matter: the follower goes 2 up, from z = 1 to z = 3.
  distanceUp.direction = ON_3dVector(0, 0, 4);
  PinJointConstraint pin;
  // One unit along the driver's X, which the quarter turn has made world Y, puts the marker at
  // (1,1,0).
  pin.markerLocalPose = TurnedPose(ON_3dPoint(1, 0, 0));
  FixedConstraint fixed;
  fixed.pose = TurnedPose(ON_3dPoint(9, 9, 9), 1.0);
  LookConstraint look;  // +X looks, roll from world Z
  look.upHint = ON_3dVector(0, 0, 1), look.upHintSecondary = ON_3dVector(0, 1, 0);
  LookConstraint lockUp;
  // With the up locked, +Y looks and Z stays on the up object's Z. The sight towards (-3,0,4) is
  // therefore flattened to (-3,0,0), which a quarter turn about Z reaches.
  lockUp.lockUp = true, lockUp.lookAxis = 1;
  // This up object has its Z along world -Y. Looking at (4,0,0), the follower gets Y = world X and
  // Z = world -Y, so its X is world -Z.
  const ON_Xform tilted = FrameXform(ON_3dPoint(0, 0, 0), ON_3dVector(1, 0, 0), ON_3dVector(0, 0, 1),
                                     ON_3dVector(0, -1, 0));

  const ON_Xform driverTurned = TurnedPose(ON_3dPoint(1, 0, 0), kTestPi / 2);
  const ON_Xform follower = TurnedPose(ON_3dPoint(5, 5, 5));
  const struct {
    const char* label;
    DepGraph::EvalFn body;
    // The inputs are in the order the node expects: driver then follower for the pair kinds, but
    // the looking object first, then the target, then the up object for a look.
    std::vector<ON_Xform> in;
    ON_Xform expected;
  } rows[] = {
      {"follow keeps own axes", PoseNodes::Follow(follow), {driverTurned, follower}, TurnedPose(ON_3dPoint(1, 2, 3))},
      {"follow takes the driver's", PoseNodes::Follow(followTurning), {driverTurned, follower},
       TurnedPose(ON_3dPoint(1, 2, 3), kTestPi / 2)},
      {"attach", PoseNodes::Attach(attach), {TurnedPose(ON_3dPoint(1, 2, 3), kTestPi / 2)}, TurnedPose(ON_3dPoint(1, 2, 4), kTestPi / 2)},
      {"hinge turns in place", PoseNodes::Hinge(hinge), {driverTurned}, TurnedPose(ON_3dPoint(4, 0, 0), kTestPi / 2)},
      {"hinge ignores translation", PoseNodes::Hinge(hinge), {TurnedPose(ON_3dPoint(7, 7, 7))}, TurnedPose(ON_3dPoint(4, 0, 0))},
      {"hinge limits in either order", PoseNodes::Hinge(hingeLimited), {driverTurned}, TurnedPose(ON_3dPoint(4, 0, 0), 0.5)},
      {"slider travels along its axis only", PoseNodes::Slider(slider), {TurnedPose(ON_3dPoint(3, 7, 0), 1.0)},
       TurnedPose(ON_3dPoint(3, 5, 0))},
      {"slider inverted with offset", PoseNodes::Slider(sliderInverted), {TurnedPose(ON_3dPoint(3, 7, 0))},
       TurnedPose(ON_3dPoint(-2, 5, 0))},
      {"screw: a quarter turn, a quarter pitch", PoseNodes::Screw(screw), {TurnedPose(ON_3dPoint(8, 0, 0), kTestPi / 2)},
       TurnedPose(ON_3dPoint(0, 0, 0.5))},
      {"screw without a finite pitch moves by offset", PoseNodes::Screw(screwNoPitch), {driverTurned},
       TurnedPose(ON_3dPoint(0, 0, 0.25))},
      {"piston at rod length from the pin", PoseNodes::Piston(piston), {TurnedPose(ON_3dPoint(0, 0, 0)), follower},
       TurnedPose(ON_3dPoint(3, 0, 0))},
      {"distance along the line", PoseNodes::Distance(distance), {TurnedPose(ON_3dPoint(0, 0, 0)), TurnedPose(ON_3dPoint(0, 3, 0))},
       TurnedPose(ON_3dPoint(0, 2, 0))},
      {"distance of coincident origins", PoseNodes::Distance(distanceUp), {TurnedPose(ON_3dPoint(1, 1, 1)), TurnedPose(ON_3dPoint(1, 1, 1))},
       TurnedPose(ON_3dPoint(1, 1, 3))},
      {"free look", PoseNodes::Look(look, false), {TurnedPose(ON_3dPoint(0, 0, 0)), TurnedPose(ON_3dPoint(0, 5, 0))},
       TurnedPose(ON_3dPoint(0, 0, 0), kTestPi / 2)},
      {"look at the eye keeps the pose", PoseNodes::Look(look, false), {follower, follower}, follower},
      {"look with a locked up", PoseNodes::Look(lockUp, true),
       {TurnedPose(ON_3dPoint(0, 0, 0)), TurnedPose(ON_3dPoint(-3, 0, 4)), TurnedPose(ON_3dPoint(9, 9, 9))},
       TurnedPose(ON_3dPoint(0, 0, 0), kTestPi / 2)},
      {"locked up along the sight keeps the pose", PoseNodes::Look(lockUp, true),
       {TurnedPose(ON_3dPoint(0, 0, 0)), TurnedPose(ON_3dPoint(0, 0, 4)), TurnedPose(ON_3dPoint(9, 9, 9))}, TurnedPose(ON_3dPoint(0, 0, 0))},
      {"locked up follows the up object's Z", PoseNodes::Look(lockUp, true),
       {TurnedPose(ON_3dPoint(0, 0, 0)), TurnedPose(ON_3dPoint(4, 0, 0)), tilted},
       FrameXform(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, -1), ON_3dVector(1, 0, 0), ON_3dVector(0, -1, 0))},
      {"pin marker", PoseNodes::PinJointMarker(pin), {driverTurned}, TurnedPose(ON_3dPoint(1, 1, 0), kTestPi / 2)},
      {"fixed whatever came before", PoseNodes::Fixed(fixed), {follower}, fixed.pose},
      {"delta", PoseNodes::Delta(), {TurnedPose(ON_3dPoint(1, 0, 0)), TurnedPose(ON_3dPoint(1, 2, 0))}, TurnedPose(ON_3dPoint(0, 2, 0))},
  };
  for (const auto& row : rows) {
    std::vector<Value> in;
    for (const ON_Xform& p : row.in) in.push_back(Value::FromTransform(p));
    std::vector<Value> out(1);
    DepGraph::Diagnostic diag;
    ASSERT_TRUE(row.body(0.0, in, out, diag)) << row.label << ": " << diag.message.Array();
    EXPECT_EQ(out[0].type, DepGraph::Transform) << row.label;
    EXPECT_TRUE(XformNear(out[0].xform, row.expected, kPoseTolerance)) << row.label;
  }
}

TEST(PoseNodes, UnusableInputFailsWithTheKindsSentence) {
  ON_Xform bad = ON_Xform::IdentityTransformation;
  // One bad entry is enough to make a whole transform unusable.
  bad[0][0] = kNotANumber;
  const ON_Xform good = ON_Xform::IdentityTransformation;
  AttachConstraint attachNaN;
  attachNaN.localPose[0][3] = kNotANumber;
  HingeConstraint hingeNoRef;
  // The reference now lies along the hinge's axis, so it has no part across it to measure an angle
  // from.
  hingeNoRef.refAxis = ON_3dVector(0, 0, 1);
  SliderConstraint sliderNoAxis;
  sliderNoAxis.axis = ON_3dVector(0, 0, 0);
  PistonConstraint pistonShort;
  // The pin is 5 away from the slide line and the rod only 1 long, so no place on the line is
  // within reach.
  pistonShort.crankPinLocal = ON_3dVector(0, 5, 0), pistonShort.rodLength = 1.0;
  const struct {
    DepGraph::EvalFn body;
    std::vector<ON_Xform> in;
    // The texts are compared in full, so a change of wording in a node has to be made here too.
    const wchar_t* message;
  } rows[] = {
      {PoseNodes::Follow(FollowConstraint()), {bad, good}, L"FollowPose got invalid pose."},
      {PoseNodes::Attach(attachNaN), {good}, L"AttachPose got invalid transforms."},
      {PoseNodes::Attach(AttachConstraint()), {}, L"AttachPose expects 1 input."},
      {PoseNodes::Hinge(hingeNoRef), {good}, L"HingePose bind ref invalid."},
      {PoseNodes::Slider(sliderNoAxis), {good}, L"SliderPose axis invalid."},
      {PoseNodes::Piston(pistonShort), {good, good}, L"PistonPose no real solution."},
      {PoseNodes::Distance(DistanceConstraint()), {good}, L"DistancePose expects 2 inputs."},
      {PoseNodes::Look(LookConstraint(), true), {good, FrameXform(ON_3dPoint(1, 0, 0), ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0), ON_3dVector(0, 0, 1))},
       L"LookPose(lockUp) expects 3 inputs."},
      {PoseNodes::Delta(), {good, bad}, L"Delta got invalid transforms."},
      {PoseNodes::Delta(), {ON_Xform::ZeroTransformation, good}, L"Delta could not invert base transform."},
  };
  for (const auto& row : rows) {
    std::vector<Value> in;
    for (const ON_Xform& p : row.in) in.push_back(Value::FromTransform(p));
    std::vector<Value> out(1);
    DepGraph::Diagnostic diag;
    // Some rows have too few inputs, so the body must check their number before it reads them.
    EXPECT_FALSE(row.body(0.0, in, out, diag)) << row.message;
    EXPECT_STREQ(diag.message.Array(), row.message);
  }
}

TEST(PoseNodes, ScrewCountsWholeTurnsAndTakesTheShorterWay) {
  ScrewConstraint screw;
  screw.pitch = 1.0;
  // The body counts turns in the record itself, as the check of lastAngle shows, so the record
  // must outlive it.
  const DepGraph::EvalFn body = PoseNodes::Screw(screw);
  ON_Xform out;
  // Two and a half turns in steps of a tenth.
  for (int step = 1; step <= 25; ++step) ASSERT_TRUE(RunNode(body, {TurnedPose(ON_3dPoint(0, 0, 0), step * kTestPi / 5)}, out));
  // Each step is 36 degrees, under half a turn, so its direction is clear and 25 of them add up to
  // 5 pi, or 2.5 turns.
  EXPECT_NEAR(PoseOrigin(out).z, 2.5, 1e-9);
  // The stored angle is the running total and is not wrapped to one turn.
  EXPECT_NEAR(screw.lastAngle, 5 * kTestPi, 1e-9);
  // A jump of three quarters of a turn forward is taken a quarter back.
  ASSERT_TRUE(RunNode(body, {TurnedPose(ON_3dPoint(0, 0, 0), 5 * kTestPi + 1.5 * kTestPi)}, out));
  // From one pose to the next, 270 degrees forward cannot be told from 90 back. The shorter way is
  // taken, so the rise goes from 2.5 to 2.25.
  EXPECT_NEAR(PoseOrigin(out).z, 2.25, 1e-9);
}

TEST(PoseNodes, PistonStaysOnItsBranch) {
  PistonConstraint piston;
  piston.slideAxis = ON_3dVector(1, 0, 0), piston.crankPinLocal = ON_3dVector(1, 0, 0), piston.rodLength = 3.0;
  const DepGraph::EvalFn body = PoseNodes::Piston(piston);
  ON_Xform out;
  // The steps of 22.5 degrees go once round. The rod is longer than the crank, so there are two
  // roots at each step, and a change to the near one would show.
  for (int step = 0; step <= 16; ++step) {
    ASSERT_TRUE(RunNode(body, {TurnedPose(ON_3dPoint(0, 0, 0), step * kTestPi / 8), ON_Xform::IdentityTransformation}, out));
    const double angle = step * kTestPi / 8;
    // The far root of |(s,0,0) - (cos, sin, 0)| = 3.
    EXPECT_NEAR(PoseOrigin(out).x, std::cos(angle) + std::sqrt(9 - std::sin(angle) * std::sin(angle)), 1e-9) << step;
  }
  // A pass writes nothing back: the next one does not hang on it.
  EXPECT_FALSE(piston.hasLastSlide);
  EXPECT_EQ(piston.lastSlide, 0.0);
}

// The slide line y = 1.2 off the crank's axis, the pin 1 from the axis, the
// rod 1.5: the piston's two places meet where the pin dips to y = -0.3.
// Brought to just above that and back to the pin at (1,0,0), the piston is
// on the bind's side as when it went there at once, and the record is as
// the bind left it.
TEST(PoseNodes, PistonTakesTheBindsRootWhateverWasSolvedBefore) {
  PistonConstraint piston;
  piston.crankPinLocal = ON_3dVector(0, 1, 0), piston.rodLength = 1.5, piston.slideAxis = ON_3dVector(1, 0, 0);
  // The bind has the pin at (0,1), which is 0.2 below the slide line, so the piston stands
  // sqrt(1.5^2 - 0.2^2) along it. Slide 0 is this very place, which is why lastSlide is 0.
  piston.slideOrigin = ON_3dPoint(std::sqrt(1.5 * 1.5 - 0.2 * 0.2), 1.2, 0);
  piston.hasLastSlide = true, piston.lastSlide = 0.0;
  const double degree = kTestPi / 180;
  // At -107.45 degrees the pin is at about y = -0.2999, where the two roots are only some 0.04
  // apart. The second way goes to -90 directly.
  const std::vector<double> ways[] = {{0, -45, -90, -105, -107.45, -90}, {-90}};
  for (const std::vector<double>& turns : ways) {
    const DepGraph::EvalFn body = PoseNodes::Piston(piston);
    ON_Xform out;
    for (double turn : turns)
      ASSERT_TRUE(RunNode(body, {TurnedPose(ON_3dPoint(0, 0, 0), turn * degree), ON_Xform::IdentityTransformation}, out));
    // The pin is at (1,0,0) and 1.2 below the line, so the roots are 1 + 0.9 and 1 - 0.9. The
    // bind's side is the larger.
    EXPECT_NEAR(PoseOrigin(out).x, 1.9, 1e-9) << turns.size() << " turns";
    EXPECT_EQ(piston.lastSlide, 0.0);
  }
}

// A driver its animation turns 240 degrees a second: at 2 s the follower is
// 4/3 of a turn up, whether 2 s comes first, after 1 s or after 2 s and
// 0 s, and only the first pass after the bind writes the record.
TEST(PoseNodes, ScrewTakesAnAnimatedDriversTurnsFromTheTime) {
  const double rate = 4 * kTestPi / 3;
  // Gives the total angle at a time, whole turns included, which a pose cannot show: at 2 s the
  // driver has turned 480 degrees but looks turned by 120.
  const PoseNodes::AnimatedTurn animation = [rate](double t, const ON_3dVector&, const ON_Xform&, double& turned) {
    turned = rate * t;
    return true;
  };
  const std::vector<double> ways[] = {{0, 1, 2}, {0, 2}, {0, 2, 0, 2}};
  for (const std::vector<double>& times : ways) {
    // The first pass writes to the record, so each way needs a fresh one.
    ScrewConstraint screw;
    screw.pitch = 1.0;
    const DepGraph::EvalFn body = PoseNodes::Screw(screw, animation);
    ON_Xform out;
    // Pose and time are passed together and agree, as they do for a driver posed by its animation.
    for (double t : times) ASSERT_TRUE(RunNode(body, {TurnedPose(ON_3dPoint(0, 0, 0), rate * t)}, out, t));
    // Counting from the poses alone, the jump from 0 s to 2 s would give a third of a turn and a
    // rise of 1/3.
    EXPECT_NEAR(PoseOrigin(out).z, 4.0 / 3, 1e-9) << times.size() << " times";
    EXPECT_TRUE(screw.hasLastAngle);
    // The first pass is at time 0 with the driver unturned. The value still being 0 after 2 s
    // shows that later passes did not store theirs.
    EXPECT_NEAR(screw.lastAngle, 0.0, 1e-12);
  }
}

TEST(PoseSolvers, LineSphereRoots) {
  const struct {
    ON_3dPoint centre;
    double radius;
    bool useHint;
    double hint;
    bool solved;
    double t;
  } rows[] = {
      {ON_3dPoint(0, 0, 0), 2.0, false, 0.0, true, 2.0},     // the larger root
      {ON_3dPoint(0, 0, 0), 2.0, true, -1.5, true, -2.0},    // the root nearer the hint
      {ON_3dPoint(0, 0, 0), 2.0, true, 0.0, true, 2.0},      // a tie goes to the larger
      {ON_3dPoint(1, 2, 0), 2.0, false, 0.0, true, 1.0},     // tangent: one root
      {ON_3dPoint(1, 2.5, 0), 2.0, false, 0.0, false, 7.0},  // no real root, t untouched
  };
  for (const auto& row : rows) {
    // A value that is no root in this table shows whether a failed solve left its output alone.
    double t = 7.0;
    // The line is the X axis from the origin with a unit direction, so t is simply the x
    // coordinate of the point found.
    EXPECT_EQ(SolveLineSphere(ON_3dPoint(0, 0, 0), ON_3dVector(1, 0, 0), row.centre, row.radius, row.useHint, row.hint, t),
              row.solved);
    EXPECT_NEAR(t, row.t, 1e-12);
  }
}

TEST(PoseSolvers, LookAtTurnsTheLookAxisAndKeepsThePoseWithoutASightLine) {
  const ON_Xform follower = TurnedPose(ON_3dPoint(1, 1, 1));
  const struct {
    int lookAxis;
    ON_3dPoint target;
    ON_Xform expected;
  } rows[] = {
      {0, ON_3dPoint(1, 4, 1), TurnedPose(ON_3dPoint(1, 1, 1), kTestPi / 2)},
      {1, ON_3dPoint(-2, 1, 1), TurnedPose(ON_3dPoint(1, 1, 1), kTestPi / 2)},
      {2, ON_3dPoint(1, 1, 5), follower},
      {2, ON_3dPoint(1, 1, -5),
       FrameXform(ON_3dPoint(1, 1, 1), ON_3dVector(1, 0, 0), ON_3dVector(0, -1, 0), ON_3dVector(0, 0, -1))},
      {0, ON_3dPoint(1, 1, 1), follower},
      {7, ON_3dPoint(5, 5, 5), follower},
  };
  for (const auto& row : rows) {
    LookConstraint look;
    look.lookAxis = row.lookAxis;
    // The up axes come from the pose the solve starts from, so the roll to be kept is the
    // follower's own.
    CaptureLookUpAxes(follower, look);
    ON_Xform result;
    // Success is expected in every row: a target at the eye or an axis number out of range, such
    // as 7, gives the pose back unchanged.
    ASSERT_TRUE(SolveLookAt(follower, row.target, look, result)) << row.lookAxis;
    EXPECT_TRUE(XformNear(result, row.expected, kPoseTolerance)) << "look";
  }
}

TEST(PoseSolvers, GramSchmidtSquaresUpAndPosesDifferPastTheTolerance) {
  ON_3dVector x(2, 0, 0), y(1, 3, 0), z(0, 0, 0);
  // X is scaled to unit length, y loses its part along x, going from (1,3,0) to (0,3,0) before it
  // is scaled, and the zero z is rebuilt from the other two.
  GramSchmidtAxes(x, y, z);
  EXPECT_TRUE(XformNear(FrameXform(ON_3dPoint(0, 0, 0), x, y, z), ON_Xform::IdentityTransformation, kPoseTolerance)) << "squared";
  ON_3dVector zx(0, 0, 0), zy(0, 0, 0), zz(0, 0, 0);
  // With no direction to start from, the world axes are the result.
  GramSchmidtAxes(zx, zy, zz);
  EXPECT_TRUE(XformNear(FrameXform(ON_3dPoint(0, 0, 0), zx, zy, zz), ON_Xform::IdentityTransformation, kPoseTolerance)) << "world fallback";
  ON_Xform a = ON_Xform::IdentityTransformation, b = a;
  b[1][3] = 1e-8;
  // A difference equal to the tolerance does not count; it has to be larger.
  EXPECT_FALSE(PosesDiffer(a, b, 1e-8));
  b[1][3] = 2e-8;
  EXPECT_TRUE(PosesDiffer(a, b, 1e-8));
  b[1][3] = kNotANumber;
  // An entry that is not a number does not count as a difference.
  EXPECT_FALSE(PosesDiffer(a, b, 1e-8));
}
