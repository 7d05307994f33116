// A group animated whole after the user scaled, turned or moved one of its
// members alone: what the user did to that member stays its own, the other
// members never take it, and the scene is the same whichever member's id
// orders first (the boxes are made and saved first, then named by the order
// of their ids, so that the member holding the group's motion is the changed
// one in one run and the other in the next). Checked with List at several
// times, and again after Save and Open.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "abc_archive_reading.h"
#include "host_test_util.h"
#include "on_uuid.h"

using namespace vorlane::host::test;

// Named: the host tests build as one unit.
namespace group_member_shape {

constexpr std::array<double, 4> kTimes = {0, 0.25, 0.5, 1};
using Box = std::array<double, 6>;  // min x, y, z, max x, y, z
constexpr double kPi = 3.14159265358979323846;

Box Shifted(const Box& b, double dx, double dy) { return {b[0] + dx, b[1] + dy, b[2], b[3] + dx, b[4] + dy, b[5]}; }

// A box standing square to the axes turned a quarter `quarters` times about
// (px, py) in the XY plane: its box is the turned box.
Box Quartered(const Box& b, int quarters, double px, double py) {
  double x0 = b[0] - px, y0 = b[1] - py, x1 = b[3] - px, y1 = b[4] - py;
  for (int q = 0; q < ((quarters % 4) + 4) % 4; ++q) {
    const double nx0 = -y1, ny0 = x0, nx1 = -y0, ny1 = x1;
    x0 = nx0, y0 = ny0, x1 = nx1, y1 = ny1;
  }
  return {px + x0, py + y0, b[2], px + x1, py + y1, b[5]};
}

// The unit box at the origin turned `degrees` about world Z through (cx, cy),
// its centre then carried to (mx, my).
Box TurnedUnitBox(double degrees, double mx, double my) {
  const double a = degrees * kPi / 180, h = 0.5 * (std::fabs(std::cos(a)) + std::fabs(std::sin(a)));
  return {mx - h, my - h, 0, mx + h, my + h, 1};
}

// What the user does to member A alone, unit boxes A at the origin and B at
// (10,0,0), and A's box after it.
struct Change {
  const char* what;
  const char* macro;
  Box a;
};
const Change kScaled = {"scaled", "Scale 0,0,0 0.2", {0, 0, 0, 0.2, 0.2, 0.2}};
const Change kTurned = {"turned", "Rotate 0.5,0.5,0 30", TurnedUnitBox(30, 0.5, 0.5)};
const Box kB = {10, 0, 0, 11, 1, 1};

struct Case {
  std::string what;
  std::vector<std::string> macros;  // once A and B are named and placed
  std::array<Box, kTimes.size()> a, b;
};

// A changed, then A and B grouped and animated whole by `command`.
Case BeforeTheGroupMoves(const Change& change, const std::string& command) {
  Case c{std::string("a member ") + change.what + " before " + command,
         {"SelNone", "SelName A", change.macro, "SelNone", "SelName A", "SelName B", "Group", "SelNone"},
         {},
         {}};
  // The group's base point: the centre of both members' box.
  const double px = (std::min(change.a[0], kB[0]) + kB[3]) / 2,
               py = (std::min(change.a[1], kB[1]) + std::max(change.a[4], kB[4])) / 2;
  for (size_t i = 0; i < kTimes.size(); ++i) {
    const double t = kTimes[i];
    if (command == "K") {
      // Keyed at 0 s, both moved 3 right and keyed at 1 s.
      c.a[i] = Shifted(change.a, 3 * t, 0);
      c.b[i] = Shifted(kB, 3 * t, 0);
    } else if (command == "XZ1") {
      // A full turn a second about the group's base point.
      const int quarters = static_cast<int>(std::lround(4 * t));
      c.a[i] = Quartered(change.a, quarters, px, py);
      c.b[i] = Quartered(kB, quarters, px, py);
    } else {
      // Exploded: a baseline at 0 s, both moved 2 along y at 1 s.
      c.a[i] = Shifted(change.a, 0, 2 * t);
      c.b[i] = Shifted(kB, 0, 2 * t);
    }
  }
  if (command == "K")
    c.macros = Joined({c.macros,
                       {"SelName A", "SelName B", "K", "TMN_Seek 1", "SelNone", "SelName A", "SelName B",
                        "Move 0,0,0 3,0,0", "K", "SelNone"}});
  else if (command == "XZ1")
    c.macros = Joined({c.macros, {"SelName A", "SelName B", "XZ1", "SelNone"}});
  else
    c.macros = Joined({c.macros,
                       {"TMN_Seek 0", "SelName A", "SelName B", "BZ1", "TMN_Seek 1", "SelNone", "SelName A",
                        "SelName B", "Move 0,0,0 0,2,0", "BZ1", "SelNone"}});
  return c;
}

// A and B grouped and keyed whole at 0 s; at 1 s A alone is changed and the
// whole group keyed again. B stays where it is; A goes from its place to
// where the user put it, its key's position and angle blended about the
// group's base point (5.5,0.5,0.5).
Case BetweenTheGroupsKeys(const char* what, const char* macro) {
  Case c{std::string("a member ") + what + " between the group's keys",
         {"SelNone", "SelName A", "SelName B", "Group", "K", "TMN_Seek 1", "SelNone", "SelName A", macro, "SelNone",
          "SelName A", "SelName B", "K", "SelNone"},
         {},
         {}};
  for (size_t i = 0; i < kTimes.size(); ++i) {
    const double t = kTimes[i];
    c.b[i] = kB;
    if (std::string(what) == "scaled") {
      const double s = 1 - 0.8 * t;  // scaled 0.2 about the origin
      c.a[i] = {0, 0, 0, s, s, s};
    } else if (std::string(what) == "moved") {
      c.a[i] = Shifted({0, 0, 0, 1, 1, 1}, 0, 5 * t);
    } else {
      // Turned 30 degrees about its centre (0.5,0.5): the base point goes
      // from (5.5,0.5) to that turned about the centre.
      const double a = 30 * t * kPi / 180, e = 30 * kPi / 180;
      const double ex = 0.5 + 5 * std::cos(e), ey = 0.5 + 5 * std::sin(e);
      const double bx = 5.5 + t * (ex - 5.5), by = 0.5 + t * (ey - 0.5);
      c.a[i] = TurnedUnitBox(30 * t, bx - 5 * std::cos(a), by - 5 * std::sin(a));
    }
  }
  return c;
}

// A and B grouped and exploded by BZ1: a baseline at 0 s, both moved 2 along
// y at 0.5 s; at 1 s A alone is moved 3 right and `pick` runs BZ1 (the whole
// group, or A alone). B keeps the group's offsets; A has them up to 0.5 s and
// then goes where the user put it.
Case BetweenTheGroupsOffsets(const char* what, const std::vector<std::string>& pick) {
  Case c{std::string("a member moved between the group's offsets, ") + what,
         Joined({{"SelNone",          "SelName A",        "SelName B", "Group",        "SelNone", "TMN_Seek 0",
                  "SelName A",        "SelName B",        "BZ1",       "TMN_Seek 0.5", "SelNone", "SelName A",
                  "SelName B",        "Move 0,0,0 0,2,0", "BZ1",       "TMN_Seek 1",   "SelNone", "SelName A",
                  "Move 0,0,0 3,0,0", "SelNone"},
                 pick,
                 {"BZ1", "SelNone"}}),
         {},
         {}};
  for (size_t i = 0; i < kTimes.size(); ++i) {
    const double t = kTimes[i], y = 4 * std::min(t, 0.5), x = 6 * std::max(0.0, t - 0.5);
    c.a[i] = Shifted({0, 0, 0, 1, 1, 1}, x, y);
    c.b[i] = Shifted(kB, 0, y);
  }
  return c;
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const Change* change : {&kScaled, &kTurned})
    for (const char* command : {"K", "XZ1", "BZ1"}) cases.push_back(BeforeTheGroupMoves(*change, command));
  cases.push_back(BetweenTheGroupsKeys("scaled", "Scale 0,0,0 0.2"));
  cases.push_back(BetweenTheGroupsKeys("turned", "Rotate 0.5,0.5,0 30"));
  cases.push_back(BetweenTheGroupsKeys("moved", "Move 0,0,0 0,5,0"));
  cases.push_back(BetweenTheGroupsOffsets("the whole group picked", {"SelName A", "SelName B"}));
  cases.push_back(BetweenTheGroupsOffsets("the member picked alone", {"SelName A"}));
  return cases;
}

std::string Text(const Box& b) {
  char s[160];
  std::snprintf(s, sizeof s, "(%g,%g,%g)-(%g,%g,%g)", b[0], b[1], b[2], b[3], b[4], b[5]);
  return s;
}

void ExpectBox(const std::vector<ListLine>& list, const char* name, const Box& expected, const std::string& where) {
  int found = 0;
  for (const ListLine& line : list) {
    if (line.rest.find(std::string("\"") + name + "\"") == std::string::npos) continue;
    ++found;
    ON_BoundingBox box;
    ASSERT_TRUE(AbcListBox(line.rest, box)) << where << ": " << line.rest;
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(box.m_min[c], expected[static_cast<size_t>(c)], 1e-4)
          << where << " " << name << " expected " << Text(expected) << ", listed " << line.rest;
      EXPECT_NEAR(box.m_max[c], expected[static_cast<size_t>(c) + 3], 1e-4)
          << where << " " << name << " expected " << Text(expected) << ", listed " << line.rest;
    }
  }
  EXPECT_EQ(found, 1) << where << " " << name;
}

class GroupMemberShapeHost : public HostMacroTest {};

TEST_F(GroupMemberShapeHost, WhatTheUserDidToOneMemberStaysItsOwnWhateverTheIds) {
  // Two unit boxes made and saved; their ids in the order ON_UuidCompare gives.
  const std::string boxes = dir.File("boxes.vdoc");
  const HostRun made = Run({"Box 0,0,0 1,1,1", "Box 0,0,0 1,1,1", "List", "Save " + boxes});
  ASSERT_EQ(made.exitCode, 0) << made.out;
  const std::vector<std::string> ids = ListIdsInUuidOrder(made.out);
  ASSERT_EQ(ids.size(), 2u) << made.out;

  std::vector<std::string> listed;
  for (const double t : kTimes) listed.insert(listed.end(), {"TMN_Seek " + std::to_string(t), "List"});
  int run = 0;
  for (const Case& c : Cases()) {
    for (const bool aFirst : {true, false}) {
      SCOPED_TRACE(c.what + ", the id of A " + (aFirst ? "first" : "last"));
      const std::string saved = dir.File("shape" + std::to_string(++run) + ".vdoc");
      const std::vector<std::string> macros =
          Joined({{"SelNone", "SelID " + ids[aFirst ? 0 : 1], "Name A", "SelNone", "SelID " + ids[aFirst ? 1 : 0],
                   "Name B", "Move 0,0,0 10,0,0", "SelNone"},
                  c.macros,
                  listed,
                  {"Save " + saved, "Open " + saved},
                  listed});
      const HostRun host = RunHostProgram(MacroArgs(macros, {"--open", boxes}), dir.Path());
      ASSERT_EQ(host.exitCode, 0) << host.out;
      const std::vector<std::vector<ListLine>> lists = AbcListsAfter(host.out, 0);
      ASSERT_EQ(lists.size(), 2 * kTimes.size()) << host.out;
      for (size_t k = 0; k < lists.size(); ++k) {
        const size_t i = k % kTimes.size();
        const std::string where =
            std::string(k < kTimes.size() ? "as made" : "after Save and Open") + " t=" + std::to_string(kTimes[i]);
        ExpectBox(lists[k], "A", c.a[i], where);
        ExpectBox(lists[k], "B", c.b[i], where);
      }
    }
  }
}

}  // namespace group_member_shape
