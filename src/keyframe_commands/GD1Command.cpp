// GD1: one object follows a path curve. The object (a proxy's source) gets a
// GD1Clip track with the path, one span over the animation's duration, a
// clip labelled "GD1" for the timeline, selected there.
#include <algorithm>

#include "animation/AnimationUndo.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "keyframe_commands/CommandShell.h"
#include "keyframe_commands/CommandTargets.h"
#include "keyframe_commands/GroupMemberKeys.h"
#include "keyframe_commands/PathCommandSupport.h"
#include "common/Localization.h"
#include "evaluation/GD1Chains.h"
#include "rhinoSdk.h"

namespace {

using namespace vorlane::commands;

class CCommandGD1 : public CRhinoCommand {
 public:
  ~CCommandGD1() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"C9C7B5A2-4C0C-4D6B-8C91-4E5A3F0D2F11"); }
  const wchar_t* EnglishCommandName() override { return L"GD1"; }
  result RunCommand(const CRhinoCommandContext& context) override {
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
        {Tr("prompt.gd1.select_curve", L"Select a curve"), Tr("prompt.gd1.select_target", L"Select an object"),
         "err.gd1.path_length", L"[GD1] The path curve has no length.\n", 0},
        curveId, targetId);
    if (picks != success) return picks;
    const CRhinoObject* target = doc->LookupObject(targetId);
    const CRhinoObject* path = doc->LookupObject(curveId);
    if (!path || path->IsDeleted()) return failure;

    const double duration = PathRunDuration(*manager);
    // A member carried by its group's keys takes them along as keys of its
    // own, which hold over a path as on any object with keys, whichever
    // member held them: the group and the member keep their poses.
    TakeGroupMotionAlong(*doc, *manager, targetId, UuidSet());
    const bool existed = manager->GetTrack(targetId, TrackType::GD1Clip) != nullptr;
    AnimationTrack* track = manager->GetOrCreateTrack(targetId, TrackType::GD1Clip);
    if (!track) return failure;
    const ON_UUID trackId = track->GetTrackId();
    if (!ON_UuidIsNil(track->GetPathCurveId())) {
      RestoreGD1ChainRestPose(*manager, *doc, trackId);
      // Moved back to rest, the target is a new version of the object: the
      // frame is seeded from where it stands now, not from the pose it left.
      target = doc->LookupObject(targetId);
      if (!target || target->IsDeleted()) return failure;
    }

    track->SetDrivesTopGroup(false);
    track->SetCategory(0);
    SeedTrackFrame(*doc, *track, *target, targetId);
    target = doc->LookupObject(targetId);
    track->EnsureFrameDefaults(target, false);
    track->SetDuration(duration);
    track->SetPathCurveId(curveId);
    track->SetTargetObjectId(targetId);
    track->SetGD1FollowDirection(true);
    track->SetGD1Configured(true);
    track->SetRotationClips({RotationClip{0.0, duration}}, 0.0);

    bool created = false;
    const ON_UUID clipId = ReuseOrCreatePathClip(*manager, trackId, created);
    if (ON_UuidIsNil(clipId)) {
      RhinoApp().Print(L"[GD1] Failed to create GD1 clip");
      // A track made by this run and left without a clip would be a partial animation.
      if (!existed) manager->RemoveTrack(targetId, TrackType::GD1Clip);
      return failure;
    }
    FinishPathRun(*doc, *manager, clipId, targetId, duration, L"GD1", "msg.gd1.track_created",
                  L"[GD1] GD1 track created\n", t0);
    return success;
  }
};
CCommandGD1 theGD1Command;

}  // namespace

namespace vorlane::commands {
// Referencing it keeps this file's command objects in a program linked from the static library.
void LinkGD1CommandForTesting() {}
}  // namespace vorlane::commands
