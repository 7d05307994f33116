// A hand change of an animated object that no key takes in ends alike for
// every role: a box keyed alone, the member of a keyed group that holds the
// group's track, and one that follows it. Keyed at 0 s and moved +3 in x at
// 1 s; at 0.5 s B alone is moved, turned, scaled, or moved then turned; a
// seek away and back puts B at its keyed pose and leaves A where the keys
// put it. One host run holds every gesture and role side by side (one copy
// a row, 10 apart in y); which member holds a group's track is decided by
// the ids, so each group pair is named by the order of its ids, both ways.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "abc_archive_reading.h"
#include "hand_change_rows.h"
#include "host_test_util.h"

using namespace vorlane::host::test;

namespace {

enum class Role { Lone, Controller, Follower };

const char* RoleName(Role r) { return r == Role::Lone ? "lone" : r == Role::Controller ? "controller" : "follower"; }

class HandChangeRolesHost : public HostMacroTest {};

TEST_F(HandChangeRolesHost, AHandChangeIsDroppedAlikeForEveryRole) {
  const Role roles[] = {Role::Lone, Role::Controller, Role::Follower};
  struct Copy {
    std::string a, b;  // names ("" for a lone box's A)
    double y;
    std::string what;
  };
  // The boxes, all 2 x 1 x 1 at the origin, made and saved first: the
  // group pairs are named by the order of their ids.
  const size_t rows = std::size(kHandGestures) * std::size(roles);
  size_t boxes = 0;
  for (const Role r : roles) boxes += (r == Role::Lone ? 1 : 2) * std::size(kHandGestures);
  std::vector<std::string> make(boxes, "Box 0,0,0 2,1,1");
  const std::string made = dir.File("boxes.vdoc");
  make.insert(make.end(), {"List", "Save " + made});
  const HostRun first = Run(make);
  ASSERT_EQ(first.exitCode, 0) << first.out;
  std::vector<std::string> ids = ListIdsInUuidOrder(first.out);
  ASSERT_EQ(ids.size(), boxes);

  std::vector<std::string> macros;
  std::vector<Copy> copies;
  size_t next = 0, row = 0;
  for (const HandGesture& g : kHandGestures)
    for (const Role r : roles) {
      const double y = 10.0 * static_cast<double>(row);
      const std::string tag = std::to_string(row++);
      Copy c{r == Role::Lone ? "" : "A" + tag, "B" + tag, y, std::string(g.name) + ", " + RoleName(r)};
      // Of a pair, the member whose id orders first holds the group's track.
      const std::string firstId = ids[next++];
      const std::string secondId = r == Role::Lone ? "" : ids[next++];
      const std::string bId = r == Role::Follower ? secondId : firstId;
      const std::string aId = r == Role::Follower ? firstId : secondId;
      macros.insert(macros.end(),
                    {"SelNone", "SelID " + bId, "Name " + c.b, "Move 0,0,0 2," + std::to_string(y) + ",0"});
      if (!c.a.empty()) {
        macros.insert(macros.end(), {"SelNone", "SelID " + aId, "Name " + c.a,
                                     "Move 0,0,0 0," + std::to_string(y) + ",0", "SelName " + c.b, "Group"});
      }
      copies.push_back(c);
    }
  ASSERT_EQ(copies.size(), rows);
  // Every copy keyed at 0 s, moved +3 in x and keyed at 1 s.
  macros.insert(macros.end(), {"SelNone", "SelAll", "K", "TMN_Seek 1", "SelNone", "SelAll", "Move 0,0,0 3,0,0", "K"});
  // Each phase: at 0.5 s every copy's B takes its gesture, then what the
  // user does next, then List at 0.5 s.
  const std::vector<std::pair<std::string, std::vector<std::string>>> phases = {
      {"seek away and back", {"TMN_Seek 0.6", "TMN_Seek 0.5"}},
      {"Play and Stop", {"TMN_Transport Play", "Wait 100", "TMN_Transport Stop", "TMN_Seek 0.5"}},
  };
  for (const auto& [phase, next] : phases) {
    macros.push_back("TMN_Seek 0.5");
    row = 0;
    for (const HandGesture& g : kHandGestures)
      for (size_t r = 0; r < std::size(roles); ++r) {
        const Copy& c = copies[row++];
        macros.insert(macros.end(), {"SelNone", "SelName " + c.b});
        const std::vector<std::string> gesture = g.macros(c.y);
        macros.insert(macros.end(), gesture.begin(), gesture.end());
      }
    macros.push_back("SelNone");
    macros.insert(macros.end(), next.begin(), next.end());
    macros.push_back("List");
  }
  const HostRun run = RunHostProgram(MacroArgs(macros, {"--open", made}), dir.Path());
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::vector<std::vector<ListLine>> lists = AbcListsAfter(run.out, 0);
  ASSERT_EQ(lists.size(), phases.size()) << run.out;

  for (size_t p = 0; p < phases.size(); ++p)
    for (const Copy& c : copies) {
      const std::vector<std::pair<std::string, HandBox>> expected = {{c.b, {3.5, c.y, 0, 5.5, c.y + 1, 1}},
                                                                 {c.a, {1.5, c.y, 0, 3.5, c.y + 1, 1}}};
      for (const auto& [name, box] : expected) {
        if (name.empty()) continue;
        bool found = false;
        for (const ListLine& line : lists[p]) {
          if (line.rest.find("\"" + name + "\"") == std::string::npos) continue;
          found = true;
          ON_BoundingBox actual;
          ASSERT_TRUE(AbcListBox(line.rest, actual)) << line.rest;
          const HandBox got = {actual.m_min.x, actual.m_min.y, actual.m_min.z,
                           actual.m_max.x, actual.m_max.y, actual.m_max.z};
          bool near = true;
          for (size_t i = 0; i < 6; ++i) near = near && std::fabs(got[i] - box[i]) <= 1e-5;
          EXPECT_TRUE(near) << c.what << ", " << phases[p].first << ": " << name << " expected " << HandBoxText(box)
                            << " got " << HandBoxText(got);
        }
        EXPECT_TRUE(found) << c.what << ", " << phases[p].first << ": " << name;
      }
    }
}

}  // namespace
