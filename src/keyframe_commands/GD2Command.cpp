// GD2: an object deforms along a path curve. The deformation works on a
// mesh: a mesh object is used directly, any other object gets a preview
// proxy (its render mesh on the "TMN_Proxy" layer, linked to it by
// "Tamsorin.ProxySourceId"). The object (a proxy's source) gets a GD2Clip
// track with the path, a mesh snapshot and one span, a clip labelled "GD2".
#include <vector>

#include "animation/AnimationUndo.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/RenderMesh.h"
#include "keyframe_commands/CommandShell.h"
#include "keyframe_commands/CommandTargets.h"
#include "keyframe_commands/PathCommandSupport.h"
#include "evaluation/ProxyLayer.h"
#include "common/Localization.h"
#include "common/MadeObjectMark.h"
#include "common/ProxyLink.h"
#include "common/TransformMath.h"
#include "rhinoSdk.h"
#include "xyz/BasePointInterop.h"

namespace {

using namespace vorlane::commands;

bool IsLiveSource(const CRhinoObject* object) { return object && !object->IsDeleted(); }

// The kinds GD2 bends: a mesh, and what has a render mesh for its proxy. The
// target prompt takes only these, so it refuses another kind (a curve, a
// point) saying which it takes.
constexpr unsigned int kGD2TargetKinds = ON::surface_object | ON::brep_object | ON::mesh_object | ON::subd_object |
                                         ON::extrusion_object | ON::instance_reference;

// The source's proxy: the one the manager registered when it is a live mesh,
// else a live mesh whose link names the source (the string the registry is
// rebuilt from), unless it is a user's copy of a proxy (common/ProxyLink.h):
// that one is the user's, never reused.
const CRhinoObject* FindProxyForSource(CRhinoDoc& doc, const AnimationManager& manager, const ON_UUID& sourceId) {
  const CRhinoObject* registered = doc.LookupObject(manager.GetProxyForSource(sourceId));
  if (IsLiveSource(registered) && registered->ObjectType() == ON::mesh_object) return registered;
  for (const CRhinoObject* object : doc.Objects()) {
    if (!IsLiveSource(object) || object->ObjectType() != ON::mesh_object) continue;
    if (ON_UuidCompare(object->Id(), sourceId) == 0) continue;
    if (ON_UuidCompare(ReadProxyLink(object->Attributes(), object->Id()), sourceId) == 0) return object;
  }
  return nullptr;
}

// The move the last pass gave the target itself (another track of it poses
// it at the current time), as the transform that takes it back to rest;
// false when the target stands at rest. The proxy, the mesh snapshot and the
// frame are the target's at rest: a pose comes from the time, never from
// the time GD2 ran at.
bool PoseBackToRest(const AnimationManager& manager, const ON_UUID& targetId, ON_Xform& back) {
  AppliedPose pose;
  if (!manager.GetLastPose(targetId, pose) || ON_UuidCompare(pose.objectId, targetId) != 0) return false;
  back = pose.transform;
  return back.IsValid() && !back.IsIdentity(kIdentityXformTolerance) && back.Invert();
}

// The user's own move, turn or scale of the target since the pass last bent
// it (the transform watcher's exact product of the host's transforms), taken:
// the run answers it by carrying the snapshot and the frame. False when the
// user changed nothing since; a change of shape is no such change, and the
// snapshot then stays.
bool TakeHandChange(AnimationManager& manager, const ON_UUID& targetId, ON_Xform& change) {
  UserChange taken;
  if (!manager.Pass().Standing().TakeUserChange(targetId, &taken)) return false;
  change = taken.xform;
  return change.IsValid() && !change.IsIdentity(kIdentityXformTolerance);
}

class CCommandGD2 : public CRhinoCommand {
 public:
  ~CCommandGD2() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"7A7F6B13-9D41-4D20-9B6A-35E34F6A2C2B"); }
  const wchar_t* EnglishCommandName() override { return L"GD2"; }
  result RunCommand(const CRhinoCommandContext& context) override;
};
CCommandGD2 theGD2Command;

CRhinoCommand::result CCommandGD2::RunCommand(const CRhinoCommandContext& context) {
  CRhinoDoc* doc = context.Document();
  if (!doc) return failure;
  AnimationManager* manager = GetTrackAnimationManager();
  if (!manager) return failure;
  const double t0 = manager->GetCurrentTime();
  if (manager->IsPlaying()) manager->Pause();
  // The run starts from where the user left the target: the base point
  // and the pose the watchers have not yet carried along the user's moves
  // are brought up first, as an idle pass would, before the picks, whose
  // objects the steps may replace.
  ServeQueuedUserMoves(manager);
  // The tracks and clips the run writes are part of its undo step.
  AnimationUndoScope undo(doc, manager, EnglishCommandName(), ON_nil_uuid);

  ON_UUID curveId, targetId;
  const result picks = PickPathAndTarget(
      *doc,
      {Tr("prompt.gd2.select_curve", L"Select a curve"),
       Tr("prompt.gd2.select_target", L"Select an object (non-mesh targets will auto-create a preview mesh)"),
       "err.gd2.path_length", L"[GD2] The path curve has no length.\n", kGD2TargetKinds},
      curveId, targetId);
  if (picks != success) return picks;
  const CRhinoObject* target = doc->LookupObject(targetId);
  const double duration = PathRunDuration(*manager);
  const bool meshTarget = target->ObjectType() == ON::mesh_object;

  ON_Xform toRest;
  const bool posed = PoseBackToRest(*manager, targetId, toRest);
  // The target's render mesh at rest.
  const auto buildRestMesh = [&](ON_Mesh& mesh) {
    return BuildRenderMesh(target, mesh) && (!posed || mesh.Transform(toRest));
  };
  ON_Mesh renderMesh;
  bool builtThisRun = false;
  ON_UUID createdProxy = ON_nil_uuid;
  if (!meshTarget) {
    const CRhinoObject* proxy = FindProxyForSource(*doc, *manager, targetId);
    if (!proxy) {
      if (!buildRestMesh(renderMesh)) {
        RhinoApp().Print(L"%ls", Tr("cmd.gd2.no_rendermesh",
                                    L"[GD2] Target object cannot generate a render mesh (RenderMesh); preview proxy "
                                    L"cannot be created.\n")
                                     .Array());
        return failure;
      }
      builtThisRun = true;
      const int layer = EnsureProxyLayer(*doc);
      if (layer < 0) {
        RhinoApp().Print(L"%ls", Tr("cmd.gd2.proxy_create_failed", L"[GD2] Failed to create preview proxy.\n").Array());
        return failure;
      }
      ON_3dmObjectAttributes attributes = target->Attributes();
      attributes.PurgeUserData();
      attributes.DeleteAllUserStrings();
      // The proxy's id is chosen here so that it carries its mark from the start.
      attributes.m_uuid = ON_CreateUuid();
      WriteMadeMark(attributes, attributes.m_uuid);
      attributes.m_layer_index = layer;
      attributes.m_name = MakeProxyName(*target, L"GD2");
      attributes.SetUserString(kProxySourceIdKey, ON_UuidToString(targetId).Array());
      attributes.SetUserString(kGD2ProxyKey, L"1");
      const CRhinoObject* added = doc->AddMeshObject(renderMesh, &attributes);
      if (!IsLiveSource(added)) {
        RhinoApp().Print(L"%ls", Tr("cmd.gd2.proxy_create_failed", L"[GD2] Failed to create preview proxy.\n").Array());
        return failure;
      }
      if (ON_UuidIsNil(added->Id())) {
        RhinoApp().Print(
            L"%ls", Tr("cmd.gd2.proxy_create_no_id", L"[GD2] Failed to create preview proxy (no valid ID).\n").Array());
        doc->DeleteObject(CRhinoObjRef(added), true, true);
        return failure;
      }
      if (ON_UuidCompare(added->Id(), attributes.m_uuid) != 0) {  // the document chose another id
        const ON_UUID id = added->Id();
        ON_3dmObjectAttributes marked = added->Attributes();
        WriteMadeMark(marked, id);
        doc->ModifyObjectAttributes(CRhinoObjRef(id), marked, true);
        if (const CRhinoObject* now = doc->LookupObject(id); IsLiveSource(now)) added = now;
      }
      createdProxy = added->Id();
      proxy = added;
    }
    manager->RegisterProxy(targetId, proxy->Id());
    if (!manager->IsProxyCacheEnabled()) manager->SetProxyCacheEnabled(true);
  }
  // A proxy made for a track that then fails goes again.
  auto dropCreatedProxy = [&] {
    if (ON_UuidIsNil(createdProxy)) return;
    manager->UnregisterProxy(targetId);
    doc->DeleteObject(CRhinoObjRef(createdProxy), true, true);
  };

  const bool existed = manager->GetTrack(targetId, TrackType::GD2Clip) != nullptr;
  AnimationTrack* track = manager->GetOrCreateTrack(targetId, TrackType::GD2Clip);
  if (!track) {
    dropCreatedProxy();
    return failure;
  }
  const ON_UUID trackId = track->GetTrackId();
  target = doc->LookupObject(targetId);
  // A mesh the user moved, turned or scaled by hand since the last pass
  // bent it no longer stands on the snapshot: the run starts from the mesh
  // at rest where the user left it, its snapshot and frame carried by the
  // user's change. A mesh still where the last pass put it keeps both, so a
  // re-run never bends it twice.
  if (ON_Xform change; meshTarget && existed && track->IsEnabled() && track->HasMeshSnapshot() &&
                       TakeHandChange(*manager, targetId, change)) {
    ON_Mesh rest(*track->GetMeshSnapshot());
    if (rest.Transform(change)) {
      track->SetMeshSnapshot(rest);
      // The samples bent the snapshot the user moved away from.
      manager->InvalidateAllTrackCaches(trackId);
      XYZFrame frame = track->HasInitialFrame() ? track->InitialFrame() : track->CurrentFrame();
      if (frame.hasPoint && BasePointInterop::TransformFrame(change, frame)) track->BindXYZFrame(frame);
    }
  }
  track->SetDrivesTopGroup(false);
  // A re-run finds the target bent along the path and its base point where
  // the bend put it: the track keeps the frame its snapshot was taken in.
  if (XYZFrame frame; !track->HasMeshSnapshot() && posed && BasePointInterop::GetFrame(target, frame) &&
                      frame.hasPoint && BasePointInterop::TransformFrame(toRest, frame))
    track->SetCurrentXYZFrame(frame);
  else if (!track->HasMeshSnapshot())
    SeedTrackFrame(*doc, *track, *target, targetId);
  target = doc->LookupObject(targetId);
  track->EnsureFrameDefaults(target, false);
  track->SetDuration(duration);
  track->SetGD2PathCurveId(curveId);
  track->SetGD2TargetObjectId(targetId);
  track->SetGD2Cycles(1.0);
  track->SetGD2StartOffsetRatio(0.0);
  track->ClearGD2StartOffset();
  track->SetGD2Reverse(false);
  if (!track->HasMeshSnapshot()) {
    if (meshTarget) {
      if (const auto* mesh = dynamic_cast<const ON_Mesh*>(target->Geometry())) {
        ON_Mesh rest(*mesh);
        if (!posed || rest.Transform(toRest)) track->SetMeshSnapshot(rest);
      }
    } else {
      if (!builtThisRun || renderMesh.VertexCount() == 0) buildRestMesh(renderMesh);
      if (renderMesh.VertexCount() > 0 && renderMesh.FaceCount() > 0) track->SetMeshSnapshot(renderMesh);
    }
  }
  track->SetRotationClips({RotationClip{0.0, duration}}, 0.0);

  bool created = false;
  const ON_UUID clipId = ReuseOrCreatePathClip(*manager, trackId, created);
  if (ON_UuidIsNil(clipId)) {
    RhinoApp().Print(L"[GD2] Failed to create GD2 clip");
    if (!existed) manager->RemoveTrack(targetId, TrackType::GD2Clip);
    dropCreatedProxy();
    return failure;
  }
  FinishPathRun(*doc, *manager, clipId, targetId, duration, L"GD2", "msg.gd2.track_created",
                L"[GD2] GD2 track created\n", t0);
  return success;
}

}  // namespace

namespace vorlane::commands {
// Referencing it keeps this file's command objects in a program linked from the static library.
void LinkGD2CommandForTesting() {}
}  // namespace vorlane::commands
