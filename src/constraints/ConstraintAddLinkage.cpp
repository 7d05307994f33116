/*
 * Binds two linkages of three objects each: a rod held between two pins, and a crank, rod and
 * piston. The first becomes one record; the second becomes three that work together, a Follow, a
 * Piston and a Look. All checks and new ids come first. Then the old lists are captured, the
 * records being replaced are dropped, the new ones appended and the edit committed, in that order,
 * so an early return leaves the lists as they were.
 */
#include "constraints/ConstraintAddLinkage.h"

#include <cmath>

#include "common/Localization.h"
#include "constraints/ConstraintBindUndo.h"
#include "constraints/ConstraintPoses.h"
#include "constraints/KinematicConstraints.h"
#include "rhinoSdk.h"

namespace KinematicConstraints {

namespace {

// The last choice for a hinge axis when no object offers a usable Z.
const ON_3dVector kLinkageWorldZ(0, 0, 1);

// The id checks of a three-object mechanism: none nil, all different.
bool LinkageIdsUsable(const ON_UUID& a, const ON_UUID& b, const ON_UUID& c, const wchar_t* nilMessage,
                      const wchar_t* sameMessage, ON_wString& error) {
  error = L"";
  if (IdsEqual(a, ON_nil_uuid) || IdsEqual(b, ON_nil_uuid) || IdsEqual(c, ON_nil_uuid)) {
    error = nilMessage;
    return false;
  }
  if (IdsEqual(a, b) || IdsEqual(a, c) || IdsEqual(b, c)) {
    error = sameMessage;
    return false;
  }
  return true;
}

// The bind precondition, then the three poses in order.
bool ReadLinkagePoses(CRhinoDoc& doc, const ON_UUID (&ids)[3], ON_Xform (&poses)[3], const wchar_t* readMessage,
                      ON_wString& error) {
  // Fills error itself on failure, so readMessage is kept for the pose reads.
  if (!CheckBindPrecondition(doc, error)) return false;
  for (int i = 0; i < 3; ++i) {
    if (!ReadObjectPose(doc, ids[i], poses[i], PoseRead::Bind)) {
      error = readMessage;
      return false;
    }
  }
  return true;
}

// v unitised, else the fallback.
ON_3dVector UnitOr(const ON_3dVector& v, const ON_3dVector& fallback) {
  ON_3dVector out;
  return UnitOf(v, out) ? out : fallback;
}

// Works for any record type with a followerId. Link2Pin records are keyed by rodId and have to be
// removed separately.
template <class Record>
void DropRecordsOf(std::vector<Record>& list, const ON_UUID& id) {
  RemoveRecordsOfFollower(list, &Record::followerId, id);
}

// The piston's slide direction in the plane of the crank: the piston's X or
// Y axis, whichever lies closer to the rod-to-piston direction (X on a tie),
// else the one axis usable, else that direction itself.
bool InferSlideAxis(const ON_Xform& piston, const ON_3dPoint& rodOrigin, const ON_3dVector& crankZ, ON_3dVector& axis) {
  // Only the size of the dot products counts, so the axis may point away from the piston's side.
  // With X = (1,0,0), Y = (0,1,0) and d = (0.8,0.6,0), 0.8 beats 0.6 and X is taken.
  ON_3dVector d, xP, yP;
  const bool dOk = UnitOf(ProjectOffAxis(PoseOrigin(piston) - rodOrigin, crankZ), d);
  const bool xOk = UnitOf(ProjectOffAxis(PoseAxisX(piston), crankZ), xP);
  const bool yOk = UnitOf(ProjectOffAxis(PoseAxisY(piston), crankZ), yP);
  if (xOk && yOk && dOk)
    axis = std::fabs(xP * d) >= std::fabs(yP * d) ? xP : yP;
  else if (xOk || yOk)
    axis = xOk ? xP : yP;
  else if (dOk)
    axis = d;
  else
    return false;
  return axis.Unitize();
}

// Whether a usable Z axis of pose lies within the hinge tolerance of crankZ;
// a pose whose Z does not normalise is not tested.
bool ZParallelToCrank(const ON_Xform& pose, const ON_3dVector& crankZ) {
  ON_3dVector z;
  // The absolute value lets an axis pointing the opposite way pass; 0.95 is a tilt of about 18
  // degrees.
  return !UnitOf(PoseAxisZ(pose), z) || std::fabs(z * crankZ) >= 0.95;
}

}  // namespace

// Stores the rod's pose relative to a frame spanned by the two pins, so the rod can be placed
// again from the pins alone.
bool AddLink2Pin(CRhinoDoc& doc, const ON_UUID& rodId, const ON_UUID& sharedPinId, const ON_UUID& endPinId,
                 ON_wString& error) {
  if (!LinkageIdsUsable(rodId, sharedPinId, endPinId, L"Rod or pin id is nil.",
                        L"Rod/SharedPin/EndPin must be different objects.", error))
    return false;
  ON_Xform poses[3];
  if (!ReadLinkagePoses(doc, {rodId, sharedPinId, endPinId}, poses, L"Failed to read XYZ base point pose for rod/pins.",
                        error))
    return false;
  const ON_Xform& rod = poses[0];
  const ON_3dPoint shared = PoseOrigin(poses[1]), end = PoseOrigin(poses[2]);
  // The rod's Z comes first, then the shared pin's, then world Z, so the axis always has a value.
  const ON_3dVector axis = UnitOr(PoseAxisZ(rod), UnitOr(PoseAxisZ(poses[1]), kLinkageWorldZ));
  ON_Xform frame;
  if (!BuildPinFrame(shared, end, axis, frame)) {
    error = L"SharedPin and EndPin are too close or frame is invalid.";
    return false;
  }
  ON_Xform inverse = frame;
  if (!inverse.Invert()) {
    error = L"Failed to invert pin frame.";
    return false;
  }
  // Tested apart from the frame, so that the stored length is above the tolerance and not NaN.
  const double distance = shared.DistanceTo(end);
  if (!(distance > kConstraintZeroTolerance)) {
    error = L"SharedPin and EndPin are too close.";
    return false;
  }
  Link2PinConstraint record;
  // These records go into the lists directly and not through CommitRecord, so the id is made here,
  // before anything is edited.
  if (!NewConstraintId(record.id)) {
    error = L"Failed to create constraint id.";
    return false;
  }
  record.enabled = true;
  record.rodId = rodId, record.sharedPinId = sharedPinId, record.endPinId = endPinId;
  record.axis = axis;
  record.pinDistance = distance;
  // The rod in pin-frame coordinates; frame * rodLocalPose gives the rod's bind pose back.
  record.rodLocalPose = inverse * rod;

  // The add is the user's step: its Undo gives back the records it replaced.
  KinematicConstraintState before = TakeLists(doc);
  // The edits below must stay after the capture in before, or Undo would bring back lists that are
  // already changed.
  KinematicConstraintState& state = GetOrCreateState(doc);
  RemoveRecordsOfFollower(state.link2Pins, &Link2PinConstraint::rodId, rodId);
  // The rod leaves every record that drove it as a follower.
  ConstraintKinds::ForEach([&](auto kind) {
    using Kind = decltype(kind);
    // Being if constexpr on a dependent type, the call is not instantiated for kinds without the
    // flag, so those need no followerId.
    if constexpr (Kind::kReplacedByLinkageRod) DropRecordsOf(Kind::List(state), rodId);
  });
  state.link2Pins.push_back(record);
  CommitListsEdit(doc, state, std::move(before));
  return true;
}

// The Follow carries the rod's base point on the crank pin, the Piston slides the piston along a
// line, and the Look aims the rod at the piston.
bool AddPistonMechanism(CRhinoDoc& doc, const ON_UUID& crankId, const ON_UUID& rodId, const ON_UUID& pistonId,
                        ON_wString& error) {
  if (!LinkageIdsUsable(crankId, rodId, pistonId, L"Crank/rod/piston id is nil.",
                        L"Crank/rod/piston must be different objects.", error))
    return false;
  ON_Xform poses[3];
  if (!ReadLinkagePoses(doc, {crankId, rodId, pistonId}, poses,
                        L"Failed to read XYZ base point pose for crank/rod/piston.", error))
    return false;
  const ON_Xform &crank = poses[0], &rod = poses[1], &piston = poses[2];
  const ON_3dVector zC = UnitOr(PoseAxisZ(crank), kLinkageWorldZ);
  const ON_3dPoint oR = PoseOrigin(rod), oP = PoseOrigin(piston);
  // The rod's base point is the crank pin, so v is the crank arm.
  const ON_3dVector v = oR - PoseOrigin(crank);
  ON_3dVector x, y, z;
  OrthonormalAxes(crank, x, y, z);
  // The arm in the crank's own axes. The Follow and the Piston both store this value, so they
  // agree on where the pin is.
  const ON_3dVector crankPinLocal(v * x, v * y, v * z);

  ON_3dVector slideAxis;
  if (!InferSlideAxis(piston, oR, zC, slideAxis)) {
    error = Tr("constraints.crankpiston.err.slide_axis_infer_failed",
               L"Failed to infer piston slide axis: ensure the rod direction is not parallel to Z, and bind near the "
               L"rod's near-straight pose (TDC/BDC) if possible.");
    return false;
  }
  if (!ZParallelToCrank(piston, zC)) {
    error = Tr("constraints.crankpiston.err.piston_z_not_parallel",
               L"Crank Z and piston Z are not parallel enough. In Z-only mode, hinge axes must be aligned/parallel.");
    return false;
  }
  if (!ZParallelToCrank(rod, zC)) {
    error = Tr("constraints.crankpiston.err.rod_z_not_parallel",
               L"Crank Z and rod Z are not parallel enough. In Z-only mode, hinge axes must be aligned/parallel.");
    return false;
  }
  // The full distance between the two base points, whereas the radius below leaves out the part
  // along the crank's Z.
  const double rodLength = (oP - oR).Length();
  if (!(rodLength > 1e-6)) {
    error = L"Rod length is too small (rod and piston pins coincide).";
    return false;
  }
  // With zC = (0,0,1) and v = (3,4,0) the radius is 5, so the rod must be longer than 5.
  const double crankRadius = ProjectOffAxis(v, zC).Length();
  if (!(crankRadius > 1e-6)) {
    error = L"Crank radius is too small (rod origin appears on crank axis).";
    return false;
  }
  // A rod no longer than the crank arm could not carry the piston through a full turn; equal
  // lengths are refused too.
  if (!(crankRadius < rodLength)) {
    error = L"Rod length should be larger than crank radius.";
    return false;
  }

  FollowConstraint follow;
  PistonConstraint slide;
  LookConstraint look;
  // All three ids are made before the lists are touched, so the mechanism is never added in part.
  if (!NewConstraintId(follow.id) || !NewConstraintId(slide.id) || !NewConstraintId(look.id)) {
    error = L"Failed to create constraint id.";
    return false;
  }
  follow.driverId = crankId, follow.followerId = rodId;
  follow.offset = crankPinLocal;
  // The rod takes only its position from the crank; its direction comes from the Look record.
  follow.followRotation = false;

  slide.driverId = crankId, slide.followerId = pistonId;
  slide.crankPinLocal = crankPinLocal;
  slide.slideOrigin = oP;
  slide.slideAxis = slideAxis;
  slide.crankRadius = crankRadius;
  slide.rodLength = rodLength;
  // The piston is bound at slideOrigin itself, so its last known slide is 0.
  slide.hasLastSlide = true;
  slide.lastSlide = 0.0;

  look.targetId = pistonId, look.followerId = rodId;
  look.lookAxis = 0;
  look.lockUp = true;
  // The crank serves as the up object of the rod's Look, with the up direction locked.
  look.upObjectId = crankId;
  look.useAimPoint = true;
  ON_Xform rodInverse = rod;
  // The piston's base point in rod coordinates. An unrotated rod at (0,5,0) with the piston at
  // (20,5,0) gives (20,0,0); a rod pose that cannot be inverted leaves the point unset.
  look.aimPoint = rodInverse.Invert() ? rodInverse * oP : ON_3dPoint::UnsetPoint;

  // The add is the user's step: its Undo gives back the records it replaced.
  KinematicConstraintState before = TakeLists(doc);
  KinematicConstraintState& state = GetOrCreateState(doc);
  // The rod's older Attach and Link2Pin records would be solved after its
  // Follow and pull its base point off the crank pin.
  DropRecordsOf(state.follows, rodId);
  DropRecordsOf(state.attaches, rodId);
  RemoveRecordsOfFollower(state.link2Pins, &Link2PinConstraint::rodId, rodId);
  state.follows.push_back(follow);
  // Only the piston's older Piston record goes; its records of other kinds stay.
  DropRecordsOf(state.pistons, pistonId);
  state.pistons.push_back(slide);
  DropRecordsOf(state.looks, rodId);
  state.looks.push_back(look);
  // One commit covers all three lists, so the mechanism is undone as a whole.
  CommitListsEdit(doc, state, std::move(before));
  return true;
}

}  // namespace KinematicConstraints
