// Changing the structure of an animated scene, as a user does it: ungrouping,
// deleting, grouping again, moving to another layer, copying, and moving a
// whole animated group by hand. Each object keeps the motion it had at every
// time, whatever member's id orders first (the host cannot choose ids: the
// boxes are made and saved first, then named by the order of their ids, so
// that the member carrying the group's motion is named first in one run and
// last in the other). Checked with List at several times before and after
// the change, after its Undo, and after Save and Open of the changed scene.
// Beside the groups, a JX four-bar and a GD2 proxy's source, whose poses
// (a solver's) are compared with the ones listed before the change.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "abc_archive_reading.h"
#include "host_test_util.h"
#include "on_uuid.h"

using namespace vorlane::host::test;

// Named: the host tests build as one unit.
namespace group_structure {

constexpr std::array<const char*, 4> kTimes = {"0", "0.25", "0.5", "1"};
using Box = std::array<double, 6>;  // min x, y, z, max x, y, z

// The four List passes of a run, in order.
enum Block { kBefore, kUndone, kAfter, kOpened, kBlockCount };
constexpr std::array<const char*, kBlockCount> kBlockNames = {"before the change", "after its Undo", "after the change",
                                                              "after Save and Open"};

struct Shown {
  std::string name;
  std::array<Box, kTimes.size()> expected;  // at kTimes; several objects of one name list theirs in any order
  std::array<bool, kBlockCount> present = {true, true, true, true};
  // When set, the boxes expected are the ones the object of this name
  // listed at the same time before the change (a solver's poses).
  std::string measuredAs = {};
  int measuredAt = -1;                      // the time index it is taken at; -1: the same time
  std::array<double, 3> shift = {0, 0, 0};  // added to the box measured
};

struct Scene {
  const char* what;
  double size;                      // the members' cube edge
  std::vector<const char*> places;  // where member i (named A, B, ...) is moved from the origin
  std::vector<std::string> setup;   // animating, once the members are named and placed
  const char* changeTime;
  std::vector<std::string> change;
  std::vector<Shown> shown;
  // Every name listed before the change and not in shown is expected, in
  // every block, where it was listed at the same time before the change.
  bool measured = false;
  std::string movingName = {};  // of a measured scene: an object its motion moves
};

// ---- the scenes ----

// A and B grouped, keyed whole at 0 s and moved 3 right at 1 s: the group's
// keys live on one member's track (the one whose id orders first).
std::vector<std::string> KeyedGroup() {
  return {"SelNone",   "SelName A", "SelName B",        "Group", "K",      "TMN_Seek 1", "SelNone",
          "SelName A", "SelName B", "Move 0,0,0 3,0,0", "K",     "SelNone"};
}
Shown KeyedA() {
  return {"A", {{{0, 0, 0, 1, 1, 1}, {0.75, 0, 0, 1.75, 1, 1}, {1.5, 0, 0, 2.5, 1, 1}, {3, 0, 0, 4, 1, 1}}}};
}
Shown KeyedB() {
  return {"B", {{{2, 0, 0, 3, 1, 1}, {2.75, 0, 0, 3.75, 1, 1}, {3.5, 0, 0, 4.5, 1, 1}, {5, 0, 0, 6, 1, 1}}}};
}

Scene KeyedGroupChanged(const char* what, const char* at, std::vector<std::string> change) {
  return {what, 1, {"0,0,0", "2,0,0"}, KeyedGroup(), at, std::move(change), {KeyedA(), KeyedB()}};
}

// A and B, two cubes of 2 four apart, grouped and turned by XZ1: a full turn
// a second about the group's base point (3,1,1); the turn lives on one
// member's track (the one whose id orders first).
Scene TurnedGroupChanged(const char* what, const char* at, std::vector<std::string> change) {
  return {what,
          2,
          {"0,0,0", "4,0,0"},
          {"SelNone", "SelName A", "SelName B", "Group", "SelNone", "SelName A", "SelName B", "XZ1", "SelNone"},
          at,
          std::move(change),
          {{"A", {{{0, 0, 0, 2, 2, 2}, {2, -2, 0, 4, 0, 2}, {4, 0, 0, 6, 2, 2}, {0, 0, 0, 2, 2, 2}}}},
           {"B", {{{4, 0, 0, 6, 2, 2}, {2, 2, 0, 4, 4, 2}, {0, 0, 0, 2, 2, 2}, {4, 0, 0, 6, 2, 2}}}}}};
}

// A and B, two cubes of 2 four apart, grouped and exploded by BZ1: a
// baseline at 0 s and both moved 2 along y at 1 s; the offsets live on one
// member's track (the one whose id orders first).
Scene ExplodedGroupChanged(const char* what, std::vector<std::string> change) {
  return {what,
          2,
          {"0,0,0", "4,0,0"},
          {"SelNone", "SelName A", "SelName B", "Group", "SelNone", "TMN_Seek 0", "SelName A", "SelName B", "BZ1",
           "TMN_Seek 1", "SelNone", "SelName A", "SelName B", "Move 0,0,0 0,2,0", "BZ1", "SelNone"},
          "0.5",
          std::move(change),
          {{"A", {{{0, 0, 0, 2, 2, 2}, {0, 0.5, 0, 2, 2.5, 2}, {0, 1, 0, 2, 3, 2}, {0, 2, 0, 2, 4, 2}}}},
           {"B", {{{4, 0, 0, 6, 2, 2}, {4, 0.5, 0, 6, 2.5, 2}, {4, 1, 0, 6, 3, 2}, {4, 2, 0, 6, 4, 2}}}}}};
}

// A four-bar whose coupler is A (a unit cube off the pins: a body's shape is
// its own) with B, a box at rest beside it; the crank keyed at rest at 0 s
// and turned 30 degrees at 1 s, the loop solved at each time.
Scene FourBarChanged(const char* what, std::vector<std::string> change, std::vector<Shown> shown = {}) {
  Scene scene = {what,
                 1,
                 {"1,1.5,-0.5", "10,0,0"},
                 {"SelNone",
                  "Box -0.2,-0.6,-0.1 4.2,-0.4,0.1",
                  "Name Ground",
                  "Box -0.1,-0.1,-0.1 0.1,1.1,0.1",
                  "Name Crank",
                  "Box 2.9,-0.1,-0.1 4.1,2.4,0.1",
                  "Name Rocker",
                  "Box -0.05,-0.05,-0.05 0.05,0.05,0.05",
                  "Name M1",
                  "Box -0.05,0.95,-0.05 0.05,1.05,0.05",
                  "Name M2",
                  "Box 3,2.25,-0.05 3.1,2.35,0.05",
                  "Name M3",
                  "Box 3.95,-0.05,-0.05 4.05,0.05,0.05",
                  "Name M4",
                  "SelAll",
                  "XYZSetBasePoint",
                  "SelNone",
                  "JXGD1 @Ground",
                  "JXCX1 @Ground @Crank @M1",
                  "JXCX1 @Crank @A @M2",
                  "JXCX1 @A @Rocker @M3",
                  "JXCX1 @Rocker @Ground @M4",
                  "SelNone",
                  "TMN_Seek 0",
                  "SelName Crank",
                  "K",
                  "TMN_Seek 1",
                  "Rotate 0,0,0 30",
                  "Wait 50",
                  "K",
                  "SelNone"},
                 "0.5",
                 std::move(change),
                 std::move(shown)};
  scene.measured = true;
  scene.movingName = "A";
  return scene;
}

// GD2 on A, a cube of 2 (its proxy A_proxy shows, A hides), along a line
// below it; B, a cube of 2 at rest beside it.
Scene ProxySourceChanged(const char* what, std::vector<std::string> change, std::vector<Shown> shown = {},
                         std::vector<std::string> more = {}) {
  std::vector<std::string> setup = {"SelNone", "Line 0,-5,0 10,-5,0", "Name Path",
                                    "SelNone", "GD2 @Path @A",        "SelNone"};
  setup.insert(setup.end(), more.begin(), more.end());
  Scene scene = {what, 2, {"0,0,0", "10,0,0"}, setup, "0.5", std::move(change), std::move(shown)};
  scene.measured = true;
  return scene;
}

// The object named from at every time, as listed before the change, present
// in the blocks given.
Shown Measured(const std::string& name, const std::string& from, std::array<bool, kBlockCount> present) {
  Shown shown{name, {}, present};
  shown.measuredAs = from;
  return shown;
}
// A copy made at 0.5 s and moved 5 up: where its original stood then, in
// the blocks after the change.
Shown CopiedUp(const std::string& name) {
  Shown shown = Measured(name, name, {false, false, true, true});
  shown.measuredAt = 2;
  shown.shift = {0, 0, 5};
  return shown;
}

std::vector<Scene> Scenes() {
  std::vector<Scene> scenes = {
      KeyedGroupChanged("a keyed group ungrouped halfway", "0.5", {"SelName A", "SelName B", "Ungroup"}),
      KeyedGroupChanged("a keyed group moved by hand", "0.5", {"SelName A", "SelName B", "Move 0,0,0 0,-10,0"}),
      KeyedGroupChanged("a keyed group moved to another layer", "0.5", {"SelName A", "SelName B", "Layer Other"}),
      // The base point moved apart from the group (the XYZ tools move the
      // members' base points, not the members): no member moves, whether the
      // first seek after it goes back to the start or on to the end.
      KeyedGroupChanged("a keyed group, its base point moved apart", "0.5",
                        {"SelName A", "XYZMoveFromBasePoint 10,10,0"}),
      KeyedGroupChanged("a keyed group, its base point moved apart, then sought to the end", "0.5",
                        {"SelName A", "XYZMoveFromBasePoint 10,10,0", "SelNone", "TMN_Seek 1"}),
      TurnedGroupChanged("a turned group moved by hand", "0", {"SelName A", "SelName B", "Move 0,0,0 0,-10,0"}),
      TurnedGroupChanged("a turned group ungrouped", "0", {"SelName A", "SelName B", "Ungroup"}),
      // In the middle of the turn: the Undo, and the Open, leave the group
      // with no kept pose, standing turned, and the first seek is to the
      // clip's start.
      TurnedGroupChanged("a turned group ungrouped in the middle of its turn", "0.25",
                         {"SelName A", "SelName B", "Ungroup"}),
      TurnedGroupChanged("a turned group saved and opened in the middle of its turn", "0.25",
                         {"Save turned.vdoc", "Open turned.vdoc"})};
  // The base point moved apart from a turned group in the middle of its turn:
  // the move itself moves nothing; from the next pass on the group turns as
  // one body about the point the user set, (10,0,0).
  Scene pivoted = TurnedGroupChanged("a turned group, its base point moved apart in the middle of its turn", "0.25",
                                     {"SelName A", "XYZMoveFromBasePoint 10,0,0"});
  for (Shown& shown : pivoted.shown) shown.present = {true, true, false, false};
  pivoted.shown.push_back({"A",
                           {{{0, 0, 0, 2, 2, 2}, {8, -10, 0, 10, -8, 2}, {18, -2, 0, 20, 0, 2}, {0, 0, 0, 2, 2, 2}}},
                           {false, false, true, true}});
  pivoted.shown.push_back({"B",
                           {{{4, 0, 0, 6, 2, 2}, {8, -6, 0, 10, -4, 2}, {14, -2, 0, 16, 0, 2}, {4, 0, 0, 6, 2, 2}}},
                           {false, false, true, true}});
  scenes.push_back(pivoted);
  // Deleting A: the member holding the group's motion when its id orders
  // first, a member the group carries when it orders last.
  Scene deleted = KeyedGroupChanged("a member of a keyed group deleted", "0", {"SelName A", "Delete"});
  deleted.shown[0].present = {true, true, false, false};
  scenes.push_back(deleted);
  Scene unturned = TurnedGroupChanged("a member of a turned group deleted", "0", {"SelName A", "Delete"});
  unturned.shown[0].present = {true, true, false, false};
  scenes.push_back(unturned);
  // Grouped again with a box at rest: the box stays at rest.
  Scene nested = KeyedGroupChanged("a keyed group grouped again with a box", "0.5", {"SelAll", "Group"});
  nested.places.push_back("10,0,0");
  nested.shown.push_back(
      {"C", {{{10, 0, 0, 11, 1, 1}, {10, 0, 0, 11, 1, 1}, {10, 0, 0, 11, 1, 1}, {10, 0, 0, 11, 1, 1}}}});
  scenes.push_back(nested);
  Scene renested = TurnedGroupChanged("a turned group grouped again with a box", "0", {"SelAll", "Group"});
  renested.places.push_back("10,0,0");
  renested.shown.push_back(
      {"C", {{{10, 0, 0, 12, 2, 2}, {10, 0, 0, 12, 2, 2}, {10, 0, 0, 12, 2, 2}, {10, 0, 0, 12, 2, 2}}}});
  scenes.push_back(renested);
  scenes.push_back(ExplodedGroupChanged("an exploded group ungrouped halfway", {"SelName A", "SelName B", "Ungroup"}));
  Scene unexploded = ExplodedGroupChanged("a member of an exploded group deleted", {"SelName A", "Delete"});
  unexploded.shown[0].present = {true, true, false, false};
  scenes.push_back(unexploded);
  Scene exnested = ExplodedGroupChanged("an exploded group grouped again with a box", {"SelAll", "Group"});
  exnested.places.push_back("10,0,0");
  exnested.shown.push_back(
      {"C", {{{10, 0, 0, 12, 2, 2}, {10, 0, 0, 12, 2, 2}, {10, 0, 0, 12, 2, 2}, {10, 0, 0, 12, 2, 2}}}});
  scenes.push_back(exnested);
  // Copied 5 along y: the copies (named as their originals, in a group of
  // their own) stay where they were put; the originals go on with their motion.
  Scene copied = KeyedGroupChanged("a keyed group copied", "0", {"SelName A", "SelName B", "Copy 0,0,0 0,5,0"});
  copied.shown.push_back({"A", {{{0, 5, 0, 1, 6, 1}, {0, 5, 0, 1, 6, 1}, {0, 5, 0, 1, 6, 1}, {0, 5, 0, 1, 6, 1}}}});
  copied.shown.push_back({"B", {{{2, 5, 0, 3, 6, 1}, {2, 5, 0, 3, 6, 1}, {2, 5, 0, 3, 6, 1}, {2, 5, 0, 3, 6, 1}}}});
  copied.shown[2].present = copied.shown[3].present = {false, false, true, true};
  scenes.push_back(copied);
  // A JX body and a GD2 proxy's source: the other object deleted (and its
  // Delete undone), the body copied (the copy is the user's: it joins no
  // mechanism and takes no track), renamed, moved to another layer, and
  // the scene saved and opened in the middle of the motion.
  const std::array<bool, kBlockCount> beforeOnly = {true, true, false, false}, afterOnly = {false, false, true, true};
  const std::array<bool, kBlockCount> always = {true, true, true, true};
  scenes.push_back(FourBarChanged("a four-bar, the object beside it deleted", {"SelName B", "Delete"},
                                  {Measured("B", "B", beforeOnly)}));
  scenes.push_back(FourBarChanged("a four-bar's coupler copied", {"SelName A", "Copy 0,0,0 0,0,5"},
                                  {Measured("A", "A", always), CopiedUp("A")}));
  scenes.push_back(FourBarChanged("a four-bar's coupler renamed", {"SelName A", "Name C"},
                                  {Measured("A", "A", beforeOnly), Measured("C", "A", afterOnly)}));
  scenes.push_back(FourBarChanged("a four-bar's coupler moved to another layer", {"SelName A", "Layer Other"}));
  scenes.push_back(FourBarChanged("a four-bar saved and opened in the middle of its motion",
                                  {"Save fourbar.vdoc", "Open fourbar.vdoc"}));
  scenes.push_back(ProxySourceChanged("a proxy's source, the object beside it deleted", {"SelName B", "Delete"},
                                      {Measured("B", "B", beforeOnly)}));
  scenes.push_back(
      ProxySourceChanged("a proxy grouped with the object beside it", {"SelName A_proxy", "SelName B", "Group"}));
  scenes.push_back(ProxySourceChanged("a proxy in a group with the object beside it, ungrouped",
                                      {"SelName A_proxy", "Ungroup"}, {},
                                      {"SelName A_proxy", "SelName B", "Group", "SelNone"}));
  scenes.push_back(ProxySourceChanged("a proxy copied", {"SelName A_proxy", "Copy 0,0,0 0,0,5"},
                                      {Measured("A_proxy", "A_proxy", always), CopiedUp("A_proxy")}));
  scenes.push_back(
      ProxySourceChanged("a proxy renamed", {"SelName A_proxy", "Name Shown"},
                         {Measured("A_proxy", "A_proxy", beforeOnly), Measured("Shown", "A_proxy", afterOnly)}));
  scenes.push_back(ProxySourceChanged("a proxy moved to another layer", {"SelName A_proxy", "Layer Other"}));
  scenes.push_back(ProxySourceChanged("a proxy's source saved and opened in the middle of its motion",
                                      {"Save proxy.vdoc", "Open proxy.vdoc"}));
  return scenes;
}

// ---- checking ----

std::string Text(const Box& b) {
  char s[160];
  std::snprintf(s, sizeof s, "(%g,%g,%g)-(%g,%g,%g)", b[0], b[1], b[2], b[3], b[4], b[5]);
  return s;
}

bool Near(const ON_BoundingBox& actual, const Box& expected) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(actual.m_min[c] - expected[static_cast<size_t>(c)]) > 1e-5 ||
        std::abs(actual.m_max[c] - expected[static_cast<size_t>(c) + 3]) > 1e-5)
      return false;
  return true;
}

// A List block's boxes by object name.
std::map<std::string, std::vector<ON_BoundingBox>> BoxesByName(const std::vector<ListLine>& list) {
  std::map<std::string, std::vector<ON_BoundingBox>> boxes;
  for (const ListLine& line : list) {
    const size_t open = line.rest.find('"'), close = line.rest.find('"', open + 1);
    if (open == std::string::npos || close == std::string::npos) continue;
    ON_BoundingBox box;
    EXPECT_TRUE(AbcListBox(line.rest, box)) << line.rest;
    boxes[line.rest.substr(open + 1, close - open - 1)].push_back(box);
  }
  return boxes;
}

Box BoxOf(const ON_BoundingBox& b) { return {b.m_min.x, b.m_min.y, b.m_min.z, b.m_max.x, b.m_max.y, b.m_max.z}; }

// One List block against the scene at one time: every name's boxes, in any
// order; takenAt gives the List block before the change at a time index.
void ExpectList(const Scene& scene, const std::vector<ListLine>& list,
                const std::function<const std::vector<ListLine>&(size_t)>& takenAt, Block block, size_t timeIndex,
                const std::string& where) {
  const std::map<std::string, std::vector<ON_BoundingBox>> listedBefore = BoxesByName(takenAt(timeIndex));
  std::map<std::string, std::vector<Box>> expected;
  for (const Shown& shown : scene.shown) {
    if (!shown.present[block]) continue;
    if (shown.measuredAs.empty()) {
      expected[shown.name].push_back(shown.expected[timeIndex]);
      continue;
    }
    const auto was = listedBefore.find(shown.measuredAs);
    ASSERT_NE(was, listedBefore.end()) << where << " " << shown.measuredAs << " was not listed before the change";
    const std::vector<ON_BoundingBox> boxes =
        shown.measuredAt < 0 ? was->second
                             : BoxesByName(takenAt(static_cast<size_t>(shown.measuredAt)))[shown.measuredAs];
    for (const ON_BoundingBox& b : boxes) {
      Box box = BoxOf(b);
      for (size_t c = 0; c < 3; ++c) box[c] += shown.shift[c], box[c + 3] += shown.shift[c];
      expected[shown.name].push_back(box);
    }
  }
  if (scene.measured)
    for (const auto& listed : listedBefore)
      if (std::none_of(scene.shown.begin(), scene.shown.end(), [&](const Shown& s) { return s.name == listed.first; }))
        for (const ON_BoundingBox& b : listed.second) expected[listed.first].push_back(BoxOf(b));
  std::map<std::string, std::vector<ON_BoundingBox>> actual = BoxesByName(list);
  for (const auto& [name, boxes] : expected) {
    std::vector<ON_BoundingBox> left = actual[name];
    EXPECT_EQ(left.size(), boxes.size()) << where << " " << name;
    for (const Box& box : boxes) {
      const auto found = std::find_if(left.begin(), left.end(), [&](const ON_BoundingBox& b) { return Near(b, box); });
      std::string shown;
      for (const ON_BoundingBox& b : actual[name]) shown += " " + Text(BoxOf(b));
      EXPECT_NE(found, left.end()) << where << " " << name << " expected " << Text(box) << ", listed" << shown;
      if (found != left.end()) left.erase(found);
    }
  }
  for (const auto& [name, boxes] : actual)
    EXPECT_TRUE(expected.count(name)) << where << " " << name << " is listed but should not be";
}

std::vector<std::string> ListAtTheTimes() {
  std::vector<std::string> m;
  for (const char* t : kTimes) m.insert(m.end(), {std::string("TMN_Seek ") + t, "List"});
  return m;
}

class GroupStructureHost : public HostMacroTest {
 protected:
  // Cubes made and saved; their ids in the order ON_UuidCompare gives.
  std::vector<std::string> MakeCubes(size_t count, double size, const std::string& saved) {
    const std::string edge = std::to_string(size);
    std::vector<std::string> macros(count, "Box 0,0,0 " + edge + "," + edge + "," + edge);
    macros.insert(macros.end(), {"List", "Save " + saved});
    const HostRun run = Run(macros);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    return ListIdsInUuidOrder(run.out);
  }
  // The macros naming member i A, B, ... and placing it.
  static std::vector<std::string> NameAndPlace(const Scene& scene, const std::vector<std::string>& ids) {
    std::vector<std::string> macros;
    for (size_t i = 0; i < ids.size(); ++i) {
      const std::string name(1, static_cast<char>('A' + i));
      macros.insert(macros.end(), {"SelNone", "SelID " + ids[i], "Name " + name});
      if (std::string(scene.places[i]) != "0,0,0") macros.push_back(std::string("Move 0,0,0 ") + scene.places[i]);
    }
    return macros;
  }
};

// A case per scene, so the shards share them; in each, A takes the first
// and then the last id of the same two cubes.
class SceneChange : public GroupStructureHost, public ::testing::WithParamInterface<Scene> {};

void PrintTo(const Scene& scene, std::ostream* os) { *os << scene.what; }

TEST_P(SceneChange, EachObjectKeepsItsMotionWhateverTheIds) {
  const Scene& scene = GetParam();
  const std::string cubes = dir.File("cubes.vdoc");
  const std::vector<std::string> made = MakeCubes(scene.places.size(), scene.size, cubes);
  ASSERT_EQ(made.size(), scene.places.size());
  for (const bool aFirst : {true, false}) {
    SCOPED_TRACE(std::string("the id of A ") + (aFirst ? "first" : "last"));
    const std::string changed = dir.File(aFirst ? "changed-a-first.vdoc" : "changed-a-last.vdoc");
    std::vector<std::string> ids = made;
    // A takes the first or the last id of the first two; the others follow in order.
    if (!aFirst) std::swap(ids[0], ids[1]);
    std::vector<std::string> macros = NameAndPlace(scene, ids);
    // Undone at once (a seek is an undo step of its own), then made again.
    const std::vector<std::string> toTheChange = {"SelNone", std::string("TMN_Seek ") + scene.changeTime};
    macros = Joined({macros,
                     scene.setup,
                     ListAtTheTimes(),
                     toTheChange,
                     scene.change,
                     {"Undo"},
                     ListAtTheTimes(),
                     toTheChange,
                     scene.change,
                     {"SelNone"},
                     ListAtTheTimes(),
                     {"Save " + changed, "Open " + changed},
                     ListAtTheTimes()});
    const HostRun host = RunHostProgram(MacroArgs(macros, {"--open", cubes}), dir.Path());
    ASSERT_EQ(host.exitCode, 0) << host.out;
    const std::vector<std::vector<ListLine>> lists = AbcListsAfter(host.out, 0);
    ASSERT_EQ(lists.size(), kBlockCount * kTimes.size()) << host.out;
    for (size_t b = 0; b < kBlockCount; ++b)
      for (size_t i = 0; i < kTimes.size(); ++i)
        ExpectList(
            scene, lists[b * kTimes.size() + i],
            [&](size_t at) -> const std::vector<ListLine>& { return lists[kBefore * kTimes.size() + at]; },
            static_cast<Block>(b), i, std::string(kBlockNames[b]) + " t=" + kTimes[i]);
    // A measured scene moves: its first body is not where it was at the start at every time.
    if (!scene.movingName.empty()) {
      const auto first = BoxesByName(lists[0]), last = BoxesByName(lists[kTimes.size() - 1]);
      const std::string moving = scene.movingName;
      ASSERT_EQ(first.count(moving), 1u) << moving;
      ASSERT_EQ(last.count(moving), 1u) << moving;
      EXPECT_FALSE(Near(last.at(moving)[0], BoxOf(first.at(moving)[0]))) << moving << " does not move";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(GroupStructureHost, SceneChange, ::testing::ValuesIn(Scenes()),
                         [](const ::testing::TestParamInfo<Scene>& info) { return CaseName(info.param.what); });

// Redo of an ungrouping made once more: the members leave the group again
// (its Undo posed them at the time meanwhile) and keep their motion.
TEST_F(GroupStructureHost, RedoOfAnUngroupingUngroupsAgainAndKeepsTheMotion) {
  const std::vector<std::string> ungroup = {"SelName A", "SelName B", "Ungroup"};
  const std::vector<Scene> scenes = {KeyedGroupChanged("a keyed group ungrouped halfway", "0.5", ungroup),
                                     TurnedGroupChanged("a turned group ungrouped", "0", ungroup),
                                     ExplodedGroupChanged("an exploded group ungrouped halfway", ungroup)};
  int run = 0;
  for (const Scene& scene : scenes) {
    for (const bool aFirst : {true, false}) {
      SCOPED_TRACE(std::string(scene.what) + ", the id of A " + (aFirst ? "first" : "last"));
      const std::string cubes = dir.File("redo" + std::to_string(++run) + ".vdoc");
      std::vector<std::string> ids = MakeCubes(scene.places.size(), scene.size, cubes);
      ASSERT_EQ(ids.size(), scene.places.size());
      if (!aFirst) std::swap(ids[0], ids[1]);
      const std::vector<std::string> macros = Joined({NameAndPlace(scene, ids),
                                                      scene.setup,
                                                      {"SelNone", std::string("TMN_Seek ") + scene.changeTime},
                                                      scene.change,
                                                      {"Undo", "Redo", "SelNone"},
                                                      ListAtTheTimes()});
      const HostRun host = RunHostProgram(MacroArgs(macros, {"--open", cubes}), dir.Path());
      ASSERT_EQ(host.exitCode, 0) << host.out;
      const std::vector<std::vector<ListLine>> lists = AbcListsAfter(host.out, 0);
      ASSERT_EQ(lists.size(), kTimes.size()) << host.out;
      for (size_t i = 0; i < kTimes.size(); ++i) {
        const std::string where = std::string("after its Redo t=") + kTimes[i];
        ExpectList(
            scene, lists[i], [&](size_t at) -> const std::vector<ListLine>& { return lists[at]; }, kAfter, i, where);
        for (const ListLine& line : lists[i])
          EXPECT_EQ(line.rest.find("groups="), std::string::npos) << where << ": " << line.rest;
      }
    }
  }
}

// Group, Ungroup and Group again on a keyed group, both undone: the keyed
// group as the first Group and its keys left it, members and timeline rows,
// at every time; redone, the regrouped state again. Each is saved, and each
// Save opens as the state it was made in.
TEST_F(GroupStructureHost, RegroupingUndoneAndRedoneGivesBackEachStateAndItsSaveOpens) {
  // One look: List at 0, 0.5 and 1 s and the timeline's rows and keys.
  const std::vector<std::string> look = {"SelNone",    "Wait 50", "TMN_Seek 0",        "List", "TMN_Seek 0.5", "List",
                                         "TMN_Seek 1", "List",    "TMN_TimelineLayout"};
  const std::vector<std::string> scene = {"Box 0,0,0 1,1,1", "Name A",    "Box 2,0,0 3,1,1",  "Name B",
                                          "SelNone",         "Vorlane",   "SelName A",        "SelName B",
                                          "Group",           "K",         "TMN_Seek 1",       "SelNone",
                                          "SelName A",       "SelName B", "Move 0,0,0 3,0,0", "K"};
  const HostRun host = Run(Joined({scene,
                                   look,
                                   {"TMN_Seek 0.5", "SelAll", "Ungroup", "SelAll", "Group"},
                                   look,
                                   {"Undo", "Undo"},
                                   look,
                                   {"Redo", "Redo"},
                                   look,
                                   {"Save regrouped.vdoc", "Undo", "Undo"},
                                   look,
                                   {"Save grouped.vdoc", "Open regrouped.vdoc"},
                                   look,
                                   {"Open grouped.vdoc"},
                                   look}));
  EXPECT_EQ(host.exitCode, 0) << host.out;
  // Each look's List lines and the timeline's rows and keys without the playhead.
  std::vector<std::string> looks(1);
  std::string command;
  std::istringstream lines(host.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Command: ", 0) == 0) {
      if (command == "TMN_TimelineLayout") looks.emplace_back();
      command = line.substr(9);
    } else if (command == "List" || (command == "TMN_TimelineLayout" &&
                                     (line.rfind("Timeline: row ", 0) == 0 || line.rfind("Timeline: key ", 0) == 0))) {
      const size_t playhead = line.find(" playhead ");
      if (playhead != std::string::npos) line.erase(playhead);
      looks.back() += line + "\n";
    }
  }
  ASSERT_GE(looks.size(), 7u) << host.out;
  const std::string& grouped = looks[0];
  const std::string& regrouped = looks[1];
  EXPECT_EQ(Count(grouped, "groups=\"Group01\""), 6u) << grouped;
  EXPECT_NE(regrouped, grouped);
  const char* names[] = {"after Undo x 2", "after Redo x 2", "after Undo x 2 again", "the regrouped Save opened",
                         "the grouped Save opened"};
  const std::string* expected[] = {&grouped, &regrouped, &grouped, &regrouped, &grouped};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(looks[i + 2], *expected[i]) << names[i];
}

}  // namespace group_structure
