/*
 * Pins the red, green and blue of the shared colour constants, with alpha 0, which ON_Color treats
 * as opaque.
 */
#include <gtest/gtest.h>

#include "common/SharedColours.h"

namespace {

TEST(SharedColours, AreTheStoredRGB) {
  const struct {
    ON_Color color;
    int r, g, b;
  } rows[] = {{kGd1LabelDotColor, 50, 200, 50}, {kGd1LabelTextColor, 255, 255, 255}, {kXyzAccentColor, 0, 122, 204}};
  for (const auto& row : rows) {
    EXPECT_EQ(row.color.Red(), row.r);
    EXPECT_EQ(row.color.Green(), row.g);
    EXPECT_EQ(row.color.Blue(), row.b);
    EXPECT_EQ(row.color.Alpha(), 0);
  }
}

}  // namespace
