#include "animation/PlaybackClock.h"

#include <cmath>

namespace {
// A period that falls short of whole by less than this counts as whole: the
// sum of many readings may miss the exact multiple by a rounding error.
constexpr double kWholePeriodSlack = 1e-9;
// Where the count of periods of one step is cut (beyond it a double no
// longer holds every whole number).
constexpr double kMaxPeriodsPerStep = 9.0e15;
// A time a rounding error short of a frame boundary lies in the later frame.
constexpr double kFrameIndexSlack = 1e-9;
}  // namespace

double PlaybackClock::FramesPerSecond(double rate) { return (std::isfinite(rate) && rate >= 1.0) ? rate : 1.0; }

double PlaybackClock::Snap(double t, double rate) {
  const double f = FramesPerSecond(rate);
  return std::round(t * f) / f;  // std::round takes halves away from zero
}

std::int64_t PlaybackClock::FrameIndex(double t, double rate) {
  return static_cast<std::int64_t>(std::floor(t * std::fmax(1.0, rate) + kFrameIndexSlack));
}

std::int64_t PlaybackClock::Advance(double now, double rate) {
  double dt = m_hasReading ? now - m_reading : 0.0;
  m_reading = now;
  m_hasReading = true;
  const double period = Period(rate);
  if (!std::isfinite(dt) || dt <= 0.0) dt = period;
  m_remainder += dt;
  if (!std::isfinite(m_remainder) || m_remainder < 0.0) m_remainder = 0.0;
  const double periods = std::floor((m_remainder + kWholePeriodSlack) / period);
  if (!(periods >= 1.0)) return 0;
  const std::int64_t n =
      periods > kMaxPeriodsPerStep ? static_cast<std::int64_t>(kMaxPeriodsPerStep) : static_cast<std::int64_t>(periods);
  m_remainder -= static_cast<double>(n) * period;
  if (!std::isfinite(m_remainder) || m_remainder < 0.0) m_remainder = 0.0;
  return n;
}
