// Commands that read the animation and end by a return to rest and a seek
// back (a bake's check, a history track sampled again, a rebind, a bake):
// run where they change nothing, a Save before and a Save after each writes
// the same bytes. The scene holds a bystander keyed to turn and moved by
// hand since its last pose, which the reading poses too, the keyed input of
// the history that the commands sample and a keyed cage with its captive.
// One host run, a Save between every two commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_test_util.h"
#include "undo_chains.h"

namespace vorlane::host::test {
namespace {

struct ReadingRow {
  const char* name;
  std::vector<std::string> before;  // the command's own change, made before the first Save
  std::string command;
  const char* said;  // a line the command prints when it read what it should
};

const ReadingRow kReadings[] = {
    {"the history bake's check", {}, "TMN_ValidateHistoryBake _Enter", "compared=121/121"},
    // The tube's history track sampled again from the same history: the same
    // keys. The first run gives the track its clip (a row the user sees).
    {"the history tracks sampled again",
     {"TMN_RefreshHistoryTransform _Enter", "Wait 50"},
     "TMN_RefreshHistoryTransform _Enter",
     "ok=1  skipped=0  failed=0"},
    // The cage's captive bound again as it was bound: the same binding.
    {"the cage's bindings taken again", {}, "KZQ1 @Cage1 _Enter", "[KZQ1] PluginBind: OK"},
    // A proxy bake of a box no cage holds: it finds nothing to bake once it
    // has put the scene at rest.
    {"a proxy bake that finds no cage", {}, "BakeCaptiveProxy @B _Enter", "No morph controller found"},
};

class ReadingCommandsHost : public HostMacroTest {};

TEST_F(ReadingCommandsHost, EachReadingLeavesTheSavedBytes) {
  std::vector<std::string> macros = {
      // A circle keyed at 0 s and, moved 4 along X, at 1 s; a tube extruded
      // from it with history, baked into a copy that plays on its own track.
      "Circle 0,0,0 1", "Name Rim", "TMN_Seek 0", "K", "TMN_Seek 1", "Move 0,0,0 4,0,0", "K", "TMN_Seek 0", "SelNone",
      "SelName Rim", "RecordHistory", "ExtrudeCrv 2", "Name Tube", "SelNone", "TMN_BakeHistoryTransform @Tube _Enter",
      // A box keyed at 0 s and, turned 37 degrees, at 1.3 s; at 0.7 s it is
      // moved by hand, no key taking the move.
      "Box 10,0,0 11,1,1", "Name B", "SelNone", "SelName B", "TMN_Seek 0", "K", "TMN_Seek 1.3", "Rotate 10,0,0 37", "K",
      "TMN_Seek 0.7", "Move 0,0,0 0,0.3,0", "SelNone", "Wait 50"};
  // A box in a cage whose corner rises over the first second, bound with
  // KZQ1; a keyed group; a follower of a keyed driver.
  for (const undo_chains::ScenePart& part : undo_chains::Scene())
    if (part.what == "cage" || part.what == "keyed group" || part.what == "follower of a keyed driver")
      macros = Joined({part.macros, macros});
  const auto saved = [&](size_t k, const char* side) { return dir.File(std::to_string(k) + side + ".vdoc"); };
  for (size_t k = 0; k < std::size(kReadings); ++k)
    macros = Joined({macros,
                     kReadings[k].before,
                     {"Save " + saved(k, "before"), kReadings[k].command, "Wait 50", "Save " + saved(k, "after")}});
  const HostRun run = Run(macros);
  ASSERT_EQ(run.exitCode, 0) << run.out;
  for (size_t k = 0; k < std::size(kReadings); ++k) {
    const ReadingRow& row = kReadings[k];
    EXPECT_TRUE(Has(run.out, row.said)) << row.name << ": the command did not read\n" << run.out;
    const std::string before = ReadFileBytes(saved(k, "before")), after = ReadFileBytes(saved(k, "after"));
    ASSERT_FALSE(before.empty()) << row.name;
    EXPECT_TRUE(before == after) << row.name << ": " << FirstDifference(before, after);
  }
}

}  // namespace
}  // namespace vorlane::host::test
