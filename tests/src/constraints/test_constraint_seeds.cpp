// The fuzz target's seeds of rigged documents (linkages, IK, rivets, rails
// and pin joints, bad records among them) are parts the reader takes whole:
// each holds the kinds it is named for and writes back to its own bytes.
#include <fstream>
#include <iterator>
#include <string>

#include "constraint_test_support.h"

namespace {

std::vector<unsigned char> SeedBytes(const std::string& name) {
  std::ifstream file(std::string(VORLANE_SOURCE_DIR "/fuzz/corpus/constraint_part/") + name, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST_F(ConstraintTest, RiggedSeedsReadWholeAndWriteBackTheirBytes) {
  const struct {
    const char* name;
    size_t (*held)(const KinematicConstraintState&);
    size_t atLeast;
  } rows[] = {
      {"linkages", [](const KinematicConstraintState& s) { return std::min({s.pistons.size(), s.link2Pins.size(),
                                                                              s.follows.size(), s.looks.size()}); },
       2},
      {"ik", [](const KinematicConstraintState& s) { return std::min(s.planarIKs.size(), s.ikChains.size()); }, 2},
      {"rivets_rails_pins",
       [](const KinematicConstraintState& s) { return std::min({s.rivets.size(), s.rails.size(), s.pinJoints.size()}); },
       2},
  };
  for (const auto& row : rows) {
    const std::vector<unsigned char> bytes = SeedBytes(row.name);
    ASSERT_FALSE(bytes.empty()) << row.name;
    ASSERT_TRUE(ReadPart(bytes)) << row.name;
    EXPECT_GE(row.held(*KinematicConstraints::FindState(*doc)), row.atLeast) << row.name;
    EXPECT_EQ(WritePart(), bytes) << row.name;
  }
}
