// The pose geometry the solver is built from: each solve puts the named
// points where they belong and keeps what it promises to keep.
#include <cmath>
#include <limits>

#include "jx_test_support.h"

using namespace vorlane::mechanisms;

// Reversed vectors count as one line, and length plays no part: (1, 1, 0) is not a unit vector yet
// gives pi/4. A zero vector has no direction and reads as 0, so the result alone cannot tell it
// from an aligned one.
TEST(JXGeometry, LineAngleIgnoresSenseAndDegenerateVectors) {
  const struct {
    ON_3dVector u, v;
    double angle;
  } rows[] = {
      {kX, -kX, 0}, {kX, kY, kTestPi / 2}, {ON_3dVector(0, 0, 0), kY, 0}, {kX, ON_3dVector(1, 1, 0), kTestPi / 4},
  };
  for (const auto& row : rows) EXPECT_NEAR(LineAngle(row.u, row.v), row.angle, 1e-12);
}

TEST(JXGeometry, PoseDistanceAddsOriginDistanceAndZAngle) {
  const ON_Xform a = TurnedPose(ON_3dPoint(0, 0, 0));
  EXPECT_EQ(PoseDistance(a, a), 0);
  const ON_Xform tilted = FrameXform(ON_3dPoint(3, 4, 0), kX, kZ, -kY);
  // The origins lie 5 apart and the Z axes, world Z and -Y, a quarter turn apart; length and
  // radians are simply added, so the sum serves to compare poses and is not a length.
  EXPECT_NEAR(PoseDistance(a, tilted), 5 + kTestPi / 2, 1e-12);
  ON_Xform bad = a;
  bad[0][0] = std::numeric_limits<double>::quiet_NaN();
  // A pose with a NaN counts as infinitely far, since a NaN result would make every ordered
  // comparison false.
  EXPECT_TRUE(std::isinf(PoseDistance(a, bad)));
}

TEST(JXGeometry, AlignBodyToPinPutsThePinOnTheTargetAndKeepsTheTurn) {
  JXPinSide side{ON_3dPoint(1, 0, 0), kZ, ON_3dPoint(2, 0, 0)};
  const ON_Xform body = TurnedPose(ON_3dPoint(0, 0, 0), 0.3);
  ON_Xform moved;
  // Axis already along the target: a pure translation.
  ASSERT_TRUE(AlignBodyToPin(ON_3dPoint(5, 5, 1), kZ, side, body, moved));
  // The translation is derived from the result itself, so this proves only that nothing turned;
  // the next check proves where the pin landed.
  EXPECT_TRUE(XformNear(moved, ON_Xform::TranslationTransformation(moved * side.localPoint - body * side.localPoint) * body, kPoseTolerance)) << "translated";
  EXPECT_NEAR((moved * side.localPoint).DistanceTo(ON_3dPoint(5, 5, 1)), 0, 1e-12);
  // An opposite axis is reversed first, so no half turn is made.
  ASSERT_TRUE(AlignBodyToPin(ON_3dPoint(5, 5, 1), -kZ, side, body, moved));
  EXPECT_NEAR((moved * kZ - kZ).Length(), 0, 1e-12);
  // A tilted target: the pin lands on it with its axis along it.
  const ON_3dVector target = ON_3dVector(1, 0, 1) / std::sqrt(2.0);
  ASSERT_TRUE(AlignBodyToPin(ON_3dPoint(1, 2, 3), target, side, body, moved));
  EXPECT_NEAR((moved * side.localPoint).DistanceTo(ON_3dPoint(1, 2, 3)), 0, 1e-12);
  EXPECT_NEAR(LineAngle(moved * side.localAxis, target), 0, 1e-9);
  EXPECT_FALSE(AlignBodyToPin(ON_3dPoint::UnsetPoint, kZ, side, body, moved));
}

TEST(JXGeometry, SliderProjectionSlidesOrLaysTheBodyAlongTheRail) {
  const ON_Xform rail = FrameXform(ON_3dPoint(0, 0, 0), kY, kZ, kX);  // rail along world X
  JXSliderConstraint slider;
  slider.localPoint = ON_3dPoint(0, 0, 0);
  const ON_Xform body = TurnedPose(ON_3dPoint(2, 3, 1), 0.5);
  ON_Xform moved;
  ASSERT_TRUE(SliderProjection(rail, body, slider, moved));
  // The body at (2, 3, 1) keeps its place along the rail, x = 2, and loses only the offsets 3 and
  // 1 across it; with the twist locked, its 0.5 turn survives.
  EXPECT_TRUE(XformNear(moved, ON_Xform::TranslationTransformation(ON_3dVector(0, -3, -1)) * body, kPoseTolerance)) << "lock twist";
  slider.lockTwist = false;
  ASSERT_TRUE(SliderProjection(rail, body, slider, moved));
  EXPECT_NEAR(PoseOrigin(moved).DistanceTo(ON_3dPoint(2, 0, 0)), 0, 1e-12);
  EXPECT_NEAR(LineAngle(XformAxis(moved, 2), kX), 0, 1e-12);
}

TEST(JXGeometry, TwoPointFitPlacesBothPoints) {
  const ON_Xform body = TurnedPose(ON_3dPoint(0, 0, 0));
  ON_Xform fit;
  ASSERT_TRUE(TwoPointFit(body, ON_3dPoint(0, 0, 0), ON_3dPoint(2, 0, 0), ON_3dPoint(1, 1, 0), ON_3dPoint(1, 3, 0), fit));
  EXPECT_NEAR((fit * ON_3dPoint(0, 0, 0)).DistanceTo(ON_3dPoint(1, 1, 0)), 0, 1e-12);
  EXPECT_NEAR((fit * ON_3dPoint(2, 0, 0)).DistanceTo(ON_3dPoint(1, 3, 0)), 0, 1e-12);
  // Targets that coincide only translate.
  ASSERT_TRUE(TwoPointFit(body, ON_3dPoint(0, 0, 0), ON_3dPoint(2, 0, 0), ON_3dPoint(1, 1, 0), ON_3dPoint(1, 1, 0), fit));
  // With no direction to turn to, the first point reaches (1, 1, 0) and the second ends at (3, 1,
  // 0), so a true result does not mean that both targets were met.
  EXPECT_TRUE(XformNear(fit, ON_Xform::TranslationTransformation(ON_3dVector(1, 1, 0)), kPoseTolerance)) << "translated";
}

TEST(JXGeometry, PinEndpointFrameAndReferenceFallBackToPerpendiculars) {
  const ON_Xform body = TurnedPose(ON_3dPoint(1, 0, 0), kTestPi / 2);
  ON_Xform frame;
  ASSERT_TRUE(PinEndpointFrame(body, JXPinSide{ON_3dPoint(1, 0, 0), kZ, ON_3dPoint::UnsetPoint}, frame));
  EXPECT_NEAR(PoseOrigin(frame).DistanceTo(ON_3dPoint(1, 1, 0)), 0, 1e-12);
  EXPECT_NEAR((XformAxis(frame, 2) - kZ).Length(), 0, 1e-12);
  ON_3dVector x, y, z;
  // Both vectors are X, so the second gives no new direction and some perpendicular has to be
  // chosen; the checks fix only that the frame is square and right-handed, not which one it is.
  ASSERT_TRUE(OrthonormalFrameFromAxis(kX, kX, x, y, z));
  EXPECT_NEAR(x * z, 0, 1e-12);
  EXPECT_NEAR((ON_CrossProduct(x, y) - z).Length(), 0, 1e-12);
}

TEST(JXGeometry, MostMovedControlSkipsFixedRailsAndMarkersAndKeepsTies) {
  JXConstraintState state;
  const ON_UUID a = TestId(1), b = TestId(2), c = TestId(3);
  PoseMap now{{a, TurnedPose(ON_3dPoint(0, 0, 0))}, {b, TurnedPose(ON_3dPoint(0, 0, 0))},
              {c, TurnedPose(ON_3dPoint(9, 0, 0))}};
  state.poseCache = {{a, TurnedPose(ON_3dPoint(0, 0, 0))}, {b, TurnedPose(ON_3dPoint(0, 0, 0))},
                     {c, TurnedPose(ON_3dPoint(0, 0, 0))}};
  ON_UUID best = ON_nil_uuid;
  double change = -1;
  // c moved by 9 but is excluded here, which leaves a and b tied at 0, and the first in the list
  // wins. The start value -1 lies below any distance, so an unmoved control can still be picked.
  PickMostMovedControl({a, b, c}, now, state, {c}, {}, {}, best, change);
  EXPECT_EQ(ON_UuidCompare(best, a), 0);
  EXPECT_EQ(change, 0);
  best = ON_nil_uuid, change = -1;
  PickMostMovedControl({a, b, c}, now, state, {}, {}, {}, best, change);
  EXPECT_EQ(ON_UuidCompare(best, c), 0);
  EXPECT_EQ(change, 9);
}

TEST_F(JXTest, StoredPoseReadsNeverMakeABasePoint) {
  const ON_UUID bare = AddBox(ON_3dPoint(2, 2, 2));
  ON_Xform pose;
  ASSERT_TRUE(ReadJXPose(*doc, bare, pose));
  EXPECT_NEAR(PoseOrigin(pose).DistanceTo(ON_3dPoint(2.5, 2.5, 2.5)), 0, 1e-12);
  XYZFrame frame;
  // The pose above was found without a stored base point, and this shows that reading it left none
  // behind: a read must not edit the object.
  EXPECT_FALSE(BasePointInterop::GetFrame(doc->LookupObject(bare), frame) && frame.hasPoint);
  EXPECT_FALSE(ReadJXPose(*doc, ON_nil_uuid, pose));
}
