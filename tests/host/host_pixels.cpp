/*
 * Answers colour questions about PNG pictures for tests, comparing red, green and blue exactly and
 * ignoring alpha. The searching and counting functions decode the file anew on each call, and a
 * picture that does not load is recorded as a test failure without stopping the test.
 */
#include "host_pixels.h"

#include <gtest/gtest.h>

#include "host_test_util.h"
#include "win_gdiplus.h"

namespace vorlane::host::test {

std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << c.r << "," << c.g << "," << c.b; }

Rgb PixelOf(Gdiplus::Bitmap& image, int x, int y) {
  Gdiplus::Color c;
  EXPECT_EQ(image.GetPixel(x, y, &c), Gdiplus::Ok) << x << "," << y;
  return Rgb{c.GetR(), c.GetG(), c.GetB()};
}

bool ColourInSquare(const std::string& png, int x, int y, int r, Rgb colour) {
  Gdiplus::Bitmap image(Wide(png).c_str());
  EXPECT_EQ(image.GetLastStatus(), Gdiplus::Ok) << png;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      Gdiplus::Color c;
      // Pixels outside the picture fail to read and are skipped, so the square may overlap an
      // edge. With r = 2 it covers 5 x 5 pixels.
      if (image.GetPixel(x + dx, y + dy, &c) == Gdiplus::Ok && (Rgb{c.GetR(), c.GetG(), c.GetB()}) == colour)
        return true;
    }
  return false;
}

bool ColourNear(const std::string& png, int x, int y, Rgb colour) {
  Gdiplus::Bitmap image(Wide(png).c_str());
  EXPECT_EQ(image.GetLastStatus(), Gdiplus::Ok) << png;
  for (int dx = -1; dx <= 1; ++dx) {
    Gdiplus::Color c;
    if (image.GetPixel(x + dx, y, &c) == Gdiplus::Ok && (Rgb{c.GetR(), c.GetG(), c.GetB()}) == colour) return true;
  }
  return false;
}

int CountColour(const std::string& png, Rgb colour) {
  Gdiplus::Bitmap image(Wide(png).c_str());
  EXPECT_EQ(image.GetLastStatus(), Gdiplus::Ok) << png;
  int count = 0;
  // A picture that did not load reports zero width and height, so the count stays 0.
  for (UINT y = 0; y < image.GetHeight(); ++y)
    for (UINT x = 0; x < image.GetWidth(); ++x) {
      Gdiplus::Color c;
      image.GetPixel(static_cast<INT>(x), static_cast<INT>(y), &c);
      if ((Rgb{c.GetR(), c.GetG(), c.GetB()}) == colour) ++count;
    }
  return count;
}

}  // namespace vorlane::host::test
