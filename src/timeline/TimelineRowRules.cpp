/*
 * Works out what the track list's rows show and how edited keys map back to frames, without
 * touching a window. For looks, a track is condensed into a TrackLook, from which colours and span
 * labels are picked by first match. For keys, times become whole frame numbers at a given rate, so
 * that they compare exactly. An edit is written back by taking two sorted frame lists through
 * DiffFrames and its two results through PairMovedFrames.
 */
#include "timeline/TimelineRowRules.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "animation/AnimationTrack.h"
#include "animation/TrackKindTable.h"
#include "common/Localization.h"
#include "simulation/SimulationTracks.h"
#include "timeline/TimelineTimeAxis.h"

namespace timeline {

// With a range of 0..100, a view of 0..5 is narrower than 10 and becomes 0..100, while a view of
// 150..200 lies after the range and becomes 0..200. An empty range 0..0 with an unset view gives
// 0..0.1, which the last step widens to 0..2.
void FollowAnimationRange(double managerStart, double managerEnd, double& viewStart, double& viewEnd) {
  const double start = std::max(0.0, managerStart);
  const double end = std::max(start + 0.1, managerEnd);
  const double span = std::max(0.1, end - start);
  if (span * 0.1 > viewEnd - viewStart) {
    viewStart = start;
    viewEnd = end;
  } else if (viewStart > end) {
    viewStart = start;
  }
  if (viewEnd - viewStart < 2.0) viewEnd = viewStart + 2.0;
}

// rigidPush is not read from the track: it describes the row's clip, so it stays false until the
// caller sets it.
TrackLook TrackLookOf(const AnimationTrack& track) {
  TrackLook look;
  look.kind = track.GetKind();
  look.historyDriven = track.IsHistoryDriven();
  look.quaternionKeys = track.UsesQuaternionKeys();
  look.gravity = HasGravitySimulation(track);
  look.relax = HasRelaxAnimation(track);
  look.enabled = track.IsEnabled();
  return look;
}

// A track can match several rules, so their order decides: quaternion keys under gravity show the
// quaternion colour. rigidPush has no part in key colours.
COLORREF KeyColourOf(const TrackLook& look, COLORREF paletteKeyColour) {
  if (!look.enabled) return kDisabledKeyColour;
  if (TrackKindIs(look.kind, &TrackKindRow::historyDriven) || look.historyDriven) return kHistoryKeyColour;
  if (look.quaternionKeys) return kQuaternionKeyColour;
  if (TrackKindIs(look.kind, &TrackKindRow::positionOffset)) return kOffsetKeyColour;
  if (look.gravity) return kGravityColour;
  if (look.relax) return kRelaxColour;
  return paletteKeyColour;
}

SpanStyle SpanStyleOf(const TrackLook& look, COLORREF paletteClipColour) {
  SpanStyle style;
  const TrackKindRow* row = FindTrackKind(look.kind);
  if (row && row->spanLabelKey)
    style.label = Tr(row->spanLabelKey, row->spanLabel);
  else if (look.relax)
    style.label = Tr("ui.clipsegment.relax", L"Relax");
  else if (look.gravity)
    style.label = Tr("ui.clipsegment.gravity_collision", L"Gravity Collision");
  else if (look.rigidPush)
    style.label = Tr("ui.clipsegment.rigid_push", L"Rigid Push");
  else
    style.label = Tr("ui.cliptype.rotation", L"Rotation");

  // The colour has its own chain, so it can come from another rule than the label. A kind with its
  // own label but no offset colour shows that label in the relax colour when relax is set.
  if (row && row->offsetSpanColour)
    style.colour = kOffsetKeyColour;
  else if (look.relax)
    style.colour = kRelaxColour;
  else if (look.gravity)
    style.colour = kGravityColour;
  else if (look.rigidPush)
    style.colour = kRigidPushColour;
  else
    style.colour = paletteClipColour;
  return style;
}

ON_wString RowLabelText(const ON_wString& name, const ON_wString& role, int labelWidthPixels) {
  // At least 1, because a negative width cast to size_t would become a huge length.
  const std::size_t shown = static_cast<std::size_t>(std::max(1, labelWidthPixels));
  std::wstring text = name.str().substr(0, shown);
  // The size test also keeps shown - text.size() from wrapping below zero. For "Door", "Hinge" and
  // a width of 8, the role is cut to "Hing", the joined text has 11 characters, and the resize
  // leaves "Door (Hi".
  if (!role.IsEmpty() && role.CompareNoCase(name) != 0 && text.size() < shown)
    text += L" (" + role.str().substr(0, shown - text.size()) + L")";
  if (text.size() > shown) text.resize(shown);
  return ON_wString(text.c_str());
}

// Callers divide by the result, so it must be above zero; the finite test also turns away NaN and
// infinity.
double RowFrameRate(double fps) { return std::isfinite(fps) && fps > 0.0 ? fps : 30.0; }

std::vector<double> TrackKeyTimesOnGrid(const AnimationTrack& track, double fps) {
  fps = RowFrameRate(fps);
  const bool quaternion = track.UsesQuaternionKeys();
  std::vector<long long> frames;
  frames.reserve(track.Keyframes().size() + (quaternion ? track.QuaternionKeys().size() : 0));
  for (const AnimationKeyframe& key : track.Keyframes())
    if (std::isfinite(key.GetTime())) frames.push_back(FrameIndexOfTime(key.GetTime(), fps));
  if (quaternion) {
    for (const QuaternionKeyframe& key : track.QuaternionKeys())
      if (std::isfinite(key.time)) frames.push_back(FrameIndexOfTime(key.time, fps));
  }
  // Keys are mostly in time order: then a repeated frame follows its first
  // appearance and dropping neighbours keeps each first appearance. Otherwise
  // each frame is marked placed in a sorted copy of the distinct frames.
  std::vector<double> times;
  times.reserve(frames.size());
  if (std::is_sorted(frames.begin(), frames.end())) {
    for (std::size_t i = 0; i < frames.size(); ++i)
      if (i == 0 || frames[i] != frames[i - 1]) times.push_back(static_cast<double>(frames[i]) / fps);
    return times;
  }
  std::vector<long long> distinct = frames;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  std::vector<char> placed(distinct.size(), 0);
  for (long long frame : frames) {
    const std::size_t at =
        static_cast<std::size_t>(std::lower_bound(distinct.begin(), distinct.end(), frame) - distinct.begin());
    // Frames 5, 3, 5 give the distinct list 3, 5. The first 5 marks its slot, 3 follows, and the
    // second 5 is skipped, so the output order is 5, 3.
    if (placed[at]) continue;
    placed[at] = 1;
    times.push_back(static_cast<double>(frame) / fps);
  }
  return times;
}

namespace {
// The fallback would put a time that is not finite on frame 0; the callers below filter such times
// first, so no false key appears there.
std::int64_t FrameOf(double t, double fps) { return std::isfinite(t) ? FrameIndexOfTime(t, fps) : 0; }
void SortUnique(std::vector<std::int64_t>& frames) {
  // std::unique drops only neighbouring repeats, so the sort has to come first.
  std::sort(frames.begin(), frames.end());
  frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
}
}  // namespace

std::vector<std::int64_t> DistinctFrames(const std::vector<double>& times, double fps) {
  std::vector<std::int64_t> frames;
  frames.reserve(times.size());
  for (double t : times)
    if (std::isfinite(t)) frames.push_back(FrameOf(t, fps));
  SortUnique(frames);
  return frames;
}

// To be compared with a DistinctFrames result, this needs the same fps, since a frame number
// stands for a time only at one rate.
std::vector<std::int64_t> TrackFrames(const AnimationTrack& track, double fps) {
  std::vector<std::int64_t> frames;
  for (const AnimationKeyframe& key : track.Keyframes())
    if (std::isfinite(key.GetTime())) frames.push_back(FrameOf(key.GetTime(), fps));
  if (track.UsesQuaternionKeys()) {
    for (const QuaternionKeyframe& key : track.QuaternionKeys())
      if (std::isfinite(key.time)) frames.push_back(FrameOf(key.time, fps));
  }
  SortUnique(frames);
  return frames;
}

FrameDiff DiffFrames(const std::vector<std::int64_t>& oldFrames, const std::vector<std::int64_t>& newFrames) {
  FrameDiff diff;
  // std::set_difference needs both inputs sorted. Old frames 0, 10, 20 against new frames 0, 12,
  // 20 give 10 as removed and 12 as added.
  std::set_difference(oldFrames.begin(), oldFrames.end(), newFrames.begin(), newFrames.end(),
                      std::back_inserter(diff.removed));
  std::set_difference(newFrames.begin(), newFrames.end(), oldFrames.begin(), oldFrames.end(),
                      std::back_inserter(diff.added));
  return diff;
}

std::vector<std::pair<std::int64_t, std::int64_t>> PairMovedFrames(const std::vector<std::int64_t>& removed,
                                                                   const std::vector<std::int64_t>& added) {
  std::vector<std::int64_t> pool = added;
  std::sort(pool.begin(), pool.end());
  std::vector<std::int64_t> from = removed;
  std::sort(from.begin(), from.end());
  std::vector<std::pair<std::int64_t, std::int64_t>> moves;
  for (std::int64_t r : from) {
    if (pool.empty()) break;
    // The pool is sorted: the first frame not below r and the one before it
    // are the candidates; the smaller wins a tie.
    auto it = std::lower_bound(pool.begin(), pool.end(), r);
    auto best = it;
    // The pool is not empty here, so it - 1 is valid even at the end. For r = 10 and a pool of 8,
    // 12 both distances are 2, and the <= picks 8.
    if (it == pool.end() || (it != pool.begin() && r - *(it - 1) <= *it - r)) best = it - 1;
    moves.emplace_back(r, *best);
    // Each added frame is used once, and erasing keeps the pool sorted for the next search.
    // Removed 10, 20 with only 12 added gives the pair (10, 12); 20 gets no pair, and the caller
    // has to handle such leftovers on either side.
    pool.erase(best);
  }
  return moves;
}

}  // namespace timeline
