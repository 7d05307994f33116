/*
 * Turns constraint records into closures that check their input poses, compute one pose and hand
 * it over through Emit, or fail through NodeFail with a message. What a closure needs is copied
 * from the record when it is built, so later edits of the record do not reach it. The screw is the
 * exception: it refers to the live record and writes its turn reference there during evaluation.
 * Hinge and screw both measure the driver through TurnAbout, and hinge, slider and screw apply
 * inversion, then offset, then limits, in that order.
 */
#include "constraints/PairPoseNodes.h"

#include <algorithm>
#include <cmath>

#include "constraints/ApplyInputs.h"
#include "constraints/ConstraintPoses.h"

namespace PoseNodes {

namespace {

using DepGraph::Diagnostic;
using DepGraph::Value;

constexpr double kTwoPi = 6.283185307179586;
const ON_3dVector kNodeWorldX(1, 0, 0), kNodeWorldZ(0, 0, 1);

bool NodeFail(Diagnostic& diag, const wchar_t* message) {
  diag.message = message;
  return false;
}

// Writes into slot 0 without resizing, so the caller must hand in outputs with at least one
// element.
bool Emit(std::vector<Value>& outputs, const ON_Xform& pose) {
  outputs[0] = Value::FromTransform(pose);
  return true;
}

// The pose's axes squared up, for the followers that keep their orientation.
void SquaredAxesOf(const ON_Xform& pose, ON_3dVector& x, ON_3dVector& y, ON_3dVector& z) {
  x = PoseAxisX(pose), y = PoseAxisY(pose), z = PoseAxisZ(pose);
  GramSchmidtAxes(x, y, z);
}

// The limits may come in either order, which std::clamp alone does not allow: 50 between 30 and
// -10 gives 30. If one limit is NaN, fmin and fmax both return the other, and the value is pinned
// to that one.
double ClampBetween(double value, double a, double b) { return std::clamp(value, std::fmin(a, b), std::fmax(a, b)); }

// How far the driver turned about the unit axis n since binding: the signed
// angle from the bind reference to the driver's X (else Y) projected off n.
// 1 without a usable bind reference, 2 without a usable driver reference.
int TurnAbout(const ON_3dVector& refAxis, const ON_3dVector& n, const ON_Xform& driver, double& angle) {
  ON_3dVector r0, r1;
  // On either failure angle is left untouched, so callers must look at the return code before
  // using it.
  if (!UnitOf(ProjectOffAxis(refAxis, n), r0)) return 1;
  if (!UnitOf(ProjectOffAxis(PoseAxisX(driver), n), r1) && !UnitOf(ProjectOffAxis(PoseAxisY(driver), n), r1)) return 2;
  // Both references are unit vectors square to n, so the cross product along n is the sine and the
  // dot product the cosine. With n = Z, a turn from X to Y gives atan2(1, 0), a quarter turn. The
  // result stays within half a turn either way; whole turns are lost here.
  angle = std::atan2(ON_CrossProduct(r0, r1) * n, std::clamp(r0 * r1, -1.0, 1.0));
  return 0;
}

}  // namespace

DepGraph::EvalFn Follow(const FollowConstraint& record) {
  return [offset = record.offset, rotate = record.followRotation](double, const std::vector<Value>& in,
                                                                  std::vector<Value>& out, Diagnostic& diag) {
    if (in.size() < 2 || !IsUsablePose(in[0].xform) || !IsUsablePose(in[1].xform))
      return NodeFail(diag, L"FollowPose got invalid pose.");
    const ON_Xform& d = in[0].xform;
    ON_3dVector x, y, z;
    SquaredAxesOf(rotate ? d : in[1].xform, x, y, z);
    // The offset is converted to a point because a transform applies its translation to points but
    // not to vectors. It is measured in the driver's frame, so the follower swings around a
    // turning driver even when it keeps its own axes.
    return Emit(out, FrameXform(d * ON_3dPoint(offset), x, y, z));
  };
}

DepGraph::EvalFn Attach(const AttachConstraint& record) {
  return [local = record.localPose](double, const std::vector<Value>& in, std::vector<Value>& out, Diagnostic& diag) {
    if (in.empty()) return NodeFail(diag, L"AttachPose expects 1 input.");
    if (!IsUsablePose(in[0].xform) || !IsUsablePose(local))
      return NodeFail(diag, L"AttachPose got invalid transforms.");
    // The local pose applies first, then the driver's: a local origin (0, 2, 0) under a driver
    // moved by (10, 0, 0) lands at (10, 2, 0). Swapping the factors would place the follower in
    // the wrong frame.
    return Emit(out, in[0].xform * local);
  };
}

DepGraph::EvalFn Hinge(const HingeConstraint& record) {
  return [r = record](double, const std::vector<Value>& in, std::vector<Value>& out, Diagnostic& diag) {
    if (in.empty() || !IsUsablePose(in[0].xform) || !IsUsablePose(r.followerBindPose))
      return NodeFail(diag, L"HingePose got invalid pose.");
    const ON_Xform& d = in[0].xform;
    ON_3dVector n;
    if (!UnitOf(r.axis, n) && !UnitOf(PoseAxisZ(d), n)) n = kNodeWorldZ;
    double angle = 0.0;
    switch (TurnAbout(r.refAxis, n, d, angle)) {
      case 1: return NodeFail(diag, L"HingePose bind ref invalid.");
      case 2: return NodeFail(diag, L"HingePose driver ref invalid.");
    }
    if (r.invert) angle = -angle;
    // Offset comes after inversion and before the limits, so the limits bound the final angle: a
    // turn of 0.5 inverted and offset by 0.2 is -0.3, which limits of 0 to 1 raise to 0.
    angle += r.angleOffset;
    if (r.limitEnabled) angle = ClampBetween(angle, r.minAngle, r.maxAngle);
    ON_3dVector a;
    if (!UnitOf(PoseAxisZ(r.followerBindPose), a) && !UnitOf(n, a)) a = kNodeWorldZ;
    ON_Xform turn;
    // The turn starts from the bind pose each time, not from the last result, so nothing
    // accumulates. Its axis runs through the follower's bind origin, which therefore stays put
    // even when the driver moves away.
    turn.Rotation(angle, a, PoseOrigin(r.followerBindPose));
    return Emit(out, turn * r.followerBindPose);
  };
}

DepGraph::EvalFn Slider(const SliderConstraint& record) {
  return [r = record](double, const std::vector<Value>& in, std::vector<Value>& out, Diagnostic& diag) {
    if (in.empty() || !IsUsablePose(in[0].xform)) return NodeFail(diag, L"SliderPose got invalid driver pose.");
    ON_3dVector u;
    if (!UnitOf(r.axis, u)) return NodeFail(diag, L"SliderPose axis invalid.");
    // Only movement along the axis counts: a driver moved by (3, 4, 0) with the axis on X gives 3.
    double s = (PoseOrigin(in[0].xform) - r.driverBindOrigin) * u;
    if (r.invert) s = -s;
    s += r.offset;
    if (r.limitEnabled) s = ClampBetween(s, r.minOffset, r.maxOffset);
    return Emit(out, FrameXform(r.followerBindOrigin + s * u, r.followerAxisX, r.followerAxisY, r.followerAxisZ));
  };
}

DepGraph::EvalFn Screw(ScrewConstraint& record, AnimatedTurn animatedTurn) {
  // The record is held by reference, so it must outlive the closure and stay at its address;
  // growing a vector that holds it would leave the reference dangling.
  return [&r = record, animatedTurn = std::move(animatedTurn)](double t, const std::vector<Value>& in,
                                                               std::vector<Value>& out, Diagnostic& diag) {
    if (in.empty() || !IsUsablePose(in[0].xform)) return NodeFail(diag, L"ScrewPose got invalid driver pose.");
    const ON_Xform& d = in[0].xform;
    ON_3dVector n;
    if (!UnitOf(r.axis, n) && !UnitOf(PoseAxisZ(d), n)) return NodeFail(diag, L"ScrewPose axis invalid.");
    double angle = 0.0;
    switch (TurnAbout(r.refAxis, n, d, angle)) {
      case 1: return NodeFail(diag, L"ScrewPose bind ref invalid.");
      case 2: return NodeFail(diag, L"ScrewPose driver ref invalid.");
    }
    // The whole turns come from the time, never from the times solved
    // before: a driver its animation turns is where the animation's turns
    // since the start of the timeline put it, counted from its angle there.
    // That angle is the record's, taken by the first pass after the bind
    // (at the bind's time, where the angle is the bind's own) and left
    // alone by every later pass, so a seek, a play or an export writes
    // nothing. A driver nothing animates stands still in time: its turns
    // are the user's, carried from one pass to the next.
    double turned = 0.0;
    const bool animated = animatedTurn && animatedTurn(t, n, d, turned);
    // Adds the whole turns that bring the measured angle nearest the expected one. With 6.2
    // stored, no animated turn and 0.1 measured, 6.1 / 6.283 rounds to 1 and the angle becomes
    // 6.383. Without animation, a step of more than half a turn between passes is therefore read
    // as a turn the other way.
    if (r.hasLastAngle && std::isfinite(r.lastAngle))
      angle += kTwoPi * std::round((r.lastAngle + turned - angle) / kTwoPi);
    if (!animated || !r.hasLastAngle || !std::isfinite(r.lastAngle)) {
      r.hasLastAngle = true;
      // Taking the animated turn off leaves the angle at the start of the timeline, which is what
      // the sum above adds it back to.
      r.lastAngle = angle - turned;
    }
    // The unwrapped angle makes travel run on past a full turn: 6.383 at a pitch of 5 gives about
    // 5.08. A pitch that is not finite leaves only the offset.
    double travel = std::isfinite(r.pitch) ? angle / kTwoPi * r.pitch : 0.0;
    if (r.invert) travel = -travel;
    travel += r.offset;
    if (r.limitEnabled) travel = ClampBetween(travel, r.minTravel, r.maxTravel);
    return Emit(out, FrameXform(r.followerBindOrigin + travel * n, r.followerAxisX, r.followerAxisY, r.followerAxisZ));
  };
}

DepGraph::EvalFn Piston(const PistonConstraint& record) {
  // The root nearer the record's slide, which the bind sets to the piston's
  // place at bind and no pass changes: which of the two roots the piston
  // takes is the bind's and the crank's pose's alone, even where the roots
  // come close, never the one the last time solved took.
  return [r = record](double, const std::vector<Value>& in, std::vector<Value>& out, Diagnostic& diag) {
    if (in.size() < 2 || !IsUsablePose(in[0].xform) || !IsUsablePose(in[1].xform))
      return NodeFail(diag, L"PistonPose got invalid pose.");
    // The pin is stored in the crank's frame, so it circles with the crank.
    const ON_3dPoint pin = in[0].xform * ON_3dPoint(r.crankPinLocal);
    double s = 0.0;
    const bool hint = r.hasLastSlide && std::isfinite(r.lastSlide);
    // Fails when the pin is farther from the slide line than the rod is long, since no point of
    // the line is then within reach.
    if (!SolveLineSphere(r.slideOrigin, r.slideAxis, pin, r.rodLength, hint, r.lastSlide, s))
      return NodeFail(diag, L"PistonPose no real solution.");
    ON_3dVector x, y, z;
    SquaredAxesOf(in[1].xform, x, y, z);
    return Emit(out, FrameXform(r.slideOrigin + s * r.slideAxis, x, y, z));
  };
}

DepGraph::EvalFn Distance(const DistanceConstraint& record) {
  const double distance = std::isnan(record.distance) ? 0.0 : std::fmax(0.0, record.distance);
  return [distance, direction = record.direction](double, const std::vector<Value>& in, std::vector<Value>& out,
                                                  Diagnostic& diag) {
    if (in.size() != 2) return NodeFail(diag, L"DistancePose expects 2 inputs.");
    if (!IsUsablePose(in[0].xform) || !IsUsablePose(in[1].xform))
      return NodeFail(diag, L"DistancePose got invalid pose.");
    const ON_3dPoint p = PoseOrigin(in[0].xform);
    ON_3dVector v = PoseOrigin(in[1].xform) - p;
    // A follower sitting on the driver gives no direction, so the record's takes over, and world X
    // after that. The test is on the squared length.
    if (v * v <= kConstraintZeroTolerance) v = direction;
    if (!UnitOf(v, v)) v = kNodeWorldX;
    ON_3dVector x, y, z;
    SquaredAxesOf(in[1].xform, x, y, z);
    // The follower moves only along the line from the driver: at (0, 6, 0) from a driver at the
    // origin, a distance of 2 puts it at (0, 2, 0).
    return Emit(out, FrameXform(p + distance * v, x, y, z));
  };
}

namespace {

// The follower's axes about a fixed up direction; F unchanged when the
// line of sight runs along up.
ON_Xform LockedUpLook(const LookConstraint& r, bool aim, const ON_Xform& f, const ON_3dPoint& eye,
                      const ON_3dVector& sight, const ON_3dVector& up) {
  ON_3dVector x, y;
  if (aim) {
    const double a = r.aimPoint.x, b = r.aimPoint.y, c = r.aimPoint.z;
    // An aim point on the up axis stays where it is however the follower turns about up, so there
    // is nothing to solve.
    if (a * a + b * b <= kConstraintZeroTolerance) return f;
    const double h = std::sqrt(a * a + b * b);
    ON_3dVector w = sight - c * up;
    // Only the heading about up is matched; the part of the sight along up is dropped.
    w = w - (w * up) * up;
    ON_3dVector side;
    if (w * w <= kConstraintZeroTolerance || !UnitOf(w, w) || !UnitOf(ON_CrossProduct(up, w), side)) return f;
    // Picks x and y so that a * x + b * y equals h * w, which puts the aim point's heading on the
    // sight. For a = 3 and b = 4, x is 0.6w - 0.8side and y is 0.8w + 0.6side; in 3x + 4y the side
    // terms cancel and 5w remains.
    x = w * (a / h) - side * (b / h);
    y = w * (b / h) + side * (a / h);
    if (!UnitOf(x, x)) x = PoseAxisX(f);
    if (!UnitOf(ON_CrossProduct(up, x), y)) y = PoseAxisY(f);
    UnitOf(ON_CrossProduct(y, up), x);
    return FrameXform(eye, x, y, up);
  }
  ON_3dVector w = sight - (sight * up) * up;
  if (w * w <= kConstraintZeroTolerance || !UnitOf(w, w)) return f;
  // Axis 1 points y along the level sight and any other value points x there. The cross products
  // keep the frame right-handed: with up on Z and w on Y, x becomes Y cross Z, which is X.
  if (r.lookAxis == 1) {
    if (!UnitOf(ON_CrossProduct(w, up), x)) x = PoseAxisX(f);
    y = w;
    UnitOf(ON_CrossProduct(up, x), y);
  } else {
    x = w;
    if (!UnitOf(ON_CrossProduct(up, x), y)) y = PoseAxisY(f);
    UnitOf(ON_CrossProduct(y, up), x);
  }
  return FrameXform(eye, x, y, up);
}

}  // namespace

DepGraph::EvalFn Look(const LookConstraint& record, bool lockUp) {
  const bool aim = lockUp && record.useAimPoint && record.aimPoint.IsValid();
  return [r = record, lockUp, aim](double, const std::vector<Value>& in, std::vector<Value>& out, Diagnostic& diag) {
    if (in.size() < 2 || !IsUsablePose(in[0].xform) || !IsUsablePose(in[1].xform))
      return NodeFail(diag, L"LookPose got invalid pose.");
    const ON_Xform& f = in[0].xform;
    const ON_Xform& d = in[1].xform;
    const ON_3dPoint eye = PoseOrigin(f);
    const bool centre = r.lookAxis == 2 && !lockUp && !aim;
    // The target point is in the target object's own coordinates and moves with it. A free look
    // along axis 2 ignores it and uses the object's origin.
    const ON_3dPoint target = !centre && r.targetPoint.IsValid() ? d * r.targetPoint : PoseOrigin(d);
    const ON_3dVector sight = target - eye;
    // A target at the eye is no error: the pose passes through unchanged, before the up input is
    // even checked.
    if (sight * sight <= kConstraintZeroTolerance) return Emit(out, f);
    if (lockUp) {
      if (in.size() < 3) return NodeFail(diag, L"LookPose(lockUp) expects 3 inputs.");
      if (!IsUsablePose(in[2].xform)) return NodeFail(diag, L"LookPose(lockUp) got invalid up pose.");
      ON_3dVector up;
      if (!UnitOf(PoseAxisZ(in[2].xform), up)) return NodeFail(diag, L"LookPose(lockUp) up axis invalid.");
      return Emit(out, LockedUpLook(r, aim, f, eye, sight, up));
    }
    // Only the axis and the up hints reach the free solver; the other fields keep their defaults.
    LookConstraint free;
    free.lookAxis = r.lookAxis, free.upCaptured = r.upCaptured;
    free.upHint = r.upHint, free.upHintSecondary = r.upHintSecondary;
    ON_Xform result = f;
    if (!SolveLookAt(f, target, free, result)) return NodeFail(diag, L"LookPose free-look solve failed.");
    return Emit(out, result);
  };
}

DepGraph::EvalFn PinJointMarker(const PinJointConstraint& record) {
  return [local = record.markerLocalPose](double, const std::vector<Value>& in, std::vector<Value>& out,
                                          Diagnostic& diag) {
    if (in.empty()) return NodeFail(diag, L"PinJoint marker expects 1 input.");
    if (!IsUsablePose(in[0].xform) || !local.IsValid())
      return NodeFail(diag, L"PinJoint marker got invalid transforms.");
    return Emit(out, in[0].xform * local);
  };
}

DepGraph::EvalFn Fixed(const FixedConstraint& record) {
  return [pose = record.pose](double, const std::vector<Value>& in, std::vector<Value>& out, Diagnostic& diag) {
    // The input must be wired, though its pose is never read.
    if (in.empty()) return NodeFail(diag, L"FixedPose expects 1 input.");
    return Emit(out, pose);
  };
}

DepGraph::EvalFn Delta() {
  return [](double, const std::vector<Value>& in, std::vector<Value>& out, Diagnostic& diag) {
    if (in.size() != 2) return NodeFail(diag, L"Delta expects 2 inputs.");
    if (!in[0].xform.IsValid() || !in[1].xform.IsValid()) return NodeFail(diag, L"Delta got invalid transforms.");
    ON_Xform inverse = in[0].xform;
    if (!inverse.Invert()) return NodeFail(diag, L"Delta could not invert base transform.");
    // The inverse applies first, so the result times the base gives the solved pose: from x = 1 to
    // x = 4 it is a move of 3.
    return Emit(out, in[1].xform * inverse);
  };
}

}  // namespace PoseNodes
