#pragma once
// What the watchers and their idle steps need of the engines beside this one
// (kinematic and JX constraints, XYZ base points, rigid push, morph controls,
// Curl controllers, construction history) and of the shell (panel refreshes,
// the history-hint timer). An engine includes no sibling engine and no shell
// header, so the shell installs these calls when it loads
// (SetWatcherServices). Every member may be empty: an empty call answers
// "no" (no constraint, no frame, not a driver) or does nothing, except the
// base-point calls, which default to the "XYZ.BasePoint" attribute string.
#include <functional>

#include "on_uuid.h"
#include "on_xform.h"
#include "common/XYZFrame.h"

class CRhinoDoc;
class CRhinoObject;

struct WatcherServices {
  // Kinematic constraints of a document.
  std::function<bool(const CRhinoDoc&)> hasKinematicConstraint;
  std::function<bool(const CRhinoDoc&)> hasJXConstraint;
  std::function<bool(const CRhinoDoc&, const ON_UUID&)> isObjectFixed;
  std::function<bool(const CRhinoDoc&, const ON_UUID&)> isObjectOccupied;
  std::function<bool(const CRhinoDoc&)> isApplySuspended;
  std::function<void(const CRhinoDoc&, bool)> setApplySuspended;
  std::function<void(CRhinoDoc&)> rebind;
  std::function<void(const CRhinoDoc&, const ON_UUID&, const ON_UUID&)> remapObjectId;
  std::function<void(const CRhinoDoc&)> clearDocument;
  // The kinematic then the JX Apply at a time.
  std::function<void(CRhinoDoc&, double)> applyConstraints;
  // XYZ base points: read, create (returning the frame), write, transform.
  std::function<bool(const CRhinoObject&, XYZFrame&)> getFrame;
  std::function<bool(CRhinoDoc&, const CRhinoObject&, XYZFrame&)> ensureBasePoint;
  std::function<bool(CRhinoDoc&, const ON_UUID&, const XYZFrame&)> writeFrame;
  // One stored form only: the attribute strings or the user data.
  std::function<bool(const CRhinoObject&, XYZFrame&)> getFrameFromAttributes;
  std::function<bool(const CRhinoObject&, XYZFrame&)> getFrameFromUserData;
  std::function<bool(CRhinoDoc&, const ON_UUID&, const XYZFrame&)> writeFrameAttributes;
  std::function<bool(const ON_Xform&, XYZFrame&)> transformFrame;
  // Rigid push and morph controls.
  std::function<bool(const CRhinoObject&)> isRigidPushDriver;
  std::function<void(CRhinoDoc&, const ON_UUID&)> applyRigidPushForDriver;
  std::function<bool(const CRhinoObject&)> isMorphControl;
  // Curl controllers (hidden points that drive the curl deformer).
  std::function<bool(const CRhinoObject&)> isCurlController;
  // Construction history: recording on, or set to record the next command;
  // whether an object carries a history record.
  std::function<bool(const CRhinoDoc&)> isHistoryRecording;
  std::function<bool(const CRhinoObject&)> hasHistoryRecord;
  // The shell.
  std::function<void()> refreshConstraintsPanel;
  std::function<void()> refreshTimeline;
  std::function<void()> startHistoryHintTimer;
  std::function<void()> stopHistoryHintTimer;
  std::function<bool()> isHistoryHintEnabled;
  std::function<void(const ON_UUID&)> setPendingCurlController;
  // Idle work of the shell that runs after the manager's idle work
  // (announcements, update check, preview widget, history hint).
  std::function<void()> lateIdleStep;
};

void SetWatcherServices(WatcherServices services);
const WatcherServices& GetWatcherServices();

// The calls with their defaults applied.
namespace watcher_services {
bool HasKinematicConstraint(const CRhinoDoc& doc);
bool HasJXConstraint(const CRhinoDoc& doc);
bool IsObjectFixed(const CRhinoDoc& doc, const ON_UUID& id);
bool IsObjectOccupied(const CRhinoDoc& doc, const ON_UUID& id);
bool IsApplySuspended(const CRhinoDoc& doc);
void SetApplySuspended(const CRhinoDoc& doc, bool on);
void Rebind(CRhinoDoc& doc);
void RemapObjectId(const CRhinoDoc& doc, const ON_UUID& oldId, const ON_UUID& newId);
void ClearDocument(const CRhinoDoc& doc);
void ApplyConstraints(CRhinoDoc& doc, double time);
// Default: the "XYZ.BasePoint" attribute string gives the point, world axes.
bool GetFrame(const CRhinoObject& object, XYZFrame& frame);
// Default: an existing frame, else one at the bounding-box centre, written.
bool EnsureBasePoint(CRhinoDoc& doc, const CRhinoObject& object, XYZFrame& frame);
// Default: writes "XYZ.BasePoint" as "%.17g %.17g %.17g" to the attributes.
bool WriteFrame(CRhinoDoc& doc, const ON_UUID& id, const XYZFrame& frame);
// Moves the point and the plane of a frame by a transform.
bool TransformFrame(const ON_Xform& xform, XYZFrame& frame);
// Defaults: the attribute reader is GetFrame, no user data, the attribute
// writer is WriteFrame.
bool GetFrameFromAttributes(const CRhinoObject& object, XYZFrame& frame);
bool GetFrameFromUserData(const CRhinoObject& object, XYZFrame& frame);
bool WriteFrameAttributes(CRhinoDoc& doc, const ON_UUID& id, const XYZFrame& frame);
bool IsRigidPushDriver(const CRhinoObject& object);
void ApplyRigidPushForDriver(CRhinoDoc& doc, const ON_UUID& id);
bool IsMorphControl(const CRhinoObject& object);
bool IsCurlController(const CRhinoObject& object);
bool IsHistoryRecording(const CRhinoDoc& doc);
bool HasHistoryRecord(const CRhinoObject& object);
void RefreshConstraintsPanel();
void RefreshTimeline();
void StartHistoryHintTimer();
void StopHistoryHintTimer();
bool IsHistoryHintEnabled();
void SetPendingCurlController(const ON_UUID& id);
void LateIdleStep();
}  // namespace watcher_services
