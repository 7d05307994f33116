// A document saved in one session of the host and opened in a later one (a
// second process) stands, plays and stops as it does when the session that
// saved it opens it again, and as it stood at the Save: an Open changes
// nothing, and writes back the bytes it read.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "host_test_util.h"

namespace vorlane::host::test {
namespace {

struct LaterSessionRow {
  const char* name;
  std::vector<std::string> steps;  // the scene, up to where it is saved
  std::vector<std::string> afterOpen;
  // A check of the row's own, on both runs (the first session's and the later one's).
  std::function<void(const LaterSessionRuns&)> check;
};

// A path and a box GD2 bends through a proxy of its render mesh.
const std::vector<std::string> kBentBar = {"Line 0,-20,0 10,-20,0",
                                           "Name Path",
                                           "Box 0,-21,0 2,-20.5,0.5",
                                           "Name Bar",
                                           "SelNone",
                                           "GD2 @Path @Bar",
                                           "Wait 50",
                                           "SelNone"};

// Seek, play, pause and stop, each shown.
const std::vector<std::string> kPlayAndStop = {
    "Wait 50", "TMN_Seek 1",         "Wait 50", "List", "TMN_Transport Play", "Wait 300", "TMN_Transport Pause",
    "List",    "TMN_Transport Stop", "Wait 50", "List"};

// A lone keyed box and a keyed group of two, each moved and keyed at 1 s,
// saved at 0.5 s: the first List shows every box at rest.
const std::vector<std::string> kKeyedGroup = {"Box 0,0,0 1,1,1",
                                              "Name Crate",
                                              "Box 5,0,0 6,1,1",
                                              "Name GA",
                                              "Box 7,0,0 8,1,1",
                                              "Name GB",
                                              "SelNone",
                                              "SelName Crate",
                                              "K",
                                              "SelNone",
                                              "SelName GA",
                                              "SelName GB",
                                              "Group",
                                              "List",
                                              "K",
                                              "SelNone",
                                              "TMN_Seek 1",
                                              "SelName Crate",
                                              "Move 0,0,0 3,0,0",
                                              "K",
                                              "SelNone",
                                              "SelName GA",
                                              "SelName GB",
                                              "Move 0,0,0 0,2,0",
                                              "K",
                                              "SelNone",
                                              "TMN_Seek 0.5"};

const LaterSessionRow kRows[] = {
    {"a GD2 proxy stands in, bends as it plays and hides at Stop", kBentBar, kPlayAndStop, nullptr},
    {"a GD2 source stays hidden beside a box moved by hand and not keyed",
     Joined({{"Box 0,0,0 1,1,1", "Name K1", "SelNone", "SelName K1", "K", "SelNone", "TMN_Seek 1", "SelName K1",
              "Move 0,0,0 0,0,2", "SelNone"},
             kBentBar}),
     {"TMN_Seek 0.5", "List", "TMN_Seek 1", "List"},
     nullptr},
    {"Stop as the first action after the Open brings every box of a group to rest",
     kKeyedGroup,
     {"TMN_Transport Stop", "List", "TMN_Seek 1", "List"},
     [](const LaterSessionRuns& runs) {
       // The rest is where the boxes were made: the scene's first List.
       const auto rest = ListBlocks(runs.first.out).front();
       for (const std::string* fromOpen : {&runs.firstFromOpen, &runs.laterFromOpen}) {
         const auto blocks = ListBlocks(*fromOpen);
         ASSERT_EQ(blocks.size(), 3u) << *fromOpen;
         EXPECT_EQ(blocks[1], rest) << *fromOpen;
       }
     }},
    // The Redo gives the move back as the user's unkeyed change, which the
    // Save stores: the Open leaves the box where it stood.
    {"a hand move undone after the keys that followed it, then redone",
     {"Box -1,0,0 1,2,2",
      "Name S",
      "Box 3,0,0 4,1,1",
      "Name B",
      "SelNone",
      "SelName S",
      "K",
      "Move 0,0,0 3,4,-1",
      "K",
      "Move 0,0,0 -1,-4,-1",
      "K",
      "Undo",
      "Undo",
      "Undo",
      "Undo",
      "Redo",
      "SelNone",
      "SelName B",
      "Move 0,0,0 1,1,1",
      "SelNone"},
     {"TMN_Seek 0", "List"},
     nullptr},
};

void PrintTo(const LaterSessionRow& row, std::ostream* os) { *os << row.name; }

class LaterSessionHost : public HostMacroTest, public ::testing::WithParamInterface<LaterSessionRow> {};

TEST_P(LaterSessionHost, OpensAsTheSessionThatSavedIt) {
  const LaterSessionRow& row = GetParam();
  const auto runs = RunInLaterSession(row.steps, "saved.vdoc", row.afterOpen);
  ASSERT_EQ(runs->first.exitCode, 0) << runs->first.out << runs->first.err;
  ASSERT_EQ(runs->later.exitCode, 0) << runs->later.out << runs->later.err;
  // Every List from the Open on: the later session shows what the first does.
  EXPECT_EQ(ListBlocks(runs->laterFromOpen), ListBlocks(runs->firstFromOpen)) << runs->first.out << runs->later.out;
  // At the Open, each shows the scene as it stood at the Save, and saves the
  // bytes it read.
  const auto saved = ListBlocks(runs->first.out.substr(0, runs->first.out.size() - runs->firstFromOpen.size()));
  ASSERT_FALSE(saved.empty());
  const std::string bytes = ReadFileBytes(runs->firstDir.File("saved.vdoc"));
  for (const auto& [fromOpen, dir] :
       {std::pair{&runs->firstFromOpen, &runs->firstDir}, std::pair{&runs->laterFromOpen, &runs->laterDir}}) {
    const auto blocks = ListBlocks(*fromOpen);
    ASSERT_FALSE(blocks.empty()) << *fromOpen;
    EXPECT_EQ(blocks.front(), saved.back()) << *fromOpen;
    EXPECT_TRUE(ReadFileBytes(dir->File("reopened.vdoc")) == bytes) << "the Open changed the document\n" << *fromOpen;
  }
  if (row.check) row.check(*runs);
}

INSTANTIATE_TEST_SUITE_P(Rows, LaterSessionHost, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<LaterSessionRow>& info) {
                           return CaseName(info.param.name);
                         });

}  // namespace
}  // namespace vorlane::host::test
