/*
 * Steps a hanging chain through the anchor's frames and records how far each link moved.
 * SimulateChain predicts positions from velocity, then repeatedly corrects them with the distance
 * constraint and the contact solvers, and finally derives the velocities from the corrected
 * positions. The contact solvers all go through SideOf and ResolveContact, which move and turn the
 * bodies in place, so each correction sees the ones before it. Positions, velocities and
 * orientations live in the caller's bodies and hold the last frame's state after a run; start a
 * new run from freshly set bodies.
 */
#include "simulation/ChainSim.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kChainTiny = 1e-9;
constexpr double kChainWeightFloor = 1e-12;

bool FiniteVector(const ON_3dVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A shape taking part as its sphere: valid, with a finite radius above 0.
bool ChainSphereOf(const CollisionShape& s, double& radius) {
  radius = std::max(0.0, s.radius);
  return s.valid && std::isfinite(radius) && radius > 0 && s.center.IsValid();
}

ON_3dPoint SphereCentreOnBody(const ChainBody& body, const CollisionShape& s) {
  return body.position + RotateToWorld(body.basis, ON_3dVector(s.center.x, s.center.y, s.center.z));
}

// What a body offers a contact at point c along n: its share of the
// effective weight and the turn its inertia gives per unit impulse.
struct ContactSide {
  ChainBody* body;
  double sign;  // the side of n the body moves to
  ON_3dVector turn;
  double weight;
};

// The weight is the inverse mass plus what the body's turning adds. When the lever arm from the
// body's centre to c is parallel to n, as for a centred sphere resting on the ground, rn is zero
// and the contact moves the body without turning it.
ContactSide SideOf(ChainBody& body, double sign, const ON_3dPoint& c, const ON_3dVector& n) {
  const ON_3dVector rn = ON_CrossProduct(c - body.position, n);
  const ON_3dVector k = ApplyInverseInertia(body.basis, body.inverseInertia, rn);
  return ContactSide{&body, sign, k, body.inverseMass + ON_DotProduct(rn, k)};
}

// One positional contact correction of penetration p along n.
bool ResolveContact(ContactSide* sides, int sideCount, const ON_3dVector& n, double p, double slop) {
  // Written as a negation so that a NaN penetration also counts as no contact.
  if (!(p > slop)) return false;
  double sum = 0;
  for (int i = 0; i < sideCount; ++i) sum += sides[i].weight;
  // Two bodies that cannot move sum to 0; leaving here avoids the division below.
  if (!std::isfinite(sum) || !(sum > kChainWeightFloor)) return false;
  // Corrects part of the excess per call and leaves the rest to later iterations. Penetration
  // 0.0102 with slop 0.0002 and a total weight of 1 gives 0.65 * 0.01 = 0.0065; a body of inverse
  // mass 1 moves by that much.
  const double lambda = kChainContactStiffness * (p - slop) / sum;
  for (int i = 0; i < sideCount; ++i) {
    ChainBody& body = *sides[i].body;
    // A kinematic body adds its weight to the sum but is neither moved nor turned.
    if (!(body.inverseMass > 0)) continue;
    body.position = body.position + n * (sides[i].sign * lambda * body.inverseMass);
    ApplyRotationCorrection(body.orientation, body.basis, sides[i].turn * (sides[i].sign * lambda));
  }
  return true;
}

}  // namespace

// ---- the pieces of a step ----

double ShapesBoundingRadius(const std::vector<CollisionShape>& shapes) {
  double r = 0;
  for (const CollisionShape& s : shapes) {
    if (!s.valid || !s.center.IsValid() || !std::isfinite(s.radius)) continue;
    const double reach = ON_3dVector(s.center.x, s.center.y, s.center.z).Length() + std::max(0.0, s.radius);
    if (std::isfinite(reach)) r = std::max(r, reach);
  }
  return std::isfinite(r) ? r : 0.0;
}

// A solid box has inertia m / 3 * (hy² + hz²) about x, hence the 3 in the numerator. Mass 1 with
// half sizes of 1 gives 3 / 2 = 1.5 on each axis. The floor under the sums keeps a box without
// extent from dividing by zero.
void BoxInverseInertia(double m, double hx, double hy, double hz, double inverseInertia[3]) {
  if (!std::isfinite(m) || !(m > 1e-12)) m = 1;
  hx = std::max(0.0, hx);
  hy = std::max(0.0, hy);
  hz = std::max(0.0, hz);
  const double sums[3] = {hy * hy + hz * hz, hx * hx + hz * hz, hx * hx + hy * hy};
  for (int i = 0; i < 3; ++i) {
    const double v = 3.0 / (m * std::max(1e-12, sums[i]));
    inverseInertia[i] = std::isfinite(v) ? v : 0.0;
  }
}

// The matrix columns are the images of the world axes, so they become the basis vectors. A
// quaternion that cannot be unitized, or a result that is not valid, yields the world axes.
RotationBasis RotationBasisFromQuaternion(const ON_Quaternion& q) {
  ON_Quaternion u = q;
  if (!u.Unitize()) u = ON_Quaternion::Identity;
  ON_Xform r;
  RotationBasis basis;
  if (!u.GetRotation(r)) return basis;
  basis.x = ON_3dVector(r[0][0], r[1][0], r[2][0]);
  basis.y = ON_3dVector(r[0][1], r[1][1], r[2][1]);
  basis.z = ON_3dVector(r[0][2], r[1][2], r[2][2]);
  if (!basis.x.IsValid() || !basis.y.IsValid() || !basis.z.IsValid()) basis = RotationBasis::Identity();
  return basis;
}

ON_3dVector RotateToWorld(const RotationBasis& basis, const ON_3dVector& v) {
  if (!basis.valid) return v;
  return basis.x * v.x + basis.y * v.y + basis.z * v.z;
}

ON_3dVector RotateToLocal(const RotationBasis& basis, const ON_3dVector& v) {
  if (!basis.valid) return v;
  return ON_3dVector(ON_DotProduct(basis.x, v), ON_DotProduct(basis.y, v), ON_DotProduct(basis.z, v));
}

// Takes v into the basis axes, scales each component by its inverse inertia and brings the result
// back to world axes.
ON_3dVector ApplyInverseInertia(const RotationBasis& basis, const double i[3], const ON_3dVector& v) {
  if (!basis.valid) return ON_3dVector(i[0] * v.x, i[1] * v.y, i[2] * v.z);
  return basis.x * (i[0] * ON_DotProduct(basis.x, v)) + basis.y * (i[1] * ON_DotProduct(basis.y, v)) +
         basis.z * (i[2] * ON_DotProduct(basis.z, v));
}

void ApplyRotationCorrection(ON_Quaternion& orientation, RotationBasis& basis, const ON_3dVector& theta) {
  if (!theta.IsValid() || theta.LengthSquared() <= 1e-24) return;
  // (1, theta / 2) approximates the rotation for small angles: a theta of 0.1 rad turns by about
  // 0.0999. It multiplies from the left because theta is given in world axes.
  ON_Quaternion q(1, theta.x / 2, theta.y / 2, theta.z / 2);
  if (!q.Unitize()) return;
  ON_Quaternion turned = q * orientation;
  if (!turned.Unitize()) return;
  orientation = turned;
  // Orientation and basis must change together, since the contact code reads the basis while the
  // next turn starts from the orientation.
  basis = RotationBasisFromQuaternion(orientation);
}

ON_3dVector PlaneLocalComponents(const ON_Plane& plane, const ON_3dVector& v) {
  return ON_3dVector(ON_DotProduct(v, plane.xaxis), ON_DotProduct(v, plane.yaxis), ON_DotProduct(v, plane.zaxis));
}

CollisionShape ChainFallbackSphere(const ON_BoundingBox& box, double slop) {
  double half = box.IsValid() ? 0.5 * box.Diagonal().Length() : 0.0;
  if (!std::isfinite(half)) half = 0;
  CollisionShape s;
  s.kind = CollisionShapeKind::Sphere;
  s.radius = std::max(slop, half);
  s.valid = std::isfinite(s.radius) && s.radius > 0;
  return s;
}

bool SolveGroundContact(ChainBody& link, double slop, ChainRunStats*) {
  if (!(link.inverseMass > 0)) return false;
  bool hit = false;
  for (const CollisionShape& s : link.shapes) {
    double r;
    if (!ChainSphereOf(s, r)) continue;
    // Computed anew for each sphere, so a later one sees the push an earlier one gave the body.
    const ON_3dPoint centre = SphereCentreOnBody(link, s);
    const double p = 0 - (centre.z - r);
    if (!std::isfinite(p)) continue;
    const ON_3dVector n(0, 0, 1);
    ContactSide side = SideOf(link, +1, ON_3dPoint(centre.x, centre.y, centre.z - r), n);
    // The call stands before the || so that it still runs after an earlier sphere has hit.
    hit = ResolveContact(&side, 1, n, p, slop) || hit;
  }
  return hit;
}

bool SolveBodyContact(ChainBody& a, ChainBody& b, double slop, ChainRunStats* stats) {
  if (a.shapes.empty() || b.shapes.empty()) return false;
  // Turning a body does not change its bounding radius, so the centres' distance alone can rule
  // the pair out. This needs boundingRadius to cover the shapes; too small a value would drop real
  // contacts.
  if (a.position.DistanceTo(b.position) > a.boundingRadius + b.boundingRadius + slop) return false;
  bool hit = false;
  for (const CollisionShape& sa : a.shapes) {
    double r1;
    if (!ChainSphereOf(sa, r1)) continue;
    for (const CollisionShape& sb : b.shapes) {
      double r2;
      if (!ChainSphereOf(sb, r2)) continue;
      if (stats) ++stats->spherePairTests;
      const ON_3dPoint s1 = SphereCentreOnBody(a, sa), s2 = SphereCentreOnBody(b, sb);
      const double dist = s1.DistanceTo(s2);
      if (!(dist < r1 + r2 + slop)) continue;
      // Coincident centres give no direction; straight up is used instead of dividing by zero.
      const ON_3dVector n = dist > kChainTiny ? (s2 - s1) * (1.0 / dist) : ON_3dVector(0, 0, 1);
      // The middle of the overlap. Spheres of radius 1 at x = 0 and x = 1.5 have facing surface
      // points at 1 and 0.5, so the contact lies at 0.75 with penetration 0.5.
      const ON_3dPoint c = 0.5 * ((s1 + n * r1) + (s2 - n * r2));
      ContactSide sides[2] = {SideOf(a, -1, c, n), SideOf(b, +1, c, n)};
      hit = ResolveContact(sides, 2, n, r1 + r2 - dist, slop) || hit;
    }
  }
  return hit;
}

bool SolveObstacleContact(ChainBody& link, const ChainObstacle& obstacle, double slop, ChainRunStats* stats) {
  if (!(link.inverseMass > 0) || obstacle.shapes.empty()) return false;
  if (link.position.DistanceTo(obstacle.centre) > link.boundingRadius + obstacle.boundingRadius + slop) return false;
  bool hit = false;
  for (const CollisionShape& so : obstacle.shapes) {
    double ro;
    if (!ChainSphereOf(so, ro)) continue;
    const ON_3dPoint oc = obstacle.centre + ON_3dVector(so.center.x, so.center.y, so.center.z);
    for (const CollisionShape& sl : link.shapes) {
      double rl;
      if (!ChainSphereOf(sl, rl)) continue;
      if (stats) ++stats->spherePairTests;
      const ON_3dPoint lc = SphereCentreOnBody(link, sl);
      const double dist = lc.DistanceTo(oc);
      if (!(dist < ro + rl + slop)) continue;
      const ON_3dVector n = dist > kChainTiny ? (lc - oc) * (1.0 / dist) : ON_3dVector(0, 0, 1);
      // The obstacle gets no side of its own, so the link takes the whole correction.
      ContactSide side = SideOf(link, +1, lc - n * rl, n);
      hit = ResolveContact(&side, 1, n, ro + rl - dist, slop) || hit;
    }
  }
  return hit;
}

void SolveDistanceConstraint(ChainBody& a, ChainBody& b, double restLength) {
  const ON_3dVector d = b.position - a.position;
  const double L = d.Length(), R = restLength;
  if (!std::isfinite(L) || !(L > kChainTiny) || !std::isfinite(R) || !(R > 0) || !std::isfinite(L - R)) return;
  const ON_3dVector n = d * (1.0 / L);
  const double W = a.inverseMass + b.inverseMass;
  const double sa = W > 0 ? a.inverseMass / W : 0.5, sb = W > 0 ? b.inverseMass / W : 0.5;
  // Positive when stretched, which draws the two together; negative when compressed, which parts
  // them. With rest length 1, distance 1.2 and equal masses, move is 0.17 and each link takes
  // 0.085, leaving 1.03.
  const double move = kChainDistanceStiffness * (L - R);
  a.position = a.position + n * (move * sa);
  b.position = b.position - n * (move * sb);
}

// ---- the run ----

bool SimulateChain(std::vector<ChainBody>& links, ChainBody& anchor, const std::vector<ChainObstacle>& obstacles,
                   const std::vector<double>& restLengths, const ChainSettings& settings, const ON_3dPoint& localAttach,
                   const ON_3dPoint& anchorRestCentre, const std::vector<ON_Xform>& anchorXforms,
                   std::vector<std::vector<ON_3dVector>>& offsets, ChainRunStats* stats) {
  offsets.clear();
  const int frames = settings.frameCount;
  const double h = settings.frameStep / kChainSubsteps;
  // There must be one rest length per neighbouring pair and one anchor transform per frame, frame
  // 0 included.
  if (links.size() < 2 || restLengths.size() + 1 != links.size() || frames < 1 ||
      anchorXforms.size() != (size_t)frames + 1 || !std::isfinite(h) || !(h > 0))
    return false;
  const size_t n = links.size();
  offsets.assign(n, std::vector<ON_3dVector>());
  for (auto& list : offsets) list.reserve((size_t)frames + 1);
  std::vector<ON_3dPoint> remembered(n);
  // Factors per substep: at 30 frames per second h is 1/360 s, so damping is about 0.9978, and a
  // friction coefficient of 0.4 gives 0.976. Both stop at 0, so a large setting cannot reverse a
  // velocity.
  const double damping = std::max(0.0, 1 - kChainLinearDamping * h);
  const double friction = std::max(0.0, 1 - settings.frictionCoefficient * kChainFrictionDamping);
  for (int k = 0; k <= frames; ++k) {
    const ON_Xform& X = anchorXforms[(size_t)k].IsValid() ? anchorXforms[(size_t)k] : ON_Xform::IdentityTransformation;
    const ON_3dPoint A = X * localAttach, C = X * anchorRestCentre;
    anchor.position = C;
    // Frame 0 runs no substeps, so it records the start positions as the caller set them. The
    // attach point and the anchor's centre stay fixed through one frame's substeps.
    for (int step = 0; k > 0 && step < kChainSubsteps; ++step) {
      for (size_t i = 0; i < n; ++i) {
        ChainBody& link = links[i];
        // Taken before the prediction, so that the velocity derived after the iterations covers
        // the substep's whole move.
        remembered[i] = link.position;
        link.velocity.z -= settings.gravity * h;
        link.velocity = link.velocity * damping;
        link.position = link.position + link.velocity * h;
      }
      bool touched = false;
      for (int iteration = 0; iteration < kChainIterations; ++iteration) {
        // Pinned anew in each iteration because the distance constraint moves both of its ends,
        // link 0 included.
        links[0].position = A;
        for (size_t i = 0; i + 1 < n; ++i) SolveDistanceConstraint(links[i], links[i + 1], restLengths[i]);
        anchor.position = C;
        // Link 0 hangs on the anchor: where the attach point lies inside the
        // anchor's spheres (on a box, everywhere but its corners), pushing it
        // out would keep the chain off the point the user picked.
        for (size_t i = 0; i < n; ++i) {
          // Ground and obstacle hits set touched, which switches on friction below; contacts with
          // the anchor or between links do not.
          touched = SolveGroundContact(links[i], settings.slop, stats) || touched;
          if (i > 0) SolveBodyContact(anchor, links[i], settings.slop, stats);
        }
        for (size_t i = 1; i < n && !obstacles.empty(); ++i)
          for (const ChainObstacle& obstacle : obstacles)
            touched = SolveObstacleContact(links[i], obstacle, settings.slop, stats) || touched;
        // Starts at i + 2 because neighbours are governed by their rest distance, and a contact
        // between them would work against it.
        for (size_t i = 0; i < n; ++i)
          for (size_t j = i + 2; j < n; ++j) SolveBodyContact(links[i], links[j], settings.slop, stats);
      }
      // Replaces the predicted velocity with the move that was really made, so a link stopped by a
      // contact loses its speed into it.
      for (size_t i = 0; i < n; ++i) links[i].velocity = (links[i].position - remembered[i]) * (1.0 / h);
      // One touching link slows the whole chain, in x and y only; the fall along z is left alone.
      if (settings.frictionCoefficient > 0 && touched)
        for (ChainBody& link : links) {
          link.velocity.x *= friction;
          link.velocity.y *= friction;
        }
    }
    for (size_t i = 0; i < n; ++i) {
      const ON_3dVector offset = PlaneLocalComponents(links[i].frame, links[i].position - links[i].restPosition);
      // A single bad value discards the whole run, so the caller never receives offsets for part
      // of the frames.
      if (!FiniteVector(offset)) {
        offsets.clear();
        return false;
      }
      offsets[i].push_back(offset);
    }
  }
  return true;
}
