// The solves of bodies held by several pins (a root anchored to the ground
// by one pin and pulled by another, a hub of three or more pins), the
// residual that ranks competing proposals, and the scores and the one-off
// commit the passes use.
#include <algorithm>
#include <cmath>

#include "mechanisms/JXSolver.h"
#include "rhinoSdk.h"

namespace vorlane::mechanisms {

namespace {

const ON_3dVector kHubZ(0, 0, 1);

bool OwnSideIsA(const JXPinConstraint& pin, const ON_UUID& body) { return ON_UuidCompare(pin.bodyA, body) == 0; }
bool OnPin(const JXPinConstraint& pin, const ON_UUID& body) {
  return OwnSideIsA(pin, body) || ON_UuidCompare(pin.bodyB, body) == 0;
}

}  // namespace

bool JXSolver::HubPinEndpoints(const ON_UUID& body, const JXPinConstraint& pin, ON_3dPoint& local,
                               ON_3dPoint& partnerWorld, bool passPoses) const {
  const bool isA = OwnSideIsA(pin, body);
  // In the passPoses case the caller must supply a pin that holds the body, since any other id is
  // taken for side B.
  if (!passPoses && !OnPin(pin, body)) return false;
  const ON_UUID partner = isA ? pin.bodyB : pin.bodyA;
  ON_Xform pose;
  bool found = false;
  if (passPoses) {
    // The first map holding the partner wins, so a pose in m_passHubPoses hides one in m_working.
    for (const PoseMap* map : {&m_passHubPoses, &m_passSliderPoses, &m_working}) {
      const auto hit = map->find(partner);
      if (hit != map->end()) {
        pose = hit->second;
        found = true;
        break;
      }
    }
  } else {
    const auto hit = m_working.find(partner);
    if ((found = hit != m_working.end())) pose = hit->second;
  }
  if (!found) return false;
  local = isA ? pin.sideA.localPoint : pin.sideB.localPoint;
  partnerWorld = pose * (isA ? pin.sideB.localPoint : pin.sideA.localPoint);
  return local.IsValid() && partnerWorld.IsValid();
}

bool JXSolver::SolveAnchoredHub(const ON_UUID& body, const JXPinConstraint* pin1, const JXPinConstraint* pin2,
                                ON_Xform& transform) const {
  if (!(m_userDrag || m_seeking) || ON_UuidIsNil(body) || !Has(m_roots, body) || !pin1 || !pin2) return false;
  const JXPinConstraint* anchored = nullptr;
  bool anchoredAFixed = false;
  int count = 0;
  for (const JXPinConstraint* pin : {pin1, pin2}) {
    if (!pin->enabled) continue;
    const bool fa = Has(m_fixed, pin->bodyA), fb = Has(m_fixed, pin->bodyB);
    // A pin with both ends fixed or neither end fixed anchors nothing.
    if (fa == fb) continue;
    if (ON_UuidCompare(fa ? pin->bodyB : pin->bodyA, body) != 0) continue;
    ++count;
    anchored = pin;
    anchoredAFixed = fa;
  }
  // Two anchoring pins are refused as well: the turn below needs a body still free to rotate about
  // one pin.
  if (count != 1) return false;
  const JXPinConstraint* second = anchored == pin1 ? pin2 : pin1;
  if (!second->enabled) return false;
  PinSolve solve;
  if (!SolvePinSide(*anchored, anchoredAFixed, solve) || ON_UuidCompare(solve.target, body) != 0) return false;
  ON_Xform x = solve.transform;
  ON_3dPoint l1, w1, l2, w2;
  if (!HubPinEndpoints(body, *anchored, l1, w1, false) || !HubPinEndpoints(body, *second, l2, w2, false)) return false;
  // With the anchored pin met, the one motion left is a turn about its axis k through c. What
  // follows spends that turn on bringing the second pin's point toward its partner.
  const ON_3dPoint c = x * l1;
  ON_3dVector k;
  const ON_3dVector localAxis = OwnSideIsA(*anchored, body) ? anchored->sideA.localAxis : anchored->sideB.localAxis;
  if (!UnitOf(x * (ON_3dPoint(0, 0, 0) + localAxis) - x * ON_3dPoint(0, 0, 0), k)) return false;
  ON_3dVector e = x * l2 - c, g = w2 - c;
  e = e - (e * k) * k;
  g = g - (g * k) * k;
  // If either point lies on the axis, no turn can bring them closer and the anchored solve stands.
  // A turn also keeps the distance from the axis, so a gap may remain.
  if (UnitOf(e, e) && UnitOf(g, g)) {
    const double theta = std::atan2(ON_CrossProduct(e, g) * k, std::max(-1.0, std::min(1.0, e * g)));
    if (std::isfinite(theta) && std::fabs(theta) > 1e-12) x = ON_Xform::RotationTransformation(theta, k, c) * x;
  }
  transform = x;
  return IsUsablePose(x);
}

// The mean misfit of the body's pins and sliders if it stood at x, with partners and rails left at
// their working poses. Lower is better.
double JXSolver::CandidateResidual(const ON_UUID& body, const ON_Xform& x) const {
  double sum = 0;
  int count = 0;
  const auto axisUnder = [](const ON_Xform& pose, const ON_3dVector& axis, ON_3dVector& out) {
    return UnitOf(pose * (ON_3dPoint(0, 0, 0) + axis) - pose * ON_3dPoint(0, 0, 0), out);
  };
  for (const JXPinConstraint* pin : PinsOf(body)) {
    if (!pin->enabled || !OnPin(*pin, body)) continue;
    const bool isA = OwnSideIsA(*pin, body);
    const auto partner = m_working.find(isA ? pin->bodyB : pin->bodyA);
    if (partner == m_working.end()) continue;
    const JXPinSide& own = isA ? pin->sideA : pin->sideB;
    const JXPinSide& far = isA ? pin->sideB : pin->sideA;
    const ON_3dPoint a = x * own.localPoint, b = partner->second * far.localPoint;
    if (a.IsValid() && b.IsValid()) sum += a.DistanceTo(b), ++count;
    ON_3dVector ua, ub;
    // Angles weigh a tenth of lengths. A gap of 0.2 with axes 0.5 radian apart gives (0.2 + 0.05)
    // / 2 = 0.125.
    if (axisUnder(x, own.localAxis, ua) && axisUnder(partner->second, far.localAxis, ub))
      sum += 0.1 * LineAngle(ua, ub), ++count;
  }
  const auto sliders = m_slidersByBody.find(body);
  if (sliders != m_slidersByBody.end()) {
    for (const JXSliderConstraint* s : sliders->second) {
      const auto rail = m_working.find(s->railId);
      if (rail == m_working.end()) continue;
      const ON_3dPoint o = PoseOrigin(rail->second);
      ON_3dVector v = kHubZ;
      UnitOf(XformAxis(rail->second, 2), v);
      const ON_3dPoint p = x * s->localPoint;
      if (p.IsValid()) sum += p.DistanceTo(ProjectPointOnLine(p, o, v)), ++count;
      if (s->lockTwist) {
        ON_3dVector a = kHubZ;
        axisUnder(x, s->localAxis, a);
        sum += 0.1 * LineAngle(a, v), ++count;
      }
    }
  }
  // Zero is also the best score, so a body with nothing to measure ranks as a perfect fit.
  return count == 0 ? 0 : sum / count;
}

bool JXSolver::SolveMultiPinHub(const ON_UUID& body, ON_Xform& transform, double& delta, ON_UUID& by, ON_UUID& anchor,
                                const wchar_t*& label) const {
  const auto working = m_working.find(body);
  const std::vector<const JXPinConstraint*>& pins = PinsOf(body);
  if (working == m_working.end() || pins.size() <= 2) return false;
  // Pin points closer than this give no reliable direction. A tolerance of 0.001 gives 0.002; a
  // tolerance of 0.00001 gives the floor of 0.0001.
  const double hubSeparation = std::max(1e-4, 2 * std::max(1e-9, m_doc.AbsoluteTolerance()));
  const auto movedFromInput = [this](const ON_UUID& id) {
    const auto in = m_input.find(id), now = m_working.find(id);
    return in != m_input.end() && now != m_working.end() && PoseDistance(in->second, now->second) > 1e-8;
  };
  bool found = false;
  int bestPoints = 0;
  double bestResidual = 0, bestDelta = 0;
  ON_Xform bestX;
  // Each pair of pins is fitted on its own from the working pose, so four pins give up to six
  // candidates and no candidate builds on another.
  for (size_t i = 0; i < pins.size(); ++i) {
    for (size_t j = i + 1; j < pins.size(); ++j) {
      const JXPinConstraint* p1 = pins[i];
      const JXPinConstraint* p2 = pins[j];
      if (!p1 || !p2 || p1 == p2) continue;
      ON_3dPoint l1, l2, w1, w2;
      if (!HubPinEndpoints(body, *p1, l1, w1, false) || !HubPinEndpoints(body, *p2, l2, w2, false)) continue;
      const ON_UUID q1 = OwnSideIsA(*p1, body) ? p1->bodyB : p1->bodyA;
      const ON_UUID q2 = OwnSideIsA(*p2, body) ? p2->bodyB : p2->bodyA;
      if (l1.DistanceTo(l2) <= hubSeparation) continue;
      ON_Xform x;
      if (!TwoPointFit(working->second, l1, l2, w1, w2, x)) continue;
      CorrectRodTwist(body, p1, p2, l1, l2, x);
      const double d = PoseDistance(working->second, x);
      if (!std::isfinite(d)) continue;
      // The small share of d favours the shorter move between near-equal fits: misfits of 0.100
      // and 0.099 with moves of 0 and 1 score 0.100 and 0.109.
      const double residual = CandidateResidual(body, x) + 0.01 * d;
      if (!std::isfinite(residual)) continue;
      int points = 0;
      const bool loop1 = Has(m_loopPins, p1->id), loop2 = Has(m_loopPins, p2->id);
      points += loop1 && loop2 ? 120 : loop1 || loop2 ? 40 : 0;
      // Outside the animation drive a root partner outweighs even two loop pins, 180 against 120.
      if (!m_animDrive && (Has(m_roots, q1) || Has(m_roots, q2))) points += 180;
      if (m_animDrive && !m_userDrag) {
        const bool m1 = movedFromInput(q1), m2 = movedFromInput(q2);
        const bool f1 = Has(m_fixed, q1), f2 = Has(m_fixed, q2);
        const bool s1 = Has(m_sliderBodies, q1), s2 = Has(m_sliderBodies, q2);
        if ((f1 && m2) || (f2 && m1)) points += 40;
        // Booleans add as 0 or 1. An unmoved fixed partner and a moved one that is not fixed,
        // neither in m_sliderBodies, score 40 + 10 + 4 = 54.
        points += 10 * (m1 + m2) + 4 * (f1 + f2) - 3 * (s1 + s2);
      }
      // Points decide first and the residual only breaks ties, so 180 points with a residual of
      // 0.5 beat 120 points with 0.01.
      if (!found || points > bestPoints || (points == bestPoints && residual < bestResidual)) {
        found = true;
        bestPoints = points;
        bestResidual = residual;
        bestDelta = d;
        bestX = x;
        by = p1->id;
        // The two outputs come from different pins: by names the first pin, anchor the body across
        // the second. Neither is touched when no pair fits.
        anchor = q2;
      }
    }
  }
  if (!found) return false;
  transform = bestX;
  delta = bestDelta;
  // Points can go below zero, for example -6 with two slider partners and nothing else.
  label = bestPoints < 1 ? L"multi-pin-hub" : L"multi-pin-hub-biased";
  return std::isfinite(delta);
}

double JXSolver::ScoreLinkCandidate(int k) const {
  if (k < 0 || k >= static_cast<int>(m_links.size()) || !m_links[static_cast<size_t>(k)].pin) return -1e9;
  const JXPinConstraint& pin = *m_links[static_cast<size_t>(k)].pin;
  const int r = std::min(Rank(m_fixedDistance, pin.bodyA), Rank(m_fixedDistance, pin.bodyB));
  // The end with the lower rank counts: rank 0 earns 80, rank 3 earns 65, and an unreachable pin
  // earns nothing here.
  double score = r < kJXUnreachableDepth ? 80.0 - 5.0 * r : 0.0;
  score += 30 * PinGap(pin);
  if (pin.roleA == JXPinSideRole::Normal && pin.roleB == JXPinSideRole::Normal)
    score += 4;
  else if (pin.roleA == JXPinSideRole::Multi || pin.roleB == JXPinSideRole::Multi)
    score -= 6;
  const auto memory = m_memory.find(pin.id);
  // A negative gapImprovement raises the score while losses lower it: -0.5 with one loss adds 4 -
  // 2 = 2.
  if (memory != m_memory.end())
    score += 8 * std::max(0.0, -memory->second.gapImprovement) - 2.0 * memory->second.losses;
  return score;
}

bool JXSolver::SolvePinSideWithResidual(const JXPinConstraint& pin, bool solveBFromA, PinSolve& out) const {
  if (!SolvePinSide(pin, solveBFromA, out) || Has(m_hard, out.target)) return false;
  // Movement has the same weight as in SolveMultiPinHub, which keeps the two kinds of proposal
  // comparable.
  out.residual = CandidateResidual(out.target, out.transform) + 0.01 * out.delta;
  return std::isfinite(out.residual);
}

}  // namespace vorlane::mechanisms
