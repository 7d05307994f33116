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

// Radians to degrees, as the stored Euler angles use it.
inline constexpr double kRadiansToDegrees = 57.29577951308232;

// The plane with exactly these axes (no unitizing, nothing rebuilt) and its equation.
ON_Plane PlaneFromAxes(const ON_3dPoint& origin, const ON_3dVector& x, const ON_3dVector& y, const ON_3dVector& z);

// True when every entry is finite and within tolerance of the identity's.
bool IsIdentityXform(const ON_Xform& xform, double tolerance);
// A recorded transform this close to the identity (2^-32 per entry) is no transform.
inline constexpr double kIdentityXformTolerance = 1.0 / 4294967296.0;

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
