/*
 * Converts between matrices, planes, quaternions and Euler angles, and judges whether a matrix can
 * be undone or moves rigidly. The functions keep no state between calls. UnitOrIdentity stands
 * behind the decomposition, Euler, slerp and hemisphere-aligning code, so their formulas work on
 * unit input. OrthonormalizeAxes plays the same part for sets of axes, while
 * RotationMatrixQuaternion and PlaneFromAxes take theirs as given. The tests phrase many
 * comparisons as a negated "within range", which makes NaN fail them.
 */
#include "common/TransformMath.h"

#include <cmath>

#include "on_nurbscurve.h"
#include "on_plane.h"
#include "on_subd.h"
#include "rh_object.h"

namespace {

constexpr double kHalfPi = 1.5707963267948966;
constexpr double kDegreesToRadians = 3.141592653589793 / 180.0;

// For unit quaternions this is the cosine of half the angle between the two rotations, and its
// sign tells whether they lie on the same hemisphere.
double Dot4(const ON_Quaternion& p, const ON_Quaternion& q) { return p.a * q.a + p.b * q.b + p.c * q.c + p.d * q.d; }

}  // namespace

ON_Quaternion UnitOrIdentity(const ON_Quaternion& q) {
  // Common magnitudes take the short way; extreme ones the geometry library's careful one.
  const double n2 = q.a * q.a + q.b * q.b + q.c * q.c + q.d * q.d;
  // Inside this window (a length between about 1e-100 and 1e100) the sum of squares neither
  // overflowed nor vanished, so its root can be trusted. A NaN sum fails both comparisons and
  // takes the careful way, which ends in the identity.
  if (n2 > 1e-200 && n2 < 1e200) {
    const double inverse = 1.0 / std::sqrt(n2);
    return ON_Quaternion(q.a * inverse, q.b * inverse, q.c * inverse, q.d * inverse);
  }
  ON_Quaternion u = q;
  if (!u.Unitize()) return ON_Quaternion::Identity;
  if (!std::isfinite(u.a) || !std::isfinite(u.b) || !std::isfinite(u.c) || !std::isfinite(u.d))
    return ON_Quaternion::Identity;
  return u;
}

bool IsIdentityXform(const ON_Xform& xform, double tolerance) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      const double v = xform.m_xform[r][c];
      // Needed on its own: a NaN difference is never greater than the tolerance, so the comparison
      // below would let it pass.
      if (!std::isfinite(v)) return false;
      const double expected = (r == c) ? 1.0 : 0.0;
      if (std::fabs(v - expected) > tolerance) return false;
    }
  }
  return true;
}

bool IsReversibleTransform(const ON_Xform& xform) {
  if (!xform.IsValid()) return false;
  const auto& m = xform.m_xform;
  if (m[3][0] != 0.0 || m[3][1] != 0.0 || m[3][2] != 0.0 || m[3][3] != 1.0) return false;
  double lengths = 1.0;
  for (int c = 0; c < 3; ++c) {
    const double length = ON_3dVector(m[0][c], m[1][c], m[2][c]).Length();
    if (!(length >= kLeastAxisScale && length <= 1.0 / kLeastAxisScale)) return false;
    lengths *= length;
  }
  // The determinant of the three axes, which is the signed volume they span.
  const double volume = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                        m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                        m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  // Measured against the product of the lengths, the volume depends on the angles between the axes
  // and not on their size: a uniform scale of 0.001 has volume 1e-9 and product 1e-9, a ratio of
  // 1, and passes. The absolute value lets mirrors through, since an inverse undoes them too.
  return std::fabs(volume) >= kLeastAxisScale * lengths &&
         ON_3dVector(m[0][3], m[1][3], m[2][3]).Length() <= kGreatestMoveLength;
}

bool IsStoredScaleFactor(const ON_3dVector& scale) {
  for (int i = 0; i < 3; ++i)
    if (!(scale[i] > kTransformZeroLength && scale[i] <= kGreatestScaleFactor)) return false;
  return true;
}

bool IsRigidTransform(const ON_Xform& xform) {
  if (!xform.IsValid()) return false;
  const auto& m = xform.m_xform;
  if (m[3][0] != 0.0 || m[3][1] != 0.0 || m[3][2] != 0.0 || m[3][3] != 1.0) return false;
  for (int a = 0; a < 3; ++a) {
    // The product of the transpose and the matrix is symmetric, so b starts at a and six of the
    // nine entries suffice.
    for (int b = a; b < 3; ++b) {
      const double dot = m[0][a] * m[0][b] + m[1][a] * m[1][b] + m[2][a] * m[2][b];
      if (!(std::fabs(dot - (a == b ? 1.0 : 0.0)) <= kRigidPoseTolerance)) return false;
    }
  }
  const double volume = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                        m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                        m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  // A mirror such as diag(1, 1, -1) passes every dot product above; only its volume of -1 gives it
  // away.
  return volume > 0.0;
}

bool IsRigidFrame(const ON_Plane& plane) {
  ON_Xform xform(1.0);
  for (int r = 0; r < 3; ++r) {
    xform.m_xform[r][0] = plane.xaxis[r];
    xform.m_xform[r][1] = plane.yaxis[r];
    xform.m_xform[r][2] = plane.zaxis[r];
    xform.m_xform[r][3] = plane.origin[r];
  }
  return IsRigidTransform(xform);
}

bool DecomposeXform(const ON_Xform& xform, ON_3dPoint& translation, ON_Quaternion& rotation, ON_3dVector& scale) {
  const ON_3dPoint o = xform * ON_3dPoint(0, 0, 0);
  const ON_3dVector vx = (xform * ON_3dPoint(1, 0, 0)) - o;
  const ON_3dVector vy = (xform * ON_3dPoint(0, 1, 0)) - o;
  const ON_3dVector vz = (xform * ON_3dPoint(0, 0, 1)) - o;

  double sx = vx.Length(), sy = vy.Length(), sz = vz.Length();
  // A collapsed or NaN axis counts as unscaled, so no factor returned is zero and a caller may
  // divide by it.
  if (!(sx > kTransformZeroLength)) sx = 1.0;
  if (!(sy > kTransformZeroLength)) sy = 1.0;
  if (!(sz > kTransformZeroLength)) sz = 1.0;

  ON_3dVector X = vx;
  if (!X.Unitize()) X = ON_3dVector::XAxis;
  ON_3dVector Y = vy;
  if (!Y.Unitize()) Y = ON_3dVector::YAxis;
  // Shear is dropped here while sy keeps the full length. With vx = (1, 0, 0) and vy = (1, 1, 0),
  // Y becomes (0, 1, 0) and sy stays 1.414, so putting the three parts together again does not
  // give back a sheared matrix.
  Y = Y - (Y * X) * X;
  if (!Y.Unitize()) {
    // Y ran along X. Any direction square to X will do; when X itself is along world Z this
    // product vanishes too, and world Y is square to it.
    Y = ON_CrossProduct(X, ON_3dVector::ZAxis);
    if (!Y.Unitize()) Y = ON_3dVector::YAxis;
  }

  ON_Plane plane;
  plane.origin = ON_3dPoint::Origin;
  plane.xaxis = X;
  plane.yaxis = Y;
  // Z comes from X and Y, not from vz, because a quaternion can hold only a right-handed frame.
  // For diag(1, 1, -1) the rotation is the identity and the scale (1, 1, 1): the mirror is lost.
  plane.zaxis = ON_CrossProduct(X, Y);
  plane.UpdateEquation();
  ON_Quaternion q;
  if (!q.SetRotation(ON_Plane::World_xy, plane)) q = ON_Quaternion::Identity;

  translation = o;
  rotation = UnitOrIdentity(q);
  scale = ON_3dVector(sx, sy, sz);
  return true;
}

ON_UUID CreateNewUuid() {
  ON_UUID id = ON_nil_uuid;
  if (!ON_CreateUuid(id)) return ON_nil_uuid;
  return id;
}

double ClampScalar(double value, double low, double high) {
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

ON_3dPoint QuaternionToEulerDegrees(const ON_Quaternion& q) {
  const ON_Quaternion u = UnitOrIdentity(q);
  const double w = u.a, x = u.b, y = u.c, z = u.d;
  const double ax = std::atan2(2.0 * (w * x + y * z), 1.0 - 2.0 * (x * x + y * y));
  const double s = 2.0 * (w * y - z * x);
  double ay;
  // Rounding can push the sine just past 1, where asin gives NaN, so the angle is pinned to 90
  // degrees on that side.
  if (std::fabs(s) >= 1.0)
    ay = s < 0 ? -kHalfPi : kHalfPi;
  else
    ay = std::asin(s);
  const double az = std::atan2(2.0 * (w * z + x * y), 1.0 - 2.0 * (y * y + z * z));
  return ON_3dPoint(ax * kRadiansToDegrees, ay * kRadiansToDegrees, az * kRadiansToDegrees);
}

ON_Quaternion EulerDegreesToQuaternion(const ON_3dPoint& degrees) {
  const ON_Quaternion qx = ON_Quaternion::Rotation(degrees.x * kDegreesToRadians, ON_3dVector::XAxis);
  const ON_Quaternion qy = ON_Quaternion::Rotation(degrees.y * kDegreesToRadians, ON_3dVector::YAxis);
  const ON_Quaternion qz = ON_Quaternion::Rotation(degrees.z * kDegreesToRadians, ON_3dVector::ZAxis);
  return UnitOrIdentity(qz * qy * qx);
}

void AlignQuaternionHemisphere(ON_Quaternion reference, ON_Quaternion& target) {
  reference = UnitOrIdentity(reference);
  target = UnitOrIdentity(target);
  // q and -q are the same rotation; matching signs make a blend between the two take the shorter
  // way.
  if (Dot4(reference, target) < 0.0) target = -1.0 * target;
}

ON_Quaternion HemisphereAlignedQuaternion(const ON_Quaternion& reference, const ON_Quaternion& q) {
  if (Dot4(reference, q) < 0.0) return ON_Quaternion(-q.a, -q.b, -q.c, -q.d);
  return q;
}

ON_Quaternion SlerpQuaternion(const ON_Quaternion& from, const ON_Quaternion& to, double t) {
  if (t <= 0.0) return from;
  // The end value comes back with its own sign, which may be opposite to that of results just
  // below t = 1, though the rotation is the same.
  if (t >= 1.0) return to;
  const ON_Quaternion a = UnitOrIdentity(from);
  const ON_Quaternion b = HemisphereAlignedQuaternion(a, UnitOrIdentity(to));
  const double c = ClampScalar(Dot4(a, b), -1.0, 1.0);
  const auto nlerp = [&]() { return UnitOrIdentity(a + t * (b - a)); };
  // Below about 1.8 degrees of arc the sine weights divide two small numbers, and a unitized
  // straight blend is as good.
  if (c > 0.9995) return nlerp();
  const double theta = std::acos(c);
  const double s = std::sin(theta);
  if (std::fabs(s) < 1e-10) return nlerp();
  // Halfway from the identity to 90 degrees about Z, theta is 45 degrees and both weights are
  // 0.5412, which gives (0.9239, 0, 0, 0.3827), a turn of 45 degrees.
  return UnitOrIdentity((std::sin((1.0 - t) * theta) / s) * a + (std::sin(t * theta) / s) * b);
}

bool GetCurveObjectNurbsForm(const CRhinoCurveObject* object, ON_NurbsCurve& nurbs) {
  if (!object) return false;
  const ON_Curve* curve = object->Curve();
  if (!curve) return false;
  if (curve->GetNurbForm(nurbs, 0.0, nullptr) != 0 && nurbs.IsValid()) return true;
  // Second try on a copy, which belongs to this function and is deleted before returning. After a
  // false result, do not use what nurbs holds.
  ON_Curve* duplicate = ON_Curve::Cast(curve->DuplicateObject());
  if (!duplicate) return false;
  const int converted = duplicate->GetNurbForm(nurbs, 0.0, nullptr);
  delete duplicate;
  return converted != 0 && nurbs.IsValid();
}

bool CopySubD(const ON_SubD& source, ON_SubD& destination) {
  if (!source.IsValid()) return false;
  ON_SubDRef ref;
  ON_SubD& copy = ref.CopySubD(source);
  bool ok = false;
  if (copy.IsValid()) {
    // The copy lives in ref, so it must be assigned before ref is cleared.
    destination = copy;
    ok = destination.IsValid();
  }
  ref.Clear();
  return ok;
}

ON_Plane PlaneFromAxes(const ON_3dPoint& origin, const ON_3dVector& x, const ON_3dVector& y, const ON_3dVector& z) {
  ON_Plane plane;
  plane.origin = origin;
  plane.xaxis = x;
  plane.yaxis = y;
  plane.zaxis = z;
  // Must come after the origin and zaxis are set, as the equation is derived from them.
  plane.UpdateEquation();
  return plane;
}

// ---- orthonormal frames ----

bool OrthonormalizeAxes(ON_3dVector& x, ON_3dVector& y, ON_3dVector& z, double parallelTolerance, bool rebuildZ) {
  if (!x.Unitize()) x = ON_3dVector::XAxis;
  const bool measured = parallelTolerance > 0.0;
  const double yLength = measured ? y.Length() : 0.0;
  y = y - (y * x) * x;
  // The length was taken before the strip, so the limit grows with y. For x = (1, 0, 0), y =
  // (1000, 1e-7, 0) and a tolerance of 1e-9, the rest of 1e-7 is below 1e-6 and y becomes world Y.
  const bool parallel = measured && !(y.Length() > parallelTolerance * std::fmax(1.0, yLength));
  if (parallel || !y.Unitize()) y = ON_3dVector::YAxis;
  z = ON_CrossProduct(x, y);
  // Reached when x is world Y and y fell back to world Y as well. The next step then gives y =
  // (-1, 0, 0), still a right-handed frame.
  if (!z.Unitize()) z = ON_3dVector::ZAxis;
  y = ON_CrossProduct(z, x);
  const bool ok = y.Unitize();
  if (!ok) y = ON_3dVector::YAxis;
  if (rebuildZ) {
    ON_3dVector rebuilt = ON_CrossProduct(x, y);
    if (rebuilt.Unitize()) z = rebuilt;
  }
  return ok;
}

ON_Plane OrthonormalPlane(const ON_Plane& plane) {
  ON_3dVector x = plane.xaxis, y = plane.yaxis, z = plane.zaxis;
  // The result can be ignored: the fallbacks have filled in the axes either way.
  OrthonormalizeAxes(x, y, z, 0.0, true);
  return PlaneFromAxes(plane.origin, x, y, z);
}

ON_Quaternion RotationMatrixQuaternion(const ON_3dVector& x, const ON_3dVector& y, const ON_3dVector& z) {
  const double m00 = x.x, m01 = y.x, m02 = z.x;
  const double m10 = x.y, m11 = y.y, m12 = z.y;
  const double m20 = x.z, m21 = y.z, m22 = z.z;
  const double trace = m00 + m11 + m22;
  const auto factor = [](double root) { return root > 2.3283064365386963e-10 ? 0.5 / root : 0.0; };
  if (trace > 0.0) {
    // For 90 degrees about Z the trace is 1, s is 1.414 and f is 0.3536, so w = 0.7071 and z = 2 *
    // f = 0.7071.
    const double s = std::sqrt(trace + 1.0), f = 0.5 / s;
    return ON_Quaternion(s / 2, (m21 - m12) * f, (m02 - m20) * f, (m10 - m01) * f);
  }
  // Near half turns w approaches zero and cannot be a divisor, so the largest component is found
  // first. For a rotation matrix its root is then at least 1: 180 degrees about X, diag(1, -1,
  // -1), gives s = 2 and x = 1.
  if (m00 >= m11 && m00 >= m22) {
    const double s = std::sqrt(1.0 + m00 - m11 - m22), f = factor(s);
    return ON_Quaternion((m21 - m12) * f, s / 2, (m01 + m10) * f, (m02 + m20) * f);
  }
  if (m11 > m22) {
    const double s = std::sqrt(1.0 + m11 - m00 - m22), f = factor(s);
    return ON_Quaternion((m02 - m20) * f, (m01 + m10) * f, s / 2, (m12 + m21) * f);
  }
  const double s = std::sqrt(1.0 + m22 - m00 - m11), f = factor(s);
  return ON_Quaternion((m10 - m01) * f, (m02 + m20) * f, (m12 + m21) * f, s / 2);
}
