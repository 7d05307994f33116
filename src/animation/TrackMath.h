#pragma once
// Small matrix helpers shared by the track evaluation files.
#include <cmath>

#include "on_point.h"
#include "on_quaternion.h"
#include "on_xform.h"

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

inline double Dot4(const ON_Quaternion& p, const ON_Quaternion& q) { return p.a * q.a + p.b * q.b + p.c * q.c + p.d * q.d; }

// ON_Quaternion::Slerp (along the arc as given, no hemisphere flip) with a
// fast path for inputs that are already unit; other inputs take the library's.
inline ON_Quaternion ArcSlerp(const ON_Quaternion& q0, const ON_Quaternion& q1, double t) {
  const double n0 = Dot4(q0, q0), n1 = Dot4(q1, q1);
  if (t == 0.0 || t == 1.0 || !(std::fabs(n0 - 1.0) <= 1e-14) || !(std::fabs(n1 - 1.0) <= 1e-14)) return ON_Quaternion::Slerp(q0, q1, t);
  const double cosine = Dot4(q0, q1);
  ON_Quaternion p = q1 - q0 * cosine;
  const double sine = std::sqrt(Dot4(p, p));
  if (sine <= 1.0e-8) return ON_Quaternion::Slerp(q0, q1, t);
  const double theta = std::atan2(sine, cosine);
  p = p * (1.0 / sine);
  return q0 * std::cos(t * theta) + p * std::sin(t * theta);
}

}  // namespace trackmath
