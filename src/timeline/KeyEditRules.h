#pragma once
// The pure rules of key editing in the timeline, in whole frames: the
// visible frame limits, the drag delta with its collision rule and preview,
// the nudge step, the order in which keys move, copy offsets and the one key
// each track keeps when aligned to the playhead. The dialog gathers frames
// from the strips and tracks, asks these rules, then edits the tracks.
#include <cstdint>
#include <functional>
#include <unordered_set>
#include <vector>

#include "timeline/TimelineRowRules.h"
#include "timeline/KeyEditTypes.h"

namespace timeline {

// The frames a key may reach inside the visible range [viewStart, viewEnd]
// (either order): ceil(min * fps - 1e-9) .. floor(max * fps + 1e-9).
struct FrameLimits {
  int64_t lowest = 0;
  int64_t highest = 0;
};
FrameLimits VisibleFrameLimits(double viewStart, double viewEnd, double fps);

// Smallest and largest frame of a selection; false when it holds no frame.
bool SelectionFrameSpan(const std::vector<SelectedTrackKeys>& selection, int64_t& first, int64_t& last);

// A drag track from the strip's key times and the track's selected frames.
KeyDragTrack MakeKeyDragTrack(const ON_UUID& trackId, CKeyframeRangeBar* strip, const std::vector<double>& keyTimes,
                              const std::vector<int64_t>& selectedFrames, double fps);

// True when every selected frame moved by delta lands on a free frame: a
// copy may land on no key at all (so delta 0 never passes), a moved key may
// land where another moved key leaves.
bool CanShift(const std::vector<KeyDragTrack>& tracks, int64_t delta, bool copy);

// The delta a drag shows for the pointer's delta: clamped to [minDelta,
// maxDelta]; when it collides, the nearest delta that passes (toward the start
// on a tie); when none passes, the delta shown before.
int64_t ResolveDragDelta(int64_t pointerDelta, int64_t minDelta, int64_t maxDelta, int64_t appliedDelta,
                         const std::function<bool(int64_t)>& passes);

// One strip's preview of a drag: its key frames after the shift and the
// indices of the shifted keys among them. False when two keys would share a
// frame or a shifted key is not found (the preview is then abandoned).
bool PreviewDragFrames(const KeyDragTrack& track, int64_t delta, bool copy, std::vector<int64_t>& newFrames,
                       std::vector<int>& selectIndices);

// The order in which selected frames move so that no key lands on a frame
// that a key ahead of it has not left yet: descending for a positive delta,
// ascending otherwise.
std::vector<int64_t> MoveOrder(const std::vector<int64_t>& selectedFrames, int64_t delta);

// The nudge plan of one track: its selected frames and every key frame it has.
struct KeyNudgeTrack {
  ON_UUID trackId = ON_nil_uuid;
  std::vector<int64_t> selectedFrames;
  std::unordered_set<int64_t> selectedFrameSet;
  std::unordered_set<int64_t> keyFrameSet;
};

struct NudgeLimits {
  int64_t minDelta = 0;
  int64_t maxDelta = 0;
  FrameLimits frames;
};
// The deltas that keep every selected key inside the visible frames.
NudgeLimits MakeNudgeLimits(int64_t firstSelected, int64_t lastSelected, const FrameLimits& frames);

// One delta against every plan: inside the limits, and no key landing on a
// key of its own track that does not move.
bool CanNudge(const std::vector<KeyNudgeTrack>& plans, int64_t delta, const NudgeLimits& limits);

// The step a nudge takes for the requested one, or false to refuse (beep):
// the request clamped to the limits, refused when clamping reversed its
// direction or grew it, then shrunk toward 0 until it passes.
bool ResolveNudgeDelta(const std::vector<KeyNudgeTrack>& plans, int64_t requested, const NudgeLimits& limits,
                       int64_t& delta);

// The selected frame closest to the playhead frame; the earlier on a tie.
// False for an empty list.
bool NearestFrame(const std::vector<int64_t>& frames, int64_t playhead, int64_t& nearest);

}  // namespace timeline
