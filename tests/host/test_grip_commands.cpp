// Grips and cages in vorlane-host: a moved grip changes its object, and a
// grip asked for out of range or on an object whose points are off is
// refused with a message.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace vorlane::host::test
