// The last phase of a solve: in-place sweeps that polish the best poses,
// the final pin sweeps, the rod length lock and the markers, then one
// delta transform per moved object (with the free members of its top
// group) and the learned orientations and pose cache written back.
#include <algorithm>
#include <cmath>

#include "animation/AnimationManager.h"
#include "evaluation/FrameHelpers.h"
#include "mechanisms/JXSolver.h"
#include "rhinoSdk.h"

namespace vorlane::mechanisms {

void JXSolver::PostPassSweeps() {
  std::vector<int> tree = m_treeLinks;
  std::stable_sort(tree.begin(), tree.end(), [this](int i, int j) {
    const int di = Rank(m_depth, m_links[size_t(i)].parent), dj = Rank(m_depth, m_links[size_t(j)].parent);
    return di != dj ? di < dj : PinOrderLess(m_links[size_t(i)].pin, m_links[size_t(j)].pin);
  });
  for (int sweep = 0; sweep < m_postSweeps; ++sweep) {
    const int pass = m_maxPasses + sweep;
    bool accepted = false;
    const auto accept = [&](const ON_UUID& id, const ON_Xform& x, const wchar_t* stage, const ON_UUID& by,
                            const ON_UUID& anchor, const wchar_t* detail) {
      double step = 0;
      if (!StepCounts(id, x, step)) return;
      m_working[id] = x;
      Record(pass, stage, id, by, anchor, step, detail);
      accepted = true;
    };
    for (const int k : tree) {
      const LinkRecord& link = m_links[size_t(k)];
      const bool aDrives = TreeRuleADrives(link);
      const ON_UUID driver = aDrives ? link.bodyA : link.bodyB, moved = aDrives ? link.bodyB : link.bodyA;
      if (m_userDrag && Has(m_fixed, driver) && PinsOf(moved).size() > 2) continue;
      PinSolve s;
      if (!SolvePinSide(*link.pin, aDrives, s)) continue;
      if (Has(m_hard, s.target) || Has(m_hubs, s.target) || Has(m_lockedRods, s.target)) continue;
      accept(s.target, s.transform, L"pin-post-tree", link.pin->id, s.source, s.label);
    }
    for (const JXSliderConstraint& slider : m_state.sliders) {
      if (!slider.enabled || ON_UuidIsNil(slider.bodyId) || ON_UuidIsNil(slider.railId) || Has(m_hard, slider.bodyId))
        continue;
      ON_Xform x;
      double delta = 0;
      if (SolveSliderBody(slider, x, delta))
        accept(slider.bodyId, x, L"slider-post", slider.id, slider.railId,
               slider.lockTwist ? L"lock_twist=1" : L"lock_twist=0");
    }
    for (const RodLinkRecord& rod : m_rods) {
      if (!rod.lengthLocked || Has(m_hard, rod.body) || Has(m_hubs, rod.body) || !m_working.count(rod.body)) continue;
      ON_Xform x;
      bool grounded = false;
      if (TwoPinSolve(rod, false, x, grounded))
        accept(rod.body, x, L"two-pin-post", rod.first->id, rod.second->id,
               grounded ? L"grounded-two-pin" : L"simultaneous-two-pin");
    }
    for (const ON_UUID& hub : m_hubs) {
      if (Has(m_hard, hub)) continue;
      ON_Xform x;
      double delta = 0;
      ON_UUID by, anchor;
      const wchar_t* label = L"";
      if (SolveMultiPinHub(hub, x, delta, by, anchor, label)) accept(hub, x, L"pin-hub-post", by, anchor, label);
    }
    for (const RodLinkRecord& rod : m_rods) {
      const auto working = m_working.find(rod.body);
      if (rod.lengthLocked || Has(m_hard, rod.body) || Has(m_hubs, rod.body) || working == m_working.end()) continue;
      ON_3dPoint l1, w1, l2, w2;
      ON_Xform x;
      if (!HubPinEndpoints(rod.body, *rod.first, l1, w1, false) ||
          !HubPinEndpoints(rod.body, *rod.second, l2, w2, false) || !TwoPointFit(working->second, l1, l2, w1, w2, x))
        continue;
      CorrectRodTwist(rod.body, rod.first, rod.second, l1, l2, x);
      const double before = CandidateResidual(rod.body, working->second), after = CandidateResidual(rod.body, x);
      if (std::isfinite(before) && std::isfinite(after) && before > after + 1e-12)
        accept(rod.body, x, L"two-pin-post-soft", rod.first->id, rod.second->id, L"simultaneous-two-pin");
    }
    for (const JXPinConstraint* pin : m_anchoredPins) {
      PinSolve s;
      if (SolvePinSide(*pin, Has(m_fixed, pin->bodyA), s) && !Has(m_hard, s.target))
        accept(s.target, s.transform, L"pin-post-fixed", pin->id, s.source, s.label);
    }
    ImposeFixedBinds(m_working);
    if (!accepted) break;
  }
}

double JXSolver::MaxPinGap() const {
  double most = 0;
  for (const JXPinConstraint& pin : m_state.pins)
    if (pin.Usable()) most = std::max(most, PinGap(pin));
  return most;
}

namespace {

// The largest change of a frame axis between two poses: 0 when one is the
// other moved without a turn.
double TurnBetween(const ON_Xform& a, const ON_Xform& b) {
  double most = 0;
  for (int k = 0; k < 3; ++k) most = std::max(most, (XformAxis(a, k) - XformAxis(b, k)).Length());
  return most;
}

}  // namespace

bool JXSolver::CloseAroundHandMovedBody() {
  // A body the user turned by hand (at rest or in a drag) keeps the turn,
  // and the bodies the user did not move follow it through the pins. Where
  // its pose cannot be met (a coupler of a four-bar turned about a point of
  // its own), held whole it leaves the loop open, and fitted to its
  // neighbours it loses the turn. It slides instead, unturned, to where the
  // rods that follow it can meet it, each rod turning about its end nearer
  // the ground: Newton's method on the shift the pins still ask of the body
  // once the rods have turned to it. A move without a turn is left to the
  // passes; a slide that does not close the loop is dropped.
  if (m_animated || m_animDrive || ON_UuidIsNil(m_control) || Has(m_fixed, m_control) || PinsOf(m_control).size() < 2)
    return false;
  const bool heldWhole = m_lockHard && Has(m_hard, m_control);
  if (!heldWhole && !(m_userDrag && Has(m_roots, m_control))) return false;
  const auto input = m_input.find(m_control);
  const auto cached = m_state.poseCache.find(m_control);
  const auto solved = m_working.find(m_control);
  if (input == m_input.end() || cached == m_state.poseCache.end() || solved == m_working.end()) return false;
  constexpr double kSameTurn = 1e-9;
  if (!(TurnBetween(input->second, cached->second) > kSameTurn)) return false;
  const double before = MaxPinGap();
  if (TurnBetween(solved->second, input->second) <= kSameTurn && before <= m_stopTolerance) return false;
  struct Follower {
    ON_UUID body;
    const JXPinConstraint* held;
    const JXPinConstraint* aimed;
  };
  std::vector<Follower> followers;
  for (const RodLinkRecord& rod : m_rods) {
    if (!rod.first || !rod.second || ON_UuidCompare(rod.body, m_control) == 0 || Has(m_hard, rod.body) ||
        !m_working.count(rod.body))
      continue;
    const auto partner = [&](const JXPinConstraint* pin) {
      return ON_UuidCompare(pin->bodyA, rod.body) == 0 ? pin->bodyB : pin->bodyA;
    };
    const int d1 = Rank(m_fixedDistance, partner(rod.first)), d2 = Rank(m_fixedDistance, partner(rod.second));
    if (d1 == d2) return false;  // no end nearer the ground to turn about: not a loop this closes
    followers.push_back(d1 < d2 ? Follower{rod.body, rod.first, rod.second}
                                : Follower{rod.body, rod.second, rod.first});
  }
  if (followers.empty()) return false;
  std::stable_sort(followers.begin(), followers.end(), [this](const Follower& a, const Follower& b) {
    return Rank(m_fixedDistance, a.body) < Rank(m_fixedDistance, b.body);
  });
  const PoseMap start = m_working;
  const ON_Xform held = input->second;
  // The working poses with the body slid by t and the rods turned to it;
  // returns the mean shift its pins still ask for.
  const auto shiftAfter = [&](const ON_3dVector& t) {
    m_working = start;
    m_working[m_control] = ON_Xform::TranslationTransformation(t) * held;
    for (const Follower& f : followers) {
      ON_3dPoint l1, w1, l2, w2;
      ON_Xform x;
      if (HubPinEndpoints(f.body, *f.held, l1, w1, false) && HubPinEndpoints(f.body, *f.aimed, l2, w2, false) &&
          TwoPointFit(m_working[f.body], l1, l2, w1, w2, x) && IsUsablePose(x))
        m_working[f.body] = x;
    }
    ON_3dVector shift(0, 0, 0);
    int count = 0;
    for (const JXPinConstraint* pin : PinsOf(m_control)) {
      ON_3dPoint local, partner;
      if (!pin->Usable() || !HubPinEndpoints(m_control, *pin, local, partner, false)) continue;
      shift += partner - m_working[m_control] * local;
      ++count;
    }
    return count > 0 ? shift / count : ON_3dVector(0, 0, 0);
  };
  constexpr double kStep = 1e-7, kClosed = 1e-12;
  ON_3dVector t(0, 0, 0), shift = shiftAfter(t);
  for (int iteration = 0; iteration < 60 && shift.Length() > kClosed; ++iteration) {
    ON_Xform jacobian(1);
    for (int k = 0; k < 3; ++k) {
      ON_3dVector probe = t;
      probe[k] += kStep;
      const ON_3dVector column = (shiftAfter(probe) - shift) / kStep;
      for (int r = 0; r < 3; ++r) jacobian.m_xform[r][k] = column[r];
    }
    // Without an inverse (a singular position) the plain shift is the step.
    ON_3dVector step = shift;
    if (jacobian.Invert()) step = -(jacobian * ON_3dPoint(shift.x, shift.y, shift.z) - ON_3dPoint(0, 0, 0));
    bool improved = false;
    for (int halving = 0; halving < 12 && !improved; ++halving, step *= 0.5) {
      const ON_3dVector next = shiftAfter(t + step);
      if (next.Length() < shift.Length()) t += step, shift = next, improved = true;
    }
    if (!improved) break;
  }
  shiftAfter(t);
  const double after = MaxPinGap();
  if (!(after <= m_stopTolerance || (heldWhole && after < before))) {
    m_working = start;
    return false;
  }
  // Slid from where the user put it, the body is committed like the others.
  m_hard.erase(m_control);
  Record(m_postSweeps + m_maxPasses + m_finalSweeps + 2, L"hand-move-close", m_control, ON_nil_uuid, ON_nil_uuid, after,
         L"turn-kept");
  return true;
}

void JXSolver::FinalPinSweeps() {
  const double finish = m_stopTolerance * (m_playbackLite ? 2.5 : 1.0);
  const double tie = m_playbackLite ? std::max(1e-6, 0.2 * m_baseTolerance) : std::max(1e-7, 0.1 * m_baseTolerance);
  for (int sweep = 0; sweep < m_finalSweeps; ++sweep) {
    const int pass = m_postSweeps + m_maxPasses + sweep;
    std::vector<const JXPinConstraint*> pins;
    for (const JXPinConstraint& pin : m_state.pins)
      if (pin.Usable()) pins.push_back(&pin);
    std::vector<double> gaps;
    std::stable_sort(pins.begin(), pins.end(), [this](const JXPinConstraint* p, const JXPinConstraint* q) {
      const double gp = PinGap(*p), gq = PinGap(*q);
      return std::fabs(gp - gq) > 1e-12 ? gp > gq : PinOrderLess(p, q);
    });
    bool moved = false;
    for (const JXPinConstraint* pin : pins) {
      const double gap = PinGap(*pin);
      if (!std::isfinite(gap) || gap <= finish || Has(m_rodBodies, pin->bodyA) || Has(m_rodBodies, pin->bodyB))
        continue;
      PinSolve fromA, fromB;
      const bool okA = SolvePinSideWithResidual(*pin, true, fromA);
      const bool okB = SolvePinSideWithResidual(*pin, false, fromB);
      if (!okA && !okB) continue;
      bool aDrives = okA;
      if (okA && okB) {
        const ON_UUID a = pin->bodyA, b = pin->bodyB;
        const bool ha = Has(m_hard, a), hb = Has(m_hard, b);
        if (ha != hb)
          aDrives = ha;
        else if (Has(m_roots, a) != Has(m_roots, b))
          aDrives = Has(m_roots, a);
        else if (Has(m_sliderBodies, a) != Has(m_sliderBodies, b))
          aDrives = Has(m_sliderBodies, a);
        else if (Has(m_hubs, a) != Has(m_hubs, b))
          aDrives = Has(m_hubs, a);
        else if (std::fabs(fromA.residual - fromB.residual) <= tie)
          aDrives = m_fourBar               ? PinAIsUpstream(*pin)
                    : pin->orientationKnown ? pin->aDrives
                                            : fromB.residual >= fromA.residual;
        else
          aDrives = fromB.residual >= fromA.residual;
      }
      const PinSolve& s = aDrives ? fromA : fromB;
      double step = 0;
      if (!StepCounts(s.target, s.transform, step)) continue;
      m_working[s.target] = s.transform;
      Record(pass, L"pin-post-final", s.target, pin->id, s.source, step, s.label);
      moved = true;
    }
    ImposeFixedBinds(m_working);
    if (!moved) break;
  }
}

void JXSolver::RodLengthLock() {
  for (int sweep = 0; sweep < 2; ++sweep) {
    const int pass = m_postSweeps + m_maxPasses + m_finalSweeps + sweep;
    bool moved = false;
    for (const RodLinkRecord& rod : m_rods) {
      const auto working = m_working.find(rod.body);
      if (Has(m_hard, rod.body) || working == m_working.end()) continue;
      ON_Xform x;
      bool grounded = false;
      if (!TwoPinSolve(rod, false, x, grounded)) continue;
      const double before = CandidateResidual(rod.body, working->second), after = CandidateResidual(rod.body, x);
      double step = 0;
      if (!std::isfinite(before) || !std::isfinite(after) || !(before > after + 1e-12) ||
          !StepCounts(rod.body, x, step))
        continue;
      m_working[rod.body] = x;
      Record(pass, L"two-pin-rod-lock", rod.body, rod.first->id, rod.second->id, step,
             grounded ? L"grounded-two-pin-lock" : L"rigid-link-length");
      moved = true;
    }
    ImposeFixedBinds(m_working);
    if (!moved) break;
  }
}

void JXSolver::PlaceMarkers() {
  for (const JXPinConstraint& pin : m_state.pins) {
    if (!pin.enabled || ON_UuidIsNil(pin.marker) || Has(m_hard, pin.marker)) continue;
    const auto marker = m_working.find(pin.marker);
    const auto a = m_working.find(pin.bodyA), b = m_working.find(pin.bodyB);
    if (marker == m_working.end() || a == m_working.end() || b == m_working.end()) continue;
    bool useA;
    const auto grounded = m_groundedPins.find(&pin);
    const bool sa = Has(m_sliderBodies, pin.bodyA), sb = Has(m_sliderBodies, pin.bodyB);
    const auto memory = m_memory.find(pin.id);
    const int hopsA = Rank(m_fixedDistance, pin.bodyA), hopsB = Rank(m_fixedDistance, pin.bodyB);
    // A marker between bodies at different hops from the ground rides the
    // nearer one: which side a solve drove hangs on the order the links
    // were reached in (the ids), and a marker that took it would turn with
    // that order.
    if (grounded != m_groundedPins.end())
      useA = grounded->second;
    else if (sa != sb)
      useA = sa;
    else if (hopsA != hopsB)
      useA = hopsA < hopsB;
    else if (memory != m_memory.end() && memory->second.orientationKnown)
      useA = memory->second.aDrives;
    else if (pin.orientationKnown)
      useA = pin.aDrives;
    else
      useA = true;
    ON_Xform frame;
    if (PinEndpointFrame(useA ? a->second : b->second, useA ? pin.sideA : pin.sideB, frame)) marker->second = frame;
  }
}

bool JXSolver::StartedApartFromDocument(const ON_UUID& id) const {
  const auto start = m_input.find(id), standing = m_document.find(id);
  if (start == m_input.end() || standing == m_document.end()) return false;
  return PoseDistance(start->second, standing->second) > 1e-10 || XformsDiffer(start->second, standing->second, 1e-10);
}

bool JXSolver::Commit() {
  if (m_trace.On())
    RhinoApp().Print(L"[JXTrace][CommitLock] locked=%d corrected_hard=%d\n", static_cast<int>(m_hard.size()),
                     static_cast<int>(m_softRoots.size()));
  const double tolerance = m_playbackLite ? 1e-8 : 1e-10;
  AnimationManager* manager = GetTrackAnimationManager();
  const auto commitOnce = [this, manager](const ON_UUID& id, const ON_Xform& delta) {
    if (ON_UuidIsNil(id) || Has(m_committed, id)) return true;
    if (!TransformDocumentObject(m_doc, id, delta)) return false;
    m_committed.insert(id);
    // A body the animation posed stands where the solve put it: its pose
    // record takes the move, or the next pass, the reset and an Undo would
    // move it from where the tracks alone put it and leave the solve's move
    // in it (a keyed crank lifted off its pin by a bake came back below it).
    if (manager) manager->Pass().Standing().MechanismMoved(id, delta);
    return true;
  };
  for (const auto& [id, working] : m_working) {
    const auto input = m_document.find(id);
    if (input == m_document.end() || !IsUsablePose(input->second) || !IsUsablePose(working)) continue;
    // A held body stays where the solve started it; that is where it stands
    // unless a solve from the arrangement at rest started it there (an
    // Undo's or Redo's, which found it where the host's record put it): it
    // is moved to that arrangement as every other body is, whichever body
    // the ids made the one held.
    if (Has(m_hard, id) && !StartedApartFromDocument(id)) continue;
    // A turn about the pose's own Z axis (every turn of a planar body about
    // its origin) leaves the distance at 0 but is as much a move: left
    // uncommitted, the object would keep the turn of whatever time was
    // solved before.
    const double distance = PoseDistance(input->second, working);
    ON_Xform inverse = input->second;
    if (!(distance > tolerance || XformsDiffer(input->second, working, tolerance)) || !inverse.Invert()) continue;
    const ON_Xform delta = working * inverse;
    if (!delta.IsValid() || delta.IsIdentity(2.3283064365386963e-10)) continue;
    if (!commitOnce(id, delta)) return false;
    if (m_trace.On()) {
      const ON_wString label = ObjectLabel(m_doc, id);
      if (const JXTraceRecord* record = m_trace.Find(id))
        RhinoApp().Print(L"[JXTrace][Commit] obj=%ls (%ls) stage=%ls by=%ls anchor=%ls score=%.6g\n",
                         static_cast<const wchar_t*>(label), static_cast<const wchar_t*>(FormatUuid(id)),
                         static_cast<const wchar_t*>(record->stage),
                         static_cast<const wchar_t*>(FormatUuid(record->by)),
                         static_cast<const wchar_t*>(FormatUuid(record->anchor)), record->score);
      else
        RhinoApp().Print(L"[JXTrace][Commit] obj=%ls (%ls) stage=external-or-initial by=none anchor=none score=%.6g\n",
                         static_cast<const wchar_t*>(label), static_cast<const wchar_t*>(FormatUuid(id)), distance);
    }
    // The free members of the object's top group move with it. A member the
    // animation places (its own keys, a record) is not free: it stands
    // where the animation puts it at the time, and carried too it would
    // keep every delta of the times solved before.
    // Nor does a body the animation places carry them: where a solve puts
    // it lasts only until the next pass puts it on its track again (the
    // pins' take-back of its keyed pose at a time, which its pose holds; the
    // closing of the arrangement at rest after Stop), so a member carried
    // would keep the moves of every time and solve before, and keep them
    // still once the group is undone.
    if (Has(m_placed, id)) continue;
    const CRhinoObject* object = m_doc.LookupObject(id);
    if (!object || object->IsDeleted()) continue;
    const int group = object->Attributes().TopGroup();
    if (group < 0 || group >= m_doc.GroupTable().GroupCount() || m_doc.GroupTable()[group].IsDeleted()) continue;
    std::vector<const CRhinoObject*> members;
    m_doc.GroupTable().GroupMembers(group, members);
    IdSet free;
    for (const CRhinoObject* member : members) {
      if (!member || member->IsDeleted() || ON_UuidIsNil(member->Id()) || ON_UuidCompare(member->Id(), id) == 0)
        continue;
      if (member->Attributes().TopGroup() != group || Has(m_involved, member->Id()) || Has(m_hard, member->Id()))
        continue;
      free.insert(member->Id());
    }
    const IdSet placed = BodiesTheAnimationPlaces(m_doc, m_state, free);
    for (const ON_UUID& member : free)
      if (!Has(placed, member) && !commitOnce(member, delta)) return false;
  }
  return true;
}

void JXSolver::Finish(bool committed) {
  m_stats.committed = committed;
  m_stats.movedCount = m_committed.size();
  if (!committed) {
    m_state.InvalidatePoseCache();
    RhinoApp().Print(L"[JXConstraints] Apply failed; cache invalidated for retry.\n");
    return;
  }
  // What a solve of the animation learns lives for that time only: the next
  // one starts from the arrangement at rest again.
  if (!m_animated)
    for (JXPinConstraint& pin : m_state.pins) {
      const auto memory = m_memory.find(pin.id);
      if (!pin.enabled || ON_UuidIsNil(pin.id) || memory == m_memory.end() || !memory->second.orientationKnown)
        continue;
      pin.orientationKnown = true;
      pin.aDrives = memory->second.aDrives;
    }
  PoseMap read;
  for (const ON_UUID& id : m_involved) {
    ON_Xform pose;
    if (ReadJXPose(m_doc, id, pose) && IsUsablePose(pose)) read[id] = pose;
  }
  m_state.poseCache = read.empty() ? m_working : read;
  if (!m_animated) m_state.restPoses = m_state.poseCache;
  m_state.solveDue = false;
}

}  // namespace vorlane::mechanisms
