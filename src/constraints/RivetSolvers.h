#pragma once
// The geometry of the rivet and rail post-passes. A rivet holds a point and
// an axis of its follower (both local to the follower) on the origin and the
// Z axis of its anchor; the follower may turn about that axis and keeps the
// turn it has. A rail holds a point of its follower on the line through its
// anchor's origin along the anchor's Z. Every solver reads only its
// arguments; it sets its result to the identity first and gives false when
// the result is not to be used.
#include <vector>

#include "constraints/ConstraintRecords.h"

namespace KinematicConstraints {

// x along primary, y the hint (else world Y, Z, X) made square to x, z = x cross y.
bool FrameFromDirectionAndHint(const ON_3dVector& primary, const ON_3dVector& hint, ON_3dVector& x, ON_3dVector& y,
                               ON_3dVector& z);
// True for two points or fewer, or when every point lies within
// max(1e-9, 1e-6 * spread) of the line through the two farthest apart.
bool AreNearlyCollinear(const std::vector<ON_3dPoint>& points);

// The follower pose whose pin lies on the anchor's origin with its axis
// along the anchor's Z (the nearer of its two directions), keeping the
// follower's turn about that axis.
bool SolveSingleRivet(const ON_Xform& anchorPose, const ON_Xform& followerPose, const RivetConstraint& rivet,
                      ON_Xform& result);
// The rigid pose taking two follower-local pins onto two world points; the
// pins miss by equal shares when their distances differ. The hints fix the
// turn about the line between them.
bool SolveTwoPinFit(const ON_3dPoint& localPin0, const ON_3dPoint& localPin1, const ON_3dVector& localHint,
                    const ON_3dPoint& worldPin0, const ON_3dPoint& worldPin1, const ON_3dVector& worldHint,
                    ON_Xform& result);
// The least-squares rigid pose taking three or more local points onto
// their world points (unit-quaternion absolute orientation: the quaternion
// is the eigenvector of the largest eigenvalue of a symmetric 4x4 matrix).
bool SolveBestFitRigid(const std::vector<ON_3dPoint>& localPoints, const std::vector<ON_3dPoint>& worldPoints,
                       ON_Xform& result);
// The follower pose for every rivet of one follower whose anchor has a pose in poses.
bool SolveMultiRivet(const PoseMap& poses, const std::vector<const RivetConstraint*>& rivets,
                     const ON_Xform& followerPose, ON_Xform& result);
// The anchor, keeping its squared-up orientation, moved onto the follower's pin.
bool SolveRivetAnchor(const ON_Xform& followerPose, const ON_Xform& anchorPose, const RivetConstraint& rivet,
                      ON_Xform& result);
// How far the pin lies from the anchor's origin and the angle (radians)
// between the follower's rivet axis and the anchor's Z.
bool MeasureRivetError(const ON_Xform& anchorPose, const ON_Xform& followerPose, const RivetConstraint& rivet,
                       double& positionError, double& angleError);

// Eigen-decomposition of a symmetric 4x4 matrix by cyclic Jacobi
// rotations; eigenvector i is column i of vectors. False when an entry or
// an eigenvalue is not finite.
bool SymmetricEigen4(const double matrix[4][4], double values[4], double vectors[4][4]);

// lineOrigin + unitDir ((p - lineOrigin) . unitDir).
ON_3dPoint ProjectPointOnLine(const ON_3dPoint& p, const ON_3dPoint& lineOrigin, const ON_3dVector& unitDir);
// The follower pose whose rail point lies on the anchor's line, its Z along
// the line; with lockTwist its X follows the anchor's X, else it keeps its
// own turn about the line.
bool SolveRail(const ON_Xform& anchorPose, const ON_Xform& followerPose, const RailConstraint& rail, ON_Xform& result);
// The rail point's distance from the line and the angle (radians) between
// the follower's rail axis and the line.
bool MeasureRailError(const ON_Xform& anchorPose, const ON_Xform& followerPose, const RailConstraint& rail,
                      double& positionError, double& angleError);

}  // namespace KinematicConstraints
