#pragma once
// The rigid push: a driver object shoves a set of dynamic bodies out of its
// way, every object taken as the sphere around its bounding box. Two object
// user strings tie the objects of one setup together. This part holds the
// tags, the spheres and the contact solver; the live push and the bake that
// use them are in RigidPushLive.h and RigidPushBake.h. UI thread only.
#include <vector>

#include "on_point.h"
#include "on_string.h"
#include "on_uuid.h"

class CRhinoDoc;
class CRhinoObject;

inline constexpr const wchar_t* kRigidPushGroupIdKey = L"Tamsorin.RigidPush.GroupId";
inline constexpr const wchar_t* kRigidPushRoleKey = L"Tamsorin.RigidPush.Role";
inline constexpr const wchar_t* kRigidPushDriverRole = L"Driver";
inline constexpr const wchar_t* kRigidPushDynamicRole = L"Dynamic";

// Friction and restitution on the user scale 0 .. 5.
struct RigidPushParams {
  double friction = 1.0;
  double restitution = 0.1;
};

// ---- tags ----

// The attribute user string trimmed at both ends; false (value empty) when
// it is missing or empty after trimming.
bool GetTrimmedUserString(const CRhinoObject& object, const wchar_t* key, ON_wString& value);
bool IsRigidPushDriver(const CRhinoObject& object);   // role "Driver", case ignored
bool IsRigidPushDynamic(const CRhinoObject& object);  // role "Dynamic", case ignored
// The setup's group id as text (compared as text, case ignored, never parsed).
bool GetRigidPushGroupId(const CRhinoObject& object, ON_wString& group);
// Sets the user string (an empty value removes the key) through the
// document's attribute change; what that change returns.
bool SetObjectUserString(CRhinoDoc& doc, const CRhinoObject& object, const wchar_t* key, const ON_wString& value);
void WriteRigidPushTags(CRhinoDoc& doc, const CRhinoObject& object, const ON_wString& group, const wchar_t* role);

// ---- spheres ----

// The centre of the object's world bounding box and half its diagonal;
// false when the box or centre is not valid or the radius is not finite or
// not above 2^-32.
bool GetBoundingSphere(const CRhinoObject& object, ON_3dPoint& centre, double& radius);

// ---- the contact solver ----

// User scale to coefficients: restitution / 5 in [0, 0.9]; 2 x friction / 5
// in [0, 2]; 0 for a value that is not finite.
double RestitutionCoefficient(double restitution);
double FrictionCoefficient(double friction);
// v x max(0, 1 - rate x dt), only for a finite rate above 0 and dt above 0.
void DampVelocity(ON_3dVector& velocity, double rate, double dt);

// One simulated body: a sphere with a mass taken from its box volume.
struct RigidPushBody {
  ON_UUID objectId = ON_nil_uuid;
  ON_3dPoint restPosition = ON_3dPoint::Origin;  // sphere centre at the start
  ON_3dPoint position = ON_3dPoint::Origin;
  ON_3dVector velocity = ON_3dVector::ZeroVector;  // model units per second
  double radius = 0.0;
  double mass = 1.0;
  double inverseMass = 1.0;
};
// A body at the object's sphere, its mass the box volume (each extent at
// least 1e-6; the volume clamped to 1e-6 .. 1e18); false without a sphere.
bool MakeRigidPushBody(const CRhinoObject& object, RigidPushBody& body);

// Pushes the body out of the driver's sphere (the driver does not yield)
// and reflects and rubs its velocity against the driver's.
void ResolveDriverContact(double e, double mu, const ON_3dPoint& driverCentre, const ON_3dVector& driverVelocity,
                          double driverRadius, RigidPushBody& body);
// Separates two overlapping bodies in inverse proportion to their masses and
// exchanges a normal and a friction impulse.
void ResolveBodyPair(double e, double mu, RigidPushBody& a, RigidPushBody& b);

// Runs the bake's motion: driverCentres holds the driver's sphere centre at
// each frame (N + 1 of them, 1 / fps apart); every later frame takes 8
// substeps of integration, damping, driver contacts and body pairs. positions
// receives, frame by frame, every body's position (frame-major: N + 1 rows of
// bodies.size()); the first row is where the bodies start. False, nothing
// written, for fewer than one frame, no body, or a rate that is not finite or
// not above 0.
bool SimulateRigidPush(const std::vector<ON_3dPoint>& driverCentres, double driverRadius, double fps,
                       const RigidPushParams& params, std::vector<RigidPushBody>& bodies,
                       std::vector<ON_3dPoint>& positions);
