// The user's unkeyed changes in the document. A document stored without them
// (here one saved by the code before they were stored, with a keyed box and a
// keyed group's member turned by hand at 0.5 s; the demo's documents, which
// hold no change, in HostProgram.DemoMacroRuns) keeps its bytes through an
// Open and a Save. A document saved with changes opens with every object
// where the file put it and writes the same bytes again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "abc_archive_reading.h"
#include "host_test_util.h"

using namespace vorlane::host::test;

namespace {

class UserChangePartHost : public HostMacroTest {};

TEST_F(UserChangePartHost, ADocumentSavedBeforeTheChangesWereStoredKeepsItsBytesThroughOpenAndSave) {
  const std::string stored = std::string(VORLANE_TEST_DATA_DIR) + "/host/hand_turn_unstored.vdoc",
                    again = dir.File("again.vdoc");
  const HostRun run = Run({"Open " + stored, "Save " + again});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::string bytes = ReadFileBytes(stored);
  ASSERT_FALSE(bytes.empty());
  EXPECT_TRUE(ReadFileBytes(again) == bytes);
}

TEST_F(UserChangePartHost, ADocumentWithStoredChangesOpensAsSavedAndWritesTheSameBytes) {
  const std::string saved = dir.File("turned.vdoc"), again = dir.File("again.vdoc");
  const HostRun run = Run({"Box 2,0,0 4,1,1", "Name Lone", "SelNone", "Box 0,10,0 2,11,1", "Name A", "SelNone",
                           "Box 2,10,0 4,11,1", "Name B", "SelName A", "SelName B", "Group", "SelNone", "SelAll", "K",
                           "TMN_Seek 1", "SelNone", "SelAll", "Move 0,0,0 3,0,0", "K", "TMN_Seek 0.5", "SelNone",
                           "SelName Lone", "Rotate 3.5,0,0 90", "SelNone", "SelName B", "Rotate 3.5,10,0 90",
                           "SelNone", "List", "Save " + saved, "Open " + saved, "List", "Save " + again});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::vector<std::vector<ListLine>> lists = AbcListsAfter(run.out, 0);
  ASSERT_EQ(lists.size(), 2u) << run.out;
  ASSERT_EQ(lists[0].size(), 3u) << run.out;
  ASSERT_EQ(lists[1].size(), lists[0].size()) << run.out;
  for (size_t k = 0; k < lists[0].size(); ++k) EXPECT_EQ(lists[1][k].rest, lists[0][k].rest);
  const std::string stored = ReadFileBytes(saved);
  ASSERT_FALSE(stored.empty());
  EXPECT_TRUE(WithoutCopyCounts(ReadFileBytes(again)) == WithoutCopyCounts(stored));
}

}  // namespace
