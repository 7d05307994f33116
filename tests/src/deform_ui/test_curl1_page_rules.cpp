// The Curl1 page's rules without its windows: slider ranges and positions,
// reading edit boxes, what an Apply stores, the controller's label, which
// slider events apply, the layout and scrolling.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "deform_ui/Curl1PageRules.h"
#include "win_trackbar.h"

namespace {

using namespace curl1page;

// The ranges are in hundredths. R, the upper end for the radii, is twice the larger radius but at
// least 10; the length slider ends at the domain, or at 5 R without one.
TEST(Curl1PageRules, RangesFollowTheRadiiAndTheDomain) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    double inner, outer, domain;
    SliderRanges expected;
  };
  // Radii 3 and 8 give R = 16, so 1600 for the radii and 5 x 1600 = 8000 for a length without a
  // domain. The capped ends, 20 million and 200 million, still fit an int, which 1e300 in
  // hundredths would not.
  const Row rows[] = {
      {0.01, 0.01, 0, {{1, 1000}, {0, 5000}}},          // what an unbound page shows
      {1, 2, 0, {{1, 1000}, {0, 5000}}},                // R = 10, no domain: 5 R
      {3, 8, 12.345, {{1, 1600}, {0, 1235}}},           // R = 16; the domain rounds up
      {3, 8, 1e-12, {{1, 1600}, {0, 8000}}},            // a domain below epsilon is none
      {1e300, 1, 1e300, {{1, 20000000}, {0, 200000000}}},  // capped
      {nan, 4, nan, {{1, 1000}, {0, 5000}}},            // what is not finite counts as nothing
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.inner << " " << row.outer << " " << row.domain);
    EXPECT_EQ(RangesFor(row.inner, row.outer, row.domain), row.expected);
  }
}

TEST(Curl1PageRules, PositionsAreHundredthsWithinTheRange) {
  const SliderRange range{1, 1000};
  struct Row {
    double value;
    int position;
  };
  // 1.235 is 123.5 hundredths and rounds up to 124; 0.001 rounds to 0 and is raised to the start
  // of the range; 25 is cut to the end. Infinity goes to the start, not to the end as a large
  // finite value does.
  for (const Row& row : {Row{1.234, 123}, Row{1.235, 124}, Row{0.001, 1}, Row{25, 1000}, Row{-3, 1},
                         Row{std::numeric_limits<double>::infinity(), 1}}) {
    EXPECT_EQ(PositionFor(row.value, range), row.position) << row.value;
  }
  EXPECT_DOUBLE_EQ(ValueAt(123), 1.23);
  // The text rounds as the position does: 1.235 is position 124 and reads 1.24, so box and slider
  // agree.
  EXPECT_EQ(FormatValue(1.235), ON_wString(L"1.24"));
}

TEST(Curl1PageRules, AnEditBoxReadsOneFiniteNumber) {
  struct Row {
    const wchar_t* text;
    bool reads;
    double value;
  };
  // Spaces around the number and text after it are ignored, so "7x" reads as 7. Words for
  // non-finite values are refused, and so is 1e400, which is too large for a double.
  for (const Row& row : {Row{L" 12.5 ", true, 12.5}, Row{L"-3", true, -3}, Row{L"7x", true, 7}, Row{L"", false, 0},
                         Row{L"   ", false, 0}, Row{L"abc", false, 0}, Row{L"nan", false, 0}, Row{L"inf", false, 0},
                         Row{L"1e400", false, 0}}) {
    double value = -1;
    EXPECT_EQ(ReadNumber(row.text, value), row.reads) << ON_wString(row.text).Array();
    // The value is compared only where the text reads; the test fixes nothing about what a failed
    // read leaves in it.
    if (row.reads) {
      EXPECT_DOUBLE_EQ(value, row.value);
    }
  }
}

TEST(Curl1PageRules, ApplyStoresOnlyWhatChangedAndKeepsTheRulesOfTheRecord) {
  // More than two decimals in each value, so one that went through the page's two-decimal text
  // would differ from the record.
  CurlParams stored;
  stored.InnerRadius = 1.23456;
  stored.OuterRadius = 2.34567;
  stored.Length = 7.891011;
  stored.DomainLength = 9.5;
  stored.Reverse = false;
  stored.Rolling = true;
  stored.StraightTail = false;
  struct Row {
    const char* name;
    // An empty number means that the box was not changed and the stored value stays. An empty
    // rolling entry is different: it stores false, as the last row shows, although the record held
    // true.
    PageInput input;
    double inner, outer, length, domain;
    bool rolling, reverse;
  };
  // The inner radius wins over the outer. Inner 4.0 raises the outer from 2.34567 to 4.0, while an
  // outer of 1.0 is held at the inner 1.23456 and does not pull it down. The length is kept
  // between 0 and the domain of 9.5.
  const Row rows[] = {
      // Reverse alone: the radii and the length keep every digit.
      {"reverse only", {{}, {}, {}, true, true}, 1.23456, 2.34567, 7.891011, 9.5, true, true},
      {"inner above outer", {4.0, {}, {}, true, false}, 4.0, 4.0, 7.891011, 9.5, true, false},
      {"inner below the minimum", {0.001, {}, {}, true, false}, 0.01, 2.34567, 7.891011, 9.5, true, false},
      {"outer below inner", {{}, 1.0, {}, true, false}, 1.23456, 1.23456, 7.891011, 9.5, true, false},
      {"length past the domain", {{}, {}, 12.0, true, false}, 1.23456, 2.34567, 9.5, 9.5, true, false},
      {"negative length", {{}, {}, -2.0, true, false}, 1.23456, 2.34567, 0, 9.5, true, false},
      {"no rolling box: wind mode", {{}, {}, {}, {}, {}}, 1.23456, 2.34567, 7.891011, 9.5, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const CurlParams p = AppliedParams(stored, row.input);
    EXPECT_DOUBLE_EQ(p.InnerRadius, row.inner);
    EXPECT_DOUBLE_EQ(p.OuterRadius, row.outer);
    EXPECT_DOUBLE_EQ(p.Length, row.length);
    EXPECT_DOUBLE_EQ(p.DomainLength, row.domain);
    EXPECT_EQ(p.Rolling, row.rolling);
    EXPECT_EQ(p.Reverse, row.reverse);
    // The record starts with false and every row expects true: an Apply sets this flag whatever
    // was stored.
    EXPECT_TRUE(p.StraightTail);
  }
  // A controller without a domain takes the length as its domain.
  stored.DomainLength = 0;
  const CurlParams p = AppliedParams(stored, PageInput{{}, {}, 6.0, true, false});
  // With a domain of 0 the length is not cut to 0; 6.0 is stored and becomes the domain as well.
  EXPECT_DOUBLE_EQ(p.Length, 6.0);
  EXPECT_DOUBLE_EQ(p.DomainLength, 6.0);
}

TEST(Curl1PageRules, TheLabelIsTheNameUnlessItIsTheDefaultOne) {
  struct Row {
    const wchar_t* name;
    const wchar_t* localized;
    const wchar_t* expected;
  };
  // The default names "curl" and "CURL1" match in any case and give way to the localized name, as
  // an empty name does; "Curl2" is a name of its own. The third argument is used only when both
  // others are empty.
  for (const Row& row : {Row{L"Roll A", L"Kurve", L"Roll A"}, Row{L"", L"Kurve", L"Kurve"}, Row{L"curl", L"Kurve", L"Kurve"},
                         Row{L"CURL1", L"Kurve", L"Kurve"}, Row{L"Curl2", L"Kurve", L"Curl2"}, Row{L"", L"", L"point"}}) {
    EXPECT_EQ(ControllerLabel(row.name, row.localized, L"point"), ON_wString(row.expected)) << ON_wString(row.name).Array();
  }
}

TEST(Curl1PageRules, ThumbTrackingIsThrottledAndJumpsToTheEndsWaitForTheEnd) {
  struct Row {
    int code;
    unsigned now, last;
    bool applies, ends;
  };
  // Only thumb tracking is throttled: a line step applies 1 ms after the last one. The elapsed
  // time is an unsigned difference, so it survives the wrap of the tick count: 5 - 0xFFFFFFF0 is 5
  // + 16 = 21. A last time of 0 means that no live apply has happened.
  const Row rows[] = {
      {TB_THUMBTRACK, 1000, 980, false, false},   // 20 ms after the last live apply
      {TB_THUMBTRACK, 1000, 967, true, false},    // 33 ms
      {TB_THUMBTRACK, 1000, 0, true, false},      // none yet
      {TB_THUMBTRACK, 5, 0xFFFFFFF0u, false, false},  // the tick count wrapped: 21 ms
      {TB_LINEDOWN, 1000, 999, true, false},
      {TB_TOP, 1000, 0, false, false},
      {TB_BOTTOM, 1000, 0, false, false},
      {TB_THUMBPOSITION, 1000, 999, true, true},
      {TB_ENDTRACK, 1000, 999, true, true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(SliderEventApplies(row.code, row.now, row.last), row.applies) << row.code << " " << row.now;
    EXPECT_EQ(SliderEventEnds(row.code), row.ends) << row.code;
  }
}

// The template's children in pixels (dialog units x 1.5, as a 320-unit page 480 pixels wide).
std::vector<LayoutChild> TemplateChildren() {
  auto at = [](int id, int x, int y, int w, int h, bool visible = true) {
    return LayoutChild{id, RECT{x, y, x + w, y + h}, visible};
  };
  // 3509 to 3511 are the sliders, 3501 to 3503 the edit boxes beside them, and 3508, 3507 and 3506
  // the option row. The hidden 3505 and 2 reach down to 210, past the lowest visible edge at 162,
  // so counting them would change the content height.
  return {at(-1, 18, 18, 60, 15),        at(3500, 87, 18, 375, 15),     at(3509, 87, 48, 291, 21),
          at(3501, 390, 48, 72, 21),     at(3510, 87, 78, 291, 21),     at(3502, 390, 78, 72, 21),
          at(3511, 87, 108, 291, 21),    at(3503, 390, 108, 72, 21),    at(3504, 18, 141, 150, 18, false),
          at(3508, 18, 141, 135, 18),    at(3507, 177, 141, 210, 18),   at(3506, 354, 138, 108, 24),
          at(3505, 18, 180, 210, 30, false), at(2, 252, 180, 210, 30, false)};
}

// The layout's rectangles run parallel to the children, so the index of the child finds its
// rectangle. An unknown id fails the test but lets it go on with an empty rectangle.
RECT RectOf(const PageLayout& layout, const std::vector<LayoutChild>& children, int id) {
  for (size_t i = 0; i < children.size(); ++i)
    if (children[i].id == id) return layout.rects[i];
  ADD_FAILURE() << "no child " << id;
  return RECT{};
}

TEST(Curl1PageRules, TheLayoutAnchorsEditsStretchesSlidersAndSplitsTheOptionRow) {
  const std::vector<LayoutChild> children = TemplateChildren();
  // 600 wide and tall enough: no scrolling; hidden children add no height.
  PageLayout wide = LayOutPage(children, 600, 400, 30);
  // The lowest visible edge is the key button's, 138 + 24 = 162, plus a margin of 12.
  EXPECT_EQ(wide.contentHeight, 12 + 162);
  EXPECT_EQ(wide.maxScroll, 0);
  // 30 was asked for, but with nothing to scroll the position is held at 0.
  EXPECT_EQ(wide.scrollPos, 0);
  const RECT edit = RectOf(wide, children, 3502);
  EXPECT_EQ(edit.left, 600 - 12 - 72);
  EXPECT_EQ(edit.right - edit.left, 72);
  const RECT slider = RectOf(wide, children, 3510);
  EXPECT_EQ(slider.left, 87);
  EXPECT_EQ(slider.right, edit.left - 8);
  EXPECT_EQ(RectOf(wide, children, 3500).right, 600 - 12);
  // Option row: (600 - 24 - 16) / 3 = 186 for the two boxes, the rest for the button, centred on the row.
  EXPECT_EQ(RectOf(wide, children, 3508).left, 12);
  EXPECT_EQ(RectOf(wide, children, 3508).right, 12 + 186);
  EXPECT_EQ(RectOf(wide, children, 3507).left, 12 + 186 + 8);
  const RECT button = RectOf(wide, children, 3506);
  EXPECT_EQ(button.left, 12 + 186 + 8 + 186 + 8);
  // The button takes what the division leaves over: it runs from 400 to 588, 188 wide against 186
  // for each box.
  EXPECT_EQ(button.right, 600 - 12);
  EXPECT_EQ(button.top, 141 + (18 - 24) / 2);

  // Shorter than the content: the scroll range is the difference, the children move up by the position.
  const PageLayout shortPage = LayOutPage(children, 600, 100, 30);
  EXPECT_EQ(shortPage.maxScroll, 174 - 100);
  EXPECT_EQ(shortPage.scrollPos, 30);
  // A negative top is right here: the label has scrolled out above the window.
  EXPECT_EQ(RectOf(shortPage, children, 3500).top, 18 - 30);
  EXPECT_EQ(LayOutPage(children, 600, 100, 500).scrollPos, 74);  // clamped to the new maximum

  // Narrower than the margins: edits at 0, stretched controls at width 0, option columns of 1.
  const PageLayout narrow = LayOutPage(children, 10, 400, 0);
  // 10 - 12 - 72 would be -74; the left edge is held at 0 instead.
  EXPECT_EQ(RectOf(narrow, children, 3501).left, 0);
  const RECT squeezed = RectOf(narrow, children, 3509);
  EXPECT_EQ(squeezed.right - squeezed.left, 0);
  const RECT label = RectOf(narrow, children, 3500);
  EXPECT_EQ(label.right - label.left, 0);
  // (10 - 24 - 16) / 3 is negative, so each column is raised to one pixel.
  for (int id : {3508, 3507, 3506}) {
    const RECT r = RectOf(narrow, children, id);
    EXPECT_EQ(r.right - r.left, 1) << id;
  }
}

TEST(Curl1PageRules, ScrollingMovesByLinesPagesAndWholeWheelNotches) {
  struct Row {
    int code, pos, track, page, max, expected;
  };
  // A line is 40 pixels and a page is the page height, or 120 when that is 0. Results are held
  // between 0 and max: a line up from 30 gives 0, not -10, and a thumb at 99 gives 74.
  // SB_ENDSCROLL leaves the position alone.
  const Row rows[] = {
      {SB_LINEDOWN, 0, 0, 100, 74, 40},   {SB_LINEUP, 30, 0, 100, 74, 0},   {SB_PAGEDOWN, 0, 0, 50, 74, 50},
      {SB_PAGEDOWN, 0, 0, 0, 200, 120},   {SB_PAGEUP, 74, 0, 50, 74, 24},   {SB_THUMBTRACK, 0, 60, 50, 74, 60},
      {SB_THUMBPOSITION, 0, 99, 50, 74, 74}, {SB_TOP, 50, 0, 50, 74, 0},   {SB_BOTTOM, 0, 0, 50, 74, 74},
      {SB_ENDSCROLL, 33, 0, 50, 74, 33},
  };
  for (const Row& row : rows) EXPECT_EQ(ScrollPosFor(row.code, row.pos, row.track, row.page, row.max), row.expected) << row.code;
  EXPECT_EQ(WheelScrollPos(-120, 0, 74), 40);
  // Two notches up are 80 pixels, more than the 74 available, so the position stops at 0.
  EXPECT_EQ(WheelScrollPos(240, 74, 74), 0);
  EXPECT_EQ(WheelScrollPos(-119, 0, 74), 0);  // part of a notch
  EXPECT_EQ(WheelScrollPos(-120, 0, 0), 0);   // nothing to scroll
}

TEST(Curl1PageRules, OffsetColourStaysWithinTheChannels) {
  EXPECT_EQ(OffsetColor(RGB(50, 200, 50), 12), RGB(62, 212, 62));
  EXPECT_EQ(OffsetColor(RGB(50, 200, 50), -18), RGB(32, 182, 32));
  // Each channel is limited on its own: 250 + 12 stops at 255 while the other two still move by
  // the full 12.
  EXPECT_EQ(OffsetColor(RGB(250, 5, 128), 12), RGB(255, 17, 140));
  EXPECT_EQ(OffsetColor(RGB(250, 5, 128), -18), RGB(232, 0, 110));
}

}  // namespace
