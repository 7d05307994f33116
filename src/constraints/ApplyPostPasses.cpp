#include "constraints/ApplyPostPasses.h"

#include <deque>
#include <map>
#include <type_traits>
#include <vector>

#include "animation/AnimationIdleSteps.h"
#include "animation/AnimationManager.h"
#include "constraints/ApplyPass.h"
#include "constraints/ConstraintRoles.h"
#include "constraints/ConstraintPoses.h"
#include "evaluation/FrameHelpers.h"
#include "rhinoSdk.h"

namespace KinematicConstraints {

namespace {

using AttachParents = std::map<ON_UUID, ON_UUID, ON_UuidByteLess>;
using AttachChildren = std::map<ON_UUID, std::vector<ON_UUID>, ON_UuidByteLess>;

// The pose an object has after the commit; recorded and overridden objects
// keep the input pose the pass gave them.
bool CurrentPoseOf(CRhinoDoc& doc, const ApplyInputs& inputs, const ON_UUID& id, ON_Xform& pose) {
  pose = ON_Xform::IdentityTransformation;
  if (IdsEqual(id, ON_nil_uuid)) return false;
  if (inputs.recordedIds.count(id) || inputs.overriddenIds.count(id)) {
    const auto input = inputs.inputPoses.find(id);
    if (input != inputs.inputPoses.end() && IsUsablePose(input->second)) {
      pose = input->second;
      return true;
    }
  }
  return ReadObjectPose(doc, id, pose) && IsUsablePose(pose);
}

// The top of id's attach chain; a cycle ends after 64 steps.
ON_UUID AttachRootOf(const AttachParents& parents, const ON_UUID& id) {
  if (IdsEqual(id, ON_nil_uuid)) return ON_nil_uuid;
  ON_UUID current = id;
  for (int step = 0; step < 64; ++step) {
    const auto parent = parents.find(current);
    if (parent == parents.end() || IdsEqual(parent->second, ON_nil_uuid) || IdsEqual(parent->second, current)) break;
    current = parent->second;
  }
  return current;
}

// root and everything attached below it, breadth first, each once.
std::vector<ON_UUID> CollectAttachGroup(const AttachChildren& children, const ON_UUID& root) {
  std::vector<ON_UUID> members;
  if (IdsEqual(root, ON_nil_uuid)) return members;
  IdSet seen{root};
  std::deque<ON_UUID> queue{root};
  while (!queue.empty()) {
    const ON_UUID id = queue.front();
    queue.pop_front();
    members.push_back(id);
    const auto below = children.find(id);
    if (below == children.end()) continue;
    for (const ON_UUID& child : below->second)
      if (seen.insert(child).second) queue.push_back(child);
  }
  return members;
}

// Stands for a reading an involved id lacks: never holds.
const PoseReading kNoReading;

void PostPassFailed(KinematicConstraintState& state, const wchar_t* line) {
  InvalidateApplyCache(state);
  RhinoApp().Print(L"%ls", line);
}

}  // namespace

bool RigidGroupAttachPostPass(CRhinoDoc& doc, const KinematicConstraintState& state, const ApplyInputs& inputs) {
  std::vector<const AttachConstraint*> candidates;
  for (const AttachConstraint& r : state.attaches) {
    if (!r.enabled || IdsEqual(r.driverId, ON_nil_uuid) || IdsEqual(r.followerId, ON_nil_uuid) ||
        IdsEqual(r.driverId, r.followerId))
      continue;
    const int group = TopGroupOf(doc, r.driverId);
    if (group >= 0 && group == TopGroupOf(doc, r.followerId)) candidates.push_back(&r);
  }
  if (candidates.empty()) return true;
  AttachParents parents;
  AttachChildren children;
  for (const AttachConstraint* r : candidates) {
    parents[r->followerId] = r->driverId;
    children[r->driverId].push_back(r->followerId);
  }
  // The first pair in list order that reaches a root decides its motion.
  std::map<ON_UUID, ON_Xform, ON_UuidByteLess> rootDeltas;
  for (const AttachConstraint* r : candidates) {
    if (!inputs.driverIds.count(r->followerId) || inputs.driverIds.count(r->driverId) ||
        inputs.fixedIds.count(r->driverId))
      continue;
    ON_Xform follower, driver;
    if (!CurrentPoseOf(doc, inputs, r->followerId, follower) || !CurrentPoseOf(doc, inputs, r->driverId, driver))
      continue;
    ON_Xform localInverse = r->localPose, driverInverse = driver;
    if (!localInverse.Invert() || !driverInverse.Invert()) continue;
    const ON_Xform delta = follower * localInverse * driverInverse;
    if (!delta.IsValid() || delta.IsIdentity(kConstraintZeroTolerance)) continue;
    const ON_UUID root = AttachRootOf(parents, r->driverId);
    if (!inputs.fixedIds.count(root)) rootDeltas.emplace(root, delta);
  }
  IdSet movedTargets;
  bool failed = false;
  int movedCount = 0;
  PostPassMover mover(doc, movedTargets, failed, movedCount);
  for (const auto& [root, delta] : rootDeltas) {
    for (const ON_UUID& member : CollectAttachGroup(children, root)) {
      if (inputs.fixedIds.count(member) || inputs.driverIds.count(member)) continue;
      mover.Move(member, delta);
      if (failed) return false;
    }
  }
  return true;
}

FollowerRest::FollowerRest(KinematicConstraintState& state, const ApplyInputs& inputs)
    : m_state(state), m_inputs(inputs) {
  const AnimationManager* manager = GetTrackAnimationManager();
  if (!manager) return;
  // A pass is the user's only when the user moved something: a recorded
  // transform, or a moved object no track places. Objects the animation
  // alone moved (a seek, a frame, the reset to rest after Stop) leave the
  // poses at rest alone, like a pass while playing or seeking.
  bool usersMove = !inputs.recordedIds.empty();
  for (const ON_UUID& id : inputs.driverIds)
    usersMove = usersMove || (!inputs.overriddenIds.count(id) && !HasActiveTrack(*manager, id));
  m_animating = manager->IsPlaying() || manager->IsSeeking() || !usersMove;
}

bool FollowerRest::PlacedElsewhere(const ON_UUID& id, const void* own) const {
  for (const IdSet* set : {&m_inputs.fixedIds, &m_inputs.driverIds, &m_inputs.recordedIds, &m_inputs.overriddenIds})
    if (set->count(id)) return true;
  // A follower a graph record places stands where this pass's commit put it.
  bool placed = false;
  m_state.ForEachList([&](const auto& list) {
    using Record = typename std::decay_t<decltype(list)>::value_type;
    if constexpr (!std::is_same_v<Record, RivetConstraint> && !std::is_same_v<Record, RailConstraint> &&
                  !std::is_same_v<Record, PinJointConstraint>)
      for (const Record& r : list)
        if (r.enabled && !placed && static_cast<const void*>(&r) != own)
          VisitRole(r, Role::Placed, [&](const ON_UUID& x) { placed = placed || IdsEqual(x, id); });
  });
  return placed;
}

bool FollowerRest::StartPose(const ON_UUID& id, const ON_Xform& standing, ON_Xform& start, const void* own) {
  if (!m_animating || PlacedElsewhere(id, own)) return false;
  const auto [rest, added] = m_state.followerRestPoses.try_emplace(id, standing);
  if (added || !IsUsablePose(rest->second)) return false;
  start = rest->second;
  return true;
}

void FollowerRest::Remember(const ON_UUID& id, const ON_Xform& pose) {
  if (!m_animating && IsUsablePose(pose)) m_state.followerRestPoses[id] = pose;
}

void PostPassMover::Move(const ON_UUID& id, const ON_Xform& xform) {
  if (IdsEqual(id, ON_nil_uuid)) return;
  const ON_UUID target = ResolveTargetId(m_doc, id);
  if (IdsEqual(target, ON_nil_uuid) || !m_movedTargets.insert(target).second) return;
  if (TransformDocumentObject(m_doc, target, xform))
    ++m_movedCount;
  else
    m_failed = true;
}

PoseMap BuildWorkingPoses(CRhinoDoc& doc, const ApplyInputs& inputs) {
  PoseMap poses;
  // An object nothing moved since the pass began keeps the pose read then.
  size_t index = 0;
  for (const ON_UUID& id : inputs.involvedIds) {
    const PoseReading& reading = index < inputs.readings.size() ? inputs.readings[index] : kNoReading;
    ++index;
    ON_Xform pose;
    if (PoseSinceReading(doc, id, reading, pose) && IsUsablePose(pose)) poses.emplace_hint(poses.end(), id, pose);
  }
  for (const IdSet* kept : {&inputs.recordedIds, &inputs.overriddenIds})
    for (const ON_UUID& id : *kept) {
      const auto input = inputs.inputPoses.find(id);
      if (input != inputs.inputPoses.end() && IsUsablePose(input->second)) poses[id] = input->second;
    }
  return poses;
}

void StorePoseCache(CRhinoDoc& doc, double t, KinematicConstraintState& state, const ApplyInputs& inputs) {
  // Refilled in place (nothing reads the old cache from here on), in id
  // order, so that a steady pass only overwrites the room the last one left.
  SortedPoseMap& cache = state.poseCache;
  cache.clear();
  // Every object is looked up before any is read: the look-ups overlap.
  std::vector<const CRhinoObject*>& sources = inputs.sources;
  sources.clear();
  for (const ON_UUID& id : inputs.involvedIds)
    sources.push_back(IdsEqual(id, ON_nil_uuid) ? nullptr : PoseSourceObject(doc, id));
  // An object the pass left as it was keeps the pose read at its start.
  size_t index = 0;
  for (const ON_UUID& id : inputs.involvedIds) {
    const PoseReading& reading = index < inputs.readings.size() ? inputs.readings[index] : kNoReading;
    ON_Xform pose;
    if (PoseOfSourceSinceReading(doc, sources[index], reading, pose)) cache.emplace(id, pose);
    ++index;
  }
  for (const IdSet* kept : {&inputs.recordedIds, &inputs.overriddenIds})
    for (const ON_UUID& id : *kept) {
      const auto input = inputs.inputPoses.find(id);
      if (input != inputs.inputPoses.end() && IsUsablePose(input->second)) cache[id] = input->second;
    }
  state.lastAppliedTime = t;
}

void RunPostPasses(CRhinoDoc& doc, double t, KinematicConstraintState& state, const ApplyInputs& inputs) {
  if (!RigidGroupAttachPostPass(doc, state, inputs)) {
    PostPassFailed(state,
                   L"[TMNConstraints] Rigid-group Attach post-pass apply failed; cache invalidated for retry.\n");
    return;
  }
  bool applyFailed = false;
  RivetPostPass(doc, state, inputs, applyFailed);
  if (applyFailed) {
    PostPassFailed(state, L"[TMNConstraints] Rivet post-pass apply failed; cache invalidated for retry.\n");
    return;
  }
  RailPostPass(doc, state, inputs, applyFailed);
  if (applyFailed) {
    PostPassFailed(state, L"[TMNConstraints] Rail post-pass apply failed; cache invalidated for retry.\n");
    return;
  }
  // A Distance follower's pose at rest is where a pass of the user's left it.
  FollowerRest rest(state, inputs);
  for (const DistanceConstraint& r : state.distances) {
    ON_Xform pose;
    if (r.enabled && ReadObjectPose(doc, r.followerId, pose)) rest.Remember(r.followerId, pose);
  }
  StorePoseCache(doc, t, state, inputs);
}

}  // namespace KinematicConstraints
