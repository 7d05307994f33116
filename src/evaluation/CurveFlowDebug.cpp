/*
 * Compares a curve with how the same id looked at the previous call and builds text lines when its
 * direction or middle frame has turned over. CurveFlowLines does the comparison and then
 * overwrites the state it was given; the snapshot and grip loggers each supply that state from a
 * static map of their own, so neither path is compared with the other's curves. The first call for
 * an id only sets the baseline.
 */
#include "evaluation/CurveFlowDebug.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "animation/DebugSwitches.h"
#include "evaluation/GroupDriveUtilities.h"
#include "rhinoSdk.h"

namespace {

ON_wString FormatVectorForLog(const ON_3dVector& v) {
  if (!v.IsValid()) return L"(unset)";
  return ON_wString::FormatToString(L"(%.6f, %.6f, %.6f)", v.x, v.y, v.z);
}

using StateMap = std::map<ON_UUID, CurveFlowDebugState, ON_UuidByteLess>;

// The text is passed as an argument of %ls, so a percent sign in it is not read as a format.
void PrintCurveFlowLine(const ON_wString& line) {
  if (IsDebugLogFileEnabled())
    DebugLogPrintf(L"%ls", line.Array());
  else
    VORLANE_DIAG_PRINT(Diag::DebugPrint, L"%ls", line.Array());
}

}  // namespace

std::vector<ON_wString> CurveFlowLines(CurveFlowDebugState& state, const ON_UUID& curveId, const ON_Curve& curve,
                                       double t, double absoluteTolerance, const CurveFlowSnapshotInfo* snapshot) {
  const ON_Interval domain = curve.Domain();
  double t0 = 0.0, t1 = 1.0, tm = 0.5;
  if (domain.IsValid()) {
    t0 = domain[0];
    t1 = domain[1];
    tm = domain.Mid();
  }
  const ON_3dPoint start = curve.PointAt(t0), end = curve.PointAt(t1), mid = curve.PointAt(tm);
  ON_Plane frame;
  const bool frameOk = curve.FrameAt(tm, frame) && frame.IsValid();
  // With an absolute tolerance of 0.01 this is 0.0025; a non-finite one counts as 0 and gives
  // 1e-6.
  const double tol = std::max(1e-6, (std::isfinite(absoluteTolerance) ? absoluteTolerance : 0.0) * 0.25);

  bool reversed = false;
  if (state.valid && start.IsValid() && state.start.IsValid() && state.end.IsValid()) {
    // A line last seen from (0,0,0) to (10,0,0) that now starts at (10,0,0) has dStart 10 and dEnd
    // 0, so it is reversed. On a closed curve both distances are equal, and a reversal can show
    // only through the frame.
    const double dStart = start.DistanceTo(state.start), dEnd = start.DistanceTo(state.end);
    reversed = std::isfinite(dStart) && std::isfinite(dEnd) && dStart > dEnd + tol;
  }
  // Without an earlier frame these defaults stay, so dotPrev prints 1 though nothing was compared.
  double dot[3] = {1.0, 1.0, 1.0};
  bool flip[3] = {false, false, false};
  if (state.valid && frameOk && state.hasFrame && state.frame.IsValid()) {
    dot[0] = frame.xaxis * state.frame.xaxis;
    dot[1] = frame.yaxis * state.frame.yaxis;
    dot[2] = frame.zaxis * state.frame.zaxis;
    // The axes are unit vectors, so the dot is the cosine of the turn: a quarter turn gives 0 and
    // is no flip, one beyond about 138.6 degrees is.
    for (int k = 0; k < 3; ++k) flip[k] = dot[k] < -0.75;
  }

  std::vector<ON_wString> lines;
  if (reversed || flip[0] || flip[1] || flip[2]) {
    const ON_wString id = ON_UuidToString(curveId);
    if (snapshot) {
      lines.push_back(ON_wString::FormatToString(
          L"[KFlowDBG] curve=%ls t=%.3f replaced=%d fallback=%d histUpdate=%d dom=[%.6f,%.6f]\n", id.Array(), t,
          snapshot->replaced ? 1 : 0, snapshot->fallback ? 1 : 0, snapshot->historyUpdate ? 1 : 0, t0, t1));
      lines.push_back(ON_wString::FormatToString(L"[KFlowDBG]   start=%ls end=%ls mid=%ls reversed=%d\n",
                                                 FormatPointForLog(start).Array(), FormatPointForLog(end).Array(),
                                                 FormatPointForLog(mid).Array(), reversed ? 1 : 0));
      if (frameOk)
        lines.push_back(ON_wString::FormatToString(
            L"[KFlowDBG]   frameMid X=%ls Y=%ls Z=%ls dotPrev=(%.3f,%.3f,%.3f) flip(XYZ)=(%d,%d,%d)\n",
            FormatVectorForLog(frame.xaxis).Array(), FormatVectorForLog(frame.yaxis).Array(),
            FormatVectorForLog(frame.zaxis).Array(), dot[0], dot[1], dot[2], flip[0] ? 1 : 0, flip[1] ? 1 : 0,
            flip[2] ? 1 : 0));
    } else {
      lines.push_back(ON_wString::FormatToString(
          L"[KFlowDBG] (grips) curve=%ls t=%.3f dom=[%.6f,%.6f] reversed=%d flip(XYZ)=(%d,%d,%d)\n", id.Array(), t, t0,
          t1, reversed ? 1 : 0, flip[0] ? 1 : 0, flip[1] ? 1 : 0, flip[2] ? 1 : 0));
      lines.push_back(ON_wString::FormatToString(L"[KFlowDBG]   start=%ls end=%ls mid=%ls\n",
                                                 FormatPointForLog(start).Array(), FormatPointForLog(end).Array(),
                                                 FormatPointForLog(mid).Array()));
      if (frameOk)
        lines.push_back(
            ON_wString::FormatToString(L"[KFlowDBG]   frameMid X=%ls Y=%ls Z=%ls dotPrev=(%.3f,%.3f,%.3f)\n",
                                       FormatVectorForLog(frame.xaxis).Array(), FormatVectorForLog(frame.yaxis).Array(),
                                       FormatVectorForLog(frame.zaxis).Array(), dot[0], dot[1], dot[2]));
    }
    if (!frameOk) lines.push_back(L"[KFlowDBG]   frameMid: (failed)\n");
  }

  // Taken whether or not lines were made: a reversal is reported once, then the reversed curve is
  // the baseline.
  state.valid = true;
  state.time = t;
  state.start = start;
  state.end = end;
  state.hasFrame = frameOk;
  // After a failure the older frame stays, but hasFrame is false and the next call skips the axis
  // test.
  if (frameOk) state.frame = frame;
  return lines;
}

void LogCurveFlowState(const CRhinoDoc& doc, const ON_UUID& curveId, const ON_Curve& curve, double t,
                       const CurveFlowSnapshotInfo& info) {
  // Leaving here keeps the state untouched, so the first call after the switch comes back on
  // compares with the last curve seen while it was on.
  if (!DiagOn(Diag::KCurveFlow)) return;
  static StateMap states;
  for (const ON_wString& line : CurveFlowLines(states[curveId], curveId, curve, t, doc.AbsoluteTolerance(), &info))
    PrintCurveFlowLine(line);
}

void LogGripCurveFlowState(const CRhinoDoc& doc, const ON_UUID& curveId, const ON_Curve& curve, double t) {
  if (!IsDebugLogFileEnabled() && !DiagOn(Diag::KCurveFlow)) return;
  static StateMap states;
  for (const ON_wString& line : CurveFlowLines(states[curveId], curveId, curve, t, doc.AbsoluteTolerance(), nullptr))
    DebugLogPrintf(L"%ls", line.Array());
}

void LogGripHistoryUpdate(const ON_UUID& curveId, double t) {
  if (!IsDebugLogFileEnabled() && !DiagOn(Diag::KCurveFlow)) return;
  DebugLogPrintf(L"[KFlowDBG] (grips) TriggerHistoryUpdate curve=%ls t=%.3f\n", ON_UuidToString(curveId).Array(), t);
}
