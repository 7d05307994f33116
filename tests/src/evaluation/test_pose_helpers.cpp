/*
 * Checks the small plane and quaternion helpers against values worked out by hand, then how a
 * PlaybackSamplingScope borrows a playing manager. The helper tests need no document. The scope
 * test runs on the shared fixture and follows one box through the order play, open, seek, close,
 * stop.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "evaluation/PoseHelpers.h"

namespace {

// A frame given by its X and Y axes, with the quaternion (scalar part first) that turns the world
// axes onto them.
struct FrameCase {
  ON_3dVector x, y;
  ON_Quaternion expected;
};

TEST(PoseHelpers, QuaternionFromFrameTakesEachBranch) {
  const double h = std::sqrt(0.5);
  const FrameCase cases[] = {
      {{1, 0, 0}, {0, 1, 0}, {1, 0, 0, 0}},    // trace > 0
      {{0, 1, 0}, {-1, 0, 0}, {h, 0, 0, h}},   // 90 degrees about Z
      {{-1, 0, 0}, {0, -1, 0}, {0, 0, 0, 1}},  // 180 about Z: the last branch
      {{1, 0, 0}, {0, -1, 0}, {0, 1, 0, 0}},   // 180 about X: the R00 branch
      {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1, 0}},   // 180 about Y: the R11 branch
  };
  for (const FrameCase& c : cases) {
    ON_Plane p(ON_3dPoint(5, 6, 7), c.x, c.y);
    const ON_Quaternion q = QuaternionFromFrame(p);
    // A quaternion and its negative are the same rotation, so the size of the dot product is
    // compared and not its sign.
    EXPECT_NEAR(std::fabs(ON_Quaternion::DotProduct(q, c.expected)), 1.0, 1e-12) << c.x.x << "," << c.x.y << " / " << c.y.x << "," << c.y.y;
  }
}

TEST(PoseHelpers, OrthonormalizePlaneFallsBackAxisByAxis) {
  ON_Plane p;
  p.xaxis = ON_3dVector(2, 0, 0);
  // Y leans towards X: taking its X part away leaves (0, 1, 0). In the second half the zero X axis
  // falls back to world X while Y is kept, so Z becomes X cross Y = (0, -1, 0).
  p.yaxis = ON_3dVector(1, 1, 0);
  ON_Plane r = OrthonormalizePlane(p);
  EXPECT_EQ(r.xaxis, ON_3dVector(1, 0, 0));
  EXPECT_EQ(r.yaxis, ON_3dVector(0, 1, 0));
  EXPECT_EQ(r.zaxis, ON_3dVector(0, 0, 1));
  p.xaxis = ON_3dVector(0, 0, 0);
  p.yaxis = ON_3dVector(0, 0, 1);
  r = OrthonormalizePlane(p);
  EXPECT_EQ(r.xaxis, ON_3dVector(1, 0, 0));
  EXPECT_EQ(r.yaxis, ON_3dVector(0, 0, 1));
  EXPECT_NEAR((r.zaxis - ON_3dVector(0, -1, 0)).Length(), 0.0, 1e-15);
}

TEST(PoseHelpers, MatchPlaneToRotationPicksTheHalfTurnNearestTheReference) {
  const ON_Plane world(ON_3dPoint(1, 2, 3), ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0));
  // This reference is a half turn about Z, so both axes flip; the origin is no part of the match
  // and stays.
  const ON_Plane turned = MatchPlaneToRotation(world, ON_Quaternion(0, 0, 0, 1));
  EXPECT_EQ(turned.xaxis, ON_3dVector(-1, 0, 0));
  EXPECT_EQ(turned.yaxis, ON_3dVector(0, -1, 0));
  EXPECT_EQ(turned.origin, ON_3dPoint(1, 2, 3));
  const ON_Plane same = MatchPlaneToRotation(world, ON_Quaternion(1, 0, 0, 0));
  EXPECT_EQ(same.xaxis, ON_3dVector(1, 0, 0));
  // A reference that does not unitize leaves the plane (orthonormalised).
  EXPECT_EQ(MatchPlaneToRotation(world, ON_Quaternion(0, 0, 0, 0)).xaxis, ON_3dVector(1, 0, 0));
}

TEST(PoseHelpers, SafeExtentRatio) {
  // A zero divisor leaves the extent 2 as it is. The negative, NaN and infinite inputs give the
  // neutral ratio 1.
  EXPECT_EQ(SafeExtentRatio(2, 0), 2.0);
  EXPECT_EQ(SafeExtentRatio(-1, 2), 1.0);
  EXPECT_EQ(SafeExtentRatio(NAN, 1), 1.0);
  EXPECT_EQ(SafeExtentRatio(3, 1.5), 2.0);
  EXPECT_EQ(SafeExtentRatio(1, INFINITY), 1.0);
}

TEST(PoseHelpers, RotateQuaternionIntoFrameConjugatesAndFallsBackToIdentity) {
  const ON_Plane turned(ON_3dPoint(0, 0, 0), ON_3dVector(0, 1, 0), ON_3dVector(-1, 0, 0));  // 90 about Z
  // A turn about the frame's X (world Y) axis.
  const ON_Quaternion q = RotateQuaternionIntoFrame(turned, ON_Quaternion::Rotation(0.5, ON_3dVector(1, 0, 0)));
  const ON_Quaternion expected = ON_Quaternion::Rotation(0.5, ON_3dVector(0, 1, 0));
  EXPECT_NEAR(std::fabs(ON_Quaternion::DotProduct(q, expected)), 1.0, 1e-12);
  EXPECT_EQ(RotateQuaternionIntoFrame(turned, ON_Quaternion(NAN, 0, 0, 0)), ON_Quaternion::Identity);
}

}  // namespace

#include "evaluation_test_support.h"

namespace {

using SamplingScopeTest = EvaluationTest;

TEST_F(SamplingScopeTest, AScopeOpenedWhilePlayingLeavesItPlayingAtTheRememberedTime) {
  const ON_UUID id = AddBox(ON_3dPoint(0, 0, 0));
  const ON_BoundingBox rest = Box(id);
  Animate(id, {{0.0, {0, 0, 0}, 0.0}, {4.0, {8, 0, 0}, 0.0}});
  manager->SetVerbose(true);
  manager->Seek(1.0);
  manager->Play();
  {
    // Opening the scope pauses playback and silences verbose output; leaving the block undoes both
    // and returns to 1 s, the time before it opened. The box moves 2 per second, so its centre is
    // at x = 6.5 inside and at 2.5 afterwards.
    PlaybackSamplingScope scope(manager.get());
    EXPECT_FALSE(manager->IsPlaying());
    EXPECT_FALSE(manager->IsVerbose());
    EXPECT_TRUE(scope.Seek(3.0));
    EXPECT_TRUE(PointNear(Centre(id), ON_3dPoint(6.5, 0.5, 0.5), kPlaceTolerance));
  }
  EXPECT_TRUE(manager->IsPlaying());
  EXPECT_TRUE(manager->IsVerbose());
  EXPECT_EQ(manager->GetCurrentTime(), 1.0);
  EXPECT_TRUE(PointNear(Centre(id), ON_3dPoint(2.5, 0.5, 0.5), kPlaceTolerance));
  manager->Stop();
  EXPECT_TRUE(BoxNear(Box(id), rest, kPlaceTolerance));
}

}  // namespace
