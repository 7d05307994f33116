// TMNRigidPushSetup tags a driver and the bodies it pushes live while the
// user moves it; TMNRigidPushBake bakes bodies pushed by an animated driver
// into their tracks, from the current time at the motion bake rate.
#include <algorithm>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/AnimationUndo.h"
#include "common/Localization.h"
#include "evaluation/UserChangesGiveBack.h"
#include "rhinoSdk.h"
#include "simulation/BakeClip.h"
#include "simulation/BakeRates.h"
#include "simulation/RigidPush.h"
#include "simulation/RigidPushBake.h"
#include "simulation/SimulationTracks.h"
#include "keyframe_commands/GroupMemberKeys.h"
#include "simulation_commands/BakeRest.h"
#include "simulation_commands/GravityCommandSupport.h"
#include "common/TimelinePanelService.h"

namespace {

using vorlane::simulation::AskBakeNumber;
using vorlane::simulation::BakeStartTime;
using vorlane::simulation::GiveBakedBodyBasePoint;

// Limits for the bake length. RunCommand clamps the answer to them instead of asking again, so a
// duration of 300 that reaches the clamp becomes 60.
constexpr double kShortestPushBake = 0.1;  // seconds
constexpr double kLongestPushBake = 60.0;

// The bodies' prompt of both commands: several objects, no preselection.
CRhinoGet::result GetPushBodies(CRhinoGetObject& get, const ON_wString& prompt) {
  // A minimum of 1 and a maximum of 0 let the user go on picking until Enter. Preselection is off,
  // so what was selected beforehand can't answer this prompt before the user has picked a body.
  get.SetCommandPrompt(prompt.Array());
  get.EnableSubObjectSelect(false);
  get.EnablePreSelect(false);
  get.EnableDeselectAllBeforePostSelect(false);
  return get.GetObjects(1, 0);
}

// The driver's prompt: one object of any type, preselection allowed.
CRhinoGet::result GetPushDriver(CRhinoGetObject& get, const ON_wString& prompt) {
  get.SetCommandPrompt(prompt.Array());
  get.EnableSubObjectSelect(false);
  get.EnablePreSelect(true, true);
  // With minimum and maximum both 1, the prompt ends at the first pick. A driver selected before
  // the command started is accepted without a pick and stays selected.
  const CRhinoGet::result result = get.GetObjects(1, 1);
  // A driver picked at the prompt lets go of its selection, as the host's get
  // does when it ends; the bodies' prompt then starts from nothing selected.
  if (result == CRhinoGet::object && !get.ObjectsWerePreselected())
    if (const CRhinoObject* object = get.Object(0).Object()) object->Select(false);
  return result;
}

// ---- TMNRigidPushSetup ----

class CCommandTMNRigidPushSetup : public CRhinoCommand {
 public:
  ~CCommandTMNRigidPushSetup() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"B1C9B6B9-2A6C-4C0F-83B4-4A0F7E30F3C2"); }
  const wchar_t* EnglishCommandName() override { return L"TMNRigidPushSetup"; }
  result RunCommand(const CRhinoCommandContext& context) override;
};
// Rhino finds a command through its one static instance, which registers itself when it is
// constructed.
CCommandTMNRigidPushSetup theTMNRigidPushSetupCommand;

// Both prompts finish before the first tag is written, so cancelling either one leaves the
// document's tags as they were. After that the driver is tagged first, then each body, all with
// the same group string.
CRhinoCommand::result CCommandTMNRigidPushSetup::RunCommand(const CRhinoCommandContext& context) {
  CRhinoDoc* doc = context.Document();
  if (!doc) return failure;
  CRhinoGetObject driverGet;
  if (GetPushDriver(driverGet, Tr(L"cmd.rigidpushsetup.prompt.driver",
                                  L"TMNRigidPushSetup: Select driver rigid body A (move it manually to push)")) !=
      CRhinoGet::object)
    return driverGet.CommandResult();
  const CRhinoObject* driver = driverGet.Object(0).Object();
  if (!driver || driver->IsDeleted()) return failure;
  // The id is kept rather than the pointer, because a second prompt and the tagging follow and the
  // object may have been replaced by then. It is also what keeps the driver out of the bodies.
  const ON_UUID driverId = driver->Id();

  CRhinoGetObject bodyGet;
  if (GetPushBodies(bodyGet, Tr(L"cmd.rigidpushsetup.prompt.targets",
                                L"Select rigid bodies B to be pushed (multi-select)")) != CRhinoGet::object)
    return bodyGet.CommandResult();

  // Each run makes a new group id. The string made from it is the link between the driver and its
  // bodies, whose roles differ but whose group is the same.
  ON_UUID groupId = ON_nil_uuid;
  ON_CreateUuid(groupId);
  const ON_wString group = ON_UuidToString(groupId);
  if (const CRhinoObject* current = doc->LookupObject(driverId))
    WriteRigidPushTags(*doc, *current, group, kRigidPushDriverRole);
  int tagged = 0;
  for (int i = 0; i < bodyGet.ObjectCount(); ++i) {
    const CRhinoObject* picked = bodyGet.Object(i).Object();
    // A driver picked again among the bodies is skipped. Otherwise its driver role would be
    // followed by a second tagging with the body's role. Picking A, B and C with A as driver tags
    // B and C, and the message says 2.
    if (!picked || picked->IsDeleted() || picked->Id() == driverId) continue;
    // Tagging replaces objects: each body is looked up by id at its turn.
    const CRhinoObject* body = doc->LookupObject(picked->Id());
    if (!body || body->IsDeleted()) continue;
    WriteRigidPushTags(*doc, *body, group, kRigidPushDynamicRole);
    ++tagged;
  }
  doc->Redraw();
  RhinoApp().Print(L"%ls", TrFormat(L"cmd.rigidpushsetup.done_fmt",
                                    L"TMNRigidPushSetup: Set up 1 driver A + %d rigid bodies B.\n", tagged)
                               .Array());
  RhinoApp().Print(L"%ls", Tr(L"cmd.rigidpushsetup.hint.move",
                              L"  Now use Rhino Move/Rotate/Gumball to move A manually. When A overlaps B, B will be "
                              L"pushed away.\n")
                               .Array());
  RhinoApp().Print(L"%ls", Tr(L"cmd.rigidpushsetup.hint.bake",
                              L"  After you animate A, run TMNRigidPushBake to bake B's animation.\n")
                               .Array());
  return tagged > 0 ? success : cancel;
}

// ---- TMNRigidPushBake ----

class CCommandTMNRigidPushBake : public CRhinoCommand {
 public:
  ~CCommandTMNRigidPushBake() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"A5C7AF55-6F2D-4E37-9D8C-2D5B4D8E8D12"); }
  const wchar_t* EnglishCommandName() override { return L"TMNRigidPushBake"; }
  result RunCommand(const CRhinoCommandContext& context) override;
};
CCommandTMNRigidPushBake theTMNRigidPushBakeCommand;

// Works in a fixed order: collect the answers, plan, open the undo scope, bring bodies to rest,
// simulate, make tracks and clips, write the keys, then seek and redraw. Cancelling or being
// refused before the undo scope opens leaves the tracks untouched.
CRhinoCommand::result CCommandTMNRigidPushBake::RunCommand(const CRhinoCommandContext& context) {
  CRhinoDoc* doc = context.Document();
  if (!doc) return failure;
  AnimationManager* manager = GetTrackAnimationManager();
  if (!manager) {
    RhinoApp().Print(L"TMNRigidPushBake: animation manager not available.\n");
    return failure;
  }
  CRhinoGetObject driverGet;
  if (GetPushDriver(driverGet, Tr(L"cmd.rigidpushbake.prompt.driver",
                                  L"TMNRigidPushBake: Select driver rigid body A (animated object)")) !=
      CRhinoGet::object)
    return driverGet.CommandResult();
  const CRhinoObject* driver = driverGet.Object(0).Object();
  if (!driver || driver->IsDeleted()) return failure;
  const ON_UUID driverId = driver->Id();

  CRhinoGetObject bodyGet;
  if (GetPushBodies(bodyGet, Tr(L"cmd.rigidpushbake.prompt.targets",
                                L"Select rigid bodies B to be pushed (multi-select)")) != CRhinoGet::object)
    return bodyGet.CommandResult();
  std::vector<ON_UUID> bodyIds;
  for (int i = 0; i < bodyGet.ObjectCount(); ++i) {
    const CRhinoObject* object = bodyGet.Object(i).Object();
    if (!object || object->IsDeleted()) continue;
    const ON_UUID id = object->Id();
    // Keeps the picking order and drops nil ids, the driver and repeats. With A as driver, picks
    // of A, B, C, B leave B, C. A repeated id would otherwise be planned as two bodies that share
    // one track.
    if (ON_UuidIsNil(id) || id == driverId || std::find(bodyIds.begin(), bodyIds.end(), id) != bodyIds.end()) continue;
    bodyIds.push_back(id);
  }
  if (bodyIds.empty()) return cancel;

  double duration = 2.0;
  RigidPushParams params;
  // The prompts run from left to right and the first one given up ends the command, so later
  // questions are not asked. Each variable goes in holding its default, 2.0 seconds for the
  // duration.
  if (!AskBakeNumber(Tr(L"cmd.rigidpushbake.prompt.duration", L"Duration (seconds)"), duration) ||
      !AskBakeNumber(Tr(L"cmd.rigidpushbake.prompt.friction", L"Friction (0-5)"), params.friction) ||
      !AskBakeNumber(Tr(L"cmd.rigidpushbake.prompt.restitution", L"Restitution (0-5)"), params.restitution))
    return cancel;
  duration = std::clamp(duration, kShortestPushBake, kLongestPushBake);
  const double startTime = BakeStartTime(*manager);
  // The plan samples at this rate, and the simulation later takes it back from plan.fps, so the
  // driver's centres and the bodies' steps share one time grid.
  const double fps = MotionBakeRate(manager->GetFrameRate());

  // Every check comes before a track is touched.
  RigidPushBakePlan plan;
  switch (PlanRigidPushBake(*manager, *doc, driverId, bodyIds, startTime, fps, duration, plan)) {
    case RigidPushPlanResult::Ready: break;
    case RigidPushPlanResult::TooLarge:
      RhinoApp().Print(L"TMNRigidPushBake: %ls\n", BakeTooLargeMessage());
      return cancel;
    case RigidPushPlanResult::Refused: RhinoApp().Print(L"TMNRigidPushBake: bake failed.\n"); return failure;
  }
  // Has to open before the first change below: undo.Before() is the snapshot the failure branch
  // restores, and a change made earlier would be missing from it.
  AnimationUndoScope undo(doc, manager, L"TMNRigidPushBake", ON_nil_uuid);
  // Run again, a body its push track poses goes back to that track's rest
  // with the user's change; the plan then measures it there.
  bool putBack = false;
  // The call stands to the left of || so that it runs for every body. With putBack first, the
  // first body put back would stop the remaining ones from being handled.
  for (const RigidPushBody& body : plan.bodies)
    putBack = PutBodyAtRestForRunAgain(*manager, *doc, body.objectId, TrackType::Keyframe) || putBack;
  // Plans again with the same arguments, overwriting the plan whose body list the loop above has
  // just walked. Without this, the simulation would start from where the old push had left the
  // bodies.
  if (putBack) PlanRigidPushBake(*manager, *doc, driverId, bodyIds, startTime, fps, duration, plan);
  // A body that held its group's motion no longer plays it: its rest is
  // where it stands, as for a body the group only carried.
  for (const RigidPushBody& body : plan.bodies)
    vorlane::commands::HandGroupMotionOnBeforeBake(*doc, *manager, body.objectId, vorlane::commands::BakeTakes::Motion);
  // The simulation gets its own copy of the bodies, so plan.bodies stays as planned for the loops
  // below and for WriteRigidPushBake, which takes the plan and the simulated positions.
  std::vector<RigidPushBody> bodies = plan.bodies;
  std::vector<ON_3dPoint> positions;
  // The result is only stored here. It is tested together with the writing of the keys, so both
  // failures leave through the same branch.
  const bool simulated = SimulateRigidPush(plan.driverCentres, plan.driverRadius, plan.fps, params, bodies, positions);
  for (const RigidPushBody& body : plan.bodies)
    if (AnimationTrack* track = manager->GetOrCreateTrack(body.objectId, TrackType::Keyframe)) {
      // The rest shape and the clip are set up on the track before WriteRigidPushBake puts keys
      // into it. A body without a Keyframe track gets one here.
      TakeRestShapeWhereItStands(*manager, *doc, body.objectId, *track);
      CreateBakeClip(*manager, RigidPushBakeClipStyle(), track->GetTrackId(), body.objectId);
    }
  // A failed simulation skips the write, so no keys are made from unfinished positions. Either
  // failure restores the snapshot, which also takes back the tracks and clips just created, and
  // the scope is still committed so that it closes in order.
  if (!simulated || !WriteRigidPushBake(*manager, plan, positions)) {
    if (undo.Before().HasData()) RestoreAnimationSnapshot(*manager, undo.Before());
    undo.Commit();
    TimelinePanel().RefreshTimeline();
    RhinoApp().Print(L"TMNRigidPushBake: bake failed.\n");
    return failure;
  }
  // Runs after the keys are in, since the pivot and frame are read from the finished track. The
  // caches are dropped for the baked span: a start of 1.5 and a duration of 2 cover 1.5 to 3.5.
  for (const RigidPushBody& body : plan.bodies)
    if (const AnimationTrack* track = manager->GetTrack(body.objectId, TrackType::Keyframe)) {
      GiveBakedBodyBasePoint(*doc, body.objectId, track->GetEffectivePivot(), track->GetEffectiveFrame());
      manager->InvalidateTrackCaches(track->GetTrackId(), startTime, startTime + duration);
    }
  UuidSet pushed;
  for (const RigidPushBody& body : plan.bodies) pushed.insert(body.objectId);
  // Returns to the start of the bake, passing along the ids of the bodies just baked. This happens
  // before the commit, so whatever the seek changes falls within the same undo scope.
  SeekKeepingOthersChanges(*manager, doc, startTime, pushed);
  undo.Commit();
  doc->Redraw();
  TimelinePanel().RefreshTimeline();
  doc->SetModifiedFlag(true);
  // Reports the duration after clamping, which can differ from the number typed.
  RhinoApp().Print(L"%ls", TrFormat(L"cmd.rigidpushbake.done_fmt",
                                    L"TMNRigidPushBake: Baked %d rigid bodies B (start: %.3fs, duration: %.3fs).\n",
                                    static_cast<int>(bodyIds.size()), startTime, duration)
                               .Array());
  return success;
}

}  // namespace
