// Quaternion keys: world TRS keys of the QuaternionKey and HistoryTransform
// kinds, one per frame, time-sorted, rotations on one hemisphere; and the
// sample of such a track at a time, from its clean pool or from its keys.
#include <algorithm>
#include <cmath>

#include "animation/AnimPool.h"
#include "animation/AnimationTrack.h"
#include "animation/TrackLog.h"
#include "common/TransformMath.h"

namespace {

constexpr double kKeyEpsilon = 2.3283064365386963e-10;

double Dot4(const ON_Quaternion& p, const ON_Quaternion& q) { return p.a * q.a + p.b * q.b + p.c * q.c + p.d * q.d; }

bool QuatTimeLess(const QuaternionKeyframe& a, const QuaternionKeyframe& b) { return a.time < b.time; }

// Position and scale linear in u; rotation by a normalized linear blend (u may lie outside 0..1).
void BlendKeys(const QuaternionKeyframe& k0, const QuaternionKeyframe& k1, double u, QuaternionKeyframe& out) {
  out.position = k0.position + u * (k1.position - k0.position);
  out.scale = k0.scale + u * (k1.scale - k0.scale);
  const ON_Quaternion q0 = UnitOrIdentity(k0.rotation);
  ON_Quaternion q1 = UnitOrIdentity(k1.rotation);
  if (Dot4(q0, q1) < 0.0) q1 = -1.0 * q1;
  out.rotation = UnitOrIdentity(q0 + u * (q1 - q0));
}

}  // namespace

bool AnimationTrack::QuaternionSameFrame(double a, double b, double fps) const {
  if (fps > 0.0 && std::isfinite(a) && std::isfinite(b)) return FrameIndexOf(a, fps) == FrameIndexOf(b, fps);
  return std::fabs(a - b) <= TimeTolerance(true);
}

int AnimationTrack::FindQuaternionKeyIndex(double time) const {
  if (!std::isfinite(time) || quaternionKeys.empty()) return -1;
  const double fps = GridFrameRate();
  // Keys are sorted, finite and at most one per frame: only a narrow window can match.
  double lo;
  if (fps > 0.0)
    lo = (FrameIndexOf(time, fps) - 0.5) / fps;
  else
    lo = time - TimeTolerance(true);
  lo -= 1e-9 * (1.0 + std::fabs(time));
  auto it = std::lower_bound(quaternionKeys.begin(), quaternionKeys.end(), lo,
                             [](const QuaternionKeyframe& k, double v) { return k.time < v; });
  for (; it != quaternionKeys.end() &&
         it->time <= time + (fps > 0.0 ? 1.0 / fps : TimeTolerance(true)) + 1e-9 * (1.0 + std::fabs(time));
       ++it) {
    if (QuaternionSameFrame(it->time, time, fps)) return (int)(it - quaternionKeys.begin());
  }
  return -1;
}

void AnimationTrack::NormalizeQuaternionKeys() {
  if (quaternionKeys.size() < 2) return;
  int flipped = 0;
  for (size_t i = 1; i < quaternionKeys.size(); ++i) {
    const double d = Dot4(quaternionKeys[i - 1].rotation, quaternionKeys[i].rotation);
    quaternionKeys[i].rotation =
        HemisphereAlignedQuaternion(quaternionKeys[i - 1].rotation, quaternionKeys[i].rotation);
    if (d < 0.0) ++flipped;
  }
  if (flipped > 0)
    TrackLog(L"Normalized %zu quaternion keyframes (%d flipped for shortest path)\n", quaternionKeys.size(), flipped);
}

void AnimationTrack::SortQuaternionKeys() {
  if (quaternionKeys.size() < 2) return;
  std::stable_sort(quaternionKeys.begin(), quaternionKeys.end(), QuatTimeLess);
  NormalizeQuaternionKeys();
}

namespace {

// Re-establishes order and hemispheres after key i changed or was inserted.
// The list was sorted and aligned before, so only the keys from i on can
// change, and the walk stops at the first key that needs no flip.
void RestoreQuaternionOrder(std::vector<QuaternionKeyframe>& keys, size_t i, AnimationTrack& track) {
  const bool sortedAround =
      (i == 0 || keys[i - 1].time <= keys[i].time) && (i + 1 >= keys.size() || keys[i].time <= keys[i + 1].time);
  if (!sortedAround) {
    track.SortQuaternionKeys();
    return;
  }
  int flipped = 0;
  for (size_t j = (i == 0 ? 1 : i); j < keys.size(); ++j) {
    const double d = Dot4(keys[j - 1].rotation, keys[j].rotation);
    if (d < 0.0) {
      keys[j].rotation = HemisphereAlignedQuaternion(keys[j - 1].rotation, keys[j].rotation);
      ++flipped;
    } else if (j > i) {
      break;
    }
  }
  if (flipped > 0)
    TrackLog(L"Normalized %zu quaternion keyframes (%d flipped for shortest path)\n", keys.size(), flipped);
}

}  // namespace

bool AnimationTrack::AddQuaternionKey(QuaternionKeyframe key) { return PlaceQuaternionKey(key.time, key, true); }

bool AnimationTrack::SetQuaternionKeyAt(double time, QuaternionKeyframe key) {
  return PlaceQuaternionKey(time, key, false);
}

bool AnimationTrack::PlaceQuaternionKey(double time, QuaternionKeyframe key, bool rangeFromReplacedKey) {
  if (!UsesQuaternionKeys()) return false;
  // A key that cannot be placed on the time line is refused.
  if (!std::isfinite(key.time)) return false;
  const double fps = GridFrameRate();
  if (fps > 0.0) key.time = FrameIndexOf(key.time, fps) / fps;
  // Nor one whose frame lies past every number: it would be stored at a
  // time the next read drops.
  if (!std::isfinite(key.time)) return false;
  MarkDirty();
  if (rangeFromReplacedKey) time = key.time;
  int found = FindQuaternionKeyIndex(time);
  KeysChanged();
  if (found < 0) {
    const auto it = std::upper_bound(quaternionKeys.begin(), quaternionKeys.end(), key.time,
                                     [](double v, const QuaternionKeyframe& k) { return v < k.time; });
    const size_t at = (size_t)(it - quaternionKeys.begin());
    quaternionKeys.insert(it, key);
    RestoreQuaternionOrder(quaternionKeys, at, *this);
    InvalidateEditRange(key.time, key.time);
    return true;
  }
  const double oldTime = quaternionKeys[(size_t)found].time;
  quaternionKeys[(size_t)found] = key;
  // One key per frame: the replacement displaces any other key on its new frame.
  bool dropped = false;
  for (size_t i = 0; i < quaternionKeys.size();) {
    if (i != (size_t)found && QuaternionSameFrame(quaternionKeys[i].time, key.time, fps)) {
      quaternionKeys.erase(quaternionKeys.begin() + (std::ptrdiff_t)i);
      if (i < (size_t)found) --found;
      dropped = true;
    } else {
      ++i;
    }
  }
  if (dropped)
    SortQuaternionKeys();
  else
    RestoreQuaternionOrder(quaternionKeys, (size_t)found, *this);
  const double refTime = (rangeFromReplacedKey || std::isnan(time)) ? oldTime : time;
  InvalidateEditRange(std::fmin(refTime, key.time), std::fmax(refTime, key.time));
  return true;
}

bool AnimationTrack::RemoveQuaternionKeysAt(double time) {
  if (!UsesQuaternionKeys()) return false;
  MarkDirty();
  const double fps = GridFrameRate();
  const auto first = std::remove_if(quaternionKeys.begin(), quaternionKeys.end(), [&](const QuaternionKeyframe& k) {
    return QuaternionSameFrame(k.time, time, fps);
  });
  if (first == quaternionKeys.end()) return false;
  quaternionKeys.erase(first, quaternionKeys.end());
  KeysChanged();
  NormalizeQuaternionKeys();
  InvalidateEditRange(time, time);
  return true;
}

void AnimationTrack::SetQuaternionKeys(std::vector<QuaternionKeyframe> keys) {
  if (!UsesQuaternionKeys()) return;
  MarkDirty();
  const double fps = GridFrameRate();
  if (fps > 0.0)
    for (QuaternionKeyframe& k : keys)
      if (std::isfinite(k.time)) k.time = FrameIndexOf(k.time, fps) / fps;
  keys.erase(
      std::remove_if(keys.begin(), keys.end(), [](const QuaternionKeyframe& k) { return !std::isfinite(k.time); }),
      keys.end());
  quaternionKeys = std::move(keys);
  KeysChanged();
  if (quaternionKeys.size() >= 2) {
    std::stable_sort(quaternionKeys.begin(), quaternionKeys.end(), QuatTimeLess);
    size_t write = 0;
    for (size_t read = 1; read < quaternionKeys.size(); ++read) {
      if (QuaternionSameFrame(quaternionKeys[write].time, quaternionKeys[read].time, fps))
        quaternionKeys[write] = quaternionKeys[read];
      else
        quaternionKeys[++write] = quaternionKeys[read];
    }
    quaternionKeys.resize(write + 1);
  }
  NormalizeQuaternionKeys();
  if (quaternionKeys.empty())
    InvalidateAllCaches();
  else
    InvalidateEditRange(quaternionKeys.front().time, quaternionKeys.back().time);
}

bool AnimationTrack::MoveQuaternionKeyTime(double fromTime, double toTime, double tolerance) {
  if (!UsesQuaternionKeys()) return false;
  // A time whose frame lies past every number would be dropped by the next read.
  if (!std::isfinite(toTime)) return false;
  if (GridFrameRate() > 0.0 && !std::isfinite(FrameIndexOf(toTime, GridFrameRate()) / GridFrameRate())) return false;
  if (!(tolerance > 0.0)) tolerance = TimeTolerance(true);
  const int found = FindQuaternionKeyIndex(fromTime);
  if (found < 0) return false;
  if (std::fabs(fromTime - toTime) <= tolerance) return false;
  MarkDirty();
  QuaternionKeyframe key = quaternionKeys[(size_t)found];
  quaternionKeys.erase(quaternionKeys.begin() + found);
  key.time = toTime;
  // One key per frame: the moved key displaces a key already on its new frame.
  const double fps = GridFrameRate();
  quaternionKeys.erase(
      std::remove_if(quaternionKeys.begin(), quaternionKeys.end(),
                     [&](const QuaternionKeyframe& k) { return QuaternionSameFrame(k.time, toTime, fps); }),
      quaternionKeys.end());
  quaternionKeys.push_back(key);
  KeysChanged();
  SortQuaternionKeys();
  InvalidateEditRange(std::fmin(fromTime, toTime), std::fmax(fromTime, toTime));
  return true;
}

void AnimationTrack::ClearQuaternionKeys() {
  if (quaternionKeys.empty()) return;
  MarkDirty();
  quaternionKeys.clear();
  KeysChanged();
  InvalidateAllCaches();
}

bool AnimationTrack::SpeedCurveCovers(double time) const {
  if (!speedCurveEnabled || speedCurveKeys.size() < 2 || !std::isfinite(time)) return false;
  const double first = speedCurveKeys.front().t, last = speedCurveKeys.back().t;
  if (!std::isfinite(first) || !std::isfinite(last) || !(first < last)) return false;
  const double tol = TimeTolerance(true);
  return time >= first - tol && time <= last + tol;
}

bool AnimationTrack::GetQuaternionSampleAtTime(const TrackContext& context, double time,
                                               QuaternionKeyframe& sample) const {
  if (!UsesQuaternionKeys() || quaternionKeys.empty()) return false;
  // The pool is indexed by clip time; its samples already carry the speed curve.
  if (!poolDirty) {
    AnimPool* p = GetPool();
    // An empty pool answers false itself; its sample count lies off the lookup's lines.
    if (p && !p->IsDirty() && p->GetInterpolatedPoseAtTime(time, sample.position, sample.rotation, sample.scale)) {
      sample.time = time;
      return true;
    }
  }
  const double r = RemapTime(context, time);
  const bool extrapolate = SpeedCurveCovers(time);

  const std::vector<QuaternionKeyframe>& k = quaternionKeys;
  const size_t n = k.size();
  sample.time = time;
  const auto take = [&](const QuaternionKeyframe& key) {
    sample.position = key.position;
    sample.rotation = key.rotation;
    sample.scale = key.scale;
  };
  if (r <= k[0].time + kKeyEpsilon) {
    if (extrapolate && n > 1) {
      const double span = k[1].time - k[0].time;
      BlendKeys(k[0], k[1], span > kKeyEpsilon ? (r - k[0].time) / span : 0.0, sample);
    } else {
      take(k[0]);
    }
    return true;
  }
  if (r >= k[n - 1].time - kKeyEpsilon) {
    if (extrapolate && n > 1) {
      const double span = k[n - 1].time - k[n - 2].time;
      BlendKeys(k[n - 2], k[n - 1], span > kKeyEpsilon ? (r - k[n - 2].time) / span : 1.0, sample);
    } else {
      take(k[n - 1]);
    }
    return true;
  }
  // First i >= 1 with r <= k[i].time + epsilon.
  const auto it = std::partition_point(k.begin() + 1, k.end(),
                                       [&](const QuaternionKeyframe& key) { return !(r <= key.time + kKeyEpsilon); });
  if (it == k.end() || std::isnan(r)) {
    take(k[n - 1]);
    return true;
  }
  const QuaternionKeyframe& k1 = *it;
  const QuaternionKeyframe& k0 = *(it - 1);
  const double span = k1.time - k0.time;
  const double u = ClampScalar(span > kKeyEpsilon ? (r - k0.time) / span : 0.0, 0.0, 1.0);
  sample.position = k0.position + u * (k1.position - k0.position);
  sample.scale = k0.scale + u * (k1.scale - k0.scale);
  sample.rotation = UnitOrIdentity(SlerpQuaternion(k0.rotation, k1.rotation, u));
  return true;
}
