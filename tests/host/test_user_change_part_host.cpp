// The user's unkeyed changes in the document. A document whose objects hold
// no change over a pose is stored as it was before the changes were stored:
// one saved by the code before them (a keyed box and a keyed group's member
// turned by hand at 0.5 s, which that code did not store) and the demo's
// documents keep their bytes through an Open and a Save. A document saved
// with changes opens with every object where the file put it and writes the
// same bytes again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "abc_archive_reading.h"
#include "host_test_util.h"

using namespace vorlane::host::test;

namespace {

class UserChangePartHost : public HostMacroTest {};

TEST_F(UserChangePartHost, ADocumentWithoutStoredChangesKeepsItsBytesThroughOpenAndSave) {
  const HostRun demo =
      RunHostProgram({"--script", std::string(VORLANE_SOURCE_DIR) + "/examples/demo.macro"}, dir.Path());
  ASSERT_EQ(demo.exitCode, 0) << demo.out;
  const std::vector<std::string> documents = {
      std::string(VORLANE_TEST_DATA_DIR) + "/host/hand_turn_unstored.vdoc", dir.File("vorlane-demo.vdoc"),
      dir.File("vorlane-demo-keys.vdoc"), dir.File("vorlane-demo-motion.vdoc"), dir.File("vorlane-demo-final.vdoc"),
      dir.File("vorlane-demo-stopped.vdoc")};
  std::vector<std::string> macros;
  for (size_t i = 0; i < documents.size(); ++i)
    macros.insert(macros.end(), {"Open " + documents[i], "Save " + dir.File("again" + std::to_string(i) + ".vdoc")});
  const HostRun run = Run(macros);
  ASSERT_EQ(run.exitCode, 0) << run.out;
  for (size_t i = 0; i < documents.size(); ++i) {
    const std::string stored = ReadFileBytes(documents[i]);
    ASSERT_FALSE(stored.empty()) << documents[i];
    EXPECT_TRUE(ReadFileBytes(dir.File("again" + std::to_string(i) + ".vdoc")) == stored) << documents[i];
  }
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
