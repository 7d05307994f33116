#include "timeline/TimelineRowRules.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "animation/AnimationTrack.h"
#include "common/Localization.h"
#include "simulation/SimulationTracks.h"

namespace timeline {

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

COLORREF KeyColourOf(const TrackLook& look, COLORREF paletteKeyColour) {
  if (!look.enabled) return kDisabledKeyColour;
  if (look.kind == TrackType::HistoryTransform || look.historyDriven) return kHistoryKeyColour;
  if (look.quaternionKeys) return kQuaternionKeyColour;
  if (look.kind == TrackType::BZ1Position || look.kind == TrackType::YD1Position) return kOffsetKeyColour;
  if (look.gravity) return kGravityColour;
  if (look.relax) return kRelaxColour;
  return paletteKeyColour;
}

SpanStyle SpanStyleOf(const TrackLook& look, COLORREF paletteClipColour) {
  SpanStyle style;
  if (look.kind == TrackType::GD1Clip)
    style.label = Tr("ui.clipsegment.track_chain", L"Track Chain");
  else if (look.relax)
    style.label = Tr("ui.clipsegment.relax", L"Relax");
  else if (look.gravity)
    style.label = Tr("ui.clipsegment.gravity_collision", L"Gravity Collision");
  else
    style.label = Tr("ui.cliptype.rotation", L"Rotation");

  if (look.kind == TrackType::XZ1Clip)
    style.colour = kOffsetKeyColour;
  else if (look.relax)
    style.colour = kRelaxColour;
  else if (look.gravity)
    style.colour = kGravityColour;
  else
    style.colour = paletteClipColour;
  return style;
}

double RowFrameRate(double fps) { return std::isfinite(fps) && fps > 0.0 ? fps : 30.0; }

std::vector<double> TrackKeyTimesOnGrid(const AnimationTrack& track, double fps) {
  fps = RowFrameRate(fps);
  std::vector<double> times;
  std::set<long long> placed;
  auto place = [&](double t) {
    if (!std::isfinite(t)) return;
    const long long frame = std::llround(t * fps);
    if (placed.insert(frame).second) times.push_back(static_cast<double>(frame) / fps);
  };
  for (const AnimationKeyframe& key : track.Keyframes()) place(key.GetTime());
  if (track.UsesQuaternionKeys()) {
    for (const QuaternionKeyframe& key : track.QuaternionKeys()) place(key.time);
  }
  return times;
}

namespace {
std::int64_t FrameOf(double t, double fps) { return std::isfinite(t) ? std::llround(t * fps) : 0; }
void SortUnique(std::vector<std::int64_t>& frames) {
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
    if (it == pool.end() || (it != pool.begin() && r - *(it - 1) <= *it - r)) best = it - 1;
    moves.emplace_back(r, *best);
    pool.erase(best);
  }
  return moves;
}

}  // namespace timeline
