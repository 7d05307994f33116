#pragma once
// Stateless transform helpers shared by tracks, recording, commands and the
// export: decomposition into translation / rotation / scale, Euler angles,
// hemisphere-aware slerp, and copies of curve and SubD geometry.
//
// Conventions: transforms act on column vectors (T*R*S applies S first);
// quaternions are (a, b, c, d) = (w, x, y, z); Euler angles are degrees about
// world X, then Y, then Z (q = qZ*qY*qX). A quaternion that cannot be
// unitized counts as the identity wherever a unit rotation is needed.
#include "on_plane.h"
#include "on_point.h"
#include "on_quaternion.h"
#include "on_uuid.h"
#include "on_xform.h"

class CRhinoCurveObject;
class ON_NurbsCurve;
class ON_SubD;

// Lengths at or below this count as zero.
inline constexpr double kTransformZeroLength = 2.220446049250313e-16;

// ---- a stored scale factor ----
// A key's scale is a ratio of lengths its writer measured, and a length at
// or below kTransformZeroLength is none (DecomposeXform and a track's scale
// take such an axis as unscaled), so every factor stored lies above it. Its
// inverse takes the pose back to rest and must be a factor as well: past
// kGreatestScaleFactor (2^52) a unit of the object spans more units than a
// coordinate there keeps apart, and the way back to rest is lost.
inline constexpr double kGreatestScaleFactor = 1.0 / kTransformZeroLength;
// True when each factor is finite, above kTransformZeroLength and at most kGreatestScaleFactor.
bool IsStoredScaleFactor(const ON_3dVector& scale);

// Radians to degrees, as the stored Euler angles use it.
inline constexpr double kRadiansToDegrees = 57.29577951308232;

// The plane with exactly these axes (no unitizing, nothing rebuilt) and its equation.
ON_Plane PlaneFromAxes(const ON_3dPoint& origin, const ON_3dVector& x, const ON_3dVector& y, const ON_3dVector& z);

// ---- orthonormal frames: the one rule for every set of axes ----

// Makes x, y, z orthonormal and right-handed in place: x unitized (world X
// when it cannot be); y stripped of its x part and unitized (world Y when it
// cannot be, or when what is left of it is at or below parallelTolerance
// times max(1, |y|): a y parallel to x leaves rounding noise, which would
// unitize to a direction near x); z = x × y unitized (world Z when it cannot
// be; the incoming z is discarded); then y = z × x unitized (world Y when it
// cannot be); with rebuildZ, z = x × y unitized once more (kept when that
// fails). Returns whether y = z × x unitized. A parallelTolerance of 0 counts
// only a rest that does not unitize.
bool OrthonormalizeAxes(ON_3dVector& x, ON_3dVector& y, ON_3dVector& z, double parallelTolerance, bool rebuildZ);

// The plane with its origin and its axes made orthonormal by
// OrthonormalizeAxes (no parallel tolerance, z rebuilt), equation updated:
// the frames of tracks and of sampled poses.
ON_Plane OrthonormalPlane(const ON_Plane& plane);

// The quaternion (w, x, y, z) of the rotation matrix whose columns are x, y
// and z, by the trace method: with a positive trace from its root, else from
// the largest diagonal entry (ties go to the earlier axis), whose factor is 0
// when that root is at or below 2^-32. Not unitized: each caller unitizes it
// its own way (multiplying by the inverse root or dividing by the length can
// differ in the last bit, and stored keys keep the bits they had).
ON_Quaternion RotationMatrixQuaternion(const ON_3dVector& x, const ON_3dVector& y, const ON_3dVector& z);

// True when every entry is finite and within tolerance of the identity's.
bool IsIdentityXform(const ON_Xform& xform, double tolerance);
// A recorded transform this close to the identity (2^-32 per entry) is no transform.
inline constexpr double kIdentityXformTolerance = 1.0 / 4294967296.0;

// ---- a transform that gives an object back ----
// An object moved, turned or scaled by the host can be put back by the
// inverse only while its coordinates keep their bits: an axis scaled below
// kLeastAxisScale (the least scale a key holds) or above its inverse, axes
// that span no volume, or a move beyond kGreatestMoveLength (where a
// coordinate keeps less than a thousandth of a unit) leave nothing to give
// back.
inline constexpr double kLeastAxisScale = 1e-6;
inline constexpr double kGreatestMoveLength = 1e12;
// True when the matrix is affine (its last row exactly 0 0 0 1), each of its
// axes has a length within [kLeastAxisScale, 1 / kLeastAxisScale], they span
// a volume of at least kLeastAxisScale times the product of their lengths,
// and its move is at most kGreatestMoveLength long.
bool IsReversibleTransform(const ON_Xform& xform);

// ---- a pose that only turns and moves ----
// A pose stored as a turn and a move keeps that form through the few
// products that make it; anything further from one (a shear, a scale, a
// mirror, a collapse) was not made so, and would shape a follower.
inline constexpr double kRigidPoseTolerance = 1e-9;
// True when the matrix is affine (its last row exactly 0 0 0 1), finite, its
// axes are unit and at right angles within kRigidPoseTolerance (each entry
// of the product of the turn's transpose and the turn) and right-handed.
bool IsRigidTransform(const ON_Xform& xform);
// True when the plane's origin is finite and its axes are as a rigid pose's
// (IsRigidTransform of the matrix whose columns are the axes and the origin).
bool IsRigidFrame(const ON_Plane& plane);

// Splits a transform into translation, rotation and positive per-axis scale.
// A mirroring transform yields the rotation of its X and Y axes. Always true.
bool DecomposeXform(const ON_Xform& xform, ON_3dPoint& translation, ON_Quaternion& rotation, ON_3dVector& scale);

// A new GUID; the nil GUID when none can be made.
ON_UUID CreateNewUuid();

// low when value < low, high when value > high, else value (NaN passes through).
double ClampScalar(double value, double low, double high);

// Degrees about X, Y, Z of the rotation (unit or identity).
ON_3dPoint QuaternionToEulerDegrees(const ON_Quaternion& q);

// The inverse of QuaternionToEulerDegrees: q = qZ*qY*qX, unit (identity for non-finite input).
ON_Quaternion EulerDegreesToQuaternion(const ON_3dPoint& degrees);

// target becomes its unit form (or the identity), negated when it lies on the
// other hemisphere than the unit form of reference.
void AlignQuaternionHemisphere(ON_Quaternion reference, ON_Quaternion& target);

// -q when reference . q < 0, else q; nothing is unitized.
ON_Quaternion HemisphereAlignedQuaternion(const ON_Quaternion& reference, const ON_Quaternion& q);

// Shortest-path slerp; t <= 0 and t >= 1 return the inputs unchanged.
ON_Quaternion SlerpQuaternion(const ON_Quaternion& from, const ON_Quaternion& to, double t);

// The NURBS form of a curve object's curve; false when there is none or it is not valid.
bool GetCurveObjectNurbsForm(const CRhinoCurveObject* object, ON_NurbsCurve& nurbs);

// Copies a valid SubD; false, leaving destination untouched, otherwise.
bool CopySubD(const ON_SubD& source, ON_SubD& destination);

// The quaternion of a unit, finite input or the identity.
ON_Quaternion UnitOrIdentity(const ON_Quaternion& q);
