/*
 * Moves a point body through one time step with the closed form of its parabola rather than small
 * increments. The step loops over impacts: it tries to finish the remaining time in free flight,
 * and if that would end below ground it moves to the contact time, reflects or stops the body, and
 * repeats with what is left.
 */
#include "simulation/GroundBounce.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Bounds the loop when bounces get ever shorter; past it the body is held at or above the ground
// and the rest of the step is dropped.
constexpr int kMaxImpactsPerStep = 12;
constexpr double kNoTimeLeft = 1e-12;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

void Drift(GroundBounceBody& body, double t) {
  body.position[0] += body.velocity[0] * t;
  body.position[1] += body.velocity[1] * t;
}

void ComeToRest(GroundBounceBody& body) {
  body.position[2] = body.groundZ;
  body.velocity[0] = body.velocity[1] = body.velocity[2] = 0.0;
}

}  // namespace

GroundBounceLimits GroundBounceLimitsFor(double unitsPerMeter) {
  GroundBounceLimits limits;
  limits.groundBand = std::max(1e-6, 0.0002 * unitsPerMeter);
  limits.restSpeed = std::max(1e-6, 0.002 * unitsPerMeter);
  limits.bounceSpeed = std::max(1e-6, 0.2 * unitsPerMeter);
  return limits;
}

// The smaller non-negative root wins. From 5 above the ground with vz = 0 and a = -10, D is 100
// and the roots are 1 and -1, so contact is at 1.
double TimeToGroundContact(double z, double vz, double a, double groundZ) {
  if (!std::isfinite(z) || !std::isfinite(vz) || !std::isfinite(a) || !std::isfinite(groundZ)) return kInfinity;
  const double h = z - groundZ;
  if (h <= 0.0) return 0.0;
  const double A = 0.5 * a, B = vz;
  if (std::fabs(A) <= 1e-18) {
    if (std::fabs(B) <= 1e-18) return kInfinity;
    const double t = -h / B;
    return t >= 0.0 && std::isfinite(t) ? t : kInfinity;
  }
  const double D = B * B - 4.0 * A * h;
  if (D < 0.0 || !std::isfinite(D)) return kInfinity;
  const double s = std::sqrt(std::max(0.0, D));
  const double q = 2.0 * A;
  if (std::fabs(q) <= 1e-24 || !std::isfinite(q)) return kInfinity;
  double best = kInfinity;
  for (const double t : {(-B - s) / q, (-B + s) / q})
    if (t >= 0.0 && std::isfinite(t)) best = std::min(best, t);
  return best;
}

void StepWithGroundBounce(GroundBounceBody& body, const GroundBounceLimits& limits, double dt) {
  if (!(dt > 0.0) || !std::isfinite(dt)) return;
  double& z = body.position[2];
  double& vz = body.velocity[2];
  const double a = body.verticalAcceleration;
  const double g = body.groundZ;
  if (!std::isfinite(g)) {
    Drift(body, dt);
    z += vz * dt + 0.5 * a * dt * dt;
    vz += a * dt;
    return;
  }
  double r = dt;
  for (int impacts = 0;; ++impacts) {
    if (impacts >= kMaxImpactsPerStep || r <= kNoTimeLeft) {
      if (z < g) z = g;
      if (z <= g + limits.groundBand && vz < 0.0) vz = 0.0;
      return;
    }
    if (z <= g + limits.groundBand && vz <= 0.0 && a <= 0.0 && std::fabs(vz) <= limits.restSpeed) {
      ComeToRest(body);
      return;
    }
    const double zEnd = z + vz * r + 0.5 * a * r * r;
    if (zEnd >= g) {
      Drift(body, r);
      z = zEnd;
      vz += a * r;
      return;
    }
    double t = TimeToGroundContact(z, vz, a, g);
    // If no usable root is found although the end lies below ground, the impact is placed at the
    // end of the step.
    if (!std::isfinite(t)) t = r;
    t = std::clamp(t, 0.0, r);
    Drift(body, t);
    z = g;
    vz += a * t;
    r -= t;
    // With a bounce speed of 0.2 and restitution 0.5, an impact at -4 leaves at 2, while one at
    // -0.1 gets e = 0 and rests.
    const double e = std::fabs(vz) > limits.bounceSpeed ? body.restitution : 0.0;
    if (vz < 0.0)
      vz = -e * vz;
    else if (e == 0.0)
      vz = 0.0;
    if (e == 0.0 || std::fabs(vz) <= limits.restSpeed) {
      ComeToRest(body);
      return;
    }
  }
}
