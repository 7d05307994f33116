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
#include "on_brep.h"
#include "on_mesh.h"
#include "on_nurbscurve.h"
#include "on_nurbssurface.h"
#include "on_subd.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_object.h"
#include "xyz/BasePointInterop.h"

namespace {

ON_Xform Translation(const ON_3dVector& v) { return ON_Xform::TranslationTransformation(v); }

bool Throttle(std::map<ON_UUID, double, ON_UuidByteLess>& last, const ON_UUID& id, double interval) {
  const double now = PlaybackClockSeconds();
  if (!std::isfinite(now)) return false;
  const auto it = last.find(id);
  if (it != last.end() && std::isfinite(it->second) && std::fmax(0.0, interval) > now - it->second) return true;
  last[id] = now;
  return false;
}

// The first point of each kind of geometry that a snapshot can be anchored on.
bool FirstPoint(const ON_Geometry* g, int kind, ON_3dPoint& p) {
  if (!g) return false;
  switch (kind) {
    case 0:
      if (const ON_Mesh* m = ON_Mesh::Cast(g); m && m->VertexCount() > 0)
        p = m->m_V[0];
      else
        return false;
      break;
    case 1:
      if (const ON_Brep* b = ON_Brep::Cast(g); b && b->FaceCount() > 0) {
        const ON_NurbsSurface& s = b->m_F[0];
        p = s.PointAt(s.Domain(0).Min(), s.Domain(1).Min());
      } else {
        return false;
      }
      break;
    case 2:
      if (const ON_Curve* c = ON_Curve::Cast(g))
        p = c->PointAtStart();
      else
        return false;
      break;
    case 3:
      if (const ON_Surface* s = ON_Surface::Cast(g))
        p = s->PointAt(s->Domain(0).Min(), s->Domain(1).Min());
      else
        return false;
      break;
    default:
      if (const ON_SubD* d = ON_SubD::Cast(g); d && d->VertexCount() > 0) {
        if (!d->GetVertexPoint(d->VertexIds().front(), p)) return false;
      } else {
        return false;
      }
  }
  return p.IsValid();
}
}  // namespace

namespace {

// Rest to current: the turn of the frame (when it has one) about the pivot,
// then the shift that puts the snapshot's first point on the object's. Not
// anchored: false, with the shift taken from the frame's point when known.
bool SnapshotPoseFromFrame(const CRhinoObject& object, const AnimationTrack& track, const ON_Plane& restPlane,
                           const ON_3dPoint& pivot, const XYZFrame* f, ON_Xform& out) {
  const bool haveFrame = f && f->hasPoint && f->point.IsValid();
  ON_Plane cur = restPlane;
  if (haveFrame && f->hasFrame && f->frame.IsValid()) {
    cur = f->frame;
    cur.origin = pivot;
    cur.UpdateEquation();
  }
  ON_Quaternion q;
  if (!q.SetRotation(restPlane, cur) || !q.Unitize()) q = ON_Quaternion::Identity;
  ON_Xform R;
  if (!q.GetRotation(R)) R = ON_Xform::IdentityTransformation;
  const ON_Xform M0 = Translation(pivot - ON_3dPoint::Origin) * R * Translation(ON_3dPoint::Origin - pivot);
  const ON_Geometry* snapshots[5] = {track.HasMeshSnapshot() ? track.GetMeshSnapshot() : nullptr,
                                     track.HasBrepSnapshot() ? track.GetBrepSnapshot() : nullptr,
                                     track.HasCurveSnapshot() ? track.GetCurveSnapshot() : nullptr,
                                     track.HasSurfaceSnapshot() ? track.GetSurfaceSnapshot() : nullptr,
                                     track.HasSubDSnapshot() ? track.GetSubDSnapshot() : nullptr};
  ON_3dVector r;
  bool anchored = false;
  for (int kind = 0; kind < 5 && !anchored; ++kind) {
    ON_3dPoint stored, current;
    if (FirstPoint(snapshots[kind], kind, stored) && FirstPoint(object.Geometry(), kind, current)) {
      r = current - (pivot + R * (stored - pivot));
      anchored = true;
    }
  }
  if (!anchored) r = haveFrame ? f->point - pivot : ON_3dVector(0, 0, 0);
  out = Translation(r) * M0;
  if (!out.IsValid()) out = ON_Xform::IdentityTransformation;
  return anchored;
}

}  // namespace

bool ComputeSnapshotPivotTransform(const CRhinoObject& object, const AnimationTrack& track, const ON_Plane& restPlane,
                                   const ON_3dPoint& pivot, int sourceSelector, ON_Xform& out) {
  out = ON_Xform::IdentityTransformation;
  if (!pivot.IsValid()) return false;
  XYZFrame f;
  const bool haveFrame =
      ReadObjectXYZFramePreferring(&object, sourceSelector, f) != kFrameNone && f.hasPoint && f.point.IsValid();
  return SnapshotPoseFromFrame(object, track, restPlane, pivot, haveFrame ? &f : nullptr, out) || haveFrame;
}

bool ComputeSnapshotPoseForFrame(const CRhinoObject& object, const AnimationTrack& track, const ON_Plane& restPlane,
                                 const ON_3dPoint& pivot, const XYZFrame& frame, ON_Xform& out) {
  out = ON_Xform::IdentityTransformation;
  return pivot.IsValid() && SnapshotPoseFromFrame(object, track, restPlane, pivot, &frame, out);
}

namespace {
bool FrameCarriedByObject(const CRhinoObject& object, const AnimationTrack& track, const XYZFrame& frame,
                          double tolerance) {
  const ON_3dPoint pivot = track.GetEffectivePivot();
  ON_Xform carried;
  return frame.hasPoint && frame.point.IsValid() &&
         ComputeSnapshotPoseForFrame(object, track, track.GetEffectiveFrame(), pivot, frame, carried) &&
         (carried * pivot).DistanceTo(frame.point) <= tolerance;
}
}  // namespace

bool FrameCarriedWithObject(const AnimationManager& manager, const ON_UUID& objectId, const CRhinoObject& object,
                            const AnimationTrack& track, const XYZFrame& frame, double tolerance) {
  ON_Xform stands;
  if (!manager.Pass().Standing().StandsFromRest(objectId, stands))
    return FrameCarriedByObject(object, track, frame, tolerance);
  const ON_3dPoint pivot = track.GetEffectivePivot();
  const ON_3dPoint carried = stands * pivot;
  return frame.hasPoint && frame.point.IsValid() && carried.IsValid() && carried.DistanceTo(frame.point) <= tolerance;
}

bool ComputeFramePoseTransform(const XYZFrame& frame, const ON_Plane& restPlane, const ON_3dPoint& pivot,
                               const AnimationTrack& track, ON_Xform& out) {
  out = ON_Xform::IdentityTransformation;
  if (!pivot.IsValid() || !frame.hasPoint || !frame.point.IsValid()) return false;
  const ON_3dPoint target = frame.point;
  ON_Quaternion q = ON_Quaternion::Identity;
  if (frame.hasFrame && frame.frame.IsValid()) {
    ON_Plane plane = frame.frame;
    plane.origin = target;
    plane.UpdateEquation();
    q = QuaternionFromFrame(plane) * QuaternionFromFrame(restPlane).Conjugate();
    if (!q.Unitize()) q = ON_Quaternion::Identity;
  }
  ON_3dVector s(1, 1, 1);
  if (frame.hasExtents && frame.extents.IsValid() && track.HasScale()) {
    const ON_3dVector stored = track.GetScale();
    s = ON_3dVector(SafeExtentRatio(frame.extents.x, stored.x), SafeExtentRatio(frame.extents.y, stored.y),
                    SafeExtentRatio(frame.extents.z, stored.z));
  }
  ON_Xform R;
  if (!q.GetRotation(R)) R = ON_Xform::IdentityTransformation;
  const ON_Xform M = Translation(target - ON_3dPoint::Origin) * R * ON_Xform::DiagonalTransformation(s.x, s.y, s.z) *
                     Translation(ON_3dPoint::Origin - pivot);
  if (!M.IsValid()) return false;
  out = M;
  return true;
}

namespace {

const ON_Geometry* SnapshotOfObjectType(const AnimationTrack& track, const CRhinoObject& object) {
  const ON_Geometry* g = object.Geometry();
  const ON_Geometry* snapshot = nullptr;
  // The track's flags first: they are cheaper than the casts.
  if (track.HasCurveSnapshot() && ON_Curve::Cast(g))
    snapshot = track.GetCurveSnapshot();
  else if (track.HasMeshSnapshot() && ON_Mesh::Cast(g))
    snapshot = track.GetMeshSnapshot();
  else if (track.HasSurfaceSnapshot() && ON_Surface::Cast(g))
    snapshot = track.GetSurfaceSnapshot();
  else if (track.HasBrepSnapshot() && ON_Brep::Cast(g))
    snapshot = track.GetBrepSnapshot();
  else if (track.HasSubDSnapshot() && ON_SubD::Cast(g))
    snapshot = track.GetSubDSnapshot();
  return snapshot;
}

}  // namespace

ON_3dPoint ComputeSnapshotCenter(const AnimationTrack& track, const CRhinoObject& object) {
  const ON_Geometry* snapshot = SnapshotOfObjectType(track, object);
  if (!snapshot) return ON_3dPoint::UnsetPoint;
  const ON_BoundingBox box = snapshot->BoundingBox();
  return box.IsValid() ? box.Center() : ON_3dPoint::UnsetPoint;
}

ON_3dPoint ComputePosedSnapshotCenter(const AnimationTrack& track, const CRhinoObject& object, const ON_Xform& pose) {
  const ON_Geometry* snapshot = SnapshotOfObjectType(track, object);
  ON_BoundingBox box;
  if (!snapshot || !pose.IsValid() || !snapshot->GetTightBoundingBox(box, false, &pose) || !box.IsValid())
    return ON_3dPoint::UnsetPoint;
  return box.Center();
}

bool ThrottleGroupDriveLog(const ON_UUID& objectId, double interval) {
  static std::map<ON_UUID, double, ON_UuidByteLess> last;
  return Throttle(last, objectId, interval);
}

bool ThrottleResetLog(const ON_UUID& objectId, double interval) {
  static std::map<ON_UUID, double, ON_UuidByteLess> last;
  return Throttle(last, objectId, interval);
}

ON_wString FormatPointForLog(const ON_3dPoint& p) {
  if (!p.IsValid()) return L"(unset)";
  return ON_wString::FormatToString(L"(%.6f, %.6f, %.6f)", p.x, p.y, p.z);
}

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
  if (!DecomposeXform(x, t, r, s))
    return ON_wString::FormatToString(L"T=%ls (no-decompose)",
                                      FormatPointForLog(ON_3dPoint(x[0][3], x[1][3], x[2][3])).Array());
  if (!r.Unitize()) r = ON_Quaternion::Identity;
  return ON_wString::FormatToString(L"T=%ls R=%ls S=(%.6f, %.6f, %.6f)", FormatPointForLog(t).Array(),
                                    FormatQuaternionForLog(r).Array(), s.x, s.y, s.z);
}

ON_wString FormatGuidForLog(const ON_UUID& id) { return ON_UuidToString(id); }

const wchar_t* XYZSourceName(int source) {
  switch (source) {
    case 1: return L"cache";
    case 2: return L"attrs";
    case 3: return L"geom";
    default: return L"none";
  }
}

void PrintXZ1DebugLine(const ON_wString& text) {
  if (text.IsEmpty()) return;
  if (IsDebugLogFileEnabled())
    DebugLogPrintf(L"%ls", text.Array());
  else
    VORLANE_DIAG_PRINT(Diag::DebugPrint, L"%ls", text.Array());
}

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

bool SnapshotStateDiffers(const XZ1SnapshotState& a, const XZ1SnapshotState& b, double tolerance) {
  if (a.useAttributes != b.useAttributes || a.hasFrame != b.hasFrame) return true;
  const bool va = a.point.IsValid(), vb = b.point.IsValid();
  if (va != vb) return true;
  return va && a.point.DistanceTo(b.point) > tolerance;
}

void RouteGroupDriveLine(bool toLog, bool toCommandLine, const ON_wString& text) {
  if (text.IsEmpty()) return;
  if (toLog && IsDebugLogFileEnabled()) DebugLogPrintf(L"%ls", text.Array());
  if (toCommandLine) {
    ScopedCommandPrintRelease release;
    RhinoApp().Print(L"%ls", text.Array());
  }
}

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

void GroupDriveLogHeader::Print() {
  if (!(m_dbg || m_verbose) || m_printed) return;
  m_printed = true;
  ON_3dPoint framePoint = ON_3dPoint::UnsetPoint, attrPoint = ON_3dPoint::UnsetPoint,
             geomPoint = ON_3dPoint::UnsetPoint;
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
