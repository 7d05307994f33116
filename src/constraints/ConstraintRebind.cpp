#include "constraints/ConstraintRebind.h"

#include <algorithm>
#include <cmath>

#include "animation/AnimationManager.h"
#include "constraints/ConstraintPoses.h"
#include "constraints/ConstraintRoles.h"
#include "constraints/KinematicConstraints.h"
#include "rhinoSdk.h"

namespace {

const ON_3dVector kRebindWorldX(1, 0, 0), kRebindWorldZ(0, 0, 1);

// The first of the candidates that has a direction, unitised; the last
// candidate is a unit world axis and always does.
template <class... Vectors>
ON_3dVector FirstUnit(const ON_3dVector& first, const Vectors&... rest) {
  ON_3dVector unit;
  if (UnitizeInto(first, unit)) return unit;
  if constexpr (sizeof...(rest) > 0)
    return FirstUnit(rest...);
  else
    return first;
}

bool InverseOf(const ON_Xform& pose, ON_Xform& inverse) {
  inverse = pose;
  return inverse.Invert();
}

// A point given in world coordinates, in the frame of pose (already inverted).
ON_3dPoint LocalPoint(const ON_Xform& inverse, const ON_3dPoint& world) { return inverse * world; }

// A world axis carried into the frame whose inverse is given, unitised, else world Z.
ON_3dVector LocalAxis(const ON_Xform& inverse, const ON_3dPoint& origin, const ON_3dVector& worldAxis) {
  return FirstUnit(inverse * (origin + worldAxis) - inverse * origin, kRebindWorldZ);
}

// Hinge and Screw share their axis and reference axis: the driver's Z, and
// its X (else Y) taken off that axis, each falling back to the record's.
void RebindTurnAxes(const ON_Xform& driver, ON_3dVector& axis, ON_3dVector& refAxis) {
  axis = FirstUnit(PoseAxisZ(driver), axis, kRebindWorldZ);
  refAxis = FirstUnit(ProjectOffAxis(PoseAxisX(driver), axis), ProjectOffAxis(PoseAxisY(driver), axis), refAxis,
                      kRebindWorldX);
}

// Looks up every id; false when any is missing.
template <class... Poses>
bool FindPoses(const PoseMap& poses, const ON_UUID& id, ON_Xform& pose, Poses&... more) {
  if (!LookupPose(poses, id, pose)) return false;
  if constexpr (sizeof...(more) > 0)
    return FindPoses(poses, more...);
  else
    return true;
}

// Rivet and Rail: the anchor's base point and Z axis in follower-local coordinates.
bool AnchorInFollower(const PoseMap& poses, const ON_UUID& anchorId, const ON_UUID& followerId, ON_3dPoint& point,
                      ON_3dVector& axis) {
  ON_Xform a, f, inverse;
  if (!FindPoses(poses, anchorId, a, followerId, f) || !InverseOf(f, inverse)) return false;
  point = LocalPoint(inverse, PoseOrigin(a));
  if (!point.IsValid()) point = LocalPoint(inverse, PoseOrigin(f));
  axis = LocalAxis(inverse, PoseOrigin(f), FirstUnit(PoseAxisZ(a), kRebindWorldZ));
  return true;
}

}  // namespace

namespace KinematicConstraints {

void FollowKind::Rebind(const CRhinoDoc&, const PoseMap& poses, Record& r) {
  ON_Xform d, f;
  if (!FindPoses(poses, r.driverId, d, r.followerId, f)) return;
  ON_3dVector x, y, z;
  OrthonormalAxes(d, x, y, z);
  const ON_3dVector offset = PoseOrigin(f) - PoseOrigin(d);
  r.offset = ON_3dVector(offset * x, offset * y, offset * z);
}

void AttachKind::Rebind(const CRhinoDoc&, const PoseMap& poses, Record& r) {
  ON_Xform d, f, inverse;
  if (!FindPoses(poses, r.driverId, d, r.followerId, f) || !InverseOf(d, inverse)) return;
  r.localPose = inverse * f;
}

void LookKind::Rebind(const CRhinoDoc&, const PoseMap& poses, Record& r) {
  ON_Xform t, f;
  if (!FindPoses(poses, r.targetId, t, r.followerId, f)) return;
  const bool up = r.lockUp && !IdsEqual(r.upObjectId, ON_nil_uuid);
  if (!up && r.upCaptured) CaptureLookUpAxes(f, r);
  if (!up && !r.useAimPoint && r.lookAxis == 2) {
    r.targetPoint = ON_3dPoint(0, 0, 0);
    return;
  }
  const ON_3dPoint oT = PoseOrigin(t), oF = PoseOrigin(f);
  ON_Xform inverseF;
  if (r.useAimPoint && InverseOf(f, inverseF)) r.aimPoint = LocalPoint(inverseF, oT);
  if (r.useAimPoint && r.aimPoint.IsValid()) return;
  ON_3dVector aim;
  if (up) {
    ON_Xform u;
    if (!LookupPose(poses, r.upObjectId, u)) return;
    const ON_3dVector n = FirstUnit(PoseAxisZ(u), PoseAxisZ(f), kRebindWorldZ);
    ON_3dVector forward = r.lookAxis == 1 ? PoseAxisY(f) : PoseAxisX(f);
    if (!UnitizeInto(forward, forward)) forward = PoseAxisX(f);
    if (!UnitizeInto(forward - (forward * n) * n, aim)) return;
  } else if (!UnitizeInto(PoseAxisByIndex(f, r.lookAxis), aim)) {
    return;
  }
  if (!(aim.LengthSquared() > kConstraintZeroTolerance)) return;
  double dist = (oT - oF).Length();
  if (!(dist > kConstraintZeroTolerance)) dist = 1.0;
  ON_Xform inverseT;
  if (InverseOf(t, inverseT)) r.targetPoint = LocalPoint(inverseT, oF + dist * aim);
}

void HingeKind::Rebind(const CRhinoDoc&, const PoseMap& poses, Record& r) {
  ON_Xform d, f;
  if (!FindPoses(poses, r.driverId, d, r.followerId, f)) return;
  RebindTurnAxes(d, r.axis, r.refAxis);
  double angle = 0.0;
  if (!MeasureHingeAngle(d, r.refAxis, r.axis, angle)) angle = 0.0;
  if (r.invert) angle = -angle;
  angle += r.angleOffset;
  if (r.limitEnabled) angle = std::clamp(angle, std::min(r.minAngle, r.maxAngle), std::max(r.minAngle, r.maxAngle));
  const ON_3dVector fz = FirstUnit(PoseAxisZ(f), kRebindWorldZ);
  r.followerBindPose = ON_Xform::RotationTransformation(-angle, fz, PoseOrigin(f)) * f;
}

void SliderKind::Rebind(const CRhinoDoc&, const PoseMap& poses, Record& r) {
  ON_Xform d, f;
  if (!FindPoses(poses, r.driverId, d, r.followerId, f)) return;
  const ON_3dPoint oD = PoseOrigin(d), oF = PoseOrigin(f);
  const ON_3dVector n = FirstUnit(PoseAxisZ(d), kRebindWorldZ);
  r.axis = FirstUnit(ProjectOffAxis(oF - oD, n), ProjectOffAxis(PoseAxisX(d), n), ProjectOffAxis(PoseAxisY(d), n),
                     r.axis, kRebindWorldX);
  // The present place is slide zero, so the follower sits at the user's offset.
  double slide = r.offset;
  if (r.limitEnabled) slide = std::clamp(slide, std::min(r.minOffset, r.maxOffset), std::max(r.minOffset, r.maxOffset));
  r.driverBindOrigin = oD;
  r.followerBindOrigin = oF - slide * r.axis;
  OrthonormalAxes(f, r.followerAxisX, r.followerAxisY, r.followerAxisZ);
}

void ScrewKind::Rebind(const CRhinoDoc&, const PoseMap& poses, Record& r) {
  ON_Xform d, f;
  if (!FindPoses(poses, r.driverId, d, r.followerId, f)) return;
  RebindTurnAxes(d, r.axis, r.refAxis);
  OrthonormalAxes(f, r.followerAxisX, r.followerAxisY, r.followerAxisZ);
  r.followerBindOrigin = PoseOrigin(f);
  r.hasLastAngle = false;
  r.lastAngle = 0.0;
}

void Link2PinKind::Rebind(const CRhinoDoc&, const PoseMap& poses, Record& r) {
  ON_Xform rod, shared, end;
  if (!FindPoses(poses, r.rodId, rod, r.sharedPinId, shared, r.endPinId, end)) return;
  const ON_3dVector axis = FirstUnit(PoseAxisZ(rod), r.axis, PoseAxisZ(shared), kRebindWorldZ);
  ON_Xform frame, inverse;
  if (!BuildPinFrame(PoseOrigin(shared), PoseOrigin(end), axis, frame) || !InverseOf(frame, inverse)) return;
  r.pinDistance = (PoseOrigin(shared) - PoseOrigin(end)).Length();
  r.axis = axis;
  r.rodLocalPose = inverse * rod;
}

void DistanceKind::Rebind(const CRhinoDoc&, const PoseMap& poses, Record& r) {
  ON_Xform d, f;
  if (!FindPoses(poses, r.driverId, d, r.followerId, f)) return;
  ON_3dVector direction = PoseOrigin(f) - PoseOrigin(d);
  const double length = direction.Length();
  direction = length > kConstraintZeroTolerance ? direction / length : PoseAxisX(d);
  r.distance = std::max(0.0, length);
  r.direction = FirstUnit(direction, kRebindWorldX);
}

void FixedKind::Rebind(const CRhinoDoc&, const PoseMap& poses, Record& r) {
  ON_Xform pose;
  if (FindPoses(poses, r.objectId, pose) && IsUsablePose(pose)) r.pose = pose;
}

void RivetKind::Rebind(const CRhinoDoc&, const PoseMap& poses, Record& r) {
  AnchorInFollower(poses, r.anchorId, r.followerId, r.pinPoint, r.pinAxis);
}

void RailKind::Rebind(const CRhinoDoc&, const PoseMap& poses, Record& r) {
  AnchorInFollower(poses, r.anchorId, r.followerId, r.railPoint, r.railAxis);
}

void PinJointKind::Rebind(const CRhinoDoc& doc, const PoseMap& poses, Record& r) {
  ON_Xform a, b, marker;
  if (!FindPoses(poses, r.bodyAId, a, r.bodyBId, b)) return;
  if (!LookupPose(poses, r.pinMarkerId, marker) || !IsUsablePose(marker)) {
    marker = a * r.markerLocalPose;
    if (!IsUsablePose(marker)) return;
  }
  ON_Xform inverseA, inverseB;
  if (!InverseOf(a, inverseA)) return;
  r.markerLocalPose = inverseA * marker;
  if (!InverseOf(b, inverseB)) return;
  const ON_3dPoint oB = PoseOrigin(b);
  r.pinPoint = LocalPoint(inverseB, PoseOrigin(marker));
  if (!r.pinPoint.IsValid()) r.pinPoint = LocalPoint(inverseB, oB);
  r.pinAxis = LocalAxis(inverseB, oB, FirstUnit(PoseAxisZ(marker), kRebindWorldZ));

  ON_3dPoint candidate = r.refPoint;
  double scale = 1.0;
  const CRhinoObject* bodyB = doc.LookupObject(r.bodyBId);
  if (bodyB && !bodyB->IsDeleted()) {
    const ON_BoundingBox box = bodyB->BoundingBox();
    if (box.IsValid()) {
      scale = std::max(1.0, 0.25 * box.Diagonal().Length());
      candidate = LocalPoint(inverseB, box.Center());
    }
  }
  const ON_3dVector u = FirstUnit(r.pinAxis, kRebindWorldZ);
  if (candidate.IsValid()) {
    const ON_3dVector w = candidate - r.pinPoint;
    const ON_3dVector p = w - (w * u) * u;
    if (!p.IsValid() || p.LengthSquared() <= 1e-12) candidate = ON_3dPoint::UnsetPoint;
  }
  if (!candidate.IsValid()) candidate = r.pinPoint + scale * AnyPerpendicular(u);
  r.refPoint = candidate;
}

void PistonKind::Rebind(const CRhinoDoc&, const PoseMap& poses, Record& r) {
  ON_Xform crank, piston;
  if (!FindPoses(poses, r.driverId, crank, r.followerId, piston)) return;
  const ON_3dVector zC = FirstUnit(PoseAxisZ(crank), kRebindWorldZ);
  r.slideAxis = FirstUnit(ProjectOffAxis(r.slideAxis, zC), ProjectOffAxis(PoseAxisX(crank), zC),
                          ProjectOffAxis(PoseAxisY(crank), zC), kRebindWorldX);
  r.slideOrigin = PoseOrigin(piston);
  const ON_3dPoint pin = crank * ON_3dPoint(r.crankPinLocal);
  r.rodLength = (pin - r.slideOrigin).Length();
  r.crankRadius = ProjectOffAxis(pin - PoseOrigin(crank), zC).Length();
  r.hasLastSlide = true;
  r.lastSlide = 0.0;
}

void PlanarIKKind::Rebind(const CRhinoDoc&, const PoseMap& poses, Record& r) {
  ON_Xform root, mid, end, inverseRoot, inverseMid;
  if (!FindPoses(poses, r.rootId, root, r.midId, mid, r.endId, end)) return;
  if (!InverseOf(root, inverseRoot) || !InverseOf(mid, inverseMid)) return;
  r.midLocalPose = inverseRoot * mid;
  r.endLocalPose = inverseMid * end;
  const ON_3dVector zR = FirstUnit(PoseAxisZ(root), kRebindWorldZ);
  const ON_3dPoint oR = PoseOrigin(root), oM = PoseOrigin(mid), oE = PoseOrigin(end);
  r.upperLength = std::max(kConstraintZeroTolerance, ProjectOffAxis(oM - oR, zR).Length());
  r.lowerLength = std::max(kConstraintZeroTolerance, ProjectOffAxis(oE - oM, zR).Length());
  // The side is measured again, as when the limb was added, so a limb bent
  // the other way keeps its bend; a straight limb shows no side and keeps
  // the one it had.
  r.bendSign = PlanarIKBendSign(root, oM, oE, r.bendSign < 0 ? -1 : 1);
}

void IKChainKind::Rebind(const CRhinoDoc&, const PoseMap& poses, Record& r) {
  const size_t n = r.jointIds.size();
  if (n < 3) return;
  std::vector<ON_Xform> joints(n);
  for (size_t i = 0; i < n; ++i)
    if (!LookupPose(poses, r.jointIds[i], joints[i])) return;
  const ON_3dVector zRoot = FirstUnit(PoseAxisZ(joints[0]), kRebindWorldZ);
  r.boneLocalPoses.clear();
  r.boneLengths.clear();
  for (size_t i = 0; i + 1 < n; ++i) {
    ON_Xform inverse;
    if (!InverseOf(joints[i], inverse)) break;
    r.boneLocalPoses.push_back(inverse * joints[i + 1]);
    ON_3dVector bone = PoseOrigin(joints[i + 1]) - PoseOrigin(joints[i]);
    if (r.mode == 0) bone = ProjectOffAxis(bone, zRoot);
    r.boneLengths.push_back(std::max(kConstraintZeroTolerance, bone.Length()));
  }
  r.hasLastSolution = false;
  r.lastJointPoints.clear();
  r.hasRootTurn = false;
}

}  // namespace KinematicConstraints

bool MeasureHingeAngle(const ON_Xform& pose, const ON_3dVector& ref, const ON_3dVector& axis, double& angle) {
  angle = 0.0;
  if (!IsUsablePose(pose)) return false;
  const ON_3dVector n = FirstUnit(axis, PoseAxisZ(pose), kRebindWorldZ);
  ON_3dVector a, b;
  if (!UnitizeInto(ProjectOffAxis(ref, n), a)) return false;
  if (!UnitizeInto(ProjectOffAxis(PoseAxisX(pose), n), b) && !UnitizeInto(ProjectOffAxis(PoseAxisY(pose), n), b))
    return false;
  const double c = std::clamp(a * b, -1.0, 1.0);
  const double s = ON_CrossProduct(a, b) * n;
  angle = std::atan2(s, c);
  return std::isfinite(angle);
}

namespace KinematicConstraints {

bool RebindSolver(const CRhinoDoc& doc, KinematicConstraintState& state, const PoseMap& poses, ON_wString& error) {
  error = L"";
  // Records never read each other, so the lists' order is the walk's.
  state.ForEachList([&](auto& list) {
    for (auto& record : list) KindOfRecord<std::decay_t<decltype(record)>>::Rebind(doc, poses, record);
  });
  return true;
}

bool Rebind(CRhinoDoc& doc, ON_wString& error) {
  error = L"";
  KinematicConstraintState* state = FindState(doc);
  if (!state) {
    error = L"No constraint state for this document.";
    return false;
  }
  if (!HasAnyConstraint(doc)) {
    error = L"No constraints to rebind.";
    return false;
  }
  // An object the animation poses stands, for the bind, where the animation
  // put it: a hand change of it that no key took is dropped at its next
  // pose, and bound in it would carry the followers of another time along
  // (a follower moved by hand rebinds every record, and a keyed driver beside
  // it may stand hand-moved meanwhile). An object the animation does not
  // pose is bound where it stands; one its own track will pose, which no
  // pass has posed yet (a document just opened), is the animation's too:
  // bound where the hand left it, its followers would stand elsewhere after
  // an Open than after a seek.
  const AnimationManager* manager = GetTrackAnimationManager();
  PoseMap poses;
  state->ForEachList([&](auto& list) {
    for (auto& record : list)
      VisitRole(record, Role::Involved, [&](const ON_UUID& id) {
        if (IdsEqual(id, ON_nil_uuid) || poses.count(id)) return;
        ON_Xform pose;
        if (!ReadObjectPose(doc, id, pose, PoseRead::Stored)) return;
        if (const UserChange* change = ChangeTheAnimationDrops(manager, id)) TakeUserChangeBack(change->xform, pose);
        poses.emplace(id, pose);
      });
  });
  if (poses.empty()) {
    error = L"Failed to read any current poses for rebind.";
    return false;
  }
  RebindSolver(doc, *state, poses, error);
  // The followers are bound where they stand: that is where they rest now.
  state->followerRestPoses.clear();
  InvalidateApplyCache(*state);
  doc.SetModifiedFlag(true);
  return true;
}

}  // namespace KinematicConstraints
