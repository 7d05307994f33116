// TMNGravitySim: bakes a gravity drop of the picked objects from the current
// time at the gravity bake rate. Dynamic objects fall; no-gravity objects
// take part without falling; colliders are only recorded on the bodies.
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "common/Localization.h"
#include "rhinoSdk.h"
#include "simulation/BakeClip.h"
#include "simulation/BakeRates.h"
#include "simulation/GravityBake.h"
#include "simulation/SimulationParams.h"
#include "simulation_commands/GravityCommandSupport.h"

namespace {

using namespace vorlane::simulation;

class CCommandTMNGravitySim : public CRhinoCommand {
 public:
  ~CCommandTMNGravitySim() override = default;
  // The host identifies the command by this id, so it must stay constant and differ from every
  // other command's.
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"C4A0C6E8-7A0D-4EE5-AF2E-93EFC9D4A7A8"); }
  const wchar_t* EnglishCommandName() override { return L"TMNGravitySim"; }
  result RunCommand(const CRhinoCommandContext& context) override;
};
// Constructing this one static object is what registers the command with the host.
CCommandTMNGravitySim theTMNGravitySimCommand;

// The optional picks: Enter skips, only cancel ends the command.
bool GetOptionalObjects(CRhinoGetObject& get, const ON_wString& prompt) {
  get.SetCommandPrompt(prompt.Array());
  get.EnableSubObjectSelect(false);
  // Objects from the earlier pick are still selected when this prompt opens; with preselection on,
  // they would be taken as its answer.
  get.EnablePreSelect(false);
  get.EnableDeselectAllBeforePostSelect(false);
  get.AcceptNothing(true);
  // With 0 for both limits the pick has no set count and runs until Enter. An empty pick is
  // therefore a valid answer, and the caller finds an object count of 0.
  return get.GetObjects(0, 0) != CRhinoGet::cancel;
}

CRhinoCommand::result CCommandTMNGravitySim::RunCommand(const CRhinoCommandContext& context) {
  CRhinoDoc* doc = context.Document();
  if (!doc) return failure;
  AnimationManager* manager = GetTrackAnimationManager();
  if (!manager) {
    RhinoApp().Print(L"TMNGravitySim: animation manager not available.\n");
    return failure;
  }

  CRhinoGetObject dynamicGet;
  dynamicGet.SetCommandPrompt(
      Tr(L"cmd.gravitysim.prompt.dynamic_objects", L"TMNGravitySim: Select dynamic objects (affected by gravity)")
          .Array());
  dynamicGet.EnableSubObjectSelect(false);
  dynamicGet.EnablePreSelect(true, true);
  dynamicGet.EnableDeselectAllBeforePostSelect(false);
  // At least one object is needed here, so Enter alone does not pass; the getter's own result
  // tells the host how the prompt ended.
  if (dynamicGet.GetObjects(1, 0) != CRhinoGet::object) return dynamicGet.CommandResult();

  CRhinoGetObject noGravityGet;
  if (!GetOptionalObjects(noGravityGet, Tr(L"cmd.gravitysim.prompt.no_gravity_objects",
                                           L"Select no-gravity objects that still collide (press Enter to skip)")))
    return cancel;
  CRhinoGetObject colliderGet;
  if (!GetOptionalObjects(colliderGet, Tr(L"cmd.gravitysim.prompt.kinematic_colliders",
                                          L"Select kinematic/platform colliders (optional, press Enter to skip)")))
    return cancel;

  GravitySimParams params;
  // The || chain stops at the first cancelled prompt. Each default comes from GravitySimParams, so
  // Enter throughout keeps the standard values.
  if (!AskBakeNumber(Tr(L"cmd.gravitysim.prompt.gravity", L"Gravity (m/s^2, 0-200)"), params.gravity) ||
      !AskBakeNumber(Tr(L"cmd.gravitysim.prompt.friction", L"Friction (0-5)"), params.friction) ||
      !AskBakeNumber(Tr(L"cmd.gravitysim.prompt.restitution", L"Restitution (0-5)"), params.restitution))
    return cancel;
  // The prompts only mention their ranges, so the answers are sanitized here, before they are
  // copied to each body and printed at the end.
  params = SanitizeGravitySimParams(params);
  // Read once, then used for the simulation, the cache span, the final seek and the message, so
  // all four agree.
  const double startTime = BakeStartTime(*manager);

  std::vector<const CRhinoObject*> dynamicObjects, noGravityObjects;
  GuidSet dynamicIds, noGravityIds, colliderIdSet;
  CollectSelectedObjects(dynamicGet, dynamicObjects, dynamicIds, nullptr);
  // Earlier prompts win: passing `dynamicIds` as the exclusion keeps an object picked at both
  // prompts as a falling body. The collider loop below applies the same rule against both sets, so
  // no object has two roles.
  CollectSelectedObjects(noGravityGet, noGravityObjects, noGravityIds, &dynamicIds);
  std::vector<ON_UUID> colliderIds;
  for (int i = 0; i < colliderGet.ObjectCount(); ++i) {
    const CRhinoObject* object = colliderGet.Object(i).Object();
    if (!object || object->IsDeleted() || ON_UuidIsNil(object->Id())) continue;
    const ON_UUID id = object->Id();
    if (dynamicIds.count(id) || noGravityIds.count(id) || !colliderIdSet.insert(id).second) continue;
    // Only the id is kept. A collider is not measured and gets no track from this command.
    colliderIds.push_back(id);
  }

  // Every body is measured before any track is touched.
  std::vector<MeasuredBody> measured;
  // The list an object came from fixes its gravity scale: 1 falls with full gravity, 0 takes part
  // without it.
  for (const auto& [objects, scale] : {std::pair{&dynamicObjects, 1.0}, std::pair{&noGravityObjects, 0.0}})
    for (const CRhinoObject* object : *objects) {
      MeasuredBody body;
      // An object without a usable box is dropped here, and the others go on.
      if (MeasureBody(*object, scale, body)) measured.push_back(body);
    }
  // No edit is open yet, so there is nothing to roll back.
  if (measured.empty()) return cancel;

  // Counts the collected objects, including those that measuring dropped: three picks with one
  // unusable box still give 3.
  const size_t count = dynamicObjects.size() + noGravityObjects.size();
  ON_wString groupId;
  // A lone object gets no group id. The empty string is still queued below, so Finish removes an
  // id left on it by an earlier bake.
  if (count > 1) {
    ON_UUID id = ON_nil_uuid;
    ON_CreateUuid(id);
    groupId = ON_UuidToString(id);
  }
  const ON_wString kinematicIds = JoinGuidList(colliderIds);

  // The animation's snapshot is taken here, so every way out from this point must go through
  // RollBack or Finish.
  GravityBakeEdit edit(*doc, *manager, L"TMNGravitySim");
  std::vector<GravitySimBody> bodies;
  for (MeasuredBody& body : measured) {
    AnimationTrack* track = edit.PrepareTrack(body, GravityBakeClipStyle());
    if (!track) continue;
    edit.SetUserString(body.objectId, kGravityGroupIdKey, groupId);
    edit.SetUserString(body.objectId, kGravityKinematicIdsKey, kinematicIds);
    GravitySimParams p = params;
    p.gravityScale = body.gravityScale;
    // Copied after PrepareTrack, which may have measured the body again at its rest.
    for (int i = 0; i < 3; ++i) p.halfExtents[i] = body.halfExtents[i];
    bodies.push_back(GravitySimBody{track, SanitizeGravitySimParams(p)});
  }

  if (bodies.empty()) {
    edit.RollBack();
    return cancel;
  }
  const double fps = GravityBakeRate();
  // The single-body path needs exactly one prepared body and no colliders. One body with one
  // collider already goes to the multi-body bake, which receives null instead of an empty collider
  // list.
  const bool baked = bodies.size() == 1 && colliderIds.empty()
                         ? SimulateGravityBody(*bodies.front().track, startTime, fps, bodies.front().params)
                         : SimulateGravityBodies(bodies, startTime, fps, colliderIds.empty() ? nullptr : &colliderIds);
  if (!baked) {
    // Takes back the tracks and clips that PrepareTrack made for every body, and drops the queued
    // strings.
    edit.RollBack();
    RhinoApp().Print(L"TMNGravitySim: bake failed.\n");
    return failure;
  }
  edit.Finish(bodies, startTime);

  // Reports the bodies that got a track, which can be fewer than the objects picked.
  RhinoApp().Print(L"%ls",
                   TrFormat(L"cmd.gravitysim.baked_fmt", L"TMNGravitySim: Baked %d objects, start time %.3fs.\n",
                            static_cast<int>(bodies.size()), startTime)
                       .Array());
  RhinoApp().Print(L"%ls", TrFormat(L"cmd.gravitysim.params_fmt",
                                    L"  Params: gravity=%.3f m/s^2, friction=%.3f, restitution=%.3f. Use the timeline "
                                    L"segment length to control duration.\n",
                                    params.gravity, params.friction, params.restitution)
                               .Array());
  if (count > 1 || !colliderIds.empty())
    RhinoApp().Print(L"%ls", TrFormat(L"cmd.gravitysim.stats.grouping_fmt",
                                      L"  Grouping: gravity=%d, no_gravity=%d, animated_colliders=%d\n",
                                      static_cast<int>(dynamicObjects.size()),
                                      static_cast<int>(noGravityObjects.size()), static_cast<int>(colliderIds.size()))
                                 .Array());
  return success;
}

}  // namespace
