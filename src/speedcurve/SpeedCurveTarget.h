#pragma once
// What the speed-curve page is bound to: the time range its normalised square
// maps to, the clip's editing track (the link master when there is one), and
// the conversions between the page's normalised keys and the track's keys.
#include <vector>

#include "common/SpeedCurveKey.h"
#include "on_uuid.h"

class AnimationManager;
class AnimationTrack;
class AnimationClip;

// The page's range in seconds: the manager's start time to start + end time
// (the end time is the length). 0..1 without a manager.
struct SpeedCurveRange {
  double start = 0.0;
  double end = 1.0;

  static SpeedCurveRange FromManager(const AnimationManager* manager);
  // Seconds clamped into the range, as 0..1 (0 for an empty range).
  double SecondsToNormalized(double seconds) const;
  // t clamped into 0..1, as seconds (the start for an empty range).
  double NormalizedToSeconds(double t) const;
  // The playhead at currentTime as 0..1; 0 when not finite.
  double PlayheadPosition(double currentTime) const;
  // The scale between the two spaces, never below 1e-12.
  double Scale() const;
  // Twice the distance below which a track merges two speed-curve keys, as
  // a normalised gap: moved keys keep it so that none is lost on the track.
  double TrackKeyGap() const;
};

// Track keys (seconds) as page keys: t and value share one offset and scale,
// slopes and weights are copied, modes clamped into 0..2.
std::vector<SpeedCurveKey> NormalizeTrackKeys(const std::vector<SpeedCurveKey>& trackKeys,
                                              const SpeedCurveRange& range);
// Page keys as track keys; t is clamped into 0..1 first, the value only so
// far that its seconds stay finite.
std::vector<SpeedCurveKey> TrackKeysFromNormalized(const std::vector<SpeedCurveKey>& keys,
                                                   const SpeedCurveRange& range);

// The clip and its editing track: false without a clip, without an owner
// track or when that track carries no speed curve.
bool ResolveSpeedCurveTarget(AnimationManager& manager, const ON_UUID& clipId, AnimationTrack*& editingTrack,
                             AnimationClip*& clip);

// Writes page keys to the clip's editing track and copies them to every track
// linked to it. False when the clip does not resolve (nothing is written).
bool ApplySpeedCurveKeys(AnimationManager& manager, const ON_UUID& clipId, const SpeedCurveRange& range,
                         const std::vector<SpeedCurveKey>& keys, bool enabled);
