/*
 * Finds rigid poses that meet pin, slider and two-point constraints, and measures how far one pose
 * is from another. The solves build unit axes, choose the origin that carries a local point onto
 * its world target, and then, where needed, turn the result about that target, which leaves the
 * point in place. For a pin or a slider that turn restores the body's earlier facing; for two
 * points it aims the second one. The selection at the end uses the same distance measure.
 */
#include "mechanisms/JXGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "rhinoSdk.h"

namespace vorlane::mechanisms {

namespace {

const ON_3dVector kJXWorldX(1, 0, 0), kJXWorldY(0, 1, 0), kJXWorldZ(0, 0, 1);

// The fallback comes back as given, not normalised, so callers must pass a unit vector.
ON_3dVector UnitOr(const ON_3dVector& v, const ON_3dVector& fallback) {
  ON_3dVector u;
  return UnitOf(v, u) ? u : fallback;
}

// Rounding can push the dot product of two unit vectors slightly past 1, where acos gives NaN;
// 1.0000000000000002 becomes 1.
double Clamp1(double v) { return std::max(-1.0, std::min(1.0, v)); }

// The signed angle about unit axis a that turns unit e onto unit g.
double AngleAbout(const ON_3dVector& e, const ON_3dVector& g, const ON_3dVector& a) {
  // The sine is the cross product measured along a, the cosine the dot product, so e and g must
  // both be at right angles to a. With e = X, g = Y and a = Z this is atan2(1, 0), a quarter turn;
  // swapping e and g makes it negative.
  return std::atan2(ON_CrossProduct(e, g) * a, Clamp1(e * g));
}

// The rotation about axis through centre that turns the rejected part of
// `from` onto that of `to`, pre-multiplied onto pose; nothing when either
// part is too short or the angle is negligible.
void TwistOnto(ON_Xform& pose, const ON_3dVector& from, const ON_3dVector& to, const ON_3dVector& axis,
               const ON_3dPoint& centre) {
  ON_3dVector e = ProjectOffAxis(from, axis), g = ProjectOffAxis(to, axis);
  const double le = e.Length(), lg = g.Length();
  if (!std::isfinite(le) || !std::isfinite(lg) || le <= kJXZeroLength || lg <= kJXZeroLength) return;
  e = e / le;
  g = g / lg;
  const double angle = AngleAbout(e, g, axis);
  if (std::isfinite(angle) && std::fabs(angle) > 1e-12)
    pose = ON_Xform::RotationTransformation(angle, axis, centre) * pose;
}

ON_3dPoint LocalCombination(const ON_3dPoint& p, const ON_3dVector& x, const ON_3dVector& y, const ON_3dVector& z) {
  // Where p would land if the frame sat at the world origin. Callers subtract it from a target to
  // get the frame's origin: p = (2, 0, 0) with x = (0, 1, 0) lands at (0, 2, 0), so the target (5,
  // 5, 0) needs the origin (5, 3, 0).
  return ON_3dPoint(0, 0, 0) + p.x * x + p.y * y + p.z * z;
}

// The pose's axes made orthonormal, X first.
void OrthonormalPoseAxes(const ON_Xform& pose, ON_3dVector& x, ON_3dVector& y, ON_3dVector& z, bool zFromPose) {
  x = UnitOr(XformAxis(pose, 0), kJXWorldX);
  if (!UnitOf(ProjectOffAxis(XformAxis(pose, 1), x), y) && !UnitOf(ProjectOffAxis(XformAxis(pose, 2), x), y))
    y = AnyPerpendicular(x);
  // Z comes from the cross product, not from the pose, which makes the frame right-handed even if
  // the pose is mirrored. The flag zFromPose matters only where a cross product fails.
  if (!UnitOf(ON_CrossProduct(x, y), z)) z = zFromPose ? UnitOr(XformAxis(pose, 2), kJXWorldZ) : kJXWorldZ;
  if (!UnitOf(ON_CrossProduct(z, x), y)) y = zFromPose ? UnitOr(AnyPerpendicular(z), kJXWorldY) : kJXWorldY;
}

}  // namespace

ON_3dVector XformAxis(const ON_Xform& pose, int axisIndex) { return PoseAxisByIndex(pose, axisIndex); }

bool XformsDiffer(const ON_Xform& a, const ON_Xform& b, double tol) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (std::fabs(a[r][c] - b[r][c]) > tol) return true;
  return false;
}

double LineAngle(const ON_3dVector& u, const ON_3dVector& v) {
  ON_3dVector a, b;
  if (!UnitOf(u, a) || !UnitOf(v, b)) return 0;
  return std::acos(std::fabs(Clamp1(a * b)));
}

ON_3dPoint ProjectPointOnLine(const ON_3dPoint& p, const ON_3dPoint& o, const ON_3dVector& d) {
  // The dot product is a distance along the line only while d has unit length. With o at zero and
  // p = (3, 4, 0), d = (1, 0, 0) gives (3, 0, 0), but d = (2, 0, 0) would give (12, 0, 0).
  return o + d * ((p - o) * d);
}

bool OrthonormalFrameFromAxis(const ON_3dVector& axis, const ON_3dVector& reference, ON_3dVector& x, ON_3dVector& y,
                              ON_3dVector& z) {
  z = UnitOr(axis, kJXWorldZ);
  if (!UnitOf(ProjectOffAxis(reference, z), x)) x = AnyPerpendicular(z);
  if (!UnitOf(ON_CrossProduct(z, x), y)) return false;
  return UnitOf(ON_CrossProduct(y, z), x);
}

bool ReadJXPose(CRhinoDoc& doc, const ON_UUID& id, ON_Xform& pose, PoseRead mode) {
  return ReadObjectPose(doc, id, pose, mode);
}

bool ReadObjectPosePoint(CRhinoDoc& doc, const ON_UUID& id, ON_3dPoint& point, PoseRead mode) {
  point = ON_3dPoint::UnsetPoint;
  ON_Xform pose;
  if (!ReadJXPose(doc, id, pose, mode) || !IsUsablePose(pose)) return false;
  point = PoseOrigin(pose);
  return point.IsValid();
}

ON_3dPoint PinReferencePoint(CRhinoDoc& doc, const ON_UUID& bodyId, const ON_Xform& bodyPose,
                             const ON_3dPoint& localPoint, const ON_3dVector& localAxis) {
  const ON_3dVector a = UnitOr(localAxis, kJXWorldZ);
  double scale = 1;
  ON_3dPoint candidate = ON_3dPoint::UnsetPoint;
  const CRhinoObject* body = doc.LookupObject(bodyId);
  if (body && !body->IsDeleted()) {
    const ON_BoundingBox box = body->BoundingBox();
    if (box.IsValid()) {
      // The fallback offset grows with the body: a box diagonal of 40 gives 10, a diagonal of 2
      // the minimum of 1.
      scale = std::max(1.0, 0.25 * box.Diagonal().Length());
      ON_Xform inverse = bodyPose;
      if (inverse.Invert()) candidate = inverse * box.Center();
    }
  }
  if (candidate.IsValid()) {
    const ON_3dVector off = ProjectOffAxis(candidate - localPoint, a);
    // A centre within about 1e-6 of the axis says nothing about the turn around it, so it is
    // passed over.
    if (off.IsValid() && off.LengthSquared() > 1e-12) return candidate;
  }
  return localPoint + AnyPerpendicular(a) * scale;
}

bool PinEndpointFrame(const ON_Xform& bodyPose, const JXPinSide& side, ON_Xform& frame) {
  frame = ON_Xform::IdentityTransformation;
  if (!IsUsablePose(bodyPose)) return false;
  const ON_3dVector a = UnitOr(side.localAxis, kJXWorldZ);
  const ON_3dPoint p = bodyPose * side.localPoint;
  ON_3dVector zw;
  if (!UnitOf(bodyPose * (side.localPoint + a) - p, zw)) zw = UnitOr(XformAxis(bodyPose, 2), kJXWorldZ);
  const ON_3dPoint r = side.referencePoint.IsValid() ? side.referencePoint : side.localPoint + AnyPerpendicular(a);
  ON_3dVector xw;
  if (!UnitOf(bodyPose * r - p, xw) && !UnitOf(XformAxis(bodyPose, 0), xw)) xw = AnyPerpendicular(zw);
  ON_3dVector x, y, z;
  if (!OrthonormalFrameFromAxis(zw, xw, x, y, z)) return false;
  frame = FrameXform(p, x, y, z);
  return true;
}

bool AlignBodyToPin(const ON_3dPoint& worldPoint, const ON_3dVector& worldAxis, const JXPinSide& side,
                    const ON_Xform& bodyPose, ON_Xform& result) {
  result = ON_Xform::IdentityTransformation;
  if (!IsUsablePose(bodyPose) || !worldPoint.IsValid()) return false;
  ON_3dVector aw = UnitOr(worldAxis, kJXWorldZ);
  const ON_3dVector la = UnitOr(side.localAxis, kJXWorldZ);
  // An axis and its opposite describe the same line. Choosing the sign that agrees with the local
  // axis limits the swing below to a quarter turn.
  if (la * aw < 0) aw = -aw;
  const ON_3dPoint lp = side.localPoint;
  const ON_3dPoint lr = side.referencePoint.IsValid() ? side.referencePoint : lp + AnyPerpendicular(la);
  const ON_3dVector u = UnitOr(ProjectOffAxis(lr - lp, la), AnyPerpendicular(la));
  // The body's current reference direction in world, at right angles to the pin.
  ON_3dVector c;
  // When the reference lies on the pin axis, the body's X and then its Y supply the direction, so
  // the current turn is still followed.
  if (!UnitOf(ProjectOffAxis(bodyPose * lr - bodyPose * lp, aw), c) &&
      !UnitOf(ProjectOffAxis(XformAxis(bodyPose, 0), aw), c) && !UnitOf(ProjectOffAxis(XformAxis(bodyPose, 1), aw), c))
    c = AnyPerpendicular(aw);
  // Swing the local axis onto the world axis, then twist the reference onto c.
  ON_Xform r1 = ON_Xform::IdentityTransformation;
  const double d = Clamp1(la * aw);
  if (d <= -0.9999999999) {
    r1 = ON_Xform::RotationTransformation(ON_PI, UnitOr(ProjectOffAxis(u, la), AnyPerpendicular(la)),
                                          ON_3dPoint(0, 0, 0));
  } else if (d < 0.999999999999) {
    r1.Rotation(la, aw, ON_3dPoint(0, 0, 0));
  }
  const ON_3dVector w = UnitOr(ProjectOffAxis(r1 * u, aw), AnyPerpendicular(aw));
  const double angle = AngleAbout(w, c, aw);
  ON_Xform r2 = ON_Xform::IdentityTransformation;
  if (std::isfinite(angle) && std::fabs(angle) > 1e-12)
    r2 = ON_Xform::RotationTransformation(angle, aw, ON_3dPoint(0, 0, 0));
  // Applied right to left: the swing comes first, and the twist about aw then leaves the aligned
  // axis alone.
  const ON_Xform r = r2 * r1;
  ON_3dVector x = UnitOr(r * kJXWorldX, kJXWorldX);
  ON_3dVector y = UnitOr(ProjectOffAxis(r * kJXWorldY, x), kJXWorldY);
  ON_3dVector z;
  if (!UnitOf(ON_CrossProduct(x, y), z)) z = aw;
  y = UnitOr(ON_CrossProduct(z, x), kJXWorldY);
  const ON_3dPoint origin = worldPoint - (LocalCombination(lp, x, y, z) - ON_3dPoint(0, 0, 0));
  ON_Xform pose = FrameXform(origin, x, y, z);
  // Takes out any turn left over from rebuilding the axes. Its centre is the pin point, which
  // therefore does not move.
  TwistOnto(pose, pose * lr - worldPoint, bodyPose * lr - bodyPose * lp, aw, worldPoint);
  result = pose;
  return pose.IsValid();
}

bool SliderProjection(const ON_Xform& railPose, const ON_Xform& bodyPose, const JXSliderConstraint& slider,
                      ON_Xform& result) {
  result = ON_Xform::IdentityTransformation;
  if (!IsUsablePose(railPose) || !IsUsablePose(bodyPose)) return false;
  const ON_3dPoint o = PoseOrigin(railPose);
  const ON_3dVector a = UnitOr(XformAxis(railPose, 2), kJXWorldZ);
  const ON_3dPoint bodyPoint = bodyPose * slider.localPoint;
  // For a rail along Z through the origin, a body point at (3, 4, 7) gets the target (0, 0, 7).
  const ON_3dPoint target = bodyPoint.IsValid() ? ProjectPointOnLine(bodyPoint, o, a) : o;
  ON_3dVector x, y, z;
  if (slider.lockTwist) {
    OrthonormalPoseAxes(bodyPose, x, y, z, true);
  } else if (!OrthonormalFrameFromAxis(a, XformAxis(bodyPose, 0), x, y, z)) {
    return false;
  }
  const ON_3dPoint origin = target - (LocalCombination(slider.localPoint, x, y, z) - ON_3dPoint(0, 0, 0));
  ON_Xform pose = FrameXform(origin, x, y, z);
  if (!slider.lockTwist && pose.IsValid()) {
    const ON_3dPoint ref =
        slider.referencePoint.IsValid() ? slider.referencePoint : slider.localPoint + ON_3dVector(1, 0, 0);
    // Turning about the rail through target keeps both the slider point and the Z direction just
    // set.
    TwistOnto(pose, pose * ref - target, bodyPose * ref - target, a, target);
  }
  result = pose;
  return pose.IsValid();
}

bool TwoPointFit(const ON_Xform& bodyPose, const ON_3dPoint& local1, const ON_3dPoint& local2, const ON_3dPoint& world1,
                 const ON_3dPoint& world2, ON_Xform& result) {
  result = ON_Xform::IdentityTransformation;
  if (!IsUsablePose(bodyPose) || !local1.IsValid() || !local2.IsValid() || !world1.IsValid() || !world2.IsValid())
    return false;
  ON_3dVector x, y, z;
  OrthonormalPoseAxes(bodyPose, x, y, z, false);
  ON_Xform pose = FrameXform(world1 - (LocalCombination(local1, x, y, z) - ON_3dPoint(0, 0, 0)), x, y, z);
  if (!pose.IsValid()) return false;
  ON_3dVector d = pose * local2 - world1, e = world2 - world1;
  const double ld = d.Length(), le = e.Length();
  // If either pair of points coincides there is no direction to aim, and the shifted pose is the
  // answer. The lengths need not agree: with local points 5 apart and world points 6 apart, local2
  // stops 1 short of world2 and the fit still succeeds.
  if (std::isfinite(ld) && std::isfinite(le) && ld > kJXZeroLength && le > kJXZeroLength) {
    d = d / ld;
    e = e / le;
    const double c = Clamp1(d * e);
    if (c < 0.999999999999) {
      ON_Xform turn = ON_Xform::IdentityTransformation;
      // Opposite directions have no single rotation axis, so a half turn about any perpendicular
      // is used.
      if (c <= -0.9999999999)
        turn = ON_Xform::RotationTransformation(ON_PI, AnyPerpendicular(d), world1);
      else
        turn.Rotation(d, e, world1);
      pose = turn * pose;
    }
  }
  result = pose;
  return pose.IsValid();
}

double PoseDistance(const ON_Xform& a, const ON_Xform& b) {
  if (!IsUsablePose(a) || !IsUsablePose(b)) return std::numeric_limits<double>::infinity();
  const ON_3dVector za = UnitOr(XformAxis(a, 2), kJXWorldZ), zb = UnitOr(XformAxis(b, 2), kJXWorldZ);
  // Adds a length to an angle in radians: origins 3 apart with Z axes at right angles give about
  // 4.571. A turn about Z on its own adds nothing.
  return PoseOrigin(a).DistanceTo(PoseOrigin(b)) + std::acos(Clamp1(za * zb));
}

double PoseChangeSinceApplied(const PoseMap& current, const JXConstraintState& state, const ON_UUID& id) {
  const auto now = current.find(id);
  const auto cached = state.poseCache.find(id);
  if (now == current.end() || cached == state.poseCache.end()) return 0;
  return PoseDistance(now->second, cached->second);
}

bool IsEligibleControl(const IdSet& fixedIds, const IdSet& railIds, const IdSet& markerIds, const ON_UUID& id) {
  // A nil id is refused because PickMostMovedControl uses nil to mean that nothing has been picked
  // yet.
  return ON_UuidIsNotNil(id) && !fixedIds.count(id) && !railIds.count(id) && !markerIds.count(id);
}

void PickMostMovedControl(const IdSet& ids, const PoseMap& current, const JXConstraintState& state,
                          const IdSet& fixedIds, const IdSet& railIds, const IdSet& markerIds, ON_UUID& bestId,
                          double& bestChange) {
  for (const ON_UUID& id : ids) {
    if (!IsEligibleControl(fixedIds, railIds, markerIds, id)) continue;
    const double change = PoseChangeSinceApplied(current, state, id);
    // The first eligible id is taken even with a change of 0. A pick passed in from an earlier
    // call competes too, so several sets can be searched in turn.
    if (ON_UuidIsNil(bestId) || change > bestChange) {
      bestId = id;
      bestChange = change;
    }
  }
}

}  // namespace vorlane::mechanisms
