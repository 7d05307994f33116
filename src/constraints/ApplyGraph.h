#pragma once
// The graph an Apply pass builds, as its stages see it: each kind's stage
// (the row's AddApplyStage, ConstraintKindTable.h) adds its pose nodes here
// and re-points the objects it solves, in the pipeline's order. The pass
// (ApplyPass.cpp) adds the pose parameters before the stages and the deltas
// after them.
#include <cstddef>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

#include "constraints/ConstraintRecords.h"
#include "graph/DepGraph.h"
#include "on_uuid_index.h"

class CRhinoDoc;
struct ApplyInputs;

namespace KinematicConstraints {

// Which node holds a pose, by object slot; -1 where none.
using NodeBySlot = std::vector<int>;

// One node per follower, the later record's; every follower's newest pose
// then comes from this stage, so a driver driven here feeds its new pose.
// The entries end in slot order, one per follower.
struct StageEntry {
  int slot;
  int node;
  size_t index;
  int driverSlot = -1;  // the pair stages' driver, looked up once
};
using Stage = std::vector<StageEntry>;

// The graph of one pass and the tables that say which node holds each
// object's newest pose while the stages are added. Every object with an
// input pose has a slot: the pose parameters come first, in id order, so an
// object's slot is also its parameter's node id, and a walk over the slots
// visits the objects in the byte order of the pose maps.
struct ApplyGraph {
  // The document the pass poses, where the drivers' animation is looked up;
  // null in a graph built without one.
  const CRhinoDoc* doc = nullptr;
  // What the pass read (null in a graph built without a pass): where the
  // stages that start a follower from its pose at rest learn whether they may.
  const ApplyInputs* inputs = nullptr;
  DepGraph::Graph graph;
  DepGraph::Diagnostic diag;
  ON_HashIndex<ON_UUID, int, ON_UuidKeyTraits> slots;
  std::vector<ON_UUID> slotIds;
  std::vector<const ON_Xform*> slotPoses;  // the input poses
  NodeBySlot currentPoseNodes;
  // The snapshots the Distance and Look stages read, kept here so that their
  // room serves every pass.
  NodeBySlot posesBeforeDistance, posesBeforeLook;
  NodeBySlot deltaNodes;
  // By slot: the object stays where the animation posed it this pass (its
  // keys hold it; no record of it moves it). Every node reads it there: a
  // record of it solves a pose it never takes, which its followers would
  // follow and which would close a loop through it.
  std::vector<char> held;
  Stage stage;  // the stage being added (one at a time)

  // Empty for the next pass, every array keeping its room.
  void Clear() {
    doc = nullptr;
    inputs = nullptr;
    graph.Clear();
    diag = DepGraph::Diagnostic();
    slots.ClearKeepingRoom();
    slotIds.clear();
    slotPoses.clear();
    currentPoseNodes.clear();
    posesBeforeDistance.clear(), posesBeforeLook.clear();
    deltaNodes.clear();
    held.clear();
    stage.clear();
  }

  // Every pose node has one to three Transform inputs and one Transform output.
  static const std::vector<int>& Transforms(int count) {
    using DepGraph::Transform;
    static const std::vector<int> kLists[] = {
        {}, {Transform}, {Transform, Transform}, {Transform, Transform, Transform}};
    return kLists[count];
  }
  int SlotOf(const ON_UUID& id) const {
    const int* slot = slots.Find(id);
    return slot ? *slot : -1;
  }
  // The object's pose parameter, -1 when it has no input pose.
  int ParamOf(const ON_UUID& id) const { return SlotOf(id); }
  int NodeOf(const NodeBySlot& nodes, const ON_UUID& id) const {
    const int slot = SlotOf(id);
    return slot >= 0 && slot < static_cast<int>(nodes.size()) ? nodes[slot] : -1;
  }
  bool IsHeld(int slot) const { return slot >= 0 && slot < static_cast<int>(held.size()) && held[slot]; }
  // The node a stage solved becomes the object's newest pose, unless the
  // animation holds the object.
  void SetPose(int slot, int node) {
    if (!IsHeld(slot)) currentPoseNodes[slot] = node;
  }
  // After a stage that wrote the poses itself: a held object is read at its
  // input pose again.
  void KeepHeldPoses() {
    for (size_t slot = 0; slot < held.size() && slot < currentPoseNodes.size(); ++slot)
      if (held[slot]) currentPoseNodes[slot] = static_cast<int>(slot);
  }
  int Add(const wchar_t* prefix, const ON_UUID& id, int inputCount, DepGraph::EvalFn body) {
    return graph.AddNode(prefix, id, Transforms(inputCount), Transforms(1), std::move(body));
  }
  bool Connect(int source, int node, int input) { return source >= 0 && graph.Connect(source, 0, node, input, diag); }
  // The ids are not nil, differ from each other and each has a pose
  // parameter; their slots land in slotsOut (when given), in the ids' order,
  // so that a stage looks each id up once.
  bool TakesPart(bool enabled, std::initializer_list<ON_UUID> ids, int* slotsOut = nullptr) const {
    if (!enabled) return false;
    for (auto a = ids.begin(); a != ids.end(); ++a) {
      if (IdsEqual(*a, ON_nil_uuid)) return false;
      const int slot = ParamOf(*a);
      if (slot < 0) return false;
      for (auto b = ids.begin(); b != a; ++b)
        if (IdsEqual(*a, *b)) return false;
      if (slotsOut) slotsOut[a - ids.begin()] = slot;
    }
    return true;
  }
};

// Keeps the later record's entry per follower and points each follower's
// newest pose at it.
void SettleStage(ApplyGraph& g, Stage& stage);

// The driver-follower stages. followerInput gives the node of the
// follower's own pose for the two-input kinds, null for the others.
template <class Record, class Body, class FollowerInput>
void AddPairStage(ApplyGraph& g, std::vector<Record>& list, const wchar_t* prefix, Body body,
                  FollowerInput followerInput) {
  constexpr bool twoInputs = !std::is_same_v<FollowerInput, std::nullptr_t>;
  Stage& stage = g.stage;
  stage.clear();
  for (size_t i = 0; i < list.size(); ++i) {
    Record& r = list[i];
    int slots[2];
    if (!g.TakesPart(r.enabled, {r.driverId, r.followerId}, slots)) continue;
    stage.push_back({slots[1], g.Add(prefix, r.followerId, twoInputs ? 2 : 1, body(r)), i, slots[0]});
  }
  SettleStage(g, stage);
  for (const StageEntry& entry : stage) {
    if (!g.Connect(g.currentPoseNodes[entry.driverSlot], entry.node, 0)) continue;
    if constexpr (twoInputs) g.Connect(followerInput(entry.slot), entry.node, 1);
  }
}

}  // namespace KinematicConstraints
