// Path follow (GD1) and rotation clips (XZ1): an object placed and turned
// along a document curve over the track's time, and rotation keys generated
// from time windows.
#include <algorithm>
#include <cmath>

#include "animation/AnimationTrack.h"
#include "animation/TrackContext.h"
#include "animation/TrackMath.h"
#include "animation/TrackOwner.h"
#include "common/TransformMath.h"
#include "on_nurbscurve.h"
#include "rh_doc.h"
#include "rh_object.h"

namespace {

// Lengths, durations and clip spans at or near this size count as zero. CurvePlane also uses it as
// a relative flatness tolerance, and RotationSegmentsForAngle as slack on 90 degrees.
constexpr double kTrackPathTiny = 2.3283064365386963e-10;  // 2^-32
constexpr double kDegreesToRadians = 0.017453292519943295;

// What ResolvePath reports about the path. The curve belongs to the document object and is only
// borrowed for one evaluation. The length may be used as a divisor only while usableLength is
// true.
struct PathInfo {
  const ON_Curve* curve = nullptr;
  double length = 0.0;
  bool usableLength = false;
  bool closed = false;
};

// Maps a fraction of the path to a curve parameter, by arc length where the length is usable, so
// equal fractions cover equal distances. If the length or the lookup fails, the domain is divided
// linearly instead: on a domain of [0, 10], 0.25 gives 2.5.
double PathFractionToParameter(const PathInfo& path, double fraction) {
  const ON_Interval domain = path.curve->Domain();
  double t = domain.ParameterAt(fraction);
  if (path.usableLength) {
    double s = 0.0;
    if (path.curve->GetNormalizedArcLengthPoint(std::clamp(fraction, 0.0, 1.0), &s, 1e-8) && std::isfinite(s)) t = s;
  }
  return t;
}

// Clamping rather than wrapping means that a sample past either end stays on that end, so the
// tangent difference becomes one-sided there, on closed curves too.
ON_3dPoint PathPointAtFraction(const PathInfo& path, double fraction) {
  return path.curve->PointAt(PathFractionToParameter(path, std::clamp(fraction, 0.0, 1.0)));
}

// Closed paths wrap and open paths stop at their ends: 1.25 becomes 0.25 on a closed path and 1 on
// an open one. NaN becomes 0 on both.
double IntoRange(const PathInfo& path, double f) {
  return path.closed ? WrapUnitInterval(f) : std::clamp(std::isnan(f) ? 0.0 : f, 0.0, 1.0);
}

// On a closed path a wrapped 0 becomes 1, which is the same point approached from the other end of
// the domain.
double Reversed(const PathInfo& path, double p, bool reverse) {
  if (!reverse) return p;
  p = 1.0 - p;
  return path.closed ? p : std::clamp(p, 0.0, 1.0);
}

// The part of v perpendicular to unitAxis. The axis must have unit length, because nothing here
// divides by its square.
ON_3dVector RejectFrom(const ON_3dVector& v, const ON_3dVector& unitAxis) { return v - (v * unitAxis) * unitAxis; }

// The plane of a curve whose control points lie in one plane (within tolerance); false otherwise.
bool CurvePlane(const ON_Curve& curve, ON_3dVector& normal) {
  ON_NurbsCurve nurbs;
  if (!curve.GetNurbForm(nurbs) || nurbs.CVCount() < 3) return false;
  std::vector<ON_3dPoint> pts((size_t)nurbs.CVCount());
  for (int i = 0; i < nurbs.CVCount(); ++i) nurbs.GetCV(i, pts[(size_t)i]);
  // The control point farthest from the first gives the baseline, and the largest cross product
  // with it gives the normal, so nearly parallel pairs do not decide the direction. The sign of
  // the normal is arbitrary and the caller has to orient it.
  size_t far = 0;
  for (size_t i = 1; i < pts.size(); ++i)
    if (pts[i].DistanceTo(pts[0]) > pts[far].DistanceTo(pts[0])) far = i;
  const ON_3dVector a = pts[far] - pts[0];
  ON_3dVector best(0, 0, 0);
  for (size_t i = 1; i < pts.size(); ++i) {
    const ON_3dVector c = ON_CrossProduct(a, pts[i] - pts[0]);
    if (c.Length() > best.Length()) best = c;
  }
  // Collinear points leave a zero vector, so a straight path counts as having no plane and is
  // oriented by the non-planar rules.
  if (!best.Unitize()) return false;
  // The tolerance grows with the coordinates, since rounding does too: with a largest coordinate
  // sum of 1000, points may lie about 2.3e-7 off the plane.
  double scale = 1.0;
  for (const ON_3dPoint& p : pts) scale = std::fmax(scale, std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z));
  for (const ON_3dPoint& p : pts)
    if (std::fabs((p - pts[0]) * best) > kTrackPathTiny * scale) return false;
  normal = best;
  return true;
}

}  // namespace

double WrapUnitInterval(double f) {
  if (!std::isfinite(f)) return 0.0;
  double w = f - std::floor(f);
  // A tiny negative input such as -1e-20 rounds to exactly 1 after the subtraction, which would
  // break the half-open range [0, 1).
  if (w >= 1.0) w = 0.0;
  return w;
}

// Succeeds only for a live curve object with an increasing domain; on failure curve is null and
// the other outputs are not set. An unmeasurable length is no failure: usableLength turns false
// and callers work with curve parameters.
bool AnimationTrack::ResolvePath(const TrackContext& context, const ON_Curve*& curve, double& length, bool& closed,
                                 bool& usableLength) const {
  curve = nullptr;
  const CRhinoDoc* doc = context.document;
  if (!doc) return false;
  const CRhinoObject* object = doc->LookupObject(pathFollow.pathCurveId);
  const CRhinoCurveObject* curveObject = dynamic_cast<const CRhinoCurveObject*>(object);
  if (!curveObject || curveObject->IsDeleted() || !curveObject->Curve()) return false;
  curve = curveObject->Curve();
  if (!curve->Domain().IsIncreasing()) {
    curve = nullptr;
    return false;
  }
  closed = curve->IsClosed();
  length = 0.0;
  usableLength = curve->GetLength(&length, 1e-8) && std::isfinite(length) && length > kTrackPathTiny;
  return true;
}

// The displacement from the start position to the position extraOffset further on. travel is an
// arc length while extraOffset is a fraction of the path: with length 20, travel 5 and extraOffset
// 0.5, it runs from 0.25 to 0.75, or from 0.75 to 0.25 when reversed.
bool AnimationTrack::EvaluatePathOffset(const TrackContext& context, double travel, double extraOffset,
                                        ON_3dVector& offset) const {
  offset = ON_3dVector(0, 0, 0);
  PathInfo path;
  if (!ResolvePath(context, path.curve, path.length, path.closed, path.usableLength)) return false;
  const PathFollowParams& p = pathFollow;
  // NaN asks for the record's own offset. That may be NaN as well, and then the start parameter
  // stays in force.
  if (std::isnan(travel)) travel = p.startOffset;
  if (std::isnan(extraOffset)) extraOffset = 0.0;
  double start = std::isfinite(p.startParameter) ? p.startParameter : 0.0;
  if (std::isfinite(travel) && path.usableLength) start = travel / path.length;
  const double end = start + extraOffset;
  const double ps = Reversed(path, IntoRange(path, start), p.reverse);
  const double pe = Reversed(path, IntoRange(path, end), p.reverse);
  const ON_3dPoint a = path.curve->PointAt(PathFractionToParameter(path, ps));
  const ON_3dPoint b = path.curve->PointAt(PathFractionToParameter(path, pe));
  if (!a.IsValid() || !b.IsValid()) return false;
  offset = b - a;
  return offset.IsValid();
}

bool AnimationTrack::EvaluatePathTransform(const TrackContext& context, double time, double extraOffset,
                                           ON_Xform& transform, const ON_3dPoint& origin, ON_3dVector* localTranslation,
                                           ON_Quaternion* localRotation, const ON_Quaternion* referenceRotation) const {
  return EvaluatePathAtTime(context, time, extraOffset, pathFollow.startOffset, transform, origin, localTranslation,
                            localRotation, referenceRotation);
}

// Places the object at its path position for the given time and, when following the direction,
// turns it to the tangent. The outputs are reset first and written only at the end, so a false
// return leaves identity and zero behind.
bool AnimationTrack::EvaluatePathAtTime(const TrackContext& context, double time, double extraOffset, double travel,
                                        ON_Xform& transform, const ON_3dPoint& originIn, ON_3dVector* localTranslation,
                                        ON_Quaternion* localRotation, const ON_Quaternion* referenceRotation) const {
  transform = ON_Xform::IdentityTransformation;
  if (localTranslation) *localTranslation = ON_3dVector(0, 0, 0);
  if (localRotation) *localRotation = ON_Quaternion::Identity;
  // Must come before the clip lookup, because windows and duration are compared with the remapped
  // time.
  time = RemapTime(context, time);
  PathInfo path;
  if (!ResolvePath(context, path.curve, path.length, path.closed, path.usableLength)) return false;
  const PathFollowParams& p = pathFollow;
  if (std::isnan(travel)) travel = p.startOffset;
  if (std::isnan(extraOffset)) extraOffset = 0.0;

  // Progress over the clips (or the duration).
  double u = 0.0;
  // Each window runs the full progress from 0 to 1, and a gap holds the end of the window before
  // it. With clips [0, 2] and [4, 6], time 1 gives 0.5, time 3 gives 1 and time 4 starts again at
  // 0. The scan stops at the first match, so it relies on sorted clips.
  if (HasRotationClips()) {
    bool decided = false;
    const std::vector<RotationClip>& clips = rotationClip.clips;
    for (size_t i = 0; i < clips.size(); ++i) {
      const RotationClip& c = clips[i];
      if (time < c.start) {
        u = i > 0 ? 1.0 : 0.0;
        decided = true;
        break;
      }
      if (time <= c.end) {
        const double span = c.end - c.start;
        u = span < kTrackPathTiny ? 0.0 : (time - c.start) / span;
        decided = true;
        break;
      }
    }
    if (!decided) u = 1.0;
  } else {
    const double d = duration > kTrackPathTiny ? duration : 1.0;
    u = time / d;
  }
  u = std::isnan(u) ? 0.0 : std::clamp(u, 0.0, 1.0);

  const double cycles = (std::isfinite(p.cycles) && p.cycles > 0.0) ? p.cycles : 1.0;
  double startFraction = std::isfinite(p.startParameter) ? p.startParameter : 0.0;
  if (std::isfinite(travel) && path.usableLength) startFraction = travel / path.length;
  const double base = startFraction + extraOffset;
  const double startPos = Reversed(path, IntoRange(path, base), p.reverse);
  // Surplus cycles wrap on a closed path, while an open path just stops: with 2 cycles from 0, its
  // end is reached at u = 0.5 and held.
  double pos = Reversed(path, IntoRange(path, u * cycles + base), p.reverse);
  // A whole number of cycles from 0 wraps the finish back to 0. Using 1 keeps the same point but
  // takes the tangent from the arriving side of the seam.
  if (path.closed && u >= 0.999999999 && pos <= 1e-12) pos = 1.0;

  const ON_3dPoint P0 = path.curve->PointAt(PathFractionToParameter(path, startPos));
  const double posParameter = PathFractionToParameter(path, pos);
  const ON_3dPoint P = path.curve->PointAt(posParameter);
  if (!P0.IsValid() || !P.IsValid()) return false;

  // The pivot that is carried onto the path: the caller's point, else the track's pivot, else the
  // world origin.
  ON_3dPoint origin = originIn;
  if (!origin.IsValid()) origin = GetEffectivePivot();
  if (!origin.IsValid()) origin = ON_3dPoint::Origin;
  const ON_3dVector move = P - origin;
  if (!move.IsValid()) return false;

  const ON_Plane F = GetOrthonormalFrame();
  ON_Quaternion q = ON_Quaternion::Identity;
  ON_Xform R = ON_Xform::IdentityTransformation;
  if (p.followDirection) {
    // Half the width of the tangent difference, as a fraction of the path. It spans at least five
    // document tolerances within the clamp: at tolerance 0.001, length 100 gives 1e-4 and length 1
    // gives 0.005.
    double h = 1e-4;
    if (path.usableLength) {
      double tol = 0.001;
      if (const CRhinoDoc* doc = context.document) tol = doc->AbsoluteTolerance();
      h = std::clamp(std::fmax(5.0 * tol, path.length * 1e-4) / path.length, 1e-6, 0.005);
    }
    ON_3dVector tangent = PathPointAtFraction(path, pos + h) - PathPointAtFraction(path, pos - h);
    // Coinciding samples give no direction, so the curve's own tangent is tried and then the X
    // axis.
    if (!tangent.Unitize()) {
      tangent = path.curve->TangentAt(posParameter);
      if (!tangent.Unitize()) tangent = ON_3dVector::XAxis;
    }
    // The samples are taken in rising fraction, but a reversed track travels the other way.
    if (p.reverse) tangent = -tangent;

    ON_3dVector N;
    const bool planar = CurvePlane(*path.curve, N);

    ON_3dVector rX = ON_3dVector::UnsetVector, rY = ON_3dVector::UnsetVector;
    bool haveRef = false;
    // The reference supplies a preferred x and y direction, which settle the choices of side
    // below. An invalid or zero quaternion is ignored.
    if (referenceRotation && referenceRotation->IsValid()) {
      ON_Quaternion ref = *referenceRotation;
      if (ref.Unitize()) {
        rX = ref.Rotate(F.xaxis);
        rY = ref.Rotate(F.yaxis);
        haveRef = rX.Unitize() && rY.Unitize();
      }
    }
    // Off a plane, the reference x axis outranks the travel direction, so the tangent is kept
    // within 90 degrees of it.
    if (!planar && haveRef && rX * tangent < 0.0) tangent = -tangent;

    ON_3dVector v;
    bool found = false, fromPlane = false;
    if (planar) {
      ON_3dVector n = N;
      if (n.Unitize()) {
        ON_3dVector fz = F.zaxis;
        if (!fz.Unitize()) fz = ON_3dVector::ZAxis;
        // Orients the arbitrary normal along the frame's z axis, so the side does not depend on
        // which control points CurvePlane picked. With normal Z and tangent X, the side vector is
        // Y.
        if (n * fz < 0.0) n = -n;
        v = ON_CrossProduct(n, tangent);
        if (v.Unitize()) found = fromPlane = true;
      }
    }
    if (!found && haveRef) {
      // Carries the reference y axis along by the smallest rotation that takes its x axis to the
      // tangent, then removes what is left along the tangent. This adds no roll about the path.
      ON_3dVector turnedY = rY;
      const ON_3dVector axis = ON_CrossProduct(rX, tangent);
      const double sinAngle = axis.Length();
      double c = ClampScalar(rX * tangent, -1.0, 1.0);
      if (!std::isfinite(c)) c = 1.0;
      // Nearly parallel directions give a cross product too short to serve as an axis.
      if (sinAngle > 1e-10) turnedY.Rotate(std::atan2(sinAngle, c), axis);
      v = RejectFrom(turnedY, tangent);
      if (v * rY < 0.0) v = -v;
      found = v.Unitize();
    }
    if (!found && haveRef) {
      v = RejectFrom(rY, tangent);
      if (v * rY < 0.0) v = -v;
      found = v.Unitize();
    }
    ON_3dVector Z = F.zaxis, Y = F.yaxis;
    if (!Z.Unitize()) Z = ON_3dVector::ZAxis;
    if (!Y.Unitize()) Y = ON_3dVector::YAxis;
    if (!found) {
      // Without a usable side so far, the longer remainder wins, meaning the frame axis less
      // aligned with the tangent. If the tangent is the frame's z axis, A vanishes and B is taken.
      const ON_3dVector A = RejectFrom(Z, tangent), B = RejectFrom(Y, tangent);
      v = A.Length() < B.Length() ? B : A;
      found = v.Unitize();
    }
    if (!found) {
      v = ON_CrossProduct(F.xaxis, tangent);
      found = v.Unitize();
      if (!found) {
        v = ON_CrossProduct(tangent, ON_3dVector::ZAxis);
        found = v.Unitize();
      }
      if (!found) v = ON_3dVector::YAxis;
    }
    // Rejection leaves the sign open, so it is matched to the reference or frame y axis. A side
    // from the curve plane already has its sign from the normal, and flipping it here could turn
    // the object over midway along a bend.
    if (!fromPlane) {
      if (haveRef) {
        if (v * rY < 0.0) v = -v;
      } else if (v * Y < 0.0) {
        v = -v;
      }
    }
    // A right-handed target with x along the tangent; the rotation taking the track frame onto it
    // is the object's turn.
    ON_Plane target;
    target.origin = P;
    target.xaxis = tangent;
    target.yaxis = v;
    target.zaxis = ON_CrossProduct(tangent, v);
    target.UpdateEquation();
    ON_Quaternion turn;
    if (!turn.SetRotation(F, target)) turn = ON_Quaternion::Identity;
    q = UnitOrIdentity(turn);
    R = trackmath::AboutPivot(trackmath::RotationMatrix(q), origin);
  }
  // Turns about the origin point first and then translates, so that point lands exactly on the
  // path whatever the rotation.
  transform = ON_Xform::TranslationTransformation(move) * R;
  if (localTranslation) *localTranslation = WorldVectorToFrame(F, move);
  if (localRotation) *localRotation = p.followDirection ? WorldRotationToFrame(F, q) : ON_Quaternion::Identity;
  return true;
}

// ---- rotation clips ----

int RotationSegmentsForAngle(double angleDegrees) {
  // Keeps each segment to 90 degrees or less: 360 gives 4 and 100 gives 2. One segment over a full
  // turn would join two equal rotations and show no motion.
  if (!std::isfinite(angleDegrees) || std::fabs(angleDegrees) <= 90.0 + kTrackPathTiny) return 1;
  const double n = std::ceil(std::fabs(angleDegrees) / 90.0);
  return (int)std::clamp(n, 1.0, 3600.0);
}

// With byFrames, there is at least one segment per frame as well: 360 degrees over 2 s at 30 fps
// gives max(4, 60) = 60. Both counts are capped at 3600.
int RotationSegmentCount(double angleDegrees, double start, double end, double fps, bool byFrames) {
  const int base = RotationSegmentsForAngle(angleDegrees);
  const double length = end - start;
  if (byFrames && std::isfinite(fps) && fps > 0.0 && std::isfinite(length) && length > kTrackPathTiny) {
    double frames = std::ceil(length * fps);
    if (!std::isfinite(frames)) frames = 1.0;
    frames = std::clamp(frames, 1.0, 3600.0);
    return std::max(base, (int)frames);
  }
  return base;
}

// Appends segments + 1 keys, both ends included: 360 degrees over [0, 2] in 4 segments gives keys
// at 0, 0.5, 1, 1.5 and 2. The list is not sorted here, and invalid input appends nothing.
void AppendRotationKeys(std::vector<AnimationKeyframe>& keys, double start, double end, double angleDegrees,
                        const ON_3dVector& axisIn, int segments) {
  if (!std::isfinite(start) || !std::isfinite(end) || !(start < end) || segments < 1) return;
  ON_3dVector axis = axisIn;
  if (!axis.Unitize()) axis = ON_3dVector::ZAxis;
  ON_Quaternion previous = ON_Quaternion::Identity;
  for (int i = 0; i <= segments; ++i) {
    const double d = (double)i / (double)segments;
    const double time = start + (end - start) * d;
    const double a = angleDegrees * d;
    ON_Quaternion q = UnitOrIdentity(ON_Quaternion::Rotation(a * kDegreesToRadians, axis));
    // q and -q are the same rotation, but an interpolator without a hemisphere flip, like
    // ArcSlerp, would take the long way between opposite signs. This matters for steps over 180
    // degrees: 270 in one segment has a dot product of about -0.71.
    if (i > 0 && trackmath::Dot4(q, previous) < 0.0) q = -1.0 * q;
    AnimationKeyframe key(time, KeyframeType::Rotation, ON_3dPoint(0, 0, a));
    key.SetInterpolation(InterpolationType::Linear);
    key.SetRotation(q);
    keys.push_back(key);
    // Compares the next key with the rotation as stored, not as computed.
    previous = key.rotation;
  }
}

// Stores the clips as given, so they must already be sorted with start before end. Deactivating
// drops the clips but keeps the new angle. The keys stay as they were until RebuildRotationKeys
// runs.
void AnimationTrack::AssignRotationClips(const std::vector<RotationClip>& clips, double angle, bool activate) {
  rotationClip.clips = clips;
  rotationClip.angle = angle;
  rotationClip.active = activate && !clips.empty();
  if (!rotationClip.active) rotationClip.clips.clear();
}

ON_3dVector AnimationTrack::GetRotationAxis() const {
  const int axis = rotationClip.axis;
  const ON_3dVector a = axis == 0 ? ON_3dVector::XAxis : (axis == 1 ? ON_3dVector::YAxis : ON_3dVector::ZAxis);
  // A world axis is re-expressed in the track frame, because the generated keys take their axis in
  // frame coordinates.
  if (rotationClip.axisSpace != 1) return a;
  ON_3dVector inFrame = WorldVectorToFrame(GetOrthonormalFrame(), a);
  return inFrame.Unitize() ? inFrame : a;
}

void AnimationTrack::RebuildRotationKeys() { GenerateRotationKeys(GetRotationAxis()); }

// Replaces every rotation key, including those set by hand, and keeps the other types. Without
// clips it only removes the rotation keys.
void AnimationTrack::GenerateRotationKeys(const ON_3dVector& axis) {
  MarkDirty();
  std::vector<AnimationKeyframe> keys;
  keys.reserve(keyframes.size());
  for (const AnimationKeyframe& k : keyframes)
    if (k.type != KeyframeType::Rotation) keys.push_back(k);
  if (HasRotationClips()) {
    double fps = 0.0;
    if (owner) fps = std::fmax(0.0, owner->FrameRateForTracks());
    // A track with no owner or no usable rate is keyed at 30 frames per second.
    if (!std::isfinite(fps) || !(fps > 0.0)) fps = 30.0;
    for (const RotationClip& c : rotationClip.clips) {
      // Only XZ1Clip tracks get a key per frame; other kinds get just the 90-degree splits.
      const int segments = RotationSegmentCount(rotationClip.angle, c.start, c.end, fps, kind == TrackType::XZ1Clip);
      AppendRotationKeys(keys, c.start, c.end, rotationClip.angle, axis, segments);
    }
  }
  keyframes = std::move(keys);
  KeysChanged();
  // The new keys were appended behind the kept ones, so the list is out of time order until this
  // call.
  SortKeyframes();
}
