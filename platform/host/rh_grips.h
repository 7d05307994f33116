#pragma once
// Grips (the editable control points of an object), the grip owner update
// that writes moved grips back into the object's geometry, and the captives
// of morph controls.
//
// Captives: a morph control holds the objects it deforms captive. The
// stand-in keeps the relation per document (RhinoCaptureObject; the host's
// document file saves and restores it) and reports it; it re-deforms captives when a control is replaced (not when it is
// transformed), and it has no captive grips (RhinoTurnOnCaptiveGrips
// answers false).
#include <memory>
#include <vector>

#include "rh_object.h"

class CRhinoGripObject {
 public:
  CRhinoGripObject(const CRhinoObject* owner, int index, const ON_3dPoint& location)
      : m_grip_index(index), m_owner(owner), m_base(location), m_location(location) {}

  // The control point the grip stands on (its position in the owner's grip list).
  int m_grip_index = -1;

  ON_3dPoint GripLocation() const { return m_location; }
  ON_3dPoint BasePoint() const { return m_base; }
  // Moves the grip; the geometry follows at RhinoUpdateGripOwner. Invalid points are ignored.
  void MoveGrip(const ON_3dPoint& location);
  void MoveGrip(const ON_Xform& xform);
  bool GripMoved() const { return m_moved; }
  const CRhinoObject* Owner() const { return m_owner; }

 private:
  const CRhinoObject* m_owner;
  ON_3dPoint m_base;
  ON_3dPoint m_location;
  bool m_moved = false;
};

class CRhinoObjectGrips {
 public:
  std::vector<CRhinoGripObject> m_grip_list;
  bool AnyMoved() const;
};

// The control points an object's grips stand on, in grip order; false when
// the geometry has none. Rational control points give their Euclidean location.
bool RhinoGetGripLocations(const ON_Geometry& geometry, std::vector<ON_3dPoint>& locations);
// Moves control point i of the geometry to a location (a rational control
// point keeps its weight); false for an index out of range.
bool RhinoSetGripLocation(ON_Geometry& geometry, int index, const ON_3dPoint& location);

// Writes the moved grips of an owner into a copy of its geometry and replaces
// the object (same id, not a transform: no transform event). The new object
// has its grips on at the new locations. Returns the new object, the owner
// when no grip moved, and null when the owner is not in a document or the
// result is not valid geometry.
CRhinoObject* RhinoUpdateGripOwner(const CRhinoObject* owner, int, void*);

// ---- morph-control captives ----
// Records the captive of a control in the control's document; false unless
// both are live objects of one document, the control is a CRhinoMorphControl
// and the captive is another object. A captive has at most one control.
// A capture and a release are steps of the open undo record, as on the host:
// an Undo of the command that captured releases the captive again.
bool RhinoCaptureObject(const CRhinoObject* control, const CRhinoObject* captive);
// Releases a captive; false when it was not held.
bool RhinoReleaseObject(const CRhinoObject* captive);
// The live captives of a control; false when it has none.
bool RhinoGetCaptiveObjects(const CRhinoObject* control, std::vector<const CRhinoObject*>& captives);
// The live control that holds the object captive, else null.
const CRhinoObject* RhinoControlObject(const CRhinoObject* captive);
// Deforms each captive of the control afresh from its shape when captured,
// by the control's current cage, as the host does whenever a control
// changes (the document calls it when it replaces a morph control). A
// captive whose morph fails keeps its last shape.
void RhinoDeformCaptives(CRhinoDoc& doc, const CRhinoObject& control);
// Captive grips are not part of the stand-in: always false.
bool RhinoTurnOnCaptiveGrips(const CRhinoObject* control, const CRhinoObject* captive);

namespace vorlane::host {
// What the document file keeps of the captives: each live captive of a live
// control, with its shape when captured, in captive-id order.
struct CaptiveRecord {
  ON_UUID captive = ON_nil_uuid;
  ON_UUID control = ON_nil_uuid;
  std::shared_ptr<const ON_Geometry> original;
};
std::vector<CaptiveRecord> DocumentCaptives(const CRhinoDoc& doc);
// Holds the captive again as a record says (its shape when captured given,
// not taken from the object), without deforming it; false, changing
// nothing, unless both are live objects of the document, the control is a
// CRhinoMorphControl, the captive is another object not yet held, and the
// shape is valid geometry.
bool RestoreCaptive(CRhinoDoc& doc, const ON_UUID& captive, const ON_UUID& control, std::unique_ptr<ON_Geometry> original);
}  // namespace vorlane::host
