// Grips and cages in vorlane-host: a moved grip changes its object, and a
// grip asked for out of range or on an object whose points are off is
// refused with a message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_test_util.h"

namespace vorlane::host::test {
namespace {

class GripCommandsHost : public HostMacroTest {};

TEST_F(GripCommandsHost, MovedGripChangesTheObject) {
  const HostRun before = RunHostProgram({"--plugin", "none", "-c", "Line 0,0,0 4,0,0", "-c", "List"});
  const HostRun run = RunHostProgram({"--plugin", "none", "-c", "Line 0,0,0 4,0,0", "-c", "PointsOn", "-c", "MoveGrip 1 4,0,3", "-c", "List"});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(before.out, "bbox=(0,0,0)-(4,0,0)")) << before.out;
  EXPECT_TRUE(Has(run.out, "bbox=(0,0,0)-(4,0,3)")) << run.out;
}

TEST_F(GripCommandsHost, BadGripRequestsAreRefused) {
  struct Row {
    std::string macro;
    std::string message;
  } rows[] = {{"MoveGrip 0 1,1,1", "MoveGrip: the object's points are off (PointsOn turns them on)."},
              {"PointsOn MoveGrip 2 1,1,1", "MoveGrip: the object has grips 0 to 1."},
              {"PointsOn MoveGrip 0.5 1,1,1", "MoveGrip: the object has grips 0 to 1."}};
  for (const Row& row : rows) {
    const HostRun run = RunHostProgram({"--plugin", "none", "-c", "Line 0,0,0 4,0,0", "-c", row.macro});
    EXPECT_EQ(run.exitCode, 1) << row.macro << "\n" << run.out;
    EXPECT_TRUE(Has(run.out, row.message)) << row.macro << "\n" << run.out;
  }
}

TEST_F(GripCommandsHost, CageHoldsItsObjectsCaptive) {
  const HostRun run = RunHostProgram({"--plugin", "none", "-c", "Box 0,0,0 2,2,2", "-c", "Cage", "-c", "PointsOn", "-c", "List"});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "morph control")) << run.out;
}

// A cage's captives are saved with the document: after Open the cage's grip
// deforms its captive from the captive's shape when captured, as before the
// Save, and the plug-in counts the captive; the file written after Open is
// the one Open read.
TEST_F(GripCommandsHost, CaptivesAreSavedAndOpened) {
  const std::string saved = dir.File("c.vdoc"), again = dir.File("again.vdoc");
  const std::vector<std::string> macros = {
      "Curve 0,0,0 1,1,0 2,0,0 3,1,0 _Enter", "Name Box",   "Cage",    "Name Cage1",          "SelNone",
      "SelName Cage1",                        "PointsOn",   "MoveGrip 7 3,1.66667,3", "SelNone", "List",
      "Save " + saved,                        "Open " + saved, "Save " + again, "SelName Cage1", "PointsOn",
      "MoveGrip 7 3,1.66667,6",               "SelNone",    "List",    "TMN_DiagMorph _Enter"};
  const HostRun run = Run(macros);
  EXPECT_EQ(run.exitCode, 0) << run.out;
  const std::vector<std::string> lists = ListRests(run.out);
  ASSERT_EQ(lists.size(), 4u) << run.out;
  EXPECT_EQ(lists[0], "\"Box\" curve bbox=(0,-0.666667,0)-(3,1.66667,1.03749)");
  EXPECT_EQ(lists[2], "\"Box\" curve bbox=(0,-0.666667,0)-(3,1.66667,2.10892)");
  EXPECT_TRUE(Has(run.out, "[TMN]  Captives: 1")) << run.out;
  EXPECT_EQ(ReadFileBytes(again), ReadFileBytes(saved));
}

}  // namespace
}  // namespace vorlane::host::test
