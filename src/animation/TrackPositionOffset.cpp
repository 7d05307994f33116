/*
 * Evaluates a track's position keys as an offset in the track's own frame and converts it to world
 * space. Position keys are gathered into a time-sorted form that is cached on the track and
 * rebuilt when the key generation moves on. An evaluation remaps the time, finds the surrounding
 * pair of keys in that form and blends them by the left key's interpolation. The world version
 * falls back to the track's full transform when no offset can be evaluated.
 */
#include <algorithm>
#include <cmath>
#include <numeric>

#include "animation/AnimationTrack.h"
#include "animation/PositionOffset.h"
#include "animation/TrackContext.h"

namespace {
// Times and lengths at or below this count as zero.
constexpr double kOffsetEpsilon = 2.3283064365386963e-10;  // 2^-32
}  // namespace

ON_3dVector WorldToLocalOffset(const ON_Plane& frame, const ON_3dVector& world) {
  return WorldVectorToFrame(frame, world);
}
ON_3dVector LocalToWorldOffset(const ON_Plane& frame, const ON_3dVector& local) {
  return FrameVectorToWorld(frame, local);
}
ON_3dVector FrameLocalToWorldVector(const ON_Plane& frame, const ON_3dPoint& local) {
  return FrameVectorToWorld(frame, ON_3dVector(local.x, local.y, local.z));
}

// The three arrays run in parallel, one entry per position key. Code that edits keyframes must
// advance keyGeneration, or this keeps returning the old form. The reference shows new contents
// after the next rebuild, so do not hold it across edits.
const trackform::PositionOffsetForm& AnimationTrack::GetPositionOffsetForm() const {
  PositionOffsetForm& form = positionOffsetForm;
  if (form.generation == keyGeneration) return form;
  form.times.clear();
  form.values.clear();
  form.interpolations.clear();
  std::vector<size_t> order;
  for (size_t i = 0; i < keyframes.size(); ++i)
    if (keyframes[i].GetKeyType() == KeyframeType::Position) order.push_back(i);
  // Stable: keys of equal time keep their list order, which does not change between calls.
  std::stable_sort(order.begin(), order.end(),
                   [this](size_t a, size_t b) { return keyframes[a].GetTime() < keyframes[b].GetTime(); });
  form.times.reserve(order.size());
  form.values.reserve(order.size());
  form.interpolations.reserve(order.size());
  for (size_t i : order) {
    const AnimationKeyframe& key = keyframes[i];
    form.times.push_back(key.GetTime());
    form.values.emplace_back(key.Value().x, key.Value().y, key.Value().z);
    form.interpolations.push_back(key.GetInterpolation());
  }
  form.generation = keyGeneration;
  return form;
}

bool AnimationTrack::EvaluatePositionOffset(const TrackContext& context, double time, ON_3dVector& offset) const {
  offset = ON_3dVector(0, 0, 0);
  if (!std::isfinite(time)) return false;
  const double t = RemapTime(context, time);
  if (!std::isfinite(t) || keyframes.empty()) return false;

  // Tested against the time before remapping, since the speed curve's keys are on that side.
  // Inside the window, a remapped time beyond the position keys is extrapolated instead of held.
  bool window = false;
  if (SupportsSpeedCurve() && speedCurveKeys.size() >= 2) {
    const double first = speedCurveKeys.front().t, last = speedCurveKeys.back().t;
    const double tol = TimeTolerance(true);
    window = std::isfinite(first) && std::isfinite(last) && first < last && time >= first - tol && time <= last + tol;
  }

  const PositionOffsetForm& form = GetPositionOffsetForm();
  const size_t n = form.times.size();
  if (n == 0) return false;
  // A single key holds at all times, before and after it.
  if (n == 1) {
    offset = form.values[0];
    return offset.IsValid();
  }
  const double first = form.times.front(), last = form.times.back();
  const bool extrapolating = window && (t < first - kOffsetEpsilon || t > last + kOffsetEpsilon);

  size_t a = 0, b = 0;
  // The edge segments are chosen explicitly so that motion can continue past them. With keys 0 at
  // time 0 and 10 at time 2, t = 2.5 gives 12.5 inside the window and 10 outside it.
  if (window && t <= first + kOffsetEpsilon) {
    a = 0;
    b = 1;
  } else if (window && t >= last - kOffsetEpsilon) {
    a = n - 2;
    b = n - 1;
  } else {
    // Among keys of equal time the last one starts the segment: for times 0, 1, 1, 2 and t = 1,
    // upper is 3 and the pair is 2 and 3.
    const size_t upper = (size_t)(std::upper_bound(form.times.begin(), form.times.end(), t) - form.times.begin());
    if (upper == 0) {
      a = b = 0;
    } else if (upper == n) {
      a = b = n - 1;
    } else {
      a = upper - 1;
      b = upper;
    }
  }
  if (a == b) {
    offset = form.values[a];
    return true;
  }
  const double ta = form.times[a], tb = form.times[b];
  const double span = tb - ta;
  // Guards the division below; keys this close together hold the earlier value.
  if (!std::isfinite(ta) || !std::isfinite(tb) || span <= kOffsetEpsilon) {
    offset = form.values[a];
    return true;
  }
  double u = (t - ta) / span;
  if (!extrapolating) u = std::clamp(u, 0.0, 1.0);
  const int interpolation = form.interpolations[a];
  if (interpolation == InterpolationType::Step) {
    // A step holds its left key, except past the final key, where the last value is already
    // reached.
    offset = (extrapolating && t > last) ? form.values[b] : form.values[a];
    return true;
  }
  double w = u;
  // An ease with zero slope at both ends: u = 0.25 gives about 0.104. It is skipped when
  // extrapolating, where the polynomial would race away from the line.
  if (!extrapolating && interpolation == InterpolationType::Bezier) w = u * u * u * (u * (6.0 * u - 15.0) + 10.0);
  offset = form.values[a] + w * (form.values[b] - form.values[a]);
  return offset.IsValid();
}

// Returns false only for a time that is not finite or an invalid result. A track that yields no
// offset can therefore still return true with a zero vector.
bool EvaluateBZ1WorldOffset(const TrackContext& context, const AnimationTrack& track, double t, const ON_3dPoint& pivot,
                            ON_3dVector& world, ON_3dVector* localOut) {
  world = ON_3dVector(0, 0, 0);
  if (localOut) *localOut = world;
  if (!std::isfinite(t)) return false;
  ON_3dVector local(0, 0, 0);
  ON_Xform xform = ON_Xform::IdentityTransformation;
  bool viaTransform = false;
  if (!track.EvaluatePositionOffset(context, t, local))
    viaTransform = track.GetTransformAtTime(context, t, xform, pivot, &local);
  if (localOut) *localOut = local;
  world = LocalToWorldOffset(track.GetOrthonormalFrame(), local);
  // When the fallback reports practically no local offset, the transform's translation column is
  // used. localOut keeps the local value, so the two outputs may then differ by more than the
  // change of frame.
  if (viaTransform && world.Length() <= kOffsetEpsilon) {
    const ON_3dVector column(xform.m_xform[0][3], xform.m_xform[1][3], xform.m_xform[2][3]);
    if (column.IsValid()) world = column;
  }
  return world.IsValid();
}
