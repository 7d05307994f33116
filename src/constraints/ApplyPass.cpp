#include "constraints/ApplyPass.h"

#include <map>
#include <vector>

#include "animation/AnimationManager.h"
#include "constraints/ApplyInputs.h"
#include "constraints/ApplyPostPasses.h"
#include "constraints/ConstraintPoses.h"
#include "constraints/KinematicConstraints.h"
#include "constraints/PairPoseNodes.h"
#include "constraints/depgraph/DepGraph.h"
#include "evaluation/FrameHelpers.h"
#include "rhinoSdk.h"

namespace KinematicConstraints {

namespace {

using DepGraph::Transform;
using NodeMap = std::map<ON_UUID, int, ON_UuidByteLess>;

int NodeOf(const NodeMap& map, const ON_UUID& id) {
  const auto found = map.find(id);
  return found == map.end() ? -1 : found->second;
}

// The graph of one pass and the maps that say which node holds each
// object's newest pose while the stages are added.
struct ApplyGraph {
  DepGraph::Graph graph;
  DepGraph::Diagnostic diag;
  NodeMap paramNodes;
  NodeMap currentPoseNodes;
  NodeMap posesBeforeDistance, posesBeforeLook;
  NodeMap deltaNodes;

  // Every pose node has one to three Transform inputs and one Transform output.
  static const std::vector<int>& Transforms(int count) {
    static const std::vector<int> kLists[] = {{}, {Transform}, {Transform, Transform}, {Transform, Transform, Transform}};
    return kLists[count];
  }
  int Add(const wchar_t* prefix, const ON_UUID& id, int inputCount, DepGraph::EvalFn body) {
    return graph.AddNode(prefix, id, Transforms(inputCount), Transforms(1), std::move(body));
  }
  bool Connect(int source, int node, int input) { return source >= 0 && graph.Connect(source, 0, node, input, diag); }
  // The ids are not nil, differ from each other and each has a pose parameter.
  bool TakesPart(bool enabled, std::initializer_list<ON_UUID> ids) const {
    if (!enabled) return false;
    for (auto a = ids.begin(); a != ids.end(); ++a) {
      if (IdsEqual(*a, ON_nil_uuid) || !paramNodes.count(*a)) return false;
      for (auto b = ids.begin(); b != a; ++b)
        if (IdsEqual(*a, *b)) return false;
    }
    return true;
  }
};

// One node per follower, the later record's; every follower's newest pose
// then comes from this stage, so a driver driven here feeds its new pose.
struct StageEntry {
  int node;
  size_t index;
};
using StageMap = std::map<ON_UUID, StageEntry, ON_UuidByteLess>;

void PointFollowersAt(ApplyGraph& g, const StageMap& stage) {
  for (const auto& [follower, entry] : stage) g.currentPoseNodes[follower] = entry.node;
}

// The driver-follower stages. followerInput gives the node of the
// follower's own pose for the two-input kinds, null for the others.
template <class Record, class Body, class FollowerInput>
void AddPairStage(ApplyGraph& g, std::vector<Record>& list, const wchar_t* prefix, Body body,
                  FollowerInput followerInput) {
  constexpr bool twoInputs = !std::is_same_v<FollowerInput, std::nullptr_t>;
  StageMap stage;
  for (size_t i = 0; i < list.size(); ++i) {
    Record& r = list[i];
    if (!g.TakesPart(r.enabled, {r.driverId, r.followerId})) continue;
    stage[r.followerId] = {g.Add(prefix, r.followerId, twoInputs ? 2 : 1, body(r)), i};
  }
  PointFollowersAt(g, stage);
  for (const auto& [follower, entry] : stage) {
    if (!g.Connect(NodeOf(g.currentPoseNodes, list[entry.index].driverId), entry.node, 0)) continue;
    if constexpr (twoInputs) g.Connect(followerInput(follower), entry.node, 1);
  }
}

void AddLookStage(ApplyGraph& g, std::vector<LookConstraint>& looks) {
  StageMap stage;
  for (size_t i = 0; i < looks.size(); ++i) {
    const LookConstraint& r = looks[i];
    if (!g.TakesPart(r.enabled, {r.targetId, r.followerId})) continue;
    const bool lockUp = r.lockUp && !IdsEqual(r.upObjectId, ON_nil_uuid) && g.paramNodes.count(r.upObjectId);
    stage[r.followerId] = {g.Add(L"LookPose_", r.followerId, lockUp ? 3 : 2, PoseNodes::Look(r, lockUp)), i};
  }
  PointFollowersAt(g, stage);
  for (const auto& [follower, entry] : stage) {
    const LookConstraint& r = looks[entry.index];
    if (!g.Connect(NodeOf(g.posesBeforeLook, follower), entry.node, 0) ||
        !g.Connect(NodeOf(g.posesBeforeLook, r.targetId), entry.node, 1))
      continue;
    if (g.graph.InputCount(entry.node) == 3)
      g.Connect(NodeOf(g.posesBeforeLook, r.upObjectId), entry.node, 2);
  }
}

void AddPinJointStage(ApplyGraph& g, const std::vector<PinJointConstraint>& pins) {
  for (const PinJointConstraint& r : pins) {
    if (!g.TakesPart(r.enabled, {r.bodyAId, r.bodyBId, r.pinMarkerId})) continue;
    const int node = g.Add(L"PinJointMarkerPose_", r.pinMarkerId, 1, PoseNodes::PinJointMarker(r));
    if (g.Connect(NodeOf(g.currentPoseNodes, r.bodyAId), node, 0)) g.currentPoseNodes[r.pinMarkerId] = node;
  }
}

// Last before the deltas: a fixed object ends at its stored pose whatever came before.
void AddFixedStage(ApplyGraph& g, const std::vector<FixedConstraint>& fixeds) {
  NodeMap stage;
  for (const FixedConstraint& r : fixeds) {
    if (!g.TakesPart(r.enabled, {r.objectId}) || !IsUsablePose(r.pose)) continue;
    const int node = g.Add(L"FixedPose_", r.objectId, 1, PoseNodes::Fixed(r));
    if (g.Connect(NodeOf(g.paramNodes, r.objectId), node, 0)) stage[r.objectId] = node;
  }
  for (const auto& [id, node] : stage) g.currentPoseNodes[id] = node;
}

// Builds the graph: pose parameters, the stages in their fixed order, the deltas.
void BuildApplyGraph(ApplyGraph& g, KinematicConstraintState& state, const ApplyInputs& inputs) {
  for (const auto& [id, pose] : inputs.inputPoses) {
    const int node = g.graph.AddParameterNode(L"Pose_", id, ApplyGraph::Transforms(1));
    g.paramNodes.emplace_hint(g.paramNodes.end(), id, node);
  }
  g.currentPoseNodes = g.paramNodes;
  const auto ownPose = [&g](const ON_UUID& follower) { return NodeOf(g.paramNodes, follower); };
  AddPairStage(g, state.follows, L"FollowPose_", PoseNodes::Follow, ownPose);
  AddPairStage(g, state.attaches, L"AttachPose_", PoseNodes::Attach, nullptr);
  AddPairStage(g, state.hinges, L"HingePose_", PoseNodes::Hinge, nullptr);
  AddPairStage(g, state.sliders, L"SliderPose_", PoseNodes::Slider, nullptr);
  AddPairStage(g, state.screws, L"ScrewPose_", PoseNodes::Screw, nullptr);
  AddPairStage(g, state.pistons, L"PistonPose_", PoseNodes::Piston, ownPose);
  // The two-pin linkage stage (shared pins, Link2Pin rods, the Attach
  // refresh) plugs in here, before the snapshot the Distance stage reads.
  // The snapshots are taken only for a stage that reads them.
  if (!state.distances.empty()) g.posesBeforeDistance = g.currentPoseNodes;
  AddPairStage(g, state.distances, L"DistancePose_", PoseNodes::Distance, [&g](const ON_UUID& follower) {
    const int before = NodeOf(g.posesBeforeDistance, follower);
    return before >= 0 ? before : NodeOf(g.paramNodes, follower);
  });
  // The PlanarIK and IKChain stages plug in here, reading posesBeforeIK,
  // a copy of currentPoseNodes taken at this point.
  if (!state.looks.empty()) g.posesBeforeLook = g.currentPoseNodes;
  AddLookStage(g, state.looks);
  AddPinJointStage(g, state.pinJoints);
  AddFixedStage(g, state.fixeds);
  for (const auto& [id, node] : g.currentPoseNodes) {
    const int param = NodeOf(g.paramNodes, id);
    if (param < 0 || node == param) continue;
    const int delta = g.Add(L"Delta_", id, 2, PoseNodes::Delta());
    if (g.Connect(param, delta, 0) && g.Connect(node, delta, 1)) g.deltaNodes[id] = delta;
  }
}

// Moves each target once per pass; a refused move sets failed.
class CommitMover {
 public:
  explicit CommitMover(CRhinoDoc& doc) : m_doc(doc) {}
  void Move(const ON_UUID& id, const ON_Xform& delta) {
    if (IdsEqual(id, ON_nil_uuid)) return;
    const ON_UUID target = ResolveTargetId(m_doc, id);
    if (IdsEqual(target, ON_nil_uuid) || !m_committed.insert(target).second) return;
    if (!TransformDocumentObject(m_doc, target, delta)) m_failed = true;
  }
  bool Failed() const { return m_failed; }

 private:
  CRhinoDoc& m_doc;
  IdSet m_committed;
  bool m_failed = false;
};

// PinJoint markers whose body A moved this pass: they move even when they lead.
IdSet MovedMarkers(const KinematicConstraintState& state, const ApplyInputs& inputs) {
  IdSet moved;
  for (const PinJointConstraint& r : state.pinJoints) {
    if (!r.enabled || IdsEqual(r.bodyAId, ON_nil_uuid) || IdsEqual(r.pinMarkerId, ON_nil_uuid) ||
        IdsEqual(r.bodyAId, r.pinMarkerId) || inputs.fixedIds.count(r.pinMarkerId))
      continue;
    const ON_UUID& a = r.bodyAId;
    bool bodyMoved = inputs.driverIds.count(a) || inputs.recordedIds.count(a) || inputs.overriddenIds.count(a);
    const auto now = inputs.inputPoses.find(a);
    const auto before = state.poseCache.find(a);
    if (!bodyMoved && now != inputs.inputPoses.end() && before != state.poseCache.end())
      bodyMoved = PosesDiffer(now->second, before->second, 1e-8);
    if (bodyMoved) moved.insert(r.pinMarkerId);
  }
  return moved;
}

// A Look follower turns with the rest of its top group, except the members
// that the constraints or the user place themselves.
void MoveLookFollowerGroup(CRhinoDoc& doc, const ON_UUID& id, const ON_Xform& delta, const ApplyInputs& inputs,
                           CommitMover& mover) {
  const int group = TopGroupOf(doc, id);
  if (group < 0 || group >= doc.m_group_table.GroupCount() || doc.m_group_table[group].IsDeleted()) return;
  std::vector<const CRhinoObject*> members;
  doc.m_group_table.GroupMembers(group, members);
  for (const CRhinoObject* member : members) {
    if (!member || member->IsDeleted() || member->Attributes().TopGroup() != group) continue;
    const ON_UUID m = member->ModelObjectId();
    if (IdsEqual(m, ON_nil_uuid) || IdsEqual(m, id) || inputs.involvedIds.count(m) || inputs.fixedIds.count(m) ||
        inputs.driverIds.count(m) || inputs.recordedIds.count(m) || inputs.overriddenIds.count(m))
      continue;
    mover.Move(m, delta);
    if (mover.Failed()) return;
  }
}

// Moves every driven object by its delta; false when a move failed.
bool CommitDeltas(CRhinoDoc& doc, const KinematicConstraintState& state, const ApplyInputs& inputs,
                  const PoseMap& deltas) {
  IdSet lookFollowers;
  for (const LookConstraint& r : state.looks)
    if (r.enabled && !IdsEqual(r.followerId, ON_nil_uuid)) lookFollowers.insert(r.followerId);
  const IdSet movedMarkers = MovedMarkers(state, inputs);
  CommitMover mover(doc);
  for (const auto& [id, delta] : deltas) {
    // A driver stays where the user or the animation put it.
    if (inputs.driverIds.count(id) && !movedMarkers.count(id)) continue;
    if (!delta.IsValid() || delta.IsIdentity(kConstraintZeroTolerance)) continue;
    const CRhinoObject* object = doc.LookupObject(id);
    if (!object || object->IsDeleted()) continue;
    mover.Move(id, delta);
    if (mover.Failed()) return false;
    if (lookFollowers.count(id)) MoveLookFollowerGroup(doc, id, delta, inputs, mover);
    if (mover.Failed()) return false;
  }
  return true;
}

}  // namespace

ON_UUID ResolveTargetId(CRhinoDoc& doc, const ON_UUID& id) {
  if (IdsEqual(id, ON_nil_uuid)) return ON_nil_uuid;
  const AnimationManager* manager = GetTrackAnimationManager();
  if (!manager) return id;
  const ON_UUID proxy = EffectiveProxyTarget(*manager, doc, id);
  if (!IdsEqual(proxy, id)) return proxy;
  AppliedPose rec;
  const std::uint64_t pass = manager->Pass().PassCounter();
  if (manager->GetLastPose(id, rec) && !IdsEqual(rec.objectId, ON_nil_uuid) && pass != 0 && pass == rec.passId) {
    const CRhinoObject* posed = doc.LookupObject(rec.objectId);
    if (posed && !posed->IsDeleted() && (IdsEqual(rec.objectId, id) || !posed->IsHidden())) return rec.objectId;
  }
  return id;
}

int TopGroupOf(CRhinoDoc& doc, const ON_UUID& id) {
  const CRhinoObject* object = doc.LookupObject(id);
  return object && !object->IsDeleted() ? object->Attributes().TopGroup() : -1;
}

bool SolveDeltas(KinematicConstraintState& state, const ApplyInputs& inputs, double t, PoseMap& deltas,
                 ON_wString& failure) {
  ApplyGraph g;
  BuildApplyGraph(g, state, inputs);
  g.graph.Finalize(g.diag);
  if (g.graph.HasCycles()) {
    failure = L"[TMNConstraints] Cycle detected; skipping constraint apply.\n";
    return false;
  }
  DepGraph::Evaluator evaluator(g.graph);
  for (const auto& [id, node] : g.paramNodes) {
    const auto pose = inputs.inputPoses.find(id);
    if (pose == inputs.inputPoses.end()) continue;
    if (!evaluator.SetParameter(node, 0, DepGraph::Value::FromTransform(pose->second), g.diag)) {
      failure.Format(L"[TMNConstraints] SetParameter failed: %ls\n", g.diag.message.Array());
      return false;
    }
  }
  if (!evaluator.Evaluate(t, g.diag)) {
    failure.Format(L"[TMNConstraints] Evaluate failed: %ls\n", g.diag.message.Array());
    return false;
  }
  for (const auto& [id, node] : g.deltaNodes) {
    const DepGraph::Value* value = evaluator.GetOutput(node, 0);
    if (value && value->type == Transform) deltas.emplace_hint(deltas.end(), id, value->xform);
  }
  return true;
}

void Apply(CRhinoDoc& doc, double t) {
  KinematicConstraintState* state = FindState(doc);
  if (!state || state->applySuspended || !HasAnyConstraint(doc)) return;
  ApplyInputs inputs;
  if (!CollectApplyInputs(doc, t, *state, inputs)) return;
  PoseMap deltas;
  ON_wString failure;
  if (!SolveDeltas(*state, inputs, t, deltas, failure)) {
    RhinoApp().Print(L"%ls", failure.Array());
    return;
  }
  if (!CommitDeltas(doc, *state, inputs, deltas)) {
    InvalidateApplyCache(*state);
    RhinoApp().Print(L"[TMNConstraints] Partial apply failed; cache invalidated for retry.\n");
    return;
  }
  RunPostPasses(doc, t, *state, inputs);
}

}  // namespace KinematicConstraints
