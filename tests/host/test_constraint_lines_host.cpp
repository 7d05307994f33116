// Guide lines and Fixed brackets as the user sees them in the Top view:
// world (x, y) lands on pixel (200 + 15x, 150 - 15y).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host_pixels.h"
#include "host_test_util.h"
#include "win_gdiplus.h"

namespace vorlane::host::test {
namespace {

// Pixels of columns x0..x1 that show the colour in rows y-1..y+1.
int ColouredColumns(Gdiplus::Bitmap& image, int x0, int x1, int y, Rgb colour) {
  int n = 0;
  for (int x = x0; x <= x1; ++x)
    if (PixelOf(image, x, y - 1) == colour || PixelOf(image, x, y) == colour || PixelOf(image, x, y + 1) == colour) ++n;
  return n;
}

TEST(ConstraintLinesHost, TopViewShowsHingeLineInItsStyleAndBracketsAroundTheFixedBox) {
  const Rgb green{0, 255, 120}, bracket{220, 80, 80}, black{0, 0, 0};
  const struct {
    const char* ini;
    int minGreen, maxGreen;  // of the 81 columns between the boxes: dashes leave gaps
    bool brackets;
  } rows[] = {
      {"", 20, 75, true},                                    // dashed by default
      {"[constraints]\nline_style=1\n", 81, 81, true},       // solid
      {"[constraints]\nline_style=banana\n", 20, 75, true},  // not a number: dashed
      {"[constraints]\nline_style=6\n", 0, 0, false},        // hidden: nothing at all
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.ini);
    TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", dir.Path());
    std::filesystem::create_directories(dir.File("Tamsorin"));
    WriteFileBytes(dir.File("Tamsorin/animation_config.ini"), row.ini);
    const std::string picture = dir.File("top.png");
    const HostRun run = RunHostProgram(
        MacroArgs({"Box -5,-1,-0.5 -3,1,0.5", "Name D", "Box 3,-1,-0.5 5,1,0.5", "Name F", "Box -2,4,0 2,8,1", "Name G",
                   "SelAll", "XYZSetBasePoint", "XYZK", "SelNone", "TMN_Hinge @D @F", "SelNone", "JXGD1 @G", "SelNone",
                   "Snapshot Top " + picture}),
        dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    Gdiplus::Bitmap image(Wide(picture).c_str());
    ASSERT_EQ(image.GetLastStatus(), Gdiplus::Ok);
    // The hinge runs from D's base point (-4, 0) to F's (4, 0).
    const int shown = ColouredColumns(image, 160, 240, 150, green);
    EXPECT_GE(shown, row.minGreen);
    EXPECT_LE(shown, row.maxGreen);
    // G's corner (-2, 4) is pixel (170, 90): 10-pixel arms along +X and -Y
    // over its black edges, which go on beyond them.
    EXPECT_EQ(PixelOf(image, 175, 90) == bracket, row.brackets);
    EXPECT_EQ(PixelOf(image, 170, 85) == bracket, row.brackets);
    EXPECT_EQ(PixelOf(image, 190, 90), black);
    // Its corner (2, 8), pixel (230, 30): arms pointing back into the box.
    EXPECT_EQ(PixelOf(image, 225, 30) == bracket, row.brackets);
    EXPECT_EQ(PixelOf(image, 230, 35) == bracket, row.brackets);
  }
}

// The hinge's line ends at its objects' base points: with one of them hidden
// there is no line (a hidden object is not drawn, nor lines to it); locked,
// it is drawn and so is the line.
TEST(ConstraintLinesHost, AHingeToAHiddenObjectDrawsNoLineToALockedOneItDoes) {
  const Rgb green{0, 255, 120};
  const struct {
    const char* mode;
    bool line;
  } rows[] = {{"SelNone", true}, {"Hide @F _Enter", false}, {"Lock @F _Enter", true}, {"Hide @D _Enter", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mode);
    TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", dir.Path());
    const std::string picture = dir.File("top.png");
    const HostRun run = RunHostProgram(
        MacroArgs({"Box -5,-1,-0.5 -3,1,0.5", "Name D", "Box 3,-1,-0.5 5,1,0.5", "Name F", "SelAll", "XYZSetBasePoint",
                   "XYZK", "SelNone", "TMN_Hinge @D @F", "SelNone", row.mode, "Snapshot Top " + picture}),
        dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    Gdiplus::Bitmap image(Wide(picture).c_str());
    ASSERT_EQ(image.GetLastStatus(), Gdiplus::Ok);
    EXPECT_EQ(ColouredColumns(image, 160, 240, 150, green) > 0, row.line);
  }
}

}  // namespace
}  // namespace vorlane::host::test
