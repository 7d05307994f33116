#include "keyframe_commands/KRecording.h"

#include <cmath>
#include <memory>
#include <unordered_map>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/AnimationUndo.h"
#include "animation/PlaybackScopes.h"
#include "animation/StandingRecord.h"
#include "animation/DeformToolService.h"
#include "common/Localization.h"
#include "common/PluginSettings.h"
#include "common/TransformMath.h"
#include "keyframe_commands/GroupMemberKeys.h"
#include "keyframe_commands/KDeformation.h"
#include "keyframe_commands/KRecordContext.h"
#include "keyframe_commands/KTransformKey.h"
#include "evaluation/ControllerRoad.h"
#include "evaluation/ControllerStages.h"
#include "evaluation/FrameHelpers.h"
#include "xyz/BasePointInterop.h"
#include "xyz/EnsureBasePoint.h"
#include "common/ProxyLink.h"

namespace vorlane::commands {

namespace {

void PrintRecordingTr(const wchar_t* key, const wchar_t* text) { RhinoApp().Print(L"%ls", Tr(key, text).Array()); }

void Verbose(const wchar_t* format, ...) {
  if (!IsKVerbose(nullptr)) return;
  va_list args;
  va_start(args, format);
  ON_wString text;
  text.FormatVargs(format, args);
  va_end(args);
  RhinoApp().Print(L"%ls", text.Array());
}

bool IsCurveObject(const CRhinoObject* o) { return o && o->ObjectType() == ON::curve_object; }
bool IsMorphControl(const CRhinoObject* o) { return o && o->ObjectType() == ON::morph_control_object; }
bool IsInstance(const CRhinoObject* o) { return o && o->ObjectType() == ON::instance_reference; }

bool HasHistory(const CRhinoObject* o) { return o && DeformTools().HasHistoryRecord(*o); }

// The first keyframe-segment clip of the track that lists the object.
ON_UUID FindKeyframeClip(AnimationManager& manager, const ON_UUID& trackId, const ON_UUID& objectId) {
  for (const AnimationClip& clip : manager.GetAllClips()) {
    if (ON_UuidCompare(clip.ownerTrackId, trackId) != 0 || clip.kind != AnimationClip::KeyframeSegment) continue;
    for (const ON_UUID& member : clip.members)
      if (ON_UuidCompare(member, objectId) == 0) return clip.clipId;
  }
  return ON_nil_uuid;
}

void ExtendDuration(AnimationTrack& track, double time) {
  if (time > track.GetDuration()) track.SetDuration(time);
}

void RunWarmUps(KRecordContext& ctx, const ON_UUID& id, bool historyFlag) {
  // The linear-controller warm-ups move grips; the platform's objects have
  // none, so only the history refresh applies here.
  if (!ctx.document) return;
  const CRhinoObject* object = ctx.document->LookupObject(id);
  if (historyFlag || HasHistory(object)) {
    RefreshHistory(ctx.document);
    PrintRecordingTr(L"msg.k.history_refreshed_controller_follow_fix",
                     L"[TMN] History refreshed (controller follow fix).\n");
  }
}

// Members of the controller's top group that take part in group sharing.
std::vector<const CRhinoObject*> TakingPartMembers(CRhinoDoc& doc, const CRhinoObject* controller, int topGroup) {
  std::vector<const CRhinoObject*> members, out;
  if (topGroup < 0 || topGroup >= doc.GroupTable().GroupCount() || doc.GroupTable()[topGroup].IsDeleted()) return out;
  doc.GroupTable().GroupMembers(topGroup, members);
  for (const CRhinoObject* m : members) {
    if (!m || m->IsDeleted() || IsProxyObject(doc, m) || m->Attributes().TopGroup() != topGroup) continue;
    if (ON_UuidIsNil(m->Id()) || ON_UuidCompare(m->Id(), controller->Id()) == 0) continue;
    out.push_back(m);
  }
  return out;
}

// Source id -> proxy id over the whole document; the last proxy met wins.
std::unordered_map<ON_UUID, ON_UUID, XYZUuidHash, XYZUuidEqual> BuildProxyMap(CRhinoDoc& doc) {
  std::unordered_map<ON_UUID, ON_UUID, XYZUuidHash, XYZUuidEqual> map;
  map.reserve(64);
  CRhinoObjectIterator it(doc, CRhinoObjectIterator::normal_or_locked_objects,
                          CRhinoObjectIterator::active_and_reference_objects);
  for (CRhinoObject* o = it.First(); o; o = it.Next()) {
    if (o->IsDeleted() || ON_UuidIsNil(o->Id())) continue;
    const ON_UUID source = ReadProxyLink(o->Attributes(), o->Id());
    if (!ON_UuidIsNil(source)) map[source] = o->Id();
  }
  return map;
}

void WriteWithProxy(CRhinoDoc& doc, const std::unordered_map<ON_UUID, ON_UUID, XYZUuidHash, XYZUuidEqual>& proxies,
                    const ON_UUID& id, const XYZFrame& frame) {
  BasePointInterop::WriteFrame(doc, id, frame);
  const auto it = proxies.find(id);
  if (it != proxies.end()) BasePointInterop::WriteFrame(doc, it->second, frame);
}

// The turn of the rotation clip that rides on the key track at `time`: the
// pass plays the keys' pose after that turn (key x turn), so what the user
// sees is a key's pose composed onto it. False when no clip rides on the
// keys or it leaves the object as it is at that time.
bool ClipTurnUnderKeys(const KRecordContext& ctx, const ON_UUID& id, const AnimationTrack& track, double time,
                       const ON_3dPoint& fallbackPivot, ON_Xform& turn) {
  turn = ON_Xform::IdentityTransformation;
  if (!ctx.manager) return false;
  const AnimationManager::KindMap* tracks = ctx.manager->Registry().ObjectTracks(id);
  // Only where the pass turns the object itself with the keys: a source
  // shown through its proxy stays at rest, and the proxy shows the turn.
  if (!tracks || ctx.manager->SelectPrimaryTrack(*tracks) != &track) return false;
  if (ctx.document && ON_UuidCompare(EffectiveProxyTarget(*ctx.manager, *ctx.document, id), id) != 0) return false;
  const AnimationTrack* clip = CompanionRotationClip(*tracks, track);
  return clip && ComposeCompanionRotation(*ctx.manager, TrackEvaluationContext(ctx), *clip, time, fallbackPivot, turn);
}

// A source shown through its proxy stays at rest with its base point: what
// the user sees, and changes by hand, is the proxy. Under the keys a path
// deformation bends it (`PathDeformationUnderKeys`), and the keys place the
// bent shape. Where the proxy stands from that shape: the user's change of
// the proxy over the keys' pose. False when no proxy stands in for the
// source or no path bends it under the keys.
bool ProxyStandsFromShape(const KRecordContext& ctx, const ON_UUID& sourceId, const AnimationTrack& keys,
                          ON_UUID& proxyId, ON_Xform& fromShape) {
  if (!ctx.manager || !ctx.document || !PathDeformationUnderKeys(*ctx.manager, sourceId, keys)) return false;
  proxyId = EffectiveProxyTarget(*ctx.manager, *ctx.document, sourceId);
  if (ON_UuidIsNil(proxyId) || ON_UuidCompare(proxyId, sourceId) == 0) return false;
  const StandingRecord& standing = ctx.manager->Pass().Standing();
  fromShape = ON_Xform::IdentityTransformation;
  if (const AppliedPose* pose = standing.AppliedTo(sourceId);
      pose && ON_UuidBytesEqual(pose->objectId, proxyId) && pose->transform.IsValid())
    fromShape = pose->transform;
  if (const UserChange* change = standing.UserChangeOf(proxyId)) fromShape = change->xform * fromShape;
  return fromShape.IsValid();
}

// The object now stands where its track puts it at the key time, the user's
// moves included: the pass's pose record (of the object and of the members
// its group drive carries) must say so, or the next pass would move the object
// from the pose it had before the user moved it.
void RecordKeyedPose(const KRecordContext& ctx, const ON_UUID& id, const AnimationTrack& track, double time,
                     const ON_Xform* clipTurn) {
  AnimationManager& manager = *ctx.manager;
  const TrackContext context = TrackEvaluationContext(ctx);
  const ON_3dPoint pivot = track.GetEffectivePivot();
  // The key is stored on its frame; the object stands at the key's pose,
  // which the track gives at the stored time.
  const int index = track.FindQuaternionKeyIndex(time);
  const double keyTime = index >= 0 ? track.QuaternionKeys()[(size_t)index].time : time;
  ON_Xform W;
  if (!track.GetTransformAtTime(context, keyTime, W, pivot) || !W.IsValid()) return;
  QuaternionKeyframe sample;
  bool hasSample = track.GetQuaternionSampleAtTime(context, keyTime, sample);
  // The pass's pose holds the whole of what it played, the clip's turn with it.
  if (clipTurn && (W * *clipTurn).IsValid()) {
    W = W * *clipTurn;
    ON_3dPoint translation;
    hasSample = DecomposeXform(W, translation, sample.rotation, sample.scale);
    if (hasSample && !sample.rotation.Unitize()) sample.rotation = ON_Quaternion(1, 0, 0, 0);
  }
  auto update = [&](AppliedPose& pose) {
    pose.transform = W;
    pose.pivot = pivot;
    pose.position = W * pivot;
    if (hasSample) {
      pose.rotation = sample.rotation;
      pose.scale = sample.scale;
    }
    pose.time = time;
    pose.passId = manager.Pass().PassCounter();
  };
  manager.Pass().Standing().KeyPoseAndDriven(id, update);
}

// The base point is the pass's witness of where the object stands: a pass
// that finds it off the pose it last gave the object takes the object for
// moved there. One that stayed behind the move the key just recorded would
// have the next pass take the keyed pose for the rest: the strings of an
// object whose geometry holds no base-point record of its own (a point, a
// point cloud, a SubD), which nothing carries along a user's move in a
// document without constraints. It is brought to the keyed pose, as the pass
// writes it after its own moves.
void BringBasePointToKeyedPose(CRhinoDoc& doc, AnimationManager& manager, const ON_UUID& id,
                               const AnimationTrack& track, double tol) {
  const CRhinoObject* object = doc.LookupObject(id);
  const auto pose = manager.Pass().AppliedPoses().find(id);
  if (!object || object->IsDeleted() || pose == manager.Pass().AppliedPoses().end()) return;
  const ON_3dPoint& keyed = pose->second.position;
  XYZFrame stored;
  if (!keyed.IsValid() || !BasePointInterop::GetFrame(object, stored) || !stored.hasPoint || !stored.point.IsValid())
    return;
  if (stored.point.DistanceTo(keyed) > tol)
    BasePointInterop::WriteFrame(doc, id, RotatedControllerFrame(track, pose->second, stored));
}

}  // namespace

// ---- reference pivot and baseline ----

ON_3dPoint ResolveReferencePivot(const CRhinoObject* object, AnimationTrack* track, const XYZFrame& baseFrame,
                                 bool useExistingPivot) {
  if (!track) return ON_3dPoint::Origin;
  const ON_BoundingBox box = object ? object->BoundingBox() : ON_BoundingBox();
  if (useExistingPivot) {
    const ON_3dPoint pivot = track->GetEffectivePivot();
    Verbose(L"[TMN] Using existing reference pivot\n");
    Verbose(L"  Pivot: (%.4f, %.4f, %.4f)\n", pivot.x, pivot.y, pivot.z);
    if (box.IsValid() && box.Center().DistanceTo(pivot) > 0.001)
      Verbose(L"  Current object center: (%.4f, %.4f, %.4f) - distance from pivot: %.4f mm\n", box.Center().x,
              box.Center().y, box.Center().z, box.Center().DistanceTo(pivot));
    return pivot;
  }
  if (!ApplyFrameToTrack(baseFrame, *track)) {
    PrintRecordingTr(L"err.k.apply_xyz_basepoint_failed",
                     L"[TMN] Failed to apply XYZ base point to the keyframe track.\n");
    return ON_3dPoint::Origin;
  }
  const ON_3dPoint& p = baseFrame.point;
  ON_3dPoint pivot = p;
  if (track->DrivesTopGroup() && p.IsValid()) {
    Verbose(L"[TMN] First keyframe (group): reference pivot = group base point (%.4f, %.4f, %.4f)\n", p.x, p.y, p.z);
  } else if (PluginSettings::Instance().GetKeyframePivotMode() == 1) {
    Verbose(L"[TMN] First keyframe: reference pivot = XYZ base point (%.4f, %.4f, %.4f)\n", p.x, p.y, p.z);
  } else if (box.IsValid()) {
    pivot = box.Center();
    Verbose(L"[TMN] First keyframe: reference pivot = object center (%.4f, %.4f, %.4f)\n", pivot.x, pivot.y, pivot.z);
    Verbose(L"  Pivot will be used for all keyframes\n");
    if (pivot.DistanceTo(p) > 0.001)
      Verbose(L"  XYZ base point: (%.4f, %.4f, %.4f) - distance: %.4f mm\n", p.x, p.y, p.z, pivot.DistanceTo(p));
  } else {
    Verbose(L"[TMN] No bounding box; reference pivot = XYZ base point\n");
    Verbose(L"  Pivot: (%.4f, %.4f, %.4f)\n", p.x, p.y, p.z);
  }
  track->SetPivotOverride(pivot);
  return pivot;
}

bool SaveInitialGeometry(const CRhinoObject* object, AnimationTrack* track, double time) {
  if (!object || !track) return false;
  if (track->HasMeshSnapshot() || track->HasCurveSnapshot() || track->HasSurfaceSnapshot() ||
      track->HasBrepSnapshot() || track->HasSubDSnapshot() || track->HasCageSnapshot())
    return false;
  if (!track->Keyframes().empty() || !track->QuaternionKeys().empty()) {
    Verbose(L"[TMN] Track has keyframes but no initial geometry; skip baseline save\n");
    return false;
  }
  Verbose(L"[TMN] First keyframe: saving initial geometry\n");
  AnimationKeyframe baseline(time, KeyframeType::Custom, ON_3dPoint::Origin);
  baseline.SetInterpolation(InterpolationType::Linear);

  auto surfaceBaseline = [&](const ON_NurbsSurface& surface) {
    track->SetSurfaceSnapshot(surface);
    std::vector<DeformationComponent> zeros;
    zeros.reserve(static_cast<size_t>(surface.CVCount(0) * surface.CVCount(1)));
    for (int i = 0; i < surface.CVCount(0); ++i)
      for (int j = 0; j < surface.CVCount(1); ++j) {
        DeformationComponent c;
        c.kind = DeformationComponentKind::SurfaceCV;
        c.indexI = i;
        c.indexJ = j;
        zeros.push_back(c);
      }
    AnimationKeyframe key = baseline;
    key.SetComponentDeltas(zeros);
    track->AddKeyframe(key);
    Verbose(L"  Created baseline deformation keyframe (zero surface CV deltas) at t=%.3f\n", time);
  };

  if (const auto* meshObject = dynamic_cast<const CRhinoMeshObject*>(object); meshObject && meshObject->Mesh()) {
    const ON_Mesh& mesh = *meshObject->Mesh();
    track->SetMeshSnapshot(mesh);
    Verbose(L"  Saved initial mesh\n");
    baseline.vertexOffsets.assign(static_cast<size_t>(mesh.VertexCount()), ON_3dVector(0, 0, 0));
    baseline.hasVertexOffsets = !baseline.vertexOffsets.empty();
    track->AddKeyframe(std::move(baseline));
    Verbose(L"  Created baseline deformation keyframe (zero offsets) at t=%.3f\n", time);
    return true;
  }
  if (const auto* curveObject = dynamic_cast<const CRhinoCurveObject*>(object)) {
    ON_NurbsCurve nurbs;
    if (!GetCurveObjectNurbsForm(curveObject, nurbs)) {
      Verbose(L"[TMN] Warning: failed to extract curve NURBS form; initial curve not stored\n");
      return false;
    }
    track->SetCurveSnapshot(nurbs);
    Verbose(L"  Saved initial curve\n");
    std::vector<DeformationComponent> zeros(static_cast<size_t>(nurbs.CVCount()));
    for (int i = 0; i < nurbs.CVCount(); ++i) zeros[(size_t)i].indexI = i;
    baseline.SetComponentDeltas(zeros);
    track->AddKeyframe(baseline);
    Verbose(L"  Created baseline deformation keyframe (zero CV deltas) at t=%.3f\n", time);
    return true;
  }
  if (const auto* surfaceObject = dynamic_cast<const CRhinoSurfaceObject*>(object)) {
    const auto* surface = dynamic_cast<const ON_NurbsSurface*>(surfaceObject->Surface());
    if (!surface) return false;
    Verbose(L"  Saved initial surface\n");
    surfaceBaseline(*surface);
    return true;
  }
  if (const auto* brepObject = dynamic_cast<const CRhinoBrepObject*>(object); brepObject && brepObject->Brep()) {
    const ON_Brep& brep = *brepObject->Brep();
    if (!brep.IsValid()) return false;
    track->SetBrepSnapshot(brep);
    Verbose(L"  Saved initial brep\n");
    if (brep.FaceCount() == 1 && brep.Face(0)) {
      Verbose(L"  Single-face Brep detected; treating as surface for deformation\n");
      surfaceBaseline(*brep.Face(0));
    }
    return true;
  }
  if (const ON_SubD* subd = ObjectSubD(object)) {
    track->SetSubDSnapshot(*subd);
    Verbose(L"  Saved initial SubD\n");
    std::vector<DeformationComponent> zeros;
    for (const unsigned int id : subd->VertexIds()) {
      DeformationComponent c;
      c.kind = DeformationComponentKind::SubDVertex;
      c.indexI = static_cast<int>(id);
      zeros.push_back(c);
    }
    baseline.SetComponentDeltas(zeros);
    track->AddKeyframe(baseline);
    Verbose(L"  Created baseline deformation keyframe (zero SubD vertex deltas) at t=%.3f\n", time);
    return true;
  }
  // A morph control: its cage, and which cage point each grip stands on, so
  // that a key holds one delta per grip and the replay moves the cage points.
  if (const CRhinoMorphControl* control = CRhinoMorphControl::Cast(object); control && control->Control()) {
    const ON_MorphControl& morph = *control->Control();
    const ON_NurbsCage& cage = morph.m_nurbs_cage;
    if (!cage.IsValid()) return false;
    track->SetMorphControlSnapshot(morph);
    track->SetCageSnapshot(cage);
    std::unordered_map<int, CageGripIndex> gripMap;
    std::vector<DeformationComponent> zeros;
    std::vector<int> gripIndices;
    std::vector<ON_3dPoint> gripRest;  // where each grip's delta is measured from
    int grip = 0;                      // grips count the cage points i-major, then j, then k
    for (int i = 0; i < cage.CVCount(0); ++i)
      for (int j = 0; j < cage.CVCount(1); ++j)
        for (int k = 0; k < cage.CVCount(2); ++k, ++grip) {
          ON_3dPoint p;
          if (!cage.GetCV(i, j, k, p)) return false;
          gripIndices.push_back(grip);
          gripRest.push_back(p);
          gripMap[grip] = CageGripIndex{i, j, k};
          DeformationComponent c;
          c.kind = DeformationComponentKind::Grip;
          c.indexI = grip;
          zeros.push_back(c);
        }
    track->SetCageGripMap(gripMap);
    track->SetGripSnapshot(gripIndices, gripRest);
    baseline.SetComponentDeltas(zeros);
    track->AddKeyframe(baseline);
    Verbose(L"  Created baseline deformation keyframe (zero cage point deltas) at t=%.3f\n", time);
    return true;
  }
  // Other kinds have no grips here.
  return false;
}

// ---- group base frame ----

bool MakeGroupBaseFrame(KRecordContext& ctx, const CRhinoObject*& controller, const ON_UUID& controllerId,
                        AnimationTrack& track, XYZFrame& out) {
  if (!ctx.document || !controller) return false;
  CRhinoDoc& doc = *ctx.document;
  const bool hasKeys = !track.QuaternionKeys().empty();

  // 1. F: the controller's own frame.
  XYZFrame F;
  bool haveF = BasePointInterop::GetFrame(controller, F) && F.hasPoint && F.point.IsValid();
  if (!haveF) {
    XYZFrame made;
    const CRhinoObject* current = controller;
    if (BasePointInterop::EnsureBasePoint(doc, controller, made, current, false) && made.hasPoint &&
        made.point.IsValid()) {
      F = made;
      haveF = true;
    }
    if (current) controller = current;
  }
  const bool fPlaneUsable = haveF && F.hasFrame && F.frame.IsValid();

  // 2. Z's point.
  XYZFrame Z;
  const ON_3dPoint effectivePivot = track.GetEffectivePivot();
  if (hasKeys && effectivePivot.IsValid()) {
    Z.point = effectivePivot;
    Z.hasPoint = true;
  } else if (haveF) {
    Z.point = F.point;
    Z.hasPoint = true;
  }
  if (!Z.hasPoint) return false;

  // 3. Z's plane: the track's only when it has one of its own, else F's;
  // without either Z carries no axes, so no member's axes become world axes.
  const bool trackHasFrame = (track.HasInitialFrame() && track.InitialFrame().hasFrame) || track.HasFramePlane();
  ON_Plane plane;
  bool havePlane = false;
  if (trackHasFrame && track.GetEffectiveFrame().IsValid()) {
    plane = track.GetEffectiveFrame();
    havePlane = true;
  } else if (fPlaneUsable) {
    plane = F.frame;
    havePlane = true;
  }
  if (havePlane) {
    plane.origin = Z.point;
    plane.UpdateEquation();
    Z.frame = plane;
    Z.hasFrame = true;
  }

  const int topGroup = controller->Attributes().TopGroup();
  if (topGroup < 0 || topGroup >= doc.GroupTable().GroupCount() || doc.GroupTable()[topGroup].IsDeleted()) {
    out = Z;
    return true;
  }
  const std::vector<const CRhinoObject*> members = TakingPartMembers(doc, controller, topGroup);
  const auto proxies = BuildProxyMap(doc);
  const double groupTol = std::max(1e-5, 0.25 * std::max(0.0, doc.AbsoluteTolerance()));

  if (!hasKeys) {
    WriteWithProxy(doc, proxies, controllerId, Z);
    for (const CRhinoObject* member : members) {
      const ON_UUID memberId = member->Id();
      XYZFrame ignored;
      GetOrEnsureFrame(&doc, memberId, ignored);
      if (!HasOwnActiveTrack(ctx.manager, memberId)) WriteWithProxy(doc, proxies, memberId, Z);
    }
  } else {
    XYZFrame current;
    const CRhinoObject* now = doc.LookupObject(controllerId);
    const bool same = now && BasePointInterop::GetFrame(now, current) && current.hasPoint && current.point.IsValid() &&
                      current.point.DistanceTo(Z.point) <= groupTol;
    for (const CRhinoObject* member : members) {
      const ON_UUID memberId = member->Id();
      XYZFrame memberFrame;
      const bool had = GetOrEnsureFrame(&doc, memberId, memberFrame);
      if (!same || HasOwnActiveTrack(ctx.manager, memberId)) continue;
      if (!std::isfinite(groupTol)) continue;
      if (!had || memberFrame.point.DistanceTo(Z.point) > groupTol) WriteWithProxy(doc, proxies, memberId, Z);
    }
  }
  if (const CRhinoObject* again = doc.LookupObject(controllerId)) controller = again;
  out = Z;
  return true;
}

// ---- one object ----

namespace {

// A track this call created is removed again when the call writes no key,
// so a refused object is left without a partial track (baseline, group
// flags, pivot) that would look like animation.
class NewTrackGuard {
 public:
  NewTrackGuard(AnimationManager& manager, const ON_UUID& id)
      : m_manager(manager), m_id(id), m_existed(manager.GetTrack(id, TrackType::QuaternionKey) != nullptr) {}
  ~NewTrackGuard() {
    if (!m_kept && !m_existed) m_manager.RemoveTrack(m_id, TrackType::QuaternionKey);
  }
  NewTrackGuard(const NewTrackGuard&) = delete;
  NewTrackGuard& operator=(const NewTrackGuard&) = delete;
  void Keep() { m_kept = true; }

 private:
  AnimationManager& m_manager;
  ON_UUID m_id;
  bool m_existed;
  bool m_kept = false;
};

bool RecordDeformationOnly(KRecordContext& ctx, const CRhinoObject* target, const ON_UUID& id, const wchar_t* idText,
                           bool groupMode) {
  if (!ctx.document || !ctx.manager) return false;
  const CRhinoObject* object = LookupObjectAfterStep(ctx, id, idText, L"deformation-only lookup");
  if (!object) return false;
  const bool historyFlag = HasHistory(object);
  NewTrackGuard newTrack(*ctx.manager, id);
  AnimationTrack* track = ctx.manager->GetOrCreateTrack(id, TrackType::QuaternionKey);
  if (!track) {
    PrintRecordingTr(L"err.k.create_keyframe_track_failed",
                     L"  Failed to create a keyframe track for the selected object(s).\n");
    return false;
  }
  if (IsCurveObject(object) || (IsMorphControl(object) && !groupMode)) track->ClearQuaternionKeys();
  if (groupMode) {
    track->SetDrivesTopGroup(true);
    const int topGroup = target ? target->Attributes().TopGroup() : object->Attributes().TopGroup();
    if (!track->HasTopGroupIndex() && topGroup >= 0) track->SetTopGroupIndex(topGroup);
  }
  track->SetCategory(3);
  const bool firstKey = track->QuaternionKeys().empty() && track->Keyframes().empty();
  const ON_UUID clipId = FindKeyframeClip(*ctx.manager, track->GetTrackId(), id);
  SaveInitialGeometry(object, track, ctx.time);
  if (!RecordDeformationKey(ctx, object, *track, ctx.time, true)) {
    PrintRecordingTr(L"warn.k.skipped_deform_only_keyframe",
                     L"  [K] Skipped deformation-only keyframe (unsupported geometry type or missing baseline).\n");
    return false;
  }
  newTrack.Keep();
  ExtendDuration(*track, ctx.time);
  if (ON_UuidIsNil(clipId)) {
    ON_UUID created = ON_nil_uuid;
    if (ctx.manager->CreateClip(created, AnimationClip::KeyframeSegment, track->GetTrackId()) && !ON_UuidIsNil(created))
      ctx.manager->AddClipMember(created, id);
  }
  ON_Xform ignored;
  ctx.manager->TakeAppliedTransform(id, ignored);
  if (firstKey) RunWarmUps(ctx, id, historyFlag);
  RhinoApp().Print(
      L"%ls",
      TrFormat(L"msg.k.deform_keyframe_recorded", L"[TMN] Deformation keyframe recorded: t=%.3f\n", ctx.time).Array());
  return true;
}

}  // namespace

bool RecordObjectKeys(KRecordContext& ctx, const CRhinoObject* target, const ON_UUID& id, bool groupMode,
                      bool deformationMode) {
  if (ctx.attempts) ++*ctx.attempts;
  const ON_wString idText = ON_UuidToString(id);

  if (groupMode && ctx.document && target && IsKGroupDebug(ctx.manager)) {
    const int topGroup = target->Attributes().TopGroup();
    int members = -1;
    if (topGroup >= 0 && topGroup < ctx.document->GroupTable().GroupCount() &&
        !ctx.document->GroupTable()[topGroup].IsDeleted()) {
      std::vector<const CRhinoObject*> list;
      members = ctx.document->GroupTable().GroupMembers(topGroup, list);
    }
    ScopedCommandPrintRelease release;
    RhinoApp().Print(L"[TMN][KGroup] process controller=%ls topGroup=%d members=%d\n", idText.Array(), topGroup,
                     members);
  }

  // Exploded-view conflict: refused, counted, silent. A member its group's
  // offsets carry is refused as the member holding them is.
  if (ctx.manager) {
    const AnimationTrack* bz1 = ctx.manager->GetTrack(id, TrackType::BZ1Position);
    if ((bz1 && (bz1->HasInitialPosition() || !bz1->IsEmpty())) ||
        (ctx.document && FollowsGroupOffsets(*ctx.document, *ctx.manager, id))) {
      if (ctx.explosionConflicts) ++*ctx.explosionConflicts;
      return false;
    }
  }

  if (deformationMode || IsCurveObject(target) || (IsMorphControl(target) && !groupMode))
    return RecordDeformationOnly(ctx, target, id, idText.Array(), groupMode);

  // ---- transform path ----
  // A key that cannot hold the turn and scale the object stands at (the
  // user's scale past what a key stores) is refused before anything is
  // written: the base point, a member's share of its group's motion and the
  // user's change stay as they were, and the command leaves no undo step.
  // The motion the key extends: the object's own keys, else those of the
  // group that carries it, which a member keyed apart takes along. Without
  // either, a first key of the object alone: what the user did still decides
  // whether it can be keyed (its rest is the object as it stands, and one
  // collapsed by a vanishing scale is refused, as a key of that scale is).
  if (ctx.manager && ctx.document && target) {
    const AnimationTrack* motion = ctx.manager->GetTrack(id, TrackType::QuaternionKey);
    if ((!motion || motion->QuaternionKeys().empty()) && FollowsGroupKeys(*ctx.document, *ctx.manager, id))
      motion = FindGroupMotion(*ctx.document, *ctx.manager, target->Attributes().TopGroup(), nullptr);
    QuaternionKeyframe probe;
    probe.time = ctx.time;
    probe.position = ON_3dPoint::Origin;
    bool judged = false;
    ON_Xform recorded;
    if (motion && !motion->QuaternionKeys().empty()) {
      const KeyTurnAndScale standing = KeyTurnAndScaleAt(ctx, id, *motion);
      probe.rotation = standing.rotation;
      probe.scale = standing.scale;
      judged = true;
    } else if (!groupMode && ctx.manager->GetAppliedTransform(id, recorded)) {
      probe.scale = ON_3dVector(ON_3dVector(recorded[0][0], recorded[1][0], recorded[2][0]).Length(),
                                ON_3dVector(recorded[0][1], recorded[1][1], recorded[2][1]).Length(),
                                ON_3dVector(recorded[0][2], recorded[1][2], recorded[2][2]).Length());
      judged = true;
    }
    if (judged) {
      ON_wString why;
      if (!probe.Validate(why)) {
        RhinoApp().Print(L"%ls", TrFormat(L"err.k.keyframe_validation_failed",
                                          L"[TMN] Keyframe validation failed: %s\n", why.Array())
                                     .Array());
        return false;
      }
    }
  }
  // An object keyed apart from the group that carries it keeps the group's
  // poses at every other time: it takes the group's motion along first.
  const bool tookGroupMotion =
      !groupMode && ctx.document && ctx.manager &&
      TakeGroupMotionApart(*ctx.document, *ctx.manager, id, ctx.keyedIds ? *ctx.keyedIds : UuidSet());
  // A source hidden behind its proxy cannot be selected: it is keyed as it
  // stands, and its base point is written without a command.
  const CRhinoObject* selectable = ctx.document ? ctx.document->LookupObject(id) : nullptr;
  if (selectable && IsSelectableByScript(*ctx.document, *selectable)) {
    ON_wString script;
    script.Format(L"_-SelNone _SelID %ls _Enter", idText.Array());
    if (!RhinoApp().RunScript(ctx.document->RuntimeSerialNumber(), script.Array(), 0)) {
      PrintRecordingTr(L"err.k.xyzsetbasepoint_select_failed", L"  Unable to select object(s) for XYZSetBasePoint.\n");
      return false;
    }
  }
  const CRhinoObject* object = LookupObjectAfterStep(ctx, id, idText.Array(), L"selection");
  if (!object) return false;
  if (!ctx.manager) return false;
  const bool historyFlag = HasHistory(object);
  NewTrackGuard newTrack(*ctx.manager, id);
  AnimationTrack* track = ctx.manager->GetOrCreateTrack(id, TrackType::QuaternionKey);
  if (!track) {
    PrintRecordingTr(L"err.k.create_keyframe_track_failed",
                     L"  Failed to create a keyframe track for the selected object(s).\n");
    return false;
  }
  // A block instance's placement now is its rest: the group drive and the
  // pose inference measure its moves from it.
  RememberOriginalInstanceXform(*ctx.manager, *object, track);
  const bool droveGroup = track->DrivesTopGroup();
  track->SetDrivesTopGroup(groupMode);
  if (groupMode && target) {
    const int topGroup = target->Attributes().TopGroup();
    if (topGroup >= 0 && (!droveGroup || !track->HasTopGroupIndex())) track->SetTopGroupIndex(topGroup);
  }
  track->SetCategory(3);
  const ON_UUID trackId = track->GetTrackId();

  object = ConvertExtrusionToBrep(ctx.document, id, object, L"K");
  object = LookupObjectAfterStep(ctx, id, idText.Array(), L"extrusion conversion");
  if (!object) return false;
  const ON_UUID clipId = FindKeyframeClip(*ctx.manager, trackId, id);

  const bool pivotKnown = track->HasExplicitPivot() || track->HasPivot() || track->HasFramePlane();
  const bool hasKeys = !track->QuaternionKeys().empty();
  const bool useExistingPivot = groupMode ? hasKeys : (hasKeys && pivotKnown);

  if (IsKBasePointDebug(ctx.manager)) {
    XYZFrame a, g;
    const bool hasA = BasePointInterop::GetFrameFromAttributes(object, a) && a.hasPoint;
    const bool hasG = BasePointInterop::GetFrameFromUserData(object, g) && g.hasPoint;
    ScopedCommandPrintRelease release;
    RhinoApp().Print(L"[TMN][KBasePoint][K] pre obj=%ls drivesTopGroup=%d useExistingPivot=%d attrs=%ls geom=%ls\n",
                     idText.Array(), groupMode ? 1 : 0, useExistingPivot ? 1 : 0,
                     FormatPointOrMissing(hasA, a.point).Array(), FormatPointOrMissing(hasG, g.point).Array());
  }

  // The base point the geometry carried through the user's moves, turns and
  // scales since the last key. The user data rides with the geometry;
  // attribute strings a transform left behind would otherwise be copied over
  // it by EnsureBasePoint (the strings win there), and the key would lose the
  // move, or the next pass would read a turn or scale about the base point
  // (which leaves the point where it was) from stale axes and extents.
  XYZFrame carried, written;
  ON_Xform pendingMove;
  const bool carriedUsable =
      BasePointInterop::GetFrameFromUserData(object, carried) && carried.hasPoint && carried.point.IsValid();
  const bool stringsUsable =
      BasePointInterop::GetFrameFromAttributes(object, written) && written.hasPoint && written.point.IsValid();
  // An object the record knows nothing of that stands elsewhere than its
  // pose of the time (a document just opened holding a change it did not
  // store) was carried there with its geometry's copy as well.
  ON_Xform unrecorded;
  const bool stringsLeftBehind =
      carriedUsable && stringsUsable &&
      XYZFramesDiverge(carried, written, std::max(1e-6, 0.25 * ctx.positionTolerance), 1e-6) &&
      (ctx.manager->GetAppliedTransform(id, pendingMove) ||
       (!groupMode && object->Attributes().TopGroup() < 0 &&
        UnrecordedStanding(ctx, *object, *track, track->GetEffectivePivot(), unrecorded)));

  // Base frame.
  XYZFrame baseFrame;
  bool haveBase = false;
  if (ctx.document && stringsLeftBehind) {
    BasePointInterop::WriteFrame(*ctx.document, id, carried);
    object = LookupObjectAfterStep(ctx, id, idText.Array(), L"XYZ base point setup");
    if (!object) return false;
  }
  if (ctx.document) {
    if (groupMode) haveBase = MakeGroupBaseFrame(ctx, object, id, *track, baseFrame);
    if (!haveBase) {
      XYZFrame userData;
      if (IsKVerbose(ctx.manager) && !(BasePointInterop::GetFrameFromUserData(object, userData) && userData.hasPoint) &&
          (IsMorphControl(object) || historyFlag))
        RhinoApp().Print(
            L"[TMN] K: warning - running XYZSetBasePoint on history/morph objects may break bindings; proceeding.\n");
      const CRhinoObject* current = object;
      haveBase =
          BasePointInterop::EnsureBasePoint(*ctx.document, object, baseFrame, current, false) && baseFrame.hasPoint;
      if (current) object = current;
    }
  }
  if (!haveBase) {
    if (!useExistingPivot) {
      PrintRecordingTr(L"err.k.create_xyz_basepoint_failed",
                       L"  Unable to create an XYZ base point for the selected object(s).\n");
      return false;
    }
    baseFrame = XYZFrame();
    baseFrame.point = track->GetEffectivePivot();
    baseFrame.hasPoint = true;
    if (track->HasFramePlane()) {
      baseFrame.frame = track->GetEffectiveFrame();
      baseFrame.frame.origin = baseFrame.point;
      baseFrame.frame.UpdateEquation();
      baseFrame.hasFrame = true;
    }
  }

  object = LookupObjectAfterStep(ctx, id, idText.Array(), L"XYZ base point setup");
  if (!object) return false;
  // The first key fixes the track's reference size: the base point's
  // extents, which every pass scales with the pose. A base point without
  // extents would leave a scale key nothing to witness it by once the
  // document is saved and opened again, so it gets those the XYZ tools give.
  if (!useExistingPivot && haveBase && ctx.document && !baseFrame.hasExtents &&
      BasePointInterop::GiveDefaultExtents(object, baseFrame)) {
    BasePointInterop::WriteFrame(*ctx.document, id, baseFrame);
    object = LookupObjectAfterStep(ctx, id, idText.Array(), L"XYZ base point setup");
    if (!object) return false;
  }
  // A rotation clip riding on the keys turns the object under them: the key
  // holds the pose without the clip's turn at the key's time, so the pass,
  // which plays the key after the turn, shows the object where the user sees
  // it. The first key's rest (the track's frame and baseline geometry) is the
  // clip's: the object with the user's moves since the pass posed it and the
  // clip's turn undone, so the key holds those moves.
  ON_Xform clipTurn;
  const bool turnedByClip = ClipTurnUnderKeys(ctx, id, *track, ctx.time, baseFrame.point, clipTurn);
  ON_Xform toRest = clipTurn;
  // The clip's rest is where the object stands with the pass's pose (the
  // clip's turn) and the user's change since undone.
  if (turnedByClip && !groupMode && !hasKeys) PosedWithUserChange(*ctx.manager, id, toRest);
  std::unique_ptr<CRhinoObject> unturned = turnedByClip ? CopyWithPoseUndone(*object, toRest) : nullptr;
  XYZFrame restFrame = baseFrame;
  if (unturned) {
    ON_Xform undo = toRest;
    if (!undo.Invert() || !BasePointInterop::TransformFrame(undo, restFrame)) restFrame = baseFrame;
  }
  const bool unturnedRest = unturned != nullptr;
  const CRhinoObject* rest = unturned ? unturned.get() : object;
  const ON_3dPoint pivot = ResolveReferencePivot(rest, track, restFrame, useExistingPivot);
  if (IsKBasePointDebug(ctx.manager)) {
    ScopedCommandPrintRelease release;
    RhinoApp().Print(L"[TMN][KBasePoint][K] post obj=%ls pivot=(%.6f, %.6f, %.6f) base=%ls useExistingPivot=%d\n",
                     idText.Array(), pivot.x, pivot.y, pivot.z,
                     FormatPointOrMissing(baseFrame.hasPoint, baseFrame.point).Array(), useExistingPivot ? 1 : 0);
  }
  SaveInitialGeometry(rest, track, ctx.time);
  unturned.reset();
  track->TraceState(ctx.time, L"KRecording");

  object = LookupObjectAfterStep(ctx, id, idText.Array(), L"debug logging");
  if (!object) return false;
  if (IsKVerbose(ctx.manager)) {
    RhinoApp().Print(L"\n[TMN] K keyframe debug\n");
    RhinoApp().Print(L"  Object: %ls\n", object->ShortDescription(false));
    RhinoApp().Print(L"  Time: %.3f\n", ctx.time);
    RhinoApp().Print(L"  Pivot: (%.4f, %.4f, %.4f)\n", pivot.x, pivot.y, pivot.z);
    RhinoApp().Print(L"  XYZ base point: (%.4f, %.4f, %.4f)\n", baseFrame.point.x, baseFrame.point.y,
                     baseFrame.point.z);
    const double distance = pivot.DistanceTo(baseFrame.point);
    if (distance > 0.001) {
      RhinoApp().Print(L"  Pivot distance from snapshot = %.6f\n", distance);
      RhinoApp().Print(useExistingPivot ? L"  Using locked reference pivot\n"
                                        : L"  Warning: first keyframe pivot mismatch\n");
    } else {
      RhinoApp().Print(L"  Pivot matches XYZ base point\n");
    }
    if (const auto* brepObject = dynamic_cast<const CRhinoBrepObject*>(object)) {
      RhinoApp().Print(L"  Type: Brep\n");
      if (brepObject->Brep() && brepObject->Brep()->IsValid())
        RhinoApp().Print(L"  Brep faces: %d\n", brepObject->Brep()->FaceCount());
    } else {
      RhinoApp().Print(L"  Type: %ls\n", object->ShortDescription(false));
    }
  }

  // The transform key.
  QuaternionKeyframe key;
  key.time = ctx.time;
  ON_Xform pending;
  // A first key is the track's rest: the object stands where the user left
  // it, and the baseline geometry and frame were just taken from it as it
  // stands. What the user did to it before it had motion (a move, turn or
  // scale) is its shape, not a pose: taken into the key as well, every pass
  // that finds the object by its witnesses (after an Open, an Undo or Redo)
  // would apply it a second time. For a group, the drive would also carry
  // every other member by what the user did to the member holding the
  // track. Only under a rotation clip is the rest the clip's, with the
  // user's moves undone above, and the key holds them.
  ON_wString validation;
  const auto refuse = [&validation]() {
    RhinoApp().Print(L"%ls", TrFormat(L"err.k.keyframe_validation_failed", L"[TMN] Keyframe validation failed: %s\n",
                                      validation.Array())
                                 .Array());
    return false;
  };
  // K takes the user's change (U and the recorded move) only once it keys
  // it: a refused key leaves the object standing with its change, which the
  // next pose drops, a Save stores and an Undo takes back as before the K.
  // A first key drops the recorded move here (its rest holds it), having
  // been judged by it before anything was written.
  const bool firstKeyTakesChange = !hasKeys && (groupMode || !turnedByClip);
  // A first key of an object another of its tracks poses (a GD1 rider) took
  // its rest where it stands, U × P away from the rest those tracks hold: the
  // step keeps that move, or its Redo would put the object back at the other
  // tracks' rest and the key would pose it from there.
  if (!hasKeys && !groupMode && !unturnedRest && ctx.manager->Pass().Standing().AppliedTo(id))
    KeepRestTakenWhereItStands(*ctx.manager, id);
  if (firstKeyTakesChange) ctx.manager->TakeAppliedTransform(id, pending);
  // Keyed through its proxy, the key holds where the proxy stands from its shape.
  ON_UUID proxyId = ON_nil_uuid;
  ON_Xform proxyFromShape;
  const bool throughProxy = !groupMode && ProxyStandsFromShape(ctx, id, *track, proxyId, proxyFromShape);
  const bool hasRecordedTransform = ctx.manager->GetAppliedTransform(id, pending);
  // Only the user's own move of the object can have left its base point
  // behind; one the XYZ tools moved apart from it (they write no change of
  // the object) stays where the user put it.
  const bool userMovedObject = hasRecordedTransform || ctx.manager->Pass().Standing().UserChangeOf(id);
  object = LookupObjectAfterStep(ctx, id, idText.Array(), L"transform capture");
  if (!object) return false;
  if (!CaptureTransformKey(object, pivot, ctx, key, track, !hasKeys && !unturnedRest)) {
    PrintRecordingTr(L"warn.k.transform_capture_failed_fallback",
                     L"[TMN] Transform capture failed; using fallback method.\n");
    key.position = pivot;
    key.rotation = ON_Quaternion(1, 0, 0, 0);
    key.scale = ON_3dVector(1, 1, 1);
    ON_Xform recorded;
    if (ctx.manager->GetAppliedTransform(id, recorded)) {
      ON_3dPoint translation;
      ON_Quaternion rotation;
      ON_3dVector scale;
      if (DecomposeXform(recorded, translation, rotation, scale)) {
        key.rotation = rotation.Unitize() ? rotation : ON_Quaternion(1, 0, 0, 0);
        key.scale = scale;
        key.position = recorded * pivot;
      }
    }
  }

  if (throughProxy) {
    ON_3dPoint translation;
    ON_Quaternion rotation;
    ON_3dVector scale;
    if (pivot.IsValid() && DecomposeXform(proxyFromShape, translation, rotation, scale)) {
      key.position = proxyFromShape * pivot;
      key.rotation = rotation.Unitize() ? rotation : ON_Quaternion(1, 0, 0, 0);
      key.scale = scale;
    }
  }

  object = LookupObjectAfterStep(ctx, id, idText.Array(), L"post transform capture");
  if (!object) return false;
  if (IsKBasePointDebug(ctx.manager)) {
    XYZFrame now;
    const bool has = BasePointInterop::GetFrame(object, now) && now.hasPoint && now.point.IsValid();
    ScopedCommandPrintRelease release;
    RhinoApp().Print(
        L"[TMN][KBasePoint][K] obj=%ls drivesTopGroup=%d pivot=(%.6f, %.6f, %.6f) xyz=%ls keyWorld=(%.6f, %.6f, %.6f)\n",
        idText.Array(), groupMode ? 1 : 0, pivot.x, pivot.y, pivot.z,
        has ? ON_wString::FormatToString(L"(%.6f, %.6f, %.6f)", now.point.x, now.point.y, now.point.z).Array()
            : L"(missing)",
        key.position.x, key.position.y, key.position.z);
  }
  if (!key.Validate(validation)) return refuse();
  // The key holds the user's change from here on.
  ON_Xform keyed;
  ctx.manager->TakeAppliedTransform(id, keyed);

  // Write the key. From here on a key is written: the call reports it even
  // when a later lookup of the object fails.
  const double fps = ctx.manager->GetFrameRate();
  key.time = RetimeToExistingKey(ctx.time, track->QuaternionKeys(), ctx.timeTolerance, fps);
  if (groupMode && !hasRecordedTransform) {
    // Where the group's pivot stands: carried by the pose the pass last
    // applied (the record knows it), else the controller's base point. A
    // change the pass dropped since may have left one stored copy of the
    // base point where the change put it.
    XYZFrame now;
    ON_Xform stands;
    if (PosedWithUserChange(*ctx.manager, id, stands) && pivot.IsValid() && (stands * pivot).IsValid())
      key.position = stands * pivot;
    else if (BasePointInterop::GetFrame(object, now) && now.hasPoint && now.point.IsValid())
      key.position = now.point;
    else if (pivot.IsValid())
      key.position = pivot;
  }
  if (!track->SetQuaternionKeyAt(key.time, key)) track->AddQuaternionKey(key);
  newTrack.Keep();
  // The key holds the user's change: it is answered, and the object stands
  // at the keyed pose.
  ctx.manager->Pass().Standing().TakeUserChange(id);
  RecordKeyedPose(ctx, id, *track, key.time, turnedByClip ? &clipTurn : nullptr);
  if (throughProxy) {
    // The proxy's change is in the key (taking its recorded move takes it),
    // and the proxy, not the source, stands at the keyed pose.
    ON_Xform consumed;
    ctx.manager->TakeAppliedTransform(proxyId, consumed);
    ctx.manager->Pass().Standing().KeyPoseShownBy(id, proxyId);
  }
  // Its rest is where the key's pose, undone, puts it: the pose the key was
  // just recorded from, whatever the user's moves were.
  if (tookGroupMotion && ctx.document) {
    GiveRestGeometry(*ctx.document, *ctx.manager, id, *track);
    object = LookupObjectAfterStep(ctx, id, idText.Array(), L"post keyframe write");
    if (!object) return true;
  }
  // A source shown through its proxy keeps its rest and its base point.
  if (ctx.document && !throughProxy) {
    const double syncTol = std::max(1e-6, 0.25 * ctx.positionTolerance);
    SyncStoredFrameForms(*ctx.document, id, key.position, syncTol);
    if (userMovedObject) BringBasePointToKeyedPose(*ctx.document, *ctx.manager, id, *track, syncTol);
    if (groupMode && object->Attributes().TopGroup() >= 0)
      for (const CRhinoObject* member : TakingPartMembers(*ctx.document, object, object->Attributes().TopGroup())) {
        XYZFrame carried;
        if (!HasOwnActiveTrack(ctx.manager, member->Id()) && BasePointInterop::GetFrameFromUserData(member, carried) &&
            carried.hasPoint)
          SyncStoredFrameForms(*ctx.document, member->Id(), carried.point, syncTol);
      }
  }
  RhinoApp().Print(L"%ls",
                   TrFormat(L"msg.k.keyframe_recorded", L"[TMN] Keyframe recorded: t=%.3f\n", key.time).Array());
  if (IsKVerbose(ctx.manager)) {
    RhinoApp().Print(L"  Position: (%.4f, %.4f, %.4f)\n", key.position.x, key.position.y, key.position.z);
    RhinoApp().Print(L"  Rotation: (%.4f, %.4f, %.4f, %.4f)\n", key.rotation.a, key.rotation.b, key.rotation.c,
                     key.rotation.d);
    RhinoApp().Print(L"  Scale: (%.4f, %.4f, %.4f)\n", key.scale.x, key.scale.y, key.scale.z);
  }
  ExtendDuration(*track, key.time);
  ctx.manager->DropDeferredCopyTransform(id);
  if (groupMode && ctx.document && object->Attributes().TopGroup() >= 0) {
    std::vector<const CRhinoObject*> members;
    ctx.document->GroupTable().GroupMembers(object->Attributes().TopGroup(), members);
    for (const CRhinoObject* member : members)
      if (member) ctx.manager->DropDeferredCopyTransform(member->Id());
  }

  object = LookupObjectAfterStep(ctx, id, idText.Array(), L"post keyframe write");
  if (object) {
    const bool instance = IsInstance(object);
    ON_Xform X;
    bool xValid = ComposeKeyTransform(key, pivot, X);
    if (xValid && turnedByClip) {
      X = X * clipTurn;
      xValid = X.IsValid();
    }
    const bool deformed = !instance && !throughProxy && IsObjectDeformed(ctx, object, *track, X, xValid);
    RhinoApp().Print(L"%ls",
                     TrFormat(L"dbg.k.deform_detection_result", L"\n🔍 Deformation detection result: %ls\n",
                              deformed ? Tr(L"ui.common.yes", L"Yes").Array() : Tr(L"ui.common.no", L"No").Array())
                         .Array());
    object = LookupObjectAfterStep(ctx, id, idText.Array(), L"post deformation detection");
    if (object && deformed) {
      PrintRecordingTr(L"dbg.k.deform_recording_start",
                       L"\n🔄 Deformation detected; recording geometry animation data...\n");
      ON_Xform restFromWorld = X;
      const bool invertible = xValid && restFromWorld.Invert();
      RecordDeformationKey(ctx, object, *track, key.time, false, invertible ? &restFromWorld : nullptr);
    }
  }

  if (ON_UuidIsNil(clipId)) {
    ON_UUID created = ON_nil_uuid;
    if (!ctx.manager->CreateClip(created, AnimationClip::KeyframeSegment, trackId) || ON_UuidIsNil(created))
      PrintRecordingTr(L"err.k.create_keyframe_clip_failed",
                       L"  Failed to create a keyframe clip for the selected object(s).\n");
    else
      ctx.manager->AddClipMember(created, id);
  }
  PrintRecordingTr(L"msg.k.keyframe_record_success",
                   L"✅ Keyframe recorded successfully. The object remains at its current position.\n");
  ON_Xform taken;
  ctx.manager->TakeAppliedTransform(id, taken);
  if (!useExistingPivot) RunWarmUps(ctx, id, historyFlag);
  return true;
}

}  // namespace vorlane::commands
