// The one speed-curve evaluator: the page, the previews and the track's remap
// table all draw their curve through it, so they show one shape.
#include "common/SpeedCurveKey.h"

#include <algorithm>
#include <cmath>

namespace {

// A segment narrower than this returns its left key's value (a jump).
constexpr double kDegenerateSegment = 1e-9;
constexpr double kSolveTolerance = 1e-6;
constexpr int kNewtonSteps = 8;
constexpr int kBisectionSteps = 24;

double HandleWeight(double w) {
  if (!std::isfinite(w)) return 1.0 / 3.0;
  return std::clamp(w, 0.0, 1.0);
}

// The value on the segment a..b at x (a.t < x <= b.t), clamped to the band lo..hi when it is finite.
double EvaluateSegment(const SpeedCurveKey& a, const SpeedCurveKey& b, double x, double lo, double hi) {
  const double t0 = a.t, t1 = b.t, y0 = a.value, y3 = b.value;
  const double dt = t1 - t0;
  if (!std::isfinite(dt) || dt <= kDegenerateSegment) return y0;

  double w1 = HandleWeight(a.outWeight), w2 = HandleWeight(b.inWeight);
  if (w1 + w2 > 0.999) {
    const double scale = 0.999 / (w1 + w2);
    w1 *= scale;
    w2 *= scale;
  }
  double x1 = t0 + w1 * dt, x2 = t1 - w2 * dt;
  if (x1 > x2) x1 = x2 = (t0 + t1) / 2.0;
  const double chord = (y3 - y0) / dt;
  const double s1 = std::isfinite(a.outSlope) ? a.outSlope : chord;
  const double s2 = std::isfinite(b.inSlope) ? b.inSlope : chord;
  const double y1 = y0 + s1 * (x1 - t0);
  const double y2 = y3 - s2 * (t1 - x2);

  double u = std::clamp((x - t0) / (t1 - t0), 0.0, 1.0);
  // The time polynomial in power form for the Newton steps: the solve runs
  // on latency, and Horner's chain is the shortest (same curve, within the
  // solve's tolerance).
  const double c1 = 3.0 * (x1 - t0), c2 = 3.0 * (x2 - 2.0 * x1 + t0), c3 = t1 - t0 + 3.0 * (x1 - x2);
  bool solved = false;
  for (int step = 0; step < kNewtonSteps; ++step) {
    const double X = t0 + u * (c1 + u * (c2 + u * c3));
    if (std::fabs(X - x) <= kSolveTolerance) {
      solved = true;
      break;
    }
    const double D = c1 + u * (2.0 * c2 + 3.0 * c3 * u);
    if (!std::isfinite(D) || std::fabs(D) < 1e-12) break;
    const double next = u - (X - x) / D;
    if (!std::isfinite(next) || next < -0.25 || next > 1.25) break;
    u = std::clamp(next, 0.0, 1.0);
  }
  if (!solved) {
    double left = 0.0, right = 1.0;
    for (int step = 0; step < kBisectionSteps; ++step) {
      const double mid = (left + right) / 2.0;
      if (x > CubicBezier(t0, x1, x2, t1, mid))
        left = mid;
      else
        right = mid;
    }
    u = (left + right) / 2.0;
  }

  double y = CubicBezier(y0, y1, y2, y3, u);
  if (!std::isfinite(y)) y = y0 + (x - t0) * chord;
  if (std::isfinite(lo) && std::isfinite(hi) && hi >= lo) y = std::clamp(y, lo, hi);
  return y;
}

// The band of the finite key values, starting from the first key's value:
// left open (not finite) when that value is not finite.
void ValueBand(const SpeedCurveKey* keys, std::size_t n, double& lo, double& hi) {
  lo = hi = keys[0].value;
  for (std::size_t i = 0; i < n; ++i) {
    const double v = keys[i].value;
    if (std::isfinite(v)) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  }
}

}  // namespace

double EvaluateSpeedCurve(const SpeedCurveKey* keys, std::size_t keyCount, double x) {
  const std::size_t n = keyCount;
  if (n < 2) return x;
  if (x <= keys[0].t) return keys[0].value;
  if (x >= keys[n - 1].t) return keys[n - 1].value;
  if (n == 2) {
    // The common two-key curve: the band of two values and the one segment,
    // without the scan (the same comparisons, so the same result, NaN too).
    if (!(x <= keys[1].t)) return keys[1].value;
    double lo = keys[0].value, hi = keys[0].value;
    if (const double v = keys[1].value; std::isfinite(v)) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    return EvaluateSegment(keys[0], keys[1], x, lo, hi);
  }
  // One pass finds the value band and the segment.
  double lo = keys[0].value, hi = keys[0].value;
  std::size_t segment = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double v = keys[i].value;
    if (std::isfinite(v)) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    if (segment == 0 && i > 0 && x <= keys[i].t) segment = i;
  }
  if (segment == 0) return keys[n - 1].value;
  return EvaluateSegment(keys[segment - 1], keys[segment], x, lo, hi);
}

SpeedCurveSweep::SpeedCurveSweep(const SpeedCurveKey* keys, std::size_t keyCount) : m_keys(keys), m_count(keyCount) {
  if (m_count >= 2) ValueBand(m_keys, m_count, m_lo, m_hi);
}

double SpeedCurveSweep::Evaluate(double x) {
  const std::size_t n = m_count;
  if (n < 2) return x;
  if (x <= m_keys[0].t) return m_keys[0].value;
  if (x >= m_keys[n - 1].t) return m_keys[n - 1].value;
  // The first key at or after x, searched from where the last call stopped
  // (from the start again when x went back).
  if (m_segment < 1 || m_segment >= n || !(x > m_keys[m_segment - 1].t)) m_segment = 1;
  while (m_segment < n && !(x <= m_keys[m_segment].t)) ++m_segment;
  if (m_segment >= n) return m_keys[n - 1].value;
  return EvaluateSegment(m_keys[m_segment - 1], m_keys[m_segment], x, m_lo, m_hi);
}

void SortSpeedCurveKeys(std::vector<SpeedCurveKey>& keys) {
  std::stable_sort(keys.begin(), keys.end(), [](const SpeedCurveKey& a, const SpeedCurveKey& b) { return a.t < b.t; });
}

std::vector<SpeedCurveKey> DefaultSpeedCurve() {
  SpeedCurveKey first, last;
  last.t = 1.0;
  last.value = 1.0;
  return {first, last};
}
