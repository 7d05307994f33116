// Both inspector pages laid out on pane sizes, with no window: margins that
// scale with the Count edit, columns that give way as the page narrows,
// scroll ranges, and the XZ1 page's angle row and centred buttons.
#include <gtest/gtest.h>

#include <map>

#include "panels/GD1InspectorRules.h"
#include "panels/XZ1InspectorRules.h"

using namespace inspectors;

namespace {

// Control sizes of the GD1 template in pixels at scale 1 (Count edit 14 high).
std::map<int, std::pair<int, int>> GD1TemplateSizes(int scale) {
  // Row controls are not in this map, so the size callback built from it reports them as unknown
  // and the layout has to size them itself.
  std::map<int, std::pair<int, int>> sizes = {
      {kGD1CurveButton, {160, 14}},     {kGD1ReselectCurveButton, {50, 14}}, {kGD1LengthLabel, {30, 10}},
      {kGD1LengthEdit, {52, 14}},       {kGD1ObjectButton, {160, 14}},       {kGD1ReselectObjectButton, {50, 14}},
      {kGD1StartOffsetLabel, {60, 10}}, {kGD1StartOffsetEdit, {40, 14}},     {kGD1AddObjectButton, {80, 14}},
      {kGD1CountLabel, {30, 10}},       {kGD1CountEdit, {32, 14}},           {kGD1SpacingLabel, {40, 10}},
      {kGD1SpacingEdit, {32, 14}},      {kGD1CyclesLabel, {30, 10}},         {kGD1CyclesEdit, {32, 14}},
      {kGD1ReverseCheck, {60, 12}},     {kGD1FollowCheck, {100, 12}},        {kGD1LabelHintCheck, {120, 12}},
  };
  // Both sides grow together, so scale 2 has a Count edit 28 pixels high, the height the layout
  // takes its scale from.
  for (auto& [id, wh] : sizes) wh = {wh.first * scale, wh.second * scale};
  return sizes;
}

GD1LayoutInput GD1Input(const std::map<int, std::pair<int, int>>& sizes, int width, int height, int rows) {
  GD1LayoutInput in;
  in.width = width;
  in.height = height;
  in.visibleRowCount = rows;
  // Both counts start out equal. A test that wants surplus rows lowers visibleRowCount afterwards.
  in.existingRowCount = rows;
  in.addObjectTextWidth = 50;
  // The map is captured by value because callers pass a temporary that is gone before the layout
  // asks for a size. An unknown id returns false and leaves w and h alone.
  in.controlSize = [sizes](int id, int& w, int& h) {
    auto it = sizes.find(id);
    if (it == sizes.end()) return false;
    w = it->second.first;
    h = it->second.second;
    return true;
  };
  return in;
}

bool Shown(const GD1Layout& layout, int id) {
  // A control without a placement counts as not shown, so a false result does not tell a hidden
  // control from one the layout left out.
  const GD1Placement* p = layout.Find(id);
  return p && p->shown;
}

}  // namespace

TEST(GD1Layout, MarginsAndSizesFollowTheCountEditHeight) {
  for (int scale : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "scale " << scale);
    // A height of 2000 leaves room for the whole page, so no scroll offset is mixed into the
    // positions.
    const GD1Layout layout = LayoutGD1Page(GD1Input(GD1TemplateSizes(scale), 400 * scale, 2000, 0));
    EXPECT_EQ(layout.scale, (double)scale);
    const RECT curve = layout.Find(kGD1CurveButton)->rect;
    EXPECT_EQ(curve.left, 12 * scale);
    EXPECT_EQ(curve.top, 10 * scale);
    const RECT length = layout.Find(kGD1LengthEdit)->rect;
    EXPECT_EQ(length.right, 400 * scale - 12 * scale);  // right margin
    const RECT object = layout.Find(kGD1ObjectButton)->rect;
    EXPECT_EQ(object.top, curve.bottom + 6 * scale);  // vertical gap
  }
  // An edit lower than 14 pixels does not shrink the page.
  auto small = GD1TemplateSizes(1);
  // 9 / 14 would give a scale of about 0.64, which is raised to 1.
  small[kGD1CountEdit] = {32, 9};
  EXPECT_EQ(LayoutGD1Page(GD1Input(small, 400, 2000, 0)).scale, 1.0);
}

TEST(GD1Layout, LabelsGiveWayBeforeEditsAndNamesStay) {
  const auto sizes = GD1TemplateSizes(1);
  // Narrowing first drops the labels, at 250, and then the edits too, at 200. The name, Reselect
  // and Delete buttons remain even at 60.
  struct Row {
    int width;
    bool labels, edits;
  } rows[] = {{400, true, true}, {250, false, true}, {200, false, false}, {60, false, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "width " << r.width);
    const GD1Layout layout = LayoutGD1Page(GD1Input(sizes, r.width, 2000, 2));
    for (int id : std::initializer_list<int>{kGD1LengthLabel, kGD1StartOffsetLabel, kGD1RowLabelFirst, kGD1RowLabelFirst + 1})
      EXPECT_EQ(Shown(layout, id), r.labels) << id;
    for (int id : std::initializer_list<int>{kGD1LengthEdit, kGD1StartOffsetEdit, kGD1RowOffsetFirst, kGD1RowOffsetFirst + 1})
      EXPECT_EQ(Shown(layout, id), r.edits) << id;
    for (int id : std::initializer_list<int>{kGD1CurveButton, kGD1ObjectButton, kGD1ReselectCurveButton, kGD1RowNameFirst + 1,
                   kGD1RowDeleteFirst + 1}) {
      // ASSERT and not EXPECT, because the next line dereferences the placement.
      ASSERT_TRUE(Shown(layout, id)) << id;
      const RECT rc = layout.Find(id)->rect;
      EXPECT_GE(rc.right - rc.left, 0);
    }
    // The name column never overlaps the button column.
    EXPECT_LT(layout.Find(kGD1CurveButton)->rect.right, layout.Find(kGD1ReselectCurveButton)->rect.left);
    // The name column stays between 80 and 90 pixels once the curve button is narrow.
    const RECT name = layout.Find(kGD1CurveButton)->rect;
    // The lower bound holds on a page 60 wide as well, so there the column is wider than the page
    // and runs off its right side.
    EXPECT_GE(name.right - name.left, 80);
    EXPECT_LE(name.right - name.left, 90);
  }
}

TEST(GD1Layout, RowsStackUnderObjectAAndSurplusRowsHide) {
  auto in = GD1Input(GD1TemplateSizes(1), 400, 2000, 3);
  // Three rows exist but only two are to be seen, so the row with index 2 is the surplus one.
  in.visibleRowCount = 2;
  const GD1Layout layout = LayoutGD1Page(in);
  const RECT a = layout.Find(kGD1ObjectButton)->rect;
  const RECT b = layout.Find(kGD1RowNameFirst)->rect;
  const RECT c = layout.Find(kGD1RowNameFirst + 1)->rect;
  // The step from A to B equals the step from B to C, so the main object lines up as if it were a
  // row itself.
  EXPECT_EQ(b.top - a.top, c.top - b.top);
  EXPECT_EQ(b.left, a.left);
  EXPECT_EQ(layout.Find(kGD1RowOffsetFirst)->rect.left, layout.Find(kGD1StartOffsetEdit)->rect.left);
  for (int id : std::initializer_list<int>{kGD1RowNameFirst + 2, kGD1RowDeleteFirst + 2, kGD1RowOffsetFirst + 2, kGD1RowLabelFirst + 2})
    EXPECT_FALSE(Shown(layout, id)) << id;
  // Add object comes below the last shown row.
  EXPECT_GT(layout.Find(kGD1AddObjectButton)->rect.top, c.bottom);
}

TEST(GD1Layout, ShortPageScrollsItsContent) {
  const auto sizes = GD1TemplateSizes(1);
  // The tall page shows everything at once and gives the unscrolled positions that the short page
  // is measured against.
  const GD1Layout tall = LayoutGD1Page(GD1Input(sizes, 400, 2000, 5));
  EXPECT_EQ(tall.maximumScroll, 0);
  EXPECT_EQ(tall.scrollPosition, 0);

  auto in = GD1Input(sizes, 400, 100, 5);
  in.scrollPosition = 30;
  const GD1Layout shortPage = LayoutGD1Page(in);
  // The content height depends neither on the pane height nor on the scroll position. Otherwise
  // scrolling would change its own range.
  EXPECT_EQ(shortPage.contentHeight, tall.contentHeight);
  EXPECT_EQ(shortPage.maximumScroll, tall.contentHeight - 100);
  EXPECT_EQ(shortPage.scrollPosition, 30);
  // The rectangles already have the scroll position taken off, so they can be used as window
  // positions directly.
  EXPECT_EQ(shortPage.Find(kGD1CurveButton)->rect.top, tall.Find(kGD1CurveButton)->rect.top - 30);
  // The last control's bottom plus the bottom margins is the content height.
  EXPECT_LE(tall.Find(kGD1LabelHintCheck)->rect.bottom, tall.contentHeight);

  in.scrollPosition = 100000;
  // A position past the end is pulled back to the maximum, so a page that has grown or lost rows
  // does not stay scrolled into empty space.
  EXPECT_EQ(LayoutGD1Page(in).scrollPosition, shortPage.maximumScroll);
}

TEST(GD1Layout, NarrowCountCellHidesItsLabelAndKeepsTheEditAtItsEnd) {
  const GD1Layout wide = LayoutGD1Page(GD1Input(GD1TemplateSizes(1), 400, 2000, 0));
  EXPECT_TRUE(Shown(wide, kGD1CountLabel));
  const GD1Layout narrow = LayoutGD1Page(GD1Input(GD1TemplateSizes(1), 130, 2000, 0));
  EXPECT_FALSE(Shown(narrow, kGD1CountLabel));
  const RECT edit = narrow.Find(kGD1CountEdit)->rect;
  const RECT spacing = narrow.Find(kGD1SpacingEdit)->rect;
  // Even without its label the edit stays inside its own cell, clear of the Spacing edit and not
  // left of the 12 pixel margin.
  EXPECT_LT(edit.right, spacing.left);
  EXPECT_GE(edit.left, 12);
}

// A label whose text needs more than its template width gets it while the
// cell has room, and never runs into its edit.
TEST(GD1Layout, CountRowLabelsTakeTheirTextsWidthWhereTheCellHasRoom) {
  GD1LayoutInput in = GD1Input(GD1TemplateSizes(1), 520, 2000, 0);
  // 0 means that the text asks for no extra width, so those labels keep the template's. Spacing
  // asks for 58 where the template has 40.
  in.labelTextWidth = [](int id) { return id == kGD1SpacingLabel ? 58 : 0; };
  const GD1Layout layout = LayoutGD1Page(in);
  ASSERT_TRUE(Shown(layout, kGD1SpacingLabel));
  const RECT label = layout.Find(kGD1SpacingLabel)->rect;
  EXPECT_EQ(label.right - label.left, 58);
  EXPECT_LT(label.right, layout.Find(kGD1SpacingEdit)->rect.left);
  const GD1Layout plain = LayoutGD1Page(GD1Input(GD1TemplateSizes(1), 520, 2000, 0));
  const RECT count = plain.Find(kGD1CountLabel)->rect;
  // The wider Spacing label takes its room from its own cell only; the Count label keeps its
  // width.
  EXPECT_EQ(layout.Find(kGD1CountLabel)->rect.right - layout.Find(kGD1CountLabel)->rect.left, count.right - count.left);
  // A cell too narrow for the text gives the label what is left before the edit.
  in.width = 250;
  const GD1Layout narrow = LayoutGD1Page(in);
  // At this width the label may be dropped altogether, which is also allowed. Its size is checked
  // only when it is there.
  if (Shown(narrow, kGD1SpacingLabel)) {
    const RECT cut = narrow.Find(kGD1SpacingLabel)->rect;
    EXPECT_LT(cut.right - cut.left, 58);
    EXPECT_LT(cut.right, narrow.Find(kGD1SpacingEdit)->rect.left);
  }
}

// ---- XZ1 ----

namespace {
std::vector<XZ1Child> XZ1Template() {
  // The template at 1.5 pixels per dialog unit.
  auto rc = [](int x, int y, int w, int h) { return RECT{x * 3 / 2, y * 3 / 2, (x + w) * 3 / 2, (y + h) * 3 / 2}; };
  // The -1 entries are plain texts that share one id, so they cannot be looked up singly. The last
  // value says whether the control is visible; it is false for Apply and Close.
  return {
      {-1, rc(12, 12, 40, 10), true},
      {kXZ1ObjectLabel, rc(58, 12, 250, 10), true},
      {-1, rc(12, 32, 80, 10), true},
      {kXZ1CyclesLabel, rc(176, 32, 30, 10), true},
      {kXZ1CyclesEdit, rc(208, 30, 44, 14), true},
      {kXZ1DegreesLabel, rc(238, 32, 18, 10), true},
      {kXZ1AngleEdit, rc(260, 30, 48, 14), true},
      {kXZ1AngleTrackbar, rc(12, 44, 296, 12), true},
      {kXZ1ReverseCheck, rc(12, 66, 60, 14), true},
      {kXZ1CustomAxisButton, rc(60, 66, 120, 14), true},
      {kXZ1ApplyButton, rc(34, 162, 120, 20), false},
      {kXZ1CloseButton, rc(166, 162, 120, 20), false},
  };
}
// Both helpers dereference what Find returns, so they may be used only with ids the layout has
// placed.
int Left(const XZ1Layout& l, int id) { return l.Find(id)->rect.left; }
int WidthOf(const XZ1Layout& l, int id) { return l.Find(id)->rect.right - l.Find(id)->rect.left; }
}  // namespace

TEST(XZ1Layout, AngleRowPacksFromTheRightAndFromTheLeftWhenNarrow) {
  const XZ1Layout wide = LayoutXZ1Page(XZ1Template(), 500, 400, 0);
  // From the right: a margin of 12 and an angle edit of 70 make 82, a label of 34 with a gap of 4
  // makes 38, and a cycles edit of 54 with a gap of 8 makes 62. The row therefore starts 220
  // pixels from the right edge, at 280.
  EXPECT_EQ(Left(wide, kXZ1AngleEdit), 500 - 82);
  EXPECT_EQ(WidthOf(wide, kXZ1AngleEdit), 70);
  EXPECT_EQ(Left(wide, kXZ1DegreesLabel), 500 - 82 - 38);
  EXPECT_EQ(Left(wide, kXZ1CyclesEdit), Left(wide, kXZ1DegreesLabel) - 62);
  EXPECT_EQ(Left(wide, kXZ1CyclesLabel), Left(wide, kXZ1CyclesEdit) - 38);
  EXPECT_EQ(wide.Find(kXZ1AngleTrackbar)->rect.right, wide.Find(kXZ1AngleEdit)->rect.right);

  // Packed from the right, the row would start at 100 - 220 = -120. It is laid out from 0 instead,
  // with the same widths and gaps, and may run off the right side.
  const XZ1Layout narrow = LayoutXZ1Page(XZ1Template(), 100, 400, 0);
  EXPECT_EQ(Left(narrow, kXZ1CyclesLabel), 0);
  EXPECT_EQ(Left(narrow, kXZ1CyclesEdit), 34 + 4);
  EXPECT_EQ(Left(narrow, kXZ1DegreesLabel), 34 + 54 + 12);
  EXPECT_GE(WidthOf(narrow, kXZ1ObjectLabel), 0);
  const XZ1Layout tiny = LayoutXZ1Page(XZ1Template(), 10, 400, 0);
  // The space left for the object's name would be negative here; the width stops at 0 so that the
  // rectangle is not turned inside out.
  EXPECT_EQ(WidthOf(tiny, kXZ1ObjectLabel), 0);
}

// The unit labels take the width their texts need when that is more than 34.
TEST(XZ1Layout, UnitLabelsWidenToTheirTexts) {
  // The last argument is the measured text width. With the gap of 4 each label column takes 56, so
  // the degrees label starts at 500 - 82 - 56 = 362 and the cycles label at 244.
  const XZ1Layout measured = LayoutXZ1Page(XZ1Template(), 500, 400, 0, 52);
  EXPECT_EQ(WidthOf(measured, kXZ1DegreesLabel), 52);
  EXPECT_EQ(WidthOf(measured, kXZ1CyclesLabel), 52);
  EXPECT_EQ(Left(measured, kXZ1DegreesLabel), 500 - 82 - 56);
  EXPECT_EQ(Left(measured, kXZ1CyclesEdit), Left(measured, kXZ1DegreesLabel) - 62);
  EXPECT_EQ(Left(measured, kXZ1CyclesLabel), Left(measured, kXZ1CyclesEdit) - 56);
  // A text narrower than 34 does not shrink the label.
  const XZ1Layout small = LayoutXZ1Page(XZ1Template(), 500, 400, 0, 20);
  EXPECT_EQ(WidthOf(small, kXZ1DegreesLabel), 34);
}

TEST(XZ1Layout, CustomAxisButtonStaysBetween80And220AndTheRowIsCentred) {
  for (int cx : {60, 150, 300, 1000}) {
    SCOPED_TRACE(cx);
    const XZ1Layout l = LayoutXZ1Page(XZ1Template(), cx, 400, 0);
    const int wB = WidthOf(l, kXZ1CustomAxisButton);
    // On a pane 60 wide the button alone is wider than the pane. The row then keeps its left
    // margin and is cut off on the right.
    EXPECT_GE(wB, 80);
    EXPECT_LE(wB, 220);
    EXPECT_GE(Left(l, kXZ1ReverseCheck), 12);
    EXPECT_EQ(Left(l, kXZ1CustomAxisButton), l.Find(kXZ1ReverseCheck)->rect.right + 12);
    // Centring is checked only where the row surely fits. The tolerance of 1 covers halving an odd
    // remainder.
    if (cx == 1000) {
      const int rowWidth = l.Find(kXZ1CustomAxisButton)->rect.right - Left(l, kXZ1ReverseCheck);
      EXPECT_NEAR(Left(l, kXZ1ReverseCheck), (1000 - rowWidth) / 2, 1);
    }
  }
}

TEST(XZ1Layout, ShortPaneScrollsToTheLastMargin) {
  const XZ1Layout tall = LayoutXZ1Page(XZ1Template(), 500, 400, 0);
  EXPECT_EQ(tall.maximumScroll, 0);
  // 80 dialog units are 120 pixels, so the content is 132 high with its margin. Apply would end at
  // 273 if it were counted.
  const int reverseBottom = (66 + 14) * 3 / 2;
  EXPECT_EQ(tall.contentHeight, reverseBottom + 12);  // hidden Apply and Close do not count

  const XZ1Layout bottom = LayoutXZ1Page(XZ1Template(), 500, 60, 100000);
  EXPECT_EQ(bottom.maximumScroll, tall.contentHeight - 60);
  EXPECT_EQ(bottom.scrollPosition, bottom.maximumScroll);
  // The maximum scroll is 132 - 60 = 72, which moves the check box's bottom from 120 to 48 and
  // leaves exactly the margin of 12 below it.
  EXPECT_EQ(bottom.Find(kXZ1ReverseCheck)->rect.bottom, 60 - 12);
}
