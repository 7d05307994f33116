#pragma once
// Small operations of the group drive and the reset: inferring where an
// object sits relative to its track's rest pose, per-object log throttles,
// and the formatting and routing of their diagnostic lines.
#include "common/XYZFrame.h"
#include "on_plane.h"
#include "on_quaternion.h"
#include "on_string.h"
#include "on_uuid.h"
#include "on_xform.h"

class AnimationManager;
class AnimationTrack;
class CRhinoDoc;
class CRhinoObject;
struct UserChange;

// The transform carrying the track's rest pose onto the object's current
// pose, anchored on the first matching snapshot point of its geometry (mesh,
// Brep, curve, surface, SubD), else on its base point; false without either.
bool ComputeSnapshotPivotTransform(const CRhinoObject& object, const AnimationTrack& track, const ON_Plane& restPlane,
                                   const ON_3dPoint& pivot, int sourceSelector, ON_Xform& out);
// The same transform with the frame given, anchored on a snapshot point only:
// false when no snapshot point anchors it.
bool ComputeSnapshotPoseForFrame(const CRhinoObject& object, const AnimationTrack& track, const ON_Plane& restPlane,
                                 const ON_3dPoint& pivot, const XYZFrame& frame, ON_Xform& out);
// The frame stands where the object carries the track's pivot: it moved
// with the object (the passes or a hand move turned and moved them
// together), so it names no new pivot; a frame the user moved or turned
// apart from the object does not. Read from the standing record where it
// knows where the object stands (U × P from rest carries the pivot); else
// inferred: where the object, posed by the frame's turn and anchored on its
// snapshot, carries the pivot.
bool FrameCarriedWithObject(const AnimationManager& manager, const ON_UUID& objectId, const CRhinoObject& object,
                            const AnimationTrack& track, const XYZFrame& frame, double tolerance);
// T(frame point) * R(frame vs rest plane) * S(extent ratios) * T(-pivot); false without a point or pivot.
bool ComputeFramePoseTransform(const XYZFrame& frame, const ON_Plane& restPlane, const ON_3dPoint& pivot,
                               const AnimationTrack& track, ON_Xform& out);
// The bounding-box centre of the track's snapshot of the object's own type; unset when none.
ON_3dPoint ComputeSnapshotCenter(const AnimationTrack& track, const CRhinoObject& object);
// The tight bounding-box centre of that snapshot carried by pose; unset when none.
ON_3dPoint ComputePosedSnapshotCenter(const AnimationTrack& track, const CRhinoObject& object, const ON_Xform& pose);
// True (suppress) within interval seconds of the last line let through for the object.
bool ThrottleGroupDriveLog(const ON_UUID& objectId, double interval);
bool ThrottleResetLog(const ON_UUID& objectId, double interval);
ON_wString FormatPointForLog(const ON_3dPoint& p);
ON_wString FormatQuaternionForLog(const ON_Quaternion& q);
ON_wString FormatXformForLog(const ON_Xform& x);
ON_wString FormatGuidForLog(const ON_UUID& id);
// 1 "cache", 2 "attrs", 3 "geom", else "none".
const wchar_t* XYZSourceName(int source);
// To the debug log when it is on, else to the command line under TMN_DEBUG_PRINT.
void PrintXZ1DebugLine(const ON_wString& text);
// Only when kblk: to the debug log when it is on, and always to the command line (released from capture).
void KBlockLog(bool kblk, const wchar_t* format, ...);

// What an XZ1 controller's base-point snapshot was in one pass: which copy
// was chosen, whether it had a plane, and its point.
struct XZ1SnapshotState {
  bool valid = false;
  bool useAttributes = false;
  bool hasFrame = false;
  ON_3dPoint point = ON_3dPoint::UnsetPoint;
};
// The chosen copy or plane presence differ, exactly one point is valid, or
// both are and lie farther apart than tolerance.
bool SnapshotStateDiffers(const XZ1SnapshotState& a, const XZ1SnapshotState& b, double tolerance);

// Sends one group-drive diagnostic line to the debug log (toLog) and to the
// command line released from playback capture (toCommandLine).
void RouteGroupDriveLine(bool toLog, bool toCommandLine, const ON_wString& text);

// The header of one group drive's member diagnostics: printed at most once,
// before the first member line, and only when dbg or verbose.
class GroupDriveLogHeader {
 public:
  GroupDriveLogHeader(bool dbg, bool verbose, bool printOn, const ON_UUID& controllerId, const CRhinoObject* controller,
                      int kind, double t, int group, const ON_3dPoint& restPivot, const ON_3dPoint& worldPivot,
                      int memberCount);
  void Print();
  bool Printed() const { return m_printed; }

 private:
  bool m_dbg, m_verbose, m_printOn, m_printed = false;
  ON_UUID m_controllerId;
  const CRhinoObject* m_controller;
  int m_kind;
  double m_t;
  int m_group;
  ON_3dPoint m_restPivot, m_worldPivot;
  int m_memberCount;
};

// One "[TMN][Axis]" line about the object's two stored frames, its box
// centre and its dynamic transform; only under TMN_K_BASEPOINT_DEBUG.
void LogAxisDebug(CRhinoDoc& doc, const ON_UUID& objectId, const wchar_t* label, double time,
                  const ON_3dPoint* expected);
