#pragma once
// Curve-flow diagnostics of the shape stage: when an animated curve reverses
// (its new start lies nearer its previous end than its previous start) or the
// frame at the middle of its domain flips an axis (a dot product below
// -0.75 with the previous frame), the two faults that make history-driven
// flows jump, "[KFlowDBG]" lines report it. The curve-snapshot path writes
// them with TMN_K_CURVEFLOW_DEBUG (to the debug log file when it is on, else
// to the command line with TMN_DEBUG_PRINT); the grip path with the debug
// log file or that switch, to the debug log file only.
#include <string>
#include <vector>

#include "on_plane.h"
#include "on_point.h"
#include "on_string.h"
#include "on_uuid.h"

class ON_Curve;
class CRhinoDoc;

// What one object's curve looked like at its previous application.
struct CurveFlowDebugState {
  bool valid = false;
  double time = 0.0;
  ON_3dPoint start = ON_3dPoint::UnsetPoint;
  ON_3dPoint end = ON_3dPoint::UnsetPoint;
  bool hasFrame = false;
  ON_Plane frame = ON_Plane::UnsetPlane;
};

// The curve-snapshot path's header values.
struct CurveFlowSnapshotInfo {
  bool replaced = false;
  bool fallback = false;
  bool historyUpdate = false;
};

// Compares the curve at t with the state (tolerance max(1e-6, absolute
// tolerance / 4)), returns the lines to write (none unless it reversed or
// flipped) and takes the curve into the state. snapshot null: the grip path's lines.
std::vector<ON_wString> CurveFlowLines(CurveFlowDebugState& state, const ON_UUID& curveId, const ON_Curve& curve,
                                       double t, double absoluteTolerance, const CurveFlowSnapshotInfo* snapshot);

// The curve-snapshot path: lines and routing under its switch.
void LogCurveFlowState(const CRhinoDoc& doc, const ON_UUID& curveId, const ON_Curve& curve, double t,
                       const CurveFlowSnapshotInfo& info);
// The grip path: lines (and its history-update line) under its switch, to the debug log file.
void LogGripCurveFlowState(const CRhinoDoc& doc, const ON_UUID& curveId, const ON_Curve& curve, double t);
void LogGripHistoryUpdate(const ON_UUID& curveId, double t);
