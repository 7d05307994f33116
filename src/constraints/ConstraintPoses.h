#pragma once
// Object poses and the frame math the constraint records share. A pose is
// the transform whose columns are an object's unit X, Y and Z axes and its
// base point, in world coordinates. Reading one never runs a command unless
// the caller binds a new constraint (PoseRead::Bind): every other read takes
// the stored frame, else a default frame made in memory.
#include "constraints/ConstraintRecords.h"
#include "on_string.h"

class CRhinoDoc;

// Lengths, squared lengths and cross products at or below this count as zero;
// a transform within it of the identity is the identity.
constexpr double kConstraintZeroTolerance = 2.3283064365386963e-10;

enum class PoseRead {
  Stored,  // the stored frame, else an in-memory default frame
  Bind,    // the stored frame, else a base point is created for the object
};

// False, pose the identity, for a nil id, a missing or deleted object, or no frame.
bool ReadObjectPose(CRhinoDoc& doc, const ON_UUID& objectId, ON_Xform& pose, PoseRead mode = PoseRead::Stored);

// v unitised into out; false (out untouched) when v has no direction.
bool UnitOf(const ON_3dVector& v, ON_3dVector& out);
ON_Xform FrameXform(const ON_3dPoint& origin, const ON_3dVector& x, const ON_3dVector& y, const ON_3dVector& z);
ON_3dPoint PoseOrigin(const ON_Xform& pose);
ON_3dVector PoseAxisX(const ON_Xform& pose);
ON_3dVector PoseAxisY(const ON_Xform& pose);
ON_3dVector PoseAxisZ(const ON_Xform& pose);
// X for any index outside 0..2.
ON_3dVector PoseAxisByIndex(const ON_Xform& pose, int index);
bool IsUsablePose(const ON_Xform& pose);
// v - (v.n) n, for a unit n.
ON_3dVector ProjectOffAxis(const ON_3dVector& v, const ON_3dVector& n);
ON_3dVector AnyPerpendicular(const ON_3dVector& v);
bool OrthonormalAxes(const ON_Xform& pose, ON_3dVector& x, ON_3dVector& y, ON_3dVector& z);
bool FrameFromZAndXHint(const ON_3dVector& zIn, const ON_3dVector& xHint, ON_3dVector& x, ON_3dVector& y,
                        ON_3dVector& z);

// The follower axes that keep a Look's roll: up first, then the secondary.
int LookUpAxisIndex(int lookAxis);
int LookSecondaryUpAxisIndex(int lookAxis);
void CaptureLookUpAxes(const ON_Xform& followerPose, LookConstraint& look);
// The follower turned about its origin so that its look axis points at the target.
bool SolveLookAt(const ON_Xform& followerPose, const ON_3dPoint& targetPoint, const LookConstraint& look,
                 ON_Xform& result);
// t with |p0 + t d - c| = r (d unit); with useHint the root nearer to hint, else the larger.
bool SolveLineSphere(const ON_3dPoint& p0, const ON_3dVector& d, const ON_3dPoint& c, double r, bool useHint,
                     double hint, double& t);

// Same ids and every entry within the tolerance (a NaN difference passes).
bool PoseMapsEqual(const PoseMap& a, const PoseMap& b, double tolerance);
bool LookupPose(const PoseMap& poses, const ON_UUID& id, ON_Xform& pose);

// Refuses while playing; brings the timeline to time 0 before a bind reads poses.
bool CheckBindPrecondition(CRhinoDoc& doc, ON_wString& error);
// The TMN_RIVET_DEBUG switch, read once per process.
bool IsRivetDebugEnabled();
