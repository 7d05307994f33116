#pragma once
// A plane with an origin and an orthonormal right-handed frame.
#include "on_point.h"

class ON_Xform;
template <class T>
class ON_SimpleArray;

struct ON_PlaneEquation {
  double x = 0, y = 0, z = 0, d = 0;  // x*X + y*Y + z*Z + d = 0
  bool Create(const ON_3dPoint& p, const ON_3dVector& n);
  double ValueAt(const ON_3dPoint& p) const { return x * p.x + y * p.y + z * p.z + d; }
};

class ON_Plane {
 public:
  ON_3dPoint origin;
  ON_3dVector xaxis{1, 0, 0}, yaxis{0, 1, 0}, zaxis{0, 0, 1};
  ON_PlaneEquation plane_equation;

  constexpr ON_Plane() : plane_equation{0, 0, 1, 0} {}  // the world XY plane
  // Origin and normal; the x axis is chosen perpendicular to the normal.
  ON_Plane(const ON_3dPoint& origin, const ON_3dVector& normal);
  // Origin, x direction and a vector in the plane (y direction need not be perpendicular).
  ON_Plane(const ON_3dPoint& origin, const ON_3dVector& x_dir, const ON_3dVector& y_dir);
  static const ON_Plane World_xy;
  static const ON_Plane World_yz;
  static const ON_Plane World_zx;
  static const ON_Plane UnsetPlane;
  // The least-squares plane of the valid points (invalid ones are skipped):
  // its origin is their mean, its z axis the direction of least spread, its
  // x axis the direction of most spread, each of the two turned so that its
  // component of largest magnitude is positive (the first of equal ones), and
  // y = z x x. UnsetPlane for fewer than 3 valid points or points on one line.
  static ON_Plane FromPointList(size_t point_count, const ON_3dPoint* points);

  bool CreateFromNormal(const ON_3dPoint& origin, const ON_3dVector& normal);
  bool CreateFromFrame(const ON_3dPoint& origin, const ON_3dVector& x_dir, const ON_3dVector& y_dir);
  bool CreateFromPoints(const ON_3dPoint& origin, const ON_3dPoint& x_point, const ON_3dPoint& y_point);
  bool UpdateEquation();
  bool IsValid() const;
  const ON_3dPoint& Origin() const { return origin; }
  const ON_3dVector& Xaxis() const { return xaxis; }
  const ON_3dVector& Yaxis() const { return yaxis; }
  const ON_3dVector& Zaxis() const { return zaxis; }
  const ON_3dVector& Normal() const { return zaxis; }
  void SetOrigin(const ON_3dPoint& p);
  ON_3dPoint PointAt(double s, double t) const;
  ON_3dPoint PointAt(double s, double t, double c) const;
  // Plane coordinates of a world point.
  bool ClosestPointTo(ON_3dPoint world_point, double* s, double* t) const;
  ON_3dPoint ClosestPointTo(ON_3dPoint world_point) const;
  double DistanceTo(const ON_3dPoint& p) const;  // signed
  bool Transform(const ON_Xform& xform);
  bool Flip();
};

// The convex hull of a point set as the planes of its faces: one equation per
// triangle of the hull (coplanar triangles repeat their plane), with an
// outward unit normal, so every input point p has ValueAt(p) <= 0 up to
// rounding. hull is emptied first; the result is the number of planes. 0 for
// fewer than 4 valid points (invalid ones are skipped), more than
// ON_3dConvexHullMaxPoints points, or points that span no volume.
inline constexpr int ON_3dConvexHullMaxPoints = 3200;
int ON_Get3dConvexHull(const ON_SimpleArray<ON_3dPoint>& points, ON_SimpleArray<ON_PlaneEquation>& hull);
