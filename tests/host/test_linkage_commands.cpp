// TMN_Piston and TMN_Link2Pin in vorlane-host with the real plug-in: a
// keyed crank drives its rod and piston through playback, a rod follows
// its moved pins, and refusals add nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "host_test_util.h"

namespace vorlane::host::test {
namespace {

// Boxes centred where their default base points go: the crank at the
// origin, the rod at its crank pin (1,0,0), the piston at (4,0,0); the two
// pins of a rod at (0,6,0) and (4,6,0), the rod between them.
const std::vector<std::string> kLinkageScene = {
    "Box -0.5,-0.5,-0.5 0.5,0.5,0.5", "Name Crank",  "Box 0.8,-0.2,-0.2 1.2,0.2,0.2", "Name Rod",
    "Box 3.5,-0.5,-0.5 4.5,0.5,0.5",  "Name Piston", "Box -0.25,5.75,-0.25 0.25,6.25,0.25", "Name Shared",
    "Box 3.75,5.75,-0.25 4.25,6.25,0.25", "Name End", "Box 0.5,5.9,-0.1 3.5,6.1,0.1", "Name Link",
    "SelNone"};

class LinkageCommandsHost : public HostMacroTest {
 protected:

  HostRun Run(std::vector<std::string> macros) {
    macros.insert(macros.begin(), kLinkageScene.begin(), kLinkageScene.end());
    return RunHostProgram(MacroArgs(macros), dir.Path());
  }
};

struct Box {
  double min[3], max[3];
  double Centre(int k) const { return (min[k] + max[k]) / 2; }
  double Size(int k) const { return max[k] - min[k]; }
  double DistanceTo(const Box& other) const {
    return std::hypot(Centre(0) - other.Centre(0), Centre(1) - other.Centre(1), Centre(2) - other.Centre(2));
  }
};

// The bounding boxes of a named object, one per List, in order.
std::vector<Box> Listed(const std::string& out, const std::string& name) {
  std::vector<Box> boxes;
  const std::string format = "\"" + name + "\" polysurface bbox=(%lf,%lf,%lf)-(%lf,%lf,%lf)";
  for (const ListLine& line : ListLines(out)) {
    Box b;
    if (std::sscanf(line.rest.c_str(), format.c_str(), &b.min[0], &b.min[1], &b.min[2], &b.max[0], &b.max[1],
                    &b.max[2]) == 6)
      boxes.push_back(b);
  }
  return boxes;
}

}  // namespace

// K keys turn the crank a quarter at 1 s and again at 2 s, and the
// mechanism is bound at 0 s; played, the rod rides the crank pin and the
// piston slides along X, three units from it.
TEST_F(LinkageCommandsHost, AKeyedCrankDrivesRodAndPistonThroughPlayback) {
  const HostRun run = Run({"SelNone SelName Crank K", "TMN_Seek 1", "SelNone SelName Crank Rotate 0,0,0 90",
                           "SelNone SelName Crank K", "TMN_Seek 2", "SelNone SelName Crank Rotate 0,0,0 90",
                           "SelNone SelName Crank K", "TMN_Seek 0", "SelNone", "TMN_Piston @Crank @Rod @Piston",
                           "SelNone", "TMN_Transport Play", "Wait 400", "List", "Wait 500", "List", "Wait 500", "List",
                           "TMN_Transport Pause"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "[TMNConstraints] Added piston mechanism (crank/rod/piston).\n")) << run.out;
  // K gave the crank its base point; the rod and the piston get defaults.
  EXPECT_EQ(Count(run.out, "[TMNConstraints] Created default XYZ base point for \""), 2u) << run.out;
  EXPECT_TRUE(Has(run.out, "for \"rod\" (world axes)")) << run.out;
  EXPECT_TRUE(Has(run.out, "for \"piston\" (world axes)")) << run.out;
  const std::vector<Box> crank = Listed(run.out, "Crank"), rod = Listed(run.out, "Rod"),
                         piston = Listed(run.out, "Piston");
  ASSERT_EQ(rod.size(), 3u) << run.out;
  ASSERT_EQ(piston.size(), 3u) << run.out;
  for (size_t i = 0; i < rod.size(); ++i) {
    EXPECT_NEAR(rod[i].DistanceTo(crank[i]), 1.0, 1e-4) << "on the crank pin, List " << i << "\n" << run.out;
    EXPECT_NEAR(rod[i].DistanceTo(piston[i]), 3.0, 1e-4) << "a rod's length away, List " << i;
    EXPECT_NEAR(piston[i].Centre(1), 0.0, 1e-9) << "on its slide line, List " << i;
    EXPECT_NEAR(piston[i].Centre(2), 0.0, 1e-9) << "on its slide line, List " << i;
    EXPECT_NEAR(piston[i].Size(1), 1.0, 1e-9) << "the piston does not turn, List " << i;
  }
  // Turning: the pin and the piston are somewhere else at each List.
  EXPECT_GT(std::fabs(rod[1].Centre(1) - rod[0].Centre(1)), 0.05) << run.out;
  EXPECT_GT(std::fabs(piston[1].Centre(0) - piston[0].Centre(0)), 0.01) << run.out;
  EXPECT_GT(std::fabs(piston[2].Centre(0) - piston[1].Centre(0)), 0.01) << run.out;
}

// The end pin moves to (0,10,0), then the shared pin to (-4,10,0): the rod
// lies between them, across, then along X.
TEST_F(LinkageCommandsHost, ARodStaysOnItsPinsWhenTheyMove) {
  const HostRun run = Run({"TMN_Link2Pin @Link @Shared @End", "SelNone SelName End Move 0,0,0 -4,4,0", "Wait 50",
                           "List", "SelNone SelName Shared Move 0,0,0 -4,4,0", "Wait 50", "List"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "[TMNConstraints] Link2Pin constraint added.\n")) << run.out;
  EXPECT_FALSE(Has(run.out, "Created default XYZ base point")) << run.out;
  const std::vector<Box> link = Listed(run.out, "Link"), shared = Listed(run.out, "Shared"),
                         end = Listed(run.out, "End");
  ASSERT_EQ(link.size(), 2u) << run.out;
  const struct {
    double centre[2], size[2];
  } expected[] = {{{0, 8}, {0.2, 3}}, {{-2, 10}, {3, 0.2}}};
  for (size_t i = 0; i < 2; ++i) {
    for (int k = 0; k < 2; ++k) {
      EXPECT_NEAR(link[i].Centre(k), expected[i].centre[k], 1e-4) << "List " << i << "\n" << run.out;
      EXPECT_NEAR(link[i].Size(k), expected[i].size[k], 1e-4) << "List " << i << "\n" << run.out;
      EXPECT_NEAR(link[i].Centre(k), (shared[i].Centre(k) + end[i].Centre(k)) / 2, 1e-4) << "List " << i;
    }
  }
}

TEST_F(LinkageCommandsHost, RefusalsSayWhyAndAddNothing) {
  const struct {
    const char* macro;
    const char* said;  // empty: nothing of the command's own
  } rows[] = {
      {"TMN_Link2Pin @Link @Link @End", "[TMNConstraints] Rod and both pins must be different objects.\n"},
      {"TMN_Link2Pin @Link @Shared @Shared", "[TMNConstraints] Rod and both pins must be different objects.\n"},
      {"TMN_Piston @Crank @Rod @Crank", ""},
      {"TMN_Piston @Crank @End @Piston",
       "[TMNConstraints] Failed to add piston mechanism: Rod length should be larger than crank radius.\n"},
      // The rod's base point on the crank's axis.
      {"TMN_Piston @Crank @Crank2 @Piston",
       "[TMNConstraints] Failed to add piston mechanism: Crank radius is too small (rod origin appears on crank "
       "axis).\n"},
  };
  for (const auto& row : rows) {
    const HostRun run = Run({"Box -0.1,-0.1,1.9 0.1,0.1,2.1", "Name Crank2", "SelNone", row.macro, "TMN_ConstraintsRebind"});
    EXPECT_EQ(run.exitCode, 1) << row.macro << "\n" << run.out;
    if (*row.said) {
      EXPECT_TRUE(Has(run.out, row.said)) << row.macro << "\n" << run.out;
    }
    EXPECT_FALSE(Has(run.out, "constraint added")) << row.macro << "\n" << run.out;
    EXPECT_FALSE(Has(run.out, "Added piston")) << row.macro << "\n" << run.out;
    EXPECT_TRUE(Has(run.out, "[TMNConstraints] Rebind failed: No constraint state for this document.\n"))
        << row.macro << "\n" << run.out;
  }
}

}  // namespace vorlane::host::test
