// TMNChainSim: a chain of objects hanging from a point on an animated
// anchor, baked into Position keys on each link's Keyframe track at the
// motion bake rate. Everything is picked, measured and checked before the
// one undoable edit opens; a bake that fails inside it is put back whole.
#include <algorithm>
#include <cmath>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/AnimationUndo.h"
#include "common/Localization.h"
#include "evaluation/FrameHelpers.h"
#include "evaluation/UserChangesGiveBack.h"
#include "rhinoSdk.h"
#include "simulation/BakeRates.h"
#include "simulation/ChainSim.h"
#include "simulation/CollisionShapes.h"
#include "simulation/SimulationParams.h"
#include "simulation/SimulationTracks.h"
#include "keyframe_commands/GroupMemberKeys.h"
#include "simulation_commands/BakeRest.h"
#include "simulation_commands/GravityCommandSupport.h"
#include "common/TimelinePanelService.h"

namespace {

using namespace vorlane::simulation;

constexpr const wchar_t* kChainCommandName = L"TMNChainSim";

class CCommandTMNChainSim : public CRhinoCommand {
 public:
  ~CCommandTMNChainSim() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"5AB70587-6296-4C42-BEA9-F56549DCAEA5"); }
  const wchar_t* EnglishCommandName() override { return kChainCommandName; }
  result RunCommand(const CRhinoCommandContext& context) override;
};
CCommandTMNChainSim theTMNChainSimCommand;

// The four answers, with their defaults and ranges.
struct ChainAnswers {
  double gravity = 9.81;    // m/s^2, 0-200
  double friction = 1.0;    // 0-5
  double elasticity = 0.1;  // 0-5; contacts here are inelastic position corrections
  double duration = 2.0;    // seconds, 0.1-20
};

// Asks for one answer: a number is clamped to [lo, hi]; one that is not a
// number keeps the default. False on cancel.
bool AskChainNumber(const wchar_t* key, const wchar_t* english, double& value, double lo, double hi) {
  const double fallback = value;
  if (!AskBakeNumber(Tr(key, english), value)) return false;
  value = std::isnan(value) ? fallback : std::clamp(value, lo, hi);
  return true;
}

// An object that may join the chain or collide with it, measured at command time.
struct ChainPick {
  const CRhinoObject* object = nullptr;
  ON_BoundingBox box;
  ON_3dPoint centre;
};

bool MeasureChainPick(const CRhinoObject* object, ChainPick& pick) {
  if (!object || object->IsDeleted() || ON_UuidIsNil(object->Id())) return false;
  pick.object = object;
  pick.box = object->BoundingBox();
  if (!pick.box.IsValid()) return false;
  pick.centre = pick.box.Center();
  return pick.centre.IsValid();
}

// Shapes about the centre from the object's mesh, else one sphere of its box.
std::vector<CollisionShape> ChainShapesOf(const ChainPick& pick, double margin, double slop) {
  std::vector<CollisionShape> shapes;
  if (!BuildCollisionShapes(pick.object->Id(), pick.centre, margin, shapes)) {
    const CollisionShape fallback = ChainFallbackSphere(pick.box, slop);
    if (fallback.valid) shapes.push_back(fallback);
  }
  return shapes;
}

ON_Xform ValidOrIdentity(const ON_Xform& x) { return x.IsValid() ? x : ON_Xform::IdentityTransformation; }

}  // namespace

CRhinoCommand::result CCommandTMNChainSim::RunCommand(const CRhinoCommandContext& context) {
  CRhinoDoc* doc = context.Document();
  if (!doc) return failure;
  AnimationManager* manager = GetTrackAnimationManager();
  if (!manager) {
    RhinoApp().Print(L"TMNChainSim: animation manager not available.\n");
    return failure;
  }

  // ---- picks and answers ----
  CRhinoGetObject anchorGet;
  anchorGet.SetCommandPrompt(
      Tr(L"cmd.chain.anchor_prompt", L"TMNChainSim: Select the animated anchor object (Anchor)").Array());
  anchorGet.EnableSubObjectSelect(false);
  anchorGet.EnableGroupSelect(false);
  anchorGet.EnablePreSelect(true, true);
  if (anchorGet.GetObjects(1, 1) != CRhinoGet::object) return anchorGet.CommandResult();
  const CRhinoObject* anchorObject = anchorGet.Object(0).Object();
  if (!anchorObject || anchorObject->IsDeleted()) return cancel;
  const ON_UUID anchorId = anchorObject->Id();
  if (ON_UuidIsNil(anchorId)) return failure;

  CRhinoGetPoint attachGet;
  attachGet.SetCommandPrompt(
      Tr(L"cmd.chain.attach_point_prompt", L"TMNChainSim: Select the attach point on the anchor object (Attach point)")
          .Array());
  if (attachGet.GetPoint() != CRhinoGet::point) return attachGet.CommandResult();
  const ON_3dPoint attach = attachGet.Point();
  if (!attach.IsValid()) return cancel;

  CRhinoGetObject linkGet;
  linkGet.SetCommandPrompt(Tr(L"cmd.chain.links_prompt", L"TMNChainSim: Select chain objects (multiple)").Array());
  linkGet.EnableSubObjectSelect(false);
  linkGet.EnablePreSelect(true, true);
  linkGet.EnableDeselectAllBeforePostSelect(false);
  if (linkGet.GetObjects(2, 0) != CRhinoGet::object) return linkGet.CommandResult();

  CRhinoGetObject obstacleGet;
  obstacleGet.SetCommandPrompt(
      Tr(L"cmd.chain.obstacles_prompt", L"TMNChainSim: Select obstacle colliders (optional, press Enter to skip)")
          .Array());
  obstacleGet.EnableSubObjectSelect(false);
  obstacleGet.EnablePreSelect(false);
  obstacleGet.EnableDeselectAllBeforePostSelect(false);
  obstacleGet.AcceptNothing(true);
  if (obstacleGet.GetObjects(0, 0) == CRhinoGet::cancel) return cancel;

  ChainAnswers answers;
  if (!AskChainNumber(L"cmd.chain.gravity_prompt", L"Gravity (m/s^2, 0-200)", answers.gravity, 0, 200) ||
      !AskChainNumber(L"cmd.chain.friction_prompt", L"Friction (0-5)", answers.friction, 0, 5) ||
      !AskChainNumber(L"cmd.chain.elasticity_prompt", L"Elasticity (0-5)", answers.elasticity, 0, 5) ||
      !AskChainNumber(L"cmd.chain.duration_prompt", L"Duration (seconds, 0.1-20)", answers.duration, 0.1, 20))
    return cancel;

  // ---- settings, anchor and links, all before any track is touched ----
  const double unitsPerMeter = ModelUnitsPerMeter(doc);
  const double fps = MotionBakeRate(manager->GetFrameRate());
  ChainSettings settings;
  settings.frameStep = 1.0 / fps;
  settings.gravity = answers.gravity * unitsPerMeter;
  settings.slop = std::max(1e-6, 2e-4 * unitsPerMeter);
  settings.frictionCoefficient = std::clamp(answers.friction / 5.0 * 2.0, 0.0, 2.0);
  const double frames = std::max(1.0, std::round(answers.duration * fps));
  const double startTime = BakeStartTime(*manager);

  // Where the anchor's animation moves it at t (a proxy as its source moves).
  const auto anchorMotion = [&](double t) {
    const CRhinoObject* now = doc->LookupObject(anchorId);
    return ValidOrIdentity(now ? EvaluatePickedObjectTransform(*manager, *doc, *now, t)
                               : EvaluateObjectTransform(*manager, anchorId, t));
  };
  const ON_Xform startXform = anchorMotion(startTime);
  ON_Xform toRest = startXform.Inverse();
  if (!toRest.IsValid()) toRest = ON_Xform::IdentityTransformation;
  const ON_3dPoint localAttach = toRest * attach;

  ChainBody anchor;
  anchor.id = anchorId;
  anchor.inverseMass = 0;
  ChainPick anchorPick;
  ON_3dPoint anchorCentre = attach;
  if (MeasureChainPick(anchorObject, anchorPick)) {
    anchorCentre = anchorPick.centre;
    anchor.shapes = ChainShapesOf(anchorPick, 0, settings.slop);
  } else {
    anchor.shapes = {ChainFallbackSphere(ON_BoundingBox(), settings.slop)};
  }
  anchor.boundingRadius = ShapesBoundingRadius(anchor.shapes);
  // The anchor body is placed like the attach point: taken back to the
  // anchor's rest pose, then carried by its transform at every frame.
  const ON_3dPoint anchorRestCentre = toRest * anchorCentre;
  anchor.restPosition = anchor.position = anchorCentre;

  // The links are counted, and the bake's size checked, before anything
  // changes: a refused run changes nothing, not even the rest a run again
  // puts a link back to below. Where a link stands does not change whether
  // it can be measured, so the count holds after that.
  std::vector<ON_UUID> linkIds;
  {
    GuidSet counted;
    for (int i = 0; i < linkGet.ObjectCount(); ++i) {
      ChainPick pick;
      if (!MeasureChainPick(linkGet.Object(i).Object(), pick)) continue;
      linkIds.push_back(pick.object->Id());
      if (pick.object->Id() != anchorId) counted.insert(pick.object->Id());
    }
    if (counted.size() < 2) {
      RhinoApp().Print(
          L"%ls", Tr(L"cmd.chain.too_few_links", L"TMNChainSim: Too few chain objects (need at least 2).\n").Array());
      return cancel;
    }
    if (!BakeWithinCaps(frames + 1, (double)counted.size())) {
      RhinoApp().Print(L"TMNChainSim: %ls\n", BakeTooLargeMessage());
      return failure;
    }
  }

  // The edit opens before the links are measured: run again, a link its
  // chain track poses goes back to that track's rest with the user's change
  // first, and is measured there.
  AnimationUndoScope undo(doc, manager, kChainCommandName, ON_nil_uuid);
  for (const ON_UUID& id : linkIds)
    if (id != anchorId) PutBodyAtRestForRunAgain(*manager, *doc, id, TrackType::Keyframe);
  std::vector<ChainPick> linkPicks;
  GuidSet seen;
  for (const ON_UUID& id : linkIds) {
    ChainPick pick;
    if (!MeasureChainPick(doc->LookupObject(id), pick) || pick.object->Id() == anchorId ||
        !seen.insert(pick.object->Id()).second)
      continue;
    linkPicks.push_back(pick);
  }
  // Nearest the attach point first; equal distances in id order, so one
  // scene always gives one chain.
  std::stable_sort(linkPicks.begin(), linkPicks.end(), [&](const ChainPick& a, const ChainPick& b) {
    const double da = a.centre.DistanceTo(attach), db = b.centre.DistanceTo(attach);
    if (da != db) return da < db;
    return ON_UuidCompare(a.object->Id(), b.object->Id()) < 0;
  });
  settings.frameCount = (int)frames;

  std::vector<ChainBody> links;
  for (const ChainPick& pick : linkPicks) {
    ChainBody body;
    body.id = pick.object->Id();
    body.restPosition = body.position = pick.centre;
    body.shapes = ChainShapesOf(pick, 0, settings.slop);
    body.boundingRadius = ShapesBoundingRadius(body.shapes);
    if (!std::isfinite(body.boundingRadius) || !(body.boundingRadius > 0))
      body.boundingRadius = std::max(settings.slop, 0.5 * pick.box.Diagonal().Length());
    const ON_3dVector half = 0.5 * pick.box.Diagonal();
    BoxInverseInertia(1.0, half.x, half.y, half.z, body.inverseInertia);
    links.push_back(std::move(body));
  }
  std::vector<double> restLengths;
  const double tolerance = doc->AbsoluteTolerance();
  for (size_t i = 0; i + 1 < links.size(); ++i) {
    const double d = links[i].restPosition.DistanceTo(links[i + 1].restPosition);
    restLengths.push_back(std::isfinite(d) ? std::max(tolerance, d)
                                           : links[i].boundingRadius + links[i + 1].boundingRadius);
  }
  std::vector<ChainObstacle> obstacles;
  for (int i = 0; i < obstacleGet.ObjectCount(); ++i) {
    ChainPick pick;
    if (!MeasureChainPick(obstacleGet.Object(i).Object(), pick)) continue;
    ChainObstacle obstacle;
    obstacle.id = pick.object->Id();
    obstacle.centre = pick.centre;
    obstacle.shapes = ChainShapesOf(pick, settings.slop, settings.slop);
    obstacle.boundingRadius = ShapesBoundingRadius(obstacle.shapes);
    if (!obstacle.shapes.empty() && obstacle.boundingRadius > 0) obstacles.push_back(std::move(obstacle));
  }
  std::vector<ON_Xform> anchorXforms;
  for (int k = 0; k <= settings.frameCount; ++k)
    anchorXforms.push_back(anchorMotion(startTime + k * settings.frameStep));

  // ---- the edit ----
  const auto fail = [&]() {
    if (undo.Before().HasData()) RestoreAnimationSnapshot(*manager, undo.Before());
    undo.Commit();
    TimelinePanel().RefreshTimeline();
    RhinoApp().Print(L"TMNChainSim: bake failed.\n");
    return failure;
  };
  for (ChainBody& link : links) {
    vorlane::commands::HandGroupMotionOnBeforeBake(*doc, *manager, link.id, vorlane::commands::BakeTakes::Motion);
    link.track = manager->GetOrCreateTrack(link.id, TrackType::Keyframe);
    if (!link.track) return fail();
    link.track->SetEnabled(true);
    link.track->SetCategory(3);
    TakeRestShapeWhereItStands(*manager, *doc, link.id, *link.track);
    link.track->SetInitialPosition(link.restPosition);
    link.track->SetPivot(link.restPosition);
    link.track->SetPivotOverride(link.restPosition);
    GiveBakedBodyBasePoint(*doc, link.id, link.restPosition, link.track->GetEffectiveFrame());
    link.frame = link.track->GetOrthonormalFrame();
  }
  std::vector<std::vector<ON_3dVector>> offsets;
  if (!SimulateChain(links, anchor, obstacles, restLengths, settings, localAttach, anchorRestCentre, anchorXforms,
                     offsets))
    return fail();
  const double duration = answers.duration;
  for (size_t i = 0; i < links.size(); ++i) {
    std::vector<AnimationKeyframe> keys;
    keys.reserve(offsets[i].size());
    for (size_t k = 0; k < offsets[i].size(); ++k) {
      const ON_3dVector& o = offsets[i][k];
      AnimationKeyframe key(startTime + (double)k * settings.frameStep, KeyframeType::Position,
                            ON_3dPoint(o.x, o.y, o.z));
      key.SetInterpolation(0);
      keys.push_back(std::move(key));
    }
    AnimationTrack& track = *links[i].track;
    track.SetCategory(0);
    ReplacePositionKeys(track, std::move(keys));
    track.SetDuration(duration);
    manager->InvalidateTrackCaches(track.GetTrackId(), startTime, startTime + duration);
  }
  UuidSet hung;
  for (const auto& link : links) hung.insert(link.id);
  SeekKeepingOthersChanges(*manager, doc, startTime, hung);
  undo.Commit();
  doc->Redraw();
  TimelinePanel().RefreshTimeline();
  doc->SetModifiedFlag(true);

  RhinoApp().Print(L"%ls", TrFormat(L"cmd.chain.baked_fmt", L"TMNChainSim: Baked %d chain objects, start time %.3fs.\n",
                                    (int)links.size(), startTime)
                               .Array());
  RhinoApp().Print(L"%ls", TrFormat(L"cmd.chain.obstacles_fmt",
                                    L"  Obstacle colliders: %d (render mesh -> convex hull/compound proxy; fallback to "
                                    L"sphere proxy if needed).\n",
                                    (int)obstacles.size())
                               .Array());
  RhinoApp().Print(L"%ls", Tr(L"cmd.chain.note",
                              L"  Note: Chain links still use sphere proxies + position constraints (MVP); good for "
                              L"previewing sag/swing/obstacle avoidance.\n")
                               .Array());
  return success;
}
