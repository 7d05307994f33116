// Views in vorlane-host: the base-point display of two framed objects seen
// through a snapshot, the display switch, and the view commands' refusals.
// Front view: world (x, y, z) lands on pixel (200 + 15x, 150 - 15z).
#include <gtest/gtest.h>

#include <string>

#include "host_pixels.h"
#include "host_test_util.h"
#include "win_gdiplus.h"

namespace vorlane::host::test {
namespace {

const char* const kTwoFramedObjects =
    "Mesh -9,0,-3 -3,0,3\n"
    "XYZSetBasePoint\n"
    "Box 3,-3,-3 9,3,3\n"
    "XYZSetBasePoint\n"
    "SelNone\n";

TEST(ViewCommands, SnapshotShowsTheBasePointsOfTwoFramedObjects) {
  TempDir dir;
  ScopedEnv config("XDG_CONFIG_HOME", dir.Path());
  const std::string shown = dir.File("shown.png"), hidden = dir.File("hidden.png");
  const std::string macro = std::string(kTwoFramedObjects) + "Snapshot Front " + shown + "\nXYZK\nSnapshot Front " +
                            hidden + "\n";
  WriteFileBytes(dir.File("scene.macro"), macro);
  const HostRun run = RunHostProgram({"--script", dir.File("scene.macro")});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Snapshot: view \"Front\" saved to " + shown + " (400 x 300)."), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("XYZ base point axes hidden."), std::string::npos);

  Gdiplus::Bitmap image(Wide(shown).c_str());
  ASSERT_EQ(image.GetLastStatus(), Gdiplus::Ok);
  const Rgb red{255, 0, 0}, blue{0, 128, 255}, orange{255, 165, 0}, grey{200, 200, 200}, black{0, 0, 0};
  // The mesh's base point at (-6, 0, 0): move quick button, X axis to the right, Z axis up.
  EXPECT_EQ(PixelOf(image, 110, 150), orange);
  EXPECT_EQ(PixelOf(image, 116, 150), red);
  EXPECT_EQ(PixelOf(image, 110, 145), blue);
  // The box's at (6, 0, 0), drawn over the box's own wires.
  EXPECT_EQ(PixelOf(image, 290, 150), orange);
  EXPECT_EQ(PixelOf(image, 298, 150), red);
  EXPECT_EQ(PixelOf(image, 320, 150), black);
  EXPECT_EQ(PixelOf(image, 20, 20), grey);

  Gdiplus::Bitmap off(Wide(hidden).c_str());
  ASSERT_EQ(off.GetLastStatus(), Gdiplus::Ok);
  EXPECT_EQ(PixelOf(off, 110, 150), grey);
  EXPECT_EQ(PixelOf(off, 116, 150), grey);
  EXPECT_EQ(PixelOf(off, 298, 150), black);
}

TEST(ViewCommands, AMovedBasePointIsShownWhereItWasMovedAfterSaveAndOpen) {
  TempDir dir;
  ScopedEnv config("XDG_CONFIG_HOME", dir.Path());
  const std::string doc = dir.File("moved.vdoc"), picture = dir.File("moved.png");
  WriteFileBytes(dir.File("scene.macro"), "Mesh -9,0,-3 -3,0,3\nXYZSetBasePoint\nXYZMoveFromBasePoint 2,0,4\nSave " + doc +
                                              "\nOpen " + doc + "\nSelNone\nSnapshot Front " + picture + "\n");
  const HostRun run = RunHostProgram({"--script", dir.File("scene.macro")});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Base point moved to (2.000, 0.000, 4.000), 1 object(s)."), std::string::npos) << run.out;
  Gdiplus::Bitmap image(Wide(picture).c_str());
  ASSERT_EQ(image.GetLastStatus(), Gdiplus::Ok);
  EXPECT_EQ(PixelOf(image, 230, 90), (Rgb{255, 165, 0}));    // the move quick button at (2, 0, 4)
  EXPECT_EQ(PixelOf(image, 110, 150), (Rgb{200, 200, 200}));  // nothing left at the old base point
}

TEST(ViewCommands, ClicksAndDragsOutsideAViewAreRefused) {
  TempDir dir;
  ScopedEnv config("XDG_CONFIG_HOME", dir.Path());
  const HostRun run = RunHostProgram({"-c", "Click Front 400,10", "-c", "Drag Top 1,1 5,500", "-c", "Drag Side 1,1 2,2",
                                      "-c", "Click Top 10,10"});
  EXPECT_NE(run.out.find("point 400,10 is outside view \"Front\" (400 x 300)."), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("point 5,500 is outside view \"Top\" (400 x 300)."), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Drag: no view or open panel is \"Side\". There are:\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\n  views Top, Front, Right, Perspective\n"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace vorlane::host::test
