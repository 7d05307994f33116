/*
 * Checks the evaluator that maps an input to an output through a list of keys, each neighbouring
 * pair joined by a cubic Bezier segment. Expected values are either fixed numbers, the result of
 * an independent bisection over the control points, or the evaluator's own results under a change
 * that must not matter. EvaluateSpeedCurve starts from the key list on each call, while a
 * SpeedCurveSweep is built once for a list and then asked for many inputs, so two tests hold the
 * sweep to the evaluator's results. The other tests fix the rules for jumps, clamping and
 * non-finite fields.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "common/SpeedCurveKey.h"
#include "src/speedcurve/speedcurve_test_keys.h"

namespace {

using speedcurve_test::Key;
using speedcurve_test::kInf;
using speedcurve_test::kNaN;

// A reference for one segment drawn with the Bezier control points directly:
// the parameter where the input axis reaches x, found by dense bisection.
double SegmentByBisection(double t0, double x1, double x2, double t1, double y0, double y1, double y2, double y3, double x) {
  // Bisection works because the input axis never falls as the parameter grows, which holds while
  // t0 <= x1 <= x2 <= t1. Sixty halvings narrow the bracket to about 2^-60, finer than a double
  // can resolve near 1.
  double lo = 0.0, hi = 1.0;
  for (int i = 0; i < 60; ++i) {
    const double mid = (lo + hi) / 2.0;
    (CubicBezier(t0, x1, x2, t1, mid) < x ? lo : hi) = mid;
  }
  return CubicBezier(y0, y1, y2, y3, (lo + hi) / 2.0);
}

TEST(SpeedCurveEvaluate, FewerThanTwoKeysAreTheIdentity) {
  EXPECT_EQ(0.37, EvaluateSpeedCurve({}, 0.37));
  // A lone key does not make a constant curve: its value 9 is ignored and the input comes back.
  EXPECT_EQ(0.37, EvaluateSpeedCurve({Key(0.5, 9.0)}, 0.37));
}

TEST(SpeedCurveEvaluate, DefaultCurveIsTheIdentityAndHoldsItsEnds) {
  const std::vector<SpeedCurveKey> keys = DefaultSpeedCurve();
  ASSERT_EQ(2u, keys.size());
  EXPECT_EQ(1, keys[0].mode);
  for (double x = 0.0; x <= 1.0; x += 1.0 / 64.0) EXPECT_NEAR(x, EvaluateSpeedCurve(keys, x), 1e-6) << x;
  // Outside the keys the curve does not go on along its slope; the nearest end value holds.
  EXPECT_EQ(0.0, EvaluateSpeedCurve(keys, -5.0));
  EXPECT_EQ(1.0, EvaluateSpeedCurve(keys, 7.0));
  EXPECT_EQ(1.0, EvaluateSpeedCurve(keys, kNaN));  // no segment: the last value
}

TEST(SpeedCurveEvaluate, KeysAtOneTimeMakeAJump) {
  const std::vector<SpeedCurveKey> keys = {Key(0, 0), Key(0.5, 0.2), Key(0.5, 0.8), Key(1, 1)};
  // At the shared time itself the left key wins, so the jump to 0.8 shows only for inputs above
  // 0.5.
  EXPECT_EQ(0.2, EvaluateSpeedCurve(keys, 0.5));
  EXPECT_NEAR(0.8, EvaluateSpeedCurve(keys, 0.5 + 1e-9), 1e-6);
  EXPECT_GT(EvaluateSpeedCurve(keys, 0.75), 0.8);
  // Keys closer than 1e-9 act the same: the left value holds up to the right key.
  const std::vector<SpeedCurveKey> close = {Key(0, 0), Key(0.5, 0.2), Key(0.5 + 5e-10, 0.8), Key(1, 1)};
  // The input lies between the two close keys, where an interpolated segment would already have
  // climbed well above 0.2.
  EXPECT_EQ(0.2, EvaluateSpeedCurve(close, 0.5 + 4e-10));
}

TEST(SpeedCurveEvaluate, SegmentsFollowTheirBezierHandles) {
  struct Case {
    const char* name;
    SpeedCurveKey a, b;
    double x1, x2;  // expected handle positions on the input axis
  };
  // A handle lies its weight times the segment length away from its key, and two weights together
  // reach at most 0.999. Weights 0.8 and 0.8 sum to 1.6, so each becomes 0.8 / 1.6 * 0.999 =
  // 0.4995, which puts the handles at 0.4995 and 1 - 0.4995 = 0.5005. The wide segment is 4 long,
  // so weights 0.25 and 0.5 give 10 + 1 = 11 and 14 - 2 = 12.
  const Case cases[] = {
      {"ease in", Key(0, 0, 1, 0), Key(1, 1, 1, 1), 1.0 / 3.0, 2.0 / 3.0},
      {"weights above the sum are scaled", Key(0, 0, 1, 0.5, 0.8, 0.8), Key(1, 1, 2, 1, 0.8, 0.8), 0.4995, 0.5005},
      {"weights outside 0..1 act as 1 and 0", Key(0, 0, 1, 0.5, 0, 7.0), Key(1, 1, 2, 1, -3.0, 0), 0.999, 1.0},
      {"non-finite weight is a third", Key(0, 0, 1, 0.2, 0, kNaN), Key(2, 1, 0.1, 1, kInf, 0), 2.0 / 3.0, 4.0 / 3.0},
      {"wide segment", Key(10, 3, 1, -1, 0, 0.25), Key(14, 5, 3, 1, 0.5, 0), 11.0, 12.0},
  };
  for (const Case& c : cases) {
    const double dt = c.b.t - c.a.t;
    // Slopes are output per unit of input, so a handle's height follows from its distance to the
    // key. In the wide segment y1 = 3 - 1 * 1 = 2 and y2 = 5 - 3 * 2 = -1.
    const double y1 = c.a.value + c.a.outSlope * (c.x1 - c.a.t);
    const double y2 = c.b.value - c.b.inSlope * (c.b.t - c.x2);
    for (double f = 0.05; f < 1.0; f += 0.1) {
      const double x = c.a.t + f * dt;
      double expected = SegmentByBisection(c.a.t, c.x1, c.x2, c.b.t, c.a.value, y1, y2, c.b.value, x);
      // The reference is the raw Bezier, which can leave the range of the two key values; the
      // evaluator cuts it there, so the expected value is cut too.
      expected = std::clamp(expected, std::min(c.a.value, c.b.value), std::max(c.a.value, c.b.value));
      EXPECT_NEAR(expected, EvaluateSpeedCurve({c.a, c.b}, x), 1e-5) << c.name << " at " << x;
    }
  }
}

TEST(SpeedCurveEvaluate, OvershootIsCutAtTheKeyBand) {
  // Raw, this segment rises to about 1.55 in its second half.
  const std::vector<SpeedCurveKey> keys = {Key(0, 0, 1, 0), Key(1, 1, -5, 1)};
  // The upper bound alone would also pass for a curve that stays low, so the test asks that the
  // limit is really reached.
  bool reachedTop = false;
  for (double x = 0.5; x < 1.0; x += 0.01) {
    const double y = EvaluateSpeedCurve(keys, x);
    EXPECT_LE(y, 1.0) << x;
    reachedTop = reachedTop || y == 1.0;
  }
  EXPECT_TRUE(reachedTop);
}

TEST(SpeedCurveEvaluate, NonFiniteFieldsFallBackToDefaults) {
  // A non-finite slope is the chord slope: with both slopes so, the segment is the chord.
  const std::vector<SpeedCurveKey> chord = {Key(0, 0, 1, kNaN), Key(2, 1, kInf, 1)};
  for (double x : {0.3, 1.0, 1.7}) EXPECT_NEAR(x / 2.0, EvaluateSpeedCurve(chord, x), 1e-6) << x;
  // A non-finite middle value takes no part in the band.
  std::vector<SpeedCurveKey> gap = {Key(0, 0, 1, 40), Key(1, kNaN), Key(2, 1), Key(3, 0.5)};
  EXPECT_LE(EvaluateSpeedCurve(gap, 2.5), 1.0);
  // A non-finite first value leaves the band open: no clamp.
  const std::vector<SpeedCurveKey> open = {Key(-1, kNaN), Key(0, 0, 1, 0), Key(1, 1, -5, 1)};
  // The keys at 0 and 1 are those of the overshoot test, where the output stops at 1. Only the key
  // at -1 is new, so a top above 1.4 shows that its value opens the band for a later segment as
  // well.
  double top = 0.0;
  for (double x = 0.5; x < 1.0; x += 0.01) top = std::max(top, EvaluateSpeedCurve(open, x));
  EXPECT_GT(top, 1.4);
}

TEST(SpeedCurveEvaluate, ModeNeverChangesAValue) {
  std::vector<SpeedCurveKey> keys = {Key(0, 0, 1, 0.3, 0.2, 0.6), Key(0.4, 0.7, 2, -1, 0.5, 0.1), Key(1, 1, 0, 1)};
  std::vector<double> before;
  for (double x = 0.0; x <= 1.0; x += 0.05) before.push_back(EvaluateSpeedCurve(keys, x));
  for (int mode : {0, 2, 7}) {
    for (SpeedCurveKey& k : keys) k.mode = mode;
    // The loop below repeats the same additions as the one that filled before, so each x has the
    // same bits and exact equality is a fair demand.
    std::size_t i = 0;
    for (double x = 0.0; x <= 1.0; x += 0.05) EXPECT_EQ(before[i++], EvaluateSpeedCurve(keys, x)) << mode;
  }
}

TEST(SpeedCurveEvaluate, ASweepGivesTheEvaluatorsValuesInAnyOrder) {
  const std::vector<std::vector<SpeedCurveKey>> curves = {
      {},
      {Key(0.5, 3)},
      DefaultSpeedCurve(),
      {Key(0, 0, 1, 0), Key(0.5, 0.2), Key(0.5, 0.8), Key(0.7, kNaN), Key(1, 1, -5, 1)},
      {Key(-1, kNaN), Key(0, 0, 1, 40, 0.9, 0.9), Key(0.3, 1, -40, 2), Key(1, 0.5)},
  };
  // Growing inputs (the usual sweep), a step back, repeats, outside and non-finite inputs.
  const double xs[] = {-1, 0, 0.1, 0.1, 0.25, 0.5, 0.5000001, 0.6, 0.3, 0.35, 0.99, 1, 2, kNaN, 0.2, kInf, -kInf, 0.75};
  for (size_t c = 0; c < curves.size(); ++c) {
    // One sweep serves all the inputs of a curve, so whatever it keeps from one call is put to the
    // test by the next input, also after a step back or a NaN.
    SpeedCurveSweep sweep(curves[c]);
    for (double x : xs) {
      const double expected = EvaluateSpeedCurve(curves[c], x), actual = sweep.Evaluate(x);
      EXPECT_TRUE(expected == actual || (std::isnan(expected) && std::isnan(actual))) << c << " at " << x;
    }
  }
}

TEST(SpeedCurveEvaluate, SortKeepsTheOrderOfEqualTimes) {
  std::vector<SpeedCurveKey> keys = {Key(1, 10), Key(0.5, 20), Key(0.5, 30), Key(0, 40), Key(0.5, 50)};
  SortSpeedCurveKeys(keys);
  // The three keys at 0.5 must stay 20, 30, 50: their order decides which value lies on which side
  // of a jump.
  const double values[] = {40, 20, 30, 50, 10};
  for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(values[i], keys[i].value) << i;
}

}  // namespace

TEST(SpeedCurveEvaluate, TwoKeyCurvesMatchTheSweepBitForBitIncludingNonFiniteFields) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  auto make = [](double t0, double v0, double t1, double v1, double outSlope, double inWeight) {
    std::vector<SpeedCurveKey> keys(2);
    keys[0].t = t0;
    keys[0].value = v0;
    keys[0].outSlope = outSlope;
    keys[0].outWeight = 0.4;
    keys[1].t = t1;
    keys[1].value = v1;
    keys[1].inSlope = 2.0;
    keys[1].inWeight = inWeight;
    return keys;
  };
  // Rising, falling and level curves come first, then a NaN as first value, last value and last
  // time, then infinities with a NaN slope, and last two keys closer than 1e-9.
  const std::vector<SpeedCurveKey> curves[] = {
      make(0, 0, 1, 1, 0.5, 0.3),      make(0, 1, 1, 0, 3.0, 0.9),  make(0.2, 0.5, 0.7, 0.5, -4.0, 0.0),
      make(0, nan, 1, 1, 1.0, 0.3),    make(0, 0, 1, nan, 1.0, 0.3), make(0, 0, nan, 1, 1.0, 0.3),
      make(0, -inf, 1, 1e308, nan, inf), make(0, 0, 1e-10, 1, 1.0, 0.3),
  };
  const double xs[] = {-1.0, 0.0, 1e-9, 0.1, 0.33, 0.5, 0.69, 0.999999, 1.0, 2.0, nan, inf, -inf};
  for (std::size_t c = 0; c < std::size(curves); ++c) {
    // The sweep reaches each segment by its own search, as for any key count.
    for (double x : xs) {
      // A new sweep for each input carries nothing over from an earlier one, unlike the test above
      // that reuses its sweep.
      SpeedCurveSweep sweep(curves[c]);
      const double direct = EvaluateSpeedCurve(curves[c], x), swept = sweep.Evaluate(x);
      if (std::isnan(swept))
        EXPECT_TRUE(std::isnan(direct)) << "curve " << c << ", x " << x;
      else
        EXPECT_EQ(direct, swept) << "curve " << c << ", x " << x;
    }
  }
}
