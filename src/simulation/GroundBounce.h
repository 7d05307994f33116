#pragma once
// The one motion step of the gravity bakes: a body moves as a point under a
// constant vertical acceleration, meets a horizontal ground plane of its own
// inside the step, bounces with its restitution or comes to rest, and goes on
// with the time that is left. Lengths in model units, times in seconds.

// The state one step advances.
struct GroundBounceBody {
  double position[3] = {0, 0, 0};   // centre; [2] is the height
  double velocity[3] = {0, 0, 0};   // model units per second
  double verticalAcceleration = 0;  // along +Z; the bakes make it <= 0
  double groundZ = 0;               // centre height when resting; not finite: no ground
  double restitution = 0;           // bounce coefficient in [0, 0.9]
};

// Thresholds of one bake, shared by its bodies (model units, per second).
struct GroundBounceLimits {
  double groundBand = 1e-6;   // this close above the ground counts as touching
  double restSpeed = 1e-6;    // at or below this vertical speed a touching body rests
  double bounceSpeed = 1e-6;  // a slower impact does not bounce
};

// The limits for a model whose metre is `unitsPerMeter` units: 0.2 mm, 2 mm/s and 0.2 m/s.
GroundBounceLimits GroundBounceLimitsFor(double unitsPerMeter);

// Advances the body by dt seconds; a dt that is not finite or not above 0 changes nothing.
void StepWithGroundBounce(GroundBounceBody& body, const GroundBounceLimits& limits, double dt);

// The earliest t >= 0 with z + vz t + a t^2 / 2 == groundZ: 0 when z is at or
// below it, +infinity when it is never reached or an argument is not finite.
double TimeToGroundContact(double z, double vz, double a, double groundZ);
