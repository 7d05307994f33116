#include "on_plane.h"

#include <cmath>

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

constinit const ON_Plane ON_Plane::World_xy = ON_Plane();
constinit const ON_Plane ON_Plane::World_yz = PlaneFromAxes({0, 1, 0}, {0, 0, 1}, {1, 0, 0});
constinit const ON_Plane ON_Plane::World_zx = PlaneFromAxes({0, 0, 1}, {1, 0, 0}, {0, 1, 0});
constinit const ON_Plane ON_Plane::UnsetPlane = MakeUnsetPlane();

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

bool ON_Plane::UpdateEquation() { return plane_equation.Create(origin, zaxis); }

bool ON_Plane::IsValid() const {
  if (!origin.IsValid() || !xaxis.IsValid() || !yaxis.IsValid() || !zaxis.IsValid()) return false;
  const double tol = kFrameTolerance;
  if (std::fabs(xaxis.Length() - 1.0) > tol || std::fabs(yaxis.Length() - 1.0) > tol ||
      std::fabs(zaxis.Length() - 1.0) > tol)
    return false;
  if (std::fabs(xaxis * yaxis) > tol || std::fabs(yaxis * zaxis) > tol || std::fabs(zaxis * xaxis) > tol) return false;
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
  if (s) *s = v * xaxis;
  if (t) *t = v * yaxis;
  return true;
}

ON_3dPoint ON_Plane::ClosestPointTo(ON_3dPoint world_point) const {
  double s = 0.0, t = 0.0;
  ClosestPointTo(world_point, &s, &t);
  return PointAt(s, t);
}

double ON_Plane::DistanceTo(const ON_3dPoint& p) const { return (p - origin) * zaxis; }

// The images of origin, origin + x and origin + y define the new plane, so a
// projective transform moves the axes as it moves points.
bool ON_Plane::Transform(const ON_Xform& xform) {
  ON_3dPoint o = origin, px = origin + xaxis, py = origin + yaxis;
  if (xform.IsTranslation()) {
    o.Transform(xform);
    origin = o;
    return UpdateEquation();
  }
  o.Transform(xform);
  px.Transform(xform);
  py.Transform(xform);
  ON_Plane p;
  if (!p.CreateFromFrame(o, px - o, py - o)) return false;
  *this = p;
  return true;
}

bool ON_Plane::Flip() {
  const ON_3dVector x = xaxis;
  xaxis = yaxis;
  yaxis = x;
  zaxis = -zaxis;
  return UpdateEquation();
}
