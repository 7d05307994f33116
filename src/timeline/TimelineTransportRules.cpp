/*
 * Turns times, view ranges and window sizes into frame numbers, scroll bar settings and the
 * playhead's rectangle, and folds object ids into a selection signature. Only SelectionSignature
 * keeps state, gathered by Add and read by Value; the other functions work from their arguments
 * alone. The two scroll target functions return positions that may lie outside the bar, so their
 * results still have to go through ClampScrollPosition or SnapRowScroll.
 */
#include "timeline/TimelineTransportRules.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "timeline/TimelineTimeAxis.h"
#include "win_ui.h"

namespace timeline {

namespace {

double Finite(double v) { return std::isfinite(v) ? v : 0.0; }

// Rounds half away from zero into the int range.
int ClampRound(double v) {
  // NaN passes through std::clamp unchanged and has no defined result in llround, so it is sorted
  // out first.
  if (std::isnan(v)) return 0;
  // With half the int range as limit, two results can be added without overflow.
  constexpr double kLimit = INT_MAX / 2;
  return static_cast<int>(std::llround(std::clamp(v, -kLimit, kLimit)));
}

}  // namespace

// The bytes are taken by shifting, so the hash does not depend on the machine's byte order.
std::uint64_t HashObjectId(const ON_UUID& id) {
  std::uint64_t h = 0xCBF29CE484222325ull;
  auto mix = [&h](unsigned char byte) {
    h ^= byte;
    h *= 0x100000001B3ull;
  };
  for (int shift = 24; shift >= 0; shift -= 8) mix(static_cast<unsigned char>(id.Data1 >> shift));
  for (int shift = 8; shift >= 0; shift -= 8) mix(static_cast<unsigned char>(id.Data2 >> shift));
  for (int shift = 8; shift >= 0; shift -= 8) mix(static_cast<unsigned char>(id.Data3 >> shift));
  for (unsigned char byte : id.Data4) mix(byte);
  return h;
}

// Xor and sum both ignore order. Xor alone would cancel an id added twice; the sum and the count
// still register it.
void SelectionSignature::Add(const ON_UUID& id) {
  const std::uint64_t h = HashObjectId(id);
  m_xor ^= h;
  m_sum += h;
  ++m_count;
}

std::uint64_t SelectionSignature::Value() const {
  if (m_count <= 0) return 0;
  // For a single id m_sum and m_xor are equal, and a plain xor of them would give 0. The
  // multiplication keeps them apart.
  return (m_sum * 0x9E3779B97F4A7C15ull) ^ m_xor ^ (static_cast<std::uint64_t>(m_count) << 1);
}

// At 30 fps frame 31 gives 1.0 s; frame 1 and anything below it give 0.
double TimeOfDisplayFrame(int frameNumber, double fps) {
  return (std::max(1, frameNumber) - 1) / EffectiveFrameRate(fps);
}

void TransportRange(double start, double end, double& lo, double& hi) {
  lo = std::max(0.0, Finite(start));
  // An end before the start collapses the range: 5 and 3 give 5..5.
  hi = std::max(lo, Finite(end));
}

int ClampedDisplayFrame(double t, double lo, double hi, double fps) {
  const int first = std::max(1, DisplayFrameNumber(lo, fps));
  const int last = std::max(first, DisplayFrameNumber(hi, fps));
  // An infinite time counts as 0 too, so it shows the first frame and not the last.
  const double shown = std::isfinite(t) && t > 0.0 ? t : 0.0;
  return std::max(first, std::min(last, DisplayFrameNumber(shown, fps)));
}

double SnapScrubTime(double t, double lo, double hi, double fps) {
  if (std::isnan(t)) t = lo;
  t = std::max(lo, std::min(hi, t));
  const double step = 1.0 / EffectiveFrameRate(fps);
  if (std::isfinite(step) && step > 0.0) {
    const double snapped = step * std::round(t / step);
    if (std::isfinite(snapped)) t = snapped;
  }
  // Snapping can leave the range when hi is not on a frame: at 30 fps with hi 1.02, the time 1.02
  // snaps to 1.033 and is brought back.
  return std::max(lo, std::min(hi, t));
}

double PreviousFrameTime(double t, double lo, double fps) { return std::max(lo, t - 1.0 / EffectiveFrameRate(fps)); }

double NextFrameTime(double t, double hi, double viewEnd, double fps) {
  // Written as a negation so that a NaN end also falls back to the view end.
  if (!(hi > 0.0)) hi = viewEnd;
  return std::min(hi, t + 1.0 / EffectiveFrameRate(fps));
}

double LastContentTime(bool hasManager, double managerEnd, const std::vector<double>& keyTimes) {
  return ContentEndForZoom(hasManager, managerEnd, keyTimes);
}

// Positive notches move towards 0: one notch turns the view 2..12 into 1..11. start and end are
// untouched when false is returned.
bool PanViewByNotches(double notches, double last, double& start, double& end) {
  if (!(start < end)) return false;
  const double span = end - start;
  const double shift = -notches * span * 0.1;
  if (!std::isfinite(shift)) return false;
  start = std::max(0.0, std::min(std::max(0.0, last - span), start + shift));
  end = start + span;
  return true;
}

bool FollowViewToTime(double lo, double last, double& start, double& end) {
  const double span = std::max(2.0, end - start);
  if (!std::isfinite(span) || !(span > 0.0)) return false;
  const double margin = 0.12 * span;
  // For the view 0..10 the margin is 1.2, so lo = 9.5 moves it to 8.3..18.3 if the content is long
  // enough. A NaN lo fails both comparisons and leaves the view alone.
  if (!(lo < start + margin || lo > end - margin)) return false;
  start = std::max(0.0, std::min(std::max(0.0, last - span), lo - margin));
  end = start + span;
  return true;
}

TimeScrollNumbers TimeScrollBarNumbers(double viewStart, double viewEnd, bool hasManager, double managerEnd,
                                       const std::vector<double>& keyTimes) {
  const double span = std::max(0.0, Finite(viewEnd - viewStart));
  double total = 4.0;
  if (hasManager) {
    total = std::max(0.0, Finite(managerEnd));
    if (total == 0.0) total = 4.0;
  }
  for (double k : keyTimes) {
    if (std::isfinite(k)) total = std::max(total, k);
  }
  TimeScrollNumbers n;
  // An end of 10 s without later keys and a view of 2..5 give count 1000, maximum 999, page 300
  // and position 200; the last reachable position is 700.
  const int count = std::max(1, ClampRound(std::ceil(total * 100.0)));
  n.maximum = count - 1;
  n.page = std::max(1, std::min(count, std::max(1, ClampRound(span * 100.0))));
  n.position = std::max(0, std::min(std::max(0, count - n.page), ClampRound(Finite(viewStart) * 100.0)));
  return n;
}

int ClampScrollPosition(int position, int minimum, int maximum, int page) {
  // Computed in 64 bits so that extreme arguments cannot overflow. A page larger than the range
  // pins the position to minimum.
  const long long top = std::max<long long>(minimum, static_cast<long long>(maximum) - std::max(1, page) + 1);
  return static_cast<int>(std::max<long long>(minimum, std::min<long long>(top, position)));
}

int TimeScrollPosition(double viewStart, int minimum, int maximum, int page) {
  return ClampScrollPosition(ClampRound(Finite(viewStart) * 100.0), minimum, maximum, page);
}

int TimeScrollTarget(int code, int position, int tracked, double span) {
  // At least one unit, so the arrows still move a very short view. A span of 3 s gives a line of
  // 15 and a page of 270.
  const long long line = std::max(1, ClampRound(span * 100.0 / 20.0));
  const long long pageStep = std::max(1, ClampRound(span * 100.0 * 0.9));
  long long p = position;
  switch (code) {
    case SB_LINELEFT: p -= line; break;
    case SB_LINERIGHT: p += line; break;
    case SB_PAGELEFT: p -= pageStep; break;
    case SB_PAGERIGHT: p += pageStep; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: p = tracked; break;
    default: break;
  }
  return static_cast<int>(std::clamp<long long>(p, INT_MIN, INT_MAX));
}

int SnapRowScroll(int position, int minimum, int maximum, int page) {
  int p = ClampScrollPosition(position, minimum, maximum, page);
  p = static_cast<int>((static_cast<long long>(p) + kTrackRowHeight / 2) / kTrackRowHeight * kTrackRowHeight);
  // The last position need not be a multiple of the row height: with a limit of 70, position 70
  // snaps to 78 and is brought back to 70.
  return ClampScrollPosition(p, minimum, maximum, page);
}

int RowScrollTarget(int code, int position, int tracked, int minimum, int maximum, int page) {
  // A page step is one row short of the page, so one row stays in sight: 260 px moves by 234.
  const long long pageStep = std::max(1, std::max(1, page) - kTrackRowHeight);
  long long p = position;
  switch (code) {
    case SB_LINEUP: p -= kTrackRowHeight; break;
    case SB_LINEDOWN: p += kTrackRowHeight; break;
    case SB_PAGEUP: p -= pageStep; break;
    case SB_PAGEDOWN: p += pageStep; break;
    case SB_TOP: p = minimum; break;
    case SB_BOTTOM: p = maximum; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: p = tracked; break;
    default: break;
  }
  return static_cast<int>(std::clamp<long long>(p, INT_MIN, INT_MAX));
}

bool PlayheadLineRect(const RECT& area, double currentTime, double viewStart, double viewEnd, RECT& line) {
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  if (width < 2 * kTimeBarInset + 1 || height <= 0 || !(viewStart < viewEnd)) return false;
  int x = area.left + kTimeBarInset;
  const int usable = width - 2 * kTimeBarInset;
  // With left 0, width 126 and the view 0..4, time 1 gives 0.25 of 100 usable pixels, x = 38 and a
  // line over 37..39.
  const double ratio = (currentTime - viewStart) / (viewEnd - viewStart);
  if (usable > 0 && std::isfinite(ratio)) {
    const double offset = std::clamp(std::trunc(ratio * usable), -1e9, 1e9);
    x = static_cast<int>(std::clamp<double>(area.left + offset + kTimeBarInset, INT_MIN / 2, INT_MAX / 2));
  }
  // A time outside the view keeps the line at the nearer inset edge instead of hiding it.
  x = std::max(area.left + kTimeBarInset, std::min(area.right - kTimeBarInset, x));
  const int left = std::max(area.left, std::min(area.right - 2, x - 1));
  line = RECT{left, area.top, left + 2, area.bottom};
  return true;
}

}  // namespace timeline
