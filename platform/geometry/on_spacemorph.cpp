/*
 * Deforms geometry by sending its point locations through a morph's MorphPoint and writing the
 * results back in place. For a cage, a control holds the deformed cage and the inverse of its rest
 * box; GetCageMorph copies both into an ON_CageMorph. That morph takes a world point into the unit
 * cube, scales it to the cage's knot range and evaluates the deformed cage there. Create has to
 * succeed first, because until then the cage morph returns points as they came. The base geometry
 * class refuses to morph, and the kinds that support it override that.
 */
#include "on_spacemorph.h"

#include <cmath>

#include "on_archive.h"
#include "on_brep.h"
#include "on_mesh.h"
#include "on_nurbs_detail.h"
#include "on_nurbscurve.h"
#include "on_nurbssurface.h"
#include "on_pointgeometry.h"
#include "on_subd.h"

// ---- ON_SpaceMorph ----

ON_4dPoint ON_SpaceMorph::MorphPoint(ON_4dPoint point) const {
  if (point.w == 0.0) return point;
  const ON_3dPoint moved = MorphPoint(ON_3dPoint(point.x / point.w, point.y / point.w, point.z / point.w));
  // Multiplying back restores the homogeneous form. For example (2, 4, 6, 2) is the location (1,
  // 2, 3); if that moves to (1, 2, 4), the result is (2, 4, 8, 2).
  return ON_4dPoint(moved.x * point.w, moved.y * point.w, moved.z * point.w, point.w);
}

bool ON_SpaceMorph::IsIdentity(const ON_BoundingBox&) const { return false; }

void ON_SpaceMorph::SetTolerance(double tolerance) {
  if (std::isfinite(tolerance) && tolerance > 0.0) m_tolerance = tolerance;
}

// ---- ON_CageMorph ----

bool ON_CageMorph::Create(const ON_MorphControl& control) {
  // Cleared before any check, so a failed call also drops a cage loaded earlier.
  m_valid = false;
  m_cage = ON_NurbsCage();
  if (!control.IsValid() || !control.m_nurbs_cage0.IsValid()) return false;
  // MorphPoint keeps its basis values in arrays of ON_NURBS_MAX_ORDER entries, and a higher order
  // would write past them.
  for (int d = 0; d < 3; ++d)
    if (control.m_nurbs_cage.m_order[d] > ON_NURBS_MAX_ORDER) return false;
  m_cage = control.m_nurbs_cage;
  m_world_to_unit = control.m_nurbs_cage0;
  m_valid = true;
  return true;
}

ON_3dPoint ON_CageMorph::MorphPoint(ON_3dPoint point) const {
  if (!m_valid || !point.IsValid()) return point;
  const ON_3dPoint unit = m_world_to_unit * point;
  int span[3];
  double basis[3][ON_NURBS_MAX_ORDER];
  for (int d = 0; d < 3; ++d) {
    const int order = m_cage.m_order[d];
    const int count = m_cage.m_cv_count[d];
    const double* knot = m_cage.m_knot[d].data();
    // The active knot range runs from knot[order - 2] to knot[count - 1]. With order 2 and knots
    // 0, 0.5, 1 it is 0 to 1, and a unit coordinate of 0.75 gives t = 0.75.
    const double t0 = knot[order - 2], t1 = knot[count - 1];
    const double u = d == 0 ? unit.x : (d == 1 ? unit.y : unit.z);
    // u is not clamped, so a point outside the rest box gets a t beyond the range.
    const double t = t0 + u * (t1 - t0);
    span[d] = ON_NurbsSpanIndex(order, count, knot, t);
    if (order == 2) {
      // A trilinear cage (the usual one): the span's two linear weights,
      // without the general basis recursion, which bakes call per vertex.
      const double k0 = knot[span[d]], k1 = knot[span[d] + 1];
      // An empty span would divide by zero. The negated test also catches NaN knots.
      if (!(k1 > k0)) return point;
      // Continuing the example, t = 0.75 in the span 0.5 to 1 gives weights 0.5 and 0.5.
      basis[d][1] = (t - k0) / (k1 - k0);
      basis[d][0] = 1.0 - basis[d][1];
    } else if (!ON_EvaluateNurbsBasisDerivatives(order, knot + span[d], t, 0, basis[d])) {
      return point;
    }
  }
  const bool rational = m_cage.m_is_rat;
  // Rational cages are left to the general loop, since they need the division by the summed
  // weight.
  if (!rational && m_cage.m_order[0] == 2 && m_cage.m_order[1] == 2 && m_cage.m_order[2] == 2) {
    // The eight corners of the point's cell, the last direction's two adjacent.
    const size_t n1 = (size_t)m_cage.m_cv_count[1], n2 = (size_t)m_cage.m_cv_count[2];
    double x = 0, y = 0, z = 0;
    for (int a = 0; a < 2; ++a)
      for (int b = 0; b < 2; ++b) {
        const double wab = basis[0][a] * basis[1][b];
        // Control points are stored with the last direction varying fastest, three doubles each.
        // In a 2 x 2 x 2 cage with all spans 0, a = 1 and b = 0 give point (1 * 2 + 0) * 2 + 0 =
        // 4, so cv starts at double 12, and cv[3] to cv[5] are its neighbour in the last
        // direction.
        const double* cv = m_cage.m_cv.data() + (((size_t)(span[0] + a) * n1 + (size_t)(span[1] + b)) * n2 + (size_t)span[2]) * 3;
        const double w0 = wab * basis[2][0], w1 = wab * basis[2][1];
        x += w0 * cv[0] + w1 * cv[3];
        y += w0 * cv[1] + w1 * cv[4];
        z += w0 * cv[2] + w1 * cv[5];
      }
    return ON_3dPoint(x, y, z);
  }
  const size_t cvSize = rational ? 4 : 3;
  // Rational points are summed in homogeneous form, with the weight in sum[3], and divided once at
  // the end.
  double sum[4] = {0, 0, 0, 0};
  for (int a = 0; a < m_cage.m_order[0]; ++a)
    for (int b = 0; b < m_cage.m_order[1]; ++b)
      for (int c = 0; c < m_cage.m_order[2]; ++c) {
        const double w = basis[0][a] * basis[1][b] * basis[2][c];
        const size_t at = ((size_t)((span[0] + a) * m_cage.m_cv_count[1] + span[1] + b) * (size_t)m_cage.m_cv_count[2] + (size_t)(span[2] + c)) * cvSize;
        for (size_t e = 0; e < cvSize; ++e) sum[e] += w * m_cage.m_cv[at + e];
      }
  if (!rational) return ON_3dPoint(sum[0], sum[1], sum[2]);
  // A zero total weight has no Euclidean location, so the point stays where it is.
  if (sum[3] == 0.0) return point;
  return ON_3dPoint(sum[0] / sum[3], sum[1] / sum[3], sum[2] / sum[3]);
}

// ---- ON_MorphControl ----

bool ON_MorphControl::CreateBoxCage(const ON_3dPoint& corner, const ON_3dVector& x, const ON_3dVector& y, const ON_3dVector& z, int cv_count0,
                                    int cv_count1, int cv_count2) {
  // The unit cube's map to the box; its inverse is the rest map.
  ON_Xform box = ON_Xform::IdentityTransformation;
  const ON_3dVector axes[3] = {x, y, z};
  for (int r = 0; r < 3; ++r) {
    // The axes become the columns and the corner the translation, so (0, 0, 0) maps to corner and
    // (1, 0, 0) to corner + x.
    for (int c = 0; c < 3; ++c) box.m_xform[r][c] = r == 0 ? axes[c].x : (r == 1 ? axes[c].y : axes[c].z);
    box.m_xform[r][3] = r == 0 ? corner.x : (r == 1 ? corner.y : corner.z);
  }
  ON_Xform rest = box;
  // Axes lying in one plane give a singular matrix with no rest map, so such a box is refused.
  if (!corner.IsValid() || !rest.Invert() || !rest.IsValid()) return false;
  // Built in a local, so that a failure leaves the control's present cage and rest map alone.
  ON_NurbsCage cage;
  if (!cage.CreateBox(corner, x, y, z, cv_count0, cv_count1, cv_count2) || !cage.IsValid()) return false;
  m_nurbs_cage = cage;
  m_nurbs_cage0 = rest;
  return true;
}

bool ON_MorphControl::GetCageMorph(ON_CageMorph& morph) const { return morph.Create(*this); }

ON__UINT32 ON_MorphControl::DataCRC(ON__UINT32 crc) const {
  const ON_NurbsCage& c = m_nurbs_cage;
  // Gathered into plain ints, with the flag as 0 or 1, so that no struct padding enters the
  // checksum.
  const int header[8] = {c.m_dim, c.m_is_rat ? 1 : 0, c.m_order[0], c.m_order[1], c.m_order[2], c.m_cv_count[0], c.m_cv_count[1], c.m_cv_count[2]};
  crc = ON_CRC32(crc, sizeof(header), header);
  for (int d = 0; d < 3; ++d)
    if (!c.m_knot[d].empty()) crc = ON_CRC32(crc, c.m_knot[d].size() * sizeof(double), c.m_knot[d].data());
  if (!c.m_cv.empty()) crc = ON_CRC32(crc, c.m_cv.size() * sizeof(double), c.m_cv.data());
  return ON_CRC32(crc, sizeof(m_nurbs_cage0.m_xform), m_nurbs_cage0.m_xform);
}

// ---- Morph of each geometry kind ----

bool ON_Geometry::Morph(const ON_SpaceMorph&) { return false; }

namespace {
// Control points in their stored homogeneous form: a rational point keeps its weight.
bool MorphCVs(std::vector<double>& cvs, bool rational, const ON_SpaceMorph& morph) {
  const size_t size = rational ? 4 : 3;
  // Steps through whole points only; with 7 doubles and a stride of 3, points start at 0 and 3 and
  // the last double is untouched.
  for (size_t at = 0; at + size <= cvs.size(); at += size) {
    if (rational) {
      // The weight is not written back, because this overload returns it unchanged.
      const ON_4dPoint p = morph.MorphPoint(ON_4dPoint(cvs[at], cvs[at + 1], cvs[at + 2], cvs[at + 3]));
      cvs[at] = p.x;
      cvs[at + 1] = p.y;
      cvs[at + 2] = p.z;
    } else {
      const ON_3dPoint p = morph.MorphPoint(ON_3dPoint(cvs[at], cvs[at + 1], cvs[at + 2]));
      cvs[at] = p.x;
      cvs[at + 1] = p.y;
      cvs[at + 2] = p.z;
    }
  }
  return true;
}
}  // namespace

bool ON_NurbsCurve::Morph(const ON_SpaceMorph& morph) {
  // MorphCVs reads three coordinates per point, so any other dimension is refused before anything
  // changes.
  if (m_dim != 3) return false;
  MorphCVs(m_cv, m_is_rat, morph);
  // Whatever was cached from the old control points no longer fits the moved ones.
  DestroyRuntimeCache(true);
  return true;
}

bool ON_NurbsSurface::Morph(const ON_SpaceMorph& morph) {
  if (m_dim != 3) return false;
  MorphCVs(m_cv, m_is_rat, morph);
  DestroyRuntimeCache(true);
  return true;
}

bool ON_Brep::Morph(const ON_SpaceMorph& morph) {
  for (ON_NurbsSurface& face : m_F)
    if (!face.Morph(morph)) return false;
  return true;
}

bool ON_Mesh::Morph(const ON_SpaceMorph& morph) {
  for (ON_3dPoint& v : m_V) v = morph.MorphPoint(v);
  // Normals depend on the vertex positions, so the kinds present are recomputed after the move. A
  // mesh without normals gains none.
  const bool hadNormals = HasVertexNormals();
  const bool hadFaceNormals = HasFaceNormals();
  if (hadNormals) ComputeVertexNormals();
  if (hadFaceNormals) ComputeFaceNormals();
  return true;
}

bool ON_SubD::Morph(const ON_SpaceMorph& morph) {
  // Ids and their order stay the same, so the faces, which name vertices by id, still hold.
  for (Vertex& v : m_vertices) v.point = morph.MorphPoint(v.point);
  return true;
}

bool ON_Point::Morph(const ON_SpaceMorph& morph) {
  point = morph.MorphPoint(point);
  return true;
}
