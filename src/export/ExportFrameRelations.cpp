/*
 * Splits the motion between two frames into translation, rotation and scale, and builds one matrix
 * from the same planes and scale. RelateFrames drives the rest: it completes a reference without a
 * point, turns both frames into orthonormal planes, derives the parts, then has RelativeFrameMap
 * give the linear part and adds the translation last. The functions share no state, so the results
 * depend on the arguments alone, except where CurrentFrameOrBoxCenter reads an object's stored
 * frame or geometry.
 */
#include "export/ExportFrameRelations.h"

#include <cmath>

#include "animation/AnimationTrack.h"
#include "common/TransformMath.h"
#include "common/XYZFrame.h"
#include "export/ExportPathFollow.h"
#include "rh_object.h"
#include "xyz/BasePointInterop.h"

ON_3dVector FrameLocalToWorld(const ON_3dVector& offset, const ON_Plane& plane) {
  return FrameVectorToWorld(plane, offset);
}

ON_Plane PlaneFromXYZFrame(const XYZFrame& frame) {
  ON_Plane plane = frame.hasFrame ? frame.frame : ON_Plane(frame.point, ON_3dVector::XAxis, ON_3dVector::YAxis);
  // The point wins over the origin the stored plane carries, so the plane sits where RelateFrames
  // measures the translation.
  plane.origin = frame.point;
  OrthonormalizePlane(plane);
  return plane;
}

void OrthonormalizePlane(ON_Plane& plane) { plane = OrthonormalPlane(plane); }

bool CurrentFrameOrBoxCenter(const CRhinoObject* object, XYZFrame& frame) {
  if (!object) return false;
  XYZFrame stored;
  if (BasePointInterop::GetFrame(object, stored) && stored.hasPoint) {
    frame = stored;
    return true;
  }
  const ON_Geometry* geometry = object->Geometry();
  if (!geometry) return false;
  ON_BoundingBox box = geometry->BoundingBox();
  if (!box.IsValid()) {
    // The second try grows the box it is handed, so it starts from a fresh one instead of the
    // invalid result.
    box = ON_BoundingBox();
    geometry->GetTightBoundingBox(box, true, nullptr);
  }
  if (!box.IsValid()) return false;
  frame = XYZFrame();
  frame.hasPoint = true;
  frame.hasFrame = true;
  frame.point = box.Center();
  frame.frame = ON_Plane(frame.point, ON_3dVector::XAxis, ON_3dVector::YAxis);
  frame.frame.UpdateEquation();
  return true;
}

double ExtentRatio(double current, double reference) {
  if (!std::isfinite(current) || !std::isfinite(reference)) return 1.0;
  // A zero ratio would flatten the map, so it falls back to 1: extents 3 over 2 give 1.5, but 0
  // over 2 gives 1.
  const double ratio = std::fabs(reference) <= kExportTiny ? current : current / reference;
  return std::isfinite(ratio) && ratio > 0.0 ? ratio : 1.0;
}

ON_Xform RelativeFrameMap(const ON_Plane& reference, const ON_Plane& current, const ON_3dVector& scale) {
  const ON_Plane r = OrthonormalPlane(reference);
  const ON_Plane c = OrthonormalPlane(current);
  ON_Xform map = ON_Xform::IdentityTransformation;
  const ON_3dVector world[3] = {ON_3dVector::XAxis, ON_3dVector::YAxis, ON_3dVector::ZAxis};
  for (int k = 0; k < 3; ++k) {
    const ON_3dVector& v = world[k];
    // The image of world axis k is column k of the matrix. With world axes as reference, a current
    // frame turned 90 degrees about Z and scale (2,1,1), X goes to (0,2,0).
    const ON_3dVector image =
        (v * r.xaxis) * scale.x * c.xaxis + (v * r.yaxis) * scale.y * c.yaxis + (v * r.zaxis) * scale.z * c.zaxis;
    for (int row = 0; row < 3; ++row) map.m_xform[row][k] = image[row];
  }
  return map;
}

ON_Xform LinearPartOf(const ON_Xform& transform) {
  ON_Xform linear = transform;
  for (int row = 0; row < 3; ++row) linear.m_xform[row][3] = 0.0;
  linear.m_xform[3][0] = linear.m_xform[3][1] = linear.m_xform[3][2] = 0.0;
  linear.m_xform[3][3] = 1.0;
  return linear;
}

bool IsExportTranslation(const ON_3dVector& t) { return t.Length() > kExportTiny; }
bool IsExportRotation(const ON_Quaternion& r) {
  return r.DistanceTo(ON_Quaternion::Identity) > kExportRotationTolerance;
}
bool IsExportScale(const ON_3dVector& s) {
  return std::fabs(s.x - 1.0) > kExportScaleTolerance || std::fabs(s.y - 1.0) > kExportScaleTolerance ||
         std::fabs(s.z - 1.0) > kExportScaleTolerance;
}

FrameRelation RelateFrames(const XYZFrame& referenceFrame, const XYZFrame& current, const ON_3dPoint& pivot,
                           bool resetScale) {
  XYZFrame reference = referenceFrame;
  if (!reference.hasPoint) {
    reference.point = pivot;
    reference.hasPoint = true;
    reference.hasFrame = false;
    reference.hasExtents = false;
  }
  const ON_Plane pr = PlaneFromXYZFrame(reference);
  const ON_Plane pc = PlaneFromXYZFrame(current);

  FrameRelation relation;
  relation.translation = current.point - reference.point;
  // The conjugate undoes the reference's turn before the current one is applied, so the order of
  // the factors matters.
  relation.rotation = UnitOrIdentity(QuaternionFromPlane(pc) * QuaternionFromPlane(pr).Conjugate());
  if (reference.hasExtents && current.hasExtents)
    relation.scale = ON_3dVector(ExtentRatio(current.extents.x, reference.extents.x),
                                 ExtentRatio(current.extents.y, reference.extents.y),
                                 ExtentRatio(current.extents.z, reference.extents.z));
  // Must run before the map is built, or the matrix would keep a scale that the relation no longer
  // reports.
  if (resetScale && !IsExportTranslation(relation.translation) && !IsExportRotation(relation.rotation))
    relation.scale = ON_3dVector(1.0, 1.0, 1.0);

  ON_Xform w = RelativeFrameMap(pr, pc, relation.scale);
  const ON_3dPoint moved = w * reference.point;
  // The map is still purely linear here, so this column carries the scaled and turned reference
  // point onto the current one. Reference (1,0,0), current (5,0,0) and X scale 2 give 5 - 2 = 3,
  // while relation.translation stays 4.
  for (int row = 0; row < 3; ++row) w.m_xform[row][3] = current.point[row] - moved[row];
  w.m_xform[3][3] = 1.0;
  relation.transform = w;
  // Far tighter than the scale flag: a scale of 1.0005 sets hasTransform but not hasScale.
  relation.hasTransform = w.IsValid() && !w.IsIdentity(kExportTiny);
  relation.hasTranslation = IsExportTranslation(relation.translation);
  relation.hasRotation = IsExportRotation(relation.rotation);
  relation.hasScale = IsExportScale(relation.scale);
  return relation;
}
