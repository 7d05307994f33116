// The rigid transform a track gives its object at a time, as its kind's row
// says to sample it (TrackSampling): path follow, one world TRS sample of
// quaternion keys, or per-component keyframe interpolation in the track frame.
#include <algorithm>
#include <cmath>

#include "animation/AnimPool.h"
#include "animation/AnimationTrack.h"
#include "animation/TrackContext.h"
#include "animation/TrackKindTable.h"
#include "animation/TrackLog.h"
#include "animation/TrackMath.h"
#include "animation/TrackSampleCache.h"
#include "common/TransformMath.h"

using trackform::JointSegment;
using trackform::PosePair;
using trackform::PosePlan;
using trackform::RotationSegment;
using trackform::TrsCache;
using trackform::TrsChannel;
using trackform::VectorSegment;
using trackmath::RotationMatrix;

// Interpolated keyframe components of one time, in frame and world space.
struct AnimationTrack::KeyframeParts {
  bool positionListed = false, rotationListed = false, scaleListed = false;
  ON_3dVector localPosition = ON_3dVector(0, 0, 0);
  ON_Quaternion localRotation = ON_Quaternion(1, 0, 0, 0);
  ON_3dVector localScale = ON_3dVector(1, 1, 1);
  bool hasTranslation = false, hasRotation = false, hasScale = false;
  ON_3dVector worldTranslation = ON_3dVector(0, 0, 0);
  ON_Quaternion worldRotation = ON_Quaternion(1, 0, 0, 0);
  ON_3dVector scaleFactors = ON_3dVector(1, 1, 1);  // along the frame axes
};

namespace {

constexpr double kPairEpsilon = 2.3283064365386963e-10;
constexpr double kTransformZeroScale = 2.220446049250313e-16;

// 1 / length, or 0 for keys closer than the pair epsilon (whose parameter is 0).
double InverseLength(double length) { return length <= kPairEpsilon ? 0.0 : 1.0 / length; }

double Smootherstep(double u) { return u * u * u * (u * (6.0 * u - 15.0) + 10.0); }

struct KeyPair {
  size_t i0 = 0, i1 = 0;
};

// The keys bracketing t (see the interpolation rules); false for an empty list.
bool FindPair(const std::vector<double>& times, double t, bool allowExtrapolation, KeyPair& pair) {
  const size_t n = times.size();
  if (n == 0) return false;
  if (allowExtrapolation && n > 1) {
    if (t <= times[0] + kPairEpsilon) {
      pair = {0, 1};
      return true;
    }
    if (t >= times[n - 1] - kPairEpsilon) {
      pair = {n - 2, n - 1};
      return true;
    }
  }
  if (t <= times[0] + kPairEpsilon) {
    pair = {0, 0};
    return true;
  }
  if (t >= times[n - 1] - kPairEpsilon) {
    pair = {n - 1, n - 1};
    return true;
  }
  // First i >= 1 with t < times[i] - epsilon (times ascending).
  const auto it =
      std::partition_point(times.begin() + 1, times.end(), [&](double k) { return !(t < k - kPairEpsilon); });
  const size_t i = (size_t)(it - times.begin());
  if (i >= n) {
    pair = {n - 1, n - 1};
    return true;
  }
  pair = {i - 1, i};
  return true;
}

struct PairParameter {
  double u = 0.0;
  bool extrapolating = false;
  bool afterLast = false;
};

PairParameter ParameterOf(const std::vector<double>& times, const KeyPair& pair, double t, bool allowExtrapolation) {
  PairParameter p;
  const double first = times.front(), last = times.back();
  p.extrapolating = allowExtrapolation && (t < first - kPairEpsilon || t > last + kPairEpsilon);
  p.afterLast = t > last + kPairEpsilon;
  const double d = times[pair.i1] - times[pair.i0];
  p.u = (d <= kPairEpsilon) ? 0.0 : (t - times[pair.i0]) / d;
  if (!p.extrapolating) p.u = std::clamp(p.u, 0.0, 1.0);
  return p;
}

}  // namespace

const trackform::TrsCache& AnimationTrack::RebuildTrsCache() const {
  TrsCache& c = trsCache;
  c.jointSegments.clear();
  c.position = TrsChannel();
  c.rotation = TrsChannel();
  c.scale = TrsChannel();
  // Keys without a finite time have no place on the time line and are left out.
  for (const AnimationKeyframe& k : keyframes) {
    if (!std::isfinite(k.time)) continue;
    switch (k.type) {
      case KeyframeType::Position:
        c.position.times.push_back(k.time);
        c.position.values.push_back(ON_3dVector(k.value.x, k.value.y, k.value.z));
        c.position.interpolations.push_back(k.interpolation);
        break;
      case KeyframeType::Rotation:
        c.rotation.times.push_back(k.time);
        // Stored unit, as every use of a key rotation unitizes it first.
        c.rotation.rotations.push_back(UnitOrIdentity(k.hasRotation ? k.rotation : EulerDegreesToQuaternion(k.value)));
        c.rotation.interpolations.push_back(k.interpolation);
        break;
      case KeyframeType::Scale:
        c.scale.times.push_back(k.time);
        c.scale.values.push_back(k.hasScale ? k.scale : ON_3dVector(k.value.x, k.value.y, k.value.z));
        c.scale.interpolations.push_back(k.interpolation);
        break;
      default: break;
    }
  }
  const bool sameTimes = c.position.times.size() >= 2 && c.position.times == c.rotation.times;
  // Without scale keys the pose form answers the interior of such a track;
  // the rare interior times it leaves over take the plain arrays.
  const bool posed = sameTimes && c.scale.times.empty();
  const bool joint = sameTimes && !posed;
  for (TrsChannel* channel : {&c.position, &c.rotation, &c.scale}) {
    const size_t n = channel->times.size();
    channel->keyCount = n;
    if (n < 2) continue;
    channel->interiorStart = channel->times.front() + kPairEpsilon;
    channel->interiorEnd = channel->times.back() - kPairEpsilon;
    if (posed && channel != &c.scale) continue;
    std::vector<double> searchTimes(n);
    for (size_t i = 0; i < n; ++i) searchTimes[i] = channel->times[i] - kPairEpsilon;
    channel->index.Build(searchTimes);
    const bool rotation = channel == &c.rotation;
    if (rotation)
      channel->rotationSegments.resize(n - 1);
    else
      channel->vectorSegments.resize(n - 1);
    if (joint && channel != &c.scale) c.jointSegments.resize(n - 1);
    for (size_t i = 0; i + 1 < n; ++i) {
      const double start = channel->times[i], inverseLength = InverseLength(channel->times[i + 1] - channel->times[i]);
      const int interpolation = channel->interpolations[i];
      if (rotation) {
        RotationSegment& g = channel->rotationSegments[i];
        g.searchStart = searchTimes[i];
        g.searchEnd = searchTimes[i + 1];
        g.start = start;
        g.inverseLength = inverseLength;
        g.from = channel->rotations[i];
        g.arc = trackmath::SolveArc(channel->rotations[i], channel->rotations[i + 1]);
        g.interpolation = interpolation;
        if (joint) c.jointSegments[i].rotation = g;
      } else {
        VectorSegment& g = channel->vectorSegments[i];
        g.searchStart = searchTimes[i];
        g.searchEnd = searchTimes[i + 1];
        g.start = start;
        g.inverseLength = inverseLength;
        g.from = channel->values[i];
        g.delta = channel->values[i + 1] - channel->values[i];
        g.interpolation = interpolation;
        if (joint && channel == &c.position) c.jointSegments[i].position = g;
      }
    }
    if (joint && channel != &c.scale) {
      channel->vectorSegments = std::vector<VectorSegment>();
      channel->rotationSegments = std::vector<RotationSegment>();
    }
  }
  c.generation = keyGeneration;
  return c;
}

const trackform::PosePlan& AnimationTrack::RebuildPosePlan() const {
  const TrsCache& c = GetTrsCache();
  const FrameCache& frame = GetFrameCache();
  PosePlan& plan = posePlan;
  plan.interiorStart = trackform::kNoTime;
  plan.interiorEnd = -trackform::kNoTime;
  plan.pairs.clear();
  plan.index = trackmath::SegmentIndex();
  const size_t n = c.position.keyCount;
  if (n >= 2 && c.scale.keyCount == 0 && c.position.times == c.rotation.times) {
    const ON_Plane& f = frame.frame;
    const auto toWorld = [&](const ON_3dVector& v) { return v.x * f.xaxis + v.y * f.yaxis + v.z * f.zaxis; };
    const auto conjugate = [&](const ON_Quaternion& q) {
      return frame.worldAligned
                 ? q
                 : trackmath::Multiply(trackmath::Multiply(frame.rotation, q), frame.rotation.Conjugate());
    };
    std::vector<double> searchTimes(n);
    for (size_t i = 0; i < n; ++i) searchTimes[i] = c.position.times[i] - kPairEpsilon;
    plan.index.Build(searchTimes);
    plan.pairs.resize(n);
    for (size_t i = 0; i < n; ++i) plan.pairs[i].start = c.position.times[i];
    for (size_t i = 0; i + 1 < n; ++i) {
      PosePair& g = plan.pairs[i];
      g.positionInterpolation = c.position.interpolations[i];
      g.rotationInterpolation = c.rotation.interpolations[i];
      g.inverseLength = InverseLength(c.position.times[i + 1] - c.position.times[i]);
      g.position = toWorld(c.position.values[i]);
      g.positionDelta = toWorld(c.position.values[i + 1] - c.position.values[i]);
      const trackmath::Arc arc = trackmath::SolveArc(c.rotation.rotations[i], c.rotation.rotations[i + 1]);
      g.rotation = conjugate(c.rotation.rotations[i]);
      g.ortho = conjugate(arc.ortho);
      g.theta = arc.usable ? arc.theta : -1.0;
    }
    plan.interiorStart = c.position.interiorStart;
    plan.interiorEnd = c.position.interiorEnd;
  }
  plan.generation = poseGeneration;
  return plan;
}

namespace {

bool InterpolateVector(const std::vector<double>& times, const std::vector<ON_3dVector>& values,
                       const std::vector<int>& interpolations, double t, bool allow, ON_3dVector& out) {
  KeyPair pair;
  if (!FindPair(times, t, allow, pair)) return false;
  const ON_3dVector& a = values[pair.i0];
  const ON_3dVector& b = values[pair.i1];
  if (pair.i0 == pair.i1) {
    out = a;
    return true;
  }
  const PairParameter p = ParameterOf(times, pair, t, allow);
  double u = p.u;
  switch (interpolations[pair.i0]) {
    case InterpolationType::Step: out = (p.extrapolating && p.afterLast) ? b : a; return true;
    case InterpolationType::Bezier:
      if (!p.extrapolating) u = Smootherstep(u);
      break;
    default: break;
  }
  out = a + u * (b - a);
  return true;
}

bool InterpolateRotation(const std::vector<double>& times, const std::vector<ON_Quaternion>& rotations,
                         const std::vector<int>& interpolations, double t, bool allow, ON_Quaternion& out) {
  KeyPair pair;
  if (!FindPair(times, t, allow, pair)) return false;
  const ON_Quaternion& a = rotations[pair.i0];
  ON_Quaternion b = rotations[pair.i1];
  if (pair.i0 == pair.i1) {
    out = a;
    return true;
  }
  const PairParameter p = ParameterOf(times, pair, t, allow);
  const int mode = interpolations[pair.i0];
  if (mode == InterpolationType::Step) {
    out = (p.extrapolating && p.afterLast) ? b : a;
    return true;
  }
  if (p.extrapolating) {
    if (trackmath::Dot4(a, b) < 0.0) b = -1.0 * b;
    out = UnitOrIdentity(a + p.u * (b - a));
    return true;
  }
  const double u = (mode == InterpolationType::Bezier) ? Smootherstep(p.u) : p.u;
  out = UnitOrIdentity(trackmath::ArcSlerp(a, b, u));
  return true;
}

// FindPair's segment for an interior time: the last s whose search start
// (key time less the pair epsilon) is at or before t; spanOf(s) gives the
// record holding segment s's search bounds.
template <class SpanOf>
size_t InteriorSegment(const trackmath::SegmentIndex& index, double t, const SpanOf& spanOf) {
  return index.Find(
      t, [&](size_t s) { return !(t < spanOf(s).searchStart); }, [&](size_t s) { return !(t < spanOf(s).searchEnd); });
}

// ParameterOf for an interior time (never extrapolating).
double InteriorParameter(double start, double inverseLength, double t) {
  return std::clamp((t - start) * inverseLength, 0.0, 1.0);
}

// InterpolateVector inside the segment's keys.
template <class Segment>
ON_3dVector VectorInSegment(const Segment& g, double t) {
  double u = InteriorParameter(g.start, g.inverseLength, t);
  switch (g.interpolation) {
    case InterpolationType::Step: return g.from;
    case InterpolationType::Bezier: u = Smootherstep(u); break;
    default: break;
  }
  return g.from + u * g.delta;
}

// InterpolateRotation inside the segment's keys (to: the segment's end
// rotation); unit to rounding, as the keys are unit and the arc keeps them so.
template <class Segment>
ON_Quaternion RotationInSegment(const Segment& g, const ON_Quaternion& to, double t) {
  if (g.interpolation == InterpolationType::Step) return g.from;
  double u = InteriorParameter(g.start, g.inverseLength, t);
  if (g.interpolation == InterpolationType::Bezier) u = Smootherstep(u);
  return trackmath::ArcSlerp(g.from, to, g.arc, u);
}

// InterpolateVector of the channel, through its segment records in the interior;
// allow() says whether the speed curve lets times outside the keys extrapolate.
template <class Channel, class Allow>
bool InterpolateVectorChannel(const Channel& c, double t, const Allow& allow, ON_3dVector& out) {
  if (c.keyCount == 0) return false;
  if (!(t > c.interiorStart && t < c.interiorEnd) || c.vectorSegments.empty())
    return InterpolateVector(c.times, c.values, c.interpolations, t, allow(), out);
  out = VectorInSegment(c.vectorSegments[InteriorSegment(
                            c.index, t, [&](size_t s) -> const auto& { return c.vectorSegments[s]; })],
                        t);
  return true;
}

// InterpolateRotation of the channel, through its solved arcs in the interior.
template <class Channel, class Allow>
bool InterpolateRotationChannel(const Channel& c, double t, const Allow& allow, ON_Quaternion& out) {
  if (c.keyCount == 0) return false;
  if (!(t > c.interiorStart && t < c.interiorEnd) || c.rotationSegments.empty())
    return InterpolateRotation(c.times, c.rotations, c.interpolations, t, allow(), out);
  const size_t s = InteriorSegment(
      c.index, t, [&](size_t i) -> const auto& { return c.rotationSegments[i]; });
  out = RotationInSegment(c.rotationSegments[s], c.rotations[s + 1], t);
  return true;
}

}  // namespace

bool AnimationTrack::EvaluateKeyframeParts(double time, double tr, KeyframeParts& parts) const {
  // A time that is not a number has no place between the keys. (Without
  // keyframes every channel is empty, which the channels answer themselves.)
  if (std::isnan(tr)) return false;
  // Extrapolation is asked for only by times outside a channel's interior.
  const auto allow = [this, time]() { return SpeedCurveCovers(time); };
  const TrsCache& c = GetTrsCache();
  if (!c.jointSegments.empty() && tr > c.position.interiorStart && tr < c.position.interiorEnd) {
    const size_t s = InteriorSegment(
        c.position.index, tr, [&](size_t i) -> const auto& { return c.jointSegments[i].position; });
    const JointSegment& g = c.jointSegments[s];
    parts.localPosition = VectorInSegment(g.position, tr);
    parts.localRotation = RotationInSegment(g.rotation, c.rotation.rotations[s + 1], tr);
    parts.positionListed = parts.rotationListed = true;
  } else {
    parts.positionListed = InterpolateVectorChannel(c.position, tr, allow, parts.localPosition);
    parts.rotationListed = InterpolateRotationChannel(c.rotation, tr, allow, parts.localRotation);
  }
  parts.scaleListed = InterpolateVectorChannel(c.scale, tr, allow, parts.localScale);
  if (!parts.positionListed && !parts.rotationListed && !parts.scaleListed) return false;

  const FrameCache& frame = GetFrameCache();
  if (parts.positionListed) {
    const ON_3dVector& v = parts.localPosition;
    const ON_3dVector w = v.x * frame.frame.xaxis + v.y * frame.frame.yaxis + v.z * frame.frame.zaxis;
    if (trackmath::RootExceeds(w.x * w.x + w.y * w.y + w.z * w.z, kPairEpsilon)) {
      parts.worldTranslation = w;
      parts.hasTranslation = true;
    }
  }
  if (parts.rotationListed) {
    // Key rotations are stored unit and every interpolation of them stays unit
    // to rounding, as does the frame's conjugation: nothing to renormalize. A
    // world-aligned frame maps rotations onto themselves exactly.
    ON_Quaternion qw = parts.localRotation;
    if (!frame.worldAligned)
      qw = trackmath::Multiply(trackmath::Multiply(frame.rotation, qw), frame.rotation.Conjugate());
    const double da = qw.a - 1.0;
    if (trackmath::RootExceeds(da * da + qw.b * qw.b + qw.c * qw.c + qw.d * qw.d, 1e-6)) {
      parts.worldRotation = qw;
      parts.hasRotation = true;
    }
  }
  if (parts.scaleListed) {
    ON_3dVector sc = parts.localScale;
    for (int i = 0; i < 3; ++i)
      if (std::fabs(sc[i] - 1.0) <= 1e-6) sc[i] = 1.0;
    if (!(std::fabs(sc.x - 1.0) <= 0.001 && std::fabs(sc.y - 1.0) <= 0.001 && std::fabs(sc.z - 1.0) <= 0.001)) {
      parts.scaleFactors = sc;
      parts.hasScale = true;
    }
  }
  return true;
}

namespace {

// F * diag(s) * F^T: scaling along the frame axes.
void FrameScaleMatrix(const ON_Plane& frame, const ON_3dVector& sc, double m[3][3]) {
  const ON_3dVector* axes[3] = {&frame.xaxis, &frame.yaxis, &frame.zaxis};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double v = 0.0;
      for (int k = 0; k < 3; ++k) v += (*axes[k])[i] * sc[k] * (*axes[k])[j];
      m[i][j] = v;
    }
}

// Writes the affine map with linear part L that moves pivot p by d:
// x -> L*(x - p) + p + d, which is T(d) * P * L * P^-1 written out.
void ComposeAboutPivot(const double L[3][3], const ON_3dPoint& p, const ON_3dVector& d, ON_Xform& x) {
  const double pc[3] = {p.x, p.y, p.z}, dc[3] = {d.x, d.y, d.z};
  for (int r = 0; r < 3; ++r) {
    x.m_xform[r][0] = L[r][0];
    x.m_xform[r][1] = L[r][1];
    x.m_xform[r][2] = L[r][2];
    x.m_xform[r][3] = pc[r] + dc[r] - (L[r][0] * p.x + L[r][1] * p.y + L[r][2] * p.z);
  }
  x.m_xform[3][0] = x.m_xform[3][1] = x.m_xform[3][2] = 0.0;
  x.m_xform[3][3] = 1.0;
}

// The rotation matrix of a quaternion the caller has already made unit:
// ON_Quaternion::GetRotation would unitize it again and fill a whole 4x4 on
// every evaluation.
inline void RotationLinear(const ON_Quaternion& q, double m[3][3]) {
  const double w = q.a, x = q.b, y = q.c, z = q.d;
  m[0][0] = 1 - 2 * (y * y + z * z);
  m[0][1] = 2 * (x * y - w * z);
  m[0][2] = 2 * (x * z + w * y);
  m[1][0] = 2 * (x * y + w * z);
  m[1][1] = 1 - 2 * (x * x + z * z);
  m[1][2] = 2 * (y * z - w * x);
  m[2][0] = 2 * (x * z - w * y);
  m[2][1] = 2 * (y * z + w * x);
  m[2][2] = 1 - 2 * (x * x + y * y);
}

// ComposeAboutPivot with the rotation matrix of a unit quaternion, written
// out in scalars: the array forms make the compiler pack values just stored
// one by one into vector loads, which stalls.
inline void ComposeRotationAboutPivot(const ON_Quaternion& q, const ON_3dPoint& p, const ON_3dVector& d,
                                      ON_Xform& xform) {
  const double w = q.a, x = q.b, y = q.c, z = q.d;
  const double l00 = 1 - 2 * (y * y + z * z), l01 = 2 * (x * y - w * z), l02 = 2 * (x * z + w * y);
  const double l10 = 2 * (x * y + w * z), l11 = 1 - 2 * (x * x + z * z), l12 = 2 * (y * z - w * x);
  const double l20 = 2 * (x * z - w * y), l21 = 2 * (y * z + w * x), l22 = 1 - 2 * (x * x + y * y);
  double(&m)[4][4] = xform.m_xform;
  m[0][0] = l00, m[0][1] = l01, m[0][2] = l02, m[0][3] = p.x + d.x - (l00 * p.x + l01 * p.y + l02 * p.z);
  m[1][0] = l10, m[1][1] = l11, m[1][2] = l12, m[1][3] = p.y + d.y - (l10 * p.x + l11 * p.y + l12 * p.z);
  m[2][0] = l20, m[2][1] = l21, m[2][2] = l22, m[2][3] = p.z + d.z - (l20 * p.x + l21 * p.y + l22 * p.z);
  m[3][0] = m[3][1] = m[3][2] = 0.0;
  m[3][3] = 1.0;
}

// Squared distances keep the hot path free of the careful library lengths;
// the thresholds compare the same quantities squared.
double DistanceSquared(const ON_3dPoint& a, const ON_3dPoint& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// Moves the posed transform so the pivot lands on the sample's position.
// Out of line: its product and log keep no room in the hot path's frame.
[[gnu::noinline, gnu::cold]] void CorrectMappedPivot(ON_Xform& xform, const ON_3dPoint& position,
                                                     const ON_3dPoint& mapped, double err2) {
  TrackLog(L"[PivotCheck] mapped pivot err=%.6f\n", std::sqrt(err2));
  xform = ON_Xform::TranslationTransformation(position - mapped) * xform;
}

}  // namespace

// Inlined into GetTransformAtTime, so an interior keyframe time takes one
// call frame (the general evaluation's, with its large records, stays apart).
[[gnu::always_inline]] inline int AnimationTrack::EvaluatePosePlan(double tr, ON_Xform& xform,
                                                                   const ON_3dPoint& pivotPoint,
                                                                   ON_3dVector* translation, ON_Quaternion* rotationOut,
                                                                   ON_3dVector* scaleOut) const {
  const PosePlan& plan = GetPosePlan();
  if (!(tr > plan.interiorStart && tr < plan.interiorEnd)) return -1;
  const PosePair* pairs = plan.pairs.data();
  // The index searches the key times less the pair epsilon, as built.
  const size_t s = plan.index.Find(
      tr, [&](size_t i) { return !(tr < pairs[i].start - kPairEpsilon); },
      [&](size_t i) { return !(tr < pairs[i + 1].start - kPairEpsilon); });
  const PosePair& g = pairs[s];
  // VectorInSegment and RotationInSegment of the channels, mapped to world space.
  const double u0 = InteriorParameter(g.start, g.inverseLength, tr);
  ON_Quaternion q = g.rotation;
  if (g.rotationInterpolation != InterpolationType::Step) {
    const double u = g.rotationInterpolation == InterpolationType::Bezier ? Smootherstep(u0) : u0;
    if (u != 0.0) {
      // ArcSlerp leaves these to the library's slerp.
      if (!(g.theta >= 0.0) || u == 1.0) return -1;
      double sine, cosine;
      trackmath::ArcStepSineCosine(u, g.theta, sine, cosine);
      q = g.rotation * cosine + g.ortho * sine;
    }
  }
  ON_3dVector w = g.position;
  if (g.positionInterpolation != InterpolationType::Step)
    w = g.position + (g.positionInterpolation == InterpolationType::Bezier ? Smootherstep(u0) : u0) * g.positionDelta;
  // EvaluateKeyframeParts' thresholds, then GetTransformAtTime's composition.
  const bool hasTranslation = trackmath::RootExceeds(w.x * w.x + w.y * w.y + w.z * w.z, kPairEpsilon);
  const double da = q.a - 1.0;
  const bool hasRotation = trackmath::RootExceeds(da * da + q.b * q.b + q.c * q.c + q.d * q.d, 1e-6);
  if (!hasTranslation) w = ON_3dVector(0, 0, 0);
  if (!hasRotation) q = ON_Quaternion(1, 0, 0, 0);
  ComposeRotationAboutPivot(q, pivotPoint, w, xform);
  if (translation) *translation = w;
  if (rotationOut) *rotationOut = q;
  if (scaleOut) *scaleOut = ON_3dVector(1, 1, 1);
  return hasTranslation || hasRotation ? 1 : 0;
}

bool AnimationTrack::EvaluateKeyframeTRS(const TrackContext& context, double time, ON_Xform& translation,
                                         ON_Xform& rotation, ON_Xform& scaleXform, bool& hasTranslation,
                                         bool& hasRotation, bool& hasScale, ON_3dVector* localTranslation,
                                         ON_Quaternion* localRotation, ON_3dVector* localScale) const {
  translation = rotation = scaleXform = ON_Xform::IdentityTransformation;
  KeyframeParts parts;
  const bool listed = EvaluateKeyframeParts(time, speedCurveKeys.size() < 2 ? time : RemapTime(context, time), parts);
  hasTranslation = parts.hasTranslation;
  hasRotation = parts.hasRotation;
  hasScale = parts.hasScale;
  if (localTranslation) *localTranslation = parts.localPosition;
  if (localRotation) *localRotation = parts.localRotation;
  if (localScale) *localScale = parts.localScale;
  if (hasTranslation) translation = ON_Xform::TranslationTransformation(parts.worldTranslation);
  if (hasRotation) rotation = RotationMatrix(parts.worldRotation);
  if (hasScale) {
    double m[3][3];
    FrameScaleMatrix(GetFrameCache().frame, parts.scaleFactors, m);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) scaleXform.m_xform[i][j] = m[i][j];
  }
  return listed;
}

// The world sample of a quaternion track where the pool's form does not
// answer (inside a pass, no clean pool, a time the form leaves over), its
// rotation made unit. Out of line: the hot path stays short.
bool AnimationTrack::QuaternionSampleApart(const TrackContext& context, double time, ON_3dPoint& position,
                                           ON_Quaternion& rotation, ON_3dVector& scale) const {
  // Only a pass shares cached samples; elsewhere the track answers itself.
  // The cached sample is read in place.
  if (TrackSampleCache* samples = context.PassSamples()) {
    const TrackSample* cached = samples->Sample(*this, time, context);
    if (cached && cached->hasTrs) {
      position = cached->trs.position;
      rotation = trackmath::Renormalize(cached->trs.rotation);
      scale = cached->trs.scale;
      return true;
    }
  }
  QuaternionKeyframe sample;
  if (!GetQuaternionSampleAtTime(context, time, sample)) return false;
  position = sample.position;
  rotation = trackmath::Renormalize(sample.rotation);
  scale = sample.scale;
  return true;
}

// The world sample posed about the pivot: D * (P R P^-1) * (P S P^-1).
[[gnu::always_inline]] inline bool AnimationTrack::PoseQuaternionSample(
    ON_3dPoint position, const ON_Quaternion& q, ON_3dVector sc, bool unitScale, ON_Xform& xform,
    const ON_3dPoint& pivotPoint, ON_3dVector* translation, ON_Quaternion* rotationOut, ON_3dVector* scaleOut) const {
  // Evaluated about another pivot than the track's, the sample keeps its
  // offset from the track's pivot. Points that are not valid never move it;
  // a distance at most 1e-6 (or NaN) decides alone, sparing the checks.
  if (DistanceSquared(pivotPoint, effectivePivot) > 1e-12 && effectivePivotValid && trackmath::IsValidPoint(pivotPoint))
    position = pivotPoint + (position - effectivePivot);
  // D * (P R P^-1) * (P S P^-1): linear part R*S, the pivot carried onto
  // the position. Written out in scalars: the compiler packs array forms
  // into vector loads of values just stored one by one, which stalls. A unit
  // scale (the common case) passes the zero-scale fix unchanged and would
  // multiply by 1: both skipped, same result.
  const double w = q.a, x = q.b, y = q.c, z = q.d;
  double l00 = 1 - 2 * (y * y + z * z), l01 = 2 * (x * y - w * z), l02 = 2 * (x * z + w * y);
  double l10 = 2 * (x * y + w * z), l11 = 1 - 2 * (x * x + z * z), l12 = 2 * (y * z - w * x);
  double l20 = 2 * (x * z - w * y), l21 = 2 * (y * z + w * x), l22 = 1 - 2 * (x * x + y * y);
  if (!unitScale && !(sc.x == 1.0 && sc.y == 1.0 && sc.z == 1.0)) {
    if (std::fabs(sc.x) <= kTransformZeroScale) sc.x = 1.0;
    if (std::fabs(sc.y) <= kTransformZeroScale) sc.y = 1.0;
    if (std::fabs(sc.z) <= kTransformZeroScale) sc.z = 1.0;
    l00 *= sc.x, l10 *= sc.x, l20 *= sc.x;
    l01 *= sc.y, l11 *= sc.y, l21 *= sc.y;
    l02 *= sc.z, l12 *= sc.z, l22 *= sc.z;
  }
  const ON_3dPoint& p = pivotPoint;
  const ON_3dVector d = position - p;
  const double lp0 = l00 * p.x + l01 * p.y + l02 * p.z, lp1 = l10 * p.x + l11 * p.y + l12 * p.z,
               lp2 = l20 * p.x + l21 * p.y + l22 * p.z;
  const double t0 = p.x + d.x - lp0, t1 = p.y + d.y - lp1, t2 = p.z + d.z - lp2;
  double(&m)[4][4] = xform.m_xform;
  m[0][0] = l00, m[0][1] = l01, m[0][2] = l02, m[0][3] = t0;
  m[1][0] = l10, m[1][1] = l11, m[1][2] = l12, m[1][3] = t1;
  m[2][0] = l20, m[2][1] = l21, m[2][2] = l22, m[2][3] = t2;
  m[3][0] = m[3][1] = m[3][2] = 0.0;
  m[3][3] = 1.0;
  // The pivot's image: the map is affine, so no perspective divide.
  const ON_3dPoint mapped(lp0 + t0, lp1 + t1, lp2 + t2);
  const double err2 = DistanceSquared(mapped, position);
  if (err2 > 1e-12) [[unlikely]]
    CorrectMappedPivot(xform, position, mapped, err2);
  if (translation) *translation = position - pivotPoint;
  if (rotationOut) *rotationOut = q;
  if (scaleOut) *scaleOut = sc;
  return true;
}

// GetTransformAtTime of the quaternion kinds: the world sample posed about the pivot.
bool AnimationTrack::QuaternionTransformAtTime(const TrackContext& context, double time, ON_Xform& xform,
                                               const ON_3dPoint& pivotPoint, ON_3dVector* translation,
                                               ON_Quaternion* rotationOut, ON_3dVector* scaleOut) const {
  ON_3dPoint position;
  ON_Quaternion q;
  ON_3dVector sc;
  // Outside a pass a clean pool answers most times inline; its rotations are
  // unit to rounding already (arcs of unit samples, chords made unit). Every
  // other time goes through one out-of-line function, so this one keeps no
  // frame for it.
  if (!(!context.PassSamples() && pool && !poolDirty && !quaternionKeys.empty() && !pool->IsDirty() &&
        pool->InteriorPose(time, position, q, sc)))
    return QuaternionTransformApart(context, time, xform, pivotPoint, translation, rotationOut, scaleOut);
  return PoseQuaternionSample(position, q, sc, pool->UnitScale(), xform, pivotPoint, translation, rotationOut,
                              scaleOut);
}

bool AnimationTrack::QuaternionTransformApart(const TrackContext& context, double time, ON_Xform& xform,
                                              const ON_3dPoint& pivotPoint, ON_3dVector* translation,
                                              ON_Quaternion* rotationOut, ON_3dVector* scaleOut) const {
  ON_3dPoint position;
  ON_Quaternion q;
  ON_3dVector sc;
  if (!QuaternionSampleApart(context, time, position, q, sc)) {
    xform = ON_Xform::IdentityTransformation;
    if (translation) *translation = ON_3dVector(0, 0, 0);
    if (rotationOut) *rotationOut = ON_Quaternion::Identity;
    if (scaleOut) *scaleOut = ON_3dVector(1, 1, 1);
    return false;
  }
  return PoseQuaternionSample(position, q, sc, false, xform, pivotPoint, translation, rotationOut, scaleOut);
}

bool AnimationTrack::GetTransformAtTime(const TrackContext& context, double time, ON_Xform& xform,
                                        const ON_3dPoint& pivotPoint, ON_3dVector* translation,
                                        ON_Quaternion* rotationOut, ON_3dVector* scaleOut) const {
  // The kind's sampling, resolved when the kind was set.
  switch (sampling) {
    case TrackSampling::PathFollow:
      return PathClipTransformAtTime(context, time, xform, pivotPoint, translation, rotationOut, scaleOut);
    case TrackSampling::QuaternionKeys:
      return QuaternionTransformAtTime(context, time, xform, pivotPoint, translation, rotationOut, scaleOut);
    case TrackSampling::Keyframes: break;
  }
  const double remapped = speedCurveKeys.size() < 2 ? time : RemapTime(context, time);
  const int posed = EvaluatePosePlan(remapped, xform, pivotPoint, translation, rotationOut, scaleOut);
  if (posed >= 0) return posed == 1;
  return KeyframeTransformApart(time, remapped, xform, pivotPoint, translation, rotationOut, scaleOut);
}

bool AnimationTrack::PathClipTransformAtTime(const TrackContext& context, double time, ON_Xform& xform,
                                             const ON_3dPoint& pivotPoint, ON_3dVector* translation,
                                             ON_Quaternion* rotationOut, ON_3dVector* scaleOut) const {
  xform = ON_Xform::IdentityTransformation;
  if (scaleOut) *scaleOut = ON_3dVector(1, 1, 1);
  return EvaluatePathTransform(context, time, 0.0, xform, pivotPoint, translation, rotationOut, nullptr);
}

bool AnimationTrack::KeyframeTransformApart(double time, double remapped, ON_Xform& xform, const ON_3dPoint& pivotPoint,
                                            ON_3dVector* translation, ON_Quaternion* rotationOut,
                                            ON_3dVector* scaleOut) const {
  const auto fail = [&]() {
    xform = ON_Xform::IdentityTransformation;
    if (translation) *translation = ON_3dVector(0, 0, 0);
    if (rotationOut) *rotationOut = ON_Quaternion::Identity;
    if (scaleOut) *scaleOut = ON_3dVector(1, 1, 1);
    return false;
  };
  KeyframeParts parts;
  if (!EvaluateKeyframeParts(time, remapped, parts)) return fail();
  // T * (P R P^-1) * (P S P^-1) about the given pivot.
  double L[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  if (parts.hasRotation) RotationLinear(parts.worldRotation, L);
  if (parts.hasScale) {
    double S[3][3], RS[3][3];
    FrameScaleMatrix(GetFrameCache().frame, parts.scaleFactors, S);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) RS[i][j] = L[i][0] * S[0][j] + L[i][1] * S[1][j] + L[i][2] * S[2][j];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) L[i][j] = RS[i][j];
  }
  ComposeAboutPivot(L, pivotPoint, parts.hasTranslation ? parts.worldTranslation : ON_3dVector(0, 0, 0), xform);
  if (translation) *translation = parts.worldTranslation;
  if (rotationOut) *rotationOut = parts.worldRotation;
  if (scaleOut) *scaleOut = parts.localScale;
  return parts.hasTranslation || parts.hasRotation || parts.hasScale;
}

bool AnimationTrack::GetWorldTransformAtTime(const TrackContext& context, double time, ON_Xform& xform) const {
  return GetTransformAtTime(context, time, xform, GetPivotPoint(), nullptr, nullptr, nullptr);
}

bool AnimationTrack::GetTransformAtTimeAbout(const TrackContext& context, double time, ON_Xform& xform,
                                             const ON_3dPoint& pivotPoint) const {
  return GetTransformAtTime(context, time, xform, pivotPoint, nullptr, nullptr, nullptr);
}

// ---- rotation clips on the keyframe list ----

void AnimationTrack::ClearRotationClips() {
  rotationClip.clips.clear();
  rotationClip.active = false;
}

void AnimationTrack::SetRotationClips(const std::vector<RotationClip>& clips, double angle) {
  std::vector<RotationClip> kept;
  for (const RotationClip& c : clips) {
    // A window without finite bounds cannot carry keys.
    if (!std::isfinite(c.start) || !std::isfinite(c.end)) continue;
    const RotationClip ordered{std::fmin(c.start, c.end), std::fmax(c.start, c.end)};
    if (ordered.start < ordered.end) kept.push_back(ordered);
  }
  if (kept.empty()) {
    ClearRotationClips();
  } else {
    std::sort(kept.begin(), kept.end(), [](const RotationClip& a, const RotationClip& b) {
      return a.start < b.start || (a.start == b.start && a.end < b.end);
    });
    rotationClip.clips = std::move(kept);
    rotationClip.active = true;
    rotationClip.angle = angle;
  }
  if (TrackKindIs(kind, &TrackKindRow::rotationKeysFromClips))
    GenerateRotationKeys(WorldVectorToFrame(GetOrthonormalFrame(), ON_3dVector::ZAxis));
}

bool AnimationTrack::UsesRotationClipsOnly() const {
  bool anyMotionKey = false;
  for (const AnimationKeyframe& k : keyframes)
    if (k.type != KeyframeType::Start) {
      anyMotionKey = true;
      break;
    }
  if (UsesQuaternionKeys()) return quaternionKeys.empty() && HasRotationClips() && !anyMotionKey;
  return HasRotationClips() && !anyMotionKey;
}
