#pragma once
// What runs after the Apply pass's commit, outside the graph: the
// rigid-group Attach post-pass (an Attach follower moved on its own inside
// its group carries the driver side with it), then the cache of the poses
// the pass left. The Rivet and Rail post-passes join the sequence between
// the two.
#include "constraints/ApplyInputs.h"

class CRhinoDoc;

namespace KinematicConstraints {

// Runs the post-passes in order; a failed move invalidates the cache, prints
// its line and ends the sequence. A complete sequence stores the pose cache.
void RunPostPasses(CRhinoDoc& doc, double t, KinematicConstraintState& state, const ApplyInputs& inputs);

// Moves the driver side of each grouped Attach pair whose follower alone was
// moved; false when a move failed (the pass stops there).
bool RigidGroupAttachPostPass(CRhinoDoc& doc, const KinematicConstraintState& state, const ApplyInputs& inputs);

// The poses after the pass (recorded and overridden objects keep their input
// poses) become the cache, and t the last applied time.
void StorePoseCache(CRhinoDoc& doc, double t, KinematicConstraintState& state, const ApplyInputs& inputs);

}  // namespace KinematicConstraints
