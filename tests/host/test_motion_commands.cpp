// The motion commands in vorlane-host as a user runs them: their previews
// seen through view snapshots (the exploded view drawn displaced in the
// Object and BoundingBox modes, the move preview, the GD1 follower labels),
// and their keys surviving a save and an open.
// Front view: world (x, y, z) lands on pixel (200 + 15x, 150 - 15z).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_pixels.h"
#include "host_test_util.h"

namespace vorlane::host::test {
namespace {

const Rgb kBlack{0, 0, 0}, kPreviewBlue{0, 122, 204}, kLabelGreen{50, 200, 50};

class MotionCommandsHost : public HostMacroTest {
 protected:
  HostRun RunScript(const std::string& macro) {
    WriteFileBytes(dir.File("scene.macro"), macro);
    return RunHostProgram({"--script", dir.File("scene.macro")});
  }
};

TEST_F(MotionCommandsHost, ExplodedViewPreviewDrawsTheOffsetNotTheDocumentPlace) {
  const std::string document = dir.File("document.png"), object = dir.File("object.png"), box = dir.File("box.png");
  const HostRun run = RunScript(
      "Box 0,0,0 2,2,2\nBZ1\nMove 0,0,0 10,0,0\nBZ1\nMove 10,0,0 0,0,0\nSelNone\n"
      "Snapshot Front " + document + "\nBZ1Preview Object\nSnapshot Front " + object +
      "\nBZ1Preview BoundingBox\nSnapshot Front " + box + "\n");
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_TRUE(Has(run.out, "wrote 1 key(s) (1 non-zero) at 0.000 seconds.")) << run.out;
  EXPECT_TRUE(Has(run.out, "[TMN] BZ1PreviewConduit active (mode=1)")) << run.out;
  // The box's left edge (x = 0) and its previewed place (x = 10), half way up.
  EXPECT_TRUE(ColourNear(document, 200, 135, kBlack));
  EXPECT_FALSE(ColourNear(document, 350, 135, kBlack));
  EXPECT_FALSE(ColourNear(object, 200, 135, kBlack));
  EXPECT_TRUE(ColourNear(object, 350, 135, kBlack));
  EXPECT_FALSE(ColourNear(box, 200, 135, kBlack));
  EXPECT_TRUE(ColourNear(box, 350, 135, kPreviewBlue));
}

TEST_F(MotionCommandsHost, MovePreviewDrawsTheKeyedOffset) {
  const std::string picture = dir.File("moved.png");
  const HostRun run = RunScript("Box 0,0,0 2,2,2\nYD1 0,0,0 6,0,0\nSelNone\nSnapshot Front " + picture + "\n");
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_TRUE(Has(run.out, "YD1: stored 1 position keyframe(s) at 0.000 seconds.")) << run.out;
  EXPECT_TRUE(Has(run.out, "[TMN] YD1PreviewConduit active")) << run.out;
  EXPECT_FALSE(ColourNear(picture, 200, 135, kBlack));
  EXPECT_TRUE(ColourNear(picture, 290, 135, kBlack));
}

// YD1 takes the user's move of a Follow's driver back (its key plays it in
// the preview): the follower, moved with the driver, goes back with it. The
// watchers' work about the move is served before YD1 takes it back, with or
// without an idle pass between the move and YD1; served after, it carried
// the driver's base point along a move no longer there, and the follower
// followed that.
TEST_F(MotionCommandsHost, MoveKeysTakeADriversMoveBackWithItsFollower) {
  for (const bool idleBeforeKey : {false, true}) {
    SCOPED_TRACE(idleBeforeKey ? "idle pass before YD1" : "YD1 right after the move");
    const HostRun run = RunScript(std::string("Box 0,0,0 4,1,1\nName A\nSelNone\nBox 6,0,0 7,1,1\nName B\nSelNone\n"
                                              "TMN_Follow @A @B On\nSelNone\nTMN_Seek 2\nSelName A\n"
                                              "Move 0,0,0 0,3,0\n") +
                                  (idleBeforeKey ? "Wait 50\n" : "") + "YD1\nSelNone\nWait 50\nList\n");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(Has(run.out, "YD1: stored 1 position keyframe(s) at 2.000 seconds.")) << run.out;
    const std::vector<std::string> lines = ListRests(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_TRUE(Has(lines[0], "\"A\" polysurface bbox=(0,0,0)-(4,1,1)")) << lines[0];
    EXPECT_TRUE(Has(lines[1], "\"B\" polysurface bbox=(6,0,0)-(7,1,1)")) << lines[1];
  }
}

TEST_F(MotionCommandsHost, GD1LabelsItsTargetUnlessTheHintIsOff) {
  const std::string shown = dir.File("shown.png"), hidden = dir.File("hidden.png");
  // The path starts at the box's centre, where GD1 leaves the box at time 0.
  const std::string scene = "Curve 1,1,1 5,1,5 10,1,1 _Enter\nName Path\nBox 0,0,0 2,2,2\nName Crate\nGD1 @Path @Crate\nSelNone\n";
  HostRun run = RunScript(scene + "Snapshot Front " + shown + "\n");
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_TRUE(Has(run.out, "[GD1] GD1 track created")) << run.out;
  // The label "A" sits 19.2 pixels right of and above the base point (1, 1, 1), near (234, 116).
  EXPECT_TRUE(ColourInSquare(shown, 234, 116, 5, kLabelGreen));
  EXPECT_FALSE(ColourInSquare(shown, 215, 135, 5, kLabelGreen));
  WriteFileBytes(dir.File("Tamsorin/animation_config.ini"), "[ui]\ngd1_label_hint_enabled=0\n");
  run = RunScript(scene + "Snapshot Front " + hidden + "\n");
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_FALSE(ColourInSquare(hidden, 200, 150, 200, kLabelGreen));
}

// The keys a user made with GD1, XZ1 and BZ1 are the same after Save and Open.
TEST_F(MotionCommandsHost, KeysOfThePathRotationAndExplodedViewCommandsSurviveSaveAndOpen) {
  const std::string file = dir.File("motion.vdoc");
  const HostRun run = RunScript(
      "Curve 0,0,0 5,0,5 10,0,0 _Enter\nName Path\nBox 0,0,0 2,2,2\nName Crate\nGD1 @Path @Crate\n"
      "SelName Crate\nXZ1\nSelName Crate\nBZ1\nMove 0,0,0 0,3,0\nBZ1\n"
      "SelName Crate\nTMN_DumpKeys\nSave " + file + "\nOpen " + file + "\nSelName Crate\nTMN_DumpKeys\n");
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const std::string marker = "=== TMN_DumpKeys ===";
  const size_t first = run.out.find(marker), second = run.out.find(marker, first + 1);
  ASSERT_NE(second, std::string::npos) << run.out;
  auto section = [&](size_t from, size_t to) {
    std::string text = run.out.substr(from, to == std::string::npos ? std::string::npos : to - from);
    text.erase(text.find_last_not_of(" \n") + 1);
    return text;
  };
  const std::string before = section(first, run.out.find("Command: Save", first));
  EXPECT_EQ(before, section(second, std::string::npos));
  EXPECT_TRUE(Has(before, "-- Track: GD1Clip --")) << before;
  EXPECT_TRUE(Has(before, "-- Track: XZ1Clip --")) << before;
  EXPECT_TRUE(Has(before, "-- Track: BZ1Position --")) << before;
  EXPECT_TRUE(Has(before, "value=(0.000000,3.000000,0.000000)")) << before;
}

// A path's length is measured as well, and as fast, far from the origin as
// at it: GDC scales the curve to the length asked, GD1 follows it.
TEST_F(MotionCommandsHost, PathCommandsMeasureCurvesFarFromTheOrigin) {
  for (const long long x : {0LL, 3000000000LL, 1000000000000LL}) {
    SCOPED_TRACE(x);
    auto at = [&](int dx) { return std::to_string(x + dx); };
    const HostRun run = RunScript("Curve " + at(0) + ",0,0 " + at(5) + ",0,5 " + at(10) + ",0,0 " + at(12) +
                                  ",0,3 _Enter\nName Path\nGDC 20\nBox " + at(0) + ",0,0 " + at(2) +
                                  ",2,2\nName Crate\nGD1 @Path @Crate\n");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(Has(run.out, "[GDC] Curve scaled to length 20\n")) << run.out;
    EXPECT_TRUE(Has(run.out, "[GD1] GD1 track created")) << run.out;
  }
}

TEST_F(MotionCommandsHost, VorlaneOpensTheTimelineTab) {
  const std::string tab = "A9D7F8B2-4C89-4B64-A123-456789ABCDEF";  // the timeline dock bar's tab
  const std::string picture = dir.File("timeline.png");
  const HostRun run = RunHostProgram({"-c", "Snapshot " + tab + " " + picture, "-c", "Vorlane", "-c", "Snapshot " + tab + " " + picture});
  EXPECT_TRUE(Has(run.out, "Snapshot: no view or open panel is \"" + tab + "\". There are:\n  panel \"Vorlane1.1.6\" " + tab + "\n"))
      << run.out;
  EXPECT_TRUE(Has(run.out, "Snapshot: \"" + tab + "\" saved to " + picture)) << run.out;
}

}  // namespace
}  // namespace vorlane::host::test
