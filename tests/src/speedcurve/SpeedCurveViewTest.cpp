#include <gtest/gtest.h>

#include "speedcurve/SpeedCurveView.h"

TEST(TemplateColumns, WidthItemHeightAndGroupingPickOneOrTwoColumnsWithHysteresis) {
  struct Case {
    int width, itemHeight, current;
    bool grouped;
    int expected;
  };
  const Case cases[] = {
      // Ungrouped: 560 to go to two columns, 520 to stay there.
      {559, 52, 1, false, 1},
      {560, 52, 1, false, 2},
      {540, 52, 1, false, 1},
      {540, 52, 2, false, 2},
      {520, 52, 2, false, 2},
      {519, 52, 2, false, 1},
      // Grouped by folder: each threshold is 40 px higher.
      {599, 52, 1, true, 1},
      {600, 52, 1, true, 2},
      {560, 52, 2, true, 2},
      {559, 52, 2, true, 1},
      {540, 52, 2, true, 1},
      // Tall cards never share a row, however wide the list.
      {72 * 20, 72, 1, true, 2},
      {72 * 20, 73, 1, false, 1},
      {72 * 20, 78, 2, false, 1},
      {0, 28, 2, false, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseTemplateColumns(c.width, c.itemHeight, c.current, c.grouped), c.expected)
        << "width " << c.width << ", item height " << c.itemHeight << ", columns " << c.current << ", grouped " << c.grouped;
}
