// The kinds' Apply stages (the rows' AddApplyStage, ConstraintKindTable.h),
// which the pass runs by their rows' pipeline rank.
#include <algorithm>
#include <cmath>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/TrackContext.h"
#include "constraints/ApplyGraph.h"
#include "constraints/ApplyPostPasses.h"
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
  for (const StageEntry& entry : stage) g.SetPose(entry.slot, entry.node);
}

namespace {

// The follower's own pose as the stage found it.
int OwnPose(int followerSlot) { return followerSlot; }

// Samples per frame when a driver's turn is counted along its animation:
// keys far apart that turn the driver more than half a turn between them
// are still followed the way they turn.
constexpr double kTurnSamplesPerFrame = 4.0;
constexpr double kTurnFrameRate = 30.0;  // when the animation sets none
constexpr int kTurnMaxSamples = 1 << 16;

// The linear part of the track's transform at time s.
bool TrackLinearAt(const AnimationTrack& track, const TrackContext& context, double s, ON_Xform& linear) {
  if (!track.GetTransformAtTime(context, s, linear, ON_3dPoint::Origin) || !linear.IsValid()) return false;
  linear.m_xform[0][3] = linear.m_xform[1][3] = linear.m_xform[2][3] = 0.0;
  return true;
}

// The signed angle from a to b about the unit axis n, both projected off n;
// false when either lies along n.
bool StepAbout(const ON_3dVector& a, const ON_3dVector& b, const ON_3dVector& n, double& step) {
  ON_3dVector pa = a - (a * n) * n, pb = b - (b * n) * n;
  if (!pa.Unitize() || !pb.Unitize()) return false;
  step = std::atan2(ON_CrossProduct(pa, pb) * n, std::clamp(pa * pb, -1.0, 1.0));
  return true;
}

// How far the driver's own track turns it about n from time 0 to t,
// sampled in steps of a quarter frame (a turn of more than half a turn
// between two samples would be counted the other way). The driver's
// reference axis is carried back through the track's pose at t, so a
// driver the user turned off its keys counts the keys' turns alone.
bool TrackTurn(const AnimationManager& manager, const CRhinoDoc* doc, const ON_UUID& driverId, double t,
               const ON_3dVector& n, const ON_Xform& driver, double& turned) {
  const AnimationTrack* track = manager.Registry().Primary(driverId);
  if (!track || !track->IsEnabled() || track->IsHistoryDriven() || !std::isfinite(t)) return false;
  const TrackContext context = manager.EvaluationContext(doc);
  ON_Xform now, back;
  if (!TrackLinearAt(*track, context, t, now)) return false;
  back = now;
  if (!back.Invert()) return false;
  // The driver's X, else its Y where X lies along the axis, as the pose node measures.
  const ON_3dVector x = PoseAxisX(driver);
  const ON_3dVector ref = back * (ON_CrossProduct(x, n).Length() > 1e-9 ? x : PoseAxisY(driver));
  const double fps = std::isfinite(context.frameRate) && context.frameRate > 0 ? context.frameRate : kTurnFrameRate;
  const double wanted = std::ceil(std::fabs(t) * fps * kTurnSamplesPerFrame);
  const int samples = static_cast<int>(std::clamp(wanted, 1.0, static_cast<double>(kTurnMaxSamples)));
  ON_Xform at;
  if (!TrackLinearAt(*track, context, 0.0, at)) return false;
  ON_3dVector before = at * ref;
  turned = 0.0;
  for (int i = 1; i <= samples; ++i) {
    if (!TrackLinearAt(*track, context, t * i / samples, at)) return false;
    const ON_3dVector after = at * ref;
    double step = 0.0;
    if (!StepAbout(before, after, n, step)) return false;
    turned += step;
    before = after;
  }
  return std::isfinite(turned);
}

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
  const AnimationManager* manager = GetTrackAnimationManager();
  const CRhinoDoc* doc = g.doc;
  const auto body = [manager, doc](ScrewConstraint& r) {
    if (!manager) return PoseNodes::Screw(r);
    return PoseNodes::Screw(
        r, [manager, doc, id = r.driverId](double t, const ON_3dVector& n, const ON_Xform& driver, double& turned) {
          return TrackTurn(*manager, doc, id, t, n, driver, turned);
        });
  };
  AddPairStage(g, List(state), L"ScrewPose_", body, nullptr);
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
//
// The follower keeps its side of the driver: the line from the driver to
// where the follower stands. While the animation evaluates a time, a
// follower nothing else places starts from its pose at rest (where a pass of
// the user's last left it, RunPostPasses), never from where the solve of
// another time left it: its place is then a function of the time and of
// what the user did.
void DistanceKind::AddApplyStage(ApplyGraph& g, KinematicConstraintState& state) {
  std::vector<DistanceConstraint>& list = List(state);
  if (list.empty()) return;
  g.posesBeforeDistance = g.currentPoseNodes;
  if (g.inputs) {
    FollowerRest rest(state, *g.inputs);
    for (const DistanceConstraint& r : list) {
      const int slot = g.SlotOf(r.followerId);
      if (!r.enabled || slot < 0 || g.posesBeforeDistance[slot] != slot) continue;
      const ON_Xform& standing = *g.slotPoses[slot];
      ON_Xform start;
      if (rest.StartPose(r.followerId, standing, start, &r))
        g.posesBeforeDistance[slot] = g.Add(L"DistanceRest_", r.followerId, 0,
                                            [start](double, const std::vector<DepGraph::Value>&,
                                                    std::vector<DepGraph::Value>& out, DepGraph::Diagnostic&) {
                                              out[0] = DepGraph::Value::FromTransform(start);
                                              return true;
                                            });
    }
  }
  AddPairStage(g, list, L"DistancePose_", PoseNodes::Distance,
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
    if (g.Connect(g.NodeOf(g.currentPoseNodes, r.bodyAId), node, 0)) g.SetPose(g.SlotOf(r.pinMarkerId), node);
  }
}

// Last before the deltas: a fixed object ends at its stored pose whatever
// came before (its node reads the parameter, never an earlier stage).
void FixedKind::AddApplyStage(ApplyGraph& g, KinematicConstraintState& state) {
  for (const FixedConstraint& r : List(state)) {
    if (!g.TakesPart(r.enabled, {r.objectId}) || !IsUsablePose(r.pose)) continue;
    const int node = g.Add(L"FixedPose_", r.objectId, 1, PoseNodes::Fixed(r));
    if (g.Connect(g.ParamOf(r.objectId), node, 0)) g.SetPose(g.SlotOf(r.objectId), node);
  }
}

}  // namespace KinematicConstraints
