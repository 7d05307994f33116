// What a solver keeps between passes survives Save and Open: a reopened
// document shows what was saved, writes back the same bytes, and solves the
// next change as the session that saved it would have, in that session and
// in a later one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_test_util.h"

namespace vorlane::host::test {
namespace {

using SaveOpenSolversHost = HostMacroTest;

// A four-joint chain bent toward a goal off its line, saved, opened, saved
// and opened again: the joints stay where the first solve put them, the two
// files are the same bytes, and a move of the goal after Open lands the
// joints where the same move lands them in the session that saved.
TEST_F(SaveOpenSolversHost, AnIKChainKeepsItsShapeThroughSaveAndOpen) {
  const struct {
    const char* mode;
    const char* thirdJoint;  // off the line and out of the plane in space
    const char* fourthJoint;
  } rows[] = {{"PlanarZ", "Point 2,0,0", "Point 3,0,0"}, {"Spherical3D", "Point 2,0.3,0", "Point 3,0.2,0.4"}};
  for (const auto& row : rows) {
    const std::vector<std::string> scene = {
        "Point 0,0,0",   "Name J0",
        "Point 1,0,0",   "Name J1",
        row.thirdJoint,  "Name J2",
        row.fourthJoint, "Name J3",
        "Point 2,2,0.5", "Name Goal",
        "SelNone",       std::string("TMN_IKChain ") + row.mode + " @J0 @J1 @J2 @J3 _Enter @Goal _Enter",
        "SelNone",       "Wait 50",
        "List"};
    const std::vector<std::string> moveGoal = {"SelName Goal", "Move 0,0,0 0.5,-0.3,0.2", "SelNone", "Wait 50", "List"};
    const HostRun saved =
        Run(Joined({scene,
                    {"Save a.vdoc", "Open a.vdoc", "Wait 50", "List", "Save b.vdoc", "Open b.vdoc", "Wait 50", "List"},
                    moveGoal}));
    const HostRun kept = Run(Joined({scene, moveGoal}));
    ASSERT_EQ(saved.exitCode, 0) << row.mode << "\n" << saved.out;
    const auto blocks = ListBlocks(saved.out), session = ListBlocks(kept.out);
    ASSERT_EQ(blocks.size(), 4u) << row.mode << "\n" << saved.out;
    ASSERT_EQ(session.size(), 2u) << row.mode << "\n" << kept.out;
    EXPECT_EQ(blocks[1], blocks[0]) << row.mode;
    EXPECT_EQ(blocks[2], blocks[0]) << row.mode;
    EXPECT_EQ(session[0], blocks[0]) << row.mode;
    EXPECT_EQ(blocks[3], session[1]) << row.mode;
    EXPECT_NE(blocks[3], blocks[0]) << row.mode << ": the goal's move reached the chain";
    const std::string a = ReadFileBytes(dir.File("a.vdoc")), b = ReadFileBytes(dir.File("b.vdoc"));
    EXPECT_FALSE(a.empty()) << row.mode;
    EXPECT_TRUE(a == b) << row.mode << ": Open then Save wrote other bytes";
    // A later session shows what the session that saved it shows, and
    // solves the goal's move alike.
    const HostRun later = OpenInLaterSession(dir.Path(), "a.vdoc", Joined({{"Wait 50", "List"}, moveGoal}));
    ASSERT_EQ(later.exitCode, 0) << row.mode << "\n" << later.out;
    EXPECT_EQ(ListBlocks(later.out), (std::vector<std::vector<std::string>>{blocks[1], blocks[3]})) << row.mode;
  }
}

}  // namespace
}  // namespace vorlane::host::test
