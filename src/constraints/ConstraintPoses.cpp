/*
 * Turns an object's stored base-point frame into a world pose and supplies the frame math that
 * constraints bind and solve with. A read looks the object up, takes its frame from the first
 * source that yields a usable one, squares up the axes, and then moves the result to where a proxy
 * stands, if one does. A PoseReading keeps the pose with the object's identity, so a later call
 * can reuse it while that object is unchanged. The solvers lean on UnitOf leaving its output alone
 * on failure, which is how their fallback directions survive.
 */
#include "constraints/ConstraintPoses.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "animation/AnimationIdleSteps.h"
#include "animation/AnimationManager.h"
#include "animation/StandingRecord.h"
#include "common/Localization.h"
#include "constraints/ApplyInputs.h"
#include "evaluation/FrameHelpers.h"
#include "common/UndoRecordingPause.h"
#include "rhinoSdk.h"
#include "xyz/BasePointInterop.h"
#include "xyz/EnsureBasePoint.h"

namespace {

const ON_3dVector kWorldX(1, 0, 0), kWorldY(0, 1, 0), kWorldZ(0, 0, 1);

// The axes of a frame plane, orthonormal and right-handed.
void AxesOfPlane(const ON_Plane& plane, ON_3dVector& x, ON_3dVector& y, ON_3dVector& z) {
  // A plane normal that cannot be unitized leaves world Z in place here.
  ON_3dVector zAxis = kWorldZ;
  UnitOf(plane.zaxis, zAxis);
  if (FrameFromZAndXHint(zAxis, plane.xaxis, x, y, z)) return;
  ON_3dVector hint;
  if (!UnitOf(ON_CrossProduct(plane.yaxis, zAxis), hint) && !UnitOf(ProjectOffAxis(kWorldX, zAxis), hint) &&
      !UnitOf(ProjectOffAxis(kWorldY, zAxis), hint))
    hint = kWorldX;
  if (FrameFromZAndXHint(zAxis, hint, x, y, z)) return;
  z = zAxis;
  if (!UnitOf(ProjectOffAxis(kWorldX, z), x) && !UnitOf(ProjectOffAxis(kWorldY, z), x)) x = kWorldX;
  if (!UnitOf(ON_CrossProduct(z, x), y)) y = kWorldY;
  if (!UnitOf(ON_CrossProduct(y, z), x)) x = kWorldX;
}

// A proxy stands in for the object: its pose is read through that proxy.
bool ProxyStandsIn(CRhinoDoc& doc, const ON_UUID& sourceId) {
  const AnimationManager* manager = GetTrackAnimationManager();
  return manager && !IdsEqual(EffectiveProxyTarget(*manager, doc, sourceId), sourceId);
}

// Where a source whose proxy stands in stands, as the record holds it, from
// the pose of its own frame at rest: the pose the pass gave it through the
// proxy, with the user's change of the proxy over it. The bend is the
// proxy's shape, no pose: it moves nothing here. A follower the constraint
// pass placed since the proxy was last posed or bent stands at that
// placement: the commit moved the proxy there, never the source's frame, so
// read from that frame a pass that finds the records' cache gone (an Open's
// give-back) would move the proxy by the placement a second time. The pose
// at rest itself for an object no proxy stands in for.
ON_Xform StandingThroughProxy(CRhinoDoc& doc, const ON_UUID& sourceId, const ON_Xform& atRest) {
  const AnimationManager* manager = GetTrackAnimationManager();
  if (!manager) return atRest;
  const ON_UUID proxyId = EffectiveProxyTarget(*manager, doc, sourceId);
  if (IdsEqual(proxyId, sourceId)) return atRest;
  const StandingRecord& standing = manager->Pass().Standing();
  const AppliedPose* posed = standing.AppliedTo(sourceId);
  const bool throughProxy = posed && IdsEqual(posed->objectId, proxyId) && posed->transform.IsValid();
  // P acts on the left, so the rest pose is applied first and the proxy's move after it in world
  // space. Without a valid pose given through this very proxy, P stays identity.
  const ON_Xform P = throughProxy ? posed->transform : ON_Xform::IdentityTransformation;
  const std::uint64_t lastPosed = std::max(throughProxy ? posed->passId : 0, standing.PosePass(proxyId));
  const StandingRecord::Placement* placed = standing.PlacementOf(sourceId);
  // The newer event wins, and a tie goes to the placement. With the proxy last posed in pass 9, a
  // placement from pass 8 is stale and P * atRest is used, while one from pass 9 is taken as it
  // is.
  const ON_Xform standsAt = placed && placed->pass >= lastPosed && placed->frame.IsValid() ? placed->frame : P * atRest;
  const UserChange* change = standing.UserChangeOf(proxyId);
  return change && change->xform.IsValid() ? change->xform * standsAt : standsAt;
}

}  // namespace

// A deleted object counts as missing, so callers need only test for null.
const CRhinoObject* PoseSourceObject(CRhinoDoc& doc, const ON_UUID& objectId) {
  const CRhinoObject* object = doc.LookupObject(objectId);
  return object && !object->IsDeleted() ? object : nullptr;
}

bool ReadObjectPose(CRhinoDoc& doc, const ON_UUID& objectId, ON_Xform& pose, PoseRead mode) {
  pose = ON_Xform::IdentityTransformation;
  if (IdsEqual(objectId, ON_nil_uuid)) return false;
  return ReadPoseOfSource(doc, PoseSourceObject(doc, objectId), pose, mode);
}

namespace {

// Expects reading.source to be set already, or null for a missing object. The serial number and
// proxy flag are recorded even when the pose read fails, so that a failed reading can also be
// recognized later as still current.
bool CompleteReading(CRhinoDoc& doc, PoseReading& reading) {
  if (reading.source) reading.serialNumber = reading.source->RuntimeSerialNumber();
  reading.throughProxy = reading.source && ProxyStandsIn(doc, reading.source->ModelObjectId());
  reading.ok = reading.source && ReadPoseOfSource(doc, reading.source, reading.pose, PoseRead::Stored);
  return reading.ok;
}

}  // namespace

bool ReadObjectPose(CRhinoDoc& doc, const ON_UUID& objectId, PoseReading& reading) {
  reading = PoseReading();
  if (!IdsEqual(objectId, ON_nil_uuid)) reading.source = PoseSourceObject(doc, objectId);
  return CompleteReading(doc, reading);
}

// Entry i of readings answers ids[i], with repeated ids read again each time. Nil or missing ids
// keep their slot with ok false, so the indices stay aligned.
void ReadObjectPoses(CRhinoDoc& doc, const ON_UUID* ids, size_t count, std::vector<PoseReading>& readings) {
  readings.assign(count, PoseReading());
  for (size_t i = 0; i < count; ++i)
    if (!IdsEqual(ids[i], ON_nil_uuid)) readings[i].source = PoseSourceObject(doc, ids[i]);
  for (PoseReading& reading : readings) CompleteReading(doc, reading);
}

namespace {

// The pointer alone is not enough, since a new object may reuse a freed address; the runtime
// serial number tells them apart. The stored pointer is compared but not dereferenced, as it may
// be stale. A reading through a proxy does not hold, because its pose also depends on the standing
// record, which can change while the source object stays the same.
bool ReadingHoldsFor(const CRhinoObject* source, const PoseReading& reading) {
  return reading.source && !reading.throughProxy && source == reading.source &&
         source->RuntimeSerialNumber() == reading.serialNumber;
}

}  // namespace

bool ReadingStillHolds(CRhinoDoc& doc, const ON_UUID& objectId, const PoseReading& reading) {
  return reading.source && ReadingHoldsFor(PoseSourceObject(doc, objectId), reading);
}

bool PoseSinceReading(CRhinoDoc& doc, const ON_UUID& objectId, const PoseReading& reading, ON_Xform& pose) {
  pose = ON_Xform::IdentityTransformation;
  if (IdsEqual(objectId, ON_nil_uuid)) return false;
  return PoseOfSourceSinceReading(doc, PoseSourceObject(doc, objectId), reading, pose);
}

// A reading that still holds answers for its failure too: with ok false this returns false and
// identity instead of reading the object again.
bool PoseOfSourceSinceReading(CRhinoDoc& doc, const CRhinoObject* source, const PoseReading& reading, ON_Xform& pose) {
  pose = ON_Xform::IdentityTransformation;
  if (!ReadingHoldsFor(source, reading)) return ReadPoseOfSource(doc, source, pose, PoseRead::Stored);
  if (reading.ok) pose = reading.pose;
  return reading.ok;
}

// Tries the cheaper frame sources before the full read and clears the frame between attempts, so
// no half-filled result leaks into the next one. Only Shape mode consults the user data first, and
// only Bind mode asks for a base point to be ensured on the object.
bool ReadPoseOfSource(CRhinoDoc& doc, const CRhinoObject* object, ON_Xform& pose, PoseRead mode) {
  pose = ON_Xform::IdentityTransformation;
  if (!object) return false;
  // A pose needs the point and the plane only. Strings that hold both give
  // them as the full read would (which goes on to the stored data only for
  // what the strings lack, the extents among them): one cached read then.
  XYZFrame frame;
  // Captures the frame by reference, so each call judges whatever the latest attempt has filled
  // in.
  const auto usable = [&frame] { return frame.hasPoint && frame.point.IsValid(); };
  bool good =
      mode == PoseRead::Shape && BasePointInterop::GetFrameFromUserData(object, frame) && usable() && frame.hasFrame;
  if (!good) {
    frame = XYZFrame();
    good = BasePointInterop::GetFrameFromAttributes(object, frame) && usable() && frame.hasFrame;
  }
  bool planeValid = good && frame.frame.IsValid();
  // Here the point alone is enough for success. A missing or invalid plane does not fail the read;
  // it only leaves planeValid false.
  if (!planeValid) {
    frame = XYZFrame();
    good = BasePointInterop::GetFrame(object, frame) && usable();
    planeValid = good && frame.hasFrame && frame.frame.IsValid();
  }
  if (!good) {
    frame = XYZFrame();
    if (mode == PoseRead::Bind) {
      // The frame a record binds to is the engine's, as the record is: an
      // undo that took it away would leave the record bound to nothing the
      // object carries, and its pose read from world axes ever after.
      const UndoRecordingPause engineOwn(doc);
      const CRhinoObject* current = object;
      if (!BasePointInterop::EnsureBasePoint(doc, object, frame, current, false)) return false;
    } else {
      BasePointInterop::MakeDefaultFrame(doc, object, frame, false);
    }
    planeValid = frame.hasFrame && frame.frame.IsValid();
  }
  // Without a valid plane the world axes stand, so the frame is a plain translation to the point.
  ON_3dVector x = kWorldX, y = kWorldY, z = kWorldZ;
  if (planeValid) AxesOfPlane(frame.frame, x, y, z);
  pose = StandingThroughProxy(doc, object->ModelObjectId(), FrameXform(frame.point, x, y, z));
  return pose.IsValid();
}

// Writes out only on success. Callers preset out with a fallback and may ignore the result, or
// chain several attempts with && on the negated calls; clearing out on failure would break both.
// Working on a copy also lets v and out be the same vector.
bool UnitOf(const ON_3dVector& v, ON_3dVector& out) {
  ON_3dVector u = v;
  if (!u.Unitize()) return false;
  out = u;
  return true;
}

// The axes and origin become the matrix columns, and the bottom row stays 0 0 0 1 from the
// identity. With world axes and origin (5,0,0), the local point (1,0,0) maps to (6,0,0).
ON_Xform FrameXform(const ON_3dPoint& origin, const ON_3dVector& x, const ON_3dVector& y, const ON_3dVector& z) {
  ON_Xform m = ON_Xform::IdentityTransformation;
  const double columns[4][3] = {{x.x, x.y, x.z}, {y.x, y.y, y.z}, {z.x, z.y, z.z}, {origin.x, origin.y, origin.z}};
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 3; ++row) m[row][column] = columns[column][row];
  return m;
}

ON_3dPoint PoseOrigin(const ON_Xform& pose) { return pose * ON_3dPoint(0, 0, 0); }

namespace {
// Subtracting the mapped origin removes the translation but keeps any scale, so the result need
// not be a unit vector. A pose that doubles and then moves by 5 along X gives (7,0,0) - (5,0,0) =
// (2,0,0) for the X axis.
ON_3dVector PoseAxisOf(const ON_Xform& pose, const ON_3dVector& axis) {
  return pose * (ON_3dPoint(0, 0, 0) + axis) - pose * ON_3dPoint(0, 0, 0);
}
}  // namespace

ON_3dVector PoseAxisX(const ON_Xform& pose) { return PoseAxisOf(pose, kWorldX); }
ON_3dVector PoseAxisY(const ON_Xform& pose) { return PoseAxisOf(pose, kWorldY); }
ON_3dVector PoseAxisZ(const ON_Xform& pose) { return PoseAxisOf(pose, kWorldZ); }

// An index other than 1 or 2 gives the X axis.
ON_3dVector PoseAxisByIndex(const ON_Xform& pose, int index) {
  if (index == 1) return PoseAxisY(pose);
  if (index == 2) return PoseAxisZ(pose);
  return PoseAxisX(pose);
}

bool IsUsablePose(const ON_Xform& pose) { return pose.IsValid() && std::isfinite(pose[0][0]); }

bool UnitizeInto(const ON_3dVector& v, ON_3dVector& out) { return UnitOf(v, out); }

// X runs from the shared pin to the end pin, and Z is the hint with its part along X removed. For
// pins (0,0,0) and (4,0,0) with hint (1,0,1), X is (1,0,0), Z becomes (0,0,1) and Y is (0,1,0).
// Coincident pins give false and an identity frame.
bool BuildPinFrame(const ON_3dPoint& sharedPin, const ON_3dPoint& endPin, const ON_3dVector& axisHint,
                   ON_Xform& frame) {
  frame = ON_Xform::IdentityTransformation;
  ON_3dVector x, y, z = kWorldZ;
  if (!UnitOf(endPin - sharedPin, x)) return false;
  UnitOf(axisHint, z);
  // A hint along the rod leaves nothing after the projection, so a perpendicular is built from a
  // world axis instead. X can be parallel to at most one of them.
  if (!UnitOf(z - (z * x) * x, z) && !UnitOf(ON_CrossProduct(x, kWorldX), z) &&
      !UnitOf(ON_CrossProduct(x, kWorldY), z) && !UnitOf(ON_CrossProduct(x, kWorldZ), z))
    return false;
  if (!UnitOf(ON_CrossProduct(z, x), y) || !UnitOf(ON_CrossProduct(x, y), z)) return false;
  frame = FrameXform(sharedPin, x, y, z);
  return frame.IsValid();
}

// Gives the side of the root-to-end line on which the middle joint lies, seen in the root's XY
// plane. With an identity root, end (2,0,0) and middle (1,1,0), c = 2 * 1 - 0 * 1 = 2, so the sign
// is 1; middle (1,-1,0) gives -1.
int PlanarIKBendSign(const ON_Xform& rootPose, const ON_3dPoint& midOrigin, const ON_3dPoint& endOrigin,
                     int onStraight) {
  ON_3dVector x, y, z;
  OrthonormalAxes(rootPose, x, y, z);
  const ON_3dPoint rootOrigin = PoseOrigin(rootPose);
  ON_3dVector zRoot = kWorldZ;
  UnitOf(PoseAxisZ(rootPose), zRoot);
  const ON_3dVector upper = ProjectOffAxis(midOrigin - rootOrigin, zRoot);
  const ON_3dVector reach = ProjectOffAxis(endOrigin - rootOrigin, z);
  const double c = (reach * x) * (upper * y) - (reach * y) * (upper * x);
  // A nearly straight limb has no reliable side, so the caller's choice decides. c is a product of
  // two lengths, not an angle.
  if (std::fabs(c) <= kConstraintZeroTolerance) return onStraight;
  return c > 0 ? 1 : -1;
}

// n must be a unit vector, or the wrong amount is subtracted. For v (3,4,0) and n (1,0,0) the
// result is (0,4,0).
ON_3dVector ProjectOffAxis(const ON_3dVector& v, const ON_3dVector& n) { return v - (v * n) * n; }

// The hint switches to Y when v is close to X, where a cross product with X would nearly vanish.
// The second attempt catches a short v along X, such as (0.5,0,0), which the 0.9 test lets
// through. A zero v yields world X.
ON_3dVector AnyPerpendicular(const ON_3dVector& v) {
  const ON_3dVector hint = std::fabs(v.x) < 0.9 ? kWorldX : kWorldY;
  ON_3dVector result;
  if (UnitOf(ON_CrossProduct(v, hint), result) || UnitOf(ON_CrossProduct(v, kWorldZ), result)) return result;
  return kWorldX;
}

// Strips scale and shear: X keeps its direction, Y loses its part along X, and Z follows from
// their cross product, so a mirrored pose also comes out right-handed. All three outputs are set
// even when the result is false.
bool OrthonormalAxes(const ON_Xform& pose, ON_3dVector& x, ON_3dVector& y, ON_3dVector& z) {
  if (!UnitOf(PoseAxisX(pose), x)) x = kWorldX;
  const ON_3dVector yAxis = PoseAxisY(pose);
  if (!UnitOf(yAxis - (yAxis * x) * x, y)) y = kWorldY;
  if (!UnitOf(ON_CrossProduct(x, y), z) && !UnitOf(PoseAxisZ(pose), z)) z = kWorldZ;
  // Y is rebuilt because a fallback used above may not be perpendicular to X.
  if (UnitOf(ON_CrossProduct(z, x), y)) return true;
  y = kWorldY;
  return false;
}

// A user change multiplies a pose from the left, so its inverse does too: a change of +3 along X
// takes an origin at x = 5 back to x = 2. The pose is written only on success, with its axes made
// orthonormal again.
bool TakeUserChangeBack(const ON_Xform& change, ON_Xform& pose) {
  ON_Xform back = change;
  ON_3dVector x, y, z;
  if (!back.Invert()) return false;
  const ON_Xform taken = back * pose;
  if (!OrthonormalAxes(taken, x, y, z)) return false;
  pose = FrameXform(PoseOrigin(taken), x, y, z);
  return true;
}

const UserChange* ChangeTheAnimationDrops(const AnimationManager* manager, const ON_UUID& id) {
  if (!manager) return nullptr;
  const StandingRecord& standing = manager->Pass().Standing();
  const UserChange* change = standing.AnyUserChange() ? standing.UserChangeOf(id) : nullptr;
  // The change counts only where the animation has applied a pose to the object or has an active
  // track on it; otherwise the answer is null.
  return change && (standing.AppliedTo(id) || HasActiveTrack(*manager, id)) ? change : nullptr;
}

// Z takes priority and X bends to it: Z (0,0,1) with hint (1,0,1) gives X (1,0,0) and Y (0,1,0). A
// hint parallel to Z gives way to the world axes in turn. On false, some outputs may already be
// written.
bool FrameFromZAndXHint(const ON_3dVector& zIn, const ON_3dVector& xHint, ON_3dVector& x, ON_3dVector& y,
                        ON_3dVector& z) {
  if (!UnitOf(zIn, z)) z = kWorldZ;
  if (!UnitOf(ProjectOffAxis(xHint, z), x) && !UnitOf(ProjectOffAxis(kWorldX, z), x) &&
      !UnitOf(ProjectOffAxis(kWorldY, z), x) && !UnitOf(ProjectOffAxis(kWorldZ, z), x))
    return false;
  return UnitOf(ON_CrossProduct(z, x), y) && UnitOf(ON_CrossProduct(y, z), x);
}

// For look axes 0, 1 and 2 the up axis is 2, 2 and 0, and the secondary one is 1, 0 and 1. The
// three indices therefore always differ, and the up choice must match the axis assignments in
// SolveLookAt.
int LookUpAxisIndex(int lookAxis) { return lookAxis == 0 || lookAxis == 1 ? 2 : 0; }
int LookSecondaryUpAxisIndex(int lookAxis) { return lookAxis == 1 ? 0 : 1; }

void CaptureLookUpAxes(const ON_Xform& followerPose, LookConstraint& look) {
  look.upCaptured = true;
  // An axis without a direction is stored as unset, which SolveLookAt skips through its IsValid
  // test.
  if (!UnitOf(PoseAxisByIndex(followerPose, LookUpAxisIndex(look.lookAxis)), look.upHint))
    look.upHint = ON_3dVector::UnsetVector;
  if (!UnitOf(PoseAxisByIndex(followerPose, LookSecondaryUpAxisIndex(look.lookAxis)), look.upHintSecondary))
    look.upHintSecondary = ON_3dVector::UnsetVector;
}

// When no aim can be formed, as with a target at the follower's origin or an unknown look axis,
// this returns true with the pose unchanged. False means only that the built frame is invalid.
bool SolveLookAt(const ON_Xform& followerPose, const ON_3dPoint& targetPoint, const LookConstraint& look,
                 ON_Xform& result) {
  result = followerPose;
  const ON_3dPoint origin = PoseOrigin(followerPose);
  ON_3dVector aim;
  if (!UnitOf(targetPoint - origin, aim)) return true;
  // Order is priority: the captured hints come first so the roll follows the bind rather than the
  // current pose. Candidates parallel to the aim project to nothing and are passed over, as are
  // the zero vectors standing in for uncaptured hints.
  const ON_3dVector candidates[] = {look.upCaptured ? look.upHint : ON_3dVector::ZeroVector,
                                    look.upCaptured ? look.upHintSecondary : ON_3dVector::ZeroVector,
                                    PoseAxisByIndex(followerPose, LookUpAxisIndex(look.lookAxis)),
                                    PoseAxisByIndex(followerPose, LookSecondaryUpAxisIndex(look.lookAxis)),
                                    kWorldY,
                                    kWorldX,
                                    kWorldZ};
  ON_3dVector up;
  bool found = false;
  for (const ON_3dVector& candidate : candidates)
    if (candidate.IsValid() && UnitOf(ProjectOffAxis(candidate, aim), up)) {
      found = true;
      break;
    }
  if (!found) return true;
  ON_3dVector x = PoseAxisX(followerPose), y = PoseAxisY(followerPose), z = PoseAxisZ(followerPose);
  bool ok = false;
  // The cross product order keeps each frame right-handed. With look axis 0, aim (0,1,0) and up
  // (0,0,1), Y becomes Z x X = (-1,0,0).
  switch (look.lookAxis) {
    case 0:
      x = aim, z = up;
      ok = UnitOf(ON_CrossProduct(z, x), y) && UnitOf(ON_CrossProduct(x, y), z);
      break;
    case 1:
      y = aim, z = up;
      ok = UnitOf(ON_CrossProduct(y, z), x) && UnitOf(ON_CrossProduct(x, y), z);
      break;
    case 2:
      z = aim, x = up;
      ok = UnitOf(ON_CrossProduct(z, x), y) && UnitOf(ON_CrossProduct(y, z), x);
      break;
    default: return true;
  }
  if (!ok) return true;
  result = FrameXform(origin, x, y, z);
  return result.IsValid();
}

// d must be a unit vector, as the quadratic drops its leading coefficient. For p0 at the origin, d
// along X, c (5,0,0) and r 3, b is -5, k is 16 and disc is 9, so the hits are t = 8 and 2. Without
// a hint the larger is taken; hint 1 picks 2, and a tie picks the larger. A miss leaves t
// untouched.
bool SolveLineSphere(const ON_3dPoint& p0, const ON_3dVector& d, const ON_3dPoint& c, double r, bool useHint,
                     double hint, double& t) {
  const ON_3dVector v = p0 - c;
  const double b = d * v;
  const double k = v * v - r * r;
  const double disc = b * b - k;
  if (disc < 0) return false;
  const double s = std::sqrt(std::fmax(0.0, disc));
  const double t1 = -b + s, t2 = -b - s;
  if (useHint)
    t = std::fabs(t2 - hint) >= std::fabs(t1 - hint) ? t1 : t2;
  else
    t = t1 >= t2 ? t1 : t2;
  return true;
}

// A missing id leaves pose as it was, whereas a stored but invalid pose is copied out and still
// returns false.
bool LookupPose(const PoseMap& poses, const ON_UUID& id, ON_Xform& pose) {
  const auto found = poses.find(id);
  if (found == poses.end()) return false;
  pose = found->second;
  return pose.IsValid();
}

// Passing this check can move the timeline to 0, so poses must be read after it, not before. The
// error text is set only when the result is false.
bool CheckBindPrecondition(CRhinoDoc&, ON_wString& error) {
  AnimationManager* manager = GetTrackAnimationManager();
  if (!manager) return true;
  if (manager->IsPlaying()) {
    error = L"Cannot add constraints while playing.";
    return false;
  }
  const double t = manager->GetCurrentTime();
  // Times within 1e-9 of zero count as zero and cause no seek.
  if (!std::isfinite(t) || std::fabs(t) <= 1e-9) return true;
  RhinoApp().Print(Tr("constraints.bind.auto_seek_to_zero",
                      L"[TMNConstraints] Current time is not 0; auto-seeking to 0s for constraint binding.\n"));
  if (!manager->Seek(0.0)) {
    error = L"Failed to seek timeline to time 0 for constraint binding.";
    return false;
  }
  return true;
}
