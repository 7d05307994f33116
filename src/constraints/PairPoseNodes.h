#pragma once
// The bodies of the pose nodes that solve one record each: every node has
// Transform inputs (the poses listed below, in order) and one Transform
// output, the solved pose of the object it drives. A body that cannot
// compute its result leaves a sentence beginning with its kind's name in
// the diagnostic. The Screw and Piston bodies keep their record's last
// angle or slide, so they hold a reference to the record.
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
// driver: the follower moved along the axis by pitch per turn of the driver.
DepGraph::EvalFn Screw(ScrewConstraint& record);
// crank, piston: the piston on its slide line at rod length from the crank pin.
DepGraph::EvalFn Piston(PistonConstraint& record);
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
