// The XYZ frame commands in vorlane-host with the real plug-in: setting,
// resetting, inferring and deleting frames, the constraint bracket around
// XYZAI, and frames that last through a save and an open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_test_util.h"

namespace vorlane::host::test {
namespace {

class XYZCommandsHost : public HostMacroTest {};

TEST_F(XYZCommandsHost, SetResetInferAndDeleteReportWhatTheyDid) {
  const HostRun run = RunHostProgram({"-c", "Box 0,0,0 10,4,2", "-c", "XYZSetBasePoint", "-c", "XYZResetBasePoint",
                                      "-c", "XYZAI", "-c", "XZYAI", "-c", "XYZDelete", "-c", "SelAll XYZDelete"});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "Stored base point for 1 object(s).\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "Reset base point for 1 object(s).\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "XYZAI: updated 1 object(s), skipped 0, failed 0.\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "Deleted XYZ coordinate for 1 object(s).\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "No objects updated.\n")) << run.out;  // the second delete finds nothing
}

TEST_F(XYZCommandsHost, XYZAIBracketsItsEditWithTheConstraintCommands) {
  const HostRun run = RunHostProgram({"-c", "Box 0,0,0 1,1,1", "-c", "XYZAI"});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  const size_t suspended = run.out.find("[TMNConstraints] Apply suspended.\n");
  const size_t updated = run.out.find("XYZAI: updated 1 object(s)");
  // The box has no constraints: the rebind has nothing to recompute.
  const size_t rebind = run.out.find("[TMNConstraints] Rebind failed: No constraints to rebind.\n");
  const size_t resumed = run.out.find("[TMNConstraints] Apply resumed.\n");
  ASSERT_NE(suspended, std::string::npos) << run.out;
  ASSERT_NE(rebind, std::string::npos) << run.out;
  ASSERT_NE(resumed, std::string::npos) << run.out;
  EXPECT_LT(suspended, updated);
  EXPECT_LT(updated, rebind);
  EXPECT_LT(rebind, resumed);
}

TEST_F(XYZCommandsHost, ConstraintsSuspendedByTheUserStaySuspended) {
  const HostRun run = RunHostProgram({"-c", "_-TMN_ConstraintsSuspend _On", "-c", "Box 0,0,0 1,1,1", "-c", "XYZAI",
                                      "-c", "_-TMN_ConstraintsSuspend _Enter"});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  // The only resume is the user's own toggle at the end.
  const size_t resumed = run.out.find("[TMNConstraints] Apply resumed.\n");
  ASSERT_NE(resumed, std::string::npos) << run.out;
  EXPECT_GT(resumed, run.out.find("XYZAI: updated 1 object(s)"));
  EXPECT_EQ(run.out.find("[TMNConstraints] Apply resumed.\n", resumed + 1), std::string::npos) << run.out;
}

// xyzR on the follower of a constraint: the command's own suspension is not
// taken for the user's, so the bracket's suspend line gets its resume line;
// applying the user suspended stays suspended, announced by nobody again.
TEST_F(XYZCommandsHost, XyzROnAConstrainedObjectResumesWhatItSuspended) {
  const std::vector<std::string> scene = {"Box 0,0,0 1,1,1", "Name D", "Box 4,0,0 5,1,1", "Name F", "SelNone",
                                          "TMN_Follow @D @F _Enter", "SelNone"};
  const struct {
    bool userSuspended;
    size_t suspendLines, resumeLines;  // of the whole run
  } rows[] = {{false, 2, 1}, {true, 1, 1}};
  for (const auto& row : rows) {
    std::vector<std::string> args;
    for (const std::string& m : scene) args.insert(args.end(), {"-c", m});
    if (row.userSuspended) args.insert(args.end(), {"-c", "_-TMN_ConstraintsSuspend _On"});
    args.insert(args.end(), {"-c", "SelName F", "-c", "xyzR -1,0,0 1,0,0", "-c", "SelNone"});
    // The user's own toggle afterwards tells what the command left.
    args.insert(args.end(), {"-c", "_-TMN_ConstraintsSuspend _Enter"});
    const HostRun run = RunHostProgram(args);
    const std::string label = row.userSuspended ? "suspended by the user" : "applying";
    EXPECT_EQ(run.exitCode, 0) << label << "\n" << run.out;
    const size_t command = run.out.find("Command: xyzR");
    ASSERT_NE(command, std::string::npos) << run.out;
    const std::string during = run.out.substr(command, run.out.find("Command: SelNone", command) - command);
    ASSERT_TRUE(Has(during, "[TMNConstraints] Rebind OK.\n")) << label << "\n" << run.out;
    if (row.userSuspended) {
      EXPECT_FALSE(Has(during, "[TMNConstraints] Apply suspended.\n")) << label << "\n" << during;
      EXPECT_FALSE(Has(during, "[TMNConstraints] Apply resumed.\n")) << label << "\n" << during;
      // Still suspended after xyzR: the toggle resumes.
      EXPECT_TRUE(Has(run.out.substr(command), "Command: TMN_ConstraintsSuspend\n[TMNConstraints] Apply resumed.\n"))
          << run.out;
    } else {
      const size_t suspended = during.find("[TMNConstraints] Apply suspended.\n");
      const size_t rebind = during.find("[TMNConstraints] Rebind OK.\n");
      const size_t resumed = during.find("[TMNConstraints] Apply resumed.\n");
      ASSERT_NE(suspended, std::string::npos) << during;
      ASSERT_NE(resumed, std::string::npos) << during;
      EXPECT_LT(suspended, rebind);
      EXPECT_LT(rebind, resumed);
      // Live again after xyzR: the toggle suspends.
      EXPECT_TRUE(Has(run.out.substr(command), "Command: TMN_ConstraintsSuspend\n[TMNConstraints] Apply suspended.\n"))
          << run.out;
    }
    EXPECT_EQ(Count(run.out, "[TMNConstraints] Apply suspended.\n"), row.suspendLines) << label << "\n" << run.out;
    EXPECT_EQ(Count(run.out, "[TMNConstraints] Apply resumed.\n"), row.resumeLines) << label << "\n" << run.out;
  }
}

TEST_F(XYZCommandsHost, InferredFramesLastThroughSaveAndOpen) {
  const std::string file = dir.File("framed.vdoc");
  const HostRun save = RunHostProgram({"-c", "Box 0,0,0 10,4,2", "-c", "XYZAI", "-c", "Point 1,2,3",
                                       "-c", "XYZSetBasePoint", "--save", file});
  ASSERT_EQ(save.exitCode, 0) << save.out;
  // Both objects come back framed: the box (user data and strings), the point (strings).
  const HostRun reopened = RunHostProgram({"--open", file, "-c", "SelAll XYZDelete", "--save", file});
  EXPECT_EQ(reopened.exitCode, 0) << reopened.out;
  EXPECT_TRUE(Has(reopened.out, "Deleted XYZ coordinate for 2 object(s).\n")) << reopened.out;
  // Deleting lasts too.
  const HostRun again = RunHostProgram({"--open", file, "-c", "SelAll XYZDelete"});
  EXPECT_TRUE(Has(again.out, "No objects updated.\n")) << again.out;
}

// Scales that cancel on the geometry grow the frame's extents without bound
// while its X axis collapses and comes back. The frame stored with the
// geometry stays a record the next Open reads: opening and saving again
// writes the same bytes, base-point record included.
TEST_F(XYZCommandsHost, AFrameCarriedThroughExtremeScalesLastsThroughSaveAndOpen) {
  const std::string first = dir.File("first.vdoc"), second = dir.File("second.vdoc");
  const HostRun run = RunHostProgram({"-c", "Box 0,0,0 1,1,1", "-c", "Name A", "-c", "SelName A", "-c", "XYZAI",
                                      "-c", "Scale 0,0,0 1e-300", "-c", "Scale 0,0,0 1e300", "-c", "Scale 0,0,0 1e-300",
                                      "-c", "Scale 0,0,0 1e300", "-c", "List", "-c", "Save " + first, "-c",
                                      "Open " + first, "-c", "Save " + second});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "\"A\" polysurface bbox=(0,0,0)-(1,1,1)\n")) << run.out;
  // The record's class id (10805F41-4D59-4A74-946A-557A9E951F4F) as stored.
  const std::string recordId("\x41\x5F\x80\x10\x59\x4D\x74\x4A\x94\x6A\x55\x7A\x9E\x95\x1F\x4F", 16);
  const std::string saved = ReadFileBytes(first);
  EXPECT_TRUE(Has(saved, recordId));
  EXPECT_TRUE(ReadFileBytes(second) == saved);
}

TEST_F(XYZCommandsHost, XYZAISkipsWhatItCannotFrameAndFailsOnNothing) {
  // A point is refused by the pick's filter: with nothing else picked the pick is cancelled.
  const HostRun run = RunHostProgram({"-c", "Point 1,2,3", "-c", "SelNone XYZAI _Enter"});
  EXPECT_NE(run.exitCode, 0) << run.out;
  EXPECT_FALSE(Has(run.out, "XYZAI: updated")) << run.out;
  EXPECT_FALSE(Has(run.out, "[TMNConstraints]")) << run.out;
}

}  // namespace
}  // namespace vorlane::host::test
