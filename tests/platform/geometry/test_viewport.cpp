// ON_Viewport: the world-to-screen chain, its inverse, frustum lines and scale.
#include <gtest/gtest.h>

#include <cmath>

#include "opennurbs.h"

namespace {

// The port runs from bottom 300 to top 0, so screen y grows downward, and 40 x 30 units over 400 x
// 300 pixels put the world origin at pixel (200, 150). The camera is left at the constructor's
// defaults, which the tests below rely on: looking along -z with y up.
ON_Viewport TopView() {
  ON_Viewport vp;
  vp.SetScreenPort(0, 400, 300, 0);
  vp.SetFrustum(-20, 20, -15, 15, 0.1, 1000);  // 10 pixels per unit
  return vp;
}

// The plane z = 0 lies at distance 50 here, so it is drawn at the same 10 pixels per unit as in
// TopView.
ON_Viewport Perspective() {
  ON_Viewport vp = TopView();
  vp.SetProjection(ON::perspective_view);
  vp.SetCameraLocation(ON_3dPoint(0, 0, 50));
  vp.SetFrustum(-2, 2, -1.5, 1.5, 5, 500);  // at distance 50: 40 x 30 units over 400 x 300 pixels
  return vp;
}

TEST(Viewport, ParallelTopViewMapsWorldToPixelsWithYDown) {
  const ON_Viewport vp = TopView();
  ON_Xform w2s;
  ASSERT_TRUE(vp.GetXform(ON::world_cs, ON::screen_cs, w2s));
  // In the parallel view sx = 200 + 10x and sy = 150 - 10y: (0, 1, 0) gives 140, as one unit up is
  // 10 pixels less. The z values 7 and -3 must make no difference.
  struct Case { ON_3dPoint world; double sx, sy; } cases[] = {
      {{0, 0, 0}, 200, 150}, {{1, 0, 0}, 210, 150}, {{0, 1, 0}, 200, 140}, {{-20, 15, 7}, 0, 0}, {{20, -15, -3}, 400, 300}};
  for (const Case& c : cases) {
    const ON_3dPoint s = w2s * c.world;
    EXPECT_NEAR(s.x, c.sx, 1e-9) << c.world.x << "," << c.world.y;
    EXPECT_NEAR(s.y, c.sy, 1e-9) << c.world.x << "," << c.world.y;
  }
  EXPECT_EQ(vp.CameraX(), ON_3dVector(1, 0, 0));
  EXPECT_EQ(vp.CameraY(), ON_3dVector(0, 1, 0));
  EXPECT_EQ(vp.CameraZ(), ON_3dVector(0, 0, 1));
}

TEST(Viewport, ScreenToWorldInvertsWorldToScreenInBothProjections) {
  for (const ON_Viewport& vp : {TopView(), Perspective()}) {
    ON_Xform w2s, s2w;
    ASSERT_TRUE(vp.GetXform(ON::world_cs, ON::screen_cs, w2s));
    ASSERT_TRUE(vp.GetXform(ON::screen_cs, ON::world_cs, s2w));
    const ON_3dPoint p(3.5, -2.25, 4);
    // The round trip works because the screen point keeps its depth in z; x and y alone would fix
    // a line, not a point.
    const ON_3dPoint back = s2w * (w2s * p);
    EXPECT_NEAR(back.DistanceTo(p), 0.0, 1e-9);
  }
}

TEST(Viewport, PerspectiveShrinksWithDistance) {
  const ON_Viewport vp = Perspective();
  double nearScale = 0, farScale = 0;
  ASSERT_TRUE(vp.GetWorldToScreenScale(ON_3dPoint(0, 0, 0), &nearScale));  // distance 50
  ASSERT_TRUE(vp.GetWorldToScreenScale(ON_3dPoint(0, 0, -50), &farScale));  // distance 100
  // The frustum is 4 units wide at distance 5, so 40 wide at 50 and 80 at 100; 400 pixels over
  // those widths give 10 and 5.
  EXPECT_NEAR(nearScale, 10.0, 1e-9);
  EXPECT_NEAR(farScale, 5.0, 1e-9);
}

TEST(Viewport, FrustumLinePassesThroughThePixel) {
  for (const ON_Viewport& vp : {TopView(), Perspective()}) {
    ON_Line line;
    ASSERT_TRUE(vp.GetFrustumLine(260, 90, line));
    ON_Xform w2s;
    ASSERT_TRUE(vp.GetXform(ON::world_cs, ON::screen_cs, w2s));
    for (double t : {0.0, 0.3, 1.0}) {
      const ON_3dPoint s = w2s * line.PointAt(t);
      EXPECT_NEAR(s.x, 260, 1e-6);
      EXPECT_NEAR(s.y, 90, 1e-6);
    }
    // From the near plane away from the camera.
    EXPECT_GT(line.from.z, line.to.z);
  }
  ON_Line unused;
  EXPECT_FALSE(TopView().GetFrustumLine(NAN, 3, unused));
}

TEST(Viewport, RefusesUnusableSettingsAndKeepsTheOldOnes) {
  ON_Viewport vp = TopView();
  EXPECT_FALSE(vp.SetCameraDirection(ON_3dVector(0, 0, 0)));
  EXPECT_FALSE(vp.SetCameraDirection(ON_3dVector(0, 1, 0)));  // parallel to up
  EXPECT_FALSE(vp.SetCameraLocation(ON_3dPoint(NAN, 0, 0)));
  EXPECT_FALSE(vp.SetFrustum(1, -1, -1, 1, 0.1, 10));
  EXPECT_FALSE(vp.SetFrustum(-1, 1, -1, 1, 0, 10));
  EXPECT_FALSE(vp.SetScreenPort(0, 0, 300, 0));
  EXPECT_TRUE(vp.IsValid());
  EXPECT_EQ(vp.CameraDirection(), ON_3dVector(0, 0, -1));
  EXPECT_EQ(vp.ScreenPortWidth(), 400);
}

TEST(Viewport, ZoomBoundingBoxKeepsTheBoxInsideThePort) {
  // Each viewport is taken by value because ZoomBoundingBox changes it. The box starts well
  // outside both views, and all eight corners are tested since in perspective the nearer face is
  // drawn larger.
  for (ON_Viewport vp : {TopView(), Perspective()}) {
    const ON_BoundingBox box(ON_3dPoint(100, 200, -5), ON_3dPoint(180, 230, 5));
    ASSERT_TRUE(vp.ZoomBoundingBox(box, 20));
    ON_Xform w2s;
    ASSERT_TRUE(vp.GetXform(ON::world_cs, ON::screen_cs, w2s));
    for (int i = 0; i < 8; ++i) {
      const ON_3dPoint s = w2s * box.Corner(i);
      EXPECT_GE(s.x, 0);
      EXPECT_LE(s.x, 400);
      EXPECT_GE(s.y, 0);
      EXPECT_LE(s.y, 300);
    }
    const ON_3dPoint c = w2s * box.Center();
    EXPECT_NEAR(c.x, 200, 1e-6);
    EXPECT_NEAR(c.y, 150, 1e-6);
  }
}

TEST(Circle, PointsLieInItsPlaneAtItsRadius) {
  // The plane's normal is the y axis, so points keep the centre's y of 2.
  const ON_Circle c(ON_Plane(ON_3dPoint(1, 2, 3), ON_3dVector(0, 1, 0)), 2.5);
  for (double t : {0.0, 1.0, 2.0, 4.0}) {
    const ON_3dPoint p = c.PointAt(t);
    EXPECT_NEAR(p.DistanceTo(c.Center()), 2.5, 1e-12);
    EXPECT_NEAR(p.y, 2.0, 1e-12);
  }
  EXPECT_FALSE(ON_Circle(ON_3dPoint(0, 0, 0), 0.0).IsValid());
}

}  // namespace
