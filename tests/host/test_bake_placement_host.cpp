// Where baked motion plays, as a user drives vorlane-host: bodies in a host
// group, a member of a group animated as one body, bakes run again after the
// user moved, turned or scaled the object, each after Save and Open; and an
// export that leaves the document as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "on_archive.h"
#include "on_uuid.h"

namespace vorlane::host::test {
namespace {

// The "bbox=..." of each named object's List lines, in order, by name.
std::map<std::string, std::vector<std::string>> BoxesByName(const std::string& out) {
  std::map<std::string, std::vector<std::string>> boxes;
  for (const ListLine& line : ListLines(out)) {
    if (line.rest.empty() || line.rest[0] != '"') continue;
    const size_t close = line.rest.find('"', 1), box = line.rest.find("bbox=");
    if (close == std::string::npos || box == std::string::npos) continue;
    const size_t end = line.rest.find(' ', box);
    boxes[line.rest.substr(1, close - 1)].push_back(line.rest.substr(box + 5, end - box - 5));
  }
  return boxes;
}

struct BakeRow {
  const char* name;
  std::vector<std::string> scene;  // builds the scene and bakes; the document is then saved and opened
  std::vector<std::string> times;  // each is sought and listed before the Save and after the Open
  // Per listed time, the box of each named object.
  std::vector<std::map<std::string, std::string>> expected;
};

const std::string kGravity = "TMNGravitySim _Enter _Enter _Enter _Enter _Enter";
const std::string kRelax = "TMNRelaxMesh _Enter _Enter _Enter _Enter";
const std::string kHistoryBake = "TMN_BakeHistoryTransform @Tube _Enter";

// A rim keyed 4 to the right over a second, extruded with history; the
// tube's motion is then baked into a copy.
// clang-format off
const std::vector<std::string> kExtrudedRim = {
    "Circle 0,0,0 1", "Name Rim", "TMN_Seek 0", "K", "TMN_Seek 1", "Move 0,0,0 4,0,0", "K", "TMN_Seek 0",
    "SelNone", "SelName Rim", "RecordHistory", "ExtrudeCrv 2", "Name Tube", "SelNone"};
// clang-format on

std::vector<BakeRow> BakeRows() {
  return {
      {"gravity, a group member dropped alone",
       {"Box 0,0,1 1,1,2", "Name A", "Point 3,0,0", "Name P", "SelAll", "Group", "SelNone", "SelName A", kGravity},
       {"0.5", "0"},
       {{{"A", "(0,0,0)-(1,1,1)"}, {"P", "(3,0,0)-(3,0,0)"}}, {{"A", "(0,0,1)-(1,1,2)"}, {"P", "(3,0,0)-(3,0,0)"}}}},
      {"gravity, a whole group dropped",
       {"Box 0,0,1 1,1,2", "Name A", "Box 3,0,2 4,1,3", "Name B", "SelAll", "Group", "SelNone", "SelAll", kGravity},
       {"0.5", "0"},
       {{{"A", "(0,0,0)-(1,1,1)"}, {"B", "(3,0,0.77375)-(4,1,1.77375)"}},
        {{"A", "(0,0,1)-(1,1,2)"}, {"B", "(3,0,2)-(4,1,3)"}}}},
      {"chain, its links grouped with a far point",
       {"Box 0,0,2 2,2,4",
        "Name Crate",
        "SelName Crate",
        "K",
        "TMN_Seek 1",
        "SelName Crate",
        "Move 0,0,0 3,0,0",
        "K",
        "TMN_Seek 0",
        "SelNone",
        "Box 1.9,0.9,1.6 2.1,1.1,1.8",
        "Name L1",
        "Box 1.9,0.9,1.1 2.1,1.1,1.3",
        "Name L2",
        "Point 50,50,0",
        "Name Far",
        "SelNone",
        "SelName L1",
        "SelName L2",
        "SelName Far",
        "Group",
        "SelNone",
        "TMNChainSim @Crate 2,1,2 @L1 @L2 _Enter _Enter _Enter _Enter _Enter _Enter"},
       {"0.5", "1"},
       {{{"L1", "(3.4,0.9,1.9)-(3.6,1.1,2.1)"}, {"L2", "(3.7998,0.9,1.59974)-(3.9998,1.1,1.79974)"}},
        {{"L1", "(4.9,0.9,1.9)-(5.1,1.1,2.1)"}, {"L2", "(5.22588,0.9,1.52079)-(5.42588,1.1,1.72079)"}}}},
      {"impact pile, the pile grouped with a far point",
       {"Sphere -5,0,1.5 0.5", "Name Ball", "Box 0,-0.5,0 1,0.5,1", "Name Low", "Box 0,-0.5,2 1,0.5,3", "Name High",
        "Point 50,50,0", "Name Far", "SelNone", "SelName Low", "SelName High", "SelName Far", "Group", "SelNone",
        "TMNImpactPile @Ball 0,0,1.5 @Low @High _Enter _Enter _Enter _Enter _Enter _Enter"},
       {"0.5"},
       {{{"Low", "(0,-0.5,0)-(1,0.5,1)"}, {"High", "(0,-0.5,0.77375)-(1,0.5,1.77375)"}}}},
      {"gravity, baked again after a move",
       {"Box 0,0,1 1,1,2", "Name A", "SelName A", kGravity, "SelNone", "SelName A", "Move 0,0,0 5,0,1", "SelNone",
        "SelName A", kGravity},
       {"0.5", "2"},
       {{{"A", "(5,0,0.77375)-(6,1,1.77375)"}}, {{"A", "(5,0,0)-(6,1,1)"}}}},
      {"gravity, baked again after a turn",
       {"Box 0,0,1 1,1,2", "Name A", "SelName A", kGravity, "SelNone", "SelName A", "Rotate 0.5,0.5,0 45", "SelNone",
        "SelName A", kGravity},
       {"0", "2"},
       {{{"A", "(-0.207107,-0.207107,1)-(1.20711,1.20711,2)"}},
        {{"A", "(-0.207107,-0.207107,0)-(1.20711,1.20711,1)"}}}},
      {"gravity, baked again after a scale",
       {"Box 0,0,1 1,1,2", "Name A", "SelName A", kGravity, "SelNone", "SelName A", "Scale 0,0,1 2", "SelNone",
        "SelName A", kGravity},
       {"0", "2"},
       {{{"A", "(0,0,1)-(2,2,3)"}}, {{"A", "(0,0,0)-(2,2,2)"}}}},
      {"relax, baked again after a move",
       {"Mesh Grid 0,0,0 2,2,0 4", "Name Net", "SelName Net", kRelax, "Move 0,0,0 5,0,0", kRelax},
       {"1", "0.5", "0"},
       {{{"Net", "(5,0,0)-(7,2,0)"}}, {{"Net", "(5,0,0)-(7,2,0)"}}, {{"Net", "(5,0,0)-(7,2,0)"}}}},
      {"history transform, saved with the copy in motion",
       With(kExtrudedRim, {kHistoryBake}),
       {"0", "0.5", "1"},
       {{{"Tube_baked", "(-1,-1,0)-(1,1,2)"}},
        {{"Tube_baked", "(1,-1,0)-(3,1,2)"}},
        {{"Tube_baked", "(3,-1,0)-(5,1,2)"}}}},
      {"history transform, a group member",
       With(kExtrudedRim,
            {"Point 50,50,0", "Name Far", "SelNone", "SelName Tube", "SelName Far", "Group", "SelNone", kHistoryBake}),
       {"0", "0.5", "1"},
       {{{"Tube_baked", "(-1,-1,0)-(1,1,2)"}, {"Far", "(50,50,0)-(50,50,0)"}},
        {{"Tube_baked", "(1,-1,0)-(3,1,2)"}},
        {{"Tube_baked", "(3,-1,0)-(5,1,2)"}}}},
  };
}

class BakePlacementHost : public HostMacroTest {};

TEST_F(BakePlacementHost, BakedMotionPlaysWhereTheObjectWasWhenTheBakeRan) {
  for (const BakeRow& row : BakeRows()) {
    SCOPED_TRACE(row.name);
    const std::string file = dir.File("baked.vdoc");
    std::vector<std::string> listed;
    for (const std::string& t : row.times) listed.insert(listed.end(), {"TMN_Seek " + t, "List"});
    std::vector<std::string> macros = row.scene;
    macros.insert(macros.end(), listed.begin(), listed.end());
    macros.insert(macros.end(), {"Save " + file, "Open " + file});
    macros.insert(macros.end(), listed.begin(), listed.end());
    const HostRun run = Run(macros);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const auto boxes = BoxesByName(run.out);
    for (size_t pass = 0; pass < 2; ++pass)
      for (size_t i = 0; i < row.times.size(); ++i)
        for (const auto& [name, box] : row.expected[i]) {
          const auto it = boxes.find(name);
          ASSERT_NE(it, boxes.end()) << name;
          const size_t at = pass * row.times.size() + i;
          ASSERT_LT(at, it->second.size()) << name;
          EXPECT_EQ(it->second[at], box) << name << " at " << row.times[i] << (pass ? " after Open" : "");
        }
    const LaterSessionLook look = LookInLaterSession(dir.Path(), macros, run.out);
    EXPECT_EQ(look.later, look.first) << "in a later session\n" << look.laterOut;
  }
}

// A group keyed as a whole with K: its motion is carried by one member's
// track (which member, the ids decide). The document is made once and each
// member is dropped in its own run from it, so both the carrier and the other
// member are baked whatever the ids. The dropped member lands where it stood;
// the other goes on with the group's keys, whichever of them carried them.
TEST_F(BakePlacementHost, AMemberOfAKeyedGroupDropsFromWhereItStands) {
  const std::string keyed = dir.File("keyed.vdoc");
  const HostRun made = Run({"Box 0,0,1 1,1,2", "Name A", "Box 3,0,2 4,1,3", "Name B", "SelAll", "Group", "SelNone",
                            "SelAll", "K", "TMN_Seek 1", "SelAll", "Move 0,0,0 0,5,0", "K", "SelNone", "TMN_Seek 0",
                            "SelName A", "TMN_DumpKeys", "Save " + keyed});
  ASSERT_EQ(made.exitCode, 0) << made.out;
  const size_t dump = made.out.find("=== TMN_DumpKeys ===");
  ASSERT_NE(dump, std::string::npos) << made.out;
  const bool aCarries = made.out.find("-- Track: QuaternionKey --", dump) != std::string::npos;
  struct Member {
    std::string name, other, landed, otherAtHalf;
    bool carries;
  };
  const Member members[] = {{"A", "B", "(0,0,0)-(1,1,1)", "(3,2.5,2)-(4,3.5,3)", aCarries},
                            {"B", "A", "(3,0,0.77375)-(4,1,1.77375)", "(0,2.5,1)-(1,3.5,2)", !aCarries}};
  for (const Member& m : members) {
    SCOPED_TRACE(m.name + (m.carries ? " carrying the group's keys" : " beside the carrier"));
    const std::string file = dir.File("dropped.vdoc");
    const HostRun run = Run({"Open " + keyed, "SelName " + m.name, kGravity, "TMN_Seek 0.5", "List", "Save " + file,
                             "Open " + file, "TMN_Seek 0.5", "List"});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const auto boxes = BoxesByName(run.out);
    ASSERT_EQ(boxes.at(m.name).size(), 2u);
    for (const std::string& box : boxes.at(m.name)) EXPECT_EQ(box, m.landed);
    for (const std::string& box : boxes.at(m.other)) EXPECT_EQ(box, m.otherAtHalf);
  }
}

// ---- rigid bakes run again ----

// The six numbers of a List box "(x,y,z)-(x,y,z)"; empty when it is not one.
std::vector<double> BoxNumbers(const std::string& box) {
  double v[6];
  if (std::sscanf(box.c_str(), "(%lf,%lf,%lf)-(%lf,%lf,%lf)", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6) return {};
  return std::vector<double>(v, v + 6);
}

// Each rigid bake (gravity, impact pile, chain, rigid push) first baked at
// 0 s, then run again at 0.5 s, where the first bake posed its bodies, beside
// a twin 10 further in y baked once at 0.5 s from its rest: the run again
// starts from the rest its track holds, with the user's change (M moved by
// hand there, baked again before another bake's seek answers the move; its
// twin moved alike at rest), never from the place the first bake posed it
// at, so every body plays as its twin does. And a rigid push on a body a path
// carries (B, driver Pusher that never moves) is baked where B stands.
// Every row side by side in one run.
TEST_F(BakePlacementHost, ARigidBakeRunAgainStartsFromItsRestWithTheUsersChange) {
  const auto gravity = [](const std::string& name) {
    return std::vector<std::string>{"SelNone", "SelName " + name, kGravity, "SelNone"};
  };
  const auto impact = [](const std::string& t) {
    return std::vector<std::string>{"SelNone",
                                    "TMNImpactPile @Ball" + t + " 0," + (t.empty() ? "40" : "50") + ",1.5 @Low" + t +
                                        " @High" + t + " _Enter _Enter _Enter _Enter _Enter _Enter",
                                    "SelNone"};
  };
  const auto chain = [](const std::string& t) {
    return std::vector<std::string>{"SelNone",
                                    "TMNChainSim @Crate" + t + " 2," + (t.empty() ? "61" : "71") + ",2 @L1" + t +
                                        " @L2" + t + " _Enter _Enter _Enter _Enter _Enter _Enter",
                                    "SelNone"};
  };
  const auto push = [](const std::string& t) {
    return std::vector<std::string>{"SelNone", "TMNRigidPushBake @D" + t + " @A" + t + " _Enter _Enter _Enter _Enter",
                                    "SelNone"};
  };
  // Each object and its twin ("2"), 10 further in y.
  std::vector<std::string> scene;
  for (const std::string t : {"", "2"}) {
    const double y = t.empty() ? 0 : 10;
    const auto box = [&](double x0, double y0, double z0, double x1, double y1, double z1, const std::string& name) {
      char text[160];
      std::snprintf(text, sizeof text, "Box %g,%g,%g %g,%g,%g", x0, y0 + y, z0, x1, y1 + y, z1);
      scene.insert(scene.end(), {text, "Name " + name + t});
    };
    box(0, 0, 4, 1, 1, 5, "G");
    box(0, 20, 4, 1, 21, 5, "M");
    box(0, 39.5, 0, 1, 40.5, 1, "Low");
    box(0, 39.5, 2, 1, 40.5, 3, "High");
    scene.insert(scene.end(), {"Sphere -5," + std::to_string(40 + (int)y) + ",1.5 0.5", "Name Ball" + t});
    box(0, 60, 2, 2, 62, 4, "Crate");
    box(1.9, 60.9, 1.6, 2.1, 61.1, 1.8, "L1");
    box(1.9, 60.9, 1.1, 2.1, 61.1, 1.3, "L2");
    box(0, 80, 0, 2, 82, 2, "D");
    box(3, 80, 0, 4, 81, 1, "A");
  }
  // The anchors and drivers keyed one at a time, 8 along x over 2 s.
  std::vector<std::string> keyed;
  for (const char* name : {"Crate", "Crate2", "D", "D2"})
    keyed = Joined({keyed,
                    {"SelNone", "TMN_Seek 0", std::string("SelName ") + name, "K", "TMN_Seek 2", "Move 0,0,0 8,0,0",
                     "K", "SelNone"}});
  const std::vector<std::string> rider = {"Line 0,-5,0 10,-5,0",
                                          "Name Path",
                                          "Box 0,-18,0 4,-16,2",
                                          "Name B",
                                          "Box -3,-6,0 -1,-4,1",
                                          "Name Pusher",
                                          "SelNone",
                                          "TMN_Seek 0",
                                          "GD1 @Path @B",
                                          "SelNone",
                                          "TMN_Seek 0.5",
                                          "List",
                                          "TMNRigidPushBake @Pusher @B _Enter _Enter _Enter _Enter",
                                          "SelNone",
                                          "List"};
  const std::vector<std::string> first =
      Joined({{"TMN_Seek 0"}, gravity("G"), gravity("M"), impact(""), chain(""), push("")});
  const std::vector<std::string> again = Joined({{"TMN_Seek 0.5", "SelNone", "SelName M", "Move 0,0,0 5,0,0"},
                                                 gravity("M"),
                                                 {"SelName M2", "Move 0,0,0 5,0,0"},
                                                 gravity("M2"),
                                                 gravity("G"),
                                                 gravity("G2"),
                                                 impact(""),
                                                 impact("2"),
                                                 chain(""),
                                                 chain("2"),
                                                 push(""),
                                                 push("2")});
  const std::vector<std::string> looks = {"TMN_Seek 0", "List", "TMN_Seek 0.5", "List", "TMN_Seek 1", "List"};
  const HostRun run = Run(Joined({scene, keyed, rider, first, again, looks}));
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::map<std::string, std::vector<std::string>> boxes = BoxesByName(run.out);
  // B stands where it stood before its push bake (the pusher never reaches it).
  ASSERT_GE(boxes.count("B") ? boxes.at("B").size() : 0u, 2u) << run.out;
  EXPECT_EQ(boxes.at("B")[1], boxes.at("B")[0]) << "B baked where it stands";
  for (const char* name : {"G", "M", "Low", "High", "Ball", "L1", "L2", "A"}) {
    const std::string twin = std::string(name) + "2";
    ASSERT_TRUE(boxes.count(name) && boxes.count(twin)) << name;
    const std::vector<std::string>& own = boxes.at(name);
    const std::vector<std::string>& other = boxes.at(twin);
    ASSERT_EQ(own.size(), other.size()) << name;
    ASSERT_GE(own.size(), 3u) << name;
    // The three looks at 0, 0.5 and 1 s.
    for (size_t i = own.size() - 3; i < own.size(); ++i) {
      std::vector<double> a = BoxNumbers(own[i]), b = BoxNumbers(other[i]);
      ASSERT_EQ(a.size(), 6u) << own[i];
      ASSERT_EQ(b.size(), 6u) << other[i];
      b[1] -= 10;
      b[4] -= 10;
      for (size_t k = 0; k < 6; ++k)
        EXPECT_NEAR(a[k], b[k], 1e-6) << name << " " << own[i] << " and its twin " << other[i] << " at look "
                                      << i - (own.size() - 3);
    }
  }
}

// The member baked alone gets its base point; the member the user did not
// bake is left as it was, without one.
TEST_F(BakePlacementHost, AGroupMemberBakedAloneLeavesTheOtherMembersAlone) {
  const std::string file = dir.File("member.vdoc");
  const HostRun run = Run({"Box 0,0,1 1,1,2", "Name A", "Point 3,0,0", "Name P", "SelAll", "Group", "SelNone",
                           "SelName A", kGravity, "Save " + file});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::string bytes = ReadFileBytes(file);
  std::string key;
  for (const char c : std::string("XYZ.BasePoint")) key += std::string{c, '\0'};
  EXPECT_EQ(Count(bytes, key), 1u);
}

// ---- a member of an animated group baked ----

// A and B are members of a group animated as one body, whose motion lives on
// one member's track (the one whose id orders first); A alone is baked. The
// bake changes A alone: B goes on with the group's motion at every time,
// whichever of them carried it. A plays its bake at every time: from where
// it stood when the bake ran until the bake starts, where it came to rest
// after the bake ends.
struct GroupBakeRow {
  const char* name;
  std::string edge;                // of A and B, two cubes at the origin
  std::vector<std::string> scene;  // A and B named: placed and animated
  std::string bakeTime;
  std::vector<std::string> bake;   // bakes A
  std::vector<std::string> times;  // before, inside and after the bake's span
  // Per listed time, the box of each named object without the bake (before
  // it and after its Undo) and with it (before and after Save and Open).
  std::vector<std::map<std::string, std::string>> unbaked, baked;
};

// The group's keys: at 0 s, and 4 along y at 4 s.
const std::vector<std::string> kGroupKeyedAlongY = {"SelNone",   "SelName A",        "SelName B", "Group",
                                                    "K",         "TMN_Seek 4",       "SelNone",   "SelName A",
                                                    "SelName B", "Move 0,0,0 0,4,0", "K",         "SelNone"};
// A and B, two cubes of 2 four apart, 1 above the ground, grouped.
const std::vector<std::string> kCubesOfTwo = {
    "SelName A", "Move 0,0,0 0,0,1", "SelNone",   "SelName B", "Move 0,0,0 4,0,1",
    "SelNone",   "SelName A",        "SelName B", "Group",     "SelNone"};

std::vector<GroupBakeRow> GroupBakeRows() {
  const std::string a1 = "(0,0.5,1)-(1,1.5,2)", a2 = "(0,2,1)-(1,3,2)", a4 = "(0,4,1)-(1,5,2)";
  const std::string b1 = "(3,0.5,2)-(4,1.5,3)", b2 = "(3,2,2)-(4,3,3)", b4 = "(3,4,2)-(4,5,3)";
  const std::string l1 = "(1.9,1.4,1.6)-(2.1,1.6,1.8)", l2 = "(1.9,2.9,1.6)-(2.1,3.1,1.8)",
                    l4 = "(1.9,4.9,1.6)-(2.1,5.1,1.8)";
  const std::string f1 = "(10,10.5,0)-(10.2,10.7,0.2)", f2 = "(10,12,0)-(10.2,12.2,0.2)",
                    f4 = "(10,14,0)-(10.2,14.2,0.2)";
  return {
      {"gravity, a member of a group keyed with K",
       "1",
       With({"SelName A", "Move 0,0,0 0,0,1", "SelNone", "SelName B", "Move 0,0,0 3,0,2"}, kGroupKeyedAlongY),
       "1",
       {"SelName A", kGravity},
       {"0.5", "2", "4"},
       {{{"A", a1}, {"B", b1}}, {{"A", a2}, {"B", b2}}, {{"A", a4}, {"B", b4}}},
       {{{"A", "(0,1,1)-(1,2,2)"}, {"B", b1}},
        {{"A", "(0,1,0)-(1,2,1)"}, {"B", b2}},
        {{"A", "(0,1,0)-(1,2,1)"}, {"B", b4}}}},
      // A is the first link of a chain hung from a crate at rest; B is far away.
      {"chain, a member of a group keyed with K",
       "0.2",
       With({"SelName A", "Move 0,0,0 1.9,0.9,1.6", "SelNone", "SelName B", "Move 0,0,0 10,10,0", "SelNone",
             "Box 0,0,2 2,2,4", "Name Crate", "SelNone", "Box 1.9,0.9,1.1 2.1,1.1,1.3", "Name L2"},
            kGroupKeyedAlongY),
       "1",
       {"TMNChainSim @Crate 2,1,2 @A @L2 _Enter _Enter _Enter _Enter _Enter _Enter"},
       {"0.5", "2", "4"},
       {{{"A", l1}, {"B", f1}}, {{"A", l2}, {"B", f2}}, {{"A", l4}, {"B", f4}}},
       {{{"A", "(1.9,1.9,1.6)-(2.1,2.1,1.8)"}, {"B", f1}},
        {{"A", "(1.9,0.18894,1.03722)-(2.1,0.38894,1.23722)"}, {"B", f2}},
        {{"A", "(1.9,1.27341,0.846167)-(2.1,1.47341,1.04617)"}, {"B", f4}}}},
      // A is pushed by a box keyed 8 along x over 2 s; B is far away.
      {"rigid push, a member of a group keyed with K",
       "1",
       Joined({{"SelName A", "Move 0,0,0 3,0,0", "SelNone", "SelName B", "Move 0,0,0 10,10,0", "SelNone",
                "Box 0,0,0 2,2,2", "Name D", "SelName D", "K", "TMN_Seek 2", "SelNone", "SelName D", "Move 0,0,0 8,0,0",
                "K", "SelNone", "TMN_Seek 0"},
               kGroupKeyedAlongY}),
       "0.5",
       {"TMNRigidPushBake @D @A _Enter _Enter _Enter _Enter"},
       {"0.25", "1.5", "4"},
       {{{"A", "(3,0.25,0)-(4,1.25,1)"}, {"B", "(10,10.25,0)-(11,11.25,1)"}},
        {{"A", "(3,1.5,0)-(4,2.5,1)"}, {"B", "(10,11.5,0)-(11,12.5,1)"}},
        {{"A", "(3,4,0)-(4,5,1)"}, {"B", "(10,14,0)-(11,15,1)"}}},
       {{{"A", "(3,0.5,0)-(4,1.5,1)"}, {"B", "(10,10.25,0)-(11,11.25,1)"}},
        {{"A", "(5.36475,0.5,-2.35019)-(6.36475,1.5,-1.35019)"}, {"B", "(10,11.5,0)-(11,12.5,1)"}},
        {{"A", "(5.63544,0.5,-2.52162)-(6.63544,1.5,-1.52162)"}, {"B", "(10,14,0)-(11,15,1)"}}}},
      // A full turn in a second about the group's base point (3,1,2).
      {"gravity, a member of a group turned by XZ1",
       "2",
       With(kCubesOfTwo, {"SelName A", "SelName B", "XZ1", "SelNone"}),
       "0.25",
       {"SelName A", kGravity},
       {"0", "0.5", "3"},
       {{{"A", "(0,0,1)-(2,2,3)"}, {"B", "(4,0,1)-(6,2,3)"}},
        {{"A", "(4,0,1)-(6,2,3)"}, {"B", "(0,0,1)-(2,2,3)"}},
        {{"A", "(0,0,1)-(2,2,3)"}, {"B", "(4,0,1)-(6,2,3)"}}},
       {{{"A", "(2,-2,1)-(4,0,3)"}, {"B", "(4,0,1)-(6,2,3)"}},
        {{"A", "(2,-2,0.692075)-(4,0,2.69208)"}, {"B", "(0,0,1)-(2,2,3)"}},
        {{"A", "(2,-2,0)-(4,0,2)"}, {"B", "(4,0,1)-(6,2,3)"}}}},
      // A baseline at 0 s and both moved 2 along y at 1 s.
      {"gravity, a member of a group exploded by BZ1",
       "2",
       With(kCubesOfTwo, {"TMN_Seek 0", "SelName A", "SelName B", "BZ1", "TMN_Seek 1", "SelNone", "SelName A",
                          "SelName B", "Move 0,0,0 0,2,0", "BZ1", "SelNone"}),
       "0.25",
       {"SelName A", kGravity},
       {"0", "0.5", "3"},
       {{{"A", "(0,0,1)-(2,2,3)"}, {"B", "(4,0,1)-(6,2,3)"}},
        {{"A", "(0,1,1)-(2,3,3)"}, {"B", "(4,1,1)-(6,3,3)"}},
        {{"A", "(0,2,1)-(2,4,3)"}, {"B", "(4,2,1)-(6,4,3)"}}},
       {{{"A", "(0,0.5,1)-(2,2.5,3)"}, {"B", "(4,0,1)-(6,2,3)"}},
        {{"A", "(0,0.5,0.692075)-(2,2.5,2.69208)"}, {"B", "(4,1,1)-(6,3,3)"}},
        {{"A", "(0,0.5,0)-(2,2.5,2)"}, {"B", "(4,2,1)-(6,4,3)"}}}},
  };
}

// The six numbers of two List boxes agree to List's printed precision.
bool SameListBox(const std::string& a, const std::string& b) {
  double u[6], v[6];
  const char* form = "(%lf,%lf,%lf)-(%lf,%lf,%lf)";
  if (std::sscanf(a.c_str(), form, &u[0], &u[1], &u[2], &u[3], &u[4], &u[5]) != 6 ||
      std::sscanf(b.c_str(), form, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6)
    return false;
  for (int i = 0; i < 6; ++i)
    if (std::abs(u[i] - v[i]) > 1e-4) return false;
  return true;
}

TEST_F(BakePlacementHost, ABakedGroupMemberLeavesTheRestOfItsGroupMovingWhateverTheIds) {
  int run = 0;
  for (const GroupBakeRow& row : GroupBakeRows()) {
    for (const bool aFirst : {true, false}) {
      SCOPED_TRACE(std::string(row.name) + ", the id of A " + (aFirst ? "first" : "last"));
      const std::string tag = std::to_string(++run);
      const std::string boxes = dir.File("boxes" + tag + ".vdoc"), baked = dir.File("baked" + tag + ".vdoc");
      const std::string cube = "Box 0,0,0 " + row.edge + "," + row.edge + "," + row.edge;
      const HostRun made = Run({cube, cube, "List", "Save " + boxes});
      ASSERT_EQ(made.exitCode, 0) << made.out;
      std::vector<std::string> ids = ListIdsInUuidOrder(made.out);
      ASSERT_EQ(ids.size(), 2u);
      if (!aFirst) std::swap(ids[0], ids[1]);
      std::vector<std::string> listed;
      for (const std::string& t : row.times) listed.insert(listed.end(), {"TMN_Seek " + t, "List"});
      const std::vector<std::string> bake = Joined({{"SelNone", "TMN_Seek " + row.bakeTime}, row.bake, {"SelNone"}});
      const std::vector<std::string> undone = Joined({bake, {"Undo"}, listed});
      const std::vector<std::string> macros =
          Joined({{"SelID " + ids[0], "Name A", "SelNone", "SelID " + ids[1], "Name B", "SelNone"},
                  row.scene,
                  listed,
                  undone,
                  bake,
                  listed,
                  {"Save " + baked, "Open " + baked},
                  listed});
      const HostRun host = RunHostProgram(MacroArgs(macros, {"--open", boxes}), dir.Path());
      ASSERT_EQ(host.exitCode, 0) << host.out;
      const auto shown = BoxesByName(host.out);
      const char* passes[] = {"before the bake", "after its Undo", "baked", "after Save and Open"};
      for (size_t pass = 0; pass < 4; ++pass)
        for (size_t i = 0; i < row.times.size(); ++i)
          for (const auto& [name, box] : (pass < 2 ? row.unbaked : row.baked)[i]) {
            const auto it = shown.find(name);
            ASSERT_NE(it, shown.end()) << name;
            const size_t at = pass * row.times.size() + i;
            ASSERT_LT(at, it->second.size()) << name;
            EXPECT_TRUE(SameListBox(it->second[at], box)) << name << " at " << row.times[i] << " " << passes[pass]
                                                          << ": " << it->second[at] << ", expected " << box;
          }
    }
  }
}

// ---- the document before and after an export ----

// The texts of the object table (names, user strings and the base points
// they hold), in order: what an export must not add to, remove or change.
// Geometry is left out: an object the export moves through its samples and
// back may end a rounding step from where it was, as after playing.
std::vector<std::string> ObjectTableTexts(const std::string& bytes) {
  std::vector<std::string> texts;
  for (const TopChunk& chunk : TopChunks(bytes)) {
    if (chunk.typecode == 0x40008106u) {
      std::string run;
      for (size_t i = chunk.content; i + 1 < chunk.end; i += 2) {
        const unsigned char lo = (unsigned char)bytes[i], hi = (unsigned char)bytes[i + 1];
        if (hi == 0 && lo >= 0x20 && lo < 0x7f) {
          run += (char)lo;
          continue;
        }
        if (run.size() >= 3) texts.push_back(run);
        run.clear();
      }
    }
  }
  return texts;
}

struct ExportRow {
  const char* name;
  std::vector<std::string> scene;  // ends with what is selected for the export
  bool sameBytes;                  // nothing moves: the files are equal but for user-data copy counts
};

std::vector<ExportRow> ExportRows() {
  const std::vector<std::string> keyedA = {
      "Box 0,0,0 1,1,1", "Name A",  "SelNone",   "Box 3,0,0 4,1,1",  "Name B", "SelNone", "SelName A", "K",
      "TMN_Seek 1",      "SelNone", "SelName A", "Move 0,0,0 2,0,0", "K",      "SelNone", "TMN_Seek 0"};
  const std::vector<std::string> blocks = {
      "Box 0,0,0 1,3,1",  "SelAll",    "Block 0,0,0 Bar", "Name BarA",        "SelNone",
      "Insert Bar 5,0,0", "Name BarB", "SelNone",         "SelName BarB",     "K",
      "TMN_Seek 1",       "SelNone",   "SelName BarB",    "Move 0,0,0 0,2,0", "K",
      "SelNone",          "TMN_Seek 0"};
  return {
      {"a keyed box and a static one, both selected", With(keyedA, {"SelAll"}), true},
      {"the same, nothing selected", With(keyedA, {"SelNone"}), true},
      {"a keyed block instance beside its definition's first", With(blocks, {"SelAll"}), false},
      {"a group member dropped, the other member not",
       {"Box 0,0,1 1,1,2", "Name A", "Box 3,0,0 4,1,1", "Name P", "SelAll", "Group", "SelNone", "SelName A", kGravity,
        "TMN_Seek 0", "SelAll"},
       false},
      {"a history-transform copy", With(kExtrudedRim, {kHistoryBake, "TMN_Seek 0", "SelNone"}), false},
  };
}

TEST_F(BakePlacementHost, AnExportLeavesTheDocumentAsItWas) {
  for (const ExportRow& row : ExportRows()) {
    SCOPED_TRACE(row.name);
    const std::string before = dir.File("before.vdoc"), after = dir.File("after.vdoc"), abc = dir.File("out.abc");
    std::remove(abc.c_str());
    std::vector<std::string> macros = With({"OpenPanel Vorlane1.1.6"}, row.scene);
    macros.insert(macros.end(), {"Save " + before, "PanelSize Vorlane1.1.6 900 400", "Answer " + abc,
                                 "Click Vorlane1.1.6 3098", "Save " + after});
    const HostRun run = Run(macros);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    ASSERT_TRUE(Has(run.out, "[ABC Export] Export complete")) << run.out;
    const std::string a = ReadFileBytes(before), b = ReadFileBytes(after);
    const std::vector<std::string> textsBefore = ObjectTableTexts(a);
    ASSERT_FALSE(textsBefore.empty());
    EXPECT_EQ(textsBefore, ObjectTableTexts(b));
    if (row.sameBytes) EXPECT_TRUE(WithoutCopyCounts(a) == WithoutCopyCounts(b));
  }
}

}  // namespace
}  // namespace vorlane::host::test
