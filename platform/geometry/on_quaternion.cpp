#include "on_quaternion.h"

#include <cmath>
#include <limits>

#include "on_plane.h"
#include "on_xform.h"

constinit const ON_Quaternion ON_Quaternion::Zero(0.0, 0.0, 0.0, 0.0);
constinit const ON_Quaternion ON_Quaternion::Identity(1.0, 0.0, 0.0, 0.0);
constinit const ON_Quaternion ON_Quaternion::I(0.0, 1.0, 0.0, 0.0);
constinit const ON_Quaternion ON_Quaternion::J(0.0, 0.0, 1.0, 0.0);
constinit const ON_Quaternion ON_Quaternion::K(0.0, 0.0, 0.0, 1.0);

namespace {

// Below this sine of the angle between two unit quaternions, Slerp's arc plane
// is not well defined by their difference.
constexpr double kSlerpParallelSine = 1.0e-8;

}  // namespace

bool ON_Quaternion::IsValid() const { return ON_IsValid(a) && ON_IsValid(b) && ON_IsValid(c) && ON_IsValid(d); }

double ON_Quaternion::Length() const {
  const double m = std::fmax(std::fmax(std::fabs(a), std::fabs(b)), std::fmax(std::fabs(c), std::fabs(d)));
  // In this range the plain sum neither overflows nor underflows. A NaN
  // component (which fmax passed over) makes it NaN, and the one test of
  // the result sends it on to the checks below, so a length of finite
  // components pays for no check of each.
  if (m > 1.0e-150 && m < 1.0e150) {
    const double length = std::sqrt(LengthSquared());
    if (!std::isnan(length)) return length;
  }
  // fmax passes over a NaN; a NaN component makes the length NaN.
  if (std::isnan(a) || std::isnan(b) || std::isnan(c) || std::isnan(d)) return std::numeric_limits<double>::quiet_NaN();
  if (!(m > 0.0) || !std::isfinite(m)) return m;
  const ON_Quaternion s = *this * (1.0 / m);
  return m * std::sqrt(s.LengthSquared());
}

bool ON_Quaternion::Unitize() {
  const double length = Length();
  if (!(length > 0.0) || !std::isfinite(length)) return false;
  a /= length;
  b /= length;
  c /= length;
  d /= length;
  return true;
}

ON_Quaternion ON_Quaternion::Inverse() const {
  const double n = LengthSquared();
  if (!(n > 0.0) || !std::isfinite(n)) return Zero;
  return Conjugate() * (1.0 / n);
}

bool ON_Quaternion::IsUnitQuaternion() const { return std::fabs(Length() - 1.0) <= ON_SQRT_EPSILON; }

// ---- rotations ----

void ON_Quaternion::SetRotation(double angle_radians, const ON_3dVector& axis) {
  ON_3dVector u = axis;
  if (!u.Unitize() || !ON_IsValid(angle_radians)) {
    *this = Identity;
    return;
  }
  const double s = std::sin(0.5 * angle_radians);
  Set(std::cos(0.5 * angle_radians), s * u.x, s * u.y, s * u.z);
}

ON_Quaternion ON_Quaternion::Rotation(double angle_radians, const ON_3dVector& axis) {
  ON_Quaternion q;
  q.SetRotation(angle_radians, axis);
  return q;
}

// Shepperd: take the square root of the largest of 1 + trace and the 1 + 2 R_ii - trace
// terms, so no division by a small number.
bool ON_Quaternion::SetRotation(const ON_Plane& plane0, const ON_Plane& plane1) {
  if (!plane0.IsValid() || !plane1.IsValid()) return false;
  const ON_3dVector f0[3] = {plane0.xaxis, plane0.yaxis, plane0.zaxis};
  const ON_3dVector f1[3] = {plane1.xaxis, plane1.yaxis, plane1.zaxis};
  double R[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) R[i][j] = f1[0][i] * f0[0][j] + f1[1][i] * f0[1][j] + f1[2][i] * f0[2][j];
  const double trace = R[0][0] + R[1][1] + R[2][2];
  ON_Quaternion q;
  if (trace >= R[0][0] && trace >= R[1][1] && trace >= R[2][2]) {
    const double r = std::sqrt(1.0 + trace);
    const double f = 0.5 / r;
    q.Set(0.5 * r, (R[2][1] - R[1][2]) * f, (R[0][2] - R[2][0]) * f, (R[1][0] - R[0][1]) * f);
  } else if (R[0][0] >= R[1][1] && R[0][0] >= R[2][2]) {
    const double r = std::sqrt(1.0 + R[0][0] - R[1][1] - R[2][2]);
    const double f = 0.5 / r;
    q.Set((R[2][1] - R[1][2]) * f, 0.5 * r, (R[0][1] + R[1][0]) * f, (R[0][2] + R[2][0]) * f);
  } else if (R[1][1] >= R[2][2]) {
    const double r = std::sqrt(1.0 - R[0][0] + R[1][1] - R[2][2]);
    const double f = 0.5 / r;
    q.Set((R[0][2] - R[2][0]) * f, (R[0][1] + R[1][0]) * f, 0.5 * r, (R[1][2] + R[2][1]) * f);
  } else {
    const double r = std::sqrt(1.0 - R[0][0] - R[1][1] + R[2][2]);
    const double f = 0.5 / r;
    q.Set((R[1][0] - R[0][1]) * f, (R[0][2] + R[2][0]) * f, (R[1][2] + R[2][1]) * f, 0.5 * r);
  }
  if (!q.Unitize()) return false;
  if (q.a < 0.0) q = q * -1.0;  // one of the two equal quaternions, always the same one
  *this = q;
  return true;
}

bool ON_Quaternion::GetRotation(double& angle_radians, ON_3dVector& axis) const {
  ON_Quaternion q = *this;
  if (!q.Unitize()) {
    angle_radians = 0.0;
    axis = ON_3dVector::ZAxis;
    return false;
  }
  const ON_3dVector v = q.Vector();
  const double s = v.Length();
  if (!(s > 0.0)) {
    angle_radians = 0.0;
    axis = ON_3dVector::ZAxis;
    return true;
  }
  angle_radians = 2.0 * std::atan2(s, q.a);  // in [0, 2pi]
  axis = v / s;
  return true;
}

bool ON_Quaternion::GetRotation(ON_Xform& xform) const {
  xform = ON_Xform::IdentityTransformation;
  ON_Quaternion q = *this;
  if (!q.Unitize()) return false;
  const double aa = q.a, bb = q.b, cc = q.c, dd = q.d;
  double (*m)[4] = xform.m_xform;
  m[0][0] = 1.0 - 2.0 * (cc * cc + dd * dd);
  m[0][1] = 2.0 * (bb * cc - aa * dd);
  m[0][2] = 2.0 * (bb * dd + aa * cc);
  m[1][0] = 2.0 * (bb * cc + aa * dd);
  m[1][1] = 1.0 - 2.0 * (bb * bb + dd * dd);
  m[1][2] = 2.0 * (cc * dd - aa * bb);
  m[2][0] = 2.0 * (bb * dd - aa * cc);
  m[2][1] = 2.0 * (cc * dd + aa * bb);
  m[2][2] = 1.0 - 2.0 * (bb * bb + cc * cc);
  return true;
}

bool ON_Quaternion::GetRotation(ON_Plane& plane) const {
  ON_Quaternion q = *this;
  if (!q.Unitize()) return false;
  return plane.CreateFromFrame(ON_3dPoint::Origin, q.Rotate(ON_3dVector::XAxis), q.Rotate(ON_3dVector::YAxis));
}

// q v q* = (a^2 - |u|^2) v + 2 (u.v) u + 2 a (u x v), with u the vector part.
ON_3dVector ON_Quaternion::Rotate(ON_3dVector v) const {
  const ON_3dVector u = Vector();
  return (a * a - u * u) * v + (2.0 * (u * v)) * u + (2.0 * a) * ON_CrossProduct(u, v);
}

ON_Quaternion ON_Quaternion::operator*(const ON_Quaternion& q) const {
  return {a * q.a - b * q.b - c * q.c - d * q.d, a * q.b + b * q.a + c * q.d - d * q.c,
          a * q.c - b * q.d + c * q.a + d * q.b, a * q.d + b * q.c - c * q.b + d * q.a};
}

double ON_Quaternion::DotProduct(const ON_Quaternion& p, const ON_Quaternion& q) {
  return p.a * q.a + p.b * q.b + p.c * q.c + p.d * q.d;
}

// Along the great arc from q0 to q1 as given: with a negative dot product that is
// the long way round. r(t) = cos(t theta) u0 + sin(t theta) p, p the unit part of
// u1 orthogonal to u0.
ON_Quaternion ON_Quaternion::Slerp(ON_Quaternion q0, ON_Quaternion q1, double t) {
  if (t == 0.0) return q0;
  if (t == 1.0) return q1;
  ON_Quaternion u0 = q0, u1 = q1;
  if (!u0.Unitize() || !u1.Unitize()) return q0 * (1.0 - t) + q1 * t;
  const double cosine = DotProduct(u0, u1);
  ON_Quaternion p = u1 - u0 * cosine;
  const double sine = p.Length();
  double theta = std::atan2(sine, cosine);
  if (sine <= kSlerpParallelSine) {
    if (cosine > 0.0) {
      ON_Quaternion r = u0 * (1.0 - t) + u1 * t;
      r.Unitize();
      return r;
    }
    // Opposite quaternions: every great half circle joins them; take the one through u0 * i.
    p.Set(-u0.b, u0.a, -u0.d, u0.c);
    theta = ON_PI;
  } else {
    p = p * (1.0 / sine);
  }
  return u0 * std::cos(t * theta) + p * std::sin(t * theta);
}
