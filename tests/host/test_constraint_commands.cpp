// The constraint engine's commands in vorlane-host with the real plug-in.
#include <gtest/gtest.h>

#include <string>

#include "host_test_util.h"

namespace vorlane::host::test {
namespace {

class ConstraintCommandsHost : public ::testing::Test {
 protected:
  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", dir.Path()};
};

TEST_F(ConstraintCommandsHost, DepGraphSelfTestPrintsItsSteps) {
  const HostRun run = RunHostProgram({"-c", "TMNDepGraphTest"});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out,
                  "[DepGraph] Running lightweight dependency graph tests...\n"
                  "[DepGraph] SCC count: 4\n"
                  "  SCC(size=1): 0\n"
                  "  SCC(size=1): 1\n"
                  "  SCC(size=1): 2\n"
                  "  SCC(size=1): 3\n"
                  "[DepGraph] Eval order (4 nodes):\n"
                  "  - 0: Speed(rad/s)\n"
                  "  - 1: AngleA\n"
                  "  - 2: GearB(angleB = -0.5*angleA)\n"
                  "  - 3: RotB(Z axis about origin)\n"
                  "[DepGraph] PASS: acyclic evaluation test.\n"
                  "[DepGraph] SCC count: 1\n"
                  "  SCC(size=2): 0,1\n"
                  "[DepGraph] PASS: cycle detection test (Evaluate rejected cycles).\n"
                  "[DepGraph] All tests passed.\n"))
      << run.out;
}

}  // namespace
}  // namespace vorlane::host::test
