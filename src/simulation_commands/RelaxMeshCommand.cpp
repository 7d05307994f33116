// TMNRelaxMesh: bakes a relax clip for one mesh object: its rest becomes the
// track's snapshot, and the relax engine writes the keys that take it to its
// smoothed shape, from the current time.
#include <algorithm>
#include <cmath>
#include <memory>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/AnimationUndo.h"
#include "common/Localization.h"
#include "evaluation/UserChangesGiveBack.h"
#include "rhinoSdk.h"
#include "simulation/BakeClip.h"
#include "simulation/BakeRates.h"
#include "simulation/RelaxMesh.h"
#include "simulation/SimulationParams.h"
#include "simulation/SimulationTracks.h"
#include "keyframe_commands/GroupMemberKeys.h"
#include "simulation_commands/BakeRest.h"
#include "simulation_commands/GravityCommandSupport.h"
#include "common/TimelinePanelService.h"

namespace {

using namespace vorlane::simulation;

class CCommandTMNRelaxMesh : public CRhinoCommand {
 public:
  ~CCommandTMNRelaxMesh() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"8B1E16B1-6E25-4A15-9F77-DA4C6B54F7B9"); }
  const wchar_t* EnglishCommandName() override { return L"TMNRelaxMesh"; }
  result RunCommand(const CRhinoCommandContext& context) override;
};
CCommandTMNRelaxMesh theTMNRelaxMeshCommand;

// The four answers over the defaults. False when a prompt was cancelled.
bool AskRelaxParams(RelaxParams& params) {
  double duration = params.duration, iterations = params.iterations, strength = params.strength;
  if (!AskBakeNumber(L"Relax duration (seconds)", duration) || !AskBakeNumber(L"Relax iterations", iterations) ||
      !AskBakeNumber(L"Relax strength (alpha 0..1)", strength))
    return false;
  params.duration = duration;
  // Clamped in double before rounding: a huge answer must not overflow the int.
  if (std::isfinite(iterations))
    params.iterations = static_cast<int>(std::llround(std::clamp(iterations, -1.0, 501.0)));
  params.strength = strength;

  CRhinoGetOption get;
  get.SetCommandPrompt(L"Pin boundary vertices?");
  const int yes = get.AddCommandOption(RHCMDOPTNAME(L"Yes"));
  const int no = get.AddCommandOption(RHCMDOPTNAME(L"No"));
  get.AcceptNothing(true);
  const CRhinoGet::result r = get.GetOption();
  if (r == CRhinoGet::option) {
    if (get.OptionIndex() == no)
      params.pinBoundary = false;
    else if (get.OptionIndex() == yes)
      params.pinBoundary = true;
  } else if (r != CRhinoGet::nothing) {
    return false;
  }
  params = SanitizeRelaxParams(params);
  return true;
}

// The mesh the relax starts from: the first run's the mesh as it stands, a
// run again's the rest its track keeps carried by the user's change
// (`BakeRest.h`). `userChangeTaken` says whether that change went in.
ON_Mesh RelaxRest(const AnimationManager& manager, const ON_UUID& objectId, const ON_Mesh& shown,
                  bool& userChangeTaken) {
  userChangeTaken = false;
  const AnimationTrack* track = manager.GetTrack(objectId, TrackType::Keyframe);
  if (!track || !track->HasMeshSnapshot() || !track->GetMeshSnapshot()) return shown;
  ON_Mesh rest(*track->GetMeshSnapshot());
  userChangeTaken = CarryByUnkeyedChange(manager, objectId, rest);
  return rest;
}

CRhinoCommand::result CCommandTMNRelaxMesh::RunCommand(const CRhinoCommandContext& context) {
  CRhinoDoc* doc = context.Document();
  if (!doc) return failure;
  AnimationManager* manager = GetTrackAnimationManager();
  if (!manager) {
    RhinoApp().Print(L"TMNRelaxMesh: animation manager not available.\n");
    return failure;
  }

  CRhinoGetObject get;
  get.SetCommandPrompt(L"TMNRelaxMesh: select a mesh to relax");
  get.SetGeometryFilter(ON::mesh_object);
  get.EnableSubObjectSelect(false);
  get.EnablePreSelect(true, true);
  if (get.GetObjects(1, 1) != CRhinoGet::object) return get.CommandResult();
  const CRhinoMeshObject* object = dynamic_cast<const CRhinoMeshObject*>(get.Object(0).Object());
  if (!object || object->IsDeleted()) {
    RhinoApp().Print(L"TMNRelaxMesh: please select a mesh object.\n");
    return cancel;
  }
  const ON_UUID objectId = object->ModelObjectId();
  if (ON_UuidIsNil(objectId)) return failure;
  const ON_Mesh* mesh = object->Mesh();
  // The vertex count is asked first: a mesh without vertices is not valid either.
  if (mesh && mesh->VertexCount() == 0) {
    RhinoApp().Print(L"TMNRelaxMesh: mesh has no vertices.\n");
    return cancel;
  }
  if (!mesh || !mesh->IsValid()) {
    RhinoApp().Print(L"TMNRelaxMesh: mesh geometry not available.\n");
    return failure;
  }

  RelaxParams params;
  if (!AskRelaxParams(params)) return cancel;
  const double fps = MotionBakeRate(manager->GetFrameRate());
  bool userChangeTaken = false;
  const ON_Mesh rest = RelaxRest(*manager, objectId, *mesh, userChangeTaken);
  ON_Mesh snapshot(rest);
  snapshot.Compact();
  // Checked before any track is touched, so a refused bake changes nothing.
  if (!BakeWithinCaps(RelaxBakeKeyCount(params.duration, fps), snapshot.VertexCount())) {
    RhinoApp().Print(L"%ls\n", BakeTooLargeMessage());
    return failure;
  }

  AnimationUndoScope undo(doc, manager, L"TMNRelaxMesh", ON_nil_uuid);
  auto rollBack = [&](const wchar_t* message) {
    if (undo.Before().HasData()) RestoreAnimationSnapshot(*manager, undo.Before());
    undo.Commit();
    TimelinePanel().RefreshTimeline();
    RhinoApp().Print(L"%ls", message);
    return failure;
  };
  // The relax takes the shape, not the motion: the pose the other tracks
  // give the mesh stays theirs, so no rest is taken where it stands.
  vorlane::commands::HandGroupMotionOnBeforeBake(*doc, *manager, objectId, vorlane::commands::BakeTakes::ShapeOnly);
  AnimationTrack* track = manager->GetOrCreateTrack(objectId, TrackType::Keyframe);
  if (!track) return rollBack(L"TMNRelaxMesh: failed to create animation track.\n");
  track->SetEnabled(true);
  track->SetMeshSnapshot(snapshot);
  // The rest, not compacted, is also what the reset puts back: the geometry
  // a pass kept from before the last bake lacks the user's change.
  KeepShapeAsPassRest(*manager, objectId, rest);
  const ON_UUID trackId = track->GetTrackId();
  CreateBakeClip(*manager, RelaxMeshBakeClipStyle(), trackId, objectId);
  const double startTime = BakeStartTime(*manager);
  track = manager->GetTrackById(trackId);  // the clip list may have moved tracks
  if (!track || !BakeRelaxAnimation(*track, startTime, fps, params)) return rollBack(L"TMNRelaxMesh: bake failed.\n");

  if (userChangeTaken) LetGoOfUnkeyedChange(*manager, objectId);
  manager->InvalidateTrackCaches(trackId, startTime, startTime + params.duration);
  SeekKeepingOthersChanges(*manager, doc, startTime, {objectId});
  undo.Commit();
  doc->Redraw();
  TimelinePanel().RefreshTimeline();
  doc->SetModifiedFlag(true);
  const double keyCount = RelaxBakeKeyCount(params.duration, fps);
  RhinoApp().Print(L"TMNRelaxMesh: baked %d frames (mesh relax) starting at %.3fs.\n", static_cast<int>(keyCount),
                   startTime);
  RhinoApp().Print(L"  Params: iters=%d, alpha=%.2f, pinBoundary=%d\n", params.iterations, params.strength,
                   params.pinBoundary ? 1 : 0);
  return success;
}

}  // namespace
