/*
 * Turns the frame difference of a strip edit into key moves or removals on the track, then brings
 * the animation up to date. ApplyStripFrames picks the operation from the two key counts and
 * reports whether the track changed. ShowStripEdit is the follow-up, and both turn frames into
 * seconds by dividing by fps, so it must not be zero.
 */
#include "timeline/TimelineStripEdit.h"

#include <algorithm>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "evaluation/UserChangesGiveBack.h"
#include "rh_app.h"

namespace timeline {

StripEdit ApplyStripFrames(AnimationTrack& track, const FrameDiff& diff, std::size_t oldCount, std::size_t newCount,
                           double fps) {
  if (diff.removed.empty() && diff.added.empty()) return StripEdit::kUnchanged;
  if (newCount > oldCount) return StripEdit::kGrew;
  // Half a frame, about 0.0167 s at 30 fps, so a key lying slightly off the frame grid still
  // matches its frame.
  const double tolerance = 0.5 / fps;
  const bool quaternion = track.UsesQuaternionKeys();
  auto time = [fps](std::int64_t frame) { return static_cast<double>(frame) / fps; };
  bool changed = false;
  if (newCount == oldCount) {
    for (const auto& [from, to] : PairMovedFrames(diff.removed, diff.added)) {
      if (track.MoveKeyframesTime(time(from), time(to), tolerance)) changed = true;
      if (quaternion && track.MoveQuaternionKeyTime(time(from), time(to), tolerance)) changed = true;
    }
  } else {
    for (std::int64_t f : diff.removed) {
      if (track.RemoveKeyframesAt(time(f), tolerance)) changed = true;
      if (quaternion && track.RemoveQuaternionKeysAt(time(f))) changed = true;
    }
  }
  return changed ? StripEdit::kChanged : StripEdit::kUnchanged;
}

void ShowStripEdit(AnimationManager& manager, AnimationTrack& track, const std::vector<std::int64_t>& newFrames,
                   double fps) {
  if (!newFrames.empty()) {
    // Takes the last entry as the latest key, so newFrames must be ascending.
    const double last = static_cast<double>(newFrames.back()) / fps;
    track.SetDuration(std::max(track.GetDuration(), last));
    manager.SetEndTime(std::max(manager.GetEndTime(), last));
  }
  // Runs after the end time was raised, so the dropped range reaches a key placed past the old
  // end.
  manager.InvalidateTrackCaches(track.GetTrackId(), 0.0, std::max(0.0, manager.GetEndTime()));
  SeekKeepingOthersChanges(manager, RhinoApp().ActiveDoc(), manager.GetCurrentTime());
}

}  // namespace timeline
