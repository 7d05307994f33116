// The Apply pass: after the tracks and the kinematic constraints, the
// document's mechanisms are solved whenever the poses of the objects they
// name moved since the last solve. Pose reads here never run a command: an
// object without a base point takes a default frame made in memory.
#include <algorithm>
#include <vector>

#include "animation/AnimationIdleSteps.h"
#include "animation/AnimationManager.h"
#include "animation/ConstraintService.h"
#include "animation/StandingRecord.h"
#include "common/ProxyLink.h"
#include "mechanisms/JXConstraints.h"
#include "mechanisms/JXSolver.h"
#include "rhinoSdk.h"

using namespace vorlane::mechanisms;

namespace vorlane::mechanisms {

void InvolvedObjects(const JXConstraintState& state, IdSet& involved, IdSet& fixedIds) {
  for (const JXFixedConstraint& f : state.fixed)
    if (f.enabled) {
      involved.insert(f.objectId);
      if (ON_UuidIsNotNil(f.objectId)) fixedIds.insert(f.objectId);
    }
  for (const JXPinConstraint& p : state.pins)
    if (p.enabled) involved.insert({p.bodyA, p.bodyB, p.marker});
  for (const JXSliderConstraint& s : state.sliders)
    if (s.enabled) involved.insert({s.bodyId, s.railId});
}

PoseMap ReadPoses(CRhinoDoc& doc, const IdSet& ids) {
  PoseMap poses;
  for (const ON_UUID& id : ids) {
    ON_Xform pose;
    if (ReadJXPose(doc, id, pose) && IsUsablePose(pose)) poses[id] = pose;
  }
  return poses;
}

void SolveAtNextApply(CRhinoDoc& doc, JXConstraintState& state) {
  // Objects the cache does not know yet (a new record's) join it as they are now.
  IdSet involved, fixedIds, unknown;
  InvolvedObjects(state, involved, fixedIds);
  for (const ON_UUID& id : involved)
    if (!state.poseCache.count(id)) unknown.insert(id);
  for (const auto& [id, pose] : ReadPoses(doc, unknown)) state.poseCache[id] = pose;
  state.solveDue = true;
  // The user arranged the mechanism as it stands.
  state.restPoses = ReadPoses(doc, involved);
}

IdSet BodiesTheAnimationPlaces(CRhinoDoc& doc, const JXConstraintState& state, const IdSet& ids) {
  IdSet placed;
  AnimationManager* manager = GetTrackAnimationManager();
  if (!manager) return placed;
  // A captive stands where its control shapes it: the control's keys place it.
  const auto shapedByKeys = [&](const ON_UUID& id) {
    ON_UUID control = ON_nil_uuid;
    return manager->GetMorphControlOfCaptive(id, control) && HasActiveTrack(*manager, control);
  };
  // A proxy standing in for a source the animation poses (a GD2 bend) is
  // placed by its source's track, as the source would be.
  const auto standsInForAnimated = [&](const ON_UUID& id) {
    const CRhinoObject* object = doc.LookupObject(id);
    if (!object || object->IsDeleted()) return false;
    const ON_UUID source = ReadProxyLink(object->Attributes(), id);
    return ON_UuidIsNotNil(source) && ON_UuidCompare(manager->GetProxyForSource(source), id) == 0 &&
           manager->ShouldUseProxyFor(doc, source) && manager->GetTrack(source, TrackType::GD2Clip);
  };
  IdSet keyed, byRecord;
  for (const ON_UUID& id : ids)
    if (HasActiveTrack(*manager, id) || shapedByKeys(id) || standsInForAnimated(id))
      keyed.insert(id);
    else if (Constraints().IsObjectPlaced(doc, id))
      byRecord.insert(id);
  placed = keyed;
  if (byRecord.empty()) return placed;
  // The bodies joined by pins to a keyed one: its mechanism.
  IdSet reached = keyed;
  WalkPins(state.pins, std::deque<ON_UUID>(keyed.begin(), keyed.end()),
           [&](const ON_UUID&, const ON_UUID& to) { return ON_UuidIsNotNil(to) && reached.insert(to).second; });
  for (const ON_UUID& id : byRecord)
    if (!reached.count(id)) placed.insert(id);
  return placed;
}

namespace {

// Every body read now stands where the last solve left it. A body the cache
// knows that can no longer be read (deleted) moved nothing: solved at rest for
// it, the others at the pose of the time stood for the arrangement the user
// left, and the next seek started them from there instead of from that
// arrangement, as an idle step came between the deletion and the seek or not.
bool NoBodyMoved(const PoseMap& cache, const PoseMap& poses) {
  if (PoseMapsEqual(cache, poses, 1e-8)) return true;
  if (poses.size() >= cache.size()) return false;
  for (const auto& [id, pose] : poses) {
    const auto cached = cache.find(id);
    if (cached == cache.end() || PosesDiffer(cached->second, pose, 1e-8)) return false;
  }
  return true;
}

// The objects no solve places: every record that names one has lost a body
// (a deleted one), so nothing puts a marker on its pin or a body against
// another. Such an object stands where it stood when the body went, as an
// object nothing animates does; started from the arrangement at rest, it
// jumped there at the first solve of a time after the deletion and stood
// where the deletion left it until then. A fixed object stays its record's.
IdSet ObjectsOfNoWholeRecord(const JXConstraintState& state, const PoseMap& poses) {
  IdSet onWholeRecord, orphaned;
  const auto note = [&](std::initializer_list<ON_UUID> ids, bool whole) {
    for (const ON_UUID& id : ids)
      if (ON_UuidIsNotNil(id)) (whole ? onWholeRecord : orphaned).insert(id);
  };
  for (const JXPinConstraint& pin : state.pins)
    if (pin.enabled) note({pin.bodyA, pin.bodyB, pin.marker}, poses.count(pin.bodyA) && poses.count(pin.bodyB));
  for (const JXSliderConstraint& slider : state.sliders)
    if (slider.enabled) note({slider.bodyId, slider.railId}, poses.count(slider.bodyId) && poses.count(slider.railId));
  for (const JXFixedConstraint& fixed : state.fixed)
    if (fixed.enabled) onWholeRecord.insert(fixed.objectId);
  for (const ON_UUID& id : onWholeRecord) orphaned.erase(id);
  return orphaned;
}

// True while the animation evaluates a time: playing, or seeking (a seek,
// a scrub, a bake's or an export's sample).
bool AnimationEvaluates(const AnimationManager* manager) {
  return manager && (manager->IsPlaying() || manager->IsSeeking());
}

// The solver's moves of a body since the pass posed it, as a move of the
// world: the body stands at U x move x P (`AppliedPose::mechanismMove`),
// so at U x P once (U x move x U^-1)^-1 takes them back. The identity where
// no solve moved it since.
ON_Xform SolverMovesTakenBack(const AnimationManager& manager, const ON_UUID& id) {
  const StandingRecord& standing = manager.Pass().Standing();
  const AppliedPose* pose = standing.AppliedTo(id);
  if (!pose || pose->mechanismMove == ON_Xform::IdentityTransformation) return ON_Xform::IdentityTransformation;
  ON_Xform moves = pose->mechanismMove;
  if (const UserChange* change = standing.UserChangeOf(id)) {
    ON_Xform back = change->xform;
    if (!back.Invert()) return ON_Xform::IdentityTransformation;
    moves = change->xform * moves * back;
  }
  return moves.Invert() && moves.IsValid() ? moves : ON_Xform::IdentityTransformation;
}

// Where a solve of the animation starts: the objects the animation places
// (their keys, a kinematic record) as they are now, the others as the user
// last arranged them. Where such an object stands now is only where the
// solve of another time (or a bake's restore) left it. In the solve of a
// time (`ofTheTime`), a placed body the pass did not pose again since (K
// shows its keys on the bodies it keyed alone) still carries an earlier
// solve's move, which is no pose of this time: it starts without it.
PoseMap StartFromRest(CRhinoDoc& doc, const JXConstraintState& state, const PoseMap& poses,
                      const AnimationManager& manager, bool ofTheTime) {
  PoseMap start = poses;
  IdSet ids;
  for (const auto& [id, pose] : poses) ids.insert(id);
  const IdSet placed = BodiesTheAnimationPlaces(doc, state, ids);
  const IdSet unplaced = ObjectsOfNoWholeRecord(state, poses);
  for (auto& [id, pose] : start) {
    if (placed.count(id)) {
      if (const ON_Xform posed = SolverMovesTakenBack(manager, id) * pose; ofTheTime && IsUsablePose(posed))
        pose = posed;
      continue;
    }
    const auto rest = state.restPoses.find(id);
    if (rest == state.restPoses.end() || !IsUsablePose(rest->second)) continue;
    if (unplaced.count(id)) continue;
    pose = rest->second;
  }
  return start;
}

}  // namespace

}  // namespace vorlane::mechanisms

void JXConstraints::RequestSolveIfAnimated(CRhinoDoc& doc) {
  JXConstraintState* state = FindState(doc);
  const AnimationManager* manager = GetTrackAnimationManager();
  if (!state || !manager) return;
  IdSet involved, fixedIds;
  InvolvedObjects(*state, involved, fixedIds);
  for (const ON_UUID& id : involved)
    if (HasActiveTrack(*manager, id) || Constraints().IsObjectPlaced(doc, id)) {
      state->solveDue = true;
      return;
    }
}

bool JXConstraints::Apply(CRhinoDoc& doc, double) {
  JXConstraintState* state = FindState(doc);
  if (!state || state->stopped) return false;
  IdSet involved, fixedIds;
  InvolvedObjects(*state, involved, fixedIds);
  if (involved.empty()) return false;
  state->RefreshTopology(doc.AbsoluteTolerance());
  const bool trace = DiagOn(Diag::JXTrace);
  const PoseMap poses = ReadPoses(doc, involved);
  if (poses.empty() || (!state->solveDue && NoBodyMoved(state->poseCache, poses))) return false;
  const AnimationManager* manager = GetTrackAnimationManager();
  const bool traded = state->solveFromRestDue && !AnimationEvaluates(manager);
  const bool fromRest = AnimationEvaluates(manager) || state->solveFromRestDue;
  state->solveFromRestDue = false;
  if (!manager || !fromRest || state->restPoses.empty()) {
    JXSolveSummary summary;
    SolveMechanism(doc, *state, poses, fixedIds, trace, &summary);
    return summary.movedCount > 0;
  }
  // A time of the animation is solved from the arrangement at rest, which is
  // also what it counts as moved against: nothing a solve of another time
  // left behind (the bodies' poses, the cache, the orientations) reaches it.
  const PoseMap start = StartFromRest(doc, *state, poses, *manager, AnimationEvaluates(manager));
  state->poseCache = state->restPoses;
  // The arrangement an Undo or Redo put in place, where a body the
  // animation places holds the user's change again (a Redo of a keyed
  // crank's scale: the host's step puts the crank back as the hand left it,
  // before the mechanism's answer): the change is answered as the user's
  // own was, by a solve at rest in which that body, moved against the
  // arrangement, leads and gives way to the pins. Held where it stands, as
  // a body the animation places is in the solve of a time, the others
  // followed the change instead.
  const bool handChanged = traded && std::any_of(start.begin(), start.end(), [&](const auto& body) {
                             return manager->Pass().Standing().UserChangeOf(body.first) != nullptr;
                           });
  JXSolver solver(doc, *state, start, fixedIds, trace, &poses, !handChanged, handChanged);
  solver.Run();
  return solver.Stats().movedCount > 0;
}

bool JXConstraints::SolveMechanism(CRhinoDoc& doc, JXConstraintState& state, const PoseMap& inputPoses,
                                   const std::set<ON_UUID, ON_UuidByteLess>& fixedIds, bool traceOn,
                                   JXSolveSummary* summary) {
  JXSolver solver(doc, state, inputPoses, fixedIds, traceOn);
  const bool handled = solver.Run();
  if (summary) *summary = solver.Stats();
  return handled;
}
