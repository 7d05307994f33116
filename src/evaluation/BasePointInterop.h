#pragma once
// STAND-IN for the XYZ base-point library's BasePointInterop, holding the
// least the evaluation pass needs of it: an object's frame is its
// "XYZ.BasePoint" attribute string (through the watcher services, so the
// shell's installed calls apply), there is no user-data copy on the
// geometry and no batch cache. The XYZ library replaces this file.
#include "common/XYZFrame.h"
#include "on_uuid.h"
#include "on_xform.h"

class CRhinoDoc;
class CRhinoObject;

namespace BasePointInterop {
bool IsBatchCacheActive();
bool GetFrame(const CRhinoObject& object, XYZFrame& frame);
bool GetFrameFromAttributes(const CRhinoObject& object, XYZFrame& frame);
// The stand-in keeps no user data: always false.
bool GetFrameFromUserData(const CRhinoObject& object, XYZFrame& frame);
// Moves the point, maps the axes (re-orthonormalised); false without a point.
bool TransformFrame(const ON_Xform& xform, XYZFrame& frame);
// Writes only when the stored point differs from the frame's.
bool WriteFrame(CRhinoDoc& doc, const ON_UUID& objectId, const XYZFrame& frame);
bool WriteFrameAttributes(CRhinoDoc& doc, const ON_UUID& objectId, const XYZFrame& frame);
bool EnsureBasePoint(CRhinoDoc& doc, const CRhinoObject& object, XYZFrame& frame);
}  // namespace BasePointInterop
