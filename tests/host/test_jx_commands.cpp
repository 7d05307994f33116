// The JX mechanism commands in vorlane-host with the real plug-in: a
// four-bar built from boxes and markers, its report, its pins through a
// save and an open, the bodies following a moved crank, and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "abc_archive_reading.h"
#include "doc_file.h"
#include "host_pixels.h"
#include "host_test_util.h"
#include "rhinoSdk.h"

namespace vorlane::host::test {
namespace {

const std::vector<std::string> kFourBar = PinnedFourBar();

class JXCommandsHost : public HostMacroTest {
 protected:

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

// The ground lifted by hand carries the loop up; an Undo takes the whole
// mechanism back down at once, without a seek, and a Redo lifts it again.
TEST_F(JXCommandsHost, AnUndoOfTheGroundsMoveTakesTheLoopBackAndARedoLiftsItAgain) {
  const HostRun run = Run({"Wait 50", "List", "SelName Ground", "Move 0,0,0 0,0,1", "SelNone", "Wait 50", "List",
                           "Undo", "Wait 50", "List", "Redo", "Wait 50", "List"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  std::vector<size_t> lists;
  for (size_t at = run.out.find("Command: List"); at != std::string::npos; at = run.out.find("Command: List", at + 1))
    lists.push_back(at);
  ASSERT_EQ(lists.size(), 4u) << run.out;
  // The bounding box of a body in the List that starts at from.
  const auto boxOf = [&](const char* body, size_t from) {
    std::vector<double> box(6, NAN);
    std::sscanf(ListedAs(run.out, body, from).c_str(), "%*s %*s bbox=(%lf,%lf,%lf)-(%lf,%lf,%lf)", &box[0], &box[1],
                &box[2], &box[3], &box[4], &box[5]);
    return box;
  };
  for (const char* body : {"Ground", "Crank", "Coupler", "Rocker"}) {
    const std::vector<double> before = boxOf(body, lists[0]), lifted = boxOf(body, lists[1]);
    const std::vector<double> undone = boxOf(body, lists[2]), redone = boxOf(body, lists[3]);
    // Heights exact; across, the solver may settle the loop a little off
    // where it stood (the bodies meet it in another order each run).
    for (int k = 0; k < 6; ++k) {
      const double tolerance = k % 3 == 2 ? 1e-6 : 0.01;
      const double rise = k % 3 == 2 ? 1 : 0;
      EXPECT_NEAR(lifted[k], before[k] + rise, tolerance) << body << " lifted, " << k << "\n" << run.out;
      EXPECT_NEAR(undone[k], before[k], tolerance) << body << " after the Undo, " << k << "\n" << run.out;
      EXPECT_NEAR(redone[k], lifted[k], tolerance) << body << " after the Redo, " << k << "\n" << run.out;
    }
  }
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

// ---- Mechanisms that hold: grouped bodies, and a reopened document ----

// Every object's box corners by name, from a document the host saved.
std::map<std::wstring, std::vector<ON_3dPoint>> CornersByName(const std::string& file) {
  std::map<std::wstring, std::vector<ON_3dPoint>> corners;
  std::wstring error;
  const std::unique_ptr<CRhinoDoc> doc = ReadDocumentFile(ON_Utf8ToWide(file), error);
  EXPECT_TRUE(doc) << file << ": " << ON_WideToUtf8(error);
  if (!doc) return corners;
  for (const CRhinoObject* object : doc->Objects())
    if (const ON_Brep* brep = ON_Brep::Cast(object->Geometry()))
      corners[object->Attributes().m_name.str()] = brep->VertexPoints();
  return corners;
}

// The ids of the objects of these names, from the List lines of a run.
std::vector<std::string> IdsOf(const std::string& out, const std::vector<std::string>& names) {
  std::vector<std::string> ids;
  for (const std::string& name : names)
    for (const ListLine& line : ListLines(out))
      if (line.rest.rfind("\"" + name + "\"", 0) == 0) ids.push_back(line.id);
  return ids;
}

// The order in which the mechanism walks ids: their sixteen bytes in memory.
bool ByteLess(const std::string& a, const std::string& b) {
  const ON_UUID x = ON_UuidFromString(a.c_str()), y = ON_UuidFromString(b.c_str());
  return std::memcmp(&x, &y, sizeof(ON_UUID)) < 0;
}

// A body's two ends along its length, as indices of its corners: a box made
// along X has four corners at its low end and four at its high end.
struct BodyEnds {
  std::vector<size_t> low, high;
};
BodyEnds EndsOf(const std::vector<ON_3dPoint>& corners) {
  BodyEnds ends;
  double lo = 1e300, hi = -1e300;
  for (const ON_3dPoint& p : corners) lo = std::min(lo, p.x), hi = std::max(hi, p.x);
  for (size_t i = 0; i < corners.size(); ++i) (std::fabs(corners[i].x - lo) < 1e-9 ? ends.low : ends.high).push_back(i);
  return ends;
}
ON_3dPoint Centre(const std::vector<ON_3dPoint>& corners, const std::vector<size_t>& at) {
  ON_3dPoint sum(0, 0, 0);
  for (const size_t i : at) sum = sum + corners[i];
  return at.empty() ? ON_3dPoint::UnsetPoint : sum * (1.0 / double(at.size()));
}

double DiagnosedGap(const std::string& out, size_t from) {
  const std::string gap = "[JXDIAG1] residual pin   : max_gap=";
  const size_t at = out.find(gap, from);
  return at == std::string::npos ? -1 : std::stod(out.substr(at + gap.size()));
}

// A chain of equal links along X pinned end to end: a fixed G from x = -2 to
// 0, then the links of 3 each, the pins at x = 0, 3, 6 on marker boxes. The
// links after G form one group and are moved and turned together; each row
// gives the group's lowest id (in the order the mechanism walks ids) to the
// first link after G or to the last, as the ids of the first run allow.
TEST_F(JXCommandsHost, AGroupOfPinnedLinksMovedTogetherKeepsEveryPinClosed) {
  const std::vector<std::string> moves = {"Move 0,0,0 10,0,0", "Rotate 3,0,0 30", "Move 0,0,0 0,2,0",
                                          "Rotate 0,0,0 -40", "Move 1,1,0 -2,4,0"};
  for (const int links : {2, 3})
    for (const bool lowestFirst : {true, false}) {
      SCOPED_TRACE(std::to_string(links) + (lowestFirst ? " links, lowest id first" : " links, lowest id last"));
      std::vector<std::string> made, names;
      for (int i = 0; i < links; ++i) {
        names.push_back("Link" + std::to_string(i + 1));
        made.insert(made.end(), {"Box 0,-0.2,-0.2 3,0.2,0.2", "Name " + names.back()});
      }
      const std::string bodies = dir.File("bodies.vdoc");
      made.push_back("List");
      const HostRun first = Run(made, {"--save", bodies}, false);
      ASSERT_EQ(first.exitCode, 0) << first.out;
      std::vector<std::string> ids = IdsOf(first.out, names);
      ASSERT_EQ(ids.size(), size_t(links)) << first.out;
      std::sort(ids.begin(), ids.end(), ByteLess);
      if (!lowestFirst) std::reverse(ids.begin(), ids.end());
      // The chain's roles, first after G to last: B, D, E.
      const std::vector<std::string> roles = {"B", "D", "E"};
      std::vector<std::string> macros;
      std::string selectGroup = "SelNone";
      for (int i = 0; i < links; ++i) {
        macros.insert(macros.end(), {"SelNone", "SelID " + ids[size_t(i)] + " _Enter", "Name " + roles[size_t(i)],
                                     "Move 0,0,0 " + std::to_string(3 * i) + ",0,0"});
        selectGroup += " SelName " + roles[size_t(i)];
      }
      macros.insert(macros.end(), {"Box -2,-0.2,-0.2 0,0.2,0.2", "Name G"});
      for (int i = 0; i < links; ++i)
        macros.insert(macros.end(), {"Box " + std::to_string(3 * i - 0.05) + ",-0.05,-0.05 " +
                                         std::to_string(3 * i + 0.05) + ",0.05,0.05",
                                     "Name P" + std::to_string(i)});
      macros.insert(macros.end(), {"SelAll", "XYZSetBasePoint", "SelNone", "JXGD1 @G"});
      for (int i = 0; i < links; ++i)
        macros.push_back("JXCX1 @" + (i == 0 ? std::string("G") : roles[size_t(i - 1)]) + " @" + roles[size_t(i)] +
                         " @P" + std::to_string(i));
      macros.insert(macros.end(), {selectGroup, "Group", "SelNone", "TMN_Seek 0", "Save " + dir.File("start.vdoc")});
      for (size_t k = 0; k < moves.size(); ++k)
        macros.insert(macros.end(), {selectGroup, moves[k], "Wait 50", "SelNone",
                                     "Save " + dir.File("move" + std::to_string(k) + ".vdoc"), "JXDIAG1"});
      const HostRun run = RunHostProgram(MacroArgs(macros, {"--open", bodies}), dir.Path());
      ASSERT_EQ(run.exitCode, 0) << run.out;

      const auto start = CornersByName(dir.File("start.vdoc"));
      ASSERT_EQ(start.count(L"G"), 1u);
      size_t diagnosed = 0;
      for (size_t k = 0; k < moves.size(); ++k) {
        SCOPED_TRACE(moves[k]);
        const auto now = CornersByName(dir.File("move" + std::to_string(k) + ".vdoc"));
        // Each pin: the high end of the body before it against the low end of the body after it.
        double worst = 0;
        std::wstring before = L"G";
        for (int i = 0; i < links; ++i) {
          const std::wstring after = ON_Utf8ToWide(roles[size_t(i)]);
          ASSERT_TRUE(now.count(before) && now.count(after) && start.count(after));
          const ON_3dPoint a = Centre(now.at(before), EndsOf(start.at(before)).high);
          const ON_3dPoint b = Centre(now.at(after), EndsOf(start.at(after)).low);
          worst = std::max(worst, a.DistanceTo(b));
          before = after;
        }
        EXPECT_LE(worst, 1e-6) << run.out;
        diagnosed = run.out.find("Command: JXDIAG1", diagnosed) + 1;
        const double reported = DiagnosedGap(run.out, diagnosed);
        ASSERT_GE(reported, 0) << run.out;
        EXPECT_NEAR(reported, worst, 1e-6) << run.out;
      }
      // The fixed link never moved.
      const auto last = CornersByName(dir.File("move" + std::to_string(moves.size() - 1) + ".vdoc"));
      ASSERT_EQ(last.at(L"G").size(), start.at(L"G").size());
      for (size_t i = 0; i < start.at(L"G").size(); ++i) EXPECT_LE(last.at(L"G")[i].DistanceTo(start.at(L"G")[i]), 1e-12);
    }
}

// G fixed, B pinned to it at M, D pinned to B at N: the chain of the group test.
const std::vector<std::string> kChain = {
    "Box -2,-0.2,-0.2 0,0.2,0.2", "Name G", "Box 0,-0.2,-0.2 3,0.2,0.2", "Name B", "Box 3,-0.2,-0.2 6,0.2,0.2",
    "Name D", "Box -0.05,-0.05,-0.05 0.05,0.05,0.05", "Name M", "Box 2.95,-0.05,-0.05 3.05,0.05,0.05", "Name N",
    "SelAll", "XYZSetBasePoint", "SelNone", "JXGD1 @G", "JXCX1 @G @B @M", "JXCX1 @B @D @N"};

// Saved after a first drag and opened in a fresh host, a mechanism answers
// the next drag of any body with the poses the same drag gave before the save.
TEST_F(JXCommandsHost, AnOpenedMechanismSolvesItsFirstDragAsBeforeTheSave) {
  const struct {
    const char* mechanism;
    std::vector<std::string> made;
    std::vector<std::string> firstDrag;
    std::vector<std::string> bodies;
    std::string drag;
  } rows[] = {
      {"four-bar", kFourBar, {"SelName Crank", "Rotate 0,0,0 5"}, {"Crank", "Coupler", "Rocker"}, "Move 0,0,0 0,0.3,0"},
      {"chain", kChain, {"SelName B", "Move 0,0,0 0,3,0"}, {"B", "D"}, "Move 0,0,0 0,3,0"},
  };
  for (const auto& row : rows)
    for (const std::string& body : row.bodies) {
      SCOPED_TRACE(std::string(row.mechanism) + ", " + body + " dragged");
      const std::string saved = dir.File("saved.vdoc"), before = dir.File("before.vdoc"), after = dir.File("after.vdoc");
      const std::vector<std::string> drag = {"SelName " + body, row.drag, "Wait 50", "SelNone", "JXDIAG1"};
      std::vector<std::string> macros = row.made;
      macros.push_back("TMN_Seek 0");
      macros.insert(macros.end(), row.firstDrag.begin(), row.firstDrag.end());
      macros.insert(macros.end(), {"Wait 50", "SelNone", "Save " + saved});
      macros.insert(macros.end(), drag.begin(), drag.end());
      const HostRun first = Run(macros, {"--save", before}, false);
      ASSERT_EQ(first.exitCode, 0) << first.out;
      const HostRun opened = RunHostProgram(MacroArgs(drag, {"--open", saved, "--save", after}), dir.Path());
      ASSERT_EQ(opened.exitCode, 0) << opened.out;

      const auto start = CornersByName(saved), expected = CornersByName(before), got = CornersByName(after);
      ASSERT_EQ(got.size(), expected.size());
      double moved = 0;
      for (const auto& [name, corners] : expected) {
        ASSERT_EQ(got.count(name), 1u);
        ASSERT_EQ(got.at(name).size(), corners.size());
        for (size_t i = 0; i < corners.size(); ++i) {
          EXPECT_LE(got.at(name)[i].DistanceTo(corners[i]), 1e-9) << ON_WideToUtf8(name) << " corner " << i;
          moved = std::max(moved, got.at(name)[i].DistanceTo(start.at(name)[i]));
        }
      }
      EXPECT_GT(moved, 0.01);
      // The mechanism is as closed as it was before the save.
      const size_t diagnosed = first.out.rfind("Command: JXDIAG1");
      ASSERT_NE(diagnosed, std::string::npos);
      EXPECT_NEAR(DiagnosedGap(opened.out, 0), DiagnosedGap(first.out, diagnosed), 1e-9) << opened.out;
    }
}

// Dragged right after its last edit, with no pass between, a mechanism
// solves the drag as it does once a pass has run: the drag is seen as one.
TEST_F(JXCommandsHost, AMechanismDraggedRightAfterItsEditsSolvesTheDrag) {
  const std::vector<std::string> drag = {"SelName B", "Move 0,0,0 0,3,0", "Wait 50", "SelNone", "JXDIAG1"};
  std::vector<std::string> direct = kChain, afterPass = kChain;
  direct.insert(direct.end(), drag.begin(), drag.end());
  afterPass.push_back("TMN_Seek 0");
  afterPass.insert(afterPass.end(), drag.begin(), drag.end());
  const HostRun first = Run(direct, {"--save", dir.File("direct.vdoc")}, false);
  const HostRun second = Run(afterPass, {"--save", dir.File("after-pass.vdoc")}, false);
  ASSERT_EQ(first.exitCode, 0) << first.out;
  ASSERT_EQ(second.exitCode, 0) << second.out;
  EXPECT_LE(DiagnosedGap(first.out, 0), 1e-6) << first.out;
  EXPECT_LE(DiagnosedGap(second.out, 0), 1e-6) << second.out;
  const auto got = CornersByName(dir.File("direct.vdoc")), expected = CornersByName(dir.File("after-pass.vdoc"));
  ASSERT_EQ(got.size(), expected.size());
  for (const auto& [name, corners] : expected) {
    ASSERT_EQ(got.count(name), 1u);
    for (size_t i = 0; i < corners.size(); ++i)
      EXPECT_LE(got.at(name)[i].DistanceTo(corners[i]), 1e-9) << ON_WideToUtf8(name) << " corner " << i;
  }
  // B turned about M towards the drag instead of being held where it was put.
  const std::vector<ON_3dPoint>& b = got.at(L"B");
  for (const ON_3dPoint& p : b) EXPECT_LT(p.y, 2.8 - 1e-3) << first.out;
}

}  // namespace
}  // namespace vorlane::host::test

namespace vorlane::host::test {
namespace {

// Every "max_gap=" and "over_tol=" of the pin residual lines, in order.
std::vector<std::pair<double, int>> PinResiduals(const std::string& out) {
  std::vector<std::pair<double, int>> found;
  const std::string gap = "[JXDIAG1] residual pin   : max_gap=", over = "over_tol=";
  for (size_t at = out.find(gap); at != std::string::npos; at = out.find(gap, at + 1)) {
    const size_t tol = out.find(over, at);
    found.emplace_back(std::stod(out.substr(at + gap.size())),
                       tol == std::string::npos ? -1 : std::stoi(out.substr(tol + over.size())));
  }
  return found;
}

// The size of a bounding box printed as "bbox=(x0,y0,z0)-(x1,y1,z1)".
ON_3dVector BoxSize(const std::string& line) {
  double v[6] = {0, 0, 0, 0, 0, 0};
  const size_t at = line.find("bbox=(");
  if (at == std::string::npos ||
      std::sscanf(line.c_str() + at, "bbox=(%lf,%lf,%lf)-(%lf,%lf,%lf)", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6)
    return ON_3dVector::UnsetVector;
  return ON_3dVector(v[3] - v[0], v[4] - v[1], v[5] - v[2]);
}

// A four-bar of four equal bars (ground, crank, coupler, rocker) pinned at
// four marker boxes, the bars' ids in byte order (ascending) or the other
// way: saves the bars once and returns the macros that name and place them
// in that order and pin them, to run with the saved bars opened.
class EqualBarsFourBar {
 public:
  static const std::vector<std::string>& Roles() {
    static const std::vector<std::string> roles = {"Ground", "Crank", "Coupler", "Rocker"};
    return roles;
  }
  // Saves the bars into file; false (with the output in out) when they were not made.
  bool Make(const std::string& file, const std::string& directory, std::string& out) {
    std::vector<std::string> made;
    for (const std::string& role : Roles()) made.insert(made.end(), {"Box 0,-0.1,-0.1 1,0.1,0.1", "Name " + role});
    made.push_back("List");
    const HostRun first = RunHostProgram(MacroArgs(made, {"--save", file}), directory);
    out = first.out;
    ids = IdsOf(first.out, Roles());
    std::sort(ids.begin(), ids.end(), ByteLess);
    return first.exitCode == 0 && ids.size() == Roles().size();
  }
  std::vector<std::string> Pinned(bool ascending) const {
    const std::vector<std::string> placed = {"21.5,-0.5,0", "19.5,0.5,0", "21,1.6,0", "23,1.2,0"};
    std::vector<std::string> order = ids;
    if (!ascending) std::reverse(order.begin(), order.end());
    std::vector<std::string> macros;
    for (size_t i = 0; i < Roles().size(); ++i)
      macros.insert(macros.end(),
                    {"SelNone", "SelID " + order[i] + " _Enter", "Name " + Roles()[i], "Move 0,0,0 " + placed[i]});
    const std::vector<std::string> pins = {"19.95,-0.05,-0.05 20.05,0.05,0.05", "19.95,0.95,-0.05 20.05,1.05,0.05",
                                           "23,2.25,-0.05 23.1,2.35,0.05", "23.95,-0.05,-0.05 24.05,0.05,0.05"};
    for (size_t i = 0; i < pins.size(); ++i)
      macros.insert(macros.end(), {"Box " + pins[i], "Name Pin" + std::to_string(i + 1)});
    macros.insert(macros.end(),
                  {"SelAll", "XYZSetBasePoint", "SelNone", "JXGD1 @Ground", "JXCX1 @Ground @Crank @Pin1",
                   "JXCX1 @Crank @Coupler @Pin2", "JXCX1 @Coupler @Rocker @Pin3", "JXCX1 @Rocker @Ground @Pin4"});
    return macros;
  }

 private:
  std::vector<std::string> ids;
};

// Each List of a run as its lines by object name, ids left out.
std::vector<std::map<std::string, std::string>> ListsByName(const std::string& out) {
  std::vector<std::map<std::string, std::string>> found;
  const std::string echo = "Command: List\n";
  for (size_t at = out.find(echo); at != std::string::npos; at = out.find(echo, at)) {
    at += echo.size();
    const size_t end = out.find("Command: ", at);
    std::map<std::string, std::string> listing;
    for (const std::string& rest : ListRests(out.substr(at, end == std::string::npos ? std::string::npos : end - at)))
      listing[rest.substr(0, rest.find('"', 1) + 1)] = rest;
    found.push_back(listing);
  }
  return found;
}

// A four-bar one of whose bodies the user turns or moves by hand, selected
// or named, with the bodies' ids in one order and in the other: the coupler
// turned about a point of its own or moved, the crank and the rocker turned
// about their ground pins, the rocker moved off its pin, the crank turned
// about a point off its pin, and the coupler turned a quarter turn, which no
// arrangement of the others meets. The bodies the user did not move follow,
// the loop closes, a turned body keeps the user's turn, and the moved body
// stays where the closed loop put it, through Play, a seek to 0 and Save and
// Open (in this session, and for one case in a later one too), whichever
// order the ids are in.
TEST_F(JXCommandsHost, AHandTurnedBodyKeepsItsTurnAndTheLoopCloses) {
  const std::string bodies = dir.File("bars.vdoc");
  EqualBarsFourBar bars;
  std::string made;
  ASSERT_TRUE(bars.Make(bodies, dir.Path(), made)) << made;
  const struct {
    std::string body, command;
    double degrees;  // a turn the loop can keep; 0: a move, or a turn it cannot keep
  } turns[] = {{"Coupler", "Rotate 21,2,0 3", 3},       {"Crank", "Rotate 20,0,0 10", 10},
               {"Rocker", "Rotate 24,0,0 -5", -5},      {"Coupler", "Move 0,0,0 0.2,0.1,0", 0},
               {"Rocker", "Move 0,0,0 0.15,0.05,0", 0}, {"Crank", "Rotate 20.5,0.3,0 10", 0},
               {"Coupler", "Rotate 21.5,2,0 90", 0}};
  for (const auto& turned : turns)
    for (const bool selected : {true, false}) {
      std::map<std::string, std::string> firstOrder;
      for (const bool ascending : {true, false}) {
        const double turn = std::fabs(turned.degrees) * ON_PI / 180.0;
        const ON_3dVector turnedSize(std::cos(turn) + 0.2 * std::sin(turn), std::sin(turn) + 0.2 * std::cos(turn), 0.2);
        const std::string verb = turned.command.substr(0, turned.command.find(' '));
        const std::string operands = turned.command.substr(turned.command.find(' ') + 1);
        SCOPED_TRACE(turned.body + " " + turned.command + (ascending ? ", ground lowest id" : ", ground highest id") +
                     (selected ? ", selected" : ", named"));
        std::vector<std::string> macros = bars.Pinned(ascending);
        macros.insert(macros.end(), {"TMN_Seek 0", "Wait 50", "List"});
        if (selected)
          macros.insert(macros.end(), {"SelName " + turned.body, turned.command, "SelNone"});
        else
          macros.insert(macros.end(), {"SelNone", verb + " @" + turned.body + " _Enter " + operands});
        const std::string saved = dir.File("turned.vdoc");
        macros.insert(macros.end(),
                      {"Wait 50", "JXDIAG1", "List", "TMN_Transport Play", "Wait 300", "TMN_Transport Stop", "Wait 50",
                       "JXDIAG1", "List", "TMN_Seek 0", "Wait 50", "List", "Save " + saved, "Open " + saved,
                       "TMN_Seek 0", "Wait 50", "JXDIAG1", "List"});
        const HostRun run = RunHostProgram(MacroArgs(macros, {"--open", bodies}), dir.Path());
        ASSERT_EQ(run.exitCode, 0) << run.out;

        const std::vector<std::pair<double, int>> residuals = PinResiduals(run.out);
        ASSERT_EQ(residuals.size(), 3u) << run.out;
        for (const auto& [gap, over] : residuals) {
          EXPECT_LE(gap, 0.001) << run.out;
          EXPECT_EQ(over, 0) << run.out;
        }
        // The Lists: before the turn, after it, after Play, after the seek, after Open.
        std::vector<size_t> lists;
        for (size_t at = run.out.find("Command: List"); at != std::string::npos;
             at = run.out.find("Command: List", at + 1))
          lists.push_back(at);
        ASSERT_EQ(lists.size(), 5u) << run.out;
        const std::string before = ListedAs(run.out, turned.body, lists[0]);
        const std::string after = ListedAs(run.out, turned.body, lists[1]);
        EXPECT_NE(after, before) << run.out;
        if (turned.degrees != 0) {
          const ON_3dVector size = BoxSize(after);
          EXPECT_NEAR(size.x, turnedSize.x, 2e-4) << after << "\n" << run.out;
          EXPECT_NEAR(size.y, turnedSize.y, 2e-4) << after;
        }
        for (size_t k = 2; k < lists.size(); ++k) EXPECT_EQ(ListedAs(run.out, turned.body, lists[k]), after) << k;
        // The bodies the user did not turn followed the turned one.
        for (const std::string follower : {"Crank", "Coupler", "Rocker"})
          if (follower != turned.body)
            EXPECT_NE(ListedAs(run.out, follower, lists[1]), ListedAs(run.out, follower, lists[0])) << follower;
        EXPECT_EQ(ListedAs(run.out, "Ground", lists[4]), ListedAs(run.out, "Ground", lists[0]));
        // The same hand move gives the same mechanism whichever order the ids are in.
        const auto listings = ListsByName(run.out);
        ASSERT_EQ(listings.size(), 5u);
        if (ascending)
          firstOrder = listings[4];
        else
          EXPECT_EQ(listings[4], firstOrder) << "the other id order";
        // Opened in a later session (one more host run, for the first case
        // only), the mechanism stands and solves as in the session that saved it.
        if (&turned == &turns[0] && selected && ascending) {
          const LaterSessionLook look = LookInLaterSession(dir.Path(), macros, run.out);
          ASSERT_FALSE(look.first.empty());
          EXPECT_EQ(look.later, look.first) << "in a later session\n" << look.laterOut;
        }
      }
    }
}

// A four-bar whose crank is keyed a quarter turn over the first second,
// its coupler turned by hand at 0.5 s, in both id orders: the coupler gives
// way to the keyed crank, and every body and every pin marker stands as at
// 0.5 s before the turn, whichever body the ids make the mechanism reach
// the crank from.
TEST_F(JXCommandsHost, ACouplerTurnedByHandLeavesTheKeyedCrankAndItsPinsWhateverTheIds) {
  const std::string bodies = dir.File("bars.vdoc");
  EqualBarsFourBar bars;
  std::string made;
  ASSERT_TRUE(bars.Make(bodies, dir.Path(), made)) << made;
  for (const bool ascending : {true, false}) {
    SCOPED_TRACE(ascending ? "ground lowest id" : "ground highest id");
    std::vector<std::string> macros = bars.Pinned(ascending);
    macros.insert(macros.end(),
                  {"TMN_Seek 0", "SelName Crank", "K", "TMN_Seek 1", "Rotate 20,0,0 90", "K", "SelNone", "TMN_Seek 0.5",
                   "Wait 50", "List", "SelName Coupler", "Rotate 21,2,0 10", "Wait 50", "SelNone", "List"});
    const HostRun run = RunHostProgram(MacroArgs(macros, {"--open", bodies}), dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const auto listings = ListsByName(run.out);
    ASSERT_EQ(listings.size(), 2u) << run.out;
    for (const std::string name : {"\"Crank\"", "\"Pin1\"", "\"Pin2\"", "\"Pin3\"", "\"Pin4\""}) {
      ASSERT_EQ(listings[0].count(name), 1u) << name << "\n" << run.out;
      EXPECT_EQ(listings[1].at(name), listings[0].at(name)) << name << " after the coupler's hand turn";
    }
  }
}

// The four-bar's crank and a lone box, each keyed a quarter turn over the
// first second, each scaled by hand at 0 s: the mechanism answers the
// crank's change. An edit of another object (XZ1 of Crate) keeps every
// unkeyed change as the hand and the mechanism left it, the crank's as the
// lone box's; the next seek drops both, and each stands on its key again.
TEST_F(JXCommandsHost, AKeyedCrankScaledByHandKeepsItsChangeThroughAnEditOfAnotherObject) {
  const std::vector<std::string> keyed = {"SelNone", "TMN_Seek 0", "SelName Crank", "SelName Lone", "K",
                                          "TMN_Seek 1", "Rotate 0,0,0 90", "K", "SelNone", "TMN_Seek 0"};
  const HostRun run =
      Run(Joined({{"Box 9.9,-0.1,-0.1 10.1,1.1,0.1", "Name Lone", "SelNone"},
                  keyed,
                  {"Box 10,10,0 11,11,1", "Name Crate", "SelNone", "Vorlane", "Wait 50", "List", "SelName Crank",
                   "Scale 0,0,0 1.5", "SelNone", "SelName Lone", "Scale 10,0,0 1.5", "Wait 50", "SelNone", "List", "SelName Crate", "XZ1", "Wait 50",
                   "SelNone", "List", "TMN_Seek 0.5", "TMN_Seek 0", "Wait 50", "List"}}));
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const auto listings = ListsByName(run.out);
  ASSERT_EQ(listings.size(), 4u) << run.out;
  EXPECT_NE(listings[1].at("\"Crank\""), listings[0].at("\"Crank\"")) << "the hand's scale";
  EXPECT_NE(listings[1].at("\"Lone\""), listings[0].at("\"Lone\"")) << "the hand's scale";
  for (const auto& [name, listed] : listings[1])
    if (name != "\"Crate\"") EXPECT_EQ(listings[2].at(name), listed) << name << " after XZ1 of Crate";
  for (const std::string name : {"\"Crank\"", "\"Lone\""})
    EXPECT_EQ(listings[3].at(name), listings[0].at(name)) << name << " after a seek";
}

// A four-bar whose crank is keyed a sixth of a turn at 1, 2 and 3 s, in
// both id orders: listed and saved at four times in one order and the
// other, then saved, opened and listed and saved again. Every time shows
// the same poses (the saved corners within 1e-9) whatever was sought
// before, whichever order the ids are in, and after Open as before Save, in
// this session and in a later one.
TEST_F(JXCommandsHost, AKeyedFourBarShowsEachTimeTheSameWhateverCameBefore) {
  const std::string bodies = dir.File("bars.vdoc");
  EqualBarsFourBar bars;
  std::string made;
  ASSERT_TRUE(bars.Make(bodies, dir.Path(), made)) << made;
  const std::vector<std::string> times = {"0.5", "1.5", "2.5", "3.5"};
  std::map<std::string, std::map<std::string, std::string>> firstOrder;
  // The last run's macros and output, for a later session at the end.
  std::vector<std::string> lastMacros;
  std::string lastOut;
  // The file each time is saved to: the id order, the pass (forward, backward, reopened) and the time.
  const auto file = [&](bool ascending, const char* pass, const std::string& time) {
    return dir.File(std::string(ascending ? "up-" : "down-") + pass + "-" + time + ".vdoc");
  };
  for (const bool ascending : {true, false}) {
    SCOPED_TRACE(ascending ? "ground lowest id" : "ground highest id");
    std::vector<std::string> macros = bars.Pinned(ascending);
    macros.insert(macros.end(), {"TMN_Seek 0", "SelNone", "SelName Crank", "K"});
    for (const char* time : {"1", "2", "3"})
      macros.insert(macros.end(), {"TMN_Seek " + std::string(time), "SelNone", "SelName Crank", "Rotate 20,0,0 60",
                                   "Wait 50", "K"});
    macros.push_back("SelNone");
    const auto listAt = [&](const std::vector<std::string>& order, const char* pass) {
      for (const std::string& time : order)
        macros.insert(macros.end(), {"TMN_Seek " + time, "List", "Save " + file(ascending, pass, time)});
    };
    listAt(times, "forward");
    listAt({times.rbegin(), times.rend()}, "backward");
    const std::string saved = dir.File("keyed.vdoc");
    macros.insert(macros.end(), {"TMN_Seek 0", "Save " + saved, "Open " + saved});
    listAt(times, "reopened");
    const HostRun run = RunHostProgram(MacroArgs(macros, {"--open", bodies}), dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out;
    lastMacros = macros;
    lastOut = run.out;
    const auto listings = ListsByName(run.out);
    ASSERT_EQ(listings.size(), 12u) << run.out;
    for (size_t k = 0; k < times.size(); ++k) {
      SCOPED_TRACE("at " + times[k] + " s");
      EXPECT_NE(listings[k].at("\"Coupler\""), listings[(k + 1) % 4].at("\"Coupler\"")) << "the crank drove";
      EXPECT_EQ(listings[7 - k], listings[k]) << "sought in the other order";
      EXPECT_EQ(listings[8 + k], listings[k]) << "after Save and Open";
      if (ascending)
        firstOrder[times[k]] = listings[k];
      else
        EXPECT_EQ(listings[k], firstOrder[times[k]]) << "the other id order";
    }
  }
  for (const std::string& time : times) {
    const auto expected = CornersByName(file(true, "forward", time));
    ASSERT_EQ(expected.size(), 8u) << time;
    for (const bool ascending : {true, false})
      for (const char* pass : {"forward", "backward", "reopened"}) {
        const auto got = CornersByName(file(ascending, pass, time));
        ASSERT_EQ(got.size(), expected.size()) << time << " " << pass;
        for (const auto& [name, corners] : expected) {
          ASSERT_EQ(got.count(name), 1u) << ON_WideToUtf8(name);
          ASSERT_EQ(got.at(name).size(), corners.size());
          for (size_t i = 0; i < corners.size(); ++i)
            EXPECT_LE(got.at(name)[i].DistanceTo(corners[i]), 1e-9)
                << ON_WideToUtf8(name) << " corner " << i << " at " << time << " s, " << pass
                << (ascending ? ", ground lowest id" : ", ground highest id");
        }
      }
  }
  // The last run's document opened in a later session (one more host run)
  // shows each time as the session that saved it did.
  const LaterSessionLook look = LookInLaterSession(dir.Path(), lastMacros, lastOut);
  ASSERT_EQ(look.first.size(), times.size());
  EXPECT_EQ(look.later, look.first) << "in a later session\n" << look.laterOut;
}

// The pinned four-bar with its crank keyed a quarter turn over the first
// second, and its coupler made to follow a box the user keyed where it
// stands: the crank's keys and the follow ask for two different places of
// the loop, and the keys lead, so the mechanism stands at each time as a
// fresh run of the four-bar without the follow shows it. A row per way of
// reaching the time: straight, through 0, through 1, and after an Undo of
// the box's key (the follow stays).
TEST_F(JXCommandsHost, AKeyedCrankLeadsItsLoopOverAFollowOntoItsCoupler) {
  const std::vector<std::string> keyedCrank = {
      "SelNone",         "TMN_Seek 0", "SelName Crank", "K",          "TMN_Seek 1",        "SelNone",   "SelName Crank",
      "Rotate 0,0,0 90", "K",          "SelNone",       "TMN_Seek 0", "Box 93,0,0 94,1,1", "Name Body", "SelNone",
      "SelName Body",    "K",          "SelNone"};
  struct Row {
    const char* way;
    std::vector<std::string> before;
    const char* at;
  };
  const std::vector<Row> rows = {
      {"sought straight", {}, "0.5"},
      {"through 0", {"TMN_Seek 0", "Wait 50"}, "0.5"},
      {"through 1", {"TMN_Seek 1", "Wait 50"}, "0.5"},
      {"at the crank's last key", {}, "1"},
      {"after an Undo of the box's key", {"TMN_Seek 0.5", "Undo", "Wait 50"}, "0.5"},
  };
  std::vector<std::string> chain = Joined({keyedCrank, {"TMN_Follow @Body @Coupler On", "SelNone", "Wait 50"}});
  // The fresh run lists the four-bar at rest first.
  std::vector<std::string> fresh = Joined({keyedCrank, {"TMN_Seek 0", "Wait 50", "List"}});
  for (const Row& row : rows) {
    chain.insert(chain.end(), row.before.begin(), row.before.end());
    chain.insert(chain.end(), {"TMN_Seek " + std::string(row.at), "Wait 50", "List"});
    fresh.insert(fresh.end(), {"TMN_Seek " + std::string(row.at), "Wait 50", "List"});
  }
  const HostRun followed = Run(chain), plain = Run(fresh);
  ASSERT_EQ(followed.exitCode, 0) << followed.out;
  ASSERT_EQ(plain.exitCode, 0) << plain.out;
  const auto got = ListsByName(followed.out), expected = ListsByName(plain.out);
  ASSERT_EQ(got.size(), rows.size()) << followed.out;
  ASSERT_EQ(expected.size(), rows.size() + 1) << plain.out;
  const auto& atRest = expected[0];
  for (size_t k = 0; k < rows.size(); ++k) {
    SCOPED_TRACE(std::string(rows[k].way) + ", at " + rows[k].at + " s");
    const auto& shown = expected[k + 1];
    for (const char* name : {"\"Crank\"", "\"Coupler\"", "\"Rocker\""})
      EXPECT_NE(shown.at(name), atRest.at(name)) << "the keys moved the loop";
    for (const char* name : {"\"Crank\"", "\"Coupler\"", "\"Rocker\"", "\"M2\"", "\"M3\""})
      EXPECT_EQ(got[k].at(name), shown.at(name)) << followed.out;
  }
}

// The pinned four-bar with its crank keyed at 0 s where it was built and at
// 1, 2 and 3 s each a sixth of a turn on about its pivot, listed as each key
// was made. Sought afterwards, the crank stands exactly where each key put
// it; every body stands the same at every time before an export and after
// it, and the archive places each body where List does.
TEST_F(JXCommandsHost, AKeyedCrankStandsOnItsKeysAndAnExportMovesNothing) {
  std::vector<std::string> macros = {"TMN_Seek 0", "SelNone", "SelName Crank", "K", "List"};
  for (const char* time : {"1", "2", "3"})
    macros.insert(macros.end(), {"TMN_Seek " + std::string(time), "SelNone", "SelName Crank", "Rotate 0,0,0 60",
                                 "Wait 50", "K", "List"});
  macros.push_back("SelNone");
  const std::vector<double> times = {0, 0.5, 1, 1.5, 2, 2.5, 3};  // on the archive's frames
  const auto listAt = [&] {
    for (const double t : times) macros.insert(macros.end(), {"TMN_Seek " + std::to_string(t), "List"});
  };
  listAt();
  const std::string archive = dir.File("crank.abc");
  macros = AbcConcat(macros, AbcExportClick(archive));
  listAt();
  const HostRun run = Run(macros);
  ASSERT_EQ(run.exitCode, 0) << run.out;
  ASSERT_TRUE(Has(run.out, "[ABC Export] Export complete: " + archive)) << run.out;
  const auto listings = ListsByName(run.out);
  ASSERT_EQ(listings.size(), 4 + 2 * times.size()) << run.out;
  // Where each key put the crank, at 0, 1, 2 and 3 s.
  const std::map<double, size_t> keyed = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
  for (size_t k = 0; k < times.size(); ++k) {
    SCOPED_TRACE("at " + std::to_string(times[k]) + " s");
    const auto& before = listings[4 + k];
    const auto& after = listings[4 + times.size() + k];
    if (const auto key = keyed.find(times[k]); key != keyed.end())
      EXPECT_EQ(before.at("\"Crank\""), listings[key->second].at("\"Crank\"")) << "where the key put it";
    EXPECT_EQ(after, before) << "after the export";
  }
  // The archive at each time: every body where List puts it.
  std::map<std::string, std::string> names;
  for (const ListLine& line : ListLines(run.out)) names[line.id] = line.rest.substr(0, line.rest.find('"', 1) + 1);
  abcdump::ArchiveData data;
  for (size_t k = 0; k < times.size(); ++k)
    for (const std::string body : {"\"Crank\"", "\"Coupler\"", "\"Rocker\""}) {
      SCOPED_TRACE(body + " at " + std::to_string(times[k]) + " s");
      std::string id;
      for (const auto& [lineId, name] : names)
        if (name == body) id = lineId;
      const std::map<std::string, ON_BoundingBox> boxes = AbcReadWorldBoxes(archive, times[k], data);
      ON_BoundingBox listed;
      ASSERT_TRUE(boxes.count(id) && AbcListBox(listings[4 + k].at(body), listed));
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(boxes.at(id).m_min[c], listed.m_min[c], 1e-5) << "axis " << c;
        EXPECT_NEAR(boxes.at(id).m_max[c], listed.m_max[c], 1e-5) << "axis " << c;
      }
    }
}


// A step taken back leaves the four-bar as a fresh run of the steps before
// it leaves it: where every body stands at once and at 0, 0.5 and 1 s, read
// by name from both runs. The crank is keyed a quarter turn over the first
// second; Crate is a box away from the mechanism.
struct FourBarTakenBack {
  const char* name;
  std::vector<std::string> takenBack;  // the steps, the one taken back among them
  std::vector<std::string> fresh;      // the steps a user makes to get there
};

TEST_F(JXCommandsHost, AStepTakenBackLeavesTheFourBarAsAFreshRunOfTheStepsBefore) {
  const std::vector<std::string> scene = {"SelNone", "TMN_Seek 0", "SelName Crank", "K", "TMN_Seek 1",
                                          "SelNone", "SelName Crank", "Rotate 0,0,0 90", "K", "SelNone",
                                          "TMN_Seek 0", "Box 0,10,0 1,11,1", "Name Crate", "SelNone", "Vorlane"};
  const std::vector<std::string> look = {"SelNone", "Wait 50", "List", "TMN_Seek 0", "List",
                                         "TMN_Seek 0.5", "List", "TMN_Seek 1", "List"};
  const std::vector<std::string> turn = {"SelName Coupler", "Rotate 1.53,2.07,0 45", "SelNone"};
  // A box in a cage whose far top corner rises over the first second.
  const std::vector<std::string> caged = {
      "Box 0,20,0 2,22,2", "Name Box1", "SelNone",    "SelName Box1",       "Cage",    "SelNone",    "SelLast",
      "Name Cage1",        "SelNone",   "TMN_Seek 0", "SelName Cage1",      "K",       "TMN_Seek 1", "PointsOn",
      "MoveGrip 7 2,22,4", "K",         "SelNone",    "KZQ1 @Cage1 _Enter", "SelNone", "TMN_Seek 0"};
  const std::vector<std::string> gravity = {"SelName Crank", "TMNGravitySim _Enter _Enter _Enter _Enter _Enter",
                                            "SelNone"};
  const std::vector<std::string> scale = {"SelName Crank", "Scale 0,0,0 1.5", "SelNone"};
  // A follower elsewhere, whose constraint pass re-applies the mechanisms at
  // idle; the coupler deleted at 0.5 s.
  const std::vector<std::string> coupler = {"Box 20,10,0 21,11,1",
                                            "Name Leader",
                                            "Box 20,13,0 21,14,1",
                                            "Name Tail",
                                            "SelNone",
                                            "TMN_Follow @Leader @Tail On",
                                            "SelNone",
                                            "TMN_Seek 0.5",
                                            "SelName Coupler",
                                            "Delete",
                                            "SelNone"};
  const FourBarTakenBack rows[] = {
      // The Undo of the bake gives the hand turn back with the base point
      // it carried: the mechanism reads the coupler's pose from that frame,
      // and the next pass poses it from where it stands.
      {"a bake undone at another time after the coupler was turned by hand",
       Joined({turn, {"SelName Crate", "TMNGravitySim _Enter _Enter _Enter _Enter _Enter", "SelNone", "TMN_Seek 0.5",
                      "Undo"}}),
       turn},
      // The mechanism carries the free members of a body's group, never one
      // the animation places: a keyed box grouped with the coupler stands on
      // its keys at 1 s, and so where the Undo's pass at 0 s finds it.
      {"a keyed box grouped with the coupler, the group undone after a seek to 1 s",
       {"SelName Crate", "K", "SelNone", "SelName Coupler", "SelName Crate", "Group", "SelNone", "TMN_Seek 1", "Undo"},
       {"SelName Crate", "K", "SelNone"}},
      // So is a captive its keyed cage shapes.
      {"a box its keyed cage shapes grouped with the coupler, the group undone after a seek to 1 s",
       Joined({caged, {"SelName Box1", "SelName Coupler", "Group", "SelNone", "TMN_Seek 1", "Undo"}}), caged},
      // Nor does a body the animation places carry a free member: where a
      // solve puts it lasts until the next pass (the pins' take-back of the
      // keyed crank's pose at 0.5 s; the closing of the loop at rest after
      // Stop, once the rocker's bake has taken its rest at 2 s), and a box
      // carried along kept it, group or none.
      {"a box grouped with the keyed crank, the group undone after seeks to 0.5 and 1 s",
       {"SelName Crank", "SelName Crate", "Group", "SelNone", "TMN_Seek 0.5", "TMN_Seek 1", "Undo"},
       {}},
      {"a box grouped with the keyed crank, the rocker's bake at 2 s undone after Stop",
       {"SelName Crank", "SelName Crate", "Group", "SelNone", "TMN_Seek 2", "SelName Rocker",
        "TMNGravitySim _Enter _Enter _Enter _Enter _Enter", "SelNone", "TMN_Transport Stop", "TMN_Seek 2", "Undo"},
       {"SelName Crank", "SelName Crate", "Group", "SelNone", "TMN_Seek 2"}},
      // The bake lifts the crank off its pins onto the ground and the
      // mechanism puts it back on them. Run again, the bake starts from its
      // track's rest, as the first did, and bakes what it baked: no step of
      // its own, so the Undo takes the first bake back.
      {"a gravity bake of the keyed crank run again, then undone", Joined({gravity, gravity, {"Undo"}}), {}},
      // Two bodies the animation places ask for two places of the loop at
      // 0.5 s and the mechanism moves them off their tracks; at 0 s the
      // tracks put both at rest again, and so does the Undo of the clip.
      {"XZ1 of the rocker undone at 0 s after a seek to 0.5 s",
       {"SelName Rocker", "XZ1", "SelNone", "TMN_Seek 0.5", "TMN_Seek 0", "Undo"},
       {}},
      // The crank scaled by hand about its pin is put back on it by the
      // mechanism, a move its pose takes. The Undo of a key elsewhere after
      // seeks gives the crank back where it stood with its change over that
      // pose, and its Redo too: the next seek puts it on its key.
      {"the crank scaled by hand, then a key elsewhere undone after seeks",
       Joined({scale, {"SelName Crate", "K", "SelNone", "TMN_Seek 0.5", "TMN_Seek 0", "Undo"}}),
       scale},
      {"the crank scaled by hand, then a key elsewhere undone and redone after seeks",
       Joined({scale,
               {"SelName Crate", "K", "SelNone", "TMN_Seek 0.5", "TMN_Seek 0", "Undo", "TMN_Seek 0.5", "TMN_Seek 0",
                "Redo"}}),
       Joined({scale, {"SelName Crate", "K", "SelNone"}})},
      // The Redo of the crank's scale, answered by the mechanism at idle,
      // gives the answer again: the crank moved back onto its pins, not the
      // coupler pulled after the scaled crank.
      {"the crank scaled by hand, undone and redone after seeks",
       Joined({scale, {"Wait 50", "TMN_Seek 0.5", "TMN_Seek 0", "Undo", "TMN_Seek 0.5", "TMN_Seek 0", "Redo"}}),
       scale},
      // The coupler keyed where the mechanism put it after the crank's
      // scale, then a scale of another box undone after seeks: the Undo
      // gives the crank back over the pose it stood at, the mechanism's move
      // in it, and the next seek puts it on its key.
      {"the crank scaled by hand and the coupler keyed, then a scale elsewhere undone after seeks",
       Joined({scale,
               {"SelName Coupler", "K", "SelNone", "SelName Crate", "Scale 0,10,0 1.5", "SelNone", "TMN_Seek 0.5",
                "TMN_Seek 1", "Undo"}}),
       Joined({scale, {"SelName Coupler", "K", "SelNone"}})},
      // A deleted body moves none of the others: the idle solve that came
      // of it took the bodies where 0.5 s posed them for the arrangement at
      // rest, and a seek to 0 s started the loop's broken end from there.
      {"the coupler deleted at 0.5 s, then a key of the crank undone",
       Joined({coupler, {"SelName Crank", "K", "SelNone", "Undo", "Wait 50", "TMN_Seek 0"}}),
       Joined({coupler, {"TMN_Seek 0"}})},
  };
  for (const FourBarTakenBack& row : rows) {
    SCOPED_TRACE(row.name);
    const HostRun fresh = Run(Joined({scene, row.fresh, look}));
    const HostRun run = Run(Joined({scene, row.takenBack, look}));
    ASSERT_EQ(fresh.exitCode, 0) << fresh.out;
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const auto expected = ListsByName(fresh.out), actual = ListsByName(run.out);
    ASSERT_EQ(expected.size(), 4u) << fresh.out;
    ASSERT_EQ(actual.size(), expected.size()) << run.out;
    const char* const when[] = {"at once", "at 0 s", "at 0.5 s", "at 1 s"};
    for (size_t k = 0; k < expected.size(); ++k) {
      ASSERT_EQ(actual[k].size(), expected[k].size()) << when[k];
      for (const auto& [name, listed] : expected[k]) {
        ASSERT_EQ(actual[k].count(name), 1u) << name;
        EXPECT_TRUE(SameTextWithin(actual[k].at(name), listed, 1e-6))
            << when[k] << ":\n" << actual[k].at(name) << "\nexpected\n" << listed;
      }
    }
  }
}

}  // namespace
}  // namespace vorlane::host::test
