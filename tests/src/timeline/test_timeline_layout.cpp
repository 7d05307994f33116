// The timeline panel's geometry on numbers: toolbar overflow, rows area and
// scrolling, row cells with the link badge, the bottom strip.
#include <gtest/gtest.h>

#include <vector>

#include "timeline/TimelineLayout.h"

namespace {

using namespace timeline;
using B = ToolbarButton;
using O = OverflowGroup;

ToolbarInput FullToolbar(int clientWidth) {
  ToolbarInput in;
  in.left = 12;
  in.right = clientWidth - 12;
  for (B b : {B::GoToStart, B::Previous, B::Play, B::Next, B::GoToEnd, B::Loop, B::AddKey, B::Export, B::BZ1,
              B::Preview, B::Experimental, B::Settings, B::Language, B::Announcements, B::More})
    in.width[static_cast<int>(b)] = 34;
  in.startFieldWidth = 130;
  in.endFieldWidth = 120;
  return in;
}

TEST(Toolbar, NarrowingMovesGroupsOutInOrderAndWideningBringsThemBack) {
  // Transport: start, previous, play, next, end, loop = 204; separator 3; add
  // key 34; export 3 + 34: 278. Settings 34. Fields 130 + 8 + 120 = 258.
  struct Case {
    int clientWidth;
    bool fields, settings, exportShown, loop, prevNext, startEnd, more, fits;
  } cases[] = {
      {24 + 278 + 34 + 3 + 258, true, true, true, true, true, true, false, true},     // everything fits
      {24 + 278 + 34 + 3 + 258 - 1, false, true, true, true, true, true, true, true},  // fields into More
      {24 + 278 + 34 + 34 - 1, false, false, true, true, true, true, true, true},     // settings (and language)
      {24 + 278 + 34 - 1, false, false, false, true, true, true, true, true},         // export
      {24 + 241 + 34 - 1, false, false, false, false, true, true, true, true},        // loop
      {24 + 207 + 34 - 1, false, false, false, false, false, true, true, true},       // previous, next
      {24 + 139 + 34 - 1, false, false, false, false, false, false, true, true},      // start, end
      {100, false, false, false, false, false, false, true, false},                   // overlaps
  };
  for (const Case& c : cases) {
    const ToolbarFit fit = FitToolbar(FullToolbar(c.clientWidth));
    SCOPED_TRACE(c.clientWidth);
    EXPECT_EQ(fit.fieldsShown, c.fields);
    EXPECT_EQ(fit.Overflow(O::FrameFields), !c.fields);
    EXPECT_EQ(fit.Shown(B::Settings), c.settings);
    EXPECT_EQ(fit.Shown(B::Language), false);  // compact toolbar
    EXPECT_EQ(fit.Overflow(O::Settings), !c.settings);
    EXPECT_EQ(fit.Shown(B::Export), c.exportShown);
    EXPECT_EQ(fit.Shown(B::Loop), c.loop);
    EXPECT_EQ(fit.Shown(B::Previous), c.prevNext);
    EXPECT_EQ(fit.Shown(B::Next), c.prevNext);
    EXPECT_EQ(fit.Shown(B::GoToStart), c.startEnd);
    EXPECT_EQ(fit.Shown(B::More), c.more);
    EXPECT_EQ(fit.fits, c.fits);
    EXPECT_TRUE(fit.Shown(B::Play));
    EXPECT_FALSE(fit.Shown(B::BZ1));
    EXPECT_FALSE(fit.Shown(B::Experimental));
    EXPECT_FALSE(fit.Overflow(O::Experimental));  // never shown, never moved
  }
}

TEST(Toolbar, OneFrameFieldIsPlacedWithoutTheGap) {
  ToolbarInput in = FullToolbar(2000);
  in.endFieldWidth = 0;
  EXPECT_EQ(FitToolbar(in).fieldsWidth, 130);
  in.startFieldWidth = 0;
  EXPECT_FALSE(FitToolbar(in).fieldsShown);
  EXPECT_EQ(FrameFieldWidth(10), 120);
  EXPECT_EQ(FrameFieldWidth(100), 146);
  EXPECT_EQ(FrameFieldWidth(400), 260);
}

TEST(TrackColumn, ClampKeepsRoomForTheTimeArea) {
  struct Case {
    int width, client, expected;
  } cases[] = {{80, 1000, 120}, {180, 1000, 180}, {900, 1000, 794}, {300, 300, 120}, {180, 0, 120}};
  for (const Case& c : cases) EXPECT_EQ(ClampTrackColumnWidth(c.width, c.client), c.expected) << c.width;
}

TEST(RowsArea, ScrollBarOffsetsAndTheMinimumTimeArea) {
  RowsAreaInput in;
  in.left = 12;
  in.right = 600;
  in.rowsTop = 100;
  in.bottom = 200;  // 100 px visible
  in.timeLeft = 194;
  in.rowCount = 10;  // 260 px
  struct Case {
    int offset, expected;
  } cases[] = {{150, 130}, {500, 156}, {-40, 0}, {25, 0}, {26, 26}};
  for (const Case& c : cases) {
    in.scrollOffset = c.offset;
    const RowsAreaLayout out = LayOutRowsArea(in);
    EXPECT_TRUE(out.scrollBar);
    EXPECT_EQ(out.scrollOffset, c.expected) << c.offset;
    EXPECT_EQ(out.contentRight, 592);
  }
  in.rowCount = 3;  // fits: no bar, offset 0, full width
  in.scrollOffset = 52;
  RowsAreaLayout out = LayOutRowsArea(in);
  EXPECT_FALSE(out.scrollBar);
  EXPECT_EQ(out.scrollOffset, 0);
  EXPECT_EQ(out.contentRight, 600);

  in.rowCount = 10;
  in.right = 240;  // the bar would leave less than 48 px of time area
  in.scrollBarWidth = 17;
  EXPECT_EQ(LayOutRowsArea(in).contentRight, 194 + 48);
  in.rowCount = 2000000000;  // a huge list from a file stays in range
  EXPECT_GT(LayOutRowsArea(in).contentHeight, 0);
}

TEST(RowCells, BadgeAndClipping) {
  // Fully visible row of 26 px: an 18 px badge 6 px left of the name cell's
  // right edge, centred; the label stops 6 px before it.
  RowCells cells = LayOutRowCells(12, 600, 180, 100, 26, 100, 400, true);
  EXPECT_TRUE(cells.visible);
  EXPECT_EQ(cells.check, (PixelRect{12, 100, 32, 126}));
  EXPECT_EQ(cells.name, (PixelRect{32, 100, 192, 126}));
  EXPECT_EQ(cells.time, (PixelRect{194, 100, 600, 126}));
  EXPECT_EQ(cells.badge, (PixelRect{168, 104, 186, 122}));
  EXPECT_EQ(cells.label.right, 162);

  struct Case {
    int bandBottom, badge;
  } cases[] = {{120, 18}, {116, 14}, {114, 12}, {113, 0}, {100, 0}};
  for (const Case& c : cases) {
    cells = LayOutRowCells(12, 600, 180, 100, 26, 0, c.bandBottom, true);
    EXPECT_EQ(cells.badgeSize, c.badge) << c.bandBottom;
    EXPECT_EQ(cells.clippedBottom, std::max(100, std::min(126, c.bandBottom)));
    EXPECT_EQ(cells.visible, c.bandBottom > 100);
  }
  cells = LayOutRowCells(12, 600, 180, 100, 26, 100, 400, false);
  EXPECT_EQ(cells.label, cells.name);  // no badge: the label takes the cell
}

TEST(BottomStrip, RightButtonsGiveWayBeforeOverlapping) {
  std::vector<StripButton> leftButtons(2), rightButtons(2);
  leftButtons[0].idealWidth = 20;
  leftButtons[1].idealWidth = 30;
  rightButtons[0].idealWidth = 10;  // at least 20 wide
  rightButtons[1].idealWidth = 20;
  LayOutBottomStrip(12, 200, 500, leftButtons, rightButtons);
  EXPECT_EQ(leftButtons[1].rect, (PixelRect{36, 480, 66, 500}));
  EXPECT_EQ(rightButtons[0].rect, (PixelRect{180, 480, 200, 500}));
  EXPECT_EQ(rightButtons[1].rect, (PixelRect{156, 480, 176, 500}));

  LayOutBottomStrip(12, 100, 500, leftButtons, rightButtons);  // left ends at 70
  EXPECT_TRUE(leftButtons[1].shown);
  EXPECT_TRUE(rightButtons[0].shown);   // 80..100
  EXPECT_FALSE(rightButtons[1].shown);  // 56..76 would overlap
  LayOutBottomStrip(12, 40, 500, leftButtons, rightButtons);
  EXPECT_TRUE(leftButtons[0].shown);
  EXPECT_FALSE(leftButtons[1].shown);
  EXPECT_FALSE(rightButtons[0].shown);
}

}  // namespace
