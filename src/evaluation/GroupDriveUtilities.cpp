/*
 * Turns points, rotations, transforms and ids into short log text and sends finished lines to the
 * debug log file, the Rhino command line or both, as switches and flags decide. Invalid geometry
 * becomes a marker or an identity value, so callers can format what they have without testing it
 * first. A GroupDriveLogHeader carries the context of one drive call and goes out through
 * RouteGroupDriveLine ahead of the first line that needs it. The two throttles keep their last
 * times per object in function statics, which live as long as the process.
 */
#include "evaluation/GroupDriveUtilities.h"

#include <cmath>
#include <cstdarg>
#include <map>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/DebugSwitches.h"
#include "animation/PlaybackScopes.h"
#include "common/TransformMath.h"
#include "evaluation/FrameHelpers.h"
#include "evaluation/PoseHelpers.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_object.h"
#include "xyz/BasePointInterop.h"

namespace {

// True means the caller should hold its line back. The time is stored only when a line is let
// through, so suppressed calls do not extend the wait.
bool Throttle(std::map<ON_UUID, double, ON_UuidByteLess>& last, const ON_UUID& id, double interval) {
  const double now = PlaybackClockSeconds();
  // Without a usable clock the line passes and nothing is stored, so a non-finite time never
  // enters the map.
  if (!std::isfinite(now)) return false;
  const auto it = last.find(id);
  // With interval 0.5 and a last line at 10.0, a call at 10.25 is held back (0.5 > 0.25) and one
  // at 10.5 passes. fmax turns a negative or NaN interval into 0.
  if (it != last.end() && std::isfinite(it->second) && std::fmax(0.0, interval) > now - it->second) return true;
  last[id] = now;
  return false;
}

}  // namespace

bool ThrottleGroupDriveLog(const ON_UUID& objectId, double interval) {
  static std::map<ON_UUID, double, ON_UuidByteLess> last;
  return Throttle(last, objectId, interval);
}

// Has a map of its own, so a reset line does not use up the interval of a group drive line for the
// same object.
bool ThrottleResetLog(const ON_UUID& objectId, double interval) {
  static std::map<ON_UUID, double, ON_UuidByteLess> last;
  return Throttle(last, objectId, interval);
}

ON_wString FormatPointForLog(const ON_3dPoint& p) {
  if (!p.IsValid()) return L"(unset)";
  return ON_wString::FormatToString(L"(%.6f, %.6f, %.6f)", p.x, p.y, p.z);
}

// Normalizes a copy and prints the real part first; a quaternion that is invalid or cannot be
// unitized shows as the identity.
ON_wString FormatQuaternionForLog(const ON_Quaternion& q) {
  ON_Quaternion u = q;
  if (!u.IsValid() || !u.Unitize()) u = ON_Quaternion::Identity;
  return ON_wString::FormatToString(L"(%.6f, %.6f, %.6f, %.6f)", u.a, u.b, u.c, u.d);
}

ON_wString FormatXformForLog(const ON_Xform& x) {
  if (!x.IsValid()) return L"(invalid)";
  if (x.IsIdentity(kIdentityXformTolerance)) return L"(identity)";
  ON_3dPoint t;
  ON_Quaternion r;
  ON_3dVector s;
  // A transform that does not decompose still shows its translation, read from the last column.
  if (!DecomposeXform(x, t, r, s))
    return ON_wString::FormatToString(L"T=%ls (no-decompose)",
                                      FormatPointForLog(ON_3dPoint(x[0][3], x[1][3], x[2][3])).Array());
  if (!r.Unitize()) r = ON_Quaternion::Identity;
  return ON_wString::FormatToString(L"T=%ls R=%ls S=(%.6f, %.6f, %.6f)", FormatPointForLog(t).Array(),
                                    FormatQuaternionForLog(r).Array(), s.x, s.y, s.z);
}

ON_wString FormatGuidForLog(const ON_UUID& id) { return ON_UuidToString(id); }

// DriveMembers passes MemberFrame::source here, so these numbers must agree with the kFrame
// constants stored in it.
const wchar_t* XYZSourceName(int source) {
  switch (source) {
    case 1: return L"cache";
    case 2: return L"attrs";
    case 3: return L"geom";
    default: return L"none";
  }
}

// Uses one destination: the log file when it is enabled, otherwise the DebugPrint diagnostic. The
// text goes in as an argument to "%ls", so a percent sign in it is not read as a format.
void PrintXZ1DebugLine(const ON_wString& text) {
  if (text.IsEmpty()) return;
  if (IsDebugLogFileEnabled())
    DebugLogPrintf(L"%ls", text.Array());
  else
    VORLANE_DIAG_PRINT(Diag::DebugPrint, L"%ls", text.Array());
}

// Unlike PrintXZ1DebugLine, prints to the command line even when the log file also took the line.
// Strings among the variable arguments must be passed as character pointers, since the compiler
// does not convert them.
void KBlockLog(bool kblk, const wchar_t* format, ...) {
  if (!kblk || !format) return;
  va_list args;
  va_start(args, format);
  ON_wString text;
  text.FormatVargs(format, args);
  va_end(args);
  if (text.IsEmpty()) return;
  if (IsDebugLogFileEnabled()) DebugLogPrintf(L"%ls", text.Array());
  ScopedCommandPrintRelease release;
  RhinoApp().Print(L"%ls", text.Array());
}

// Two invalid points count as equal, one valid and one invalid as different. A distance equal to
// the tolerance is no difference: with 0.5, points 0.5 apart match and points 0.75 apart do not.
bool SnapshotStateDiffers(const XZ1SnapshotState& a, const XZ1SnapshotState& b, double tolerance) {
  if (a.useAttributes != b.useAttributes || a.hasFrame != b.hasFrame) return true;
  const bool va = a.point.IsValid(), vb = b.point.IsValid();
  if (va != vb) return true;
  return va && a.point.DistanceTo(b.point) > tolerance;
}

// The two destinations are independent, so a line can go to both; toLog has no effect while the
// log file is disabled.
void RouteGroupDriveLine(bool toLog, bool toCommandLine, const ON_wString& text) {
  if (text.IsEmpty()) return;
  if (toLog && IsDebugLogFileEnabled()) DebugLogPrintf(L"%ls", text.Array());
  if (toCommandLine) {
    ScopedCommandPrintRelease release;
    RhinoApp().Print(L"%ls", text.Array());
  }
}

// Prints nothing itself. The controller pointer is kept and read later in Print, so the object
// must still exist then.
GroupDriveLogHeader::GroupDriveLogHeader(bool dbg, bool verbose, bool printOn, const ON_UUID& controllerId,
                                         const CRhinoObject* controller, int kind, double t, int group,
                                         const ON_3dPoint& restPivot, const ON_3dPoint& worldPivot, int memberCount)
    : m_dbg(dbg),
      m_verbose(verbose),
      m_printOn(printOn),
      m_controllerId(controllerId),
      m_controller(controller),
      m_kind(kind),
      m_t(t),
      m_group(group),
      m_restPivot(restPivot),
      m_worldPivot(worldPivot),
      m_memberCount(memberCount) {}

// Callers may call this before every line; the header comes out once. A call with both flags off
// does not use up that one time.
void GroupDriveLogHeader::Print() {
  if (!(m_dbg || m_verbose) || m_printed) return;
  m_printed = true;
  ON_3dPoint framePoint = ON_3dPoint::UnsetPoint, attrPoint = ON_3dPoint::UnsetPoint,
             geomPoint = ON_3dPoint::UnsetPoint;
  // The combined frame and its two stored copies are read separately, so the header shows when
  // they disagree. A copy without a valid point stays "(unset)".
  if (m_controller) {
    XYZFrame f;
    if (BasePointInterop::GetFrame(m_controller, f) && f.hasPoint && f.point.IsValid()) framePoint = f.point;
    if (BasePointInterop::GetFrameFromAttributes(m_controller, f) && f.hasPoint && f.point.IsValid())
      attrPoint = f.point;
    if (BasePointInterop::GetFrameFromUserData(m_controller, f) && f.hasPoint && f.point.IsValid()) geomPoint = f.point;
  }
  const ON_wString line = ON_wString::FormatToString(
      L"[GroupDrive] controller=%ls role=%ls time=%.3f topGroup=%d pivot=%ls worldPivot=%ls ctrlXYZ=%ls ctrlAttr=%ls ctrlGeom=%ls members=%d\n",
      FormatGuidForLog(m_controllerId).Array(), TrackKindLogName(m_kind), m_t, m_group,
      FormatPointForLog(m_restPivot).Array(), FormatPointForLog(m_worldPivot).Array(),
      FormatPointForLog(framePoint).Array(), FormatPointForLog(attrPoint).Array(), FormatPointForLog(geomPoint).Array(),
      m_memberCount);
  RouteGroupDriveLine(m_dbg, m_verbose && m_printOn, line);
}

// Prints where the object's two base point copies and its box centre are now, beside the expected
// point; a null expected shows as "(n/a)". The switch is tested first, so no lookup or frame read
// is made while it is off.
void LogAxisDebug(CRhinoDoc& doc, const ON_UUID& objectId, const wchar_t* label, double time,
                  const ON_3dPoint* expected) {
  if (!DiagOn(Diag::KBasePoint)) return;
  const CRhinoObject* object = doc.LookupObject(objectId);
  if (!object || object->IsDeleted()) return;
  XYZFrame a, u;
  const bool haveA = BasePointInterop::GetFrameFromAttributes(object, a) && a.hasPoint && a.point.IsValid();
  const bool haveU = BasePointInterop::GetFrameFromUserData(object, u) && u.hasPoint && u.point.IsValid();
  const ON_BoundingBox box = object->BoundingBox();
  const ON_wString attrs = haveA ? FormatPointForLog(a.point) : ON_wString(L"(missing)");
  const ON_wString geom = haveU ? FormatPointForLog(u.point) : ON_wString(L"(missing)");
  const ON_wString expect = expected ? FormatPointForLog(*expected) : ON_wString(L"(n/a)");
  // The stand-in's objects carry no dynamic (gumball preview) transform.
  ScopedCommandPrintRelease release;
  RhinoApp().Print(L"[TMN][Axis] %ls t=%.3f obj=%ls expected=%ls attrs=%ls geom=%ls bbox=%ls dyn=%d dynT=%ls\n",
                   label ? label : L"(?)", time, FormatGuidForLog(objectId).Array(), expect.Array(), attrs.Array(),
                   geom.Array(), FormatPointForLog(box.IsValid() ? box.Center() : ON_3dPoint::UnsetPoint).Array(), 0,
                   L"(n/a)");
}
