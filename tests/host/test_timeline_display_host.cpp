// What the timeline panel shows after the time moved: a ruler scrub puts the
// playhead of every row, the non-active rows' clip bars included, where the
// ruler shows it (no stale line left behind); a transport change from the
// command line (Seek, Play, Stop) reaches the panel's timecode, ruler and
// rows at the next idle pass, without a refresh of the panel. The rows a
// command makes for several objects at once come in the order the user made
// the objects, whatever their ids, and an Undo and Redo bring them back so.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "on_uuid.h"
#include "timeline_host_layout.h"
#include "win_gdiplus.h"

namespace vorlane::host::test {
namespace {

// The light theme's playhead: accent palette entry 4.
constexpr std::uint32_t kDisplayPlayheadBlue = 0xFF2878E6u;

std::uint32_t DisplayPixel(Gdiplus::Bitmap& image, int x, int y) {
  Gdiplus::Color c;
  EXPECT_EQ(image.GetPixel(x, y, &c), Gdiplus::Ok);
  return c.GetValue() | 0xFF000000u;
}

// Crate keyed with K at 0, 1 and 2 s (its row comes first and is the active
// one), Spinner turning with XZ1 (a clip row, not active). The panel is open
// before the tracks exist, so its rows come in the order they were made.
std::string DisplayScene() {
  return std::string("Box 0,0,0 1,1,1\nName Crate\nBox 0,3,0 1,4,1\nName Spinner\nOpenPanel ") + kTimelineTabId +
         "\nSelNone\nSelName Crate\nK\nTMN_Seek 1\nSelNone\nSelName Crate\nMove 0,0,0 2,0,0\nK\n"
         "TMN_Seek 2\nSelNone\nSelName Crate\nMove 0,0,0 0,0,2\nK\n"
         "SelNone\nSelName Spinner\nXZ1\nSelNone\nTMN_Seek 0\nTMN_TimelineLayout\n";
}

class TimelineDisplayHost : public HostMacroTest {
 protected:
  HostRun Run(const std::string& macro) {
    WriteFileBytes(dir.File("run.macro"), macro);
    return RunHostProgram({"--script", dir.File("run.macro")});
  }
  // Every visible row's widget holds the ruler's time: its playhead x is the
  // ruler's (the ruler truncates, the bars round: one pixel apart at most).
  static void ExpectRowsFollowTheRuler(const TimelineLayout& l) {
    ASSERT_FALSE(l.rows.empty());
    for (const LayoutRow& row : l.rows) {
      if (row.hidden) continue;
      EXPECT_NEAR(row.playhead, l.rulerPlayhead, 1) << row.name;
    }
  }
};

TEST_F(TimelineDisplayHost, ARulerScrubMovesThePlayheadOfEveryRowAndLeavesNoStaleLine) {
  const HostRun first = Run(DisplayScene());
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  const TimelineLayout start = SplitAtLayouts(first.out)[0].layout;
  const LayoutRow* spinner = start.Row("Spinner");
  ASSERT_NE(spinner, nullptr) << first.out;
  ASSERT_FALSE(spinner->keys) << first.out;  // a clip bar
  ASSERT_FALSE(spinner->active) << first.out;
  ASSERT_FALSE(spinner->hidden) << first.out;
  const int oldX = spinner->playhead;
  const int y = start.ruler.MidY();

  const std::string shot = dir.File("scrubbed.png");
  const std::string drag = std::string("Drag ") + kTimelineTabId + " " + std::to_string(start.XOnRuler(0.5)) + "," +
                           std::to_string(y) + " " + std::to_string(start.XOnRuler(1.5)) + "," + std::to_string(y) +
                           "\nWait 100\nTMN_TimelineLayout\nSnapshot " + kTimelineTabId + " " + shot + "\n";
  const HostRun run = Run(DisplayScene() + drag);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const std::vector<LayoutStep> parts = SplitAtLayouts(run.out);
  ASSERT_GE(parts.size(), 2u) << run.out;
  const TimelineLayout& after = parts[1].layout;
  EXPECT_NEAR(after.time, 1.5, 0.1) << run.out;
  ExpectRowsFollowTheRuler(after);
  const LayoutRow* moved = after.Row("Spinner");
  ASSERT_NE(moved, nullptr);
  ASSERT_GT(std::abs(moved->playhead - oldX), 20);

  // In the picture: the clip bar's line stands at the new time, none at the old one.
  Gdiplus::Bitmap image(Wide(shot).c_str());
  ASSERT_EQ(image.GetLastStatus(), Gdiplus::Ok);
  const int barY = moved->rect.top + 3;
  bool lineAtNew = false;
  for (int x = moved->playhead - 1; x <= moved->playhead + 1; ++x)
    lineAtNew |= DisplayPixel(image, x, barY) == kDisplayPlayheadBlue;
  EXPECT_TRUE(lineAtNew);
  for (int x = oldX - 1; x <= oldX + 1; ++x)
    for (int yy = moved->rect.top; yy < moved->rect.bottom; ++yy)
      EXPECT_NE(DisplayPixel(image, x, yy), kDisplayPlayheadBlue) << "stale playhead at " << x << "," << yy;
}

TEST_F(TimelineDisplayHost, TransportCommandsReachThePanelAtTheNextIdlePass) {
  const std::string macro = DisplayScene() + "TMN_Transport Seek 1.5\nWait 20\nTMN_TimelineLayout\n" +
                            "TMN_Transport Play\nWait 200\nTMN_TimelineLayout\n" +
                            "TMN_Transport Pause\nWait 20\nTMN_TimelineLayout\n" +
                            "TMN_Transport Stop\nWait 20\nTMN_TimelineLayout\n";
  const HostRun run = Run(macro);
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::vector<LayoutStep> parts = SplitAtLayouts(run.out);
  ASSERT_GE(parts.size(), 5u) << run.out;
  const TimelineLayout& sought = parts[1].layout;
  const TimelineLayout& playing = parts[2].layout;
  const TimelineLayout& paused = parts[3].layout;
  const TimelineLayout& stopped = parts[4].layout;

  EXPECT_NEAR(sought.time, 1.5, 1e-9);
  EXPECT_EQ(sought.frame, 46);
  EXPECT_NE(sought.timecode.find("Frame 46"), std::string::npos) << sought.timecode;
  EXPECT_NEAR(sought.rulerPlayhead, sought.XOnRuler(1.5), 1);
  ExpectRowsFollowTheRuler(sought);

  // Played from the command line: the panel's clock moved its time on.
  EXPECT_GT(playing.time, sought.time + 0.05) << run.out;
  EXPECT_NE(playing.timecode.find("Frame " + std::to_string(playing.frame)), std::string::npos) << playing.timecode;

  // Paused: the time the manager stopped at, shown everywhere.
  EXPECT_GE(paused.time, playing.time);
  EXPECT_NE(paused.timecode.find("Frame " + std::to_string(paused.frame)), std::string::npos) << paused.timecode;
  ExpectRowsFollowTheRuler(paused);

  // Stopped: back at the start.
  EXPECT_EQ(stopped.time, 0.0);
  EXPECT_NE(stopped.timecode.find("Frame 1"), std::string::npos) << stopped.timecode;
  EXPECT_NEAR(stopped.rulerPlayhead, stopped.XOnRuler(0.0), 1);
  ExpectRowsFollowTheRuler(stopped);
}

// An impact pile bakes every body at once: its rows follow the order the
// boxes were made in (the document's order, as List prints it), not the order
// they were picked in nor their ids, after the bake and after its Undo and
// Redo. Six pile boxes leave one chance in 5040 that random ids order them so.
TEST_F(TimelineDisplayHost, TheRowsOfOneBakeFollowTheOrderTheObjectsWereMadeIn) {
  std::string macro = "Box -0.5,-0.5,1 0.5,0.5,2\nName Ball\nSelNone\n";
  std::string picked;
  for (int k = 1; k <= 6; ++k) {
    const std::string z0 = std::to_string(2 * (k - 1)), z1 = std::to_string(2 * (k - 1) + 1);
    macro += "Box 5,-0.5," + z0 + " 6,0.5," + z1 + "\nName P" + std::to_string(k) + "\nSelNone\n";
    picked = " @P" + std::to_string(k) + picked;
  }
  const std::string look = "SelNone\nWait 50\nTMN_TimelineLayout\n";
  macro += "Vorlane\nPanelSize Vorlane1.1.6 900 800\nList\nTMNImpactPile @Ball 5,0,1.5" + picked +
           " _Enter _Enter _Enter _Enter _Enter _Enter\n" + look + "Undo\n" + look + "Redo\n" + look;
  const HostRun run = Run(macro);
  ASSERT_EQ(run.exitCode, 0) << run.out;
  std::vector<std::string> made;
  for (const ListLine& line : ListLines(run.out)) made.push_back(line.rest.substr(0, line.rest.find(' ')));
  ASSERT_EQ(made.size(), 7u) << run.out;
  std::vector<std::string> expected;
  for (const std::string& name : made) expected.push_back(name.substr(1, name.size() - 2) + " (Gravity Collision)");
  auto bakeRows = [](const TimelineLayout& l) {
    std::vector<std::string> names;
    for (const LayoutRow& row : l.rows)
      if (row.name.find("(Gravity Collision)") != std::string::npos) names.push_back(row.name);
    return names;
  };
  const std::vector<LayoutStep> parts = SplitAtLayouts(run.out);
  ASSERT_EQ(parts.size(), 3u) << run.out;
  EXPECT_EQ(bakeRows(parts[0].layout), expected) << "after the bake";
  EXPECT_TRUE(bakeRows(parts[1].layout).empty()) << "after its Undo";
  EXPECT_EQ(bakeRows(parts[2].layout), expected) << "after its Redo";
}

// A keyed group of two boxes from a stored file whose first-made box has the
// id that orders last, and a gravity bake of the other member: the group's
// row stands where its first member, the one made first, puts it (before the
// baked member's row, which comes in later), and the Redo of the bake gives
// back what the bake made, as with any ids.
TEST_F(TimelineDisplayHost, AKeyedGroupsRowTakesItsPlaceFromTheMemberMadeFirstWhateverTheIds) {
  const std::string boxes = std::string(VORLANE_TEST_DATA_DIR) + "/host/two_boxes_made_against_id_order.vdoc";
  const HostRun listed = RunHostProgram({"--open", boxes, "-c", "List"});
  const std::vector<ListLine> made = ListLines(listed.out);
  ASSERT_EQ(made.size(), 2u) << listed.out;
  // The file's premise: the box made first (List prints the document's order) has the id that orders last.
  ASSERT_GT(ON_UuidCompare(ON_UuidFromString(made[0].id.c_str()), ON_UuidFromString(made[1].id.c_str())), 0);
  const std::string look = "SelNone\nWait 50\nTMN_TimelineLayout\nList\n";
  const std::string lists = "TMN_Seek 0\nList\nTMN_Seek 0.5\nList\nTMN_Seek 1\nList\nTMN_Seek 0\n";
  const std::string macro =
      "SelNone\nSelID " + made[0].id + "\nName Crate\nSelNone\nSelID " + made[1].id +
      "\nName Lid\nMove 0,0,0 0,3,0\nSelNone\nVorlane\nPanelSize Vorlane1.1.6 900 400\n"
      "SelName Crate\nSelName Lid\nGroup\nSelNone\nTMN_Seek 0\nSelName Crate\nSelName Lid\nK\nTMN_Seek 1\n"
      "SelNone\nSelName Crate\nSelName Lid\nMove 0,0,0 3,0,0\nK\nSelNone\nTMN_Seek 0\n"
      "SelName Lid\nTMNGravitySim _Enter _Enter _Enter _Enter _Enter\n" +
      look + lists + "Undo\n" + look + "Redo\n" + look + lists;
  WriteFileBytes(dir.File("run.macro"), macro);
  const HostRun run = RunHostProgram({"--open", boxes, "--script", dir.File("run.macro")});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::vector<LayoutStep> parts = SplitAtLayouts(run.out);
  ASSERT_EQ(parts.size(), 4u) << run.out;
  auto rowNames = [](const TimelineLayout& l) {
    std::vector<std::string> names;
    for (const LayoutRow& row : l.rows) names.push_back(row.name);
    return names;
  };
  const std::vector<std::string> expected = {"Group01 (Keyframe)", "Lid (Gravity Collision)"};
  EXPECT_EQ(rowNames(parts[0].layout), expected) << "after the bake";
  EXPECT_EQ(rowNames(parts[2].layout), expected) << "after its Redo";
  // The Lists after the bake (where it stands, then at 0, 0.5 and 1 s) come back after the Redo.
  const std::vector<std::vector<std::string>> blocks = ListBlocks(run.out);
  ASSERT_EQ(blocks.size(), 9u) << run.out;
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(blocks[5 + k], blocks[k]) << "List " << k << " after the Redo";
}

}  // namespace
}  // namespace vorlane::host::test
