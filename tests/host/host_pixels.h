#pragma once
// Reading pixels of the PNG pictures vorlane-host's Snapshot writes.
#include <ostream>
#include <string>

namespace Gdiplus {
class Bitmap;
}

namespace vorlane::host::test {

struct Rgb {
  int r, g, b;
  friend bool operator==(const Rgb& a, const Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
};
std::ostream& operator<<(std::ostream& os, const Rgb& c);

// The pixel's colour (a failed read fails the test and gives black).
Rgb PixelOf(Gdiplus::Bitmap& image, int x, int y);
// Whether any pixel of the row span x-1..x+1 at row y has the colour.
bool ColourNear(const std::string& png, int x, int y, Rgb colour);
// Whether any pixel of the square of half-size r around (x, y) has the colour.
bool ColourInSquare(const std::string& png, int x, int y, int r, Rgb colour);
// How many pixels of the whole picture have exactly the colour.
int CountColour(const std::string& png, Rgb colour);

}  // namespace vorlane::host::test
