#pragma once
// Small operations of the group drive and the reset: per-object log
// throttles, and the formatting and routing of their diagnostic lines.
#include "common/XYZFrame.h"
#include "on_plane.h"
#include "on_quaternion.h"
#include "on_string.h"
#include "on_uuid.h"
#include "on_xform.h"

class AnimationTrack;
class CRhinoDoc;
class CRhinoObject;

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
