// High-quality reductions to less than half: the picture keeps its colours
// where they are flat, its edge where it was, and fills the drawn area
// exactly, whatever the reduction.
#include <gtest/gtest.h>

#include "afxwin.h"

TEST(ImageReduceTest, StrongReductionsKeepColoursAndEdges) {
  for (int factor : {3, 7, 24}) {
    const int width = 40 * factor, height = 20 * factor;
    Gdiplus::Bitmap picture(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        picture.SetPixel(x, y, x < width / 2 ? Gdiplus::Color(255, 255, 0, 0) : Gdiplus::Color(255, 0, 0, 255));
    Gdiplus::Bitmap canvas(60, 30);
    Gdiplus::Graphics graphics(&canvas);
    graphics.Clear(Gdiplus::Color(255, 0, 255, 0));
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    ASSERT_EQ(graphics.DrawImage(&picture, 10, 5, 40, 20), Gdiplus::Ok);
    Gdiplus::Color c;
    auto at = [&](int x, int y) {
      canvas.GetPixel(x, y, &c);
      return std::vector<int>{c.GetR(), c.GetG(), c.GetB()};
    };
    EXPECT_EQ(at(12, 14), (std::vector<int>{255, 0, 0})) << factor;
    EXPECT_EQ(at(47, 14), (std::vector<int>{0, 0, 255})) << factor;
    EXPECT_EQ(at(10, 5), (std::vector<int>{255, 0, 0})) << factor;   // the first drawn pixel
    EXPECT_EQ(at(49, 24), (std::vector<int>{0, 0, 255})) << factor;  // the last drawn pixel
    EXPECT_EQ(at(9, 14), (std::vector<int>{0, 255, 0})) << factor;   // outside: untouched
    EXPECT_EQ(at(50, 14), (std::vector<int>{0, 255, 0})) << factor;
    // The edge between the halves stays in the middle of the drawn area.
    const std::vector<int> left = at(29, 14), right = at(30, 14);
    EXPECT_GT(left[0], right[0]) << factor;
    EXPECT_LT(left[2], right[2]) << factor;
  }
}
