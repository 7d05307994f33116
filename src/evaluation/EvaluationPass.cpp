#include "evaluation/EvaluationPass.h"
#include "evaluation/HistoryUpdate.h"
#include "evaluation/PositionGroupDrive.h"

#include "evaluation/UndoRecordingPause.h"

#include <cmath>
#include <vector>

#include "animation/AnimationTrack.h"
#include "animation/DebugSwitches.h"
#include "animation/PlaybackScopes.h"
#include "animation/WatcherServices.h"
#include "xyz/BasePointInterop.h"
#include "xyz/EnsureBasePoint.h"
#include "evaluation/DeferredCopies.h"
#include "evaluation/FrameHelpers.h"
#include "evaluation/GD1Chains.h"
#include "evaluation/GroupDriveUtilities.h"
#include "evaluation/PoseHelpers.h"
#include "common/TransformMath.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_object.h"

namespace {

// Raises the apply-pass depth for the lifetime of one pass.
class ApplyPassScope {
 public:
  explicit ApplyPassScope(AnimationManager& manager) : m_manager(manager) { m_manager.BeginApplyPass(); }
  ~ApplyPassScope() { m_manager.EndApplyPass(); }
  ApplyPassScope(const ApplyPassScope&) = delete;
  ApplyPassScope& operator=(const ApplyPassScope&) = delete;

 private:
  AnimationManager& m_manager;
};

bool IsLive(const CRhinoObject* o) { return o && !o->IsDeleted(); }

bool ActiveTrack(const AnimationTrack* t) { return t && !t->IsHistoryDriven() && t->IsEnabled() && !t->UsesRotationClipsOnly(); }

void StreamLine(const ON_wString& line) {
  if (IsDebugLogFileEnabled()) DebugLogPrintf(L"%ls", line.Array());
  ScopedCommandPrintRelease release;
  RhinoApp().Print(L"%ls", line.Array());
}

// The first transform of a pose: inverting it puts the object back.
bool RevertPose(CRhinoDoc& doc, const ON_UUID& id, const AppliedPose& pose) {
  if (!pose.transform.IsValid() || pose.transform.IsIdentity(1e-6)) return true;
  ON_Xform inverse = pose.transform;
  if (!inverse.Invert()) return false;
  const ON_UUID target = (!ON_UuidIsNil(pose.objectId) && IsLive(doc.LookupObject(pose.objectId))) ? pose.objectId : id;
  return TransformDocumentObject(doc, target, inverse);
}

// Forgetting the pose of an object that is still in the document first puts
// it back at rest, so that no object is left where the pass put it.
void DropPose(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& id) {
  auto& poses = manager.AppliedPoses();
  const auto it = poses.find(id);
  if (it == poses.end()) return;
  const AppliedPose pose = it->second;
  poses.erase(it);
  if (IsLive(doc.LookupObject(id)) && ON_UuidCompare(pose.driverId, id) == 0) RevertPose(doc, id, pose);
}

AnimationTrack* SelectNonHistoryTrack(const AnimationManager& manager, const AnimationManager::KindMap& tracks) {
  AnimationTrack* best[3] = {nullptr, nullptr, nullptr};
  int priority[3] = {0, 0, 0};
  for (const auto& [kind, track] : tracks) {
    if (!track || track->IsHistoryDriven()) continue;
    const int p = manager.TemplatePriority(kind);
    const int tier = (track->IsEnabled() && !track->UsesRotationClipsOnly()) ? 0 : (track->IsEnabled() ? 1 : 2);
    for (int i = tier; i < 3; ++i)
      if (!best[i] || p > priority[i]) {
        best[i] = track.get();
        priority[i] = p;
      }
  }
  return best[0] ? best[0] : (best[1] ? best[1] : best[2]);
}
}  // namespace

EvaluationEngine& SharedEvaluationEngine() {
  static EvaluationEngine engine;
  return engine;
}

// ---- the pass ----

void EvaluationEngine::ApplyTransforms(AnimationManager& manager) {
  ++m_calls;
  if (manager.IsApplyingTransforms()) {
    ++m_refused;
    return;
  }
  {
    ApplyPassScope passScope(manager);
    InternalTransformScope internal(&manager);
    const unsigned long long pass = manager.NextPass();
    CRhinoDoc* doc = RhinoApp().ActiveDoc();
    if (!doc) {
      ScopedCommandPrintRelease release;
      RhinoApp().Print(L"\U0001F525APPLY #%d ABORTED - no doc\U0001F525\n", static_cast<int>(m_calls));
      return;
    }
    UndoRecordingPause undoPause(*doc);
    const bool stream = IsKStreamDebugEnabled();
    const bool debugPrint = IsManagerDebugPrintEnabled() || stream;
    {
      ScopedCommandPrintCapture capture(manager.IsPlaying() && !debugPrint);
      const double t = manager.GetCurrentTime();
      if (stream)
        StreamLine(ON_wString::FormatToString(
            L"[KGDBG] ApplyTransforms begin pass=%llu time=%.6f playing=%d scrubbing=%d suppressRedraw=%d tracks=%zu objects=%zu applied=%zu\n", pass,
            t, manager.IsPlaying() ? 1 : 0, manager.IsSeeking() ? 1 : 0, manager.IsRedrawSuppressed() ? 1 : 0, manager.TrackCount(),
            manager.ObjectCount(), manager.AppliedPoses().size()));
      ApplyDeferredCopyTransforms(manager, *doc);
      if (manager.IsVerbose())
        RhinoApp().Print(L"=== APPLYING TRANSFORMS AT TIME %.2f FOR %d TRACKS ===\n", t, static_cast<int>(manager.TrackCount()));
      manager.UpdateProxyVisibility(*doc);
      manager.UpdateHistoryProxyFrames(*doc);

      // The ids first: a watcher reached from a move may add or remove tracks.
      std::vector<ON_UUID> ids;
      ids.reserve(manager.ObjectCount());
      for (const auto& entry : manager.Tracks()) ids.push_back(entry.first);
      for (const ON_UUID& id : ids) {
        if (m_resetPending) break;
        ApplyTrackToObject(manager, *doc, id);
      }
      // Exploded-view and move tracks take their own road, after every other track.
      if (!m_resetPending) DrivePositionTracks(manager, *doc, t);
      if (!m_resetPending) watcher_services::ApplyConstraints(*doc, t);
      manager.UpdateProxyVisibility(*doc);
      // At most one construction-history update per pass, after every move of the pass.
      if (!m_resetPending) RunPendingHistoryUpdate(manager, *doc);
      manager.SetLastAppliedTime(t);
      if (!m_resetPending && manager.TakePassRedrawDecision()) doc->Redraw();
      if (manager.IsVerbose()) RhinoApp().Print(L"=== TRANSFORMS APPLIED (with reset) ===\n");
      if (stream)
        StreamLine(ON_wString::FormatToString(L"[KGDBG] ApplyTransforms end   pass=%llu time=%.6f deferredHistory=%d silent=%d applied=%zu\n", pass,
                                              t, manager.IsHistoryUpdatePending() ? 1 : 0,
                                              manager.IsHistoryUpdateQuiet() ? 1 : 0, manager.AppliedPoses().size()));
    }
    // Capture switched on by the transport keeps what the pass printed only
    // until here: an hour of playback must not pile up text.
    if (manager.IsPrintCaptureActive() && !debugPrint) {
      std::vector<ON_wString> discarded;
      RhinoApp().CommandWindowCapturedStrings(discarded, true);
    }
  }
  if (m_resetPending) {
    // A Stop or reset asked for from inside the pass runs once the pass is over.
    m_resetPending = false;
    ResetObjectsToRest(manager, m_resetPendingRedraw);
  }
}

// ---- one object ----

void EvaluationEngine::ApplyTrackToObject(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId) {
  const auto found = manager.Tracks().find(objectId);
  if (found == manager.Tracks().end()) return;
  const AnimationManager::KindMap& tracks = found->second;
  const double t = manager.GetCurrentTime();
  const bool verbose = manager.IsVerbose();
  auto& poses = manager.AppliedPoses();

  // Placed in this pass by another object's group drive.
  const auto pose = poses.find(objectId);
  if (pose != poses.end() && !ON_UuidIsNil(pose->second.driverId) && ON_UuidCompare(pose->second.driverId, objectId) != 0) {
    const double f = manager.GetFrameRate() > 0 ? manager.GetFrameRate() : 30.0;
    const AppliedPose& p = pose->second;
    if ((p.passId != 0 && p.passId == manager.PassCounter()) ||
        (p.passId == 0 && p.time >= 0 && std::fabs(p.time - t) <= std::fmax(1e-6, 0.5 / f)))
      return;
  }

  AnimationTrack* track = manager.SelectPrimaryTrack(tracks);
  if (!track) {
    DropPose(manager, doc, objectId);
    return;
  }
  if (track->IsHistoryDriven()) {
    track = SelectNonHistoryTrack(manager, tracks);
    if (!track) {
      if (verbose) RhinoApp().Print(L"[HistoryTrack] Skipping history-driven track during playback.\n");
      DropPose(manager, doc, objectId);
      return;
    }
    if (verbose)
      RhinoApp().Print(L"[HistoryTrack] Ignoring history-driven track during playback; using %ls track instead.\n", TrackKindLogName(track->GetKind()));
  }

  if (!track->IsEnabled()) {
    const bool animated = poses.count(objectId) || manager.AppliedFrameIndices().count(objectId) || manager.RestRestored().count(objectId) ||
                          manager.DeformationHandled().count(objectId);
    if (animated) {
      const auto it = poses.find(objectId);
      if (it != poses.end()) {
        const AppliedPose last = it->second;
        poses.erase(objectId);
        RevertPose(doc, objectId, last);
      }
      manager.DeformationHandled().erase(objectId);
      manager.AppliedFrameIndices().erase(objectId);
      manager.RestRestored().erase(objectId);
      RestoreTrackRestGeometry(manager, doc, objectId);
    }
    return;
  }

  const CRhinoObject* object = doc.LookupObject(objectId);
  if (!IsLive(object)) {
    // The pose stays: an object deleted during playback and brought back by
    // an undo is still where the pass put it, and the next pass or the
    // reset must know that.
    if (verbose) RhinoApp().Print(L"\U0001F525ApplyTrackToObject: NO OBJECT\U0001F525\n");
    return;
  }
  // Shapes (curve snapshots, deformations, control-point deltas) come with
  // the shape tools; a transform track on a curve object is not played as a
  // quaternion controller.
  if (manager.DeformationHandled().erase(objectId)) {
    poses.erase(objectId);
    return;
  }
  if (track->GetKind() == TrackType::QuaternionKey && object->ObjectType() == ON::curve_object) {
    poses.erase(objectId);
    return;
  }
  if (track->GetKind() == TrackType::BZ1Position || track->GetKind() == TrackType::YD1Position) return;

  AnimationTrack* companion = nullptr;
  if (track->GetKind() == TrackType::QuaternionKey) {
    const auto xz1 = tracks.find(TrackType::XZ1Clip);
    if (xz1 != tracks.end() && xz1->second.get() != track && ActiveTrack(xz1->second.get())) companion = xz1->second.get();
  }
  AnimationTrack* saved = manager.CompanionRotationTrack();
  manager.SetCompanionRotationTrack(companion);
  const ON_UUID trackId = track->GetTrackId();
  const bool ok = GroupDrive(manager, doc, objectId, track, object, t, false);
  manager.SetCompanionRotationTrack(saved);
  if (!ok) DropPose(manager, doc, objectId);
  // A watcher reached from the moves may have removed the track.
  AnimationTrack* still = ok ? manager.GetTrackById(trackId) : nullptr;
  if (still && still->GetKind() == TrackType::GD1Clip) PlaceGD1ChainObjects(manager, doc, *still, t, false);
}

// ---- group drive ----

namespace {

// Where the controller is now relative to the track's rest pose, read from
// its base point, when the cached pose is missing or does not explain it.
void InferPreviousTransform(CRhinoDoc& doc, const AnimationTrack& track, const CRhinoObject& object, const ON_3dPoint& U, ON_Xform& prev,
                            bool& hasPrev, XYZFrame& frame, bool& frameKnown) {
  frameKnown = BasePointInterop::GetFrame(&object, frame) && frame.hasPoint && frame.point.IsValid();
  if (!track.UsesQuaternionKeys() || !frameKnown || !U.IsValid()) return;
  const double poseTol = std::fmax(0.001, doc.AbsoluteTolerance());
  const bool mismatch = hasPrev && prev.IsValid() && ((prev * U) - frame.point).Length() > poseTol;
  if (hasPrev && !mismatch) return;
  ON_Xform inferred;
  if (!ComputeFramePoseTransform(frame, track.GetEffectiveFrame(), U, track, inferred)) return;
  prev = inferred;
  hasPrev = true;
}

void WriteControllerBasePoint(CRhinoDoc& doc, const ON_UUID& objectId, const AnimationTrack& track, const AppliedPose& pose, XYZFrame b) {
  if (!pose.position.IsValid()) return;
  b.hasPoint = true;
  b.point = pose.position;
  ON_Xform R;
  ON_Quaternion q = pose.rotation;
  if (!q.Unitize() || !q.GetRotation(R)) R = ON_Xform::IdentityTransformation;
  const ON_Plane pl = track.GetEffectiveFrame();
  ON_3dVector x = R * pl.xaxis;
  if (!x.Unitize()) x = ON_3dVector(1, 0, 0);
  ON_3dVector y = R * pl.yaxis;
  y = y - (y * x) * x;
  if (!y.Unitize()) y = ON_3dVector(0, 1, 0);
  ON_3dVector z = ON_CrossProduct(x, y);
  if (!z.Unitize()) z = ON_3dVector(0, 0, 1);
  if (z * (R * pl.zaxis) < 0) {
    y = -y;
    z = -z;
  }
  b.hasFrame = true;
  b.frame.origin = b.point;
  b.frame.xaxis = x;
  b.frame.yaxis = y;
  b.frame.zaxis = z;
  b.frame.UpdateEquation();
  if (track.HasScale()) {
    const ON_3dVector s = track.GetScale();
    b.hasExtents = true;
    b.extents = ON_3dVector(std::fabs(s.x * pose.scale.x), std::fabs(s.y * pose.scale.y), std::fabs(s.z * pose.scale.z));
  }
  BasePointInterop::WriteFrame(doc, objectId, b);
}

// Members of the controller's top group without tracks of their own follow
// the controller's move; each keeps the controller's full transform as its pose.
void DriveGroupMembers(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& controllerId, const AppliedPose& controllerPose) {
  const CRhinoObject* controller = doc.LookupObject(controllerId);
  const int group = controller ? controller->Attributes().TopGroup() : -1;
  if (group < 0 || group >= doc.m_group_table.GroupCount() || doc.m_group_table[group].IsDeleted()) return;
  std::vector<const CRhinoObject*> members;
  doc.m_group_table.GroupMembers(group, members);
  std::vector<ON_UUID> ids;
  for (const CRhinoObject* m : members)
    if (IsLive(m) && !IsProxyObject(doc, *m) && m->Attributes().TopGroup() == group && !ON_UuidIsNil(m->Id()) &&
        ON_UuidCompare(m->Id(), controllerId) != 0 && !HasActiveOwnTrack(manager, m->Id()))
      ids.push_back(m->Id());
  for (const ON_UUID& id : ids) {
    AppliedPose& pose = manager.AppliedPoses()[id];
    const bool recorded = pose.time >= 0 && pose.transform.IsValid();
    // A member whose record belongs to another driver is moved by that one only.
    if (recorded && !ON_UuidIsNil(pose.driverId) && ON_UuidCompare(pose.driverId, controllerId) != 0) continue;
    // From rest the member takes the controller's whole transform, afterwards the change of it.
    ON_Xform step = controllerPose.transform;
    if (recorded) {
      ON_Xform inverse = pose.transform;
      if (!inverse.Invert()) continue;
      step = controllerPose.transform * inverse;
    }
    if (step.IsValid() && !step.IsIdentity(kIdentityXformTolerance) && !TransformDocumentObject(doc, id, step)) continue;
    pose.transform = controllerPose.transform;
    pose.driverId = controllerId;
    pose.objectId = id;
    pose.rotation = controllerPose.rotation;
    pose.scale = ON_3dVector(1, 1, 1);
    pose.time = controllerPose.time;
    pose.passId = manager.PassCounter();
  }
}

}  // namespace

bool EvaluationEngine::GroupDrive(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId, AnimationTrack* track,
                                  const CRhinoObject* object, double t, bool forceAbsolute) {
  if (!track || !object) return false;
  const int kind = track->GetKind();
  if (kind == TrackType::BZ1Position || kind == TrackType::YD1Position)
    return GroupDrivePositionTrack(manager, doc, objectId, *track, *object, t, forceAbsolute);
  const ON_UUID trackId = track->GetTrackId();
  auto& poses = manager.AppliedPoses();

  ON_Xform prev = ON_Xform::IdentityTransformation;
  bool hasPrev = false;
  if (const auto it = poses.find(objectId); it != poses.end() && it->second.transform.IsValid()) {
    prev = it->second.transform;
    hasPrev = true;
  }
  double clipStart = manager.GetStartTime();
  if (kind == TrackType::XZ1Clip && !track->RotationClips().empty()) {
    clipStart = track->RotationClips().front().start;
    for (const RotationClip& c : track->RotationClips()) clipStart = std::fmin(clipStart, c.start);
  }
  if (!std::isfinite(clipStart)) clipStart = manager.GetStartTime();
  if (clipStart < 0) clipStart = 0;
  const double evalTime = (kind == TrackType::XZ1Clip && t <= clipStart + 1e-6) ? clipStart : t;
  const ON_3dPoint U = track->GetEffectivePivot();

  XYZFrame frame;
  bool frameKnown = false;
  if (!forceAbsolute) InferPreviousTransform(doc, *track, *object, U, prev, hasPrev, frame, frameKnown);

  ON_Xform W = ON_Xform::IdentityTransformation;
  ON_3dVector trans(0, 0, 0), scaleOut(1, 1, 1);
  ON_Quaternion rotOut = ON_Quaternion::Identity;
  if (kind == TrackType::GD1Clip) {
    ON_Quaternion previousRotation = ON_Quaternion::Identity;
    bool havePrevRotation = false;
    if (const auto it = poses.find(objectId); it != poses.end()) {
      previousRotation = it->second.rotation;
      havePrevRotation = previousRotation.IsValid() && previousRotation.Unitize();
    }
    track->EvaluatePathTransform(t, 0.0, W, U, &trans, &rotOut, havePrevRotation ? &previousRotation : nullptr);
  } else {
    const bool evaluated = track->GetTransformAtTime(evalTime, W, U, &trans, &rotOut, &scaleOut);
    // Keys that give no finite pose (a non-finite pivot, key or frame) move
    // nothing; the user is told, once a second per object.
    if ((evaluated && !W.IsValid()) || (!evaluated && track->UsesQuaternionKeys() && !track->QuaternionKeys().empty())) {
      if (!ThrottleGroupDriveLog(objectId, 1.0)) {
        ScopedCommandPrintRelease release;
        RhinoApp().Print(L"   [Error] Failed to evaluate animation at time %.3f\n", t);
      }
      W = ON_Xform::IdentityTransformation;
    }
  }
  if (!W.IsValid()) W = ON_Xform::IdentityTransformation;

  bool composed = false;
  if (AnimationTrack* c = manager.CompanionRotationTrack(); c && c != track && c->GetKind() == TrackType::XZ1Clip && ActiveTrack(c)) {
    ON_3dPoint cp = c->GetEffectivePivot();
    if (!cp.IsValid()) cp = U;
    double cs = manager.GetStartTime();
    if (c->HasRotationClips())
      for (const RotationClip& rc : c->RotationClips()) cs = std::fmin(cs, rc.start);
    ON_Xform C;
    if (!c->GetTransformAtTime(t <= cs + 1e-6 ? cs : t, C, cp) || !C.IsValid()) C = ON_Xform::IdentityTransformation;
    if (!C.IsIdentity(kIdentityXformTolerance)) {
      const ON_Xform product = W * C;
      if (product.IsValid()) {
        W = product;
        composed = true;
      }
    }
  }

  AppliedPose P;
  P.transform = W;
  P.driverId = objectId;
  P.pivot = U;
  P.time = t;
  QuaternionKeyframe sample;
  bool sampleOk = false;
  if (track->UsesQuaternionKeys()) {
    sampleOk = manager.GetCachedQuaternionSample(*track, t, sample) || track->GetQuaternionSampleAtTime(t, sample);
    if (sampleOk) {
      P.position = sample.position;
      P.rotation = sample.rotation;
      if (!P.rotation.Unitize()) P.rotation = ON_Quaternion::Identity;
      P.scale = sample.scale;
    } else {
      P.position = U + trans;
      P.rotation = rotOut;
      if (!P.rotation.Unitize()) P.rotation = ON_Quaternion::Identity;
      P.scale = scaleOut;
    }
    if (W.IsValid()) P.position = W * U;
    if (composed) {
      ON_3dPoint tr;
      ON_Quaternion q;
      ON_3dVector s;
      if (DecomposeXform(W, tr, q, s)) {
        P.rotation = q.Unitize() ? q : ON_Quaternion::Identity;
        P.scale = s;
      }
    }
  } else {
    const ON_Plane F = track->GetOrthonormalFrame();
    P.position = U + FrameVectorToWorld(F, trans);
    P.rotation = RotateQuaternionIntoFrame(F, rotOut);
    P.scale = scaleOut;
  }

  ON_Xform D = W;
  if (hasPrev) {
    ON_Xform inverse = prev;
    if (inverse.Invert()) D = W * inverse;
  }
  const bool useDelta = kind == TrackType::XZ1Clip || !forceAbsolute;
  const ON_Xform A = useDelta ? D : W;
  if (!A.IsValid() || A.IsIdentity(kIdentityXformTolerance)) {
    if (const auto it = poses.find(objectId); it != poses.end() && !ON_UuidIsNil(it->second.objectId))
      P.objectId = it->second.objectId;
    else
      P.objectId = EffectiveProxyTarget(manager, doc, objectId);
    P.passId = manager.PassCounter();
    poses[objectId] = P;
    if (track->DrivesTopGroup()) DriveGroupMembers(manager, doc, objectId, P);
    return true;
  }

  const bool drivesGroup = track->DrivesTopGroup();
  // While its proxy stands in (the source hidden), the proxy takes the move.
  const ON_UUID moved = EffectiveProxyTarget(manager, doc, objectId);
  if (doc.TransformObject(CRhinoObjRef(moved), A, true, false, false)) {
    P.objectId = moved;
    P.passId = manager.PassCounter();
    manager.AppliedPoses()[objectId] = P;
    // A watcher reached from the move may have removed the track.
    const AnimationTrack* still = manager.GetTrackById(trackId);
    if (drivesGroup) DriveGroupMembers(manager, doc, objectId, P);
    if (still && frameKnown && ON_UuidCompare(moved, objectId) == 0) WriteControllerBasePoint(doc, objectId, *still, P, frame);
    return true;
  }

  // The move was refused (a locked or hidden object, a result the document
  // does not hold): the base point still follows when the track drives only channels.
  if (!sampleOk || !sample.position.IsValid()) {
    // Seen even while playback captures printing, once a second per object
    // rather than at every tick.
    if (!ThrottleGroupDriveLog(objectId, 1.0)) {
      ScopedCommandPrintRelease release;
      RhinoApp().Print(L"   [Error] Failed to evaluate animation at time %.3f\n", t);
    }
    return false;
  }
  XYZFrame g;
  if (BasePointInterop::GetFrame(object, g) || BasePointInterop::GetOrCreateFrame(object, doc, g)) {
    g.point = sample.position;
    g.hasPoint = true;
    if (g.hasFrame && g.frame.IsValid()) {
      g.frame.origin = g.point;
      g.frame.UpdateEquation();
    }
    if (BasePointInterop::WriteFrame(doc, objectId, g)) return true;
  }
  if (manager.IsVerbose()) RhinoApp().Print(L"   All transform methods failed\n");
  return false;
}
