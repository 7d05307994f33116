#pragma once
// ON_Curve (the abstract parametric curve) and ON_NurbsCurve.
//
// Knot vectors follow the geometry library's convention: a curve of order k
// with n control vertices has n + k - 2 knots (no superfluous end knots), and
// its domain is [knot[k-2], knot[n-1]]. Rational control vertices are stored
// homogeneous: (x*w, y*w, z*w, w).
#include <vector>
#include "on_object.h"

class ON_Plane;
class ON_NurbsCurve;

// Relative accuracy of curve lengths and arc-length parameters unless a caller asks otherwise.
inline constexpr double ON_DEFAULT_LENGTH_TOLERANCE = 1.0e-8;

// Highest NURBS order the curve and surface classes accept.
inline constexpr int ON_NURBS_MAX_ORDER = 32;

// ---- knot vector helpers ----

// Knot count of a curve (or one surface direction) with the given order and cv count.
inline int ON_KnotCount(int order, int cv_count) { return order + cv_count - 2; }

// Knots finite and nondecreasing, no more than order - 1 equal, and the first
// and last spans of the domain not empty.
bool ON_IsValidKnotVector(int order, int cv_count, const double* knot);

// Index i of the span to evaluate at t, in 0 .. cv_count - order: the span is
// [knot[i + order - 2], knot[i + order - 1]] and CVs i .. i + order - 1 act on it.
// Empty spans are skipped. side < 0 evaluates from below at a knot (the span
// ending at t); parameters outside the domain use the first or last span.
// hint is an earlier result to start the search from (ignored when out of range).
int ON_NurbsSpanIndex(int order, int cv_count, const double* knot, double t, int side = 0, int hint = 0);

// Values and derivatives of the order B-spline basis functions that act on the
// span whose local knots start at knot (that is, knot + span index): for
// d in 0 .. der_count and j in 0 .. order - 1, N[d * order + j] is the d-th
// derivative of the basis function of the span's j-th CV. Derivatives above the
// degree are zero. False when order is out of 2 .. ON_NURBS_MAX_ORDER or the span is empty.
bool ON_EvaluateNurbsBasisDerivatives(int order, const double* knot, double t, int der_count, double* N);

// ---- ON_Curve ----

class ON_Curve : public ON_Geometry {
 public:
  ON_Curve() = default;
  static const ON_ClassId m_ON_Curve_class_rtti;
  const ON_ClassId* ClassId() const override;
  static ON_Curve* Cast(ON_Object* p);
  static const ON_Curve* Cast(const ON_Object* p);

  ON::object_type ObjectType() const override { return ON::curve_object; }

  virtual ON_Interval Domain() const = 0;
  // Reparameterizes linearly to [t0, t1]; false unless t0 < t1.
  virtual bool SetDomain(double t0, double t1) = 0;
  bool SetDomain(const ON_Interval& domain) { return SetDomain(domain[0], domain[1]); }
  virtual int Degree() const = 0;
  virtual int SpanCount() const = 0;
  // Fills SpanCount() + 1 increasing parameters: the domain's ends and the distinct interior knots.
  virtual bool GetSpanVector(double* span_vector) const = 0;
  // Reverses the direction; the domain [a, b] becomes [-b, -a].
  virtual bool Reverse() = 0;

  // Point and der_count derivatives at t: v[0 .. v_stride-1] receives the
  // point, v[d * v_stride ..] the d-th derivative (v_stride >= Dimension()).
  // side < 0 evaluates from below at a knot. hint may be null; it carries the
  // last span index between calls.
  virtual bool Evaluate(double t, int der_count, int v_stride, double* v, int side = 0, int* hint = nullptr) const = 0;

  // The curve's NURBS form: 0 when none, 1 when exact. With a sub_domain the
  // form covers only that part of the domain (same parameters there).
  virtual int GetNurbForm(ON_NurbsCurve& nurbs_curve, double tolerance = 0.0, const ON_Interval* sub_domain = nullptr) const;
  // The NURBS form in pNurbsCurve (or a new curve the caller owns when null); null when none.
  ON_NurbsCurve* NurbsCurve(ON_NurbsCurve* pNurbsCurve = nullptr, double tolerance = 0.0, const ON_Interval* sub_domain = nullptr) const;

  // ---- evaluation ----
  bool EvPoint(double t, ON_3dPoint& point, int side = 0, int* hint = nullptr) const;
  bool Ev1Der(double t, ON_3dPoint& point, ON_3dVector& derivative, int side = 0, int* hint = nullptr) const;
  bool Ev2Der(double t, ON_3dPoint& point, ON_3dVector& first_derivative, ON_3dVector& second_derivative, int side = 0,
              int* hint = nullptr) const;
  // ON_3dPoint::UnsetPoint / ON_3dVector::UnsetVector when evaluation fails.
  ON_3dPoint PointAt(double t) const;
  ON_3dPoint PointAtStart() const;
  ON_3dPoint PointAtEnd() const;
  ON_3dVector DerivativeAt(double t) const;
  // Unit tangent; where the first derivative vanishes, the direction of the
  // second. The zero vector when both vanish.
  ON_3dVector TangentAt(double t) const;
  // Curvature vector (direction towards the centre of curvature, length 1/radius).
  ON_3dVector CurvatureAt(double t) const;
  // Origin at the point, x along the tangent, y towards the centre of curvature
  // when the curvature is not zero (else any perpendicular), z = x cross y.
  bool FrameAt(double t, ON_Plane& plane) const;

  // Start and end coincide (within ON_ZERO_TOLERANCE) and the curve is not a single point.
  virtual bool IsClosed() const;

  // ---- length, arc length, closest point ----
  // Length of the curve (or of the part over sub_domain) to a relative accuracy
  // of fractional_tolerance, by adaptive Gauss-Legendre quadrature per span.
  virtual bool GetLength(double* length, double fractional_tolerance = ON_DEFAULT_LENGTH_TOLERANCE,
                         const ON_Interval* sub_domain = nullptr) const;
  // Parameter t where the length from the start (of sub_domain when given) is
  // s times the whole length, s in [0, 1].
  virtual bool GetNormalizedArcLengthPoint(double s, double* t, double fractional_tolerance = ON_DEFAULT_LENGTH_TOLERANCE,
                                           const ON_Interval* sub_domain = nullptr) const;
  // The same for count fractions s[i] at once, into t[i]: the spans are
  // measured once, so each point costs only its own span's solve, and each
  // t[i] equals what GetNormalizedArcLengthPoint gives for s[i]. The
  // absolute tolerance is accepted for callers that name one and not used:
  // the fractional one bounds the error.
  bool GetNormalizedArcLengthPoints(int count, const double* s, double* t, double absolute_tolerance = 0.0,
                                    double fractional_tolerance = ON_DEFAULT_LENGTH_TOLERANCE,
                                    const ON_Interval* sub_domain = nullptr) const;
  // Parameter t where the length from the start is segment_length, in [0, length].
  bool LengthParameter(double segment_length, double* t, double fractional_tolerance = ON_DEFAULT_LENGTH_TOLERANCE,
                       const ON_Interval* sub_domain = nullptr) const;
  // Parameter of the point of the curve (over sub_domain when given) nearest to
  // test_point: the global minimum, refined by Newton steps from a sampling of
  // every span. With maximum_distance > 0, false when the nearest point is farther.
  virtual bool GetClosestPoint(const ON_3dPoint& test_point, double* t, double maximum_distance = 0.0,
                               const ON_Interval* sub_domain = nullptr) const;

 protected:
  // The spans of the curve clipped to sub_domain (or the whole domain); false when empty.
  bool GetSpansIn(const ON_Interval* sub_domain, std::vector<double>& breaks) const;
};

// ---- ON_NurbsCurve ----

class ON_NurbsCurve : public ON_Curve {
  ON_OBJECT_DECLARE(ON_NurbsCurve);

 public:
  ON_NurbsCurve() = default;
  // Same as Create; an empty curve when the arguments are bad.
  ON_NurbsCurve(int dimension, bool bIsRational, int order, int cv_count);
  ON_NurbsCurve(const ON_NurbsCurve&) = default;
  ON_NurbsCurve& operator=(const ON_NurbsCurve&) = default;
  ~ON_NurbsCurve() override = default;

  // Allocates zeroed CVs (weights 1 when rational) and zeroed knots. Only
  // dimension 3 is supported; order in 2 .. ON_NURBS_MAX_ORDER; cv_count >= order.
  bool Create(int dimension, bool bIsRational, int order, int cv_count);
  // Clamped uniform knots (end knots of multiplicity order - 1, spacing knot_delta) through the given CVs.
  bool CreateClampedUniformNurbs(int dimension, int order, int point_count, const ON_3dPoint* point, double knot_delta = 1.0);
  void Destroy();

  // ---- constructions ----
  // Degree 1 with knots {0, 1}.
  bool CreateLine(const ON_Line& line);
  // Degree 1 through the points. Chord-length knots start at 0 and step by the
  // distance between neighbours (false when two neighbours coincide); uniform
  // knots are 0, 1, 2, ...
  bool CreatePolyline(const ON_3dPoint* point, int point_count, bool bChordLength = true);
  bool CreatePolyline(const std::vector<ON_3dPoint>& points, bool bChordLength = true) {
    return CreatePolyline(points.data(), (int)points.size(), bChordLength);
  }
  // The rational degree 2 circle with 9 CVs (weights 1 on the axes, sqrt(2)/2
  // at the corners) about plane's origin, starting on its x axis and running
  // towards its y axis; domain [0, 2*pi].
  bool CreateCircle(const ON_Plane& plane, double radius);
  // The cubic through the points with knots at their chord-length parameters
  // (starting at 0) and clamped ends. An end without a tangent direction gets a
  // zero second derivative. Needs at least 2 points, no two neighbours coincident.
  bool CreateInterpolatedCubic(const ON_3dPoint* point, int point_count, const ON_3dVector* start_tangent = nullptr,
                               const ON_3dVector* end_tangent = nullptr);
  bool CreateInterpolatedCubic(const std::vector<ON_3dPoint>& points, const ON_3dVector* start_tangent = nullptr,
                               const ON_3dVector* end_tangent = nullptr) {
    return CreateInterpolatedCubic(points.data(), (int)points.size(), start_tangent, end_tangent);
  }

  // ---- ON_Object / ON_Geometry ----
  // Knots nondecreasing with positive spans at both ends of the domain and no
  // knot of multiplicity above the degree inside it, counts consistent, every
  // value finite and every weight positive.
  bool IsValid() const override;
  int Dimension() const override { return m_dim; }
  ON_BoundingBox BoundingBox() const override;  // of the CVs (the convex hull holds the curve)
  bool GetBBox(double* boxmin, double* boxmax, bool bGrowBox = false) const override;
  // Transforms the homogeneous CVs with the full 4x4, so a perspective map
  // gives the exact image (the curve becomes rational when needed).
  bool Morph(const ON_SpaceMorph& morph) override;
  bool Transform(const ON_Xform& xform) override;
  bool Write(ON_BinaryArchive& archive) const override;
  // Leaves the curve unchanged when the stored record is bad or of a newer major version.
  bool Read(ON_BinaryArchive& archive) override;

  // ---- ON_Curve ----
  ON_Interval Domain() const override;
  bool SetDomain(double t0, double t1) override;
  int Degree() const override { return m_order - 1; }
  int SpanCount() const override;
  bool GetSpanVector(double* span_vector) const override;
  bool Reverse() override;
  bool Evaluate(double t, int der_count, int v_stride, double* v, int side = 0, int* hint = nullptr) const override;
  int GetNurbForm(ON_NurbsCurve& nurbs_curve, double tolerance = 0.0, const ON_Interval* sub_domain = nullptr) const override;

  // ---- control vertices and knots ----
  int Order() const { return m_order; }
  int CVCount() const { return m_cv_count; }
  int KnotCount() const { return m_order >= 2 ? ON_KnotCount(m_order, m_cv_count) : 0; }
  bool IsRational() const { return m_is_rat; }
  int CVSize() const { return m_dim + (m_is_rat ? 1 : 0); }  // doubles per CV
  // Homogeneous CV i (x*w, y*w, z*w[, w]); null when i is out of range.
  double* CV(int i);
  const double* CV(int i) const;
  bool GetCV(int i, ON_3dPoint& point) const;  // Euclidean location
  bool GetCV(int i, ON_4dPoint& point) const;  // homogeneous; w = 1 when not rational
  // Euclidean location; a rational curve gets weight 1 at this CV.
  bool SetCV(int i, const ON_3dPoint& point);
  // Homogeneous; a non-rational curve stores x/w, y/w, z/w (false when w is 0
  // and the curve is not rational).
  bool SetCV(int i, const ON_4dPoint& point);
  double Weight(int i) const;  // 1 when not rational; ON_UNSET_VALUE when i is out of range
  // Keeps the CV's Euclidean location; makes the curve rational when w != 1.
  bool SetWeight(int i, double w);
  double Knot(int i) const;  // ON_UNSET_VALUE when i is out of range
  bool SetKnot(int i, double knot_value);
  const double* Knot() const { return m_knot.empty() ? nullptr : m_knot.data(); }
  // Number of knots equal to knot i (at and around it).
  int KnotMultiplicity(int i) const;
  bool MakeRational();
  // False, leaving the curve rational, unless all weights are equal.
  bool MakeNonRational();

  // ---- refinement ----
  // Inserts knot_value strictly inside the domain until its multiplicity is
  // knot_multiplicity (1 .. degree) without changing the curve's shape or
  // parameterization. True when the multiplicity was already reached.
  bool InsertKnot(double knot_value, int knot_multiplicity);
  // Keeps the part over sub_domain (increasing and inside the domain); the
  // parameterization is unchanged there.
  bool Trim(const ON_Interval& sub_domain);

  int m_dim = 0;
  bool m_is_rat = false;
  int m_order = 0;
  int m_cv_count = 0;
  std::vector<double> m_knot;  // KnotCount() values
  std::vector<double> m_cv;    // CVCount() * CVSize() values, CV i at i * CVSize()

 private:
  // Takes the shape (not the user data) of source, leaving source empty.
  void MoveShapeFrom(ON_NurbsCurve& source);
};
