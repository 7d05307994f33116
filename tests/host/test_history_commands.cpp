// vorlane-host with history, extrusions and blocks: an extrusion made with
// history follows its curve, also after a save and an open; the XYZ
// commands on an extrusion and a block instance.
#include <gtest/gtest.h>

#include <string>

#include "host_test_util.h"

namespace vorlane::host::test {
namespace {

class HistoryCommandsHost : public ::testing::Test {
 protected:
  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", dir.Path()};
};

TEST_F(HistoryCommandsHost, AnExtrusionWithHistoryFollowsItsCurveAndKeepsItsHistoryThroughSaveAndOpen) {
  const std::string file = dir.File("history.vdoc");
  const HostRun run = RunHostProgram({"--plugin", "none", "-c", "Circle 0,0,0 1", "-c", "Name Rim", "-c", "ExtrudeCrv 2",
                                      "-c", "Name Wall", "-c", "History Record Yes _Enter", "-c", "SelNone", "-c",
                                      "SelName Rim", "-c", "ExtrudeCrv 3", "-c", "Name Tube", "-c", "SelNone", "-c",
                                      "SelName Rim", "-c", "Move 0,0,0 4,0,0", "-c", "List", "--save", file});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "History: Record=Yes Update=Yes\n")) << run.out;
  // Made without history, the wall stays where it was made; the tube follows the rim.
  const std::vector<std::string> after = ListRests(run.out);
  ASSERT_EQ(after.size(), 3u) << run.out;
  EXPECT_EQ(after[0], "\"Rim\" curve bbox=(3,-1,0)-(5,1,0)");
  EXPECT_EQ(after[1], "\"Wall\" extrusion bbox=(-1,-1,0)-(1,1,2)");
  EXPECT_EQ(after[2], "\"Tube\" extrusion bbox=(3,-1,0)-(5,1,3) history");

  const HostRun reopened = RunHostProgram({"--plugin", "none", "--open", file, "-c", "SelName Rim",
                                           "-c", "Move 0,0,0 0,10,0", "-c", "List"});
  ASSERT_EQ(reopened.exitCode, 0) << reopened.out;
  const std::vector<std::string> moved = ListRests(reopened.out);
  ASSERT_EQ(moved.size(), 3u) << reopened.out;
  EXPECT_EQ(moved[2], "\"Tube\" extrusion bbox=(3,9,0)-(5,11,3) history");
}

TEST_F(HistoryCommandsHost, RecordHistoryCoversTheNextCommandOnly) {
  const HostRun run = RunHostProgram({"--plugin", "none", "-c", "Line 0,0,0 1,0,0", "-c", "Name Edge", "-c",
                                      "RecordHistory", "-c", "ExtrudeCrv 1", "-c", "SelNone",
                                      "-c", "SelName Edge", "-c", "ExtrudeCrv 2", "-c", "List"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::vector<std::string> lines = ListRests(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_TRUE(Has(lines[1], " history")) << lines[1];
  EXPECT_FALSE(Has(lines[2], " history")) << lines[2];
}

TEST_F(HistoryCommandsHost, BlocksAreDefinedInsertedAndReopened) {
  const std::string file = dir.File("blocks.vdoc");
  const HostRun run = RunHostProgram({"--plugin", "none", "-c", "Box 0,0,0 2,1,1", "-c", "Block 0,0,0 Crate", "-c",
                                      "Insert crate 10,0,0", "-c", "Insert Missing 0,0,0", "-c", "List", "--save", file});
  EXPECT_EQ(run.exitCode, 1) << run.out;  // the missing block fails, the rest runs
  EXPECT_TRUE(Has(run.out, "Insert: there is no block named Missing.\n")) << run.out;
  const std::vector<std::string> lines = ListRests(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_EQ(lines[0], "\"\" block instance bbox=(0,0,0)-(2,1,1)");
  EXPECT_EQ(lines[1], "\"\" block instance bbox=(10,0,0)-(12,1,1)");
  const HostRun reopened = RunHostProgram({"--plugin", "none", "--open", file, "-c", "Insert Crate 0,5,0", "-c", "List"});
  ASSERT_EQ(reopened.exitCode, 0) << reopened.out;
  EXPECT_EQ(ListRests(reopened.out).back(), "\"\" block instance bbox=(0,5,0)-(2,6,1)");
}

TEST_F(HistoryCommandsHost, XYZCommandsFrameExtrusionsAndBlockInstances) {
  const std::string file = dir.File("framed.vdoc");
  const HostRun run = RunHostProgram({"-c", "Polyline 0,0,0 10,0,0 10,4,0 0,4,0 0,0,0 _Enter", "-c", "ExtrudeCrv 2",
                                      "-c", "XYZAI", "-c", "Box 20,0,0 22,1,1", "-c", "Block 20,0,0 Crate", "-c",
                                      "XYZSetBasePoint", "--save", file});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "XYZAI: updated 1 object(s), skipped 0, failed 0.\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "Stored base point for 1 object(s).\n")) << run.out;
  // The extrusion and the instance come back framed (the curve has none): deleting finds both frames.
  const HostRun reopened = RunHostProgram({"--open", file, "-c", "SelAll XYZDelete"});
  EXPECT_EQ(reopened.exitCode, 0) << reopened.out;
  EXPECT_TRUE(Has(reopened.out, "Deleted XYZ coordinate for 2 object(s).\n")) << reopened.out;
}

// A document of format 1.1 (blocks, an extrusion with history) stays readable,
// and its history still works.
TEST_F(HistoryCommandsHost, ReadsFormatVersionOneOneWithItsBlocksAndHistory) {
  const HostRun run = RunHostProgram({"--plugin", "none", "--open",
                                      std::string(VORLANE_TEST_DATA_DIR) + "/host/document_v1_1.vdoc", "-c", "List", "-c",
                                      "SelName Rim", "-c", "Move 0,0,0 0,0,2", "-c", "Insert Crate 0,-5,0", "-c", "List"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::vector<std::string> lines = ListRests(run.out);
  ASSERT_EQ(lines.size(), 4u + 5u) << run.out;
  EXPECT_EQ(lines[0], "\"Rim\" curve bbox=(-1,-1,0)-(1,1,0)");
  EXPECT_EQ(lines[1], "\"Tube\" extrusion bbox=(-1,-1,0)-(1,1,3) history");
  EXPECT_EQ(lines[2], "\"\" block instance bbox=(5,0,0)-(7,1,1)");
  EXPECT_EQ(lines[3], "\"\" block instance bbox=(10,0,0)-(12,1,1)");
  EXPECT_EQ(lines[5], "\"Tube\" extrusion bbox=(-1,-1,2)-(1,1,5) history");
  EXPECT_EQ(lines[8], "\"\" block instance bbox=(0,-5,0)-(2,-4,1)");
}

}  // namespace
}  // namespace vorlane::host::test
