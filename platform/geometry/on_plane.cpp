/*
 * Builds and maintains planes whose unit axes form a right-handed frame, and fits a plane to a
 * cloud of points. Construction from a normal, from points, by transform or by fitting ends in
 * CreateFromNormal or CreateFromFrame, which check their input before writing the members. The
 * same plane is held twice, as origin with axes and as plane_equation, so code that moves the
 * origin or turns zaxis must call UpdateEquation afterwards. Failure shows as false from the bool
 * methods and as UnsetPlane from the constructors and the fit.
 */
#include "on_plane.h"

#include <cmath>
#include <utility>

#include "on_xform.h"

namespace {

// Unit length, orthogonality and handedness of a plane's frame are checked to this.
constexpr double kFrameTolerance = ON_SQRT_EPSILON;

constexpr ON_Plane PlaneFromAxes(ON_3dVector x, ON_3dVector y, ON_3dVector z) {
  ON_Plane p;
  p.xaxis = x;
  p.yaxis = y;
  p.zaxis = z;
  p.plane_equation = {z.x, z.y, z.z, 0.0};
  return p;
}

constexpr ON_Plane MakeUnsetPlane() {
  ON_Plane p;
  p.origin = ON_3dPoint(ON_UNSET_VALUE, ON_UNSET_VALUE, ON_UNSET_VALUE);
  p.xaxis = ON_3dVector(ON_UNSET_VALUE, ON_UNSET_VALUE, ON_UNSET_VALUE);
  p.yaxis = p.xaxis;
  p.zaxis = p.xaxis;
  p.plane_equation = {ON_UNSET_VALUE, ON_UNSET_VALUE, ON_UNSET_VALUE, ON_UNSET_VALUE};
  return p;
}

}  // namespace

// Constant initialization lets static constructors in other source files read these planes,
// whatever order the files are initialized in.
constinit const ON_Plane ON_Plane::World_xy = ON_Plane();
constinit const ON_Plane ON_Plane::World_yz = PlaneFromAxes({0, 1, 0}, {0, 0, 1}, {1, 0, 0});
constinit const ON_Plane ON_Plane::World_zx = PlaneFromAxes({0, 0, 1}, {1, 0, 0}, {0, 1, 0});
constinit const ON_Plane ON_Plane::UnsetPlane = MakeUnsetPlane();

// Works on a copy of n and writes only after both checks pass, so a failed call leaves the
// equation as it was. For p = (0,0,5) and n = (0,0,2) the result is (0,0,1,-5), and ValueAt(p) is
// 0.
bool ON_PlaneEquation::Create(const ON_3dPoint& p, const ON_3dVector& n) {
  ON_3dVector u = n;
  if (!p.IsValid() || !u.Unitize()) return false;
  x = u.x;
  y = u.y;
  z = u.z;
  d = -(u.x * p.x + u.y * p.y + u.z * p.z);
  return true;
}

ON_Plane::ON_Plane(const ON_3dPoint& origin_, const ON_3dVector& normal) : ON_Plane() {
  if (!CreateFromNormal(origin_, normal)) *this = UnsetPlane;
}

ON_Plane::ON_Plane(const ON_3dPoint& origin_, const ON_3dVector& x_dir, const ON_3dVector& y_dir) : ON_Plane() {
  if (!CreateFromFrame(origin_, x_dir, y_dir)) *this = UnsetPlane;
}

bool ON_Plane::CreateFromNormal(const ON_3dPoint& origin_, const ON_3dVector& normal) {
  ON_3dVector z = normal, x;
  // z must have unit length before x is derived from it. The members are still untouched if a
  // check fails.
  if (!origin_.IsValid() || !z.IsValid() || !z.Unitize() || !x.PerpendicularTo(z)) return false;
  origin = origin_;
  zaxis = z;
  xaxis = x;
  yaxis = ON_CrossProduct(z, x);
  yaxis.Unitize();
  return UpdateEquation();
}

// x keeps its direction, y is made perpendicular to it within the plane of
// x_dir and y_dir, z = x cross y.
bool ON_Plane::CreateFromFrame(const ON_3dPoint& origin_, const ON_3dVector& x_dir, const ON_3dVector& y_dir) {
  ON_3dVector x = x_dir;
  if (!origin_.IsValid() || !x.IsValid() || !y_dir.IsValid() || !x.Unitize()) return false;
  // Parallel directions give a zero cross product, which Unitize rejects. With x_dir (2,0,0) and
  // y_dir (1,1,0), z is (0,0,1) and y becomes (0,1,0).
  ON_3dVector z = ON_CrossProduct(x, y_dir);
  if (!z.Unitize()) return false;
  ON_3dVector y = ON_CrossProduct(z, x);
  if (!y.Unitize()) return false;
  origin = origin_;
  xaxis = x;
  yaxis = y;
  zaxis = z;
  return UpdateEquation();
}

bool ON_Plane::CreateFromPoints(const ON_3dPoint& origin_, const ON_3dPoint& x_point, const ON_3dPoint& y_point) {
  return CreateFromFrame(origin_, x_point - origin_, y_point - origin_);
}

// Needed after a direct write to the public origin or zaxis, since plane_equation does not follow
// by itself.
bool ON_Plane::UpdateEquation() { return plane_equation.Create(origin, zaxis); }

// Tests the origin and the frame only; plane_equation is not compared with them.
bool ON_Plane::IsValid() const {
  if (!origin.IsValid() || !xaxis.IsValid() || !yaxis.IsValid() || !zaxis.IsValid()) return false;
  const double tol = kFrameTolerance;
  if (std::fabs(xaxis.Length() - 1.0) > tol || std::fabs(yaxis.Length() - 1.0) > tol ||
      std::fabs(zaxis.Length() - 1.0) > tol)
    return false;
  if (std::fabs(xaxis * yaxis) > tol || std::fabs(yaxis * zaxis) > tol || std::fabs(zaxis * xaxis) > tol) return false;
  // A left-handed frame passes the length and dot product tests but fails here, where the
  // difference has length 2.
  return (ON_CrossProduct(xaxis, yaxis) - zaxis).Length() <= tol;
}

void ON_Plane::SetOrigin(const ON_3dPoint& p) {
  origin = p;
  UpdateEquation();
}

ON_3dPoint ON_Plane::PointAt(double s, double t) const { return origin + s * xaxis + t * yaxis; }

ON_3dPoint ON_Plane::PointAt(double s, double t, double c) const { return origin + s * xaxis + t * yaxis + c * zaxis; }

bool ON_Plane::ClosestPointTo(ON_3dPoint world_point, double* s, double* t) const {
  const ON_3dVector v = world_point - origin;
  // Dot products give the coordinates only because the axes are unit length and perpendicular.
  // Either pointer may be null.
  if (s) *s = v * xaxis;
  if (t) *t = v * yaxis;
  return true;
}

ON_3dPoint ON_Plane::ClosestPointTo(ON_3dPoint world_point) const {
  double s = 0.0, t = 0.0;
  ClosestPointTo(world_point, &s, &t);
  return PointAt(s, t);
}

// Positive on the side zaxis points to; measured from origin and zaxis, not from plane_equation.
double ON_Plane::DistanceTo(const ON_3dPoint& p) const { return (p - origin) * zaxis; }

// The images of origin, origin + x and origin + y define the new plane, so a
// projective transform moves the axes as it moves points.
bool ON_Plane::Transform(const ON_Xform& xform) {
  ON_3dPoint o = origin, px = origin + xaxis, py = origin + yaxis;
  // A translation keeps the axes exactly as they are, without the rounding of building the frame
  // again.
  if (xform.IsTranslation()) {
    o.Transform(xform);
    origin = o;
    return UpdateEquation();
  }
  o.Transform(xform);
  px.Transform(xform);
  py.Transform(xform);
  ON_Plane p;
  // Built in a local plane, so a transform that collapses the axes leaves this one unchanged.
  // Since z is recomputed as x cross y, the frame stays right-handed even under a mirror.
  if (!p.CreateFromFrame(o, px - o, py - o)) return false;
  *this = p;
  return true;
}

bool ON_Plane::Flip() {
  const ON_3dVector x = xaxis;
  // Swapping x and y while negating z keeps the frame right-handed; negating z alone would not.
  xaxis = yaxis;
  yaxis = x;
  zaxis = -zaxis;
  return UpdateEquation();
}

// ---- least-squares plane ----

namespace {

// Eigen decomposition of a symmetric 3x3 matrix by cyclic Jacobi rotations:
// on return a's diagonal holds the eigenvalues and the columns of v the
// eigenvectors.
void PlaneFitJacobi3(double a[3][3], double v[3][3]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) v[i][j] = i == j ? 1.0 : 0.0;
  for (int sweep = 0; sweep < 64; ++sweep) {
    const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
    const double diag = a[0][0] * a[0][0] + a[1][1] * a[1][1] + a[2][2] * a[2][2];
    // Compares sums of squares, so the off-diagonal terms end near 1e-15 of the diagonal. The
    // negated test also stops on NaN and on a zero matrix.
    if (!(off > 1e-30 * diag)) return;
    for (int p = 0; p < 2; ++p)
      for (int q = p + 1; q < 3; ++q) {
        if (a[p][q] == 0.0) continue;
        const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
        // The smaller root of t*t + 2*theta*t - 1 = 0, which keeps the rotation within 45 degrees.
        // For diagonal entries 2 and 2 with a[p][q] = 1, theta is 0 and t is 1, and the diagonal
        // becomes 1 and 3.
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int k = 0; k < 3; ++k) {  // a <- a * J
          const double akp = a[k][p], akq = a[k][q];
          a[k][p] = c * akp - s * akq;
          a[k][q] = s * akp + c * akq;
        }
        for (int k = 0; k < 3; ++k) {  // a <- J^T * a
          const double apk = a[p][k], aqk = a[q][k];
          a[p][k] = c * apk - s * aqk;
          a[q][k] = s * apk + c * aqk;
        }
        // The same rotation applied to v keeps column k paired with the eigenvalue a[k][k].
        for (int k = 0; k < 3; ++k) {
          const double vkp = v[k][p], vkq = v[k][q];
          v[k][p] = c * vkp - s * vkq;
          v[k][q] = s * vkp + c * vkq;
        }
      }
  }
}

// Turns v so that its component of largest magnitude is positive.
ON_3dVector PlaneFitSignRule(ON_3dVector v) {
  int big = 0;
  // An eigenvector's sign is arbitrary, so this makes it repeatable: (-1,1,0) becomes (1,-1,0).
  for (int i = 1; i < 3; ++i)
    if (std::fabs(v[i]) > std::fabs(v[big])) big = i;
  return v[big] < 0 ? -v : v;
}

}  // namespace

ON_Plane ON_Plane::FromPointList(size_t point_count, const ON_3dPoint* points) {
  if (!points) return UnsetPlane;
  size_t count = 0;
  ON_3dVector sum(0, 0, 0);
  for (size_t i = 0; i < point_count; ++i)
    if (points[i].IsValid()) {
      sum = sum + ON_3dVector(points[i].x, points[i].y, points[i].z);
      ++count;
    }
  if (count < 3) return UnsetPlane;
  const ON_3dPoint mean(sum.x / (double)count, sum.y / (double)count, sum.z / (double)count);
  double a[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  for (size_t i = 0; i < point_count; ++i) {
    // Must skip the same points as the first pass, or the mean would not belong to the summed
    // points.
    if (!points[i].IsValid()) continue;
    const double d[3] = {points[i].x - mean.x, points[i].y - mean.y, points[i].z - mean.z};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) a[r][c] += d[r] * d[c];
  }
  // Very large coordinates can overflow the squared sums.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (!std::isfinite(a[r][c])) return UnsetPlane;
  double v[3][3];
  PlaneFitJacobi3(a, v);
  // Holds column indices, leaving a and v in place: a diagonal of 1, 5, 3 gives the order 1, 2, 0.
  int order[3] = {0, 1, 2};  // eigenvalues, largest first
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j)
      if (a[order[j]][order[j]] > a[order[i]][order[i]]) std::swap(order[i], order[j]);
  // Eigenvalues are sums of squared distances, so the 1e-24 ratio below means a width about 1e-12
  // of the length.
  const double largest = a[order[0]][order[0]], middle = a[order[1]][order[1]];
  // Points on one line leave the plane's normal undetermined.
  if (!(largest > 0) || !(middle > 1e-24 * largest)) return UnsetPlane;
  const auto column = [&](int k) { return ON_3dVector(v[0][k], v[1][k], v[2][k]); };
  ON_3dVector x = PlaneFitSignRule(column(order[0]));
  ON_3dVector z = PlaneFitSignRule(column(order[2]));
  ON_Plane plane;
  // Passing z cross x as the y direction makes the frame's x cross y come out as z, with the sign
  // chosen above.
  if (!plane.CreateFromFrame(mean, x, ON_CrossProduct(z, x))) return UnsetPlane;
  return plane;
}
