// Keyframe editing: every change to a track's keyframe list keeps it sorted,
// on the frame grid, and tells the pool and the manager what changed.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
// Synchronous huge-page collapse (Linux 6.1 on; older kernels refuse it).
#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25
#endif
#endif

#include "animation/AnimationTrack.h"

namespace {

// From this many keys on, the keyframe list grows straight to kHugeKeyListCount.
constexpr size_t kLongKeyListCount = 256;
// From this many keys (295 KB) on, the list grows in whole 2 MB units the
// system may back with huge pages.
constexpr size_t kHugeKeyListCount = 1024;
constexpr size_t kHugePage = size_t(2) << 20;
// What the allocator keeps in front of a block it maps by itself: a block of
// whole 2 MB units less this is mapped on a 2 MB boundary.
constexpr size_t kAllocatorHeader = 32;

// Asks the system to back a block of `units` 2 MB units less the allocator's
// header with huge pages: all of them when the block starts just past a 2 MB
// boundary, else the whole units inside it.
void AdviseHugePages(const void* data, size_t units) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const std::uintptr_t mask = ~(std::uintptr_t)(kHugePage - 1);
  const std::uintptr_t start = (std::uintptr_t)data;
  std::uintptr_t first = start & mask, last = (start + units * kHugePage - kAllocatorHeader) & mask;
  if (start - first <= kAllocatorHeader)
    last = first + units * kHugePage;
  else
    first += kHugePage;
  if (last <= first) return;
  madvise((void*)first, last - first, MADV_HUGEPAGE);
  // The allocator has already written its header into the first unit, so
  // that unit's first write of keys would not take a huge page: collapse it now.
  if (start - (start & mask) <= kAllocatorHeader) madvise((void*)first, kHugePage, MADV_COLLAPSE);
#else
  (void)data;
  (void)units;
#endif
}

// Moves the list into a block of whole 2 MB units, at least twice its size,
// advised for huge pages before anything is written to it.
void GrowInHugeUnits(std::vector<AnimationKeyframe>& keys) {
  const size_t wanted = 2 * keys.size() * sizeof(AnimationKeyframe) + kAllocatorHeader;
  const size_t units = (wanted + kHugePage - 1) / kHugePage;
  std::vector<AnimationKeyframe> grown;
  grown.reserve((units * kHugePage - kAllocatorHeader) / sizeof(AnimationKeyframe));
  AdviseHugePages(grown.data(), units);
  grown.insert(grown.end(), std::make_move_iterator(keys.begin()), std::make_move_iterator(keys.end()));
  keys.swap(grown);
}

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

void AnimationTrack::InsertKeySorted(AnimationKeyframe&& key) {
  // A long recording grows the list many times, and every move of its
  // 288-byte records lands on pages the process never touched; the first
  // write to a fresh 4 KB page costs far more than recording a key (tens of
  // microseconds on a virtual machine). Past 256 keys the list grows straight
  // to 1,024 (capacity not yet written costs address space only), and from
  // there in 2 MB units that take one fault each where the system grants
  // huge pages. A unit once written is backed whole, so a long list holds at
  // most 2 MB it does not use.
  if (keyframes.size() == keyframes.capacity() && keyframes.size() >= kLongKeyListCount) {
    if (keyframes.size() >= kHugeKeyListCount)
      GrowInHugeUnits(keyframes);
    else
      keyframes.reserve(kHugeKeyListCount);
  }
  if (!std::isfinite(key.time)) {
    keyframes.push_back(std::move(key));
  } else {
    // After every key of equal time: the place a stable sort gives an appended key.
    const size_t finiteCount = FiniteCount(keyframes);
    const auto it = std::upper_bound(keyframes.begin(), keyframes.begin() + (std::ptrdiff_t)finiteCount, key.time,
                                     [](double v, const AnimationKeyframe& k) { return v < k.time; });
    keyframes.insert(it, std::move(key));
  }
  KeysChanged();
}

bool AnimationTrack::AddKeyframe(const AnimationKeyframe& key) { return AddKeyframe(AnimationKeyframe(key)); }

bool AnimationTrack::AddKeyframe(AnimationKeyframe&& key) {
  AnimationKeyframe& copy = key;
  const double fps = GridFrameRate();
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
    for (size_t i = LowerBoundTime(keyframes, finiteCount, lo - margin);
         i < finiteCount && keyframes[i].time <= hi + margin; ++i) {
      const AnimationKeyframe& existing = keyframes[i];
      if (existing.type != copy.type) continue;
      const bool same =
          onGrid ? FrameIndexOf(existing.time, fps) == frame : std::fabs(existing.time - copy.time) <= tol;
      if (same) {
        match = i;
        break;
      }
    }
  }

  if (match == keyframes.size()) {
    MarkDirty();
    const double time = copy.time;
    InsertKeySorted(std::move(copy));
    InvalidateEditRange(time, time);
    return true;
  }

  AnimationKeyframe& existing = keyframes[match];
  // A key without payload never wipes a deformation or channel key.
  if (existing.type == KeyframeType::Custom && copy.type == KeyframeType::Custom && !KeyHasCustomPayload(copy) &&
      KeyHasCustomPayload(existing))
    return true;

  MarkDirty();
  const double oldTime = existing.time;
  const double newTime = copy.time;
  existing = std::move(copy);
  KeysChanged();
  if (!SortedAround(keyframes, match)) std::stable_sort(keyframes.begin(), keyframes.end(), KeyTimeLess);
  InvalidateEditRange(std::fmin(oldTime, newTime), std::fmax(oldTime, newTime));
  return true;
}

bool AnimationTrack::RemoveKeyframesAt(double time, double tolerance) {
  if (!(tolerance > 0.0)) tolerance = TimeTolerance(false);
  const double fps = GridFrameRate();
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
  const double fps = GridFrameRate();
  const bool useFrames = fps > 0.0 && std::isfinite(fromTime) && std::isfinite(toTime);
  const double frame = useFrames ? FrameIndexOf(fromTime, fps) : 0.0;
  bool moved = false;
  for (AnimationKeyframe& k : keyframes) {
    const bool on = (useFrames && std::isfinite(k.time)) ? FrameIndexOf(k.time, fps) == frame
                                                         : std::fabs(k.time - fromTime) <= tolerance;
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
  SetKeyframes(std::vector<AnimationKeyframe>(keys));
}

void AnimationTrack::SetKeyframes(std::vector<AnimationKeyframe>&& keys) {
  keyframes = std::move(keys);
  KeysChanged();
  SortKeyframes();
  ClearRotationClips();
  // Samples of the old keys must not be served for the new ones.
  InvalidateAllCaches();
}
