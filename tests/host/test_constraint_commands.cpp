// The constraint engine's commands in vorlane-host with the real plug-in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_test_util.h"

namespace vorlane::host::test {
namespace {

class ConstraintCommandsHost : public ::testing::Test {
 protected:
  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", dir.Path()};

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
TEST_F(ConstraintCommandsHost, EachPairCommandBindsTheTwoPicks) {
  const struct {
    const char* macro;
    const char* added;
  } rows[] = {
      {"TMN_Follow @D @F _Enter", "[TMNConstraints] Follow added: A follows B (rotation=0).\n"},
      {"TMN_Follow @D @F On", "[TMNConstraints] Follow added: A follows B (rotation=1).\n"},
      {"TMN_Look @D @F", "[TMNConstraints] Look added: A axis aims at B.\n"},
      {"TMN_Attach @D @F", "[TMNConstraints] Attach constraint added.\n"},
      {"TMN_Hinge @D @F", "[TMNConstraints] Added Hinge constraint.\n"},
      {"TMN_Slider @D @F", "[TMNConstraints] Added Slider constraint.\n"},
      {"TMN_Screw @D @F 2.5", "[TMNConstraints] Screw constraint added.\n"},
      {"TMN_Distance @D @F", "[TMNConstraints] Distance constraint added.\n"},
  };
  for (const auto& row : rows) {
    const HostRun run = RunOnBoxes({row.macro, "TMN_ConstraintsRebind"});
    EXPECT_EQ(run.exitCode, 0) << row.macro << "\n" << run.out;
    EXPECT_TRUE(Has(run.out, row.added)) << row.macro << "\n" << run.out;
    EXPECT_TRUE(Has(run.out, "[TMNConstraints] Rebind OK.\n")) << row.macro << "\n" << run.out;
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
