/*
 * Keeps one set of callbacks and routes the watchers' requests through it. SetWatcherServices
 * replaces the whole set, and the functions in watcher_services look their member up again at
 * every call, so a new set takes effect from the next call on. With an empty member, yes/no
 * questions answer false and actions do nothing. The base-point functions, reading user data
 * aside, have working defaults, and some of these go through GetFrame and WriteFrame, so a
 * callback installed for either serves them too.
 */
#include "animation/WatcherServices.h"

#include "animation/IdleQueues.h"
#include "rhinoSdk.h"

namespace {
// Built at the first call, so code that runs during static initialisation can already install or
// ask.
WatcherServices& Services() {
  static WatcherServices services;
  return services;
}
}  // namespace

void SetWatcherServices(WatcherServices services) { Services() = std::move(services); }
const WatcherServices& GetWatcherServices() { return Services(); }

namespace watcher_services {

bool HasKinematicConstraint(const CRhinoDoc& doc) {
  // Calling an empty std::function throws std::bad_function_call, so the member is tested first,
  // and && turns a missing one into false.
  return Services().hasKinematicConstraint && Services().hasKinematicConstraint(doc);
}
bool HasJXConstraint(const CRhinoDoc& doc) { return Services().hasJXConstraint && Services().hasJXConstraint(doc); }
bool IsObjectFixed(const CRhinoDoc& doc, const ON_UUID& id) {
  return Services().isObjectFixed && Services().isObjectFixed(doc, id);
}
bool IsObjectOccupied(const CRhinoDoc& doc, const ON_UUID& id) {
  return Services().isObjectOccupied && Services().isObjectOccupied(doc, id);
}
bool IsApplySuspended(const CRhinoDoc& doc) { return Services().isApplySuspended && Services().isApplySuspended(doc); }
void SetApplySuspended(const CRhinoDoc& doc, bool on) {
  if (Services().setApplySuspended) Services().setApplySuspended(doc, on);
}
void Rebind(CRhinoDoc& doc) {
  if (Services().rebind) Services().rebind(doc);
}
void RemapObjectId(const CRhinoDoc& doc, const ON_UUID& oldId, const ON_UUID& newId) {
  if (Services().remapObjectId) Services().remapObjectId(doc, oldId, newId);
}
void ClearDocument(const CRhinoDoc& doc) {
  if (Services().clearDocument) Services().clearDocument(doc);
}
void ApplyConstraints(CRhinoDoc& doc, double time) {
  if (Services().applyConstraints) Services().applyConstraints(doc, time);
}

bool GetFrame(const CRhinoObject& object, XYZFrame& frame) {
  if (Services().getFrame) return Services().getFrame(object, frame);
  ON_3dPoint point;
  if (!ReadBasePointUserString(object.Attributes(), point)) return false;
  frame = XYZFrame();
  frame.hasPoint = true;
  frame.point = point;
  frame.frame.origin = point;
  frame.frame.UpdateEquation();
  return true;
}

// The default for a box from (0,0,0) to (4,2,6) is the point (2,1,3) with world axes. False can
// also mean that the new frame was filled in but could not be stored.
bool EnsureBasePoint(CRhinoDoc& doc, const CRhinoObject& object, XYZFrame& frame) {
  if (Services().ensureBasePoint) return Services().ensureBasePoint(doc, object, frame);
  if (GetFrame(object, frame) && frame.hasPoint) return true;
  const ON_BoundingBox box = object.BoundingBox();
  if (!box.IsValid()) return false;
  frame = XYZFrame();
  frame.hasPoint = true;
  frame.point = box.Center();
  frame.hasFrame = true;
  frame.frame = ON_Plane(frame.point, ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0));
  return WriteFrame(doc, object.Id(), frame);
}

bool WriteFrame(CRhinoDoc& doc, const ON_UUID& id, const XYZFrame& frame) {
  if (Services().writeFrame) return Services().writeFrame(doc, id, frame);
  const CRhinoObject* object = doc.LookupObject(id);
  if (!object || object->IsDeleted() || !frame.hasPoint || !frame.point.IsValid()) return false;
  // The looked-up object is const, so a copy is edited; the other attributes go back unchanged
  // with it.
  ON_3dmObjectAttributes attributes = object->Attributes();
  ON_wString text;
  // Seventeen significant digits bring a double back exactly: 0.1 is written as
  // 0.10000000000000001, which parses to the same value.
  text.Format(L"%.17g %.17g %.17g", frame.point.x, frame.point.y, frame.point.z);
  attributes.SetUserString(L"XYZ.BasePoint", text.Array());
  return doc.ModifyObjectAttributes(CRhinoObjRef(object), attributes, true);
}

bool GetFrameFromAttributes(const CRhinoObject& object, XYZFrame& frame) {
  if (Services().getFrameFromAttributes) return Services().getFrameFromAttributes(object, frame);
  return GetFrame(object, frame);
}
// Has no fallback on GetFrame, since a frame read from the attribute string would then be reported
// as held in user data.
bool GetFrameFromUserData(const CRhinoObject& object, XYZFrame& frame) {
  return Services().getFrameFromUserData && Services().getFrameFromUserData(object, frame);
}
bool WriteFrameAttributes(CRhinoDoc& doc, const ON_UUID& id, const XYZFrame& frame) {
  if (Services().writeFrameAttributes) return Services().writeFrameAttributes(doc, id, frame);
  return WriteFrame(doc, id, frame);
}

bool TransformFrame(const ON_Xform& xform, XYZFrame& frame) {
  if (Services().transformFrame) return Services().transformFrame(xform, frame);
  if (!xform.IsValid() || !frame.hasPoint) return false;
  const ON_3dPoint moved = xform * frame.point;
  if (!moved.IsValid()) return false;
  frame.point = moved;
  if (frame.hasFrame) {
    ON_Plane plane = frame.frame;
    if (!plane.Transform(xform)) return false;
    frame.frame = plane;
  }
  // The point decides the origin, even where the plane's own origin lay elsewhere. With hasFrame
  // false the axes stay as they were and the plane only shifts: moving the point (1,0,0) by 5
  // along x puts both point and origin at (6,0,0).
  frame.frame.origin = moved;
  frame.frame.UpdateEquation();
  return true;
}

bool IsRigidPushDriver(const CRhinoObject& object) {
  return Services().isRigidPushDriver && Services().isRigidPushDriver(object);
}
void ApplyRigidPushForDriver(CRhinoDoc& doc, const ON_UUID& id) {
  if (Services().applyRigidPushForDriver) Services().applyRigidPushForDriver(doc, id);
}
bool IsMorphControl(const CRhinoObject& object) { return Services().isMorphControl && Services().isMorphControl(object); }
bool IsCurlController(const CRhinoObject& object) {
  return Services().isCurlController && Services().isCurlController(object);
}
bool IsHistoryRecording(const CRhinoDoc& doc) {
  return Services().isHistoryRecording && Services().isHistoryRecording(doc);
}
bool HasHistoryRecord(const CRhinoObject& object) {
  return Services().hasHistoryRecord && Services().hasHistoryRecord(object);
}
void RefreshConstraintsPanel() {
  if (Services().refreshConstraintsPanel) Services().refreshConstraintsPanel();
}
void RefreshTimeline() {
  if (Services().refreshTimeline) Services().refreshTimeline();
}
void StartHistoryHintTimer() {
  if (Services().startHistoryHintTimer) Services().startHistoryHintTimer();
}
void StopHistoryHintTimer() {
  if (Services().stopHistoryHintTimer) Services().stopHistoryHintTimer();
}
bool IsHistoryHintEnabled() { return Services().isHistoryHintEnabled && Services().isHistoryHintEnabled(); }
void SetPendingCurlController(const ON_UUID& id) {
  if (Services().setPendingCurlController) Services().setPendingCurlController(id);
}
// Runs the installed step at once and queues nothing, so keeping it after the manager's idle work
// is up to the caller.
void LateIdleStep() {
  if (Services().lateIdleStep) Services().lateIdleStep();
}

}  // namespace watcher_services
