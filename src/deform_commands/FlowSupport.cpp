/*
 * Carries geometry from one curve to another, either by morphing a duplicate or by one rigid
 * transform. The morph functions change only their copy and return null on failure; FlowKindOf
 * picks the branch for morphing, comparing and adding to the document alike. On the rigid path
 * GetRigidFlowAnchor gives a point, two FlowCurveLengths turn its place on the source into a
 * fraction of length and then into a target parameter, and CurveFrameAt supplies the two planes
 * the transform maps between. FlowCurveLengths keeps a pointer to its curve, so the curve must
 * outlive it.
 */
#include "deform_commands/FlowSupport.h"

#include <algorithm>
#include <cmath>

#include "xyz/BasePointInterop.h"

namespace {

constexpr double kFlowFractionalTolerance = 1e-8;

// Control-point counts of the NURBS form; false when there is none.
bool FlowCurveSignature(const ON_Curve& curve, int& count) {
  ON_NurbsCurve nurbs;
  if (curve.GetNurbForm(nurbs) <= 0 || !nurbs.IsValid()) return false;
  count = nurbs.CVCount();
  return true;
}

// Unlike the curve version this converts nothing: a surface that is not itself a NURBS surface has
// no signature.
bool FlowSurfaceSignature(const ON_Surface& surface, int& count0, int& count1) {
  const ON_NurbsSurface* nurbs = ON_NurbsSurface::Cast(&surface);
  if (!nurbs || !nurbs->IsValid()) return false;
  count0 = nurbs->CVCount(0);
  count1 = nurbs->CVCount(1);
  return true;
}

// One pair per face, in face order; after false the list may hold just the faces before the one
// that failed.
bool FlowBrepSignature(const ON_Brep& brep, std::vector<std::pair<int, int>>& faces) {
  faces.clear();
  for (int i = 0; i < brep.FaceCount(); ++i) {
    const ON_NurbsSurface* face = brep.Face(i);
    int a = 0, b = 0;
    if (!face || !FlowSurfaceSignature(*face, a, b)) return false;
    faces.emplace_back(a, b);
  }
  return true;
}

// Widened before multiplying so that large counts do not overflow an int. Faces of 4 x 4 and 3 x 5
// points give 16 + 15 = 31.
long long FlowBrepControlSum(const std::vector<std::pair<int, int>>& faces) {
  long long sum = 0;
  for (const auto& [a, b] : faces) sum += (long long)std::max(a, 0) * std::max(b, 0);
  return sum;
}

template <class T>
std::unique_ptr<T> FlowDuplicate(const T& g) {
  return std::unique_ptr<T>(T::Cast(g.DuplicateObject()));
}

}  // namespace

FlowGeometryKind FlowKindOf(const ON_Geometry* g) {
  if (!g) return FlowGeometryKind::other;
  if (ON_Curve::Cast(g)) return FlowGeometryKind::curve;
  // Must come before the ON_Surface test, which an extrusion also passes; otherwise it would be
  // added to the document as a plain surface.
  if (ON_Extrusion::Cast(g)) return FlowGeometryKind::extrusion;
  if (ON_Surface::Cast(g)) return FlowGeometryKind::surface;
  if (ON_Brep::Cast(g)) return FlowGeometryKind::brep;
  if (ON_Mesh::Cast(g)) return FlowGeometryKind::mesh;
  if (ON_SubD::Cast(g)) return FlowGeometryKind::subd;
  return FlowGeometryKind::other;
}

// A tie counts as not reversed, as with a curve whose start and end coincide. A source from 0 to
// 10 and a target from 10 to 0 on one line give d1 = 20 and d2 = 0, so true.
bool FlowTargetReversed(const ON_Curve& source, const ON_Curve& target) {
  const ON_3dPoint a = source.PointAtStart(), b = source.PointAtEnd();
  const ON_3dPoint c = target.PointAtStart(), d = target.PointAtEnd();
  const double d1 = a.DistanceTo(c) + b.DistanceTo(d);
  const double d2 = a.DistanceTo(d) + b.DistanceTo(c);
  return std::isfinite(d1) && std::isfinite(d2) && d1 > d2;
}

std::unique_ptr<ON_Brep> MorphBrepComponents(const ON_Brep& brep, const ON_SpaceMorph& morph, double tolerance) {
  std::unique_ptr<ON_Brep> copy = FlowDuplicate(brep);
  if (!copy || !copy->IsValid()) return nullptr;
  copy->Compact();
  copy->MakeDeformable();
  for (ON_NurbsSurface& surface : copy->m_F)
    if (!surface.Morph(morph) || !surface.IsValid()) return nullptr;
  const double edgeTolerance = std::isfinite(tolerance) && tolerance > 0 ? tolerance : 0.001;
  // The surfaces have moved but the edges have not, so they are rebuilt face by face. A face that
  // fails with both flags on is tried once more with the last one off; whether that was enough is
  // left to the validity test at the end.
  for (int i = 0; i < copy->FaceCount(); ++i)
    if (!copy->RebuildEdges(i, edgeTolerance, true, true)) copy->RebuildEdges(i, edgeTolerance, true, false);
  copy->SetTolerancesBoxesAndFlags(false, true, true, true, true, true, true, true);
  return copy->IsValid() ? std::move(copy) : nullptr;
}

std::unique_ptr<ON_Geometry> MorphGeometryCopy(const ON_Geometry& geometry, const ON_SpaceMorph& morph) {
  const auto morphed = [&](std::unique_ptr<ON_Geometry> copy) -> std::unique_ptr<ON_Geometry> {
    if (!copy || !copy->IsValid() || !copy->Morph(morph) || !copy->IsValid()) return nullptr;
    return copy;
  };
  switch (FlowKindOf(&geometry)) {
    case FlowGeometryKind::curve:
    case FlowGeometryKind::extrusion:
    case FlowGeometryKind::surface:
    case FlowGeometryKind::subd: return morphed(std::unique_ptr<ON_Geometry>(geometry.DuplicateGeometry()));
    case FlowGeometryKind::brep: {
      const ON_Brep& brep = *ON_Brep::Cast(&geometry);
      std::unique_ptr<ON_Brep> copy = FlowDuplicate(brep);
      if (!copy || !copy->IsValid()) return nullptr;
      copy->Compact();
      if (copy->Morph(morph) && copy->IsValid()) return copy;
      // A failed morph may have left the first copy partly changed, so the second try starts from
      // the input again and makes the copy deformable first.
      copy = FlowDuplicate(brep);
      if (!copy || !copy->IsValid()) return nullptr;
      copy->Compact();
      copy->MakeDeformable();
      if (copy->Morph(morph) && copy->IsValid()) return copy;
      return nullptr;
    }
    case FlowGeometryKind::mesh: {
      std::unique_ptr<ON_Mesh> copy = FlowDuplicate(*ON_Mesh::Cast(&geometry));
      if (!copy || !copy->Morph(morph) || copy->VertexCount() < 1 || copy->FaceCount() < 1) return nullptr;
      copy->Compact();
      return copy;
    }
    case FlowGeometryKind::other: break;
  }
  return nullptr;
}

bool HasSameGeometryKind(const ON_Geometry& input, const ON_Geometry& result) {
  const FlowGeometryKind kind = FlowKindOf(&input);
  return kind != FlowGeometryKind::other && kind == FlowKindOf(&result);
}

bool PreservesTopology(const ON_Geometry& input, const ON_Geometry& result) {
  if (!HasSameGeometryKind(input, result)) return false;
  switch (FlowKindOf(&input)) {
    case FlowGeometryKind::curve: {
      int a = 0, b = 0;
      // Without a NURBS form on either side there are no counts to compare, and the matching kind
      // alone decides.
      if (!FlowCurveSignature(*ON_Curve::Cast(&input), a) || !FlowCurveSignature(*ON_Curve::Cast(&result), b))
        return true;
      return b <= a;
    }
    case FlowGeometryKind::extrusion:
    case FlowGeometryKind::surface: {
      int a0 = 0, a1 = 0, b0 = 0, b1 = 0;
      if (!FlowSurfaceSignature(*ON_Surface::Cast(&input), a0, a1) ||
          !FlowSurfaceSignature(*ON_Surface::Cast(&result), b0, b1))
        return true;
      // Each direction is held on its own: 4 x 6 points becoming 6 x 4 fails although both have
      // 24.
      return b0 <= a0 && b1 <= a1;
    }
    case FlowGeometryKind::brep: {
      const ON_Brep& a = *ON_Brep::Cast(&input);
      const ON_Brep& b = *ON_Brep::Cast(&result);
      std::vector<std::pair<int, int>> fa, fb;
      // Without signatures fewer faces are accepted; with them the face counts must be equal,
      // while only the total of control points is limited, so one face may gain what another
      // loses.
      if (!FlowBrepSignature(a, fa) || !FlowBrepSignature(b, fb)) return b.FaceCount() <= a.FaceCount();
      return fa.size() == fb.size() && FlowBrepControlSum(fb) <= FlowBrepControlSum(fa);
    }
    case FlowGeometryKind::mesh: {
      const ON_Mesh& a = *ON_Mesh::Cast(&input);
      const ON_Mesh& b = *ON_Mesh::Cast(&result);
      return b.VertexCount() <= a.VertexCount() && b.FaceCount() <= a.FaceCount();
    }
    case FlowGeometryKind::subd: {
      // Our SubD keeps vertices and faces; its edges follow from the faces.
      const ON_SubD& a = *ON_SubD::Cast(&input);
      const ON_SubD& b = *ON_SubD::Cast(&result);
      return b.VertexCount() <= a.VertexCount() && b.FaceCount() <= a.FaceCount();
    }
    case FlowGeometryKind::other: break;
  }
  return false;
}

const CRhinoObject* AddFlowResultObject(CRhinoDoc& doc, const ON_Geometry& geometry,
                                        const ON_3dmObjectAttributes& attributes) {
  switch (FlowKindOf(&geometry)) {
    case FlowGeometryKind::brep: return doc.AddBrepObject(*ON_Brep::Cast(&geometry), &attributes);
    case FlowGeometryKind::extrusion: return doc.AddExtrusionObject(*ON_Extrusion::Cast(&geometry), &attributes);
    case FlowGeometryKind::surface: return doc.AddSurfaceObject(*ON_Surface::Cast(&geometry), &attributes);
    case FlowGeometryKind::curve: return doc.AddCurveObject(*ON_Curve::Cast(&geometry), &attributes);
    case FlowGeometryKind::mesh: return doc.AddMeshObject(*ON_Mesh::Cast(&geometry), &attributes);
    case FlowGeometryKind::subd: {
      CRhinoObject* object = CRhinoObject::CreateForGeometry(geometry.DuplicateGeometry(), attributes);
      // The document takes over the object when it accepts it; a refused one still belongs to this
      // function and is deleted below.
      if (object && doc.AddObject(object, false, false)) return object;
      delete object;
      return nullptr;
    }
    case FlowGeometryKind::other: break;
  }
  return nullptr;
}

CRhinoObject* FlowReplacementObject(const CRhinoObject& existing, const ON_Geometry& geometry) {
  const FlowGeometryKind kind = FlowKindOf(&geometry);
  if (kind == FlowGeometryKind::other || kind != FlowKindOf(existing.Geometry())) return nullptr;
  return CRhinoObject::CreateForGeometry(geometry.DuplicateGeometry(), existing.Attributes());
}

ON_3dmObjectAttributes FlowResultAttributes(const ON_3dmObjectAttributes& input, const wchar_t* suffix) {
  ON_3dmObjectAttributes a = input;
  // With a nil id the document gives the new object an id of its own instead of meeting the
  // input's id again.
  a.m_uuid = ON_nil_uuid;
  a.m_mode = ON::object_mode::normal_object;
  a.m_visible = true;
  if (!a.m_name.IsEmpty()) a.m_name += suffix;
  return a;
}

bool CurveFrameAt(const ON_Curve& curve, double t, ON_Plane& plane) {
  if (curve.FrameAt(t, plane) && plane.IsValid()) return true;
  const ON_3dPoint p = curve.PointAt(t);
  ON_3dVector x = curve.TangentAt(t);
  if (!x.Unitize()) x = ON_3dVector::XAxis;
  // An up vector nearly parallel to the tangent would make the cross product almost vanish. A
  // tangent along X takes Z as up, so y = Z x X = Y; a vertical one takes Y, so y = Y x Z = X.
  const ON_3dVector up = std::fabs(x * ON_3dVector::ZAxis) > 0.98 ? ON_3dVector::YAxis : ON_3dVector::ZAxis;
  ON_3dVector y = ON_CrossProduct(up, x);
  if (!y.Unitize()) y = ON_3dVector::YAxis;
  plane = ON_Plane(p, x, y);
  return plane.IsValid();
}

bool GetRigidFlowAnchor(const CRhinoObject* object, const ON_Geometry& geometry, ON_3dPoint& anchor, XYZFrame& frame,
                        bool& hasFrame) {
  frame = XYZFrame();
  hasFrame = false;
  XYZFrame stored;
  // A frame without a set and valid point is ignored: frame and hasFrame stay cleared and the box
  // centre is used.
  if (object && BasePointInterop::GetFrame(object, stored) && stored.hasPoint && stored.point.IsValid()) {
    frame = stored;
    hasFrame = true;
    anchor = stored.point;
    return true;
  }
  const ON_BoundingBox box = geometry.BoundingBox();
  if (!box.IsValid()) return false;
  anchor = box.Center();
  return anchor.IsValid();
}

// Each early return leaves m_valid false, which makes both lookups refuse. Spans of length 4 and 6
// give m_cumulative 0, 4, 10 and m_total 10.
FlowCurveLengths::FlowCurveLengths(const ON_Curve& curve) : m_curve(&curve) {
  const int spans = curve.SpanCount();
  if (spans < 1) return;
  m_breaks.resize((size_t)spans + 1);
  if (!curve.GetSpanVector(m_breaks.data())) return;
  m_cumulative.assign(m_breaks.size(), 0.0);
  for (size_t i = 1; i < m_breaks.size(); ++i) {
    double piece = 0;
    const ON_Interval span(m_breaks[i - 1], m_breaks[i]);
    if (!curve.GetLength(&piece, kFlowFractionalTolerance, &span) || !std::isfinite(piece)) return;
    m_cumulative[i] = m_cumulative[i - 1] + piece;
  }
  m_total = m_cumulative.back();
  m_valid = std::isfinite(m_total) && m_total > 0;
}

bool FlowCurveLengths::LengthTo(double t, double& length) const {
  if (!m_valid || !std::isfinite(t)) return false;
  t = std::clamp(t, m_breaks.front(), m_breaks.back());
  // The last break is kept out of the search so that the curve's end still falls in the last span:
  // with breaks 0, 1, 2 and t = 2 the search gives 2 and k = 1. The clamp above keeps t from lying
  // before the first break, so the subtraction does not wrap.
  const size_t k = (size_t)(std::upper_bound(m_breaks.begin(), m_breaks.end() - 1, t) - m_breaks.begin()) - 1;
  length = m_cumulative[k];
  if (!(t > m_breaks[k])) return true;
  double piece = 0;
  const ON_Interval part(m_breaks[k], t);
  if (!m_curve->GetLength(&piece, kFlowFractionalTolerance, &part)) return false;
  length += piece;
  return true;
}

bool FlowCurveLengths::ParameterAtFraction(double s, double& t) const {
  if (!m_valid || !std::isfinite(s)) return false;
  const double want = std::clamp(s, 0.0, 1.0) * m_total;
  // With spans of length 4 and 6, s = 0.7 wants 7; the search gives 2, k becomes 1, and (7 - 4) /
  // 6 = 0.5 of that span is sought. At s = 1 the search runs off the end and the clamp brings it
  // back to the last span.
  size_t k = (size_t)(std::upper_bound(m_cumulative.begin(), m_cumulative.end(), want) - m_cumulative.begin());
  k = std::clamp<size_t>(k, 1, m_breaks.size() - 1) - 1;
  const double spanLength = m_cumulative[k + 1] - m_cumulative[k];
  // A span without length would mean dividing by zero, so its start parameter is the answer.
  if (!(spanLength > 0)) {
    t = m_breaks[k];
    return true;
  }
  const ON_Interval span(m_breaks[k], m_breaks[k + 1]);
  return m_curve->GetNormalizedArcLengthPoint(std::clamp((want - m_cumulative[k]) / spanLength, 0.0, 1.0), &t,
                                              kFlowFractionalTolerance, &span);
}

bool ComputeRigidFlowTransform(const CRhinoObject* object, const ON_Geometry& geometry,
                               const FlowCurveLengths& sourceLengths, const FlowCurveLengths& targetLengths,
                               bool reverse, ON_Xform& xform, XYZFrame& frame, bool& hasFrame) {
  xform = ON_Xform::IdentityTransformation;
  ON_3dPoint anchor;
  if (!GetRigidFlowAnchor(object, geometry, anchor, frame, hasFrame)) return false;
  const ON_Curve& source = sourceLengths.Curve();
  const ON_Curve& target = targetLengths.Curve();
  double t0 = 0;
  if (!source.GetClosestPoint(anchor, &t0)) return false;
  if (!sourceLengths.IsValid() || !targetLengths.IsValid()) return false;
  const ON_Interval domain = source.Domain();
  double partial = 0;
  if (!sourceLengths.LengthTo(std::clamp(t0, domain[0], domain[1]), partial)) return false;
  double s = partial / sourceLengths.Length();
  if (!std::isfinite(s)) return false;
  // An anchor at length 3 of 10 has s = 0.3; on a target running the other way the matching place
  // is 0.7 from its start.
  if (reverse) s = 1.0 - s;
  s = std::clamp(s, 0.0, 1.0);
  double t1 = 0;
  if (!targetLengths.ParameterAtFraction(s, t1)) return false;
  ON_Plane plane0, plane1;
  if (!CurveFrameAt(source, t0, plane0) || !CurveFrameAt(target, t1, plane1)) return false;
  // Takes plane0 onto plane1, so the object keeps its offset from the source frame, now relative
  // to the target's.
  xform.Rotation(plane0, plane1);
  return xform.IsValid();
}
