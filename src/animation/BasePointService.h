#pragma once
// What the watchers and the idle steps ask of the XYZ base points, which sit
// beside this library: reading, creating, writing and moving an object's
// base-point frame. The shell registers the XYZ library's implementation when
// it loads (ServiceSlot). This class itself keeps the point alone, in the
// "XYZ.BasePoint" attribute string, with world axes.
#include "common/ServiceSlot.h"
#include "common/XYZFrame.h"
#include "on_uuid.h"
#include "on_xform.h"

class CRhinoDoc;
class CRhinoObject;

class BasePointService {
 public:
  virtual ~BasePointService() = default;
  // The object's frame, either stored form. Default: the "XYZ.BasePoint"
  // attribute string gives the point, world axes.
  virtual bool GetFrame(const CRhinoObject& object, XYZFrame& frame);
  // The object's frame, made and written when it has none. Default: an
  // existing frame, else one at the bounding-box centre with world axes.
  virtual bool EnsureBasePoint(CRhinoDoc& doc, const CRhinoObject& object, XYZFrame& frame);
  // Writes the frame to the object. Default: "XYZ.BasePoint" as
  // "%.17g %.17g %.17g" in the attributes.
  virtual bool WriteFrame(CRhinoDoc& doc, const ON_UUID& id, const XYZFrame& frame);
  // One stored form only. Defaults: the attribute reader is GetFrame, there
  // is no user data, the attribute writer is WriteFrame.
  virtual bool GetFrameFromAttributes(const CRhinoObject& object, XYZFrame& frame) { return GetFrame(object, frame); }
  virtual bool GetFrameFromUserData(const CRhinoObject& object, XYZFrame& frame) { return false; }
  virtual bool WriteFrameAttributes(CRhinoDoc& doc, const ON_UUID& id, const XYZFrame& frame) {
    return WriteFrame(doc, id, frame);
  }
  // Moves the point and the plane of a frame by a transform.
  virtual bool TransformFrame(const ON_Xform& xform, XYZFrame& frame);
};

inline BasePointService& BasePoints() { return ServiceSlot<BasePointService>::Get(); }
