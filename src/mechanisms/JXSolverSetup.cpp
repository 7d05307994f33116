// The solver's set-up: which objects drive this evaluation (the roots),
// which may not move (the hard set), the mode of the call, and every
// structure the stages read: the link graph and its forest, distances,
// pins and sliders by body, hubs, rods, grounded pins and the orientation
// memory.
#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <set>
#include <utility>

#include "animation/AnimationIdleSteps.h"
#include "animation/AnimationManager.h"
#include "animation/ConstraintService.h"
#include "animation/StandingRecord.h"
#include "mechanisms/JXSolver.h"
#include "rhinoSdk.h"

namespace vorlane::mechanisms {

namespace {

// Multi-source hop distances over the links from the sources that are linked bodies.
JXIdMap LinkHops(const IdSet& sources, const IdSet& linked, const std::vector<LinkRecord>& links,
                 const std::map<ON_UUID, std::vector<int>, ON_UuidByteLess>& adjacency) {
  JXIdMap distance;
  std::deque<ON_UUID> queue;
  for (const ON_UUID& id : sources)
    if (linked.count(id) && distance.emplace(id, 0).second) queue.push_back(id);
  while (!queue.empty()) {
    const ON_UUID c = queue.front();
    queue.pop_front();
    const auto found = adjacency.find(c);
    if (found == adjacency.end()) continue;
    for (const int k : found->second) {
      const LinkRecord& link = links[static_cast<size_t>(k)];
      const ON_UUID o = ON_UuidCompare(link.bodyA, c) == 0 ? link.bodyB : link.bodyA;
      if (ON_UuidIsNil(o) || distance.count(o)) continue;
      distance[o] = distance[c] + 1;
      queue.push_back(o);
    }
  }
  return distance;
}

}  // namespace

JXSolver::JXSolver(CRhinoDoc& doc, JXConstraintState& state, const PoseMap& inputPoses, const IdSet& fixedIds,
                   bool traceOn, const PoseMap* documentPoses, bool animated, bool handChangeGivenBack)
    : m_doc(doc),
      m_state(state),
      m_input(inputPoses),
      m_document(documentPoses ? *documentPoses : inputPoses),
      m_fixed(fixedIds),
      m_animated(animated),
      m_handChangeGivenBack(handChangeGivenBack),
      m_trace(traceOn, DiagLevel(Diag::JXTrace) >= 2) {}

int JXSolver::Rank(const JXIdMap& map, const ON_UUID& id) const {
  const auto found = map.find(id);
  return found == map.end() ? kJXUnreachableDepth : found->second;
}

const std::vector<const JXPinConstraint*>& JXSolver::PinsOf(const ON_UUID& body) const {
  static const std::vector<const JXPinConstraint*> none;
  const auto found = m_pinsByBody.find(body);
  return found == m_pinsByBody.end() ? none : found->second;
}

bool JXSolver::PinOrderLess(const JXPinConstraint* p, const JXPinConstraint* q) const {
  if (p == q || !p) return false;
  if (!q) return true;
  const bool pu = p->Usable(), qu = q->Usable();
  if (pu != qu) return pu;
  if (pu) {
    // By the two bodies each joins, in the bodies' own order.
    const auto ends = [this](const JXPinConstraint& pin) {
      const int a = Rank(m_bodyOrder, pin.bodyA), b = Rank(m_bodyOrder, pin.bodyB);
      return std::make_pair(std::min(a, b), std::max(a, b));
    };
    const auto pe = ends(*p), qe = ends(*q);
    if (pe != qe) return pe < qe;
  }
  return PinCanonicalLess(*p, *q);
}

bool JXSolver::BodyLess(const ON_UUID& a, const ON_UUID& b) const {
  const int ra = Rank(m_bodyOrder, a), rb = Rank(m_bodyOrder, b);
  return ra != rb ? ra < rb : ON_UuidCompare(a, b) < 0;
}

void JXSolver::BuildBodyOrder() {
  IdSet bodies = m_involved;
  for (const auto& [id, pose] : m_input) bodies.insert(id);
  for (const JXPinConstraint& pin : m_state.pins) bodies.insert({pin.bodyA, pin.bodyB});
  for (const JXSliderConstraint& slider : m_state.sliders) bodies.insert({slider.bodyId, slider.railId});
  struct Key {
    bool fixed;
    double x, y, z;
    ON_UUID id;
  };
  std::vector<Key> keys;
  for (const ON_UUID& id : bodies) {
    if (ON_UuidIsNil(id)) continue;
    const auto rest = m_state.restPoses.find(id);
    const auto input = m_input.find(id);
    const ON_Xform* at = rest != m_state.restPoses.end() && IsUsablePose(rest->second) ? &rest->second
                         : input != m_input.end()                                      ? &input->second
                                                                                       : nullptr;
    // Rounded, so that two bodies at one place within rounding noise tie
    // (and fall to the id) rather than sort by the noise.
    const auto coordinate = [at](int row) { return at ? std::round(at->m_xform[row][3] * 1e6) : 0.0; };
    keys.push_back({Has(m_fixed, id), coordinate(0), coordinate(1), coordinate(2), id});
  }
  std::sort(keys.begin(), keys.end(), [](const Key& p, const Key& q) {
    if (p.fixed != q.fixed) return p.fixed;
    if (p.x != q.x) return p.x < q.x;
    if (p.y != q.y) return p.y < q.y;
    if (p.z != q.z) return p.z < q.z;
    return ON_UuidCompare(p.id, q.id) < 0;
  });
  for (size_t k = 0; k < keys.size(); ++k) m_bodyOrder[keys[k].id] = static_cast<int>(k);
}

PinOrientationMemory* JXSolver::Memory(const ON_UUID& pinId) {
  const auto found = m_memory.find(pinId);
  return found == m_memory.end() ? nullptr : &found->second;
}

bool JXSolver::StepCounts(const ON_UUID& id, const ON_Xform& result, double& step) const {
  const auto found = m_working.find(id);
  if (found == m_working.end()) return false;
  step = PoseDistance(found->second, result);
  return std::isfinite(step) && step > kJXMoveEpsilon;
}

void JXSolver::Record(int pass, const wchar_t* stage, const ON_UUID& object, const ON_UUID& by, const ON_UUID& anchor,
                      double score, const wchar_t* detail) {
  m_trace.TraceStage(pass, stage, object, by, anchor, score, detail);
}

void JXSolver::BuildSets() {
  for (const auto& [id, pose] : m_input) {
    m_involved.insert(id);
    if (!m_state.poseCache.empty()) {
      const auto cached = m_state.poseCache.find(id);
      if (cached != m_state.poseCache.end() && XformsDiffer(pose, cached->second, 1e-8)) m_changed.insert(id);
    }
    const CRhinoObject* object = m_doc.LookupObject(id);
    if (object && !object->IsDeleted() && object->IsSelected()) m_selected.insert(id);
  }
  // The answer to the user's changes an Undo or Redo gave back is the
  // answer the user's own command had: the bodies moved that hold such a
  // change are the ones that command moved, picked as it ran, and led it as
  // the user's drag; what is picked now says nothing of them. Held where the
  // hand put them, as a lead is in a solve at rest, they would not give way
  // to the bodies the animation places, and would stand off their pins.
  if (m_handChangeGivenBack) {
    m_selected.clear();
    if (const AnimationManager* manager = GetTrackAnimationManager())
      for (const ON_UUID& id : m_changed)
        if (manager->Pass().Standing().UserChangeOf(id)) m_selected.insert(id);
  }
  for (const ON_UUID& id : m_selected)
    if (Has(m_changed, id)) m_selectedChanged.insert(id);
  for (const JXSliderConstraint& s : m_state.sliders) {
    if (!s.enabled) continue;
    if (ON_UuidIsNotNil(s.railId)) m_rails.insert(s.railId);
    if (ON_UuidIsNotNil(s.bodyId)) m_sliderBodies.insert(s.bodyId);
  }
  for (const JXPinConstraint& p : m_state.pins)
    if (p.enabled && ON_UuidIsNotNil(p.marker)) m_markers.insert(p.marker);
}

IdSet JXSolver::NearestToGround(const IdSet& ids) const {
  // Pin hops from the fixed objects over the usable pins.
  JXIdMap hops;
  std::deque<ON_UUID> queue;
  for (const ON_UUID& id : m_fixed)
    if (hops.emplace(id, 0).second) queue.push_back(id);
  WalkPins(m_state.pins, std::move(queue),
           [&](const ON_UUID& from, const ON_UUID& to) { return hops.emplace(to, hops[from] + 1).second; });
  int least = kJXUnreachableDepth;
  for (const ON_UUID& id : ids)
    if (IsEligibleControl(m_fixed, m_rails, m_markers, id)) least = std::min(least, Rank(hops, id));
  IdSet nearest;
  for (const ON_UUID& id : ids)
    if (!IsEligibleControl(m_fixed, m_rails, m_markers, id) || Rank(hops, id) == least) nearest.insert(id);
  return nearest;
}

void JXSolver::PickRoots() {
  const AnimationManager* manager = GetTrackAnimationManager();
  m_playing = manager && manager->IsPlaying();
  m_seeking = manager && manager->IsSeeking();
  // A solve of the time an Undo or Redo asked for drives as a seek does:
  // solved otherwise, a body the step brought back led as if the user had
  // moved it, and the loop stood elsewhere than a seek to the time stands it.
  m_animDrive = m_playing || m_seeking || m_animated;
  // While the animation drives, a body the user only has selected is no
  // control: the bodies the animation places at this time (a key, a
  // constraint record) are, so that a pose is a function of the time and not
  // of what happens to be selected. They alone may lead: every other body
  // starts from the arrangement at rest or stands where the solve of another
  // time left it, which says nothing of this time.
  // A body the animation places: one that may lead, keyed or held by a constraint record.
  m_placed = BodiesTheAnimationPlaces(m_doc, m_state, m_involved);
  const auto placedByAnimation = [&](const ON_UUID& id) {
    return IsEligibleControl(m_fixed, m_rails, m_markers, id) && Has(m_placed, id);
  };
  IdSet animated, animatedChanged;
  if (m_animDrive && manager)
    for (const ON_UUID& id : m_involved)
      if (placedByAnimation(id)) {
        animated.insert(id);
        if (Has(m_changed, id)) animatedChanged.insert(id);
      }
  // At rest, a body the animation places that the user did not change by
  // hand (the record of where it stands holds no change of it) stands where
  // the animation put it, held below: moved since the last solve, it was
  // moved by a pass or by an Undo that gave its track back, never by the
  // user, so it is no control. Taken for the one the user moved, the
  // closure let it go and fitted it back onto the arrangement at rest, off
  // its track (a coupler a gravity bake keyed, answered after a hand change
  // of the crank given back).
  IdSet handChanged;
  if (!m_animDrive)
    for (const ON_UUID& id : m_changed)
      if (!manager || manager->Pass().Standing().UserChangeOf(id) || !placedByAnimation(id)) handChanged.insert(id);
  const IdSet& changed = m_animDrive ? animatedChanged : handChanged;
  // A body merely picked leads only where no body moved: a solve owed to a
  // change the user made (one an edit posed again, served by the next
  // command with another body picked for it) is led by the body changed,
  // not by the pick, which pulled the changed body back onto its pins and
  // left it off the change it still held.
  const IdSet* look = !m_selectedChanged.empty()            ? &m_selectedChanged
                      : !changed.empty()                    ? &changed
                      : !m_animDrive && !m_selected.empty() ? &m_selected
                                                            : nullptr;
  double best = -1;
  if (look == &m_selectedChanged) {
    // Bodies the user moved together (a group, or several selected at once)
    // are driven from the one nearest the ground: the others hang from it
    // through the pins and follow it. Driven from a downstream body, the
    // upstream ones would only turn towards it and leave its pins open, and
    // which body drives would depend on how the ids happen to sort.
    const IdSet nearest = NearestToGround(m_selectedChanged);
    PickMostMovedControl(nearest, m_input, m_state, m_fixed, m_rails, m_markers, m_control, best);
  } else if (look) {
    PickMostMovedControl(*look, m_input, m_state, m_fixed, m_rails, m_markers, m_control, best);
  }
  if (ON_UuidIsNotNil(m_control)) {
    m_roots.insert(m_control);
  } else if (m_selectedChanged.empty()) {
    ON_UUID moved = ON_nil_uuid;
    double most = -1;
    for (const ON_UUID& id : changed) {
      const double change = PoseChangeSinceApplied(m_input, m_state, id);
      if (change > most) most = change, moved = id;
    }
    if (ON_UuidIsNotNil(moved)) m_roots.insert(moved);
  } else {
    m_roots = m_selectedChanged;
  }
  if (!m_animDrive && manager)
    LeadEachMechanismMoved([&](const ON_UUID& id) {
      return (!Has(m_changed, id) || !manager->Pass().Standing().UserChangeOf(id)) && placedByAnimation(id);
    });
  // Every one of them is a root, not only the most moved: another would be
  // solved as a follower and pulled to where the solve started it, and
  // which one stood at its key would hang on the ids and on what else the
  // document holds.
  m_roots.insert(animated.begin(), animated.end());
  if (m_fixed.empty() && m_roots.empty())
    for (const ON_UUID& id : m_involved)
      if (IsEligibleControl(m_fixed, m_rails, m_markers, id)) {
        m_roots.insert(id);
        m_control = id;
        break;
      }
  m_userDrag = !m_animDrive && !m_selectedChanged.empty();
  m_projection = m_userDrag || m_animDrive;
  m_lockHard = !m_projection;
  m_hard = m_fixed;
  if (m_lockHard) m_hard.insert(m_roots.begin(), m_roots.end());
  // A solve at rest after the user's hand change, and the user's drag of a
  // body: a body the animation places stands where the animation put it at
  // this time, whatever the ids; the body the user moved gives way to it
  // through the pins (let loose in a drag, the keyed body was pulled along
  // one way or the other as the ids fell). Only the
  // user's own change of such a body (the record of where it stands) lets
  // it go: one the animation or the host moved since the last solve (the
  // reset to rest at Stop, an Undo) has changed too, and let go it was
  // pulled back to where the other bodies stood at another time, every
  // keyed body but the one the ids made the control.
  if ((m_lockHard || m_userDrag) && manager)
    for (const ON_UUID& id : m_involved)
      if ((!Has(m_changed, id) || !manager->Pass().Standing().UserChangeOf(id)) && placedByAnimation(id))
        m_hard.insert(id);
  m_baseTolerance = std::max(1e-9, m_doc.AbsoluteTolerance());
  m_rodSeparation = std::max(1e-4, 2 * m_baseTolerance);
}

void JXSolver::LeadEachMechanismMoved(const std::function<bool(const ON_UUID&)>& heldByAnimation) {
  if (m_changed.empty()) return;
  // Mechanisms share no pin: a moved body of one says nothing to another.
  // With one control for the document, every other mechanism's moved body
  // was solved as a follower and pulled back by its pins, and which
  // mechanism kept its hand change hung on how the ids of the bodies sorted.
  // A mechanism the animation holds (below, in the hard set) is led by it:
  // the body the user moved there gives way through the pins.
  JXIdMap mechanism;
  int count = 0;
  for (const ON_UUID& seed : m_involved) {
    if (mechanism.count(seed)) continue;
    mechanism[seed] = count;
    WalkPins(m_state.pins, std::deque<ON_UUID>{seed}, [&](const ON_UUID&, const ON_UUID& to) {
      return ON_UuidIsNotNil(to) && mechanism.emplace(to, count).second;
    });
    ++count;
  }
  std::set<int> led;
  for (const ON_UUID& root : m_roots) led.insert(Rank(mechanism, root));
  for (const ON_UUID& id : m_involved)
    if (heldByAnimation(id)) led.insert(Rank(mechanism, id));
  std::map<int, IdSet> moved, selectedMoved;
  for (const ON_UUID& id : m_changed) {
    const int m = Rank(mechanism, id);
    if (led.count(m) || !IsEligibleControl(m_fixed, m_rails, m_markers, id)) continue;
    moved[m].insert(id);
    if (Has(m_selectedChanged, id)) selectedMoved[m].insert(id);
  }
  for (const auto& [m, ids] : moved) {
    const auto selected = selectedMoved.find(m);
    ON_UUID control = ON_nil_uuid;
    double best = -1;
    PickMostMovedControl(selected != selectedMoved.end() ? NearestToGround(selected->second) : ids, m_input, m_state,
                         m_fixed, m_rails, m_markers, control, best);
    if (ON_UuidIsNotNil(control)) m_roots.insert(control);
  }
}

void JXSolver::TraceRoots() const {
  if (!m_trace.On()) return;
  int pinDegree = 0, sliderDegree = 0;
  if (ON_UuidIsNotNil(m_control)) {
    for (const JXPinConstraint& p : m_state.pins)
      if (p.enabled && (ON_UuidCompare(p.bodyA, m_control) == 0 || ON_UuidCompare(p.bodyB, m_control) == 0))
        ++pinDegree;
    for (const JXSliderConstraint& s : m_state.sliders)
      if (s.enabled && ON_UuidCompare(s.bodyId, m_control) == 0) ++sliderDegree;
  }
  RhinoApp().Print(
      L"[JXTrace][Roots] control=%ls (%ls) deg_pin=%d deg_slider=%d selected=%d selected_changed=%d changed=%d "
      L"hard=%d fixed=%d user_drag=%d lock_hard=%d anim_drive=%d play=%d scrub=%d proj=%d\n",
      static_cast<const wchar_t*>(ObjectLabel(m_doc, m_control)), static_cast<const wchar_t*>(FormatUuid(m_control)),
      pinDegree, sliderDegree, static_cast<int>(m_selected.size()), static_cast<int>(m_selectedChanged.size()),
      static_cast<int>(m_changed.size()), static_cast<int>(m_roots.size()), static_cast<int>(m_fixed.size()),
      m_userDrag, m_lockHard, m_animDrive, m_playing, m_seeking, m_projection);
}

void JXSolver::PrepareWorkingPoses() {
  m_working = m_input;
  int rebinds = 0;
  for (JXFixedConstraint& f : m_state.fixed) {
    if (!f.enabled || ON_UuidIsNil(f.objectId)) continue;
    const auto input = m_input.find(f.objectId);
    if (input != m_input.end() && IsUsablePose(input->second) && Has(m_changed, f.objectId)) {
      // The user moved a fixed object: it stays fixed where it was put.
      f.bindXform = input->second;
      ++rebinds;
    }
    if (IsUsablePose(f.bindXform)) m_working[f.objectId] = f.bindXform;
  }
  if (m_trace.On() && rebinds > 0) RhinoApp().Print(L"[JXTrace][FixedRebind] count=%d\n", rebinds);
  if (m_state.poseCache.empty()) return;
  int reused = 0;
  for (auto& [id, pose] : m_working) {
    if (ON_UuidIsNil(id) || Has(m_hard, id) || Has(m_changed, id)) continue;
    const auto cached = m_state.poseCache.find(id);
    if (cached == m_state.poseCache.end() || !IsUsablePose(cached->second)) continue;
    pose = cached->second;
    ++reused;
  }
  if (m_trace.On() && reused > 0) RhinoApp().Print(L"[JXTrace][WarmStart] reused=%d\n", reused);
}

void JXSolver::BuildLinks() {
  for (const JXPinConstraint& pin : m_state.pins) {
    if (!pin.Usable()) continue;
    LinkRecord link;
    link.pin = &pin;
    link.bodyA = pin.bodyA;
    link.bodyB = pin.bodyB;
    const int index = static_cast<int>(m_links.size());
    m_links.push_back(link);
    m_adjacency[pin.bodyA].push_back(index);
    m_adjacency[pin.bodyB].push_back(index);
    m_linkedBodies.insert(pin.bodyA);
    m_linkedBodies.insert(pin.bodyB);
  }
  for (const ON_UUID& id : m_fixed) BuildLinkForest(id);
  for (const ON_UUID& id : m_roots) BuildLinkForest(id);
  for (const ON_UUID& id : IdSet(m_linkedBodies)) BuildLinkForest(id);
}

void JXSolver::BuildLinkForest(const ON_UUID& seed) {
  if (ON_UuidIsNil(seed) || !Has(m_linkedBodies, seed) || Has(m_visited, seed)) return;
  m_visited.insert(seed);
  m_depth[seed] = 0;
  std::deque<ON_UUID> queue{seed};
  while (!queue.empty()) {
    const ON_UUID c = queue.front();
    queue.pop_front();
    const auto found = m_adjacency.find(c);
    if (found == m_adjacency.end()) continue;
    for (const int k : found->second) {
      if (k < 0 || k >= static_cast<int>(m_links.size())) continue;
      LinkRecord& link = m_links[static_cast<size_t>(k)];
      const ON_UUID o = ON_UuidCompare(link.bodyA, c) == 0 ? link.bodyB : link.bodyA;
      if (ON_UuidIsNil(o) || Has(m_visited, o)) continue;
      m_visited.insert(o);
      m_depth[o] = m_depth[c] + 1;
      queue.push_back(o);
      if (!link.tree) link.tree = true, link.parent = c, link.child = o;
    }
  }
}

void JXSolver::HardAndSoftRoots() {
  if (!m_fixed.empty() && !m_roots.empty()) {
    const JXIdMap reach = LinkHops(m_fixed, m_linkedBodies, m_links, m_adjacency);
    for (const ON_UUID& root : m_roots) {
      if (reach.count(root) && !m_lockHard)
        m_softRoots.insert(root);
      else
        m_hard.insert(root);
    }
  }
  if (!m_fixed.empty()) m_fixedDistance = LinkHops(m_fixed, m_linkedBodies, m_links, m_adjacency);
  if (!m_roots.empty()) m_rootDistance = LinkHops(m_roots, m_linkedBodies, m_links, m_adjacency);
  for (size_t i = 0; i < m_links.size(); ++i) (m_links[i].tree ? m_treeLinks : m_loopLinks).push_back(int(i));
  bool anySlider = !m_state.sliders.empty();
  m_fourBar = m_fixed.size() == 1 && !anySlider && m_links.size() == 4 && m_loopLinks.size() == 1;
  m_fourBarSeek = m_seeking && m_fourBar;
}

void JXSolver::BuildBodyTables() {
  for (const LinkRecord& link : m_links) {
    m_pinsByBody[link.bodyA].push_back(link.pin);
    m_pinsByBody[link.bodyB].push_back(link.pin);
  }
  for (auto& [body, pins] : m_pinsByBody)
    std::sort(pins.begin(), pins.end(),
              [this](const JXPinConstraint* p, const JXPinConstraint* q) { return PinOrderLess(p, q); });
  for (const JXSliderConstraint& s : m_state.sliders)
    if (s.enabled && ON_UuidIsNotNil(s.bodyId) && ON_UuidIsNotNil(s.railId)) m_slidersByBody[s.bodyId].push_back(&s);
  for (const auto& [body, pins] : m_pinsByBody)
    if (pins.size() > 2 && !Has(m_fixed, body) && !Has(m_sliderBodies, body)) m_hubs.insert(body);
  for (const int k : m_loopLinks) {
    const LinkRecord& link = m_links[static_cast<size_t>(k)];
    m_loopPins.insert(link.pin->id);
    m_loopBodies.insert(link.bodyA);
    m_loopBodies.insert(link.bodyB);
  }
}

void JXSolver::BuildRods() {
  const auto ownPoint = [](const JXPinConstraint& pin, const ON_UUID& body) {
    return ON_UuidCompare(pin.bodyA, body) == 0 ? pin.sideA.localPoint : pin.sideB.localPoint;
  };
  const auto role = [](const JXPinConstraint& pin, const ON_UUID& body) {
    return ON_UuidCompare(pin.bodyA, body) == 0   ? pin.roleA
           : ON_UuidCompare(pin.bodyB, body) == 0 ? pin.roleB
                                                  : JXPinSideRole::Normal;
  };
  const auto other = [](const JXPinConstraint& pin, const ON_UUID& body) {
    return ON_UuidCompare(pin.bodyA, body) == 0 ? pin.bodyB : pin.bodyA;
  };
  for (const auto& [body, pins] : m_pinsByBody) {
    if (pins.size() != 2 || Has(m_fixed, body) || Has(m_sliderBodies, body)) continue;
    const JXPinConstraint* first = pins[0];
    const JXPinConstraint* second = pins[1];
    if (!first || !second || first == second) continue;
    if (role(*first, body) != JXPinSideRole::Normal || role(*second, body) != JXPinSideRole::Normal) continue;
    const ON_3dPoint p1 = ownPoint(*first, body), p2 = ownPoint(*second, body);
    if (!p1.IsValid() || !p2.IsValid() || !(p1.DistanceTo(p2) > m_rodSeparation)) continue;
    RodLinkRecord rod;
    rod.body = body;
    rod.first = first;
    rod.second = second;
    const bool loop1 = Has(m_loopPins, first->id), loop2 = Has(m_loopPins, second->id);
    rod.bothOnLoops = loop1 && loop2;
    const ON_UUID o1 = other(*first, body), o2 = other(*second, body);
    const bool grounded = Has(m_fixed, o1) || Has(m_fixed, o2);
    const bool nextToHub = Has(m_hubs, o1) || Has(m_hubs, o2);
    const bool root = Has(m_roots, body);
    const bool fixedPresent = !m_fixed.empty();
    bool locked = false;
    if (rod.bothOnLoops && !grounded)
      locked = true;
    else if (m_userDrag && !fixedPresent)
      locked = !nextToHub;
    else if (m_userDrag && !root && !grounded && (loop1 || loop2))
      locked = true;
    else if (m_userDrag)
      locked = (root || grounded || loop1 || loop2) && !nextToHub;
    else if (m_animDrive && fixedPresent && !root && !grounded)
      locked = true;
    else if (m_animDrive && fixedPresent && m_seeking)
      locked = !grounded || (m_fourBarSeek && root && (loop1 || loop2));
    rod.lengthLocked = locked;
    m_rods.push_back(rod);
  }
  std::stable_sort(m_rods.begin(), m_rods.end(), [this](const RodLinkRecord& a, const RodLinkRecord& b) {
    const int da = Rank(m_depth, a.body), db = Rank(m_depth, b.body);
    return da != db ? da < db : ON_UuidCompare(a.body, b.body) < 0;
  });
  for (const RodLinkRecord& rod : m_rods) {
    m_rodBodies.insert(rod.body);
    if (rod.lengthLocked) m_lockedRods.insert(rod.body);
  }
}

void JXSolver::BuildGroundedPins() {
  for (const JXPinConstraint& pin : m_state.pins) {
    if (!pin.enabled || ON_UuidIsNil(pin.bodyA) || ON_UuidIsNil(pin.bodyB)) continue;
    const bool fa = Has(m_fixed, pin.bodyA), fb = Has(m_fixed, pin.bodyB);
    if (fa == fb) continue;
    m_groundedPins[&pin] = fa;
    const ON_UUID free = fa ? pin.bodyB : pin.bodyA;
    if (!Has(m_rodBodies, free) && PinsOf(free).size() < 2) m_anchoredPins.push_back(&pin);
  }
  const auto freeSide = [this](const JXPinConstraint* p) { return Has(m_fixed, p->bodyA) ? p->bodyB : p->bodyA; };
  std::stable_sort(m_anchoredPins.begin(), m_anchoredPins.end(),
                   [&](const JXPinConstraint* p, const JXPinConstraint* q) {
                     const int dp = Rank(m_fixedDistance, freeSide(p)), dq = Rank(m_fixedDistance, freeSide(q));
                     return dp != dq ? dp < dq : PinOrderLess(p, q);
                   });
}

void JXSolver::BuildOrientationMemory() {
  for (const LinkRecord& link : m_links) {
    PinOrientationMemory& memory = m_memory[link.pin->id];
    memory = PinOrientationMemory{};
    if (m_fourBar) {
      memory.orientationKnown = true;
      memory.aDrives = PinAIsUpstream(*link.pin);
    } else if (link.pin->orientationKnown) {
      memory.orientationKnown = true;
      memory.aDrives = link.pin->aDrives;
    }
  }
}

bool JXSolver::PinAIsUpstream(const JXPinConstraint& pin) const {
  const bool fa = Has(m_fixed, pin.bodyA), fb = Has(m_fixed, pin.bodyB);
  if (fa != fb) return fa;
  const int ha = Rank(m_fixedDistance, pin.bodyA), hb = Rank(m_fixedDistance, pin.bodyB);
  if (ha != hb) return ha < hb;
  const int da = Rank(m_depth, pin.bodyA), db = Rank(m_depth, pin.bodyB);
  if (da != db) return da < db;
  return ON_UuidCompare(pin.bodyA, pin.bodyB) <= 0;
}

bool JXSolver::Run() {
  BuildSets();
  BuildBodyOrder();
  PickRoots();
  TraceRoots();
  PrepareWorkingPoses();
  BuildLinks();
  HardAndSoftRoots();
  BuildBodyTables();
  BuildRods();
  BuildGroundedPins();
  BuildOrientationMemory();
  ForwardKinematics();
  PlanBudget();
  ProjectGroundedRoots();
  HoldDrivenRoots();
  RunPasses();
  PostPassSweeps();
  FinalPinSweeps();
  RodLengthLock();
  CloseAtTheEnd(CloseAroundHandMovedBody());
  PlaceMarkers();
  Finish(Commit());
  return true;
}

}  // namespace vorlane::mechanisms
