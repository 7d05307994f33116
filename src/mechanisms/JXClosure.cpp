// The closure that ends a solve: Newton's method on the pins' gaps and the
// misalignment of their axes, over every body free to move, so a loop the
// passes left nearly closed ends closed to rounding. The passes stop where
// their per-body fits stall (a four-bar's loop a few millionths open, the
// gap and so the poses hanging on where they started); closed exactly, the
// poses of a body the mechanism fixes are a function of the branch alone.
#include <algorithm>
#include <cmath>
#include <deque>

#include "animation/AnimationIdleSteps.h"
#include "animation/AnimationManager.h"
#include "animation/ConstraintService.h"
#include "mechanisms/JXSolver.h"

namespace vorlane::mechanisms {

namespace {

// How much more a body the user moved by hand resists moving than a body
// that follows: a step goes to the followers wherever they can take it.
constexpr double kHeldWeight = 1e6;
// Bodies closed in one system at most; a larger connected set is left to the passes.
constexpr size_t kMostBodies = 64;
// A loop closed to this is left as it is.
constexpr double kClosedGap = 1e-12;
// Passes that stopped with a pin this far open met no arrangement to finish.
constexpr double kFarOpen = 1e-2;

struct Cross {
  // Rows of [v]x, the matrix of w -> v x w.
  static void Matrix(const ON_3dVector& v, double m[3][3]) {
    m[0][0] = 0, m[0][1] = -v.z, m[0][2] = v.y;
    m[1][0] = v.z, m[1][1] = 0, m[1][2] = -v.x;
    m[2][0] = -v.y, m[2][1] = v.x, m[2][2] = 0;
  }
};

void Multiply(const double a[3][3], const double b[3][3], double out[3][3]) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
}

ON_3dVector WorldAxis(const ON_Xform& pose, const ON_3dVector& localAxis) {
  ON_3dVector d(0, 0, 1);
  UnitOf(pose * (ON_3dPoint(0, 0, 0) + localAxis) - pose * ON_3dPoint(0, 0, 0), d);
  return d;
}

// What the closure closes of a pin: the distance of its two points and the
// misalignment of its axes.
double ClosureGap(const JXPinConstraint& pin, const ON_Xform& a, const ON_Xform& b) {
  const ON_3dVector axisA = WorldAxis(a, pin.sideA.localAxis), axisB = WorldAxis(b, pin.sideB.localAxis);
  return std::max((a * pin.sideA.localPoint).DistanceTo(b * pin.sideB.localPoint),
                  ON_CrossProduct(axisA, axisB).Length());
}

// Cholesky solve of the symmetric positive definite n x n system a x = b (a row-major, overwritten).
bool SolveSymmetric(std::vector<double>& a, std::vector<double>& b, size_t n) {
  for (size_t j = 0; j < n; ++j) {
    double d = a[j * n + j];
    for (size_t k = 0; k < j; ++k) d -= a[j * n + k] * a[j * n + k];
    if (!(d > 0) || !std::isfinite(d)) return false;
    d = std::sqrt(d);
    a[j * n + j] = d;
    for (size_t i = j + 1; i < n; ++i) {
      double s = a[i * n + j];
      for (size_t k = 0; k < j; ++k) s -= a[i * n + k] * a[j * n + k];
      a[i * n + j] = s / d;
    }
  }
  for (size_t i = 0; i < n; ++i) {
    double s = b[i];
    for (size_t k = 0; k < i; ++k) s -= a[i * n + k] * b[k];
    b[i] = s / a[i * n + i];
  }
  for (size_t i = n; i-- > 0;) {
    double s = b[i];
    for (size_t k = i + 1; k < n; ++k) s -= a[k * n + i] * b[k];
    b[i] = s / a[i * n + i];
  }
  return true;
}

}  // namespace

bool JXSolver::CloseLoops(const PoseMap& start, const ON_UUID& handMoved, const IdSet& alsoHeld) {
  // The bodies the closure may move: linked, not held, not a marker, a rail
  // or a slider's body (their rules are the passes' own).
  IdSet free;
  for (const ON_UUID& id : m_linkedBodies) {
    const bool held = (Has(m_hard, id) && ON_UuidCompare(id, handMoved) != 0) || Has(alsoHeld, id);
    const auto pose = start.find(id);
    if (held || Has(m_fixed, id) || Has(m_markers, id) || Has(m_rails, id) || Has(m_sliderBodies, id) ||
        pose == start.end() || !IsUsablePose(pose->second))
      continue;
    free.insert(id);
  }
  std::vector<const JXPinConstraint*> pins;
  for (const JXPinConstraint& pin : m_state.pins)
    if (pin.Usable() && (Has(free, pin.bodyA) || Has(free, pin.bodyB)) && start.count(pin.bodyA) &&
        start.count(pin.bodyB))
      pins.push_back(&pin);
  if (free.empty() || pins.empty()) return false;

  // Already closed (the common case: the passes met every pin), nothing moves.
  bool allClosed = true;
  for (const JXPinConstraint* pin : pins)
    if (!(ClosureGap(*pin, start.at(pin->bodyA), start.at(pin->bodyB)) <= kClosedGap)) {
      allClosed = false;
      break;
    }
  PoseMap poses;
  bool closedAll = true;
  IdSet closed;
  if (allClosed) {
    if (&start == &m_working) return true;
    closed = free;
    poses = start;
  }
  // One system per set of free bodies joined through pins.
  IdSet seen;
  for (const ON_UUID& seed : free) {
    if (allClosed) break;
    if (poses.empty()) poses = start;
    if (Has(seen, seed)) continue;
    std::vector<ON_UUID> bodies;
    std::deque<ON_UUID> queue{seed};
    seen.insert(seed);
    while (!queue.empty()) {
      const ON_UUID c = queue.front();
      queue.pop_front();
      bodies.push_back(c);
      for (const JXPinConstraint* pin : PinsOf(c)) {
        const ON_UUID o = ON_UuidCompare(pin->bodyA, c) == 0 ? pin->bodyB : pin->bodyA;
        if (Has(free, o) && seen.insert(o).second) queue.push_back(o);
      }
    }
    std::sort(bodies.begin(), bodies.end(),
              [](const ON_UUID& a, const ON_UUID& b) { return ON_UuidCompare(a, b) < 0; });
    const auto indexOf = [&](const ON_UUID& id) -> long {
      const auto at = std::lower_bound(bodies.begin(), bodies.end(), id,
                                       [](const ON_UUID& a, const ON_UUID& b) { return ON_UuidCompare(a, b) < 0; });
      return at != bodies.end() && ON_UuidCompare(*at, id) == 0 ? long(at - bodies.begin()) : -1;
    };
    // The set's pins, each side a body of the set (its index) or a pose held where it stands.
    struct LocalPin {
      const JXPinConstraint* pin;
      long a, b;
      const ON_Xform *heldA, *heldB;
    };
    std::vector<LocalPin> local;
    for (const JXPinConstraint* pin : pins) {
      const long a = indexOf(pin->bodyA), b = indexOf(pin->bodyB);
      if (a >= 0 || b >= 0) local.push_back({pin, a, b, &poses.at(pin->bodyA), &poses.at(pin->bodyB)});
    }
    // The set's poses side by side; a pin reads a held side from the map.
    std::vector<ON_Xform> trial(bodies.size());
    for (size_t i = 0; i < bodies.size(); ++i) trial[i] = poses.at(bodies[i]);
    const auto sideA = [&](const LocalPin& p, const std::vector<ON_Xform>& x) -> const ON_Xform& {
      return p.a >= 0 ? x[size_t(p.a)] : *p.heldA;
    };
    const auto sideB = [&](const LocalPin& p, const std::vector<ON_Xform>& x) -> const ON_Xform& {
      return p.b >= 0 ? x[size_t(p.b)] : *p.heldB;
    };
    const auto gapOf = [&](const std::vector<ON_Xform>& x) {
      double most = 0;
      for (const LocalPin& p : local) most = std::max(most, ClosureGap(*p.pin, sideA(p, x), sideB(p, x)));
      return most;
    };
    if (gapOf(trial) <= kClosedGap) {
      closed.insert(bodies.begin(), bodies.end());
      continue;
    }
    if (bodies.size() > kMostBodies) {
      closedAll = false;
      continue;
    }
    const size_t n = 6 * bodies.size(), rows = 6 * local.size();
    std::vector<double> weight(n, 1.0);
    if (const long h = indexOf(handMoved); h >= 0)
      for (size_t k = 0; k < 6; ++k) weight[6 * size_t(h) + k] = kHeldWeight;
    for (const ON_UUID& root : m_softRoots)
      if (const long h = indexOf(root); h >= 0)
        for (size_t k = 0; k < 6; ++k) weight[6 * size_t(h) + k] = kHeldWeight;
    // The residual (gap, then axis cross product, per pin) and its Jacobian
    // with respect to a turn about each body's origin and a shift.
    const auto evaluate = [&](const std::vector<ON_Xform>& x, std::vector<double>& r, std::vector<double>* jacobian) {
      r.assign(rows, 0);
      if (jacobian) jacobian->assign(rows * n, 0);
      for (size_t k = 0; k < local.size(); ++k) {
        const JXPinConstraint& pin = *local[k].pin;
        const ON_Xform &a = sideA(local[k], x), &b = sideB(local[k], x);
        const ON_3dPoint pa = a * pin.sideA.localPoint, pb = b * pin.sideB.localPoint;
        const ON_3dVector axisA = WorldAxis(a, pin.sideA.localAxis), axisB = WorldAxis(b, pin.sideB.localAxis);
        const ON_3dVector gap = pa - pb, cross = ON_CrossProduct(axisA, axisB);
        for (int c = 0; c < 3; ++c) r[6 * k + size_t(c)] = gap[c], r[6 * k + 3 + size_t(c)] = cross[c];
        if (!jacobian) continue;
        double ma[3][3], mb[3][3], ab[3][3], ba[3][3], arm[3][3];
        Cross::Matrix(axisA, ma);
        Cross::Matrix(axisB, mb);
        Multiply(mb, ma, ba);
        Multiply(ma, mb, ab);
        for (int side = 0; side < 2; ++side) {
          const long at = side == 0 ? local[k].a : local[k].b;
          if (at < 0) continue;
          const double sign = side == 0 ? 1 : -1;
          const ON_Xform& pose = side == 0 ? a : b;
          Cross::Matrix((side == 0 ? pa : pb) - PoseOrigin(pose), arm);
          for (int row = 0; row < 3; ++row) {
            double* gapRow = &(*jacobian)[(6 * k + size_t(row)) * n + 6 * size_t(at)];
            double* axisRow = &(*jacobian)[(6 * k + 3 + size_t(row)) * n + 6 * size_t(at)];
            for (int c = 0; c < 3; ++c) {
              // d(p) = w x (p - o) + t; d(a x b) = [b][a] wA - [a][b] wB.
              gapRow[c] = -sign * arm[row][c];
              gapRow[3 + c] = row == c ? sign : 0;
              axisRow[c] = side == 0 ? ba[row][c] : -ab[row][c];
            }
          }
        }
      }
    };
    const auto norm = [](const std::vector<double>& r) {
      double s = 0;
      for (const double v : r) s += v * v;
      return std::sqrt(s);
    };
    const auto stepped = [&](const std::vector<ON_Xform>& x, const std::vector<double>& step, double scale) {
      std::vector<ON_Xform> next = x;
      for (size_t i = 0; i < bodies.size(); ++i) {
        ON_Xform& pose = next[i];
        const ON_3dVector w(scale * step[6 * i], scale * step[6 * i + 1], scale * step[6 * i + 2]);
        const ON_3dVector t(scale * step[6 * i + 3], scale * step[6 * i + 4], scale * step[6 * i + 5]);
        const double angle = w.Length();
        if (angle > 0) pose = ON_Xform::RotationTransformation(angle, w / angle, PoseOrigin(pose)) * pose;
        pose = ON_Xform::TranslationTransformation(t) * pose;
      }
      return next;
    };
    std::vector<double> r, jacobian;
    evaluate(trial, r, &jacobian);
    double current = norm(r);
    for (int iteration = 0; iteration < 40 && gapOf(trial) > 1e-14; ++iteration) {
      const double before = current;
      std::vector<double> normal(n * n, 0), rhs(n, 0);
      double largest = 0;
      for (size_t row = 0; row < rows; ++row) {
        const double* j = &jacobian[row * n];
        for (size_t c = 0; c < n; ++c) {
          if (j[c] == 0) continue;
          rhs[c] -= j[c] * r[row];
          for (size_t d = 0; d < n; ++d) normal[c * n + d] += j[c] * j[d];
        }
      }
      for (size_t c = 0; c < n; ++c) largest = std::max(largest, normal[c * n + c]);
      // A small damping weighted per body: where the pins leave freedom
      // (a mechanism's own motion), the step goes to the lighter bodies.
      const double damping = 1e-12 * std::max(1.0, largest);
      for (size_t c = 0; c < n; ++c) normal[c * n + c] += damping * weight[c];
      if (!SolveSymmetric(normal, rhs, n)) break;
      bool improved = false;
      for (double scale = 1; scale > 1e-3 && !improved; scale *= 0.5) {
        std::vector<ON_Xform> next = stepped(trial, rhs, scale);
        std::vector<double> nr;
        evaluate(next, nr, nullptr);
        if (norm(nr) < current) trial = std::move(next), r = nr, current = norm(nr), improved = true;
      }
      // At rounding the steps stop paying: a residual that hardly fell is as closed as it gets.
      if (!improved || current > 0.9 * before) break;
      evaluate(trial, r, &jacobian);
    }
    if (!(gapOf(trial) <= std::min(m_stopTolerance, 1e-9))) {
      closedAll = false;
      continue;
    }
    for (size_t i = 0; i < bodies.size(); ++i) poses[bodies[i]] = trial[i];
    closed.insert(bodies.begin(), bodies.end());
  }
  bool moved = false;
  for (const ON_UUID& id : closed) {
    const auto pose = poses.find(id);
    if (pose == poses.end() || !IsUsablePose(pose->second)) continue;
    const auto from = m_working.find(id);
    moved |= from == m_working.end() || XformsDiffer(from->second, pose->second, 0);
    m_working[id] = pose->second;
  }
  if (!moved) return closedAll;
  if (Has(closed, handMoved)) m_hard.erase(handMoved);
  Record(m_postSweeps + m_maxPasses + m_finalSweeps + 3, L"newton-close", handMoved, ON_nil_uuid, ON_nil_uuid,
         MaxPinGap(), ON_UuidIsNotNil(handMoved) ? L"hand-moved" : L"closed");
  return closedAll;
}

bool JXSolver::CloseHeldWhereTheyStand(const PoseMap& start, const IdSet& held) {
  if (held.empty()) return false;
  const PoseMap before = m_working;
  bool closed = CloseLoops(start, ON_nil_uuid, held);
  for (const ON_UUID& id : held)
    if (const auto pose = start.find(id); pose != start.end()) m_working[id] = pose->second;
  // The closure sees only the pins of the bodies it moves: a held body's pins
  // to the fixed ones and to other held bodies must meet as well.
  for (const JXPinConstraint& pin : m_state.pins) {
    if (!closed) break;
    if (!pin.Usable() || !(Has(held, pin.bodyA) || Has(held, pin.bodyB))) continue;
    const auto a = m_working.find(pin.bodyA), b = m_working.find(pin.bodyB);
    if (a == m_working.end() || b == m_working.end()) continue;
    closed = ClosureGap(pin, a->second, b->second) <= std::min(m_stopTolerance, 1e-9);
  }
  if (!closed) m_working = before;
  return closed;
}

void JXSolver::CloseAtTheEnd(bool turnKept) {
  // A solve of the animation closes what its passes left from where they
  // left it: the bodies it moves are fixed by the driven ones and the
  // branch, so the start no longer shows.
  const bool handMoved = !m_animated && !m_animDrive && ON_UuidIsNotNil(m_control) && !Has(m_fixed, m_control) &&
                         Has(m_changed, m_control);
  // The bodies the animation places (a key, a constraint record): wherever
  // the pins allow, the closure holds them exactly where they were placed.
  // Nudged by the closure's rounding, a keyed body would stand off its key,
  // and the next key or seek would take the nudge for the user's.
  const auto animatedBodies = [this] {
    IdSet animated;
    for (const ON_UUID& id : m_linkedBodies)
      if (!Has(m_fixed, id) && m_input.count(id) && Has(m_placed, id)) animated.insert(id);
    return animated;
  };
  // A turned body the slide closed the loop around keeps that; one it could
  // not close (a turn no slide meets) goes to the closure below.
  if (turnKept && MaxPinGap() > m_stopTolerance) turnKept = false;
  if (turnKept) {
    CloseLoops(m_working, ON_nil_uuid, {});
    return;
  }
  if (handMoved && m_loopLinks.empty()) {
    // A chain without a loop hangs from the moved body as the passes hung it,
    // the moved body where the user put it wherever the chain allows.
    PoseMap start = m_working;
    IdSet held;
    for (const ON_UUID& id : animatedBodies())
      if (!XformsDiffer(m_working[id], m_input.at(id), 0)) held.insert(id);
    if (const auto input = m_input.find(m_control); input != m_input.end()) {
      start[m_control] = input->second;
      held.insert(m_control);
    }
    if (!CloseHeldWhereTheyStand(start, held)) CloseLoops(m_working, m_control, {});
    return;
  }
  if (!handMoved) {
    // Every pin met and no driven root to lay: nothing to close, at no cost.
    if (!m_animDrive || m_softRoots.empty()) {
      bool met = true;
      for (const JXPinConstraint& pin : m_state.pins) {
        if (!pin.Usable()) continue;
        const auto a = m_working.find(pin.bodyA), b = m_working.find(pin.bodyB);
        if (a != m_working.end() && b != m_working.end() && !(ClosureGap(pin, a->second, b->second) <= kClosedGap)) {
          met = false;
          break;
        }
      }
      if (met) return;
    }
    // The closure finishes a loop the passes left nearly closed. Where they
    // stalled far open (ends held farther apart than the links reach), no
    // closure from there meets the pins, and trying costs a solve's worth.
    if (MaxPinGap() > kFarOpen) return;
    // A root the animation drives stands at its driven pose laid onto its
    // pins to fixed bodies (a keyed crank between two keys is off its pivot
    // by the chord), held there: its pose is then the time's alone.
    PoseMap start = m_working;
    IdSet driven;
    if (m_animDrive)
      for (const ON_UUID& root : m_softRoots) {
        const auto input = m_input.find(root);
        if (input == m_input.end() || !IsUsablePose(input->second)) continue;
        const ON_Xform solved = m_working[root];
        m_working[root] = input->second;
        ON_Xform laid = input->second;
        bool fits = true;
        for (const JXPinConstraint* pin : PinsOf(root)) {
          const bool fa = Has(m_fixed, pin->bodyA), fb = Has(m_fixed, pin->bodyB);
          if (fa == fb) continue;
          PinSolve s;
          if (SolvePinSide(*pin, fa, s)) laid = s.transform;
          m_working[root] = laid;
          fits = fits && PinGap(*pin) <= kClosedGap;
        }
        m_working[root] = solved;
        if (!fits) continue;
        start[root] = laid;
        driven.insert(root);
      }
    // Of the placed bodies, those the passes left where they were placed.
    IdSet held = driven;
    for (const ON_UUID& id : animatedBodies())
      if (!XformsDiffer(m_working[id], m_input.at(id), 0)) held.insert(id);
    if (!CloseHeldWhereTheyStand(start, held) && (driven.empty() || !CloseHeldWhereTheyStand(start, driven)))
      CloseLoops(m_working, ON_nil_uuid, {});
    return;
  }
  // A body the user moved by hand in a loop stays where it was put as far
  // as the pins allow, and the bodies the user did not move follow it. The
  // closure starts from what the user did (the moved body where it was
  // put, the others where they stood), not from where the passes went, so
  // the result does not hang on the order they met the bodies in.
  PoseMap start = m_input;
  ImposeFixedBinds(start);
  // Where the others can meet it, the moved body stays exactly where it was
  // put (a crank turned about its own pivot); else it gives way as little as
  // the pins ask.
  IdSet held = animatedBodies();
  held.insert(m_control);
  if (CloseHeldWhereTheyStand(start, held) || CloseLoops(start, m_control, {})) return;
  // Too far for one closure (a turn no arrangement of the others meets):
  // the move is followed from the arrangement before it in steps, each
  // closed from the last, and the body stops where the loop still closes.
  const auto before = m_state.poseCache.find(m_control);
  const auto placed = m_input.find(m_control);
  ON_Xform inverse;
  bool stepped = false;
  if (before != m_state.poseCache.end() && placed != m_input.end() && (inverse = before->second).Invert()) {
    const ON_Xform move = placed->second * inverse;
    const ON_3dPoint centre = PoseOrigin(before->second);
    // The move as a turn about the old origin and a shift: its axis and angle.
    const ON_3dVector spin(move.m_xform[2][1] - move.m_xform[1][2], move.m_xform[0][2] - move.m_xform[2][0],
                           move.m_xform[1][0] - move.m_xform[0][1]);
    const double cosine = std::clamp((move.m_xform[0][0] + move.m_xform[1][1] + move.m_xform[2][2] - 1) / 2, -1.0, 1.0);
    const double angle = std::acos(cosine);
    ON_3dVector axis(0, 0, 1);
    const bool turns = angle > 1e-12;
    if (!turns || (angle < ON_PI - 1e-6 && UnitOf(spin, axis))) {
      const ON_3dVector shift = move * centre - centre;
      // What the user did not move by hand starts where it was before;
      // what is held stays where it is.
      PoseMap from = start;
      for (const auto& [id, pose] : m_state.poseCache)
        if (from.count(id) && Has(m_linkedBodies, id) && !Has(m_hard, id) && IsUsablePose(pose)) from[id] = pose;
      constexpr int kSteps = 12;
      for (int k = 1; k <= kSteps; ++k) {
        const double f = double(k) / kSteps;
        ON_Xform partial = ON_Xform::TranslationTransformation(f * shift);
        if (turns) partial = partial * ON_Xform::RotationTransformation(f * angle, axis, centre);
        from[m_control] = partial * before->second;
        const PoseMap saved = m_working;
        if (!CloseLoops(from, m_control, {})) {
          m_working = saved;
          break;
        }
        stepped = true;
        for (auto& [id, pose] : from)
          if (m_working.count(id)) pose = m_working[id];
      }
    }
  }
  if (!stepped) CloseLoops(m_working, m_control, {});
}

}  // namespace vorlane::mechanisms
