#pragma once
// The mechanism solver: one call per evaluated time that changed the poses
// of a mechanism. It picks the roots that drive the mechanism and the hard
// set it may not move, lays out the link graph of the pins, runs a bounded
// number of staged passes that propose candidate poses for the driven
// bodies and choose one per body, refines the best result and commits one
// delta transform per moved object (with the members of its top group that
// take no part). Nothing survives between calls except what it writes back
// into the document's state: fixed binds, pin orientations, the pose cache.
//
// The solver's data lives in one object for one call; its work is cut into
// set-up (JXSolverSetup.cpp), the stage solves (JXStageSolves.cpp,
// JXHubSolves.cpp), the passes (JXSolverPasses.cpp) and the refinement and
// commit (JXSolverCommit.cpp).
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <vector>

#include "mechanisms/JXGeometry.h"
#include "mechanisms/JXTopology.h"
#include "mechanisms/JXTrace.h"

class CRhinoDoc;

namespace vorlane::mechanisms {

using JXIdMap = std::map<ON_UUID, int, ON_UuidByteLess>;

// The objects the enabled records name, and the fixed ones among them.
void InvolvedObjects(const JXConstraintState& state, IdSet& involved, IdSet& fixedIds);
// The usable poses of the ids, read without running a command.
PoseMap ReadPoses(CRhinoDoc& doc, const IdSet& ids);
// After an edit: the next Apply solves, and sees as moved what moved since
// the last solve, or since this edit for objects no solve has seen (they
// join the cache as they are now, so the first drag after an edit is seen
// as one).
void SolveAtNextApply(CRhinoDoc& doc, JXConstraintState& state);
// Walks the usable pins breadth first from the bodies in the queue: each
// body pinned to one taken off it is offered to reach(from, to), which says
// whether the walk goes on from there.
template <class Reach>
void WalkPins(const std::vector<JXPinConstraint>& pins, std::deque<ON_UUID> queue, Reach reach) {
  while (!queue.empty()) {
    const ON_UUID c = queue.front();
    queue.pop_front();
    for (const JXPinConstraint& pin : pins) {
      if (!pin.Usable()) continue;
      const bool a = ON_UuidCompare(pin.bodyA, c) == 0, b = ON_UuidCompare(pin.bodyB, c) == 0;
      if (!a && !b) continue;
      const ON_UUID o = a ? pin.bodyB : pin.bodyA;
      if (reach(c, o)) queue.push_back(o);
    }
  }
}

// Of the ids, the bodies the animation places at this time, which a solve
// holds where they were placed: a keyed body (or a captive of a keyed morph
// control, which its keys shape), and a body a kinematic record
// places (a follow) unless a keyed body shares its mechanism (bodies joined
// by pins). Both held, a loop cannot meet the key and the record at once,
// and which gave way hung on what was solved before; the keys are the
// mechanism's own motion, so they lead and the record's body follows the
// pins as any other body does.
IdSet BodiesTheAnimationPlaces(CRhinoDoc& doc, const JXConstraintState& state, const IdSet& ids);

// One usable pin as an edge of the link graph.
struct LinkRecord {
  const JXPinConstraint* pin = nullptr;
  ON_UUID bodyA = ON_nil_uuid;
  ON_UUID bodyB = ON_nil_uuid;
  bool tree = false;
  ON_UUID parent = ON_nil_uuid;
  ON_UUID child = ON_nil_uuid;
};

// A body that carries exactly two pins and behaves as a rigid rod between them.
struct RodLinkRecord {
  ON_UUID body = ON_nil_uuid;
  const JXPinConstraint* first = nullptr;
  const JXPinConstraint* second = nullptr;
  bool bothOnLoops = false;
  bool lengthLocked = false;
};

// What the passes learn of a pin: how its gap moves and which side drives.
struct PinOrientationMemory {
  double lastGap = std::numeric_limits<double>::infinity();
  double gapImprovement = 0;
  int losses = 0;
  bool hasGap = false;
  bool orientationKnown = false;
  bool aDrives = true;
};

// One stage's proposal for a body.
struct HubSolveResult {
  ON_Xform transform = ON_Xform::IdentityTransformation;
  double score = 0;
  int priority = 0;
  ON_wString stage;
  ON_wString detail;
  ON_UUID by = ON_nil_uuid;
  ON_UUID anchor = ON_nil_uuid;
  int kind = 0;  // 0 pin, 1 slider, 2 two-pin body, 3 hub
  bool rodLocked = false;
  bool hubLocked = false;
  bool fixedAnchored = false;
};

// One pin solve's answer.
struct PinSolve {
  ON_Xform transform = ON_Xform::IdentityTransformation;
  double delta = 0;
  ON_UUID target = ON_nil_uuid;
  ON_UUID source = ON_nil_uuid;
  const wchar_t* label = L"";
  double residual = 0;
};

class JXSolver {
 public:
  // inputPoses: where the solve starts; documentPoses (null: the same): where
  // the objects stand in the document, from which the commit moves them.
  // animated: the animation drives this solve (play, seek, a bake's seek);
  // it then writes no orientation and no rest arrangement.
  // handChangeGivenBack: the solve answers the user's changes an Undo or
  // Redo gave back; the bodies moved that hold one are the ones the user
  // moved, whatever is picked now.
  JXSolver(CRhinoDoc& doc, JXConstraintState& state, const PoseMap& inputPoses, const IdSet& fixedIds, bool traceOn,
           const PoseMap* documentPoses = nullptr, bool animated = false, bool handChangeGivenBack = false);
  // Always true: the evaluation counts as handled whatever the commit did.
  bool Run();
  const JXSolveSummary& Stats() const { return m_stats; }

  // ---- stage solves (pure over the working poses) ----
  bool LookupWorkingPose(const ON_UUID& id, ON_Xform& pose) const;
  double PinGap(const JXPinConstraint& pin) const;
  // The pose of the pin's marker where the solve holds it (a fixed marker).
  // A marker the solve places rides its bodies (PlaceMarkers): until then it
  // stands where the solve started it (the arrangement at rest, the last
  // solve's, an Open's), so its axis is none of this solve's, and a pin
  // aligned to it kept a tilt the start alone gave.
  bool HeldMarkerPose(const JXPinConstraint& pin, ON_Xform& pose) const;
  bool SolvePinSide(const JXPinConstraint& pin, bool solveBFromA, PinSolve& out) const;
  bool SolvePinSideWithResidual(const JXPinConstraint& pin, bool solveBFromA, PinSolve& out) const;
  bool SolveSliderBody(const JXSliderConstraint& slider, ON_Xform& transform, double& delta) const;
  void CorrectRodTwist(const ON_UUID& body, const JXPinConstraint* pin1, const JXPinConstraint* pin2,
                       const ON_3dPoint& local1, const ON_3dPoint& local2, ON_Xform& transform) const;
  bool SolveAnchoredHub(const ON_UUID& body, const JXPinConstraint* pin1, const JXPinConstraint* pin2,
                        ON_Xform& transform) const;
  double CandidateResidual(const ON_UUID& body, const ON_Xform& transform) const;
  bool SolveMultiPinHub(const ON_UUID& body, ON_Xform& transform, double& delta, ON_UUID& by, ON_UUID& anchor,
                        const wchar_t*& label) const;
  // The body's own local pin point and the partner's world pin point; with
  // passPoses the partner is looked up in this pass's hub and slider poses first.
  bool HubPinEndpoints(const ON_UUID& body, const JXPinConstraint& pin, ON_3dPoint& local, ON_3dPoint& partnerWorld,
                       bool passPoses) const;
  double ScoreLinkCandidate(int link) const;
  bool PinAIsUpstream(const JXPinConstraint& pin) const;

 private:
  friend struct JXSolverAccess;
  // ---- set-up ----
  void BuildSets();
  void PickRoots();
  // The eligible ids of the set with the fewest pin hops to a fixed object
  // (all of them when none is reached), with the ineligible ids kept.
  IdSet NearestToGround(const IdSet& ids) const;
  // For each mechanism (bodies joined by usable pins) that holds a body
  // changed since the last solve but no root yet, nor a body the animation
  // holds where it put it (`heldByAnimation`), its own control as PickRoots
  // chooses one.
  void LeadEachMechanismMoved(const std::function<bool(const ON_UUID&)>& heldByAnimation);
  void TraceRoots() const;
  void PrepareWorkingPoses();
  void BuildLinks();
  void BuildLinkForest(const ON_UUID& seed);
  void HardAndSoftRoots();
  void BuildBodyTables();
  void BuildRods();
  void BuildGroundedPins();
  void BuildOrientationMemory();
  // Where each body comes in the solve's orders (see BodyLess).
  void BuildBodyOrder();
  // ---- passes ----
  void ForwardKinematics();
  void PlanBudget();
  void ProjectGroundedRoots();
  void HoldDrivenRoots();
  void RunPasses();
  // Proposals for one body only, read from the current working poses.
  void RunStages(std::map<ON_UUID, std::vector<HubSolveResult>, ON_UuidByteLess>& candidates, const ON_UUID& body);
  bool TreeRuleADrives(const LinkRecord& link) const;
  bool LoopChoice(const LinkRecord& link, PinSolve& chosen, bool& aDrives);
  bool TwoPinSolve(const RodLinkRecord& rod, bool passPoses, ON_Xform& result, bool& grounded) const;
  void ChooseCandidates(std::map<ON_UUID, std::vector<HubSolveResult>, ON_UuidByteLess>& candidates, PoseMap& next,
                        double& maxStep);
  void ImposeFixedBinds(PoseMap& poses) const;
  void PassErrors(const PoseMap& poses, double& pinError, double& sliderError) const;
  // ---- refinement and commit ----
  void PostPassSweeps();
  void FinalPinSweeps();
  // A body the user turned by hand at rest, held where it cannot be met;
  // true when it slid and the loop closed around it.
  bool CloseAroundHandMovedBody();
  // Newton's method on the pins from start over the bodies free to move
  // (handMoved, when not nil, free too but moved last; alsoHeld not at all);
  // writes the working poses of each set of bodies it closed. True when
  // every set closed.
  bool CloseLoops(const PoseMap& start, const ON_UUID& handMoved, const IdSet& alsoHeld);
  // CloseLoops with the held bodies kept exactly where start has them, which
  // the working poses then take too; false (nothing written) when the rest
  // cannot close around them.
  bool CloseHeldWhereTheyStand(const PoseMap& start, const IdSet& held);
  // Which closure ends this solve, and from where.
  void CloseAtTheEnd(bool turnKept);
  double MaxPinGap() const;
  void RodLengthLock();
  void PlaceMarkers();
  bool Commit();
  // Whether the solve started the body elsewhere than it stands in the document.
  bool StartedApartFromDocument(const ON_UUID& id) const;
  void Finish(bool committed);

  // Helpers.
  bool Has(const IdSet& set, const ON_UUID& id) const { return set.count(id) != 0; }
  int Rank(const JXIdMap& map, const ON_UUID& id) const;
  const std::vector<const JXPinConstraint*>& PinsOf(const ON_UUID& body) const;
  bool PinOrderLess(const JXPinConstraint* p, const JXPinConstraint* q) const;
  // The order in which bodies that tie on every other rule are taken: fixed
  // objects first, then by where the user left them (the arrangement at
  // rest, its origin's x, y, z). Never by id: the ids are new in every
  // session that makes the objects, and where a keyed crank stood hung on
  // which of it and a baked rocker sorted first.
  bool BodyLess(const ON_UUID& a, const ON_UUID& b) const;
  bool StepCounts(const ON_UUID& id, const ON_Xform& result, double& step) const;
  void Record(int pass, const wchar_t* stage, const ON_UUID& object, const ON_UUID& by, const ON_UUID& anchor,
              double score, const wchar_t* detail);
  PinOrientationMemory* Memory(const ON_UUID& pinId);

  CRhinoDoc& m_doc;
  JXConstraintState& m_state;
  const PoseMap& m_input;
  const PoseMap& m_document;
  const IdSet& m_fixed;
  const bool m_animated;
  const bool m_handChangeGivenBack;
  JXStageTrace m_trace;
  JXSolveSummary m_stats;

  IdSet m_involved, m_changed, m_selected, m_selectedChanged, m_rails, m_markers, m_sliderBodies;
  IdSet m_roots, m_hard, m_softRoots;
  IdSet m_placed;  // BodiesTheAnimationPlaces of the involved, while an animation manager exists
  ON_UUID m_control = ON_nil_uuid;
  bool m_playing = false, m_seeking = false, m_animDrive = false, m_userDrag = false, m_projection = false;
  bool m_lockHard = false, m_fourBar = false, m_fourBarSeek = false, m_playbackLite = false;
  double m_baseTolerance = 1e-9, m_rodSeparation = 1e-4, m_stopTolerance = 1e-6, m_improveEpsilon = 1e-9;
  int m_maxPasses = 0, m_postSweeps = 0, m_finalSweeps = 0, m_passIndex = 0;

  PoseMap m_working;
  std::vector<LinkRecord> m_links;
  std::map<ON_UUID, std::vector<int>, ON_UuidByteLess> m_adjacency;
  IdSet m_linkedBodies, m_visited;
  JXIdMap m_depth, m_fixedDistance, m_rootDistance, m_bodyOrder;
  std::vector<int> m_treeLinks, m_loopLinks;
  std::map<ON_UUID, std::vector<const JXPinConstraint*>, ON_UuidByteLess> m_pinsByBody;
  std::map<ON_UUID, std::vector<const JXSliderConstraint*>, ON_UuidByteLess> m_slidersByBody;
  IdSet m_hubs, m_loopPins, m_loopBodies, m_rodBodies, m_lockedRods;
  std::vector<RodLinkRecord> m_rods;
  std::map<const JXPinConstraint*, bool> m_groundedPins;
  std::vector<const JXPinConstraint*> m_anchoredPins;
  std::map<ON_UUID, PinOrientationMemory, ON_UuidByteLess> m_memory;

  // This pass's proposals, and the overlay the slider stage reads.
  PoseMap m_passHubPoses, m_passSliderPoses;
  const PoseMap* m_overlay = nullptr;
  IdSet m_committed;
};

}  // namespace vorlane::mechanisms
