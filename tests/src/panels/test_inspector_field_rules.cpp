// Typed field values of the GD1 and XZ1 pages: what each field makes of bad
// input, and that a commit leaves the fields the user did not touch alone.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "panels/GD1InspectorRules.h"
#include "panels/InspectorFieldRules.h"
#include "panels/XZ1InspectorRules.h"
#include "win_controls.h"

using namespace inspectors;

namespace {

// These strings are named constants because the tables below hold only c_str() pointers into them,
// and the strings have to outlive the rows.
const std::wstring kLongNumber = L"1" + std::wstring(299, L'0');  // 300 characters, 1e299
// 300 nines are just under 1e300: far past the range of int but still a finite double, so the
// count saturates while the other fields take the value.
const std::wstring kLongDigits(300, L'9');
const std::wstring kNegativeLongDigits = L"-" + kLongDigits;

// Same value, NaN equal to NaN, -0 different from 0.
bool SameDouble(double a, double b) {
  // NaN compares unequal even to itself, so it is settled first. The sign bit is compared as well
  // because 0 == -0 is true.
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

// NaN in one of the double columns stands for "the stored value is kept". The count column has no
// such marker and writes the stored 7 out.
struct BadInputRow {
  const wchar_t* text;
  int count;
  double spacing, cycles, startOffset, length;
};

}  // namespace

// Each row types the same text into every field of a GD1 page whose track
// holds count 7, spacing 2.5, cycles 3, start offset 4.
TEST(GD1FieldRules, BadInputTableClampsOrKeeps) {
  // The stored count 7, spacing 2.5 and offset 4 differ from the clamped results 1 and 0, so a
  // kept value cannot be mistaken for a clamped one.
  const GD1FieldValues stored{7, 2.5, 3.0, 4.0};
  const double keep = std::nan("");  // marks "keeps the stored value"
  // Blank text keeps the stored values, and a length of 0 asks for no rescale. "abc" reads as 0 in
  // the count, which clamps to 1, but is no number for the other fields, which keep theirs. The
  // count stops at the first character that is not a digit, so "1e308" gives 1 and " 3.5 cm" gives
  // 3, and it is held to 1 to 200. Spacing does not go below 0 and cycles not below kGD1MinCycles,
  // while the start offset may be negative.
  const BadInputRow rows[] = {
      {L"", 7, keep, keep, keep, 0.0},
      {L"   ", 7, keep, keep, keep, 0.0},
      {L"abc", 1, keep, keep, keep, 0.0},
      {L"nan", 1, 0.0, kGD1MinCycles, 0.0, 0.0},
      {L"inf", 1, 0.0, kGD1MinCycles, 0.0, 0.0},
      {L"-inf", 1, 0.0, kGD1MinCycles, 0.0, 0.0},
      {L"1e308", 1, 1e308, 1e308, 1e308, 1e308},
      {L"1e999", 1, 0.0, kGD1MinCycles, 0.0, 0.0},
      {L"-0", 1, 0.0, kGD1MinCycles, 0.0, 0.0},
      {L"12abc", 12, 12.0, 12.0, 12.0, 12.0},
      {L" 3.5 cm", 3, 3.5, 3.5, 3.5, 3.5},
      {L"0", 1, 0.0, kGD1MinCycles, 0.0, 0.0},
      {L"-5", 1, 0.0, kGD1MinCycles, -5.0, 0.0},
      {L"250", 200, 250.0, 250.0, 250.0, 250.0},
      {L"0.05", 1, 0.05, kGD1MinCycles, 0.05, 0.05},
      {kLongNumber.c_str(), 200, 1e299, 1e299, 1e299, 1e299},
      {kLongDigits.c_str(), 200, std::stod(std::string(300, '9')), std::stod(std::string(300, '9')),
       std::stod(std::string(300, '9')), std::stod(std::string(300, '9'))},
      {kNegativeLongDigits.c_str(), 1, 0.0, kGD1MinCycles, -std::stod(std::string(300, '9')), 0.0},
  };
  int rowIndex = 0;
  for (const BadInputRow& row : rows) {
    // The row number goes into the trace because some of the texts are 300 characters long.
    SCOPED_TRACE(testing::Message() << "row " << rowIndex++);
    GD1FieldTexts texts;
    for (GD1FieldText* f : {&texts.count, &texts.spacing, &texts.cycles, &texts.startOffset, &texts.length}) {
      f->text = row.text;
      // Without this mark the text would be ignored and the stored value kept, whatever was typed.
      f->changed = true;
    }
    const GD1FieldCommit commit = ReadGD1Fields(stored, texts);
    EXPECT_EQ(commit.values.count, row.count);
    // SameDouble also tells -0 from 0, so the "-0" row proves that the field gives a plain 0.
    EXPECT_TRUE(SameDouble(commit.values.spacing, std::isnan(row.spacing) ? stored.spacing : row.spacing))
        << commit.values.spacing;
    EXPECT_TRUE(SameDouble(commit.values.cycles, std::isnan(row.cycles) ? stored.cycles : row.cycles))
        << commit.values.cycles;
    EXPECT_TRUE(SameDouble(commit.values.startOffset, std::isnan(row.startOffset) ? stored.startOffset : row.startOffset))
        << commit.values.startOffset;
    EXPECT_TRUE(SameDouble(commit.length, row.length)) << commit.length;
    // Whatever was typed, no infinity or NaN may reach the track or the rescale.
    for (double v : {commit.values.spacing, commit.values.cycles, commit.values.startOffset, commit.length})
      EXPECT_TRUE(std::isfinite(v));
  }
}

// Tabbing through the fields changes nothing: values with more than six
// digits and an unset start offset survive a commit whose texts were all
// written by the last reload, and an untouched Length asks for no rescale.
TEST(GD1FieldRules, UnchangedFieldsKeepStoredValuesExactly) {
  // Six digits cannot hold these values: 0.123456789 is shown as 0.123457, so reading the shown
  // text back would change the track.
  const GD1FieldValues stored{3, 0.123456789, 1.23456789, std::nan("")};
  GD1FieldTexts texts;
  texts.count.text = L"3";
  texts.spacing.text = FormatSixDigits(stored.spacing);
  texts.cycles.text = FormatSixDigits(stored.cycles);
  // An unset offset is shown as 0. Parsing that text would turn "unset" into a real offset of 0,
  // which is why the changed mark decides and not the text.
  texts.startOffset.text = L"0";
  texts.length.text = LengthFieldText(12.3456789);
  const GD1FieldCommit commit = ReadGD1Fields(stored, texts);
  EXPECT_EQ(commit.values.count, 3);
  EXPECT_EQ(commit.values.spacing, stored.spacing);
  EXPECT_EQ(commit.values.cycles, stored.cycles);
  EXPECT_TRUE(std::isnan(commit.values.startOffset));
  EXPECT_EQ(commit.length, 0.0);

  // Now the Spacing text is read back and its six digits replace the stored value. Cycles still
  // keeps its full precision.
  texts.spacing.changed = true;  // only Spacing typed
  const GD1FieldCommit typed = ReadGD1Fields(stored, texts);
  EXPECT_EQ(typed.values.spacing, 0.123457);
  EXPECT_EQ(typed.values.cycles, stored.cycles);
}

TEST(GD1FieldRules, MemoReportsOnlyEditedOrRewrittenFields) {
  FieldTextMemo memo;
  // The memo keeps the last text a reload wrote for each edit. With nothing remembered there is
  // nothing to compare against, so the field counts as changed.
  EXPECT_TRUE(memo.Changed(kGD1CountEdit, L"3"));  // never written by a reload
  memo.Remember(kGD1CountEdit, L"3");
  EXPECT_FALSE(memo.Changed(kGD1CountEdit, L"3"));
  // The comparison is on the text and not on the number, so a trailing space is already an edit.
  EXPECT_TRUE(memo.Changed(kGD1CountEdit, L"3 "));
  memo.Forget(kGD1CountEdit);  // a slider wrote the text
  EXPECT_TRUE(memo.Changed(kGD1CountEdit, L"3"));
}

TEST(GD1FieldRules, StartFractionWrapsOnClosedPathsAndClampsOnOpenOnes) {
  // The fraction is offset / length. On a closed path 12 / 10 = 1.2 wraps to 0.2, -0.2 wraps to
  // 0.8 and a full 1 becomes 0. An open path cuts 1.2 to 1 and -0.2 to 0. A zero length, a NaN
  // offset or a quotient that overflows, such as 1e308 / 1e-300, gives back the fraction passed in
  // as the last argument.
  struct Row {
    double offset, length;
    bool closed;
    double fraction;
  } rows[] = {
      {12.0, 10.0, true, 0.2},  {-2.0, 10.0, true, 0.8}, {12.0, 10.0, false, 1.0}, {-2.0, 10.0, false, 0.0},
      {10.0, 10.0, true, 0.0},  {5.0, 10.0, false, 0.5}, {5.0, 0.0, true, 0.25},   {std::nan(""), 10.0, true, 0.25},
      {1e308, 1e-300, true, 0.25},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.offset << " on " << r.length << (r.closed ? " closed" : " open"));
    const double f = StartFractionForOffset(r.offset, r.length, r.closed, 0.25);
    EXPECT_NEAR(f, r.fraction, 1e-12);
    // Checked apart from the value, since the tolerance above would let a fraction slightly
    // outside the range pass.
    EXPECT_TRUE(f >= 0.0 && f <= 1.0);
  }
  EXPECT_EQ(StartFractionForOffset(-1e-17, 10.0, true, 0.25), 0.0);  // would round to 1 otherwise
}

TEST(GD1FieldRules, ShownStartOffsetFallsBackToFractionOfLength) {
  // A stored offset wins over the fraction. Without one the text is fraction times length, 0.5 *
  // 10 = 5, and a NaN fraction gives 0 instead of spreading into the field.
  EXPECT_EQ(ShownStartOffset(3.0, 0.5, 10.0), 3.0);
  EXPECT_EQ(ShownStartOffset(std::nan(""), 0.5, 10.0), 5.0);
  EXPECT_EQ(ShownStartOffset(std::nan(""), 0.5, 0.0), 0.0);
  EXPECT_EQ(ShownStartOffset(std::nan(""), std::nan(""), 10.0), 0.0);
}

TEST(GD1FieldRules, LengthRatioIgnoresDegenerateRequests) {
  // A ratio of 0 means "do not rescale". It is returned for a zero length on either side, for NaN,
  // for a quotient that overflows, for a typed length as tiny as 1e-12, and for 10 + 1e-10 on 10,
  // where the difference is too small to count as a change.
  struct Row {
    double typed, curve, ratio;
  } rows[] = {
      {20.0, 10.0, 2.0}, {5.0, 10.0, 0.5}, {10.0, 10.0, 0.0}, {10.0 + 1e-10, 10.0, 0.0}, {0.0, 10.0, 0.0},
      {1e-12, 10.0, 0.0}, {20.0, 0.0, 0.0}, {1e308, 1e-300, 0.0}, {std::nan(""), 10.0, 0.0},
  };
  for (const Row& r : rows) EXPECT_EQ(LengthRescaleRatio(r.typed, r.curve), r.ratio) << r.typed << " / " << r.curve;
  EXPECT_EQ(LengthFieldText(12.3456789), ON_wString(L"12.3457"));
  // Lengths with no usable value show as an empty field, which the page reads back as no request.
  EXPECT_EQ(LengthFieldText(0.0), ON_wString());
  EXPECT_EQ(LengthFieldText(std::numeric_limits<double>::infinity()), ON_wString());
}

TEST(GD1FieldRules, RowLabelsRunFromBToZThenByNumber) {
  EXPECT_EQ(GD1RowLabel(0), ON_wString(L"Object B"));
  // The letter is 'B' plus the index, and index 24 reaches Z. From there the number is the index
  // plus 2, because the main object takes the first place.
  EXPECT_EQ(GD1RowLabel(24), ON_wString(L"Object Z"));
  EXPECT_EQ(GD1RowLabel(25), ON_wString(L"Object 27"));
  EXPECT_EQ(GD1RowLabel(99), ON_wString(L"Object 101"));
}

TEST(InspectorFieldRules, IntegerFieldSaturatesAndReadsLeadingNumber) {
  // Empty text is the only row that reports failure, and it leaves the output untouched. "abc"
  // succeeds with 0. Values beyond int stop at its limits; the lowest is written as -2147483647 -
  // 1 because 2147483648 does not fit an int literal.
  struct Row {
    const wchar_t* text;
    bool parsed;
    int value;
  } rows[] = {
      {L"", false, -1},     {L"abc", true, 0},     {L"42x", true, 42},  {L" -7 ", true, -7},
      {L"+5", true, 5},     {L"1e308", true, 1},   {L"-0", true, 0},    {kLongDigits.c_str(), true, 2147483647},
      {L"2147483648", true, 2147483647}, {L"-2147483648", true, -2147483647 - 1},
  };
  for (const Row& r : rows) {
    // Set anew for each row, so the -1 expected for empty text shows that the parser did not write
    // to it.
    int v = -1;
    EXPECT_EQ(ParseIntField(r.text, v), r.parsed) << std::wstring(r.text).substr(0, 12).c_str();
    EXPECT_EQ(v, r.value);
  }
}

// ---- XZ1 angle, turns and trackbar ----

TEST(InspectorFieldRules, NumbersThatAreNotFiniteShowAsEmptyText) {
  // -0 loses its sign in the text. 5e-324 is the smallest positive double, whose nearest decimal
  // digits are 4.94066e-324, so even that value is shown and not flushed to 0.
  struct Case {
    double value;
    const wchar_t *six, *ten;
  } cases[] = {{-0.0, L"0", L"0"},
               {1e300, L"1e+300", L"1e+300"},
               {5e-324, L"4.94066e-324", L"4.940656458e-324"},
               {HUGE_VAL, L"", L""},
               {-HUGE_VAL, L"", L""},
               {std::nan(""), L"", L""}};
  for (const Case& c : cases) {
    EXPECT_STREQ(FormatSixDigits(c.value).Array(), c.six) << c.value;
    EXPECT_STREQ(FormatTenDigits(c.value).Array(), c.ten) << c.value;
  }
}

TEST(XZ1AngleRules, FormatCyclesRoundsToHundredthsWithoutTrailingZeros) {
  // The value is rounded to hundredths and held to 10000 turns either way. -1e-9 rounds to nothing
  // and shows "0" without a minus sign, 2.999 becomes "3", and the half in 0.105 goes up to 0.11.
  struct Row {
    double turns;
    const wchar_t* text;
  } rows[] = {
      {1.5, L"1.5"},  {2.25, L"2.25"},  {-0.5, L"-0.5"},     {3.0, L"3"},       {1.0 / 3.0, L"0.33"},
      {0.0, L"0"},    {-1e-9, L"0"},    {2.999, L"3"},       {20000, L"10000"}, {-20000, L"-10000"},
      {0.105, L"0.11"}, {std::nan(""), L""}, {std::numeric_limits<double>::infinity(), L""},
  };
  for (const Row& r : rows) EXPECT_EQ(FormatCycles(r.turns), ON_wString(r.text)) << r.turns;
}

TEST(XZ1AngleRules, AngleEntryKeepsSignAndReverseTogether) {
  // Reverse turns a typed 90 into -90, while a typed -90 keeps its own sign. The limit is 10000
  // turns, 10000 * 360 = 3.6e6 degrees. Input that is not finite falls back to one turn: even
  // minus infinity gives +360, and only reverse makes it -360.
  struct Row {
    double typed;
    bool reverse;
    double angle;
  } rows[] = {
      {-90, false, -90},    {90, true, -90},        {90, false, 90},     {0, false, 0},   {-0.0, false, 0},
      {5e6, false, 3.6e6},  {-5e6, false, -3.6e6},  {std::nan(""), false, 360}, {std::nan(""), true, -360},
      {std::numeric_limits<double>::infinity(), false, 360}, {-std::numeric_limits<double>::infinity(), false, 360},
  };
  for (const Row& r : rows) {
    const double a = AngleFromEntry(r.typed, r.reverse);
    EXPECT_TRUE(SameDouble(a, r.angle)) << r.typed << (r.reverse ? " reversed" : "") << " gave " << a;
  }
}

TEST(XZ1AngleRules, CyclesEntryRoundsBeforeTurningIntoDegrees) {
  // 0.333 turns become 0.33 first and then 0.33 * 360 = 118.8 degrees, so the angle agrees with
  // the two decimals that FormatCycles shows. The limit of 10000 turns applies here too.
  struct Row {
    double turns, angle;
  } rows[] = {
      {2.5, 900},          {0.333, 0.33 * 360},  {20000, 3.6e6},    {-20000, -3.6e6},
      {std::nan(""), 360}, {1e-7, 0},            {-0.25, -90},
  };
  for (const Row& r : rows) EXPECT_DOUBLE_EQ(AngleFromCycles(r.turns), r.angle) << r.turns;
}

TEST(XZ1AngleRules, TrackbarShowsWholeTurns) {
  // The maximum is at least 10 and otherwise the turns rounded up: 4000 / 360 = 11.1 gives 12. The
  // position is the nearest whole turn, so 2.5 turns stand at 3 and a quarter turn at 0.
  struct Row {
    double angle;
    int maximum, position;
  } rows[] = {
      {900, 10, 3},   {-1440, 10, 4}, {0, 10, 0},  {360, 10, 1},           {3.6e6, 10000, 10000},
      {4000, 12, 11}, {-90, 10, 0},   {540, 10, 2}, {std::nan(""), 10, 0},
  };
  for (const Row& r : rows) {
    // The bar has no side for negative turns, so the sign is dropped here and comes back through
    // the reverse argument of AngleFromTrackbar.
    const double turns = std::fabs(r.angle / 360.0);
    const int maximum = TrackbarMaximumForTurns(turns);
    EXPECT_EQ(maximum, r.maximum) << r.angle;
    EXPECT_EQ(TrackbarPositionForTurns(turns, maximum), r.position) << r.angle;
  }
  EXPECT_EQ(AngleFromTrackbar(4, true), -1440.0);
  // A negative position is treated as 0.
  EXPECT_EQ(AngleFromTrackbar(-3, false), 0.0);
}

TEST(XZ1AngleRules, DefaultClipLastsTheTrackWithinLimits) {
  // The end is start plus duration, 3 + 2 = 5, with the duration held between 0.1 and 60. A
  // duration of 0 or NaN counts as not given and becomes 2.
  struct Row {
    double start, duration, end;
  } rows[] = {
      {0, 4, 4}, {1, 4, 4}, {0, 0, 2}, {3, 2, 5}, {0, 1000, 60}, {0, 0.01, 0.1}, {0, std::nan(""), 2},
  };
  for (const Row& r : rows) {
    const auto clip = DefaultRotationClip(r.start, r.duration);
    EXPECT_EQ(clip.first, r.start);
    EXPECT_DOUBLE_EQ(clip.second, r.end) << r.start << " + " << r.duration;
  }
  double start = 0, end = 0;
  // The span runs from the earliest start to the latest end, whatever the order of the clips. The
  // 0.5 has no effect while there are clips.
  RotationClipSpan({{2, 3}, {1, 1.5}}, 0.5, start, end);
  EXPECT_EQ(start, 1.0);
  EXPECT_EQ(end, 3.0);
  RotationClipSpan({}, -1.0, start, end);
  EXPECT_EQ(start, 0.0);
  // With no clips the end is NaN, so a caller has to test for it before using it as a time.
  EXPECT_TRUE(std::isnan(end));
}

// ---- shared helpers ----

TEST(InspectorFieldRules, ShiftColorClampsEachChannel) {
  // The three channels share one integer, so each is clamped by itself: 10 - 40 gives 0 and 250 +
  // 40 gives 255, with no borrow or carry into the neighbouring channel.
  EXPECT_EQ(ShiftColor(RGB(40, 120, 230), -25), RGB(15, 95, 205));
  EXPECT_EQ(ShiftColor(RGB(40, 120, 230), 18), RGB(58, 138, 248));
  EXPECT_EQ(ShiftColor(RGB(10, 250, 128), -40), RGB(0, 210, 88));
  EXPECT_EQ(ShiftColor(RGB(10, 250, 128), 40), RGB(50, 255, 168));
}

TEST(InspectorFieldRules, ScrollRequestsMoveByLinesPagesAndNotches) {
  // A line is 40 pixels and a page is the page size, or 120 when that is 0. The thumb codes take
  // the track value instead of the position. Results are held to 0 and the maximum, so a thumb at
  // 900 gives 200, and a code that asks for no movement returns the position as it was.
  struct Row {
    int code, position, page, track, maximum, result;
  } rows[] = {
      {SB_LINEDOWN, 0, 100, 0, 200, 40}, {SB_LINEUP, 20, 100, 0, 200, 0},  {SB_PAGEDOWN, 0, 100, 0, 200, 100},
      {SB_PAGEDOWN, 0, 0, 0, 200, 120},  {SB_PAGEUP, 150, 100, 0, 200, 50}, {SB_THUMBTRACK, 0, 100, 77, 200, 77},
      {SB_THUMBPOSITION, 0, 100, 900, 200, 200}, {SB_TOP, 90, 100, 0, 200, 0}, {SB_BOTTOM, 0, 100, 0, 200, 200},
      {SB_ENDSCROLL, 33, 100, 0, 200, 33},
  };
  for (const Row& r : rows)
    EXPECT_EQ(ScrollRequestPosition(r.code, r.position, r.page, r.track, r.maximum), r.result) << "code " << r.code;
  // A wheel notch is 120 and moves 40 pixels, with negative values going down. 240 is two notches
  // up, 100 - 80 = 20, and -1200 would reach 500 but stops at 200.
  EXPECT_EQ(WheelScrollPosition(-120, 0, 200), 40);
  EXPECT_EQ(WheelScrollPosition(240, 100, 200), 20);
  EXPECT_EQ(WheelScrollPosition(60, 100, 200), 100);  // below one notch
  EXPECT_EQ(WheelScrollPosition(-1200, 100, 200), 200);
}

// A frame turned by the track's rotation (given in the track's own axes)
// comes back to where it was before the turn.
TEST(XZ1RestFrame, UndoesTheTrackRotationInWorldAxes) {
  ON_Plane trackFrame;
  // The frame's x axis is world z and its y axis is world x, which makes its z axis world y. A
  // turn about the track's own z is therefore a turn about world y, and mixing up the two sets of
  // axes would show.
  trackFrame.CreateFromFrame(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 1), ON_3dVector(1, 0, 0));
  ON_Plane rest;
  rest.CreateFromFrame(ON_3dPoint(1, 2, 3), ON_3dVector(1, 1, 0), ON_3dVector(-1, 1, 1));
  const ON_Quaternion q = ON_Quaternion::Rotation(0.7, ON_3dVector(0, 0, 1));
  const ON_Quaternion qP = PlaneToQuaternion(trackFrame);
  // q is given in the track's axes. Going into world axes, turning and going back, qP * q *
  // conjugate(qP), gives the same turn for world vectors.
  const ON_Quaternion qW = qP * q * qP.Conjugate();
  // Only the axes are turned and the origin stays, which is why the origin is compared exactly
  // below and the axes within a tolerance.
  ON_Plane turned = rest;
  turned.xaxis = qW.Rotate(rest.xaxis);
  turned.yaxis = qW.Rotate(rest.yaxis);
  turned.zaxis = qW.Rotate(rest.zaxis);
  const ON_Plane back = RestPlane(q, trackFrame, turned);
  EXPECT_EQ(back.origin, rest.origin);
  for (const auto& [got, want] : {std::pair{back.xaxis, rest.xaxis}, {back.yaxis, rest.yaxis}, {back.zaxis, rest.zaxis}})
    EXPECT_LT((got - want).Length(), 1e-12);
  // No rotation leaves the frame alone; the world plane is the identity turn.
  const ON_Plane same = RestPlane(ON_Quaternion::Identity, trackFrame, rest);
  EXPECT_LT((same.zaxis - rest.zaxis).Length(), 1e-12);
  EXPECT_EQ(PlaneToQuaternion(ON_Plane()), ON_Quaternion::Identity);
}
