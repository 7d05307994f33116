// The kinds' Apply stages (the rows' AddApplyStage, ConstraintKindTable.h),
// which the pass runs by their rows' pipeline rank.
#include <algorithm>
#include <vector>

#include "constraints/ApplyGraph.h"
#include "constraints/ConstraintKindTable.h"
#include "constraints/ConstraintPoses.h"
#include "constraints/IKPoseNodes.h"
#include "constraints/LinkagePoseNodes.h"
#include "constraints/PairPoseNodes.h"

namespace KinematicConstraints {

void SettleStage(ApplyGraph& g, Stage& stage) {
  // By slot, then record order (the later record last): what a stable sort
  // by slot gives, without the buffer a stable sort allocates.
  std::sort(stage.begin(), stage.end(), [](const StageEntry& a, const StageEntry& b) {
    return a.slot != b.slot ? a.slot < b.slot : a.index < b.index;
  });
  size_t kept = 0;
  for (size_t i = 0; i < stage.size(); ++i)
    if (i + 1 == stage.size() || stage[i + 1].slot != stage[i].slot) stage[kept++] = stage[i];
  stage.resize(kept);
  for (const StageEntry& entry : stage) g.currentPoseNodes[entry.slot] = entry.node;
}

namespace {

// The follower's own pose as the stage found it.
int OwnPose(int followerSlot) { return followerSlot; }

}  // namespace

// ---- the driver-follower pairs ----

void FollowKind::AddApplyStage(ApplyGraph& g, KinematicConstraintState& state) {
  AddPairStage(g, List(state), L"FollowPose_", PoseNodes::Follow, OwnPose);
}

void AttachKind::AddApplyStage(ApplyGraph& g, KinematicConstraintState& state) {
  AddPairStage(g, List(state), L"AttachPose_", PoseNodes::Attach, nullptr);
}

void HingeKind::AddApplyStage(ApplyGraph& g, KinematicConstraintState& state) {
  AddPairStage(g, List(state), L"HingePose_", PoseNodes::Hinge, nullptr);
}

void SliderKind::AddApplyStage(ApplyGraph& g, KinematicConstraintState& state) {
  AddPairStage(g, List(state), L"SliderPose_", PoseNodes::Slider, nullptr);
}

void ScrewKind::AddApplyStage(ApplyGraph& g, KinematicConstraintState& state) {
  AddPairStage(g, List(state), L"ScrewPose_", PoseNodes::Screw, nullptr);
}

void PistonKind::AddApplyStage(ApplyGraph& g, KinematicConstraintState& state) {
  AddPairStage(g, List(state), L"PistonPose_", PoseNodes::Piston, OwnPose);
}

// ---- the stages that read what the pairs solved ----

void Link2PinKind::AddApplyStage(ApplyGraph& g, KinematicConstraintState& state) {
  AddLinkageStage(g.graph, g.diag, state, g.slots, g.currentPoseNodes);
}

// The follower's own pose is the one before this stage, whichever record of
// the stage drives it.
void DistanceKind::AddApplyStage(ApplyGraph& g, KinematicConstraintState& state) {
  // The snapshot is taken only for a stage that reads it.
  if (!List(state).empty()) g.posesBeforeDistance = g.currentPoseNodes;
  AddPairStage(g, List(state), L"DistancePose_", PoseNodes::Distance,
               [&g](int followerSlot) { return g.posesBeforeDistance[followerSlot]; });
}

void IKStage::AddApplyStage(ApplyGraph& g, KinematicConstraintState& state) {
  if (PlanarIKKind::List(state).empty() && IKChainKind::List(state).empty()) return;
  PoseStageGraph ik{g.graph, g.diag, [&g](const ON_UUID& id) { return g.SlotOf(id); }, g.currentPoseNodes};
  AddIKStages(ik, state);
}

// Every Look reads the poses as the stages before it left them, never
// another Look's result.
void LookKind::AddApplyStage(ApplyGraph& g, KinematicConstraintState& state) {
  std::vector<LookConstraint>& looks = List(state);
  if (!looks.empty()) g.posesBeforeLook = g.currentPoseNodes;
  Stage& stage = g.stage;
  stage.clear();
  for (size_t i = 0; i < looks.size(); ++i) {
    const LookConstraint& r = looks[i];
    if (!g.TakesPart(r.enabled, {r.targetId, r.followerId})) continue;
    const bool lockUp = r.lockUp && !IdsEqual(r.upObjectId, ON_nil_uuid) && g.ParamOf(r.upObjectId) >= 0;
    stage.push_back(
        {g.SlotOf(r.followerId), g.Add(L"LookPose_", r.followerId, lockUp ? 3 : 2, PoseNodes::Look(r, lockUp)), i});
  }
  SettleStage(g, stage);
  for (const StageEntry& entry : stage) {
    const LookConstraint& r = looks[entry.index];
    if (!g.Connect(g.posesBeforeLook[entry.slot], entry.node, 0) ||
        !g.Connect(g.NodeOf(g.posesBeforeLook, r.targetId), entry.node, 1))
      continue;
    if (g.graph.InputCount(entry.node) == 3) g.Connect(g.NodeOf(g.posesBeforeLook, r.upObjectId), entry.node, 2);
  }
}

void PinJointKind::AddApplyStage(ApplyGraph& g, KinematicConstraintState& state) {
  for (const PinJointConstraint& r : List(state)) {
    if (!g.TakesPart(r.enabled, {r.bodyAId, r.bodyBId, r.pinMarkerId})) continue;
    const int node = g.Add(L"PinJointMarkerPose_", r.pinMarkerId, 1, PoseNodes::PinJointMarker(r));
    if (g.Connect(g.NodeOf(g.currentPoseNodes, r.bodyAId), node, 0)) g.currentPoseNodes[g.SlotOf(r.pinMarkerId)] = node;
  }
}

// Last before the deltas: a fixed object ends at its stored pose whatever
// came before (its node reads the parameter, never an earlier stage).
void FixedKind::AddApplyStage(ApplyGraph& g, KinematicConstraintState& state) {
  for (const FixedConstraint& r : List(state)) {
    if (!g.TakesPart(r.enabled, {r.objectId}) || !IsUsablePose(r.pose)) continue;
    const int node = g.Add(L"FixedPose_", r.objectId, 1, PoseNodes::Fixed(r));
    if (g.Connect(g.ParamOf(r.objectId), node, 0)) g.currentPoseNodes[g.SlotOf(r.objectId)] = node;
  }
}

}  // namespace KinematicConstraints
