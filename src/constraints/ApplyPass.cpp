#include "constraints/ApplyPass.h"

#include <algorithm>
#include <vector>

#include "animation/AnimationManager.h"
#include "constraints/ApplyGraph.h"
#include "constraints/ApplyInputs.h"
#include "constraints/ApplyPostPasses.h"
#include "constraints/ConstraintPoses.h"
#include "constraints/KinematicConstraints.h"
#include "constraints/PairPoseNodes.h"
#include "graph/DepGraph.h"
#include "evaluation/FrameHelpers.h"
#include "on_uuid_index.h"
#include "rhinoSdk.h"

namespace KinematicConstraints {

namespace {

using DepGraph::Transform;

// Nodes and edges a pass will make, at most: a parameter and a delta per
// object, a node and three inputs per record.
void ReserveApplyGraph(ApplyGraph& g, const KinematicConstraintState& state, size_t objects) {
  size_t records = 0;
  state.ForEachList([&records](const auto& list) { records += list.size(); });
  g.graph.Reserve(static_cast<int>(2 * objects + records), static_cast<int>(2 * objects + 3 * records));
}

// Builds the graph: pose parameters, the rows' stages by pipeline rank, the deltas.
void BuildApplyGraph(ApplyGraph& g, KinematicConstraintState& state, const ApplyInputs& inputs) {
  ReserveApplyGraph(g, state, inputs.inputPoses.size());
  g.inputs = &inputs;
  g.slots.Reserve(inputs.inputPoses.size());
  g.slotIds.reserve(inputs.inputPoses.size());
  g.slotPoses.reserve(inputs.inputPoses.size());
  for (const auto& [id, pose] : inputs.inputPoses) {
    g.slots[id] = g.graph.AddParameterNode(L"Pose_", id, ApplyGraph::Transforms(1));
    g.slotIds.push_back(id);
    g.slotPoses.push_back(&pose);
  }
  const int objects = static_cast<int>(g.slotIds.size());
  g.currentPoseNodes.resize(objects);
  for (int slot = 0; slot < objects; ++slot) g.currentPoseNodes[slot] = slot;
  // The objects the animation posed this pass stay there, as the commit
  // leaves them (a PinJoint marker its body A carried moves all the same).
  g.held.assign(objects, 0);
  if (!inputs.overriddenIds.empty()) {
    for (int slot = 0; slot < objects; ++slot) {
      const ON_UUID& id = g.slotIds[slot];
      g.held[slot] = inputs.overriddenIds.count(id) && inputs.driverIds.count(id) && !inputs.movedMarkers.count(id);
    }
  }
  static constexpr auto kPipeline = ConstraintKinds::ApplyStages();
  for (std::size_t i = 0; i < kPipeline.count; ++i) {
    kPipeline.steps[i].add(g, state);
    g.KeepHeldPoses();
  }
  g.deltaNodes.assign(objects, -1);
  for (int slot = 0; slot < objects; ++slot) {
    const int node = g.currentPoseNodes[slot];
    if (node == slot) continue;
    const int delta = g.Add(L"Delta_", g.slotIds[slot], 2, PoseNodes::Delta());
    if (g.Connect(slot, delta, 0) && g.Connect(node, delta, 1)) g.deltaNodes[slot] = delta;
  }
}

// Moves each target once per pass; a refused move sets failed.
class CommitMover {
 public:
  // committed: room for the targets moved, emptied here.
  CommitMover(CRhinoDoc& doc, ON_UuidIndex<char>& committed) : m_doc(doc), m_committed(committed) {
    m_committed.ClearKeepingRoom();
  }
  void Move(const ON_UUID& id, const ON_Xform& delta) {
    if (IdsEqual(id, ON_nil_uuid)) return;
    const ON_UUID target = ResolveTargetId(m_doc, id);
    if (IdsEqual(target, ON_nil_uuid) || m_committed.Contains(target)) return;
    m_committed[target] = 1;
    if (!TransformDocumentObject(m_doc, target, delta)) m_failed = true;
  }
  bool Failed() const { return m_failed; }

 private:
  CRhinoDoc& m_doc;
  ON_UuidIndex<char>& m_committed;  // membership only
  bool m_failed = false;
};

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
                  const SortedPoseMap& deltas, ON_UuidIndex<char>& committed) {
  IdSet lookFollowers;
  for (const LookConstraint& r : state.looks)
    if (r.enabled && !IdsEqual(r.followerId, ON_nil_uuid)) lookFollowers.insert(r.followerId);
  CommitMover mover(doc, committed);
  // The deltas and the drivers run in the same id order: one walk finds
  // whether each driven object is a driver.
  const ON_UuidByteLess less;
  auto driver = inputs.driverIds.begin();
  for (const auto& [id, delta] : deltas) {
    while (driver != inputs.driverIds.end() && less(*driver, id)) ++driver;
    const bool isDriver = driver != inputs.driverIds.end() && !less(id, *driver);
    // A driver stays where the user or the animation put it.
    if (isDriver && !inputs.movedMarkers.count(id)) continue;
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

// The standing record learns where the pass places each follower: its P for
// the user's change (`StandingRecord::Placement`). A follower the user's
// change leads this pass stays where the hand left it; the rebind that
// followed the change took into its bind what the kind keeps, and what the
// placement would still take away (a Follow with rotation drops a turn) is
// the change it now stands with over that placement, which the next
// placement drops and an edit of another object gives back. An object the
// animation poses (its own track) has its P already; a fixed one stays.
void NotePlacements(const ApplyInputs& inputs, const SortedPoseMap& deltas) {
  AnimationManager* manager = GetTrackAnimationManager();
  if (!manager) return;
  StandingRecord& standing = manager->Pass().Standing();
  for (const auto& [id, delta] : deltas) {
    if (inputs.fixedIds.count(id) || inputs.overriddenIds.count(id) || !delta.IsValid()) continue;
    const auto pose = inputs.inputPoses.find(id);
    if (pose == inputs.inputPoses.end()) continue;
    const ON_Xform placed = delta * pose->second;
    if (inputs.recordedIds.count(id)) {
      ON_Xform remaining = delta;
      if (remaining.Invert()) standing.PlacementLeavesChange(id, placed, remaining);
    } else if (!inputs.driverIds.count(id)) {
      standing.NotePlacement(id, placed);
    }
  }
}

}  // namespace
}  // namespace KinematicConstraints

// Derived per document: one pass's inputs, graph, deltas and commit set,
// made anew by every pass in the room the previous one left, so that a
// steady pass allocates nothing large. A pass that starts while another
// holds it (an Apply reached from inside a commit) works in buffers of its own.
struct ApplyScratch {
  ApplyInputs inputs;
  KinematicConstraints::ApplyGraph g;
  DepGraph::Evaluator evaluator{g.graph};
  SortedPoseMap deltas;
  ON_UuidIndex<char> committed;
  bool busy = false;
};

namespace KinematicConstraints {
namespace {

// Lends a pass the state's scratch, or a fresh one while that is busy.
class ScratchLease {
 public:
  explicit ScratchLease(KinematicConstraintState& state) {
    if (!state.applyScratch) state.applyScratch = std::make_shared<ApplyScratch>();
    m_held = state.applyScratch;
    if (m_held->busy) m_held = std::make_shared<ApplyScratch>();
    m_held->busy = true;
    m_held->g.Clear();
  }
  ~ScratchLease() { m_held->busy = false; }
  ScratchLease(const ScratchLease&) = delete;
  ScratchLease& operator=(const ScratchLease&) = delete;
  ApplyScratch& operator*() const { return *m_held; }

 private:
  std::shared_ptr<ApplyScratch> m_held;  // kept alive even if the state lets it go
};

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

namespace {

bool SolveDeltasIn(ApplyScratch& scratch, KinematicConstraintState& state, const ApplyInputs& inputs, double t,
                   SortedPoseMap& deltas, ON_wString& failure) {
  ApplyGraph& g = scratch.g;
  BuildApplyGraph(g, state, inputs);
  g.graph.Finalize(g.diag);
  if (g.graph.HasCycles()) {
    failure = L"[TMNConstraints] Cycle detected; skipping constraint apply.\n";
    return false;
  }
  DepGraph::Evaluator& evaluator = scratch.evaluator;
  evaluator.Restart();
  for (size_t slot = 0; slot < g.slotPoses.size(); ++slot) {
    if (!evaluator.SetParameter(static_cast<int>(slot), 0, DepGraph::Value::FromTransform(*g.slotPoses[slot]),
                                g.diag)) {
      failure.Format(L"[TMNConstraints] SetParameter failed: %ls\n", g.diag.message.Array());
      return false;
    }
  }
  if (!evaluator.Evaluate(t, g.diag)) {
    failure.Format(L"[TMNConstraints] Evaluate failed: %ls\n", g.diag.message.Array());
    return false;
  }
  deltas.clear();
  deltas.reserve(
      static_cast<size_t>(std::count_if(g.deltaNodes.begin(), g.deltaNodes.end(), [](int n) { return n >= 0; })));
  for (size_t slot = 0; slot < g.deltaNodes.size(); ++slot) {
    if (g.deltaNodes[slot] < 0) continue;
    const DepGraph::Value* value = evaluator.GetOutput(g.deltaNodes[slot], 0);
    if (value && value->type == Transform) deltas.emplace(g.slotIds[slot], value->xform);
  }
  return true;
}

}  // namespace

bool SolveDeltas(KinematicConstraintState& state, const ApplyInputs& inputs, double t, SortedPoseMap& deltas,
                 ON_wString& failure) {
  const ScratchLease lease(state);
  return SolveDeltasIn(*lease, state, inputs, t, deltas, failure);
}

void Apply(CRhinoDoc& doc, double t) {
  KinematicConstraintState* state = FindState(doc);
  if (!state || state->applySuspended || !HasAnyConstraint(doc)) return;
  const ScratchLease lease(*state);
  ApplyScratch& scratch = *lease;
  ApplyInputs& inputs = scratch.inputs;
  if (!CollectApplyInputs(doc, t, *state, inputs)) return;
  scratch.g.doc = &doc;
  SortedPoseMap& deltas = scratch.deltas;
  ON_wString failure;
  if (!SolveDeltasIn(scratch, *state, inputs, t, deltas, failure)) {
    RhinoApp().Print(L"%ls", failure.Array());
    return;
  }
  // The commit and the post-passes are the engine's own moves, wherever the
  // pass was called from (a command binding a record, a panel edit): taken
  // for a user's, each would be recorded as a transform to lead by, and the
  // objects it moved would lead every later pass from wherever this one put
  // them.
  const InternalTransformScope internal(GetTrackAnimationManager());
  NotePlacements(inputs, deltas);
  if (!CommitDeltas(doc, *state, inputs, deltas, scratch.committed)) {
    InvalidateApplyCache(*state);
    RhinoApp().Print(L"[TMNConstraints] Partial apply failed; cache invalidated for retry.\n");
    return;
  }
  RunPostPasses(doc, t, *state, inputs);
}

}  // namespace KinematicConstraints
