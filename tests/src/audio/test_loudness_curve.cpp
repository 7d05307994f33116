// Loudness samples thinned to keys: which points Douglas-Peucker keeps, and
// the slopes the kept points get.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "audio/LoudnessCurve.h"

namespace {

// The cases below count on evenly spaced positions: five of them lie 0.25 apart.
std::vector<double> Positions(int count) { return LoudnessSamplePositions(count); }

}  // namespace

TEST(LoudnessCurve, SimplificationKeepsTheEndsAndPointsBeyondTheTolerance) {
  struct Case {
    const char* name;
    std::vector<double> x;
    std::vector<double> y;
    std::vector<int> kept;
  };
  const double over = kLoudnessTolerance * 1.5;
  // The pair of heights pins a strict comparison: a middle point exactly at the tolerance goes,
  // one at 1.5 times the tolerance stays.
  const double at = kLoudnessTolerance;  // not beyond: dropped
  // The wide spike shows the recursion. The chord from 0 to 6 is flat, so point 3 at height 1
  // splits it. Point 2 then lies farthest under the chord from 0 to 3 and is kept, while point 1
  // lies on the flat chord from 0 to 2 and is dropped.
  const Case cases[] = {
      {"flat", Positions(5), {0, 0, 0, 0, 0}, {0, 4}},
      {"straight ramp", Positions(5), {0, 0.25, 0.5, 0.75, 1}, {0, 4}},
      {"spike: its foot points stay too", Positions(5), {0, 0, 1, 0, 0}, {0, 1, 2, 3, 4}},
      {"wide spike: the flat run between its feet goes", Positions(7), {0, 0, 0, 1, 0, 0, 0}, {0, 2, 3, 4, 6}},
      {"distance at the tolerance", Positions(3), {0, at, 0}, {0, 2}},
      {"distance over the tolerance", Positions(3), {0, over, 0}, {0, 1, 2}},
      {"tie: the first point splits", Positions(5), {0, 0.5, 0, 0.5, 0}, {0, 1, 2, 3, 4}},
      {"two bumps of which one is small", Positions(7), {0, 1, 0, 0, 0.005, 0, 0}, {0, 1, 2, 6}},
      {"no width", {0.5, 0.5, 0.5}, {0, 1, 0}, {0, 2}},
      {"one point", {0}, {0.3}, {0}},
      {"empty", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SimplifyLoudnessSamples(c.x, c.y), c.kept);
  }
}

TEST(LoudnessCurve, SlopesComeFromTheNeighboursAndStayWithinTheLimit) {
  const std::vector<double> x = Positions(5);  // steps of 0.25
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<double> y;
    int k;
    double slope;
  };
  // With steps of 0.25 the inner case gives 0.5 / 0.5 = 1. The steep rise would be 1000 / 0.5 =
  // 2000 before the clamp, and the NaN reaches point 0 through its only neighbour.
  const Case cases[] = {
      {"inner point: central difference", {0, 0.1, 0.3, 0.6, 1}, 2, (0.6 - 0.1) / 0.5},
      {"first point: one-sided", {0, 0.1, 0.3, 0.6, 1}, 0, 0.1 / 0.25},
      {"last point: one-sided", {0, 0.1, 0.3, 0.6, 1}, 4, 0.4 / 0.25},
      {"steep rise clamped", {0, 0, 0, 1e3, 0}, 2, kLoudnessSlopeLimit},
      {"steep fall clamped", {0, 0, 0, -1e3, 0}, 2, -kLoudnessSlopeLimit},
      {"not finite: 0", {0, nan, 0, 0, 0}, 0, 0.0},
      {"outside the samples", {0, 0, 0, 0, 0}, 9, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(LoudnessSlopeAt(x, c.y, c.k), c.slope);
  }
  // Both samples share one position, so the difference quotient has a zero divisor; the answer is
  // 0 instead of an infinity.
  EXPECT_EQ(LoudnessSlopeAt({0.5, 0.5}, {0, 1}, 0), 0.0);  // no width
}
