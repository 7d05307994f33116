#pragma once
// Small matrix helpers shared by the track evaluation files.
#include <cmath>

#include "on_point.h"
#include "on_quaternion.h"
#include "on_xform.h"
#include "animation/TrackArc.h"
#include "common/TransformMath.h"

namespace trackmath {

// The rotation matrix of a unit quaternion (identity elsewhere).
inline ON_Xform RotationMatrix(const ON_Quaternion& q) {
  const double w = q.a, x = q.b, y = q.c, z = q.d;
  ON_Xform m = ON_Xform::IdentityTransformation;
  m.m_xform[0][0] = 1 - 2 * (y * y + z * z);
  m.m_xform[0][1] = 2 * (x * y - w * z);
  m.m_xform[0][2] = 2 * (x * z + w * y);
  m.m_xform[1][0] = 2 * (x * y + w * z);
  m.m_xform[1][1] = 1 - 2 * (x * x + z * z);
  m.m_xform[1][2] = 2 * (y * z - w * x);
  m.m_xform[2][0] = 2 * (x * z - w * y);
  m.m_xform[2][1] = 2 * (y * z + w * x);
  m.m_xform[2][2] = 1 - 2 * (x * x + y * y);
  return m;
}

// P * M * P^-1 for a linear M and the translation P by p: the linear part
// stays, the translation column becomes p - M*p.
inline ON_Xform AboutPivot(const ON_Xform& linear, const ON_3dPoint& p) {
  ON_Xform m = linear;
  for (int r = 0; r < 3; ++r) {
    const double mp = linear.m_xform[r][0] * p.x + linear.m_xform[r][1] * p.y + linear.m_xform[r][2] * p.z;
    m.m_xform[r][3] = p[r] - mp;
  }
  return m;
}

inline double Dot4(const ON_Quaternion& p, const ON_Quaternion& q) {
  return p.a * q.a + p.b * q.b + p.c * q.c + p.d * q.d;
}

// ON_Quaternion::Slerp (along the arc as given, no hemisphere flip) with a
// fast path for inputs that are already unit; other inputs take the library's.
inline ON_Quaternion ArcSlerp(const ON_Quaternion& q0, const ON_Quaternion& q1, double t) {
  const double n0 = Dot4(q0, q0), n1 = Dot4(q1, q1);
  if (t == 0.0 || t == 1.0 || !(std::fabs(n0 - 1.0) <= 1e-14) || !(std::fabs(n1 - 1.0) <= 1e-14))
    return ON_Quaternion::Slerp(q0, q1, t);
  const double cosine = Dot4(q0, q1);
  ON_Quaternion p = q1 - q0 * cosine;
  const double sine = std::sqrt(Dot4(p, p));
  if (sine <= 1.0e-8) return ON_Quaternion::Slerp(q0, q1, t);
  const double theta = std::atan2(sine, cosine);
  p = p * (1.0 / sine);
  return q0 * std::cos(t * theta) + p * std::sin(t * theta);
}

// The Hamilton product p*q (ON_Quaternion's, written where the compiler can inline it).
inline ON_Quaternion Multiply(const ON_Quaternion& p, const ON_Quaternion& q) {
  return ON_Quaternion(p.a * q.a - p.b * q.b - p.c * q.c - p.d * q.d, p.a * q.b + p.b * q.a + p.c * q.d - p.d * q.c,
                       p.a * q.c - p.b * q.d + p.c * q.a + p.d * q.b, p.a * q.d + p.b * q.c - p.c * q.b + p.d * q.a);
}

// UnitOrIdentity with its common case inline; extreme magnitudes take the careful one.
inline ON_Quaternion Unit(const ON_Quaternion& q) {
  const double n2 = q.a * q.a + q.b * q.b + q.c * q.c + q.d * q.d;
  if (n2 > 1e-200 && n2 < 1e200) {
    const double inverse = 1.0 / std::sqrt(n2);
    return ON_Quaternion(q.a * inverse, q.b * inverse, q.c * inverse, q.d * inverse);
  }
  return UnitOrIdentity(q);
}

// Unit(q), taking one Newton step of 1/sqrt where q is within 1e-8 of unit
// length (its error there is below 1e-16) and Unit elsewhere.
inline ON_Quaternion Renormalize(const ON_Quaternion& q) {
  const double n2 = q.a * q.a + q.b * q.b + q.c * q.c + q.d * q.d;
  if (!(std::fabs(n2 - 1.0) <= 1e-8)) return Unit(q);
  const double k = 1.5 - 0.5 * n2;
  return ON_Quaternion(q.a * k, q.b * k, q.c * k, q.d * k);
}

// ON_IsValid(x): finite and not one of the two unset markers.
inline bool IsValidCoordinate(double x) {
  return std::isfinite(x) && x != ON_UNSET_VALUE && x != ON_UNSET_POSITIVE_VALUE;
}
inline bool IsValidPoint(const ON_3dPoint& p) {
  return IsValidCoordinate(p.x) && IsValidCoordinate(p.y) && IsValidCoordinate(p.z);
}

// sqrt(squared) > limit, deciding from the square away from the limit and
// taking the root only where rounding could decide (squared = x^2 + ... of
// ordinary magnitude, so its root is the careful length too).
inline bool RootExceeds(double squared, double limit) {
  const double limit2 = limit * limit;
  if (squared > limit2 * (1.0 + 1e-9)) return true;
  if (!(squared >= limit2 * (1.0 - 1e-9))) return false;
  return std::sqrt(squared) > limit;
}

// The arc from q0 to q1 that ArcSlerp walks, solved once.
inline Arc SolveArc(const ON_Quaternion& q0, const ON_Quaternion& q1) {
  Arc arc;
  const double n0 = Dot4(q0, q0), n1 = Dot4(q1, q1);
  if (!(std::fabs(n0 - 1.0) <= 1e-14) || !(std::fabs(n1 - 1.0) <= 1e-14)) return arc;
  const double cosine = Dot4(q0, q1);
  const ON_Quaternion p = q1 - q0 * cosine;
  const double sine = std::sqrt(Dot4(p, p));
  if (sine <= 1.0e-8) return arc;
  arc.theta = std::atan2(sine, cosine);
  arc.ortho = p * (1.0 / sine);
  arc.usable = true;
  return arc;
}

// Largest difference from std::sin / std::cos that ArcSineCosine allows itself
// (its own test holds it to this).
inline constexpr double kArcSineCosineError = 1e-15;

// sin and cos of an angle in [0, pi], the only angles a slerp arc walks.
// With y = angle - pi/2 in [-pi/2, pi/2], sin(angle) = cos(y) and
// cos(angle) = -sin(y); both Taylor series in y^2 are cut where the next term
// is below 3e-16 on that interval and are summed pairwise (Estrin), so the
// result is within kArcSineCosineError of the library's while the chain of
// dependent operations stays short. Other angles take the library.
inline void ArcSineCosine(double angle, double& sine, double& cosine) {
  if (!(angle >= 0.0 && angle <= 3.141592653589793)) {
    sine = std::sin(angle);
    cosine = std::cos(angle);
    return;
  }
  const double y = (angle - 1.5707963267948966) - 6.123233995736766e-17;
  const double z = y * y, z2 = z * z, z4 = z2 * z2, z8 = z4 * z4;
  // sin(y) / y: (-1)^n / (2n + 1)!, n = 0..9.
  const double s01 = 1.0 - 0.16666666666666666 * z, s23 = 0.008333333333333333 - 0.0001984126984126984 * z;
  const double s45 = 2.7557319223985893e-06 - 2.505210838544172e-08 * z,
               s67 = 1.6059043836821613e-10 - 7.647163731819816e-13 * z;
  const double s89 = 2.8114572543455206e-15 - 8.22063524662433e-18 * z;
  const double sinY = y * ((s01 + s23 * z2) + (s45 + s67 * z2) * z4 + s89 * z8);
  // cos(y): (-1)^n / (2n)!, n = 0..10.
  const double c01 = 1.0 - 0.5 * z, c23 = 0.041666666666666664 - 0.001388888888888889 * z;
  const double c45 = 2.48015873015873e-05 - 2.755731922398589e-07 * z,
               c67 = 2.08767569878681e-09 - 1.1470745597729725e-11 * z;
  const double c89 = 4.779477332387385e-14 - 1.5619206968586225e-16 * z, c10 = 4.110317623312165e-19;
  const double cosY = (c01 + c23 * z2) + (c45 + c67 * z2) * z4 + (c89 + c10 * z2) * z8;
  sine = cosY;
  cosine = -sinY;
}

// The widest arc SmallArcSineCosine serves.
inline constexpr double kSmallArc = 0.5;

// sin and cos of an angle with |angle| <= kSmallArc (a little beyond is
// harmless), within kArcSineCosineError of the library's: the Taylor series
// about 0, cut where the next term is below 3e-17 on that interval (sin to
// x^13, cos to x^14) and summed pairwise. Slerps between close rotations
// (frame-by-frame keys, pool samples) walk such arcs, and the shorter series
// saves a level of the dependent chain and a third of the work of
// ArcSineCosine.
[[gnu::always_inline]] inline void SmallArcSineCosine(double angle, double& sine, double& cosine) {
  const double z = angle * angle, z2 = z * z, z4 = z2 * z2;
  // sin(x) / x: (-1)^n / (2n + 1)!, n = 0..6.
  const double s01 = 1.0 - 0.16666666666666666 * z, s23 = 0.008333333333333333 - 0.0001984126984126984 * z;
  const double s45 = 2.7557319223985893e-06 - 2.505210838544172e-08 * z, s6 = 1.6059043836821613e-10;
  sine = angle * ((s01 + s23 * z2) + (s45 + s6 * z2) * z4);
  // cos(x): (-1)^n / (2n)!, n = 0..7.
  const double c01 = 1.0 - 0.5 * z, c23 = 0.041666666666666664 - 0.001388888888888889 * z;
  const double c45 = 2.48015873015873e-05 - 2.755731922398589e-07 * z,
               c67 = 2.08767569878681e-09 - 1.1470745597729725e-11 * z;
  cosine = (c01 + c23 * z2) + (c45 + c67 * z2) * z4;
}

// The widest arc TinyArcSineCosine serves.
inline constexpr double kTinyArc = 0.0625;

// SmallArcSineCosine for |angle| <= kTinyArc (a little beyond is harmless):
// sin to x^7 and cos to x^8, the next terms below 5e-17. Pool samples a
// frame apart and frame-by-frame keys mostly turn by less than this.
[[gnu::always_inline]] inline void TinyArcSineCosine(double angle, double& sine, double& cosine) {
  const double z = angle * angle, z2 = z * z;
  sine = angle * ((1.0 - 0.16666666666666666 * z) + (0.008333333333333333 - 0.0001984126984126984 * z) * z2);
  cosine = (1.0 - 0.5 * z) + ((0.041666666666666664 - 0.001388888888888889 * z) + 2.48015873015873e-05 * z2) * z2;
}

// sin and cos of u * theta for a parameter u in [0, 1] along an arc of
// angle theta in [0, pi]: the shortest series that covers the whole arc (a
// choice fixed per arc, so the branch follows the data it reads), else
// ArcSineCosine. Always inlined, with the two short series: it sits in the
// interior-key hot path, where a call costs a spill of the pose being built.
[[gnu::always_inline]] inline void ArcStepSineCosine(double u, double theta, double& sine, double& cosine) {
  if (theta <= kTinyArc)
    TinyArcSineCosine(u * theta, sine, cosine);
  else if (theta <= kSmallArc)
    SmallArcSineCosine(u * theta, sine, cosine);
  else
    ArcSineCosine(u * theta, sine, cosine);
}

// ArcSlerp(q0, q1, u) through a solved arc (the same within kArcSineCosineError).
inline ON_Quaternion ArcSlerp(const ON_Quaternion& q0, const ON_Quaternion& q1, const Arc& arc, double u) {
  if (!arc.usable || u == 0.0 || u == 1.0) return ArcSlerp(q0, q1, u);
  double sine, cosine;
  ArcStepSineCosine(u, arc.theta, sine, cosine);
  return q0 * cosine + arc.ortho * sine;
}

}  // namespace trackmath
