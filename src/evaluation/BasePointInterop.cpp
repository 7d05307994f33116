/*
 * Reads, moves and writes an object's base-point frame through the watcher services, adding point
 * checks, axis clean-up and a skip for unchanged points.
 */
#include "evaluation/BasePointInterop.h"

#include "animation/WatcherServices.h"
#include "rh_doc.h"
#include "rh_object.h"

namespace BasePointInterop {

bool IsBatchCacheActive() { return false; }

bool GetFrame(const CRhinoObject& object, XYZFrame& frame) {
  // Read into a local, so the caller's frame stays untouched on failure.
  XYZFrame read;
  if (!watcher_services::GetFrame(object, read) || !read.hasPoint || !read.point.IsValid()) return false;
  frame = read;
  return true;
}

bool GetFrameFromAttributes(const CRhinoObject& object, XYZFrame& frame) { return GetFrame(object, frame); }

bool GetFrameFromUserData(const CRhinoObject&, XYZFrame&) { return false; }

bool TransformFrame(const ON_Xform& xform, XYZFrame& frame) {
  if (!frame.hasPoint) return false;
  XYZFrame moved = frame;
  if (!watcher_services::TransformFrame(xform, moved)) return false;
  if (moved.hasFrame) {
    ON_Plane p = moved.frame;
    ON_3dVector x = p.xaxis, y = p.yaxis;
    if (x.Unitize()) {
      // Removes the part of y along x, so a shear cannot skew the axes: x (1,0,0) and y (1,1,0)
      // give y (0,1,0). If either axis has no length, the service's frame is kept.
      y = y - (y * x) * x;
      if (y.Unitize()) moved.frame = ON_Plane(moved.point, x, y);
    }
  }
  if (moved.hasExtents) {
    // Vectors ignore translation, so only stretch counts: doubling along world X turns extents
    // (3,1,1) into (6,1,1).
    const ON_3dVector sx = xform * ON_3dVector(1, 0, 0), sy = xform * ON_3dVector(0, 1, 0), sz = xform * ON_3dVector(0, 0, 1);
    moved.extents = ON_3dVector(moved.extents.x * sx.Length(), moved.extents.y * sy.Length(), moved.extents.z * sz.Length());
  }
  frame = moved;
  return true;
}

bool WriteFrame(CRhinoDoc& doc, const ON_UUID& objectId, const XYZFrame& frame) {
  const CRhinoObject* object = doc.LookupObject(objectId);
  if (!object || object->IsDeleted() || !frame.hasPoint || !frame.point.IsValid()) return false;
  XYZFrame current;
  // An exact comparison without tolerance; an equal point reports success with nothing written,
  // even if axes or extents differ.
  if (GetFrame(*object, current) && current.point == frame.point) return true;
  return watcher_services::WriteFrame(doc, objectId, frame);
}

bool WriteFrameAttributes(CRhinoDoc& doc, const ON_UUID& objectId, const XYZFrame& frame) { return WriteFrame(doc, objectId, frame); }

bool EnsureBasePoint(CRhinoDoc& doc, const CRhinoObject& object, XYZFrame& frame) {
  return watcher_services::EnsureBasePoint(doc, object, frame);
}

}  // namespace BasePointInterop
