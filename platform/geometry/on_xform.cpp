#include "on_xform.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "on_plane.h"

namespace {

constexpr ON_Xform FilledXform(double value) {
  ON_Xform x;
  for (auto& row : x.m_xform)
    for (double& v : row) v = value;
  return x;
}

constexpr ON_Xform DiagonalXform(double dx, double dy, double dz) {
  ON_Xform x;
  x.m_xform[0][0] = dx;
  x.m_xform[1][1] = dy;
  x.m_xform[2][2] = dz;
  x.m_xform[3][3] = 1.0;
  return x;
}

// A pivot of the row-equilibrated matrix at or below this marks it singular.
constexpr double kSingularPivot = 1.0e3 * ON_EPSILON;

// Sine or cosine this close to 0 is the rounding of a multiple of a quarter turn.
constexpr double kQuarterTurnSnap = 4.0 * ON_EPSILON;

}  // namespace

constinit const ON_Xform ON_Xform::IdentityTransformation = DiagonalXform(1.0, 1.0, 1.0);
constinit const ON_Xform ON_Xform::ZeroTransformation = ON_Xform();
constinit const ON_Xform ON_Xform::Unset = FilledXform(ON_UNSET_VALUE);

ON_Xform::ON_Xform(double diagonal) : ON_Xform(DiagonalXform(diagonal, diagonal, diagonal)) {}

ON_Xform::ON_Xform(const double m[4][4]) { std::memcpy(m_xform, m, sizeof m_xform); }

// ---- queries ----

bool ON_Xform::IsValid() const {
  // ON_IsValid of every entry, without a branch per entry: a magnitude that
  // is finite (not NaN or infinite) and not the unset value's.
#if defined(__SSE2__)
  // Two entries a step; an ordered compare is false for NaN.
  const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
  const __m128d largest = _mm_set1_pd(DBL_MAX);
  const __m128d unset = _mm_set1_pd(ON_UNSET_POSITIVE_VALUE);
  const double* v = &m_xform[0][0];
  __m128d finite = _mm_castsi128_pd(_mm_set1_epi64x(-1)), set = finite;
  for (int i = 0; i < 16; i += 2) {
    const __m128d a = _mm_and_pd(_mm_loadu_pd(v + i), magnitude);
    finite = _mm_and_pd(finite, _mm_cmple_pd(a, largest));
    set = _mm_and_pd(set, _mm_cmpneq_pd(a, unset));
  }
  return _mm_movemask_pd(_mm_and_pd(finite, set)) == 3;
#else
  unsigned valid = 1;
  for (const auto& row : m_xform)
    for (double v : row) {
      const double a = std::fabs(v);
      valid &= static_cast<unsigned>(a <= DBL_MAX) & static_cast<unsigned>(a != ON_UNSET_POSITIVE_VALUE);
    }
  return valid != 0;
#endif
}

bool ON_Xform::IsIdentity(double zero_tolerance) const {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (!(std::fabs(m_xform[i][j] - (i == j ? 1.0 : 0.0)) <= zero_tolerance)) return false;
  return true;
}

bool ON_Xform::IsZero() const {
  for (const auto& row : m_xform)
    for (double v : row)
      if (v != 0.0) return false;
  return true;
}

bool ON_Xform::IsTranslation(double zero_tolerance) const {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j)
      if (!(std::fabs(m_xform[i][j] - (i == j ? 1.0 : 0.0)) <= zero_tolerance)) return false;
  return std::fabs(m_xform[3][3] - 1.0) <= zero_tolerance && IsValid();
}

double ON_Xform::Determinant(double* min_pivot) const {
  double a[4][4];
  std::memcpy(a, m_xform, sizeof a);
  double det = 1.0, smallest = HUGE_VAL;
  for (int col = 0; col < 4; ++col) {
    int p = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[p][col])) p = r;
    const double pivot = a[p][col];
    if (std::fabs(pivot) < smallest) smallest = std::fabs(pivot);
    if (pivot == 0.0) {
      det = 0.0;
      break;
    }
    if (p != col) {
      for (int j = 0; j < 4; ++j) std::swap(a[p][j], a[col][j]);
      det = -det;
    }
    det *= pivot;
    for (int r = col + 1; r < 4; ++r) {
      const double f = a[r][col] / pivot;
      for (int j = col; j < 4; ++j) a[r][j] -= f * a[col][j];
    }
  }
  if (min_pivot) *min_pivot = smallest;
  return det;
}

// Gauss-Jordan with partial pivoting on the row-equilibrated matrix D*M, so the
// singularity test does not depend on the scale of each row; M^-1 = (D*M)^-1 * D.
// With SSE2 the row operations go two entries a step; each lane does the
// scalar operation of its entry, so the results are the same bits.
bool ON_Xform::Invert(double* pivot) {
  if (pivot) *pivot = 0.0;
  if (!IsValid()) return false;
  alignas(16) double a[4][4];
  alignas(16) double inv[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  std::memcpy(a, m_xform, sizeof a);
  alignas(16) double rowScale[4];
  for (int r = 0; r < 4; ++r) {
    double m = 0.0;
    // Every entry is finite here (IsValid), so a compare is fmax.
    for (int j = 0; j < 4; ++j) m = std::fabs(a[r][j]) > m ? std::fabs(a[r][j]) : m;
    if (m == 0.0) return false;
    rowScale[r] = 1.0 / m;
    for (int j = 0; j < 4; ++j) a[r][j] *= rowScale[r];
  }
  double smallest = HUGE_VAL;
  for (int col = 0; col < 4; ++col) {
    int p = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[p][col])) p = r;
    const double pv = a[p][col];
    if (!(std::fabs(pv) > kSingularPivot)) return false;
    smallest = std::fabs(pv) < smallest ? std::fabs(pv) : smallest;
    if (p != col) {
      for (int j = 0; j < 4; ++j) {
        std::swap(a[p][j], a[col][j]);
        std::swap(inv[p][j], inv[col][j]);
      }
    }
#if defined(__SSE2__)
    const __m128d d = _mm_set1_pd(pv);
    const __m128d a0 = _mm_div_pd(_mm_load_pd(a[col]), d), a1 = _mm_div_pd(_mm_load_pd(a[col] + 2), d);
    const __m128d i0 = _mm_div_pd(_mm_load_pd(inv[col]), d), i1 = _mm_div_pd(_mm_load_pd(inv[col] + 2), d);
    _mm_store_pd(a[col], a0);
    _mm_store_pd(a[col] + 2, a1);
    _mm_store_pd(inv[col], i0);
    _mm_store_pd(inv[col] + 2, i1);
    for (int r = 0; r < 4; ++r) {
      if (r == col || a[r][col] == 0.0) continue;
      const __m128d f = _mm_set1_pd(a[r][col]);
      _mm_store_pd(a[r], _mm_sub_pd(_mm_load_pd(a[r]), _mm_mul_pd(f, a0)));
      _mm_store_pd(a[r] + 2, _mm_sub_pd(_mm_load_pd(a[r] + 2), _mm_mul_pd(f, a1)));
      _mm_store_pd(inv[r], _mm_sub_pd(_mm_load_pd(inv[r]), _mm_mul_pd(f, i0)));
      _mm_store_pd(inv[r] + 2, _mm_sub_pd(_mm_load_pd(inv[r] + 2), _mm_mul_pd(f, i1)));
    }
#else
    for (int j = 0; j < 4; ++j) {
      a[col][j] /= pv;
      inv[col][j] /= pv;
    }
    for (int r = 0; r < 4; ++r) {
      if (r == col || a[r][col] == 0.0) continue;
      const double f = a[r][col];
      for (int j = 0; j < 4; ++j) {
        a[r][j] -= f * a[col][j];
        inv[r][j] -= f * inv[col][j];
      }
    }
#endif
  }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m_xform[i][j] = inv[i][j] * rowScale[j];
  if (pivot) *pivot = smallest;
  return true;
}

ON_Xform ON_Xform::Inverse(double* pivot) const {
  ON_Xform x = *this;
  x.Invert(pivot);
  return x;
}

void ON_Xform::Transpose() {
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) std::swap(m_xform[i][j], m_xform[j][i]);
}

// ---- products ----

ON_Xform ON_Xform::operator*(const ON_Xform& rhs) const {
  ON_Xform r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m_xform[i][j] = m_xform[i][0] * rhs.m_xform[0][j] + m_xform[i][1] * rhs.m_xform[1][j] +
                        m_xform[i][2] * rhs.m_xform[2][j] + m_xform[i][3] * rhs.m_xform[3][j];
  return r;
}

ON_3dPoint ON_Xform::operator*(const ON_3dPoint& p) const {
  ON_3dPoint q = p;
  q.Transform(*this);
  return q;
}

ON_3dVector ON_Xform::operator*(const ON_3dVector& v) const {
  ON_3dVector w = v;
  w.Transform(*this);
  return w;
}

ON_4dPoint ON_Xform::operator*(const ON_4dPoint& p) const {
  ON_4dPoint r;
  for (int i = 0; i < 4; ++i)
    r[i] = m_xform[i][0] * p.x + m_xform[i][1] * p.y + m_xform[i][2] * p.z + m_xform[i][3] * p.w;
  return r;
}

bool operator==(const ON_Xform& a, const ON_Xform& b) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (a.m_xform[i][j] != b.m_xform[i][j]) return false;
  return true;
}

// ---- construction ----

ON_Xform ON_Xform::TranslationTransformation(const ON_3dVector& delta) {
  return TranslationTransformation(delta.x, delta.y, delta.z);
}

ON_Xform ON_Xform::TranslationTransformation(double dx, double dy, double dz) {
  ON_Xform x = IdentityTransformation;
  x.m_xform[0][3] = dx;
  x.m_xform[1][3] = dy;
  x.m_xform[2][3] = dz;
  return x;
}

ON_Xform ON_Xform::DiagonalTransformation(double d) { return DiagonalXform(d, d, d); }

ON_Xform ON_Xform::DiagonalTransformation(double dx, double dy, double dz) { return DiagonalXform(dx, dy, dz); }

ON_Xform ON_Xform::ScaleTransformation(const ON_3dPoint& fixed_point, double scale_factor) {
  return ScaleTransformation(fixed_point, scale_factor, scale_factor, scale_factor);
}

ON_Xform ON_Xform::ScaleTransformation(const ON_3dPoint& fixed_point, double sx, double sy, double sz) {
  ON_Xform x = DiagonalXform(sx, sy, sz);
  x.m_xform[0][3] = fixed_point.x - sx * fixed_point.x;
  x.m_xform[1][3] = fixed_point.y - sy * fixed_point.y;
  x.m_xform[2][3] = fixed_point.z - sz * fixed_point.z;
  return x;
}

ON_Xform ON_Xform::RotationTransformation(double angle_radians, const ON_3dVector& axis, const ON_3dPoint& center) {
  return RotationTransformation(std::sin(angle_radians), std::cos(angle_radians), axis, center);
}

// Rodrigues: R = c I + s [k]x + (1 - c) k k^T, then the center is kept fixed.
// Sine and cosine within rounding of 0 or +-1 snap, so quarter turns are exact.
ON_Xform ON_Xform::RotationTransformation(double sin_angle, double cos_angle, const ON_3dVector& axis,
                                          const ON_3dPoint& center) {
  ON_3dVector k = axis;
  const double r = std::hypot(sin_angle, cos_angle);
  if (!k.Unitize() || !(r > 0.0) || !std::isfinite(r)) return IdentityTransformation;
  double s = sin_angle / r, c = cos_angle / r;
  if (std::fabs(s) <= kQuarterTurnSnap) {
    s = 0.0;
    c = c < 0.0 ? -1.0 : 1.0;
  } else if (std::fabs(c) <= kQuarterTurnSnap) {
    c = 0.0;
    s = s < 0.0 ? -1.0 : 1.0;
  }
  const double t = 1.0 - c;
  ON_Xform x = IdentityTransformation;
  double (*m)[4] = x.m_xform;
  m[0][0] = c + t * k.x * k.x;
  m[0][1] = t * k.x * k.y - s * k.z;
  m[0][2] = t * k.x * k.z + s * k.y;
  m[1][0] = t * k.y * k.x + s * k.z;
  m[1][1] = c + t * k.y * k.y;
  m[1][2] = t * k.y * k.z - s * k.x;
  m[2][0] = t * k.z * k.x - s * k.y;
  m[2][1] = t * k.z * k.y + s * k.x;
  m[2][2] = c + t * k.z * k.z;
  for (int i = 0; i < 3; ++i)
    m[i][3] = center[i] - (m[i][0] * center.x + m[i][1] * center.y + m[i][2] * center.z);
  return x;
}

void ON_Xform::Rotation(double angle_radians, ON_3dVector axis, ON_3dPoint center) {
  *this = RotationTransformation(angle_radians, axis, center);
}

bool ON_Xform::Rotation(ON_3dVector start_dir, ON_3dVector end_dir, ON_3dPoint rotation_center) {
  *this = IdentityTransformation;
  if (!start_dir.Unitize() || !end_dir.Unitize()) return false;
  const double c = start_dir * end_dir;
  ON_3dVector axis = ON_CrossProduct(start_dir, end_dir);
  const double s = axis.Length();
  if (s <= ON_ZERO_TOLERANCE) {
    if (c > 0) return true;
    // Opposite: any axis at right angles to start.
    axis = ON_CrossProduct(start_dir, std::fabs(start_dir.x) < 0.9 ? ON_3dVector(1, 0, 0) : ON_3dVector(0, 1, 0));
    if (!axis.Unitize()) return false;
    *this = RotationTransformation(0.0, -1.0, axis, rotation_center);
    return true;
  }
  axis = axis / s;
  *this = RotationTransformation(s, c, axis, rotation_center);
  return true;
}

namespace {

// Sets the upper-left 3x3 of x to sum over the axes of a[k] b[k]^T and the rest to identity.
void SetFrameProduct(ON_Xform& x, const ON_3dVector a[3], const ON_3dVector b[3]) {
  x = ON_Xform::IdentityTransformation;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) x.m_xform[i][j] = a[0][i] * b[0][j] + a[1][i] * b[1][j] + a[2][i] * b[2][j];
}

void SetTranslationColumn(ON_Xform& x, const ON_3dVector& t) {
  for (int i = 0; i < 3; ++i) x.m_xform[i][3] = t[i];
}

}  // namespace

// M = [F1 F0^T | O1 - F1 F0^T O0], F the frame with the axes as columns.
void ON_Xform::Rotation(const ON_Plane& plane0, const ON_Plane& plane1) {
  const ON_3dVector f1[3] = {plane1.xaxis, plane1.yaxis, plane1.zaxis};
  const ON_3dVector f0[3] = {plane0.xaxis, plane0.yaxis, plane0.zaxis};
  SetFrameProduct(*this, f1, f0);
  const ON_3dVector o0(plane0.origin);
  ON_3dVector t = ON_3dVector(plane1.origin) - *this * o0;
  SetTranslationColumn(*this, t);
}

// M = [F0^T F1 | F0^T (O1 - O0)]: c0 = F0^T (O1 + F1 c1 - O0).
bool ON_Xform::ChangeBasis(const ON_Plane& plane0, const ON_Plane& plane1) {
  if (!plane0.IsValid() || !plane1.IsValid()) return false;
  // Rows of F0^T are plane0's axes: entry (i, j) = axis0_i . axis1_j.
  const ON_3dVector f0[3] = {plane0.xaxis, plane0.yaxis, plane0.zaxis};
  const ON_3dVector f1[3] = {plane1.xaxis, plane1.yaxis, plane1.zaxis};
  *this = IdentityTransformation;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m_xform[i][j] = f0[i] * f1[j];
  const ON_3dVector d = plane1.origin - plane0.origin;
  for (int i = 0; i < 3; ++i) m_xform[i][3] = f0[i] * d;
  return true;
}

// p -> O + X X^T (p - O) + Y Y^T (p - O).
void ON_Xform::PlanarProjection(const ON_Plane& plane) {
  const ON_3dVector f[3] = {plane.xaxis, plane.yaxis, ON_3dVector::ZeroVector};
  SetFrameProduct(*this, f, f);
  const ON_3dVector o(plane.origin);
  SetTranslationColumn(*this, o - *this * o);
}

// p -> p - 2 ((p - P) . n) n with n the unit normal; identity for a zero normal.
void ON_Xform::Mirror(ON_3dPoint point_on_plane, ON_3dVector normal) {
  *this = IdentityTransformation;
  if (!normal.Unitize()) return;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m_xform[i][j] -= 2.0 * normal[i] * normal[j];
  const double d = 2.0 * (ON_3dVector(point_on_plane) * normal);
  for (int i = 0; i < 3; ++i) m_xform[i][3] = d * normal[i];
}
