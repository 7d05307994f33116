// Least-squares planes and convex hulls of point sets.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include "opennurbs.h"

namespace {

// Copies the points in order, unset and duplicate ones included, into the array type the hull
// function takes.
ON_SimpleArray<ON_3dPoint> HullInput(const std::vector<ON_3dPoint>& points) {
  ON_SimpleArray<ON_3dPoint> a;
  for (const ON_3dPoint& p : points) a.Append(p);
  return a;
}

// Points on a sphere of radius r about c, by latitude and longitude rings.
std::vector<ON_3dPoint> SpherePoints(const ON_3dPoint& c, double r, int rings) {
  std::vector<ON_3dPoint> points;
  // Both end rings are included, giving (rings + 1) * 2 * rings points: 25 * 48 = 1200 for 24
  // rings. Each pole ring collapses to one spot, so the set also holds coincident points.
  for (int i = 0; i <= rings; ++i) {
    const double phi = ON_PI * i / rings;
    for (int j = 0; j < 2 * rings; ++j) {
      const double theta = ON_PI * j / rings;
      points.push_back(c + ON_3dVector(r * std::sin(phi) * std::cos(theta), r * std::sin(phi) * std::sin(theta),
                                       r * std::cos(phi)));
    }
  }
  return points;
}

// Every point lies inside or on every plane, and every plane touches a point.
void ExpectHullOf(const std::vector<ON_3dPoint>& points, const ON_SimpleArray<ON_PlaneEquation>& hull) {
  const double tol = 1e-9;
  // An empty hull passes this loop without a check, so callers must test the plane count
  // themselves.
  for (int k = 0; k < hull.Count(); ++k) {
    const ON_PlaneEquation& e = hull[k];
    // With a unit normal ValueAt is a signed distance, which is what lets tol be read as a length
    // below.
    EXPECT_NEAR(std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z), 1.0, 1e-12);
    double worst = -1e300;
    for (const ON_3dPoint& p : points) {
      // The hull leaves unset points out, so they must not be measured against its planes either.
      if (!p.IsValid()) continue;
      EXPECT_LE(e.ValueAt(p), tol) << "plane " << k;
      worst = std::fmax(worst, e.ValueAt(p));
    }
    EXPECT_NEAR(worst, 0.0, tol) << "plane " << k << " touches no point";
  }
}

TEST(ConvexHull, EnclosesAndTouchesItsPoints) {
  struct Case {
    const char* name;
    std::vector<ON_3dPoint> points;
    // A lower bound, since a flat side may come back as several coplanar planes. The box has six
    // sides and is expected to give at least 12.
    int minPlanes;
  };
  std::vector<ON_3dPoint> cubeWithInside;
  // The bits of i choose the corner: i = 5 has bits 1 and 4 set and gives (2, 0, 5).
  for (int i = 0; i < 8; ++i) cubeWithInside.push_back(ON_3dPoint(i & 1 ? 2 : -1, i & 2 ? 3 : 0, i & 4 ? 5 : 1));
  // Heights run from 1.0 to 4.43, below the top at 5. The first point, at z = 1, lies on the
  // bottom side.
  for (int i = 0; i < 50; ++i) cubeWithInside.push_back(ON_3dPoint(0.5, 1.5, 1.0 + 0.07 * i));  // inner points
  cubeWithInside.push_back(ON_3dPoint(0.5, 0, 3));  // on a face
  cubeWithInside.push_back(ON_3dPoint::UnsetPoint);  // skipped
  std::vector<ON_3dPoint> sphere = SpherePoints(ON_3dPoint(100, -50, 7), 2.5, 24);
  const Case cases[] = {
      {"tetrahedron", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 4},
      {"box with inner points", cubeWithInside, 12},
      {"sphere far from the origin", sphere, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ON_SimpleArray<ON_PlaneEquation> hull;
    const int count = ON_Get3dConvexHull(HullInput(c.points), hull);
    EXPECT_EQ(count, hull.Count());
    EXPECT_GE(count, c.minPlanes);
    ExpectHullOf(c.points, hull);
  }
}

TEST(ConvexHull, RefusesSetsWithoutVolume) {
  ON_SimpleArray<ON_PlaneEquation> hull;
  // A leftover plane is put in first, so that the empty result further down proves the output was
  // cleared.
  hull.Append(ON_PlaneEquation{1, 0, 0, 0});
  const std::vector<ON_3dPoint> flat = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0.5, 0.5, 0}};
  EXPECT_EQ(ON_Get3dConvexHull(HullInput(flat), hull), 0);
  EXPECT_EQ(hull.Count(), 0);  // emptied even on failure
  // Four entries but only three valid points, too few to span a volume.
  const std::vector<ON_3dPoint> three = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, ON_3dPoint::UnsetPoint};
  EXPECT_EQ(ON_Get3dConvexHull(HullInput(three), hull), 0);
  const std::vector<ON_3dPoint> same(10, ON_3dPoint(1, 2, 3));
  EXPECT_EQ(ON_Get3dConvexHull(HullInput(same), hull), 0);
  std::vector<ON_3dPoint> tooMany = SpherePoints(ON_3dPoint(0, 0, 0), 1, 40);  // 3,280 points
  ASSERT_GT((int)tooMany.size(), ON_3dConvexHullMaxPoints);
  EXPECT_EQ(ON_Get3dConvexHull(HullInput(tooMany), hull), 0);
  // The limit is inclusive: exactly the maximum number of points is still accepted.
  tooMany.resize((size_t)ON_3dConvexHullMaxPoints);
  EXPECT_GT(ON_Get3dConvexHull(HullInput(tooMany), hull), 0);
}

TEST(PlaneFromPointList, FitsTheLeastSquaresPlaneWithItsAxisRule) {
  // A tilted ellipse of points, longest along d1, flattest along n, with noise
  // that cancels out of the mean.
  const ON_3dVector d1 = ON_3dVector(-4, 3, 0).UnitVector();  // largest component negative
  // This normal points down and d1 leans to negative x, so the fit has to flip both of them to
  // meet its sign rule.
  const ON_3dVector n = ON_3dVector(0, 0, -1);
  // Works out to (0.6, 0.8, 0), at right angles to d1 = (-0.8, 0.6, 0) and in the same horizontal
  // plane.
  const ON_3dVector d2 = ON_CrossProduct(n, d1);
  const ON_3dPoint c(5, -2, 9);
  std::vector<ON_3dPoint> points;
  for (int i = 0; i < 36; ++i) {
    const double a = 2 * ON_PI * i / 36;
    // Eighteen points shift up and eighteen down by 0.01, so the mean stays at c. The alternation
    // is also uncorrelated with the sine and cosine terms, so it does not tilt the axes.
    points.push_back(c + 4 * std::cos(a) * d1 + 1.5 * std::sin(a) * d2 + (i % 2 ? 0.01 : -0.01) * n);
  }
  // Counted in the size passed on but skipped by the fit; otherwise the origin could not come out
  // at c.
  points.push_back(ON_3dPoint::UnsetPoint);
  const ON_Plane plane = ON_Plane::FromPointList(points.size(), points.data());
  ASSERT_TRUE(plane.IsValid());
  EXPECT_NEAR(plane.origin.DistanceTo(c), 0.0, 1e-9);
  // The sign rule turns each axis so that its largest component is positive.
  EXPECT_NEAR((plane.xaxis - (-d1)).Length(), 0.0, 1e-9);
  EXPECT_NEAR((plane.zaxis - (-n)).Length(), 0.0, 1e-9);
  EXPECT_NEAR((plane.yaxis - ON_CrossProduct(plane.zaxis, plane.xaxis)).Length(), 0.0, 1e-12);

  // Collinear points lie in infinitely many planes, so no single one can be fitted.
  const std::vector<ON_3dPoint> line = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
  EXPECT_FALSE(ON_Plane::FromPointList(line.size(), line.data()).IsValid());
  EXPECT_FALSE(ON_Plane::FromPointList(2, points.data()).IsValid());
  EXPECT_FALSE(ON_Plane::FromPointList(3, nullptr).IsValid());
}

}  // namespace
