#pragma once
// The inverse-kinematics step of the Apply pass and the bodies of its nodes.
// A planar limb is three nodes (root, mid, end), each turning one joint
// about its Z axis; a chain is one solve node with an output per joint and
// a pick node per joint that hands one of them on. The chain's solve keeps
// its joint points in the record, the next solve's starting guess, so a
// chain stays on the same side from one frame to the next.
#include <functional>
#include <vector>

#include "constraints/ConstraintRecords.h"
#include "graph/DepGraph.h"

namespace PoseNodes {

// root, target[, pole]: the root turned so that the limb's end can reach the target.
DepGraph::EvalFn PlanarIKRoot(const PlanarIKConstraint& record, bool hasPole);
// new root, target: the mid joint at its bound place, turned to point the end at the target.
DepGraph::EvalFn PlanarIKMid(const PlanarIKConstraint& record);
// new mid: the end at its bound place in the mid's frame.
DepGraph::EvalFn PlanarIKEnd(const PlanarIKConstraint& record);
// root, target[, pole]: one pose per joint, root first. Writes the record's
// last solution at every solve, so the record must outlive the graph's use.
DepGraph::EvalFn IKChainSolve(IKChainConstraint& record, bool hasPole);
// one pose: the same pose.
DepGraph::EvalFn IKChainPick();

}  // namespace PoseNodes

namespace KinematicConstraints {

// The pass's graph as a stage that re-points poses sees it. An object's slot
// is also its pose parameter's node; currentPoseNodes holds, by slot, the
// node whose output 0 is the object's newest pose.
struct PoseStageGraph {
  DepGraph::Graph& graph;
  DepGraph::Diagnostic& diag;
  std::function<int(const ON_UUID&)> slotOf;  // -1: the object has no input pose
  std::vector<int>& currentPoseNodes;
};

// Adds the planar limbs, which all read the poses from before this step,
// then the chains, each reading the poses as the records before it left
// them. A record naming an object without a pose, or one object twice, is
// skipped.
void AddIKStages(PoseStageGraph& g, KinematicConstraintState& state);

}  // namespace KinematicConstraints
