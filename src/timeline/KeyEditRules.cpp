/*
 * Holds the frame arithmetic for moving, copying and nudging selected keys; it works on its
 * arguments alone and edits no key itself. For a drag, MakeKeyDragTrack gathers the frames of a
 * track, ResolveDragDelta finds an allowed shift using the test it is given, and PreviewDragFrames
 * works out the resulting frames. For a nudge, MakeNudgeLimits turns the frame limits and the
 * selection's span into a range of shifts, in which ResolveNudgeDelta searches with CanNudge.
 * Shifts are whole frames, negative towards earlier ones.
 */
#include "timeline/KeyEditRules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "timeline/TimelineTimeAxis.h"

namespace timeline {

// Rounds inwards, so only whole frames inside the view count: 0.51 s to 2 s at 24 frames a second
// gives 13 to 48. A view lying between two frames gives a lowest above the highest. The small
// tolerance keeps an edge frame whose product misses the whole number by a rounding error.
FrameLimits VisibleFrameLimits(double viewStart, double viewEnd, double fps) {
  const double rate = EffectiveFrameRate(fps);
  // Clamped as frame indices are, so a far-off view cannot overflow.
  constexpr double kLimit = 4503599627370496.0;  // 2^52
  auto clampFrame = [](double v) { return static_cast<int64_t>(std::fmax(-kLimit, std::fmin(kLimit, v))); };
  FrameLimits limits;
  limits.lowest = clampFrame(std::ceil(std::fmin(viewStart, viewEnd) * rate - 1e-9));
  limits.highest = clampFrame(std::floor(std::fmax(viewStart, viewEnd) * rate + 1e-9));
  return limits;
}

// The outputs need no starting value, and stay untouched when nothing is selected.
bool SelectionFrameSpan(const std::vector<SelectedTrackKeys>& selection, int64_t& first, int64_t& last) {
  bool any = false;
  for (const SelectedTrackKeys& entry : selection) {
    for (int64_t f : entry.frames) {
      if (!any || f < first) first = f;
      if (!any || f > last) last = f;
      any = true;
    }
  }
  return any;
}

KeyDragTrack MakeKeyDragTrack(const ON_UUID& trackId, CKeyframeRangeBar* strip, const std::vector<double>& keyTimes,
                              const std::vector<int64_t>& selectedFrames, double fps) {
  KeyDragTrack track;
  track.trackId = trackId;
  track.strip = strip;
  track.allFrames = DistinctFrames(keyTimes, EffectiveFrameRate(fps));
  track.selectedFrames = selectedFrames;
  track.allFrameSet.insert(track.allFrames.begin(), track.allFrames.end());
  track.selectedFrameSet.insert(selectedFrames.begin(), selectedFrames.end());
  return track;
}

// A move may land on a selected key, because that key moves away too; a copy may not, because the
// original stays. With keys 10 and 11 both selected, a shift of 1 passes as a move and fails as a
// copy.
bool CanShift(const std::vector<KeyDragTrack>& tracks, int64_t delta, bool copy) {
  for (const KeyDragTrack& track : tracks) {
    if (track.selectedFrames.empty() || track.allFrames.empty()) continue;
    for (int64_t f : track.selectedFrames) {
      const int64_t g = f + delta;
      if (!track.allFrameSet.count(g)) continue;
      if (copy || !track.selectedFrameSet.count(g)) return false;
    }
  }
  return true;
}

// Searches outwards from the clamped shift, the lower side first: from 5 within -3 to 8 it tries
// 5, 4, 6, 3, 7 and so on. When nothing passes, the shift already applied is returned and the drag
// stays put.
int64_t ResolveDragDelta(int64_t pointerDelta, int64_t minDelta, int64_t maxDelta, int64_t appliedDelta,
                         const std::function<bool(int64_t)>& passes) {
  const int64_t delta = std::max(minDelta, std::min(maxDelta, pointerDelta));
  if (passes(delta)) return delta;
  for (int64_t k = 1;; ++k) {
    const bool belowOut = delta - k < minDelta;
    const bool aboveOut = delta + k > maxDelta;
    if (belowOut && aboveOut) break;
    if (!belowOut && passes(delta - k)) return delta - k;
    if (!aboveOut && passes(delta + k)) return delta + k;
  }
  return appliedDelta;
}

// Example: keys 10, 20, 30 with 10 selected and moved by 15 give 20, 25, 30 and the index 1. On
// false the outputs may be partly filled and must not be used.
bool PreviewDragFrames(const KeyDragTrack& track, int64_t delta, bool copy, std::vector<int64_t>& newFrames,
                       std::vector<int>& selectIndices) {
  newFrames.clear();
  selectIndices.clear();
  if (copy) {
    newFrames = track.allFrames;
    for (int64_t f : track.selectedFrames) newFrames.push_back(f + delta);
  } else {
    newFrames.reserve(track.allFrames.size());
    for (int64_t f : track.allFrames) newFrames.push_back(track.selectedFrameSet.count(f) ? f + delta : f);
  }
  // Sorted because the duplicate test compares neighbours only and the index lookup is a binary
  // search.
  if (!std::is_sorted(newFrames.begin(), newFrames.end())) std::sort(newFrames.begin(), newFrames.end());
  if (std::adjacent_find(newFrames.begin(), newFrames.end()) != newFrames.end()) return false;
  std::vector<int64_t> shifted;
  shifted.reserve(track.selectedFrames.size());
  for (int64_t f : track.selectedFrames) shifted.push_back(f + delta);
  std::sort(shifted.begin(), shifted.end());
  for (int64_t g : shifted) {
    const auto it = std::lower_bound(newFrames.begin(), newFrames.end(), g);
    if (it == newFrames.end() || *it != g) return false;
    selectIndices.push_back(static_cast<int>(it - newFrames.begin()));
  }
  return true;
}

// The leading key goes first, so each one moves into a frame already vacated: for 10 and 11
// shifted by 1, 11 goes to 12 before 10 goes to 11.
std::vector<int64_t> MoveOrder(const std::vector<int64_t>& selectedFrames, int64_t delta) {
  std::vector<int64_t> order = selectedFrames;
  if (delta > 0)
    std::sort(order.begin(), order.end(), std::greater<>());
  else
    std::sort(order.begin(), order.end());
  return order;
}

NudgeLimits MakeNudgeLimits(int64_t firstSelected, int64_t lastSelected, const FrameLimits& frames) {
  NudgeLimits limits;
  limits.frames = frames;
  limits.minDelta = frames.lowest - firstSelected;
  limits.maxDelta = frames.highest - lastSelected;
  // A selection wider than the view gives crossed bounds: -10 to 130 in a view of 0 to 100 gives
  // 10 and -30. Swapping keeps the range ordered for clamping, and CanNudge still rejects each
  // shift that leaves a key outside.
  if (limits.maxDelta < limits.minDelta) std::swap(limits.minDelta, limits.maxDelta);
  return limits;
}

bool CanNudge(const std::vector<KeyNudgeTrack>& plans, int64_t delta, const NudgeLimits& limits) {
  if (delta == 0) return true;
  if (delta < limits.minDelta || delta > limits.maxDelta) return false;
  for (const KeyNudgeTrack& plan : plans) {
    for (int64_t f : plan.selectedFrames) {
      const int64_t g = f + delta;
      if (g < limits.frames.lowest || g > limits.frames.highest) return false;
      if (plan.keyFrameSet.count(g) && !plan.selectedFrameSet.count(g)) return false;
    }
  }
  return true;
}

bool ResolveNudgeDelta(const std::vector<KeyNudgeTrack>& plans, int64_t requested, const NudgeLimits& limits,
                       int64_t& delta) {
  if (requested == 0) return false;
  const int64_t clamped = std::max(limits.minDelta, std::min(limits.maxDelta, requested));
  // A nudge only ever moves the way the arrow points and never further than
  // one press asks: a key left outside the view is not pulled across it.
  if (clamped == 0 || (clamped > 0) != (requested > 0) || std::llabs(clamped) > std::llabs(requested)) return false;
  if (CanNudge(plans, clamped, limits)) {
    delta = clamped;
    return true;
  }
  const int64_t sign = clamped > 0 ? 1 : -1;
  // Tries ever shorter shifts in the same direction: if 4 is blocked, then 3, 2 and 1. The output
  // is written only on success.
  for (int64_t m = std::llabs(clamped) - 1; m >= 1; --m) {
    if (CanNudge(plans, sign * m, limits)) {
      delta = sign * m;
      return true;
    }
  }
  return false;
}

// On a tie the earlier frame wins whatever the order of the list: with the playhead at 15, 10 is
// chosen over 20.
bool NearestFrame(const std::vector<int64_t>& frames, int64_t playhead, int64_t& nearest) {
  bool any = false;
  for (int64_t f : frames) {
    const auto distance = [playhead](int64_t v) { return v > playhead ? v - playhead : playhead - v; };
    if (!any || distance(f) < distance(nearest) || (distance(f) == distance(nearest) && f < nearest)) nearest = f;
    any = true;
  }
  return any;
}

}  // namespace timeline
