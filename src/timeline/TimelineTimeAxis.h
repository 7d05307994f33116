#pragma once
// The pure rules of the timeline's time axis: time <-> pixel on a bar with a
// fixed inset at both ends, the frame grid, the timecode text and the view
// range (default view and zoom). Every time control and the dialog use these,
// so painting, hit testing and the dialog agree to the pixel.

#include <vector>

#include "on_string.h"

namespace timeline {

// Pixels left free at each end of a time bar's client area.
constexpr int kTimeBarInset = 13;
// The narrowest visible span the panel shows, in seconds.
constexpr double kMinimumViewSpan = 2.0;

// The visible range of one time bar and its client width.
class TimeAxis {
 public:
  double ViewStart() const { return m_start; }
  double ViewEnd() const { return m_end; }
  int ClientWidth() const { return m_width; }
  void SetClientWidth(int width) { m_width = width; }

  // The smaller value becomes the start, the larger the end; equal values
  // give a one-second range. A range that is not finite is refused (the
  // previous one stays), so start < end always holds.
  void SetVisibleRange(double a, double b);

  // The x pixel of time t: 13 at the view start, width - 13 at the view end,
  // not clamped to the bar (a time before the view maps left of 13); 13 for a
  // bar of 26 px or less or a time that is not finite. Far-off times are
  // clamped to a pixel range that cannot overflow before rounding.
  int TimeToX(double t) const;
  // The time at pixel x, always inside the visible range.
  double XToTime(int x) const;

 private:
  double m_start = 0.0;
  double m_end = 10.0;
  int m_width = 0;
};

// Rounds half away from zero into an int, clamping first so that huge or
// non-finite values (key times of 1e12 s read from a file) stay usable; NaN
// gives 0.
int RoundToPixel(double value);

// The frame grid. A rate that is not finite or not above 0 counts as 30.
double EffectiveFrameRate(double fps);
// 0-based frame index of a time (llround(t * fps)), clamped to +-2^52 frames.
long long FrameIndexOfTime(double t, double fps);
double TimeOfFrameIndex(long long frame, double fps);
// The 1-based frame number the fields and the timecode show:
// max(1, trunc(t * fps + 0.5) + 1).
int DisplayFrameNumber(double t, double fps);

// "mm:ss:mmm / Frame n", or "hh:mm:ss:mmm / Frame n" from one hour on, through
// the translated formats (checked against the English ones).
ON_wString FormatTimecode(double seconds, double fps);

// The content end a zoom may show: the animation end (4 s when it is not
// above 0 or there is no manager), raised to every later finite key time.
double ContentEndForZoom(bool hasManager, double managerEnd, const std::vector<double>& keyTimes);

// The default view [0, max(2, min(end, 4))], 0..4 s without a positive end.
void DefaultViewRange(bool hasManager, double managerEnd, double& start, double& end);

// A zoom by factor (above 1 zooms in) keeping the anchor time at the same
// fraction of the view; the span stays within [2 s, max(2 s, content end)]
// and the start within [0, content end - span]. False (range unchanged) for a
// factor that is not finite or not above 0, or an empty view.
bool ZoomViewRange(double factor, double anchorTime, double contentEnd, double& start, double& end);

}  // namespace timeline

namespace timeline {

// The ruler's own mapping: the same 13 px inset, the product truncated
// toward zero; left + 13 for an empty range.
int RulerTimeToX(double t, double viewStart, double viewEnd, int left, int width);

// Major step 1 s up to 20 s of span, 5 s up to 60 s, 10 s beyond; the minor
// step is a tenth. Spans so long that the ticks would crowd below a pixel
// (a time of 1e12 s read from a file) get steps ten times larger until they
// do not, so painting stays bounded.
void RulerSteps(double span, int usableWidth, double& major, double& minor);

struct RulerTick {
  int x = 0;
  bool major = false;
  double time = 0.0;
};
// The ticks from floor(start / minor) * minor to end + minor.
std::vector<RulerTick> RulerTicks(double viewStart, double viewEnd, int left, int width);
// "%.0fs" of t rounded half away from zero, never "-0s".
ON_wString RulerLabel(double t);

}  // namespace timeline
