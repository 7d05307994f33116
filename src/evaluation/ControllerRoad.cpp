#include "evaluation/ControllerRoad.h"

#include <cmath>
#include <memory>

#include "animation/AnimationTrack.h"
#include "animation/DebugSwitches.h"
#include "animation/PlaybackScopes.h"
#include "animation/TrackKindTable.h"
#include "common/TransformMath.h"
#include "evaluation/ControllerStages.h"
#include "evaluation/EvaluationPass.h"
#include "evaluation/FrameHelpers.h"
#include "evaluation/GroupDriveMembers.h"
#include "evaluation/GroupDriveUtilities.h"
#include "evaluation/PoseHelpers.h"
#include "evaluation/ShapeReplay.h"
#include "evaluation/StandingInference.h"
#include "evaluation/TrackApplication.h"
#include "on_mesh.h"
#include "on_uuid_index.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_object.h"
#include "xyz/BasePointInterop.h"
#include "xyz/EnsureBasePoint.h"

namespace {

bool ActiveTrack(const AnimationTrack* t) {
  return t && !t->IsHistoryDriven() && t->IsEnabled() && !t->UsesRotationClipsOnly();
}
bool HasPoint(const XYZFrame& f) { return f.hasPoint && f.point.IsValid(); }
bool IsInstance(const CRhinoObject* o) { return o && static_cast<unsigned int>(o->ObjectType()) == 4096u; }

void ReportEvaluationFailure(const ON_UUID& objectId, double t) {
  // Seen even while playback captures printing, once a second per object.
  if (ThrottleGroupDriveLog(objectId, 1.0)) return;
  ScopedCommandPrintRelease release;
  RhinoApp().Print(L"   [Error] Failed to evaluate animation at time %.3f\n", t);
}

XYZFrame FrameAt(const ON_3dPoint& point, const ON_Plane& plane) {
  XYZFrame f;
  f.hasPoint = true;
  f.point = point;
  if (plane.IsValid()) {
    f.hasFrame = true;
    f.frame = plane;
    f.frame.origin = point;
    f.frame.UpdateEquation();
  }
  return f;
}

}  // namespace

XYZFrame RotatedControllerFrame(const AnimationTrack& track, const AppliedPose& pose, XYZFrame b) {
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
    b.extents =
        ON_3dVector(std::fabs(s.x * pose.scale.x), std::fabs(s.y * pose.scale.y), std::fabs(s.z * pose.scale.z));
  }
  return b;
}

namespace {

void CheckQuaternionBasePoint(CRhinoDoc& doc, const ON_UUID& objectId, const AnimationTrack& track, const ON_3dPoint& Z,
                              bool committed, double t) {
  // Diagnostics only: nothing is read while the switch is off.
  if (!DiagOn(Diag::KBasePoint)) return;
  const CRhinoObject* o = doc.LookupObject(objectId);
  XYZFrame f;
  const bool read = o && !o->IsDeleted() && BasePointInterop::GetFrame(o, f) && HasPoint(f);
  if (DiagOn(Diag::KBasePoint)) {
    if (read && Z.IsValid()) {
      const double threshold = std::fmax(0.001, 0.25 * std::fmax(0.0, doc.AbsoluteTolerance()));
      const double dist = f.point.DistanceTo(Z);
      if (dist > threshold && !ThrottleGroupDriveLog(objectId, 0.25)) {
        ScopedCommandPrintRelease release;
        RhinoApp().Print(
            L"[TMN][KBasePoint][Apply] t=%.3f obj=%ls committed=%d expected=(%.6f, %.6f, %.6f) actual=(%.6f, %.6f, %.6f) dist=%.6f\n",
            t, FormatGuidForLog(objectId).Array(), committed ? 1 : 0, Z.x, Z.y, Z.z, f.point.x, f.point.y, f.point.z,
            dist);
      }
    } else if (!read && !ThrottleGroupDriveLog(objectId, 0.5)) {
      ScopedCommandPrintRelease release;
      RhinoApp().Print(L"[TMN][KBasePoint][Apply] t=%.3f obj=%ls committed=%d (no XYZ base point after apply)\n", t,
                       FormatGuidForLog(objectId).Array(), committed ? 1 : 0);
    }
  }
  const double duration = std::fmax(0.0, track.GetDuration());
  const bool atStart = t <= 1e-6;
  const bool atEnd = duration > 1e-6 && t >= duration - 1e-6;
  if ((atStart || atEnd) && Z.IsValid() && !ThrottleResetLog(objectId, 0.15))
    LogAxisDebug(doc, objectId, atStart ? L"ApplyStart" : L"ApplyEnd", t, &Z);
}

// What the pass itself wrote is no change of the user's: where the standing
// record cannot say which copy changed, the snapshot stage of the next pass
// tells it from what it finds against these.
void NoteWrittenFrame(AnimationManager& manager, const ON_UUID& objectId, const XYZFrame& frame, bool userDataToo) {
  manager.Pass().LastAttributeFrames()[objectId] = frame;
  if (userDataToo) manager.Pass().LastUserDataFrames()[objectId] = frame;
}

// The rotation-clip controller's base point after its move: the moved copy
// when one storage already followed, else the rest frame carried by A.
void WriteXZ1BasePoint(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId, const AnimationTrack& track,
                       const XYZFrame& b, const ON_Xform& A, const ON_3dPoint& U) {
  const CRhinoObject* o = doc.LookupObject(objectId);
  if (!o || o->IsDeleted()) return;
  const double frameTol = FrameDistanceTolerance(doc);
  XYZFrame a;
  bool found = false;
  if (BasePointInterop::IsBatchCacheActive()) {
    found = BasePointInterop::GetFrame(o, a) && HasPoint(a);
  } else if (IsInstanceOrExtrusion(o)) {
    found = (BasePointInterop::GetFrameFromAttributes(o, a) && HasPoint(a)) ||
            (BasePointInterop::GetFrameFromUserData(o, a) && HasPoint(a));
  } else {
    found = (BasePointInterop::GetFrameFromUserData(o, a) && HasPoint(a)) ||
            (BasePointInterop::GetFrameFromAttributes(o, a) && HasPoint(a));
  }
  if (found && a.hasFrame && a.frame.IsValid()) {
    a.frame.origin = a.point;
    a.frame.UpdateEquation();
  }
  auto& synced = manager.Pass().SyncedFrames();
  if (found && XYZFramesDiverge(b, a, frameTol, 1e-6)) {
    BasePointInterop::WriteFrameAttributes(doc, objectId, a);
    synced[objectId] = a;
    NoteWrittenFrame(manager, objectId, a, true);
    return;
  }
  if (IsInstance(o)) {
    XYZFrame fr = b;
    if (U.IsValid()) {
      fr.hasPoint = true;
      fr.point = U;
    }
    const ON_Plane plane = track.GetEffectiveFrame();
    if (plane.IsValid()) fr = FrameAt(fr.point, plane);
    BasePointInterop::WriteFrameAttributes(doc, objectId, fr);
    synced[objectId] = fr;
    return;
  }
  XYZFrame fr = b;
  if (BasePointInterop::TransformFrame(A, fr)) {
    if (U.IsValid()) {
      fr.hasPoint = true;
      fr.point = U;
      if (fr.hasFrame && fr.frame.IsValid()) {
        fr.frame.origin = U;
        fr.frame.UpdateEquation();
      }
    }
    BasePointInterop::WriteFrame(doc, objectId, fr);
    synced[objectId] = fr;
    NoteWrittenFrame(manager, objectId, fr, true);
  } else if (found) {
    synced[objectId] = a;
  }
}

// The controller could not be moved: a direct move built from the track's
// sample about the pivot, then the base point alone.
bool PlanB(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId, const AnimationTrack& track,
           const CRhinoObject* object, double t, const ON_3dPoint& trackPivot) {
  static int planBCount = 0;
  const bool verbose = manager.IsVerbose();
  QuaternionKeyframe sample;
  const TrackContext context = manager.EvaluationContext(&doc);
  if (!manager.GetCachedQuaternionSample(context, track, t, sample) &&
      !track.GetQuaternionSampleAtTime(context, t, sample)) {
    ReportEvaluationFailure(objectId, t);
    return false;
  }
  if (verbose) {
    RhinoApp().Print(L"\n\U0001F3AC Applying Animation (Plan B - direct move):\n");
    RhinoApp().Print(L"   Time: %.3f\n", t);
    RhinoApp().Print(L"   Target Position: (%.4f, %.4f, %.4f)\n", sample.position.x, sample.position.y,
                     sample.position.z);
  }
  const ON_Geometry* geometry = object ? object->Geometry() : nullptr;
  if (!geometry) {
    ScopedCommandPrintRelease release;
    RhinoApp().Print(L"   Warning: Object has no geometry - cannot get bounding box\n");
    return false;
  }
  const ON_BoundingBox box = geometry->BoundingBox();
  if (!box.IsValid()) {
    ScopedCommandPrintRelease release;
    RhinoApp().Print(L"   \u26A0\uFE0F  Invalid bounding box, skipping\n");
    return false;
  }
  const ON_3dPoint centre = box.Center();
  ON_3dPoint pivot = trackPivot;
  if (track.GetKind() == TrackType::XZ1Clip) {
    XYZFrame f;
    pivot = (ReadObjectXYZFrameSource(object, f) != kFrameNone && HasPoint(f)) ? f.point : centre;
  }
  if (!pivot.IsValid()) pivot = centre;
  ON_Xform M = ON_Xform::IdentityTransformation;
  bool moved = false;
  const ON_3dVector s = sample.scale;
  if (std::fabs(s.x - 1) > 0.001 || std::fabs(s.y - 1) > 0.001 || std::fabs(s.z - 1) > 0.001) {
    M = ON_Xform::TranslationTransformation(pivot - ON_3dPoint::Origin) *
        ON_Xform::DiagonalTransformation(s.x, s.y, s.z) *
        ON_Xform::TranslationTransformation(ON_3dPoint::Origin - pivot) * M;
    moved = true;
  }
  double angle = 0;
  ON_3dVector axis;
  ON_Quaternion q = sample.rotation;
  if (q.Unitize() && q.GetRotation(angle, axis) && std::fabs(angle) > 0.001) {
    ON_Xform R;
    q.GetRotation(R);
    M = ON_Xform::TranslationTransformation(pivot - ON_3dPoint::Origin) * R *
        ON_Xform::TranslationTransformation(ON_3dPoint::Origin - pivot) * M;
    moved = true;
  }
  const ON_3dVector delta = sample.position - pivot;
  if (delta.Length() >= 0.001) {
    M = ON_Xform::TranslationTransformation(delta) * M;
    moved = true;
  }
  AppliedPose Q;
  Q.transform = M;
  Q.driverId = objectId;
  Q.position = sample.position;
  Q.rotation = q;
  Q.scale = sample.scale;
  Q.pivot = pivot;
  Q.time = manager.GetCurrentTime();
  Q.passId = manager.Pass().PassCounter();
  ++planBCount;
  if (verbose && (planBCount <= 3 || planBCount >= 305))
    RhinoApp().Print(L"\U0001F525RECORD #%d: time=%.3f rotation=(%.4f,%.4f,%.4f,%.4f)\U0001F525\n", planBCount,
                     manager.GetCurrentTime(), q.a, q.b, q.c, q.d);
  Q.objectId = objectId;
  if (!moved) {
    manager.Pass().Standing().PassPose(objectId, Q);
    return true;
  }
  XYZFrame before;
  const bool hadFrame = BasePointInterop::GetFrame(object, before);
  // The pose follows the time whatever the object's mode: the user cannot
  // pick a hidden or locked object, but the animation still plays it.
  if (doc.TransformObject(CRhinoObjRef(objectId), M, true, true, false)) {
    manager.Pass().Standing().PassPose(objectId, Q);
    if (hadFrame && BasePointInterop::TransformFrame(M, before)) BasePointInterop::WriteFrame(doc, objectId, before);
    if (verbose) RhinoApp().Print(L"   Standard transform succeeded! Checking if XYZ base point followed...\n");
    return true;
  }
  if (verbose)
    RhinoApp().Print(
        L"   Standard transform failed, applying manual controller transform with XYZ base point sync...\n");
  XYZFrame h;
  if (BasePointInterop::GetFrame(object, h) && BasePointInterop::TransformFrame(M, h) &&
      BasePointInterop::WriteFrame(doc, objectId, h)) {
    if (verbose) RhinoApp().Print(L"   XYZ base point synchronized with controller transform!\n");
    return true;
  }
  if (verbose) RhinoApp().Print(L"   Falling back to XYZ coordinate approach...\n");
  if (SetControllerXYZPosition(manager, doc, objectId, object, sample)) {
    if (verbose) RhinoApp().Print(L"   Controller XYZ transform applied successfully\n");
    return true;
  }
  if (verbose) RhinoApp().Print(L"   All transform methods failed\n");
  return false;
}

// Puts a proxy standing in for its source back on the mesh it was made
// from: the mesh snapshot of the source's path-deformation track, when the
// proxy is the preview GD2 made ("Tamsorin.GD2.AutoProxy" on) and a mesh of
// as many vertices. Already there counts as done; false when no such mesh
// is known or the proxy could not take it.
bool PutProxyAtRest(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& sourceId, const ON_UUID& proxyId) {
  const AnimationTrack* path = manager.GetTrack(sourceId, TrackType::GD2Clip);
  const ON_Mesh* rest = path && path->HasMeshSnapshot() ? path->GetMeshSnapshot() : nullptr;
  const CRhinoObject* proxy = doc.LookupObject(proxyId);
  const ON_Mesh* now = proxy && !proxy->IsDeleted() ? ON_Mesh::Cast(proxy->Geometry()) : nullptr;
  ON_wString preview;
  if (!now || !proxy->Attributes().GetUserString(L"Tamsorin.GD2.AutoProxy", preview)) return false;
  preview.TrimLeftAndRight();
  if (preview.IsEmpty() || preview == L"0") return false;
  if (!rest || rest->VertexCount() <= 0 || now->VertexCount() != rest->VertexCount()) return false;
  if (now->m_V == rest->m_V) return true;
  return ReplaceObjectGeometryOwned(&manager, doc, proxyId, std::make_unique<ON_Mesh>(*rest));
}

}  // namespace

double ClipStartOf(const AnimationManager& manager, const AnimationTrack& track) {
  double start = manager.GetStartTime();
  if (track.GetKind() == TrackType::XZ1Clip && !track.RotationClips().empty()) {
    start = track.RotationClips().front().start;
    for (const RotationClip& c : track.RotationClips()) start = std::fmin(start, c.start);
  }
  if (!std::isfinite(start)) start = manager.GetStartTime();
  return start < 0 ? 0.0 : start;
}

AnimationTrack* PlayedTrackOf(const AnimationManager& manager, const ON_UUID& objectId) {
  const AnimationManager::KindMap* tracks = manager.Registry().ObjectTracks(objectId);
  AnimationTrack* track = tracks ? manager.SelectPrimaryTrack(*tracks) : nullptr;
  if (track && track->IsHistoryDriven()) track = SelectNonHistoryTrack(manager, *tracks);
  return track && track->IsEnabled() ? track : nullptr;
}

AnimationTrack* SelectNonHistoryTrack(const AnimationManager& manager, const AnimationManager::KindMap& tracks) {
  AnimationTrack* best[3] = {nullptr, nullptr, nullptr};
  int priority[3] = {0, 0, 0};
  for (const auto& [kind, track] : tracks) {
    if (!track || track->IsHistoryDriven()) continue;
    const int p = manager.Registry().TemplatePriority(kind);
    const int tier = (track->IsEnabled() && !track->UsesRotationClipsOnly()) ? 0 : (track->IsEnabled() ? 1 : 2);
    for (int i = tier; i < 3; ++i)
      if (!best[i] || p > priority[i]) {
        best[i] = track.get();
        priority[i] = p;
      }
  }
  return best[0] ? best[0] : (best[1] ? best[1] : best[2]);
}

AnimationTrack* CompanionRotationClip(const AnimationManager::KindMap& tracks, const AnimationTrack& controller) {
  if (controller.GetKind() != TrackType::QuaternionKey) return nullptr;
  const auto xz1 = tracks.find(TrackType::XZ1Clip);
  if (xz1 == tracks.end() || xz1->second.get() == &controller || !ActiveTrack(xz1->second.get())) return nullptr;
  return xz1->second.get();
}

AnimationTrack* PathDeformationUnderKeys(const AnimationManager& manager, const ON_UUID& sourceId,
                                         const AnimationTrack& controller) {
  const int kind = controller.GetKind();
  if (kind != TrackType::QuaternionKey && !TrackKindIs(kind, &TrackKindRow::positionOffset)) return nullptr;
  const AnimationManager::KindMap* tracks = manager.Registry().ObjectTracks(sourceId);
  if (!tracks || CompanionRotationClip(*tracks, controller)) return nullptr;
  const auto gd2 = tracks->find(TrackType::GD2Clip);
  AnimationTrack* path = gd2 == tracks->end() ? nullptr : gd2->second.get();
  // Its span is stored as rotation clips and nothing else: enabled is all it takes to play.
  return path && path != &controller && !path->IsHistoryDriven() && path->IsEnabled() ? path : nullptr;
}

bool PutProxyOnItsShape(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& sourceId, const ON_UUID& proxyId,
                        const AnimationTrack& mover, double t) {
  // The bend is the proxy's shape, and the keys place it, as a pass shapes
  // an object before it moves it.
  AnimationTrack* path = PathDeformationUnderKeys(manager, sourceId, mover);
  const CRhinoObject* proxy = doc.LookupObject(proxyId);
  const bool bendable = path && proxy && !proxy->IsDeleted() && proxy->ObjectType() == ON::mesh_object;
  return (bendable && BendProxyAlongPath(manager, doc, proxyId, *path, proxy, t)) ||
         PutProxyAtRest(manager, doc, sourceId, proxyId);
}

bool ComposeCompanionRotation(const AnimationManager& manager, const TrackContext& context,
                              const AnimationTrack& companion, double t, const ON_3dPoint& U, ON_Xform& W) {
  ON_3dPoint cp = companion.GetEffectivePivot();
  if (!cp.IsValid()) cp = U;
  const double cs = ClipStartOf(manager, companion);
  ON_Xform C;
  if (!companion.GetTransformAtTime(context, t <= cs + 1e-6 ? cs : t, C, cp) || !C.IsValid())
    C = ON_Xform::IdentityTransformation;
  if (C.IsIdentity(kIdentityXformTolerance)) return false;
  const ON_Xform product = W * C;
  if (!product.IsValid()) return false;
  W = product;
  return true;
}

ON_Xform PlayedTrackTransform(const AnimationManager& manager, const AnimationManager::KindMap& tracks,
                              const AnimationTrack& track, double t) {
  const TrackContext context = manager.EvaluationContext(RhinoApp().ActiveDoc());
  const double clipStart = ClipStartOf(manager, track);
  const double evalTime = track.GetKind() == TrackType::XZ1Clip && t <= clipStart + 1e-6 ? clipStart : t;
  const ON_3dPoint U = track.GetEffectivePivot();
  ON_Xform W = ON_Xform::IdentityTransformation;
  if (!track.GetTransformAtTime(context, evalTime, W, U) || !W.IsValid()) W = ON_Xform::IdentityTransformation;
  if (const AnimationTrack* companion = CompanionRotationClip(tracks, track))
    ComposeCompanionRotation(manager, context, *companion, t, U, W);
  return W;
}

bool DriveKeysAsThePassDoes(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId, AnimationTrack& track,
                            const CRhinoObject* object, double t) {
  const AnimationManager::KindMap* tracks = manager.Registry().ObjectTracks(objectId);
  AnimationTrack* const saved = manager.Pass().CompanionRotationTrack();
  manager.Pass().SetCompanionRotationTrack(tracks ? CompanionRotationClip(*tracks, track) : nullptr);
  const bool driven = DriveController(manager, doc, objectId, track, object, t, false);
  manager.Pass().SetCompanionRotationTrack(saved);
  return driven;
}

bool SetControllerXYZPosition(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId,
                              const CRhinoObject* object, const QuaternionKeyframe& sample) {
  const bool verbose = manager.IsVerbose();
  const ON_3dPoint target = sample.position;
  if (verbose) {
    RhinoApp().Print(L"   \U0001F3AE Applying controller XYZ coordinate transform:\n");
    RhinoApp().Print(L"      Target XYZ Position: (%.4f, %.4f, %.4f)\n", target.x, target.y, target.z);
  }
  bool ok = false;
  if (object && target.IsValid()) {
    XYZFrame f;
    if (!BasePointInterop::GetFrame(object, f) || !HasPoint(f)) {
      const CRhinoObject* ensured = object;
      BasePointInterop::EnsureBasePoint(doc, object, f, ensured, false);
    }
    if (HasPoint(f) && f.point.DistanceTo(target) <= FrameDistanceTolerance(doc)) {
      ok = true;
    } else {
      f.hasPoint = true;
      f.point = target;
      if (f.hasFrame && f.frame.IsValid()) {
        f.frame.origin = target;
        f.frame.UpdateEquation();
      }
      ok = BasePointInterop::WriteFrame(doc, objectId, f);
      if (ok && verbose) RhinoApp().Print(L"      \u2705 BasePoint set via BasePointInterop\n");
    }
  }
  if (verbose)
    RhinoApp().Print(
        ok ? L"   \u2705 Controller XYZ position updated successfully\n"
           : L"   \u26A0\uFE0F  All XYZ coordinate methods failed, controller may not support direct coordinate manipulation\n");
  return ok;
}

bool DriveController(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId, AnimationTrack& track,
                     const CRhinoObject* object, double t, bool forceAbsolute, const AppliedPoseMap::Found& pose) {
  if (!object) return false;
  const int kind = track.GetKind();
  const ON_UUID trackId = track.GetTrackId();
  const auto& poses = manager.Pass().AppliedPoses();

  // Where the controller is now: the cached pose first.
  const AppliedPose* cached = poses.Find(objectId, pose);
  // An object the reset put at rest stands there as the record knows: no
  // pose to read from its geometry.
  const bool cachedPose = cached && cached->transform.IsValid();
  bool hasPrev = cachedPose || (!cached && manager.Pass().Standing().KnownAtRest(objectId));
  const bool poseRead = !hasPrev;
  ON_Xform prev = cachedPose ? cached->transform : ON_Xform::IdentityTransformation;
  // The user's change since that pose (a hand move, turn or scale): the
  // controller stands exactly at U × P, and the track's pose at t takes the
  // change back, as for every other role.
  const UserChange* change = nullptr;
  // A captive its cage shaped anew in this pass stands on the cage's shape
  // of the captive's stored original, neither P nor U in its geometry: a
  // delta from them would move it by their inverse or not, by which of the
  // two the pass met first.
  const bool shapedAnew = hasPrev && ShapedAnewInPass(manager, objectId);
  if (shapedAnew)
    prev = ON_Xform::IdentityTransformation;
  else if (hasPrev)
    prev = RecordedStanding(manager.Pass().Standing(), objectId, prev, &change);
  const double clipStart = ClipStartOf(manager, track);
  const bool atBaseline = kind == TrackType::XZ1Clip && t <= clipStart + 1e-6;
  const double evalTime = atBaseline ? clipStart : t;
  ON_3dPoint U = track.GetEffectivePivot();
  const TrackContext context = manager.EvaluationContext(&doc);
  XZ1Snapshot xz1;
  if (kind == TrackType::XZ1Clip)
    RunXZ1SnapshotStage(manager, doc, objectId, track, object, t, evalTime, clipStart, atBaseline, U, xz1);
  // While its proxy stands in (the source hidden), the proxy takes the move;
  // the source keeps its rest pose and base point, so nothing read from the
  // source tells where the proxy stands. A source an earlier pass moved
  // itself (before its proxy stood in) goes back to rest first. The proxy
  // is put back on its rest mesh and posed from there; a proxy without a
  // known rest mesh is where its own pose record put it, else at rest.
  const ON_UUID movedId = EffectiveProxyTarget(manager, doc, objectId);
  const bool throughProxy = !ON_UuidBytesEqual(movedId, objectId);
  PreviousTransformInference inference;
  const ON_UUID shapedBy = throughProxy ? ON_nil_uuid : SourceStoodInFor(manager, doc, objectId, object);
  // The proxy's own track places it (as a bake outranks the keys of the
  // object it is baked on), on the shape its own step gives it: the source's
  // step moves nothing, whichever of the two the pass reaches first.
  if (LeftToItsProxy(manager, doc, objectId, track)) return true;
  if (!ON_UuidIsNil(shapedBy)) {
    // A GD2 proxy standing in, moved by a track of its own: the shape its
    // source's track gives it at t (its source's step leaves it to this
    // one), and its track places it from there, as keys over the bend place it.
    if (PutProxyOnItsSourcesShape(manager, doc, shapedBy, objectId, t)) {
      const CRhinoObject* now = doc.LookupObject(objectId);
      if (now && !now->IsDeleted()) object = now;
      prev = ON_Xform::IdentityTransformation;
      hasPrev = true;
    }
  } else if (!throughProxy) {
    // Where the record knows the user's change, nothing is left to infer.
    if (!change && !shapedAnew)
      inference = InferPreviousTransform(manager, doc, objectId, track, *object, t, forceAbsolute, U, prev, hasPrev);
  } else {
    const bool recordMovedSource = cachedPose && ON_UuidBytesEqual(cached->objectId, objectId);
    const bool recordMovedProxy = cachedPose && ON_UuidBytesEqual(cached->objectId, movedId);
    if (ON_Xform back = prev; recordMovedSource && back.Invert() && TransformDocumentObject(doc, objectId, back)) {
      const CRhinoObject* now = doc.LookupObject(objectId);
      if (now && !now->IsDeleted()) object = now;
    }
    if (PutProxyOnItsShape(manager, doc, objectId, movedId, track, t) || !recordMovedProxy) {
      prev = ON_Xform::IdentityTransformation;
      hasPrev = true;
    }
  }

  // Where the track wants it at t.
  ON_Xform W = ON_Xform::IdentityTransformation;
  ON_3dVector trans(0, 0, 0), scaleOut(1, 1, 1);
  ON_Quaternion rotOut = ON_Quaternion::Identity;
  bool wChecked = false;  // W was checked valid (or set to the identity) already
  if (kind == TrackType::GD1Clip) {
    ON_Quaternion previousRotation = ON_Quaternion::Identity;
    bool havePrevRotation = false;
    if (const AppliedPose* last = poses.Find(objectId, pose)) {
      previousRotation = last->rotation;
      havePrevRotation = previousRotation.IsValid() && previousRotation.Unitize();
      if (!havePrevRotation && last->transform.IsValid()) {
        ON_3dPoint tr;
        ON_3dVector s;
        havePrevRotation = DecomposeXform(last->transform, tr, previousRotation, s) && previousRotation.Unitize();
      }
    }
    track.EvaluatePathTransform(context, t, 0.0, W, U, &trans, &rotOut, havePrevRotation ? &previousRotation : nullptr);
  } else {
    const bool evaluated = track.GetTransformAtTime(context, evalTime, W, U, &trans, &rotOut, &scaleOut);
    // Keys that give no finite pose (a non-finite pivot, key or frame) move nothing; the user is told.
    wChecked = evaluated || (track.UsesQuaternionKeys() && !track.QuaternionKeys().empty());
    if (wChecked && (!evaluated || !W.IsValid())) {
      ReportEvaluationFailure(objectId, t);
      W = ON_Xform::IdentityTransformation;
    }
  }
  // From here on W stays valid: it changes only to a product checked valid or to the identity.
  if (!wChecked && !W.IsValid()) W = ON_Xform::IdentityTransformation;

  // A rotation clip riding on a quaternion-key controller applies first.
  bool composed = false;
  if (AnimationTrack* c = manager.Pass().CompanionRotationTrack();
      c && c != &track && c->GetKind() == TrackType::XZ1Clip && ActiveTrack(c))
    composed = ComposeCompanionRotation(manager, context, *c, t, U, W);

  // A deformation that shifts every vertex alike moves the pivot the rotation turns about.
  ON_3dVector o(0, 0, 0);
  const bool uniformOffset = UniformDeformationOffset(manager, context, track, t, o);
  const bool uniformApplies = uniformOffset && trans.Length() <= 0.001;
  if (uniformApplies && !W.IsIdentity(kIdentityXformTolerance)) {
    const ON_Xform shifted = ON_Xform::TranslationTransformation(o) * W * ON_Xform::TranslationTransformation(-o);
    W = shifted.IsValid() ? shifted : ON_Xform::IdentityTransformation;
  }

  AppliedPose P;
  P.transform = W;
  P.driverId = objectId;
  P.pivot = U;
  P.time = t;
  QuaternionKeyframe sample;
  bool sampleOk = false;
  if (track.UsesQuaternionKeys()) {
    sampleOk = manager.GetCachedQuaternionSample(context, track, t, sample) ||
               track.GetQuaternionSampleAtTime(context, t, sample);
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
    P.position = W * U;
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
    const ON_Plane F = track.GetOrthonormalFrame();
    P.position = U + FrameVectorToWorld(F, trans);
    P.rotation = RotateQuaternionIntoFrame(F, rotOut);
    P.scale = scaleOut;
  }

  ON_Xform D = W;
  bool deltaIsProduct = false;  // else D is W, known valid
  if (hasPrev) {
    ON_Xform inverse = prev;
    if (inverse.Invert()) {
      D = W * inverse;
      deltaIsProduct = true;
    }
  }
  if (inference.kblk && (t <= 0.001 || inference.inferred))
    KBlockLog(true, L"[KBLK] eval obj=%ls time=%.6f target=%ls delta=%ls hasPrev=%d prev=%ls\n",
              FormatGuidForLog(objectId).Array(), t, FormatXformForLog(W).Array(), FormatXformForLog(D).Array(),
              hasPrev ? 1 : 0, FormatXformForLog(prev).Array());
  const bool useDelta = kind == TrackType::XZ1Clip || !forceAbsolute;
  const ON_Xform& A = useDelta ? D : W;
  const bool drivesGroup = track.DrivesTopGroup();

  if ((useDelta && deltaIsProduct && !A.IsValid()) || A.IsIdentity(kIdentityXformTolerance)) {
    // The object moved keeps its name across identity passes: a proxy that
    // stood in stays the one the reset puts back.
    if (const AppliedPose* last = poses.Find(objectId, pose); last && !ON_UuidIsNil(last->objectId))
      P.objectId = last->objectId;
    else
      P.objectId = EffectiveProxyTarget(manager, doc, objectId);
    P.passId = manager.Pass().PassCounter();
    manager.Pass().Standing().PassPose(objectId, P, pose);
    if (kind == TrackType::XZ1Clip && xz1.haveFrame && xz1.snapshotKnown && xz1.d.point.IsValid())
      manager.Pass().SyncedFrames()[objectId] = xz1.d;
    if (drivesGroup)
      SyncGroupMembersStatic(
          {manager, doc, objectId, track, object, t, U, W, ON_Xform::IdentityTransformation, P, poseRead});
    return true;
  }

  // The base frame written after the move.
  XYZFrame b;
  bool frameKnown = false;
  if (kind == TrackType::XZ1Clip) {
    b = xz1.d;
    frameKnown = xz1.haveFrame && xz1.d.point.IsValid();
  } else {
    if (inference.frameRead) {
      frameKnown = inference.frameFound;
      if (frameKnown) b = inference.frame;
    } else {
      frameKnown = BasePointInterop::GetFrame(object, b);
    }
    const ON_3dPoint anchor = uniformApplies ? U + o : U;
    if (frameKnown && (uniformApplies || forceAbsolute)) {
      const XYZFrame at = FrameAt(anchor, track.GetEffectiveFrame());
      b.hasPoint = true;
      b.point = at.point;
      if (at.hasFrame) {
        b.hasFrame = true;
        b.frame = at.frame;
      }
    } else if (!frameKnown && (forceAbsolute || uniformApplies) && anchor.IsValid()) {
      b = FrameAt(anchor, track.GetEffectiveFrame());
      frameKnown = true;
    }
  }

  // The pose follows the time whatever the object's mode: the user cannot
  // pick a hidden or locked object, but the animation still plays it.
  if (doc.TransformObject(CRhinoObjRef(movedId), A, true, true, false)) {
    P.objectId = movedId;
    P.passId = manager.Pass().PassCounter();
    manager.Pass().Standing().PassPose(objectId, P, pose);
    if (!ON_UuidBytesEqual(movedId, objectId)) {
      if (drivesGroup) PropagateGroupMembers({manager, doc, objectId, track, object, t, U, W, A, P, poseRead});
      return true;
    }
    if (!drivesGroup && !frameKnown) return true;
    const CRhinoObject* moved = doc.LookupObject(objectId);
    if (drivesGroup)
      PropagateGroupMembers({manager, doc, objectId, track, moved ? moved : object, t, U, W, A, P, poseRead});
    if (!frameKnown) return true;
    // A watcher reached from the moves may have removed the track.
    const AnimationTrack* still = manager.GetTrackById(trackId);
    if (!still) return true;
    const ON_3dPoint Z = P.position;
    if (kind == TrackType::XZ1Clip) {
      WriteXZ1BasePoint(manager, doc, objectId, *still, b, A, U);
    } else if (still->UsesQuaternionKeys() && IsInstance(moved)) {
      XYZFrame fr = b;
      if (BasePointInterop::TransformFrame(A, fr)) {
        if (Z.IsValid()) {
          fr.hasPoint = true;
          fr.point = Z;
          if (fr.hasFrame && fr.frame.IsValid()) {
            fr.frame.origin = Z;
            fr.frame.UpdateEquation();
          }
        }
        BasePointInterop::WriteFrame(doc, objectId, fr);
        manager.Pass().SyncedFrames()[objectId] = fr;
      } else {
        BasePointInterop::WriteFrameAttributes(doc, objectId, b);
        manager.Pass().SyncedFrames()[objectId] = b;
      }
    } else if (P.position.IsValid()) {
      const bool committed = BasePointInterop::WriteFrame(doc, objectId, RotatedControllerFrame(*still, P, b));
      if (kind == TrackType::QuaternionKey) CheckQuaternionBasePoint(doc, objectId, *still, Z, committed, t);
    }
    return true;
  }

  // The move was refused (a locked object, a result the document does not hold).
  if (track.IsChannelOnly()) {
    XYZFrame g;
    if (BasePointInterop::GetFrame(object, g)) {
      if (BasePointInterop::TransformFrame(A, g) && BasePointInterop::WriteFrame(doc, objectId, g)) return true;
    } else {
      const CRhinoObject* ensured = object;
      if (BasePointInterop::EnsureBasePoint(doc, object, g, ensured, false) && HasPoint(g) &&
          BasePointInterop::TransformFrame(A, g) && BasePointInterop::WriteFrame(doc, objectId, g))
        return true;
    }
    if (sampleOk) return SetControllerXYZPosition(manager, doc, objectId, object, sample);
    return false;
  }
  return PlanB(manager, doc, objectId, track, object, t, U);
}
