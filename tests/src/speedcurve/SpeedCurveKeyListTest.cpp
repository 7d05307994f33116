/*
 * Checks the editable key list behind a speed curve: moving, adding, deleting, sorting and
 * selecting keys, and shaping the handles between them. Tests mostly build a fresh list from
 * literal keys, apply one or more edits and read the stored keys back, so the expected numbers
 * show how input is clamped or repaired. Edits that work on the selected key depend on the
 * selection given at assignment or set later. The evaluation functions serve as a second witness,
 * with finite differences compared against the reported slopes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "speedcurve/SpeedCurveKeyList.h"

#include "speedcurve_test_keys.h"

namespace {

using speedcurve_test::Key;
using speedcurve_test::kNaN;

// A selection of -1 means that no key is selected, which is what the selection-based edits are
// expected to refuse.
SpeedCurveKeyList List(std::vector<SpeedCurveKey> keys, int selected = -1) {
  SpeedCurveKeyList list;
  list.Assign(std::move(keys), selected);
  return list;
}

// The index must lie within the list, since the vector's operator[] does not check it.
const SpeedCurveKey& At(const SpeedCurveKeyList& list, int i) { return list.Keys()[(size_t)i]; }

TEST(SpeedCurveKeyList, ValueViewRange) {
  struct Case {
    std::vector<SpeedCurveKey> keys;
    double low, high;
  };
  // The view covers at least 0..1 and adds a tenth of the span on each side: values -1 and 3 span
  // 4, so the margin is 0.4 and the view is -1.4..3.4. NaN values are ignored, and with no finite
  // value at all the range is a plain 0..1 without margins.
  const Case cases[] = {
      {{}, 0.0, 1.0},
      {{Key(0, kNaN), Key(1, kNaN)}, 0.0, 1.0},
      {DefaultSpeedCurve(), -0.1, 1.1},
      {{Key(0, 0.2), Key(1, 0.6)}, -0.1, 1.1},
      {{Key(0, -1), Key(0.5, kNaN), Key(1, 3)}, -1.4, 3.4},
  };
  for (const Case& c : cases) {
    double low = 7, high = 8;
    List(c.keys).GetValueViewRange(low, high);
    EXPECT_NEAR(c.low, low, 1e-12) << c.keys.size();
    EXPECT_NEAR(c.high, high, 1e-12) << c.keys.size();
  }
}

TEST(SpeedCurveKeyList, SetKeyPositionPinsEndsAndKeepsOrder) {
  struct Case {
    int index;
    double t, value;
    bool ok;
    double expectedT;
  };
  // End keys keep their t of 0 or 1 and accept just the new value. The inner key is held 1e-6 away
  // from its neighbours, so t = 5 lands at 1 - 1e-6. The value itself is not clamped, as -2 shows.
  const Case cases[] = {
      {0, 0.4, 0.7, true, 0.0},         {2, 0.2, 0.9, true, 1.0},       {1, 5.0, 0.3, true, 1.0 - 1e-6},
      {1, -3.0, 0.3, true, 1e-6},       {1, 0.25, -2.0, true, 0.25},    {3, 0.5, 0.5, false, 0.0},
      {-1, 0.5, 0.5, false, 0.0},       {1, kNaN, 0.5, false, 0.0},     {1, 0.5, kNaN, false, 0.0},
  };
  for (const Case& c : cases) {
    SpeedCurveKeyList list = List({Key(0, 0), Key(0.5, 0.5), Key(1, 1)});
    const std::vector<SpeedCurveKey> before = list.Keys();
    EXPECT_EQ(c.ok, list.SetKeyPosition(c.index, c.t, c.value)) << c.index << " " << c.t;
    if (!c.ok) {
      for (int i = 0; i < 3; ++i) EXPECT_EQ(before[(size_t)i].t, At(list, i).t);
      continue;
    }
    EXPECT_DOUBLE_EQ(c.expectedT, At(list, c.index).t) << c.index << " " << c.t;
    EXPECT_EQ(c.value, At(list, c.index).value);
  }
  // A minimum gap keeps an inner key further from its neighbours, never past a tenth of the gap.
  SpeedCurveKeyList spaced = List({Key(0, 0), Key(0.5, 0.5), Key(1, 1)});
  spaced.SetMinimumKeyGap(1e-3);
  ASSERT_TRUE(spaced.SetKeyPosition(1, 5.0, 0.5));
  EXPECT_DOUBLE_EQ(1.0 - 1e-3, At(spaced, 1).t);
  // The neighbours are 1 apart, so a gap of 0.3 is reduced to a tenth of that, 0.1, and the key
  // stops there.
  spaced.SetMinimumKeyGap(0.3);
  ASSERT_TRUE(spaced.SetKeyPosition(1, -1.0, 0.5));
  EXPECT_DOUBLE_EQ(0.1, At(spaced, 1).t);
  // Neighbours closer than 1e-9 leave an inner key where it is.
  SpeedCurveKeyList tight = List({Key(0, 0), Key(0.5, 0.5), Key(0.5 + 2e-10, 0.7), Key(0.5 + 5e-10, 0.8), Key(1, 1)});
  // Key 2 sits between neighbours only 5e-10 apart, so the whole edit is refused, its value
  // included.
  EXPECT_FALSE(tight.SetKeyPosition(2, 0.2, 0.1));
  EXPECT_EQ(0.7, At(tight, 2).value);
}

TEST(SpeedCurveKeyList, SlopeAndWeightSettersFollowTheHandleMode) {
  struct Case {
    int mode;
    bool tiedSlopes, tiedWeights;
  };
  // Mode 0 leaves both sides independent, mode 1 ties slopes and weights, and mode 2 ties the
  // slopes alone.
  for (const Case& c : {Case{0, false, false}, Case{1, true, true}, Case{2, true, false}}) {
    SpeedCurveKeyList list = List({Key(0, 0, 1, 1, 0.3, 0.3, c.mode), Key(1, 1)});
    // These calls build on one another, so their order matters: in mode 0 the in slope is still
    // the 1e6 left by the first setter when the out slope becomes 0. Slopes are limited to 1e6 and
    // a NaN slope turns into 0; a NaN weight turns into 1/3 and 1.7 is cut to 1.
    ASSERT_TRUE(list.SetKeyInSlope(0, 5e6));
    EXPECT_EQ(1000000.0, At(list, 0).inSlope);
    EXPECT_EQ(c.tiedSlopes ? 1000000.0 : 1.0, At(list, 0).outSlope) << c.mode;
    ASSERT_TRUE(list.SetKeyOutSlope(0, kNaN));
    EXPECT_EQ(0.0, At(list, 0).outSlope);
    EXPECT_EQ(c.tiedSlopes ? 0.0 : 1000000.0, At(list, 0).inSlope) << c.mode;
    ASSERT_TRUE(list.SetKeyInWeight(0, kNaN));
    EXPECT_DOUBLE_EQ(1.0 / 3.0, At(list, 0).inWeight);
    EXPECT_DOUBLE_EQ(c.tiedWeights ? 1.0 / 3.0 : 0.3, At(list, 0).outWeight) << c.mode;
    ASSERT_TRUE(list.SetKeyOutWeight(0, 1.7));
    EXPECT_EQ(1.0, At(list, 0).outWeight);
    EXPECT_DOUBLE_EQ(c.tiedWeights ? 1.0 : 1.0 / 3.0, At(list, 0).inWeight) << c.mode;
    EXPECT_FALSE(list.SetKeyInSlope(2, 1.0));
    EXPECT_FALSE(list.SetKeyOutWeight(-1, 0.5));
  }
}

TEST(SpeedCurveKeyList, HandleModeReconcilesTheKey) {
  struct Case {
    int mode, storedMode;
    double in, out, wi, wo;
  };
  // Tying takes the average of both sides: slopes 2 and 4 give 3, and in mode 1 weights 0.2 and
  // 0.6 give 0.4. Modes outside 0..2 are clamped, so 9 acts as 2 and -4 as 0.
  const Case cases[] = {
      {1, 1, 3, 3, 0.4, 0.4},
      {2, 2, 3, 3, 0.2, 0.6},
      {0, 0, 2, 4, 0.2, 0.6},
      {9, 2, 3, 3, 0.2, 0.6},
      {-4, 0, 2, 4, 0.2, 0.6},
  };
  for (const Case& c : cases) {
    SpeedCurveKeyList list = List({Key(0, 0, 2, 4, 0.2, 0.6, 1), Key(1, 1)}, 0);
    ASSERT_TRUE(list.SetSelectedHandleMode(c.mode));
    const SpeedCurveKey& k = At(list, 0);
    EXPECT_EQ(c.storedMode, k.mode);
    EXPECT_DOUBLE_EQ(c.in, k.inSlope) << c.mode;
    EXPECT_DOUBLE_EQ(c.out, k.outSlope) << c.mode;
    EXPECT_DOUBLE_EQ(c.wi, k.inWeight) << c.mode;
    EXPECT_DOUBLE_EQ(c.wo, k.outWeight) << c.mode;
  }
  // Non-finite handles are repaired, and nothing happens without a selection.
  SpeedCurveKeyList broken = List({Key(0, 0, kNaN, kNaN, kNaN, 2.0, 1), Key(1, 1)}, 0);
  ASSERT_TRUE(broken.SetSelectedHandleMode(0));
  EXPECT_EQ(0.0, At(broken, 0).inSlope);
  EXPECT_DOUBLE_EQ(1.0 / 3.0, At(broken, 0).inWeight);
  EXPECT_EQ(1.0, At(broken, 0).outWeight);
  EXPECT_FALSE(List({Key(0, 0), Key(1, 1)}).SetSelectedHandleMode(1));
}

TEST(SpeedCurveKeyList, LinearAndSmoothTangents) {
  SpeedCurveKeyList list = List({Key(0, 0, 1, 1, 0.2, 0.5, 1), Key(0.5, 0.8, 3, 3, 0.1, 0.9, 2), Key(1, 1, 1, 1, 0.6, 0.2, 1)}, 1);
  // Linear handles follow the secants to both neighbours: 0.8 / 0.5 = 1.6 before the key and 0.2 /
  // 0.5 = 0.4 after it. The neighbours' facing handles must change too, or the segments would
  // still bend.
  ASSERT_TRUE(list.MakeSelectedKeyLinear());
  EXPECT_DOUBLE_EQ(1.6, At(list, 1).inSlope);
  EXPECT_DOUBLE_EQ(0.4, At(list, 1).outSlope);
  EXPECT_DOUBLE_EQ(1.6, At(list, 0).outSlope);
  EXPECT_DOUBLE_EQ(0.4, At(list, 2).inSlope);
  // The neighbours also become mode 0, since just one of their two sides was rewritten.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(0, At(list, i).mode) << i;
  EXPECT_DOUBLE_EQ(1.0 / 3.0, At(list, 0).outWeight);
  EXPECT_DOUBLE_EQ(1.0 / 3.0, At(list, 2).inWeight);
  EXPECT_EQ(0.2, At(list, 0).inWeight);  // the far sides stay
  EXPECT_TRUE(list.IsSegmentLinear(0, 1));
  EXPECT_TRUE(list.IsSegmentLinear(1, 2));
  // Only two adjacent, existing keys form a segment, so the same key twice or an index past the
  // end gives false.
  EXPECT_FALSE(list.IsSegmentLinear(1, 1));
  EXPECT_FALSE(list.IsSegmentLinear(1, 3));

  // An inner key takes the secant between its neighbours, (1 - 0) / (1 - 0) = 1. The first segment
  // rises at 1.6, so it is no longer straight.
  ASSERT_TRUE(list.MakeSelectedKeySmooth());
  EXPECT_DOUBLE_EQ(1.0, At(list, 1).inSlope);
  EXPECT_DOUBLE_EQ(1.0, At(list, 1).outSlope);
  EXPECT_EQ(1, At(list, 1).mode);
  EXPECT_FALSE(list.IsSegmentLinear(0, 1));
  // An end key takes the secant of the first or last segment.
  list.SelectKey(2);
  ASSERT_TRUE(list.MakeSelectedKeySmooth());
  EXPECT_DOUBLE_EQ(0.4, At(list, 2).inSlope);
}

TEST(SpeedCurveKeyList, AddKeyKeepsTheShapeAndReusesNearKeys) {
  SpeedCurveKeyList list;
  list.SetDefaultCurve();
  int index = -1;
  ASSERT_TRUE(list.AddKeyAt(0.5, index));
  ASSERT_EQ(1, index);
  ASSERT_EQ(3, list.GetKeyCount());
  EXPECT_NEAR(0.5, At(list, 1).value, 1e-6);
  EXPECT_NEAR(1.0, At(list, 1).inSlope, 1e-6);
  EXPECT_EQ(At(list, 1).inSlope, At(list, 1).outSlope);
  // This is 5e-5 from the key at 0.5, so that key's index is returned and nothing is inserted. The
  // same happens next to the end key below.
  ASSERT_TRUE(list.AddKeyAt(0.50005, index));
  EXPECT_EQ(1, index);
  EXPECT_EQ(3, list.GetKeyCount());
  ASSERT_TRUE(list.AddKeyAt(0.99995, index));
  EXPECT_EQ(2, index);
  EXPECT_FALSE(list.AddKeyAt(kNaN, index));
  EXPECT_EQ(-1, index);

  // On an eased curve the new key sits on the curve with the curve's slope,
  // and the curve keeps its values around it.
  SpeedCurveKeyList eased = List({Key(0, 0, 1, 0), Key(1, 1, 0, 1)});
  const double probe[] = {0.1, 0.25, 0.4, 0.6, 0.9};
  double before[5];
  // The samples and the slope must be taken before the insertion, as they are the reference for
  // the changed curve.
  for (int i = 0; i < 5; ++i) before[i] = eased.EvaluateCurve(probe[i]);
  const double slope = eased.EvaluateCurveSlope(0.3);
  ASSERT_TRUE(eased.AddKeyAt(0.3, index));
  // The expected value is extrapolated from the sample at 0.25 along the slope at 0.3; the
  // tolerance absorbs the curvature over that 0.05 step.
  EXPECT_NEAR(before[1] + (0.3 - 0.25) * slope, At(eased, 1).value, 0.01);
  EXPECT_NEAR((eased.EvaluateCurve(0.3001) - eased.EvaluateCurve(0.2999)) / 0.0002, slope, 0.05);
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(before[i], eased.EvaluateCurve(probe[i]), 0.03) << probe[i];

  SpeedCurveKeyList one = List({Key(0.5, 0.5)});
  // A single key has no segment to split, so adding fails.
  EXPECT_FALSE(one.AddKeyAt(0.2, index));
}

TEST(SpeedCurveKeyList, SlopeOfTheCurve) {
  const SpeedCurveKeyList eased = List({Key(0, 0, 2, 0), Key(1, 1, 0, 3)});
  EXPECT_EQ(0.0, eased.EvaluateCurveSlope(-1.0));  // first key's out slope
  EXPECT_EQ(0.0, eased.EvaluateCurveSlope(2.0));   // last key's in slope
  for (double x : {0.2, 0.5, 0.8}) {
    const double numeric = (eased.EvaluateCurve(x + 1e-5) - eased.EvaluateCurve(x - 1e-5)) / 2e-5;
    EXPECT_NEAR(numeric, eased.EvaluateCurveSlope(x), 1e-3) << x;
  }
  // With one key the slope is reported as 1, whatever slopes the key itself carries.
  EXPECT_EQ(1.0, List({Key(0, 0, 5, 5)}).EvaluateCurveSlope(0.5));
  // The two middle keys are 1e-10 apart; their secant would be 0.8 / 1e-10 = 8e9, but a segment
  // this narrow yields 0.
  EXPECT_EQ(0.0, List({Key(0, 0), Key(0.5, 0.1), Key(0.5 + 1e-10, 0.9), Key(1, 1)}).EvaluateCurveSlope(0.5 + 5e-11));
}

TEST(SpeedCurveKeyList, DeleteOnlyInnerKeys) {
  struct Case {
    int keyCount, selected;
    bool ok;
    int selectedAfter;
  };
  const Case cases[] = {{2, 0, false, 0}, {3, 0, false, 0}, {3, 2, false, 2}, {3, -1, false, -1}, {3, 1, true, 1}, {4, 2, true, 2}};
  for (const Case& c : cases) {
    std::vector<SpeedCurveKey> keys;
    // Each value equals the key's original index, which lets the check below tell which key took
    // the deleted one's place.
    for (int i = 0; i < c.keyCount; ++i) keys.push_back(Key((double)i / (c.keyCount - 1), i));
    SpeedCurveKeyList list = List(keys, c.selected);
    EXPECT_EQ(c.ok, list.DeleteSelectedKey()) << c.keyCount << " " << c.selected;
    EXPECT_EQ(c.keyCount - (c.ok ? 1 : 0), list.GetKeyCount());
    EXPECT_EQ(c.selectedAfter, list.GetSelectedKeyIndex());
    if (c.ok) {
      EXPECT_EQ(c.selected + 1, At(list, c.selectedAfter).value);  // the key that followed
    }
  }
}

TEST(SpeedCurveKeyList, SortAndReselect) {
  SpeedCurveKeyList list = List({Key(1, 1), Key(0.5, 0.3), Key(0, 0)}, -1);
  // Sorting changes the indices, so the key to select is named by its t and value rather than by
  // its old index.
  list.SortKeysAndReselect(0, 0);
  EXPECT_EQ(0, list.GetSelectedKeyIndex());
  EXPECT_EQ(0.5, At(list, 1).t);
  // The value is off by 5e-7 and still matches, so the comparison has a tolerance.
  list.SortKeysAndReselect(0.5, 0.3000005);
  EXPECT_EQ(1, list.GetSelectedKeyIndex());
  SpeedCurveKeyList none = List({Key(0, 0.5), Key(1, 1)}, -1);
  none.SortKeysAndReselect(0, 0);
  EXPECT_EQ(0, none.GetSelectedKeyIndex());
  SpeedCurveKeyList kept = List({Key(0, 0.5), Key(0.5, 0.7), Key(1, 1)}, 2);
  // No key lies at this position, so the earlier selection of index 2 stays.
  kept.SortKeysAndReselect(0.2, 0.2);
  EXPECT_EQ(2, kept.GetSelectedKeyIndex());
  SpeedCurveKeyList empty;
  empty.SortKeysAndReselect(0, 0);
  EXPECT_EQ(-1, empty.GetSelectedKeyIndex());
}

TEST(SpeedCurveKeyList, SelectionChangesOnlyWhenDifferent) {
  SpeedCurveKeyList list = List({Key(0, 0), Key(1, 1)}, 0);
  EXPECT_FALSE(list.SelectKey(0));
  // An index out of range clears the selection to -1, which counts as a change here. The later -3
  // also means no selection, so it changes nothing and returns false.
  EXPECT_TRUE(list.SelectKey(5));
  EXPECT_EQ(-1, list.GetSelectedKeyIndex());
  EXPECT_FALSE(list.SelectKey(-3));
  EXPECT_TRUE(list.SelectKey(1));
}

}  // namespace
