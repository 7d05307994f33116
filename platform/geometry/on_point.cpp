/*
 * Computes lengths, angle tests, transforms and closest points for the small geometry types.
 * Lengths and distances in 2d and 3d share one scaled helper, so normalizing and the parallel and
 * perpendicular tests inherit its handling of huge, tiny and NaN input. Points are mapped with
 * translation and perspective divide, vectors by the 3x3 part alone, and lines and boxes by
 * mapping their end or corner points. Bad input comes back as false, 0, ON_UNSET_VALUE or a
 * fallback value, not as an exception.
 */
#include "on_point.h"

#include <cmath>
#include <limits>

#include "on_xform.h"

// constinit makes these compile-time constants, so static initializers in other source files can
// read them whatever order those run in.
constinit const ON_2dPoint ON_2dPoint::Origin(0.0, 0.0);
constinit const ON_2dPoint ON_2dPoint::UnsetPoint(ON_UNSET_VALUE, ON_UNSET_VALUE);
constinit const ON_3dPoint ON_3dPoint::Origin(0.0, 0.0, 0.0);
constinit const ON_3dPoint ON_3dPoint::UnsetPoint(ON_UNSET_VALUE, ON_UNSET_VALUE, ON_UNSET_VALUE);
constinit const ON_3dVector ON_3dVector::ZeroVector(0.0, 0.0, 0.0);
constinit const ON_3dVector ON_3dVector::XAxis(1.0, 0.0, 0.0);
constinit const ON_3dVector ON_3dVector::YAxis(0.0, 1.0, 0.0);
constinit const ON_3dVector ON_3dVector::ZAxis(0.0, 0.0, 1.0);
constinit const ON_3dVector ON_3dVector::UnsetVector(ON_UNSET_VALUE, ON_UNSET_VALUE, ON_UNSET_VALUE);
constinit const ON_Interval ON_Interval::EmptyInterval;
constinit const ON_BoundingBox ON_BoundingBox::EmptyBoundingBox;

namespace {

// Length of (x, y, z) without overflow or underflow in the squares.
double Length3(double x, double y, double z) {
  // Where the sum of squares is safely in range the largest component lies
  // in (1e-150, 1e150), and the result is the same as the scaled form's below.
  const double squares = x * x + y * y + z * z;
  // Overflow to infinity, underflow and NaN each fail this test and go on to the slower steps.
  if (squares > 1e-299 && squares < 1e300) return std::sqrt(squares);
  // A NaN component makes the length NaN; the largest-component pick below
  // would pass over it (every comparison with NaN is false).
  if (std::isnan(x) || std::isnan(y) || std::isnan(z)) return std::numeric_limits<double>::quiet_NaN();
  x = std::fabs(x);
  y = std::fabs(y);
  z = std::fabs(z);
  double m = x > y ? x : y;
  if (z > m) m = z;
  if (!(m > 0.0)) return m == 0.0 ? 0.0 : m;  // NaN stays NaN
  // An infinite component means an infinite length; scaling by it would give infinity / infinity,
  // a NaN.
  if (!std::isfinite(m)) return m;
  if (m > 1.0e-150 && m < 1.0e150) return std::sqrt(x * x + y * y + z * z);
  // Scaling by the largest component keeps the squares near 1: (3e200, 4e200, 0) becomes (0.75, 1,
  // 0), whose root 1.25 times 4e200 is 5e200, while 4e200 squared would overflow.
  x /= m;
  y /= m;
  z /= m;
  return m * std::sqrt(x * x + y * y + z * z);
}

// p' = M p with the perspective divide when M is projective.
void TransformPoint(const ON_Xform& xf, double& x, double& y, double& z) {
  const double (*m)[4] = xf.m_xform;
  double rx = m[0][0] * x + m[0][1] * y + m[0][2] * z + m[0][3];
  double ry = m[1][0] * x + m[1][1] * y + m[1][2] * z + m[1][3];
  double rz = m[2][0] * x + m[2][1] * y + m[2][2] * z + m[2][3];
  // An affine matrix has the bottom row 0 0 0 1 and needs no divide. When w comes out 0 the
  // undivided coordinates are kept.
  if (m[3][0] != 0.0 || m[3][1] != 0.0 || m[3][2] != 0.0 || m[3][3] != 1.0) {
    const double w = m[3][0] * x + m[3][1] * y + m[3][2] * z + m[3][3];
    if (w != 0.0) {
      rx /= w;
      ry /= w;
      rz /= w;
    }
  }
  // Stored last, because each row above and w need the original x, y and z.
  x = rx;
  y = ry;
  z = rz;
}

}  // namespace

// ---- 2d ----

double ON_2dPoint::DistanceTo(const ON_2dPoint& p) const { return Length3(p.x - x, p.y - y, 0.0); }

double ON_2dVector::Length() const { return Length3(x, y, 0.0); }

bool ON_2dVector::Unitize() {
  const double length = Length();
  // Written as a negation so that a NaN length is refused too.
  if (!(length > 0.0) || !std::isfinite(length)) return false;
  x /= length;
  y /= length;
  return true;
}

// ---- ON_3dPoint ----

double ON_3dPoint::DistanceTo(const ON_3dPoint& p) const { return Length3(p.x - x, p.y - y, p.z - z); }

double ON_3dPoint::DistanceToSquared(const ON_3dPoint& p) const {
  const double dx = p.x - x, dy = p.y - y, dz = p.z - z;
  // Without the scaling of DistanceTo, so differences beyond about 1e154 overflow to infinity.
  return dx * dx + dy * dy + dz * dz;
}

void ON_3dPoint::Transform(const ON_Xform& xform) { TransformPoint(xform, x, y, z); }

// ---- ON_3dVector ----

double ON_3dVector::Length() const { return Length3(x, y, z); }

bool ON_3dVector::Unitize() {
  const double length = Length();
  if (!(length > 0.0) || !std::isfinite(length)) return false;
  x /= length;
  y /= length;
  z /= length;
  return true;
}

ON_3dVector ON_3dVector::UnitVector() const {
  ON_3dVector v = *this;
  return v.Unitize() ? v : ZeroVector;
}

bool ON_3dVector::IsTiny(double tiny_tol) const {
  return std::fabs(x) <= tiny_tol && std::fabs(y) <= tiny_tol && std::fabs(z) <= tiny_tol;
}

bool ON_3dVector::IsUnitVector() const { return std::fabs(Length() - 1.0) <= ON_SQRT_EPSILON; }

// The two largest components i, j of v give (v[i], v[j]) -> (-v[j], v[i]) and
// 0 for the third, so the result is never a short difference of nearly equal
// numbers. Ties pick the next axis cyclically: the normal Z gives the X axis,
// X gives Y, Y gives Z, so planes built on a world axis are the world planes.
bool ON_3dVector::PerpendicularTo(const ON_3dVector& v) {
  const double a[3] = {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
  int i = 0;
  if (a[1] > a[i]) i = 1;
  if (a[2] > a[i]) i = 2;
  const int j1 = (i + 1) % 3, j2 = (i + 2) % 3;
  const int j = a[j1] >= a[j2] ? j1 : j2;
  // The axes 0, 1 and 2 sum to 3, so this is the one left over. For v = (0, 0, 1), i is 2, the tie
  // picks j = 0, k is 1, and r becomes (1, 0, 0).
  const int k = 3 - i - j;
  // A separate result lets v be this very vector and leaves this unchanged on failure.
  ON_3dVector r;
  r[i] = -v[j] + 0.0;  // + 0.0 turns -0 into 0
  r[j] = v[i] + 0.0;
  r[k] = 0.0;
  if (!r.Unitize()) return false;
  *this = r;
  return true;
}

int ON_3dVector::IsParallelTo(const ON_3dVector& v, double angle_tolerance) const {
  const double ab = Length() * v.Length();
  // A zero vector has no direction, so it counts as parallel to nothing.
  if (!(ab > 0.0) || !std::isfinite(ab)) return 0;
  const double cosine = (*this * v) / ab;
  // Cosine falls as the angle grows, so a small angle means a cosine above the limit, about
  // 0.99985 for 1 degree.
  const double limit = std::cos(angle_tolerance);
  if (cosine >= limit) return 1;
  if (cosine <= -limit) return -1;
  return 0;
}

bool ON_3dVector::IsPerpendicularTo(const ON_3dVector& v, double angle_tolerance) const {
  const double ab = Length() * v.Length();
  if (!(ab > 0.0) || !std::isfinite(ab)) return false;
  // An angle within the tolerance of 90 degrees has |cosine| at most sin(tolerance), about 0.01745
  // for 1 degree.
  return std::fabs((*this * v) / ab) <= std::sin(angle_tolerance);
}

// Leaves out the fourth column and the fourth row, so there is no perspective divide either. Under
// a nonuniform scale a surface normal mapped this way does not stay perpendicular to the mapped
// surface.
void ON_3dVector::Transform(const ON_Xform& xform) {
  const double (*m)[4] = xform.m_xform;
  const double rx = m[0][0] * x + m[0][1] * y + m[0][2] * z;
  const double ry = m[1][0] * x + m[1][1] * y + m[1][2] * z;
  const double rz = m[2][0] * x + m[2][1] * y + m[2][2] * z;
  x = rx;
  y = ry;
  z = rz;
}

bool ON_3dVector::Rotate(double angle_radians, const ON_3dVector& axis) {
  if (axis.IsZero() || !axis.IsValid()) return false;
  Transform(ON_Xform::RotationTransformation(angle_radians, axis, ON_3dPoint::Origin));
  return true;
}

double ON_DotProduct(const ON_3dVector& a, const ON_3dVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

ON_3dVector ON_CrossProduct(const ON_3dVector& a, const ON_3dVector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// ---- ON_4dPoint ----

ON_3dPoint ON_4dPoint::EuclideanPoint() const {
  // With w = 0 there is no finite point; x, y and z are returned undivided.
  if (w == 0.0) return {x, y, z};
  return {x / w, y / w, z / w};
}

void ON_4dPoint::Transform(const ON_Xform& xform) { *this = xform * *this; }

// ---- ON_Interval ----

double ON_Interval::ParameterAt(double s) const {
  if (!IsValid() || !ON_IsValid(s)) return ON_UNSET_VALUE;
  // s is not limited to 0..1: on (10, 20), s = 1.5 gives -0.5 * 10 + 1.5 * 20 = 25.
  return (1.0 - s) * m_t[0] + s * m_t[1];
}

double ON_Interval::NormalizedParameterAt(double t) const {
  if (!IsValid() || !ON_IsValid(t) || m_t[0] == m_t[1]) return ON_UNSET_VALUE;
  // Signed differences make decreasing intervals work: on (20, 10), t = 15 gives -5 / -10 = 0.5.
  return (t - m_t[0]) / (m_t[1] - m_t[0]);
}

bool ON_Interval::Includes(double t, bool test_open_interval) const {
  if (!IsValid() || !ON_IsValid(t)) return false;
  return test_open_interval ? (Min() < t && t < Max()) : (Min() <= t && t <= Max());
}

bool ON_Interval::MakeIncreasing() {
  if (IsDecreasing()) Swap();
  return IsIncreasing();
}

// ---- ON_Line ----

ON_3dVector ON_Line::Tangent() const { return Direction().UnitVector(); }

// Exact at both ends: t = 0 gives from, t = 1 gives to.
ON_3dPoint ON_Line::PointAt(double t) const {
  const double s = 1.0 - t;
  return {s * from.x + t * to.x, s * from.y + t * to.y, s * from.z + t * to.z};
}

bool ON_Line::ClosestPointTo(const ON_3dPoint& p, double* t) const {
  const ON_3dVector d = Direction();
  const double dd = d * d;
  if (!(dd > 0.0)) return false;
  // Projects p onto the direction: for a line from (0, 0, 0) to (10, 0, 0) and p = (3, 4, 0), t =
  // 30 / 100 = 0.3.
  if (t) *t = ((p - from) * d) / dd;
  return true;
}

ON_3dPoint ON_Line::ClosestPointTo(const ON_3dPoint& p) const {
  double t = 0.0;
  if (!ClosestPointTo(p, &t)) return from;
  // Parameters off the segment clamp to the stored end point.
  if (t <= 0.0) return from;
  if (t >= 1.0) return to;
  return PointAt(t);
}

double ON_Line::DistanceTo(const ON_3dPoint& p) const { return p.DistanceTo(ClosestPointTo(p)); }

bool ON_Line::Transform(const ON_Xform& xform) {
  from.Transform(xform);
  to.Transform(xform);
  return true;
}

// ---- ON_BoundingBox ----

bool ON_BoundingBox::IsValid() const {
  return m_min.IsValid() && m_max.IsValid() && m_min.x <= m_max.x && m_min.y <= m_max.y && m_min.z <= m_max.z;
}

bool ON_BoundingBox::Set(const ON_3dPoint& p, bool grow) {
  if (!p.IsValid()) return false;
  // Growing needs a valid box to start from; otherwise the box is replaced by the single point.
  if (grow && IsValid()) {
    for (int i = 0; i < 3; ++i) {
      if (p[i] < m_min[i]) m_min[i] = p[i];
      if (p[i] > m_max[i]) m_max[i] = p[i];
    }
  } else {
    m_min = p;
    m_max = p;
  }
  return true;
}

void ON_BoundingBox::Union(const ON_BoundingBox& b) {
  if (!b.IsValid()) return;
  // Copying b whole matters: merging an x range of 5 to 6 into the default empty box's 1 to -1
  // would leave 1 to 6.
  if (!IsValid()) {
    *this = b;
    return;
  }
  for (int i = 0; i < 3; ++i) {
    if (b.m_min[i] < m_min[i]) m_min[i] = b.m_min[i];
    if (b.m_max[i] > m_max[i]) m_max[i] = b.m_max[i];
  }
}

bool ON_BoundingBox::IsPointIn(const ON_3dPoint& p, bool strictly_in) const {
  if (!IsValid() || !p.IsValid()) return false;
  for (int i = 0; i < 3; ++i) {
    if (strictly_in ? !(m_min[i] < p[i] && p[i] < m_max[i]) : !(m_min[i] <= p[i] && p[i] <= m_max[i])) return false;
  }
  return true;
}

ON_3dPoint ON_BoundingBox::Corner(int i) const {
  return {(i & 1) ? m_max.x : m_min.x, (i & 2) ? m_max.y : m_min.y, (i & 4) ? m_max.z : m_min.z};
}

ON_3dPoint ON_BoundingBox::ClosestPoint(const ON_3dPoint& p) const {
  ON_3dPoint q = p;
  for (int i = 0; i < 3; ++i) {
    if (q[i] < m_min[i]) q[i] = m_min[i];
    if (q[i] > m_max[i]) q[i] = m_max[i];
  }
  return q;
}

bool ON_BoundingBox::Transform(const ON_Xform& xform) {
  if (!IsValid()) return false;
  // Collected in a separate box, so a corner that maps to an invalid point leaves this one
  // unchanged. Repeated transforms can inflate the box: a unit square turned 45 degrees gets sides
  // of about 1.414, and turning that back gives 2, not 1.
  ON_BoundingBox box;
  for (int i = 0; i < 8; ++i) {
    ON_3dPoint c = Corner(i);
    c.Transform(xform);
    if (!box.Set(c, true)) return false;
  }
  *this = box;
  return true;
}
