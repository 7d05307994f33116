#pragma once
// Poses and the pin geometry every mechanism solve is built from. A pose is
// the transform whose columns are a body's local X, Y and Z axes and its
// base point (FrameXform): it maps local coordinates to world. A pose is
// usable when it is valid and its first entry finite (IsUsablePose). Every
// operation here is a pure function except the pose readers; none throws or
// prints: a refusal is a false result with the identity (or an unset point),
// and every degenerate vector has a fixed fallback axis.
#include <set>

#include "constraints/ConstraintPoses.h"
#include "mechanisms/JXConstraints.h"

class CRhinoDoc;

namespace vorlane::mechanisms {

using IdSet = std::set<ON_UUID, ON_UuidByteLess>;

// A stage proposal counts as a move only above this PoseDistance.
constexpr double kJXMoveEpsilon = 1e-10;
// Lengths at or below this count as zero.
constexpr double kJXZeroLength = 2.3283064365386963e-10;

ON_3dVector XformAxis(const ON_Xform& pose, int axisIndex);
// Some entry differs by more than tol.
bool XformsDiffer(const ON_Xform& a, const ON_Xform& b, double tol);
// The angle between the lines, sign ignored (0..pi/2); 0 when either has no direction.
double LineAngle(const ON_3dVector& u, const ON_3dVector& v);
// The foot of p on the line through o with unit direction d.
ON_3dPoint ProjectPointOnLine(const ON_3dPoint& p, const ON_3dPoint& o, const ON_3dVector& d);
// A right-handed unit frame with Z along axis and X toward reference.
bool OrthonormalFrameFromAxis(const ON_3dVector& axis, const ON_3dVector& reference, ON_3dVector& x, ON_3dVector& y,
                              ON_3dVector& z);

// The pose of an object from its base point. Stored: the stored frame, else
// a default frame made in memory (no command runs). Bind: a base point is
// made for an object that has none (the JX edit commands only).
bool ReadJXPose(CRhinoDoc& doc, const ON_UUID& id, ON_Xform& pose, PoseRead mode = PoseRead::Stored);
// The pose's origin; unset when the pose cannot be read.
bool ReadObjectPosePoint(CRhinoDoc& doc, const ON_UUID& id, ON_3dPoint& point, PoseRead mode = PoseRead::Stored);

// A default angular reference of a pin side: the body's box centre in local
// coordinates when it lies off the axis, else a point beside the pin point.
ON_3dPoint PinReferencePoint(CRhinoDoc& doc, const ON_UUID& bodyId, const ON_Xform& bodyPose,
                             const ON_3dPoint& localPoint, const ON_3dVector& localAxis);
// The world frame of a pin end: origin at the pin point, Z along the axis, X toward the reference.
bool PinEndpointFrame(const ON_Xform& bodyPose, const JXPinSide& side, ON_Xform& frame);
// Puts the body's pin point on worldPoint and its axis along worldAxis, keeping its turn about the axis.
bool AlignBodyToPin(const ON_3dPoint& worldPoint, const ON_3dVector& worldAxis, const JXPinSide& side,
                    const ON_Xform& bodyPose, ON_Xform& result);
// The body moved onto the rail line (and, without lockTwist, its Z laid along the rail).
bool SliderProjection(const ON_Xform& railPose, const ON_Xform& bodyPose, const JXSliderConstraint& slider,
                      ON_Xform& result);
// The rigid pose that puts local1 on world1 and turns local2 toward world2.
bool TwoPointFit(const ON_Xform& bodyPose, const ON_3dPoint& local1, const ON_3dPoint& local2, const ON_3dPoint& world1,
                 const ON_3dPoint& world2, ON_Xform& result);
// Origin distance plus the angle between the Z axes; +infinity for an unusable pose.
double PoseDistance(const ON_Xform& a, const ON_Xform& b);

// PoseDistance between the id's current pose and its cached one; 0 when either lacks it.
double PoseChangeSinceApplied(const PoseMap& current, const JXConstraintState& state, const ON_UUID& id);
bool IsEligibleControl(const IdSet& fixedIds, const IdSet& railIds, const IdSet& markerIds, const ON_UUID& id);
// Keeps the eligible id of ids that moved most; ties keep the earlier id.
// Start with a nil bestId and bestChange -1.
void PickMostMovedControl(const IdSet& ids, const PoseMap& current, const JXConstraintState& state,
                          const IdSet& fixedIds, const IdSet& railIds, const IdSet& markerIds, ON_UUID& bestId,
                          double& bestChange);

}  // namespace vorlane::mechanisms
