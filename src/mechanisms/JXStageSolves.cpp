// The single-body solves of the stages: a pin's driven side onto its
// driving side, a slider body onto its rail (with the rod length or axial
// gap it carries), and a rod's twist about its pin-to-pin line. None of
// them writes the working poses; each proposes a pose and its step.
#include <cmath>

#include "mechanisms/JXSolver.h"

namespace vorlane::mechanisms {

namespace {

const ON_3dVector kStageZ(0, 0, 1);

// The world direction of a local axis under a pose, Z when it has none.
ON_3dVector AxisDirectionUnder(const ON_Xform& pose, const ON_3dVector& localAxis) {
  ON_3dVector d = kStageZ;
  UnitOf(pose * (ON_3dPoint(0, 0, 0) + localAxis) - pose * ON_3dPoint(0, 0, 0), d);
  return d;
}

// Returns whether the body is on the pin at all; isA tells which side. The B branch returns true
// while setting isA to false, and isA stays untouched when neither side matches. A body named on
// both sides counts as A.
bool IsSide(const JXPinConstraint& pin, const ON_UUID& body, bool& isA) {
  if (ON_UuidCompare(pin.bodyA, body) == 0) return isA = true;
  if (ON_UuidCompare(pin.bodyB, body) == 0) return !(isA = false);
  return false;
}

}  // namespace

// An overlay entry shadows the working pose of the same id, and ids absent from the overlay fall
// through to m_working. Callers that search m_working directly do not see the overlay.
bool JXSolver::LookupWorkingPose(const ON_UUID& id, ON_Xform& pose) const {
  if (m_overlay) {
    const auto found = m_overlay->find(id);
    if (found != m_overlay->end()) {
      pose = found->second;
      return true;
    }
  }
  const auto found = m_working.find(id);
  if (found == m_working.end()) return false;
  pose = found->second;
  return true;
}

// Succeeds only for a marker listed in m_hard that has a usable working pose. On failure, pose is
// left as it was and callers fall back to a body's own axis.
bool JXSolver::HeldMarkerPose(const JXPinConstraint& pin, ON_Xform& pose) const {
  if (ON_UuidIsNil(pin.marker) || !Has(m_hard, pin.marker)) return false;
  const auto found = m_working.find(pin.marker);
  if (found == m_working.end() || !IsUsablePose(found->second)) return false;
  pose = found->second;
  return true;
}

// Zero is also the answer when a pose is missing or a point is invalid, so it does not prove that
// the pin is closed.
double JXSolver::PinGap(const JXPinConstraint& pin) const {
  const auto a = m_working.find(pin.bodyA), b = m_working.find(pin.bodyB);
  if (a == m_working.end() || b == m_working.end()) return 0;
  const ON_3dPoint pa = a->second * pin.sideA.localPoint, pb = b->second * pin.sideB.localPoint;
  return pa.IsValid() && pb.IsValid() ? pa.DistanceTo(pb) : 0;
}

bool JXSolver::SolvePinSide(const JXPinConstraint& pin, bool solveBFromA, PinSolve& out) const {
  const auto a = m_working.find(pin.bodyA), b = m_working.find(pin.bodyB);
  if (a == m_working.end() || b == m_working.end()) return false;
  ON_3dVector markerAxis;
  bool markerPresent = false;
  ON_Xform markerPose;
  if (HeldMarkerPose(pin, markerPose)) markerPresent = UnitOf(XformAxis(markerPose, 2), markerAxis);
  // Target, source and label are filled in before the fixed check, so they are set even when that
  // check returns false.
  out.target = solveBFromA ? pin.bodyB : pin.bodyA;
  out.source = solveBFromA ? pin.bodyA : pin.bodyB;
  out.label = solveBFromA ? L"solve_B_from_A" : L"solve_A_from_B";
  if (Has(m_fixed, out.target)) return false;
  const ON_Xform& sourcePose = solveBFromA ? a->second : b->second;
  const ON_Xform& targetPose = solveBFromA ? b->second : a->second;
  const JXPinSide& sourceSide = solveBFromA ? pin.sideA : pin.sideB;
  const JXPinSide& targetSide = solveBFromA ? pin.sideB : pin.sideA;
  const ON_3dPoint p = sourcePose * sourceSide.localPoint;
  const ON_3dVector s = AxisDirectionUnder(sourcePose, sourceSide.localAxis);
  ON_3dVector n = markerPresent ? markerAxis : s;
  // The pin axis is a line with no preferred sense, so n is turned into the source axis's
  // hemisphere. A marker Z of (0,0,-1) against a source axis of (0,0,1) becomes (0,0,1), and the
  // marker's sense cannot ask for a half turn.
  if (n * s < 0) n = -n;
  if (!UnitOf(n, n)) n = kStageZ;
  if (!AlignBodyToPin(p, n, targetSide, targetPose, out.transform)) return false;
  out.delta = PoseDistance(targetPose, out.transform);
  // False also covers a target that already sits within kJXMoveEpsilon; out.transform holds the
  // aligned pose even then.
  return std::isfinite(out.delta) && out.delta > kJXMoveEpsilon;
}

// Projects the body onto the rail first, then slides it along the rail's Z only. The slide comes
// from the first pinned rod that gives a solution, or else from the averaged axial gaps of the
// pins.
bool JXSolver::SolveSliderBody(const JXSliderConstraint& slider, ON_Xform& transform, double& delta) const {
  const auto body = m_working.find(slider.bodyId), rail = m_working.find(slider.railId);
  if (body == m_working.end() || rail == m_working.end()) return false;
  ON_Xform x;
  if (!SliderProjection(rail->second, body->second, slider, x)) return false;
  const ON_3dPoint o = PoseOrigin(rail->second);
  ON_3dVector v;
  const bool lineOk = o.IsValid() && UnitOf(XformAxis(rail->second, 2), v);
  bool rodDone = false;
  const auto pins = m_pinsByBody.find(slider.bodyId);
  if (lineOk && pins != m_pinsByBody.end()) {
    for (const JXPinConstraint* p : pins->second) {
      bool isA = false;
      if (!p->enabled || !IsSide(*p, slider.bodyId, isA)) continue;
      const ON_UUID r = isA ? p->bodyB : p->bodyA;
      const ON_3dPoint own = isA ? p->sideA.localPoint : p->sideB.localPoint;
      // A rod qualifies only if it is free to follow: it needs a second pin to reach from, and
      // must be neither fixed nor itself a slider body.
      if (ON_UuidIsNil(r) || !own.IsValid() || PinsOf(r).size() < 2 || Has(m_fixed, r) || Has(m_sliderBodies, r))
        continue;
      const ON_3dPoint pr = isA ? p->sideB.localPoint : p->sideA.localPoint;
      const ON_3dPoint w = x * own;
      if (!pr.IsValid() || !w.IsValid()) continue;
      int bestPriority = -1;
      double bestS = 0;
      for (const JXPinConstraint* d : PinsOf(r)) {
        bool rIsA = false;
        if (d == p || !d->enabled || !IsSide(*d, r, rIsA)) continue;
        const ON_3dPoint pd = rIsA ? d->sideA.localPoint : d->sideB.localPoint;
        const ON_UUID t = rIsA ? d->bodyB : d->bodyA;
        if (!pd.IsValid() || ON_UuidIsNil(t) || ON_UuidCompare(t, slider.bodyId) == 0) continue;
        ON_Xform tPose;
        if (!LookupWorkingPose(t, tPose)) continue;
        const ON_3dPoint f = tPose * (rIsA ? d->sideB.localPoint : d->sideA.localPoint);
        if (!f.IsValid()) continue;
        // Measured between the rod's two local pin points, so the length does not depend on where
        // the rod currently lies.
        const double length = pr.DistanceTo(pd);
        if (!std::isfinite(length) || length <= 1e-8) continue;
        const ON_3dVector dv = w - f;
        // Solves |dv + s*v| = length for the slide s, with v a unit vector: s*s + 2*bq*s + c = 0.
        // With v = (0,0,1), dv = (3,0,5) and length 5, bq is 5, c is 9 and disc is 16, giving s =
        // -9 or -1. A negative disc means the rail line never comes within rod length of f.
        const double bq = v * dv, c = dv * dv - length * length, disc = bq * bq - c;
        if (!std::isfinite(disc) || disc < 0) continue;
        const double root = std::sqrt(std::max(0.0, disc));
        const double s1 = -bq - root, s2 = -bq + root;
        if (!std::isfinite(s1) || !std::isfinite(s2)) continue;
        // Takes the shorter slide, -1 in the example above, which keeps the body on its present
        // side of the rod; a tie goes to s1.
        const double s = std::fabs(s2) >= std::fabs(s1) ? s1 : s2;
        const int priority = Has(m_fixed, t) ? 2 : 1;
        // A fixed far body outranks a free one whatever the distance; the shorter slide decides
        // only between equals.
        if (priority > bestPriority || (priority == bestPriority && std::fabs(s) < std::fabs(bestS))) {
          bestPriority = priority;
          bestS = s;
        }
      }
      if (bestPriority < 0 || !std::isfinite(bestS)) continue;
      if (std::fabs(bestS) > 1e-12) {
        const ON_Xform moved = ON_Xform::TranslationTransformation(v * bestS) * x;
        if (!IsUsablePose(moved)) continue;
        x = moved;
      }
      // Set even when the slide was too small to apply, because the rod length is then already met
      // and averaging the gaps would disturb it.
      rodDone = true;
      break;
    }
    if (!rodDone) {
      double sum = 0, weights = 0;
      for (const JXPinConstraint* c : pins->second) {
        bool isA = false;
        if (!c->enabled || !IsSide(*c, slider.bodyId, isA)) continue;
        const ON_UUID q = isA ? c->bodyB : c->bodyA;
        ON_Xform qPose;
        if (!LookupWorkingPose(q, qPose)) continue;
        const ON_3dPoint e = isA ? c->sideA.localPoint : c->sideB.localPoint;
        const ON_3dPoint f = qPose * (isA ? c->sideB.localPoint : c->sideA.localPoint);
        if (!e.IsValid() || !f.IsValid()) continue;
        // Only the gap's component along the rail counts, since a slide cannot close the rest.
        const double g = v * (f - x * e);
        if (!std::isfinite(g)) continue;
        const double weight = ON_UuidIsNotNil(q) && Has(m_fixed, q) ? 2 : 1;
        sum += weight * g;
        weights += weight;
      }
      if (weights > 1e-12) {
        // Fixed partners weigh double: a gap of 3 to a fixed body and 0 to a free one gives (2*3 +
        // 0)/3 = 2.
        const double s = sum / weights;
        if (std::isfinite(s) && std::fabs(s) > 1e-12) x = ON_Xform::TranslationTransformation(v * s) * x;
      }
    }
  }
  transform = x;
  delta = PoseDistance(body->second, x);
  return std::isfinite(delta) && delta > kJXMoveEpsilon;
}

// Turns the body about the line through its two pin points, which leaves both points in place. The
// transform is changed only if the turn measurably improves the axes' alignment.
void JXSolver::CorrectRodTwist(const ON_UUID& body, const JXPinConstraint* pin1, const JXPinConstraint* pin2,
                               const ON_3dPoint& local1, const ON_3dPoint& local2, ON_Xform& transform) const {
  if (ON_UuidIsNil(body) || !pin1 || !pin2 || !IsUsablePose(transform) || !local1.IsValid() || !local2.IsValid())
    return;
  const ON_3dPoint w1 = transform * local1, w2 = transform * local2;
  ON_3dVector u;
  if (!w1.IsValid() || !w2.IsValid() || !UnitOf(w2 - w1, u)) return;
  // The partner's world axis of a pin: its held marker's Z, else the partner body's own side axis.
  const auto partnerAxis = [&](const JXPinConstraint& pin, ON_3dVector& n) {
    ON_Xform pose;
    if (HeldMarkerPose(pin, pose)) return UnitOf(XformAxis(pose, 2), n);
    bool isA = false;
    if (!IsSide(pin, body, isA)) return false;
    const ON_UUID partner = isA ? pin.bodyB : pin.bodyA;
    const ON_3dVector axis = isA ? pin.sideB.localAxis : pin.sideA.localAxis;
    if (ON_UuidIsNil(partner) || !axis.IsValid() || !LookupWorkingPose(partner, pose)) return false;
    return UnitOf(pose * (ON_3dPoint(0, 0, 0) + axis) - pose * ON_3dPoint(0, 0, 0), n);
  };
  // A pin that cannot be measured contributes zero, so it does not sway the before and after
  // comparison.
  const auto misalignment = [&](const JXPinConstraint& pin, const ON_Xform& x) {
    bool isA = false;
    ON_3dVector n, a;
    if (!pin.enabled || !IsSide(pin, body, isA) || !IsUsablePose(x) || !partnerAxis(pin, n)) return 0.0;
    const ON_3dVector local = isA ? pin.sideA.localAxis : pin.sideB.localAxis;
    if (!UnitOf(x * (ON_3dPoint(0, 0, 0) + local) - x * ON_3dPoint(0, 0, 0), a)) return 0.0;
    return LineAngle(a, n);
  };
  double sinSum = 0, cosSum = 0;
  int votes = 0;
  for (const JXPinConstraint* pin : {pin1, pin2}) {
    bool isA = false;
    if (!IsSide(*pin, body, isA)) continue;
    const ON_3dVector local = isA ? pin->sideA.localAxis : pin->sideB.localAxis;
    ON_3dVector n;
    if (!local.IsValid() || !partnerAxis(*pin, n)) continue;
    const ON_3dVector a = AxisDirectionUnder(transform, local);
    if (a * n < 0) n = -n;
    // Twist about u moves only the parts perpendicular to u, so the axial parts are removed. An
    // axis nearly parallel to u leaves almost nothing and casts no vote.
    ON_3dVector ap = a - (a * u) * u, np = n - (n * u) * u;
    const double la = ap.Length(), ln = np.Length();
    if (!std::isfinite(la) || !std::isfinite(ln) || la <= 1e-12 || ln <= 1e-12) continue;
    ap = ap / la;
    np = np / ln;
    // Signed angle about u from the body's axis to the partner's: with u = Z, ap = X and np = Y it
    // is +90 degrees.
    const double theta = std::atan2(ON_CrossProduct(ap, np) * u, std::max(-1.0, std::min(1.0, ap * np)));
    if (!std::isfinite(theta)) continue;
    const ON_UUID other = isA ? pin->bodyB : pin->bodyA;
    const double w = std::min(la, ln) * (ON_UuidIsNotNil(other) && Has(m_fixed, other) ? 2 : 1);
    // Summing sines and cosines averages angles across the wrap: equal votes of 170 and -170
    // degrees give a half turn, not zero.
    sinSum += w * std::sin(theta);
    cosSum += w * std::cos(theta);
    ++votes;
  }
  if (votes == 0 || !std::isfinite(sinSum) || !std::isfinite(cosSum)) return;
  const double theta = std::atan2(sinSum, cosSum);
  if (!std::isfinite(theta) || std::fabs(theta) <= 1e-12) return;
  const double before = misalignment(*pin1, transform) + misalignment(*pin2, transform);
  const ON_Xform turned = ON_Xform::RotationTransformation(theta, u, w1) * transform;
  const double after = misalignment(*pin1, turned) + misalignment(*pin2, turned);
  // The averaged angle can help one pin and hurt the other, so the turn is kept only when the
  // summed misalignment falls by more than 1e-9.
  if (std::isfinite(before) && std::isfinite(after) && before > after + 1e-9) transform = turned;
}

}  // namespace vorlane::mechanisms
