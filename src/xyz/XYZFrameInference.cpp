/*
 * Derives a coordinate frame from an object's shape. The box supplies the base point and extents,
 * while the direction search starts from world axes and lets later finds replace earlier ones: a
 * cylinder axis first, then planar faces or principal axes, then a single planar normal. This
 * works because the finders write their results when they succeed and otherwise leave them alone.
 * The chosen Z gets a fixed sign and goes with the X hint to CompleteFrameFromZ, which makes the
 * pair right-handed and orthonormal, so a hint need not be exactly perpendicular.
 */
#include "xyz/XYZFrameInference.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "xyz/BasePointInterop.h"
#include "xyz/XYZCommandSupport.h"
#include "xyz/XYZFrameStore.h"

namespace xyz {

namespace {

// Spans closer than this count as equal, and the second criterion (radius or alignment) decides.
constexpr double kSpanTie = 1e-8;
// Compared with the absolute cosine: normals within about 2.56 degrees are one direction, and so
// are the opposite faces of a box.
constexpr double kDistinctNormal = 0.999;
// Largest absolute cosine still taken as perpendicular, about 0.57 degrees off square.
constexpr double kPerpendicular = 0.01;
// Looser limit for the second choice of X: anything more than about 8.1 degrees away from Z will
// do.
constexpr double kFallback = 0.99;
constexpr double kCollinear = 0.98;
// A dot product this small has no dependable sign, so the next reference axis is consulted.
constexpr double kOrient = 1e-9;
constexpr int kSampleBudget = 2048;

const ON_3dVector kWorldX(1, 0, 0), kWorldY(0, 1, 0), kWorldZ(0, 0, 1);

bool BoxOf(const ON_Geometry& geometry, ON_BoundingBox& box) {
  box = geometry.BoundingBox();
  return box.IsValid();
}

// The geometry's tight box (not grown, no transform); here the same as its box.
ON_BoundingBox TightBox(const ON_Geometry& geometry) {
  ON_BoundingBox box;
  // GetBBox writes three consecutive doubles through each pointer, so the address of x fills the
  // whole corner point.
  geometry.GetBBox(&box.m_min.x, &box.m_max.x, false);
  return box;
}

// Largest minus smallest of n · p over the points; 0 for none or a value that is not finite.
double SpanAlong(const ON_3dVector& n, const std::vector<ON_3dPoint>& points) {
  if (points.empty()) return 0.0;
  // Seeded with opposite infinities, so the first point sets both ends. The result is a length
  // when n is a unit vector.
  double lo = HUGE_VAL, hi = -HUGE_VAL;
  for (const ON_3dPoint& p : points) {
    const double d = n.x * p.x + n.y * p.y + n.z * p.z;
    if (!std::isfinite(d)) return 0.0;
    lo = std::min(lo, d);
    hi = std::max(hi, d);
  }
  return hi - lo;
}

void BoxCorners(const ON_BoundingBox& box, std::vector<ON_3dPoint>& points) {
  // The bits of i choose minimum or maximum for x, y and z in turn: i = 5 (binary 101) gives
  // maximum x, minimum y, maximum z. Corners are appended to what the vector already holds.
  for (int i = 0; i < 8; ++i)
    points.emplace_back(i & 1 ? box.m_max.x : box.m_min.x, i & 2 ? box.m_max.y : box.m_min.y,
                        i & 4 ? box.m_max.z : box.m_min.z);
}

// Brep steps shared by B-reps and the B-rep forms of extrusions.
void InferBrepFrame(const ON_Brep& brep, ON_3dVector& z, ON_3dVector& hint) {
  // Results go into locals first, so a failed attempt cannot disturb the cylinder axis the caller
  // may have put in z.
  ON_3dVector pz, px;
  if (InferFrameFromPlanarFaces(brep, pz, px) || InferFrameByPrincipalAxes(brep, pz, px)) {
    z = pz;
    hint = px;
    return;
  }
  ON_3dVector n;
  // A single normal says nothing about X, so the hint keeps the caller's value.
  if (FindPlanarNormal(brep, n)) z = n;
}

}  // namespace

void OrientByReferenceAxes(ON_3dVector& v, const ON_3dVector& r1, const ON_3dVector& r2, const ON_3dVector& r3) {
  // An axis and its opposite describe the same line; this settles which one is used. With
  // references Z, X, Y, the vector (0, -1, 0) gives 0, 0 and -1, so the third test flips it to (0,
  // 1, 0).
  const double d1 = ON_DotProduct(v, r1);
  if (std::fabs(d1) > kOrient) {
    if (d1 < 0) v = -v;
    return;
  }
  const double d2 = ON_DotProduct(v, r2);
  if (std::fabs(d2) > kOrient) {
    if (d2 < 0) v = -v;
    return;
  }
  if (ON_DotProduct(v, r3) < 0) v = -v;
}

void BrepVertexPoints(const ON_Brep& brep, std::vector<ON_3dPoint>& points) {
  const std::vector<ON_3dPoint> vertices = brep.VertexPoints();
  points.insert(points.end(), vertices.begin(), vertices.end());
}

bool FindCylinderAxis(const ON_Geometry& geometry, ON_3dVector& axis) {
  // An extrusion is measured as its B-rep form, with that form's own box.
  if (const ON_Extrusion* extrusion = ON_Extrusion::Cast(&geometry)) {
    // BrepForm allocates a new B-rep that the caller owns. The recursion goes one level deep, as
    // the B-rep is not an extrusion.
    std::unique_ptr<ON_Brep> brep(extrusion->BrepForm());
    if (brep) return FindCylinderAxis(*brep, axis);
  }
  ON_BoundingBox box = geometry.BoundingBox();
  if (!box.IsValid()) box = TightBox(geometry);
  std::vector<const ON_Surface*> surfaces;
  if (const ON_Surface* surface = ON_Surface::Cast(&geometry)) {
    surfaces.push_back(surface);
  } else if (const ON_Brep* brep = ON_Brep::Cast(&geometry)) {
    for (const ON_NurbsSurface& face : brep->m_F) surfaces.push_back(&face);
  }
  bool found = false;
  ON_3dVector best;
  double bestSpan = 0.0, bestRadius = 0.0;
  for (const ON_Surface* surface : surfaces) {
    ON_Cylinder cylinder;
    if (!surface->IsCylinder(&cylinder, kXYZZeroLength)) continue;
    ON_3dVector a = cylinder.Axis();
    if (!a.Unitize()) continue;
    double span = 0.0;
    if (box.IsValid()) {
      std::vector<ON_3dPoint> corners;
      BoxCorners(box, corners);
      // Measures the whole object's box along the axis, not the length of the face itself. In a 10
      // × 4 × 4 box, a cylinder along X scores 10 and a hole along Z scores 4, so X wins.
      span = SpanAlong(a, corners);
    }
    const double radius = cylinder.circle.Radius();
    // Without a valid box all spans are 0 and the radius alone decides. Two spans of 10 with radii
    // 2 and 3 also go to the radius of 3.
    if (span > bestSpan + kSpanTie || (std::fabs(span - bestSpan) <= kSpanTie && radius > bestRadius + kSpanTie)) {
      found = true;
      best = a;
      bestSpan = span;
      bestRadius = radius;
    }
  }
  if (!found || !best.Unitize()) return false;
  axis = best;
  return true;
}

bool FindPlanarNormal(const ON_Geometry& geometry, ON_3dVector& normal) {
  ON_Plane plane;
  bool found = false;
  if (const ON_Surface* surface = ON_Surface::Cast(&geometry)) {
    found = surface->IsPlanar(&plane, kXYZZeroLength);
  } else if (const ON_Brep* brep = ON_Brep::Cast(&geometry)) {
    for (const ON_NurbsSurface& face : brep->m_F)
      if (face.IsPlanar(&plane, kXYZZeroLength)) {
        found = true;
        break;
      }
  }
  if (!found) return false;
  // The sign is whatever the fitted plane has; InferObjectFrame orients the vector afterwards.
  ON_3dVector n = plane.zaxis;
  if (!n.Unitize()) return false;
  normal = n;
  return true;
}

bool InferFrameFromPlanarFaces(const ON_Brep& brep, ON_3dVector& z, ON_3dVector& xHint) {
  std::vector<ON_3dVector> normals;
  for (const ON_NurbsSurface& face : brep.m_F) {
    ON_Plane plane;
    if (!face.IsPlanar(&plane, kXYZZeroLength)) continue;
    ON_3dVector n = plane.zaxis;
    if (!n.Unitize()) continue;
    // Keeps one normal per direction, so the six faces of a box leave three candidates.
    if (std::none_of(normals.begin(), normals.end(),
                     [&](const ON_3dVector& m) { return std::fabs(ON_DotProduct(n, m)) >= kDistinctNormal; }))
      normals.push_back(n);
  }
  if (normals.size() < 2) return false;
  std::vector<ON_3dPoint> vertices;
  BrepVertexPoints(brep, vertices);

  size_t zi = 0;
  double bestSpan = -1, bestAlign = -1;
  for (size_t i = 0; i < normals.size(); ++i) {
    const double span = SpanAlong(normals[i], vertices);
    const double align = std::fabs(ON_DotProduct(normals[i], kWorldZ));
    // For a box measuring 10 × 4 × 2 along X, Y, Z the spans are 10, 4 and 2, so world X becomes
    // the frame's Z. On a cube the spans tie, and the normal nearest world Z wins.
    if (span > bestSpan + kSpanTie || (std::fabs(span - bestSpan) <= kSpanTie && align > bestAlign)) {
      zi = i;
      bestSpan = span;
      bestAlign = align;
    }
  }
  ON_3dVector Z = normals[zi];
  if (ON_DotProduct(Z, kWorldZ) < 0) Z = -Z;

  long xi = -1;
  bestSpan = -1;
  bestAlign = -1;
  for (size_t i = 0; i < normals.size(); ++i) {
    // The same contest among the normals square to Z, with ties going to world X. In the 10 × 4 ×
    // 2 box this picks world Y.
    if (i == zi || std::fabs(ON_DotProduct(normals[i], Z)) > kPerpendicular) continue;
    const double span = SpanAlong(normals[i], vertices);
    const double align = std::fabs(ON_DotProduct(normals[i], kWorldX));
    if (span > bestSpan + kSpanTie || (std::fabs(span - bestSpan) <= kSpanTie && align > bestAlign)) {
      xi = (long)i;
      bestSpan = span;
      bestAlign = align;
    }
  }
  // No normal is square to Z, as in a wedge whose faces meet at 60 degrees (cosine 0.5). The first
  // one that is not nearly parallel serves, since CompleteFrameFromZ later removes its part along
  // Z.
  if (xi < 0)
    for (size_t i = 0; i < normals.size(); ++i)
      if (i != zi && std::fabs(ON_DotProduct(normals[i], Z)) < kFallback) {
        xi = (long)i;
        break;
      }
  if (xi < 0) return false;
  ON_3dVector X = normals[(size_t)xi];
  if (ON_DotProduct(X, kWorldX) < 0) X = -X;
  // Covers what the sign tests above cannot decide: (-1, 0, 0) has a zero dot product with world
  // Z, and is flipped here by the world X reference.
  OrientByReferenceAxes(Z, kWorldZ, kWorldX, kWorldY);
  OrientByReferenceAxes(X, kWorldX, kWorldY, kWorldZ);
  if (!Z.Unitize() || !X.Unitize()) return false;
  z = Z;
  xHint = X;
  return true;
}

bool SampleGeometryPoints(const ON_Geometry& geometry, int budget, std::vector<ON_3dPoint>& points) {
  points.clear();
  // Keeps the divisions below from dividing by zero, and a negative budget from turning into a
  // huge unsigned number.
  if (budget < 1) budget = 1;
  if (const ON_Mesh* mesh = ON_Mesh::Cast(&geometry)) {
    const size_t n = mesh->m_V.size();
    if (n > 0) {
      // Integer division makes the budget a target and not a cap: with 2048, a mesh of 4095
      // vertices gives k = 1 and keeps them all, while 5000 gives k = 2 and 2500 points.
      const size_t k = std::max<size_t>(1, n / (size_t)budget);
      points.reserve(n / k + 1);
      for (size_t i = 0; i < n; i += k) points.push_back(mesh->m_V[i]);
      return true;
    }
  } else if (const ON_Brep* brep = ON_Brep::Cast(&geometry)) {
    std::vector<ON_3dPoint> vertices;
    BrepVertexPoints(*brep, vertices);
    if (!vertices.empty()) {
      const size_t k = std::max<size_t>(1, vertices.size() / (size_t)budget);
      for (size_t i = 0; i < vertices.size(); i += k) points.push_back(vertices[i]);
      return true;
    }
  } else if (const ON_SubD* subd = ON_SubD::Cast(&geometry)) {
    const std::vector<unsigned int> ids = subd->VertexIds();
    if (!ids.empty()) {
      const size_t k = std::max<size_t>(1, ids.size() / (size_t)budget);
      for (size_t i = 0; i < ids.size(); i += k) {
        ON_3dPoint p;
        if (subd->GetVertexPoint(ids[i], p)) points.push_back(p);
      }
      if (!points.empty()) return true;
    }
  }
  // Empty meshes and kinds without a branch above, such as curves, end here. Box corners spread
  // along the world axes, so for an 8 × 2 × 4 box the principal axes come out as world X, then
  // world Z.
  ON_BoundingBox box;
  if (!BoxOf(geometry, box)) return false;
  BoxCorners(box, points);
  return true;
}

bool SymmetricEigen3(const double in[3][3], double values[3], double vectors[3][3]) {
  double a[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      a[i][j] = in[i][j];
      vectors[i][j] = i == j ? 1.0 : 0.0;
    }
  for (int sweep = 0; sweep < 32; ++sweep) {
    int p, q;
    // Picks the largest off-diagonal entry, so one pass of the loop is a single rotation that sets
    // that entry to zero.
    if (std::fabs(a[1][2]) > std::max(std::fabs(a[0][1]), std::fabs(a[0][2]))) {
      p = 1;
      q = 2;
    } else if (std::fabs(a[0][1]) < std::fabs(a[0][2])) {
      p = 0;
      q = 2;
    } else {
      p = 0;
      q = 1;
    }
    const double apq = a[p][q];
    // Written as a negated >= so that a NaN entry ends the loop too, as a plain < would not.
    if (!(std::fabs(apq) >= 1e-12)) break;
    const double theta = (a[q][q] - a[p][p]) / (2.0 * apq);
    // The smaller root of t² + 2θt - 1 = 0, which keeps the rotation within 45 degrees. For the
    // block [2 1; 1 2], θ is 0 and t is 1, giving diagonal entries 1 and 3.
    const double t =
        theta >= 0 ? 1.0 / (theta + std::sqrt(1.0 + theta * theta)) : -1.0 / (-theta + std::sqrt(1.0 + theta * theta));
    const double c = 1.0 / std::sqrt(1.0 + t * t);
    const double s = t * c;
    const int r = 3 - p - q;
    a[p][p] -= t * apq;
    a[q][q] += t * apq;
    a[p][q] = a[q][p] = 0.0;
    // Both old values are saved first because each of the two updates needs both.
    const double arp = a[r][p], arq = a[r][q];
    a[r][p] = a[p][r] = c * arp - s * arq;
    a[r][q] = a[q][r] = c * arq + s * arp;
    // Applies the same rotation to the columns, so column i stays matched to diagonal entry i. The
    // values are returned unsorted.
    for (int j = 0; j < 3; ++j) {
      const double vjp = vectors[j][p], vjq = vectors[j][q];
      vectors[j][p] = c * vjp - s * vjq;
      vectors[j][q] = c * vjq + s * vjp;
    }
  }
  for (int i = 0; i < 3; ++i) values[i] = a[i][i];
  return std::isfinite(values[0]) && std::isfinite(values[1]) && std::isfinite(values[2]);
}

bool InferFrameByPrincipalAxes(const ON_Geometry& geometry, ON_3dVector& z, ON_3dVector& xHint) {
  std::vector<ON_3dPoint> points;
  if (!SampleGeometryPoints(geometry, kSampleBudget, points) || points.size() < 3) return false;
  double cx = 0, cy = 0, cz = 0;
  for (const ON_3dPoint& p : points) {
    cx += p.x;
    cy += p.y;
    cz += p.z;
  }
  const double inv = 1.0 / (double)points.size();
  cx *= inv;
  cy *= inv;
  cz *= inv;
  double c[3][3] = {};
  for (const ON_3dPoint& p : points) {
    // Taken relative to the centroid, so that where the object sits does not affect its
    // directions.
    const double d[3] = {p.x - cx, p.y - cy, p.z - cz};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) c[i][j] += d[i] * d[j];
  }
  for (auto& row : c)
    for (double& v : row) v *= inv;
  double values[3], vectors[3][3];
  if (!SymmetricEigen3(c, values, vectors)) return false;
  int order[3] = {0, 1, 2};
  // Sorts indices, not values, so the eigenvector columns can still be looked up; equal values
  // keep their column order.
  std::stable_sort(order, order + 3, [&](int i, int j) { return values[i] > values[j]; });
  // Points without spread (all in one place) have no principal direction:
  // the solver's identity columns would pass for one.
  if (!(values[order[0]] > kXYZZeroLength * kXYZZeroLength)) return false;
  ON_3dVector primary(vectors[0][order[0]], vectors[1][order[0]], vectors[2][order[0]]);
  ON_3dVector secondary(vectors[0][order[1]], vectors[1][order[1]], vectors[2][order[1]]);
  if (!primary.Unitize() || !secondary.Unitize()) return false;
  OrientByReferenceAxes(primary, kWorldZ, kWorldX, kWorldY);
  OrientByReferenceAxes(secondary, kWorldX, kWorldY, kWorldZ);
  if (std::fabs(ON_DotProduct(secondary, primary)) > kCollinear) {
    // World X is tried first; if primary lies along it the product vanishes and world Y is used,
    // which cannot be parallel as well.
    secondary = ON_CrossProduct(kWorldX, primary);
    if (!secondary.Unitize()) {
      secondary = ON_CrossProduct(kWorldY, primary);
      if (!secondary.Unitize()) return false;
    }
  }
  z = primary;
  xHint = secondary;
  return true;
}

bool InferObjectFrame(const CRhinoObject& object, InferredFrame& out) {
  const ON_Geometry* geometry = object.Geometry();
  if (!geometry) return false;
  ON_BoundingBox box;
  if (!GetObjectBoundingBox(&object, box) || !box.IsValid()) return false;
  InferredFrame frame;
  frame.point = box.Center();
  // Near the largest numbers the sum of the corners overflows where their
  // halves do not; a frame whose numbers are not finite would not be stored.
  if (!frame.point.IsValid())
    frame.point = ON_3dPoint(0.5 * box.m_min.x + 0.5 * box.m_max.x, 0.5 * box.m_min.y + 0.5 * box.m_max.y,
                             0.5 * box.m_min.z + 0.5 * box.m_max.z);
  const double d = (box.m_max - box.m_min).Length();
  // A 3 × 4 × 12 box has a diagonal of 13, so each extent is 1.95. A point-sized or overflowing
  // box leaves the extents at zero.
  const double e = d > kXYZZeroLength ? 0.15 * d : 0.0;
  if (std::isfinite(e) && e > kXYZZeroLength) frame.extents = ON_3dVector(e, e, e);
  ON_3dVector z = kWorldZ, hint = kWorldX;
  ON_3dVector axis;
  // This axis lasts only if none of the steps below finds a direction.
  if (FindCylinderAxis(*geometry, axis)) z = axis;
  if (const ON_Brep* brep = ON_Brep::Cast(geometry)) {
    InferBrepFrame(*brep, z, hint);
  } else if (const ON_Extrusion* extrusion = ON_Extrusion::Cast(geometry)) {
    std::unique_ptr<ON_Brep> form(extrusion->BrepForm());
    if (form) InferBrepFrame(*form, z, hint);
  } else {
    ON_3dVector pz, px;
    if (InferFrameByPrincipalAxes(*geometry, pz, px)) {
      z = pz;
      hint = px;
    } else if (FindPlanarNormal(*geometry, axis)) {
      z = axis;
    }
  }
  // Has to come before the frame is completed: Y is computed from Z, so flipping Z afterwards
  // would leave a left-handed frame.
  OrientByReferenceAxes(z, kWorldZ, kWorldX, kWorldY);
  if (!CompleteFrameFromZ(z, hint, frame.x, frame.y, frame.z)) return false;
  if (!frame.point.IsValid()) return false;
  out = frame;
  return true;
}

}  // namespace xyz
