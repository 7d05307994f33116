/*
 * Does the geometry of the curve graph: it turns t and value into client pixels and back, picks
 * axis labels and ticks, finds the key or handle under the mouse and turns a handle drag into a
 * weight and slope. The visible range held by SpeedCurveView is the shared state; zooming and
 * panning change it through SetView, which repairs bad ranges first. Hit testing places handles
 * with GetHandlePoint and maps them through the view. ComputeHandleDrag is the reverse of
 * GetHandlePoint, so both must keep the same formula for weight and slope.
 */
#include "speedcurve/SpeedCurveView.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "speedcurve/SpeedCurveKeyList.h"

namespace {

constexpr double kMinViewSpan = 1e-4;
// Keeps a dragged handle off the t of its own key and of the neighbour.
constexpr double kHandleGap = 1e-6;
constexpr double kMinSegmentWidth = 1e-9;
constexpr int kMaxValueTicks = 64;

// Halves away from zero.
long long Nearest(double x) { return std::llround(x); }

std::wstring FixedLabel(double v, int decimals, const wchar_t* unit) {
  // The largest double has 309 digits before the point; with sign, point and two decimals that is
  // 313 characters, so the buffer is large enough.
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals);
  std::wstring text(buffer, result.ptr);
  return text + unit;
}

}  // namespace

SpeedCurvePlotRect SpeedCurvePlotFromClient(int clientWidth, int clientHeight) {
  SpeedCurvePlotRect r;
  r.left = kPlotMargin + kValueLabelColumn;
  r.top = kPlotMargin;
  r.right = clientWidth - kPlotMargin;
  r.bottom = clientHeight - kPlotMargin - kTimeLabelRow;
  // A client area too small for a plot of 10 by 10 pixels yields the default rectangle instead of
  // a sliver.
  if (r.Width() < 10 || r.Height() < 10) return SpeedCurvePlotRect();
  return r;
}

void NormalizeViewRange(double& lower, double& upper, double minSpan) {
  if (!std::isfinite(lower) || !std::isfinite(upper)) {
    lower = 0.0;
    upper = 1.0;
    return;
  }
  if (lower > upper) std::swap(lower, upper);
  const double span = upper - lower;
  if (std::isfinite(span) && span >= minSpan) return;
  // Halving before adding keeps the sum of two huge bounds from overflowing. A range that is too
  // narrow, or whose span overflows, becomes minSpan wide around its middle: 0.5..0.5 with 1e-4
  // gives 0.49995..0.50005. Near 1e20 so small a span rounds away and the bounds stay equal, which
  // is why the mapping methods test the range again.
  const double mid = lower / 2.0 + upper / 2.0;
  lower = mid - minSpan / 2.0;
  upper = mid + minSpan / 2.0;
}

void SpeedCurveView::SetView(double newTLo, double newTHi, double newVLo, double newVHi) {
  NormalizeViewRange(newTLo, newTHi, kMinViewSpan);
  NormalizeViewRange(newVLo, newVHi, kMinViewSpan);
  tLo = newTLo;
  tHi = newTHi;
  vLo = newVLo;
  vHi = newVHi;
}

int SpeedCurveView::MapTToX(const SpeedCurvePlotRect& plot, double t) const {
  if (!std::isfinite(tLo) || !std::isfinite(tHi) || tLo >= tHi) return plot.left;
  const double f = (t - tLo) / (tHi - tLo) * plot.Width();
  // The result may lie outside the plot, since only the offset is limited, to keep the int
  // arithmetic in range. With left 50, width 200 and a view of 0..1, t 0.25 gives 100 and t 1.5
  // gives 350.
  return std::isfinite(f) ? plot.left + (int)std::clamp<long long>(Nearest(f), -(1LL << 30), 1LL << 30) : plot.left;
}

int SpeedCurveView::MapValueToY(const SpeedCurvePlotRect& plot, double value) const {
  if (!std::isfinite(vLo) || !std::isfinite(vHi) || vLo >= vHi) return plot.bottom;
  const double f = (value - vLo) / (vHi - vLo) * plot.Height();
  // Pixels grow downwards and values upwards, so the offset is taken from the bottom.
  return std::isfinite(f) ? plot.bottom - (int)std::clamp<long long>(Nearest(f), -(1LL << 30), 1LL << 30) : plot.bottom;
}

void SpeedCurveView::MapClientToCurve(const SpeedCurvePlotRect& plot, double x, double y, double& t,
                                      double& value) const {
  t = value = 0.0;
  // Written as negated comparisons so that a NaN bound also returns 0, 0. Points outside the plot
  // are not refused; they extrapolate beyond the view.
  if (plot.Width() <= 0 || plot.Height() <= 0 || !(tLo < tHi) || !(vLo < vHi)) return;
  t = tLo + (x - plot.left) / plot.Width() * (tHi - tLo);
  value = vLo + (plot.bottom - y) / plot.Height() * (vHi - vLo);
}

double SpeedCurveView::MapTToPlotX(const SpeedCurvePlotRect& plot, double t) const {
  if (!std::isfinite(tLo) || !std::isfinite(tHi) || tLo >= tHi) return plot.left;
  const double f = (t - tLo) / (tHi - tLo);
  // Unlike MapTToX this keeps fractions of a pixel and stops at the plot edges.
  return plot.left + (std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 0.0) * plot.Width();
}

double SpeedCurveView::MapValueToPlotY(const SpeedCurvePlotRect& plot, double value) const {
  if (!std::isfinite(vLo) || !std::isfinite(vHi) || vLo >= vHi) return plot.bottom;
  const double f = (value - vLo) / (vHi - vLo);
  return plot.bottom - (std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 0.0) * plot.Height();
}

bool SpeedCurveView::ZoomAt(const SpeedCurvePlotRect& plot, int x, int y, int notches) {
  if (notches == 0 || !plot.Contains(x, y)) return false;
  double pt = 0.0, pv = 0.0;
  MapClientToCurve(plot, x, y, pt, pv);
  const double f = std::pow(0.9, notches);
  // Scales the distance of each bound from the point under the mouse, so that point stays put. In
  // a view of 0..1 with the mouse at 0.25, one notch gives 0.025..0.925. Negative notches widen
  // the view. Once the minimum span is reached, SetView recentres on the middle instead.
  SetView(pt + (tLo - pt) * f, pt + (tHi - pt) * f, pv + (vLo - pv) * f, pv + (vHi - pv) * f);
  return true;
}

void SpeedCurveView::PanFrom(const SpeedCurveView& start, const SpeedCurvePlotRect& plot, int dx, int dy) {
  const double ux = (start.tHi - start.tLo) / std::max(1, plot.Width());
  const double uy = (start.vHi - start.vLo) / std::max(1, plot.Height());
  // Works from the view at the start of the drag, so dx and dy are totals since then and repeated
  // calls do not add up. With a span of 1 over 200 pixels, dx 20 turns 0..1 into -0.1..0.9, and
  // the curve follows the mouse.
  SetView(start.tLo - dx * ux, start.tHi - dx * ux, start.vLo + dy * uy, start.vHi + dy * uy);
}

double NiceStep(double x) {
  if (!std::isfinite(x) || !(x > 0.0)) return 1.0;
  // Splits x into a power of ten and a factor, then rounds the factor to 1, 2, 5 or 10: 0.3125 is
  // 3.125 times 0.1 and gives 0.5.
  const double a = std::pow(10.0, std::floor(std::log10(x)));
  const double r = x / a;
  if (r < 1.5) return a;
  if (r < 3.0) return 2.0 * a;
  if (r < 7.0) return 5.0 * a;
  return 10.0 * a;
}

std::wstring FormatTimeLabel(double seconds) {
  if (!std::isfinite(seconds)) seconds = 0.0;
  const bool whole = std::fabs(seconds - std::round(seconds)) < 1e-6;
  return FixedLabel(seconds, whole ? 0 : 2, L"s");
}

std::wstring FormatValueLabel(double value) {
  if (!std::isfinite(value)) value = 0.0;
  const bool whole = std::fabs(value - std::round(value)) < 1e-6;
  return FixedLabel(value, whole ? 0 : 2, L"");
}

std::vector<ValueTick> ValueTicks(double vLo, double vHi) {
  std::vector<ValueTick> ticks;
  const auto add = [&](double v, bool zero) {
    // The tolerance keeps a tick that rounding has pushed just past an edge of the view.
    if (std::isfinite(v) && v >= vLo - 1e-9 && v <= vHi + 1e-9) ticks.push_back({v, zero});
  };
  // Aims at about four intervals: a view of 0..1 asks for 0.25, gets 0.2 and so six ticks.
  const double step = NiceStep((vHi - vLo) / 4.0);
  bool zeroSeen = false;
  if (std::isfinite(step) && step > 0.0) {
    const double first = std::floor(vLo / step) * step, last = std::ceil(vHi / step) * step;
    // Each value is computed from first, so rounding errors do not build up. The cap ends the loop
    // even when step is too small to change value.
    for (int k = 0; k <= kMaxValueTicks; ++k) {
      double value = first + k * step;
      if (!(value <= last + step / 2.0)) break;
      // Rounding can leave a tiny remainder where zero belongs; snapping makes the exact
      // comparison below work.
      if (std::fabs(value) < step / 4.0) value = 0.0;
      zeroSeen = zeroSeen || value == 0.0;
      add(value, value == 0.0);
    }
  }
  if (!zeroSeen) add(0.0, true);
  return ticks;
}

bool GetHandlePoint(const SpeedCurveKeyList& keys, int i, bool inHandle, double& t, double& value) {
  SpeedCurveKey key, neighbour;
  if (!keys.GetKey(i, key) || !keys.GetKey(inHandle ? i - 1 : i + 1, neighbour)) return false;
  // The distance to the neighbour turns a weight into a length in t. For a key at t 0.5, value
  // 0.6, in slope 2 and in weight 0.25 with its neighbour at 0.1, the in handle is at t 0.4, value
  // 0.4. An end key has no handle on its outer side.
  const double dt = inHandle ? key.t - neighbour.t : neighbour.t - key.t;
  if (!std::isfinite(dt) || !(dt > kMinSegmentWidth)) return false;
  if (inHandle) {
    const double w = std::clamp(key.inWeight, 0.0, 1.0);
    t = key.t - w * dt;
    value = key.value - key.inSlope * w * dt;
  } else {
    const double w = std::clamp(key.outWeight, 0.0, 1.0);
    t = key.t + w * dt;
    value = key.value + key.outSlope * w * dt;
  }
  return true;
}

EditorHit HitTestKeys(const SpeedCurveKeyList& keys, const SpeedCurveView& view, const SpeedCurvePlotRect& plot, int x,
                      int y) {
  EditorHit hit;
  if (plot.IsEmpty()) return hit;
  // A key on the plot edge can be grabbed from slightly outside, so the early exit allows for the
  // larger pick radius.
  const int grow = std::max(kKeyPickRadius, kHandlePickRadius);
  if (x < plot.left - grow || x >= plot.right + grow || y < plot.top - grow || y >= plot.bottom + grow) return hit;
  const auto inZone = [&](int cx, int cy, int r) {
    return x >= cx - r && x < cx + r + 1 && y >= cy - r && y < cy + r + 1;
  };
  // Only the selected key offers handles, and they are tested before any key, so a handle lying
  // over a key wins. Among overlapping keys the lowest index wins.
  const int s = keys.GetSelectedKeyIndex();
  if (s >= 0) {
    for (bool in : {true, false}) {
      double ht = 0.0, hv = 0.0;
      if (GetHandlePoint(keys, s, in, ht, hv) &&
          inZone(view.MapTToX(plot, ht), view.MapValueToY(plot, hv), kHandlePickRadius))
        return {in ? HitInHandle : HitOutHandle, s};
    }
  }
  for (int i = 0; i < keys.GetKeyCount(); ++i) {
    const SpeedCurveKey& k = keys.Keys()[(size_t)i];
    if (inZone(view.MapTToX(plot, k.t), view.MapValueToY(plot, k.value), kKeyPickRadius)) return {HitKey, i};
  }
  return hit;
}

bool ComputeHandleDrag(const SpeedCurveKeyList& keys, int i, bool inHandle, double hx, double hy, double& weight,
                       double& slope) {
  SpeedCurveKey key, prev, next;
  if (!keys.GetKey(i, key)) return false;
  const bool hasPrev = keys.GetKey(i - 1, prev), hasNext = keys.GetKey(i + 1, next);
  // Two handles facing each other share one segment: the weight is held to what the facing one
  // leaves, so they cannot cross. A facing weight of 0.7 leaves 0.3.
  const auto freeShare = [](double facing) { return std::clamp(1.0 - facing, 0.0, 1.0); };
  double d = 0.0;
  if (inHandle) {
    if (hasPrev) {
      const double lo = prev.t + kHandleGap, hi = key.t - kHandleGap;
      // A segment narrower than two gaps would give std::clamp reversed bounds, which is
      // undefined, so that case is handled apart.
      hx = hi < lo ? key.t - kHandleGap : std::clamp(hx, lo, hi);
    } else {
      hx = std::min(hx, key.t - kHandleGap);
    }
    if (!hasPrev) return false;
    const double dt = key.t - prev.t;
    if (!std::isfinite(dt) || !(dt > kMinSegmentWidth)) return false;
    double w = std::clamp((key.t - hx) / dt, 0.0, 1.0);
    double limit = freeShare(prev.outWeight);
    // In mode 1 the weight must also fit the segment on the other side of the key; without a
    // neighbour there, that side sets no limit.
    if (key.mode == 1) limit = std::min(limit, hasNext ? freeShare(next.inWeight) : 1.0);
    weight = std::min(w, limit);
    d = -weight * dt;
  } else {
    if (hasNext) {
      const double lo = key.t + kHandleGap, hi = next.t - kHandleGap;
      hx = hi < lo ? key.t + kHandleGap : std::clamp(hx, lo, hi);
    } else {
      hx = std::max(hx, key.t + kHandleGap);
    }
    if (!hasNext) return false;
    const double dt = next.t - key.t;
    if (!std::isfinite(dt) || !(dt > kMinSegmentWidth)) return false;
    double w = std::clamp((hx - key.t) / dt, 0.0, 1.0);
    double limit = freeShare(next.inWeight);
    if (key.mode == 1) limit = std::min(limit, hasPrev ? freeShare(prev.outWeight) : 1.0);
    weight = std::min(w, limit);
    d = weight * dt;
  }
  // A facing weight of 1 leaves no room, so d is 0 and would divide by zero. The weight has
  // already been written by then, so callers must ignore both results on false.
  if (!std::isfinite(d) || std::fabs(d) < 1e-9) return false;
  // Uses the limited distance, not hx, so the handle still ends at height hy when its weight was
  // cut. With dt 0.4 and weight 0.3, d is 0.12; a rise of 0.06 gives slope 0.5.
  slope = (hy - key.value) / d;
  return true;
}

int ChooseTemplateColumns(int contentWidth, int itemHeight, int currentColumns, bool groupByFolder) {
  // The threshold depends on the current layout so that it does not flicker while resizing: one
  // column becomes two at 560, but two stay until the width falls below 520. At 540 either layout
  // stays as it is.
  const int threshold = (currentColumns < 2 ? 560 : 520) + (groupByFolder ? 40 : 0);
  return contentWidth >= threshold && itemHeight <= 72 ? 2 : 1;
}
