/*
 * Stores the control lattice of a trivariate NURBS volume and the control object that pairs such a
 * cage with a rest map. Create sizes the knot and control-point arrays, and the setters or
 * CreateBox then fill them; a freshly created cage stays invalid until its knots increase. Point
 * access goes through CVIndex, which turns three lattice indices into one offset in a flat array,
 * and the on_nurbs_detail helpers handle the rational or plain layout. Reading fills a separate
 * object and replaces the target once the record has passed its checks, so a failed read changes
 * nothing.
 */
#include "on_nurbscage.h"
#include "on_nurbs_detail.h"

#include <cmath>

ON_OBJECT_IMPLEMENT(ON_NurbsCage, ON_Geometry, "3D6B1E52-7A4C-4F1D-8E2B-6C9D0A1F2E3B");
ON_OBJECT_IMPLEMENT(ON_MorphControl, ON_Geometry, "5F2A7C41-9B3D-4E6A-A1C2-7D8E9F0A1B2C");

// An unset direction has order 0 and reports 0 knots, which matches the empty vectors of a default
// cage. Order 4 with 5 control points gives 7.
int ON_NurbsCage::KnotCount(int dir) const {
  if (dir < 0 || dir > 2 || m_order[dir] < 2) return 0;
  return ON_KnotCount(m_order[dir], m_cv_count[dir]);
}

bool ON_NurbsCage::Create(int dim, bool is_rat, int order0, int order1, int order2, int cv_count0, int cv_count1, int cv_count2) {
  const int order[3] = {order0, order1, order2};
  const int count[3] = {cv_count0, cv_count1, cv_count2};
  if (dim != 3) return false;
  for (int d = 0; d < 3; ++d)
    if (order[d] < 2 || order[d] > ON_NURBS_MAX_ORDER || count[d] < order[d] || count[d] > 100000) return false;
  // With each count at most 100000 the product is at most 10^15, which fits a long long but not an
  // int. The limit on the total also keeps CVIndex within int: 10^7 control points of 4 doubles
  // make 4 * 10^7.
  const long long total = (long long)count[0] * count[1] * count[2];
  if (total > 10000000) return false;
  m_dim = dim;
  m_is_rat = is_rat;
  for (int d = 0; d < 3; ++d) {
    m_order[d] = order[d];
    m_cv_count[d] = count[d];
    m_knot[d].assign((size_t)ON_KnotCount(order[d], count[d]), 0.0);
  }
  // CVSize() reads m_dim and m_is_rat, so both must be set before this line.
  m_cv.assign((size_t)total * (size_t)CVSize(), 0.0);
  if (m_is_rat)
    for (size_t i = 0; i < (size_t)total; ++i) m_cv[i * (size_t)CVSize() + 3] = 1.0;
  return true;
}

// At order 2 a direction has as many knots as control points, one knot per lattice layer. With 3
// control points the knots are 0, 1, 2 and the layers lie at 0, 0.5 and 1 of the edge vector.
bool ON_NurbsCage::CreateBox(const ON_3dPoint& corner, const ON_3dVector& x, const ON_3dVector& y, const ON_3dVector& z, int cv_count0,
                             int cv_count1, int cv_count2) {
  const int count[3] = {cv_count0, cv_count1, cv_count2};
  if (!Create(3, false, 2, 2, 2, cv_count0, cv_count1, cv_count2)) return false;
  for (int d = 0; d < 3; ++d)
    for (int i = 0; i < KnotCount(d); ++i) m_knot[d][(size_t)i] = (double)i;
  for (int i = 0; i < count[0]; ++i)
    for (int j = 0; j < count[1]; ++j)
      for (int k = 0; k < count[2]; ++k) {
        // Create has refused counts below the order, 2, so none of these divisors is 0.
        const ON_3dPoint p = corner + x * ((double)i / (count[0] - 1)) + y * ((double)j / (count[1] - 1)) + z * ((double)k / (count[2] - 1));
        SetCV(i, j, k, p);
      }
  return true;
}

void ON_NurbsCage::Destroy() { *this = ON_NurbsCage(); }

// The last index runs fastest. With counts 2, 3, 4 and no weights, (1, 2, 3) gives ((1 * 3 + 2) *
// 4 + 3) * 3 = 69, the start of the last control point in 72 doubles.
int ON_NurbsCage::CVIndex(int i, int j, int k) const {
  if (i < 0 || j < 0 || k < 0 || i >= m_cv_count[0] || j >= m_cv_count[1] || k >= m_cv_count[2]) return -1;
  return ((i * m_cv_count[1] + j) * m_cv_count[2] + k) * CVSize();
}

bool ON_NurbsCage::GetCV(int i, int j, int k, ON_4dPoint& point) const {
  const int at = CVIndex(i, j, k);
  if (at < 0) return false;
  on_nurbs_detail::LoadCV(&m_cv[(size_t)at], m_is_rat, point);
  return true;
}

// Projects the homogeneous point back to where it lies. A weight of 0 has no such place, so the
// call fails and leaves point untouched.
bool ON_NurbsCage::GetCV(int i, int j, int k, ON_3dPoint& point) const {
  ON_4dPoint h;
  if (!GetCV(i, j, k, h) || h.w == 0.0) return false;
  point = ON_3dPoint(h.x / h.w, h.y / h.w, h.z / h.w);
  return true;
}

bool ON_NurbsCage::SetCV(int i, int j, int k, const ON_3dPoint& point) {
  const int at = CVIndex(i, j, k);
  if (at < 0) return false;
  on_nurbs_detail::StoreCV(&m_cv[(size_t)at], m_is_rat, point);
  return true;
}

double ON_NurbsCage::Knot(int dir, int i) const {
  if (dir < 0 || dir > 2 || i < 0 || i >= (int)m_knot[dir].size()) return ON_UNSET_VALUE;
  return m_knot[dir][(size_t)i];
}

bool ON_NurbsCage::SetKnot(int dir, int i, double knot_value) {
  if (dir < 0 || dir > 2 || i < 0 || i >= (int)m_knot[dir].size()) return false;
  m_knot[dir][(size_t)i] = knot_value;
  return true;
}

bool ON_NurbsCage::IsValid() const {
  if (m_dim != 3) return false;
  for (int d = 0; d < 3; ++d) {
    if (m_order[d] < 2 || m_cv_count[d] < m_order[d]) return false;
    // Sizes are compared first because the knot check reads its KnotCount(d) values through a bare
    // pointer.
    if ((int)m_knot[d].size() != KnotCount(d)) return false;
    if (!ON_IsValidKnotVector(m_order[d], m_cv_count[d], m_knot[d].data())) return false;
  }
  if (m_cv.size() != (size_t)CVCount() * (size_t)CVSize()) return false;
  for (size_t i = 0; i < m_cv.size(); ++i) {
    if (!std::isfinite(m_cv[i])) return false;
    // In a rational cage of dimension 3 every fourth double is a weight. Its three coordinates are
    // tested again after the division, because finite numbers can still overflow there, as 1e300 /
    // 1e-300 does.
    if (m_is_rat && i % 4 == 3 &&
        (!(m_cv[i] > 0.0) || !std::isfinite(m_cv[i - 3] / m_cv[i]) || !std::isfinite(m_cv[i - 2] / m_cv[i]) ||
         !std::isfinite(m_cv[i - 1] / m_cv[i])))
      return false;
  }
  return true;
}

ON_BoundingBox ON_NurbsCage::BoundingBox() const {
  ON_BoundingBox box;
  for (int i = 0; i < m_cv_count[0]; ++i)
    for (int j = 0; j < m_cv_count[1]; ++j)
      for (int k = 0; k < m_cv_count[2]; ++k) {
        ON_3dPoint p;
        if (GetCV(i, j, k, p)) box.Set(p, true);
      }
  return box;
}

bool ON_NurbsCage::GetBBox(double* boxmin, double* boxmax, bool bGrowBox) const {
  return GetBBoxFromBox(BoundingBox(), boxmin, boxmax, bGrowBox);
}

bool ON_NurbsCage::Transform(const ON_Xform& xform) {
  on_nurbs_detail::TransformCVs(m_cv, (size_t)CVSize(), m_is_rat, xform);
  return ON_Geometry::Transform(xform);
}

// Moves the deforming cage alone. The rest map keeps its value, so a transform changes where the
// cage stands against its rest position.
bool ON_MorphControl::Transform(const ON_Xform& xform) {
  if (!m_nurbs_cage.Transform(xform)) return false;
  return ON_Geometry::Transform(xform);
}

// ---- archive ----

namespace {
constexpr int kCageMajorVersion = 1, kCageMinorVersion = 0;
constexpr int kMorphControlMajorVersion = 1, kMorphControlMinorVersion = 0;
}  // namespace

bool ON_NurbsCage::Write(ON_BinaryArchive& archive) const {
  if (!archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, kCageMajorVersion, kCageMinorVersion)) return false;
  bool ok = archive.WriteInt((ON__INT32)m_dim) && archive.WriteInt((ON__INT32)(m_is_rat ? 1 : 0));
  for (int dir = 0; dir < 3; ++dir) ok = ok && archive.WriteInt((ON__INT32)m_order[dir]) && archive.WriteInt((ON__INT32)m_cv_count[dir]);
  for (int dir = 0; dir < 3; ++dir)
    ok = ok && archive.WriteInt((ON__INT32)m_knot[dir].size()) && on_nurbs_detail::WriteDoubles(archive, m_knot[dir]);
  ok = ok && archive.WriteInt((ON__INT32)m_cv.size()) && on_nurbs_detail::WriteDoubles(archive, m_cv);
  // The chunk is closed even after a failed write, so that begin and end stay paired; the failure
  // is still reported through ok.
  if (!archive.EndWrite3dmChunk()) ok = false;
  return ok;
}

bool ON_NurbsCage::Read(ON_BinaryArchive& archive) {
  int major = 0, minor = 0;
  if (!archive.BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK, &major, &minor)) return false;
  bool ok = (major == kCageMajorVersion);
  ON__INT32 dim = 0, is_rat = 0, order[3] = {0, 0, 0}, cv_count[3] = {0, 0, 0};
  ok = ok && archive.ReadInt(&dim) && archive.ReadInt(&is_rat);
  for (int dir = 0; dir < 3; ++dir) ok = ok && archive.ReadInt(&order[dir]) && archive.ReadInt(&cv_count[dir]);
  // A default cage is stored with zeros in all eight header fields. It skips the range checks and
  // Create, and its later counts must then be 0, since the temporary cage holds no values.
  bool empty = ok && dim == 0 && is_rat == 0;
  for (int dir = 0; dir < 3; ++dir) empty = empty && order[dir] == 0 && cv_count[dir] == 0;
  ON_NurbsCage cage;
  if (ok && !empty) {
    ok = dim == 3 && (is_rat == 0 || is_rat == 1);
    for (int dir = 0; dir < 3; ++dir) ok = ok && order[dir] >= 2 && order[dir] <= ON_NURBS_MAX_ORDER && cv_count[dir] >= order[dir];
    // Every knot and CV value must be present before anything is allocated for them.
    ON__UINT64 value_count = 0;
    if (ok) {
      // Counts the doubles the header promises. Orders and counts of 2 without weights need 8 * 3
      // = 24 for the control points and 2 per knot vector, 30 in all, so at least 240 bytes must
      // be left in the chunk.
      value_count = (ON__UINT64)cv_count[0] * (ON__UINT64)cv_count[1] * (ON__UINT64)cv_count[2] * (ON__UINT64)(dim + is_rat);
      for (int dir = 0; dir < 3; ++dir) value_count += (ON__UINT64)order[dir] + (ON__UINT64)cv_count[dir] - 2u;
    }
    ok = ok && value_count <= archive.BytesLeftInChunk() / 8u &&
         cage.Create(dim, is_rat == 1, order[0], order[1], order[2], cv_count[0], cv_count[1], cv_count[2]);
  }
  for (int dir = 0; dir < 3; ++dir) {
    // The stored count must equal the size Create gave the vector, because ReadDoubles reads
    // exactly as many values as the vector holds.
    ON__INT32 knot_count = 0;
    ok = ok && archive.ReadInt(&knot_count) && knot_count == (ON__INT32)cage.m_knot[dir].size() &&
         on_nurbs_detail::ReadDoubles(archive, cage.m_knot[dir]);
  }
  ON__INT32 cv_value_count = 0;
  ok = ok && archive.ReadInt(&cv_value_count) && cv_value_count == (ON__INT32)cage.m_cv.size() &&
       on_nurbs_detail::ReadDoubles(archive, cage.m_cv);
  ok = ok && (empty || cage.IsValid());
  ok = ok && archive.ReadChunkWhole(minor, kCageMinorVersion);
  if (!archive.EndRead3dmChunk()) ok = false;
  if (!ok) return false;
  *this = std::move(cage);
  return true;
}

bool ON_MorphControl::Write(ON_BinaryArchive& archive) const {
  if (!archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, kMorphControlMajorVersion, kMorphControlMinorVersion)) return false;
  bool ok = m_nurbs_cage.Write(archive) && archive.WriteDouble(16, &m_nurbs_cage0.m_xform[0][0]);
  if (!archive.EndWrite3dmChunk()) ok = false;
  return ok;
}

bool ON_MorphControl::Read(ON_BinaryArchive& archive) {
  int major = 0, minor = 0;
  if (!archive.BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK, &major, &minor)) return false;
  ON_MorphControl control;
  bool ok = major == kMorphControlMajorVersion && control.m_nurbs_cage.Read(archive) &&
            archive.ReadDouble(16, &control.m_nurbs_cage0.m_xform[0][0]);
  // Both loop conditions test ok, so the scan stops at the first entry that is not finite and its
  // result is not overwritten by later ones.
  for (int r = 0; ok && r < 4; ++r)
    for (int c = 0; ok && c < 4; ++c) ok = std::isfinite(control.m_nurbs_cage0.m_xform[r][c]);
  ok = ok && archive.ReadChunkWhole(minor, kMorphControlMinorVersion);
  if (!archive.EndRead3dmChunk()) ok = false;
  if (!ok) return false;
  m_nurbs_cage = std::move(control.m_nurbs_cage);
  m_nurbs_cage0 = control.m_nurbs_cage0;
  return true;
}
