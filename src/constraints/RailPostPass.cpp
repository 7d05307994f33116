// The Rail post-pass: each rail holds a point of its follower on the line
// through its anchor's origin along the anchor's Z. The rails are solved in
// record order, again and again, until they close or an iteration moves
// nothing; each solve carries the objects bound below the follower (its
// Attach followers, the markers of the PinJoints whose body A it is, and so
// on down). A follower the user drags leads: it is neither solved nor
// carried, and what hangs on it stays with it.
#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <vector>

#include "constraints/ApplyPostPasses.h"
#include "constraints/ConstraintPoses.h"
#include "constraints/RivetSolvers.h"
#include "rhinoSdk.h"

namespace KinematicConstraints {

namespace {

using RailChildren = std::map<ON_UUID, std::vector<ON_UUID>, ON_UuidByteLess>;

constexpr double kRailMoveEps = 1e-10;

bool RailIdsUsable(const ON_UUID& a, const ON_UUID& b) {
  return !IdsEqual(a, ON_nil_uuid) && !IdsEqual(b, ON_nil_uuid) && !IdsEqual(a, b);
}

// A rail whose stored axis has no direction was bound from a broken pose
// (or read from a damaged file): nothing says which way its follower should
// face, so it is left out rather than solved against a guessed axis.
bool RailAxisUsable(const RailConstraint& rail) {
  ON_3dVector unit;
  return UnitOf(rail.railAxis, unit);
}

RailChildren BoundChildren(const KinematicConstraintState& state) {
  RailChildren children;
  for (const AttachConstraint& r : state.attaches)
    if (r.enabled && !IdsEqual(r.driverId, ON_nil_uuid) && !IdsEqual(r.followerId, ON_nil_uuid))
      children[r.driverId].push_back(r.followerId);
  for (const PinJointConstraint& p : state.pinJoints)
    if (p.enabled && RailIdsUsable(p.bodyAId, p.pinMarkerId)) children[p.bodyAId].push_back(p.pinMarkerId);
  return children;
}

// id and everything bound below it, breadth first, each once.
void CollectBoundDescendants(const RailChildren& children, const ON_UUID& id, std::vector<ON_UUID>& out) {
  out.clear();
  if (IdsEqual(id, ON_nil_uuid)) return;
  IdSet seen{id};
  std::deque<ON_UUID> queue{id};
  while (!queue.empty()) {
    const ON_UUID current = queue.front();
    queue.pop_front();
    out.push_back(current);
    const auto below = children.find(current);
    if (below == children.end()) continue;
    for (const ON_UUID& child : below->second)
      if (seen.insert(child).second) queue.push_back(child);
  }
}

}  // namespace

PostPassReport RailPostPass(CRhinoDoc& doc, KinematicConstraintState& state, const ApplyInputs& inputs,
                            bool& applyFailed) {
  PostPassReport report;
  std::vector<const RailConstraint*> edges;
  int axisless = 0;
  for (const RailConstraint& r : state.rails) {
    if (!r.enabled || !RailIdsUsable(r.anchorId, r.followerId)) continue;
    if (RailAxisUsable(r))
      edges.push_back(&r);
    else
      ++axisless;
  }
  if (axisless > 0)
    RhinoApp().Print(L"[TMNConstraints] %d Rail constraint(s) without a rail axis skipped; rebind them.\n", axisless);
  if (edges.empty()) return report;

  PoseMap working = BuildWorkingPoses(doc, inputs);
  const PoseMap initial = working;
  const RailChildren children = BoundChildren(state);
  report.edges = static_cast<int>(edges.size());
  report.stopPos = std::max(1e-8, 0.01 * std::max(1e-6, doc.AbsoluteTolerance()));
  const double stopAng = 1e-4;
  report.maxIters = std::min(60, std::max(12, 12 + report.edges / 8));
  std::vector<ON_UUID> carried;
  // A follower's place along its rail and its twist about it are kept from
  // its pose at rest, with what hangs below it, while the animation
  // evaluates a time: never from where the pass of another time left it.
  FollowerRest rest(state, inputs);
  for (const RailConstraint* rail : edges) {
    const auto f = working.find(rail->followerId);
    ON_Xform start, inverse;
    if (f == working.end() || !rest.StartPose(rail->followerId, f->second, start)) continue;
    inverse = f->second;
    if (!inverse.Invert()) continue;
    const ON_Xform delta = start * inverse;
    CollectBoundDescendants(children, rail->followerId, carried);
    for (const ON_UUID& id : carried) {
      if (inputs.fixedIds.count(id)) continue;
      const auto pose = working.find(id);
      if (pose != working.end()) pose->second = delta * pose->second;
    }
  }
  for (int n = 0; n < report.maxIters; ++n) {
    double maxMove = 0.0;
    for (const RailConstraint* rail : edges) {
      // A fixed follower stays; a dragged one leads, and what hangs on it follows it, not the rail.
      if (inputs.fixedIds.count(rail->followerId) || inputs.driverIds.count(rail->followerId)) continue;
      const auto a = working.find(rail->anchorId), f = working.find(rail->followerId);
      if (a == working.end() || f == working.end()) continue;
      ON_Xform solved, inverse = f->second;
      if (!SolveRail(a->second, f->second, *rail, solved) || !inverse.Invert()) continue;
      const ON_Xform delta = solved * inverse;
      if (!delta.IsValid() || delta.IsIdentity(kConstraintZeroTolerance)) continue;
      const double move = PoseChangeScore(f->second, solved);
      if (std::isfinite(move)) maxMove = std::max(maxMove, move);
      CollectBoundDescendants(children, rail->followerId, carried);
      for (const ON_UUID& id : carried) {
        if (inputs.fixedIds.count(id)) continue;
        const auto pose = working.find(id);
        if (pose != working.end()) pose->second = delta * pose->second;
      }
    }
    report.maxPos = report.maxAng = 0.0;
    for (const RailConstraint* rail : edges) {
      const auto a = working.find(rail->anchorId), f = working.find(rail->followerId);
      double pos, ang;
      if (a != working.end() && f != working.end() && MeasureRailError(a->second, f->second, *rail, pos, ang))
        report.maxPos = std::max(report.maxPos, pos), report.maxAng = std::max(report.maxAng, ang);
    }
    report.iters = n + 1;
    if ((report.maxPos <= report.stopPos && report.maxAng <= stopAng) || !(maxMove > kRailMoveEps)) break;
  }

  IdSet moved;
  PostPassMover mover(doc, moved, applyFailed, report.applied);
  for (const auto& [id, w] : working) {
    if (inputs.driverIds.count(id) || inputs.fixedIds.count(id)) continue;
    const auto start = initial.find(id);
    if (start == initial.end() || !IsUsablePose(start->second) || !IsUsablePose(w)) continue;
    ON_Xform inverse = start->second;
    if (!inverse.Invert()) continue;
    const ON_Xform delta = w * inverse;
    if (!delta.IsValid() || delta.IsIdentity(kConstraintZeroTolerance)) continue;
    mover.Move(id, delta);
    if (applyFailed) break;
  }
  if (!applyFailed)
    for (const RailConstraint* rail : edges)
      if (const auto f = working.find(rail->followerId); f != working.end()) rest.Remember(rail->followerId, f->second);
  VORLANE_DIAG_PRINT(
      Diag::Rivet,
      L"[TMN][Rail] post-pass iters=%d maxIters=%d applied=%d edges=%d maxPos=%.6g maxAng=%.6g stopPos=%.6g "
      L"stopAng=%.6g\n",
      report.iters, report.maxIters, report.applied, report.edges, report.maxPos, report.maxAng, report.stopPos,
      0.0001);
  return report;
}

}  // namespace KinematicConstraints
