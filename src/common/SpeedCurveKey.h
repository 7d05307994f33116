#pragma once
// One key of a speed curve: a weighted cubic Bezier segment runs between
// neighbouring keys, its handles given by slopes and by weights that are
// fractions (0..1) of the segment's width. Tracks keep keys in seconds; the
// speed-curve page, the curve text and templates keep them normalised to 0..1.
#include <cstddef>
#include <vector>

// What a key's mode ties while its handles are edited; evaluation ignores it.
enum class SpeedCurveHandleMode : int {
  Broken = 0,   // slopes and weights independent
  Aligned = 1,  // one slope for both sides, one weight for both sides
  Smooth = 2,   // one slope for both sides, weights independent
};

struct SpeedCurveKey {
  double t = 0.0;
  double value = 0.0;
  double inSlope = 1.0;
  double outSlope = 1.0;
  double inWeight = 1.0 / 3.0;
  double outWeight = 1.0 / 3.0;
  int mode = 1;  // a SpeedCurveHandleMode; readers clamp it into 0..2
};

// Keys closer than this on the input axis are one key to the readers.
inline constexpr double kSpeedCurveKeyGap = 1e-6;

// Cubic Bezier value and derivative at u for control values p0..p3. Inline:
// the evaluators and the resamplers call them in their innermost loops.
inline double CubicBezier(double p0, double p1, double p2, double p3, double u) {
  const double v = 1.0 - u;
  return v * v * v * p0 + 3.0 * v * v * u * p1 + 3.0 * v * u * u * p2 + u * u * u * p3;
}
inline double CubicBezierDerivative(double p0, double p1, double p2, double p3, double u) {
  const double v = 1.0 - u;
  return 3.0 * v * v * (p1 - p0) + 6.0 * v * u * (p2 - p1) + 3.0 * u * u * (p3 - p2);
}

// The curve's value at x. Keys stand in ascending t (not sorted here). Fewer
// than two keys give x itself; outside the keys the end values hold; the
// result never leaves the band of the finite key values. Pure, allocation-free.
double EvaluateSpeedCurve(const SpeedCurveKey* keys, std::size_t keyCount, double x);
inline double EvaluateSpeedCurve(const std::vector<SpeedCurveKey>& keys, double x) {
  return EvaluateSpeedCurve(keys.data(), keys.size(), x);
}

// EvaluateSpeedCurve for inputs that mostly grow (drawing, sampling a
// table): the value band is found once and the segment search goes on from
// the last one, so a sweep costs one pass over the keys. Same results as
// EvaluateSpeedCurve; the keys must outlive the sweep and stay unchanged.
class SpeedCurveSweep {
 public:
  SpeedCurveSweep(const SpeedCurveKey* keys, std::size_t keyCount);
  explicit SpeedCurveSweep(const std::vector<SpeedCurveKey>& keys) : SpeedCurveSweep(keys.data(), keys.size()) {}
  double Evaluate(double x);

 private:
  const SpeedCurveKey* m_keys;
  std::size_t m_count;
  double m_lo = 0.0, m_hi = 0.0;
  std::size_t m_segment = 1;
};

// Stable sort on t with strict less-than: keys of equal t keep their order.
void SortSpeedCurveKeys(std::vector<SpeedCurveKey>& keys);

// The two-key identity curve (0,0)-(1,1) with aligned handles.
std::vector<SpeedCurveKey> DefaultSpeedCurve();
