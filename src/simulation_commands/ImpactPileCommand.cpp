// TMNImpactPile: a projectile sent towards an aim point at a chosen speed, a
// pile that falls, and optional objects that take part without gravity, all
// baked together by the multi-body gravity bake from the current time.
#include <algorithm>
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

// The default offered at the speed prompt; Enter keeps it.
constexpr double kDefaultImpactSpeed = 8.0;  // m/s
// Answers are clamped to 0 and this limit: 350 becomes 200, and -5 becomes 0.
constexpr double kMaxImpactSpeed = 200.0;

class CCommandTMNImpactPile : public CRhinoCommand {
 public:
  ~CCommandTMNImpactPile() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"A1E6F7ED-A385-4C95-B653-615AA53313B9"); }
  const wchar_t* EnglishCommandName() override { return L"TMNImpactPile"; }
  result RunCommand(const CRhinoCommandContext& context) override;
};
// Registers the command with the host when it is constructed.
CCommandTMNImpactPile theTMNImpactPileCommand;

// The projectile's start velocity (m/s) towards the aim; zero when the aim
// lies within the document's tolerance of the box centre.
ON_3dVector ProjectileVelocity(const CRhinoDoc& doc, const ON_3dPoint& centre, const ON_3dPoint& aim, double speed) {
  // With the centre at (0,0,1), the aim at (3,4,1) and speed 8, the direction (3,4,0) has length
  // 5, becomes (0.6,0.8,0) and gives (4.8,6.4,0). The length is tested before Unitize, which would
  // turn even a tiny offset into a full-speed direction.
  ON_3dVector direction = aim - centre;
  if (!direction.IsValid() || direction.Length() <= doc.AbsoluteTolerance() || !direction.Unitize())
    return ON_3dVector(0, 0, 0);
  return direction * std::max(0.0, speed);
}

CRhinoCommand::result CCommandTMNImpactPile::RunCommand(const CRhinoCommandContext& context) {
  CRhinoDoc* doc = context.Document();
  if (!doc) return failure;
  AnimationManager* manager = GetTrackAnimationManager();
  if (!manager) {
    RhinoApp().Print(L"TMNImpactPile: animation manager not available.\n");
    return failure;
  }

  CRhinoGetObject projectileGet;
  projectileGet.SetCommandPrompt(
      Tr(L"cmd.impactpile.prompt.projectile", L"TMNImpactPile: Select projectile (ball/object) (Projectile)").Array());
  projectileGet.EnableSubObjectSelect(false);
  // Without this, picking one member of a group would bring in the whole group, while the
  // projectile must be a single object.
  projectileGet.EnableGroupSelect(false);
  projectileGet.EnablePreSelect(true, true);
  if (projectileGet.GetObjects(1, 1) != CRhinoGet::object) return projectileGet.CommandResult();
  const CRhinoObject* projectile = projectileGet.Object(0).Object();
  if (!projectile || projectile->IsDeleted()) return cancel;
  // Kept because the id, not the pick, later tells which measured body is the projectile.
  const ON_UUID projectileId = projectile->Id();
  if (ON_UuidIsNil(projectileId)) return failure;
  // A projectile picked at the prompt lets go of its selection, as the host's
  // get does when it ends; else the pile prompt would take it as the pile.
  if (!projectileGet.ObjectsWerePreselected()) projectile->Select(false);

  CRhinoGetPoint aimGet;
  aimGet.SetCommandPrompt(
      Tr(L"cmd.impactpile.prompt.aim_point", L"TMNImpactPile: Select aim point (Aim point)").Array());
  if (aimGet.GetPoint() != CRhinoGet::point) return aimGet.CommandResult();
  const ON_3dPoint aim = aimGet.Point();
  // Nothing in the animation has been touched yet, so leaving here needs no undo.
  if (!aim.IsValid()) return cancel;

  CRhinoGetObject pileGet;
  pileGet.SetCommandPrompt(
      Tr(L"cmd.impactpile.prompt.dynamic_targets", L"TMNImpactPile: Select pile objects to be scattered (with gravity)")
          .Array());
  pileGet.EnableSubObjectSelect(false);
  pileGet.EnablePreSelect(true, true);
  pileGet.EnableDeselectAllBeforePostSelect(false);
  if (pileGet.GetObjects(1, 0) != CRhinoGet::object) return pileGet.CommandResult();

  CRhinoGetObject otherGet;
  otherGet.SetCommandPrompt(Tr(L"cmd.impactpile.prompt.no_gravity_optional",
                               L"Optional: select objects that collide but are not affected by gravity (press Enter to "
                               L"skip)")
                                .Array());
  otherGet.EnableSubObjectSelect(false);
  // The pile may still be selected at this point; with preselection on, it would answer this
  // prompt as well.
  otherGet.EnablePreSelect(false);
  otherGet.EnableDeselectAllBeforePostSelect(false);
  otherGet.AcceptNothing(true);
  // Only a cancel ends the command; Enter with nothing picked leaves `others` empty until the
  // projectile is added.
  if (otherGet.GetObjects(0, 0) == CRhinoGet::cancel) return cancel;

  double speed = kDefaultImpactSpeed;
  GravitySimParams params;
  if (!AskBakeNumber(Tr(L"cmd.impactpile.prompt.speed", L"Impact speed (m/s, 0-200)"), speed) ||
      !AskBakeNumber(Tr(L"cmd.impactpile.prompt.gravity", L"Gravity (m/s^2, 0-200)"), params.gravity) ||
      !AskBakeNumber(Tr(L"cmd.impactpile.prompt.friction", L"Friction (0-5)"), params.friction) ||
      !AskBakeNumber(Tr(L"cmd.impactpile.prompt.restitution", L"Restitution (0-5)"), params.restitution))
    return cancel;
  // A speed that is not a number counts as none.
  speed = std::clamp(speed == speed ? speed : 0.0, 0.0, kMaxImpactSpeed);
  // Covers gravity, friction and restitution, the values all bodies share; the per-body values are
  // sanitized again once they are filled in.
  params = SanitizeGravitySimParams(params);
  const double startTime = BakeStartTime(*manager);

  std::vector<const CRhinoObject*> pile, others;
  GuidSet pileIds, otherIds;
  CollectSelectedObjects(pileGet, pile, pileIds, nullptr);
  // An object picked at both prompts stays in the pile and keeps its gravity.
  CollectSelectedObjects(otherGet, others, otherIds, &pileIds);
  // The projectile must take part exactly once. If it was also picked for the pile or the others
  // it is already listed, and adding it again would measure and prepare it twice; otherwise it
  // joins the others.
  if (!pileIds.count(projectileId) && !otherIds.count(projectileId)) {
    others.push_back(projectile);
    otherIds.insert(projectileId);
  }

  // Every body is measured before any track is touched.
  std::vector<MeasuredBody> measured;
  for (const auto& [objects, scale] : {std::pair{&pile, 1.0}, std::pair{&others, 0.0}})
    for (const CRhinoObject* object : *objects) {
      MeasuredBody body;
      // The projectile gets gravity scale 0 whichever list holds it, so picking it as part of the
      // pile does not make it fall. A pile object gets 1, any other object 0.
      if (MeasureBody(*object, object->Id() == projectileId ? 0.0 : scale, body)) measured.push_back(body);
    }
  // Measuring touches no track, so this exit has nothing to put back.
  if (measured.empty()) return cancel;

  ON_wString groupId;
  // The projectile is already in one of the two lists, so it counts here. If it is the only pile
  // object and nothing else was picked, the sum is 1 and the group id stays empty, which removes
  // an old one in Finish.
  if (pile.size() + others.size() > 1) {
    ON_UUID id = ON_nil_uuid;
    ON_CreateUuid(id);
    groupId = ON_UuidToString(id);
  }

  // From here the snapshot is held, so each exit below ends with RollBack or Finish.
  GravityBakeEdit edit(*doc, *manager, L"TMNImpactPile");
  std::vector<GravitySimBody> bodies;
  // At most one entry is added per measured body, so the vector never has to grow in the loop.
  bodies.reserve(measured.size());
  for (MeasuredBody& body : measured) {
    AnimationTrack* track = edit.PrepareTrack(body, ImpactBakeClipStyle());
    // A body without a track is left out, and the rest are still baked.
    if (!track) continue;
    edit.SetUserString(body.objectId, kGravityGroupIdKey, groupId);
    // A fresh copy for each body, so the projectile's velocity cannot leak into the bodies that
    // follow it.
    GravitySimParams p = params;
    p.gravityScale = body.gravityScale;
    for (int i = 0; i < 3; ++i) p.halfExtents[i] = body.halfExtents[i];
    if (body.objectId == projectileId) {
      // Computed after PrepareTrack: when the command is run again, the body may have been put
      // back at its rest and measured there, and the shot must start from that centre.
      const ON_3dVector v = ProjectileVelocity(*doc, body.centre, aim, speed);
      p.linearVelocity[0] = v.x;
      p.linearVelocity[1] = v.y;
      p.linearVelocity[2] = v.z;
    }
    // Sanitized last, so the sizes, gravity scale and velocity set above are covered too.
    bodies.push_back(GravitySimBody{track, SanitizeGravitySimParams(p)});
  }
  // Even with no track made, the edit is open and PrepareTrack may have moved bodies to their
  // rest, so it is rolled back, not just left.
  if (bodies.empty()) {
    edit.RollBack();
    return cancel;
  }
  // The multi-body bake is used even for one body. The collider argument is null because the
  // objects without gravity are bodies in the list themselves.
  if (!SimulateGravityBodies(bodies, startTime, GravityBakeRate(), nullptr)) {
    edit.RollBack();
    RhinoApp().Print(L"TMNImpactPile: bake failed.\n");
    return failure;
  }
  edit.Finish(bodies, startTime);
  // The speed shown is the clamped answer from the prompt, not one measured from the baked motion.
  RhinoApp().Print(L"%ls", TrFormat(L"cmd.impactpile.done_fmt",
                                    L"TMNImpactPile: Baked %d objects. Start time: %.3fs, speed: %.3f m/s.\n",
                                    static_cast<int>(bodies.size()), startTime, speed)
                               .Array());
  return success;
}

}  // namespace
