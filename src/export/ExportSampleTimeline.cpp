/*
 * Works out the times at which an export evaluates the scene and hands them to the bake. The
 * candidates' tracks are walked first, which yields the key times, the end of the range and
 * whether the motion between keys is more than linear. Those results choose one of three lists: a
 * single time, the key times with the range ends, or the frame grid merged with the snapped keys.
 * The sample count is checked after that choice and before a list is built, so a refused export
 * leaves bake and timeline as they were. Duplicates are dropped only against the last time
 * appended, so key times have to be sorted before they are merged.
 */
#include "export/ExportSampleTimeline.h"

#include <algorithm>
#include <cmath>

#include "deform/CurlStorage.h"
#include "animation/AnimationKeyframe.h"
#include "animation/AnimationTrack.h"
#include "animation/KeyframeRecords.h"
#include "animation/TrackKindTable.h"
#include "animation/AnimationManager.h"
#include "common/Localization.h"
#include "export/ExportCandidates.h"
#include "export/ExportLimits.h"
#include "export/ExportSession.h"
#include "export/ExportSwitches.h"
#include "export/AbcSampleRecords.h"
#include "rh_app.h"
#include "rh_object.h"
#include "on_unitsystem.h"
#include "rh_doc.h"

// ---- the range and its grid ----

SampleRange SampleRange::Of(double start, double end, double step) {
  SampleRange range;
  if (std::isfinite(start) && std::isfinite(end)) {
    range.low = std::min(start, end);
    range.high = std::max(start, end);
  } else {
    range.low = 0.0;
    range.high = start > 0.0 ? start : 0.0;  // NaN and -inf give 0
  }
  range.step = step;
  return range;
}

double SampleRange::Clamp(double t) const {
  // The finite test comes first because NaN fails both comparisons and would be returned as it is.
  // Positive infinity also lands on low, not on high.
  if (!std::isfinite(t) || t < low) return low;
  return t > high ? high : t;
}

double SampleRange::Snap(double t) const {
  // Written as a negated comparison so that a NaN step also counts as having no grid.
  if (!(step > kSampleRangeTolerance)) return Clamp(t);
  const double k = std::round((Clamp(t) - low) / step);  // halves away from zero
  // Rounding can step past the end, so the result is clamped again: with a range of 0 to 1.1 and a
  // step of 0.4, t = 1.1 gives k = 3 and 1.2, which comes back to 1.1.
  return Clamp(low + k * step);
}

void AppendDistinctTime(std::vector<double>& list, double t) {
  // Only the last entry is compared, so duplicates are caught only when times arrive in ascending
  // order. The earlier of two close times is the one kept.
  if (!list.empty() && std::fabs(list.back() - t) <= kSampleTimeRepeat) return;
  list.push_back(t);
}

double ClampToSampleRange(const SampleRange& range, double t) { return range.Clamp(t); }
double SnapToSampleGrid(const SampleRange& range, double t) { return range.Snap(t); }

// ---- the builders ----

std::vector<double> BuildFrameSampleTimes(double start, double end, double fps, const std::vector<double>& keyTimes) {
  // A NaN rate fails the comparison too and becomes 30.
  const double rate = fps > kSampleRangeTolerance ? fps : 30.0;
  const SampleRange range = SampleRange::Of(start, end, 1.0 / rate);
  const double span = range.high - range.low;

  std::vector<double> grid;
  grid.reserve(128);
  grid.push_back(range.Snap(range.low));
  if (span > kSampleRangeTolerance) {
    const double n = std::ceil(span / range.step);
    grid.reserve(static_cast<std::size_t>(n) + 2);
    // Each time is computed from low and the index instead of adding up steps, so rounding errors
    // don't accumulate over a long range.
    for (double i = 1; i <= n; ++i) AppendDistinctTime(grid, range.Snap(range.low + i * range.step));
    AppendDistinctTime(grid, range.Snap(range.high));
  }

  std::vector<double> snappedKeys;
  // Keys outside the range have to be dropped before snapping, because Snap clamps and would turn
  // each of them into a sample at a range end.
  for (double k : keyTimes)
    if (std::isfinite(k) && k >= range.low - kSampleRangeTolerance && k <= range.high + kSampleRangeTolerance)
      snappedKeys.push_back(range.Snap(k));
  std::sort(snappedKeys.begin(), snappedKeys.end());
  std::vector<double> keys;
  keys.reserve(snappedKeys.size());
  for (double k : snappedKeys) AppendDistinctTime(keys, k);

  std::vector<double> times;
  times.reserve(grid.size() + keys.size());
  std::size_t g = 0, k = 0;
  while (g < grid.size() || k < keys.size()) {
    // Merges two ascending lists. On a tie the grid time goes first and the equal key is then
    // dropped as a repeat. At 10 fps from 0, a key at 0.07 snaps to 0.1 and adds no sample of its
    // own.
    const bool takeGrid = k == keys.size() || (g < grid.size() && grid[g] <= keys[k]);
    AppendDistinctTime(times, takeGrid ? grid[g++] : keys[k++]);
  }
  if (times.empty()) times.push_back(range.Snap(range.low));
  return times;
}

std::vector<double> BuildKeyframeSampleTimes(double start, double end, const std::vector<double>& keyTimes) {
  const SampleRange range = SampleRange::Of(start, end);
  std::vector<double> times;
  times.reserve(keyTimes.size() + 2);
  times.push_back(range.Clamp(range.low));
  // Keys outside the range fall onto its ends and merge with them: a range of 0 to 2 with keys -1,
  // 1 and 3 gives 0, 1, 2. The keys must already be ascending, as BuildSampleTimeline passes them.
  for (double k : keyTimes)
    if (std::isfinite(k)) AppendDistinctTime(times, range.Clamp(k));
  if (range.high - range.low > kSampleRangeTolerance) AppendDistinctTime(times, range.Clamp(range.high));
  return times;
}

// ---- key times ----

KeyTimeCollector::KeyTimeCollector(double animationEnd) : runningEnd(animationEnd > 0.0 ? animationEnd : 0.0) {
  keyTimes.reserve(64);
}

void KeyTimeCollector::RaiseEnd(double time) {
  if (std::isfinite(time) && time > runningEnd) runningEnd = time;
}

void KeyTimeCollector::Collect(const AnimationTrack* track, int kind) {
  if (!track) return;
  if (track->IsKeyframeDriven()) dense = true;
  // Quaternion keys are gathered in addition to the keyframes below, so one time can enter the
  // list twice. BuildSampleTimeline sorts the list and removes equal times.
  if (IsQuaternionKeyKind(kind) && track->UsesQuaternionKeys()) {
    for (const QuaternionKeyframe& key : track->QuaternionKeys()) {
      if (!std::isfinite(key.time)) continue;
      keyTimes.push_back(key.time);
      RaiseEnd(key.time);
    }
  }
  for (const AnimationKeyframe& key : track->Keyframes()) {
    if (!std::isfinite(key.GetTime())) continue;
    keyTimes.push_back(key.GetTime());
    RaiseEnd(key.GetTime());
    // A single key of this sort rules out the keyframe-only timeline, since samples at the keys
    // alone would lose the curve between them.
    if (key.GetInterpolation() != InterpolationType::Linear) dense = true;
  }
  // A duration beyond the last key lengthens the range without adding a key time.
  RaiseEnd(track->GetDuration());
}

// ---- units ----

double ExportMetersPerUnit(const CRhinoDoc* document) {
  if (!document) return 1.0;
  constexpr double kTiny = 2.3283064365386963e-10;
  const ON_UnitSystem& units = document->ModelUnitSystem();
  double meters = units.MetersPerUnit();
  if (!std::isfinite(meters) || meters <= kTiny) {
    const double scaled = ON::UnitScale(units.UnitSystem(), ON::LengthUnitSystem::Meters);
    if (std::isfinite(scaled) && scaled > kTiny) meters = scaled;
  }
  // The result is finite and positive in every case, so it can serve as a scale factor unchecked.
  return std::isfinite(meters) && meters > kTiny ? meters : 1.0;
}

// ---- the timeline of an export ----

namespace {

double FiniteOrZeroAtLeast(double value) { return std::isfinite(value) && value > 0.0 ? value : 0.0; }

// Gathers the key times of everything the candidates bring along; true when
// some animated candidate moves without keys of its own.
bool GatherKeyTimes(const SampleTimelineInput& input, KeyTimeCollector& keys) {
  // Both pointers are dereferenced without a test; the caller checks them before calling.
  AnimationManager& manager = *input.manager;
  const std::vector<ExportCandidate>& candidates = *input.candidates;

  // Morph controls whose captives are exported without a track.
  ExportIdSet controls;
  for (const ExportCandidate& c : candidates) {
    if (c.track || !c.animated || !c.object) continue;
    const ON_UUID id = c.object->Id();
    ON_UUID control = ON_nil_uuid;
    if (ON_UuidIsNotNil(id) && manager.GetMorphControlOfCaptive(id, control) && ON_UuidIsNotNil(control))
      controls.insert(control);
  }
  for (const ON_UUID& control : controls) {
    int kind = TrackType::Keyframe;
    const AnimationTrack* track = FindExportTrack(manager, control, kind);
    keys.Collect(track, kind);
  }

  // Curl controllers of curl targets exported without a track.
  ExportIdSet controllers;
  for (const ExportCandidate& c : candidates) {
    if (c.track || !c.animated || !c.object || c.object->IsDeleted() || !input.document) continue;
    for (const ON_UUID& id : BoundCurlControllers(*input.document, *c.object)) controllers.insert(id);
  }
  for (const ON_UUID& id : controllers) keys.Collect(manager.GetTrack(id, TrackType::Curl), TrackType::Curl);

  bool procedural = false;
  for (const ExportCandidate& c : candidates) {
    if (!c.animated) continue;
    keys.Collect(c.track, c.kind);
    // An animated candidate without a track counts as procedural even when its control's keys were
    // gathered above, so its export is sampled on the frame grid.
    if (!c.track || TrackKindIs(c.kind, &TrackKindRow::procedural) || c.isGD1ChainCopy) procedural = true;
    // Only the duration of this track is used; its key times stay out of the list.
    if (c.isGD1ChainCopy && ON_UuidIsNotNil(c.gd1TrackId))
      if (const AnimationTrack* gd1 = manager.GetTrackById(c.gd1TrackId)) keys.RaiseEnd(gd1->GetDuration());
  }
  if (!keys.KeyTimes().empty()) keys.RaiseEnd(*std::max_element(keys.KeyTimes().begin(), keys.KeyTimes().end()));
  return procedural;
}

}  // namespace

bool BuildSampleTimeline(const SampleTimelineInput& input, SampleTimeline& timeline, AbcExportBake& bake,
                         ON_wString& refusal) {
  refusal.Empty();
  AnimationManager* manager = input.manager;
  KeyTimeCollector keys(manager ? manager->GetEndTime() : 0.0);
  // The short circuit keeps GatherKeyTimes from running without a manager or candidates. The
  // collector then holds no keys, and only the two input flags can make the export animated.
  const bool procedural = manager && input.candidates && GatherKeyTimes(input, keys);

  SampleTimeline built;
  built.animated = !keys.KeyTimes().empty() || input.historyFlag || input.deformationFlag || procedural;
  const double rate = manager ? manager->GetFrameRate() : 30.0;
  built.fps = std::isfinite(rate) && rate > 0.0 ? rate : 30.0;
  built.start = manager ? FiniteOrZeroAtLeast(manager->GetStartTime()) : 0.0;
  // The end never falls before the start: a start of 5 with keys ending at 3 gives a range of just
  // 5.
  built.end = built.animated ? std::max(built.start, keys.RunningEnd()) : built.start;
  built.keyframeOnly = input.keyframeOnlySwitch && !keys.KeyTimes().empty() && !input.historyFlag &&
                       !input.deformationFlag && !procedural && !keys.Dense();

  if (!built.animated) {
    built.documentTimes = {built.start};
  } else {
    std::vector<double> sorted = keys.KeyTimes();
    std::sort(sorted.begin(), sorted.end());
    // Removes exact repeats only; times that are merely close are merged later by
    // AppendDistinctTime.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // Counted before any list of that size exists: a rate or a range without
    // bound is refused instead of filling memory.
    const std::size_t expected = built.keyframeOnly
                                     ? sorted.size() + 2
                                     : EstimateFrameSampleCount(built.start, built.end, built.fps, sorted.size());
    if (!CheckExportSampleCount(expected, refusal)) return false;
    built.documentTimes = built.keyframeOnly ? BuildKeyframeSampleTimes(built.start, built.end, sorted)
                                             : BuildFrameSampleTimes(built.start, built.end, built.fps, sorted);
  }

  // Archive times count from the first sample, so document times 2, 2.5 and 3 become 0, 0.5 and 1,
  // and the duration below is 1.
  const double base = built.documentTimes.empty() ? built.start : built.documentTimes.front();
  built.archiveTimes.reserve(built.documentTimes.size());
  for (double t : built.documentTimes) {
    double a = t - base;
    if (!std::isfinite(a) || (a < 0.0 && a > -kSampleRangeTolerance)) a = 0.0;
    built.archiveTimes.push_back(a > 0.0 ? a : 0.0);
  }

  bake.fps = built.fps;
  bake.duration = built.animated && !built.archiveTimes.empty() ? built.archiveTimes.back() : 0.0;
  bake.keyframeOnly = built.keyframeOnly ? 1 : 0;
  bake.metersPerUnit = ExportMetersPerUnit(input.document);
  bake.sampleTimes.Empty();
  for (double a : built.archiveTimes) bake.sampleTimes.Append(a);
  if (input.debug)
    RhinoApp().Print(TrFormat("msg.export.sample_time_count", L"[ABC Export] Using %d sample time point(s).\n",
                              static_cast<int>(built.archiveTimes.size())));
  // Has to come last, because the move empties the lists that the bake and the debug message read.
  timeline = std::move(built);
  return true;
}

bool BuildSampleTimeline(const ExportSession& session, SampleTimeline& timeline, ON_wString& refusal) {
  refusal.Empty();
  // This failure leaves refusal empty, so a caller can't count on a message whenever false is
  // returned.
  if (!session.bake) return false;
  SampleTimelineInput input;
  input.manager = session.context.manager;
  input.document = session.context.doc;
  input.candidates = &session.collection.candidates;
  input.historyFlag = session.collection.historyFlag;
  input.deformationFlag = session.collection.deformationFlag;
  input.keyframeOnlySwitch = DiagOn(Diag::AbcKeyframeOnly);
  input.debug = session.context.debug;
  return BuildSampleTimeline(input, timeline, *session.bake, refusal);
}
