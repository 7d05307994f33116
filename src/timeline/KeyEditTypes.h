#pragma once
// Records of the panel's key editing: the cross-track key selection in whole
// frames, the copied keys, and the per-track data of a key drag.
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "animation/AnimationKeyframe.h"
#include "on_uuid.h"

class CKeyframeRangeBar;

// The selected keys of one track as frame indices FrameIndexOfTime(t, fps),
// ascending, without repeats.
struct SelectedTrackKeys {
  ON_UUID trackId = ON_nil_uuid;
  std::vector<int64_t> frames;
};

// A track id and the strip (not owned) that shows its keys.
struct TrackStripRef {
  ON_UUID trackId = ON_nil_uuid;
  CKeyframeRangeBar* strip = nullptr;
};

struct ClipboardKeyframe {
  AnimationKeyframe key;
  int64_t frameOffset = 0;  // the key's frame minus the earliest copied frame
};

struct ClipboardQuaternionKey {
  QuaternionKeyframe key;
  int64_t frameOffset = 0;
};

// The copied keys of one track; offsets are shared by all tracks (the
// earliest copied key of all of them has offset 0).
struct KeyframeClipboardTrack {
  ON_UUID trackId = ON_nil_uuid;
  std::vector<ClipboardKeyframe> keyframes;
  std::vector<ClipboardQuaternionKey> quaternionKeys;
};

// The drag data of one track.
struct KeyDragTrack {
  ON_UUID trackId = ON_nil_uuid;
  CKeyframeRangeBar* strip = nullptr;
  std::vector<int64_t> allFrames;
  std::vector<int64_t> selectedFrames;
  std::unordered_set<int64_t> allFrameSet;
  std::unordered_set<int64_t> selectedFrameSet;
};
