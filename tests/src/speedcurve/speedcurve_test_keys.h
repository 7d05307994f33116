/*
 * Builds a whole SpeedCurveKey from a time and a value, with slopes 1, weights of one third and
 * mode 1 unless a test passes others, and names NaN and infinity for odd inputs.
 */
#pragma once
// Key builders shared by the speed-curve tests.
#include <limits>

#include "common/SpeedCurveKey.h"

namespace speedcurve_test {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

inline SpeedCurveKey Key(double t, double value, double inSlope = 1.0, double outSlope = 1.0, double inWeight = 1.0 / 3.0,
                         double outWeight = 1.0 / 3.0, int mode = 1) {
  SpeedCurveKey k;
  k.t = t;
  k.value = value;
  k.inSlope = inSlope;
  k.outSlope = outSlope;
  k.inWeight = inWeight;
  k.outWeight = outWeight;
  k.mode = mode;
  return k;
}

}  // namespace speedcurve_test
