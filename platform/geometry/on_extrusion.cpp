/*
 * Recognises arcs and cylinders and implements a surface made by sweeping a NURBS profile along a
 * straight path. The arc test fits a circle through three curve points and measures samples
 * against it; the NURBS cylinder test runs it on one row of control points once the other row
 * proves to be a shifted copy. The extrusion keeps a profile, a path and a path domain. Its NURBS
 * form feeds the B-rep, planarity and cylinder queries, while Evaluate works straight from the
 * three fields.
 */
#include "on_extrusion.h"

#include <algorithm>
#include <cmath>

#include "on_archive.h"
#include "on_xform.h"

ON_OBJECT_IMPLEMENT(ON_Extrusion, ON_Surface, "36f6a1c2-9e4b-4c57-8f3d-2b1a7c9e5d40");

namespace {

constexpr int kExtrusionMajorVersion = 1;
constexpr int kExtrusionMinorVersion = 0;

// Samples per span of the arc test: enough to tell a circle from any other
// conic or cubic through the same three points.
constexpr int kArcSamplesPerSpan = 8;

// The circle through three points; false when they are (nearly) collinear.
bool CircleThrough(const ON_3dPoint& a, const ON_3dPoint& b, const ON_3dPoint& c, ON_Circle& circle) {
  const ON_3dVector u = b - a, v = c - a;
  const ON_3dVector n = ON_CrossProduct(u, v);
  const double nn = ON_DotProduct(n, n);
  // The squared length is zero for coincident or collinear points; written as a negated
  // comparison, the test also turns away NaN.
  if (!(nn > 0) || !std::isfinite(nn)) return false;
  // Circumcentre: a + ((|u|^2 v - |v|^2 u) x n) / (2 |n|^2).
  const ON_3dVector w = ON_CrossProduct(ON_DotProduct(u, u) * v - ON_DotProduct(v, v) * u, n);
  // For a = (0,0,0), b = (2,0,0), c = (0,2,0): n = (0,0,4), nn = 16 and w = (32,32,0), so the
  // centre is (1,1,0).
  const ON_3dPoint centre = a + w * (0.5 / nn);
  ON_3dVector z = n;
  ON_3dVector x = a - centre;
  if (!z.Unitize() || !x.Unitize()) return false;
  ON_Plane plane;
  plane.origin = centre;
  plane.zaxis = z;
  plane.xaxis = x;
  plane.yaxis = ON_CrossProduct(z, x);
  if (!plane.yaxis.Unitize()) return false;
  plane.UpdateEquation();
  circle = ON_Circle(plane, centre.DistanceTo(a));
  return circle.IsValid();
}

// The curve of CV row `index` of a surface that is linear in direction `ruled`.
bool RowCurve(const ON_NurbsSurface& s, int ruled, int index, ON_NurbsCurve& curve) {
  // The row fixes the index in the ruled direction and runs over the other one. Weights are copied
  // along, since a rational arc would change shape without them.
  const int along = 1 - ruled;
  const int count = s.CVCount(along);
  if (!curve.Create(3, s.IsRational(), s.Order(along), count)) return false;
  for (int k = 0; k < s.KnotCount(along); ++k) curve.SetKnot(k, s.Knot(along, k));
  for (int i = 0; i < count; ++i) {
    ON_4dPoint cv;
    if (!(ruled == 1 ? s.GetCV(i, index, cv) : s.GetCV(index, i, cv))) return false;
    if (!curve.SetCV(i, cv)) return false;
  }
  return curve.IsValid();
}

}  // namespace

bool ON_CurveIsArc(const ON_Curve& curve, ON_Circle* circle, double tolerance) {
  if (!(tolerance >= 0) || !curve.IsValid()) return false;
  const int spanCount = curve.SpanCount();
  if (spanCount < 1) return false;
  std::vector<double> spans((size_t)spanCount + 1);
  if (!curve.GetSpanVector(spans.data())) return false;
  const ON_Interval domain = curve.Domain();
  ON_Circle c;
  // The third point sits at two thirds of the domain, not at its end, because the end of a full
  // circle coincides with the start and would leave only two distinct points.
  if (!CircleThrough(curve.PointAt(domain.ParameterAt(0.0)), curve.PointAt(domain.ParameterAt(1.0 / 3.0)),
                     curve.PointAt(domain.ParameterAt(2.0 / 3.0)), c))
    return false;
  const double r = c.Radius();
  for (int i = 0; i < spanCount; ++i)
    for (int k = 0; k <= kArcSamplesPerSpan; ++k) {
      const double t = spans[(size_t)i] + (spans[(size_t)i + 1] - spans[(size_t)i]) * k / kArcSamplesPerSpan;
      const ON_3dPoint p = curve.PointAt(t);
      if (!p.IsValid()) return false;
      const ON_3dVector d = p - c.Center();
      // The distance from the centre alone would accept any curve on the sphere of that radius, so
      // the height above the circle's plane is tested too.
      if (std::fabs(d.Length() - r) > tolerance || std::fabs(ON_DotProduct(d, c.Normal())) > tolerance) return false;
    }
  if (circle) *circle = c;
  return true;
}

bool ON_NurbsSurface::IsCylinder(ON_Cylinder* cylinder, double tolerance) const {
  if (!IsValid() || !(tolerance >= 0)) return false;
  for (int ruled = 0; ruled < 2; ++ruled) {
    // Order 2 with two control points means a single straight segment across, so rows 0 and 1 are
    // the whole surface.
    if (Order(ruled) != 2 || CVCount(ruled) != 2) continue;
    const int along = 1 - ruled;
    // Every CV pair across the ruled direction: same weight, same offset.
    ON_3dVector offset;
    bool translated = true;
    for (int i = 0; translated && i < CVCount(along); ++i) {
      ON_3dPoint p0, p1;
      const int i0 = ruled == 1 ? i : 0, j0 = ruled == 1 ? 0 : i;
      const int i1 = ruled == 1 ? i : 1, j1 = ruled == 1 ? 1 : i;
      if (!GetCV(i0, j0, p0) || !GetCV(i1, j1, p1)) return false;
      const double w0 = Weight(i0, j0), w1 = Weight(i1, j1);
      if (std::fabs(w0 - w1) > ON_ZERO_TOLERANCE * std::max(1.0, std::fabs(w0))) translated = false;
      const ON_3dVector d = p1 - p0;
      if (i == 0)
        offset = d;
      else if ((d - offset).Length() > tolerance)
        translated = false;
    }
    ON_3dVector axis = offset;
    const double height = offset.Length();
    if (!translated || !(height > tolerance) || !axis.Unitize()) continue;
    ON_NurbsCurve row;
    ON_Circle circle;
    if (!RowCurve(*this, ruled, 0, row) || !ON_CurveIsArc(row, &circle, tolerance)) continue;
    // Both vectors have unit length, so the cross product's length is the sine of the angle
    // between them; parallel and opposite directions both pass, and a slanted sweep of a circle
    // does not.
    if (ON_CrossProduct(circle.Normal(), axis).Length() > tolerance) continue;
    if (cylinder) {
      // The axis runs from the row's circle towards the other row.
      if (ON_DotProduct(circle.Normal(), axis) < 0) {
        // Turning z and y together keeps the frame right-handed and leaves x pointing at the start
        // of the row.
        circle.plane.zaxis = -circle.plane.zaxis;
        circle.plane.yaxis = -circle.plane.yaxis;
        circle.plane.UpdateEquation();
      }
      *cylinder = ON_Cylinder(circle, height);
    }
    return true;
  }
  return false;
}

// ---- ON_Extrusion ----

bool ON_Extrusion::Create(const ON_Curve& profile, const ON_3dVector& direction) {
  ON_NurbsCurve nurbs;
  if (profile.GetNurbForm(nurbs) != 1 || !nurbs.IsValid()) return false;
  const double length = direction.Length();
  if (!(length > ON_ZERO_TOLERANCE) || !std::isfinite(length)) return false;
  const ON_3dPoint start = nurbs.PointAtStart();
  if (!start.IsValid()) return false;
  m_profile = nurbs;
  m_path = ON_Line(start, start + direction);
  // The domain starts out as long as the path, so t measures distance: direction (0,3,4) gives 0
  // to 5.
  m_t = ON_Interval(0.0, length);
  return true;
}

ON_Extrusion* ON_Extrusion::CreateFrom3dCurve(const ON_Curve& profile, const ON_3dVector& direction) {
  ON_Extrusion* extrusion = new ON_Extrusion();
  if (extrusion->Create(profile, direction)) return extrusion;
  delete extrusion;
  return nullptr;
}

ON_3dVector ON_Extrusion::PathTangent() const {
  ON_3dVector d = m_path.Direction();
  return d.Unitize() ? d : ON_3dVector(0, 0, 0);
}

bool ON_Extrusion::GetNurbsSurface(ON_NurbsSurface& surface) const {
  if (!IsValid()) return false;
  const ON_NurbsCurve& c = m_profile;
  ON_NurbsSurface s;
  if (!s.Create(3, c.IsRational(), c.Order(), 2, c.CVCount(), 2)) return false;
  for (int k = 0; k < c.KnotCount(); ++k) s.SetKnot(0, k, c.Knot(k));
  // Order 2 with two control points takes two knots, which are the ends of the path domain, so the
  // surface shares its parameters with Evaluate.
  s.SetKnot(1, 0, m_t[0]);
  s.SetKnot(1, 1, m_t[1]);
  const ON_3dVector d = m_path.Direction();
  for (int i = 0; i < c.CVCount(); ++i) {
    ON_4dPoint cv;
    if (!c.GetCV(i, cv)) return false;
    s.SetCV(i, 0, cv);
    // Coordinates are stored multiplied by the weight, so the shift must be too. With cv =
    // (2,0,0,2), the point (1,0,0), and d = (0,0,5), the result (2,0,10,2) is the point (1,0,5).
    s.SetCV(i, 1, ON_4dPoint(cv.x + cv.w * d.x, cv.y + cv.w * d.y, cv.z + cv.w * d.z, cv.w));
  }
  if (!s.IsValid()) return false;
  surface = s;
  return true;
}

ON_Brep* ON_Extrusion::BrepForm(ON_Brep* brep) const {
  ON_NurbsSurface side;
  // Built even when the polyline branch does not use it, since its failure is what rejects an
  // invalid extrusion.
  if (!GetNurbsSurface(side)) return nullptr;
  ON_Brep form;
  if (m_profile.Degree() == 1 && m_profile.SpanCount() > 1) {
    const ON_3dVector d = m_path.Direction();
    for (int i = 0; i + 1 < m_profile.CVCount(); ++i) {
      ON_3dPoint a, b;
      if (!m_profile.GetCV(i, a) || !m_profile.GetCV(i + 1, b)) return nullptr;
      if (a == b) continue;  // a doubled knot's repeated CV makes no face
      ON_NurbsSurface quad;
      if (!ON_NurbsSurfaceQuadrilateral(a, b, b + d, a + d, &quad)) return nullptr;
      form.AddFace(quad);
    }
  } else {
    form.AddFace(side);
  }
  if (!form.IsValid()) return nullptr;
  // The caller's B-rep is touched only after the new form proves valid, and then its whole face
  // list is replaced, not extended.
  ON_Brep* out = brep ? brep : new ON_Brep();
  out->m_F = std::move(form.m_F);
  return out;
}

bool ON_Extrusion::IsValid() const {
  const double length = m_path.Length();
  return m_profile.IsValid() && m_path.IsValid() && length > ON_ZERO_TOLERANCE && std::isfinite(length) &&
         m_t.IsIncreasing();
}

ON_BoundingBox ON_Extrusion::BoundingBox() const {
  ON_BoundingBox box = m_profile.BoundingBox();
  if (!box.IsValid()) return box;
  // Each swept point lies between a profile point and its copy shifted by d, so the union of the
  // two boxes holds the entire side.
  ON_BoundingBox far = box;
  const ON_3dVector d = m_path.Direction();
  far.m_min = far.m_min + d;
  far.m_max = far.m_max + d;
  box.Union(far);
  return box;
}

bool ON_Extrusion::GetBBox(double* boxmin, double* boxmax, bool bGrowBox) const {
  return GetBBoxFromBox(BoundingBox(), boxmin, boxmax, bGrowBox);
}

// Works on copies so that a failed transform of either part leaves the fields as they were. The
// domain keeps its start and takes the new path length: 0 to 5 becomes 0 to 10 after doubling the
// size, and a length set through SetDomain is lost.
bool ON_Extrusion::Transform(const ON_Xform& xform) {
  ON_NurbsCurve profile = m_profile;
  ON_Line path = m_path;
  if (!profile.Transform(xform) || !path.Transform(xform)) return false;
  m_profile = profile;
  m_path = path;
  // The path domain keeps its length meaning.
  m_t = ON_Interval(m_t[0], m_t[0] + m_path.Length());
  return ON_Geometry::Transform(xform);
}

bool ON_Extrusion::Write(ON_BinaryArchive& archive) const {
  if (!archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, kExtrusionMajorVersion, kExtrusionMinorVersion)) return false;
  bool ok = m_profile.Write(archive) && archive.WriteLine(m_path) && archive.WriteInterval(m_t);
  if (!archive.EndWrite3dmChunk()) ok = false;
  return ok;
}

bool ON_Extrusion::Read(ON_BinaryArchive& archive) {
  int major = 0, minor = 0;
  if (!archive.BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK, &major, &minor)) return false;
  ON_Extrusion read;
  // Everything lands in a temporary, so a record that breaks off halfway cannot leave a mixed
  // extrusion.
  bool ok = major == kExtrusionMajorVersion && read.m_profile.Read(archive) && archive.ReadLine(read.m_path) &&
            archive.ReadInterval(read.m_t);
  ok = ok && archive.ReadChunkWhole(minor, kExtrusionMinorVersion);
  if (!archive.EndRead3dmChunk()) ok = false;
  if (!ok) return false;
  m_profile = read.m_profile;
  m_path = read.m_path;
  m_t = read.m_t;
  return true;
}

ON_Interval ON_Extrusion::Domain(int dir) const {
  if (dir == 0) return m_profile.Domain();
  if (dir == 1) return m_t;
  return ON_Interval();
}

bool ON_Extrusion::SetDomain(int dir, double t0, double t1) {
  if (!(t0 < t1) || !ON_IsValid(t0) || !ON_IsValid(t1)) return false;
  if (dir == 0) return m_profile.SetDomain(t0, t1);
  if (dir != 1) return false;
  // Only the parameter range changes, not the path. A path of length 5 over 0 to 1 then has a v
  // derivative of length 5, as Evaluate divides by the domain length.
  m_t = ON_Interval(t0, t1);
  return true;
}

bool ON_Extrusion::GetSpanVector(int dir, double* span_vector) const {
  if (!span_vector) return false;
  if (dir == 0) return m_profile.GetSpanVector(span_vector);
  if (dir != 1) return false;
  span_vector[0] = m_t[0];
  span_vector[1] = m_t[1];
  return true;
}

bool ON_Extrusion::Evaluate(double s, double t, int der_count, int v_stride, double* v, int quadrant, int* hint) const {
  if (!v || der_count < 0 || v_stride < 3 || !IsValid()) return false;
  // The profile's derivatives up to der_count, then the blocks in the order
  // point, Du, Dv, Duu, Duv, Dvv, ...: only pure u derivatives, the point's
  // offset along the path and the constant Dv survive.
  std::vector<double> c((size_t)(der_count + 1) * 3, 0.0);
  // Quadrants 2 and 3 lie below s, so the profile is evaluated from that side, which matters at a
  // kink. No side is needed for t, since the path is straight.
  const int side = (quadrant == 2 || quadrant == 3) ? -1 : 0;
  if (!m_profile.Evaluate(s, der_count, 3, c.data(), side, hint)) return false;
  // IsValid has made sure the domain length is positive. A path (0,0,10) over 0 to 5 gives Dv =
  // (0,0,2), and t = 2 shifts the point by (0,0,4).
  const ON_3dVector dv = m_path.Direction() * (1.0 / m_t.Length());
  for (int d = 0; d <= der_count; ++d)
    for (int l = 0; l <= d; ++l) {
      // Derivatives of order d start at block d(d+1)/2, and l counts the v derivatives: d = 2, l =
      // 1 is block 4, Duv. The caller's array must hold (n+1)(n+2)/2 blocks of v_stride values for
      // n = der_count, as unused entries are zeroed too.
      double* out = v + (size_t)(d * (d + 1) / 2 + l) * (size_t)v_stride;
      for (int k = 0; k < v_stride; ++k) out[k] = 0.0;
      if (l == 0) {
        for (int k = 0; k < 3; ++k) out[k] = c[(size_t)d * 3 + (size_t)k];
        if (d == 0) {
          const double f = t - m_t[0];
          out[0] += f * dv.x;
          out[1] += f * dv.y;
          out[2] += f * dv.z;
        }
      } else if (d == 1 && l == 1) {
        out[0] = dv.x;
        out[1] = dv.y;
        out[2] = dv.z;
      }
    }
  return true;
}

bool ON_Extrusion::IsPlanar(ON_Plane* plane, double tolerance) const {
  ON_NurbsSurface s;
  return GetNurbsSurface(s) && s.IsPlanar(plane, tolerance);
}

bool ON_Extrusion::IsCylinder(ON_Cylinder* cylinder, double tolerance) const {
  ON_NurbsSurface s;
  return GetNurbsSurface(s) && s.IsCylinder(cylinder, tolerance);
}
