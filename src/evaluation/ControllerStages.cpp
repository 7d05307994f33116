/*
 * Settles where a rotation-clip controller's base point is before its track moves it, and supplies
 * two more inputs of the drive: a block's rest placement and the shift a deforming mesh shares.
 * The snapshot stage reads both stored copies of the frame, chooses one, completes it from the
 * other, writes it back when the two had diverged and, while the manager is idle, hands it to the
 * track. The manager's pass object keeps the frames last read and last synced for each object, so
 * a result depends on earlier calls as well as on the arguments.
 */
#include "evaluation/ControllerStages.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/DebugSwitches.h"
#include "animation/PlaybackScopes.h"
#include "common/TransformMath.h"
#include "evaluation/EvaluationPass.h"
#include "evaluation/FrameHelpers.h"
#include "evaluation/GroupDriveUtilities.h"
#include "evaluation/PoseHelpers.h"
#include "evaluation/StandingInference.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_instance.h"
#include "rh_object.h"
#include "xyz/BasePointInterop.h"
#include "xyz/XYZFrameStore.h"

namespace {

bool Live(const CRhinoObject* o) { return o && !o->IsDeleted(); }
// Both the flag and the value count: a point marked present but holding unset coordinates is
// treated as absent.
bool StageHasPoint(const XYZFrame& f) { return f.hasPoint && f.point.IsValid(); }
bool StageHasPlane(const XYZFrame& f) { return f.hasFrame && f.frame.IsValid(); }

// An invalid box gives the unset point, which the snapshot stage detects with IsValid before it
// falls back to the track pivot.
ON_3dPoint Centre(const CRhinoObject& o) {
  const ON_BoundingBox box = o.BoundingBox();
  return box.IsValid() ? box.Center() : ON_3dPoint::UnsetPoint;
}

// Moves the plane onto the base point, so that a frame comparison does not see an origin lagging
// behind the point. ON_Plane stores its equation beside the origin and axes, so it must be
// recomputed once the origin is set.
void PlaneToPoint(XYZFrame& f) {
  if (StageHasPlane(f) && StageHasPoint(f)) {
    f.frame.origin = f.point;
    f.frame.UpdateEquation();
  }
}

// The track's own frame at its pivot.
XYZFrame TrackFrame(const AnimationTrack& track, const ON_3dPoint& p) {
  // Built like a snapshot that went through PlaneToPoint, with the plane's origin on the point, so
  // that XYZFramesDiverge compares like with like. Callers check p first, since an unset p would
  // also become the plane's origin.
  XYZFrame f;
  f.hasPoint = p.IsValid();
  f.point = p;
  const ON_Plane plane = track.GetEffectiveFrame();
  if (plane.IsValid()) {
    f.hasFrame = true;
    f.frame = plane;
    f.frame.origin = p;
    f.frame.UpdateEquation();
  }
  return f;
}

// Log state of one object, kept between calls. After a printed line `stateA` is the snapshot that
// line showed and `stateB` the first later one that differs from it, so flipping between two
// frames is reported as one toggle.
struct XZ1SnapshotDebugState {
  bool seen = false;
  bool atBaseline = false;
  double clipStart = 0.0;
  XZ1SnapshotState last, stateA, stateB;
  size_t changes = 0;
  size_t suppressed = 0;
  double lastLogTime = std::numeric_limits<double>::lowest();
};

XZ1SnapshotDebugState& DebugStateOf(const ON_UUID& id) {
  // Static, so the state outlives the call and is shared by every manager. std::map keeps its
  // nodes in place, so the returned reference survives the insertion of other objects.
  static std::map<ON_UUID, XZ1SnapshotDebugState, ON_UuidByteLess> states;
  return states[id];
}

const wchar_t* SourceText(bool attributes) { return attributes ? L"attrs" : L"geom"; }

void LogSnapshotChange(XZ1SnapshotDebugState& s, const XZ1SnapshotState& cur, double t, double tol) {
  const bool changed = !s.last.valid || SnapshotStateDiffers(cur, s.last, tol);
  if (changed) {
    ++s.changes;
    if (!s.stateA.valid)
      s.stateA = cur;
    else if (SnapshotStateDiffers(cur, s.stateA, tol) && !s.stateB.valid)
      s.stateB = cur;
    // At most one line per 0.25 of animation time. After a line at t = 1.0, changes at 1.1 and 1.2
    // are only counted; a change at 1.25 prints with changes=3 and 2 suppressed. The initial
    // lowest() makes the first change due at once.
    const bool due = !std::isfinite(s.lastLogTime) || t - s.lastLogTime >= 0.25;
    if (due) {
      ON_wString text;
      if (s.stateB.valid)
        text = ON_wString::FormatToString(
            L"[XZ1DBG] snapshot toggle changes=%zu A=%ls(%ls,%d) B=%ls(%ls,%d)\n", s.changes,
            FormatPointForLog(s.stateA.point).Array(), SourceText(s.stateA.useAttributes), s.stateA.hasFrame ? 1 : 0,
            FormatPointForLog(s.stateB.point).Array(), SourceText(s.stateB.useAttributes), s.stateB.hasFrame ? 1 : 0);
      else
        text = ON_wString::FormatToString(L"[XZ1DBG] snapshot changed=%zu cur=%ls source=%ls hasFrame=%d\n", s.changes,
                                          FormatPointForLog(cur.point).Array(), SourceText(cur.useAttributes),
                                          cur.hasFrame ? 1 : 0);
      if (s.suppressed > 0)
        text += ON_wString::FormatToString(L"[XZ1DBG] (suppressed %zu snapshot change log(s))\n", s.suppressed);
      PrintXZ1DebugLine(text);
      s.lastLogTime = t;
      s.changes = 0;
      s.suppressed = 0;
      s.stateA = cur;
      s.stateB = XZ1SnapshotState();
    } else {
      ++s.suppressed;
    }
  }
  // Updated also when the line was held back, so that one change is not counted again by later
  // calls with the same snapshot.
  s.last = cur;
}

}  // namespace

// ---- rotation-clip snapshot ----

void RunXZ1SnapshotStage(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId, AnimationTrack& track,
                         const CRhinoObject* object, double t, double evalTime, double clipStart, bool atBaseline,
                         ON_3dPoint& U, XZ1Snapshot& out) {
  out = XZ1Snapshot();
  const bool debug = DiagOn(Diag::XZ1);
  if (debug) {
    XZ1SnapshotDebugState& s = DebugStateOf(objectId);
    if (!s.seen || s.atBaseline != atBaseline || std::fabs(s.clipStart - clipStart) > 1e-6) {
      PrintXZ1DebugLine(ON_wString::FormatToString(L"[XZ1DBG] time=%.3f eval=%.3f clipStart=%.3f atBaseline=%d\n", t,
                                                   evalTime, clipStart, atBaseline ? 1 : 0));
      s.seen = true;
      s.atBaseline = atBaseline;
      s.clipStart = clipStart;
    }
  }
  const double frameTol = FrameDistanceTolerance(doc);
  // The document is asked again because the caller's pointer may refer to an object that has since
  // been replaced; that pointer serves only when the lookup finds nothing live.
  const CRhinoObject* current = doc.LookupObject(objectId);
  if (!Live(current)) current = object;
  if (!track.HasExplicitPivot()) U = ON_3dPoint::UnsetPoint;

  XYZFrame attrs, geom;
  const bool attrsOk = current && BasePointInterop::GetFrameFromAttributes(current, attrs) && StageHasPoint(attrs);
  const bool geomOk = current && BasePointInterop::GetFrameFromUserData(current, geom) && StageHasPoint(geom);
  // The frames the last pass wrote or read, for what the record cannot tell.
  auto& lastAttrs = manager.Pass().LastAttributeFrames();
  auto& lastGeom = manager.Pass().LastUserDataFrames();
  // The attribute copy wins by default. The user-data copy is taken when it is the only readable
  // one, or when the two diverge and UserDataFrameIsCurrent decides for it; instances and
  // extrusions skip that question and keep the attributes.
  bool useAttributes = attrsOk;
  bool diverged = false;
  if (attrsOk && geomOk) {
    diverged = XYZFramesDiverge(attrs, geom, frameTol, 1e-6);
    if (diverged && !IsInstanceOrExtrusion(current)) {
      // These lookups must come before the two maps are overwritten below: the decision compares
      // today's copies with those of the previous call.
      const auto a = lastAttrs.find(objectId);
      const auto g = lastGeom.find(objectId);
      useAttributes = !UserDataFrameIsCurrent(manager.Pass().Standing(), objectId, attrs, geom,
                                              a != lastAttrs.end() ? &a->second : nullptr,
                                              g != lastGeom.end() ? &g->second : nullptr, frameTol);
    }
  } else if (geomOk) {
    useAttributes = false;
  }
  // Records the copies as read, before any write-back. An unreadable copy drops its entry, so that
  // a later call is not judged against a frame from before the gap.
  if (attrsOk)
    lastAttrs[objectId] = attrs;
  else
    lastAttrs.erase(objectId);
  if (geomOk)
    lastGeom[objectId] = geom;
  else
    lastGeom.erase(objectId);

  out.haveFrame = attrsOk || geomOk;
  if (out.haveFrame) {
    out.d = useAttributes ? attrs : geom;
    if (useAttributes && geomOk) CompleteXYZFrame(out.d, geom);
    if (!useAttributes && attrsOk) CompleteXYZFrame(out.d, attrs);
    out.snapshotKnown = true;
    // Without an explicit pivot U was unset above, so the chosen frame's point becomes the pivot
    // here; an explicit pivot is left alone.
    if (!U.IsValid()) U = out.d.point;
    if (StageHasPlane(out.d)) {
      PlaneToPoint(out.d);
      out.frameValid = true;
    }
    // The two storages agree again.
    if (attrsOk && geomOk && diverged) BasePointInterop::WriteFrame(doc, objectId, out.d);
    if (debug) {
      XZ1SnapshotState cur;
      cur.valid = true;
      cur.useAttributes = useAttributes;
      cur.hasFrame = out.d.hasFrame;
      cur.point = out.d.point;
      LogSnapshotChange(DebugStateOf(objectId), cur, t, frameTol);
    }
  } else if (!U.IsValid() && current) {
    U = Centre(*current);
  }

  // Frame sync: a frame the user changed is taken into the track, only while
  // neither playing nor seeking.
  const bool idle = !manager.IsPlaying() && !manager.IsSeeking();
  const double lastApplied = manager.GetLastAppliedTime();
  ON_3dPoint p = track.GetEffectivePivot();
  bool synced = false;
  auto& syncedFrames = manager.Pass().SyncedFrames();
  if (out.haveFrame && StageHasPoint(out.d)) {
    bool differs = false;
    // The frame last taken into the track is the reference when there is one; otherwise the
    // track's own frame stands in for it.
    if (const auto it = syncedFrames.find(objectId); it != syncedFrames.end())
      differs = XYZFramesDiverge(it->second, out.d, frameTol, 1e-6);
    else if (p.IsValid())
      differs = XYZFramesDiverge(TrackFrame(track, p), out.d, frameTol, 1e-6);
    if (idle && differs) {
      track.SyncXZ1Frame(out.d);
      p = track.GetEffectivePivot();
      syncedFrames[objectId] = out.d;
      synced = true;
    }
  }
  // Second chance to sync, for a frame that the first comparison did not take. It is open before
  // anything was applied (negative time) or up to the clip start: with clipStart 2.0 and 3.5
  // applied last, t = 2.0 passes and t = 2.5 does not, since by then the clip may have turned the
  // object.
  if (out.haveFrame && !synced && (lastApplied < 0 || t <= clipStart + 1e-6)) {
    const ON_Plane plane = track.GetEffectiveFrame();
    const bool planeInvalid = !plane.IsValid();
    bool axesDiffer = false;
    if (out.frameValid && StageHasPlane(out.d) && !planeInvalid) {
      const ON_3dVector diffs[3] = {plane.xaxis - out.d.frame.xaxis, plane.yaxis - out.d.frame.yaxis,
                                    plane.zaxis - out.d.frame.zaxis};
      // The limit is on the squared length, so an axis counts as different once its tip is off by
      // more than about 1e-5, roughly that angle in radians.
      for (const ON_3dVector& v : diffs)
        if (!v.IsValid() || v.LengthSquared() > 1.0000000000000002e-10) axesDiffer = true;
    }
    const bool far =
        StageHasPoint(out.d) && p.IsValid() && out.d.point.DistanceTo(p) > std::fmax(0.001, doc.AbsoluteTolerance());
    if (idle && (planeInvalid || axesDiffer || far)) track.SyncXZ1Frame(out.d);
  }
  if (!U.IsValid()) {
    const ON_3dPoint c = current ? Centre(*current) : ON_3dPoint::UnsetPoint;
    U = c.IsValid() ? c : p;
  }
  // The sync just above may have moved the pivot, so it is read again before U is taken from it.
  p = track.GetEffectivePivot();
  if (track.HasExplicitPivot()) U = p;
  // At the baseline the frame is compared once more, but not when stepping back: with 5.0 applied
  // last, t = 4.0 is skipped because the object still stands where the later time put it.
  if (atBaseline && p.IsValid() && (lastApplied < 0 || t >= lastApplied - 1e-6)) {
    if (out.haveFrame && XYZFramesDiverge(out.d, TrackFrame(track, p), frameTol, 1e-6) && idle) {
      track.SyncXZ1Frame(out.d);
      p = track.GetEffectivePivot();
    }
    if (track.HasExplicitPivot()) U = p;
  }
}

// ---- previous transform ----

bool ReadInstanceXform(const CRhinoObject& object, ON_Xform& xform) {
  // The identity is set first, so every failing return leaves a usable transform behind.
  xform = ON_Xform::IdentityTransformation;
  if (object.ObjectType() != ON::instance_reference) return false;
  const CRhinoInstanceObject* instance = CRhinoInstanceObject::Cast(&object);
  if (!instance) return false;
  const ON_Xform placed = instance->InstanceXform();
  if (!placed.IsValid()) return false;
  xform = placed;
  return true;
}

void RememberOriginalInstanceXform(AnimationManager& manager, const CRhinoObject& object, const AnimationTrack* track) {
  const ON_UUID id = object.Id();
  if (ON_UuidIsNil(id)) return;
  const auto it = manager.Pass().OriginalInstanceXforms().find(id);
  if (it != manager.Pass().OriginalInstanceXforms().end() && it->second.IsValid()) return;
  ON_Xform placed;
  if (!ReadInstanceXform(object, placed)) return;
  // World motion multiplies on the left: placed = pose x rest, hence rest = inverse(pose) x
  // placed. With keys that have moved the block by 10 along x and a present x of 15, the stored
  // rest is x = 5. If the pose cannot be computed or inverted, the present placement is stored.
  if (track && track->UsesQuaternionKeys() && !track->QuaternionKeys().empty()) {
    ON_Xform pose;
    if (ComputeTrackPivotTransform(object, track->GetEffectiveFrame(), track->GetEffectivePivot(), *track, pose) &&
        pose.IsValid() && pose.Invert()) {
      const ON_Xform rest = pose * placed;
      if (rest.IsValid()) placed = rest;
    }
  }
  manager.Pass().SetOriginalInstanceXform(id, placed);
}

// ---- uniform deformation offset ----

bool UniformDeformationOffset(AnimationManager& manager, const TrackContext& context, const AnimationTrack& track,
                              double t, ON_3dVector& offset) {
  offset = ON_3dVector(0, 0, 0);
  if (!track.UsesQuaternionKeys() || !track.HasDeformation() || !track.HasMeshSnapshot()) return false;
  const TrackSample* s = manager.GetTrackSample(context, track, t);
  if (!s || s->deformation.vertexOffsets.empty()) return false;
  const std::vector<ON_3dVector>& v = s->deformation.vertexOffsets;
  const ON_3dVector o = v.front();
  if (!o.IsValid() || o.Length() <= 0.001) return false;
  const size_t n = v.size();
  // Each probe is compared with the first vertex, so two probes may differ from each other by up
  // to 0.002. Ten vertices give indices 0, 5, 9, 3 and 6; a single vertex gives index 0 five
  // times.
  for (const size_t i : {size_t{0}, n / 2, n - 1, n / 3, 2 * n / 3}) {
    if (i >= n) continue;
    if (std::fabs(v[i].x - o.x) > 0.001 || std::fabs(v[i].y - o.y) > 0.001 || std::fabs(v[i].z - o.z) > 0.001)
      return false;
  }
  offset = o;
  return true;
}
