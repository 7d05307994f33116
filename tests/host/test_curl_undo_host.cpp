// Undo of Curl1 in vorlane-host: the controller and its Curl track go in
// the one step, so the timeline lists no orphan row and the strip is as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_test_util.h"

namespace vorlane::host::test {
namespace {

TEST(CurlUndoHost, UndoOfCurl1LeavesNoOrphanTrack) {
  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", dir.Path()};
  std::string polyline = "Polyline";
  for (int i = 0; i <= 20; ++i) polyline += " " + std::to_string(i) + ",0,0";
  const HostRun run = RunHostProgram(MacroArgs({polyline + " _Enter", "SelLast", "ExtrudeCrv 2", "SelNone", "SelLast",
                                                "Curl1 _Enter _Enter _Enter", "Vorlane", "TMN_TimelineLayout", "List",
                                                "Undo", "Wait 50", "TMN_TimelineLayout", "List"}));
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(Count(run.out, "Timeline: row 1 \"Curl\""), 1u) << run.out;
  EXPECT_EQ(Count(run.out, "Timeline: ruler"), 2u) << run.out;  // both layouts printed
  const std::vector<std::string> lists = ListRests(run.out);
  ASSERT_EQ(lists.size(), 3u + 2u) << run.out;  // curve, strip and controller; then curve and strip
  EXPECT_EQ(lists[3], lists[0]);
  EXPECT_EQ(lists[4], lists[1]);
}

}  // namespace
}  // namespace vorlane::host::test
