// The demo as the first complete user flow: it opens the timeline with the
// Vorlane command, keys the crate at 0, 1 and 2 s with the playhead moved on
// the panel's ruler (K and the panel's add-key button), adds GD1, XZ1 and
// BZ1, plays, scrubs, saves, opens the file again and plays once more, then
// saves pictures of the panel and of a view. The panel's picture is checked
// where the panel says it shows a row, a key, a clip and the playhead
// (TMN_TimelineLayout, printed right before the picture).
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "host_test_util.h"
#include "timeline_host_layout.h"
#include "on_string.h"
#include "win_gdiplus.h"

namespace vorlane::host::test {
namespace {


std::uint32_t Pixel(Gdiplus::Bitmap& image, int x, int y) {
  Gdiplus::Color c;
  EXPECT_EQ(image.GetPixel(x, y, &c), Gdiplus::Ok);
  return c.GetValue() | 0xFF000000u;
}

// Light theme colours: the playhead (accent 4), the default clip colour
// (accent 6), the panel background, and the row backgrounds (control palette
// 4 to 9: even, odd, dimmed even, dimmed odd, selected, dimmed selected).
constexpr std::uint32_t kPlayheadBlue = 0xFF2878E6u;
constexpr std::uint32_t kClipGreen = 0xFF32C832u;
constexpr std::uint32_t kPanelBackground = 0xFFEDEDEDu;
constexpr std::uint32_t kGravityOrange = 0xFFFF9500u;
const std::set<std::uint32_t> kRowColours = {0xFFFFFFFFu, 0xFFF5F5F5u, 0xFFF0F0F0u,
                                             0xFFE8E8E8u, 0xFFCCE8FFu, 0xFFD8E4EEu};

TEST(DemoTimelineHost, TheDemoRecordsThroughThePanelPlaysAfterReopeningAndShowsItsRows) {
  TempDir config, output;
  ScopedEnv settings("XDG_CONFIG_HOME", config.Path());
  // As ./run demo runs it: in the folder that takes its documents and pictures.
  const HostRun run =
      RunHostProgram({"--script", std::string(VORLANE_SOURCE_DIR) + "/examples/demo.macro"}, output.Path());
  ASSERT_EQ(run.exitCode, 0) << run.out;
  ASSERT_NE(run.out.find("Snapshot: view \"Perspective\" saved to vorlane-demo-final-view.png (400 x 300).\n"),
            std::string::npos)
      << run.out;

  // The last layout the demo printed: the panel as its picture shows it.
  const std::vector<LayoutStep> parts = SplitAtLayouts(run.out);
  const TimelineLayout* shown = nullptr;
  for (const LayoutStep& part : parts)
    if (!part.layout.rows.empty()) shown = &part.layout;
  ASSERT_NE(shown, nullptr) << run.out;
  const TimelineLayout& l = *shown;

  // The keys recorded with the playhead moved through the panel.
  const LayoutRow* crate = l.Row("Crate (Keyframe)");
  ASSERT_NE(crate, nullptr) << run.out;
  ASSERT_EQ(crate->KeyTimes(), (std::vector<double>{0.0, 1.0, 2.0})) << run.out;
  const LayoutRow* ball = l.Row("Ball");
  ASSERT_TRUE(ball && !ball->keys && !ball->clips.empty()) << run.out;
  const LayoutRow* turn = l.Row("Crate (Rotation)");
  ASSERT_TRUE(turn && !turn->clips.empty()) << run.out;
  const LayoutRow* diagonal = l.Row("Diagonal");
  ASSERT_TRUE(diagonal && diagonal->keys && diagonal->keyList.size() == 2) << run.out;
  // The box dropped by the gravity bake: its 2 s clip from 0 s, and after the
  // reopening and playing it rests on the ground.
  const LayoutRow* drop = l.Row("Drop");
  ASSERT_TRUE(drop && !drop->keys && drop->clips.size() == 1) << run.out;
  EXPECT_EQ(drop->clips[0].start, 0.0);
  EXPECT_EQ(drop->clips[0].length, 2.0);
  EXPECT_TRUE(Has(parts.back().textBefore + parts[parts.size() - 2].textBefore,
                  "\"Drop\" polysurface bbox=(-3,0,0)-(-2,1,1)\n"))
      << run.out;
  // It played again after the scrub to 2 s and the reopening.
  EXPECT_GT(l.time, 2.0) << run.out;
  for (const LayoutRow& row : l.rows) EXPECT_NEAR(row.playhead, l.rulerPlayhead, 1) << row.name;

  Gdiplus::Bitmap panel(ON_Utf8ToWide(output.File("vorlane-demo-timeline.png")).c_str());
  ASSERT_EQ(panel.GetLastStatus(), Gdiplus::Ok);
  const int y = crate->rect.MidY();
  // A row: its strip between two keys has a row colour.
  const std::uint32_t row = Pixel(panel, l.XOnRow(*crate, 0.5), y);
  EXPECT_TRUE(kRowColours.count(row)) << std::hex << row;
  // A key diamond: its centre is not the row and is the colour of the row's other keys.
  const std::uint32_t key = Pixel(panel, crate->keyList[1].x, crate->keyList[1].y);
  EXPECT_NE(key, row);
  EXPECT_FALSE(kRowColours.count(key)) << std::hex << key;
  EXPECT_EQ(Pixel(panel, crate->keyList[2].x, crate->keyList[2].y), key);
  // A clip bar: the ball's clip is filled with the clip colour near its start.
  EXPECT_EQ(Pixel(panel, ball->clips[0].left + 8, ball->rect.MidY()), kClipGreen);
  // The gravity clip is drawn in its own colour, above its centred label.
  EXPECT_EQ(Pixel(panel, drop->clips[0].left + 8, drop->rect.top + 2), kGravityOrange);
  // The playhead: a line from the ruler down through the rows and below them.
  EXPECT_EQ(Pixel(panel, l.rulerPlayhead, 400), kPlayheadBlue);
  EXPECT_EQ(Pixel(panel, l.rulerPlayhead, diagonal->rect.bottom + 20), kPlayheadBlue);
  EXPECT_EQ(Pixel(panel, l.rulerPlayhead - 8, 400), kPanelBackground);

  // The view's picture is not blank: the scene is drawn on the background.
  // It was fitted to the objects where the animation left them: nothing
  // drawn touches the picture's border.
  Gdiplus::Bitmap view(ON_Utf8ToWide(output.File("vorlane-demo-final-view.png")).c_str());
  ASSERT_EQ(view.GetLastStatus(), Gdiplus::Ok);
  const int width = static_cast<int>(view.GetWidth()), height = static_cast<int>(view.GetHeight());
  const std::uint32_t background = Pixel(view, 0, 0);
  int drawn = 0, onBorder = 0;
  for (int vy = 0; vy < height; ++vy)
    for (int vx = 0; vx < width; ++vx) {
      if (Pixel(view, vx, vy) == background) continue;
      ++drawn;
      if (vx == 0 || vy == 0 || vx == width - 1 || vy == height - 1) ++onBorder;
    }
  EXPECT_GT(drawn, 100);
  EXPECT_EQ(onBorder, 0);
}

}  // namespace
}  // namespace vorlane::host::test
