#pragma once
// What the two inverse-flow commands share: the closest-end rule, the
// structure-keeping morphs of copies and their topology test, adding a
// result, replacement objects for a history replay, and the rigid carry
// of an object along the curves by frames.
#include <memory>
#include <vector>

#include "common/XYZFrame.h"
#include "rhinoSdk.h"

// Kinds of geometry as the flow commands tell them apart (an extrusion
// before the surfaces it belongs to).
enum class FlowGeometryKind { curve, extrusion, surface, brep, mesh, subd, other };
FlowGeometryKind FlowKindOf(const ON_Geometry* geometry);

// True when the target runs against the source: the sums of the distances
// between matching ends are both finite and start-to-end pairing is shorter.
bool FlowTargetReversed(const ON_Curve& source, const ON_Curve& target);

// A morphed copy of the B-rep surface by surface, the faces kept as they
// are; null when a surface does not morph to something valid.
std::unique_ptr<ON_Brep> MorphBrepComponents(const ON_Brep& brep, const ON_SpaceMorph& morph, double tolerance);
// A morphed copy of a curve, surface, B-rep, SubD or mesh; null otherwise
// or when the copy does not morph to something valid.
std::unique_ptr<ON_Geometry> MorphGeometryCopy(const ON_Geometry& geometry, const ON_SpaceMorph& morph);
bool HasSameGeometryKind(const ON_Geometry& input, const ON_Geometry& result);
// The result is of the input's kind and has no more control points, faces
// or vertices.
bool PreservesTopology(const ON_Geometry& input, const ON_Geometry& result);

// Adds a copy of the geometry with the attributes; null when its kind has
// no object here or the document refuses it.
const CRhinoObject* AddFlowResultObject(CRhinoDoc& doc, const ON_Geometry& geometry,
                                        const ON_3dmObjectAttributes& attributes);
// A replacement for a replay: an object outside the document with the
// existing object's attributes and a copy of the geometry; null when the
// geometry is not of the existing object's kind.
CRhinoObject* FlowReplacementObject(const CRhinoObject& existing, const ON_Geometry& geometry);

// The attributes of a result: the input's with the id cleared, normal mode,
// visible, the suffix appended to a non-empty name.
ON_3dmObjectAttributes FlowResultAttributes(const ON_3dmObjectAttributes& input, const wchar_t* suffix);

// The curve's own frame at t, or one built from its tangent with world Z
// (world Y near vertical) as up; false when no valid plane comes out.
bool CurveFrameAt(const ON_Curve& curve, double t, ON_Plane& plane);
// The base point when the object has one (frame and hasFrame filled), else
// the centre of the geometry's box; false without either.
bool GetRigidFlowAnchor(const CRhinoObject* object, const ON_Geometry& geometry, ON_3dPoint& anchor, XYZFrame& frame,
                        bool& hasFrame);
// A curve's span lengths, measured once for a run over many objects: the
// length from the start to a parameter, and the parameter at a length.
class FlowCurveLengths {
 public:
  explicit FlowCurveLengths(const ON_Curve& curve);
  const ON_Curve& Curve() const { return *m_curve; }
  // False when the curve's length could not be measured or is not above 0.
  bool IsValid() const { return m_valid; }
  double Length() const { return m_total; }
  bool LengthTo(double t, double& length) const;
  bool ParameterAtFraction(double s, double& t) const;

 private:
  const ON_Curve* m_curve;
  std::vector<double> m_breaks;
  std::vector<double> m_cumulative;  // length from the start to each break
  double m_total = 0.0;
  bool m_valid = false;
};

// The rigid move taking the anchor's frame on the source onto the frame at
// the same fraction of length on the target (reversed when asked).
bool ComputeRigidFlowTransform(const CRhinoObject* object, const ON_Geometry& geometry, const FlowCurveLengths& source,
                               const FlowCurveLengths& target, bool reverse, ON_Xform& xform, XYZFrame& frame,
                               bool& hasFrame);
