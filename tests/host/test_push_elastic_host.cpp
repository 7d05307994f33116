// The elastic curve and the rigid push in vorlane-host as a user runs them:
// a curve hit beside it springs back and Undo straightens it; bad answers
// change nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host_test_util.h"

namespace vorlane::host::test {
namespace {

struct ListedBox {
  double min[3] = {0, 0, 0};
  double max[3] = {0, 0, 0};
};

// The boxes of the List lines of the object named `name`, in output order.
std::vector<ListedBox> BoxesOf(const std::string& out, const std::string& name) {
  std::vector<ListedBox> boxes;
  const std::string prefix = "\"" + name + "\" ";
  for (const ListLine& line : ListLines(out)) {
    if (line.rest.rfind(prefix, 0) != 0) continue;
    const size_t at = line.rest.find("bbox=");
    ListedBox box;
    if (at != std::string::npos &&
        std::sscanf(line.rest.c_str() + at, "bbox=(%lf,%lf,%lf)-(%lf,%lf,%lf)", &box.min[0], &box.min[1], &box.min[2],
                    &box.max[0], &box.max[1], &box.max[2]) == 6)
      boxes.push_back(box);
  }
  return boxes;
}

class PushElasticHost : public ::testing::Test {
 protected:
  HostRun Run(const std::vector<std::string>& macros) { return RunHostProgram(MacroArgs(macros), dir.Path()); }
  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", dir.Path()};
};

const std::string kArc = "Curve 0,0,0 2,1,0 4,0,0 6,1,0 8,0,0 _Enter";

TEST_F(PushElasticHost, ACurveHitBesideItSpringsBackAndUndoStraightensIt) {
  const HostRun run = Run({kArc, "Name Arc", "List", "SelNone", "TMNElasticCurve @Arc 4,3,0", "List", "TMN_Seek 0.6",
                           "List", "TMN_Seek 1.25", "List", "Undo", "List", "TMN_Seek 0.1", "List"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "TMNElasticCurve: baked 39 frames (Custom CurveCV deltas) starting at 0.000s.\n"
                           "  Tip: Play timeline to see the curve spring back (stiffness=55.0, damping=14.0).\n"))
      << run.out;
  const std::vector<ListedBox> boxes = BoxesOf(run.out, "Arc");
  ASSERT_EQ(boxes.size(), 6u) << run.out;
  const double restTop = boxes[0].max[1];
  // Pushed towards the impact by at most a quarter of the box diagonal, then back to rest.
  EXPECT_GT(boxes[1].max[1], restTop + 1.0) << run.out;
  EXPECT_LT(boxes[2].max[1], boxes[1].max[1]) << run.out;
  EXPECT_NEAR(boxes[3].max[1], restTop, 0.01) << run.out;
  EXPECT_NEAR(boxes[3].min[1], boxes[0].min[1], 0.01) << run.out;
  // Undo takes the keys and the bent shape away: seeking no longer bends it.
  for (const size_t i : {4u, 5u})
    for (int a = 0; a < 3; ++a) {
      EXPECT_EQ(boxes[i].min[a], boxes[0].min[a]) << i << run.out;
      EXPECT_EQ(boxes[i].max[a], boxes[0].max[a]) << i << run.out;
    }
}

TEST_F(PushElasticHost, BadElasticAnswersAreRefusedWithNothingMade) {
  struct Case {
    const char* name;
    std::vector<std::string> macros;
    const char* message;
  };
  const Case cases[] = {
      {"impact on the curve", {kArc, "Name Arc", "SelNone", "TMNElasticCurve @Arc 8,0,0"},
       "TMNElasticCurve: impact point is too close to the curve.\n"},
      {"not a curve", {"Box 0,0,0 1,1,1", "Name Arc", "SelNone", "TMNElasticCurve @Arc 4,3,0"},
       "not a curve"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> macros = c.macros;
    macros.insert(macros.end(), {"SelNone", "TMN_DumpKeys @Arc"});
    const HostRun run = Run(macros);
    EXPECT_EQ(run.exitCode, 1) << c.name << run.out;
    EXPECT_TRUE(Has(run.out, c.message)) << c.name << run.out;
    EXPECT_TRUE(Has(run.out, "No animation tracks found for the selected object.")) << c.name << run.out;
  }
}

}  // namespace
}  // namespace vorlane::host::test
