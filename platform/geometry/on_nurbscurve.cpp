/*
 * Implements NURBS curves together with the curve operations that need no more than evaluation and
 * a list of spans. The knot helpers find the span of a parameter and the basis functions on it,
 * and Evaluate combines these with the control points; points, tangents, frames, lengths and
 * closest points are then built on Evaluate. Lengths integrate the speed adaptively, and
 * arc-length points invert that integral with Newton steps. The larger builders and Read work on a
 * temporary curve and move its shape into the target at the end, so a failure leaves the target as
 * it was.
 */
#include "on_nurbscurve.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

#include "on_archive.h"
#include "on_plane.h"
#include "on_xform.h"
#include "on_nurbs_detail.h"

namespace on_nurbs_detail {
bool AllFinite(const std::vector<double>& values) {
  // Every value is tested, without an early exit: documents check every
  // moved object's control points, nearly always all finite.
  bool finite = true;
  // NaN fails this comparison and an infinity exceeds DBL_MAX, so one test catches both.
  for (double x : values) finite &= std::fabs(x) <= DBL_MAX;
  return finite;
}

bool WriteDoubles(ON_BinaryArchive& archive, const std::vector<double>& values) {
  return values.empty() || archive.WriteDouble(values.size(), values.data());
}

// values already has the stored count.
bool ReadDoubles(ON_BinaryArchive& archive, std::vector<double>& values) {
  return values.empty() || archive.ReadDouble(values.size(), values.data());
}

// Divides by the weight to get the point's actual place. On a weight of 0 point is left untouched,
// so callers must look at the result before using it.
bool LoadCV(const double* cv, bool rational, ON_3dPoint& point) {
  if (!rational) {
    point.Set(cv[0], cv[1], cv[2]);
    return true;
  }
  if (cv[3] == 0.0) return false;
  point.Set(cv[0] / cv[3], cv[1] / cv[3], cv[2] / cv[3]);
  return true;
}

void LoadCV(const double* cv, bool rational, ON_4dPoint& point) { point = ON_4dPoint(cv[0], cv[1], cv[2], rational ? cv[3] : 1.0); }

void StoreCV(double* cv, bool rational, const ON_3dPoint& point) {
  cv[0] = point.x;
  cv[1] = point.y;
  cv[2] = point.z;
  if (rational) cv[3] = 1.0;
}

// A rational CV takes the homogeneous values as they are, even with w 0. A plain one has no room
// for the weight, so (2, 4, 6, 2) is stored as (1, 2, 3).
bool StoreCV(double* cv, bool rational, const ON_4dPoint& point) {
  if (rational) {
    cv[0] = point.x;
    cv[1] = point.y;
    cv[2] = point.z;
    cv[3] = point.w;
    return true;
  }
  if (point.w == 0.0) return false;
  cv[0] = point.x / point.w;
  cv[1] = point.y / point.w;
  cv[2] = point.z / point.w;
  return true;
}

// The comparison is exact, and a bottom row of (0, 0, 0, 2) counts as perspective too, since it
// changes w.
bool IsPerspective(const ON_Xform& xform) {
  return xform.m_xform[3][0] != 0.0 || xform.m_xform[3][1] != 0.0 || xform.m_xform[3][2] != 0.0 || xform.m_xform[3][3] != 1.0;
}

// The products of ON_Xform * ON_4dPoint, summed in its order, written out so
// that moving a surface's CVs costs no call per CV; an affine map leaves w
// at 1, where the divide of a non-rational CV changes nothing and is skipped.
void TransformCVs(std::vector<double>& cvs, size_t cvSize, bool rational, const ON_Xform& xform) {
  const double(*m)[4] = xform.m_xform;
  for (size_t at = 0; at + cvSize <= cvs.size(); at += cvSize) {
    double* cv = &cvs[at];
    // The old coordinates are copied out first because the results overwrite cv in place while
    // later rows still need the originals.
    const double x = cv[0], y = cv[1], z = cv[2], w = rational ? cv[3] : 1.0;
    const double rx = m[0][0] * x + m[0][1] * y + m[0][2] * z + m[0][3] * w;
    const double ry = m[1][0] * x + m[1][1] * y + m[1][2] * z + m[1][3] * w;
    const double rz = m[2][0] * x + m[2][1] * y + m[2][2] * z + m[2][3] * w;
    double rw = m[3][0] * x + m[3][1] * y + m[3][2] * z + m[3][3] * w;
    if (rational) {
      cv[0] = rx;
      cv[1] = ry;
      cv[2] = rz;
      cv[3] = rw;
      continue;
    }
    // A plain CV sent to weight 0 has no finite place to divide to, so it keeps its undivided
    // coordinates.
    if (rw == 0.0) rw = 1.0;
    if (rw == 1.0) {
      cv[0] = rx;
      cv[1] = ry;
      cv[2] = rz;
    } else {
      cv[0] = rx / rw;
      cv[1] = ry / rw;
      cv[2] = rz / rw;
    }
  }
}
}  // namespace on_nurbs_detail

using namespace on_nurbs_detail;

namespace {

constexpr int kCurveMajorVersion = 1;
constexpr int kCurveMinorVersion = 0;

// Stored doubles per CV never exceed this (x, y, z, w).
constexpr int kMaxCVSize = 4;


// Ends of the knot domain of a curve (or surface direction) with the given counts.
ON_Interval KnotDomain(int order, int cv_count, const std::vector<double>& knot) {
  // Counts that do not fit the vector give a default interval, which callers test with
  // IsIncreasing. For order 4 with 5 control points and knots 0, 0, 0, 1, 2, 2, 2 the ends are
  // knots 2 and 4, the domain 0 to 2.
  if (order < 2 || cv_count < order || (int)knot.size() != ON_KnotCount(order, cv_count)) return ON_Interval();
  return ON_Interval(knot[(size_t)order - 2], knot[(size_t)cv_count - 1]);
}




// 8-point Gauss-Legendre rule on [-1, 1] (nodes come in +- pairs).
constexpr double kGaussNode[4] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267, 0.9602898564975363};
// One weight serves both nodes of a pair, so four entries describe eight samples. The four add up
// to 1, half the width of [-1, 1], which is why Rule scales its sum by half the interval.
constexpr double kGaussWeight[4] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};

// Deepest bisection of one span while integrating the speed, and the most
// pieces one length integration cuts: any finite curve is integrated in a
// bounded time, and a piece past either limit keeps its estimate.
constexpr int kMaxLengthDepth = 40;
constexpr int kMaxLengthPieces = 4096;

// A length does not depend on where the curve lies, but the rounding of its
// derivatives does: a control point at 1e9 carries 1e-7 of noise into every
// speed, which no tolerance relative to the length can see through, so the
// bisection would go on to its depth limit everywhere. A NURBS curve farther
// from the origin than its own size is therefore integrated as a copy moved
// to start there, whose numbers are those of the same curve drawn at the
// origin. (Nearer, the rounding is that of a curve at the origin already,
// and the curve is integrated as it is.)
const ON_Curve& CurveNearOrigin(const ON_Curve& curve, std::unique_ptr<ON_NurbsCurve>& moved) {
  // Other kinds of curve, and NURBS curves without a usable first control point, are integrated
  // where they lie. The returned reference is either the caller's curve or the copy owned by
  // moved, so both must outlive its use.
  const ON_NurbsCurve* nurbs = ON_NurbsCurve::Cast(&curve);
  ON_3dPoint start;
  if (!nurbs || nurbs->CVCount() < 1 || !nurbs->GetCV(0, start) || !start.IsValid()) return curve;
  const ON_BoundingBox box = nurbs->BoundingBox();
  // A curve whose box has diagonal 10 is moved when the box's centre is 1000 from the origin, but
  // not when it is 5 away.
  if (!box.IsValid() || ON_3dVector(box.Center()).Length() <= box.Diagonal().Length()) return curve;
  moved = std::make_unique<ON_NurbsCurve>(*nurbs);
  // A translation changes neither knots nor derivatives, so parameters and span breaks taken from
  // the original curve also hold for the copy.
  if (!moved->Translate(ON_3dPoint::Origin - start)) {
    moved.reset();
    return curve;
  }
  return *moved;
}

// Measures length by integrating the speed |C'(t)|. It keeps a reference to the curve, which must
// outlive it, and carries a span hint and a piece counter from call to call.
class SpeedIntegrator {
 public:
  explicit SpeedIntegrator(const ON_Curve& curve) : m_curve(CurveNearOrigin(curve, m_moved)) {}

  bool Speed(double t, double* speed) {
    ON_3dPoint p;
    ON_3dVector d;
    // Samples of one piece often fall in the same span, and the hint then spares Evaluate the knot
    // search.
    if (!m_curve.Ev1Der(t, p, d, 0, &m_hint)) return false;
    *speed = d.Length();
    return std::isfinite(*speed);
  }

  // Gauss-Legendre estimate of the length over [a, b] (signed by b - a).
  bool Rule(double a, double b, double* length) {
    // With b below a, half is negative and so is the length. ArcLengthPoint relies on this sign
    // when a Newton step goes backwards.
    const double mid = 0.5 * (a + b), half = 0.5 * (b - a);
    double sum = 0.0;
    for (int i = 0; i < 4; ++i) {
      double s0 = 0, s1 = 0;
      if (!Speed(mid - half * kGaussNode[i], &s0) || !Speed(mid + half * kGaussNode[i], &s1)) return false;
      sum += kGaussWeight[i] * (s0 + s1);
    }
    *length = sum * half;
    return true;
  }

  // Adaptive: a piece is accepted when its two halves agree with the whole to
  // its share (by parameter width) of the absolute tolerance.
  bool Adaptive(double a, double b, double whole, double tol_per_unit, int depth, double* length) {
    // The whole estimate comes from the caller, so each level evaluates just the two halves, and
    // these become the whole estimates of the next level.
    const double mid = 0.5 * (a + b);
    double left = 0, right = 0;
    if (!Rule(a, mid, &left) || !Rule(mid, b, &right)) return false;
    const double halves = left + right;
    // The floor keeps rounding noise from driving the bisection when the tolerance is below it.
    const double allowed = std::max(tol_per_unit * std::fabs(b - a), 64.0 * ON_EPSILON * std::fabs(halves));
    // Besides agreement, the depth limit, the piece limit or a midpoint that rounds onto an end
    // stops the bisection. The sum of the halves is then returned as the best estimate, not as a
    // failure.
    if (std::fabs(halves - whole) <= allowed || depth >= kMaxLengthDepth || m_pieces >= kMaxLengthPieces || mid == a ||
        mid == b) {
      *length = halves;
      return true;
    }
    // The counter is shared by all branches of one Length call, so it bounds the total work, while
    // depth bounds a single branch.
    ++m_pieces;
    double l0 = 0, l1 = 0;
    if (!Adaptive(a, mid, left, tol_per_unit, depth + 1, &l0) || !Adaptive(mid, b, right, tol_per_unit, depth + 1, &l1))
      return false;
    *length = l0 + l1;
    return true;
  }

  // tol_per_unit is an absolute length error per unit of parameter. The pieces' shares therefore
  // add up to the tolerance of the full interval, however it is cut.
  bool Length(double a, double b, double tol_per_unit, double* length) {
    if (a == b) {
      *length = 0.0;
      return true;
    }
    double whole = 0;
    if (!Rule(a, b, &whole)) return false;
    m_pieces = 0;
    return Adaptive(a, b, whole, tol_per_unit, 0, length);
  }

 private:
  // Must be declared before m_curve: members are initialized in declaration order, and the
  // initializer of m_curve may store the moved copy here.
  std::unique_ptr<ON_NurbsCurve> m_moved;
  const ON_Curve& m_curve;
  int m_hint = 0;
  int m_pieces = 0;  // bisections of the current Length
};

// Lengths of the spans between consecutive breaks, to a relative tolerance of the whole.
bool SpanLengths(SpeedIntegrator& integrator, const std::vector<double>& breaks, double fractional_tolerance,
                 std::vector<double>& lengths, double* tol_per_unit) {
  // Needs at least two increasing breaks, which GetSpansIn provides; with fewer, the count and the
  // width below would make no sense.
  const size_t span_count = breaks.size() - 1;
  double estimate = 0;
  for (size_t i = 0; i < span_count; ++i) {
    double l = 0;
    if (!integrator.Rule(breaks[i], breaks[i + 1], &l)) return false;
    estimate += l;
  }
  // Written as a negated comparison so that NaN falls back to the default as well as zero and
  // negative values.
  if (!(fractional_tolerance > 0.0) || !std::isfinite(fractional_tolerance)) fractional_tolerance = ON_DEFAULT_LENGTH_TOLERANCE;
  // The first pass gives a rough total that turns the relative tolerance into an absolute one per
  // unit of parameter. With tolerance 1e-8, estimate 50 and width 4 that is 1.25e-7, so a span of
  // width 2 may be off by 2.5e-7.
  const double width = breaks.back() - breaks.front();
  *tol_per_unit = fractional_tolerance * estimate / width;
  lengths.assign(span_count, 0.0);
  for (size_t i = 0; i < span_count; ++i)
    if (!integrator.Length(breaks[i], breaks[i + 1], *tol_per_unit, &lengths[i])) return false;
  return true;
}

}  // namespace

// ---- knot vector helpers ----

bool ON_IsValidKnotVector(int order, int cv_count, const double* knot) {
  if (order < 2 || cv_count < order || !knot) return false;
  const int knot_count = ON_KnotCount(order, cv_count);
  const int degree = order - 1;
  for (int i = 0; i < knot_count; ++i) {
    if (!std::isfinite(knot[i])) return false;
    if (i > 0 && knot[i] < knot[i - 1]) return false;
    // A cubic may have three equal knots in a row but not four. The knots are already known not to
    // decrease up to here, so comparing the two ends of the run is enough.
    if (i >= degree && knot[i] == knot[i - degree]) return false;  // degree + 1 equal knots
  }
  // The first and last spans of the domain must have a positive width, so the ends of the domain
  // belong to real spans.
  return knot[order - 2] < knot[order - 1] && knot[cv_count - 2] < knot[cv_count - 1];
}

// Returns how many knots and control points to skip to reach the span of t, 0 for the first. With
// order 4, 5 control points and knots 0, 0, 0, 1, 2, 2, 2, t = 1 gives span 1, or span 0 with a
// negative side. A t outside the domain takes the nearest end span, whose polynomial is then
// extended.
int ON_NurbsSpanIndex(int order, int cv_count, const double* knot, double t, int side, int hint) {
  if (order < 2 || cv_count < order || !knot) return 0;
  const int lo = order - 2, hi = cv_count - 1;  // domain knots
  const int last_span = cv_count - order;
  // A hint of 0 means no hint. Others are taken when t lies in the half-open span they name, the
  // same answer the search gives; a negative side skips this because it wants the span to the left
  // of a knot.
  if (hint > 0 && hint <= last_span && side >= 0) {
    const int s = hint + order - 2;
    if (knot[s] <= t && t < knot[s + 1]) return hint;
  }
  int s;
  if (side < 0)
    s = (int)(std::lower_bound(knot + lo, knot + hi + 1, t) - knot) - 1;  // last knot < t
  else
    s = (int)(std::upper_bound(knot + lo, knot + hi + 1, t) - knot) - 1;  // last knot <= t
  // At the end of the domain the search lands on the last knot, so it is pulled back to hi - 1.
  // Repeated knots make empty spans; the two loops move up to a span of positive width, then down
  // if the top was reached without one.
  s = std::clamp(s, lo, hi - 1);
  while (s < hi - 1 && !(knot[s] < knot[s + 1])) ++s;
  while (s > lo && !(knot[s] < knot[s + 1])) --s;
  return s - lo;
}

// Writes der_count + 1 rows of order values to N: entry k * order + j is derivative k of basis
// function j. knot must already be advanced by the span index, and 2 * (order - 1) knots are read
// from there.
bool ON_EvaluateNurbsBasisDerivatives(int order, const double* knot, double t, int der_count, double* N) {
  if (order < 2 || order > ON_NURBS_MAX_ORDER || !knot || !N || der_count < 0) return false;
  const int p = order - 1;
  // The span must have a positive width. The divisors of the table are knot differences that
  // contain this span, so this one test keeps them above 0.
  if (!(knot[p - 1] < knot[p])) return false;
  // Triangular table of basis values (upper part) and knot differences (lower part).
  double ndu[ON_NURBS_MAX_ORDER][ON_NURBS_MAX_ORDER];
  double left[ON_NURBS_MAX_ORDER], right[ON_NURBS_MAX_ORDER];
  ndu[0][0] = 1.0;
  // Raises the degree one step at a time, with saved carrying the part of each term that belongs
  // to the next function. For degree 1 on knots 0, 1 at t = 0.25, left is 0.25 and right is 0.75,
  // which gives the values 0.75 and 0.25.
  for (int j = 1; j <= p; ++j) {
    left[j] = t - knot[p - j];
    right[j] = knot[p - 1 + j] - t;
    double saved = 0.0;
    for (int r = 0; r < j; ++r) {
      ndu[j][r] = right[r + 1] + left[j - r];
      const double temp = ndu[r][j - 1] / ndu[j][r];
      ndu[r][j] = saved + right[r + 1] * temp;
      saved = left[j - r] * temp;
    }
    ndu[j][j] = saved;
  }
  for (int j = 0; j <= p; ++j) N[j] = ndu[j][p];
  const int n = std::min(der_count, p);
  // A polynomial of degree p has zero derivatives beyond p, so those rows are cleared and left out
  // of the work below.
  for (int k = n + 1; k <= der_count; ++k)
    for (int j = 0; j <= p; ++j) N[k * order + j] = 0.0;
  if (n == 0) return true;

  // Two rows of coefficients are enough, since derivative k is built from the coefficients of k -
  // 1. s1 names the finished row and s2 the one being filled; they swap after each k.
  double a[2][ON_NURBS_MAX_ORDER];
  for (int r = 0; r <= p; ++r) {
    int s1 = 0, s2 = 1;
    a[0][0] = 1.0;
    for (int k = 1; k <= n; ++k) {
      double d = 0.0;
      const int rk = r - k, pk = p - k;
      if (r >= k) {
        a[s2][0] = a[s1][0] / ndu[pk + 1][rk];
        d = a[s2][0] * ndu[rk][pk];
      }
      // j1 and j2 cut off the terms that would use basis functions outside the triangular table,
      // which happens for the first and last few r.
      const int j1 = (rk >= -1) ? 1 : -rk;
      const int j2 = (r - 1 <= pk) ? k - 1 : p - r;
      for (int j = j1; j <= j2; ++j) {
        a[s2][j] = (a[s1][j] - a[s1][j - 1]) / ndu[pk + 1][rk + j];
        d += a[s2][j] * ndu[rk + j][pk];
      }
      if (r <= pk) {
        a[s2][k] = -a[s1][k - 1] / ndu[pk + 1][r];
        d += a[s2][k] * ndu[r][pk];
      }
      N[k * order + r] = d;
      std::swap(s1, s2);
    }
  }
  // Applies the factors p, p(p - 1), p(p - 1)(p - 2) and so on that the loop above left out. A
  // cubic gets 3, 6 and 6 for its three derivatives.
  double factor = p;
  for (int k = 1; k <= n; ++k) {
    for (int j = 0; j <= p; ++j) N[k * order + j] *= factor;
    factor *= (p - k);
  }
  return true;
}

// ---- ON_Curve ----

const ON_ClassId ON_Curve::m_ON_Curve_class_rtti("ON_Curve", "ON_Geometry", nullptr, "a5806142-b3e4-4239-8340-4a2d078f8c92");
const ON_ClassId* ON_Curve::ClassId() const { return &m_ON_Curve_class_rtti; }
ON_Curve* ON_Curve::Cast(ON_Object* p) { return (p && p->IsKindOf(&m_ON_Curve_class_rtti)) ? static_cast<ON_Curve*>(p) : nullptr; }
const ON_Curve* ON_Curve::Cast(const ON_Object* p) {
  return (p && p->IsKindOf(&m_ON_Curve_class_rtti)) ? static_cast<const ON_Curve*>(p) : nullptr;
}

// The default for curves without a NURBS form. A result below 1 makes NurbsCurve return null.
int ON_Curve::GetNurbForm(ON_NurbsCurve&, double, const ON_Interval*) const { return 0; }

// With a null pNurbsCurve the result is newly allocated and the caller must delete it. With a
// curve passed in, that curve is filled and returned, and it is not deleted on failure.
ON_NurbsCurve* ON_Curve::NurbsCurve(ON_NurbsCurve* pNurbsCurve, double tolerance, const ON_Interval* sub_domain) const {
  ON_NurbsCurve* result = pNurbsCurve ? pNurbsCurve : new ON_NurbsCurve();
  if (GetNurbForm(*result, tolerance, sub_domain) < 1) {
    if (!pNurbsCurve) delete result;
    return nullptr;
  }
  return result;
}

bool ON_Curve::EvPoint(double t, ON_3dPoint& point, int side, int* hint) const {
  double v[3];
  if (!Evaluate(t, 0, 3, v, side, hint)) return false;
  point.Set(v[0], v[1], v[2]);
  return true;
}

// Evaluate writes the point and then the derivatives, v_stride doubles apart. With a stride of 3
// the first derivative starts at v[3] and, in Ev2Der, the second at v[6].
bool ON_Curve::Ev1Der(double t, ON_3dPoint& point, ON_3dVector& derivative, int side, int* hint) const {
  double v[6];
  if (!Evaluate(t, 1, 3, v, side, hint)) return false;
  point.Set(v[0], v[1], v[2]);
  derivative.Set(v[3], v[4], v[5]);
  return true;
}

bool ON_Curve::Ev2Der(double t, ON_3dPoint& point, ON_3dVector& first_derivative, ON_3dVector& second_derivative, int side,
                      int* hint) const {
  double v[9];
  if (!Evaluate(t, 2, 3, v, side, hint)) return false;
  point.Set(v[0], v[1], v[2]);
  first_derivative.Set(v[3], v[4], v[5]);
  second_derivative.Set(v[6], v[7], v[8]);
  return true;
}

ON_3dPoint ON_Curve::PointAt(double t) const {
  ON_3dPoint p;
  return EvPoint(t, p) ? p : ON_3dPoint::UnsetPoint;
}

ON_3dPoint ON_Curve::PointAtStart() const { return PointAt(Domain()[0]); }

// Side -1 evaluates the end of the domain from the span before it.
ON_3dPoint ON_Curve::PointAtEnd() const {
  ON_3dPoint p;
  return EvPoint(Domain()[1], p, -1) ? p : ON_3dPoint::UnsetPoint;
}

ON_3dVector ON_Curve::DerivativeAt(double t) const {
  ON_3dPoint p;
  ON_3dVector d;
  return Ev1Der(t, p, d) ? d : ON_3dVector::UnsetVector;
}

// Where the first derivative vanishes, as at a control point doubled at an end, the second
// derivative gives the direction instead. The zero vector means neither had one; an unset vector
// means the evaluation failed.
ON_3dVector ON_Curve::TangentAt(double t) const {
  ON_3dPoint p;
  ON_3dVector d1, d2;
  if (!Ev2Der(t, p, d1, d2)) return ON_3dVector::UnsetVector;
  if (d1.Unitize()) return d1;
  if (d2.Unitize()) return d2;
  return ON_3dVector::ZeroVector;
}

ON_3dVector ON_Curve::CurvatureAt(double t) const {
  ON_3dPoint p;
  ON_3dVector d1, d2;
  if (!Ev2Der(t, p, d1, d2)) return ON_3dVector::UnsetVector;
  const double speed2 = d1.LengthSquared();
  if (!(speed2 > 0.0) || !std::isfinite(speed2)) return ON_3dVector::ZeroVector;
  const ON_3dVector tangent = d1 / std::sqrt(speed2);
  // Removes the part of the second derivative along the tangent, which only changes the speed, and
  // divides by the squared speed. For a circle of radius 2 traced by angle, the second derivative
  // has length 2 and the squared speed is 4, so the curvature is 0.5.
  return (d2 - (d2 * tangent) * tangent) / speed2;
}

bool ON_Curve::FrameAt(double t, ON_Plane& plane) const {
  ON_3dPoint p;
  ON_3dVector d1, d2;
  if (!Ev2Der(t, p, d1, d2)) return false;
  ON_3dVector x = d1;
  if (!x.Unitize()) {
    x = d2;
    if (!x.Unitize()) return false;
  }
  // The y axis points towards the inside of the bend: it is the part of the second derivative at
  // right angles to x. Where the curve is straight there is none, and a perpendicular of x is used
  // instead.
  ON_3dVector y = d2 - (d2 * x) * x;
  // A normal part this small against the whole second derivative is rounding, not curvature.
  if (!(y.Length() > ON_SQRT_EPSILON * d2.Length()) || !y.Unitize()) {
    if (!y.PerpendicularTo(x)) return false;
  }
  plane.origin = p;
  plane.xaxis = x;
  plane.yaxis = y;
  plane.zaxis = ON_CrossProduct(x, y);
  plane.zaxis.Unitize();
  plane.UpdateEquation();
  return true;
}

// Compares places, not directions, so a polyline around a square is closed although it has a
// corner at its seam.
bool ON_Curve::IsClosed() const {
  const ON_Interval d = Domain();
  if (!d.IsIncreasing()) return false;
  const ON_3dPoint a = PointAtStart(), b = PointAtEnd();
  if (!a.IsValid() || !b.IsValid() || a.DistanceTo(b) > ON_ZERO_TOLERANCE) return false;
  // A curve that starts and ends at one spot is closed only when it goes somewhere in between.
  const ON_3dPoint p = PointAt(d.ParameterAt(1.0 / 3.0)), q = PointAt(d.ParameterAt(2.0 / 3.0));
  return a.DistanceTo(p) > ON_ZERO_TOLERANCE || a.DistanceTo(q) > ON_ZERO_TOLERANCE;
}

// Gives the ends of the smooth pieces within the requested part of the curve, at least two and
// strictly increasing. Spans 0, 1, 2, 3 cut to 0.5 .. 2 give 0.5, 1, 2. A sub_domain that reaches
// past the curve is clipped; one that misses it fails.
bool ON_Curve::GetSpansIn(const ON_Interval* sub_domain, std::vector<double>& breaks) const {
  breaks.clear();
  const int span_count = SpanCount();
  if (span_count < 1) return false;
  std::vector<double> spans((size_t)span_count + 1);
  if (!GetSpanVector(spans.data())) return false;
  double a = spans.front(), b = spans.back();
  if (sub_domain) {
    if (!sub_domain->IsIncreasing()) return false;
    a = std::max(a, (*sub_domain)[0]);
    b = std::min(b, (*sub_domain)[1]);
    if (!(a < b)) return false;
  }
  breaks.push_back(a);
  for (double s : spans)
    if (s > a && s < b) breaks.push_back(s);
  breaks.push_back(b);
  return true;
}

bool ON_Curve::GetLength(double* length, double fractional_tolerance, const ON_Interval* sub_domain) const {
  if (!length) return false;
  std::vector<double> breaks, lengths;
  if (!GetSpansIn(sub_domain, breaks)) return false;
  double tol_per_unit = 0;
  // Spans are measured one by one because derivatives may jump at a knot, and the Gauss rule
  // converges fast only where the speed is smooth.
  SpeedIntegrator integrator(*this);
  if (!SpanLengths(integrator, breaks, fractional_tolerance, lengths, &tol_per_unit)) return false;
  double sum = 0;
  for (double l : lengths) sum += l;
  *length = sum;
  return true;
}

namespace {

// The curve's spans and their lengths over sub_domain, measured once for any
// number of arc-length points.
struct ArcLengthSpans {
  std::vector<double> breaks, lengths;
  double tol_per_unit = 0, total = 0;
  // `breaks` holds the spans' ends already.
  bool Measure(SpeedIntegrator& integrator, double fractional_tolerance) {
    if (!SpanLengths(integrator, breaks, fractional_tolerance, lengths, &tol_per_unit)) return false;
    total = 0;
    for (double l : lengths) total += l;
    return true;
  }
};

// Parameter where the length from the start is s (in [0, 1]) of the whole.
// One integrator serves every point of a batch: building one copies a curve
// far from the origin, which for a path sampled at every frame was most of
// the sampling's allocations; its span hint changes no result.
bool ArcLengthPoint(SpeedIntegrator& integrator, const ArcLengthSpans& m, double fractional_tolerance, double s,
                    double* t) {
  if (s == 0.0 || !(m.total > 0.0)) {
    *t = m.breaks.front();
    return true;
  }
  if (s == 1.0) {
    *t = m.breaks.back();
    return true;
  }
  // Walks whole spans until the rest fits in one. With span lengths 2, 3, 5 and s = 0.4, 4 is
  // wanted: 2 is used up by the first span and the other 2 are sought in the second.
  double remaining = s * m.total;
  size_t span = 0;
  while (span + 1 < m.lengths.size() && remaining > m.lengths[span]) remaining -= m.lengths[span++];
  // Subtracting rounded lengths can leave slightly more than the last span holds, so the rest is
  // capped there.
  remaining = std::min(remaining, m.lengths[span]);

  // Solve length(a, t) = remaining in [a, b] with Newton steps kept inside a shrinking bracket.
  double lo = m.breaks[span], hi = m.breaks[span + 1];
  const double a = lo;
  // Starts from the parameter that would be right at constant speed. A span without length has
  // just its start to offer.
  double tc = m.lengths[span] > 0 ? a + (hi - a) * (remaining / m.lengths[span]) : a;
  double len_c = 0;
  if (!integrator.Length(a, tc, m.tol_per_unit, &len_c)) return false;
  // Much tighter than the tolerance of the lengths themselves, so that the search adds little
  // error of its own.
  const double target_tol = 1.0e-3 * fractional_tolerance * m.total;
  for (int iter = 0; iter < 100; ++iter) {
    const double g = len_c - remaining;
    if (std::fabs(g) <= target_tol) break;
    if (g < 0)
      lo = tc;
    else
      hi = tc;
    double speed = 0;
    if (!integrator.Speed(tc, &speed)) return false;
    // The derivative of length by parameter is the speed, so g / speed is the Newton step. Where
    // the speed is 0 or the step leaves the bracket, the midpoint of the bracket is taken, which
    // still narrows it.
    double tn = speed > 0 ? tc - g / speed : 0.5 * (lo + hi);
    if (!(tn > lo && tn < hi)) tn = 0.5 * (lo + hi);
    if (tn == tc) break;
    double step = 0;
    if (!integrator.Length(tc, tn, m.tol_per_unit, &step)) return false;
    // Only the stretch from the old parameter to the new one is integrated and added with its
    // sign, not the whole length from a again.
    len_c += step;
    tc = tn;
    if (hi - lo <= 4.0 * ON_EPSILON * std::max(1.0, std::fabs(tc))) break;
  }
  *t = tc;
  return true;
}

// Lets rounding put a fraction slightly outside 0 .. 1; the callers clamp it afterwards.
bool ArcLengthFractionUsable(double s) { return std::isfinite(s) && s >= -ON_ZERO_TOLERANCE && s <= 1.0 + ON_ZERO_TOLERANCE; }

}  // namespace

bool ON_Curve::GetNormalizedArcLengthPoint(double s, double* t, double fractional_tolerance, const ON_Interval* sub_domain) const {
  if (!t || !ArcLengthFractionUsable(s)) return false;
  s = std::clamp(s, 0.0, 1.0);
  if (s == 0.0 || s == 1.0) {
    // The ends need no length.
    std::vector<double> breaks;
    if (!GetSpansIn(sub_domain, breaks)) return false;
    *t = s == 0.0 ? breaks.front() : breaks.back();
    return true;
  }
  ArcLengthSpans m;
  SpeedIntegrator integrator(*this);
  return GetSpansIn(sub_domain, m.breaks) && m.Measure(integrator, fractional_tolerance) &&
         ArcLengthPoint(integrator, m, fractional_tolerance, s, t);
}

bool ON_Curve::GetNormalizedArcLengthPoints(int count, const double* s, double* t, double absolute_tolerance,
                                            double fractional_tolerance, const ON_Interval* sub_domain) const {
  (void)absolute_tolerance;
  if (count < 1 || !s || !t) return false;
  // The fractions are tested before the curve is measured, so an unusable one fails the batch
  // before a result is written to t.
  for (int i = 0; i < count; ++i)
    if (!ArcLengthFractionUsable(s[i])) return false;
  ArcLengthSpans m;
  SpeedIntegrator integrator(*this);
  if (!GetSpansIn(sub_domain, m.breaks) || !m.Measure(integrator, fractional_tolerance)) return false;
  for (int i = 0; i < count; ++i)
    if (!ArcLengthPoint(integrator, m, fractional_tolerance, std::clamp(s[i], 0.0, 1.0), &t[i])) return false;
  return true;
}

// Turns the length into a fraction of the whole and leaves the search to
// GetNormalizedArcLengthPoint. On a curve of length 8, a segment of 2 becomes the fraction 0.25.
bool ON_Curve::LengthParameter(double segment_length, double* t, double fractional_tolerance, const ON_Interval* sub_domain) const {
  double length = 0;
  if (!t || !std::isfinite(segment_length) || !GetLength(&length, fractional_tolerance, sub_domain)) return false;
  // A length taken from an earlier measurement may exceed this one by its tolerance. Such values
  // are accepted and clamped to the nearer end.
  const double slack = fractional_tolerance * length;
  if (segment_length < -slack || segment_length > length + slack) return false;
  const double s = length > 0 ? segment_length / length : 0.0;
  return GetNormalizedArcLengthPoint(std::clamp(s, 0.0, 1.0), t, fractional_tolerance, sub_domain);
}

// Samples the spans, then refines around each sample that is no farther than its neighbours. The
// best sample stays a candidate throughout, so a refinement that fails or does not improve costs
// nothing.
bool ON_Curve::GetClosestPoint(const ON_3dPoint& test_point, double* t, double maximum_distance, const ON_Interval* sub_domain) const {
  if (!t || !test_point.IsValid()) return false;
  std::vector<double> breaks;
  if (!GetSpansIn(sub_domain, breaks)) return false;

  // Sample every span densely enough to see each local minimum of the distance.
  const int per_span = std::max(4, 3 * (Degree() + 1));
  std::vector<double> ts;
  std::vector<double> d2;
  ts.reserve((breaks.size() - 1) * (size_t)per_span + 1);
  for (size_t i = 0; i + 1 < breaks.size(); ++i)
    for (int k = 0; k < per_span; ++k) ts.push_back(breaks[i] + (breaks[i + 1] - breaks[i]) * k / per_span);
  ts.push_back(breaks.back());
  d2.resize(ts.size());
  int hint = 0;
  for (size_t i = 0; i < ts.size(); ++i) {
    ON_3dPoint p;
    // The last sample is the end of the range and is evaluated from the left, which keeps it on
    // the span that was asked for when sub_domain stops at an inner knot.
    if (!EvPoint(ts[i], p, i + 1 == ts.size() ? -1 : 0, &hint)) return false;
    d2[i] = p.DistanceToSquared(test_point);
  }

  double best_t = ts[0], best_d2 = d2[0];
  for (size_t i = 1; i < ts.size(); ++i)
    if (d2[i] < best_d2) {
      best_d2 = d2[i];
      best_t = ts[i];
    }

  // f(t) = (C(t) - P) . C'(t) vanishes at a distance extremum; f' = C'.C' + (C - P).C''.
  auto f_and_df = [&](double u, double* f, double* df) {
    ON_3dPoint p;
    ON_3dVector d1, dd;
    if (!Ev2Der(u, p, d1, dd, 0, &hint)) return false;
    const ON_3dVector r = p - test_point;
    *f = r * d1;
    *df = d1 * d1 + r * dd;
    return std::isfinite(*f) && std::isfinite(*df);
  };
  // Replaces the best parameter only when the new point is strictly nearer, so the answer cannot
  // get worse.
  auto consider = [&](double u) {
    ON_3dPoint p;
    if (EvPoint(u, p, 0, &hint)) {
      const double dd = p.DistanceToSquared(test_point);
      if (dd < best_d2) {
        best_d2 = dd;
        best_t = u;
      }
    }
  };
  // Safeguarded Newton on a bracket with f(lo) < 0 < f(hi).
  auto refine = [&](double lo, double hi) {
    double u = 0.5 * (lo + hi);
    for (int iter = 0; iter < 60; ++iter) {
      double f = 0, df = 0;
      if (!f_and_df(u, &f, &df)) return;
      if (f == 0.0) break;
      if (f < 0)
        lo = u;
      else
        hi = u;
      // A Newton step is used only where the slope is positive and the step stays inside the
      // bracket; otherwise the bracket is halved. The slope can be negative far from the minimum,
      // where Newton would run towards a maximum.
      double un = df > 0 ? u - f / df : 0.5 * (lo + hi);
      if (!(un > lo && un < hi)) un = 0.5 * (lo + hi);
      // Stops when a step is down to the rounding of the parameter itself, as further steps could
      // not change it meaningfully.
      if (std::fabs(un - u) <= 2.0 * ON_EPSILON * std::max(1.0, std::fabs(u))) {
        u = un;
        break;
      }
      u = un;
    }
    consider(u);
  };

  const size_t last = ts.size() - 1;
  for (size_t i = 0; i <= last; ++i) {
    // Equal neighbours count as minima too, so a minimum lying midway between two equally distant
    // samples is not passed over. An end needs to beat just its one neighbour.
    const bool local_min = (i == 0 || d2[i] <= d2[i - 1]) && (i == last || d2[i] <= d2[i + 1]);
    if (!local_min) continue;
    double fi = 0, dfi = 0;
    if (!f_and_df(ts[i], &fi, &dfi)) continue;
    // The sign of f tells on which side the distance falls: positive means the minimum lies to the
    // left, negative to the right. Refinement needs f to change sign across that interval; at a
    // corner it may not, and the sample itself then stands.
    if (fi > 0 && i > 0) {
      double fl = 0, dfl = 0;
      if (f_and_df(ts[i - 1], &fl, &dfl) && fl < 0) refine(ts[i - 1], ts[i]);
    } else if (fi < 0 && i < last) {
      double fr = 0, dfr = 0;
      if (f_and_df(ts[i + 1], &fr, &dfr) && fr > 0) refine(ts[i], ts[i + 1]);
    }
  }
  // A maximum_distance of 0 or less sets no limit. When the nearest point is too far away, t is
  // not written.
  if (maximum_distance > 0.0 && std::sqrt(best_d2) > maximum_distance) return false;
  *t = best_t;
  return true;
}

// ---- ON_NurbsCurve ----

ON_OBJECT_IMPLEMENT(ON_NurbsCurve, ON_Curve, "2f1aecb2-0f1b-4a29-b71b-6ec42f889ba0");

ON_NurbsCurve::ON_NurbsCurve(int dimension, bool bIsRational, int order, int cv_count) {
  Create(dimension, bIsRational, order, cv_count);
}

// Refuses bad arguments before touching a member. Afterwards the knots are all 0, which IsValid
// rejects, so the caller still has to set them.
bool ON_NurbsCurve::Create(int dimension, bool bIsRational, int order, int cv_count) {
  if (dimension != 3 || order < 2 || order > ON_NURBS_MAX_ORDER || cv_count < order) return false;
  m_dim = dimension;
  m_is_rat = bIsRational;
  m_order = order;
  m_cv_count = cv_count;
  m_knot.assign((size_t)ON_KnotCount(order, cv_count), 0.0);
  // CVSize() depends on m_dim and m_is_rat, which must therefore be assigned first.
  m_cv.assign((size_t)cv_count * (size_t)CVSize(), 0.0);
  if (m_is_rat)
    for (int i = 0; i < cv_count; ++i) m_cv[(size_t)i * (size_t)CVSize() + (size_t)m_dim] = 1.0;
  return true;
}

void ON_NurbsCurve::Destroy() {
  m_dim = 0;
  m_is_rat = false;
  m_order = 0;
  m_cv_count = 0;
  m_knot.clear();
  m_cv.clear();
}

bool ON_NurbsCurve::CreateClampedUniformNurbs(int dimension, int order, int point_count, const ON_3dPoint* point, double knot_delta) {
  if (!point || !(knot_delta > 0.0) || !std::isfinite(knot_delta)) return false;
  ON_NurbsCurve c;
  if (!c.Create(dimension, false, order, point_count)) return false;
  const int p = order - 1;
  // Gives degree equal knots at each end, so the curve starts at the first point and ends at the
  // last. For order 4, 5 points and a delta of 1, the values are 0, 0, 0, 1, 2, 2, 2.
  for (int j = 0; j < c.KnotCount(); ++j) c.m_knot[(size_t)j] = knot_delta * std::clamp(j - (p - 1), 0, point_count - p);
  for (int i = 0; i < point_count; ++i) c.SetCV(i, point[i]);
  MoveShapeFrom(c);
  return true;
}

bool ON_NurbsCurve::CreateLine(const ON_Line& line) {
  const ON_3dPoint pts[2] = {line.from, line.to};
  return CreateClampedUniformNurbs(3, 2, 2, pts, 1.0);
}

// At order 2 there is one knot per point, and the curve reaches point i at knot i. By chord
// length, points 3 and then 4 apart get the knots 0, 3, 7.
bool ON_NurbsCurve::CreatePolyline(const ON_3dPoint* point, int point_count, bool bChordLength) {
  if (!point || point_count < 2) return false;
  ON_NurbsCurve c;
  if (!c.Create(3, false, 2, point_count)) return false;
  double u = 0;
  for (int i = 0; i < point_count; ++i) {
    if (i > 0) {
      const double step = bChordLength ? point[i].DistanceTo(point[i - 1]) : 1.0;
      // Under chord length two equal neighbouring points would give equal knots, so they are
      // refused. With uniform knots the step is 1 and duplicates pass.
      if (!(step > 0.0) || !std::isfinite(step)) return false;
      u += step;
    }
    c.m_knot[(size_t)i] = u;
    c.SetCV(i, point[i]);
  }
  MoveShapeFrom(c);
  return true;
}

// Four quadratic rational arcs around a square. The even control points lie on the circle with
// weight 1, the odd ones at the square's corners with weight cos 45°, which makes each arc exactly
// circular. The domain is 0 to 2 pi, but parameter and angle agree only at the ends and middle of
// an arc.
bool ON_NurbsCurve::CreateCircle(const ON_Plane& plane, double radius) {
  if (!(radius > 0.0) || !std::isfinite(radius)) return false;
  ON_NurbsCurve c;
  if (!c.Create(3, true, 3, 9)) return false;
  static const double kCorner[9][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}};
  const double corner_weight = std::sqrt(0.5);
  for (int i = 0; i < 9; ++i) {
    const ON_3dPoint p = plane.origin + radius * kCorner[i][0] * plane.xaxis + radius * kCorner[i][1] * plane.yaxis;
    c.SetCV(i, ON_4dPoint::FromEuclidean(p, (i % 2) ? corner_weight : 1.0));
  }
  const double quarter = 0.5 * ON_PI;
  const double knots[10] = {0, 0, quarter, quarter, 2 * quarter, 2 * quarter, 3 * quarter, 3 * quarter, 2 * ON_PI, 2 * ON_PI};
  c.m_knot.assign(knots, knots + 10);
  MoveShapeFrom(c);
  return true;
}

// Finds the cubic through the points with knots at their chord lengths. n + 1 points give n + 1
// conditions for n + 3 control points, and the two that are missing come from the end tangents, or
// from a zero second derivative at an end without a usable one.
bool ON_NurbsCurve::CreateInterpolatedCubic(const ON_3dPoint* point, int point_count, const ON_3dVector* start_tangent,
                                            const ON_3dVector* end_tangent) {
  if (!point || point_count < 2) return false;
  const int n = point_count - 1;
  const int cv_count = n + 3;
  ON_NurbsCurve c;
  if (!c.Create(3, false, 4, cv_count)) return false;
  std::vector<double> u((size_t)point_count, 0.0);
  for (int k = 1; k <= n; ++k) {
    if (!point[k].IsValid()) return false;
    const double step = point[k].DistanceTo(point[k - 1]);
    if (!(step > 0.0) || !std::isfinite(step)) return false;
    u[(size_t)k] = u[(size_t)k - 1] + step;
  }
  if (!point[0].IsValid()) return false;
  size_t kk = 0;
  for (int r = 0; r < 3; ++r) c.m_knot[kk++] = u[0];
  for (int k = 1; k < n; ++k) c.m_knot[kk++] = u[(size_t)k];
  for (int r = 0; r < 3; ++r) c.m_knot[kk++] = u[(size_t)n];

  // Banded system: row r couples CVs r-2 .. r+2, stored at band[r][c - r + 2].
  const int size = cv_count;
  std::vector<double> band((size_t)size * 5, 0.0);
  std::vector<ON_3dPoint> rhs((size_t)size);
  // Valid only for columns within 2 of the row; a column farther away would land in another row's
  // storage.
  auto at = [&](int r, int col) -> double& { return band[(size_t)r * 5 + (size_t)(col - r + 2)]; };
  double N[3 * 4];
  auto basis_row = [&](int r, double t, int der, int side) {
    const int span = ON_NurbsSpanIndex(4, cv_count, c.m_knot.data(), t, side);
    if (!ON_EvaluateNurbsBasisDerivatives(4, c.m_knot.data() + span, t, der, N)) return false;
    for (int j = 0; j < 4; ++j) {
      const int col = span + j;
      // A coefficient outside the band can be ignored if it is 0, but another value would change
      // the system if dropped, so the build fails instead.
      if (col - r < -2 || col - r > 2) {
        if (N[der * 4 + j] != 0.0) return false;
        continue;
      }
      at(r, col) = N[der * 4 + j];
    }
    return true;
  };
  // A missing, invalid or zero tangent all count as not given. Only the direction matters, since
  // the vector is unitized.
  auto unit = [](const ON_3dVector* v, ON_3dVector& out) {
    if (!v) return false;
    out = *v;
    return out.IsValid() && out.Unitize();
  };

  at(0, 0) = 1.0;
  rhs[0] = point[0];
  ON_3dVector dir;
  if (unit(start_tangent, dir)) {
    at(1, 1) = 1.0;
    // At a clamped cubic start the derivative is 3 * (CV1 - CV0) / (u[1] - u[0]). Setting it to
    // the unit tangent puts CV1 a third of the first chord from the point: 2 units along for a
    // chord of 6.
    rhs[1] = point[0] + dir * ((u[1] - u[0]) / 3.0);
  } else if (!basis_row(1, u[0], 2, 0)) {
    return false;
  }
  for (int k = 1; k < n; ++k) {
    if (!basis_row(k + 1, u[(size_t)k], 0, 0)) return false;
    rhs[(size_t)k + 1] = point[k];
  }
  if (unit(end_tangent, dir)) {
    at(n + 1, n + 1) = 1.0;
    rhs[(size_t)n + 1] = point[n] - dir * ((u[(size_t)n] - u[(size_t)n - 1]) / 3.0);
  } else if (!basis_row(n + 1, u[(size_t)n], 2, -1)) {
    return false;
  }
  at(n + 2, n + 2) = 1.0;
  rhs[(size_t)n + 2] = point[n];

  // Gaussian elimination inside the band; interpolation matrices of this kind need no pivoting.
  for (int col = 0; col < size; ++col) {
    const double pivot = at(col, col);
    if (!(std::fabs(pivot) > 0.0) || !std::isfinite(pivot)) return false;
    // The band reaches two columns to each side, so a pivot affects at most the next two rows and
    // two further columns. Without row exchanges no value appears outside the band, and the cost
    // grows linearly with the number of points.
    for (int r = col + 1; r <= std::min(col + 2, size - 1); ++r) {
      const double factor = at(r, col) / pivot;
      if (factor == 0.0) continue;
      for (int j = col; j <= std::min(col + 2, size - 1); ++j) at(r, j) -= factor * at(col, j);
      rhs[(size_t)r] -= ON_3dVector(rhs[(size_t)col]) * factor;
    }
  }
  std::vector<ON_3dPoint> cv((size_t)size);
  // Solves from the last row upwards, as each control point depends on at most the two after it.
  // An invalid result fails the call before the target curve is changed.
  for (int r = size - 1; r >= 0; --r) {
    ON_3dPoint x = rhs[(size_t)r];
    for (int j = r + 1; j <= std::min(r + 2, size - 1); ++j) x -= ON_3dVector(cv[(size_t)j]) * at(r, j);
    cv[(size_t)r] = x / at(r, r);
    if (!cv[(size_t)r].IsValid()) return false;
  }
  for (int i = 0; i < size; ++i) c.SetCV(i, cv[(size_t)i]);
  MoveShapeFrom(c);
  return true;
}

bool ON_NurbsCurve::IsValid() const {
  if (m_dim != 3 || m_order < 2 || m_order > ON_NURBS_MAX_ORDER || m_cv_count < m_order) return false;
  // The array sizes are settled before the knot check and the weight loop, which both read by
  // pointer or index without bounds tests.
  if ((int)m_knot.size() != KnotCount() || m_cv.size() != (size_t)m_cv_count * (size_t)CVSize()) return false;
  if (!ON_IsValidKnotVector(m_order, m_cv_count, m_knot.data()) || !AllFinite(m_cv)) return false;
  // A rational CV must also be finite where it lies (x/w), or the curve has no finite box.
  if (m_is_rat)
    for (int i = 0; i < m_cv_count; ++i) {
      const double* cv = &m_cv[(size_t)i * 4];
      if (!(cv[3] > 0.0) || !std::isfinite(cv[0] / cv[3]) || !std::isfinite(cv[1] / cv[3]) ||
          !std::isfinite(cv[2] / cv[3]))
        return false;
    }
  return true;
}

// With positive weights a curve lies inside the convex hull of its control points, so this box
// holds it but may be larger. A quadratic on (0, 0), (1, 2), (2, 0) rises only to height 1, while
// the box reaches 2.
ON_BoundingBox ON_NurbsCurve::BoundingBox() const {
  ON_BoundingBox box;
  for (int i = 0; i < m_cv_count; ++i) {
    ON_3dPoint p;
    if (GetCV(i, p) && p.IsValid()) box.Set(p, true);
  }
  return box;
}

bool ON_NurbsCurve::GetBBox(double* boxmin, double* boxmax, bool bGrowBox) const {
  return GetBBoxFromBox(BoundingBox(), boxmin, boxmax, bGrowBox);
}

bool ON_NurbsCurve::Transform(const ON_Xform& xform) {
  if (m_cv_count <= 0) return ON_Geometry::Transform(xform);
  if (m_dim != 3 || m_cv.size() != (size_t)m_cv_count * (size_t)CVSize()) return false;
  // Under a perspective map the points get different weights, which a plain curve cannot store.
  // Dividing them out per control point would bend the curve into another shape, so it becomes
  // rational first.
  if (IsPerspective(xform) && !m_is_rat) MakeRational();
  TransformCVs(m_cv, (size_t)CVSize(), m_is_rat, xform);
  return ON_Geometry::Transform(xform);
}

bool ON_NurbsCurve::Write(ON_BinaryArchive& archive) const {
  if (!archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, kCurveMajorVersion, kCurveMinorVersion)) return false;
  bool ok = archive.WriteInt((ON__INT32)m_dim) && archive.WriteInt((ON__INT32)(m_is_rat ? 1 : 0)) &&
            archive.WriteInt((ON__INT32)m_order) && archive.WriteInt((ON__INT32)m_cv_count) &&
            archive.WriteInt((ON__INT32)m_knot.size()) && WriteDoubles(archive, m_knot) &&
            archive.WriteInt((ON__INT32)m_cv.size()) && WriteDoubles(archive, m_cv);
  if (!archive.EndWrite3dmChunk()) ok = false;
  return ok;
}

bool ON_NurbsCurve::Read(ON_BinaryArchive& archive) {
  int major = 0, minor = 0;
  if (!archive.BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK, &major, &minor)) return false;
  bool ok = (major == kCurveMajorVersion);
  ON__INT32 dim = 0, is_rat = 0, order = 0, cv_count = 0, knot_count = 0, cv_value_count = 0;
  ON_NurbsCurve c;
  ok = ok && archive.ReadInt(&dim) && archive.ReadInt(&is_rat) && archive.ReadInt(&order) && archive.ReadInt(&cv_count);
  // An empty curve is stored as four zeros. It skips the range checks and Create, and its two list
  // counts must then be 0 to match the empty temporary.
  const bool empty = ok && dim == 0 && is_rat == 0 && order == 0 && cv_count == 0;
  if (ok && !empty) {
    ok = dim == 3 && (is_rat == 0 || is_rat == 1) && order >= 2 && order <= ON_NURBS_MAX_ORDER && cv_count >= order;
    // Every knot and CV value must be present before anything is allocated for them.
    const ON__UINT64 value_count = ok ? (ON__UINT64)order + (ON__UINT64)cv_count - 2u + (ON__UINT64)cv_count * (ON__UINT64)(dim + is_rat) : 0;
    ok = ok && value_count <= archive.BytesLeftInChunk() / 8u && c.Create(dim, is_rat == 1, order, cv_count);
  }
  // ReadDoubles reads as many values as the vector already holds, so the stored count must match
  // the size that Create derived from order and cv_count.
  ok = ok && archive.ReadInt(&knot_count) && knot_count == (ON__INT32)c.m_knot.size() && ReadDoubles(archive, c.m_knot);
  ok = ok && archive.ReadInt(&cv_value_count) && cv_value_count == (ON__INT32)c.m_cv.size() && ReadDoubles(archive, c.m_cv);
  ok = ok && (empty || c.IsValid());
  ok = ok && archive.ReadChunkWhole(minor, kCurveMinorVersion);
  // The chunk is ended on failure as well, to pair with the begin call, and only then does the
  // result decide whether the shape is taken over.
  if (!archive.EndRead3dmChunk()) ok = false;
  if (!ok) return false;
  MoveShapeFrom(c);
  return true;
}

ON_Interval ON_NurbsCurve::Domain() const { return KnotDomain(m_order, m_cv_count, m_knot); }

bool ON_NurbsCurve::SetDomain(double t0, double t1) {
  const ON_Interval d = Domain();
  if (!d.IsIncreasing() || !(t0 < t1) || !std::isfinite(t0) || !std::isfinite(t1)) return false;
  // Rescales the knots and leaves the control points alone, so the shape stays and only its
  // parameters change. Going from 0 .. 4 to 10 .. 18 doubles the spacing, and a knot at 1 moves to
  // 12.
  const double a = d[0], b = d[1], scale = (t1 - t0) / (b - a);
  for (double& k : m_knot) {
    // The domain ends map exactly, so a later Domain() reports t0 and t1 bit for bit.
    if (k == a)
      k = t0;
    else if (k == b)
      k = t1;
    else
      k = t0 + (k - a) * scale;
  }
  return true;
}

// Counts only spans of positive width within the domain. A cubic with knots 0, 0, 0, 1, 1, 2, 2, 2
// has two, as the repeated 1 encloses nothing.
int ON_NurbsCurve::SpanCount() const {
  const ON_Interval d = Domain();
  if (!d.IsIncreasing()) return 0;
  int count = 0;
  for (int i = m_order - 2; i < m_cv_count - 1; ++i)
    if (m_knot[(size_t)i] < m_knot[(size_t)i + 1]) ++count;
  return count;
}

// Writes SpanCount() + 1 increasing values, and the caller's buffer must have room for them. The
// repeated knot in 0, 0, 0, 1, 1, 2, 2, 2 appears once: 0, 1, 2.
bool ON_NurbsCurve::GetSpanVector(double* span_vector) const {
  if (!span_vector || SpanCount() < 1) return false;
  int n = 0;
  span_vector[n++] = m_knot[(size_t)m_order - 2];
  for (int i = m_order - 2; i < m_cv_count - 1; ++i)
    if (m_knot[(size_t)i] < m_knot[(size_t)i + 1]) span_vector[n++] = m_knot[(size_t)i + 1];
  return true;
}

bool ON_NurbsCurve::Reverse() {
  if (m_order < 2 || m_cv_count < m_order) return false;
  const size_t size = (size_t)CVSize();
  for (size_t i = 0, j = (size_t)m_cv_count - 1; i < j; ++i, --j)
    std::swap_ranges(m_cv.begin() + (std::ptrdiff_t)(i * size), m_cv.begin() + (std::ptrdiff_t)((i + 1) * size),
                     m_cv.begin() + (std::ptrdiff_t)(j * size));
  std::reverse(m_knot.begin(), m_knot.end());
  // Negating after the reversal puts the knots back in ascending order: 0, 0, 1, 3, 3 becomes -3,
  // -3, -1, 0, 0. The domain a .. b therefore turns into -b .. -a.
  for (double& k : m_knot) k = -k;
  return true;
}

// Writes the point and der_count derivatives to v, v_stride doubles apart, so v needs (der_count +
// 1) * v_stride of them. It sums control points times basis values and, for a rational curve,
// converts the homogeneous derivatives with the quotient rule.
bool ON_NurbsCurve::Evaluate(double t, int der_count, int v_stride, double* v, int side, int* hint) const {
  if (!v || der_count < 0 || m_dim != 3 || v_stride < m_dim || m_order < 2 || m_order > ON_NURBS_MAX_ORDER || m_cv_count < m_order ||
      (int)m_knot.size() != KnotCount() || m_cv.size() != (size_t)m_cv_count * (size_t)CVSize() || !std::isfinite(t))
    return false;
  const int span = ON_NurbsSpanIndex(m_order, m_cv_count, m_knot.data(), t, side, hint ? *hint : 0);
  if (hint) *hint = span;
  const int degree = m_order - 1;
  // The basis has no nonzero derivatives beyond the degree, and capping the count here keeps N and
  // A within their fixed sizes whatever der_count is.
  const int basis_ders = std::min(der_count, degree);
  double N[ON_NURBS_MAX_ORDER * ON_NURBS_MAX_ORDER];
  if (!ON_EvaluateNurbsBasisDerivatives(m_order, m_knot.data() + span, t, basis_ders, N)) return false;

  const int size = CVSize();
  // Only order consecutive control points, starting at the span index, have a nonzero basis
  // function on this span.
  const double* cv0 = &m_cv[(size_t)span * (size_t)size];
  // Homogeneous derivatives of the numerator (and of the weight when rational).
  double A[ON_NURBS_MAX_ORDER][kMaxCVSize];
  for (int d = 0; d <= basis_ders; ++d) {
    for (int c = 0; c < size; ++c) A[d][c] = 0.0;
    for (int j = 0; j < m_order; ++j) {
      const double nj = N[d * m_order + j];
      const double* cv = cv0 + j * size;
      for (int c = 0; c < size; ++c) A[d][c] += nj * cv[c];
    }
  }
  if (!m_is_rat) {
    for (int d = 0; d <= der_count; ++d)
      for (int c = 0; c < m_dim; ++c) v[(size_t)d * (size_t)v_stride + (size_t)c] = d <= basis_ders ? A[d][c] : 0.0;
    return true;
  }
  const double w0 = A[0][m_dim];
  if (w0 == 0.0 || !std::isfinite(w0)) return false;
  // Quotient rule: C(d) = (A(d) - sum_{k=1..d} binom(d,k) w(k) C(d-k)) / w.
  double binom_small[ON_NURBS_MAX_ORDER + 1] = {};
  std::vector<double> binom_large;
  double* binom = binom_small;
  // der_count has no upper limit, so a request beyond the stack array takes a heap one. The usual
  // few derivatives allocate nothing.
  if (der_count > ON_NURBS_MAX_ORDER) {
    binom_large.assign((size_t)der_count + 1, 0.0);
    binom = binom_large.data();
  }
  for (int d = 0; d <= der_count; ++d) {
    // binom holds row d of Pascal's triangle.
    for (int k = d; k > 0; --k) binom[k] += binom[k - 1];
    binom[0] = 1.0;
    double* out = v + (size_t)d * (size_t)v_stride;
    for (int c = 0; c < m_dim; ++c) {
      // Uses the lower derivatives already written to v, so d must run upwards. For d = 2 it gives
      // (A'' - 2 w' C' - w'' C) / w. Unlike a polynomial, a rational curve can have nonzero
      // derivatives beyond its degree, so the loop goes on after A has run out.
      double x = d <= basis_ders ? A[d][c] : 0.0;
      for (int k = 1; k <= std::min(d, basis_ders); ++k) x -= binom[k] * A[k][m_dim] * v[(size_t)(d - k) * (size_t)v_stride + (size_t)c];
      out[c] = x / w0;
    }
  }
  return true;
}

int ON_NurbsCurve::GetNurbForm(ON_NurbsCurve& nurbs_curve, double, const ON_Interval* sub_domain) const {
  if (!IsValid()) return 0;
  // Works on a copy, so this curve is not trimmed and nurbs_curve may even be this same object.
  ON_NurbsCurve c(*this);
  if (sub_domain && *sub_domain != Domain() && !c.Trim(*sub_domain)) return 0;
  nurbs_curve.MoveShapeFrom(c);
  return 1;
}

// Takes over the NURBS data and leaves whatever the base class holds in place. The source keeps
// its counts but loses its arrays, so it must not be used as a curve afterwards.
void ON_NurbsCurve::MoveShapeFrom(ON_NurbsCurve& source) {
  m_dim = source.m_dim;
  m_is_rat = source.m_is_rat;
  m_order = source.m_order;
  m_cv_count = source.m_cv_count;
  m_knot = std::move(source.m_knot);
  m_cv = std::move(source.m_cv);
}

// The pointer goes stale when m_cv is replaced, as MakeRational and InsertKnot do.
double* ON_NurbsCurve::CV(int i) {
  const size_t size = (size_t)CVSize();
  return (i >= 0 && i < m_cv_count && ((size_t)i + 1) * size <= m_cv.size()) ? &m_cv[(size_t)i * size] : nullptr;
}

const double* ON_NurbsCurve::CV(int i) const {
  const size_t size = (size_t)CVSize();
  return (i >= 0 && i < m_cv_count && ((size_t)i + 1) * size <= m_cv.size()) ? &m_cv[(size_t)i * size] : nullptr;
}

bool ON_NurbsCurve::GetCV(int i, ON_3dPoint& point) const {
  const double* cv = CV(i);
  if (!cv || m_dim != 3) return false;
  return LoadCV(cv, m_is_rat, point);
}

bool ON_NurbsCurve::GetCV(int i, ON_4dPoint& point) const {
  const double* cv = CV(i);
  if (!cv || m_dim != 3) return false;
  LoadCV(cv, m_is_rat, point);
  return true;
}

bool ON_NurbsCurve::SetCV(int i, const ON_3dPoint& point) {
  double* cv = CV(i);
  if (!cv || m_dim != 3) return false;
  StoreCV(cv, m_is_rat, point);
  return true;
}

bool ON_NurbsCurve::SetCV(int i, const ON_4dPoint& point) {
  double* cv = CV(i);
  if (!cv || m_dim != 3) return false;
  return StoreCV(cv, m_is_rat, point);
}

double ON_NurbsCurve::Weight(int i) const {
  const double* cv = CV(i);
  if (!cv) return ON_UNSET_VALUE;
  return m_is_rat ? cv[m_dim] : 1.0;
}

// Changes the weight without moving the control point: its homogeneous coordinates are scaled
// along. (2, 4, 6) with weight 2 lies at (1, 2, 3); at weight 3 it is stored as (3, 6, 9).
bool ON_NurbsCurve::SetWeight(int i, double w) {
  if (!CV(i) || !std::isfinite(w) || w == 0.0) return false;
  if (!m_is_rat) {
    if (w == 1.0) return true;
    MakeRational();
  }
  // Fetched after MakeRational, which replaces the array and widens each control point from 3 to 4
  // doubles.
  double* cv = CV(i);
  const double scale = w / cv[m_dim];
  for (int c = 0; c < m_dim; ++c) cv[c] *= scale;
  cv[m_dim] = w;
  return true;
}

double ON_NurbsCurve::Knot(int i) const { return (i >= 0 && i < (int)m_knot.size()) ? m_knot[(size_t)i] : ON_UNSET_VALUE; }

bool ON_NurbsCurve::SetKnot(int i, double knot_value) {
  if (i < 0 || i >= (int)m_knot.size() || !std::isfinite(knot_value)) return false;
  m_knot[(size_t)i] = knot_value;
  return true;
}

int ON_NurbsCurve::KnotMultiplicity(int i) const {
  if (i < 0 || i >= (int)m_knot.size()) return 0;
  int lo = i, hi = i;
  while (lo > 0 && m_knot[(size_t)lo - 1] == m_knot[(size_t)i]) --lo;
  while (hi + 1 < (int)m_knot.size() && m_knot[(size_t)hi + 1] == m_knot[(size_t)i]) ++hi;
  return hi - lo + 1;
}

bool ON_NurbsCurve::MakeRational() {
  if (m_is_rat) return true;
  if (m_dim != 3 || m_cv.size() != (size_t)m_cv_count * 3u) return false;
  std::vector<double> cv((size_t)m_cv_count * 4u);
  for (size_t i = 0; i < (size_t)m_cv_count; ++i) {
    for (size_t c = 0; c < 3; ++c) cv[i * 4 + c] = m_cv[i * 3 + c];
    cv[i * 4 + 3] = 1.0;
  }
  m_cv = std::move(cv);
  m_is_rat = true;
  return true;
}

// Works only when all weights are equal, because a common factor cancels in the quotient and does
// not affect the shape. Different weights make it fail with the curve unchanged.
bool ON_NurbsCurve::MakeNonRational() {
  if (!m_is_rat) return true;
  if (m_dim != 3 || m_cv.size() != (size_t)m_cv_count * 4u || m_cv_count < 1) return false;
  const double w = m_cv[3];
  if (w == 0.0) return false;
  for (size_t i = 1; i < (size_t)m_cv_count; ++i)
    if (m_cv[i * 4 + 3] != w) return false;
  std::vector<double> cv((size_t)m_cv_count * 3u);
  for (size_t i = 0; i < (size_t)m_cv_count; ++i)
    for (size_t c = 0; c < 3; ++c) cv[i * 3 + c] = m_cv[i * 4 + c] / w;
  m_cv = std::move(cv);
  m_is_rat = false;
  return true;
}

// Adds the knot one copy at a time until it occurs knot_multiplicity times, and copies already
// present count. Each round adds one control point and keeps the shape. A quadratic with knots 0,
// 0, 1, 1 that gets 0.5 keeps its first and last control points and replaces the middle one with
// the midpoints of its two legs.
bool ON_NurbsCurve::InsertKnot(double knot_value, int knot_multiplicity) {
  const ON_Interval d = Domain();
  const int degree = m_order - 1;
  if (!IsValid() || !(knot_value > d[0] && knot_value < d[1]) || knot_multiplicity < 1 || knot_multiplicity > degree) return false;
  const size_t size = (size_t)CVSize();
  for (;;) {
    const int have = (int)(std::upper_bound(m_knot.begin(), m_knot.end(), knot_value) -
                           std::lower_bound(m_knot.begin(), m_knot.end(), knot_value));
    if (have >= knot_multiplicity) return true;
    // s: last knot <= knot_value; the new knot goes right after it.
    const int s = (int)(std::upper_bound(m_knot.begin(), m_knot.end(), knot_value) - m_knot.begin()) - 1;
    std::vector<double> cv((size_t)(m_cv_count + 1) * size);
    for (int j = 0; j <= m_cv_count; ++j) {
      double* out = &cv[(size_t)j * size];
      if (j <= s - degree + 1) {
        for (size_t c = 0; c < size; ++c) out[c] = m_cv[(size_t)j * size + c];
      } else if (j >= s + 2) {
        for (size_t c = 0; c < size; ++c) out[c] = m_cv[(size_t)(j - 1) * size + c];
      } else {
        // Here j lies between s - degree + 2 and s + 1, so k0 is at most knot_value and k1 is
        // above it. The divisor is thus positive and alpha stays from 0 up to, but not including,
        // 1.
        const double k0 = m_knot[(size_t)j - 1], k1 = m_knot[(size_t)(j + degree - 1)];
        const double alpha = (knot_value - k0) / (k1 - k0);
        for (size_t c = 0; c < size; ++c)
          out[c] = alpha * m_cv[(size_t)j * size + c] + (1.0 - alpha) * m_cv[(size_t)(j - 1) * size + c];
      }
    }
    // The knots and count change only after the new control points are computed, since the blend
    // reads the old ones.
    m_knot.insert(m_knot.begin() + s + 1, knot_value);
    m_cv = std::move(cv);
    ++m_cv_count;
  }
}

bool ON_NurbsCurve::Trim(const ON_Interval& sub_domain) {
  const ON_Interval d = Domain();
  if (!IsValid() || !sub_domain.IsIncreasing() || sub_domain[0] < d[0] || sub_domain[1] > d[1]) return false;
  const int degree = m_order - 1;
  const double t0 = sub_domain[0], t1 = sub_domain[1];
  // Raising the cut to degree equal knots makes the curve pass through a control point there, so
  // both arrays can simply be cut. At an end of the domain nothing is inserted, and the existing
  // knots are kept.
  if (t0 > d[0] && !InsertKnot(t0, degree)) return false;
  if (t1 < d[1] && !InsertKnot(t1, degree)) return false;
  // With degree equal knots starting at index m, the curve passes through CV m there.
  const int first = t0 > d[0] ? (int)(std::lower_bound(m_knot.begin(), m_knot.end(), t0) - m_knot.begin()) : 0;
  // Searched after both insertions, which shift the indices. Trimming the quadratic with knots 0,
  // 0, 1, 1 to 0 .. 0.5 first gives 0, 0, 0.5, 0.5, 1, 1; then first is 0 and last is 2, leaving 3
  // control points and the knots 0, 0, 0.5, 0.5.
  const int last = t1 < d[1] ? (int)(std::lower_bound(m_knot.begin(), m_knot.end(), t1) - m_knot.begin()) : m_cv_count - 1;
  const size_t size = (size_t)CVSize();
  const int cv_count = last - first + 1;
  if (cv_count < m_order) return false;
  std::vector<double> cv(m_cv.begin() + (std::ptrdiff_t)((size_t)first * size), m_cv.begin() + (std::ptrdiff_t)((size_t)(last + 1) * size));
  std::vector<double> knot(m_knot.begin() + first, m_knot.begin() + first + ON_KnotCount(m_order, cv_count));
  m_cv = std::move(cv);
  m_knot = std::move(knot);
  m_cv_count = cv_count;
  return true;
}
