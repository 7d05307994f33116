#include "evaluation/ControllerStages.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/DebugSwitches.h"
#include "animation/PlaybackScopes.h"
#include "animation/TrackKindTable.h"
#include "common/TransformMath.h"
#include "evaluation/EvaluationPass.h"
#include "evaluation/FrameHelpers.h"
#include "evaluation/GroupDriveUtilities.h"
#include "evaluation/PoseHelpers.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_instance.h"
#include "rh_object.h"
#include "xyz/BasePointInterop.h"
#include "xyz/XYZFrameStore.h"

namespace {

bool Live(const CRhinoObject* o) { return o && !o->IsDeleted(); }
bool StageHasPoint(const XYZFrame& f) { return f.hasPoint && f.point.IsValid(); }
bool StageHasPlane(const XYZFrame& f) { return f.hasFrame && f.frame.IsValid(); }

ON_3dPoint Centre(const CRhinoObject& o) {
  const ON_BoundingBox box = o.BoundingBox();
  return box.IsValid() ? box.Center() : ON_3dPoint::UnsetPoint;
}

double Dist(const ON_3dPoint& a, const ON_3dPoint& b) {
  return (a.IsValid() && b.IsValid()) ? a.DistanceTo(b) : std::numeric_limits<double>::quiet_NaN();
}

void PlaneToPoint(XYZFrame& f) {
  if (StageHasPlane(f) && StageHasPoint(f)) {
    f.frame.origin = f.point;
    f.frame.UpdateEquation();
  }
}

// The track's own frame at its pivot.
XYZFrame TrackFrame(const AnimationTrack& track, const ON_3dPoint& p) {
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
  s.last = cur;
}

}  // namespace

// A motion bake's track: its Position keys carry the object as offsets from
// the rest place its pivot marks, and the base point the bake made witnesses
// where the object stands. A document saved with the body moved off its rest
// opens with the body there, so the first pass must know it is not at rest.
// The kind's row says which tracks are such bakes (gravity tracks by kind;
// the chain and push bakes write their Position keys into the object's
// Keyframe track, and nothing else does).
namespace {
bool PlacedByBakedOffsets(const AnimationTrack& track) {
  const TrackKindRow* row = FindTrackKind(track.GetKind());
  const TrackBakedOffsets baked = row ? row->bakedOffsets : TrackBakedOffsets::Never;
  if (baked != TrackBakedOffsets::WithPositionKeys) return baked == TrackBakedOffsets::Always;
  const std::vector<AnimationKeyframe>& keys = track.Keyframes();
  return std::any_of(keys.begin(), keys.end(),
                     [](const AnimationKeyframe& k) { return k.GetKeyType() == KeyframeType::Position; });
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
  const CRhinoObject* current = doc.LookupObject(objectId);
  if (!Live(current)) current = object;
  if (!track.HasExplicitPivot()) U = ON_3dPoint::UnsetPoint;

  XYZFrame attrs, geom;
  const bool attrsOk = current && BasePointInterop::GetFrameFromAttributes(current, attrs) && StageHasPoint(attrs);
  const bool geomOk = current && BasePointInterop::GetFrameFromUserData(current, geom) && StageHasPoint(geom);
  auto& lastAttrs = manager.Pass().LastAttributeFrames();
  auto& lastGeom = manager.Pass().LastUserDataFrames();
  bool attrsChanged = false, geomChanged = false, cached = false;
  if (const auto it = lastAttrs.find(objectId); attrsOk && it != lastAttrs.end() && StageHasPoint(it->second)) {
    attrsChanged = XYZFramesDiverge(it->second, attrs, frameTol, 1e-6);
    cached = true;
  }
  if (const auto it = lastGeom.find(objectId); geomOk && it != lastGeom.end() && StageHasPoint(it->second)) {
    geomChanged = XYZFramesDiverge(it->second, geom, frameTol, 1e-6);
    cached = true;
  }
  bool useAttributes = attrsOk;
  bool diverged = false;
  if (attrsOk && geomOk) {
    diverged = XYZFramesDiverge(attrs, geom, frameTol, 1e-6);
    if (IsInstanceOrExtrusion(current))
      useAttributes = true;
    else if (diverged && cached && attrsChanged != geomChanged)
      useAttributes = attrsChanged;  // the copy that changed since the last pass is the current one
    else
      useAttributes = true;
  } else if (geomOk) {
    useAttributes = false;
  }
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
  if (out.haveFrame && !synced && (lastApplied < 0 || t <= clipStart + 1e-6)) {
    const ON_Plane plane = track.GetEffectiveFrame();
    const bool planeInvalid = !plane.IsValid();
    bool axesDiffer = false;
    if (out.frameValid && StageHasPlane(out.d) && !planeInvalid) {
      const ON_3dVector diffs[3] = {plane.xaxis - out.d.frame.xaxis, plane.yaxis - out.d.frame.yaxis,
                                    plane.zaxis - out.d.frame.zaxis};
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
  p = track.GetEffectivePivot();
  if (track.HasExplicitPivot()) U = p;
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

namespace {

void QuatGroupLine(bool groupDebug, const ON_wString& text) {
  if (IsDebugLogFileEnabled()) DebugLogPrintf(L"%ls", text.Array());
  if (groupDebug) {
    ScopedCommandPrintRelease release;
    RhinoApp().Print(L"%ls", text.Array());
  }
}

ON_Quaternion FrameRotation(const XYZFrame& cur, const AnimationTrack& track) {
  if (!StageHasPlane(cur)) return ON_Quaternion::Identity;
  ON_Quaternion q = QuaternionFromFrame(cur.frame) * QuaternionFromFrame(track.GetEffectiveFrame()).Conjugate();
  return q.Unitize() ? q : ON_Quaternion::Identity;
}

ON_3dVector FrameScale(const XYZFrame& cur, const AnimationTrack& track) {
  if (!cur.hasExtents || !cur.extents.IsValid() || !track.HasScale()) return ON_3dVector(1, 1, 1);
  const ON_3dVector s = track.GetScale();
  return ON_3dVector(SafeExtentRatio(cur.extents.x, s.x), SafeExtentRatio(cur.extents.y, s.y),
                     SafeExtentRatio(cur.extents.z, s.z));
}

ON_Xform PoseAt(const ON_3dPoint& at, const ON_Quaternion& q, const ON_3dVector& s, const ON_3dPoint& U) {
  ON_Xform R;
  if (!q.GetRotation(R)) R = ON_Xform::IdentityTransformation;
  return ON_Xform::TranslationTransformation(at - ON_3dPoint::Origin) * R *
         ON_Xform::DiagonalTransformation(s.x, s.y, s.z) * ON_Xform::TranslationTransformation(ON_3dPoint::Origin - U);
}

bool IsPureTranslation(const ON_Quaternion& q, const ON_3dVector& s) {
  const bool rotIdentity = std::fabs(std::fabs(q.a) - 1.0) <= 1e-6 && std::fabs(q.b) <= 1e-6 &&
                           std::fabs(q.c) <= 1e-6 && std::fabs(q.d) <= 1e-6;
  return rotIdentity && std::fabs(s.x - 1) <= 1e-6 && std::fabs(s.y - 1) <= 1e-6 && std::fabs(s.z - 1) <= 1e-6;
}

}  // namespace

PreviousTransformInference InferPreviousTransform(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId,
                                                  const AnimationTrack& track, const CRhinoObject& object, double t,
                                                  bool forceAbsolute, const ON_3dPoint& U, ON_Xform& prev,
                                                  bool& hasPrev) {
  PreviousTransformInference r;
  const int kind = track.GetKind();
  const bool isInstance = static_cast<unsigned int>(object.ObjectType()) == 4096u;
  r.groupDebug = DiagOn(Diag::ResetDebug) && track.UsesQuaternionKeys() && track.DrivesTopGroup();
  r.kblk = DiagOn(Diag::KBlock) && kind == TrackType::QuaternionKey && isInstance;
  if (forceAbsolute) return r;

  // Path follows and rotation clips start from their rest pose.
  bool prevChecked = true;  // prev, when hasPrev, is known valid
  if (kind == TrackType::GD1Clip && !hasPrev) {
    ON_Xform x;
    if (ComputeFrameAlignTransform(&object, track.GetEffectiveFrame(), U, x)) {
      prev = x;
      hasPrev = true;
      prevChecked = false;
      r.inferred = true;
    }
  }
  if (kind == TrackType::XZ1Clip && !isInstance) {
    ON_Xform x;
    if (ComputeSnapshotPivotTransform(object, track, track.GetEffectiveFrame(), U, 1, x)) {
      prev = x;
      hasPrev = true;
      prevChecked = false;
      r.inferred = true;
    }
  }

  const double poseTol = std::fmax(0.001, doc.AbsoluteTolerance());
  if (track.UsesQuaternionKeys()) {
    const bool prevValid = hasPrev && (prevChecked || prev.IsValid());
    const double lastApplied = manager.GetLastAppliedTime();
    bool logAll = r.kblk && (t <= 0.001 || !hasPrev || (prev.IsValid() && prev.IsIdentity(kIdentityXformTolerance)) ||
                             (lastApplied >= 0 && lastApplied > t + poseTol));
    if (logAll) {
      const auto it = manager.Pass().AppliedPoses().find(objectId);
      KBlockLog(
          true,
          L"[KBLK] pre obj=%ls time=%.6f last=%.6f role=%d drivesTopGroup=%d forceAbs=%d hasPrev=%d prevId=%d prevTs=%.6f prev=%ls\n",
          FormatGuidForLog(objectId).Array(), t, lastApplied, kind, track.DrivesTopGroup() ? 1 : 0, 0, hasPrev ? 1 : 0,
          (prev.IsValid() && prev.IsIdentity(kIdentityXformTolerance)) ? 1 : 0,
          it != manager.Pass().AppliedPoses().end() ? it->second.time : -1.0, FormatXformForLog(prev).Array());
    }
    XYZFrame cur, attrs, geom;
    const bool attrsRead = BasePointInterop::GetFrameFromAttributes(&object, attrs);
    // The user-data copy is read when it can matter: the strings leave part
    // of the frame open, or the geometry carries the data itself (a read
    // without it copies the whole geometry to look).
    const bool attrsWhole = attrsRead && StageHasPlane(attrs) && attrs.hasExtents && attrs.extents.IsValid();
    const bool geomRead = (!attrsWhole || CXYZBasePointUserData::Get(object.Geometry()) != nullptr) &&
                          BasePointInterop::GetFrameFromUserData(&object, geom);
    const bool attrsOk = attrsRead && StageHasPoint(attrs);
    const bool geomOk = geomRead && StageHasPoint(geom);
    bool hasCur = false;
    if (BasePointInterop::IsBatchCacheActive()) {
      hasCur = BasePointInterop::GetFrame(&object, cur) && StageHasPoint(cur);
    } else if (attrsRead) {
      // What GetFrame reads, from the two copies already in hand.
      cur = attrs;
      if (geomRead) CompleteXYZFrame(cur, geom);
      hasCur = StageHasPoint(cur);
    } else if (geomRead) {
      cur = geom;
      hasCur = StageHasPoint(cur);
    }
    r.frameRead = true;
    r.frameFound = hasCur;
    if (hasCur) r.frame = cur;
    bool deforming = track.HasChannelKeys() || track.HasCurveAnimation() || track.UsesControlPointAnimation();
    if (!deforming && track.HasDeformation()) {
      const TrackSample* s = manager.GetTrackSample(manager.EvaluationContext(&doc), track, t);
      deforming = s && s->deformation.hasDeformation;
    }
    // The box centre is measured only where a rule needs it: boxes of large meshes cost.
    bool centreRead = false;
    ON_3dPoint centreValue = ON_3dPoint::UnsetPoint;
    const auto centreOf = [&]() {
      if (!centreRead) {
        centreValue = Centre(object);
        centreRead = true;
      }
      return centreValue;
    };
    // Where the cached pose puts the pivot; wanted only to settle two diverging copies and in the logs.
    const bool prevUsable = prevValid && U.IsValid();
    const auto expectedPivot = [&]() { return prevUsable ? prev * U : ON_3dPoint::UnsetPoint; };
    if (attrsOk || geomOk) {
      if (!hasCur) {
        cur = attrsOk ? attrs : geom;
        CompleteXYZFrame(cur, attrsOk ? geom : attrs);
        hasCur = true;
      }
      const double divergence = (attrsOk && geomOk) ? attrs.point.DistanceTo(geom.point) : 0.0;
      if (attrsOk && geomOk && std::isfinite(divergence) && divergence > poseTol) {
        bool chooseGeom = false, decided = false;
        const ON_3dPoint centre = centreOf();
        const double cA = Dist(attrs.point, centre), cG = Dist(geom.point, centre);
        if (std::isfinite(cA) && std::isfinite(cG)) {
          if (cA > cG + poseTol)
            chooseGeom = decided = true;
          else if (cG > cA + poseTol)
            decided = true;
        }
        const ON_3dPoint expected = expectedPivot();
        const double eA = Dist(attrs.point, expected), eG = Dist(geom.point, expected);
        if (!decided && std::isfinite(eA) && std::isfinite(eG)) chooseGeom = eA > eG + poseTol;
        cur = chooseGeom ? geom : attrs;
        CompleteXYZFrame(cur, chooseGeom ? attrs : geom);
        hasCur = true;
        if (r.groupDebug || IsDebugLogFileEnabled() || DiagOn(Diag::KStream))
          QuatGroupLine(
              DiagOn(Diag::DebugPrint) || DiagOn(Diag::KStream),
              ON_wString::FormatToString(
                  L"[QuatGroup] XYZ source: obj=%ls time=%.3f choose=%ls divergence=%.6f attr=%ls geom=%ls center=%ls "
                  L"expected=%ls dAttr=%.6f dGeom=%.6f\n",
                  FormatGuidForLog(objectId).Array(), t, chooseGeom ? L"geom" : L"attrs", divergence,
                  FormatPointForLog(attrs.point).Array(), FormatPointForLog(geom.point).Array(),
                  FormatPointForLog(centre).Array(), FormatPointForLog(expected).Array(), std::isfinite(eA) ? eA : -1.0,
                  std::isfinite(eG) ? eG : -1.0));
      }
    }
    const bool anySnapshot = track.HasCurveSnapshot() || track.HasMeshSnapshot() || track.HasSurfaceSnapshot() ||
                             track.HasBrepSnapshot() || track.HasSubDSnapshot();
    const bool centreWanted = anySnapshot || !hasCur || isInstance;
    // The snapshot's centre first: without one, the box centre is compared
    // with nothing but an instance's pivot, and is not measured.
    const ON_3dPoint snapshotCentre =
        (!deforming && centreWanted) ? ComputeSnapshotCenter(track, object) : ON_3dPoint::UnsetPoint;
    const ON_3dPoint centre =
        (centreWanted && (isInstance || snapshotCentre.IsValid())) ? centreOf() : ON_3dPoint::UnsetPoint;
    const ON_3dPoint snapCentre = centre.IsValid() ? snapshotCentre : ON_3dPoint::UnsetPoint;
    const ON_Quaternion rot = hasCur ? FrameRotation(cur, track) : ON_Quaternion::Identity;
    const ON_3dVector scale = hasCur ? FrameScale(cur, track) : ON_3dVector(1, 1, 1);
    const ON_3dPoint predicted =
        (IsPureTranslation(rot, scale) && !deforming && U.IsValid() && centre.IsValid() && snapCentre.IsValid())
            ? U + (centre - snapCentre)
            : ON_3dPoint::UnsetPoint;
    const ON_3dPoint snapPivot = hasCur ? cur.point : ON_3dPoint::UnsetPoint;
    ON_3dPoint chosenPivot = snapPivot;
    if (predicted.IsValid()) {
      if (snapPivot.IsValid() && snapPivot.DistanceTo(predicted) > poseTol) {
        chosenPivot = predicted;
        if (r.groupDebug)
          QuatGroupLine(
              true,
              ON_wString::FormatToString(
                  L"[QuatGroup] pivot override: obj=%ls time=%.3f snapshotPivot=%ls predictedPivot=%ls dist=%.6f\n",
                  FormatGuidForLog(objectId).Array(), t, FormatPointForLog(snapPivot).Array(),
                  FormatPointForLog(predicted).Array(), snapPivot.DistanceTo(predicted)));
      } else if (!snapPivot.IsValid()) {
        chosenPivot = predicted;
      }
    } else if (!deforming && U.IsValid() && centre.IsValid() && snapCentre.IsValid() && snapPivot.IsValid() &&
               (!prevUsable || expectedPivot().DistanceTo(snapPivot) > poseTol)) {
      // A turned or scaled object whose base point left the cached pose: the
      // base point may have been moved apart from the object (the XYZ tools
      // move it alone). The track's snapshot posed by the frame's turn and
      // scale must have the object's box centre, which fixes where the
      // object carries the pivot. Measured only on such a disagreement: the
      // posed box costs a pass over the snapshot.
      const ON_3dPoint posedCentre =
          ComputePosedSnapshotCenter(track, object, PoseAt(ON_3dPoint::Origin, rot, scale, U));
      const ON_3dPoint fromShape =
          posedCentre.IsValid() ? ON_3dPoint::Origin + (centre - posedCentre) : ON_3dPoint::UnsetPoint;
      if (fromShape.IsValid() && fromShape.DistanceTo(snapPivot) > poseTol) {
        chosenPivot = fromShape;
        if (r.groupDebug)
          QuatGroupLine(true,
                        ON_wString::FormatToString(
                            L"[QuatGroup] pivot from posed snapshot: obj=%ls time=%.3f basePoint=%ls shapePivot=%ls\n",
                            FormatGuidForLog(objectId).Array(), t, FormatPointForLog(snapPivot).Array(),
                            FormatPointForLog(fromShape).Array()));
      }
    }
    // An object with neither a base point nor a snapshot has no witness of
    // its pose: its box centre neither follows the rotation of an
    // unsymmetric shape nor sits on the track's pivot. Its cached pose stands,
    // and without one it is at rest (the reset put it there).
    const bool centreOnly = !chosenPivot.IsValid();

    ON_Xform instDelta = ON_Xform::IdentityTransformation;
    bool instKnown = false;
    if (isInstance) {
      const auto it = manager.Pass().OriginalInstanceXforms().find(objectId);
      ON_Xform currentInstance;
      if (it != manager.Pass().OriginalInstanceXforms().end() && it->second.IsValid() &&
          ReadInstanceXform(object, currentInstance)) {
        ON_Xform inverse = it->second;
        if (inverse.Invert()) {
          instDelta = currentInstance * inverse;
          instKnown = instDelta.IsValid();
        }
      }
    }
    if (r.kblk && logAll)
      KBlockLog(
          true,
          L"[KBLK] snap obj=%ls time=%.6f snapPivot=%ls predPivot=%ls curPivot=%ls hasFrame=%d rotDelta=%ls scale=(%.6f, %.6f, %.6f)\n",
          FormatGuidForLog(objectId).Array(), t, FormatPointForLog(snapPivot).Array(),
          FormatPointForLog(predicted).Array(), FormatPointForLog(chosenPivot).Array(),
          (hasCur && StageHasPlane(cur)) ? 1 : 0, FormatQuaternionForLog(rot).Array(), scale.x, scale.y, scale.z);

    bool mismatch = false;
    if (isInstance && instKnown && U.IsValid()) {
      if (prevValid) {
        mismatch = (prev * U).DistanceTo(instDelta * U) > poseTol;
        if (!mismatch) {
          ON_3dVector axis =
              track.GetEffectiveFrame().IsValid() ? track.GetEffectiveFrame().xaxis : ON_3dVector(1, 0, 0);
          if (axis.Length() <= kIdentityXformTolerance || !axis.Unitize()) axis = ON_3dVector(1, 0, 0);
          const double d = Dist(centre, U);
          const double L = std::isfinite(d) ? std::fmax(10.0, d) : 10.0;
          const ON_3dPoint probe = U + L * axis;
          mismatch = (prev * probe).DistanceTo(instDelta * probe) > poseTol;
        }
      } else {
        mismatch = !instDelta.IsIdentity(kIdentityXformTolerance);
      }
    }
    if (!mismatch && prevValid && !centreOnly) {
      if (chosenPivot.IsValid() && U.IsValid())
        mismatch = (prev * U).DistanceTo(chosenPivot) > poseTol;
      else if (!deforming && centre.IsValid() && snapCentre.IsValid())
        mismatch = (prev * snapCentre).DistanceTo(centre) > poseTol;
    }
    if (mismatch && r.kblk) logAll = true;

    if ((!hasPrev || mismatch) && (!centreOnly || isInstance) && (chosenPivot.IsValid() || isInstance) && U.IsValid()) {
      ON_Xform inf = ON_Xform::IdentityTransformation;
      bool ok = false;
      if (isInstance) {
        if (instKnown) {
          inf = instDelta;
          ok = inf.IsValid();
        } else {
          ok = ComputeTrackPivotTransform(object, track.GetEffectiveFrame(), U, track, inf) && inf.IsValid();
        }
      }
      if (!ok && chosenPivot.IsValid()) {
        inf = PoseAt(chosenPivot, rot, scale, U);
        ok = inf.IsValid();
      }
      if (ok) {
        if (r.kblk)
          KBlockLog(true, L"[KBLK] inferPrev obj=%ls time=%.6f poseMismatch=%d inferredOk=%d inferred=%ls\n",
                    FormatGuidForLog(objectId).Array(), t, mismatch ? 1 : 0, 1, FormatXformForLog(inf).Array());
        if (r.groupDebug)
          QuatGroupLine(true, ON_wString::FormatToString(
                                  L"[QuatGroup] inferred prev pose: obj=%ls time=%.3f poseMismatch=%d hasPrevCache=%d "
                                  L"expectedPrevPivot=%ls chosenPivot=%ls\n",
                                  FormatGuidForLog(objectId).Array(), t, mismatch ? 1 : 0, hasPrev ? 1 : 0,
                                  FormatPointForLog(expectedPivot()).Array(), FormatPointForLog(chosenPivot).Array()));
        prev = inf;
        hasPrev = true;
        r.inferred = mismatch;
      }
    }
  }

  if (PlacedByBakedOffsets(track)) {
    XYZFrame g;
    const bool framed = BasePointInterop::GetFrame(&object, g) && StageHasPoint(g);
    const ON_3dPoint cur = framed ? g.point : Centre(object);
    bool mismatch = false;
    if (cur.IsValid()) {
      if (hasPrev && prev.IsValid() && U.IsValid())
        mismatch = framed && (prev * U).DistanceTo(cur) > poseTol;
      else if (U.IsValid())
        mismatch = cur.DistanceTo(U) > poseTol;
    }
    // Without a base point the box centre is no witness (as above).
    if ((mismatch || !hasPrev) && framed && U.IsValid()) {
      const ON_Xform m = PoseAt(cur, FrameRotation(g, track), FrameScale(g, track), U);
      if (m.IsValid()) {
        prev = m;
        hasPrev = true;
        r.inferred = mismatch;
      }
    }
  }
  return r;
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
  for (const size_t i : {size_t{0}, n / 2, n - 1, n / 3, 2 * n / 3}) {
    if (i >= n) continue;
    if (std::fabs(v[i].x - o.x) > 0.001 || std::fabs(v[i].y - o.y) > 0.001 || std::fabs(v[i].z - o.z) > 0.001)
      return false;
  }
  offset = o;
  return true;
}
