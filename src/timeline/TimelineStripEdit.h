#pragma once
// Writes a keyframe strip's edit back to its track: the strip and the track
// are compared by frame, and the difference is a move (the same number of
// keys), a removal (fewer), or keys the track does not have (more, which is
// never written). The main strip and the row strips share it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "timeline/TimelineRowRules.h"

class AnimationManager;
class AnimationTrack;

namespace timeline {

enum class StripEdit {
  kUnchanged,  // nothing the track holds was moved or removed
  kChanged,    // keys moved or were removed
  kGrew,       // the strip shows keys the track lacks: nothing written
};

// Moves each removed frame, ascending, to the nearest added frame still free
// (an added frame holds no key, so no move lands on a key), or removes the
// removed frames; quaternion keys follow where the track uses them.
// `diff` is DiffFrames(oldFrames, newFrames) of the strip's frames before and
// after the edit.
StripEdit ApplyStripFrames(AnimationTrack& track, const FrameDiff& diff, std::size_t oldCount, std::size_t newCount,
                           double fps);

// After a changed edit: a key past the track's duration or the animation's
// end extends them to it, the track's samples are dropped and the manager
// seeks again so the objects show the edited keys.
void ShowStripEdit(AnimationManager& manager, AnimationTrack& track, const std::vector<std::int64_t>& newFrames,
                   double fps);

}  // namespace timeline
