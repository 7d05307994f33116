// The transport's pure rules: the selection signature, frame clamping and
// snapping, view pans and follows, the two scroll bars' numbers and the
// playhead line.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "timeline/TimelineTransportRules.h"
#include "win_ui.h"
#include "test_values.h"

namespace {

using namespace timeline;

// Checks the transport's arithmetic on plain numbers, mostly as tables of inputs and expected
// results, so no window or document is needed. Times are in seconds, shown frames count from 1,
// and the time scroll bar works in hundredths of a second. The tables pin down some shared habits:
// a frame rate of 0 counts as 30, a NaN current time falls back to the start of the range, and
// views and scroll positions are held inside the content. MakeId builds ids with known bytes for
// the hashing tests.
ON_UUID MakeId(unsigned int d1, unsigned short d2, unsigned short d3, unsigned char last) {
  ON_UUID id;
  id.Data1 = d1;
  id.Data2 = d2;
  id.Data3 = d3;
  for (int i = 0; i < 8; ++i) id.Data4[i] = static_cast<unsigned char>(i == 7 ? last : i);
  return id;
}

TEST(SelectionPoll, HashIsFnv1aOverTheGuidBytesInDisplayOrder) {
  // FNV-1a of the 16 bytes 01 02 03 04 05 06 07 08 00 01 02 03 04 05 06 09,
  // worked out byte by byte.
  std::uint64_t expected = 0xCBF29CE484222325ull;
  const unsigned char bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 0, 1, 2, 3, 4, 5, 6, 9};
  for (unsigned char b : bytes) {
    expected ^= b;
    expected *= 0x100000001B3ull;
  }
  // Data1 to Data3 go in high byte first, as a GUID is printed, so walking the struct's memory on
  // a little-endian machine would give another hash.
  EXPECT_EQ(HashObjectId(MakeId(0x01020304u, 0x0506, 0x0708, 9)), expected);
  // XOR with a zero byte changes nothing, so the nil id's hash comes from the 16 multiplications
  // alone and is not 0.
  EXPECT_EQ(HashObjectId(ON_nil_uuid), [] {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (int i = 0; i < 16; ++i) h *= 0x100000001B3ull;
    return h;
  }());
}

TEST(SelectionPoll, SignatureIgnoresOrderAndSeesEveryChange) {
  const ON_UUID a = MakeId(1, 2, 3, 4), b = MakeId(5, 6, 7, 8), c = MakeId(9, 10, 11, 12);
  SelectionSignature ab, ba, abc, none;
  ab.Add(a);
  ab.Add(b);
  ba.Add(b);
  ba.Add(a);
  abc.Add(a);
  abc.Add(b);
  abc.Add(c);
  EXPECT_EQ(ab.Value(), ba.Value());
  EXPECT_NE(ab.Value(), abc.Value());
  EXPECT_EQ(none.Value(), 0u);
  SelectionSignature onlyA;
  onlyA.Add(a);
  const std::uint64_t h = HashObjectId(a);
  // Pins the exact mix for a single id; with several, the hashes must be combined in a way that
  // does not depend on their order.
  EXPECT_EQ(onlyA.Value(), (h * 0x9E3779B97F4A7C15ull) ^ h ^ 2u);
}

// The clamped time is rounded to the nearest frame and counted from 1: 0.516 s x 30 = 15.48 gives
// frame 16, while 0.517 s is 15.51 and gives 17. Even 1e12 s ends at the last frame, 4 x 30 + 1 =
// 121.
TEST(TransportFrames, ClampsTheShownFrameIntoTheRange) {
  struct Row {
    double t, lo, hi, fps;
    int frame;
  } rows[] = {
      {0.0, 0.0, 4.0, 30.0, 1},    {0.5, 0.0, 4.0, 30.0, 16},   {0.516, 0.0, 4.0, 30.0, 16},
      {0.517, 0.0, 4.0, 30.0, 17}, {9.0, 0.0, 4.0, 30.0, 121},  {-3.0, 1.0, 4.0, 30.0, 31},
      {kNaN, 0.0, 4.0, 30.0, 1},   {1.0, 0.0, 4.0, 0.0, 31},    {1.0, 0.0, 4.0, -5.0, 31},
      {1e12, 0.0, 4.0, 30.0, 121}, {2.0, 0.0, 4.0, 24.0, 49},
  };
  for (const Row& r : rows) EXPECT_EQ(ClampedDisplayFrame(r.t, r.lo, r.hi, r.fps), r.frame) << r.t << " @" << r.fps;
  EXPECT_DOUBLE_EQ(TimeOfDisplayFrame(31, 30.0), 1.0);
  EXPECT_DOUBLE_EQ(TimeOfDisplayFrame(0, 30.0), 0.0);
  EXPECT_DOUBLE_EQ(TimeOfDisplayFrame(25, 0.0), 0.8);

  double lo = 0, hi = 0;
  // An end before the start collapses to the start, a negative start becomes 0, and a NaN end
  // follows the start.
  TransportRange(3.0, 2.0, lo, hi);
  EXPECT_EQ(lo, 3.0);
  EXPECT_EQ(hi, 3.0);
  TransportRange(-1.0, kNaN, lo, hi);
  EXPECT_EQ(lo, 0.0);
  EXPECT_EQ(hi, 0.0);
}

// 0.51 s is 15.3 frames and snaps back to 0.5 s; 0.52 s is 15.6 and snaps on to 16 / 30. An exact
// half, 1 / 60 s, goes to the later frame.
TEST(TransportFrames, ScrubSnapsToTheNearerFrameInsideTheRange) {
  struct Row {
    double t, lo, hi, fps, expected;
  } rows[] = {
      {0.51, 0.0, 4.0, 30.0, 0.5},          {0.52, 0.0, 4.0, 30.0, 16.0 / 30.0}, {9.0, 0.0, 4.0, 30.0, 4.0},
      {-1.0, 0.5, 4.0, 30.0, 0.5},          {0.26, 0.0, 4.0, 0.0, 0.2666666666666667},
      {1.0 / 60.0, 0.0, 4.0, 30.0, 1.0 / 30.0}, {kNaN, 1.0, 4.0, 30.0, 1.0},
  };
  for (const Row& r : rows) EXPECT_NEAR(SnapScrubTime(r.t, r.lo, r.hi, r.fps), r.expected, 1e-12) << r.t;
}

TEST(TransportFrames, FrameStepsMoveOnePeriodAndStopAtTheEnds) {
  EXPECT_DOUBLE_EQ(PreviousFrameTime(1.0, 0.0, 30.0), 1.0 - 1.0 / 30.0);
  EXPECT_DOUBLE_EQ(PreviousFrameTime(0.01, 0.0, 30.0), 0.0);
  EXPECT_DOUBLE_EQ(PreviousFrameTime(1.0, 0.0, 0.0), 1.0 - 1.0 / 30.0);  // a rate of 0 steps at 30 fps
  // An end that is set stops the step, even though the view reaches on to 10 s.
  EXPECT_DOUBLE_EQ(NextFrameTime(4.0, 4.0, 10.0, 30.0), 4.0);
  EXPECT_DOUBLE_EQ(NextFrameTime(0.0, 0.0, 10.0, 30.0), 1.0 / 30.0);  // an end of 0 steps toward the view end
  EXPECT_DOUBLE_EQ(NextFrameTime(10.0, 0.0, 10.0, 30.0), 10.0);
}

// A positive notch moves the view earlier by a tenth of its span: 2 s x 0.1 takes 4.0 to 3.8. The
// start stays between 0 and last - span (10 - 2 = 8), and is 0 when the content is shorter than
// the view.
TEST(ViewRange, WheelPanMovesTenPercentAndStaysInTheContent) {
  struct Row {
    double notches, last, start, end, newStart;
  } rows[] = {
      {1.0, 10.0, 4.0, 6.0, 3.8},  {-1.0, 10.0, 4.0, 6.0, 4.2}, {-100.0, 10.0, 4.0, 6.0, 8.0},
      {100.0, 10.0, 4.0, 6.0, 0.0}, {0.333, 10.0, 0.0, 4.0, 0.0}, {-1.0, 3.0, 0.0, 4.0, 0.0},
  };
  for (const Row& r : rows) {
    double s = r.start, e = r.end;
    ASSERT_TRUE(PanViewByNotches(r.notches, r.last, s, e));
    EXPECT_NEAR(s, r.newStart, 1e-12) << r.notches;
    EXPECT_NEAR(e - s, r.end - r.start, 1e-12);
  }
  double s = 2.0, e = 2.0;
  EXPECT_FALSE(PanViewByNotches(1.0, 10.0, s, e));
  // Without a manager the given end is ignored and the content counts as 4 s; the same length
  // serves when there is neither an end nor a key. NaN and infinite keys are skipped.
  EXPECT_DOUBLE_EQ(LastContentTime(false, 99.0, {}), 4.0);
  EXPECT_DOUBLE_EQ(LastContentTime(true, 6.0, {1.0, 10.0, kNaN, kInf}), 10.0);
  EXPECT_DOUBLE_EQ(LastContentTime(true, 0.0, {}), 4.0);
}

// The margin is 12 % of the span on each side, and a move puts the time at the left margin: 9.0 -
// 1.2 = 7.8.
TEST(ViewRange, FollowMovesOnlyWhenTheStartLeavesTheMiddle) {
  struct Row {
    double lo, last, start, end;
    // Tells that the time lay outside the middle, not that the numbers changed: at 1.0 s the view
    // is clamped back to 0..10 and the answer is still true.
    bool moves;
    double newStart, newEnd;
  } rows[] = {
      {5.0, 20.0, 0.0, 10.0, false, 0.0, 10.0},  // inside the middle 76 %
      {1.3, 20.0, 0.0, 10.0, false, 0.0, 10.0},  // just inside the margin
      {1.0, 20.0, 0.0, 10.0, true, 0.0, 10.0},   // clamped at 0
      {9.0, 20.0, 0.0, 10.0, true, 7.8, 17.8},
      {19.0, 20.0, 0.0, 10.0, true, 10.0, 20.0},  // never past the content
      {3.0, 20.0, 3.0, 4.0, true, 2.76, 4.76},    // the span grows to 2 s
  };
  for (const Row& r : rows) {
    double s = r.start, e = r.end;
    EXPECT_EQ(FollowViewToTime(r.lo, r.last, s, e), r.moves) << r.lo;
    EXPECT_NEAR(s, r.newStart, 1e-9) << r.lo;
    if (r.moves) {
      EXPECT_NEAR(e, r.newEnd, 1e-9) << r.lo;
    }
  }
}

// The maximum is the last content time x 100 - 1, so a key at 7.5 s gives 749; the page is the
// span x 100, but at least 1. With 399 and 200 the last position is 200, which holds back a start
// of 3.0 s.
TEST(TimeScrollBar, RangePageAndPositionInHundredths) {
  struct Row {
    double start, end;
    bool manager;
    double managerEnd;
    std::vector<double> keys;
    int maximum, page, position;
  } rows[] = {
      {0.0, 4.0, false, 0.0, {}, 399, 400, 0},
      {0.0, 2.0, true, 4.0, {7.5}, 749, 200, 0},
      {0.0, 2.0, true, 2.0, {1.0}, 199, 200, 0},
      {1.0, 3.0, true, 0.0, {}, 399, 200, 100},
      {3.0, 5.0, true, 4.0, {}, 399, 200, 200},  // the position never passes maximum - page + 1
      {0.0, 0.0, true, 4.0, {}, 399, 1, 0},
      {0.0, 4.0, true, 4.0, {1e12, kNaN}, INT_MAX / 2 - 1, 400, 0},  // far-off key: clamped, usable
  };
  for (const Row& r : rows) {
    const TimeScrollNumbers n = TimeScrollBarNumbers(r.start, r.end, r.manager, r.managerEnd, r.keys);
    EXPECT_EQ(n.maximum, r.maximum) << r.start << ".." << r.end;
    EXPECT_EQ(n.page, r.page) << r.start << ".." << r.end;
    EXPECT_EQ(n.position, r.position) << r.start << ".." << r.end;
  }
  EXPECT_EQ(TimeScrollPosition(2.5, 0, 399, 200), 200);
  EXPECT_EQ(TimeScrollPosition(-1.0, 0, 399, 200), 0);
  EXPECT_EQ(TimeScrollPosition(1.234, 0, 399, 200), 123);
}

// A line is 5 % of the span and a page 90 %: for 4 s, 20 and 360 units. Thumb codes take the
// tracked position, and the left, right and end-scroll codes leave the position alone.
TEST(TimeScrollBar, CodesMoveByLinePageOrThumb) {
  struct Row {
    int code, position, tracked;
    double span;
    int target;
  } rows[] = {
      {SB_LINELEFT, 100, 0, 4.0, 80},   {SB_LINERIGHT, 100, 0, 4.0, 120}, {SB_PAGELEFT, 500, 0, 4.0, 140},
      {SB_PAGERIGHT, 100, 0, 4.0, 460}, {SB_THUMBTRACK, 100, 333, 4.0, 333}, {SB_THUMBPOSITION, 100, 7, 4.0, 7},
      {SB_LEFT, 100, 0, 4.0, 100},      {SB_RIGHT, 100, 0, 4.0, 100},       {SB_ENDSCROLL, 100, 0, 4.0, 100},
      {SB_LINERIGHT, 0, 0, 0.0, 1},     // a line is at least one unit
  };
  for (const Row& r : rows) EXPECT_EQ(TimeScrollTarget(r.code, r.position, r.tracked, r.span), r.target) << r.code;
  EXPECT_EQ(ClampScrollPosition(900, 0, 749, 200), 550);
  EXPECT_EQ(ClampScrollPosition(-5, 0, 749, 200), 0);
  // A page larger than the range leaves no room to scroll, so the result is the minimum.
  EXPECT_EQ(ClampScrollPosition(5, 0, 10, 200), 0);
}

// Twenty rows of 26 give the maximum 519. A page of 130 moves by 104, which keeps one row in
// sight, and the last position is 519 - 130 + 1 = 390. A thumb at 51 snaps to 52 and one at 38 to
// 26.
TEST(RowScrollBar, PositionsAreWholeRows) {
  struct Row {
    int code, position, tracked, minimum, maximum, page, snapped;
  } rows[] = {
      {SB_LINEDOWN, 0, 0, 0, 519, 130, 26},      {SB_LINEUP, 26, 0, 0, 519, 130, 0},
      {SB_PAGEDOWN, 0, 0, 0, 519, 130, 104},     {SB_PAGEUP, 390, 0, 0, 519, 130, 286},
      {SB_TOP, 260, 0, 0, 519, 130, 0},          {SB_BOTTOM, 0, 0, 0, 519, 130, 390},
      {SB_THUMBTRACK, 0, 51, 0, 519, 130, 52},   {SB_THUMBPOSITION, 0, 38, 0, 519, 130, 26},
      {SB_THUMBTRACK, 0, 9999, 0, 519, 130, 390}, {SB_LINEUP, 0, 0, 0, 519, 130, 0},
      {SB_ENDSCROLL, 52, 0, 0, 519, 130, 52},
  };
  for (const Row& r : rows) {
    const int target = RowScrollTarget(r.code, r.position, r.tracked, r.minimum, r.maximum, r.page);
    const int snapped = SnapRowScroll(target, r.minimum, r.maximum, r.page);
    EXPECT_EQ(snapped, r.snapped) << r.code << " from " << r.position;
    EXPECT_EQ(snapped % kTrackRowHeight, 0);
  }
}

TEST(PlayheadLine, SitsOnTheInsetMappingAndHidesOnEmptyAreas) {
  RECT line{};
  // The view 2..6 s, current 4 s and a 226 px area from x = 200: 200 + 100 + 13 - 1.
  ASSERT_TRUE(PlayheadLineRect(RECT{200, 40, 426, 300}, 4.0, 2.0, 6.0, line));
  EXPECT_EQ(line.left, 312);
  EXPECT_EQ(line.right, 314);
  EXPECT_EQ(line.top, 40);
  EXPECT_EQ(line.bottom, 300);
  // Times outside the view stop at its ends: 200 + 13 - 1 = 212 on the left and 200 + 13 + 200 - 1
  // = 412 on the right.
  struct Row {
    double current;
    int left;
  } rows[] = {{-5.0, 212}, {2.0, 212}, {6.0, 412}, {100.0, 412}, {kNaN, 212}, {1e300, 412}};
  for (const Row& r : rows) {
    ASSERT_TRUE(PlayheadLineRect(RECT{200, 40, 426, 300}, r.current, 2.0, 6.0, line));
    EXPECT_EQ(line.left, r.left) << r.current;
  }
  // The 13 px insets use up all 26 px here; a width of 27 leaves one pixel to map onto.
  EXPECT_FALSE(PlayheadLineRect(RECT{0, 0, 26, 100}, 1.0, 0.0, 4.0, line));
  EXPECT_TRUE(PlayheadLineRect(RECT{0, 0, 27, 100}, 1.0, 0.0, 4.0, line));
  EXPECT_FALSE(PlayheadLineRect(RECT{0, 10, 300, 10}, 1.0, 0.0, 4.0, line));
  EXPECT_FALSE(PlayheadLineRect(RECT{0, 0, 300, 100}, 1.0, 4.0, 4.0, line));
  EXPECT_FALSE(PlayheadLineRect(RECT{0, 0, 300, 100}, 1.0, 5.0, 4.0, line));
}

}  // namespace
