// The constraint engine's commands in vorlane-host with the real plug-in.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host_pixels.h"
#include "host_test_util.h"

namespace vorlane::host::test {
namespace {

class ConstraintCommandsHost : public HostMacroTest {
 protected:

  // Boxes D (at the origin) and F (four units along X), nothing selected,
  // then the macros.
  HostRun RunOnBoxes(const std::vector<std::string>& macros) {
    std::vector<std::string> args = {"-c", "Box 0,0,0 1,1,1", "-c", "Name D", "-c", "Box 4,0,0 5,1,1",
                                     "-c", "Name F",          "-c", "SelNone"};
    for (const std::string& macro : macros) args.insert(args.end(), {"-c", macro});
    return RunHostProgram(args, dir.Path());
  }
};

// Each pair command binds D and F: its line, and a record that rebinds.
// With F keyed first, the line is followed by one that says F's keys hold it.
TEST_F(ConstraintCommandsHost, EachPairCommandBindsTheTwoPicks) {
  const std::string keyedFollower =
      "[TMNConstraints] Note: the follower has keys of its own; its keys hold it and the constraint will not move it.\n";
  const std::string keyedLooker =
      "[TMNConstraints] Note: the looker has keys of its own; its keys hold it and the constraint will not move it.\n";
  const struct {
    const char* macro;
    const char* added;
    const std::string& keyed;
  } rows[] = {
      {"TMN_Follow @D @F _Enter", "[TMNConstraints] Follow added: A follows B (rotation=0).\n", keyedFollower},
      {"TMN_Follow @D @F On", "[TMNConstraints] Follow added: A follows B (rotation=1).\n", keyedFollower},
      {"TMN_Look @D @F", "[TMNConstraints] Look added: A axis aims at B.\n", keyedLooker},
      {"TMN_Attach @D @F", "[TMNConstraints] Attach constraint added.\n", keyedFollower},
      {"TMN_Hinge @D @F", "[TMNConstraints] Added Hinge constraint.\n", keyedFollower},
      {"TMN_Slider @D @F", "[TMNConstraints] Added Slider constraint.\n", keyedFollower},
      {"TMN_Screw @D @F 2.5", "[TMNConstraints] Screw constraint added.\n", keyedFollower},
      {"TMN_Distance @D @F", "[TMNConstraints] Distance constraint added.\n", keyedFollower},
  };
  for (const auto& row : rows) {
    const HostRun run = RunOnBoxes({row.macro, "TMN_ConstraintsRebind"});
    EXPECT_EQ(run.exitCode, 0) << row.macro << "\n" << run.out;
    EXPECT_TRUE(Has(run.out, row.added)) << row.macro << "\n" << run.out;
    EXPECT_TRUE(Has(run.out, "[TMNConstraints] Rebind OK.\n")) << row.macro << "\n" << run.out;
    EXPECT_FALSE(Has(run.out, "has keys of its own")) << row.macro << "\n" << run.out;
    // D keyed too: only the follower's own keys are worth the note.
    const HostRun keyed = RunOnBoxes({"SelName F K", "SelNone SelName D K", "SelNone", row.macro});
    EXPECT_EQ(keyed.exitCode, 0) << row.macro << "\n" << keyed.out;
    EXPECT_TRUE(Has(keyed.out, row.added + row.keyed)) << row.macro << "\n" << keyed.out;
    const HostRun driverKeyed = RunOnBoxes({"SelName D K", "SelNone", row.macro});
    EXPECT_TRUE(Has(driverKeyed.out, row.added)) << row.macro << "\n" << driverKeyed.out;
    EXPECT_FALSE(Has(driverKeyed.out, "has keys of its own")) << row.macro << "\n" << driverKeyed.out;
  }
}

// Boxes without base points: the hinge notes the default it will use for
// each pick, attach says nothing of it.
TEST_F(ConstraintCommandsHost, DefaultBasePointsAreNotedByTheAxisCommandsOnly) {
  const HostRun hinge = RunOnBoxes({"TMN_Hinge @D @F"});
  EXPECT_EQ(Count(hinge.out, "[TMNConstraints] Created default XYZ base point for \""), 2u) << hinge.out;
  EXPECT_TRUE(Has(hinge.out, "for \"driver\" (world axes)")) << hinge.out;
  EXPECT_TRUE(Has(hinge.out, "for \"follower\" (world axes)")) << hinge.out;
  const HostRun attach = RunOnBoxes({"TMN_Attach @D @F", "SelNone TMN_Screw @D @F _Enter"});
  EXPECT_FALSE(Has(attach.out, "Created default XYZ base point")) << attach.out;
  EXPECT_TRUE(Has(attach.out, "[TMNConstraints] Screw constraint added.\n")) << attach.out;
}

TEST_F(ConstraintCommandsHost, BindingAwayFromTimeZeroSeeksThereFirst) {
  const HostRun run = RunOnBoxes({"TMN_Seek 1", "TMN_Attach @D @F", "TMN_Seek _Enter"});
  const size_t note = run.out.find(
      "[TMNConstraints] Current time is not 0; auto-seeking to 0s for constraint binding.\n"
      "[TMNConstraints] Attach constraint added.\n");
  EXPECT_NE(note, std::string::npos) << run.out;
  EXPECT_TRUE(Has(run.out.substr(note), "[TMN] Time: 0.000")) << run.out;
}

TEST_F(ConstraintCommandsHost, RefusalsAddNothing) {
  const struct {
    std::vector<std::string> macros;
    const char* said;  // empty: nothing of the command's own
  } rows[] = {
      // One object twice.
      {{"TMN_Hinge @D @D"}, ""},
      // Escape at the option prompt and at the pitch.
      {{"TMN_Follow @D @F _Cancel"}, ""},
      {{"TMN_Screw @D @F _Cancel"}, ""},
      // While the animation plays.
      {{"TMN_Transport Play", "TMN_Hinge @D @F"},
       "[TMNConstraints] Failed to add Hinge constraint: Cannot add constraints while playing.\n"},
      {{"TMN_Transport Play", "TMN_Follow @D @F _Enter"},
       "[TMNConstraints] AddFollow failed: Cannot add constraints while playing.\n"},
  };
  for (const auto& row : rows) {
    std::vector<std::string> macros = row.macros;
    macros.push_back("TMN_ConstraintsRebind");
    const HostRun run = RunOnBoxes(macros);
    const std::string last = row.macros.back();
    if (*row.said) {
      EXPECT_TRUE(Has(run.out, row.said)) << last << "\n" << run.out;
    } else {
      EXPECT_FALSE(Has(run.out, "[TMNConstraints] Added")) << last << "\n" << run.out;
      EXPECT_FALSE(Has(run.out, "constraint added")) << last << "\n" << run.out;
    }
    EXPECT_TRUE(Has(run.out, "[TMNConstraints] Rebind failed: No constraint state for this document.\n"))
        << last << "\n" << run.out;
  }
}

TEST_F(ConstraintCommandsHost, SwitchesReportTheStateTheyLeave) {
  const HostRun run = RunOnBoxes({"TMN_ConstraintsRebind", "TMN_ConstraintsSuspend _Enter",
                                  "TMN_ConstraintsSuspend _Enter", "TMN_ConstraintsSuspend _On",
                                  "TMN_ConstraintsSuspend _On", "TMN_ConstraintsRebind", "TMN_Follow @D @F _Enter",
                                  "TMN_ConstraintsClear", "TMN_ConstraintsRebind"});
  EXPECT_TRUE(Has(run.out,
                  "[TMNConstraints] Rebind failed: No constraint state for this document.\n"
                  "Command: TMN_ConstraintsSuspend\n[TMNConstraints] Apply suspended.\n"
                  "Command: TMN_ConstraintsSuspend\n[TMNConstraints] Apply resumed.\n"
                  "Command: TMN_ConstraintsSuspend\n[TMNConstraints] Apply suspended.\n"
                  "Command: TMN_ConstraintsSuspend\n[TMNConstraints] Apply suspended.\n"
                  "Command: TMN_ConstraintsRebind\n"
                  "[TMNConstraints] Rebind failed: No constraints to rebind.\n"))
      << run.out;
  EXPECT_TRUE(Has(run.out,
                  "Command: TMN_ConstraintsClear\n"
                  "[TMNConstraints] Cleared lightweight constraints for the current document.\n"
                  "Command: TMN_ConstraintsRebind\n"
                  "[TMNConstraints] Rebind failed: No constraint state for this document.\n"))
      << run.out;
}

TEST_F(ConstraintCommandsHost, PanelCommandsOpenTheMainPanel) {
  const std::string tools = "panel \"Tools\" F87E0D55-3C3E-4EA0-9E4D-2B0B6B3ED1B2";
  for (const char* command : {"TMN_Panel", "TMN_ConstraintsPanel"}) {
    const HostRun run = RunHostProgram({"-c", "OpenPanel ?", "-c", command, "-c", "OpenPanel ?"});
    const size_t before = run.out.find(tools + "\n"), after = run.out.find(tools + " (open)\n");
    EXPECT_NE(before, std::string::npos) << command << "\n" << run.out;
    EXPECT_NE(after, std::string::npos) << command << "\n" << run.out;
    EXPECT_LT(before, after) << command;
  }
}

// F's List line without its id.
std::string FollowerLine(const std::string& bbox) { return "\"F\" polysurface bbox=" + bbox; }
std::vector<std::string> FollowerLines(const std::string& out) {
  std::vector<std::string> lines;
  for (const std::string& rest : ListRests(out))
    if (rest.rfind("\"F\"", 0) == 0) lines.push_back(rest);
  return lines;
}

// D moves by (1,1,0), then turns a quarter about its centre: F goes where
// each kind puts it (base points at the boxes' centres).
TEST_F(ConstraintCommandsHost, FollowersGoWhereTheirConstraintPutsThem) {
  const struct {
    const char* macro;
    const char* afterMove;
    const char* afterTurn;
  } rows[] = {
      {"TMN_Follow @D @F _Enter", "(5,1,0)-(6,2,1)", "(1,5,0)-(2,6,1)"},
      {"TMN_Follow @D @F On", "(5,1,0)-(6,2,1)", "(1,5,0)-(2,6,1)"},
      {"TMN_Attach @D @F", "(5,1,0)-(6,2,1)", "(1,5,0)-(2,6,1)"},
      // Turns only with the driver, about its own axis: a cube keeps its box.
      {"TMN_Hinge @D @F", "(4,0,0)-(5,1,1)", "(4,0,0)-(5,1,1)"},
      // Slides along X, the direction from D to F, by D's travel along it.
      {"TMN_Slider @D @F", "(5,0,0)-(6,1,1)", "(5,0,0)-(6,1,1)"},
      // A quarter turn of pitch 2 rises half a unit.
      {"TMN_Screw @D @F 2", "(4,0,0)-(5,1,1)", "(4,0,0.5)-(5,1,1.5)"},
      // Four units from D's centre, on the line from D to where F was.
      {"TMN_Distance @D @F", "(4.79473,-0.264911,0)-(5.79473,0.735089,1)",
       "(4.79473,-0.264911,0)-(5.79473,0.735089,1)"},
  };
  for (const auto& row : rows) {
    const HostRun run = RunOnBoxes({row.macro, "SelNone SelName D Move 0,0,0 1,1,0", "Wait 50", "List",
                                    "SelNone SelName D Rotate 1.5,1.5,0.5 90", "Wait 50", "List"});
    EXPECT_EQ(FollowerLines(run.out),
              (std::vector<std::string>{FollowerLine(row.afterMove), FollowerLine(row.afterTurn)}))
        << row.macro << "\n" << run.out;
  }
}

// Suspended, F stays behind; resumed and rebound, the new offset holds, also
// after a save and an open.
TEST_F(ConstraintCommandsHost, SuspendRebindAndReopenKeepTheNewOffset) {
  const HostRun run = RunOnBoxes({"TMN_Follow @D @F _Enter", "TMN_ConstraintsSuspend _On",
                                  "SelNone SelName D Move 0,0,0 0,0,3", "Wait 50", "List",
                                  "TMN_ConstraintsSuspend _Off", "TMN_ConstraintsRebind",
                                  "SelNone SelName D Move 0,0,0 1,0,0", "Wait 50", "List", "Save follow.vdoc",
                                  "Open follow.vdoc", "SelNone SelName D Move 0,0,0 1,0,0", "Wait 50", "List"});
  EXPECT_EQ(FollowerLines(run.out), (std::vector<std::string>{FollowerLine("(4,0,0)-(5,1,1)"),
                                                              FollowerLine("(5,0,0)-(6,1,1)"),
                                                              FollowerLine("(6,0,0)-(7,1,1)")}))
      << run.out;
}

// K keys on D at 0 s and 1 s: played, F keeps its offset at every tick listed.
TEST_F(ConstraintCommandsHost, FollowersFollowPlayback) {
  const HostRun run = RunOnBoxes({"TMN_Follow @D @F _Enter", "SelNone SelName D K", "TMN_Seek 1",
                                  "SelNone SelName D Move 0,0,0 0,4,0", "SelNone SelName D K", "TMN_Seek 0",
                                  "TMN_Transport Play", "Wait 500", "TMN_Transport Pause", "List",
                                  "TMN_Transport Resume", "Wait 700", "List"});
  const std::vector<ListLine> lines = ListLines(run.out);
  ASSERT_EQ(lines.size(), 4u) << run.out;
  for (size_t i = 0; i < lines.size(); i += 2) {
    double dMin[3], dMax[3], fMin[3], fMax[3];
    ASSERT_EQ(std::sscanf(lines[i].rest.c_str(), "\"D\" polysurface bbox=(%lf,%lf,%lf)-(%lf,%lf,%lf)", &dMin[0],
                          &dMin[1], &dMin[2], &dMax[0], &dMax[1], &dMax[2]),
              6)
        << run.out;
    ASSERT_EQ(std::sscanf(lines[i + 1].rest.c_str(), "\"F\" polysurface bbox=(%lf,%lf,%lf)-(%lf,%lf,%lf)", &fMin[0],
                          &fMin[1], &fMin[2], &fMax[0], &fMax[1], &fMax[2]),
              6)
        << run.out;
    EXPECT_GT(dMin[1], 0.0) << run.out;  // D is on its way
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(fMin[k] - dMin[k], k == 0 ? 4.0 : 0.0, 1e-9) << run.out;
      EXPECT_NEAR(fMax[k] - dMax[k], k == 0 ? 4.0 : 0.0, 1e-9) << run.out;
    }
  }
}

// What the user sees: the Top view draws F where the Follow put it, not where
// it was. Top view: world (x, y) lands on pixel (200 + 15x, 150 - 15y).
TEST_F(ConstraintCommandsHost, TopViewShowsTheFollowerWhereItsConstraintPutIt) {
  const std::string before = dir.File("before.png"), after = dir.File("after.png");
  const HostRun run = RunOnBoxes({"TMN_Follow @D @F _Enter", "SelNone", "Snapshot Top " + before,
                                  "SelNone SelName D Move 0,0,0 0,4,0", "Wait 50", "SelNone",
                                  "Snapshot Top " + after});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const Rgb black{0, 0, 0};
  // F's right edge (x = 5), half way up its old place (y = 0.5) and its new one (y = 4.5).
  EXPECT_TRUE(ColourNear(before, 275, 142, black));
  EXPECT_FALSE(ColourNear(before, 275, 82, black));
  EXPECT_FALSE(ColourNear(after, 275, 142, black));
  EXPECT_TRUE(ColourNear(after, 275, 82, black));
}

TEST_F(ConstraintCommandsHost, DepGraphSelfTestPrintsItsSteps) {
  const HostRun run = RunHostProgram({"-c", "TMNDepGraphTest"});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out,
                  "[DepGraph] Running lightweight dependency graph tests...\n"
                  "[DepGraph] SCC count: 4\n"
                  "  SCC(size=1): 0\n"
                  "  SCC(size=1): 1\n"
                  "  SCC(size=1): 2\n"
                  "  SCC(size=1): 3\n"
                  "[DepGraph] Eval order (4 nodes):\n"
                  "  - 0: Speed(rad/s)\n"
                  "  - 1: AngleA\n"
                  "  - 2: GearB(angleB = -0.5*angleA)\n"
                  "  - 3: RotB(Z axis about origin)\n"
                  "[DepGraph] PASS: acyclic evaluation test.\n"
                  "[DepGraph] SCC count: 1\n"
                  "  SCC(size=2): 0,1\n"
                  "[DepGraph] PASS: cycle detection test (Evaluate rejected cycles).\n"
                  "[DepGraph] All tests passed.\n"))
      << run.out;
}

}  // namespace
}  // namespace vorlane::host::test
