/*
 * Works out what the page shows and stores as plain calculations: what a call needs comes in
 * through its arguments, and no state is kept between calls. A controller's sizes become
 * whole-number trackbar ranges, values turn into positions and back, and typed text becomes a
 * number that AppliedParams merges with the stored parameters. Layout and scrolling work on
 * recorded rectangles and return new ones, so the caller moves the windows itself.
 */
#include "deform_ui/Curl1PageRules.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "win_trackbar.h"

namespace curl1page {

namespace {

constexpr double kMinRangeRadius = 10.0;
// This cap and the next keep the largest position well inside a 32-bit int, so the cast in
// CeilPosition cannot overflow.
constexpr double kMaxRadiusPosition = 20000000.0;
constexpr double kMaxLengthPosition = 200000000.0;
constexpr int kPageMargin = 12;
constexpr int kPageGap = 8;
constexpr int kScrollLine = 40;
constexpr int kDefaultScrollPage = 120;
constexpr int kWheelNotch = 120;

constexpr int kInnerEditId = 3501, kOuterEditId = 3502, kLengthEditId = 3503;
constexpr int kInnerSliderId = 3509, kOuterSliderId = 3510, kLengthSliderId = 3511;
constexpr int kNameLabelId = 3500;
constexpr int kReverseId = 3508, kRollingId = 3507, kAddKeyId = 3506;

// The clamp works on the double, before the cast, because converting a double outside the range of
// int is undefined. A value of 1e12 simply becomes hi.
int CeilPosition(double value, double lo, double hi) { return static_cast<int>(std::clamp(std::ceil(value), lo, hi)); }

}  // namespace

SliderRanges RangesFor(double innerRadius, double outerRadius, double domainLength) {
  // A value that is not finite must not make a range: it counts as nothing.
  auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
  // Radii of 3 and 8 give r = 16, so the radius trackbar runs from 1 to 1600. Without a domain the
  // length then reaches 5 * 16 = 80, position 8000.
  const double r = std::max(kMinRangeRadius, 2.0 * std::max(finite(innerRadius), finite(outerRadius)));
  const double domain = finite(domainLength);
  const double lengthMax = domain > kCurlEpsilon ? domain : std::max(kMinRangeRadius, 5.0 * r);
  SliderRanges ranges;
  ranges.radius = {1, CeilPosition(kPositionsPerUnit * r, 1.0, kMaxRadiusPosition)};
  ranges.length = {0, CeilPosition(kPositionsPerUnit * lengthMax, 0.0, kMaxLengthPosition)};
  return ranges;
}

int PositionFor(double value, const SliderRange& range) {
  if (!std::isfinite(value)) return range.min;
  // With a radius range of 1 to 1600, a value of 1.234 lands on 123, and a value of 0 is raised to
  // 1.
  const double position = std::round(kPositionsPerUnit * value);
  return static_cast<int>(std::clamp(position, static_cast<double>(range.min), static_cast<double>(range.max)));
}

double ValueAt(int position) { return position / kPositionsPerUnit; }

ON_wString FormatValue(double value) { return ON_wString::FormatToString(L"%.2f", value); }

bool ReadNumber(const wchar_t* text, double& value) {
  ON_wString trimmed(text ? text : L"");
  trimmed.TrimLeftAndRight();
  if (trimmed.IsEmpty()) return false;
  double read = 0;
  // The scan stops at the first character that cannot belong to the number, so "12 mm" reads as
  // 12. It also accepts words such as "inf" and "nan", which is why the finite test follows. The
  // caller's value is written only on success.
  if (std::swscanf(trimmed.Array(), L"%lf", &read) != 1 || !std::isfinite(read)) return false;
  value = read;
  return true;
}

CurlParams AppliedParams(const CurlParams& stored, const PageInput& input) {
  CurlParams p = stored;
  if (input.innerRadius) p.InnerRadius = std::max(kMinInnerRadius, *input.innerRadius);
  if (input.outerRadius) p.OuterRadius = *input.outerRadius;
  // The outer radius never ends up inside the inner one, typed or not.
  p.OuterRadius = std::max(p.InnerRadius, p.OuterRadius);
  double length = input.length ? *input.length : stored.Length;
  p.StraightTail = true;
  p.Rolling = input.rolling.value_or(false);
  if (input.reverse) p.Reverse = *input.reverse;
  length = std::max(0.0, length);
  // The domain must be settled before the clamp below. With no domain, a length of 7 makes both 7;
  // with a stored domain of 7, a length of 9 is cut to 7. A length of 0 leaves the domain at 0 and
  // skips the clamp.
  if (p.DomainLength <= kCurlEpsilon) p.DomainLength = length;
  if (p.DomainLength > kCurlEpsilon) length = std::clamp(length, 0.0, p.DomainLength);
  p.Length = length;
  return p;
}

ON_wString ControllerLabel(const ON_wString& name, const ON_wString& localizedDefault, const ON_wString& description) {
  ON_wString label = name;
  if (label.IsEmpty() || label.EqualOrdinal(L"Curl", true) || label.EqualOrdinal(L"Curl1", true))
    label = localizedDefault;
  if (label.IsEmpty()) label = description;
  return label;
}

// With the last live apply at tick 1000, a thumb-track event at 1020 waits and one at 1033
// applies. Only thumb tracking is held back, so the event that ends a drag gets through however
// soon it comes.
bool SliderEventApplies(int code, unsigned now, unsigned lastLiveApply) {
  if (code == TB_TOP || code == TB_BOTTOM) return false;
  if (code < TB_LINEUP || code > TB_ENDTRACK) return false;
  // Unsigned difference: the tick count may wrap.
  return !(code == TB_THUMBTRACK && lastLiveApply != 0 && now - lastLiveApply < kLiveApplyIntervalMs);
}

bool SliderEventEnds(int code) { return code == TB_THUMBPOSITION || code == TB_ENDTRACK; }

// ---- layout ----

PageLayout LayOutPage(const std::vector<LayoutChild>& children, int cx, int cy, int scrollPos) {
  PageLayout out;
  out.rects.reserve(children.size());
  int bottom = 0;
  // Hidden children add no height but still get a rectangle below, so that rects[i] belongs to
  // children[i]; find relies on that.
  for (const LayoutChild& c : children)
    if (c.visible) bottom = std::max(bottom, static_cast<int>(c.rect.bottom));
  out.contentHeight = kPageMargin + bottom;
  // A lowest edge of 500 makes the content 512 high; in a client 400 high that leaves 112 pixels
  // to scroll.
  out.maxScroll = std::max(0, out.contentHeight - cy);
  out.scrollPos = out.maxScroll == 0 ? 0 : std::clamp(scrollPos, 0, out.maxScroll);
  for (const LayoutChild& c : children)
    out.rects.push_back(RECT{c.rect.left, c.rect.top - out.scrollPos, c.rect.right, c.rect.bottom - out.scrollPos});

  // The returned pointers stay valid because out.rects does not grow after this point.
  auto find = [&](int id) -> RECT* {
    for (size_t i = 0; i < children.size(); ++i)
      if (children[i].id == id) return &out.rects[i];
    return nullptr;
  };
  auto width = [](const RECT& r) { return static_cast<int>(r.right - r.left); };
  auto height = [](const RECT& r) { return static_cast<int>(r.bottom - r.top); };
  auto place = [&](RECT& r, int x, int top, int w, int h) { r = RECT{x, top, x + w, top + h}; };

  const int pairs[3][2] = {
      {kInnerSliderId, kInnerEditId}, {kOuterSliderId, kOuterEditId}, {kLengthSliderId, kLengthEditId}};
  // The edit boxes keep their width and move first, since the trackbars are measured against their
  // new left edges.
  for (const auto& pair : pairs) {
    if (RECT* edit = find(pair[1]))
      place(*edit, std::max(0, cx - kPageMargin - width(*edit)), edit->top, width(*edit), height(*edit));
  }
  for (const auto& pair : pairs) {
    RECT* slider = find(pair[0]);
    const RECT* edit = find(pair[1]);
    if (!slider || !edit) continue;
    // The left edge stays and only the width changes. For cx = 300 and an edit box 60 wide, the
    // box starts at 228 and the trackbar ends at 220. When there is no room the width becomes 0,
    // never negative.
    const int left = slider->left;
    place(*slider, left, slider->top, std::max(0, std::max(left, static_cast<int>(edit->left) - kPageGap) - left),
          height(*slider));
  }
  if (RECT* label = find(kNameLabelId))
    place(*label, label->left, label->top, std::max(0, cx - kPageMargin - static_cast<int>(label->left)),
          height(*label));

  RECT* reverse = find(kReverseId);
  RECT* rolling = find(kRollingId);
  RECT* addKey = find(kAddKeyId);
  if (reverse && rolling && addKey) {
    // For cx = 300 there are 276 pixels: the first two get (276 - 16) / 3 = 86 each and the last
    // takes the remaining 88, so rounding never moves the row's right end off the margin.
    const int available = std::max(0, cx - 2 * kPageMargin);
    const int w1 = std::max(1, (available - 2 * kPageGap) / 3);
    const int w2 = w1;
    const int w3 = std::max(1, available - w1 - w2 - 2 * kPageGap);
    const int top = reverse->top;
    const int reverseHeight = height(*reverse);
    place(*reverse, kPageMargin, top, w1, reverseHeight);
    place(*rolling, kPageMargin + w1 + kPageGap, top, w2, height(*rolling));
    // The button is centred on the height of the reverse box: 14 against 20 puts it 3 pixels
    // lower.
    const int addKeyHeight = height(*addKey);
    place(*addKey, kPageMargin + w1 + kPageGap + w2 + kPageGap, top + (reverseHeight - addKeyHeight) / 2, w3,
          addKeyHeight);
  }
  return out;
}

int ScrollPosFor(int code, int pos, int trackPos, int page, int maxScroll) {
  const int pageSize = page > 0 ? page : kDefaultScrollPage;
  int next = pos;
  switch (code) {
    case SB_LINEUP: next = pos - kScrollLine; break;
    case SB_LINEDOWN: next = pos + kScrollLine; break;
    case SB_PAGEUP: next = pos - pageSize; break;
    case SB_PAGEDOWN: next = pos + pageSize; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: next = trackPos; break;
    case SB_TOP: next = 0; break;
    case SB_BOTTOM: next = maxScroll; break;
    // Codes not listed return the position as it came, without the clamp.
    default: return pos;
  }
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
  // not allow.
  return std::clamp(next, 0, std::max(0, maxScroll));
}

int WheelScrollPos(int delta, int pos, int maxScroll) {
  // A delta of 300 counts as 2 notches and moves the position 80 pixels up; -60 counts as none.
  // The remainder is not carried over to the next call.
  const int notches = delta / kWheelNotch;  // toward zero
  if (maxScroll <= 0 || notches == 0) return pos;
  return std::clamp(pos - kScrollLine * notches, 0, maxScroll);
}

COLORREF OffsetColor(COLORREF colour, int amount) {
  // The clamp has to come before RGB, which keeps only the low byte of a channel: 250 + 20 must
  // give 255, not wrap to 14.
  auto channel = [amount](int c) { return std::clamp(c + amount, 0, 255); };
  return RGB(channel(GetRValue(colour)), channel(GetGValue(colour)), channel(GetBValue(colour)));
}

}  // namespace curl1page
