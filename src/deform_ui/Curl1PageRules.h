#pragma once
// The Curl1 inspector page's rules, apart from its windows: how trackbar
// positions map to values, the slider ranges a controller gets, reading an
// edit box, which parameters an Apply stores, the label that names the
// controller and the page's layout on a client size. The page (its windows
// and painting) is Curl1InspectorDialog.
#include <optional>
#include <vector>

#include "deform/CurlParams.h"
#include "on_string.h"
#include "win_user.h"

namespace curl1page {

// A trackbar position is the value in hundredths.
inline constexpr double kPositionsPerUnit = 100.0;
// The smallest inner radius the page stores.
inline constexpr double kMinInnerRadius = 0.01;
// Thumb-track events closer than this to the last live apply are dropped.
inline constexpr unsigned kLiveApplyIntervalMs = 33;

struct SliderRange {
  int min = 0;
  int max = 0;
  bool operator==(const SliderRange&) const = default;
};

// The radius trackbars share one range; the length trackbar has its own.
struct SliderRanges {
  SliderRange radius;
  SliderRange length;
  bool operator==(const SliderRanges&) const = default;
};

// R = max(10, 2 max(inner, outer)); radius 1 .. ceil(100 R) (at most
// 20,000,000); the length up to ceil(100 L) (at most 200,000,000), L the
// domain length when it is above the Curl epsilon, else max(10, 5 R).
SliderRanges RangesFor(double innerRadius, double outerRadius, double domainLength);
// round(100 value) within the range; a value that is not finite sits at the minimum.
int PositionFor(double value, const SliderRange& range);
double ValueAt(int position);
// "%.2f": what an edit box shows of a value.
ON_wString FormatValue(double value);
// The trimmed text read as one finite number ("%lf"); false for empty text,
// text that does not start with a number, or a number that is not finite.
bool ReadNumber(const wchar_t* text, double& value);

// What an Apply takes from the page besides the stored parameters: an edit
// box's number only when its text changed since the last reload wrote it (or
// a slider wrote it) and reads; the check boxes as shown (none = missing).
struct PageInput {
  std::optional<double> innerRadius;
  std::optional<double> outerRadius;
  std::optional<double> length;
  std::optional<bool> rolling;  // a missing box stores wind mode
  std::optional<bool> reverse;  // a missing box keeps the stored flag
};

// The parameters an Apply stores: the inner radius at least kMinInnerRadius,
// the outer radius at least the inner one, the length at least 0 and within
// the domain (a controller without a domain takes the length as its domain),
// the straight tail always on.
CurlParams AppliedParams(const CurlParams& stored, const PageInput& input);

// The controller's name unless it is empty or "Curl"/"Curl1" (any case);
// then the localized default name; then the short description.
ON_wString ControllerLabel(const ON_wString& name, const ON_wString& localizedDefault, const ON_wString& description);

// Whether a slider event applies now: thumb tracking (TB_THUMBTRACK) within
// kLiveApplyIntervalMs of the last live apply (0 = none) waits; the jumps to
// the top or bottom (TB_TOP, TB_BOTTOM) never apply.
bool SliderEventApplies(int code, unsigned now, unsigned lastLiveApply);
// Whether the release of a drag or a keyboard move ends here (TB_THUMBPOSITION, TB_ENDTRACK).
bool SliderEventEnds(int code);

// ---- layout ----

// One child as it was when the page captured its layout.
struct LayoutChild {
  int id = 0;
  RECT rect{};  // client coordinates, unscrolled
  bool visible = true;
};

struct PageLayout {
  std::vector<RECT> rects;  // one per child, in the snapshot's order
  int contentHeight = 0;
  int scrollPos = 0;
  int maxScroll = 0;
};

// Lays the page out for a cx x cy client at the wanted scroll position
// (clamped): children keep their recorded places shifted by the scroll, the
// edit boxes sit 12 pixels from the right edge, the trackbars and the name
// label stretch up to them, and the option row splits the width in three.
PageLayout LayOutPage(const std::vector<LayoutChild>& children, int cx, int cy, int scrollPos);

// The scroll position a WM_VSCROLL code asks for (40-pixel lines, `page`
// pixels a page, 120 when 0), clamped to [0, maxScroll]; end-scroll keeps it.
int ScrollPosFor(int code, int pos, int trackPos, int page, int maxScroll);
// The scroll position after a wheel turn of `delta` units: 40 pixels a whole
// notch; a part of a notch keeps it.
int WheelScrollPos(int delta, int pos, int maxScroll);

// Each channel moved by `amount` and kept within 0..255.
COLORREF OffsetColor(COLORREF colour, int amount);

}  // namespace curl1page
