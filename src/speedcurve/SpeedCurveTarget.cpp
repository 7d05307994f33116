/*
 * Converts speed-curve keys between seconds and the normalised square, and writes them to the
 * track that owns the curve. A range taken from the manager supplies one offset and one scale for
 * both axes, so the conversions undo each other for keys inside the range, apart from rounding.
 * ApplySpeedCurveKeys resolves the clip to a track, converts and stores the keys, and then has the
 * manager update the linked tracks. Nothing is cached here, so a range must be fetched again when
 * the manager's times change.
 */
#include "speedcurve/SpeedCurveTarget.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/TrackKinds.h"

namespace {

// Spans at or below this count as empty, which keeps it out of the divisions below.
constexpr double kMinRangeSpan = 1e-12;

int ClampMode(int mode) { return std::clamp(mode, 0, 2); }

}  // namespace

SpeedCurveRange SpeedCurveRange::FromManager(const AnimationManager* manager) {
  SpeedCurveRange range;
  double start = manager ? manager->GetStartTime() : 0.0;
  double length = manager ? manager->GetEndTime() : 1.0;
  if (!std::isfinite(start)) start = 0.0;
  if (!std::isfinite(length) || !(length > kMinRangeSpan)) length = 1.0;
  range.start = start;
  // The manager's end time acts as a length: start 5 and end time 10 give the range 5 to 15.
  range.end = start + length;
  return range;
}

double SpeedCurveRange::Scale() const { return std::max(kMinRangeSpan, end - start); }

// The tolerance is in seconds, so the same gap takes up a larger share of a short range than of a
// long one.
double SpeedCurveRange::TrackKeyGap() const { return 2.0 * TimeTolerance(false) / Scale(); }

double SpeedCurveRange::SecondsToNormalized(double seconds) const {
  const double span = end - start;
  if (!std::isfinite(span) || !(span > kMinRangeSpan)) return 0.0;
  // A time that is not finite is read as the start and so gives 0.
  if (!std::isfinite(seconds)) seconds = start;
  seconds = std::clamp(seconds, start, end);
  return std::clamp((seconds - start) / span, 0.0, 1.0);
}

double SpeedCurveRange::NormalizedToSeconds(double t) const {
  const double span = end - start;
  if (!std::isfinite(span) || !(span > kMinRangeSpan)) return start;
  if (!std::isfinite(t)) t = 0.0;
  return start + std::clamp(t, 0.0, 1.0) * span;
}

double SpeedCurveRange::PlayheadPosition(double currentTime) const {
  const double span = end - start;
  // The time is checked first because clamping would pass a NaN through to the caller.
  if (!std::isfinite(currentTime) || !std::isfinite(span) || !(span > kMinRangeSpan)) return 0.0;
  return std::clamp((currentTime - start) / span, 0.0, 1.0);
}

std::vector<SpeedCurveKey> NormalizeTrackKeys(const std::vector<SpeedCurveKey>& trackKeys,
                                              const SpeedCurveRange& range) {
  const double scale = range.Scale();
  std::vector<SpeedCurveKey> keys;
  keys.reserve(trackKeys.size());
  for (SpeedCurveKey k : trackKeys) {
    k.t = (k.t - range.start) / scale;
    // Values are times too, so they take the same offset and scale. With start 5 and scale 10, t
    // 10 and value 8 become 0.5 and 0.3. Equal scaling on both axes is also why slopes need no
    // conversion.
    k.value = (k.value - range.start) / scale;
    k.mode = ClampMode(k.mode);
    keys.push_back(k);
  }
  return keys;
}

std::vector<SpeedCurveKey> TrackKeysFromNormalized(const std::vector<SpeedCurveKey>& keys,
                                                   const SpeedCurveRange& range) {
  const double scale = range.Scale();
  std::vector<SpeedCurveKey> trackKeys;
  trackKeys.reserve(keys.size());
  for (SpeedCurveKey k : keys) {
    // Keys outside 0..1 land on the range's ends; Scale, not the raw span, matches the divisor in
    // NormalizeTrackKeys.
    k.t = range.start + std::clamp(k.t, 0.0, 1.0) * scale;
    // A huge normalised value (text accepts up to 1e308) must not become an
    // infinite time on the track: playback would evaluate to NaN.
    k.value = std::clamp(range.start + k.value * scale, -std::numeric_limits<double>::max(),
                         std::numeric_limits<double>::max());
    k.mode = ClampMode(k.mode);
    trackKeys.push_back(k);
  }
  return trackKeys;
}

bool ResolveSpeedCurveTarget(AnimationManager& manager, const ON_UUID& clipId, AnimationTrack*& editingTrack,
                             AnimationClip*& clip) {
  // Both outputs are cleared first and set only at the end, so a failed call leaves null pointers.
  editingTrack = nullptr;
  clip = nullptr;
  if (clipId == ON_nil_uuid) return false;
  AnimationClip* found = manager.FindClip(clipId);
  if (!found || found->ownerTrackId == ON_nil_uuid) return false;
  AnimationTrack* track = manager.GetTrackById(found->ownerTrackId);
  // The clip's own track is tested before any master is looked up; a master cannot make up for a
  // track that has no keyframes.
  if (!track || !track->IsKeyframeDriven()) return false;
  const ON_UUID masterId = manager.ResolveLinkMaster(track->GetTrackId());
  if (masterId != ON_nil_uuid) {
    AnimationTrack* master = manager.GetTrackById(masterId);
    // A master that is gone or not keyframe driven is passed over, and the clip's own track is
    // edited instead.
    if (master && master->IsKeyframeDriven()) track = master;
  }
  editingTrack = track;
  // The clip stays the one asked for, even when the track is its master's.
  clip = found;
  return true;
}

bool ApplySpeedCurveKeys(AnimationManager& manager, const ON_UUID& clipId, const SpeedCurveRange& range,
                         const std::vector<SpeedCurveKey>& keys, bool enabled) {
  AnimationTrack* track = nullptr;
  AnimationClip* clip = nullptr;
  // Everything that can fail comes before the first write, so false means the track is unchanged.
  if (!ResolveSpeedCurveTarget(manager, clipId, track, clip)) return false;
  track->SetSpeedCurveEnabled(enabled);
  track->SetSpeedCurveKeys(TrackKeysFromNormalized(keys, range));
  track->InvalidateSpeedCurve();
  // Comes last, once the track holds the new keys and switch, because the linked tracks are
  // brought in line with it.
  manager.SyncLinkedSpeedCurves(track->GetTrackId());
  return true;
}
