/*
 * Stores an object's base point as three numbers in one attribute string. EnsureBasePoint tries
 * GetFrame and otherwise passes a new frame to WriteFrame, which saves the point but not the axes;
 * TransformFrame changes only the frame in memory.
 */
#include "animation/BasePointService.h"

#include "animation/IdleQueues.h"
#include "rhinoSdk.h"

bool BasePointService::GetFrame(const CRhinoObject& object, XYZFrame& frame) {
  ON_3dPoint point;
  if (!ReadBasePointUserString(object.Attributes(), point)) return false;
  frame = XYZFrame();
  frame.hasPoint = true;
  frame.point = point;
  frame.frame.origin = point;
  // The plane keeps its equation apart from its origin, so moving the origin needs this call.
  frame.frame.UpdateEquation();
  return true;
}

bool BasePointService::EnsureBasePoint(CRhinoDoc& doc, const CRhinoObject& object, XYZFrame& frame) {
  if (GetFrame(object, frame) && frame.hasPoint) return true;
  const ON_BoundingBox box = object.BoundingBox();
  if (!box.IsValid()) return false;
  frame = XYZFrame();
  frame.hasPoint = true;
  frame.point = box.Center();
  frame.hasFrame = true;
  frame.frame = ON_Plane(frame.point, ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0));
  // On a failed write the result is false, though the frame is already filled in.
  return WriteFrame(doc, object.Id(), frame);
}

bool BasePointService::WriteFrame(CRhinoDoc& doc, const ON_UUID& id, const XYZFrame& frame) {
  const CRhinoObject* object = doc.LookupObject(id);
  if (!object || object->IsDeleted() || !frame.hasPoint || !frame.point.IsValid()) return false;
  ON_3dmObjectAttributes attributes = object->Attributes();
  ON_wString text;
  // Seventeen significant digits let each double be read back exactly.
  text.Format(L"%.17g %.17g %.17g", frame.point.x, frame.point.y, frame.point.z);
  attributes.SetUserString(L"XYZ.BasePoint", text.Array());
  return doc.ModifyObjectAttributes(CRhinoObjRef(object), attributes, true);
}

bool BasePointService::TransformFrame(const ON_Xform& xform, XYZFrame& frame) {
  if (!xform.IsValid() || !frame.hasPoint) return false;
  const ON_3dPoint moved = xform * frame.point;
  if (!moved.IsValid()) return false;
  frame.point = moved;
  if (frame.hasFrame) {
    // Transformed as a copy, so a plane that cannot be transformed leaves the frame's own plane as
    // it was.
    ON_Plane plane = frame.frame;
    if (!plane.Transform(xform)) return false;
    frame.frame = plane;
  }
  frame.frame.origin = moved;
  frame.frame.UpdateEquation();
  return true;
}
