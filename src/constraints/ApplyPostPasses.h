#pragma once
// What runs after the Apply pass's commit, outside the graph: the
// rigid-group Attach post-pass (an Attach follower moved on its own inside
// its group carries the driver side with it), the Rivet post-pass (riveted
// and pin-jointed objects solved in sweeps over their followers), the Rail
// post-pass (objects held on their anchors' lines, with what hangs below
// them), then the cache of the poses the pass left.
#include "constraints/ApplyInputs.h"

class CRhinoDoc;

namespace KinematicConstraints {

// Runs the post-passes in order; a failed move invalidates the cache, prints
// its line and ends the sequence. A complete sequence stores the pose cache.
void RunPostPasses(CRhinoDoc& doc, double t, KinematicConstraintState& state, const ApplyInputs& inputs);

// Moves the driver side of each grouped Attach pair whose follower alone was
// moved; false when a move failed (the pass stops there).
bool RigidGroupAttachPostPass(CRhinoDoc& doc, const KinematicConstraintState& state, const ApplyInputs& inputs);

// The one way a post-pass moves an object: each document object (a proxy
// standing for its source) moves at most once per post-pass; a refused
// move sets failed, which ends the post-pass's commit.
class PostPassMover {
 public:
  PostPassMover(CRhinoDoc& doc, IdSet& movedTargets, bool& failed, int& movedCount)
      : m_doc(doc), m_movedTargets(movedTargets), m_failed(failed), m_movedCount(movedCount) {}
  void Move(const ON_UUID& id, const ON_Xform& xform);

 private:
  CRhinoDoc& m_doc;
  IdSet& m_movedTargets;
  bool& m_failed;
  int& m_movedCount;
};

// The poses the Rivet and Rail post-passes start from: every involved
// object's document pose, recorded and overridden objects at their input poses.
PoseMap BuildWorkingPoses(CRhinoDoc& doc, const ApplyInputs& inputs);

// Where the Rivet and Rail post-passes start the followers they place.
// While the animation evaluates a time (playing, seeking, a bake's or an
// export's sample), a follower that nothing else places this pass (no
// Fixed, no user move, no track, no graph record) starts from its pose at
// rest; a pass at rest starts it where it stands and leaves its pose at
// rest where the pass put it.
class FollowerRest {
 public:
  FollowerRest(KinematicConstraintState& state, const ApplyInputs& inputs);
  // True when id starts this pass elsewhere than standing: start is then its
  // pose at rest. A follower without one takes standing as its pose at rest.
  // own: the record that asks (a graph record placing id), not counted as
  // placing it elsewhere.
  bool StartPose(const ON_UUID& id, const ON_Xform& standing, ON_Xform& start, const void* own = nullptr);
  // After a complete pass at rest: the pose the pass left id in.
  void Remember(const ON_UUID& id, const ON_Xform& pose);

 private:
  bool PlacedElsewhere(const ON_UUID& id, const void* own) const;

  KinematicConstraintState& m_state;
  const ApplyInputs& m_inputs;
  bool m_animating = false;
};

// What an iterating post-pass did, for its trace line and for tests.
struct PostPassReport {
  int edges = 0;
  int iters = 0;
  int maxIters = 0;
  int applied = 0;
  int references = 0;  // the Rivet post-pass's reference objects
  double maxPos = 0.0, maxAng = 0.0, stopPos = 0.0;
};

// Solves the Rivet records, and each PinJoint as a rivet from its marker to
// its body B, and commits every object whose pose the solve changed.
PostPassReport RivetPostPass(CRhinoDoc& doc, KinematicConstraintState& state, const ApplyInputs& inputs,
                             bool& applyFailed);
// Puts each rail's follower on its anchor's line, carrying what is bound
// below it; a follower the user drags stays, and so does what hangs on it.
PostPassReport RailPostPass(CRhinoDoc& doc, KinematicConstraintState& state, const ApplyInputs& inputs,
                            bool& applyFailed);

// The poses after the pass (recorded and overridden objects keep their input
// poses) become the cache, and t the last applied time.
void StorePoseCache(CRhinoDoc& doc, double t, KinematicConstraintState& state, const ApplyInputs& inputs);

}  // namespace KinematicConstraints
