// Keyframe editing: every change to a track's keyframe list keeps it sorted,
// on the frame grid, and tells the pool and the manager what changed.
#include <algorithm>
#include <cmath>

#include "animation/AnimationTrack.h"

namespace {

// From this many keys on, the keyframe list grows eightfold.
constexpr size_t kLongKeyListCount = 256;

bool KeyTimeLess(const AnimationKeyframe& a, const AnimationKeyframe& b) {
  const bool fa = std::isfinite(a.time), fb = std::isfinite(b.time);
  if (fa != fb) return fa;
  if (!fa) return false;
  return a.time < b.time;
}

size_t FiniteCount(const std::vector<AnimationKeyframe>& keys) {
  size_t n = keys.size();
  while (n > 0 && !std::isfinite(keys[n - 1].time)) --n;
  return n;
}

// First index in the finite prefix whose time is >= t.
size_t LowerBoundTime(const std::vector<AnimationKeyframe>& keys, size_t finiteCount, double t) {
  const auto it = std::lower_bound(keys.begin(), keys.begin() + (std::ptrdiff_t)finiteCount, t,
                                   [](const AnimationKeyframe& k, double v) { return k.time < v; });
  return (size_t)(it - keys.begin());
}

bool SortedAround(const std::vector<AnimationKeyframe>& keys, size_t i) {
  if (i > 0 && KeyTimeLess(keys[i], keys[i - 1])) return false;
  if (i + 1 < keys.size() && KeyTimeLess(keys[i + 1], keys[i])) return false;
  return true;
}

}  // namespace

void AnimationTrack::SortKeyframes() {
  if (keyframes.size() < 2) return;
  if (!std::is_sorted(keyframes.begin(), keyframes.end(), KeyTimeLess)) {
    std::stable_sort(keyframes.begin(), keyframes.end(), KeyTimeLess);
    KeysChanged();
  }
}

void AnimationTrack::InsertKeySorted(const AnimationKeyframe& key) {
  // A long recording grows the list many times, and every move of its
  // 360-byte records lands on pages the process never touched. Past a few
  // hundred keys the list grows eightfold instead of twofold: capacity not yet
  // written costs address space only, so far fewer fresh pages are written.
  if (keyframes.size() == keyframes.capacity() && keyframes.size() >= kLongKeyListCount) keyframes.reserve(keyframes.size() * 8);
  if (!std::isfinite(key.time)) {
    keyframes.push_back(key);
  } else {
    // After every key of equal time: the place a stable sort gives an appended key.
    const size_t finiteCount = FiniteCount(keyframes);
    const auto it = std::upper_bound(keyframes.begin(), keyframes.begin() + (std::ptrdiff_t)finiteCount, key.time,
                                     [](double v, const AnimationKeyframe& k) { return v < k.time; });
    keyframes.insert(it, key);
  }
  KeysChanged();
}

bool AnimationTrack::AddKeyframe(const AnimationKeyframe& key) {
  AnimationKeyframe copy = key;
  const double fps = TrackFrameRate();
  const bool onGrid = fps > 0.0 && std::isfinite(copy.time);
  double frame = 0.0;
  if (onGrid) {
    frame = FrameIndexOf(copy.time, fps);
    copy.time = frame / fps;
  }

  // The list is sorted, so the keys that can share the new key's frame lie in a
  // narrow window around its time; the first match in list order wins.
  size_t match = keyframes.size();
  if (std::isfinite(copy.time)) {
    const double tol = TimeTolerance(false);
    const size_t finiteCount = FiniteCount(keyframes);
    double lo, hi;
    if (onGrid) {
      lo = (frame - 0.5) / fps;
      hi = (frame + 0.5) / fps;
    } else {
      lo = copy.time - tol;
      hi = copy.time + tol;
    }
    const double margin = 1e-9 * (1.0 + std::fabs(copy.time));
    for (size_t i = LowerBoundTime(keyframes, finiteCount, lo - margin); i < finiteCount && keyframes[i].time <= hi + margin; ++i) {
      const AnimationKeyframe& existing = keyframes[i];
      if (existing.type != copy.type) continue;
      const bool same = onGrid ? FrameIndexOf(existing.time, fps) == frame : std::fabs(existing.time - copy.time) <= tol;
      if (same) {
        match = i;
        break;
      }
    }
  }

  if (match == keyframes.size()) {
    MarkDirty();
    InsertKeySorted(copy);
    InvalidateEditRange(copy.time, copy.time);
    return true;
  }

  AnimationKeyframe& existing = keyframes[match];
  // A key without payload never wipes a deformation or channel key.
  if (existing.type == KeyframeType::Custom && copy.type == KeyframeType::Custom && !KeyHasCustomPayload(copy) &&
      KeyHasCustomPayload(existing))
    return true;

  MarkDirty();
  const double oldTime = existing.time;
  existing = copy;
  KeysChanged();
  if (!SortedAround(keyframes, match)) std::stable_sort(keyframes.begin(), keyframes.end(), KeyTimeLess);
  InvalidateEditRange(std::fmin(oldTime, copy.time), std::fmax(oldTime, copy.time));
  return true;
}

bool AnimationTrack::RemoveKeyframesAt(double time, double tolerance) {
  if (!(tolerance > 0.0)) tolerance = TimeTolerance(false);
  const double fps = TrackFrameRate();
  const bool useFrames = fps > 0.0 && std::isfinite(time);
  const double frame = useFrames ? FrameIndexOf(time, fps) : 0.0;
  const auto onFrame = [&](const AnimationKeyframe& k) {
    if (useFrames && std::isfinite(k.time)) return FrameIndexOf(k.time, fps) == frame;
    return std::fabs(k.time - time) <= tolerance;
  };
  const auto first = std::remove_if(keyframes.begin(), keyframes.end(), onFrame);
  if (first == keyframes.end()) return false;
  MarkDirty();
  keyframes.erase(first, keyframes.end());
  KeysChanged();
  SortKeyframes();
  InvalidateEditRange(time, time);
  return true;
}

bool AnimationTrack::MoveKeyframesTime(double fromTime, double toTime, double tolerance) {
  if (!(tolerance > 0.0)) tolerance = TimeTolerance(false);
  const double fps = TrackFrameRate();
  const bool useFrames = fps > 0.0 && std::isfinite(fromTime) && std::isfinite(toTime);
  const double frame = useFrames ? FrameIndexOf(fromTime, fps) : 0.0;
  bool moved = false;
  for (AnimationKeyframe& k : keyframes) {
    const bool on = (useFrames && std::isfinite(k.time)) ? FrameIndexOf(k.time, fps) == frame : std::fabs(k.time - fromTime) <= tolerance;
    if (on) {
      k.time = toTime;
      moved = true;
    }
  }
  if (!moved) return false;
  MarkDirty();
  KeysChanged();
  SortKeyframes();
  InvalidateEditRange(std::fmin(fromTime, toTime), std::fmax(fromTime, toTime));
  return true;
}

void AnimationTrack::SetKeyframes(const std::vector<AnimationKeyframe>& keys) {
  keyframes = keys;
  KeysChanged();
  SortKeyframes();
  ClearRotationClips();
}
