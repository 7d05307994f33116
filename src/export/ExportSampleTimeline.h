#pragma once
// The export's sample timeline: the key times of the tracks involved, whether
// the export is animated at all, its time range, the choice between the frame
// grid and the key times alone, and the two lists of times that result (the
// document times the scene is evaluated at, and the archive times measured
// from the first of them).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "export/ExportLimits.h"
#include "on_string.h"

class AnimationManager;
class AnimationTrack;
class CRhinoDoc;
struct AbcExportBake;
struct ExportCandidate;
struct ExportSession;

// Two times closer than this (or exactly this far apart) are one sample.
inline constexpr double kSampleTimeRepeat = 5e-7;
// Range ends and grid steps closer than this count as equal.
inline constexpr double kSampleRangeTolerance = 1e-6;

// The range a builder works in: low = min(start, end), high = max(start, end)
// when both are finite; otherwise low = 0 and high = max(0, start) (0 when
// start is not a number). step is the grid step; at or below 1e-6 there is
// no grid.
struct SampleRange {
  double low = 0.0;
  double high = 0.0;
  double step = 0.0;

  static SampleRange Of(double start, double end, double step = 0.0);
  // low when t is not finite or below low, high above high, else t.
  double Clamp(double t) const;
  // The clamped grid time nearest to t (halves away from zero), or Clamp(t)
  // without a grid.
  double Snap(double t) const;
};

// Appends t unless the list's last time lies within kSampleTimeRepeat of it.
void AppendDistinctTime(std::vector<double>& list, double t);
double ClampToSampleRange(const SampleRange& range, double t);
double SnapToSampleGrid(const SampleRange& range, double t);

// The frame grid anchored at the range's low end (fps at or below 1e-6 counts
// as 30), merged with the finite key times inside the range snapped to it.
// Callers check CountFrameSampleTimes against the bound first.
std::vector<double> BuildFrameSampleTimes(double start, double end, double fps, const std::vector<double>& keyTimes);
// The range's low end, the finite key times clamped into the range in the
// given order, and the high end.
std::vector<double> BuildKeyframeSampleTimes(double start, double end, const std::vector<double>& keyTimes);
// Gathers the key times of the tracks an export meets.
class KeyTimeCollector {
 public:
  // The running end starts at the animation's end clamped to 0 or more.
  explicit KeyTimeCollector(double animationEnd);
  // Adds a track's key times (quaternion keys for the quaternion kinds, then
  // the keyframes), raises the running end to them and to the track's finite
  // duration, and sets the dense flag for a keyframe-driven kind or a key
  // that is not Linear. A null track adds nothing.
  void Collect(const AnimationTrack* track, int kind);
  // Raises the running end to a finite time.
  void RaiseEnd(double time);

  const std::vector<double>& KeyTimes() const { return keyTimes; }
  double RunningEnd() const { return runningEnd; }
  bool Dense() const { return dense; }

 private:
  std::vector<double> keyTimes;
  double runningEnd = 0.0;
  bool dense = false;
};

// What the timeline is built from: the command's state after the collection.
struct SampleTimelineInput {
  AnimationManager* manager = nullptr;  // null: start 0, no tracks
  const CRhinoDoc* document = nullptr;  // for the model units (null: 1 m per unit)
  const std::vector<ExportCandidate>* candidates = nullptr;
  bool historyFlag = false;        // some candidate is driven by construction history
  bool deformationFlag = false;    // some candidate deforms
  bool keyframeOnlySwitch = true;  // TMN_ABC_EXPORT_KEYFRAME_ONLY as read by the command
  bool debug = false;              // TMN_ABC_EXPORT_DEBUG as read by the command
};

struct SampleTimeline {
  bool animated = false;
  bool keyframeOnly = false;
  double fps = 30.0;
  double start = 0.0;
  double end = 0.0;
  std::vector<double> documentTimes;  // absolute animation times, ascending
  std::vector<double> archiveTimes;   // documentTimes minus the first, clamped to 0 or more
};

// Builds the timeline and writes fps, duration, metersPerUnit, keyframeOnly
// and sampleTimes into the bake. False, with the message to print in
// refusal and the bake untouched, when the timeline would hold more than
// kMaxExportSampleTimes times (counted before any list is built).
bool BuildSampleTimeline(const SampleTimelineInput& input, SampleTimeline& timeline, AbcExportBake& bake,
                         ON_wString& refusal);
// The same for the export command: the session's manager, document,
// candidates and flags, the keyframe-only and debug switches, into session.bake.
bool BuildSampleTimeline(const ExportSession& session, SampleTimeline& timeline, ON_wString& refusal);

// The document's meters per model unit: its unit system, else the scale of
// its length unit to meters, else 1.
double ExportMetersPerUnit(const CRhinoDoc* document);
