// TMNChainSim in vorlane-host as a user runs it: boxes hung from the keyed
// crate swing past a torus; they follow the crate's turn as it plays, and a
// document saved with them swung out plays the same after opening; one Undo
// takes the bake back; a chain of one link (a first run or one run again)
// and an answer that is not a number leave nothing behind; a document at a million frames per second
// bakes at the fastest rate a document keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "host_test_util.h"

namespace vorlane::host::test {
namespace {

struct Centre {
  double x = NAN, y = NAN, z = NAN;
};

// The centres of the named objects' boxes, one per List that printed them, in order.
std::map<std::string, std::vector<Centre>> ListedCentres(const std::string& out) {
  std::map<std::string, std::vector<Centre>> centres;
  for (const std::string& rest : ListRests(out)) {
    const size_t open = rest.find('"'), close = rest.find('"', open + 1), box = rest.find("bbox=(");
    if (open == std::string::npos || close == std::string::npos || box == std::string::npos) continue;
    double a[3], b[3];
    if (std::sscanf(rest.c_str() + box, "bbox=(%lf,%lf,%lf)-(%lf,%lf,%lf)", &a[0], &a[1], &a[2], &b[0], &b[1], &b[2]) != 6)
      continue;
    centres[rest.substr(open + 1, close - open - 1)].push_back(
        Centre{0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1]), 0.5 * (a[2] + b[2])});
  }
  return centres;
}

double Distance(const Centre& a, const Centre& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

// A crate 0.6 wide keyed at x = 1 (0 s) and x = 4 (1 s), three boxes below
// its bottom face, and a torus beside their path.
std::vector<std::string> Scene() {
  return {"Box 0.7,0.7,3 1.3,1.3,3.6", "Name Crate", "SelName Crate", "K", "TMN_Seek 1", "SelName Crate",
          "Move 0,0,0 3,0,0", "K", "TMN_Seek 0", "SelNone", "Box 0.85,0.85,2.45 1.15,1.15,2.75", "Name L1",
          "Box 0.85,0.85,1.95 1.15,1.15,2.25", "Name L2", "Box 0.85,0.85,1.45 1.15,1.15,1.75", "Name L3",
          "Mesh Torus 3,1,1.3 0.8 0.25 48", "Name Ring", "SelNone"};
}

class ChainSimHost : public HostMacroTest {
 protected:
  HostRun Run(std::vector<std::string> macros, const std::vector<std::string>& more) {
    macros.insert(macros.end(), more.begin(), more.end());
    return RunHostProgram(MacroArgs(macros), dir.Path());
  }
};

// A chain hung from the proxy a path bends in its crate's place (the proxy
// the user picks) follows the proxy along the path as the viewport shows it.
TEST_F(ChainSimHost, AChainHungFromAProxyAPathBendsFollowsIt) {
  const HostRun run =
      Run({"Box 0.7,0.7,3 1.3,1.3,3.6", "Name Crate", "Line 1,1,3.3 7,1,3.3", "Name Path", "SelNone",
           "GD2 @Path @Crate", "SelNone", "Box 0.85,0.85,2.45 1.15,1.15,2.75", "Name L1",
           "Box 0.85,0.85,1.95 1.15,1.15,2.25", "Name L2", "SelNone", "TMN_Seek 0"},
          {"TMNChainSim @Crate_proxy 1,1,3 @L1 @L2 _Enter _Enter _Enter _Enter _Enter _Enter", "TMN_Seek 1", "List",
           "TMN_Seek 2", "List"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const auto centres = ListedCentres(run.out);
  ASSERT_EQ(centres.at("Crate_proxy").size(), 2u) << run.out;
  ASSERT_EQ(centres.at("L1").size(), 2u) << run.out;
  for (size_t i = 0; i < 2; ++i) {
    const Centre& proxy = centres.at("Crate_proxy")[i];
    EXPECT_GT(proxy.x, 2.0) << i << ": the path carries the proxy";
    // L1 hangs just below the proxy's bottom, wherever the path has taken it.
    EXPECT_LT(Distance(centres.at("L1")[i], Centre{proxy.x, proxy.y, 3.0}), 0.3) << i << "\n" << run.out;
  }
}

TEST_F(ChainSimHost, BoxesHungFromTheKeyedCrateSwingPastATorusAndUndoTakesTheBakeBack) {
  const HostRun run = Run(Scene(), {"TMNChainSim @Crate 1,1,3 @L3 @L1 @L2 _Enter @Ring _Enter _Enter _Enter _Enter _Enter",
                                    "TMN_Seek 1", "List", "TMN_Seek 1.3", "List", "TMN_Seek 1.6", "List", "TMN_Seek 2",
                                    "List", "Undo", "SelNone", "SelName L2", "TMN_DumpKeys"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "TMNChainSim: Baked 3 chain objects, start time 0.000s.\n"
                           "  Obstacle colliders: 1 (render mesh -> convex hull/compound proxy; fallback to sphere proxy "
                           "if needed).\n"
                           "  Note: Chain links still use sphere proxies + position constraints (MVP); good for "
                           "previewing sag/swing/obstacle avoidance.\n"))
      << run.out;
  const auto centres = ListedCentres(run.out);
  ASSERT_EQ(centres.at("L1").size(), 4u) << run.out;
  const std::vector<Centre>& crate = centres.at("Crate");
  // The crate stops at 1 s; L1, nearest the attach point whatever the pick
  // order, hangs there under it.
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(crate[i].x, 4.0, 1e-6);
    EXPECT_LT(Distance(centres.at("L1")[i], Centre{4, 1, 3}), 0.05) << i;
  }
  // The joints hold, the links stay above the ground and clear of the torus's tube.
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(Distance(centres.at("L1")[i], centres.at("L2")[i]), 0.5, 0.08) << i;
    EXPECT_NEAR(Distance(centres.at("L2")[i], centres.at("L3")[i]), 0.5, 0.08) << i;
    for (const char* name : {"L1", "L2", "L3"}) {
      const Centre& c = centres.at(name)[i];
      EXPECT_GT(c.z, 0.1) << name;
      const double ring = std::hypot(std::hypot(c.x - 3, c.y - 1) - 0.8, c.z - 1.3);
      EXPECT_GT(ring, 0.25) << name << " inside the torus at list " << i;
    }
  }
  // After the crate stops, the last link swings on.
  double lowest = 1e9, highest = -1e9;
  for (const Centre& c : centres.at("L3")) lowest = std::min(lowest, c.x), highest = std::max(highest, c.x);
  EXPECT_GT(highest - lowest, 0.2) << run.out;

  // Undo takes the links' tracks back.
  EXPECT_TRUE(Has(run.out, "Name: \"L2\"\nType: polysurface\nNo animation tracks found for the selected object.\n"))
      << run.out;
}

TEST_F(ChainSimHost, TheChainFollowsTheCrateAsItPlaysWithItsTurn) {
  // A crate keyed from x = 1 to x = 4 over a second that also turns once
  // (XZ1: 360 degrees over a second); two links hang from the edge of its
  // bottom face, one unit off its vertical axis.
  const HostRun run = Run({"Box 0,0,2 2,2,4", "Name Crate", "SelName Crate", "K", "TMN_Seek 1", "SelName Crate",
                           "Move 0,0,0 3,0,0", "K", "TMN_Seek 0", "SelNone", "SelName Crate", "XZ1", "SelNone",
                           "Box 1.9,0.9,1.6 2.1,1.1,1.8", "Name L1", "Box 1.9,0.9,1.1 2.1,1.1,1.3", "Name L2", "SelNone"},
                          {"TMNChainSim @Crate 2,1,2 @L1 @L2 _Enter _Enter _Enter _Enter _Enter _Enter", "TMN_Seek 0.25",
                           "List", "TMN_Seek 0.5", "List", "TMN_Seek 0.75", "List", "TMN_Seek 1", "List"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const auto centres = ListedCentres(run.out);
  const std::vector<Centre>& crate = centres.at("Crate");
  const std::vector<Centre>& link = centres.at("L1");
  ASSERT_EQ(link.size(), 4u) << run.out;
  // The first link stays under the attach point, which turns with the crate:
  // one unit from the crate's axis throughout, on its far side at the half
  // turn, back on the +x side once the turn is done.
  for (size_t i = 0; i < 4; ++i)
    EXPECT_NEAR(std::hypot(link[i].x - crate[i].x, link[i].y - crate[i].y), 1.0, 0.05) << i << "\n" << run.out;
  EXPECT_LT(Distance(link[1], Centre{crate[1].x - 1, crate[1].y, link[1].z}), 0.05) << run.out;
  EXPECT_LT(Distance(link[3], Centre{crate[3].x + 1, crate[3].y, link[3].z}), 0.05) << run.out;
}

TEST_F(ChainSimHost, ADocumentSavedWhileTheChainSwingsOutPlaysTheSameAfterOpening) {
  const std::string saved = dir.File("swung.vdoc");
  const HostRun run = Run(Scene(), {"TMNChainSim @Crate 1,1,3 @L1 @L2 @L3 _Enter _Enter _Enter _Enter _Enter _Enter",
                                    "TMN_Seek 0.5", "List", "TMN_Seek 1.5", "List", "TMN_Seek 1.2", "Save " + saved,
                                    "Open " + saved, "TMN_Seek 0.5", "List", "TMN_Seek 1.5", "List"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const auto centres = ListedCentres(run.out);
  for (const char* name : {"L1", "L2", "L3"}) {
    const std::vector<Centre>& c = centres.at(name);
    ASSERT_EQ(c.size(), 4u) << name << "\n" << run.out;
    // The link travels with the crate between the two times.
    EXPECT_GT(Distance(c[0], c[1]), 0.5) << name;
    for (size_t i = 0; i < 2; ++i) EXPECT_LT(Distance(c[i], c[i + 2]), 1e-5) << name << " at list " << i << "\n" << run.out;
  }
}

TEST_F(ChainSimHost, OneLinkAndBadAnswersLeaveNothingBehindAndAFastDocumentBakesAtItsRate) {
  const std::string noTracks = "No animation tracks found for the selected object.\n";
  const std::string saved = dir.File("fast.vdoc");
  // A chain of one link is refused, and so is one run again on a link its
  // chain track poses and the user moved: the refusal puts no link back at
  // its rest (a Save after it writes the bytes of one before) and leaves no
  // undo step.
  const std::string chain = "TMNChainSim @Crate 1,1,3 @L2 @L3 _Enter _Enter _Enter _Enter _Enter _Enter";
  const HostRun run =
      Run(Scene(), {"TMNChainSim @Crate 1,1,3 @L1 @Crate _Enter _Enter _Enter _Enter _Enter _Enter", "SelNone",
                    "SelName L1", "TMN_DumpKeys", "Save " + saved, "SelNone", chain, "TMN_Seek 0.5", "SelName L2",
                    "Move 0,0,0 1,0,0", "SelNone", "Save " + dir.File("moved.vdoc"), "UndoRecords",
                    "TMNChainSim @Crate 1,1,3 @L2 @Crate _Enter _Enter _Enter _Enter _Enter _Enter",
                    "Save " + dir.File("refused.vdoc"), "UndoRecords"});
  EXPECT_EQ(Count(run.out, "TMNChainSim: Too few chain objects (need at least 2).\n"), 2u) << run.out;
  EXPECT_TRUE(Has(run.out, noTracks)) << run.out;
  const std::string moved = ReadFileBytes(dir.File("moved.vdoc"));
  ASSERT_FALSE(moved.empty()) << run.out;
  EXPECT_EQ(FirstDifference(moved, ReadFileBytes(dir.File("refused.vdoc"))), "equal") << run.out;
  std::vector<std::string> counts;
  for (const Printed& command : SplitAtCommands(run.out))
    if (command.command == "UndoRecords") counts.push_back(JoinedLines(command.lines));
  ASSERT_EQ(counts.size(), 2u) << run.out;
  EXPECT_EQ(counts[1], counts[0]) << run.out;

  // The host refuses an answer that is not a number (the script then ends
  // with an error); the command cancels before touching anything.
  const HostRun nan = Run(Scene(), {"TMNChainSim @Crate 1,1,3 @L1 @L2 _Enter _Enter nan", "SelNone", "SelName L1",
                                    "TMN_DumpKeys"});
  EXPECT_TRUE(Has(nan.out, "\"nan\" is not a number.")) << nan.out;
  EXPECT_TRUE(Has(nan.out, noTracks)) << nan.out;
  EXPECT_FALSE(Has(nan.out, "Baked")) << nan.out;

  // A document that asks for a million frames per second opens at the
  // fastest rate a document keeps (1,000): two seconds bake 2,001 keys a link.
  std::string bytes = ReadFileBytes(saved);
  ASSERT_TRUE(SetAnimationBlockTransport(bytes, 4.0, 1e6, false));
  WriteFileBytes(saved, bytes);
  const HostRun fast = RunHostProgram({"--open", saved, "-c",
                                       "TMNChainSim @Crate 1,1,3 @L1 @L2 _Enter _Enter _Enter _Enter _Enter _Enter", "-c",
                                       "SelNone", "-c", "SelName L1", "-c", "TMN_DumpKeys"},
                                      dir.Path());
  EXPECT_TRUE(Has(fast.out, "TMNChainSim: Baked 2 chain objects, start time 0.000s.\n")) << fast.out;
  EXPECT_TRUE(Has(fast.out, "Keyframes: 2001")) << fast.out.substr(0, 3000);
}

}  // namespace
}  // namespace vorlane::host::test
