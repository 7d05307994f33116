#include "evaluation/TrackApplication.h"

#include <cmath>

#include "animation/AnimationTrack.h"
#include "animation/DebugSwitches.h"
#include "animation/PlaybackScopes.h"
#include "common/ProxyLink.h"
#include "common/TransformMath.h"
#include "evaluation/ControllerRoad.h"
#include "evaluation/FrameHelpers.h"
#include "evaluation/GD1Chains.h"
#include "evaluation/GroupDriveMembers.h"
#include "evaluation/GroupDriveUtilities.h"
#include "evaluation/RestSteps.h"
#include "evaluation/ShapeReplay.h"
#include "evaluation/StoredGeometryRestore.h"
#include "evaluation/StandingInference.h"
#include "evaluation/TrackApplyTable.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_object.h"
#include "xyz/BasePointInterop.h"

namespace {
bool IsLiveApplied(const CRhinoObject* o) { return o && !o->IsDeleted(); }
bool AppliedHasPoint(const XYZFrame& f) { return f.hasPoint && f.point.IsValid(); }
bool HasPlane(const XYZFrame& f) { return f.hasFrame && f.frame.IsValid(); }
}  // namespace

void LogSkippedDrivenObject(AnimationManager& manager, const ON_UUID& objectId, const AnimationManager::KindMap& tracks,
                            const AppliedPose& pose, double t) {
  if (!DiagOn(Diag::KStream)) return;
  bool enabled = false, enabledNonEmpty = false;
  int role = TrackType::Keyframe;
  bool roleFound = false;
  for (const auto& [kind, track] : tracks) {
    if (!track || track->IsHistoryDriven() || !track->IsEnabled()) continue;
    enabled = true;
    if (!track->UsesRotationClipsOnly()) {
      enabledNonEmpty = true;
      if (!roleFound) {
        role = kind;
        roleFound = true;
      }
    }
  }
  const ON_wString line = ON_wString::FormatToString(
      L"[KSTREAM] skip ApplyTrackToObject object=%ls enabled=%d enabledNonEmpty=%d ownRole=%ls drivenBy=%ls ts=%.6f pass=%llu now=%.6f curPass=%llu\n",
      FormatGuidForLog(objectId).Array(), enabled ? 1 : 0, enabledNonEmpty ? 1 : 0, TrackKindLogName(role),
      FormatGuidForLog(pose.driverId).Array(), pose.time, static_cast<unsigned long long>(pose.passId), t,
      static_cast<unsigned long long>(manager.Pass().PassCounter()));
  RouteGroupDriveLine(true, true, line);
}

bool HandOffPathDeformationToProxy(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId,
                                   AnimationTrack& track, const CRhinoObject* object, double t) {
  if (track.GetKind() != TrackType::GD2Clip || !object || object->ObjectType() == ON::mesh_object) return false;
  const ON_UUID proxyId = manager.GetProxyForSource(objectId);
  const CRhinoObject* proxy = ON_UuidIsNil(proxyId) ? nullptr : doc.LookupObject(proxyId);
  if (!IsLiveApplied(proxy) || proxy->ObjectType() != ON::mesh_object) return false;
  // The path bends the proxy while it stands in for its source, and so
  // while the user keeps it hidden then too: its shape is the bend at the
  // time, whatever pass came last (an Undo's reset before its pose, a seek).
  // A proxy hidden at rest keeps its rest mesh, which the reset gave back.
  // A proxy a track of its own moves is bent by its own step, before that
  // track places it: bent here, the bend would land before or after its
  // move as the pass's walk happens to order the two objects.
  if (manager.IsProxyCacheActive() && manager.ShouldUseProxyFor(doc, objectId) &&
      !ProxyPlacesItself(manager, doc, proxyId))
    BendProxyAlongPath(manager, doc, proxyId, track, proxy, t);
  return true;
}

namespace {
// The object's own step takes it to the controller road: its primary track
// (history tracks passed over) is enabled and of a kind the road drives
// with no hand-off of its own.
bool PlacedByOwnController(const AnimationManager& manager, const ON_UUID& objectId) {
  const AnimationTrack* track = PlayedTrackOf(manager, objectId);
  if (!track) return false;
  const TrackApplyHooks& hooks = ApplyHooksOf(track->GetKind());
  return !hooks.handOff && hooks.drive == DriveController;
}
}  // namespace

ON_UUID SourceStoodInFor(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& proxyId, const CRhinoObject* proxy) {
  if (!IsLiveApplied(proxy) || proxy->ObjectType() != ON::mesh_object || !manager.IsProxyCacheActive())
    return ON_nil_uuid;
  if (!HasGD2ProxyMark(proxy->Attributes())) return ON_nil_uuid;
  const ON_UUID sourceId = ReadProxyLink(proxy->Attributes(), proxyId);
  if (ON_UuidIsNil(sourceId) || !ON_UuidBytesEqual(manager.GetProxyForSource(sourceId), proxyId)) return ON_nil_uuid;
  if (!IsLiveApplied(doc.LookupObject(sourceId))) return ON_nil_uuid;
  return manager.ShouldUseProxyFor(doc, sourceId) ? sourceId : ON_nil_uuid;
}

bool ProxyPlacesItself(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& proxyId) {
  return PlacedByOwnController(manager, proxyId) &&
         !ON_UuidIsNil(SourceStoodInFor(manager, doc, proxyId, doc.LookupObject(proxyId)));
}

bool LeftToItsProxy(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& sourceId, const AnimationTrack& track) {
  if (track.DrivesTopGroup() || !ProxyPlacesItself(manager, doc, manager.GetProxyForSource(sourceId))) return false;
  manager.Pass().Standing().DropPose(sourceId);
  return true;
}

bool PutProxyOnItsSourcesShape(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& sourceId,
                               const ON_UUID& proxyId, double t) {
  AnimationTrack* played = PlayedTrackOf(manager, sourceId);
  if (!played) return false;
  if (played->GetKind() != TrackType::GD2Clip) return PutProxyOnItsShape(manager, doc, sourceId, proxyId, *played, t);
  const CRhinoObject* proxy = doc.LookupObject(proxyId);
  return IsLiveApplied(proxy) && BendProxyAlongPath(manager, doc, proxyId, *played, proxy, t);
}

bool BendProxyAlongPath(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& proxyId, AnimationTrack& path,
                        const CRhinoObject* proxy, double t) {
  const CRhinoObject* bent = ApplyTrackDeformation(manager, doc, proxyId, path, proxy, t, nullptr);
  // The proxy has no pass step of its own that would take the mark off again.
  manager.Pass().DeformationHandled().erase(proxyId);
  return bent != nullptr;
}

const CRhinoObject* SyncRotationClipFrame(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId,
                                          AnimationTrack& track, const CRhinoObject* object, double t, bool& replaced,
                                          bool& ran) {
  ran = false;
  if (track.GetKind() != TrackType::XZ1Clip) return object;
  if (!track.HasSubDSnapshot() && !track.HasBrepSnapshot() && !track.HasSurfaceSnapshot() &&
      !track.HasCurveSnapshot() && !track.HasMeshSnapshot())
    return object;
  const double clipStart = FirstRotationClipStart(manager, track);
  const double tol = 1e-6;
  const double lastApplied = manager.GetLastAppliedTime();
  const bool atStart = t <= clipStart + tol;
  const bool cameBack = lastApplied > clipStart + tol;
  const bool startSync = atStart && (lastApplied < 0 || cameBack);
  const bool explicitPivot = track.HasExplicitPivot();
  const auto synced = manager.Pass().SyncedFrames().find(objectId);
  const bool haveSynced = synced != manager.Pass().SyncedFrames().end();
  // Elsewhere in the clip only a base point moved apart from the object
  // since the last pass is looked at: it is the new pivot whichever time is
  // sought first, as it is when the start is sought first.
  if (!startSync && !explicitPivot) return object;
  const bool fromSynced = (cameBack || !startSync) && haveSynced;
  const double distTol = FrameDistanceTolerance(doc);
  XYZFrame T;
  if (explicitPivot) {
    T.hasPoint = true;
    T.point = track.GetEffectivePivot();
    const ON_Plane plane = track.GetEffectiveFrame();
    if (plane.IsValid()) {
      T.hasFrame = true;
      T.frame = plane;
      T.frame.origin = T.point;
      T.frame.UpdateEquation();
    }
  }
  XYZFrame C;
  bool haveC = false;
  if (IsLiveApplied(object)) {
    XYZFrame A, U;
    const bool aOk = BasePointInterop::GetFrameFromAttributes(object, A) && AppliedHasPoint(A);
    const bool uOk = BasePointInterop::GetFrameFromUserData(object, U) && AppliedHasPoint(U);
    if (aOk || uOk) {
      bool useA = aOk;
      if (aOk && uOk) {
        if (!XYZFramesDiverge(A, U, distTol, 1e-6) || IsInstanceOrExtrusion(object)) {
          useA = true;
        } else {
          useA = false;
          bool decided = false;
          if (fromSynced) {
            const bool dA = XYZFramesDiverge(A, synced->second, distTol, 1e-6),
                       dU = XYZFramesDiverge(U, synced->second, distTol, 1e-6);
            if (dA != dU) {
              useA = dA;
              decided = true;
            }
          }
          if (!decided && explicitPivot) {
            const bool dA = XYZFramesDiverge(A, T, distTol, 1e-6), dU = XYZFramesDiverge(U, T, distTol, 1e-6);
            if (dA != dU) useA = dA;
          }
        }
      }
      C = useA ? A : U;
      if (useA && uOk) CompleteXYZFrame(C, U);
      if (!useA && aOk) CompleteXYZFrame(C, A);
      if (HasPlane(C)) {
        C.frame.origin = C.point;
        C.frame.UpdateEquation();
      }
      haveC = AppliedHasPoint(C);
    }
  }
  bool adopt = haveC && !explicitPivot;
  if (haveC && explicitPivot) {
    if (startSync && !cameBack)
      adopt = XYZFramesDiverge(C, T, distTol, 1e-6);
    else if (haveSynced)
      adopt = XYZFramesDiverge(C, synced->second, distTol, 1e-6);
    else
      adopt = !startSync && XYZFramesDiverge(C, T, distTol, 1e-6);
  }
  // A base point standing where the object carries the track's pivot moved
  // with the object: a hand move, which the restore below drops as every seek
  // drops a hand move of an animated object. It names no new pivot; only a
  // base point moved apart from its object does. Whichever time was sought
  // before, the clip then turns the same body about the same pivot.
  if (adopt && IsLiveApplied(object) && FrameCarriedWithObject(manager, objectId, *object, track, C, distTol))
    adopt = false;
  if (!startSync && !adopt) return object;
  ran = true;
  if (adopt) track.SyncXZ1Frame(C);
  // A controller the passes kept no pose of (the poses were cleared: an Undo,
  // an Open) is put to rest here, not moved by the drive: its members, which
  // have no record either, are taken back by the same turn, or they would be
  // read as standing at rest wherever the group last put them.
  const bool carriesMembers = track.DrivesTopGroup() && IsLiveApplied(object) &&
                              manager.Pass().AppliedPoses().find(objectId) == manager.Pass().AppliedPoses().end();
  ON_Xform before = ON_Xform::IdentityTransformation;
  const bool beforeKnown =
      carriesMembers && haveC &&
      ComputeSnapshotPoseForFrame(*object, track, track.GetEffectiveFrame(), track.GetEffectivePivot(), C, before) &&
      before.IsValid() && !before.IsIdentity(kIdentityXformTolerance);
  bool restored = false;
  const CRhinoObject* result = RestoreStoredGeometry(manager, doc, objectId, track, object, &restored);
  if (restored) replaced = true;
  if (restored && beforeKnown) {
    ON_Xform back = before;
    if (back.Invert() && back.IsValid()) {
      AppliedPose rest;
      rest.driverId = objectId;
      rest.objectId = objectId;
      rest.pivot = track.GetEffectivePivot();
      rest.position = rest.pivot;
      rest.time = t;
      const CRhinoObject* now = doc.LookupObject(objectId);
      PropagateGroupMembers({manager, doc, objectId, track, IsLiveApplied(now) ? now : result, t, rest.pivot,
                             ON_Xform::IdentityTransformation, back, rest, true});
    }
  }
  if (track.HasExplicitPivot()) {
    XYZFrame W = haveC ? C : XYZFrame();
    W.hasPoint = true;
    W.point = track.GetEffectivePivot();
    const ON_Plane plane = track.GetEffectiveFrame();
    W.hasFrame = plane.IsValid();
    if (W.hasFrame) {
      W.frame = plane;
      W.frame.origin = W.point;
      W.frame.UpdateEquation();
    }
    BasePointInterop::WriteFrame(doc, objectId, W);
    manager.Pass().SyncedFrames()[objectId] = W;
  }
  const CRhinoObject* now = doc.LookupObject(objectId);
  return IsLiveApplied(now) ? now : result;
}

const CRhinoObject* RunShapeStage(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId,
                                  AnimationTrack& track, const CRhinoObject* object, double t, bool& replaced) {
  const CRhinoObject* before = object;
  if (!ApplyShapeStage(manager, doc, objectId, track, object, t)) return nullptr;
  if (object != before) replaced = true;
  return object;
}

void PlaceOrbitChain(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId, AnimationTrack& track,
                     double t, bool absolute) {
  (void)objectId;
  PlaceGD1ChainObjects(manager, doc, track, t, absolute);
}
