#pragma once
// Object poses and the frame math the constraint records share. A pose is
// the transform whose columns are an object's unit X, Y and Z axes and its
// base point, in world coordinates. Reading one never runs a command unless
// the caller binds a new constraint (PoseRead::Bind): every other read takes
// the stored frame, else a default frame made in memory.
#include <cstddef>
#include <vector>

#include "common/DiagnosticChannels.h"
#include "constraints/ConstraintRecords.h"
#include "on_string.h"

class AnimationManager;
class CRhinoDoc;
class CRhinoObject;
struct UserChange;

// Lengths, squared lengths and cross products at or below this count as zero;
// a transform within it of the identity is the identity.
constexpr double kConstraintZeroTolerance = 2.3283064365386963e-10;

enum class PoseRead {
  Stored,  // the stored frame, else an in-memory default frame
  Bind,    // the stored frame, else a base point is created for the object
  // The frame the object's geometry carries, else as Stored: for an object
  // a pass has just shaped anew from a shape kept elsewhere (a captive its
  // cage deforms from the shape it was captured with), whose frame strings
  // still tell where the moves before put it, not where the shape stands.
  Shape,
};

// False, pose the identity, for a nil id, a missing or deleted object, or no frame.
bool ReadObjectPose(CRhinoDoc& doc, const ON_UUID& objectId, ON_Xform& pose, PoseRead mode = PoseRead::Stored);
// The object whose frame stands for id: the object itself, also a source
// whose proxy plays in its place. The hidden source keeps its frame at
// rest, and the pose read carries it where the record says the proxy
// stands; the proxy's own frame comes from the shape a path bends at each
// time, so a record bound through it would say the source stands where it
// never stood. Null for a nil id or a missing or deleted object.
const CRhinoObject* PoseSourceObject(CRhinoDoc& doc, const ON_UUID& objectId);
// The pose of that object (PoseRead as above); false, pose the identity, for null.
bool ReadPoseOfSource(CRhinoDoc& doc, const CRhinoObject* source, ON_Xform& pose, PoseRead mode = PoseRead::Stored);

// A stored-mode pose read with the object version it came from. Every move
// or geometry change makes a new version (a new runtime serial number), and
// within a pass the frame of an object is written only right after a move of
// it: while id's pose source is still that version, a new read gives the
// same pose.
struct PoseReading {
  const CRhinoObject* source = nullptr;
  unsigned int serialNumber = 0;
  bool ok = false;
  // Read through the proxy standing in for the object: the pose is where the
  // record says the proxy stands, which the commit changes without a new
  // version of the object, so the reading never holds past its pass.
  bool throughProxy = false;
  ON_Xform pose = ON_Xform::IdentityTransformation;
};
bool ReadObjectPose(CRhinoDoc& doc, const ON_UUID& objectId, PoseReading& reading);
// The readings of many ids (readings[i] for the i-th id): every pose source
// is looked up before any frame is read, so that the look-ups of objects far
// apart in memory overlap instead of waiting one by one.
void ReadObjectPoses(CRhinoDoc& doc, const ON_UUID* ids, size_t count, std::vector<PoseReading>& readings);
bool ReadingStillHolds(CRhinoDoc& doc, const ON_UUID& objectId, const PoseReading& reading);
// The object's pose now, in the stored mode: the reading's while it still
// holds, else a new read; the object is looked up once either way. False,
// pose the identity, when the object has no pose now.
bool PoseSinceReading(CRhinoDoc& doc, const ON_UUID& objectId, const PoseReading& reading, ON_Xform& pose);
// The same for an id whose pose source (PoseSourceObject, null for none) was
// looked up just now.
bool PoseOfSourceSinceReading(CRhinoDoc& doc, const CRhinoObject* source, const PoseReading& reading, ON_Xform& pose);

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
// v unitised into out; false (out untouched) when v has no direction.
bool UnitizeInto(const ON_3dVector& v, ON_3dVector& out);
// v - (v.n) n, for a unit n.
ON_3dVector ProjectOffAxis(const ON_3dVector& v, const ON_3dVector& n);
ON_3dVector AnyPerpendicular(const ON_3dVector& v);
bool OrthonormalAxes(const ON_Xform& pose, ON_3dVector& x, ON_3dVector& y, ON_3dVector& z);
// The pose an object had before the user's change `change` (its U) carried
// it there: the change taken back, squared to a frame (a pose is a frame: a
// hand scale taken back moves its origin, not the length of its axes).
// False, pose untouched, when the change cannot be taken back.
bool TakeUserChangeBack(const ON_Xform& change, ON_Xform& pose);
// The user's change (U) of an object the animation poses, which its next
// pose drops: one a pass posed (it has a P), or one an active track of its
// own will pose and no pass has yet (a document just opened). Null for
// an object nothing animates (it stands where the user put it), or
// without a change or a manager.
const UserChange* ChangeTheAnimationDrops(const AnimationManager* manager, const ON_UUID& id);
bool FrameFromZAndXHint(const ON_3dVector& zIn, const ON_3dVector& xHint, ON_3dVector& x, ON_3dVector& y,
                        ON_3dVector& z);

// The frame of a rod carried by two pins: origin at the shared pin, X towards
// the end pin, Z the hint made perpendicular to X (else X crossed with a
// world axis), Y = Z x X. False, frame the identity, when the pins coincide.
bool BuildPinFrame(const ON_3dPoint& sharedPin, const ON_3dPoint& endPin, const ON_3dVector& axisHint, ON_Xform& frame);
// The side a planar limb is bent to: +1 when, seen from the tip of the
// root's Z axis, the middle joint lies counter-clockwise of the root-to-end
// direction, -1 clockwise; onStraight when it lies on that line (a
// straight or folded limb shows no side).
int PlanarIKBendSign(const ON_Xform& rootPose, const ON_3dPoint& midOrigin, const ON_3dPoint& endOrigin,
                     int onStraight = 1);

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

// Any of the sixteen entries differs by more than tol (a NaN difference does not count).
bool PosesDiffer(const ON_Xform& a, const ON_Xform& b, double tol);
// Same ids and every entry within the tolerance (a NaN difference passes);
// for any two maps of poses by id that run in the same id order.
template <class MapA, class MapB>
bool PoseMapsEqual(const MapA& a, const MapB& b, double tolerance) {
  if (a.size() != b.size()) return false;
  auto j = b.begin();
  for (auto i = a.begin(); i != a.end(); ++i, ++j)
    if (!IdsEqual(i->first, j->first) || PosesDiffer(i->second, j->second, tolerance)) return false;
  return true;
}
bool LookupPose(const PoseMap& poses, const ON_UUID& id, ON_Xform& pose);

// Refuses while playing; brings the timeline to time 0 before a bind reads poses.
bool CheckBindPrecondition(CRhinoDoc& doc, ON_wString& error);
// The TMN_RIVET_DEBUG switch, read once per process (a channel of the switchboard).
inline bool IsRivetDebugEnabled() { return DiagOn(Diag::Rivet); }
