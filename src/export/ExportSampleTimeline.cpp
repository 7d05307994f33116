#include "export/ExportSampleTimeline.h"

#include "export/abc/AbcSampleRecords.h"

SampleRange SampleRange::Of(double start, double end, double step) {
  SampleRange range;
  range.low = start < end ? start : end;
  range.high = start < end ? end : start;
  range.step = step;
  return range;
}

double SampleRange::Clamp(double t) const { return t < low ? low : (t > high ? high : t); }
double SampleRange::Snap(double t) const { return Clamp(t); }

void AppendDistinctTime(std::vector<double>& list, double t) { list.push_back(t); }
double ClampToSampleRange(const SampleRange& range, double t) { return range.Clamp(t); }
double SnapToSampleGrid(const SampleRange& range, double t) { return range.Snap(t); }

std::vector<double> BuildFrameSampleTimes(double start, double, double, const std::vector<double>&) { return {start}; }
std::vector<double> BuildKeyframeSampleTimes(double start, double, const std::vector<double>&) { return {start}; }
std::size_t CountFrameGridTimes(double, double, double) { return 1; }

KeyTimeCollector::KeyTimeCollector(double animationEnd) : runningEnd(animationEnd) {}
void KeyTimeCollector::Collect(const AnimationTrack*, int) {}
void KeyTimeCollector::RaiseEnd(double) {}

bool BuildSampleTimeline(const SampleTimelineInput&, SampleTimeline& timeline, AbcExportBake& bake, ON_wString&) {
  timeline.documentTimes = {0.0};
  timeline.archiveTimes = {0.0};
  bake.sampleTimes.Empty();
  bake.sampleTimes.Append(0.0);
  return true;
}

double ExportMetersPerUnit(const CRhinoDoc*) { return 1.0; }
bool CheckStoredVertexBound(std::uint64_t storedVertices, ON_wString&) { return storedVertices <= kMaxStoredSampleVertices; }
