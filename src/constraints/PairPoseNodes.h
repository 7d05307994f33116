#pragma once
// The bodies of the pose nodes that solve one record each: every node has
// Transform inputs (the poses listed below, in order) and one Transform
// output, the solved pose of the object it drives. A body that cannot
// compute its result leaves a sentence beginning with its kind's name in
// the diagnostic. The Screw body keeps the whole turns of a driver the
// user turns by hand, so it holds a reference to the record.
#include <functional>

#include "constraints/ConstraintRecords.h"
#include "graph/DepGraph.h"

namespace PoseNodes {

// driver, follower: the follower at the driver's offset, its own or the driver's axes.
DepGraph::EvalFn Follow(const FollowConstraint& record);
// driver: the follower at its bound place in the driver's frame.
DepGraph::EvalFn Attach(const AttachConstraint& record);
// driver: the follower turned about its bind Z by the driver's turn about the hinge axis.
DepGraph::EvalFn Hinge(const HingeConstraint& record);
// driver: the follower slid by the driver's travel along the axis.
DepGraph::EvalFn Slider(const SliderConstraint& record);
// How far the driver's own animation turns it about the unit axis (second
// argument) from the start of the timeline to the time (first), counted
// along the way, whole turns included; the third is the driver's pose at
// that time. False when no animation of its own places the driver.
using AnimatedTurn = std::function<bool(double, const ON_3dVector&, const ON_Xform&, double&)>;
// driver: the follower moved along the axis by pitch per turn of the driver.
// A driver its own animation turns takes its whole turns from that
// animation at the time asked (the record's angle then holds the driver's
// angle at the start of the timeline, set by the first pass after the
// bind); any other driver takes the whole turns nearest the record's angle,
// which the user's turns by hand carry along.
DepGraph::EvalFn Screw(ScrewConstraint& record, AnimatedTurn animatedTurn = {});
// crank, piston: the piston on its slide line at rod length from the crank
// pin, on the root nearer the record's slide as the bind left it.
DepGraph::EvalFn Piston(const PistonConstraint& record);
// driver, follower: the follower at the bound distance from the driver.
DepGraph::EvalFn Distance(const DistanceConstraint& record);
// follower, target[, up object when lockUp]: the follower turned to look at the target.
DepGraph::EvalFn Look(const LookConstraint& record, bool lockUp);
// body A: the marker at its bound place in body A's frame.
DepGraph::EvalFn PinJointMarker(const PinJointConstraint& record);
// the object: its stored pose, whatever came before.
DepGraph::EvalFn Fixed(const FixedConstraint& record);
// input pose, solved pose: the transform carrying the first to the second.
DepGraph::EvalFn Delta();

}  // namespace PoseNodes
