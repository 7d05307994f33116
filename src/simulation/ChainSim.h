#pragma once
// The hanging chain: links are rigid bodies with sphere collision proxies,
// stepped by position-based dynamics (predicted positions corrected by
// constraints, velocities taken from the corrections). Neighbouring links
// keep their rest distance, link 0 is pinned to the attach point that
// follows the anchor's animation, and links collide with the ground plane
// z = 0, the anchor, the obstacles and the links that are not their
// neighbours. This half computes offsets from a given anchor motion and
// touches no document or track; the TMNChainSim command writes the keys.
#include <vector>

#include "simulation/SimulationRecords.h"
#include "opennurbs.h"

class AnimationTrack;

// A rotation as its matrix's three columns; world axes by default.
struct RotationBasis {
  ON_3dVector x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
  bool valid = true;
  static RotationBasis Identity() { return RotationBasis(); }
};

// One link, or the anchor (kinematic: inverse mass and inertia 0).
struct ChainBody {
  ON_UUID id = ON_nil_uuid;
  AnimationTrack* track = nullptr;                // not owned; null for the anchor
  ON_Plane frame;                                 // baked offsets are expressed along its axes
  ON_3dPoint restPosition = ON_3dPoint(0, 0, 0);  // the body centre at command time
  ON_3dPoint position = ON_3dPoint(0, 0, 0);
  ON_3dVector velocity = ON_3dVector(0, 0, 0);
  ON_Quaternion orientation = ON_Quaternion::Identity;
  RotationBasis basis;
  double inverseMass = 1.0;
  double inverseInertia[3] = {0, 0, 0};  // about the basis axes
  std::vector<CollisionShape> shapes;    // relative to the body centre, each used as its sphere
  double boundingRadius = 1.0;           // holds every shape; the broad test
};

// A static collider: shapes relative to its centre, never turned.
struct ChainObstacle {
  ON_UUID id = ON_nil_uuid;
  ON_3dPoint centre = ON_3dPoint(0, 0, 0);
  std::vector<CollisionShape> shapes;
  double boundingRadius = 0.0;
};

// The run's constants, in model units and seconds.
struct ChainSettings {
  int frameCount = 60;               // N: keys are written for frames 0 .. N
  double frameStep = 1.0 / 30.0;     // dt
  double gravity = 9.81;             // along -Z
  double slop = 2e-4;                // contacts act only beyond it
  double frictionCoefficient = 0.4;  // horizontal damping after a substep with contact
};
inline constexpr int kChainSubsteps = 12;
inline constexpr int kChainIterations = 12;
inline constexpr double kChainDistanceStiffness = 0.85;
inline constexpr double kChainContactStiffness = 0.65;
inline constexpr double kChainLinearDamping = 0.8;
inline constexpr double kChainFrictionDamping = 0.06;

// What a run counted: sphere pairs whose distance it measured.
struct ChainRunStats {
  long long spherePairTests = 0;
};

// Runs frames 0 .. N. anchorXforms[k] is the anchor's world transform at
// frame k (N + 1 of them; an invalid one counts as the identity);
// localAttach and anchorRestCentre are the attach point and the anchor
// body's centre in the anchor's rest pose. restLengths[i] joins links i and
// i + 1. offsets[link][k] receives the link's move from its rest position
// at frame k along its frame's axes (zero at frame 0). False, offsets
// empty, when the inputs do not fit each other (fewer than 2 links, wrong
// counts) or a result is not finite.
bool SimulateChain(std::vector<ChainBody>& links, ChainBody& anchor, const std::vector<ChainObstacle>& obstacles,
                   const std::vector<double>& restLengths, const ChainSettings& settings, const ON_3dPoint& localAttach,
                   const ON_3dPoint& anchorRestCentre, const std::vector<ON_Xform>& anchorXforms,
                   std::vector<std::vector<ON_3dVector>>& offsets, ChainRunStats* stats = nullptr);

// ---- the pieces of a step ----

// The largest |center| + radius over valid shapes with finite values; 0 when none.
double ShapesBoundingRadius(const std::vector<CollisionShape>& shapes);
// Inverse inertia of a solid box of mass m (1 unless finite and above
// 1e-12) with half sizes hx, hy, hz (negative counts as 0); a result that
// is not finite is 0.
void BoxInverseInertia(double m, double hx, double hy, double hz, double inverseInertia[3]);
RotationBasis RotationBasisFromQuaternion(const ON_Quaternion& q);
ON_3dVector RotateToWorld(const RotationBasis& basis, const ON_3dVector& v);
ON_3dVector RotateToLocal(const RotationBasis& basis, const ON_3dVector& v);
ON_3dVector ApplyInverseInertia(const RotationBasis& basis, const double inverseInertia[3], const ON_3dVector& v);
// Turns the orientation by the small rotation vector theta (nothing for a
// tiny or invalid one) and rebuilds the basis.
void ApplyRotationCorrection(ON_Quaternion& orientation, RotationBasis& basis, const ON_3dVector& theta);
ON_3dVector PlaneLocalComponents(const ON_Plane& plane, const ON_3dVector& v);
// One sphere standing in for a body without shapes: half its box's diagonal,
// at least the slop; not valid when that is 0.
CollisionShape ChainFallbackSphere(const ON_BoundingBox& box, double slop);

// Contacts; each is true when it corrected at least one sphere pair.
bool SolveGroundContact(ChainBody& link, double slop, ChainRunStats* stats = nullptr);
bool SolveBodyContact(ChainBody& a, ChainBody& b, double slop, ChainRunStats* stats = nullptr);
bool SolveObstacleContact(ChainBody& link, const ChainObstacle& obstacle, double slop, ChainRunStats* stats = nullptr);
// Moves links a and b towards their rest distance, shared by inverse mass.
void SolveDistanceConstraint(ChainBody& a, ChainBody& b, double restLength);
