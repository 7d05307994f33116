// An Undo or Redo of one object's step leaves every other object as it
// stands: its pose and the unkeyed change it holds. Each row makes a scene,
// opens it, makes a few steps and presses Undo or Redo; then it opens the
// scene again and makes only the steps a user would have to make to get
// there (a fresh run). Both end with the same look: List where the user
// stands, then List at 0, 0.5 and 1 s. One host run per row.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host_test_util.h"

namespace vorlane::host::test {
namespace {
namespace undo_others {

// A group keyed as a group: at rest at 0 s, +3 in x at 1 s; a box for a
// gravity bake; a box GD2 bends, shown by its proxy; a lone box. The
// follower makes it a document with constraints, where a user's transform
// carries group frames along.
std::vector<std::string> Scene() {
  return {"Box 0,10,0 1,11,1",
          "Name Crate",
          "Box 0,13,0 1,14,1",
          "Name Lid",
          "SelNone",
          "SelName Crate",
          "SelName Lid",
          "Group",
          "SelNone",
          "TMN_Seek 0",
          "SelName Crate",
          "SelName Lid",
          "K",
          "TMN_Seek 1",
          "SelNone",
          "SelName Crate",
          "SelName Lid",
          "Move 0,0,0 3,0,0",
          "K",
          "SelNone",
          "TMN_Seek 0",
          "Box 20,10,0 21,11,1",
          "Name Leader",
          "Box 20,13,0 21,14,1",
          "Name Tail",
          "SelNone",
          "TMN_Follow @Leader @Tail On",
          "SelNone",
          "Box 0,-40.5,-0.5 3,-39.5,0.5",
          "Name Bar",
          "Line 0,-40,0 10,-40,0",
          "Name Path2",
          "SelNone",
          "GD2 @Path2 @Bar",
          "SelNone",
          "Box 40,0,4 41,1,5",
          "Name Drop",
          "SelNone"};
}

const std::vector<std::string> kLook = {"SelNone", "List", "TMN_Seek 0", "List", "TMN_Seek 0.5", "List", "TMN_Seek 1",
                                        "List"};

struct Row {
  std::string name;
  // The steps and the presses of Undo and Redo, after the scene is opened.
  std::vector<std::string> chain;
  // What a user makes to stand where the chain leaves off.
  std::vector<std::string> fresh;
  // By the rule for a hand change: objects on the group's keys at 0.5 s
  // (the hand change dropped by the seek), each with its box there.
  std::vector<std::pair<std::string, std::string>> atHalf;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"a member turned by hand, a bake of another box, Undo",
       {"SelName Lid", "Rotate 0.5,13.5,0.5 45", "SelNone", "SelName Drop",
        "TMNGravitySim _Enter _Enter _Enter _Enter _Enter", "SelNone", "Undo", "Wait 50"},
       {"SelName Lid", "Rotate 0.5,13.5,0.5 45", "SelNone"},
       {{"Crate", "bbox=(1.5,10,0)-(2.5,11,1)"}, {"Lid", "bbox=(1.5,13,0)-(2.5,14,1)"}}},
      {"a member turned by hand, the proxy moved, Undo",
       {"SelName Crate", "Rotate 0.5,10.5,0.5 45", "SelNone", "SelName Bar_proxy", "Move 0,0,0 0,2,1", "SelNone",
        "Undo", "Wait 50"},
       {"SelName Crate", "Rotate 0.5,10.5,0.5 45", "SelNone"},
       {{"Crate", "bbox=(1.5,10,0)-(2.5,11,1)"}, {"Lid", "bbox=(1.5,13,0)-(2.5,14,1)"}}},
  };
  return rows;
}

class UndoOthersHost : public HostMacroTest, public ::testing::WithParamInterface<Row> {};

TEST_P(UndoOthersHost, AnUndoOrRedoLeavesTheOtherObjectsAsAFreshRunHasThem) {
  const Row& row = GetParam();
  // The seek poses the scene: a hand change right after an Open, before any
  // pass, is not what these rows are about.
  const std::vector<std::string> open = {"New", "Open scene.vdoc", "TMN_Seek 0"};
  const HostRun run =
      Run(Joined({Scene(), {"Save scene.vdoc"}, open, row.chain, kLook, open, row.fresh, kLook}));
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::vector<std::vector<std::string>> blocks = ListBlocks(run.out);
  ASSERT_EQ(blocks.size(), 8u) << run.out;
  const char* where[] = {"where the user stands", "at 0 s", "at 0.5 s", "at 1 s"};
  for (size_t i = 0; i < 4; ++i) {
    std::string got, expected;
    for (const std::string& line : blocks[i]) got += line + "\n";
    for (const std::string& line : blocks[4 + i]) expected += line + "\n";
    EXPECT_TRUE(SameTextWithin(got, expected, 1e-6)) << where[i] << ":\n" << got << "a fresh run:\n" << expected;
  }
  // The fresh run itself keeps the rule: the seek drops the hand change.
  for (const auto& [name, box] : row.atHalf) {
    bool found = false;
    for (const std::string& line : blocks[6])
      if (line.find("\"" + name + "\"") != std::string::npos) {
        found = true;
        EXPECT_NE(line.find(box), std::string::npos) << name << " at 0.5 s in a fresh run: " << line;
      }
    EXPECT_TRUE(found) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, UndoOthersHost, ::testing::ValuesIn(Rows()));

}  // namespace undo_others
}  // namespace
}  // namespace vorlane::host::test
