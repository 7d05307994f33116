// The closeness assertions every geometry test leans on: the tolerance is
// inclusive, a NaN is never near, each meaning (per coordinate, distance)
// holds where the other would not, and a failure names both values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "opennurbs.h"
#include "support/geometry_near.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(GeometryNear, PointsPerCoordinateAndByDistance) {
  struct Row {
    const char* label;
    ON_3dPoint actual, expected;
    double tolerance;
    // What the per-coordinate check and the distance check should each answer.
    bool near, within;
  };
  // 1.5 - 1 is exactly 0.5 in binary, so the second row sits on the limit, and nextafter gives the
  // largest double below 0.5 for the third. In the fourth, each coordinate differs by 1 but the
  // points are sqrt(3), about 1.73, apart, so only the per-coordinate check passes. The huge
  // tolerance in the NaN rows shows that no tolerance admits a NaN.
  const Row rows[] = {
      {"equal, no tolerance", {1, 2, 3}, {1, 2, 3}, 0.0, true, true},
      {"at the tolerance", {1.5, 2, 3}, {1, 2, 3}, 0.5, true, true},
      {"just past it", {1.5, 2, 3}, {1, 2, 3}, std::nextafter(0.5, 0.0), false, false},
      {"each coordinate near, the distance not", {1, 1, 1}, {0, 0, 0}, 1.0, true, false},
      {"NaN", {kNaN, 2, 3}, {1, 2, 3}, 1e9, false, false},
      {"NaN against NaN", {kNaN, 2, 3}, {kNaN, 2, 3}, 1e9, false, false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(static_cast<bool>(PointNear(r.actual, r.expected, r.tolerance)), r.near) << r.label;
    EXPECT_EQ(static_cast<bool>(PointWithin(r.actual, r.expected, r.tolerance)), r.within) << r.label;
    EXPECT_EQ(static_cast<bool>(VectorNear(ON_3dVector(r.actual), ON_3dVector(r.expected), r.tolerance)), r.near)
        << r.label;
    EXPECT_EQ(static_cast<bool>(VectorWithin(ON_3dVector(r.actual), ON_3dVector(r.expected), r.tolerance)), r.within)
        << r.label;
  }
}

TEST(GeometryNear, EveryEntryOfATransformAndAQuaternionCounts) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      ON_Xform off = ON_Xform::IdentityTransformation;
      // Off the diagonal the difference is exactly 1e-6. On it, 1 + 1e-6 rounds so that the
      // difference from 1 comes out slightly under 1e-6, so the inclusive limit holds there too.
      off[r][c] += 1e-6;
      EXPECT_TRUE(XformNear(off, ON_Xform::IdentityTransformation, 1e-6)) << r << c;
      EXPECT_FALSE(XformNear(off, ON_Xform::IdentityTransformation, 1e-7)) << r << c;
    }
  // Only the last component differs, by exactly 0.25, so this passes at the limit and the next
  // line fails at half of it.
  EXPECT_TRUE(QuaternionNear(ON_Quaternion(1, 2, 3, 4), ON_Quaternion(1, 2, 3, 4.25), 0.25));
  EXPECT_FALSE(QuaternionNear(ON_Quaternion(1, 2, 3, 4), ON_Quaternion(1, 2, 3, 4.25), 0.125));
  EXPECT_FALSE(QuaternionNear(ON_Quaternion(1, 0, 0, 0), ON_Quaternion(-1, 0, 0, 0), 0.5));  // the sign counts
  const ON_BoundingBox box(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
  EXPECT_TRUE(BoxNear(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1.5)), box, 0.5));
  EXPECT_FALSE(BoxNear(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1.5)), box, 0.25));
  // Here the minimum corner moves and the maximum agrees, so a check of the maximum alone would
  // miss it.
  EXPECT_FALSE(BoxNear(ON_BoundingBox(ON_3dPoint(-1, 0, 0), ON_3dPoint(1, 1, 1)), box, 0.25));
}

TEST(GeometryNear, AFailurePrintsExpectedAgainstActual) {
  const std::string point = PointNear(ON_3dPoint(1, 2, 3.5), ON_3dPoint(1, 2, 3), 0.25).message();
  EXPECT_EQ(point, "point expected (1, 2, 3) got (1, 2, 3.5) within 0.25 per coordinate");
  // The offsets 3 and 4 make a distance of exactly 5, which prints without rounding digits.
  const std::string within = PointWithin(ON_3dPoint(0, 3, 4), ON_3dPoint(0, 0, 0), 1).message();
  EXPECT_EQ(within, "point expected (0, 0, 0) got (0, 3, 4): 5 apart, more than 1");
  ON_Xform off = ON_Xform::IdentityTransformation;
  off[1][3] = 2;
  const std::string xform = XformNear(off, ON_Xform::IdentityTransformation, 0.5).message();
  // Searching backwards from position 0 can match only at the start, so this compares the
  // beginning of the message and leaves the text after the semicolon free.
  EXPECT_EQ(xform.rfind("transform entry [1][3] expected 0 got 2 within 0.5;", 0), 0u) << xform;
  const std::string box = BoxNear(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 2)),
                                  ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)), 0.5)
                              .message();
  EXPECT_EQ(box, "box maximum: point expected (1, 1, 1) got (1, 1, 2) within 0.5 per coordinate");
}

}  // namespace
