// The Rivet post-pass. Every enabled Rivet, and every PinJoint taken as a
// rivet from its marker to its body B, is an edge between two objects.
// Objects bound rigidly (Attach pairs, markers on their body A) form
// clusters that move as one; clusters holding a fixed object or one the
// user or the animation moved are locked. The followers are solved in
// forward and backward sweeps, in an order that starts from the reference
// objects of each connected component, until the rivets close or a sweep
// moves nothing; a locked follower pulls its free anchor instead. Every
// object whose pose changed is then moved, so that what is attached to a
// riveted follower stays with it.
#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <vector>

#include "constraints/ApplyPostPasses.h"
#include "constraints/ConstraintPoses.h"
#include "constraints/RivetSolvers.h"
#include "rhinoSdk.h"
#include "common/ProxyLink.h"

namespace KinematicConstraints {

namespace {

using RivetIdMap = std::map<ON_UUID, ON_UUID, ON_UuidByteLess>;
using RivetIdLists = std::map<ON_UUID, std::vector<ON_UUID>, ON_UuidByteLess>;
using RivetEdgeLists = std::map<ON_UUID, std::vector<const RivetConstraint*>, ON_UuidByteLess>;
using RivetFlags = std::map<ON_UUID, bool, ON_UuidByteLess>;

// One bound serves three places: MoveTo ignores a smaller change, Iterate takes a smaller largest
// move as standstill, and Commit leaves such an object alone in the document.
constexpr double kRivetMoveEps = 1e-10;

bool IsNilId(const ON_UUID& id) { return IdsEqual(id, ON_nil_uuid); }

// Origin distance plus Z angle, without the usability test: how much an
// object moved since the last pass.
double RivetChangeScore(const ON_Xform& a, const ON_Xform& b) {
  ON_3dVector za(0, 0, 1), zb(0, 0, 1);
  UnitOf(PoseAxisZ(a), za);
  UnitOf(PoseAxisZ(b), zb);
  // Length and radians are simply added, so a shift of 2 units with a quarter turn scores 2 +
  // 1.571 = 3.571. The clamp keeps rounding just past 1 from turning acos into NaN.
  return PoseOrigin(a).DistanceTo(PoseOrigin(b)) + std::acos(std::fmin(1.0, std::fmax(-1.0, za * zb)));
}

// Holds the lookups of a single pass. Each step of Run fills members that later steps read, and
// nothing is cleared, so an instance serves for one Run.
class RivetSolve {
 public:
  RivetSolve(CRhinoDoc& doc, KinematicConstraintState& state, const ApplyInputs& inputs)
      : m_doc(doc), m_state(state), m_inputs(inputs) {}

  // The order of the steps matters: clusters need the edges' ids for nothing yet but must exist
  // before references are chosen, rest poses need both working poses and clusters, and the solve
  // order needs the references. Without edges the document stays untouched and the report keeps
  // its defaults.
  PostPassReport Run(bool& applyFailed) {
    PostPassReport report;
    BuildEdges();
    if (m_edges.empty() || m_rivetIds.empty()) return report;
    CollectSelected();
    BuildClusters();
    ChooseReferences();
    m_working = BuildWorkingPoses(m_doc, m_inputs);
    // Copied before the followers go back to rest, so that the change Commit works out covers the
    // return to rest as well as the solve.
    m_initial = m_working;
    FollowerRest rest(m_state, m_inputs);
    StartFollowersAtRest(rest);
    BuildSolveOrder();
    Iterate(report);
    Commit(report, applyFailed);
    // Rest poses are remembered after a complete commit. After a failed move the document may not
    // stand where the working poses say, so they are not kept.
    if (!applyFailed)
      for (const RivetConstraint* edge : m_edges)
        if (const ON_Xform* pose = Working(edge->followerId)) rest.Remember(edge->followerId, *pose);
    report.edges = static_cast<int>(m_edges.size());
    // This counts the reference ids left by ChooseReferences; the log line prints it as "fixed",
    // although a reference may just as well be a selected or a merely first object.
    report.references = static_cast<int>(m_rootIds.size());
    VORLANE_DIAG_PRINT(
        Diag::Rivet,
        L"[TMN][Rivet] post-pass iters=%d maxIters=%d applied=%d fixed=%d edges=%d maxPos=%.6g maxAng=%.6g "
        L"maxScore=%.6g stopPos=%.6g stopAng=%.6g\n",
        report.iters, report.maxIters, report.applied, report.references, report.edges, report.maxPos, report.maxAng,
        report.maxPos + report.maxAng, report.stopPos, 0.0001);
    return report;
  }

 private:
  // An edge needs two different objects: a nil end has no pose, and an object riveted to itself
  // could not be moved relative to its anchor.
  static bool Usable(const ON_UUID& a, const ON_UUID& b) { return !IsNilId(a) && !IsNilId(b) && !IdsEqual(a, b); }

  void BuildEdges() {
    // The loop below adds at most one rivet per PinJoint, so this capacity is enough and push_back
    // does not reallocate. Growth would leave the pointers in m_edges dangling.
    m_pinJointRivets.reserve(m_state.pinJoints.size());
    m_edges.reserve(m_state.rivets.size() + m_state.pinJoints.size());
    for (const RivetConstraint& r : m_state.rivets)
      if (r.enabled && Usable(r.anchorId, r.followerId)) m_edges.push_back(&r);
    for (const PinJointConstraint& p : m_state.pinJoints) {
      if (!p.enabled || !Usable(p.pinMarkerId, p.bodyBId)) continue;
      // The marker becomes the anchor and body B the follower. The PinJoint's own id is carried
      // over because BuildSolveOrder uses it to break ties between edges.
      RivetConstraint r;
      r.id = p.id, r.enabled = true, r.anchorId = p.pinMarkerId, r.followerId = p.bodyBId;
      r.pinPoint = p.pinPoint, r.pinAxis = p.pinAxis, r.refPoint = p.refPoint;
      m_pinJointRivets.push_back(r);
      m_edges.push_back(&m_pinJointRivets.back());
    }
    // Both ends go in, so this set answers whether an object takes part in a rivet at all;
    // selection and references are looked up against it.
    for (const RivetConstraint* e : m_edges) m_rivetIds.insert(e->anchorId), m_rivetIds.insert(e->followerId);
  }

  // A selected proxy selects its source.
  void CollectSelected() {
    // Selection does not lock anything. It is a preference that ChooseReferences consults after
    // the fixed objects, to decide which end of a component stays put.
    CRhinoObjectIterator it(m_doc, CRhinoObjectIterator::undeleted_objects,
                            CRhinoObjectIterator::active_and_reference_objects);
    it.EnableSelectedFilter(true);
    for (const CRhinoObject* object = it.First(); object; object = it.Next()) {
      if (object->IsDeleted()) continue;
      if (m_rivetIds.count(object->Id())) m_selected.insert(object->Id());
      // Both the object and its source are tested, since the object picked in the view may itself
      // be no rivet end while its source is one.
      const ON_UUID source = ReadProxyLink(object->Attributes(), object->Id());
      if (!IsNilId(source) && m_rivetIds.count(source)) m_selected.insert(source);
    }
  }

  // Climbs m_rigidParent to the top: with C bound to B and B to A, C gives A. The visited list
  // ends the climb when bindings form a loop, and the step count bounds its length.
  ON_UUID ClusterRootOf(const ON_UUID& id) const {
    if (IsNilId(id)) return ON_nil_uuid;
    std::vector<ON_UUID> visited;
    ON_UUID current = id;
    for (int step = 0; step < 32; ++step) {
      if (std::any_of(visited.begin(), visited.end(), [&](const ON_UUID& v) { return IdsEqual(v, current); })) break;
      visited.push_back(current);
      const auto parent = m_rigidParent.find(current);
      if (parent == m_rigidParent.end() || IsNilId(parent->second) || IdsEqual(parent->second, current)) break;
      current = parent->second;
    }
    return current;
  }

  // Clusters are built from the involved ids. An id outside them has no entry and stands as its
  // own root.
  ON_UUID RootOf(const ON_UUID& id) const {
    const auto root = m_clusterRoot.find(id);
    return root == m_clusterRoot.end() ? id : root->second;
  }
  // Reads the flag of the whole cluster. When the root has no flag, because the id belongs to no
  // recorded cluster, the id's own membership in the plain set decides.
  bool ClusterFlag(const RivetFlags& flags, const IdSet& plain, const ON_UUID& id) const {
    if (IsNilId(id)) return false;
    const auto flag = flags.find(RootOf(id));
    return flag != flags.end() ? flag->second : plain.count(id) > 0;
  }
  bool IsClusterFixed(const ON_UUID& id) const { return ClusterFlag(m_clusterFixed, m_inputs.fixedIds, id); }
  bool IsClusterDriven(const ON_UUID& id) const { return ClusterFlag(m_clusterDriven, m_inputs.driverIds, id); }
  bool IsLocked(const ON_UUID& id) const { return IsClusterFixed(id) || IsClusterDriven(id); }
  // An object missing from the current poses or from the cache counts as unchanged, so a first
  // pass with an empty cache does not report every object as moved.
  bool PoseChangedSinceCache(const ON_UUID& id) const {
    if (IsNilId(id)) return false;
    const auto now = m_inputs.inputPoses.find(id);
    const auto before = m_state.poseCache.find(id);
    return now != m_inputs.inputPoses.end() && before != m_state.poseCache.end() &&
           PosesDiffer(now->second, before->second, 1e-8);
  }

  // Makes the rigid groups and their locks. It must run before anything that asks RootOf, IsLocked
  // or ClusterPoses, as those read the maps filled here.
  void BuildClusters() {
    // Assignment means that when an object follows several enabled Attach drivers, the last one in
    // the list becomes its parent.
    for (const AttachConstraint& r : m_state.attaches)
      if (r.enabled && Usable(r.driverId, r.followerId)) m_rigidParent[r.followerId] = r.driverId;
    // With emplace an existing parent stays: a marker that is also an Attach follower keeps its
    // Attach driver, and among PinJoints sharing a marker the first one counts.
    for (const PinJointConstraint& p : m_state.pinJoints)
      if (p.enabled && Usable(p.bodyAId, p.pinMarkerId)) m_rigidParent.emplace(p.pinMarkerId, p.bodyAId);
    for (const ON_UUID& id : m_inputs.involvedIds) {
      if (IsNilId(id)) continue;
      const ON_UUID root = ClusterRootOf(id);
      m_clusterRoot[id] = root;
      m_clusterMembers[root].push_back(id);
    }
    for (const auto& [root, members] : m_clusterMembers) {
      // One member is enough to flag the group. If a base is fixed and a bracket is attached to
      // it, the bracket is locked too, because moving it would break the rigid binding.
      bool fixed = false, driven = false;
      for (const ON_UUID& m : members)
        fixed |= m_inputs.fixedIds.count(m) > 0, driven |= m_inputs.driverIds.count(m) > 0;
      m_clusterFixed[root] = fixed;
      m_clusterDriven[root] = driven;
    }
    // A body B whose body A or marker moved is solved even when locked.
    for (const PinJointConstraint& p : m_state.pinJoints) {
      if (!p.enabled || IsNilId(p.bodyAId) || IsNilId(p.bodyBId) || IsNilId(p.pinMarkerId)) continue;
      // A fixed body B is left out, but a driven one is taken in. Membership overrides the lock
      // twice: PlanSweeps solves the body forward instead of pulling its anchors, and Commit
      // writes its new pose.
      if ((IsClusterDriven(p.bodyAId) || IsClusterDriven(p.pinMarkerId) || PoseChangedSinceCache(p.bodyAId) ||
           PoseChangedSinceCache(p.pinMarkerId)) &&
          !IsClusterFixed(p.bodyBId))
        m_pinSolveIds.insert(p.bodyBId);
    }
  }

  // Finds the rivet object whose pose differs most from the cache, as a guess at what was moved
  // when no lock or selection tells. Gives nil if no candidate has both a current and a cached
  // pose.
  ON_UUID MostChangedId() const {
    ON_UUID best = ON_nil_uuid;
    // Starting below zero lets a score of 0 win, so with nothing moved the first comparable id is
    // returned. Equal scores keep the earlier one.
    double bestScore = -1.0;
    for (const ON_UUID& id : m_rivetIds) {
      // The cluster root's poses are preferred and the object's own are the substitute. Whichever
      // is measured, the id returned is the rivet object, since references are picked among those.
      const ON_UUID key = RootOf(id);
      const SortedPoseMap& now = m_inputs.inputPoses;
      const SortedPoseMap& before = m_state.poseCache;
      const ON_UUID* use = nullptr;
      if (now.count(key) && before.count(key))
        use = &key;
      else if (now.count(id) && before.count(id))
        use = &id;
      if (!use) continue;
      const double score = RivetChangeScore(now.at(*use), before.at(*use));
      if (score > bestScore) bestScore = score, best = id;
    }
    return best;
  }

  // Splits the rivet graph into connected components and gives each at least one reference, from
  // which BuildSolveOrder starts. References set the order; they do not lock an object by
  // themselves.
  void ChooseReferences() {
    IdSet driven, fixed;
    for (const ON_UUID& id : m_rivetIds) {
      if (IsClusterDriven(id)) driven.insert(id);
      if (IsClusterFixed(id)) fixed.insert(id);
    }
    const ON_UUID mostChanged = MostChangedId();
    // Links go both ways, as a component must be found whichever end the walk starts from.
    for (const RivetConstraint* e : m_edges) {
      m_adjacency[e->anchorId].push_back(e->followerId);
      m_adjacency[e->followerId].push_back(e->anchorId);
    }
    // The rigid link from body A to its marker is added so that a chain of joints forms one
    // component: body A, marker, body B, next marker and so on.
    for (const PinJointConstraint& p : m_state.pinJoints)
      if (p.enabled && Usable(p.bodyAId, p.pinMarkerId)) {
        m_adjacency[p.bodyAId].push_back(p.pinMarkerId);
        m_adjacency[p.pinMarkerId].push_back(p.bodyAId);
      }
    IdSet visited;
    for (const ON_UUID& start : m_rivetIds) {
      if (!visited.insert(start).second) continue;
      std::vector<ON_UUID> component{start};
      // The vector is both the result and the queue. It is walked by index because push_back may
      // reallocate it and would invalidate an iterator.
      for (size_t head = 0; head < component.size(); ++head) {
        const auto next = m_adjacency.find(component[head]);
        if (next == m_adjacency.end()) continue;
        for (const ON_UUID& n : next->second)
          if (visited.insert(n).second) component.push_back(n);
      }
      std::vector<ON_UUID> chosen;
      // Does nothing once something is chosen, so the calls below form a ranking: the first rule
      // that matches any object decides, and all its matches become references. A selected object
      // therefore loses to an unselected fixed one.
      const auto pick = [&](auto&& keep) {
        if (chosen.empty())
          for (const ON_UUID& id : component)
            if (keep(id)) chosen.push_back(id);
      };
      pick([&](const ON_UUID& id) { return fixed.count(id) > 0; });
      pick([&](const ON_UUID& id) { return m_selected.count(id) && driven.count(id); });
      pick([&](const ON_UUID& id) { return driven.count(id) > 0; });
      pick([&](const ON_UUID& id) { return m_selected.count(id) > 0; });
      pick([&](const ON_UUID& id) { return !IsNilId(mostChanged) && IdsEqual(id, mostChanged); });
      // The front is the id the walk started from, hence a rivet object with a place in the
      // component; no component is left without a reference.
      if (chosen.empty()) chosen.push_back(component.front());
      m_rootIds.insert(chosen.begin(), chosen.end());
    }
    // Of two locked ends of one edge, the one that leads stays a reference.
    for (const RivetConstraint* e : m_edges) {
      if (!m_rootIds.count(e->anchorId) || !m_rootIds.count(e->followerId)) continue;
      // Fixed outranks driven, and between two driven ends the anchor stays. With both ends fixed
      // neither is removed, since neither can give way.
      const bool aF = fixed.count(e->anchorId) > 0, fF = fixed.count(e->followerId) > 0;
      const bool aD = IsClusterDriven(e->anchorId), fD = IsClusterDriven(e->followerId);
      if (aF && fD && !fF)
        m_rootIds.erase(e->followerId);
      else if (fF && aD && !aF)
        m_rootIds.erase(e->anchorId);
      else if (aD && fD && !aF && !fF)
        m_rootIds.erase(e->followerId);
    }
  }

  // Ranks objects by their distance from the references, then sorts edges and followers by rank,
  // so that a follower is usually solved after the anchors nearer to a reference have settled.
  void BuildSolveOrder() {
    std::vector<ON_UUID> queue;
    IdSet queued;
    size_t head = 0;
    const auto enqueue = [&](const ON_UUID& id) {
      // An id without a working pose is refused, and the walk does not pass through it. Refusing
      // repeats keeps the walk finite in closed linkages.
      if (IsNilId(id) || !m_working.count(id) || !queued.insert(id).second) return;
      queue.push_back(id);
    };
    const auto drain = [&] {
      while (head < queue.size()) {
        const ON_UUID id = queue[head++];
        // The map's size before the insertion is the rank, which numbers the objects 0, 1, 2 in
        // the order they leave the queue.
        m_rank.emplace(id, static_cast<int>(m_rank.size()));
        const auto next = m_adjacency.find(id);
        if (next != m_adjacency.end())
          for (const ON_UUID& n : next->second) enqueue(n);
      }
    };
    // All references enter before the first drain, so they take the lowest ranks and the walk
    // spreads from them together instead of finishing one component first.
    for (const ON_UUID& id : m_rootIds) enqueue(id);
    if (queue.empty() && !m_working.empty()) enqueue(m_working.begin()->first);
    drain();
    // Objects the references do not reach are queued afterwards, which puts them behind every
    // reached one and still gives them a rank.
    for (const auto& entry : m_working) enqueue(entry.first);
    drain();

    std::vector<const RivetConstraint*> sorted = m_edges;
    const auto rank = [&](const ON_UUID& id) {
      const auto found = m_rank.find(id);
      return found == m_rank.end() ? INT_MAX : found->second;
    };
    std::stable_sort(sorted.begin(), sorted.end(), [&](const RivetConstraint* a, const RivetConstraint* b) {
      if (!a || !b) return a && !b;
      // Edges compare by their nearer end, then their farther end, then id. With ranks R=0, A=1,
      // B=2 the order is R-A, R-B, A-B. An end without a rank counts as INT_MAX and sorts last.
      const int ra0 = rank(a->anchorId), ra1 = rank(a->followerId), rb0 = rank(b->anchorId), rb1 = rank(b->followerId);
      if (std::min(ra0, ra1) != std::min(rb0, rb1)) return std::min(ra0, ra1) < std::min(rb0, rb1);
      if (std::max(ra0, ra1) != std::max(rb0, rb1)) return std::max(ra0, ra1) < std::max(rb0, rb1);
      return ON_UuidCompare(a->id, b->id) < 0;
    });
    m_sortedEdges = sorted;
    for (const RivetConstraint* e : m_sortedEdges) m_edgesByFollower[e->followerId].push_back(e);
    IdSet listed;
    for (const ON_UUID& id : queue)
      if (m_edgesByFollower.count(id) && listed.insert(id).second) m_followerOrder.push_back(id);
    // What is left here has an edge but was not queued, so it has no working pose; PlanSweeps
    // drops it when its pose comes back null.
    for (const auto& entry : m_edgesByFollower)
      if (listed.insert(entry.first).second) m_followerOrder.push_back(entry.first);
  }

  // Gives null for an unknown id. The find matters: operator[] would add an entry, and Commit
  // walks every entry of the map.
  ON_Xform* Working(const ON_UUID& id) {
    const auto found = m_working.find(id);
    return found == m_working.end() ? nullptr : &found->second;
  }

  // The working poses a move of id's cluster changes: its members', else id's own.
  const std::vector<ON_Xform*>* ClusterPoses(const ON_UUID& id) {
    const ON_UUID root = RootOf(id);
    if (IsNilId(root)) return nullptr;
    // The list is built at the first request and reused. A std::map keeps its nodes in place, so
    // pointers handed out earlier survive later insertions.
    auto [entry, added] = m_clusterPoses.try_emplace(root);
    if (added) {
      const auto members = m_clusterMembers.find(root);
      if (members != m_clusterMembers.end())
        for (const ON_UUID& m : members->second)
          if (ON_Xform* pose = Working(m)) entry->second.push_back(pose);
      // Reached when no member of the cluster has a working pose or the id is in no cluster; the
      // object then moves alone.
      if (entry->second.empty())
        if (ON_Xform* pose = Working(id)) entry->second.push_back(pose);
    }
    return &entry->second;
  }

  // A follower's turn about its pin is kept from its pose at rest, with its
  // cluster, while the animation evaluates a time: never from where the
  // pass of another time left it.
  void StartFollowersAtRest(FollowerRest& rest) {
    for (const RivetConstraint* edge : m_edges) {
      const ON_UUID& f = edge->followerId;
      ON_Xform* pose = Working(f);
      ON_Xform start, inverse;
      // A locked follower keeps the pose the user, the animation or a fixed state gave it; taking
      // it back to rest would undo that.
      if (!pose || IsLocked(f) || !rest.StartPose(f, *pose, start)) continue;
      inverse = *pose;
      if (!inverse.Invert()) continue;
      // The change is taken in world space, start = delta * pose. Applying the same delta on the
      // left to each member keeps their places relative to the follower.
      const ON_Xform delta = start * inverse;
      if (const std::vector<ON_Xform*>* cluster = ClusterPoses(f))
        for (ON_Xform* member : *cluster) *member = delta * *member;
    }
  }

  // What a sweep needs of each follower, looked up once: the working poses
  // live in map nodes, which stay where they are while the values change.
  struct RivetEdgePlan {
    const RivetConstraint* edge = nullptr;
    ON_Xform* anchorPose = nullptr;
    const std::vector<ON_Xform*>* anchorCluster = nullptr;  // for the reverse solve
  };
  // For a forward solve, usable holds the same rivets as edges, in the same order, in the form
  // SolveMultiRivet takes. For a reverse one it stays empty and each edge carries its anchor's
  // cluster.
  struct FollowerPlan {
    ON_Xform* pose = nullptr;
    bool reverse = false;  // locked: its free anchors come to it instead
    std::vector<RivetEdgePlan> edges;
    std::vector<const RivetConstraint*> usable;
    const std::vector<ON_Xform*>* cluster = nullptr;
  };

  // Needs the finished solve order and clusters. Locks, roots and poses are resolved here once, so
  // the sweeps themselves do no cluster lookups.
  void PlanSweeps() {
    for (const ON_UUID& f : m_followerOrder) {
      const auto edges = m_edgesByFollower.find(f);
      FollowerPlan plan;
      plan.pose = Working(f);
      if (IsNilId(f) || edges == m_edgesByFollower.end() || edges->second.empty() || !plan.pose) continue;
      plan.reverse = IsLocked(f) && !m_pinSolveIds.count(f);
      plan.cluster = ClusterPoses(f);
      const ON_UUID followerRoot = RootOf(f);
      for (const RivetConstraint* e : edges->second) {
        RivetEdgePlan edge{e, Working(e->anchorId), nullptr};
        if (IsNilId(e->anchorId) || !edge.anchorPose) continue;
        const ON_UUID anchorRoot = RootOf(e->anchorId);
        // Two ends in one rigid cluster move together, so no move of that cluster can change the
        // gap between them; such an edge is left out of the solve.
        const bool sameCluster = !IsNilId(anchorRoot) && IdsEqual(anchorRoot, followerRoot);
        if (plan.reverse) {
          // The follower stays; a free anchor in another cluster comes to its pin.
          if (sameCluster || IdsEqual(e->anchorId, f) || IsLocked(e->anchorId)) continue;
          edge.anchorCluster = ClusterPoses(e->anchorId);
        } else {
          if (IdsEqual(e->anchorId, f) || sameCluster) continue;
          plan.usable.push_back(e);
        }
        plan.edges.push_back(edge);
      }
      // A follower with no edge left to act on, such as a locked one whose anchors are all locked,
      // gets no plan.
      if (!plan.edges.empty()) m_plans.push_back(std::move(plan));
    }
    // Every edge with two working poses is measured, also those no plan can close. Their error can
    // hold maxPos above the limit, and the loop then ends by standstill or by the iteration limit.
    for (const RivetConstraint* e : m_sortedEdges) {
      ON_Xform *a = Working(e->anchorId), *f = Working(e->followerId);
      if (a && f) m_measured.push_back({e, a, f});
    }
  }

  // Moves a cluster from pose `from` to pose `to`; gives the move's score, 0 when none.
  static double MoveTo(const std::vector<ON_Xform*>* cluster, const ON_Xform& from, const ON_Xform& to) {
    if (!cluster || !IsUsablePose(to)) return 0.0;
    const double score = PoseChangeScore(from, to);
    ON_Xform inverse = from;
    // A result that is not finite or hardly differs is treated as no move, which lets the
    // iteration come to rest instead of chasing rounding.
    if (!std::isfinite(score) || !(score > kRivetMoveEps) || !inverse.Invert()) return 0.0;
    const ON_Xform delta = to * inverse;
    if (!delta.IsValid() || delta.IsIdentity(kConstraintZeroTolerance)) return score;
    // The whole cluster takes the follower's change. If the follower goes from x=1 to x=3 without
    // turning, a member at (1,5,0) lands at (3,5,0).
    for (ON_Xform* pose : *cluster) *pose = delta * *pose;
    return score;
  }

  double SolveFollower(const FollowerPlan& plan) {
    // A copy, because MoveTo rewrites the cluster's poses in place and this pose is normally among
    // them.
    const ON_Xform follower = *plan.pose;
    if (plan.reverse) {
      double result = 0.0;
      for (const RivetEdgePlan& e : plan.edges) {
        ON_Xform solved;
        // Anchors are handled one by one from where the earlier ones left them. When two of them
        // share a cluster, the later edge has the last word in this sweep.
        const ON_Xform anchor = *e.anchorPose;
        if (SolveRivetAnchor(follower, anchor, *e.edge, solved))
          result = std::max(result, MoveTo(e.anchorCluster, anchor, solved));
      }
      return result;
    }
    ON_Xform solved;
    // A single rivet leaves the turn about its pin free, and that solver keeps the follower's
    // present turn. Several rivets are fitted together, with anchor poses read afresh from
    // m_working.
    const bool ok = plan.edges.size() == 1
                        ? SolveSingleRivet(*plan.edges[0].anchorPose, follower, *plan.edges[0].edge, solved)
                        : SolveMultiRivet(m_working, plan.usable, follower, solved);
    return ok ? MoveTo(plan.cluster, follower, solved) : 0.0;
  }

  // Each solve sees the poses already changed in the same sweep. Forward order passes a change
  // outward from the references, backward order passes it back along the chain.
  double Sweep(bool backward) {
    double result = 0.0;
    if (backward)
      for (auto it = m_plans.rbegin(); it != m_plans.rend(); ++it) result = std::max(result, SolveFollower(*it));
    else
      for (const FollowerPlan& plan : m_plans) result = std::max(result, SolveFollower(plan));
    return result;
  }

  void Iterate(PostPassReport& report) {
    PlanSweeps();
    const double tol = m_doc.AbsoluteTolerance();
    // A hundredth of the document tolerance, with a floor: a tolerance of 0.001 gives 1e-5, and
    // anything up to 1e-6 gives 1e-8.
    report.stopPos = std::max(1e-8, 0.01 * std::max(1e-6, tol));
    // In radians, roughly 0.006 degrees.
    const double stopAng = 1e-4;
    const int edges = static_cast<int>(m_edges.size());
    // Larger systems get more iterations up to a cap: 16 edges give 14, and from 384 edges on it
    // stays at 60.
    report.maxIters = std::min(60, std::max(12, 12 + edges / 8));
    for (int n = 0; n < report.maxIters; ++n) {
      const double maxMove = std::max(Sweep(false), Sweep(true));
      report.maxPos = report.maxAng = 0.0;
      for (const MeasuredEdge& m : m_measured) {
        double pos, ang;
        // An edge whose poses cannot be measured adds nothing to the maxima.
        if (MeasureRivetError(*m.anchor, *m.follower, *m.edge, pos, ang))
          report.maxPos = std::max(report.maxPos, pos), report.maxAng = std::max(report.maxAng, ang);
      }
      report.iters = n + 1;
      // Both errors are those after this iteration's sweeps. Rivets that contradict each other
      // cannot all close, so standstill must end the loop as well as success.
      if ((report.maxPos <= report.stopPos && report.maxAng <= stopAng) || !(maxMove > kRivetMoveEps)) break;
    }
  }

  // Every object whose working pose changed moves, cluster members with
  // their riveted follower; locked clusters stay unless a PinJoint must move its body.
  void Commit(PostPassReport& report, bool& applyFailed) {
    IdSet moved;
    PostPassMover mover(m_doc, moved, applyFailed, report.applied);
    for (const auto& [id, w] : m_working) {
      // A locked object keeps its place in the document even if its working pose was changed along
      // with others.
      if (IsLocked(id) && !m_pinSolveIds.count(id)) continue;
      const auto initial = m_initial.find(id);
      if (initial == m_initial.end() || !IsUsablePose(initial->second) || !IsUsablePose(w)) continue;
      const double score = PoseChangeScore(initial->second, w);
      if (!std::isfinite(score) || !(score > kRivetMoveEps)) continue;
      ON_Xform inverse = initial->second;
      if (!inverse.Invert()) continue;
      // The difference from the pose before the pass, in world space, is what the mover applies to
      // the object; the intermediate steps of the iteration leave no trace.
      const ON_Xform delta = w * inverse;
      if (!delta.IsValid() || delta.IsIdentity(kConstraintZeroTolerance)) continue;
      // A working pose does not prove a live object, so ids that are absent or deleted are passed
      // over before a move is tried.
      const CRhinoObject* object = m_doc.LookupObject(id);
      if (!object || object->IsDeleted()) continue;
      mover.Move(id, delta);
      // Objects already moved stay moved; stopping here avoids adding more to a failed apply, and
      // Run then skips the rest poses.
      if (applyFailed) break;
    }
  }

  CRhinoDoc& m_doc;
  KinematicConstraintState& m_state;
  const ApplyInputs& m_inputs;
  std::vector<RivetConstraint> m_pinJointRivets;  // reserved up front: the edges point into it
  std::vector<const RivetConstraint*> m_edges, m_sortedEdges;
  IdSet m_rivetIds, m_selected, m_pinSolveIds, m_rootIds;
  // m_rigidParent maps a bound object to the one directly above it, m_clusterRoot maps it to the
  // top of that chain.
  RivetIdMap m_rigidParent, m_clusterRoot;
  RivetIdLists m_clusterMembers, m_adjacency;
  RivetFlags m_clusterFixed, m_clusterDriven;
  PoseMap m_working, m_initial;
  std::map<ON_UUID, int, ON_UuidByteLess> m_rank;
  RivetEdgeLists m_edgesByFollower;
  std::vector<ON_UUID> m_followerOrder;
  // Points into m_working, as the plans and measured edges do. Run must assign m_working before
  // the first use of ClusterPoses, and no entry may be erased or the map replaced after that.
  std::map<ON_UUID, std::vector<ON_Xform*>, ON_UuidByteLess> m_clusterPoses;
  std::vector<FollowerPlan> m_plans;
  struct MeasuredEdge {
    const RivetConstraint* edge;
    const ON_Xform* anchor;
    const ON_Xform* follower;
  };
  std::vector<MeasuredEdge> m_measured;
};

}  // namespace

PostPassReport RivetPostPass(CRhinoDoc& doc, KinematicConstraintState& state, const ApplyInputs& inputs,
                             bool& applyFailed) {
  // The temporary holds references to the arguments and lives for this one call, so no lookup
  // carries over to the next pass.
  return RivetSolve(doc, state, inputs).Run(applyFailed);
}

}  // namespace KinematicConstraints
