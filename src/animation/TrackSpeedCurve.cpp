// Speed-curve time remapping: the clip time passes through the shared speed
// curve (EvaluateSpeedCurve), either as the remapped time itself (mode 0) or
// as a speed whose integral redistributes the span (mode 1). The curve is
// sampled once into a table; later lookups interpolate in the table.
#include <algorithm>
#include <cmath>

#include "animation/AnimationTrack.h"
#include "animation/TrackContext.h"
#include "animation/TrackOwner.h"

namespace {

// At least 256 samples keep short spans smooth and the divisor n - 1 above zero; the upper bound
// limits the table for long ones.
constexpr int kMinRemapSamples = 256;
constexpr int kMaxRemapSamples = 4096;

}  // namespace

// Repairs weights and modes, sorts by time and merges keys closer than the tolerance. Fewer than
// two keys are left as they are, since RemapTime ignores such a curve.
void AnimationTrack::NormalizeSpeedCurveKeys(std::vector<SpeedCurveKey>& keys) {
  if (keys.size() < 2) return;
  for (SpeedCurveKey& k : keys) {
    if (!std::isfinite(k.inWeight) || k.inWeight < 0.0 || k.inWeight > 1.0) k.inWeight = 1.0 / 3.0;
    if (!std::isfinite(k.outWeight) || k.outWeight < 0.0 || k.outWeight > 1.0) k.outWeight = 1.0 / 3.0;
    if (k.mode != 0 && k.mode != 1 && k.mode != 2) k.mode = 0;
  }
  // Keys without a finite time go last and compare equal among themselves, which keeps the
  // ordering strict even with NaN.
  std::stable_sort(keys.begin(), keys.end(), [](const SpeedCurveKey& a, const SpeedCurveKey& b) {
    const bool fa = std::isfinite(a.t), fb = std::isfinite(b.t);
    if (fa != fb) return fa;
    return fa && a.t < b.t;
  });
  std::vector<SpeedCurveKey> merged;
  merged.reserve(keys.size());
  const double tol = TimeTolerance(false);
  for (const SpeedCurveKey& k : keys) {
    // The later key replaces the kept one and becomes the next reference, so a chain of keys each
    // within the tolerance of the one before collapses into its last.
    if (!merged.empty() && std::fabs(k.t - merged.back().t) <= tol)
      merged.back() = k;
    else
      merged.push_back(k);
  }
  keys = std::move(merged);
}

void AnimationTrack::SetSpeedCurveKeys(const std::vector<SpeedCurveKey>& keys) {
  speedCurveKeys = keys;
  NormalizeSpeedCurveKeys(speedCurveKeys);
  // RemapTime notices moved end times by itself, but not changed values between them, so each edit
  // must clear this flag.
  remapValid = false;
}

void AnimationTrack::SetSpeedCurveEnabled(bool) {
  speedCurveEnabled = true;
  remapValid = false;
}

void AnimationTrack::SetSpeedCurveMode(int mode) {
  // RemapTime treats every value other than 1 like mode 0.
  speedCurveMode = mode;
  remapValid = false;
}

void AnimationTrack::InvalidateSpeedCurve() {
  MarkDirty();
  remapValid = false;
  // A changed remap can shift any time of the track, so the owner's whole range is passed on.
  if (owner) InvalidateEditRange(owner->StartTimeForTracks(), owner->EndTimeForTracks());
}

// Returns x unchanged unless the track is keyframe driven and has two keys or more with finite,
// increasing ends. Although const, a call may rebuild the table.
double AnimationTrack::RemapTime(const TrackContext& context, double x) const {
  if (!IsKeyframeDriven() || speedCurveKeys.size() < 2 || !std::isfinite(x)) return x;
  const double t0 = speedCurveKeys.front().t, t1 = speedCurveKeys.back().t;
  if (!std::isfinite(t0) || !std::isfinite(t1) || !(t1 > t0)) return x;

  if (!(remapValid && !remapTable.empty() && remapStart == t0 && remapEnd == t1 && remapStep > 0.0)) {
    remapValid = false;
    remapTable.clear();
    double rate = 24.0;
    if (std::isfinite(context.frameRate) && context.frameRate > 0.1) rate = context.frameRate;
    // Bounded before any conversion: a huge span cannot overflow the count.
    const double planned = std::ceil((t1 - t0) * rate * 4.0) + 1.0;
    // Four samples per frame plus one: at 24 fps, 10 s give 961 samples, 2 s give 193, raised to
    // 256, and 60 s give 5761, cut to 4096.
    const int n = (!std::isfinite(planned) || planned > kMaxRemapSamples) ? kMaxRemapSamples
                                                                          : std::max(kMinRemapSamples, (int)planned);
    const double step = (t1 - t0) / (n - 1);
    remapStart = t0;
    remapEnd = t1;
    remapStep = step;
    remapTable.resize((size_t)n);
    SpeedCurveSweep curve(speedCurveKeys);
    if (speedCurveMode == 1) {
      const double span = t1 - t0;
      std::vector<double> speed((size_t)n);
      for (int i = 0; i < n; ++i) {
        const double v = curve.Evaluate(t0 + step * i);
        // A curve value of t0 means speed 0 and t1 means speed 1. The clamp below keeps speeds
        // from going negative, so the integral never runs backwards.
        double sp = (std::isfinite(v) && span > 1e-12) ? (v - t0) / span : 1.0;
        if (!std::isfinite(sp)) sp = 1.0;
        speed[(size_t)i] = std::clamp(sp, 0.0, 20.0);
      }
      remapTable[0] = t0;
      for (int j = 1; j < n; ++j) {
        // Trapezoid rule: the mean of two neighbouring speeds times the step.
        double a = 0.5 * (speed[(size_t)j - 1] + speed[(size_t)j]) * step;
        if (!std::isfinite(a)) a = 0.0;
        remapTable[(size_t)j] = remapTable[(size_t)j - 1] + a;
      }
      const double total = remapTable[(size_t)n - 1] - t0;
      if (std::isfinite(total) && total > 1e-9) {
        // Scales the integral so that the table ends at t1. Only relative speed matters: a
        // constant 0.5 over 10 s sums to 5, is doubled, and leaves time unchanged.
        for (double& v : remapTable) v = t0 + (v - t0) * span / total;
      } else {
        // Speed 0 throughout leaves nothing to scale, so time passes through unchanged.
        for (int k = 0; k < n; ++k) remapTable[(size_t)k] = t0 + step * k;
      }
    } else {
      // The curve values are the remapped times themselves, so they may run backwards or leave the
      // span.
      for (int m = 0; m < n; ++m) remapTable[(size_t)m] = curve.Evaluate(t0 + step * m);
    }
    remapValid = true;
  }

  const size_t n = remapTable.size();
  // Outside the curve the end values are held; x is not passed through.
  if (x <= t0) return remapTable.front();
  if (x >= t1) return remapTable.back();
  const double u = (x - remapStart) / remapStep;
  const double fi = std::floor(u);
  // With t0 = 0 and 96 samples per second, x = 5.005 gives u = 480.48, so entries 480 and 481 are
  // blended at 0.48. The clamps keep rounding near t1 from reading past the table.
  const size_t i = (size_t)std::clamp(fi, 0.0, (double)(n - 1));
  const size_t j = std::min(i + 1, n - 1);
  const double f = std::clamp(u - fi, 0.0, 1.0);
  return remapTable[i] + (remapTable[j] - remapTable[i]) * f;
}
