/*
 * Binds one follower object to one driver by turning their present poses into a stored record.
 * Each Add function first goes through ReadBindPoses, then derives its bind data in a local
 * record, and last hands that record to CommitRecord with a callback that drops the follower's
 * older records. Every geometric check comes before the commit, so a failed add leaves the
 * constraint lists alone. Directions that cannot be normalised are either replaced by a fallback
 * axis or reported through error, depending on the kind.
 */
#include "constraints/ConstraintAdd.h"

#include <cmath>

#include "constraints/ConstraintPoses.h"
#include "constraints/KinematicConstraints.h"
#include "constraints/PairAdd.h"
#include "rhinoSdk.h"

namespace KinematicConstraints {

// The ids are checked before the document is read, and look only selects the wording of the
// messages. On failure poses may be half filled, for example with the driver read and the follower
// not, so callers use it only after true.
bool ReadBindPoses(CRhinoDoc& doc, const ON_UUID& driverId, const ON_UUID& followerId, bool look, BindPoses& poses,
                   ON_wString& error) {
  error = L"";
  if (IdsEqual(driverId, ON_nil_uuid) || IdsEqual(followerId, ON_nil_uuid)) {
    error = look ? L"Target or follower id is nil." : L"Driver or follower id is nil.";
    return false;
  }
  if (IdsEqual(driverId, followerId)) {
    error =
        look ? L"Target and follower cannot be the same object." : L"Driver and follower cannot be the same object.";
    return false;
  }
  // Must come before the reads, since a bind read may create a missing base point. It fills error
  // itself.
  if (!CheckBindPrecondition(doc, error)) return false;
  if (!ReadObjectPose(doc, driverId, poses.driver, PoseRead::Bind) ||
      !ReadObjectPose(doc, followerId, poses.follower, PoseRead::Bind)) {
    error = look ? L"Failed to read XYZ base point pose for target/follower."
                 : L"Failed to read XYZ base point pose for driver/follower.";
    return false;
  }
  return true;
}

namespace {

// On failure out still holds the unnormalised copy of v, so callers must overwrite it or give up.
bool UnitOrFail(const ON_3dVector& v, ON_3dVector& out) {
  out = v;
  return out.Unitize();
}

// The driver's Z axis and its X (else Y) axis projected off it, for a
// Hinge or a Screw; parallelMessage says which angle cannot be measured.
bool DriverAngleAxes(const ON_Xform& driver, const wchar_t* parallelMessage, ON_3dVector& axis, ON_3dVector& ref,
                     ON_wString& error) {
  // The axis has to be unit before anything is projected off it below.
  if (!UnitOrFail(PoseAxisZ(driver), axis)) {
    error = L"Driver Z axis is invalid.";
    return false;
  }
  // Y is tried only when X has nothing left after the projection. With axis (0,0,1) and X also
  // (0,0,1), X projects to zero and a Y of (0,1,0) becomes the reference.
  if (UnitOrFail(ProjectOffAxis(PoseAxisX(driver), axis), ref) ||
      UnitOrFail(ProjectOffAxis(PoseAxisY(driver), axis), ref))
    return true;
  error = parallelMessage;
  return false;
}

}  // namespace

bool AddFollow(CRhinoDoc& doc, const ON_UUID& driverId, const ON_UUID& followerId, bool followRotation,
               ON_wString& error) {
  BindPoses p;
  if (!ReadBindPoses(doc, driverId, followerId, false, p, error)) return false;
  const ON_3dVector d = PoseOrigin(p.follower) - PoseOrigin(p.driver);
  ON_3dVector x, y, z;
  OrthonormalAxes(p.driver, x, y, z);
  FollowConstraint record;
  record.driverId = driverId, record.followerId = followerId;
  // Dot products express the world offset in the driver's axes, so it turns with the driver. With
  // x = (0,1,0), y = (-1,0,0) and d = (0,5,0) the stored offset is (5,0,0).
  record.offset = ON_3dVector(d * x, d * y, d * z);
  record.followRotation = followRotation;
  return CommitRecord(
      doc, record, &KinematicConstraintState::follows,
      [&](KinematicConstraintState& s) {
        // Follow and Attach replace each other: both lists lose this follower, so it is never left
        // with one of each.
        DropFollowerOf(&KinematicConstraintState::follows, followerId)(s);
        DropFollowerOf(&KinematicConstraintState::attaches, followerId)(s);
      },
      error);
}

bool AddAttach(CRhinoDoc& doc, const ON_UUID& driverId, const ON_UUID& followerId, ON_wString& error) {
  BindPoses p;
  if (!ReadBindPoses(doc, driverId, followerId, false, p, error)) return false;
  ON_Xform inverse = p.driver;
  if (!inverse.Invert()) {
    error = L"Failed to invert driver pose.";
    return false;
  }
  AttachConstraint record;
  record.driverId = driverId, record.followerId = followerId;
  // The follower's pose in driver coordinates; multiplying the driver's bind pose by it gives the
  // follower's bind pose back.
  record.localPose = inverse * p.follower;
  return CommitRecord(
      doc, record, &KinematicConstraintState::attaches,
      [&](KinematicConstraintState& s) {
        DropFollowerOf(&KinematicConstraintState::attaches, followerId)(s);
        DropFollowerOf(&KinematicConstraintState::follows, followerId)(s);
      },
      error);
}

bool AddLook(CRhinoDoc& doc, const ON_UUID& targetId, const ON_UUID& followerId, ON_wString& error, int lookAxis) {
  BindPoses p;
  if (!ReadBindPoses(doc, targetId, followerId, true, p, error)) return false;
  // The target sits in the driver slot of BindPoses, so this vector runs from follower to target.
  const ON_3dVector apart = PoseOrigin(p.driver) - PoseOrigin(p.follower);
  // The dot product is the squared distance, and the negated comparison makes a NaN fail as well.
  if (!(apart * apart > kConstraintZeroTolerance)) {
    error = L"Target and follower centers coincide; cannot compute look direction.";
    return false;
  }
  LookConstraint record;
  record.targetId = targetId, record.followerId = followerId;
  // Stored as a read part would give it back.
  record.lookAxis = lookAxis == 1 || lookAxis == 2 ? lookAxis : 0;
  CaptureLookUpAxes(p.follower, record);
  // Only older Look records are dropped, so a follower keeps, say, its Follow and can be moved by
  // one and aimed by the other.
  return CommitRecord(doc, record, &KinematicConstraintState::looks,
                      DropFollowerOf(&KinematicConstraintState::looks, followerId), error);
}

bool AddHinge(CRhinoDoc& doc, const ON_UUID& driverId, const ON_UUID& followerId, ON_wString& error) {
  BindPoses p;
  if (!ReadBindPoses(doc, driverId, followerId, false, p, error)) return false;
  HingeConstraint record;
  // The axes are written straight into the local record; on failure it is simply discarded.
  if (!DriverAngleAxes(p.driver, L"Driver reference axis is parallel to Z; cannot measure hinge angle.", record.axis,
                       record.refAxis, error))
    return false;
  record.driverId = driverId, record.followerId = followerId;
  record.followerBindPose = p.follower;
  return CommitRecord(doc, record, &KinematicConstraintState::hinges,
                      DropFollowerOf(&KinematicConstraintState::hinges, followerId), error);
}

bool AddSlider(CRhinoDoc& doc, const ON_UUID& driverId, const ON_UUID& followerId, ON_wString& error) {
  BindPoses p;
  if (!ReadBindPoses(doc, driverId, followerId, false, p, error)) return false;
  ON_3dVector z;
  // A driver without a usable Z falls back to world Z here, where Hinge and Screw refuse to bind.
  if (!UnitOrFail(PoseAxisZ(p.driver), z)) z = ON_3dVector(0, 0, 1);
  SliderConstraint record;
  // The first usable direction wins: the line between the base points, then the driver's X, then
  // its Y, each flattened off z. With z = (0,0,1) and the follower at (3,4,7) from the driver,
  // (3,4,0) gives the axis (0.6,0.8,0).
  if (!UnitOrFail(ProjectOffAxis(PoseOrigin(p.follower) - PoseOrigin(p.driver), z), record.axis) &&
      !UnitOrFail(ProjectOffAxis(PoseAxisX(p.driver), z), record.axis) &&
      !UnitOrFail(ProjectOffAxis(PoseAxisY(p.driver), z), record.axis)) {
    error = L"Cannot infer slider axis direction.";
    return false;
  }
  record.driverId = driverId, record.followerId = followerId;
  record.driverBindOrigin = PoseOrigin(p.driver), record.followerBindOrigin = PoseOrigin(p.follower);
  OrthonormalAxes(p.follower, record.followerAxisX, record.followerAxisY, record.followerAxisZ);
  return CommitRecord(doc, record, &KinematicConstraintState::sliders,
                      DropFollowerOf(&KinematicConstraintState::sliders, followerId), error);
}

bool AddDistance(CRhinoDoc& doc, const ON_UUID& driverId, const ON_UUID& followerId, ON_wString& error) {
  BindPoses p;
  if (!ReadBindPoses(doc, driverId, followerId, false, p, error)) return false;
  const ON_3dVector v = PoseOrigin(p.follower) - PoseOrigin(p.driver);
  const double length = v.Length();
  // Coinciding base points are allowed: the driver's X axis then stands in for the direction,
  // which also avoids dividing by a length near zero. A NaN length takes the same branch.
  ON_3dVector direction = length > kConstraintZeroTolerance ? v / length : PoseAxisX(p.driver);
  if (!direction.Unitize()) direction = ON_3dVector(1, 0, 0);
  DistanceConstraint record;
  record.driverId = driverId, record.followerId = followerId;
  record.distance = length > 0 ? length : 0.0;  // NaN gives 0
  record.direction = direction;
  return CommitRecord(doc, record, &KinematicConstraintState::distances,
                      DropFollowerOf(&KinematicConstraintState::distances, followerId), error);
}

bool AddScrew(CRhinoDoc& doc, const ON_UUID& driverId, const ON_UUID& followerId, ON_wString& error) {
  BindPoses p;
  if (!ReadBindPoses(doc, driverId, followerId, false, p, error)) return false;
  ScrewConstraint record;
  if (!DriverAngleAxes(p.driver, L"Driver reference axis is parallel to Z; cannot measure screw angle.", record.axis,
                       record.refAxis, error))
    return false;
  record.driverId = driverId, record.followerId = followerId;
  // Unlike Hinge, which keeps the follower's whole bind pose, Screw keeps its origin and
  // orthonormal axes separately.
  record.followerBindOrigin = PoseOrigin(p.follower);
  OrthonormalAxes(p.follower, record.followerAxisX, record.followerAxisY, record.followerAxisZ);
  return CommitRecord(doc, record, &KinematicConstraintState::screws,
                      DropFollowerOf(&KinematicConstraintState::screws, followerId), error);
}

}  // namespace KinematicConstraints
