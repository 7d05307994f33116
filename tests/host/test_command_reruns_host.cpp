// The commands that write motion, run as a user runs them a second time:
// again with nothing changed, after the user moved or turned the object or
// moved its base point, on a member of a group, undone and redone. Each row
// lists where the object stands at the time of the second run and at other
// times, and the same after Save and Open: the object stays where the user
// left it when the command ran, and earlier motion is kept or replaced as
// the command does it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "host_test_util.h"

namespace vorlane::host::test {
namespace {

// The timeline's add-key button (the panel sized so the button shows).
const std::vector<std::string> kTimeline = {"Vorlane", "PanelSize Vorlane1.1.6 900 400"};
const std::string kAddKeyButton = "Click Vorlane1.1.6 3078";

struct Probe {
  double time;
  std::string box;  // the List line's bbox text of the named object
};

struct Row {
  std::string name;
  std::vector<std::string> macros;  // ends with the second run, at the time of probes[0]
  std::string object;               // the object probed
  std::vector<Probe> probes;
};

std::vector<std::string> Select(const std::string& name) { return {"SelNone", "SelName " + name}; }

std::vector<std::string> BoxA() { return {"Box 0,0,0 4,2,2", "Name A", "SelNone"}; }

// The bbox text of the named object in each List of the output, in order.
std::vector<std::string> BoxesOf(const std::string& out, const std::string& name) {
  std::vector<std::string> boxes;
  for (const std::string& rest : ListRests(out)) {
    if (rest.rfind("\"" + name + "\" ", 0) != 0) continue;
    const size_t at = rest.find("bbox=");
    const size_t end = rest.find(' ', at);
    boxes.push_back(rest.substr(at + 5, end == std::string::npos ? std::string::npos : end - at - 5));
  }
  return boxes;
}

class CommandRerunsHost : public HostMacroTest {
 protected:
  // `now`, when given: the bbox listed right after the macros, before any seek.
  void Check(const Row& row, const std::string& now = {}) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> macros = row.macros;
    if (!now.empty()) macros.push_back("List");
    macros.insert(macros.end(), {"SelNone", "Wait 50"});
    auto probeAll = [&]() {
      for (const Probe& p : row.probes) {
        macros.push_back("TMN_Seek " + std::to_string(p.time));
        macros.push_back("List");
      }
    };
    probeAll();
    const std::string file = dir.File("rerun.vdoc");
    macros.insert(macros.end(), {"Save " + file, "Open " + file});
    probeAll();
    const HostRun run = Run(macros);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    std::vector<std::string> boxes = BoxesOf(run.out, row.object);
    if (!now.empty()) {
      ASSERT_FALSE(boxes.empty()) << run.out;
      EXPECT_EQ(boxes.front(), now) << "right after the macros";
      boxes.erase(boxes.begin());
    }
    ASSERT_EQ(boxes.size(), 2 * row.probes.size()) << run.out;
    for (size_t i = 0; i < boxes.size(); ++i) {
      const Probe& p = row.probes[i % row.probes.size()];
      EXPECT_EQ(boxes[i], p.box) << "at " << p.time << " s" << (i < row.probes.size() ? "" : " after Save and Open");
    }
  }
};

// K and the add-key button: a key at 0 s, a second at 1 s.
TEST_F(CommandRerunsHost, KeysStayWhereTheUserLeftTheObject) {
  const std::vector<std::string> k = Joined({Select("A"), {"K"}});
  const std::vector<std::string> button = Joined({Select("A"), {kAddKeyButton}});
  const std::vector<std::string> moveBasePoint = Joined({Select("A"), {"XYZMoveFromBasePoint 0,0,0"}});
  const std::vector<std::string> move = Joined({Select("A"), {"Move 0,0,0 3,0,0"}});
  const std::vector<std::string> turning = Joined({BoxA(), Select("A"), {"XZ1", "SelNone", "TMN_Seek 0.25"}});
  const std::vector<Row> rows = {
      // XZ1 turns the box a quarter by 0.25 s; the key holds the pose without
      // the clip's turn, which goes on turning the box from there.
      {"K on an object XZ1 turns",
       Joined({turning, k}),
       "A",
       {{0.25, "(1,-1,0)-(3,3,2)"}, {0, "(0,0,0)-(4,2,2)"}, {0.75, "(1,-1,0)-(3,3,2)"}}},
      {"K on an object XZ1 turns, moved by hand",
       Joined({turning, Select("A"), {"Move 0,0,0 10,0,0"}, k}),
       "A",
       {{0.25, "(11,-1,0)-(13,3,2)"}, {0, "(10,0,0)-(14,2,2)"}, {0.75, "(11,-1,0)-(13,3,2)"}}},
      // Through a path-deformation proxy: the source stays at rest, the proxy shows the turn.
      {"K on a proxy XZ1 turns",
       Joined({{"Line 0,-5,0 10,-5,0", "Name Path"},
               BoxA(),
               {"GD2 @Path @A"},
               Select("A_proxy"),
               {"XZ1", "SelNone", "TMN_Seek 0.25"},
               Select("A_proxy"),
               {"K"}}),
       "A_proxy",
       {{0.25, "(1,-1,0)-(3,3,2)"}, {0, "(0,0,0)-(4,2,2)"}, {0.75, "(1,-1,0)-(3,3,2)"}}},
      {"K twice", Joined({BoxA(), k, {"TMN_Seek 1"}, k}), "A", {{1, "(0,0,0)-(4,2,2)"}, {0, "(0,0,0)-(4,2,2)"}}},
      {"K after a move",
       Joined({BoxA(), k, {"TMN_Seek 1"}, move, k}),
       "A",
       {{1, "(3,0,0)-(7,2,2)"}, {0, "(0,0,0)-(4,2,2)"}, {0.5, "(1.5,0,0)-(5.5,2,2)"}}},
      {"K after a turn",
       Joined({BoxA(), k, {"TMN_Seek 1"}, Select("A"), {"Rotate 2,1,1 90"}, k}),
       "A",
       {{1, "(1,-1,0)-(3,3,2)"}, {0, "(0,0,0)-(4,2,2)"}}},
      // The base point moved to a corner: the track keeps its pivot, the key
      // holds where the object carries it.
      {"K after the base point moved",
       Joined({BoxA(), k, {"TMN_Seek 1"}, moveBasePoint, k}),
       "A",
       {{1, "(0,0,0)-(4,2,2)"}, {0.5, "(0,0,0)-(4,2,2)"}, {0, "(0,0,0)-(4,2,2)"}}},
      {"K after a move, then the base point moved",
       Joined({BoxA(), k, {"TMN_Seek 1"}, move, moveBasePoint, k}),
       "A",
       {{1, "(3,0,0)-(7,2,2)"}, {0, "(0,0,0)-(4,2,2)"}, {0.5, "(1.5,0,0)-(5.5,2,2)"}}},
      {"K after the base point moved, then a move",
       Joined({BoxA(), k, {"TMN_Seek 1"}, moveBasePoint, move, k}),
       "A",
       {{1, "(3,0,0)-(7,2,2)"}, {0, "(0,0,0)-(4,2,2)"}}},
      // A move then a turn: where the pivot went is the pose with the user's
      // exact change, which the translations added and turns composed apart
      // do not give.
      {"K after the base point moved, then a move and a turn",
       Joined({BoxA(), k, {"TMN_Seek 1"}, moveBasePoint, move, Select("A"), {"Rotate 5,1,1 90"}, k}),
       "A",
       {{1, "(4,-1,0)-(6,3,2)"}, {0, "(0,0,0)-(4,2,2)"}, {0.5, "(1.37868,-1.12132,0)-(5.62132,3.12132,2)"}}},
      {"K on a member picked alone, moved",
       Joined({BoxA(),
               {"Box 6,0,0 7,1,1", "Name B", "SelNone", "SelName A", "SelName B", "Group"},
               k,
               {"TMN_Seek 1"},
               move,
               k}),
       "A",
       {{1, "(3,0,0)-(7,2,2)"}, {0, "(0,0,0)-(4,2,2)"}}},
      {"K undone, then redone",
       Joined({BoxA(), k, {"TMN_Seek 1"}, move, k, {"SelNone", "Undo", "Wait 50", "Redo"}}),
       "A",
       {{1, "(3,0,0)-(7,2,2)"}, {0, "(0,0,0)-(4,2,2)"}, {0.5, "(1.5,0,0)-(5.5,2,2)"}}},
      {"the add-key button after a move",
       Joined({kTimeline, BoxA(), button, {"TMN_Seek 1"}, move, button}),
       "A",
       {{1, "(3,0,0)-(7,2,2)"}, {0, "(0,0,0)-(4,2,2)"}}},
      {"the add-key button after the base point moved",
       Joined({kTimeline, BoxA(), button, {"TMN_Seek 1"}, moveBasePoint, button}),
       "A",
       {{1, "(0,0,0)-(4,2,2)"}, {0.5, "(0,0,0)-(4,2,2)"}}},
  };
  for (const Row& row : rows) Check(row);
}

// The first key after the user turned, scaled or moved the object by hand
// keys it as it stands: the baseline is taken from it there, so the key holds
// no pose on top, and an Undo and Redo or a Save and Open shows the hand
// change once.
TEST_F(CommandRerunsHost, AFirstKeyAfterAHandChangeKeepsItOnce) {
  const std::vector<std::string> k = Joined({Select("A"), {"K"}});
  const std::vector<std::string> turn = Joined({Select("A"), {"Rotate 2,1,1 30"}});
  const std::string turned = "(-0.232051,-0.866025,0)-(4.23205,2.86603,2)";
  const std::vector<Row> rows = {
      {"K after a hand turn", Joined({BoxA(), turn, k}), "A", {{0, turned}, {1, turned}}},
      {"K after a hand turn, a mesh",
       Joined({{"Mesh 0,0,0 4,2,2", "Name A", "SelNone"}, turn, k}),
       "A",
       {{0, turned}, {1, turned}}},
      {"K after a hand scale",
       Joined({BoxA(), Select("A"), {"Scale 2,1,1 2"}, k}),
       "A",
       {{0, "(-2,-1,-1)-(6,3,3)"}, {1, "(-2,-1,-1)-(6,3,3)"}}},
      {"K after a hand move",
       Joined({BoxA(), Select("A"), {"Move 0,0,0 3,0,0"}, k}),
       "A",
       {{0, "(3,0,0)-(7,2,2)"}, {1, "(3,0,0)-(7,2,2)"}}},
      {"K after a hand turn, undone and redone",
       Joined({BoxA(), turn, k, {"SelNone", "Undo", "Wait 50", "Redo"}}),
       "A",
       {{0, turned}, {1, turned}}},
      {"K after a hand turn, then a move keyed at 1 s, undone and redone",
       Joined({BoxA(),
               turn,
               k,
               {"TMN_Seek 1"},
               Select("A"),
               {"Move 0,0,0 3,0,0"},
               k,
               {"SelNone", "Undo", "Wait 50", "Redo"}}),
       "A",
       {{1, "(2.76795,-0.866025,0)-(7.23205,2.86603,2)"},
        {0, turned},
        {0.5, "(1.26795,-0.866025,0)-(5.73205,2.86603,2)"}}},
  };
  for (const Row& row : rows) Check(row);
}

// YD1 plays moves: of a hand turn or scale it takes back only how far the
// base point moved (here, about the box's centre, nowhere), and the object
// keeps the turn or scale in the document at every time.
TEST_F(CommandRerunsHost, YD1AfterAHandTurnKeepsTheTurn) {
  const std::vector<std::string> yd1 = Joined({Select("A"), {"YD1"}});
  const std::vector<Row> rows = {
      {"YD1 after a hand turn",
       Joined({BoxA(), Select("A"), {"Rotate 2,1,1 30"}, yd1}),
       "A",
       {{0, "(-0.232051,-0.866025,0)-(4.23205,2.86603,2)"}, {1, "(-0.232051,-0.866025,0)-(4.23205,2.86603,2)"}}},
      {"YD1 after a hand scale",
       Joined({BoxA(), Select("A"), {"Scale 2,1,1 2"}, yd1}),
       "A",
       {{0, "(-2,-1,-1)-(6,3,3)"}, {1, "(-2,-1,-1)-(6,3,3)"}}},
      // Turned a quarter about the origin: the centre moved by (-3,1,0),
      // which the track plays; the document holds the turned box at rest.
      {"YD1 after a hand turn about another point",
       Joined({BoxA(), Select("A"), {"Rotate 0,0,0 90"}, yd1}),
       "A",
       {{0, "(1,-1,0)-(3,3,2)"}, {1, "(1,-1,0)-(3,3,2)"}}},
  };
  for (const Row& row : rows) Check(row);
}

// XZ1 turns the object a full turn in one second from the time it runs,
// about its frame's Z axis through its base point (the box's centre).
TEST_F(CommandRerunsHost, XZ1RunAgainTurnsTheObjectWhereItStands) {
  const std::vector<std::string> xz1 = Joined({Select("A"), {"XZ1"}});
  const std::vector<Row> rows = {
      {"XZ1 twice",
       Joined({BoxA(), xz1, {"TMN_Seek 1"}, xz1}),
       "A",
       {{1, "(0,0,0)-(4,2,2)"}, {1.25, "(1,-1,0)-(3,3,2)"}}},
      {"XZ1 after a move",
       Joined({BoxA(), xz1, {"TMN_Seek 2"}, Select("A"), {"Move 0,0,0 10,0,0"}, xz1}),
       "A",
       {{2, "(10,0,0)-(14,2,2)"}, {2.25, "(11,-1,0)-(13,3,2)"}, {0, "(10,0,0)-(14,2,2)"}}},
      {"XZ1 after a turn",
       Joined({BoxA(), xz1, {"TMN_Seek 1"}, Select("A"), {"Rotate 2,1,1 90"}, xz1}),
       "A",
       {{1, "(1,-1,0)-(3,3,2)"}, {1.25, "(0,0,0)-(4,2,2)"}}},
      // Turned about the new base point, the box's corner.
      {"XZ1 after the base point moved",
       Joined({BoxA(), xz1, {"TMN_Seek 1"}, Select("A"), {"XYZMoveFromBasePoint 0,0,0"}, xz1}),
       "A",
       {{1, "(0,0,0)-(4,2,2)"}, {1.25, "(-2,0,0)-(0,4,2)"}}},
      // The member's base point is its group's, the centre of both boxes,
      // which the move carried to (6.5,1,1).
      {"XZ1 on a member picked alone, moved",
       Joined({BoxA(),
               {"Box 6,0,0 7,1,1", "Name B", "SelNone", "SelName A", "SelName B", "Group"},
               xz1,
               {"TMN_Seek 1"},
               Select("A"),
               {"Move 0,0,0 3,0,0"},
               xz1}),
       "A",
       {{1, "(3,0,0)-(7,2,2)"}, {1.25, "(5.5,-2.5,0)-(7.5,1.5,2)"}}},
      {"XZ1 undone, then redone",
       Joined({BoxA(),
               xz1,
               {"TMN_Seek 1"},
               Select("A"),
               {"Move 0,0,0 3,0,0"},
               xz1,
               {"SelNone", "Undo", "Wait 50", "Redo"}}),
       "A",
       {{1, "(3,0,0)-(7,2,2)"}, {1.25, "(4,-1,0)-(6,3,2)"}}},
  };
  for (const Row& row : rows) Check(row);
}

// A point keeps its base point in its attribute strings alone: the user's
// move carries it along, so XZ1 turns the point about itself.
TEST_F(CommandRerunsHost, XZ1OnAPointMovedByHandTurnsItAboutWhereItIs) {
  for (const bool idle : {true, false}) {
    SCOPED_TRACE(idle ? "an idle pass after the move" : "XZ1 right after the move");
    std::vector<std::string> macros = {"Point 1,1,0", "Name P",    "SelNone",          "SelName P", "XYZSetBasePoint",
                                       "SelNone",     "SelName P", "Move 1,1,0 5,1,0", "SelNone"};
    if (idle) macros.push_back("Wait 50");
    macros.insert(macros.end(), {"SelName P", "XZ1"});
    const HostRun run = Run(Joined({macros, {"SelNone", "TMN_Seek 0.25", "List"}}));
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(Has(run.out, "Using XYZ base point as pivot: (5.00, 1.00, 0.00)")) << run.out;
    const std::vector<std::string> lines = ListRests(run.out);
    ASSERT_EQ(lines.size(), 1u) << run.out;
    EXPECT_TRUE(Has(lines[0], "at=(5,1,0)")) << lines[0];
  }
}

// Undo and Redo, pressed at another time, bring back the time the step was
// made at: right after the command the object stands where the restored
// animation puts it at that time.
TEST_F(CommandRerunsHost, RedoPosesTheObjectAtTheTimeTheStepWasMadeAt) {
  const std::vector<std::string> k = Joined({Select("A"), {"K"}});
  const std::vector<std::string> move = Joined({Select("A"), {"Move 0,0,0 3,0,0"}});
  const std::vector<std::string> path = {"Line 0,-5,0 10,-5,0", "Name Path"};
  auto redoneAt = [](const std::string& time) {
    return std::vector<std::string>{"SelNone", "Undo", "TMN_Seek " + time, "Redo"};
  };
  struct RedoRow {
    Row row;
    std::string now;
  };
  const std::vector<RedoRow> rows = {
      {{"XZ1 redone at 0.25 s",
        Joined({BoxA(), Select("A"), {"XZ1"}, redoneAt("0.25")}),
        "A",
        {{0.25, "(1,-1,0)-(3,3,2)"}, {0, "(0,0,0)-(4,2,2)"}}},
       "(0,0,0)-(4,2,2)"},
      {{"XZ1 on a proxy redone at 0.25 s",
        Joined({path, BoxA(), {"GD2 @Path @A"}, Select("A_proxy"), {"XZ1"}, redoneAt("0.25")}),
        "A_proxy",
        {{0.25, "(1,-1,0)-(3,3,2)"}, {0, "(0,0,0)-(4,2,2)"}}},
       "(0,0,0)-(4,2,2)"},
      // Run again at 1 s, undone at 0.25 s: the first run's turn is back.
      {{"XZ1 run again, undone at 0.25 s",
        Joined({BoxA(), Select("A"), {"XZ1", "TMN_Seek 1"}, Select("A"), {"XZ1", "SelNone", "TMN_Seek 0.25", "Undo"}}),
        "A",
        {{0.25, "(1,-1,0)-(3,3,2)"}, {1, "(0,0,0)-(4,2,2)"}}},
       "(0,0,0)-(4,2,2)"},
      {{"K redone at 0.5 s",
        Joined({BoxA(), k, {"TMN_Seek 1"}, move, k, redoneAt("0.5")}),
        "A",
        {{0.5, "(1.5,0,0)-(5.5,2,2)"}, {1, "(3,0,0)-(7,2,2)"}, {0, "(0,0,0)-(4,2,2)"}}},
       "(3,0,0)-(7,2,2)"},
      {{"BZ1 redone at 0.5 s",
        Joined({BoxA(), Select("A"), {"BZ1", "TMN_Seek 1"}, move, Select("A"), {"BZ1"}, redoneAt("0.5")}),
        "A",
        {{0.5, "(1.5,0,0)-(5.5,2,2)"}, {1, "(3,0,0)-(7,2,2)"}, {0, "(0,0,0)-(4,2,2)"}}},
       "(3,0,0)-(7,2,2)"},
      {{"GD1 redone at 0.5 s",
        Joined({path, BoxA(), {"GD1 @Path @A"}, redoneAt("0.5")}),
        "A",
        {{0.5, "(-0.75,-6,-1)-(3.25,-4,1)"}, {0, "(-2,-6,-1)-(2,-4,1)"}}},
       "(-2,-6,-1)-(2,-4,1)"},
      // Bent about its centre, which rides on the path; at 0 s the half
      // before the path's start is squeezed onto it.
      {{"GD2 on a mesh redone at 1 s",
        Joined({path, {"Mesh 0,0,0 4,2,2", "Name A", "SelNone", "GD2 @Path @A"}, redoneAt("1")}),
        "A",
        {{1, "(0.5,-6,-1)-(4.5,-4,1)"}, {0, "(0,-6,-1)-(2,-4,1)"}}},
       "(0,-6,-1)-(2,-4,1)"},
      // A group keyed at rest at 0 s and moved at 1 s, ungrouped at 0 s:
      // each member keeps the group's motion.
      {{"Ungroup of a keyed group redone at 0.5 s",
        Joined({BoxA(),
                {"Box 6,0,0 7,1,1",  "Name B",    "SelNone",   "SelName A",  "SelName B", "Group",
                 "SelNone",          "SelName A", "K",         "TMN_Seek 1", "SelNone",   "SelName A",
                 "Move 0,0,0 4,0,0", "SelNone",   "SelName A", "K",          "SelNone",   "TMN_Seek 0",
                 "SelName A",        "SelName B", "Ungroup"},
                redoneAt("0.5")}),
        "A",
        {{0.5, "(2,0,0)-(6,2,2)"}, {1, "(4,0,0)-(8,2,2)"}, {0, "(0,0,0)-(4,2,2)"}}},
       "(0,0,0)-(4,2,2)"},
  };
  for (const RedoRow& r : rows) Check(r.row, r.now);
}

// GD1 run again keeps the path's motion where the object stood: the second
// run first puts the object back at rest and seeds the frame from there.
// GD2 run again on a mesh bent along the path keeps the frame its snapshot
// was taken in, so the mesh is not bent twice; after the user moved or
// turned the bent mesh, it bends the mesh from where the user left it.
TEST_F(CommandRerunsHost, PathCommandsRunAgainFollowThePathFromWhereTheObjectStands) {
  const std::vector<std::string> gd1 = {"SelNone", "GD1 @Path @A"};
  const std::vector<std::string> gd2 = {"SelNone", "GD2 @Path @A"};
  const std::vector<std::string> scene = Joined({{"Line 0,-5,0 10,-5,0", "Name Path"}, BoxA()});
  const std::vector<std::string> meshScene = {"Line 0,-5,0 10,-5,0", "Name Path", "Mesh 0,0,0 4,2,2", "Name A",
                                              "SelNone"};
  const std::vector<Row> rows = {
      {"GD1 twice",
       Joined({scene, gd1, {"TMN_Seek 1"}, gd1}),
       "A",
       {{1, "(0.5,-6,-1)-(4.5,-4,1)"}, {0, "(-2,-6,-1)-(2,-4,1)"}}},
      {"GD2 twice on a mesh",
       Joined({meshScene, gd2, {"TMN_Seek 1"}, gd2}),
       "A",
       {{1, "(0.5,-6,-1)-(4.5,-4,1)"}, {0, "(0,-6,-1)-(2,-4,1)"}}},
  };
  for (const Row& row : rows) Check(row);
  // After a hand move, which carried the base point along, the path takes
  // the base point where the user left it, as on an object never run before,
  // whether or not an idle pass came between the move and the run (the pass
  // is nothing the user did). A point keeps its base point only in the
  // strings the idle step carries.
  const std::vector<std::string> point = {
      "Line 0,-5,0 10,-5,0", "Name Path",       "Point 1,1,0", "Name P",    "SelNone",
      "SelName P",           "XYZSetBasePoint", "SelNone",     "SelName P", "Move 1,1,0 5,1,0"};
  for (const bool idle : {false, true}) {
    const std::vector<std::string> pause = idle ? std::vector<std::string>{"Wait 50"} : std::vector<std::string>{};
    const std::string after = idle ? " after a move and an idle pass" : " after a move";
    const std::vector<Row> moved = {
        {"GD1 run again" + after,
         Joined({scene, gd1, {"TMN_Seek 1"}, Select("A"), {"Move 0,0,0 3,0,0"}, pause, gd1}),
         "A",
         {{1, "(0.5,-6,-1)-(4.5,-4,1)"}, {0, "(-2,-6,-1)-(2,-4,1)"}}},
        {"GD1 on a point" + after,
         Joined({point, pause, {"SelNone", "GD1 @Path @P"}}),
         "P",
         {{0, "(0,-5,0)-(0,-5,0)"}, {1, "(2.5,-5,0)-(2.5,-5,0)"}}},
        // The mesh bent along the path and moved or turned by hand: the run
        // bends it from where the user left it, as a first run on the mesh
        // moved or turned the same way at rest with its base point does. The
        // base point the first run gave it went along, and the path carries
        // the base point: the mesh bends as it did before the change.
        {"GD2 run again" + after,
         Joined({meshScene, gd2, {"TMN_Seek 1"}, Select("A"), {"Move 0,0,0 3,0,0"}, pause, gd2}),
         "A",
         {{1, "(0.5,-6,-1)-(4.5,-4,1)"}, {0, "(0,-6,-1)-(2,-4,1)"}}},
        {"GD2 run again" + after + " (a turn)",
         Joined({meshScene, gd2, {"TMN_Seek 1"}, Select("A"), {"Rotate 0,0,0 -90"}, pause, gd2}),
         "A",
         {{1, "(0.5,-6,-1)-(4.5,-4,1)"}, {0, "(0,-6,-1)-(2,-4,1)"}}},
        // A scale is no rigid change: the mesh bends at its new size.
        {"GD2 run again" + after + " (a scale)",
         Joined({meshScene, gd2, {"TMN_Seek 1"}, Select("A"), {"Scale 2.5,-5,0 2"}, pause, gd2}),
         "A",
         {{1, "(0,-7,-2)-(6.5,-3,2)"}, {0, "(0,-7,-2)-(4,-3,2)"}}},
        {"GD2 first run after a turn with its base point" + after,
         Joined({meshScene, Select("A"), {"XYZSetBasePoint", "Rotate 0,0,0 -90"}, pause, gd2}),
         "A",
         {{1, "(0.5,-6,-1)-(4.5,-4,1)"}, {0, "(0,-6,-1)-(2,-4,1)"}}},
    };
    for (const Row& row : moved) Check(row);
  }
}

// BZ1 keys offsets: a move is keyed, a turn is no offset and stays.
TEST_F(CommandRerunsHost, BZ1RunAgainKeysTheOffsetWhereTheObjectStands) {
  const std::vector<std::string> bz1 = Joined({Select("A"), {"BZ1"}});
  const std::vector<Row> rows = {
      {"BZ1 after a move",
       Joined({BoxA(), bz1, {"TMN_Seek 1"}, Select("A"), {"Move 0,0,0 3,0,0"}, bz1}),
       "A",
       {{1, "(3,0,0)-(7,2,2)"}, {0, "(0,0,0)-(4,2,2)"}, {0.5, "(1.5,0,0)-(5.5,2,2)"}}},
      {"BZ1 after a turn",
       Joined({BoxA(), bz1, {"TMN_Seek 1"}, Select("A"), {"Rotate 2,1,1 90"}, bz1}),
       "A",
       {{1, "(1,-1,0)-(3,3,2)"}, {0, "(1,-1,0)-(3,3,2)"}}},
  };
  for (const Row& row : rows) Check(row);
}

// A pose is a function of the time and of what the user did: after the
// change each row ends with, every order of seeks lists the same box at the
// same time, and so does the reopened document. A hand move of an animated
// object (keyed or turned by XZ1) holds until the next seek, which takes it
// back whatever time it seeks. A base point moved apart from an object
// turned by XZ1 moves nothing when it is moved; from the next pass on, the
// clip turns the object about it (the point stays where the user put it,
// the turn's fixed point), whichever time is sought first.
struct SeekOrderRow {
  std::string name;
  std::vector<std::string> macros;                       // ends with the change, in the middle of the motion
  std::vector<std::pair<double, std::string>> expected;  // time, the List bbox of A
  std::vector<std::vector<double>> orders;               // each a run: seeks, then Save, Open and the same seeks
};

TEST_F(CommandRerunsHost, APoseDoesNotDependOnTheTimesSoughtBefore) {
  const std::vector<std::string> k = Joined({Select("A"), {"K"}});
  const std::vector<std::string> xz1 = Joined({Select("A"), {"XZ1"}});
  // Keyed at rest at 0 s and turned a quarter about its centre at 1 s.
  const std::vector<std::string> keyedTurn = Joined({BoxA(), k, {"TMN_Seek 1"}, Select("A"), {"Rotate 2,1,1 90"}, k});
  const std::vector<std::pair<double, std::string>> keyed = {
      {0, "(0,0,0)-(4,2,2)"}, {0.5, "(-0.12132,-1.12132,0)-(4.12132,3.12132,2)"}, {1, "(1,-1,0)-(3,3,2)"}};
  const std::vector<std::pair<double, std::string>> turning = {
      {0, "(0,0,0)-(4,2,2)"}, {0.25, "(1,-1,0)-(3,3,2)"}, {0.5, "(0,0,0)-(4,2,2)"}};
  const std::vector<SeekOrderRow> rows = {
      // The base point moved to a corner of the turned box: the object stays.
      {"a turned keyed object, its base point moved",
       Joined({keyedTurn, Select("A"), {"XYZMoveFromBasePoint 0,0,0"}}),
       keyed,
       {{1, 0, 0.5}, {0, 1, 0.5}, {0.5, 1, 0}}},
      {"a turned keyed object, its base point moved, keyed again",
       Joined({keyedTurn, Select("A"), {"XYZMoveFromBasePoint 0,0,0"}, k}),
       keyed,
       {{1, 0, 0.5}, {0, 0.5, 1}}},
      {"an object turned by XZ1, moved by hand in the middle of its turn",
       Joined({BoxA(), xz1, {"SelNone", "TMN_Seek 0.25"}, Select("A"), {"Move 0,0,0 10,0,0"}}),
       turning,
       {{0, 0.25, 0.5}, {0.5, 0, 0.25}}},
      {"an object turned by XZ1, turned by hand in the middle of its turn",
       Joined({BoxA(), xz1, {"SelNone", "TMN_Seek 0.25"}, Select("A"), {"Rotate 0,0,0 30"}}),
       turning,
       {{0, 0.25, 0.5}, {0.5, 0, 0.25}}},
      {"an object turned by XZ1, its base point moved apart in the middle of its turn",
       Joined({BoxA(), xz1, {"SelNone", "TMN_Seek 0.25"}, Select("A"), {"XYZMoveFromBasePoint 10,0,0"}}),
       {{0, "(0,0,0)-(4,2,2)"}, {0.25, "(8,-10,0)-(10,-6,2)"}, {0.5, "(16,-2,0)-(20,0,2)"}},
       {{0, 0.25, 0.5}, {0.25, 0, 0.5}, {0.5, 0.25, 0}}},
  };
  for (const SeekOrderRow& row : rows) {
    for (const std::vector<double>& order : row.orders) {
      std::string trace = row.name + ", seeks";
      for (const double t : order) trace += " " + std::to_string(t);
      SCOPED_TRACE(trace);
      std::vector<std::string> macros = Joined({row.macros, {"SelNone"}});
      const std::string file = dir.File("order.vdoc");
      for (const bool reopened : {false, true}) {
        if (reopened) macros.insert(macros.end(), {"Save " + file, "Open " + file});
        for (const double t : order) macros.insert(macros.end(), {"TMN_Seek " + std::to_string(t), "List"});
      }
      const HostRun run = Run(macros);
      ASSERT_EQ(run.exitCode, 0) << run.out;
      const std::vector<std::string> boxes = BoxesOf(run.out, "A");
      ASSERT_EQ(boxes.size(), 2 * order.size()) << run.out;
      for (size_t i = 0; i < boxes.size(); ++i) {
        const double t = order[i % order.size()];
        const auto at = std::find_if(row.expected.begin(), row.expected.end(),
                                     [&](const std::pair<double, std::string>& e) { return e.first == t; });
        ASSERT_NE(at, row.expected.end()) << t;
        EXPECT_EQ(boxes[i], at->second) << "at " << t << " s" << (i < order.size() ? "" : " after Save and Open");
      }
    }
  }
}

// A user's copy of an object with a base point takes the base point along,
// in every form the original held it (a point: the attribute strings only; a
// box framed by XYZAI: strings and user data), with or without constraints
// in the document, the command run at once or after Save and Open: XZ1
// turns the copy about itself, GD1 puts the copy's own base point on the path.
// A hand move carries both forms too (at the next idle pass).
TEST_F(CommandRerunsHost, CommandsOnAUsersCopyTakeTheCopysOwnBasePoint) {
  const auto copied = [](const std::vector<std::string>& made, const char* to) {
    return Joined(
        {made, {"SelNone", "SelName A"}, {std::string("Copy 0,0,0 ") + to}, {"SelNone", "SelLast", "Name B"}});
  };
  const std::vector<std::string> point = {"Point 1,1,0", "Name A", "SelNone", "SelName A", "XYZSetBasePoint"};
  const std::vector<std::string> rimPoint = {"Circle 0,0,0 5", "Name Rim",  "Point 5,0,0",    "Name A",
                                             "SelNone",        "SelName A", "XYZSetBasePoint"};
  const std::vector<std::string> rimBox = {"Circle 0,0,0 5", "Name Rim", "Box 4,-1,-1 6,1,1", "Name A", "SelNone",
                                           "SelName A",      "XYZAI"};
  const std::vector<std::string> constrained = {
      "Box 20,0,0 21,1,1", "Name D", "Box 23,0,0 24,1,1", "Name F", "SelNone", "TMN_Follow @D @F On", "SelNone"};
  const std::vector<std::string> xz1 = Joined({Select("B"), {"XZ1"}});
  const std::vector<std::string> gd1 = {"SelNone", "GD1 @Rim @B"};
  const std::vector<std::string> reopened = {"Save " + dir.File("copied.vdoc"), "Open " + dir.File("copied.vdoc")};
  const std::vector<Probe> turnedPoint = {{0.25, "(4,1,0)-(4,1,0)"}, {0, "(4,1,0)-(4,1,0)"}};
  const std::vector<Probe> pointOnRim = {{0, "(5,0,0)-(5,0,0)"}, {0.25, "(4.6194,1.91342,0)-(4.6194,1.91342,0)"}};
  const std::vector<Probe> boxOnRim = {{0, "(3.9995,-1.0005,-1)-(6.0005,1.0005,1)"},
                                       {0.25, "(3.31283,0.606854,-1)-(5.92596,3.21998,1)"}};
  const std::vector<Row> rows = {
      {"XZ1 on a copy of a point", Joined({copied(point, "3,0,0"), xz1}), "B", turnedPoint},
      {"XZ1 on a copy of a point with constraints", Joined({constrained, copied(point, "3,0,0"), xz1}), "B",
       turnedPoint},
      {"XZ1 on a copy of a point after Save and Open", Joined({copied(point, "3,0,0"), reopened, xz1}), "B",
       turnedPoint},
      {"GD1 on a copy of a point", Joined({copied(rimPoint, "0,0,10"), gd1}), "B", pointOnRim},
      {"GD1 on a copy of a box framed by XYZAI", Joined({copied(rimBox, "0,0,10"), gd1}), "B", boxOnRim},
      {"GD1 on a copy of a box framed by XYZAI with constraints", Joined({constrained, copied(rimBox, "0,0,10"), gd1}),
       "B", boxOnRim},
      {"GD1 on a box framed by XYZAI moved by hand",
       Joined({rimBox, {"SelNone", "SelName A", "Move 0,0,0 0,0,10", "Wait 50"}, {"SelNone", "GD1 @Rim @A"}}), "A",
       boxOnRim},
      {"GD1 on the original after its copy", Joined({copied(rimBox, "0,0,10"), {"SelNone", "GD1 @Rim @A"}}), "A",
       boxOnRim},
  };
  for (const Row& row : rows) Check(row);
}

// The sample line of a YD1 track whose frame is turned a quarter about Z:
// the hand move (6,0,0) is the key (0,-6,0) in frame coordinates, printed
// once as such and once in world space.
TEST_F(CommandRerunsHost, DumpKeysPrintsAMoveKeyInFrameAndWorldSpaceOnce) {
  const HostRun run = Run({"Box 0,0,0 4,2,2", "Name A", "SelName A", "XYZSetBasePoint", "XYZ3 0,0,0 0,1,0 -1,0,0",
                           "TMN_Seek 1", "SelNone", "SelName A", "Move 0,0,0 6,0,0", "SelNone", "SelName A", "YD1",
                           "SelNone", "SelName A", "TMN_DumpKeys"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "localT=(0.000000,-6.000000,0.000000) worldOffset=(6.000000,0.000000,0.000000)")) << run.out;
}

}  // namespace
}  // namespace vorlane::host::test
