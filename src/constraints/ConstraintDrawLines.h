#pragma once
// Guide lines of a document's enabled kinematic constraints: one or a few
// coloured segments per record between the draw points of the objects it
// ties together, for the display conduit. Only reads records and objects;
// every call rebuilds the lines from the objects' current base points.
#include <memory>
#include <vector>

#include "on_color.h"
#include "on_point.h"
#include "on_uuid.h"
#include "on_xform.h"

class CRhinoDoc;
class CRhinoObject;

struct ConstraintLine {
  ON_3dPoint from = ON_3dPoint::UnsetPoint;
  ON_3dPoint to = ON_3dPoint::UnsetPoint;
  ON_Color colour = ON_Color::UnsetColor;
  // The segment's direction for the display: from -> to when set.
  bool forward = true;
};

namespace KinematicConstraints {

// The object carries "Tamsorin.JointPin" with a non-empty value: its lines
// are drawn even while it is hidden.
bool IsJointPinMarker(const CRhinoObject& object);
// Where lines meet the object that shows the id's pose: its base point, else
// its bounding-box centre. False for a nil id, a missing or deleted object,
// and a hidden one that is no joint-pin marker.
bool GetDrawPoint(CRhinoDoc& doc, const ON_UUID& objectId, ON_3dPoint& point);
// The frame-to-world transform of the object's base point with its axes
// made orthonormal (world axes without a frame); no bounding-box fallback.
bool GetDrawFrame(CRhinoDoc& doc, const ON_UUID& objectId, ON_Xform& xform);
// Clears out, then appends the segments of every enabled record in list
// order; a segment is added only when both its ends were found.
void BuildDrawLines(CRhinoDoc& doc, std::vector<ConstraintLine>& out);

// Collects the segments of one document for the kinds' Lines hooks. An
// object's draw point is read once per builder (chains name most objects
// twice) and forgotten with it.
class ConstraintLineBuilder {
 public:
  ConstraintLineBuilder(CRhinoDoc& doc, std::vector<ConstraintLine>& out);
  ~ConstraintLineBuilder();
  ConstraintLineBuilder(const ConstraintLineBuilder&) = delete;
  ConstraintLineBuilder& operator=(const ConstraintLineBuilder&) = delete;

  CRhinoDoc& Doc() const { return m_doc; }
  // The id's draw point (GetDrawPoint); false when it has none.
  bool Point(const ON_UUID& id, ON_3dPoint& point);
  void Add(const ON_3dPoint& from, const ON_3dPoint& to, const ON_Color& colour, bool forward = true);
  // One segment between two objects of an enabled record: both ends or nothing.
  void Pair(bool enabled, const ON_UUID& from, const ON_UUID& to, const ON_Color& colour, bool forward = true);

 private:
  struct PointMemos;  // each draw point read, by id
  CRhinoDoc& m_doc;
  std::vector<ConstraintLine>& m_out;
  std::unique_ptr<PointMemos> m_points;
};

}  // namespace KinematicConstraints
