/*
 * Converts between seconds, pixels, frame numbers and text for the time bars, and works out the
 * ranges and ruler ticks they show. TimeAxis holds a visible range and a width, and its two
 * mappings are inverses up to pixel rounding inside the bar. The remaining functions keep no
 * state: RulerTicks asks RulerSteps for the spacing and RulerTimeToX for each position. Times may
 * come from a file, so values are checked for NaN and clamped before they are cast to integers.
 */
#include "timeline/TimelineTimeAxis.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "common/Localization.h"

namespace timeline {

int RoundToPixel(double value) {
  if (std::isnan(value)) return 0;
  // A quarter of the int range: sums of a few pixel values still fit.
  constexpr double kLimit = INT_MAX / 4;
  value = std::clamp(value, -kLimit, kLimit);
  return static_cast<int>(std::lround(value));
}

void TimeAxis::SetVisibleRange(double a, double b) {
  if (!std::isfinite(a) || !std::isfinite(b)) return;
  double start = std::min(a, b);
  double end = std::max(a, b);
  if (end == start) end = start + 1.0;
  // Far from zero one second can vanish in rounding.
  if (!(end > start)) end = std::nextafter(start, INFINITY);
  // The step above can overflow to infinity at the top of the double range; the previous range
  // then stays.
  if (!std::isfinite(end)) return;
  m_start = start;
  m_end = end;
}

int TimeAxis::TimeToX(double t) const {
  const int usable = m_width - 2 * kTimeBarInset;
  if (usable <= 0 || m_end == m_start) return kTimeBarInset;
  const double f = (t - m_start) / (m_end - m_start);
  if (!std::isfinite(f)) return kTimeBarInset;
  // With a width of 226 and a view of 0 to 10 s, 200 px are usable, so t = 2.5 gives 13 + 50 = 63.
  return kTimeBarInset + RoundToPixel(f * usable);
}

double TimeAxis::XToTime(int x) const {
  const int usable = m_width - 2 * kTimeBarInset;
  if (usable <= 0) return m_start;
  // Pixels in the insets or outside the bar clamp to the view's ends. In a 226 px bar showing 0 to
  // 10 s, x = 63 gives 50 / 200 = 0.25, which is 2.5 s.
  const double r = std::clamp(static_cast<double>(x - kTimeBarInset) / usable, 0.0, 1.0);
  return m_start + r * (m_end - m_start);
}

double EffectiveFrameRate(double fps) { return std::isfinite(fps) && fps > 0.0 ? fps : 30.0; }

long long FrameIndexOfTime(double t, double fps) {
  constexpr double kLimit = 4503599627370496.0;  // 2^52: every frame index below is exact
  const double frames = t * EffectiveFrameRate(fps);
  if (std::isnan(frames)) return 0;
  return std::llround(std::clamp(frames, -kLimit, kLimit));
}

double TimeOfFrameIndex(long long frame, double fps) { return static_cast<double>(frame) / EffectiveFrameRate(fps); }

int DisplayFrameNumber(double t, double fps) {
  // At 30 fps, 0.5 s is 15 frames from the start and is shown as frame 16.
  const double shown = std::trunc(t * EffectiveFrameRate(fps) + 0.5) + 1.0;
  if (!(shown >= 1.0)) return 1;  // also NaN
  return shown >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(shown);
}

ON_wString FormatTimecode(double seconds, double fps) {
  double t = std::max(0.0, seconds);
  if (std::isnan(t)) t = 0.0;
  // Integer fields in 64 bits: a time read from a file may be huge.
  const double totalMsDouble = std::min(t * 1000.0 + 0.5, 9.2e18);
  const long long totalMs = static_cast<long long>(totalMsDouble);
  const int ms = static_cast<int>(totalMs % 1000);
  const long long secondsTotal = totalMs / 1000;
  const int s = static_cast<int>(secondsTotal % 60);
  const int m = static_cast<int>((secondsTotal / 60) % 60);
  const long long h = secondsTotal / 3600;
  const double frameDouble = std::trunc(t * fps + 0.5) + 1.0;
  // The negated comparison also sends NaN to INT_MAX, so the cast only sees values an int can
  // hold.
  const int frame = !(frameDouble < static_cast<double>(INT_MAX)) ? INT_MAX
                    : frameDouble < static_cast<double>(INT_MIN)  ? INT_MIN
                                                                  : static_cast<int>(frameDouble);
  if (h == 0) {
    return TrFormat("ui.timeline.timecode.fmt_ms", L"%02d:%02d:%03d / Frame %d", m, s, ms, frame);
  }
  const int hours = h > INT_MAX ? INT_MAX : static_cast<int>(h);
  return TrFormat("ui.timeline.timecode.fmt_h", L"%02d:%02d:%02d:%03d / Frame %d", hours, m, s, ms, frame);
}

double ContentEndForZoom(bool hasManager, double managerEnd, const std::vector<double>& keyTimes) {
  double end = hasManager && std::isfinite(managerEnd) ? std::max(0.0, managerEnd) : 0.0;
  if (!(end > 0.0)) end = 4.0;
  for (double t : keyTimes) {
    if (std::isfinite(t) && t > end) end = t;
  }
  return end;
}

void DefaultViewRange(bool hasManager, double managerEnd, double& start, double& end) {
  double v = hasManager && std::isfinite(managerEnd) ? std::max(0.0, managerEnd) : 0.0;
  // An end of 10 s shows 4 s, an end of 3 s shows 3 s, and an end of 1 s is widened to 2 s by the
  // minimum span below.
  v = v > 0.0 ? std::min(v, 4.0) : 4.0;
  start = 0.0;
  end = std::max(kMinimumViewSpan, v);
}

bool ZoomViewRange(double factor, double anchorTime, double contentEnd, double& start, double& end) {
  if (!std::isfinite(factor) || !(factor > 0.0) || !(start < end)) return false;
  const double span = end - start;
  const double anchor = std::isfinite(anchorTime) ? anchorTime : start + 0.5 * span;
  // An anchor outside the view counts as lying on its nearer edge.
  const double f = std::clamp((anchor - start) / span, 0.0, 1.0);
  const double limit = std::max(kMinimumViewSpan, std::isfinite(contentEnd) ? contentEnd : kMinimumViewSpan);
  // The limit is never below the minimum span, so applying it last cannot make the view too
  // narrow.
  const double newSpan = std::min(std::max(kMinimumViewSpan, span / factor), limit);
  // Zooming 0 to 4 s by 2 around 1 s with 10 s of content gives f = 0.25, a span of 2 and a start
  // of 1 - 0.5, so the view becomes 0.5 to 2.5 s. Near either end of the content the clamp wins
  // and the anchor shifts within the view.
  const double newStart = std::clamp(anchor - f * newSpan, 0.0, std::max(0.0, limit - newSpan));
  start = newStart;
  end = newStart + newSpan;
  return true;
}

}  // namespace timeline

namespace timeline {

int RulerTimeToX(double t, double viewStart, double viewEnd, int left, int width) {
  if (!(viewStart < viewEnd)) return left + kTimeBarInset;
  const double offset = (t - viewStart) / (viewEnd - viewStart) * (width - 2 * kTimeBarInset);
  if (std::isnan(offset)) return left + kTimeBarInset;
  constexpr double kLimit = INT_MAX / 4;
  return left + kTimeBarInset + static_cast<int>(std::clamp(offset, -kLimit, kLimit));
}

void RulerSteps(double span, int usableWidth, double& major, double& minor) {
  span = std::max(0.001, span);
  major = span <= 20.0 ? 1.0 : span <= 60.0 ? 5.0 : 10.0;
  // At most one minor tick per pixel, never fewer than 1,000 ticks allowed.
  const double maxTicks = std::max(1000.0, static_cast<double>(usableWidth));
  while (span / (major / 10.0) > maxTicks && std::isfinite(major)) major *= 10.0;
  // A span of 1,000,000 s on 500 usable pixels starts with a major step of 10 and grows to 10,000,
  // where minor steps of 1,000 give the permitted 1,000 ticks.
  minor = major / 10.0;
}

std::vector<RulerTick> RulerTicks(double viewStart, double viewEnd, int left, int width) {
  std::vector<RulerTick> ticks;
  if (!std::isfinite(viewStart) || !std::isfinite(viewEnd) || !(viewStart < viewEnd)) return ticks;
  double major = 1.0, minor = 0.1;
  RulerSteps(viewEnd - viewStart, width - 2 * kTimeBarInset, major, minor);
  double t = std::floor(viewStart / minor) * minor;
  while (t <= viewEnd + minor) {
    const double m = std::fmod(std::fabs(t), major);
    // Repeated addition of the minor step drifts, so a multiple of the major step may leave a
    // remainder near zero or just under major. Half a minor step of slack on both sides accepts
    // either.
    const bool isMajor = m < minor / 2.0 || m > major - minor / 2.0;
    ticks.push_back({RulerTimeToX(t, viewStart, viewEnd, left, width), isMajor, t});
    const double next = t + minor;
    if (!(next > t)) break;  // far from zero a step can vanish in rounding
    t = next;
  }
  return ticks;
}

ON_wString RulerLabel(double t) {
  double rounded = std::round(t);
  // Rounding -0.4 gives negative zero, which would print with a minus sign.
  if (std::fabs(rounded) < 1e-6) rounded = 0.0;
  ON_wString text;
  text.Format(L"%.0fs", rounded);
  return text;
}

}  // namespace timeline
