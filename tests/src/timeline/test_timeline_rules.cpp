// The timeline's pure rules: time <-> pixel, frames, timecode, view ranges,
// and the stored display order of the rows.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "animation/AnimationManager.h"
#include "rhinoSdk.h"
#include "timeline/TimelineTimeAxis.h"
#include "timeline/TrackDisplayOrder.h"
#include "test_values.h"

namespace {

using namespace timeline;

// The inset is 13 px on each side, so a 127 px bar has 101 px for the range. Time 0.5 lands at 13
// + 50.5 = 63.5 and rounds to 64; -1 lies a full range to the left, at 13 - 101 = -88. Times that
// aren't finite go to the left inset.
TEST(TimeAxis, MapsTimesToPixelsWithTheInset) {
  TimeAxis axis;
  axis.SetClientWidth(127);
  axis.SetVisibleRange(0.0, 1.0);
  struct Case {
    double t;
    int x;
  } cases[] = {{0.5, 64}, {0.0, 13}, {1.0, 114}, {-1.0, -88}, {kNaN, 13}, {kInf, 13}, {-kInf, 13}};
  for (const Case& c : cases) EXPECT_EQ(axis.TimeToX(c.t), c.x) << c.t;
  // Far-off times (1e12 s from a file) stay in a usable, non-overflowing range.
  EXPECT_GT(axis.TimeToX(1e12), 1 << 28);
  EXPECT_LT(axis.TimeToX(-1e12), -(1 << 28));

  // Unlike TimeToX, the way back is clamped to the view: pixels in the insets or beyond give its
  // start or end.
  for (int x : {-50, 0, 13}) EXPECT_EQ(axis.XToTime(x), 0.0);
  for (int x : {114, 127, 5000}) EXPECT_EQ(axis.XToTime(x), 1.0);
  // Rounding to a pixel loses at most half a pixel of time, which is 0.5 / 101 s here.
  for (double t = 0.0; t <= 1.0; t += 0.01) EXPECT_NEAR(axis.XToTime(axis.TimeToX(t)), t, 0.5 / 101.0);
}

TEST(TimeAxis, NarrowBarsAndRangeRules) {
  TimeAxis axis;
  // 26 px is exactly the two insets, leaving no width to divide by: each time maps to 13 and each
  // pixel to the view start.
  axis.SetClientWidth(26);
  axis.SetVisibleRange(2.0, 5.0);
  EXPECT_EQ(axis.TimeToX(3.0), 13);
  EXPECT_EQ(axis.XToTime(20), 2.0);

  // Reversed ends are swapped, and an empty range is widened to one second.
  axis.SetVisibleRange(5.0, 2.0);
  EXPECT_EQ(axis.ViewStart(), 2.0);
  EXPECT_EQ(axis.ViewEnd(), 5.0);
  axis.SetVisibleRange(3.0, 3.0);
  EXPECT_EQ(axis.ViewStart(), 3.0);
  EXPECT_EQ(axis.ViewEnd(), 4.0);
  axis.SetVisibleRange(kNaN, 1.0);  // refused: start < end must hold
  EXPECT_EQ(axis.ViewStart(), 3.0);
  EXPECT_EQ(axis.ViewEnd(), 4.0);
  // Doubles near 1e17 are 16 apart, so adding one second would leave the end equal to the start.
  axis.SetVisibleRange(1e17, 1e17);  // one second is below the spacing of doubles there
  EXPECT_LT(axis.ViewStart(), axis.ViewEnd());
}

TEST(Frames, GridAndShownNumbers) {
  EXPECT_EQ(EffectiveFrameRate(0.0), 30.0);
  EXPECT_EQ(EffectiveFrameRate(-24.0), 30.0);
  EXPECT_EQ(EffectiveFrameRate(kNaN), 30.0);
  EXPECT_EQ(EffectiveFrameRate(24.0), 24.0);
  EXPECT_EQ(FrameIndexOfTime(1.0, 24.0), 24);
  // 1/60 s at 30 fps is frame 0.5, which becomes 1.
  EXPECT_EQ(FrameIndexOfTime(1.0 / 60.0, 30.0), 1);  // half a frame rounds away from zero
  EXPECT_EQ(FrameIndexOfTime(kNaN, 30.0), 0);
  // The product is far beyond a 64-bit integer; the index must stay positive instead of wrapping.
  EXPECT_GT(FrameIndexOfTime(1e300, 30.0), 0);
  EXPECT_DOUBLE_EQ(TimeOfFrameIndex(45, 30.0), 1.5);
  // Shown frame numbers count from 1, so 1 s at 30 fps is index 30 and shows as 31. Negative and
  // NaN times show the first frame.
  EXPECT_EQ(DisplayFrameNumber(0.0, 30.0), 1);
  EXPECT_EQ(DisplayFrameNumber(-5.0, 30.0), 1);
  EXPECT_EQ(DisplayFrameNumber(1.0, 30.0), 31);
  EXPECT_EQ(DisplayFrameNumber(kNaN, 30.0), 1);
}

// Milliseconds are rounded before the split, so 59.9996 s carries into the next minute instead of
// showing 60 seconds. Its frame is 1799.988, rounded to 1800 and shown as 1801. Hours appear for
// 3725.5 s, which is 1 h 2 min 5.5 s.
TEST(Timecode, FormatsMinutesOrHours) {
  struct Case {
    double t, fps;
    const wchar_t* text;
  } cases[] = {
      {0.0, 30.0, L"00:00:000 / Frame 1"},
      {59.9996, 30.0, L"01:00:000 / Frame 1801"},
      {3725.5, 24.0, L"01:02:05:500 / Frame 89413"},
      {-3.0, 30.0, L"00:00:000 / Frame 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatTimecode(c.t, c.fps), c.text) << c.t;
  // A time read from a file far in the future still formats.
  EXPECT_FALSE(FormatTimecode(1e12, 30.0).IsEmpty());
}

// The end is held between 2 and 4 s: 1 gives 2, 3 stays, 60 gives 4. Without a manager, or with an
// end of 0 or NaN, the view is 4 s long.
TEST(ViewRange, DefaultViewShowsTwoToFourSeconds) {
  struct Case {
    bool manager;
    double end, expectedEnd;
  } cases[] = {{true, 1.0, 2.0}, {true, 3.0, 3.0}, {true, 60.0, 4.0}, {false, 60.0, 4.0}, {true, 0.0, 4.0},
               {true, kNaN, 4.0}};
  for (const Case& c : cases) {
    double start = -1, end = -1;
    DefaultViewRange(c.manager, c.end, start, end);
    EXPECT_EQ(start, 0.0);
    EXPECT_EQ(end, c.expectedEnd) << c.end;
  }
}

TEST(ViewRange, ZoomKeepsTheAnchorAndTheLimits) {
  // The content end is the later of the manager's end and the latest key time, with NaN skipped.
  // With neither it is 4 s.
  const double contentEnd = ContentEndForZoom(true, 10.0, {1.0, kNaN, 9.0});
  EXPECT_EQ(contentEnd, 10.0);
  EXPECT_EQ(ContentEndForZoom(true, 10.0, {12.5}), 12.5);
  EXPECT_EQ(ContentEndForZoom(false, 10.0, {}), 4.0);

  double start = 0.0, end = 9.0;
  // The span is divided by the factor, so 1 / 1.2 zooms out: 9 s becomes 10.8 s, then the
  // content's 10 s. Centred on 4.5 that would start at -0.5, so the view is shifted to start at 0.
  ASSERT_TRUE(ZoomViewRange(1.0 / 1.2, 4.5, contentEnd, start, end));  // 10.8 s capped to 10 s
  EXPECT_DOUBLE_EQ(start, 0.0);
  EXPECT_DOUBLE_EQ(end, 10.0);
  ASSERT_TRUE(ZoomViewRange(1.0 / 1.2, 5.0, contentEnd, start, end));
  EXPECT_DOUBLE_EQ(end, 10.0);

  start = 6.0, end = 10.0;
  ASSERT_TRUE(ZoomViewRange(1.2, 10.0, contentEnd, start, end));  // about the right edge
  EXPECT_NEAR(start, 10.0 - 4.0 / 1.2, 1e-12);
  EXPECT_DOUBLE_EQ(end, 10.0);

  start = 3.0, end = 5.0;
  // 2 / 1.2 is about 1.67 s, raised to 2 s. The anchor 3.5 lay a quarter of the way into 3..5 and
  // must stay there.
  ASSERT_TRUE(ZoomViewRange(1.2, 3.5, contentEnd, start, end));  // never narrower than 2 s
  EXPECT_DOUBLE_EQ(end - start, 2.0);
  EXPECT_DOUBLE_EQ((3.5 - start) / 2.0, 0.25);

  for (double bad : {0.0, -1.0, kNaN, kInf}) EXPECT_FALSE(ZoomViewRange(bad, 4.0, contentEnd, start, end));
}

TEST(DisplayOrderText, LenientReaderDropsRepeatsAndJunk) {
  const ON_UUID a = ON_UuidFromString(L"11111111-2222-3333-4444-555555555555");
  const ON_UUID b = ON_UuidFromString(L"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
  CRhinoDoc doc;
  // Braces, parentheses and doubled separators are skipped; the second copy of the first id, the
  // plain word and the nil id are dropped.
  const ON_wString text = L"{" + ON_UuidToString(a) + L"}, (" + ON_UuidToString(b) + L");;" + ON_UuidToString(a) +
                          L" word ((00000000-0000-0000-0000-000000000000))";
  doc.SetDocTextString(L"Tamsorin.TrackDisplayOrder", text.Array());
  TrackDisplayOrder order;
  order.Load(&doc);
  ASSERT_EQ(order.Keys().size(), 2u);
  EXPECT_EQ(order.Keys()[0], a);
  EXPECT_EQ(order.Keys()[1], b);
  EXPECT_TRUE(order.IsStored());
}

class DisplayOrderTest : public ::testing::Test {
 protected:
  void SetUp() override { manager = std::make_unique<AnimationManager>(); }
  AnimationClip Clip(const ON_UUID& object, int kind, const wchar_t* name, const wchar_t* id) {
    AnimationClip clip;
    clip.clipId = ON_UuidFromString(id);
    clip.kind = kind;
    clip.members.push_back(object);
    clip.name = name;
    return clip;
  }
  ON_wString Stored() {
    ON_wString text;
    doc.GetDocTextString(L"Tamsorin.TrackDisplayOrder", text);
    return text;
  }
  CRhinoDoc doc;
  std::unique_ptr<AnimationManager> manager;
  // A sorts after B by bytes, so only the template priority puts A first.
  const ON_UUID objectA = ON_UuidFromString(L"F0000000-0000-0000-0000-00000000000A");
  const ON_UUID objectB = ON_UuidFromString(L"10000000-0000-0000-0000-00000000000B");
  const ON_UUID objectC = ON_UuidFromString(L"80000000-0000-0000-0000-00000000000C");
};

TEST_F(DisplayOrderTest, FirstOrderFollowsPriorityThenKeepsRowsTogether) {
  ASSERT_TRUE(manager->GetOrCreateTrack(objectA, TrackType::QuaternionKey));  // priority 110
  ASSERT_TRUE(manager->GetOrCreateTrack(objectB, TrackType::Keyframe));       // priority 100
  TrackDisplayOrder order;
  const int undoBefore = doc.UndoRecordCount();
  // Sort runs inside an open undo record, where a document change would normally be recorded; the
  // count below shows that its own write leaves no step.
  const unsigned serial = doc.BeginUndoRecordEx(L"refresh inside a command");
  auto sorted = order.Sort(&doc, manager.get(),
                           {Clip(objectB, 0, L"b", L"00000000-0000-0000-0000-0000000000B1"),
                            Clip(objectA, 0, L"a", L"00000000-0000-0000-0000-0000000000A1")});
  doc.EndUndoRecord(serial);
  ASSERT_EQ(sorted.size(), 2u);
  EXPECT_EQ(sorted[0].members[0], objectA);
  EXPECT_EQ(Stored(), ON_UuidToString(objectA) + L";" + ON_UuidToString(objectB));
  EXPECT_EQ(doc.UndoRecordCount(), undoBefore);  // upkeep, never an undo step

  // A new object is appended; a second row of A sorts into A's block, keyframe
  // rows before rotation rows, then by name ignoring case.
  sorted = order.Sort(&doc, manager.get(),
                      {Clip(objectC, 0, L"c", L"00000000-0000-0000-0000-0000000000C1"),
                       Clip(objectA, 1, L"rot", L"00000000-0000-0000-0000-0000000000A2"),
                       Clip(objectB, 0, L"b", L"00000000-0000-0000-0000-0000000000B1"),
                       Clip(objectA, 0, L"Zed", L"00000000-0000-0000-0000-0000000000A3"),
                       Clip(objectA, 0, L"alpha", L"00000000-0000-0000-0000-0000000000A1")});
  std::vector<ON_wString> names;
  for (const auto& clip : sorted) names.push_back(clip.name);
  EXPECT_EQ(names, (std::vector<ON_wString>{L"alpha", L"Zed", L"rot", L"b", L"c"}));

  // Every track of B gone: its key is dropped and the string rewritten.
  order.Sort(&doc, manager.get(), {Clip(objectC, 0, L"c", L"00000000-0000-0000-0000-0000000000C1"),
                                   Clip(objectA, 0, L"a", L"00000000-0000-0000-0000-0000000000A1")});
  // B's track is still in the manager at this point, so it is the list of clips passed in that
  // decides which keys stay.
  EXPECT_EQ(Stored(), ON_UuidToString(objectA) + L";" + ON_UuidToString(objectC));

  // No tracks: the stored string stays as it was.
  order.Sort(&doc, manager.get(), {});
  // An empty list is an exception to that, or it would erase the whole order.
  EXPECT_EQ(Stored(), ON_UuidToString(objectA) + L";" + ON_UuidToString(objectC));
}

TEST_F(DisplayOrderTest, AnUnchangedOrderIsNotWrittenAgain) {
  const ON_wString stored = ON_UuidToString(objectB) + L";" + ON_UuidToString(objectA);
  doc.SetDocTextString(L"Tamsorin.TrackDisplayOrder", stored.Array());
  // Clears the flag after the setup's own write, so that only a write by Sort could set it again.
  doc.SetModifiedFlag(false);
  TrackDisplayOrder order;
  const auto sorted = order.Sort(&doc, manager.get(),
                                 {Clip(objectA, 0, L"a", L"00000000-0000-0000-0000-0000000000A1"),
                                  Clip(objectB, 0, L"b", L"00000000-0000-0000-0000-0000000000B1")});
  EXPECT_EQ(sorted[0].members[0], objectB);  // the stored order wins
  EXPECT_FALSE(doc.IsModified());
}

}  // namespace

namespace {

// Major steps are 1 s up to a span of 20 s, 5 s up to 60 s and 10 s beyond; the limits belong to
// the smaller step.
TEST(Ruler, StepsLabelsAndBoundedTicks) {
  struct Case {
    double span, major;
  } cases[] = {{4.0, 1.0}, {20.0, 1.0}, {20.5, 5.0}, {60.0, 5.0}, {61.0, 10.0}};
  for (const Case& c : cases) {
    double major = 0, minor = 0;
    RulerSteps(c.span, 400, major, minor);
    EXPECT_EQ(major, c.major) << c.span;
    EXPECT_DOUBLE_EQ(minor, c.major / 10.0);
  }

  std::vector<ON_wString> labels;
  for (const RulerTick& tick : RulerTicks(-3.5, 1.5, 0, 426)) {
    if (tick.major) labels.push_back(RulerLabel(tick.time));
  }
  EXPECT_EQ(labels, (std::vector<ON_wString>{L"-3s", L"-2s", L"-1s", L"0s", L"1s"}));
  // Rounds to zero without leaving a minus sign.
  EXPECT_EQ(RulerLabel(-0.4), L"0s");
  EXPECT_EQ(RulerLabel(2.5), L"3s");
  // Half of the 101 usable pixels is 50.5, cut to 50, where TimeAxis would round to 51.
  EXPECT_EQ(RulerTimeToX(0.5, 0.0, 1.0, 10, 127), 10 + 13 + 50);  // truncated, not rounded

  // A range read from a file: painting stays bounded and ends.
  EXPECT_LE(RulerTicks(0.0, 1e12, 0, 426).size(), 1100u);
  // A minor step of 1 s is lost when added to 1e17, so a loop that only adds steps would never
  // reach the end.
  EXPECT_LE(RulerTicks(1e17, 1e17 + 1e3, 0, 426).size(), 1100u);
  EXPECT_TRUE(RulerTicks(5.0, 5.0, 0, 426).empty());
}

}  // namespace
