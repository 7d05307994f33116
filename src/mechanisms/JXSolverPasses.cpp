// The solver's passes: bodies laid out along the link tree from the roots,
// dragged roots projected back onto their ground pins, then a bounded
// number of passes in which, body by body, every stage proposes poses from
// the freshest poses of the neighbours, one proposal wins by cost and is
// applied at once, and the pass error decides whether to go on. The best
// poses of all passes go on to the refinement.
#include <algorithm>
#include <cmath>
#include <deque>

#include "mechanisms/JXSolver.h"
#include "rhinoSdk.h"

namespace vorlane::mechanisms {

namespace {

using CandidateMap = std::map<ON_UUID, std::vector<HubSolveResult>, ON_UuidByteLess>;

const wchar_t* LockTwistDetail(const JXSliderConstraint& s) { return s.lockTwist ? L"lock_twist=1" : L"lock_twist=0"; }

// The kind tells ChooseCandidates which stage spoke: 0 for a pin, 1 for a slider, 2 for a rod on
// two pins, 3 for a hub. The flags fixedAnchored, hubLocked and rodLocked are not set here; a
// stage that needs one sets it on the returned value before pushing it.
HubSolveResult Candidate(const ON_Xform& x, double score, int priority, const wchar_t* stage, const wchar_t* detail,
                         const ON_UUID& by, const ON_UUID& anchor, int kind) {
  HubSolveResult c;
  c.transform = x;
  c.score = score;
  c.priority = priority;
  c.stage = stage;
  c.detail = detail;
  c.by = by;
  c.anchor = anchor;
  c.kind = kind;
  return c;
}

}  // namespace

// Walks the links breadth first from the seeds, then solves each reached body once from the body
// that reached it and writes the pose straight into m_working. It does nothing at rest, where the
// roots are in the hard set already.
void JXSolver::ForwardKinematics() {
  if (!(m_userDrag || m_animDrive) || m_links.empty()) return;
  std::map<ON_UUID, std::vector<int>, ON_UuidByteLess> ordered = m_adjacency;
  for (auto& [hub, links] : ordered) {
    // The walk takes the first link that reaches a body, so this order decides which body becomes
    // its parent. Two pins between the same pair of bodies tie on the neighbour and are told apart
    // by PinOrderLess, then by index.
    std::stable_sort(links.begin(), links.end(), [&, hub = hub](int i, int j) {
      const LinkRecord& li = m_links[size_t(i)];
      const LinkRecord& lj = m_links[size_t(j)];
      const ON_UUID pi = ON_UuidCompare(li.bodyA, hub) == 0 ? li.bodyB : li.bodyA;
      const ON_UUID pj = ON_UuidCompare(lj.bodyA, hub) == 0 ? lj.bodyB : lj.bodyA;
      if (BodyLess(pi, pj)) return true;
      if (BodyLess(pj, pi)) return false;
      if (li.pin && lj.pin && li.pin != lj.pin) return PinOrderLess(li.pin, lj.pin);
      return i < j;
    });
  }
  // Seeds in the bodies' order, then every unvisited linked body.
  std::vector<ON_UUID> seeds;
  // The cast gives both pointers the same type, which a braced list in a range loop needs.
  for (const IdSet* set : {&m_fixed, static_cast<const IdSet*>(&m_roots)})
    for (const ON_UUID& id : *set)
      if (Has(m_linkedBodies, id)) seeds.push_back(id);
  std::sort(seeds.begin(), seeds.end(), [this](const ON_UUID& a, const ON_UUID& b) { return BodyLess(a, b); });
  IdSet visited;
  JXIdMap depth;
  std::map<ON_UUID, std::pair<ON_UUID, int>, ON_UuidByteLess> parent;
  std::deque<ON_UUID> queue;
  const auto seed = [&](const ON_UUID& id) {
    // The insertion into visited is both the test and the mark, so a body that is fixed and a root
    // at once is queued a single time.
    if (ON_UuidIsNil(id) || !Has(m_linkedBodies, id) || !visited.insert(id).second) return;
    depth[id] = 0;
    queue.push_back(id);
  };
  for (const ON_UUID& id : seeds) seed(id);
  while (true) {
    while (!queue.empty()) {
      const ON_UUID c = queue.front();
      queue.pop_front();
      for (const int k : ordered[c]) {
        const LinkRecord& link = m_links[size_t(k)];
        const ON_UUID o = ON_UuidCompare(link.bodyA, c) == 0 ? link.bodyB : link.bodyA;
        if (ON_UuidIsNil(o) || !visited.insert(o).second) continue;
        depth[o] = depth[c] + 1;
        parent[o] = {c, k};
        queue.push_back(o);
      }
    }
    // A group of linked bodies with no fixed body and no root is still unvisited when the queue
    // runs dry. Its first body is seeded at depth 0, and the loop ends when no linked body is
    // left.
    const auto next = std::find_if(m_linkedBodies.begin(), m_linkedBodies.end(),
                                   [&](const ON_UUID& id) { return !visited.count(id); });
    if (next == m_linkedBodies.end()) break;
    seed(*next);
  }
  std::vector<ON_UUID> reached;
  // Only bodies reached over a link have a parent entry. Seeds have none, so they keep the pose
  // they came with.
  for (const auto& [id, from] : parent) reached.push_back(id);
  // Shallower bodies come first, so a body at depth 2 is solved after its parent at depth 1 has
  // been given its new pose.
  std::sort(reached.begin(), reached.end(), [&](const ON_UUID& a, const ON_UUID& b) {
    const int da = Rank(depth, a), db = Rank(depth, b);
    return da != db ? da < db : BodyLess(a, b);
  });
  // A held body (fixed, a root, or one the animation places at this time)
  // stands where it is held: reached from another body first, as the ids
  // may order it, it would be solved from that body here, and what reads the
  // working poses before the passes hold it again (the markers of its pins)
  // would follow the ids.
  for (const ON_UUID& child : reached) {
    if (ON_UuidIsNil(child) || Has(m_fixed, child) || Has(m_roots, child) || Has(m_hard, child)) continue;
    const auto [from, k] = parent[child];
    const JXPinConstraint* pin = m_links[size_t(k)].pin;
    if (!pin) continue;
    bool aDrives;
    if (ON_UuidCompare(pin->bodyA, from) == 0 && ON_UuidCompare(pin->bodyB, child) == 0)
      aDrives = true;
    else if (ON_UuidCompare(pin->bodyB, from) == 0 && ON_UuidCompare(pin->bodyA, child) == 0)
      aDrives = false;
    else
      continue;
    PinSolve solve;
    // A solve that fails, names another body as its target or gives an unusable pose leaves the
    // child where it was; its own children are still tried from that pose.
    if (!SolvePinSide(*pin, aDrives, solve) || ON_UuidCompare(solve.target, child) != 0 ||
        !IsUsablePose(solve.transform))
      continue;
    m_working[child] = solve.transform;
    // Pass -1 marks the steps recorded before the numbered passes, which count from 0.
    Record(-1, L"rig-fk", child, pin->id, from, solve.delta, solve.label);
    // The slider is solved after the pin, so where both give a usable pose the slider's stands.
    // Only the body's first slider is asked.
    const auto sliders = m_slidersByBody.find(child);
    if (sliders == m_slidersByBody.end() || sliders->second.empty() || !sliders->second[0]->enabled) continue;
    const JXSliderConstraint& slider = *sliders->second[0];
    ON_Xform x;
    double delta = 0;
    if (SolveSliderBody(slider, x, delta) && IsUsablePose(x)) {
      m_working[child] = x;
      Record(-1, L"rig-fk-slider", child, slider.id, slider.railId, delta, LockTwistDetail(slider));
    }
  }
}

// The budget grows with the number of pins, sliders and rods and is clamped per mode. Four pins
// and two rods make 6: 18 passes in a drag, 60 when the animation drives, 48 at rest. It reads
// m_rods, so the rods must be built first.
void JXSolver::PlanBudget() {
  const int complexity = static_cast<int>(m_state.pins.size() + m_state.sliders.size() + m_rods.size());
  m_playbackLite = m_playing && !m_userDrag && complexity >= 14;
  const auto clamp = [](int v, int lo, int hi) { return std::min(hi, std::max(lo, v)); };
  // Light playback is also driven by the animation, so it must be tested before m_animDrive. With
  // a complexity of 14 it gets 56 passes, where the fuller animation budget would give 140.
  if (m_userDrag)
    m_maxPasses = clamp(3 * complexity, 8, 24), m_postSweeps = 2, m_finalSweeps = 3;
  else if (m_playbackLite)
    m_maxPasses = clamp(4 * complexity, 20, 84), m_postSweeps = 2, m_finalSweeps = 4;
  else if (m_animDrive)
    m_maxPasses = clamp(10 * complexity, 48, 160), m_postSweeps = 6, m_finalSweeps = 10;
  else
    m_maxPasses = clamp(8 * complexity, 32, 120), m_postSweeps = 4, m_finalSweeps = 6;
  // With a base tolerance of 0.001 the passes may stop at errors of 0.00001, and a pass must lower
  // the error by more than 0.0000005 to count as an improvement. The floors keep both above zero
  // for a very fine document tolerance.
  m_stopTolerance = std::max(1e-6, 0.01 * m_baseTolerance);
  m_improveEpsilon = std::max(1e-9, 0.05 * m_stopTolerance);
  if (m_trace.On() && m_playbackLite)
    RhinoApp().Print(L"[JXTrace][PlaybackLite] complexity=%d max_passes=%d stop_tol=%.6g improve_eps=%.6g\n",
                     complexity, m_maxPasses, m_stopTolerance, m_improveEpsilon);
}

// Moves a soft root back onto its one pin to a fixed body before the passes start. It applies in a
// drag, or when seeking a four-bar with two rods and no hub. A root that is fixed, rides a slider
// or does not have exactly two pins is left alone.
void JXSolver::ProjectGroundedRoots() {
  const bool scrubRoots = m_fourBarSeek && m_rods.size() == 2 && m_hubs.empty();
  if (!(m_userDrag || scrubRoots) || m_softRoots.empty()) return;
  for (const ON_UUID& root : m_softRoots) {
    if (Has(m_fixed, root) || Has(m_sliderBodies, root) || PinsOf(root).size() != 2) continue;
    const JXPinConstraint* only = nullptr;
    int count = 0;
    for (const JXPinConstraint* pin : PinsOf(root)) {
      const bool fa = Has(m_fixed, pin->bodyA), fb = Has(m_fixed, pin->bodyB);
      if (!pin->enabled || fa == fb || ON_UuidCompare(fa ? pin->bodyB : pin->bodyA, root) != 0) continue;
      only = pin;
      ++count;
    }
    // With no grounded pin there is nothing to project onto, and with two of them one pin cannot
    // settle the pose, so only a count of one goes on.
    if (count != 1) continue;
    PinSolve solve;
    double step = 0;
    if (!SolvePinSide(*only, Has(m_fixed, only->bodyA), solve) || ON_UuidCompare(solve.target, root) != 0 ||
        !StepCounts(root, solve.transform, step))
      continue;
    m_working[root] = solve.transform;
    Record(-1, L"hard-pin-project", root, only->id, solve.source, step,
           m_userDrag ? L"interactive-grounded-root" : L"scrub-grounded-root");
  }
}

void JXSolver::HoldDrivenRoots() {
  // A root that the animation drives keeps its driven pose while that pose
  // meets every pin to a fixed body: the rest of the mechanism follows it.
  // Without this a crank whose ground pin is already met has only fits onto
  // its coupler's old pose to choose from, and undoes its own turn.
  if (!m_animDrive) return;
  for (const ON_UUID& root : m_roots) {
    // A root already held needs no test, and one without a working pose cannot be measured.
    if (Has(m_hard, root) || !m_working.count(root)) continue;
    bool honoured = true;
    for (const JXPinConstraint* pin : PinsOf(root)) {
      const ON_UUID other = ON_UuidCompare(pin->bodyA, root) == 0 ? pin->bodyB : pin->bodyA;
      // The negated comparison makes a gap that is not a number count as unmet, so such a root is
      // not held.
      if (Has(m_fixed, other) && !(PinGap(*pin) <= m_stopTolerance)) honoured = false;
    }
    // A root with no pin to a fixed body has nothing against it and is held too. This has to
    // happen before RunPasses, which builds its order from the bodies outside the hard set.
    if (honoured) m_hard.insert(root);
  }
}

// Says whether side A moves side B on a tree link. The first rule that tells the two sides apart
// decides: held, root, slider body, hops from the roots; if none does, the parent found when the
// forest was built drives.
bool JXSolver::TreeRuleADrives(const LinkRecord& link) const {
  bool aDrives = ON_UuidCompare(link.parent, link.bodyA) == 0 && ON_UuidCompare(link.child, link.bodyB) == 0;
  const bool ha = Has(m_hard, link.bodyA), hb = Has(m_hard, link.bodyB);
  if (ha && !hb) return true;
  if (hb && !ha) return false;
  const bool ra = Has(m_roots, link.bodyA), rb = Has(m_roots, link.bodyB);
  const bool sa = Has(m_sliderBodies, link.bodyA), sb = Has(m_sliderBodies, link.bodyB);
  if (ra != rb) return ra;
  if (sa != sb) return sa;
  // With A two hops from a root and B one hop away, B drives, even if the forest made A the
  // parent. Equal distances keep the forest's direction.
  if (!ha && !hb && !m_roots.empty()) {
    const int da = Rank(m_rootDistance, link.bodyA), db = Rank(m_rootDistance, link.bodyB);
    if (da != db) aDrives = da < db;
  }
  return aDrives;
}

// Solves the pin from both sides and picks the direction to use, returning false only when neither
// side can be solved. The direction is stored in the pin's memory, so the next call on this pin
// starts from it.
bool JXSolver::LoopChoice(const LinkRecord& link, PinSolve& chosen, bool& aDrives) {
  const JXPinConstraint& pin = *link.pin;
  const ON_UUID a = link.bodyA, b = link.bodyB;
  const bool ha = Has(m_hard, a), hb = Has(m_hard, b), ra = Has(m_roots, a), rb = Has(m_roots, b);
  const bool sa = Has(m_sliderBodies, a), sb = Has(m_sliderBodies, b);
  const int fa = Rank(m_fixedDistance, a), fb = Rank(m_fixedDistance, b);
  // This default is used only when both residuals tie and neither the four-bar rule nor a learned
  // or stored direction settles it.
  bool byDefault;
  if (fa != fb)
    byDefault = fa < fb;
  else if (ha != hb)
    byDefault = ha;
  else if (ra != rb)
    byDefault = ra;
  else if (sa != sb)
    byDefault = sa;
  else
    byDefault = Rank(m_depth, b) >= Rank(m_depth, a);
  PinSolve fromA, fromB;
  const bool okA = SolvePinSideWithResidual(pin, true, fromA);
  const bool okB = SolvePinSideWithResidual(pin, false, fromB);
  if (!okA && !okB) return false;
  PinOrientationMemory* memory = Memory(pin.id);
  // A side that alone can be solved, a lone root and a lone slider body decide outright. The
  // residuals and the learned direction are weighed only after these.
  if (okA != okB) {
    aDrives = okA;
  } else if (ra != rb) {
    aDrives = ra;
  } else if (sa != sb) {
    aDrives = sa;
  } else {
    aDrives = fromB.residual >= fromA.residual;
    // Residuals this close say nothing about which side is better. With a base tolerance of 0.001
    // the band is 0.0001, so 0.00205 against 0.00200 counts as a tie.
    if (std::fabs(fromA.residual - fromB.residual) <= std::max(1e-7, 0.1 * m_baseTolerance)) {
      if (m_fourBar)
        aDrives = PinAIsUpstream(pin);
      else if (memory && memory->orientationKnown)
        aDrives = memory->aDrives;
      else if (pin.orientationKnown)
        aDrives = pin.aDrives;
      else
        aDrives = byDefault;
    }
    // Hysteresis: a learned direction stays unless it is clearly worse.
    if (memory && memory->orientationKnown && memory->aDrives != aDrives) {
      const double kept = memory->aDrives ? fromA.residual : fromB.residual;
      const double now = aDrives ? fromA.residual : fromB.residual;
      // With a base tolerance of 0.001 the margin is 0.00025. If the new direction has a residual
      // of 0.0010, a learned one at 0.0012 is kept and one at 0.0013 is dropped. This stops a pin
      // from flipping between passes on small differences.
      if (!(kept > now + std::max(1e-6, 0.25 * m_baseTolerance))) aDrives = memory->aDrives;
    }
  }
  chosen = aDrives ? fromA : fromB;
  if (memory) memory->orientationKnown = true, memory->aDrives = aDrives;
  return true;
}

// Poses a rod from both its pins at once. SolveAnchoredHub is tried first and sets grounded;
// otherwise the rod's working pose is fitted to the two target points and its twist corrected.
bool JXSolver::TwoPinSolve(const RodLinkRecord& rod, bool passPoses, ON_Xform& result, bool& grounded) const {
  ON_3dPoint l1, w1, l2, w2;
  if (!HubPinEndpoints(rod.body, *rod.first, l1, w1, passPoses) ||
      !HubPinEndpoints(rod.body, *rod.second, l2, w2, passPoses))
    return false;
  grounded = SolveAnchoredHub(rod.body, rod.first, rod.second, result);
  if (grounded) return true;
  const auto working = m_working.find(rod.body);
  if (working == m_working.end()) return false;
  // The fit meets its first point exactly and only aims at the second, so
  // the rod hangs from the end whose partner leads: a held partner, else
  // the one nearer the drivers, else nearer the ground. Hanging it from the
  // trailing end would copy that end's error back onto the leading one.
  const JXPinConstraint* first = rod.first;
  const JXPinConstraint* second = rod.second;
  const auto partner = [&](const JXPinConstraint* pin) {
    return ON_UuidCompare(pin->bodyA, rod.body) == 0 ? pin->bodyB : pin->bodyA;
  };
  const ON_UUID p1 = partner(first), p2 = partner(second);
  const bool h1 = Has(m_hard, p1), h2 = Has(m_hard, p2);
  const int r1 = Rank(m_rootDistance, p1), r2 = Rank(m_rootDistance, p2);
  // The second pin leads if its partner alone is held, else if it is fewer hops from the roots,
  // else if it is fewer hops from the ground. A full tie keeps the stored order.
  const bool swap = h1 != h2 ? h2 : r1 != r2 ? r2 < r1 : Rank(m_fixedDistance, p2) < Rank(m_fixedDistance, p1);
  if (swap) {
    // Pin, local point and target point must change places together, or the fit would aim one end
    // of the rod at the other end's target.
    std::swap(first, second);
    std::swap(l1, l2);
    std::swap(w1, w2);
  }
  if (!TwoPointFit(working->second, l1, l2, w1, w2, result)) return false;
  CorrectRodTwist(rod.body, first, second, l1, l2, result);
  return true;
}

// Collects proposals for the one body named by only and moves nothing. It does leave traces that
// later steps read: the pass poses of hubs and sliders, and the learned directions of the pins.
void JXSolver::RunStages(CandidateMap& candidates, const ON_UUID& only) {
  const auto push = [&](const ON_UUID& body, HubSolveResult c) {
    // A link that touches the body may still be solved so that its other end moves. Such a
    // proposal is dropped here and is made when that other body has its turn.
    if (!Has(m_hard, body) && ON_UuidCompare(body, only) == 0) candidates[body].push_back(std::move(c));
  };
  const auto touches = [&](const ON_UUID& a, const ON_UUID& b) {
    return ON_UuidCompare(a, only) == 0 || ON_UuidCompare(b, only) == 0;
  };
  // 1. Anchored pins from their fixed side.
  for (const JXPinConstraint* pin : m_anchoredPins) {
    if (!touches(pin->bodyA, pin->bodyB)) continue;
    PinSolve s;
    if (!SolvePinSide(*pin, Has(m_fixed, pin->bodyA), s) || Has(m_hard, s.target)) continue;
    HubSolveResult c = Candidate(s.transform, s.delta, 420, L"pin-fixed", s.label, pin->id, s.source, 0);
    // This flag lets the proposal through even when a locked hub or rod shuts out the rest.
    c.fixedAnchored = true;
    push(s.target, c);
  }
  // 2. Hubs.
  for (const ON_UUID& hub : m_hubs) {
    if (Has(m_hard, hub) || ON_UuidCompare(hub, only) != 0) continue;
    ON_Xform x;
    double delta = 0;
    ON_UUID by, anchor;
    const wchar_t* label = L"";
    if (!SolveMultiPinHub(hub, x, delta, by, anchor, label)) continue;
    // Kept even if another proposal wins for this hub, since the slider stage reads poses from
    // this map.
    m_passHubPoses[hub] = x;
    HubSolveResult c = Candidate(x, delta, 380, L"pin-hub-main", label, by, anchor, 3);
    c.hubLocked = true;
    push(hub, c);
  }
  // 3. Tree links, parents nearer the seeds first.
  std::vector<int> tree = m_treeLinks;
  std::stable_sort(tree.begin(), tree.end(), [this](int i, int j) {
    const int di = Rank(m_depth, m_links[size_t(i)].parent), dj = Rank(m_depth, m_links[size_t(j)].parent);
    return di != dj ? di < dj : PinOrderLess(m_links[size_t(i)].pin, m_links[size_t(j)].pin);
  });
  for (const int k : tree) {
    const LinkRecord& link = m_links[size_t(k)];
    const bool aDrives = TreeRuleADrives(link);
    const ON_UUID driver = aDrives ? link.bodyA : link.bodyB, moved = aDrives ? link.bodyB : link.bodyA;
    if (ON_UuidCompare(moved, only) != 0) continue;
    // In a drag, a body with more than two pins is not proposed a pose from a single tree pin to
    // the ground.
    if (m_userDrag && Has(m_fixed, driver) && PinsOf(moved).size() > 2) continue;
    PinSolve s;
    if (!SolvePinSide(*link.pin, aDrives, s) || Has(m_hard, s.target)) continue;
    if (PinOrientationMemory* memory = Memory(link.pin->id)) memory->orientationKnown = true, memory->aDrives = aDrives;
    // The higher priority for a soft root's link is worth 0.04 in cost, as ChooseCandidates takes
    // off 0.001 for each point.
    push(s.target, Candidate(s.transform, s.delta, Has(m_softRoots, driver) ? 340 : 300, L"pin-tree", s.label,
                             link.pin->id, s.source, 0));
  }
  // 4. Loop links, most urgent first.
  std::vector<int> loops;
  for (const int k : m_loopLinks)
    if (touches(m_links[size_t(k)].bodyA, m_links[size_t(k)].bodyB)) loops.push_back(k);
  // Sized for all links, because the scores are looked up by link index and not by position in
  // loops.
  std::vector<double> scores(m_links.size(), 0);
  for (const int k : loops) scores[size_t(k)] = ScoreLinkCandidate(k);
  std::stable_sort(loops.begin(), loops.end(), [&](int i, int j) {
    if (std::fabs(scores[size_t(i)] - scores[size_t(j)]) > 1e-12) return scores[size_t(i)] > scores[size_t(j)];
    return PinOrderLess(m_links[size_t(i)].pin, m_links[size_t(j)].pin);
  });
  for (const int k : loops) {
    PinSolve s;
    bool aDrives = true;
    if (!LoopChoice(m_links[size_t(k)], s, aDrives)) continue;
    push(s.target, Candidate(s.transform, s.delta, 180, L"pin-loop", s.label, m_links[size_t(k)].pin->id, s.source, 0));
  }
  // 5. Sliders, reading this pass's hub poses.
  m_overlay = &m_passHubPoses;
  for (const JXSliderConstraint& slider : m_state.sliders) {
    if (!slider.enabled || ON_UuidIsNil(slider.bodyId) || ON_UuidIsNil(slider.railId) || Has(m_hard, slider.bodyId) ||
        ON_UuidCompare(slider.bodyId, only) != 0)
      continue;
    ON_Xform x;
    double delta = 0;
    if (!SolveSliderBody(slider, x, delta)) continue;
    m_passSliderPoses[slider.bodyId] = x;
    push(slider.bodyId, Candidate(x, delta, 260, L"slider-main", LockTwistDetail(slider), slider.id, slider.railId, 1));
  }
  m_overlay = nullptr;
  // 6. Rods, both pins at once.
  for (const RodLinkRecord& rod : m_rods) {
    const auto working = m_working.find(rod.body);
    if (Has(m_hard, rod.body) || ON_UuidCompare(rod.body, only) != 0 || working == m_working.end()) continue;
    ON_Xform x;
    bool grounded = false;
    if (!TwoPinSolve(rod, true, x, grounded)) continue;
    const double score = PoseDistance(working->second, x);
    if (!std::isfinite(score)) continue;
    HubSolveResult c =
        Candidate(x, score, rod.lengthLocked ? 360 : 300, rod.bothOnLoops ? L"two-pin-link" : L"two-pin-link-tree",
                  grounded ? L"grounded-two-pin" : L"simultaneous-two-pin", rod.first->id, rod.second->id, 2);
    c.rodLocked = rod.lengthLocked;
    push(rod.body, c);
  }
}

// Picks the cheapest allowed proposal and writes it to next. RunPasses hands in m_working itself
// as next, so the following body already sees the new pose.
void JXSolver::ChooseCandidates(CandidateMap& candidates, PoseMap& next, double& maxStep) {
  for (auto& [body, list] : candidates) {
    const auto working = m_working.find(body);
    if (Has(m_hard, body) || working == m_working.end()) continue;
    bool hubLocked = false, rodLocked = false, slider = false;
    for (const HubSolveResult& c : list) {
      hubLocked |= c.kind == 3 && c.hubLocked;
      rodLocked |= c.kind == 2 && c.rodLocked;
      slider |= c.kind == 1;
    }
    const auto input = m_input.find(body);
    const bool root = Has(m_roots, body) && input != m_input.end() && IsUsablePose(input->second);
    const HubSolveResult* best = nullptr;
    double bestCost = 0;
    for (const HubSolveResult& c : list) {
      // A locked hub shuts out all but locked hubs and anchored pins, and a locked rod does the
      // same when no hub is locked. If nothing usable is left, the body stays where it is for this
      // pass.
      if (hubLocked && !((c.kind == 3 && c.hubLocked) || c.fixedAnchored)) continue;
      if (!hubLocked && rodLocked && !((c.kind == 2 && c.rodLocked) || c.fixedAnchored)) continue;
      if (!IsUsablePose(c.transform)) continue;
      // The residual leads and the rest nudges. An anchored pin with score 2 gets 0.02 - 0.42 =
      // -0.40, a loop pin with score 0 gets -0.18, so the loop pin wins only if its residual is
      // lower by more than 0.22.
      double cost = CandidateResidual(body, c.transform) + 0.01 * c.score - 0.001 * c.priority;
      if (m_projection && root) {
        const double origins = PoseOrigin(input->second).DistanceTo(PoseOrigin(c.transform));
        if (m_animDrive) {
          // A root on a loop is drawn back to its input by its origin alone, so turning in place
          // costs it nothing here. Other driven roots pay for the whole pose distance.
          if (Has(m_loopBodies, body) && !Has(m_sliderBodies, body))
            cost += (m_playbackLite ? 0.75 : 0.55) * origins;
          else
            cost += (m_playbackLite ? 1.1 : 0.85) * PoseDistance(input->second, c.transform);
        } else if (m_userDrag) {
          cost += 0.25 * origins;
        }
      }
      // When the slider has made a proposal, the others pay extra, so the body leaves its rail
      // only for a clearly better fit. The 0.02 holds until the stop tolerance passes 0.0004.
      if (Has(m_sliderBodies, body) && slider && c.kind != 1 && !c.fixedAnchored)
        cost += std::max(0.02, 50 * m_stopTolerance);
      if (!std::isfinite(cost)) continue;
      // The comparison is strict, so of two equal costs the proposal pushed first wins and the
      // order of the stages matters.
      if (!best || cost < bestCost) best = &c, bestCost = cost;
    }
    if (!best) continue;
    for (const HubSolveResult& c : list) {
      // A pin whose proposal lost gains a loss, up to 64, unless the winner came from the same
      // pin. Sliders have no entry in the memory and are passed over.
      if (&c == best || ON_UuidIsNil(c.by) || ON_UuidCompare(c.by, best->by) == 0) continue;
      if (PinOrientationMemory* m = Memory(c.by)) m->losses = std::min(64, m->losses + 1);
    }
    if (PinOrientationMemory* m = Memory(best->by)) m->losses = std::max(0, m->losses - 1);
    double step = 0;
    // The step is measured against m_working, so it must be taken before the pose is overwritten.
    // A move too small to count is not applied and does not hold up convergence.
    if (StepCounts(body, best->transform, step)) {
      next[body] = best->transform;
      Record(m_passIndex, best->stage, body, best->by, best->anchor, step, best->detail);
      maxStep = std::max(maxStep, step);
    }
  }
}

void JXSolver::ImposeFixedBinds(PoseMap& poses) const {
  for (const JXFixedConstraint& f : m_state.fixed)
    if (f.enabled && ON_UuidIsNotNil(f.objectId) && IsUsablePose(f.bindXform)) poses[f.objectId] = f.bindXform;
}

// Gives the largest single pin gap and the largest distance of a slider point from its rail, not
// sums. Gaps of 0.1 and 0.3 give a pin error of 0.3.
void JXSolver::PassErrors(const PoseMap& poses, double& pinError, double& sliderError) const {
  pinError = sliderError = 0;
  for (const JXPinConstraint& pin : m_state.pins) {
    const auto a = poses.find(pin.bodyA), b = poses.find(pin.bodyB);
    if (!pin.enabled || a == poses.end() || b == poses.end()) continue;
    const double gap = (a->second * pin.sideA.localPoint).DistanceTo(b->second * pin.sideB.localPoint);
    if (gap > pinError) pinError = gap;
  }
  for (const JXSliderConstraint& s : m_state.sliders) {
    if (!s.enabled || ON_UuidIsNil(s.bodyId) || ON_UuidIsNil(s.railId)) continue;
    const auto body = poses.find(s.bodyId), rail = poses.find(s.railId);
    if (body == poses.end() || rail == poses.end()) continue;
    ON_3dVector v(0, 0, 1);
    UnitOf(XformAxis(rail->second, 2), v);
    const ON_3dPoint p = body->second * s.localPoint;
    // Only the distance across the rail's line counts; where the point stands along it is free.
    const double off = p.DistanceTo(ProjectPointOnLine(p, PoseOrigin(rail->second), v));
    if (off > sliderError) sliderError = off;
  }
}

void JXSolver::RunPasses() {
  PoseMap best = m_working;
  // Starting from infinity, the first pass with a finite error is always kept, even if it is worse
  // than the starting poses.
  double bestError = std::numeric_limits<double>::infinity();
  int stagnation = 0;
  // Bodies are solved one after another, each reading the poses its
  // neighbours were just given (Gauss-Seidel order): nearest the drivers
  // first, then nearest the ground, then the bodies' order (BodyLess; taken
  // by id, a keyed crank or the baked rocker beside it gave way as the ids
  // fell). Fitting every body at once to its neighbours' previous poses lets
  // a closed loop swap between two poses for the whole budget.
  std::vector<ON_UUID> order;
  for (const auto& [id, pose] : m_working)
    if (!Has(m_hard, id) && (Has(m_linkedBodies, id) || Has(m_sliderBodies, id) || Has(m_hubs, id)))
      order.push_back(id);
  std::stable_sort(order.begin(), order.end(), [this](const ON_UUID& a, const ON_UUID& b) {
    const int ra = Rank(m_rootDistance, a), rb = Rank(m_rootDistance, b);
    if (ra != rb) return ra < rb;
    const int fa = Rank(m_fixedDistance, a), fb = Rank(m_fixedDistance, b);
    return fa != fb ? fa < fb : BodyLess(a, b);
  });
  for (int pass = 0; pass < m_maxPasses;) {
    m_passIndex = pass;
    m_stats.passes = pass + 1;
    m_passHubPoses.clear();
    m_passSliderPoses.clear();
    double maxStep = 0;
    for (const ON_UUID& body : order) {
      // Built anew for each body, after the body before it was moved, so no proposal rests on a
      // neighbour's older pose.
      CandidateMap candidates;
      RunStages(candidates, body);
      ChooseCandidates(candidates, m_working, maxStep);
    }
    PoseMap& next = m_working;
    // The fixed bodies are put back on their bound poses before the error is measured, so the
    // error and the saved best poses include them.
    ImposeFixedBinds(next);
    double pinError = 0, sliderError = 0;
    PassErrors(next, pinError, sliderError);
    const double error = pinError + sliderError;
    // With a best error of 0.0100000 and a margin of 0.0000005, a pass at 0.0099999 does not
    // count: the best poses stay and stagnation grows by one.
    if (bestError > error + m_improveEpsilon) {
      bestError = error;
      best = next;
      stagnation = 0;
    } else {
      ++stagnation;
    }
    // Losses fade by one a pass, so a pin that loses once in a pass ends it where it began, and
    // only one that loses more often builds up a count.
    for (auto& [id, memory] : m_memory) memory.losses = std::max(0, memory.losses - 1);
    for (const LinkRecord& link : m_links) {
      PinOrientationMemory* memory = Memory(link.pin->id);
      if (!memory) continue;
      const double gap = PinGap(*link.pin);
      // Positive when the gap shrank: from 0.5 to 0.3 gives 0.2. The first pass has no earlier gap
      // to compare with and stores 0.
      memory->gapImprovement = memory->hasGap ? memory->lastGap - gap : 0;
      memory->lastGap = gap;
      memory->hasGap = true;
    }
    m_stats.pinError = pinError;
    m_stats.sliderError = sliderError;
    // Small errors alone are not enough; the bodies must also have stopped moving.
    if (maxStep <= kJXMoveEpsilon && pinError <= m_stopTolerance && sliderError <= m_stopTolerance) break;
    // Only light playback and a drag may give up early, the first no sooner than its ninth pass.
    // The other modes run until they converge or the budget is spent.
    const wchar_t* reason = m_playbackLite && pass >= 8 && stagnation >= 4 ? L"playback-lite"
                            : m_userDrag && stagnation >= 6                ? L"stagnation"
                                                                           : nullptr;
    if (reason) {
      if (m_trace.On())
        RhinoApp().Print(L"[JXTrace][EarlyStop] reason=%ls pass=%d best_err=%.6g cur_err=%.6g\n", reason, pass,
                         bestError, error);
      break;
    }
    ++pass;
  }
  // The last pass may be worse than an earlier one, so the best poses are put back. If no pass had
  // a finite error, the poses stay as the last pass left them.
  if (std::isfinite(bestError)) m_working = best;
}

}  // namespace vorlane::mechanisms
