#pragma once
// How the export relates frames: an object's reference frame and the frame it
// stands in at a sample give the motion between them (translation of the
// point, rotation of the axes, scale of the extents), and the linear part of
// a motion is what a sample stores beside its pivot's world position.
#include "on_plane.h"
#include "on_point.h"
#include "on_quaternion.h"
#include "on_xform.h"

class CRhinoObject;
struct XYZFrame;

// Below this a length, a time step or a matrix entry counts as zero (2^-32).
inline constexpr double kExportTiny = 2.3283064365386963e-10;
// A rotation farther than this from the identity turns; a scale component
// farther than kExportScaleTolerance from 1 scales.
inline constexpr double kExportRotationTolerance = 1e-6;
inline constexpr double kExportScaleTolerance = 0.001;

// offset.x X + offset.y Y + offset.z Z of the plane's axes.
ON_3dVector FrameLocalToWorld(const ON_3dVector& offset, const ON_Plane& plane);
// The frame's plane with its origin at the frame's point (world axes when it
// has none), orthonormalized.
ON_Plane PlaneFromXYZFrame(const XYZFrame& frame);
// Unit, mutually perpendicular, right-handed axes in place (world axes where
// degenerate), equation updated.
void OrthonormalizePlane(ON_Plane& plane);
// The object's stored base frame, or its bounding-box centre with world axes
// and no extents; false when the object has neither.
bool CurrentFrameOrBoxCenter(const CRhinoObject* object, XYZFrame& frame);
// c / r (c itself when |r| <= 2^-32) when that is finite and above 0; 1 otherwise.
double ExtentRatio(double current, double reference);
// v -> (v.Xr) Sx Xc + (v.Yr) Sy Yc + (v.Zr) Sz Zc with both planes
// orthonormalized; no translation.
ON_Xform RelativeFrameMap(const ON_Plane& reference, const ON_Plane& current, const ON_3dVector& scale);
// The linear part of a transform: translation column zero, last row 0, 0, 0, 1.
ON_Xform LinearPartOf(const ON_Xform& transform);

// The flags a sample keeps of its motion's parts.
bool IsExportTranslation(const ON_3dVector& t);
bool IsExportRotation(const ON_Quaternion& r);
bool IsExportScale(const ON_3dVector& s);

// The motion from a reference frame to a current one.
struct FrameRelation {
  ON_Xform transform = ON_Xform::IdentityTransformation;  // maps the reference frame onto the current one
  bool hasTransform = false;                              // valid and not the identity within 2^-32
  ON_3dVector translation = ON_3dVector::ZeroVector;      // current point - reference point
  ON_Quaternion rotation = ON_Quaternion::Identity;       // unit
  ON_3dVector scale = ON_3dVector(1.0, 1.0, 1.0);         // extent ratios when both frames have extents
  bool hasTranslation = false;
  bool hasRotation = false;
  bool hasScale = false;
};
// The relation from reference (with pivot as its point when it has none) to
// current. With resetScale a frame that neither moved nor turned keeps unit
// scale whatever its extents did.
FrameRelation RelateFrames(const XYZFrame& reference, const XYZFrame& current, const ON_3dPoint& pivot,
                           bool resetScale);
