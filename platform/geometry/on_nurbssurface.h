#pragma once
// ON_Surface (the abstract parametric surface) and ON_NurbsSurface.
//
// Each direction (0 = u, 1 = v) follows the curve conventions of
// on_nurbscurve.h: order + cv_count - 2 knots per direction, rational CVs
// stored homogeneous.
#include <vector>
#include "on_nurbscurve.h"

class ON_Brep;
class ON_Plane;
class ON_Cylinder;

// ---- ON_Surface ----

class ON_Surface : public ON_Geometry {
 public:
  ON_Surface() = default;
  static const ON_ClassId m_ON_Surface_class_rtti;
  const ON_ClassId* ClassId() const override;
  static ON_Surface* Cast(ON_Object* p);
  static const ON_Surface* Cast(const ON_Object* p);

  ON::object_type ObjectType() const override { return ON::surface_object; }

  // dir 0 is u, 1 is v.
  virtual ON_Interval Domain(int dir) const = 0;
  // Reparameterizes direction dir linearly to [t0, t1]; false unless t0 < t1.
  virtual bool SetDomain(int dir, double t0, double t1) = 0;
  virtual int Degree(int dir) const = 0;
  virtual int SpanCount(int dir) const = 0;
  // Fills SpanCount(dir) + 1 increasing parameters.
  virtual bool GetSpanVector(int dir, double* span_vector) const = 0;

  // Point and partial derivatives up to total order der_count at (s, t).
  // Blocks of v_stride doubles, in the order point, Du, Dv, Duu, Duv, Dvv,
  // Duuu, ...: total order d starts at block d*(d+1)/2, and its block l is
  // the derivative d-l times in u and l times in v. quadrant 0 evaluates from
  // above in both directions at knots; 1..4 pick (+u,+v), (-u,+v), (-u,-v), (+u,-v).
  // hint (two ints) may be null.
  virtual bool Evaluate(double s, double t, int der_count, int v_stride, double* v, int quadrant = 0, int* hint = nullptr) const = 0;

  bool EvPoint(double s, double t, ON_3dPoint& point, int quadrant = 0, int* hint = nullptr) const;
  bool Ev1Der(double s, double t, ON_3dPoint& point, ON_3dVector& du, ON_3dVector& dv, int quadrant = 0, int* hint = nullptr) const;
  // Point and unit normal Du x Dv; false where the normal is not defined.
  bool EvNormal(double s, double t, ON_3dPoint& point, ON_3dVector& normal, int quadrant = 0, int* hint = nullptr) const;
  ON_3dPoint PointAt(double s, double t) const;    // ON_3dPoint::UnsetPoint on failure
  ON_3dVector NormalAt(double s, double t) const;  // unit; ON_3dVector::ZeroVector where undefined
  // Origin at the point, x along Du, z along the normal.
  bool FrameAt(double s, double t, ON_Plane& plane) const;
  // True when the whole surface lies within tolerance of one plane, which is
  // returned (normal along the surface normal at the domain's middle) when
  // plane is not null. The base class knows no shape and answers false.
  virtual bool IsPlanar(ON_Plane* plane = nullptr, double tolerance = 2.3283064365386962890625e-10) const;
  // True when the surface lies within tolerance of a right circular cylinder
  // (a whole one or a patch of one), which is returned when asked. The base
  // class knows no shape and answers false.
  virtual bool IsCylinder(ON_Cylinder* cylinder = nullptr, double tolerance = 2.3283064365386962890625e-10) const;
};

// ---- ON_NurbsSurface ----

class ON_NurbsSurface : public ON_Surface {
  ON_OBJECT_DECLARE(ON_NurbsSurface);

 public:
  ON_NurbsSurface() = default;
  ON_NurbsSurface(int dimension, bool bIsRational, int order0, int order1, int cv_count0, int cv_count1);
  ON_NurbsSurface(const ON_NurbsSurface&) = default;
  ON_NurbsSurface& operator=(const ON_NurbsSurface&) = default;
  ~ON_NurbsSurface() override = default;

  // Zeroed CVs (weights 1 when rational) and knots. Only dimension 3;
  // orders in 2 .. ON_NURBS_MAX_ORDER; cv counts at least the orders.
  bool Create(int dimension, bool bIsRational, int order0, int order1, int cv_count0, int cv_count1);
  void Destroy();
  // A B-rep of one face, this surface: into brep when given (its content
  // replaced), else a new one the caller owns; null for an invalid surface.
  ON_Brep* BrepForm(ON_Brep* brep = nullptr) const;

  // ---- ON_Object / ON_Geometry ----
  // Both knot vectors valid (ON_IsValidKnotVector), counts consistent, values finite, weights positive.
  bool IsValid() const override;
  int Dimension() const override { return m_dim; }
  ON_BoundingBox BoundingBox() const override;  // of the CVs
  bool GetBBox(double* boxmin, double* boxmax, bool bGrowBox = false) const override;
  // Full 4x4 on the homogeneous CVs (rational when the map has perspective).
  bool Morph(const ON_SpaceMorph& morph) override;
  bool Transform(const ON_Xform& xform) override;
  bool Write(ON_BinaryArchive& archive) const override;
  // Leaves the surface unchanged when the stored record is bad or of a newer major version.
  bool Read(ON_BinaryArchive& archive) override;

  // ---- ON_Surface ----
  ON_Interval Domain(int dir) const override;
  bool SetDomain(int dir, double t0, double t1) override;
  int Degree(int dir) const override { return Order(dir) - 1; }
  int SpanCount(int dir) const override;
  bool GetSpanVector(int dir, double* span_vector) const override;
  bool Evaluate(double s, double t, int der_count, int v_stride, double* v, int quadrant = 0, int* hint = nullptr) const override;
  // The surface is an affine combination of its CVs with independent basis
  // functions, so it is planar exactly when its Euclidean CVs are.
  bool IsPlanar(ON_Plane* plane = nullptr, double tolerance = 2.3283064365386962890625e-10) const override;
  // A ruled surface of order 2 with two CVs in one direction whose CV rows
  // are one row translated, and whose row is a circular arc with its normal
  // along the translation (the form extrusions and cylinders take).
  bool IsCylinder(ON_Cylinder* cylinder = nullptr, double tolerance = 2.3283064365386962890625e-10) const override;

  // ---- control vertices and knots ----
  int Order(int dir) const { return (dir == 0 || dir == 1) ? m_order[dir] : 0; }
  int CVCount(int dir) const { return (dir == 0 || dir == 1) ? m_cv_count[dir] : 0; }
  int CVCount() const { return m_cv_count[0] * m_cv_count[1]; }
  int KnotCount(int dir) const { return Order(dir) >= 2 ? ON_KnotCount(m_order[dir], m_cv_count[dir]) : 0; }
  bool IsRational() const { return m_is_rat; }
  int CVSize() const { return m_dim + (m_is_rat ? 1 : 0); }
  // Homogeneous CV (i, j), i along u; null when out of range.
  double* CV(int i, int j);
  const double* CV(int i, int j) const;
  bool GetCV(int i, int j, ON_3dPoint& point) const;
  bool GetCV(int i, int j, ON_4dPoint& point) const;  // w = 1 when not rational
  bool SetCV(int i, int j, const ON_3dPoint& point);  // a rational surface gets weight 1 here
  bool SetCV(int i, int j, const ON_4dPoint& point);  // homogeneous; divided out when not rational
  double Weight(int i, int j) const;                  // 1 when not rational
  bool SetWeight(int i, int j, double w);             // keeps the Euclidean location
  double Knot(int dir, int i) const;                  // ON_UNSET_VALUE when out of range
  bool SetKnot(int dir, int i, double knot_value);
  bool MakeRational();
  bool MakeNonRational();  // false unless all weights are equal

  int m_dim = 0;
  bool m_is_rat = false;
  int m_order[2] = {0, 0};
  int m_cv_count[2] = {0, 0};
  std::vector<double> m_knot[2];
  // CV (i, j) at (i * m_cv_count[1] + j) * CVSize().
  std::vector<double> m_cv;

 private:
  void MoveShapeFrom(ON_NurbsSurface& source);
};

// The bilinear patch with corners P (0,0), Q (1,0), R (1,1), S (0,1) over the
// unit square; its normal is (Q-P) x (S-P) at P. Fills nurbs_surface, or a new
// surface the caller owns when null; null when a corner is not valid.
ON_NurbsSurface* ON_NurbsSurfaceQuadrilateral(const ON_3dPoint& P, const ON_3dPoint& Q, const ON_3dPoint& R, const ON_3dPoint& S,
                                              ON_NurbsSurface* nurbs_surface = nullptr);
