/*
 * Binds inverse-kinematics limbs and chains from the present poses of their joints. Both Add
 * functions run the same way: id checks, bind precondition, pose reads, geometric checks, then one
 * record handed to CommitRecord, which replaces the record ending at the same joint. Each joint's
 * pose is stored relative to the joint before it, next to the bone lengths. In planar mode the
 * root's Z axis is the plane normal for every check and length.
 */
#include "constraints/ConstraintAddIK.h"

#include <algorithm>
#include <cmath>

#include "common/Localization.h"
#include "constraints/ConstraintPoses.h"
#include "constraints/KinematicConstraints.h"
#include "constraints/PairAdd.h"
#include "rhinoSdk.h"

namespace KinematicConstraints {

namespace {

// Stands in as the plane normal when the root's own Z axis cannot be normalised.
const ON_3dVector kIKWorldZ(0, 0, 1);

// The pose's Z axis made unit, else the fallback.
ON_3dVector IKUnitZ(const ON_Xform& pose, const ON_3dVector& fallback) {
  ON_3dVector z;
  return UnitOf(PoseAxisZ(pose), z) ? z : fallback;
}

// How far a joint may sit off the root's plane: half the document's
// absolute tolerance, never below 1e-6.
double IKPlaneTolerance(const CRhinoDoc& doc) { return std::max(1e-6, 0.5 * std::max(0.0, doc.AbsoluteTolerance())); }

// Returns false so that a caller can set the message and leave in one statement.
bool IKFail(ON_wString& error, const ON_wString& message) {
  error = message;
  return false;
}

}  // namespace

// Binds a limb of two bones. The order of checks decides which message the user sees: ids first,
// then poses, parallel axes, bone lengths and flatness.
bool AddPlanarIK(CRhinoDoc& doc, const ON_UUID& rootId, const ON_UUID& midId, const ON_UUID& endId,
                 const ON_UUID& targetId, const ON_UUID& poleId, ON_wString& error) {
  error = L"";
  const ON_UUID limb[4] = {rootId, midId, endId, targetId};
  for (const ON_UUID& id : limb)
    if (IdsEqual(id, ON_nil_uuid)) return IKFail(error, L"Root/Mid/End/Target id is nil.");
  // Compares each of the six pairs once.
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j)
      if (IdsEqual(limb[i], limb[j])) return IKFail(error, L"Root/Mid/End/Target must be different objects.");
  // A nil pole means the limb has none, so the pole is then neither compared nor read.
  const bool hasPole = !IdsEqual(poleId, ON_nil_uuid);
  if (hasPole && std::any_of(limb, limb + 4, [&](const ON_UUID& id) { return IdsEqual(id, poleId); }))
    return IKFail(error, L"Pole must be different from Root/Mid/End/Target.");
  if (!CheckBindPrecondition(doc, error)) return false;

  // T and P are read only to make sure that target and pole have a readable pose; no value of
  // theirs goes into the record.
  ON_Xform R, M, E, T, P;
  if (!ReadObjectPose(doc, rootId, R, PoseRead::Bind) || !ReadObjectPose(doc, midId, M, PoseRead::Bind) ||
      !ReadObjectPose(doc, endId, E, PoseRead::Bind) || !ReadObjectPose(doc, targetId, T, PoseRead::Bind))
    return IKFail(error, L"Failed to read XYZ base point pose for Root/Mid/End/Target.");
  if (hasPole && !ReadObjectPose(doc, poleId, P, PoseRead::Bind))
    return IKFail(error, L"Failed to read XYZ base point pose for Pole.");

  // A mid or end joint without a usable Z takes the root's, so its dot product is 1 and it passes
  // the parallel test.
  const ON_3dVector zR = IKUnitZ(R, kIKWorldZ), zM = IKUnitZ(M, zR), zE = IKUnitZ(E, zR);
  // The absolute value accepts axes that point opposite ways; 0.95 allows a tilt of about 18
  // degrees.
  if (std::fabs(zR * zM) < 0.95 || std::fabs(zR * zE) < 0.95)
    return IKFail(error, Tr("constraints.planarik.err.z_not_parallel",
                            L"Z axes are not parallel: please ensure Root/Mid/End XYZ Z axes are parallel (same "
                            L"mechanism plane normal)."));
  const ON_3dPoint oR = PoseOrigin(R), oM = PoseOrigin(M), oE = PoseOrigin(E);
  // Lengths are measured in the root's plane. With zR = (0,0,1) and joints at (0,0,0), (3,4,0) and
  // (3,10,0), upper is 5 and lower is 6.
  const double upper = ProjectOffAxis(oM - oR, zR).Length(), lower = ProjectOffAxis(oE - oM, zR).Length();
  // Written so that a NaN length fails too.
  if (!(upper > kConstraintZeroTolerance) || !(lower > kConstraintZeroTolerance))
    return IKFail(error, Tr("constraints.planarik.err.bone_too_short",
                            L"Bone length is too small: please ensure Root->Mid and Mid->End distances are valid."));
  // A document tolerance of 0.01 gives 0.005 here, while 1e-7 is raised to 1e-6.
  const double tol = IKPlaneTolerance(doc);
  // Has to be tested on the unprojected offsets, because the lengths above no longer show any
  // drift along zR. Each bone is tested by itself, so the end may sit up to twice tol off the
  // root's plane.
  if (std::fabs((oM - oR) * zR) > tol || std::fabs((oE - oM) * zR) > tol)
    return IKFail(error,
                  L"PlanarIK bind failed: Root/Mid/End base points are not planar (drift along Root +Z). Please "
                  L"adjust XYZ base points/Z axes and rebind.");
  // Invert works in place, so it runs on copies; R and M themselves are still needed below.
  ON_Xform inverseR = R, inverseM = M;
  if (!inverseR.Invert()) return IKFail(error, L"Failed to invert Root pose.");
  if (!inverseM.Invert()) return IKFail(error, L"Failed to invert Mid pose.");

  PlanarIKConstraint record;
  record.rootId = rootId, record.midId = midId, record.endId = endId, record.targetId = targetId;
  record.poleId = hasPole ? poleId : ON_nil_uuid;
  // Mid is stored in root coordinates and end in mid coordinates, so R * midLocalPose *
  // endLocalPose gives E back.
  record.midLocalPose = inverseR * M;
  record.endLocalPose = inverseM * E;
  record.upperLength = upper, record.lowerLength = lower;
  record.bendSign = PlanarIKBendSign(R, oM, oE);
  return CommitRecord(
      doc, record, &KinematicConstraintState::planarIKs,
      [&](KinematicConstraintState& state) {
        // The end joint is the key: a limb that shares only the root or mid with this one stays.
        RemoveRecordsOfFollower(state.planarIKs, &PlanarIKConstraint::endId, endId);
      },
      error);
}

// Needs no document, so ids can be checked before anything is read or created.
bool ValidateIKChainIds(const std::vector<ON_UUID>& jointIds, const ON_UUID& targetId, const ON_UUID& poleId,
                        ON_wString& error) {
  error = L"";
  if (jointIds.size() < 3)
    return IKFail(error, Tr("constraints.ikchain.err.need_at_least_3_joints",
                            L"IK chain requires at least 3 joint objects (Root/Mid/End)."));
  if (IdsEqual(targetId, ON_nil_uuid)) return IKFail(error, L"Target id is nil.");
  const bool hasPole = !IdsEqual(poleId, ON_nil_uuid);
  for (const ON_UUID& joint : jointIds) {
    if (IdsEqual(joint, ON_nil_uuid)) return IKFail(error, L"Joint id is nil.");
    if (IdsEqual(joint, targetId)) return IKFail(error, L"Joint and Target must be different objects.");
    if (hasPole && IdsEqual(joint, poleId)) return IKFail(error, L"Pole must be different from joints.");
  }
  // Compares every pair once, which also catches a joint picked again further along the chain.
  for (size_t i = 0; i < jointIds.size(); ++i)
    for (size_t j = i + 1; j < jointIds.size(); ++j)
      if (IdsEqual(jointIds[i], jointIds[j])) return IKFail(error, L"Joints must be different objects.");
  return true;
}

bool AddIKChain(CRhinoDoc& doc, int mode, const std::vector<ON_UUID>& jointIds, const ON_UUID& targetId,
                const ON_UUID& poleId, ON_wString& error) {
  if (!ValidateIKChainIds(jointIds, targetId, poleId, error)) return false;
  if (!CheckBindPrecondition(doc, error)) return false;
  const size_t n = jointIds.size();
  // Poses are kept in chain order, root first, as the bone loop below pairs neighbours by index.
  std::vector<ON_Xform> joints(n);
  for (size_t i = 0; i < n; ++i)
    if (!ReadObjectPose(doc, jointIds[i], joints[i], PoseRead::Bind))
      return IKFail(error, L"Failed to read XYZ base point pose for joints.");
  // Receives the target's and then the pole's pose just to prove that they can be read; the values
  // are not used.
  ON_Xform checked;
  if (!ReadObjectPose(doc, targetId, checked, PoseRead::Bind))
    return IKFail(error, L"Failed to read XYZ base point pose for Target.");
  const bool hasPole = !IdsEqual(poleId, ON_nil_uuid);
  if (hasPole && !ReadObjectPose(doc, poleId, checked, PoseRead::Bind))
    return IKFail(error, L"Failed to read XYZ base point pose for Pole.");

  // Stored as it binds, so the chain solves alike before and after a reload.
  const int storedMode = mode == 0 ? 0 : 1;
  const bool planar = storedMode == 0;
  // Matters only in planar mode, as the normal for the parallel test, the drift test and the
  // projected lengths.
  const ON_3dVector zRoot = IKUnitZ(joints[0], kIKWorldZ);
  if (planar) {
    for (size_t i = 1; i < n; ++i) {
      ON_3dVector z;
      // A joint without a usable Z axis is not tested.
      if (UnitOf(PoseAxisZ(joints[i]), z) && std::fabs(z * zRoot) < 0.95)
        return IKFail(error,
                      Tr("constraints.ikchain.planarz.err.z_not_parallel",
                         L"Z axes are not parallel: PlanarZ mode requires all joint XYZ Z axes to be parallel."));
    }
  }
  const double tol = IKPlaneTolerance(doc);
  IKChainConstraint record;
  record.mode = storedMode;
  record.jointIds = jointIds;
  record.targetId = targetId;
  record.poleId = hasPole ? poleId : ON_nil_uuid;
  // n joints have n - 1 bones. The id check guarantees at least three joints, so n - 1 cannot wrap
  // round.
  record.boneLocalPoses.reserve(n - 1);
  record.boneLengths.reserve(n - 1);
  for (size_t i = 0; i + 1 < n; ++i) {
    ON_Xform inverse = joints[i];
    if (!inverse.Invert()) return IKFail(error, L"Failed to invert joint bind pose.");
    // The whole relative pose is kept, even in planar mode, where only the length is flattened.
    record.boneLocalPoses.push_back(inverse * joints[i + 1]);
    ON_3dVector bone = PoseOrigin(joints[i + 1]) - PoseOrigin(joints[i]);
    if (planar) {
      // Must run before the projection, which removes the very component tested. A bone of
      // (3,4,12) with zRoot (0,0,1) is refused here for its drift of 12, while in space it binds
      // with length 13.
      if (std::fabs(bone * zRoot) > tol)
        return IKFail(error,
                      L"IKChain(PlanarZ) bind failed: successive joint base points are not planar (drift along Root "
                      L"+Z). Please adjust XYZ base points/Z axes and rebind.");
      bone = ProjectOffAxis(bone, zRoot);
    }
    const double length = bone.Length();
    // The negated comparison also refuses a NaN length.
    if (!(length > kConstraintZeroTolerance))
      return IKFail(error, Tr("constraints.ikchain.err.bone_too_short",
                              L"Bone length is too small: please ensure distances between adjacent joints are valid."));
    record.boneLengths.push_back(length);
  }
  // The last joint identifies a chain, so rebinding to the same tip replaces the old chain even
  // when the other joints differ.
  const ON_UUID tip = jointIds.back();
  return CommitRecord(
      doc, record, &KinematicConstraintState::ikChains,
      [&](KinematicConstraintState& state) { RemoveRecordsOfFollower(state.ikChains, IKChainTipId, tip); }, error);
}

}  // namespace KinematicConstraints
