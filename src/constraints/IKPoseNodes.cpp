#include "constraints/IKPoseNodes.h"

#include <algorithm>
#include <cmath>

#include "constraints/ConstraintPoses.h"

namespace PoseNodes {

namespace {

using DepGraph::Diagnostic;
using DepGraph::Value;

constexpr double kIKEpsilon = kConstraintZeroTolerance;
constexpr int kIKMaxIterations = 20;
constexpr double kIKReachTolerance = 1e-4;
// How far a root read back from the document may stray from the pose the
// last solve gave it and still count as left where that solve put it.
constexpr double kRootTurnTolerance = 1e-8;
const ON_3dVector kIKNodeWorldX(1, 0, 0), kIKNodeWorldZ(0, 0, 1);

bool IKNodeFail(Diagnostic& diag, const wchar_t* message) {
  diag.message = message;
  return false;
}

ON_Xform IKRotation(double angle, const ON_3dVector& axis, const ON_3dPoint& centre) {
  return ON_Xform::RotationTransformation(angle, axis, centre);
}

// The limb's solved data, copied into its three nodes.
struct PlanarLimb {
  ON_Xform midLocal, endLocal;
  double upper, lower;
  int bend;
};

PlanarLimb LimbOf(const PlanarIKConstraint& r) {
  return {r.midLocalPose, r.endLocalPose, std::max(kIKEpsilon, r.upperLength), std::max(kIKEpsilon, r.lowerLength),
          r.bendSign < 0 ? -1 : 1};
}

// The joint points of one chain solve, in the solve's coordinates: the
// root's plane (x, y, 0) when planar, else world.
class ChainSolver {
 public:
  ChainSolver(const std::vector<double>& lengths, size_t n) : m_n(n), m_lengths(n > 0 ? n - 1 : 0, 1.0) {
    for (size_t i = 0; i < m_lengths.size(); ++i) {
      if (i < lengths.size()) m_lengths[i] = std::max(kIKEpsilon, lengths[i]);
      m_total += m_lengths[i];
    }
  }
  double Total() const { return m_total; }

  // From the start points (P[0] the base) toward T: straight at it when out
  // of reach, else forward and backward reaching until the end is within
  // the tolerance or the iterations run out. Written on the coordinates:
  // the steps are many and each is a few multiplications.
  void Solve(std::vector<ON_3dPoint>& P, const ON_3dPoint& T) const {
    const ON_3dPoint base = P[0];
    double dx = T.x - base.x, dy = T.y - base.y, dz = T.z - base.z;
    if (FastLength(dx, dy, dz) > m_total) {
      ON_3dVector dir(dx, dy, dz);
      if (!dir.Unitize()) dir = kIKNodeWorldX;
      for (size_t i = 0; i + 1 < m_n; ++i) Step(P[i], dir.x, dir.y, dir.z, m_lengths[i], P[i + 1]);
      return;
    }
    for (int iteration = 0; iteration < kIKMaxIterations; ++iteration) {
      P[m_n - 1] = T;
      for (size_t i = m_n - 1; i-- > 0;) Toward(P[i + 1], P[i], m_lengths[i]);
      P[0] = base;
      for (size_t i = 0; i + 1 < m_n; ++i) Toward(P[i], P[i + 1], m_lengths[i]);
      const ON_3dPoint& end = P[m_n - 1];
      if (FastLength(end.x - T.x, end.y - T.y, end.z - T.z) <= kIKReachTolerance) return;
    }
  }

 private:
  // The plain square root; the careful length only where the squares overflow.
  static double FastLength(double x, double y, double z) {
    const double length = std::sqrt(x * x + y * y + z * z);
    return std::isfinite(length) ? length : ON_3dVector(x, y, z).Length();
  }
  static void Step(const ON_3dPoint& from, double ux, double uy, double uz, double length, ON_3dPoint& to) {
    to.x = from.x + length * ux, to.y = from.y + length * uy, to.z = from.z + length * uz;
  }
  // moved = fixed + length along (moved - fixed), world X where that has no direction.
  static void Toward(const ON_3dPoint& fixed, ON_3dPoint& moved, double length) {
    const double x = moved.x - fixed.x, y = moved.y - fixed.y, z = moved.z - fixed.z;
    const double d = FastLength(x, y, z);
    if (d > kIKEpsilon)
      Step(fixed, x, y, z, length / d, moved);
    else
      Step(fixed, 1, 0, 0, length, moved);
  }
  size_t m_n;
  std::vector<double> m_lengths;
  double m_total = 0.0;
};

// The sign of the turn from t to p in the plane: t.x p.y - t.y p.x.
double PlaneCross(const ON_3dVector& t, const ON_3dPoint& p) { return t.x * p.y - t.y * p.x; }

}  // namespace

DepGraph::EvalFn PlanarIKRoot(const PlanarIKConstraint& record, bool hasPole) {
  return [limb = LimbOf(record), hasPole](double, const std::vector<Value>& in, std::vector<Value>& out,
                                          Diagnostic& diag) {
    if (in.size() != (hasPole ? 3u : 2u)) return IKNodeFail(diag, L"PlanarIK_Root expects 2(or3) inputs.");
    const ON_Xform& xr = in[0].xform;
    if (!IsUsablePose(xr) || !IsUsablePose(in[1].xform) || (hasPole && !IsUsablePose(in[2].xform)))
      return IKNodeFail(diag, L"PlanarIK_Root got invalid pose.");
    out[0] = Value::FromTransform(xr);
    const ON_3dPoint pr = PoseOrigin(xr), pt = PoseOrigin(in[1].xform);
    ON_3dVector X, Y, Z;
    OrthonormalAxes(xr, X, Y, Z);
    const ON_3dVector a = ProjectOffAxis(pt - pr, Z);
    const double d = a.Length();
    if (!(d > kIKEpsilon)) return true;
    const ON_3dVector c = ProjectOffAxis(PoseOrigin(xr * limb.midLocal) - pr, Z);
    if (!(c.Length() > kIKEpsilon)) return true;
    double s = limb.bend;
    if (hasPole) {
      // A pole off the root-to-target line picks the side the limb bends to.
      const ON_3dVector g = ProjectOffAxis(PoseOrigin(in[2].xform) - pr, Z);
      const double k = (a * X) * (g * Y) - (a * Y) * (g * X);
      const double reach = limb.upper + limb.lower;
      if (std::fabs(k) > 1e-8 * std::max(1.0, reach * reach)) s = k >= 0 ? 1 : -1;
    }
    const double A = std::acos(
        std::clamp((d * d + limb.upper * limb.upper - limb.lower * limb.lower) / (2 * d * limb.upper), -1.0, 1.0));
    const double ux = (a * X) / d, uy = (a * Y) / d;
    const double wx = std::cos(s * A) * ux - std::sin(s * A) * uy, wy = std::sin(s * A) * ux + std::cos(s * A) * uy;
    const double cx = c * X, cy = c * Y, b = std::sqrt(cx * cx + cy * cy);
    if (!(b > kIKEpsilon)) return true;
    const double angle =
        std::atan2((cx / b) * wy - (cy / b) * wx, std::clamp((cx / b) * wx + (cy / b) * wy, -1.0, 1.0));
    out[0] = Value::FromTransform(IKRotation(angle, Z, pr) * xr);
    return true;
  };
}

DepGraph::EvalFn PlanarIKMid(const PlanarIKConstraint& record) {
  return [limb = LimbOf(record)](double, const std::vector<Value>& in, std::vector<Value>& out, Diagnostic& diag) {
    if (in.size() != 2) return IKNodeFail(diag, L"PlanarIK_Mid expects 2 inputs.");
    if (!IsUsablePose(in[0].xform) || !IsUsablePose(in[1].xform))
      return IKNodeFail(diag, L"PlanarIK_Mid got invalid pose.");
    const ON_Xform xm = in[0].xform * limb.midLocal;
    out[0] = Value::FromTransform(xm);
    const ON_3dPoint pm = PoseOrigin(xm), pe = PoseOrigin(xm * limb.endLocal), pt = PoseOrigin(in[1].xform);
    ON_3dVector Z;
    if (!UnitOf(PoseAxisZ(xm), Z) && !UnitOf(PoseAxisZ(in[0].xform), Z)) Z = kIKNodeWorldZ;
    ON_3dVector u = ProjectOffAxis(pe - pm, Z), v = ProjectOffAxis(pt - pm, Z);
    if (!(u * u > kIKEpsilon) || !(v * v > kIKEpsilon) || !u.Unitize() || !v.Unitize()) return true;
    const double angle = std::atan2(ON_CrossProduct(u, v) * Z, std::clamp(u * v, -1.0, 1.0));
    out[0] = Value::FromTransform(IKRotation(angle, Z, pm) * xm);
    return true;
  };
}

DepGraph::EvalFn PlanarIKEnd(const PlanarIKConstraint& record) {
  return [endLocal = record.endLocalPose](double, const std::vector<Value>& in, std::vector<Value>& out,
                                          Diagnostic& diag) {
    if (in.size() != 1) return IKNodeFail(diag, L"PlanarIK_End expects 1 input.");
    if (!IsUsablePose(in[0].xform) || !IsUsablePose(endLocal))
      return IKNodeFail(diag, L"PlanarIK_End got invalid pose.");
    out[0] = Value::FromTransform(in[0].xform * endLocal);
    return true;
  };
}

DepGraph::EvalFn IKChainSolve(IKChainConstraint& record, bool hasPole) {
  const size_t n = record.jointIds.size();
  // F, P and G live with the node: a pass solves each chain once, a test or
  // a benchmark many times, and neither pays an allocation per solve.
  return [&record, n, bones = record.boneLocalPoses, solver = ChainSolver(record.boneLengths, n),
          planar = record.mode == 0, hasPole, F = std::vector<ON_Xform>(n), P = std::vector<ON_3dPoint>(n),
          G = std::vector<ON_Xform>(n)](double, const std::vector<Value>& in, std::vector<Value>& out,
                                        Diagnostic& diag) mutable {
    if (in.size() != (hasPole ? 3u : 2u)) return IKNodeFail(diag, L"IKChainSolve expects 2(or3) inputs.");
    if (out.size() != n || n < 2 || bones.size() + 1 < n)
      return IKNodeFail(diag, L"IKChainSolve output size mismatch.");
    const ON_Xform& xt = in[1].xform;
    const ON_Xform xp = hasPole ? in[2].xform : ON_Xform::IdentityTransformation;
    if (!IsUsablePose(in[0].xform) || !IsUsablePose(xt) || (hasPole && !IsUsablePose(xp)))
      return IKNodeFail(diag, L"IKChainSolve got invalid poses.");
    // The solve turns the root: a root still as the last solve left it is
    // taken from before that turn, or its turn would pass from one time to
    // the next. A root that anything else moved since is taken as it is.
    const ON_Xform xr = record.hasRootTurn && !PosesDiffer(in[0].xform, record.rootAfterTurn, kRootTurnTolerance)
                            ? record.rootBeforeTurn
                            : in[0].xform;

    // The bind chain hung from the current root.
    F[0] = xr;
    for (size_t i = 0; i + 1 < n; ++i) F[i + 1] = F[i] * bones[i];
    const ON_3dPoint pr = PoseOrigin(xr);
    ON_3dVector X, Y, Z;
    OrthonormalAxes(xr, X, Y, Z);
    const auto toSolve = [&](const ON_3dPoint& q) { return planar ? ON_3dPoint((q - pr) * X, (q - pr) * Y, 0) : q; };
    const auto toWorld = [&](const ON_3dPoint& p) { return planar ? pr + p.x * X + p.y * Y : p; };

    // Every solve starts from the bind chain, never from the last solution:
    // a chain of more than three joints reaches a target in many ways, and
    // which one FABRIK finds depends on where it starts. Started from the
    // last solution, the joints at a time would hang on the times sought,
    // played or exported before; started from the bind, they are a function
    // of the root, the target, the pole and the bind alone.
    for (size_t j = 0; j < n; ++j) P[j] = toSolve(PoseOrigin(F[j]));
    const ON_3dPoint boundSecond = P[1];
    const ON_3dPoint T = toSolve(PoseOrigin(xt));
    const ON_3dPoint pole = toSolve(PoseOrigin(xp));
    P[0] = planar ? ON_3dPoint(0, 0, 0) : pr;
    solver.Solve(P, T);

    if (planar && hasPole && n > 2) {
      // Inner joints on the side away from the pole are mirrored across the
      // line from the root to the target.
      const ON_3dVector t = T - P[0];
      ON_3dVector u = t;
      const double total = solver.Total();
      const double tol = 1e-8 * std::max(1.0, total * total);
      const double sp = PlaneCross(t, pole);
      if (u.Unitize() && std::fabs(sp) > tol) {
        double sc = PlaneCross(t, P[1]);
        // A straight chain takes its side from the bind's second joint.
        if (std::fabs(sc) <= tol) sc = PlaneCross(t, boundSecond);
        if (std::fabs(sc) > tol && (sp > 0) != (sc > 0)) {
          for (size_t i = 1; i + 1 < n; ++i) {
            const ON_3dVector D(P[i].x, P[i].y, 0);
            const ON_3dVector M = (D * u) * u;
            P[i] = ON_3dPoint(0, 0, 0) + (2 * M - D);
            P[i].z = 0;
          }
        }
      }
    }

    if (planar) {
      G[0] = xr;
      for (size_t c = 0; c + 1 < n; ++c) {
        const ON_3dPoint o = PoseOrigin(G[c]);
        ON_3dVector a;
        if (!UnitOf(PoseAxisZ(G[c]), a)) a = Z;
        ON_3dVector cur = ProjectOffAxis(PoseOrigin(G[c] * bones[c]) - o, a);
        ON_3dVector want = ProjectOffAxis(toWorld(P[c + 1]) - o, a);
        if (cur * cur > kIKEpsilon && want * want > kIKEpsilon && cur.Unitize() && want.Unitize())
          G[c] = IKRotation(std::atan2(ON_CrossProduct(cur, want) * a, std::clamp(cur * want, -1.0, 1.0)), a, o) * G[c];
        G[c + 1] = G[c] * bones[c];
      }
    } else {
      for (size_t j = 0; j < n; ++j) {
        G[j] = F[j];
        G[j][0][3] = P[j].x, G[j][1][3] = P[j].y, G[j][2][3] = P[j].z;
      }
      for (size_t c = 0; c + 1 < n; ++c) {
        ON_3dVector want = P[c + 1] - P[c];
        if (!(want * want > kIKEpsilon)) continue;
        ON_3dVector cur = PoseOrigin(F[c + 1]) - PoseOrigin(F[c]);
        if (!(cur * cur > kIKEpsilon)) cur = PoseAxisX(G[c]);
        if (!cur.Unitize() || !want.Unitize()) continue;
        ON_3dVector w = ON_CrossProduct(cur, want);
        const double length = w.Length();
        if (!(length > kIKEpsilon)) continue;
        G[c] = IKRotation(std::acos(std::clamp(cur * want, -1.0, 1.0)), w / length, P[c]) * G[c];
      }
    }
    // Broken bind data from a document must not reach an object.
    for (const ON_Xform& pose : G)
      if (!IsUsablePose(pose)) return IKNodeFail(diag, L"IKChainSolve got invalid poses.");
    record.hasLastSolution = true;
    record.lastJointPoints = P;
    record.hasRootTurn = true;
    record.rootBeforeTurn = xr;
    record.rootAfterTurn = G[0];
    for (size_t j = 0; j < n; ++j) out[j] = Value::FromTransform(G[j]);
    return true;
  };
}

DepGraph::EvalFn IKChainPick() {
  return [](double, const std::vector<Value>& in, std::vector<Value>& out, Diagnostic& diag) {
    if (in.size() != 1) return IKNodeFail(diag, L"IKChainPick expects 1 input.");
    out[0] = in[0];
    return true;
  };
}

}  // namespace PoseNodes

namespace KinematicConstraints {

namespace {

std::vector<int> IKTransformPorts(size_t count) { return std::vector<int>(count, DepGraph::Transform); }

// Slots of the ids, in order; false when one has no pose or two are the same object.
bool IKSlotsOf(const PoseStageGraph& g, const std::vector<ON_UUID>& ids, std::vector<int>& slots) {
  slots.clear();
  for (size_t i = 0; i < ids.size(); ++i) {
    if (IdsEqual(ids[i], ON_nil_uuid)) return false;
    const int slot = g.slotOf(ids[i]);
    if (slot < 0 || slot >= static_cast<int>(g.currentPoseNodes.size())) return false;
    for (size_t j = 0; j < i; ++j)
      if (IdsEqual(ids[i], ids[j])) return false;
    slots.push_back(slot);
  }
  return true;
}

void AddPlanarIKStage(PoseStageGraph& g, const std::vector<PlanarIKConstraint>& limbs) {
  // Every limb reads the poses from before the first one.
  const std::vector<int> before = g.currentPoseNodes;
  std::vector<int> slots;
  for (const PlanarIKConstraint& r : limbs) {
    if (!r.enabled) continue;
    const bool hasPole = !IdsEqual(r.poleId, ON_nil_uuid);
    std::vector<ON_UUID> ids = {r.rootId, r.midId, r.endId, r.targetId};
    if (hasPole) ids.push_back(r.poleId);
    if (!IKSlotsOf(g, ids, slots)) continue;
    const int root = g.graph.AddNode(L"PlanarIK_Root_", r.endId, IKTransformPorts(hasPole ? 3 : 2), IKTransformPorts(1),
                                     PoseNodes::PlanarIKRoot(r, hasPole));
    const int mid =
        g.graph.AddNode(L"PlanarIK_Mid_", r.endId, IKTransformPorts(2), IKTransformPorts(1), PoseNodes::PlanarIKMid(r));
    const int end =
        g.graph.AddNode(L"PlanarIK_End_", r.endId, IKTransformPorts(1), IKTransformPorts(1), PoseNodes::PlanarIKEnd(r));
    const bool wired = g.graph.Connect(before[slots[0]], 0, root, 0, g.diag) &&
                       g.graph.Connect(before[slots[3]], 0, root, 1, g.diag) &&
                       (!hasPole || g.graph.Connect(before[slots[4]], 0, root, 2, g.diag)) &&
                       g.graph.Connect(root, 0, mid, 0, g.diag) &&
                       g.graph.Connect(before[slots[3]], 0, mid, 1, g.diag) && g.graph.Connect(mid, 0, end, 0, g.diag);
    if (!wired) continue;
    g.currentPoseNodes[slots[0]] = root;
    g.currentPoseNodes[slots[1]] = mid;
    g.currentPoseNodes[slots[2]] = end;
  }
}

void AddIKChainStage(PoseStageGraph& g, std::vector<IKChainConstraint>& chains) {
  std::vector<int> slots;
  for (IKChainConstraint& r : chains) {
    const size_t n = r.jointIds.size();
    if (!r.enabled || n < 3 || r.boneLocalPoses.size() != n - 1 || r.boneLengths.size() != n - 1) continue;
    const bool hasPole = !IdsEqual(r.poleId, ON_nil_uuid);
    // Joints first, then the target and the pole: all distinct objects.
    std::vector<ON_UUID> ids = r.jointIds;
    ids.push_back(r.targetId);
    if (hasPole) ids.push_back(r.poleId);
    if (!IKSlotsOf(g, ids, slots)) continue;
    // Each chain sees the limbs' and the earlier chains' results.
    const std::vector<int> before = g.currentPoseNodes;
    const int solve = g.graph.AddNode(L"IKChainSolve_", r.jointIds.back(), IKTransformPorts(hasPole ? 3 : 2),
                                      IKTransformPorts(n), PoseNodes::IKChainSolve(r, hasPole));
    std::vector<int> picks(n, -1);
    for (size_t j = 0; j < n; ++j) {
      const int pick = g.graph.AddNode(L"IKChainPick_", r.jointIds[j], IKTransformPorts(1), IKTransformPorts(1),
                                       PoseNodes::IKChainPick());
      if (g.graph.Connect(solve, static_cast<int>(j), pick, 0, g.diag)) picks[j] = pick;
    }
    const bool wired = g.graph.Connect(before[slots[0]], 0, solve, 0, g.diag) &&
                       g.graph.Connect(before[slots[n]], 0, solve, 1, g.diag) &&
                       (!hasPole || g.graph.Connect(before[slots[n + 1]], 0, solve, 2, g.diag));
    if (!wired) continue;
    for (size_t j = 0; j < n; ++j)
      if (picks[j] >= 0) g.currentPoseNodes[slots[j]] = picks[j];
  }
}

}  // namespace

void AddIKStages(PoseStageGraph& g, KinematicConstraintState& state) {
  if (!state.planarIKs.empty()) AddPlanarIKStage(g, state.planarIKs);
  if (!state.ikChains.empty()) AddIKChainStage(g, state.ikChains);
}

}  // namespace KinematicConstraints
