// XZ1: a default rotation for each picked object (or, for a fully picked
// top-level group, for the member that keys the group): 360 degrees about
// the Z axis of the object's XYZ frame through its base point, over one
// second from the current time, as one rotation clip of its XZ1Clip track.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "animation/AnimationUndo.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "evaluation/UserChangesGiveBack.h"
#include "keyframe_commands/CommandShell.h"
#include "keyframe_commands/CommandTargets.h"
#include "keyframe_commands/GroupMemberKeys.h"
#include "keyframe_commands/KRecordContext.h"
#include "keyframe_commands/PathCommandSupport.h"
#include "common/DiagnosticChannels.h"
#include "common/Localization.h"
#include "evaluation/FrameHelpers.h"
#include "rhinoSdk.h"
#include "xyz/BasePointInterop.h"
#include "xyz/EnsureBasePoint.h"
#include "common/TimelinePanelService.h"

namespace {

using vorlane::commands::ResolveProxySource;

constexpr double kAngle = 360.0;
constexpr double kDuration = 1.0;

// How far an object may stand off its snapshot and still count as on it.
double SnapshotTolerance(const CRhinoDoc& doc) { return std::max(1e-4, 0.5 * doc.AbsoluteTolerance()); }

bool IsLiveExtrusionObject(const CRhinoObject* object) { return object && !object->IsDeleted(); }

ON_wString FormatDebugPoint(const ON_3dPoint& p) {
  return p.IsValid() ? ON_wString::FormatToString(L"(%.6f, %.6f, %.6f)", p.x, p.y, p.z) : ON_wString(L"(unset)");
}
ON_wString FormatDebugVector(const ON_3dVector& v) {
  return v.IsValid() ? ON_wString::FormatToString(L"(%.6f, %.6f, %.6f)", v.x, v.y, v.z) : ON_wString(L"(unset)");
}

// XZ1's own kind of motion when it picks a group's controller.
bool HasRotationClipTrack(const AnimationManager* manager, const ON_UUID& id) {
  if (!manager || ON_UuidIsNil(id)) return false;
  const AnimationTrack* track = manager->GetTrack(id, TrackType::XZ1Clip);
  return track && track->HasRotationClips();
}

// A rotation clip rides on the object's key track, when it has one: the
// track turns the object at rest and the keys pose it after. The frame read
// where the object stands now is taken back to rest, so the clip turns the
// object about its base point wherever the keys carry it. The object stands
// at the user's change over the keys' pose, and the change goes at the
// clip's first pose: the frame is taken back through both, or a move the
// user made before would live on as a turn about where the hand left it.
XYZFrame RestFrameUnderKeys(const AnimationManager& manager, const ON_UUID& id, const XYZFrame& frame) {
  const AnimationTrack* keys = manager.GetTrack(id, TrackType::QuaternionKey);
  AppliedPose pose;
  if (!keys || !keys->IsEnabled() || keys->IsHistoryDriven() || keys->QuaternionKeys().empty() ||
      !manager.GetLastPose(id, pose))
    return frame;
  ON_Xform toRest = pose.transform;
  if (const UserChange* change = manager.Pass().Standing().UserChangeOf(id)) toRest = change->xform * toRest;
  if (!toRest.IsValid() || !toRest.Invert()) return frame;
  XYZFrame rest = frame;
  rest.point = toRest * frame.point;
  if (rest.hasFrame && !rest.frame.Transform(toRest)) rest.frame = frame.frame;
  if (!rest.point.IsValid()) return frame;
  rest.frame.origin = rest.point;
  rest.frame.UpdateEquation();
  return rest;
}

// The clip's start puts the snapshot back in the object's place. An object
// the user moved, turned or scaled since the snapshot was taken no longer
// stands on it: a re-run takes it afresh, or the clip would start from
// where the object was. An object its keys pose stands where they put it,
// its snapshot being its rest: that is left as it is.
bool MovedSinceSnapshot(const AnimationManager& manager, const ON_UUID& id, const AnimationTrack& track,
                        const CRhinoObject& shape, double tolerance) {
  const AnimationTrack* keys = manager.GetTrack(id, TrackType::QuaternionKey);
  if (keys && keys->IsEnabled() && !keys->IsHistoryDriven() && !keys->QuaternionKeys().empty()) return false;
  const ON_Geometry* geometry = shape.Geometry();
  const ON_Geometry* snapshot = geometry ? vorlane::commands::TrackSnapshotOfKind(track, *geometry) : nullptr;
  if (!snapshot) return false;
  const ON_BoundingBox was = snapshot->BoundingBox(), now = shape.BoundingBox();
  if (!was.IsValid() || !now.IsValid()) return false;
  return was.m_min.DistanceTo(now.m_min) > tolerance || was.m_max.DistanceTo(now.m_max) > tolerance;
}

using vorlane::commands::HasOwnActiveTrack;
using vorlane::commands::ReplaceExtrusionWithBrep;

// Extrusions turn into polysurfaces (same id and attributes) before their
// base point is read, so they rotate about a stable point.
const CRhinoObject* ConvertExtrusionForRotation(CRhinoDoc& doc, const ON_UUID& id, const CRhinoObject* object) {
  bool replaced = false;
  const CRhinoObject* result = ReplaceExtrusionWithBrep(&doc, id, object, &replaced);
  if (replaced) RhinoApp().Print(L"[XZ1] Converted extrusion -> brep (polysurface) for stable base-point rotation.\n");
  return result;
}

// The group's members that the controller carries rigidly and that are still
// extrusions: converted before the rotation reads any base point.
void ConvertGroupExtrusionsForRotation(CRhinoDoc& doc, const AnimationManager& manager, int group,
                                       const ON_UUID& targetId) {
  if (group < 0 || group >= doc.m_group_table.GroupCount() || doc.m_group_table[group].IsDeleted()) return;
  std::vector<const CRhinoObject*> members;
  doc.m_group_table.GroupMembers(group, members);
  std::vector<ON_UUID> ids;
  for (const CRhinoObject* m : members) {
    if (!IsLiveExtrusionObject(m) || IsProxyObject(doc, *m) || m->Attributes().TopGroup() != group) continue;
    const ON_UUID id = ResolveProxySource(doc, *m);
    if (ON_UuidIsNil(id) || ON_UuidCompare(id, targetId) == 0 || HasOwnActiveTrack(&manager, id)) continue;
    if (m->ObjectType() == ON::extrusion_object) ids.push_back(m->Id());
  }
  for (const ON_UUID& id : ids)
    if (const CRhinoObject* m = doc.LookupObject(id); IsLiveExtrusionObject(m)) ConvertExtrusionForRotation(doc, id, m);
}

class CCommandXZ1 : public CRhinoCommand {
 public:
  ~CCommandXZ1() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"A1F2C3D4-5B6A-47E9-9ACD-112233445566"); }
  const wchar_t* EnglishCommandName() override { return L"XZ1"; }
  result RunCommand(const CRhinoCommandContext& context) override;
};
CCommandXZ1 theXZ1Command;

CRhinoCommand::result CCommandXZ1::RunCommand(const CRhinoCommandContext& context) {
  CRhinoDoc* doc = context.Document();
  if (!doc) return failure;
  AnimationManager* manager = GetTrackAnimationManager();
  if (!manager) return failure;
  const double t0 = manager->GetCurrentTime();
  if (manager->IsPlaying()) manager->Pause();
  // Base points are read below: those the watchers have not yet carried
  // along the user's moves are brought up first, before the picks, whose
  // objects the steps may replace.
  vorlane::commands::ServeQueuedUserMoves(manager);
  // The tracks and clips the run writes are part of its undo step.
  AnimationUndoScope undo(doc, manager, EnglishCommandName(), ON_nil_uuid);

  CRhinoGetObject go;
  go.SetCommandPrompt(Tr("cmd.xz1.prompt.select_objects", L"Select objects to create an XZ1 rotation animation"));
  go.EnableSubObjectSelect(false);
  go.GetObjects(1, 0);
  if (go.CommandResult() != success) return go.CommandResult();

  double S = manager->GetCurrentTime();
  if (!std::isfinite(S)) S = manager->GetStartTime();
  S = std::max(S, manager->GetStartTime());
  S = std::max(S, 0.0);
  const double E = S + kDuration;
  manager->SetLooping(false);

  UuidSet selected;
  for (int i = 0; i < go.ObjectCount(); ++i)
    if (const CRhinoObject* o = go.Object(i).Object()) {
      const ON_UUID id = ResolveProxySource(*doc, *o);
      if (!ON_UuidIsNil(id)) selected.insert(id);
    }
  std::map<int, vorlane::commands::GroupSelection> groups;
  auto selectionOf = [&](int g) -> const vorlane::commands::GroupSelection& {
    auto found = groups.find(g);
    if (found == groups.end())
      found = groups.emplace(g, vorlane::commands::ReadGroupSelection(*doc, g, selected)).first;
    return found->second;
  };

  std::set<int> processedGroups;
  // Each target once: an object and its proxy are one target.
  std::set<ON_UUID, ON_UuidByteLess> processedTargets;
  int createdCount = 0;
  for (int i = 0; i < go.ObjectCount(); ++i) {
    const CRhinoObject* pickedObject = go.Object(i).Object();
    if (!pickedObject) continue;
    const ON_UUID id = ResolveProxySource(*doc, *pickedObject);
    if (ON_UuidIsNil(id)) continue;
    const CRhinoObject* object = doc->LookupObject(id);
    if (!IsLiveExtrusionObject(object)) continue;
    const int g = object->Attributes().TopGroup();
    const bool groupMode = vorlane::commands::KeysGroupAsOne(*manager, id, g, selectionOf(g));
    const CRhinoObject* target = object;
    if (groupMode) {
      if (!processedGroups.insert(g).second) continue;
      target = vorlane::commands::PickGroupController(doc, manager, g, object, HasRotationClipTrack);
    }
    if (!IsLiveExtrusionObject(target)) continue;
    const ON_UUID targetId = ResolveProxySource(*doc, *target);
    if (ON_UuidIsNil(targetId)) continue;
    if (const CRhinoObject* found = doc->LookupObject(targetId)) target = found;
    if (!processedTargets.insert(targetId).second) continue;

    // A member rotated apart from the group that carries it by keys keeps
    // the group's poses outside its clip: it takes the group's motion along
    // as its own key track, on which the rotation clip rides.
    if (!groupMode) vorlane::commands::TakeGroupMotionAlong(*doc, *manager, targetId, selected);

    const bool existed = manager->GetTrack(targetId, TrackType::XZ1Clip) != nullptr;
    AnimationTrack* track = manager->GetOrCreateTrack(targetId, TrackType::XZ1Clip);
    if (!track) continue;
    const bool drovePreviously = track->DrivesTopGroup();
    // A rotation track that carries its group goes on carrying it when its
    // member is picked alone: the rest of the group keeps its rotation.
    track->SetDrivesTopGroup(groupMode || drovePreviously);
    if (groupMode && g >= 0 && !(drovePreviously && track->HasTopGroupIndex())) track->SetTopGroupIndex(g);
    track->SetCategory(1);
    track->SetRotationAxis(2);
    track->SetRotationAxisSpace(0);
    RhinoApp().Print(L"Setting up XYZ-based rotation for object...\n");
    if (groupMode && g >= 0) {
      ConvertGroupExtrusionsForRotation(*doc, *manager, g, targetId);
      if (const CRhinoObject* again = doc->LookupObject(targetId); IsLiveExtrusionObject(again)) target = again;
    }
    const bool hadClips = track->HasRotationClips();
    if (!hadClips) target = ConvertExtrusionForRotation(*doc, targetId, target);

    XYZFrame frame;
    const CRhinoObject* current = target;
    bool framed = BasePointInterop::GetFrameFromUserData(target, frame) && frame.hasPoint && frame.point.IsValid();
    if (!framed) {
      frame = XYZFrame();
      framed = BasePointInterop::GetFrameFromAttributes(target, frame) && frame.hasPoint && frame.point.IsValid();
    }
    if (!framed) {
      frame = XYZFrame();
      framed = BasePointInterop::EnsureBasePoint(*doc, target, frame, current, groupMode) && frame.hasPoint &&
               frame.point.IsValid();
    }
    if (!framed) {
      RhinoApp().Print(L"[XZ1] Unable to establish XYZ base point for object.\n");
      if (!existed) manager->RemoveTrack(targetId, TrackType::XZ1Clip);
      continue;
    }
    if (!IsLiveExtrusionObject(current)) current = doc->LookupObject(targetId);
    if (!frame.hasFrame || !frame.frame.IsValid()) {
      ON_Plane plane = track->GetEffectiveFrame();
      if (!plane.IsValid()) plane = ON_Plane();
      frame.frame = plane;
      frame.hasFrame = true;
    }
    frame.frame.origin = frame.point;
    frame.frame.UpdateEquation();
    BasePointInterop::WriteFrameAttributes(*doc, targetId, frame);
    RhinoApp().Print(L"Using XYZ base point as pivot: (%.2f, %.2f, %.2f)\n", frame.point.x, frame.point.y,
                     frame.point.z);
    track->BindXYZFrame(RestFrameUnderKeys(*manager, targetId, frame));

    const CRhinoObject* shape = IsLiveExtrusionObject(current) ? current : doc->LookupObject(targetId);
    if (shape && shape->Geometry()) {
      const ON_Geometry* geometry = shape->Geometry();
      const bool retake = MovedSinceSnapshot(*manager, targetId, *track, *shape, SnapshotTolerance(*doc));
      if (const auto* subd = dynamic_cast<const ON_SubD*>(geometry)) {
        if (retake || !track->HasSubDSnapshot()) track->SetSubDSnapshot(*subd);
      } else if (const auto* brep = dynamic_cast<const ON_Brep*>(geometry)) {
        if (retake || !track->HasBrepSnapshot()) track->SetBrepSnapshot(*brep);
      } else if (const auto* surface = dynamic_cast<const ON_NurbsSurface*>(geometry)) {
        if (retake || !track->HasSurfaceSnapshot()) track->SetSurfaceSnapshot(*surface);
      } else if (const auto* curve = dynamic_cast<const ON_NurbsCurve*>(geometry)) {
        if (retake || !track->HasCurveSnapshot()) track->SetCurveSnapshot(*curve);
      } else if (const auto* mesh = dynamic_cast<const ON_Mesh*>(geometry)) {
        if (retake || !track->HasMeshSnapshot()) track->SetMeshSnapshot(*mesh);
      }
    }
    track->EnsureFrameDefaults(shape, false);

    if (DiagOn(Diag::XZ1)) {
      const ON_Plane ref = track->GetEffectiveFrame();
      const ON_Plane eval = track->GetOrthonormalFrame();
      RhinoApp().Print(L"[XZ1DBG] Initial flags: pos=%d frame=%d scale=%d refPivot=%d refFrameValid=%d\n",
                       track->HasInitialPosition() ? 1 : 0, track->HasFramePlane() ? 1 : 0, track->HasScale() ? 1 : 0,
                       track->HasExplicitPivot() ? 1 : 0, ref.IsValid() ? 1 : 0);
      RhinoApp().Print(L"[XZ1DBG] InitialPosition=%ls InitialScale=%ls\n",
                       FormatDebugPoint(track->InitialPosition()).Array(),
                       FormatDebugVector(track->GetScale()).Array());
      RhinoApp().Print(L"[XZ1DBG] RefPivot=%ls EvalPivot=%ls\n", FormatDebugPoint(track->GetEffectivePivot()).Array(),
                       FormatDebugPoint(track->GetEffectivePivot()).Array());
      RhinoApp().Print(L"[XZ1DBG] RefFrame X=%ls Y=%ls Z=%ls\n", FormatDebugVector(ref.xaxis).Array(),
                       FormatDebugVector(ref.yaxis).Array(), FormatDebugVector(ref.zaxis).Array());
      RhinoApp().Print(L"[XZ1DBG] EvalFrame X=%ls Y=%ls Z=%ls\n", FormatDebugVector(eval.xaxis).Array(),
                       FormatDebugVector(eval.yaxis).Array(), FormatDebugVector(eval.zaxis).Array());
      RhinoApp().Print(L"[XZ1DBG] XYZ snapshot pivot=%ls hasFrame=%d\n", FormatDebugPoint(frame.point).Array(),
                       frame.hasFrame ? 1 : 0);
    }

    track->SetDuration(std::max(E, track->GetDuration()));
    track->AssignRotationClips({RotationClip{S, E}}, kAngle, true);
    track->RebuildRotationKeys();
    RhinoApp().Print(L"[XZ1] Default rotation: %.1f degrees over %.1f seconds around %ls-axis (XYZ base point)\n",
                     kAngle, kDuration, L"Z");
    if (DiagOn(Diag::XZ1) && track->HasRotationClips()) {
      RhinoApp().Print(L"Stored %d rotation clips in track\n", static_cast<int>(track->RotationClips().size()));
      for (size_t c = 0; c < track->RotationClips().size(); ++c)
        RhinoApp().Print(L"  Rotation clip %d: Start=%.2f, End=%.2f\n", static_cast<int>(c),
                         track->RotationClips()[c].start, track->RotationClips()[c].end);
    }
    // A re-run keeps the track's clip: the track has one rotation clip, so one timeline clip.
    bool madeClip = false;
    const ON_UUID clipId = vorlane::commands::ReuseOrCreatePathClip(*manager, track->GetTrackId(), madeClip);
    if (ON_UuidIsNil(clipId)) {
      RhinoApp().Print(L"[XZ1] Failed to create rotation clip\n");
    } else {
      manager->AddClipMember(clipId, targetId);
      RhinoApp().Print(L"[XZ1] Created rotation clip and attached to object\n");
    }
    ++createdCount;
  }

  if (createdCount == 0) {
    RhinoApp().Print(L"No animation tracks were created.\n");
    return cancel;
  }
  // The range covers the clip.
  if (manager->GetEndTime() < E) manager->SetEndTime(E);
  RhinoApp().Print(
      L"Created XYZ-based rotation animation for %d object(s)\nStart: %.2f seconds\nDuration: %.1f seconds\nRotation: %.1f degrees around "
      L"%ls-axis\nRotation pivot: XYZ base point\n",
      createdCount, S, kDuration, kAngle, L"Z");
  TimelinePanel().OpenTimelineTab();
  TimelinePanel().RefreshTimeline();
  doc->Redraw();
  doc->SetModifiedFlag(true);
  // The objects it turns follow their new clip; every other keeps its hand change.
  SeekKeepingOthersChanges(*manager, doc, t0, processedTargets);
  return success;
}

}  // namespace

namespace vorlane::commands {
// Referencing it keeps this file's command objects in a program linked from the static library.
void LinkXZ1CommandForTesting() {}
}  // namespace vorlane::commands
