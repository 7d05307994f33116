/*
 * Turns a push on a curve's control points into a damped spring motion stored as linear keyframes.
 * The helpers check the curve, pick the control point nearest a position, cap the push and spread
 * it into one starting offset per control point. BakeElasticCurve takes such offsets as its
 * working state, writes a key from them, advances them with StepElasticSprings and repeats.
 * Offsets and velocities are parallel lists indexed by control point, and they carry the motion
 * from one key to the next.
 */
#include "simulation/ElasticCurve.h"

#include <algorithm>
#include <cmath>

#include "animation/AnimationKeyframe.h"
#include "animation/AnimationTrack.h"
#include "animation/TrackOwner.h"
#include "opennurbs.h"

ElasticCurveCheck CheckElasticCurve(const ON_NurbsCurve& curve) {
  if (!curve.IsValid()) return ElasticCurveCheck::NotValid;
  if (curve.CVCount() < 2) return ElasticCurveCheck::TooFewControlPoints;
  const double diagonal = curve.BoundingBox().Diagonal().Length();
  if (!std::isfinite(diagonal) || diagonal <= ON_ZERO_TOLERANCE) return ElasticCurveCheck::NotValid;
  return ElasticCurveCheck::Usable;
}

long long ElasticFrameCount(double fps) {
  if (!std::isfinite(fps) || fps <= 0.0) return 0;
  const double frames = kElasticDurationSeconds * fps;
  // Past what a long long holds the caps refuse the bake anyway.
  if (!(frames < 9.0e18)) return static_cast<long long>(9.0e18);
  // A positive rate gives at least one frame, even when the product rounds to 0, so 0 is left to
  // mean an unusable rate.
  return std::max(1LL, std::llround(frames));
}

// Compares squared distances, which give the same order without a square root. A tie keeps the
// lower index, and 0 is also the result when no control point can be measured.
int FindNearestControlPoint(const ON_NurbsCurve& curve, const ON_3dPoint& p) {
  int best = 0;
  double bestDistance = 0.0;
  bool found = false;
  for (int i = 0; i < curve.CVCount(); ++i) {
    ON_3dPoint cv;
    if (!curve.GetCV(i, cv) || !cv.IsValid()) continue;
    const double d = (cv - p).LengthSquared();
    if (!std::isfinite(d)) continue;
    if (!found || d < bestDistance) {
      best = i;
      bestDistance = d;
      found = true;
    }
  }
  return best;
}

ON_3dVector LimitElasticPush(const ON_3dVector& push, const ON_BoundingBox& box) {
  if (!box.IsValid()) return push;
  const double diagonal = box.Diagonal().Length();
  if (!std::isfinite(diagonal) || diagonal <= ON_ZERO_TOLERANCE) return push;
  const double limit = kElasticPushLimitShare * diagonal;
  const double length = push.Length();
  return length > limit ? push * (limit / length) : push;
}

std::vector<ON_3dVector> InitialElasticDisplacement(int controlPointCount, int centre, const ON_3dVector& push) {
  std::vector<ON_3dVector> displacement;
  if (controlPointCount <= 0) return displacement;
  displacement.reserve(static_cast<size_t>(controlPointCount));
  // The width grows with the point count but stays at least 1, which holds for 6 points or fewer.
  // With 20 points sigma is 3, so a point 3 places from the centre gets exp(-0.5), about 0.61 of
  // the push.
  const double sigma = std::max(1.0, 0.15 * controlPointCount);
  for (int i = 0; i < controlPointCount; ++i) {
    const double s = (i - centre) / sigma;
    displacement.push_back(push * std::exp(-0.5 * s * s));
  }
  return displacement;
}

void StepElasticSprings(std::vector<ON_3dVector>& x, std::vector<ON_3dVector>& v, double stiffness, double coupling,
                        double damping, double step, bool pinEnds) {
  const size_t n = x.size();
  if (n == 0 || v.size() != n) return;
  const auto held = [&](size_t i) { return pinEnds && (i == 0 || i + 1 == n); };
  // Every acceleration comes from the state before the step.
  std::vector<ON_3dVector> a(n, ON_3dVector::ZeroVector);
  for (size_t i = 0; i < n; ++i) {
    if (held(i)) continue;
    // A missing neighbour adds nothing, so a free end is pulled as if tied to a point at rest.
    ON_3dVector laplacian = -2.0 * x[i];
    if (i > 0) laplacian += x[i - 1];
    if (i + 1 < n) laplacian += x[i + 1];
    a[i] = -stiffness * x[i] + coupling * laplacian - damping * v[i];
  }
  for (size_t i = 0; i < n; ++i) {
    if (held(i)) {
      x[i] = ON_3dVector::ZeroVector;
      v[i] = ON_3dVector::ZeroVector;
      continue;
    }
    // Velocity is updated first and the offset then uses the new value (semi-implicit Euler);
    // swapping the two lines gives explicit Euler, which feeds energy into an oscillation.
    v[i] += a[i] * step;
    x[i] += v[i] * step;
  }
}

int BakeElasticCurve(AnimationTrack& track, double startTime, double fps, std::vector<ON_3dVector> displacement,
                     bool pinEnds) {
  const long long frameCount = ElasticFrameCount(fps);
  if (displacement.empty() || frameCount <= 0) return 0;
  if (!std::isfinite(startTime)) startTime = 0.0;
  const double gridRate = track.Owner() ? track.Owner()->FrameRateForTracks() : 0.0;
  const bool onGrid = std::isfinite(gridRate) && gridRate > 0.0;

  std::vector<ON_3dVector> velocity(displacement.size(), ON_3dVector::ZeroVector);
  std::vector<DeformationComponent> deltas(displacement.size());
  for (size_t i = 0; i < deltas.size(); ++i) {
    deltas[i].kind = DeformationComponentKind::CurveCV;
    deltas[i].indexI = static_cast<int>(i);
  }
  const double dt = 1.0 / fps;
  const double h = dt / kElasticSubsteps;
  int stored = 0;
  double lastFrame = 0.0;
  for (long long j = 0; j <= frameCount; ++j) {
    // Time comes from the index rather than a running sum, so rounding errors do not build up.
    const double t = startTime + static_cast<double>(j) * dt;
    for (size_t i = 0; i < deltas.size(); ++i) deltas[i].delta = displacement[i];
    AnimationKeyframe key(t, KeyframeType::Custom, ON_3dPoint::Origin);
    key.SetInterpolation(InterpolationType::Linear);
    key.SetComponentDeltas(deltas);
    track.AddKeyframe(std::move(key));
    // Below the bake rate several keys share one grid frame; the later replaces the earlier.
    const double frame = onGrid ? FrameIndexOf(t, gridRate) : static_cast<double>(j);
    // Counts changes of grid frame, not keys added: keys on frames 0, 0, 1, 1, 2 count as 3.
    if (j == 0 || frame != lastFrame) ++stored;
    lastFrame = frame;
    if (j == frameCount) break;
    for (int s = 0; s < kElasticSubsteps; ++s)
      StepElasticSprings(displacement, velocity, kElasticStiffness, kElasticCoupling, kElasticDamping, h, pinEnds);
  }
  return stored;
}
