#include <gtest/gtest.h>

#include <vector>

#include "animation/PathSampling.h"
#include "on_nurbscurve.h"

namespace {

// Along a straight path the points at equal arc lengths are evenly spaced
// between its ends, whatever sampling came before.
void ExpectEvenlySpaced(const ON_3dPoint& from, const ON_3dPoint& to, const PathSampling& s) {
  EXPECT_NEAR(from.DistanceTo(to), s.length, 1e-9);
  EXPECT_FALSE(s.closed);
  constexpr int n = PathSampling::kCount;
  for (int k = 0; k < n; k += 17) {
    const double f = (double)k / (n - 1);
    const ON_3dPoint expected = from + f * (to - from);
    EXPECT_NEAR(0.0, s.points[(size_t)k].DistanceTo(expected), 1e-9) << "point " << k;
  }
  EXPECT_NEAR(0.0, s.points.back().DistanceTo(to), 1e-9);
}

}  // namespace

// The samples are kept for the shapes sampled last; a path edited in place
// (the same curve, other control points or knots) is measured afresh, and a
// shape that comes round again after more shapes than are kept too.
TEST(PathSampling, EachShapeGivesItsOwnPointsWhateverWasSampledBefore) {
  struct Row {
    ON_3dPoint from, to;
  };
  std::vector<Row> rows = {{{0, 0, 0}, {10, 0, 0}},
                           {{0, 0, 0}, {20, 0, 0}},
                           {{0, 0, 0}, {10, 0, 0}},
                           {{0, 0, 0}, {10, 0, 1e-12}},
                           {{-5, 3, 1}, {10, 0, 0}}};
  for (int i = 0; i < 12; ++i) rows.push_back({{0, (double)i, 0}, {(double)(5 + i), (double)i, 2}});
  rows.push_back(rows[0]);
  ON_NurbsCurve path;
  for (const Row& row : rows) {
    ASSERT_TRUE(path.CreateLine(ON_Line(row.from, row.to)));
    PathSampling s;
    ASSERT_TRUE(SamplePathAtEqualLengths(path, 1e-9, s));
    ExpectEvenlySpaced(row.from, row.to, s);
  }
  // The knots alone change the parameterisation, not the points.
  ASSERT_TRUE(path.CreateLine(ON_Line({0, 0, 0}, {8, 0, 0})));
  ASSERT_TRUE(path.SetDomain(3.0, 7.0));
  PathSampling s;
  ASSERT_TRUE(SamplePathAtEqualLengths(path, 1e-9, s));
  ExpectEvenlySpaced({0, 0, 0}, {8, 0, 0}, s);
  // A path no longer than the bound is refused, even one sampled before under another bound.
  EXPECT_FALSE(SamplePathAtEqualLengths(path, 8.0, s));
  EXPECT_TRUE(SamplePathAtEqualLengths(path, 7.9, s));
}
