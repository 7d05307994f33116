// The timeline panel in vorlane-host: opened as a user opens its tab, laid
// out with its toolbar, ruler row, track-column splitter and bottom strip,
// and seen in a snapshot.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host_test_util.h"
#include "win_gdiplus.h"

namespace vorlane::host::test {
namespace {

std::uint32_t PanelPixel(Gdiplus::Bitmap& image, int x, int y) {
  Gdiplus::Color c;
  EXPECT_EQ(image.GetPixel(x, y, &c), Gdiplus::Ok);
  return c.GetValue() | 0xFF000000u;
}


TEST(TimelinePanelHost, OpensLaidOutWithTheSplitterBetweenColumnAndTimeArea) {
  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", dir.Path()};
  const std::string shot = dir.File("timeline.png");
  WriteFileBytes(dir.File("open.macro"), std::string("OpenPanel ") + kTimelineTabId + "\nSnapshot " + kTimelineTabId +
                                             " " + shot + "\n");
  const HostRun run = RunHostProgram({"--script", dir.File("open.macro")});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

  Gdiplus::Bitmap image(Wide(shot).c_str());
  ASSERT_EQ(image.GetLastStatus(), Gdiplus::Ok);
  const int height = static_cast<int>(image.GetHeight());
  ASSERT_GT(height, 120);
  // The splitter sits right of the 180-pixel track column (left margin 12):
  // x 192..193, from the ruler row (y 46) down to the bottom strip. Its
  // middle column is the light theme's divider line, its left column the
  // panel background.
  const int y = 46 + (height - 20 - 46) / 2;
  EXPECT_EQ(PanelPixel(image, 193, y), 0xFFB4B4B4u);
  EXPECT_EQ(PanelPixel(image, 192, y), 0xFFEDEDEDu);
}

}  // namespace
}  // namespace vorlane::host::test
