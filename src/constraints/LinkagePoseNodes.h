#pragma once
// The two-pin linkage stage of the Apply graph: shared pins placed where two
// rods of their bound lengths meet, every Link2Pin rod placed on the frame
// of its two pins, and every Attach record applied again so that whatever
// hangs on a moved object follows it. The three steps are unrolled over
// several linkage iterations (four named, then one per shared-pin group, 1
// to 8), each reading what the iterations before it solved, so the graph
// stays acyclic and nothing iterates at evaluation time.
#include <vector>

#include "constraints/ConstraintRecords.h"
#include "graph/DepGraph.h"
#include "on_uuid_index.h"

namespace PoseNodes {

// end pin A, end pin B, shared pin: the shared pin moved to the point
// nearest it of the circle where the spheres of firstPinDistance about A
// and secondPinDistance about B meet (onto the line through A and B when
// they do not), keeping its axes. kind names the node in its messages.
DepGraph::EvalFn SharedPinSolve(double firstPinDistance, double secondPinDistance, const wchar_t* kind);
// shared pin, end pin: the rod at its bound place in the frame of its pins.
// The record must outlive the node.
DepGraph::EvalFn Link2PinPose(const Link2PinConstraint& record, const wchar_t* kind);
// driver: the follower at its bound place in the driver's frame. The record
// must outlive the node.
DepGraph::EvalFn AttachPoseRefresh(const AttachConstraint& record, const wchar_t* kind);

}  // namespace PoseNodes

namespace KinematicConstraints {

// Object id to its slot in the pass, which is also its pose parameter's node.
using PoseSlotIndex = ON_HashIndex<ON_UUID, int, ON_UuidKeyTraits>;

// Adds the stage to an Apply graph. currentPoseNodes holds, by slot, the
// node whose output 0 is each object's newest pose; the stage re-points the
// shared pins, rods and Attach followers it solves to its last iteration's
// nodes. A record naming an object without a slot takes no part. One node
// per rod and per follower in each iteration, the later record's. Returns
// the number of linkage iterations built.
int AddLinkageStage(DepGraph::Graph& graph, DepGraph::Diagnostic& diag, const KinematicConstraintState& state,
                    const PoseSlotIndex& slots, std::vector<int>& currentPoseNodes);

}  // namespace KinematicConstraints
