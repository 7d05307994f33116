// YJ1 in vorlane-host as a user runs it: a corner polyline, its points, the
// corner and two side grips, a size; the grip keys as TMN_DumpKeys prints
// them, the curve List shows, re-runs and bad input.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "host_test_util.h"

namespace vorlane::host::test {
namespace {

// The key lines of every TMN_DumpKeys in the output: time, type and grip count.
struct DumpedYJ1Key {
  double time;
  std::string type;
  int grips;
};
std::vector<DumpedYJ1Key> Keys(const std::string& out) {
  static const std::regex line(R"(t=\s*([-0-9.]+)\s+type=(\S+)\s+interp=\S+\s+curveSnap=\d\s+gripSnap=\d\((\d+)\))");
  std::vector<DumpedYJ1Key> keys;
  for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it)
    keys.push_back({std::stod((*it)[1]), (*it)[2], std::stoi((*it)[3])});
  return keys;
}

// The corner at the origin (grip 1), side A up the Y axis at distance 2
// (grip 0), side B along X at distance 4 (grip 2).
const char* const kCorner = "Polyline 0,2,0 0,0,0 4,0,0 _Enter SelLast Name crv SelNone";

class YJ1CommandHost : public HostMacroTest {
 protected:
  HostRun Run(const std::vector<std::string>& macros, const std::string& scene = kCorner) {
    return RunHostProgram(MacroArgs(macros, {"-c", scene}));
  }
};

TEST_F(YJ1CommandHost, TheDefaultSizeIsTheMeanSideAndBothSidesMoveToIt) {
  const HostRun run = Run({"SelNone YJ1 @crv @crv:1 @crv:0 @crv:2 _Enter", "List", "SelNone TMN_DumpKeys @crv"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "[YJ1] Keyed fillet size 3.000000 at t=0.000 (grips 0/2 moved).\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "bbox=(0,0,0)-(3,3,0)")) << run.out;
  EXPECT_TRUE(Has(run.out, "-- Track: Keyframe --")) << run.out;
  EXPECT_TRUE(Has(run.out, "HasInitialGripSnapshot: 1")) << run.out;
  const std::vector<DumpedYJ1Key> keys = Keys(run.out);
  ASSERT_EQ(keys.size(), 1u) << run.out;
  EXPECT_EQ(keys[0].type, "Custom");
  EXPECT_EQ(keys[0].grips, 3);
}

TEST_F(YJ1CommandHost, KeysAtTwoTimesAnimateTheCornerAndAReRunOnAFrameReplacesItsKey) {
  const HostRun run = Run({"SelNone YJ1 @crv @crv:1 @crv:0 @crv:2 1", "SelNone YJ1 @crv @crv:1 @crv:0 @crv:2 1.5", "TMN_Seek 1",
                           "SelNone YJ1 @crv @crv:1 @crv:0 @crv:2 3", "SelNone TMN_DumpKeys @crv", "TMN_Seek 0.5", "List", "TMN_Seek 0",
                           "List"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(Count(run.out, "[YJ1] Keyed fillet size"), 3u) << run.out;
  const std::vector<DumpedYJ1Key> keys = Keys(run.out);
  ASSERT_EQ(keys.size(), 2u) << run.out;
  EXPECT_NEAR(keys[0].time, 0.0, 1e-9);
  EXPECT_NEAR(keys[1].time, 1.0, 1e-9);
  // Halfway between size 1.5 at 0 s and 3 at 1 s; back at 0 s the re-run's 1.5 holds.
  const std::vector<std::string> lines = ListRests(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_TRUE(Has(lines[0], "bbox=(0,0,0)-(2.25,2.25,0)")) << lines[0];
  EXPECT_TRUE(Has(lines[1], "bbox=(0,0,0)-(1.5,1.5,0)")) << lines[1];
}

// Before its first key the corner rises from its rest, the grips where they
// stood before YJ1: at 0 s it stands at rest whatever time was shown before
// (the key's own, the time after it), after the key's Undo and Redo, and
// after a Save and an Open; and Stop puts it back at rest.
TEST_F(YJ1CommandHost, BeforeItsFirstKeyTheCornerStandsAtRestWhateverWasShownBefore) {
  const std::string file = dir.File("rest.vdoc");
  const HostRun run = Run({"TMN_Seek 0.75", "SelNone YJ1 @crv @crv:1 @crv:0 @crv:2 1", "TMN_Seek 0", "List",
                           "TMN_Seek 1", "TMN_Seek 0", "List", "TMN_Seek 0.75", "Undo", "Wait 50", "Redo", "Wait 50",
                           "TMN_Seek 0", "List", "TMN_Seek 1", "Save " + file, "Open " + file, "Wait 50",
                           "TMN_Seek 0", "List", "TMN_Seek 1", "TMN_Transport Play", "Wait 300",
                           "TMN_Transport Stop", "Wait 50", "List"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  ASSERT_TRUE(Has(run.out, "[YJ1] Keyed fillet size 1.000000")) << run.out;
  const char* const when[] = {"sought from the key", "sought from 1 s", "after Undo and Redo", "saved and opened",
                              "played from 1 s and stopped"};
  const std::vector<std::string> lines = ListRests(run.out);
  ASSERT_EQ(lines.size(), std::size(when)) << run.out;
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_TRUE(Has(lines[i], "bbox=(0,0,0)-(4,2,0)")) << when[i] << ": " << lines[i];
}

TEST_F(YJ1CommandHost, OnACurveWithAQuaternionTrackTheGripKeyGoesIntoThatTrack) {
  const HostRun run = Run({"SelAll K SelNone", "SelNone YJ1 @crv @crv:1 @crv:0 @crv:2 2", "SelNone TMN_DumpKeys @crv"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "-- Track: QuaternionKey --")) << run.out;
  EXPECT_FALSE(Has(run.out, "-- Track: Keyframe --")) << run.out;
  const std::vector<DumpedYJ1Key> keys = Keys(run.out);
  ASSERT_EQ(keys.size(), 1u) << run.out;
  EXPECT_EQ(keys[0].grips, 3);
}

// Every refused run prints its reason, fails, leaves the curve where it was,
// its points as they were (off) and no track.
TEST_F(YJ1CommandHost, BadInputChangesNothing) {
  struct Row {
    std::string macro;
    std::string message;
  } rows[] = {
      {"SelNone YJ1 @crv @crv:1 @crv:1 @crv:2 2", "[YJ1] ERROR: Grip indices must be valid and distinct.\n"},
      {"SelNone YJ1 @crv @crv:1 @crv:0 @crv:0 2", "[YJ1] ERROR: Grip indices must be valid and distinct.\n"},
      {"SelNone YJ1 @crv @other:0", "[YJ1] ERROR: Invalid corner grip selection.\n"},
      {"SelNone YJ1 @crv @crv:1 @crv:7", "[YJ1] ERROR: Invalid grip selection.\n"},
      {"SelNone YJ1 @crv @crv:1 @crv:0 @crv:2 -1", "is not a number >= "},
      {"SelNone YJ1 @crv @crv:1 @crv:0 @crv:2 nan", "\"nan\" is not a number"},
      {"SelNone YJ1 @crv @crv:1 @crv:0 @crv:2 1e300", "[YJ1] ERROR: Fillet size 1e+300 is larger than the model's tolerance allows"},
      {"SelNone YJ1 @crv @crv:1 @crv:0 @crv:2 _Cancel", ""},
      {"YJ1 @box", "is not a curve"},
  };
  for (const Row& row : rows) {
    const HostRun run = Run({"Polyline 9,9,0 9,8,0 _Enter SelLast Name other PointsOn SelNone", "Box 5,5,5 6,6,6 SelLast Name box SelNone",
                             row.macro, "List", "SelNone TMN_DumpKeys @crv"});
    EXPECT_EQ(run.exitCode, 1) << row.macro << "\n" << run.out;
    EXPECT_TRUE(Has(run.out, row.message)) << row.macro << "\n" << run.out;
    EXPECT_FALSE(Has(run.out, "[YJ1] Keyed")) << row.macro << "\n" << run.out;
    EXPECT_TRUE(Has(run.out, "bbox=(0,0,0)-(4,2,0)")) << row.macro << "\n" << run.out;
    EXPECT_TRUE(Has(run.out, "No animation tracks found for the selected object.")) << row.macro << "\n" << run.out;
  }
}

TEST_F(YJ1CommandHost, ARefusedRunLeavesThePointsAsTheyWere) {
  // Points on before: still on after a refusal (MoveGrip works), off before: still off (MoveGrip refuses).
  const HostRun on = Run({"SelAll PointsOn SelNone", "SelNone YJ1 @crv @crv:1 @crv:1 @crv:2", "SelAll MoveGrip 2 5,0,0", "List"});
  EXPECT_TRUE(Has(on.out, "[YJ1] ERROR: Grip indices must be valid and distinct.\n")) << on.out;
  EXPECT_TRUE(Has(on.out, "bbox=(0,0,0)-(5,2,0)")) << on.out;
  const HostRun off = Run({"SelNone YJ1 @crv @crv:1 @crv:1 @crv:2", "SelAll MoveGrip 2 5,0,0"});
  EXPECT_TRUE(Has(off.out, "MoveGrip: the object's points are off")) << off.out;
}

TEST_F(YJ1CommandHost, GripsTooCloseToTheCornerAreRefused) {
  const HostRun run = Run({"SelNone YJ1 @crv @crv:1 @crv:0 @crv:2 1", "List", "SelNone TMN_DumpKeys @crv"},
                          "Polyline 0,1e-7,0 0,0,0 4,0,0 _Enter SelLast Name crv SelNone");
  EXPECT_EQ(run.exitCode, 1) << run.out;
  EXPECT_TRUE(Has(run.out, "[YJ1] ERROR: Cannot determine stable move directions (grips too close to pivot).\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "No animation tracks found for the selected object.")) << run.out;
}

TEST_F(YJ1CommandHost, DuringPlaybackNothingChanges) {
  const HostRun run = Run({"SelAll K SelNone", "TMN_Transport Play", "SelNone YJ1 @crv @crv:1 @crv:0 @crv:2 1", "TMN_Transport Stop",
                           "List", "SelNone TMN_DumpKeys @crv"});
  EXPECT_EQ(run.exitCode, 1) << run.out;
  EXPECT_TRUE(Has(run.out, "[YJ1] Please stop playback before editing control points.\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "bbox=(0,0,0)-(4,2,0)")) << run.out;
  // K's own key stays; no grip key and no grip snapshot joined it.
  EXPECT_TRUE(Has(run.out, "HasInitialGripSnapshot: 0")) << run.out;
  for (const DumpedYJ1Key& key : Keys(run.out)) EXPECT_EQ(key.grips, 0) << run.out;
}

// The open timeline shows the key in a row of the curve's own at once,
// whatever clips other tracks had before (a key of another box made them).
TEST_F(YJ1CommandHost, TheKeyShowsInTheOpenTimelineAtOnce) {
  const HostRun run = Run({"Box 10,0,0 11,1,1", "Name B", "Vorlane", "PanelSize Vorlane1.1.6 900 400", "SelNone",
                           "SelName B", "K", "SelNone", "Wait 50", "TMN_Seek 0.5",
                           "SelNone YJ1 @crv @crv:1 @crv:0 @crv:2 1", "SelNone", "TMN_TimelineLayout"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  std::smatch row;
  ASSERT_TRUE(std::regex_search(run.out, row, std::regex(R"(Timeline: row (\d+) "crv[^"]*" keys)"))) << run.out;
  EXPECT_TRUE(std::regex_search(run.out, std::regex("Timeline: key " + row[1].str() + R"( 0 -?\d+ -?\d+ 0\.500000)")))
      << run.out;
}

TEST_F(YJ1CommandHost, GripKeysSurviveSaveAndOpen) {
  const std::string file = dir.File("yj1.doc");
  const HostRun saved = Run({"SelNone YJ1 @crv @crv:1 @crv:0 @crv:2 1", "TMN_Seek 1", "SelNone YJ1 @crv @crv:1 @crv:0 @crv:2 2.5",
                             "SelNone TMN_DumpKeys @crv", "Save " + file});
  ASSERT_EQ(saved.exitCode, 0) << saved.out;
  const HostRun reopened = RunHostProgram({"--open", file, "-c", "SelNone TMN_DumpKeys @crv"});
  ASSERT_EQ(reopened.exitCode, 0) << reopened.out;
  const std::vector<DumpedYJ1Key> before = Keys(saved.out), after = Keys(reopened.out);
  ASSERT_EQ(before.size(), 2u) << saved.out;
  ASSERT_EQ(after.size(), before.size()) << reopened.out;
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i].time, before[i].time);
    EXPECT_EQ(after[i].grips, before[i].grips);
  }
}

}  // namespace
}  // namespace vorlane::host::test
