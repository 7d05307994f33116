// The JX mechanism commands in vorlane-host with the real plug-in: a
// four-bar built from boxes and markers, its report, its pins through a
// save and an open, the bodies following a moved crank, and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "host_pixels.h"
#include "host_test_util.h"

namespace vorlane::host::test {
namespace {

// Ground 4 long, crank 1, coupler about 3.3, rocker about 2.5, pinned at
// four small marker boxes whose base points (world axes) are the joints.
const std::vector<std::string> kFourBar = {
    "Box -0.2,-0.6,-0.1 4.2,-0.4,0.1", "Name Ground",  "Box -0.1,-0.1,-0.1 0.1,1.1,0.1",     "Name Crank",
    "Box 0,0.9,-0.1 3.06,3.25,0.1",    "Name Coupler", "Box 2.9,-0.1,-0.1 4.1,2.4,0.1",      "Name Rocker",
    "Box -0.05,-0.05,-0.05 0.05,0.05,0.05", "Name M1", "Box -0.05,0.95,-0.05 0.05,1.05,0.05", "Name M2",
    "Box 3,2.25,-0.05 3.1,2.35,0.05",  "Name M3",      "Box 3.95,-0.05,-0.05 4.05,0.05,0.05", "Name M4",
    "SelAll",                          "XYZSetBasePoint", "SelNone",                          "JXGD1 @Ground",
    "JXCX1 @Ground @Crank @M1",        "JXCX1 @Crank @Coupler @M2", "JXCX1 @Coupler @Rocker @M3",
    "JXCX1 @Rocker @Ground @M4"};

class JXCommandsHost : public ::testing::Test {
 protected:
  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", dir.Path()};

  HostRun Run(std::vector<std::string> macros, std::vector<std::string> extra = {}, bool fourBar = true) {
    if (fourBar) macros.insert(macros.begin(), kFourBar.begin(), kFourBar.end());
    return RunHostProgram(MacroArgs(macros, extra), dir.Path());
  }
};

// The List line of a named object.
std::string ListedAs(const std::string& out, const std::string& name, size_t from = 0) {
  for (const ListLine& line : ListLines(out.substr(from)))
    if (Has(line.rest, "\"" + name + "\"")) return line.rest;
  return {};
}

TEST_F(JXCommandsHost, AFourBarIsReportedAndKeptThroughSaveAndOpen) {
  const std::string file = dir.Path() + "/fourbar.vdoc";
  const HostRun made = Run({"JXDIAG1"}, {"--save", file});
  ASSERT_EQ(made.exitCode, 0) << made.out;
  EXPECT_TRUE(Has(made.out, "[JXCX1] Created JX pin constraint: Crank <-> Coupler (marker=M2)\n")) << made.out;
  EXPECT_TRUE(Has(made.out, "[JXGD1] added=1 skipped=0 failed=0\n")) << made.out;
  const std::string component = "  C01 | N=4 E=4 P=4 S=0 F=1 loops=1 dof_est=1 risk=ok\n";
  EXPECT_TRUE(Has(made.out, component)) << made.out;
  EXPECT_TRUE(Has(made.out, "[JXDIAG1] residual pin   : max_gap=0, max_ang=0.0000 deg, over_tol=0\n")) << made.out;
  const HostRun opened = RunHostProgram({"--open", file, "-c", "JXDIAG1"}, dir.Path());
  ASSERT_EQ(opened.exitCode, 0) << opened.out;
  EXPECT_TRUE(Has(opened.out, component)) << opened.out;
  // The same records (ids, kinds, sides) in the same order.
  const auto topList = [](const std::string& out) { return out.substr(out.find("[JXDIAG1] top 5")); };
  EXPECT_EQ(topList(opened.out), topList(made.out));
}

// A damaged file holds the constraint part twice, then the JX part: the JX
// reader does not take the second constraint copy for its own, so the
// mechanism opens whole; the copy is said once and kept for the next Save,
// after the JX part, and the JX part is saved as it was stored.
TEST_F(JXCommandsHost, ARepeatedConstraintPartLeavesTheMechanismWhole) {
  const std::string file = dir.File("fourbar.vdoc"), damaged = dir.File("damaged.vdoc"), saved = dir.File("saved.vdoc");
  const HostRun made = Run({"JXDIAG1"}, {"--save", file});
  ASSERT_EQ(made.exitCode, 0) << made.out;
  std::string bytes = ReadFileBytes(file);
  std::vector<std::string> parts;
  ASSERT_TRUE(GetPlugInParts(bytes, parts));
  ASSERT_EQ(parts.size(), 2u);
  const std::string constraints = parts[0], jx = parts[1];
  ASSERT_TRUE(SetPlugInParts(bytes, {constraints, constraints, jx}));
  WriteFileBytes(damaged, bytes);

  const std::string told =
      "ReadDocument: 1 part(s) not read (version 3.0). Kept as stored for the next save.\n";
  const std::string component = "  C01 | N=4 E=4 P=4 S=0 F=1 loops=1 dof_est=1 risk=ok\n";
  const HostRun opened = RunHostProgram({"--open", damaged, "-c", "JXDIAG1", "--save", saved}, dir.Path());
  ASSERT_EQ(opened.exitCode, 0) << opened.out;
  EXPECT_EQ(Count(opened.out, told), 1u) << opened.out;
  EXPECT_FALSE(Has(opened.out, "constraints data invalid")) << opened.out;
  EXPECT_TRUE(Has(opened.out, component)) << opened.out;
  const auto topList = [](const std::string& out) { return out.substr(out.find("[JXDIAG1] top 5")); };
  EXPECT_EQ(topList(opened.out), topList(made.out));
  std::vector<std::string> savedParts;
  ASSERT_TRUE(GetPlugInParts(ReadFileBytes(saved), savedParts));
  EXPECT_EQ(savedParts, (std::vector<std::string>{constraints, jx, constraints}));

  // The saved file opens the same way and saves the same parts again.
  const std::string again = dir.File("again.vdoc");
  const HostRun reopened = RunHostProgram({"--open", saved, "-c", "JXDIAG1", "--save", again}, dir.Path());
  ASSERT_EQ(reopened.exitCode, 0) << reopened.out;
  EXPECT_EQ(Count(reopened.out, told), 1u) << reopened.out;
  EXPECT_EQ(topList(reopened.out), topList(made.out));
  std::vector<std::string> againParts;
  ASSERT_TRUE(GetPlugInParts(ReadFileBytes(again), againParts));
  EXPECT_EQ(againParts, savedParts);
}

TEST_F(JXCommandsHost, MovedCrankCarriesTheLoopAndTheGroundStays) {
  ScopedEnv trace{"VORLANE_JX_TRACE", "1"};
  const HostRun run = Run({"TMN_Seek 0", "List", "SelName Crank", "Rotate 0,0,0 5", "Wait 50", "SelNone", "List",
                           "JXDIAG1"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const size_t after = run.out.find("Command: Rotate");
  ASSERT_NE(after, std::string::npos);
  EXPECT_EQ(ListedAs(run.out, "Ground", after), ListedAs(run.out, "Ground")) << run.out;
  EXPECT_NE(ListedAs(run.out, "Coupler", after), ListedAs(run.out, "Coupler")) << run.out;
  EXPECT_TRUE(Has(run.out, "[JXTrace][Roots] control=Crank (")) << run.out;
  EXPECT_TRUE(Has(run.out, "user_drag=1")) << run.out;
  EXPECT_TRUE(Has(run.out, "[JXTrace][Commit] obj=Coupler (")) << run.out;
  EXPECT_TRUE(Has(run.out, "[JXTopo] pin=")) << run.out;
}

TEST_F(JXCommandsHost, AKeyedCrankPlaysAndTheLoopFollowsEachTick) {
  // Every run draws new ids, so the solver meets the bodies in a new order each time.
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    const HostRun played = Run({"TMN_Seek 0", "SelName Crank", "K", "TMN_Seek 1", "Rotate 0,0,0 30", "Wait 50", "K",
                                "SelNone", "TMN_Transport Seek 0", "List", "TMN_Transport Play", "Wait 100", "List",
                                "Wait 100", "List", "Wait 300", "List", "TMN_Transport Pause", "JXDIAG1"});
    ASSERT_EQ(played.exitCode, 0) << played.out;
    std::vector<size_t> lists;
    for (size_t at = played.out.find("Command: List"); at != std::string::npos;
         at = played.out.find("Command: List", at + 1))
      lists.push_back(at);
    ASSERT_EQ(lists.size(), 4u) << played.out;
    for (size_t tick = 1; tick < lists.size(); ++tick) {
      EXPECT_EQ(ListedAs(played.out, "Ground", lists[tick]), ListedAs(played.out, "Ground", lists[0])) << tick;
      for (const char* body : {"Crank", "Coupler", "Rocker"})
        EXPECT_NE(ListedAs(played.out, body, lists[tick]), ListedAs(played.out, body, lists[tick - 1]))
            << body << " " << tick;
    }
    // The loop is closed where playback paused, to the solver's stop tolerance (the document's is 0.001).
    const std::string gap = "[JXDIAG1] residual pin   : max_gap=";
    const size_t at = played.out.find(gap);
    ASSERT_NE(at, std::string::npos) << played.out;
    EXPECT_LE(std::stod(played.out.substr(at + gap.size())), 1e-5) << played.out;
  }
}

// What the user sees at two times of a keyed crank: the Top view draws the
// coupler and the rocker where the solver put them, the ground where it was.
// Top view: world (x, y) lands on pixel (200 + 15x, 150 - 15y); row 120 is y = 2.
TEST_F(JXCommandsHost, TheTopViewShowsTheLinksWhereTheSolverPutThem) {
  const std::string start = dir.File("start.png"), turned = dir.File("turned.png");
  const HostRun run = Run({"TMN_Seek 0", "SelName Crank", "K", "TMN_Seek 1", "Rotate 0,0,0 60", "Wait 50", "K",
                           "SelNone", "TMN_Seek 0", "Snapshot Top " + start, "TMN_Seek 1", "Wait 50",
                           "Snapshot Top " + turned});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const Rgb black{0, 0, 0};
  // At 0 s: the coupler's left edge (x = 0) and the rocker's right edge (x = 4.1).
  EXPECT_TRUE(ColourNear(start, 200, 120, black));
  EXPECT_TRUE(ColourNear(start, 261, 120, black));
  // At 1 s, the crank turned 60 degrees: the coupler swung left and the rocker leans towards it.
  EXPECT_FALSE(ColourNear(turned, 200, 120, black));
  EXPECT_FALSE(ColourNear(turned, 261, 120, black));
  EXPECT_TRUE(ColourNear(turned, 188, 120, black));
  EXPECT_TRUE(ColourNear(turned, 249, 120, black));
  // The ground's upper edge (y = -0.4) at both times.
  EXPECT_TRUE(ColourNear(start, 215, 156, black));
  EXPECT_TRUE(ColourNear(turned, 215, 156, black));
}

// A slider crank: crank 1 upright on its pivot at the origin, a rod to the
// piston's pin at (2.83, 0), the piston held on a rail along world X (the
// rail marker's Z axis set with xyzR). The crank turned 30 degrees clockwise
// pushes the piston along the rail to where the rod reaches it.
TEST_F(JXCommandsHost, ASliderCrankPushesItsPistonAlongTheRail) {
  const HostRun run = Run({"Box -0.2,-0.6,-0.1 4.2,-0.4,0.1", "Name Ground", "Box -0.1,-0.1,-0.1 0.1,1.1,0.1",
                           "Name Crank", "Box 0,0.9,-0.1 2.83,1.1,0.1", "Name Rod", "Box 2.6,-0.2,-0.1 3.2,0.2,0.1",
                           "Name Piston", "Box -0.05,-0.05,-0.05 0.05,0.05,0.05", "Name M1",
                           "Box -0.05,0.95,-0.05 0.05,1.05,0.05", "Name M2", "Box 2.78,-0.05,-0.05 2.88,0.05,0.05",
                           "Name M3", "Box -1.05,-0.05,-0.05 -0.95,0.05,0.05", "Name Rail", "SelAll",
                           "XYZSetBasePoint", "SelNone", "SelName Rail", "xyzR -1,0,0 1,0,0", "SelNone",
                           "JXGD1 @Ground", "JXCX1 @Ground @Crank @M1", "JXCX1 @Crank @Rod @M2",
                           "JXCX1 @Rod @Piston @M3", "JXHK1 @Piston @Rail", "TMN_Seek 0", "SelName Crank",
                           "Rotate 0,0,0 -30", "Wait 50", "SelNone", "List", "JXDIAG1"},
                          {}, false);
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "[JXHK1] Created JX slider constraint (lockTwist=on).\n")) << run.out;
  double box[6] = {};
  ASSERT_EQ(std::sscanf(ListedAs(run.out, "Piston").c_str(), "\"Piston\" polysurface bbox=(%lf,%lf,%lf)-(%lf,%lf,%lf)",
                        &box[0], &box[1], &box[2], &box[3], &box[4], &box[5]),
            6)
      << run.out;
  const double rod = std::hypot(2.83, 1.0), tipX = 0.5, tipY = std::sqrt(3.0) / 2;
  const double travel = tipX + std::sqrt(rod * rod - tipY * tipY) - 2.83;
  EXPECT_NEAR(box[0], 2.6 + travel, 1e-4) << run.out;
  EXPECT_NEAR(box[3], 3.2 + travel, 1e-4) << run.out;
  for (int k : {1, 2}) {
    EXPECT_NEAR(box[k], k == 1 ? -0.2 : -0.1, 1e-6) << run.out;  // still on the rail
    EXPECT_NEAR(box[k + 3], k == 1 ? 0.2 : 0.1, 1e-6) << run.out;
  }
  EXPECT_EQ(ListedAs(run.out, "Ground"), "\"Ground\" polysurface bbox=(-0.2,-0.6,-0.1)-(4.2,-0.4,0.1)") << run.out;
}

TEST_F(JXCommandsHost, RefusalsAddNothing) {
  const std::vector<std::string> boxes = {"Box 0,0,0 1,1,1", "Name D", "Box 4,0,0 5,1,1", "Name F",
                                          "Box 2,0,0 2.2,0.2,0.2", "Name Bare", "SelNone"};
  const struct {
    std::vector<std::string> macros;
    const char* said;
  } rows[] = {
      {{"JXCX1 @D @D @F"}, "[JXCX1] Object A, object B, and marker object must be three different objects.\n"},
      {{"JXCX1 @D @F @Bare"}, "[JXCX1] Marker object is missing a valid XYZ base point.\n"},
      {{"JXHK1 @D @Bare"}, "[JXHK1] Rail marker object is missing a valid XYZ base point.\n"},
      {{"JXHK1 @D @D"}, "[JXHK1] Slider object and rail marker object must be different objects.\n"},
      {{"TMN_Follow @D @F _Enter", "SelNone", "JXGD1 @F"},
       "[JXGD1] Skipped: object is already occupied by legacy TMN/YS constraints.\n"},
  };
  for (const auto& row : rows) {
    std::vector<std::string> macros = boxes;
    macros.insert(macros.end(), row.macros.begin(), row.macros.end());
    macros.push_back("JXDIAG1");
    const HostRun run = Run(macros, {}, false);
    EXPECT_TRUE(Has(run.out, row.said)) << row.macros[0] << "\n" << run.out;
    EXPECT_TRUE(Has(run.out, "[JXDIAG1] No JX constraints in current document.\n")) << row.macros[0] << "\n" << run.out;
  }
}

TEST_F(JXCommandsHost, ClearReportsTheEnabledCountsAndLeavesNothing) {
  const HostRun run = Run({"JXClear1", "JXClear1", "JXDIAG1"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "[JXClear1] cleared enabled constraints: fixed=1 pin=4 slider=0 -> fixed=0 pin=0 slider=0\n"))
      << run.out;
  // The second run finds nothing left.
  EXPECT_TRUE(Has(run.out, "[JXClear1] cleared enabled constraints: fixed=0 pin=0 slider=0 -> fixed=0 pin=0 slider=0\n"))
      << run.out;
  EXPECT_EQ(Count(run.out, "[JXClear1] doc_sn="), 2u) << run.out;
  EXPECT_EQ(Count(run.out, "[JXClear1] Note: To clear permanently (so it won't come back when reopening), save the "
                           "current 3dm after clearing.\n"),
            2u)
      << run.out;
  EXPECT_FALSE(Has(run.out, " C01 | ")) << run.out;
}

TEST_F(JXCommandsHost, UnbindRemovesEveryRecordNamingThePickedObjects) {
  const HostRun run = Run({"Box 8,0,0 9,1,1", "Name P", "Box 12,0,0 13,1,1", "Name Q", "SelNone", "TMN_Follow @P @Q _Enter",
                           "SelNone", "SelName Crank", "JXJB1", "SelNone", "SelName M3", "JXJB1", "SelNone",
                           "SelName P", "JXJB1", "SelNone", "SelName Q", "JXJB1"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  // The crank is body of two pins; the marker M3 names the third; P drives the Follow.
  EXPECT_TRUE(Has(run.out, "[JXJB1] removed: total=2 (jx_fixed=0 jx_pin=2 jx_slider=0 other=0) (selected=1)\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "[JXJB1] removed: total=1 (jx_fixed=0 jx_pin=1 jx_slider=0 other=0) (selected=1)\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "[JXJB1] removed: total=1 (jx_fixed=0 jx_pin=0 jx_slider=0 other=1) (selected=1)\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "[JXJB1] removed: total=0 (jx_fixed=0 jx_pin=0 jx_slider=0 other=0) (selected=1)\n")) << run.out;
}

TEST_F(JXCommandsHost, LookBindsOneObjectOrGroupToItsTarget) {
  const std::vector<std::string> boxes = {"Box 0,0,0 1,1,1", "Name A", "Box 5,0,0 6,1,1", "Name B",
                                          "Box 0,3,0 1,4,1", "Name C", "SelAll", "XYZSetBasePoint", "SelNone"};
  const struct {
    std::vector<std::string> macros;
    const char* printed;  // null: nothing of JXLook1's own
    bool added;
  } rows[] = {
      {{"JXLook1 @A _Enter @B _Enter"}, "[JXLook1] Look constraint added.\n", true},
      {{"SelName A", "SelName C", "Group", "SelNone", "JXLook1 @A _Enter @B _Enter"}, "[JXLook1] Look constraint added.\n",
       true},
      {{"JXLook1 @A @C _Enter"}, "[JXLook1] Please select only one object or one group.\n", false},
      {{"JXLook1 @A _Enter @A _Enter"}, nullptr, false},
  };
  for (const auto& row : rows) {
    std::vector<std::string> macros = boxes;
    macros.insert(macros.end(), row.macros.begin(), row.macros.end());
    const HostRun run = Run(macros, {}, false);
    // A failed command makes the host exit with 1.
    EXPECT_EQ(run.exitCode, row.added ? 0 : 1) << run.out;
    EXPECT_EQ(Has(run.out, "[JXLook1] Look constraint added.\n"), row.added) << run.out;
    if (row.printed) {
      EXPECT_TRUE(Has(run.out, row.printed)) << run.out;
    }
    EXPECT_FALSE(Has(run.out, "[JXLook1] AddLook failed")) << run.out;
  }
  // The Look is a kinematic record that names the looker: unbinding it removes it.
  const HostRun unbind = Run([&] {
    std::vector<std::string> m = boxes;
    m.insert(m.end(), {"JXLook1 @A _Enter @B _Enter", "SelNone", "SelName A", "JXJB1"});
    return m;
  }(), {}, false);
  EXPECT_TRUE(Has(unbind.out, "[JXJB1] removed: total=1 (jx_fixed=0 jx_pin=0 jx_slider=0 other=1) (selected=1)\n"))
      << unbind.out;
}

}  // namespace
}  // namespace vorlane::host::test
