// A command that only reads the animation and ends by a return to rest and a
// seek back (a bake's check): run where it changes nothing, a Save before and
// a Save after it write the same bytes. The scene holds a bystander keyed to
// turn and moved by hand since its last pose, which the reading poses too,
// and the keyed input of the history that the check samples.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_test_util.h"

namespace vorlane::host::test {
namespace {

class ReadingCommandsHost : public HostMacroTest {};

TEST_F(ReadingCommandsHost, ABakeCheckLeavesTheSavedBytes) {
  const std::string before = dir.File("before.vdoc"), after = dir.File("after.vdoc");
  const HostRun run = Run({// A circle keyed at 0 s and, moved 4 along X, at 1 s; a tube extruded
                           // from it with history, baked into a copy that plays on its own track.
                           "Circle 0,0,0 1", "Name Rim", "TMN_Seek 0", "K", "TMN_Seek 1", "Move 0,0,0 4,0,0", "K",
                           "TMN_Seek 0", "SelNone", "SelName Rim", "RecordHistory", "ExtrudeCrv 2", "Name Tube",
                           "SelNone", "TMN_BakeHistoryTransform @Tube _Enter",
                           // A box keyed at 0 s and, turned 37 degrees, at 1.3 s; at 0.7 s it is
                           // moved by hand, no key taking the move.
                           "Box 10,0,0 11,1,1", "Name B", "SelNone", "SelName B", "TMN_Seek 0", "K", "TMN_Seek 1.3",
                           "Rotate 10,0,0 37", "K", "TMN_Seek 0.7", "Move 0,0,0 0,0.3,0", "SelNone", "Wait 50",
                           "Save " + before, "TMN_ValidateHistoryBake _Enter", "Wait 50", "Save " + after});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "compared=121/121")) << "the check did not sample\n" << run.out;
  const std::string saved = ReadFileBytes(before);
  ASSERT_FALSE(saved.empty());
  EXPECT_TRUE(saved == ReadFileBytes(after)) << FirstDifference(saved, ReadFileBytes(after));
}

}  // namespace
}  // namespace vorlane::host::test
