// vorlane-host with FL1 and FL2: boxes flowed out along a curve come back
// onto the line they left, with history they follow an edited curve, and
// FL2 carries a box rigidly with its base point; bad picks leave nothing.
#include <gtest/gtest.h>

#include <string>

#include "host_test_util.h"

namespace vorlane::host::test {
namespace {

class FlowCommandsHost : public HostMacroTest {};

// A line along X, a wavy curve over it, and two boxes lying on the line.
const std::vector<std::string> kFlowScene = {
    "Line 0,0,0 20,0,0",  "Name Base", "Curve 0,0,0 5,2,0 10,-1,0 15,2,0 20,0,0 _Enter", "Name Path",
    "Box 1,-0.5,0 3,0.5,1", "Name A",  "Box 9,-0.5,0 11,0.5,1", "Name B"};

TEST_F(FlowCommandsHost, FlowingBoxesOntoACurveAndBackRestoresThemAndHistoryFollowsEditedCurves) {
  const HostRun run = RunHostProgram(MacroArgs(With(kFlowScene, {
      "SelNone", "FL1 @A @B _Enter @Base @Path", "History Record Yes _Enter",
      "SelNone", "FL1 @A_FL1 @B_FL1 _Enter @Path @Base", "SelNone", "List",
      // Editing either curve replays the flow: the target carries the results,
      // the source lifted above the inputs leaves them below it.
      "SelName Base", "Move 0,0,0 0,10,0", "SelNone", "SelName Path", "Move 0,0,0 0,0,5", "List"})));
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(Count(run.out, "FL1: Processed 2 objects, skipped 0 objects.\n"), 2u) << run.out;
  EXPECT_EQ(Count(run.out, "FL1: Brep preserve (component morph): ok=2, fail=0.\n"), 2u) << run.out;
  const std::vector<std::string> lines = ListRests(run.out);
  ASSERT_EQ(lines.size(), 16u) << run.out;
  // Out along the curve the boxes bend away from the line ...
  EXPECT_NE(lines[4], "\"A_FL1\" polysurface bbox=(1,-0.5,0)-(3,0.5,1)");
  // ... and flowed back they are where they started.
  EXPECT_EQ(lines[6], "\"A_FL1_FL1\" polysurface bbox=(1,-0.5,0)-(3,0.5,1) history");
  EXPECT_EQ(lines[7], "\"B_FL1_FL1\" polysurface bbox=(9,-0.5,0)-(11,0.5,1) history");
  EXPECT_EQ(lines[12], lines[4]);
  EXPECT_EQ(lines[14], "\"A_FL1_FL1\" polysurface bbox=(1,9.5,-5)-(3,10.5,-4) history");
  EXPECT_EQ(lines[15], "\"B_FL1_FL1\" polysurface bbox=(9,9.5,-5)-(11,10.5,-4) history");
}

TEST_F(FlowCommandsHost, BadCurvePicksAreRefusedAndPickedCurvesAreSkipped) {
  struct Case {
    std::string macro, message;
    bool made;
  } cases[] = {
      {"FL1 @A _Enter @Base @Base", "FL1: Source curve and target curve cannot be the same. Please run the command again.\n", false},
      {"FL2 @A _Enter @Path @Path", "FL2: Source curve and target curve cannot be the same. Please run the command again.\n", false},
      {"FL1 @A _Enter @Tiny @Base", "FL1: Source curve length is invalid.\n", false},
      {"FL2 @A _Enter @Base @Tiny", "FL2: Target curve length is invalid.\n", false},
      {"FL1 @A @Base @Path _Enter @Base @Path",
       "FL1: Skipped 2 source/target curves (do not select these in the first object-pick step).\n", true},
      {"FL1 @Base _Enter @Base @Path", "FL1: No results satisfy the 'preserve topology' condition.", false},
      {"FL2 @Base @A _Enter @Base @Path", "FL2: Processed 1 objects, skipped 1 objects.\n", true},
      // An extrusion does not morph as itself here, and FL1 does not turn it into another kind.
      {"FL1 @E _Enter @Base @Path", "FL1: Skipped 1 extrusions (no type conversion when preserving structure).\n"
       "FL1: Morph fail types: curve=0, surface=0, brep=0, mesh=0, subd=0, extrusion=1, other=0.\n", false},
      {"FL2 @E _Enter @Base @Path", "FL2: Processed 1 objects, skipped 0 objects.\n", true},
  };
  for (const Case& c : cases) {
    // A line exactly as long as the tolerance is too short to flow along.
    const HostRun run = RunHostProgram(MacroArgs(With(kFlowScene, {"Tolerance 0.01", "Line 0,0,5 0.01,0,5", "Name Tiny",
                                                                   "SelNone", "Line 4,1,0 6,1,0", "ExtrudeCrv 1", "Name E",
                                                                   "SelNone", c.macro, "SelNone", "List"})));
    EXPECT_TRUE(Has(run.out, c.message)) << c.macro << "\n" << run.out;
    EXPECT_EQ(ListRests(run.out).size(), c.made ? 8u : 7u) << c.macro << "\n" << run.out;
  }
}

TEST_F(FlowCommandsHost, RigidFlowKeepsTheBoxShapeAndCarriesItsBasePointAlsoOnReplay) {
  // A box beside a short line along X at y = 10, its base point on a corner
  // (not its centre), goes to the same fraction of the long line at y = 0.
  // With history, sliding the long line along replays it; flowed back from there,
  // the box lands where it began only if its base point came along both times.
  const HostRun run = RunHostProgram(MacroArgs({
      "Line 0,10,0 10,10,0", "Name From", "Line 0,0,0 20,0,0", "Name To", "Box 2,10,0 3,11,1", "Name C",
      "XYZSetBasePoint", "SelNone", "XYZMoveFromBasePoint @C _Enter 2,10,0", "History Record Yes _Enter",
      "SelNone", "FL2 @C _Enter @From @To", "SelNone", "List",
      "SelName To", "Move 0,0,0 2,0,0", "SelNone", "FL2 @C_FL2 _Enter @To @From", "SelNone", "List"}));
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(Count(run.out, "FL2: Processed 1 objects, skipped 0 objects.\n"), 2u) << run.out;
  const std::vector<std::string> lines = ListRests(run.out);
  ASSERT_EQ(lines.size(), 9u) << run.out;
  EXPECT_EQ(lines[3], "\"C_FL2\" polysurface bbox=(4,0,0)-(5,1,1) history");
  EXPECT_EQ(lines[7], "\"C_FL2\" polysurface bbox=(6,0,0)-(7,1,1) history");
  EXPECT_EQ(lines[8], "\"C_FL2_FL2\" polysurface bbox=(2,10,0)-(3,11,1) history");
}

}  // namespace
}  // namespace vorlane::host::test
