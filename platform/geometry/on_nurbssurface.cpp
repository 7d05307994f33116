/*
 * Evaluates, transforms, stores and edits tensor-product NURBS surfaces, with the general surface
 * queries built on top of them. Point, normal and frame queries all reduce to one virtual Evaluate
 * call, which finds a span per direction, blends the CVs with the basis values and, for rational
 * surfaces, applies the quotient rule. The CVs sit in one flat array whose layout follows from the
 * CV counts and the rational flag, so code that changes the flag must rebuild the array with it.
 * Most members compare array sizes with those counts before indexing. Reading and quadrilateral
 * construction fill a local surface first and hand its arrays over at the end, so a failure leaves
 * the target as it was.
 */
#include "on_nurbssurface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "on_archive.h"
#include "on_plane.h"
#include "on_xform.h"
#include "on_nurbs_detail.h"
#include "on_nurbssurface_each.h"

using namespace on_nurbs_detail;

namespace {

// Read refuses a record whose major version differs from this one, so raising it makes records
// written earlier unreadable here.
constexpr int kSurfaceMajorVersion = 1;
constexpr int kSurfaceMinorVersion = 0;
// Room for x, y, z and w, the largest CV that Create allows; Evaluate sizes its per-row
// accumulator with it.
constexpr int kMaxSurfaceCVSize = 4;





// Scratch space that lives on the stack for the usual small requests.
class Scratch {
 public:
  // The buffer starts at zero on both paths because Evaluate adds into it and relies on entries it
  // never touches staying zero. The 256 doubles cover its homogeneous partials up to der_count 7
  // for a rational surface (8 * 8 * 4 = 256) and 8 for a non-rational one (9 * 9 * 3 = 243).
  explicit Scratch(size_t count) {
    if (count > sizeof(m_small) / sizeof(m_small[0])) {
      m_large.assign(count, 0.0);
      m_data = m_large.data();
    } else {
      std::fill(m_small, m_small + count, 0.0);
      m_data = m_small;
    }
  }
  double* data() { return m_data; }

 private:
  double m_small[256];
  std::vector<double> m_large;
  // For small requests this points into the object itself, so the pointer is good just as long as
  // the object stays where it was constructed.
  double* m_data = nullptr;
};

// TransformCVs for non-rational 3-d CVs (x, y, z): the same products summed
// in the same order, with the matrix held in locals (a CV store cannot change
// it, so it is not read again per CV) and w = 1 folded in (m * 1.0 is m).
// With SSE2 two rows move in one register: each lane does its row's scalar
// operations, so the results are the same bits.
class CVMover3 {
 public:
  explicit CVMover3(const ON_Xform& xform) {
    const double(*m)[4] = xform.m_xform;
#if defined(__SSE2__)
    // The matrix is stored by columns, with row 0 in the low lane and row 1 in the high lane of
    // m_xy. Multiplying column j by coordinate j and summing then yields x and y together, and z
    // and w together from m_zw.
    for (int j = 0; j < 4; ++j) {
      m_xy[j] = _mm_set_pd(m[1][j], m[0][j]);
      m_zw[j] = _mm_set_pd(m[3][j], m[2][j]);
    }
#else
    (void)m;
    m_xform = xform;
#endif
  }

  void Move(std::vector<double>& cvs) const {
#if defined(__SSE2__)
    double* cv = cvs.data();
    // Rounding down to a multiple of 3 makes the pointer land exactly on end; the loop tests for
    // inequality and would run past a length that is not a whole number of CVs.
    double* const end = cv + cvs.size() / 3 * 3;
    const __m128d xy0 = m_xy[0], xy1 = m_xy[1], xy2 = m_xy[2], xy3 = m_xy[3];
    const __m128d zw0 = m_zw[0], zw1 = m_zw[1], zw2 = m_zw[2], zw3 = m_zw[3];
    for (; cv != end; cv += 3) {
      // All three coordinates are copied to registers before anything is stored, since the result
      // overwrites the same CV.
      const __m128d x = _mm_set1_pd(cv[0]), y = _mm_set1_pd(cv[1]), z = _mm_set1_pd(cv[2]);
      const __m128d rxy = _mm_add_pd(
          _mm_add_pd(_mm_add_pd(_mm_mul_pd(xy0, x), _mm_mul_pd(xy1, y)), _mm_mul_pd(xy2, z)), xy3);
      const __m128d rzw = _mm_add_pd(
          _mm_add_pd(_mm_add_pd(_mm_mul_pd(zw0, x), _mm_mul_pd(zw1, y)), _mm_mul_pd(zw2, z)), zw3);
      double rw = _mm_cvtsd_f64(_mm_unpackhi_pd(rzw, rzw));
      // A mapped weight of 0 has no Euclidean location, so it is treated as 1 and x, y, z are kept
      // undivided instead of becoming infinite.
      if (rw == 0.0) rw = 1.0;
      // With the last matrix row 0, 0, 0, 1 each finite CV takes this branch. Skipping the
      // division changes no bits, because x / 1 is x.
      if (rw == 1.0) {
        // The unaligned store is required: CVs are 3 doubles apart, so every second one starts off
        // a 16-byte boundary whatever the alignment of the array.
        _mm_storeu_pd(cv, rxy);
        cv[2] = _mm_cvtsd_f64(rzw);
      } else {
        const __m128d w = _mm_set1_pd(rw);
        _mm_storeu_pd(cv, _mm_div_pd(rxy, w));
        cv[2] = _mm_cvtsd_f64(rzw) / rw;
      }
    }
#else
    // Without SSE2 the general loop is the same arithmetic.
    TransformCVs(cvs, 3, false, m_xform);
#endif
  }

 private:
#if defined(__SSE2__)
  __m128d m_xy[4], m_zw[4];  // column j of rows 0 and 1, of rows 2 and 3
#else
  ON_Xform m_xform;
#endif
};

}  // namespace

// ---- ON_Surface ----

const ON_ClassId ON_Surface::m_ON_Surface_class_rtti("ON_Surface", "ON_Geometry", nullptr, "98756fde-213e-47ca-88de-360447cc9da3");
const ON_ClassId* ON_Surface::ClassId() const { return &m_ON_Surface_class_rtti; }
ON_Surface* ON_Surface::Cast(ON_Object* p) {
  return (p && p->IsKindOf(&m_ON_Surface_class_rtti)) ? static_cast<ON_Surface*>(p) : nullptr;
}
const ON_Surface* ON_Surface::Cast(const ON_Object* p) {
  return (p && p->IsKindOf(&m_ON_Surface_class_rtti)) ? static_cast<const ON_Surface*>(p) : nullptr;
}

bool ON_Surface::EvPoint(double s, double t, ON_3dPoint& point, int quadrant, int* hint) const {
  double v[3];
  if (!Evaluate(s, t, 0, 3, v, quadrant, hint)) return false;
  point.Set(v[0], v[1], v[2]);
  return true;
}

// Evaluate packs the results as point, s derivative, t derivative, here 3 doubles apart, which is
// why du starts at v[3] and dv at v[6].
bool ON_Surface::Ev1Der(double s, double t, ON_3dPoint& point, ON_3dVector& du, ON_3dVector& dv, int quadrant, int* hint) const {
  double v[9];
  if (!Evaluate(s, t, 1, 3, v, quadrant, hint)) return false;
  point.Set(v[0], v[1], v[2]);
  du.Set(v[3], v[4], v[5]);
  dv.Set(v[6], v[7], v[8]);
  return true;
}

// Fails where du and dv are parallel or one of them vanishes, as at a pole where a whole edge
// collapses to a point. The point has already been set by then, so a caller may still find it
// filled in after a false return.
bool ON_Surface::EvNormal(double s, double t, ON_3dPoint& point, ON_3dVector& normal, int quadrant, int* hint) const {
  ON_3dVector du, dv;
  if (!Ev1Der(s, t, point, du, dv, quadrant, hint)) return false;
  normal = ON_CrossProduct(du, dv);
  return normal.Unitize();
}

ON_3dPoint ON_Surface::PointAt(double s, double t) const {
  ON_3dPoint p;
  return EvPoint(s, t, p) ? p : ON_3dPoint::UnsetPoint;
}

ON_3dVector ON_Surface::NormalAt(double s, double t) const {
  ON_3dPoint p;
  ON_3dVector n;
  return EvNormal(s, t, p, n) ? n : ON_3dVector::ZeroVector;
}

// The base class has no shape to test, so it answers no and leaves the output plane untouched; a
// surface type that can decide overrides this.
bool ON_Surface::IsPlanar(ON_Plane*, double) const { return false; }

bool ON_Surface::IsCylinder(ON_Cylinder*, double) const { return false; }

// Works on the CVs alone. IsValid guarantees positive weights, so every surface point is a
// weighted average of CVs and lies within tolerance of the plane when they all do. The negated
// comparison also turns away a NaN tolerance.
bool ON_NurbsSurface::IsPlanar(ON_Plane* plane, double tolerance) const {
  if (!IsValid() || !(tolerance >= 0)) return false;
  std::vector<ON_3dPoint> points;
  points.reserve((size_t)CVCount());
  for (int i = 0; i < m_cv_count[0]; ++i)
    for (int j = 0; j < m_cv_count[1]; ++j) {
      ON_3dPoint p;
      if (!GetCV(i, j, p)) return false;
      points.push_back(p);
    }
  // Normal from the CV farthest from the first and the one farthest off that line.
  const ON_3dPoint& p0 = points[0];
  size_t far = 0;
  for (size_t k = 1; k < points.size(); ++k)
    if ((points[k] - p0).Length() > (points[far] - p0).Length()) far = k;
  const ON_3dVector a = points[far] - p0;
  ON_3dVector normal(0, 0, 0);
  // The cross product's length is |a| times the distance of p from the line through p0 along a, so
  // the longest one belongs to the CV farthest off the line and gives the best conditioned normal.
  // If all CVs are collinear or coincident it stays zero, Unitize fails and the surface is
  // reported as not planar.
  for (const ON_3dPoint& p : points) {
    const ON_3dVector c = ON_CrossProduct(a, p - p0);
    if (c.Length() > normal.Length()) normal = c;
  }
  if (!normal.Unitize()) return false;
  for (const ON_3dPoint& p : points)
    if (std::fabs(ON_DotProduct(normal, p - p0)) > tolerance) return false;
  const ON_Interval u = Domain(0), v = Domain(1);
  // The CV-derived normal has an arbitrary sign, so it is turned to agree with the surface normal
  // at the middle of the domain. If that evaluation fails, NormalAt gives the zero vector, the dot
  // product is 0 and the sign stays as found.
  const ON_3dVector surfaceNormal = NormalAt(0.5 * (u[0] + u[1]), 0.5 * (v[0] + v[1]));
  if (ON_DotProduct(surfaceNormal, normal) < 0) normal = -normal;
  if (plane) *plane = ON_Plane(p0, normal);
  return true;
}

bool ON_Surface::FrameAt(double s, double t, ON_Plane& plane) const {
  ON_3dPoint p;
  ON_3dVector du, dv;
  if (!Ev1Der(s, t, p, du, dv)) return false;
  // z is taken from the raw derivatives before du is normalized, and y is rebuilt as z cross x.
  // The axes are therefore orthonormal and right-handed even when du and dv are not perpendicular;
  // y then only leans towards dv. The plane is not written unless both unitizations succeed.
  ON_3dVector z = ON_CrossProduct(du, dv);
  if (!z.Unitize() || !du.Unitize()) return false;
  plane.origin = p;
  plane.xaxis = du;
  plane.zaxis = z;
  plane.yaxis = ON_CrossProduct(z, du);
  plane.yaxis.Unitize();
  plane.UpdateEquation();
  return true;
}

// ---- ON_NurbsSurface ----

ON_OBJECT_IMPLEMENT(ON_NurbsSurface, ON_Surface, "fefcad89-ed89-4649-b883-76b459c86e29");

ON_NurbsSurface::ON_NurbsSurface(int dimension, bool bIsRational, int order0, int order1, int cv_count0, int cv_count1) {
  Create(dimension, bIsRational, order0, order1, cv_count0, cv_count1);
}

// All arguments are checked before any member changes, so a rejected call leaves the surface as it
// was. Knots come out all zero, which IsValid does not accept; the caller has to fill them.
bool ON_NurbsSurface::Create(int dimension, bool bIsRational, int order0, int order1, int cv_count0, int cv_count1) {
  if (dimension != 3) return false;
  const int order[2] = {order0, order1}, cv_count[2] = {cv_count0, cv_count1};
  for (int dir = 0; dir < 2; ++dir)
    if (order[dir] < 2 || order[dir] > ON_NURBS_MAX_ORDER || cv_count[dir] < order[dir]) return false;
  m_dim = dimension;
  m_is_rat = bIsRational;
  for (int dir = 0; dir < 2; ++dir) {
    m_order[dir] = order[dir];
    m_cv_count[dir] = cv_count[dir];
    m_knot[dir].assign((size_t)ON_KnotCount(order[dir], cv_count[dir]), 0.0);
  }
  const size_t size = (size_t)CVSize();
  m_cv.assign((size_t)cv_count0 * (size_t)cv_count1 * size, 0.0);
  // A weight of 0 would put the CV at no finite location, so new rational CVs start as the origin
  // with weight 1.
  if (m_is_rat)
    for (size_t i = 0; i < (size_t)cv_count0 * (size_t)cv_count1; ++i) m_cv[i * size + 3] = 1.0;
  return true;
}

void ON_NurbsSurface::Destroy() {
  m_dim = 0;
  m_is_rat = false;
  for (int dir = 0; dir < 2; ++dir) {
    m_order[dir] = 0;
    m_cv_count[dir] = 0;
    m_knot[dir].clear();
  }
  m_cv.clear();
}

// Moves the definition without copying the arrays. The source keeps its counts but not its data,
// so it should be treated as spent; Read passes a local that is about to be destroyed.
void ON_NurbsSurface::MoveShapeFrom(ON_NurbsSurface& source) {
  m_dim = source.m_dim;
  m_is_rat = source.m_is_rat;
  for (int dir = 0; dir < 2; ++dir) {
    m_order[dir] = source.m_order[dir];
    m_cv_count[dir] = source.m_cv_count[dir];
    m_knot[dir] = std::move(source.m_knot[dir]);
  }
  m_cv = std::move(source.m_cv);
}

bool ON_NurbsSurface::IsValid() const {
  if (m_dim != 3) return false;
  for (int dir = 0; dir < 2; ++dir) {
    if (m_order[dir] < 2 || m_order[dir] > ON_NURBS_MAX_ORDER || m_cv_count[dir] < m_order[dir]) return false;
    // The size test must come first, because the knot check receives a bare pointer and takes the
    // length from order and CV count.
    if ((int)m_knot[dir].size() != KnotCount(dir) || !ON_IsValidKnotVector(m_order[dir], m_cv_count[dir], m_knot[dir].data()))
      return false;
  }
  if (m_cv.size() != (size_t)CVCount() * (size_t)CVSize() || !AllFinite(m_cv)) return false;
  // A rational CV must also be finite where it lies (x/w), or the surface has no finite box.
  if (m_is_rat)
    for (size_t i = 0; i < (size_t)CVCount(); ++i) {
      const double* cv = &m_cv[i * 4];
      // Writing the test as not greater than 0 also catches a NaN weight. Finite stored values are
      // not enough: x = 1e300 with w = 1e-10 passes AllFinite, yet its location 1e310 overflows to
      // infinity.
      if (!(cv[3] > 0.0) || !std::isfinite(cv[0] / cv[3]) || !std::isfinite(cv[1] / cv[3]) ||
          !std::isfinite(cv[2] / cv[3]))
        return false;
    }
  return true;
}

// The box of the valid Euclidean CVs (a rational CV of weight 0 has none),
// in one walk of the stored array: B-rep boxes are asked for at every pass.
ON_BoundingBox ON_NurbsSurface::BoundingBox() const {
  ON_BoundingBox box;
  const size_t count = (size_t)CVCount(), size = (size_t)CVSize();
  if (m_dim != 3 || m_cv_count[0] <= 0 || m_cv_count[1] <= 0 || m_cv.size() != count * size) return box;
  bool any = false;
  const double* cv = m_cv.data();
  for (size_t k = 0; k < count; ++k, cv += size) {
    double x = cv[0], y = cv[1], z = cv[2];
    if (m_is_rat) {
      const double w = cv[3];
      if (w == 0.0) continue;
      x /= w;
      y /= w;
      z /= w;
    }
    if (!ON_IsValid(x) || !ON_IsValid(y) || !ON_IsValid(z)) continue;
    // The first usable CV seeds both corners, so the result does not depend on what a default box
    // holds. When no CV qualifies, the default box is returned.
    if (!any) {
      box.m_min = box.m_max = ON_3dPoint(x, y, z);
      any = true;
      continue;
    }
    if (x < box.m_min.x) box.m_min.x = x;
    if (x > box.m_max.x) box.m_max.x = x;
    if (y < box.m_min.y) box.m_min.y = y;
    if (y > box.m_max.y) box.m_max.y = y;
    if (z < box.m_min.z) box.m_min.z = z;
    if (z > box.m_max.z) box.m_max.z = z;
  }
  return box;
}

bool ON_NurbsSurface::GetBBox(double* boxmin, double* boxmax, bool bGrowBox) const {
  return GetBBoxFromBox(BoundingBox(), boxmin, boxmax, bGrowBox);
}

// A surface without CVs goes straight to the base class. Otherwise the array size is checked
// before any CV is touched, which also means MakeRational cannot fail below.
bool ON_NurbsSurface::Transform(const ON_Xform& xform) {
  if (CVCount() <= 0) return ON_Geometry::Transform(xform);
  if (m_dim != 3 || m_cv.size() != (size_t)CVCount() * (size_t)CVSize()) return false;
  // A perspective map gives each CV its own weight, and a non-rational CV has nowhere to keep it.
  // Adding w = 1 first lets the full 4x4 act on homogeneous CVs.
  if (IsPerspective(xform) && !m_is_rat) MakeRational();
  if (m_is_rat)
    TransformCVs(m_cv, (size_t)CVSize(), true, xform);
  else
    CVMover3(xform).Move(m_cv);
  return ON_Geometry::Transform(xform);
}

bool on_surface_detail::TransformEach(std::vector<ON_NurbsSurface>& surfaces, const ON_Xform& xform) {
  // An affine map moves a plain non-rational surface (no user data to
  // follow) by its CVs alone: what Transform does for it, with the map's
  // setup done once.
  const bool affine = !IsPerspective(xform);
  const CVMover3 mover(xform);
  bool ok = true;
  for (ON_NurbsSurface& s : surfaces) {
    // The size test keeps the fast path from moving a surface whose array does not match its
    // counts; such a surface, an empty one or a rational one goes through Transform. There the
    // call stands left of the && so that one failure does not stop the remaining surfaces from
    // being transformed.
    if (affine && !s.m_is_rat && s.m_dim == 3 && s.UserDataCount() == 0 && s.CVCount() > 0 &&
        s.m_cv.size() == (size_t)s.CVCount() * 3)
      mover.Move(s.m_cv);
    else
      ok = s.ON_NurbsSurface::Transform(xform) && ok;
  }
  return ok;
}

// Record order: dimension, rational flag, order and CV count for each direction, then each knot
// array and the CV array with its length in front. Read depends on exactly this sequence. The
// chunk is closed even after a failed write, so every successful begin has its end.
bool ON_NurbsSurface::Write(ON_BinaryArchive& archive) const {
  if (!archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, kSurfaceMajorVersion, kSurfaceMinorVersion)) return false;
  bool ok = archive.WriteInt((ON__INT32)m_dim) && archive.WriteInt((ON__INT32)(m_is_rat ? 1 : 0));
  for (int dir = 0; dir < 2; ++dir) ok = ok && archive.WriteInt((ON__INT32)m_order[dir]) && archive.WriteInt((ON__INT32)m_cv_count[dir]);
  for (int dir = 0; dir < 2; ++dir) ok = ok && archive.WriteInt((ON__INT32)m_knot[dir].size()) && WriteDoubles(archive, m_knot[dir]);
  ok = ok && archive.WriteInt((ON__INT32)m_cv.size()) && WriteDoubles(archive, m_cv);
  if (!archive.EndWrite3dmChunk()) ok = false;
  return ok;
}

bool ON_NurbsSurface::Read(ON_BinaryArchive& archive) {
  int major = 0, minor = 0;
  if (!archive.BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK, &major, &minor)) return false;
  bool ok = (major == kSurfaceMajorVersion);
  ON__INT32 dim = 0, is_rat = 0, order[2] = {0, 0}, cv_count[2] = {0, 0};
  ok = ok && archive.ReadInt(&dim) && archive.ReadInt(&is_rat);
  for (int dir = 0; dir < 2; ++dir) ok = ok && archive.ReadInt(&order[dir]) && archive.ReadInt(&cv_count[dir]);
  // An empty surface is written as all zeros, which the range checks below would refuse. It is
  // recognized here and srf stays empty, so the stored array lengths must be 0 as well.
  const bool empty = ok && dim == 0 && is_rat == 0 && order[0] == 0 && order[1] == 0 && cv_count[0] == 0 && cv_count[1] == 0;
  ON_NurbsSurface srf;
  if (ok && !empty) {
    ok = dim == 3 && (is_rat == 0 || is_rat == 1);
    for (int dir = 0; dir < 2; ++dir) ok = ok && order[dir] >= 2 && order[dir] <= ON_NURBS_MAX_ORDER && cv_count[dir] >= order[dir];
    // Every knot and CV value must be present before anything is allocated for them.
    const ON__UINT64 value_count =
        ok ? (ON__UINT64)order[0] + (ON__UINT64)cv_count[0] + (ON__UINT64)order[1] + (ON__UINT64)cv_count[1] - 4u +
                 (ON__UINT64)cv_count[0] * (ON__UINT64)cv_count[1] * (ON__UINT64)(dim + is_rat)
           : 0;
    // Each direction has order + cv_count - 2 knots, hence the 4 subtracted for both. A
    // non-rational 2 by 2 bilinear patch needs 8 - 4 = 4 knots and 2 * 2 * 3 = 12 CV values, so 16
    // doubles or 128 bytes must remain. The sum is done in 64 bits, as the product of two 32-bit
    // counts would overflow an int.
    ok = ok && value_count <= archive.BytesLeftInChunk() / 8u &&
         srf.Create(dim, is_rat == 1, order[0], order[1], cv_count[0], cv_count[1]);
  }
  for (int dir = 0; dir < 2; ++dir) {
    ON__INT32 knot_count = 0;
    // The stored length has to equal what Create allocated, so ReadDoubles fills a vector whose
    // size is already settled.
    ok = ok && archive.ReadInt(&knot_count) && knot_count == (ON__INT32)srf.m_knot[dir].size() && ReadDoubles(archive, srf.m_knot[dir]);
  }
  ON__INT32 cv_value_count = 0;
  ok = ok && archive.ReadInt(&cv_value_count) && cv_value_count == (ON__INT32)srf.m_cv.size() && ReadDoubles(archive, srf.m_cv);
  ok = ok && (empty || srf.IsValid());
  ok = ok && archive.ReadChunkWhole(minor, kSurfaceMinorVersion);
  // Runs whatever happened before, so the opened chunk is closed even when the record was refused.
  if (!archive.EndRead3dmChunk()) ok = false;
  if (!ok) return false;
  MoveShapeFrom(srf);
  return true;
}

// Doubles as the validity guard for SetDomain, SpanCount and, through SpanCount, GetSpanVector: a
// bad direction or a knot array of the wrong size gives a default interval, which they turn away
// because it is not increasing. For order 4 and 5 CVs the domain runs from knot 2 to knot 4.
ON_Interval ON_NurbsSurface::Domain(int dir) const {
  if (dir != 0 && dir != 1) return ON_Interval();
  const int order = m_order[dir], cv_count = m_cv_count[dir];
  if (order < 2 || cv_count < order || (int)m_knot[dir].size() != ON_KnotCount(order, cv_count)) return ON_Interval();
  return ON_Interval(m_knot[dir][(size_t)order - 2], m_knot[dir][(size_t)cv_count - 1]);
}

bool ON_NurbsSurface::SetDomain(int dir, double t0, double t1) {
  const ON_Interval d = Domain(dir);
  if (!d.IsIncreasing() || !(t0 < t1) || !std::isfinite(t0) || !std::isfinite(t1)) return false;
  const double a = d[0], b = d[1], scale = (t1 - t0) / (b - a);
  // Knots equal to a domain end are set to the new end exactly, since rounding in the scaled
  // formula could miss it and split a repeated end knot. Knots {0, 0, 1, 2, 2} with domain [0, 2]
  // mapped to [0, 1] become {0, 0, 0.5, 1, 1}. Knots beyond the domain follow the same linear map.
  for (double& k : m_knot[dir]) {
    if (k == a)
      k = t0;
    else if (k == b)
      k = t1;
    else
      k = t0 + (k - a) * scale;
  }
  return true;
}

int ON_NurbsSurface::SpanCount(int dir) const {
  if (!Domain(dir).IsIncreasing()) return 0;
  int count = 0;
  // Counts just the non-empty spans between the domain's end knots. Order 4 with 5 CVs and knots
  // {0, 0, 0, 1, 2, 2, 2} checks i = 2 and i = 3 and finds 2 spans; a repeated interior knot adds
  // none.
  for (int i = m_order[dir] - 2; i < m_cv_count[dir] - 1; ++i)
    if (m_knot[dir][(size_t)i] < m_knot[dir][(size_t)i + 1]) ++count;
  return count;
}

// Needs room for SpanCount(dir) + 1 values. Each non-empty span contributes its upper knot, so the
// output is strictly increasing and skips repeats.
bool ON_NurbsSurface::GetSpanVector(int dir, double* span_vector) const {
  if (!span_vector || SpanCount(dir) < 1) return false;
  const std::vector<double>& k = m_knot[dir];
  int n = 0;
  span_vector[n++] = k[(size_t)m_order[dir] - 2];
  for (int i = m_order[dir] - 2; i < m_cv_count[dir] - 1; ++i)
    if (k[(size_t)i] < k[(size_t)i + 1]) span_vector[n++] = k[(size_t)i + 1];
  return true;
}

// Writes the point and all partials up to total order der_count, lowest order first and, within an
// order, from pure s to pure t: point, s, t, ss, st, tt. The caller's buffer must hold (der_count
// + 1)(der_count + 2) / 2 blocks of v_stride doubles.
bool ON_NurbsSurface::Evaluate(double s, double t, int der_count, int v_stride, double* v, int quadrant, int* hint) const {
  if (!v || der_count < 0 || v_stride < m_dim || m_dim != 3 || !std::isfinite(s) || !std::isfinite(t)) return false;
  for (int dir = 0; dir < 2; ++dir)
    if (m_order[dir] < 2 || m_order[dir] > ON_NURBS_MAX_ORDER || m_cv_count[dir] < m_order[dir] ||
        (int)m_knot[dir].size() != KnotCount(dir))
      return false;
  const size_t size = (size_t)CVSize();
  if (m_cv.size() != (size_t)CVCount() * size) return false;

  // The quadrant selects the side to evaluate from at a knot: 2 and 3 approach s from below, 3 and
  // 4 approach t from below, and other values, 0 included, come from above. This matters at a
  // crease, where the derivatives on the two sides differ.
  const int side_u = (quadrant == 2 || quadrant == 3) ? -1 : 1;
  const int side_v = (quadrant == 3 || quadrant == 4) ? -1 : 1;
  const int span_u = ON_NurbsSpanIndex(m_order[0], m_cv_count[0], m_knot[0].data(), s, side_u, hint ? hint[0] : 0);
  const int span_v = ON_NurbsSpanIndex(m_order[1], m_cv_count[1], m_knot[1].data(), t, side_v, hint ? hint[1] : 0);
  // The spans found are handed back so that a caller stepping through nearby parameters can start
  // the next search from them.
  if (hint) {
    hint[0] = span_u;
    hint[1] = span_v;
  }
  const int ou = m_order[0], ov = m_order[1];
  // Derivatives above the degree are zero, so they are not computed; their slots in A keep the
  // zeros that Scratch put there. The clamp also bounds the basis tables to order * order values,
  // which is what the fixed arrays below can hold.
  const int du_max = std::min(der_count, ou - 1), dv_max = std::min(der_count, ov - 1);
  double Nu[ON_NURBS_MAX_ORDER * ON_NURBS_MAX_ORDER], Nv[ON_NURBS_MAX_ORDER * ON_NURBS_MAX_ORDER];
  if (!ON_EvaluateNurbsBasisDerivatives(ou, m_knot[0].data() + span_u, s, du_max, Nu) ||
      !ON_EvaluateNurbsBasisDerivatives(ov, m_knot[1].data() + span_v, t, dv_max, Nv))
    return false;

  // Homogeneous partials A(k, l) for k + l <= der_count, at A[(k * side + l) * size].
  const int side = der_count + 1;
  Scratch A_store((size_t)side * (size_t)side * size);
  double* A = A_store.data();
  const size_t row = (size_t)m_cv_count[1] * size;
  // The sum is split by direction: each CV row is first collapsed along v into tmp, which is then
  // spread over the u derivatives. A bicubic point so costs 16 + 4 CV products per v derivative,
  // and the v sum is not repeated for each k.
  for (int l = 0; l <= dv_max; ++l) {
    for (int a = 0; a < ou; ++a) {
      // Along v for CV row span_u + a.
      double tmp[kMaxSurfaceCVSize] = {0, 0, 0, 0};
      const double* cv = &m_cv[(size_t)(span_u + a) * row + (size_t)span_v * size];
      for (int b = 0; b < ov; ++b) {
        const double nb = Nv[l * ov + b];
        for (size_t c = 0; c < size; ++c) tmp[c] += nb * cv[(size_t)b * size + c];
      }
      for (int k = 0; k <= std::min(du_max, der_count - l); ++k) {
        const double na = Nu[k * ou + a];
        double* out = A + ((size_t)k * (size_t)side + (size_t)l) * size;
        for (size_t c = 0; c < size; ++c) out[c] += na * tmp[c];
      }
    }
  }

  // Maps the partial with k derivatives in s and l in t to its output block. Order n = k + l
  // starts at block n(n + 1) / 2, so the mixed second partial (1, 1) goes to 3 + 1 = block 4.
  auto block = [&](int k, int l) { return v + (size_t)((k + l) * (k + l + 1) / 2 + l) * (size_t)v_stride; };
  if (!m_is_rat) {
    for (int k = 0; k <= der_count; ++k)
      for (int l = 0; l <= der_count - k; ++l) {
        const double* a = A + ((size_t)k * (size_t)side + (size_t)l) * size;
        double* out = block(k, l);
        for (int c = 0; c < 3; ++c) out[c] = a[c];
      }
    return true;
  }

  // A(0, 0) is the homogeneous point, so its fourth value is the weight at (s, t). Everything
  // below divides by it.
  const double w0 = A[3];
  if (w0 == 0.0 || !std::isfinite(w0)) return false;
  // Binomial coefficients up to der_count.
  Scratch binom_store((size_t)side * (size_t)side);
  double* binom = binom_store.data();
  // Pascal's triangle, row by row, each entry from the row above; row 3 comes out as 1, 3, 3, 1.
  for (int n = 0; n <= der_count; ++n) {
    binom[(size_t)n * (size_t)side] = 1.0;
    for (int k = 1; k <= n; ++k)
      binom[(size_t)n * (size_t)side + (size_t)k] =
          binom[(size_t)(n - 1) * (size_t)side + (size_t)(k - 1)] + (k < n ? binom[(size_t)(n - 1) * (size_t)side + (size_t)k] : 0.0);
  }
  auto bin = [&](int n, int k) { return binom[(size_t)n * (size_t)side + (size_t)k]; };
  auto w = [&](int k, int l) { return A[((size_t)k * (size_t)side + (size_t)l) * size + 3]; };
  // Quotient rule for the tensor product: subtract every lower partial times its weight partial.
  for (int k = 0; k <= der_count; ++k)
    for (int l = 0; l <= der_count - k; ++l) {
      const double* a = A + ((size_t)k * (size_t)side + (size_t)l) * size;
      double out[3] = {a[0], a[1], a[2]};
      for (int i = 0; i <= k; ++i)
        for (int j = 0; j <= l; ++j) {
          if (i == 0 && j == 0) continue;
          const double f = bin(k, i) * bin(l, j) * w(i, j);
          if (f == 0.0) continue;
          const double* lower = block(k - i, l - j);
          for (int c = 0; c < 3; ++c) out[c] -= f * lower[c];
        }
      double* dst = block(k, l);
      for (int c = 0; c < 3; ++c) dst[c] = out[c] / w0;
    }
  return true;
}

// The second index runs fastest: with counts 3 and 4, CV(2, 1) is number 2 * 4 + 1 = 9 and starts
// at double 36 when rational. The pointer is invalidated by whatever reallocates the array, such
// as MakeRational or Create.
double* ON_NurbsSurface::CV(int i, int j) {
  if (i < 0 || j < 0 || i >= m_cv_count[0] || j >= m_cv_count[1] || m_cv.size() != (size_t)CVCount() * (size_t)CVSize())
    return nullptr;
  return &m_cv[((size_t)i * (size_t)m_cv_count[1] + (size_t)j) * (size_t)CVSize()];
}

const double* ON_NurbsSurface::CV(int i, int j) const {
  if (i < 0 || j < 0 || i >= m_cv_count[0] || j >= m_cv_count[1] || m_cv.size() != (size_t)CVCount() * (size_t)CVSize())
    return nullptr;
  return &m_cv[((size_t)i * (size_t)m_cv_count[1] + (size_t)j) * (size_t)CVSize()];
}

bool ON_NurbsSurface::GetCV(int i, int j, ON_3dPoint& point) const {
  const double* cv = CV(i, j);
  if (!cv || m_dim != 3) return false;
  return LoadCV(cv, m_is_rat, point);
}

bool ON_NurbsSurface::GetCV(int i, int j, ON_4dPoint& point) const {
  const double* cv = CV(i, j);
  if (!cv || m_dim != 3) return false;
  LoadCV(cv, m_is_rat, point);
  return true;
}

bool ON_NurbsSurface::SetCV(int i, int j, const ON_3dPoint& point) {
  double* cv = CV(i, j);
  if (!cv || m_dim != 3) return false;
  StoreCV(cv, m_is_rat, point);
  return true;
}

bool ON_NurbsSurface::SetCV(int i, int j, const ON_4dPoint& point) {
  double* cv = CV(i, j);
  if (!cv || m_dim != 3) return false;
  return StoreCV(cv, m_is_rat, point);
}

double ON_NurbsSurface::Weight(int i, int j) const {
  const double* cv = CV(i, j);
  if (!cv) return ON_UNSET_VALUE;
  return m_is_rat ? cv[3] : 1.0;
}

bool ON_NurbsSurface::SetWeight(int i, int j, double w) {
  if (!CV(i, j) || !std::isfinite(w) || w == 0.0) return false;
  if (!m_is_rat) {
    if (w == 1.0) return true;
    MakeRational();
  }
  // Fetched after MakeRational, which replaces the array and would leave an earlier pointer
  // dangling.
  double* cv = CV(i, j);
  // Scaling x, y, z with the weight keeps the Euclidean location: a stored (2, 4, 6, 2) lies at
  // (1, 2, 3), and setting w = 1 scales by 0.5 to (1, 2, 3, 1).
  const double scale = w / cv[3];
  for (int c = 0; c < 3; ++c) cv[c] *= scale;
  cv[3] = w;
  return true;
}

double ON_NurbsSurface::Knot(int dir, int i) const {
  if ((dir != 0 && dir != 1) || i < 0 || i >= (int)m_knot[dir].size()) return ON_UNSET_VALUE;
  return m_knot[dir][(size_t)i];
}

// Neighbouring knots are not compared, so a vector can be filled in any order, passing through
// states that are not nondecreasing. IsValid judges the finished vector.
bool ON_NurbsSurface::SetKnot(int dir, int i, double knot_value) {
  if ((dir != 0 && dir != 1) || i < 0 || i >= (int)m_knot[dir].size() || !std::isfinite(knot_value)) return false;
  m_knot[dir][(size_t)i] = knot_value;
  return true;
}

bool ON_NurbsSurface::MakeRational() {
  if (m_is_rat) return true;
  const size_t count = (size_t)CVCount();
  if (m_dim != 3 || m_cv.size() != count * 3u) return false;
  // Built in a new array because the stride grows from 3 to 4; the flag changes together with the
  // array, since CVSize and all indexing follow it.
  std::vector<double> cv(count * 4u);
  for (size_t i = 0; i < count; ++i) {
    for (size_t c = 0; c < 3; ++c) cv[i * 4 + c] = m_cv[i * 3 + c];
    cv[i * 4 + 3] = 1.0;
  }
  m_cv = std::move(cv);
  m_is_rat = true;
  return true;
}

// Works when every weight is exactly equal, with no tolerance; a common weight cancels out of the
// quotient, so dividing by it leaves the shape unchanged. On failure the surface stays rational
// and untouched.
bool ON_NurbsSurface::MakeNonRational() {
  if (!m_is_rat) return true;
  const size_t count = (size_t)CVCount();
  if (m_dim != 3 || count == 0 || m_cv.size() != count * 4u) return false;
  const double w = m_cv[3];
  if (w == 0.0) return false;
  for (size_t i = 1; i < count; ++i)
    if (m_cv[i * 4 + 3] != w) return false;
  std::vector<double> cv(count * 3u);
  for (size_t i = 0; i < count; ++i)
    for (size_t c = 0; c < 3; ++c) cv[i * 3 + c] = m_cv[i * 4 + c] / w;
  m_cv = std::move(cv);
  m_is_rat = false;
  return true;
}

// Builds the bilinear patch with the corners given in order around its edge, over the unit square.
// Returns null for an invalid corner, before nurbs_surface is touched. When nurbs_surface is null
// the caller owns the new surface.
ON_NurbsSurface* ON_NurbsSurfaceQuadrilateral(const ON_3dPoint& P, const ON_3dPoint& Q, const ON_3dPoint& R, const ON_3dPoint& S,
                                              ON_NurbsSurface* nurbs_surface) {
  if (!P.IsValid() || !Q.IsValid() || !R.IsValid() || !S.IsValid()) return nullptr;
  ON_NurbsSurface srf;
  if (!srf.Create(3, false, 2, 2, 2, 2)) return nullptr;
  for (int dir = 0; dir < 2; ++dir) {
    // Order 2 with 2 CVs has 2 + 2 - 2 = 2 knots per direction, so these two values are the whole
    // vector.
    srf.m_knot[dir][0] = 0.0;
    srf.m_knot[dir][1] = 1.0;
  }
  srf.SetCV(0, 0, P);
  srf.SetCV(1, 0, Q);
  // R is opposite P, so it goes to (1, 1) and S to (0, 1). Swapping them would cross two edges and
  // fold the patch into a bow tie.
  srf.SetCV(1, 1, R);
  srf.SetCV(0, 1, S);
  ON_NurbsSurface* result = nurbs_surface ? nurbs_surface : new ON_NurbsSurface();
  result->m_dim = srf.m_dim;
  result->m_is_rat = srf.m_is_rat;
  for (int dir = 0; dir < 2; ++dir) {
    result->m_order[dir] = srf.m_order[dir];
    result->m_cv_count[dir] = srf.m_cv_count[dir];
    result->m_knot[dir] = std::move(srf.m_knot[dir]);
  }
  result->m_cv = std::move(srf.m_cv);
  return result;
}
