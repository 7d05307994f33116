#pragma once
// ON_Cylinder, the cylinder test of surfaces and curves' arc test, and
// ON_Extrusion: a profile curve swept along a straight path.
#include "on_brep.h"
#include "on_viewport.h"

// A right circular cylinder: its base circle, whose normal is the axis, and
// the heights of its ends along that axis.
class ON_Cylinder {
 public:
  ON_Circle circle;
  double height[2] = {0.0, 0.0};
  ON_Cylinder() = default;
  ON_Cylinder(const ON_Circle& c, double h) : circle(c), height{0.0, h} {}
  bool IsValid() const { return circle.IsValid() && ON_IsValid(height[0]) && ON_IsValid(height[1]); }
  const ON_3dVector& Axis() const { return circle.plane.zaxis; }
  ON_3dPoint Center() const { return circle.plane.origin; }
};

// True when the curve is an arc (or a whole circle) within tolerance: every
// sample of every span lies on one circle, in its plane. The circle (plane
// origin at its centre, x axis towards the curve's start) when asked.
bool ON_CurveIsArc(const ON_Curve& curve, ON_Circle* circle = nullptr, double tolerance = ON_ZERO_TOLERANCE);

// The surface S(s, t) = profile(s) + t * (unit path direction), t over
// [0, path length]. The profile is a planar 3-d curve; the path starts at the
// profile's start. The B-rep form has no caps (the B-rep stand-in has no trims).
class ON_Extrusion : public ON_Surface {
  ON_OBJECT_DECLARE(ON_Extrusion);

 public:
  ON_Extrusion() = default;
  ON_Extrusion(const ON_Extrusion&) = default;
  ON_Extrusion& operator=(const ON_Extrusion&) = default;
  ~ON_Extrusion() override = default;

  // The profile (its NURBS form) swept by direction; false, leaving the
  // extrusion unchanged, for a profile without a valid NURBS form or a
  // direction that is zero or not finite.
  bool Create(const ON_Curve& profile, const ON_3dVector& direction);
  static ON_Extrusion* CreateFrom3dCurve(const ON_Curve& profile, const ON_3dVector& direction);

  const ON_NurbsCurve& Profile() const { return m_profile; }
  ON_3dVector PathTangent() const;  // unit; the zero vector for an empty path
  double PathLength() const { return m_path.Length(); }
  ON_3dPoint PathStart() const { return m_path.from; }
  ON_3dPoint PathEnd() const { return m_path.to; }

  // The side as a NURBS surface: u along the profile, v (order 2) along the path.
  bool GetNurbsSurface(ON_NurbsSurface& surface) const;
  // One face per span of a degree-1 profile (so a polyline's sides are
  // planar), else one face for the whole side. In brep (or a new B-rep the
  // caller owns when null); null when the extrusion is not valid.
  ON_Brep* BrepForm(ON_Brep* brep = nullptr) const;

  // ---- ON_Object / ON_Geometry ----
  bool IsValid() const override;
  ON::object_type ObjectType() const override { return ON::extrusion_object; }
  ON_BoundingBox BoundingBox() const override;
  bool GetBBox(double* boxmin, double* boxmax, bool bGrowBox = false) const override;
  bool Transform(const ON_Xform& xform) override;
  bool Write(ON_BinaryArchive& archive) const override;
  // Leaves the extrusion unchanged when the stored record is bad or of a newer major version.
  bool Read(ON_BinaryArchive& archive) override;

  // ---- ON_Surface ----
  ON_Interval Domain(int dir) const override;
  bool SetDomain(int dir, double t0, double t1) override;
  int Degree(int dir) const override { return dir == 0 ? m_profile.Degree() : (dir == 1 ? 1 : 0); }
  int SpanCount(int dir) const override { return dir == 0 ? m_profile.SpanCount() : (dir == 1 ? 1 : 0); }
  bool GetSpanVector(int dir, double* span_vector) const override;
  bool Evaluate(double s, double t, int der_count, int v_stride, double* v, int quadrant = 0,
                int* hint = nullptr) const override;
  bool IsPlanar(ON_Plane* plane = nullptr, double tolerance = ON_ZERO_TOLERANCE) const override;
  bool IsCylinder(ON_Cylinder* cylinder = nullptr, double tolerance = ON_ZERO_TOLERANCE) const override;

  ON_NurbsCurve m_profile;
  ON_Line m_path;
  ON_Interval m_t = ON_Interval(0.0, 0.0);  // the domain of the path direction
};
