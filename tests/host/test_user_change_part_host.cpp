// The user's unkeyed changes in the document. A document stored without them
// (here one saved by the code before they were stored, with a keyed box and a
// keyed group's member turned by hand at 0.5 s; the demo's documents, which
// hold no change, in HostProgram.DemoMacroRuns) keeps its bytes through an
// Open and a Save. A document saved with changes opens with every object
// where the file put it and writes the same bytes again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "abc_archive_reading.h"
#include "animation/UserChangePart.h"
#include "host_test_util.h"
#include "on_archive.h"

using namespace vorlane::host::test;

namespace {

class UserChangePartHost : public HostMacroTest {};

// The stored part of the unkeyed changes among the plug-in's parts of a saved
// file: its index, and the changes it holds; -1 when there is none.
int UserChangePartOf(const std::vector<std::string>& parts, UuidMap<UserChange>& changes) {
  for (size_t i = 0; i < parts.size(); ++i) {
    ON_Read3dmBufferArchive in(parts[i].size(), reinterpret_cast<const unsigned char*>(parts[i].data()), false, 70, 0);
    if (ReadUserChangePart(in, changes)) return static_cast<int>(i);
  }
  return -1;
}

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

// A change record whose matrix no hand change of an object leaves (each
// damage below on the one record of a saved document, checksums renewed) is
// refused as the part's other damage is: the Open says so, the object stays
// where the file holds it, and the next Save keeps the part as stored. The
// writer keeps no such change either: a hand Scale by 1e-300 about a far point
// collapses B, and the document stores A's change alone.
TEST_F(UserChangePartHost, AChangeThatIsNoTransformIsNeitherStoredNorTakenAtOpen) {
  const std::string saved = dir.File("changed.vdoc");
  const HostRun made = Run({"Box 1,0,0 2,1,1", "Name A", "SelNone", "Box 5,0,0 6,1,1", "Name B", "SelNone", "SelAll",
                            "K", "TMN_Seek 1", "SelNone", "SelAll", "Move 0,0,0 3,0,0", "K", "TMN_Seek 0.5",
                            "SelNone", "SelName A", "Move 0,0,0 0,0,1.5", "SelNone", "SelName B",
                            "Scale 1e6,2e6,-3e6 1e-300", "SelNone", "List", "Save " + saved});
  ASSERT_EQ(made.exitCode, 0) << made.out;
  const std::vector<ListLine> held = ListLines(made.out);
  ASSERT_EQ(held.size(), 2u) << made.out;
  const std::string good = ReadFileBytes(saved);
  std::vector<std::string> parts;
  ASSERT_TRUE(GetPlugInParts(good, parts));
  UuidMap<UserChange> changes;
  const int changePart = UserChangePartOf(parts, changes);
  ASSERT_GE(changePart, 0);
  ASSERT_EQ(changes.size(), 1u) << "B's collapse is no change";
  const auto a = std::find_if(held.begin(), held.end(), [](const ListLine& l) { return l.rest.rfind("\"A\"", 0) == 0; });
  ASSERT_NE(a, held.end()) << made.out;
  EXPECT_TRUE(changes.begin()->first == ON_UuidFromString(a->id.c_str())) << "A's change is stored";

  // The part: its chunk's header and versions, its id and count, then the
  // record's object id and the matrix row by row.
  constexpr size_t kMatrixAt = 12 + 8 + 16 + 4 + 16;
  using Matrix = double[4][4];
  const auto damaged = [&](const std::function<void(Matrix&)>& change) {
    std::string part = parts[(size_t)changePart];
    Matrix m;
    std::memcpy(m, &part[kMatrixAt], sizeof m);
    change(m);
    std::memcpy(&part[kMatrixAt], m, sizeof m);
    const ON__UINT32 crc = ON_CRC32(0, part.size() - 16, &part[12]);
    std::memcpy(&part[part.size() - 4], &crc, 4);
    std::vector<std::string> all = parts;
    all[(size_t)changePart] = part;
    std::string bytes = good;
    EXPECT_TRUE(SetPlugInParts(bytes, all));
    return bytes;
  };
  const std::pair<const char*, std::function<void(Matrix&)>> rows[] = {
      {"zero matrix", [](Matrix& m) { std::memset(m, 0, sizeof m); }},
      {"zero first row", [](Matrix& m) { std::memset(m[0], 0, sizeof m[0]); }},
      {"m33 zero", [](Matrix& m) { m[3][3] = 0; }},
      {"scale 1e-308", [](Matrix& m) { m[0][0] = m[1][1] = m[2][2] = 1e-308; }},
      {"move 1e300", [](Matrix& m) { m[2][3] = 1e300; }},
  };
  std::vector<std::string> macros;
  std::vector<std::string> files;
  for (const auto& [what, change] : rows) {
    files.push_back(dir.File(CaseName(what) + ".vdoc"));
    WriteFileBytes(files.back(), damaged(change));
    macros.insert(macros.end(), {"Open " + files.back(), "List", "Save " + files.back() + ".again"});
  }
  // The corpus's sample: A keyed at 0 s and 1 s where it was made, moved up
  // 1.5 by hand at 0.5 s, its record's matrix all zero.
  const std::string sample = std::string(VORLANE_TEST_DATA_DIR) + "/bad/document_change_zero_matrix.vdoc";
  macros.insert(macros.end(), {"Open " + sample, "List", "Save " + dir.File("sample.vdoc")});
  const HostRun opened = Run(macros);
  ASSERT_EQ(opened.exitCode, 0) << opened.out;
  EXPECT_EQ(Count(opened.out,
                  "ReadDocument: unkeyed changes data invalid (version 4.0). Tracks kept, unkeyed changes cleared.\n"),
            std::size(rows) + 1)
      << opened.out;
  const std::vector<std::vector<ListLine>> lists = AbcListsAfter(opened.out, 0);
  ASSERT_EQ(lists.size(), std::size(rows) + 1) << opened.out;
  ASSERT_EQ(lists.back().size(), 1u) << opened.out;
  EXPECT_EQ(lists.back()[0].rest, "\"A\" polysurface bbox=(1,0,1.5)-(2,1,2.5)");
  EXPECT_TRUE(ReadFileBytes(dir.File("sample.vdoc")) == ReadFileBytes(sample));
  for (size_t k = 0; k < std::size(rows); ++k) {
    SCOPED_TRACE(rows[k].first);
    ASSERT_EQ(lists[k].size(), held.size());
    for (size_t i = 0; i < held.size(); ++i) EXPECT_EQ(lists[k][i].rest, held[i].rest);
    EXPECT_TRUE(WithoutCopyCounts(ReadFileBytes(files[k] + ".again")) == WithoutCopyCounts(ReadFileBytes(files[k])));
  }
}

}  // namespace
