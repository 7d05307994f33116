/*
 * Ties objects to a push setup through user strings, turns objects into spheres with a mass, and
 * runs a sphere-contact simulation over them. MakeRigidPushBody builds a body on
 * GetBoundingSphere; SimulateRigidPush then steps the bodies through the sampled driver centres
 * and calls ResolveDriverContact and ResolveBodyPair in each substep. Contacts are resolved one
 * after another in place, so each sees the positions and velocities the one before it left, and
 * the order of the bodies influences the result. The solver works on plain values and leaves the
 * document alone; only the tag writers change it.
 */
#include "simulation/RigidPush.h"

#include <algorithm>
#include <cmath>

#include "rhinoSdk.h"

namespace {

constexpr double kPushDirectionThreshold = 1e-9;
constexpr double kTangentThreshold = 1e-12;  // tangent lengths and mass sums
constexpr double kExtentFloor = 1e-6;
constexpr double kMassFloor = 1e-6;
constexpr double kMassCeiling = 1e18;
constexpr double kDampingRate = 1.5;  // per second
constexpr int kPushSubsteps = 8;

bool HasRole(const CRhinoObject& object, const wchar_t* role) {
  ON_wString value;
  return GetTrimmedUserString(object, kRigidPushRoleKey, value) && value.CompareNoCase(role) == 0;
}

// The unit direction from a to b's offset d; `fallback` when they (nearly) coincide.
ON_3dVector ContactNormal(const ON_3dVector& d, double dist, const ON_3dVector& fallback) {
  // Near zero distance the division would give a wild or non-finite direction, so the fallback
  // axis decides instead.
  return dist > kPushDirectionThreshold ? d / dist : fallback;
}

}  // namespace

// ---- tags ----

bool GetTrimmedUserString(const CRhinoObject& object, const wchar_t* key, ON_wString& value) {
  // Emptied first so that a missing key cannot leave an earlier string in a variable the caller
  // reuses in a loop.
  value.Empty();
  if (!object.Attributes().GetUserString(key, value)) return false;
  value.TrimLeftAndRight();
  return !value.IsEmpty();
}

bool IsRigidPushDriver(const CRhinoObject& object) { return HasRole(object, kRigidPushDriverRole); }
bool IsRigidPushDynamic(const CRhinoObject& object) { return HasRole(object, kRigidPushDynamicRole); }

bool GetRigidPushGroupId(const CRhinoObject& object, ON_wString& group) {
  return GetTrimmedUserString(object, kRigidPushGroupIdKey, group);
}

bool SetObjectUserString(CRhinoDoc& doc, const CRhinoObject& object, const wchar_t* key, const ON_wString& value) {
  // The object is const: the edit goes into a copy of its attributes, and the document call below
  // applies it.
  ON_3dmObjectAttributes attributes = object.Attributes();
  attributes.SetUserString(key, value.IsEmpty() ? nullptr : value.Array());
  return doc.ModifyObjectAttributes(CRhinoObjRef(object.Id()), attributes, true);
}

void WriteRigidPushTags(CRhinoDoc& doc, const CRhinoObject& object, const ON_wString& group, const wchar_t* role) {
  // Taken before the first change, because `object` may no longer be the document's current one
  // afterwards.
  const ON_UUID id = object.Id();
  SetObjectUserString(doc, object, kRigidPushGroupIdKey, group);
  // The first change replaced the object: the role goes onto its new version.
  if (const CRhinoObject* current = doc.LookupObject(id))
    SetObjectUserString(doc, *current, kRigidPushRoleKey, ON_wString(role));
}

// ---- spheres ----

bool GetBoundingSphere(const CRhinoObject& object, ON_3dPoint& centre, double& radius) {
  const ON_BoundingBox box = object.BoundingBox();
  if (!box.IsValid()) return false;
  const ON_3dPoint c = box.Center();
  // Half the diagonal makes the sphere enclose the whole box: a 3 x 4 x 12 box has diagonal 13 and
  // radius 6.5.
  const double r = 0.5 * box.Diagonal().Length();
  if (!c.IsValid() || !std::isfinite(r) || r <= ON_ZERO_TOLERANCE) return false;
  centre = c;
  radius = r;
  return true;
}

bool MakeRigidPushBody(const CRhinoObject& object, RigidPushBody& body) {
  ON_3dPoint centre;
  double radius = 0.0;
  if (!GetBoundingSphere(object, centre, radius)) return false;
  const ON_BoundingBox box = object.BoundingBox();
  // A flat object has a zero extent; the floor keeps its volume above zero, so a 2 x 3 x 0 box
  // gets mass 2 x 3 x 1e-6 = 6e-6.
  const double ex = std::max(kExtentFloor, box.m_max.x - box.m_min.x);
  const double ey = std::max(kExtentFloor, box.m_max.y - box.m_min.y);
  const double ez = std::max(kExtentFloor, box.m_max.z - box.m_min.z);
  RigidPushBody made;
  made.objectId = object.Id();
  made.restPosition = made.position = centre;
  made.radius = radius;
  // Both bounds keep the inverse below finite and above zero; a volume that overflows ends at the
  // ceiling.
  made.mass = std::clamp(std::max(kMassFloor, ex * ey * ez), kMassFloor, kMassCeiling);
  made.inverseMass = 1.0 / made.mass;
  body = made;
  return true;
}

// ---- the contact solver ----

double RestitutionCoefficient(double restitution) {
  // The cap makes every bounce lose speed even at the top of the scale: 5 would give 1.0 but
  // yields 0.9, and the default 0.1 gives 0.02.
  return std::isfinite(restitution) ? std::clamp(restitution / 5.0, 0.0, 0.9) : 0.0;
}

double FrictionCoefficient(double friction) {
  return std::isfinite(friction) ? std::clamp(2.0 * friction / 5.0, 0.0, 2.0) : 0.0;
}

void DampVelocity(ON_3dVector& velocity, double rate, double dt) {
  if (!(rate > 0.0) || !std::isfinite(rate) || !(dt > 0.0)) return;
  // One explicit step of exponential decay. The floor at 0 stops a large rate x dt from reversing
  // the velocity.
  velocity *= std::max(0.0, 1.0 - rate * dt);
}

void ResolveDriverContact(double e, double mu, const ON_3dPoint& driverCentre, const ON_3dVector& driverVelocity,
                          double driverRadius, RigidPushBody& body) {
  const ON_3dVector d = body.position - driverCentre;
  const double reach = driverRadius + body.radius;
  const double d2 = d * d;
  if (!(reach * reach > d2)) return;  // touching spheres are not in contact
  const double dist = std::sqrt(std::max(0.0, d2));
  const ON_3dVector n = ContactNormal(d, dist, ON_3dVector::ZAxis);
  const double penetration = reach - dist;
  // The body takes the whole correction, since the driver's path is given.
  if (std::isfinite(penetration) && penetration > 0.0) body.position += n * penetration;
  const double vn = (body.velocity - driverVelocity) * n;
  // A body already moving away from the driver gets no impulse; one here would pull it back.
  if (!std::isfinite(vn) || !(vn < 0.0)) return;
  // A driver moving at 10 into a resting body gives vn = -10; with e = 0.02 the body gains 10.2
  // along n and leaves the driver at 0.2.
  body.velocity += n * (-(1.0 + e) * vn);
  if (!(mu > 0.0)) return;
  const ON_3dVector w = body.velocity - driverVelocity;
  const ON_3dVector tangent = w - n * (w * n);
  const double length = tangent.Length();
  if (!std::isfinite(length) || !(length > kTangentThreshold)) return;
  const ON_3dVector t = tangent / length;
  const double j = -(1.0 + e) * vn;
  // Friction at most stops the sliding, as -(w * t) is exactly the sliding speed reversed, and is
  // limited to mu times the normal change: with mu = 0.4 and j = 10.2 it changes the speed by no
  // more than 4.08.
  body.velocity += t * std::clamp(-(w * t), -mu * j, mu * j);
}

void ResolveBodyPair(double e, double mu, RigidPushBody& a, RigidPushBody& b) {
  const ON_3dVector d = b.position - a.position;
  const double reach = a.radius + b.radius;
  const double d2 = d * d;
  if (!(reach * reach > d2)) return;
  const double dist = std::sqrt(std::max(0.0, d2));
  const ON_3dVector n = ContactNormal(d, dist, ON_3dVector::ZAxis);
  const double penetration = reach - dist;
  if (std::isfinite(penetration) && penetration > 0.0) {
    const double w = a.inverseMass + b.inverseMass;
    // The lighter body moves further: masses 1 and 3 give inverses 1 and 1/3, so shares of 0.75
    // and 0.25.
    const double shareA = w > 0.0 ? a.inverseMass / w : 0.5;
    const double shareB = w > 0.0 ? b.inverseMass / w : 0.5;
    a.position -= n * (penetration * shareA);
    b.position += n * (penetration * shareB);
  }
  const double vn = (b.velocity - a.velocity) * n;
  if (!std::isfinite(vn) || !(vn < 0.0)) return;
  const double w = a.inverseMass + b.inverseMass;
  // Two very heavy bodies have an inverse mass sum too small to divide by; they are separated but
  // exchange no impulse.
  if (!std::isfinite(w) || !(w > kTangentThreshold)) return;
  // The impulse is applied with opposite signs, which conserves momentum. With masses 1 and 3, vn
  // = -4 and e = 0, j is 3: a changes by 3 and b by 1, which cancels the approach.
  const double j = -(1.0 + e) * vn / w;
  a.velocity -= n * (j * a.inverseMass);
  b.velocity += n * (j * b.inverseMass);
  if (!(mu > 0.0)) return;
  const ON_3dVector rel = b.velocity - a.velocity;
  const ON_3dVector tangent = rel - n * (rel * n);
  const double length = tangent.Length();
  if (!std::isfinite(length) || !(length > kTangentThreshold)) return;
  const ON_3dVector t = tangent / length;
  const double jt = std::clamp(-(rel * t) / w, -mu * j, mu * j);
  a.velocity -= t * (jt * a.inverseMass);
  b.velocity += t * (jt * b.inverseMass);
}

// The bodies are moved in place and end in their last state, so a caller that still needs the
// starting state passes a copy.
bool SimulateRigidPush(const std::vector<ON_3dPoint>& driverCentres, double driverRadius, double fps,
                       const RigidPushParams& params, std::vector<RigidPushBody>& bodies,
                       std::vector<ON_3dPoint>& positions) {
  if (driverCentres.empty() || bodies.empty() || !std::isfinite(fps) || !(fps > 0.0)) return false;
  const double e = RestitutionCoefficient(params.restitution);
  const double mu = FrictionCoefficient(params.friction);
  const double dt = 1.0 / fps;
  const double h = dt / kPushSubsteps;
  const size_t bodyCount = bodies.size();
  positions.clear();
  positions.reserve(driverCentres.size() * bodyCount);
  for (size_t i = 0; i < driverCentres.size(); ++i) {
    const ON_3dPoint& driver = driverCentres[i];
    if (i > 0) {
      // The driver sits at this frame's centre for all the substeps, while its velocity is the
      // mean over the whole frame: 2 units at 24 fps is 48 units per second.
      const ON_3dVector driverVelocity = (driver - driverCentres[i - 1]) / dt;
      for (int s = 0; s < kPushSubsteps; ++s) {
        for (RigidPushBody& body : bodies) {
          body.position += body.velocity * h;
          DampVelocity(body.velocity, kDampingRate, h);
        }
        for (RigidPushBody& body : bodies) ResolveDriverContact(e, mu, driver, driverVelocity, driverRadius, body);
        // Starting at k + 1 visits each pair once and never pairs a body with itself.
        for (size_t k = 0; k < bodyCount; ++k)
          for (size_t l = k + 1; l < bodyCount; ++l) ResolveBodyPair(e, mu, bodies[k], bodies[l]);
      }
    }
    for (const RigidPushBody& body : bodies) positions.push_back(body.position);
  }
  return true;
}
