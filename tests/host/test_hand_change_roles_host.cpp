// A hand change of an animated object that no key takes in ends alike for
// every role: a box keyed alone, the member of a keyed group that holds the
// group's track, and one that follows it. Keyed at 0 s and moved +3 in x at
// 1 s; at 0.5 s B alone is moved, turned, scaled, or moved then turned. What
// the user does next either shows B as the gesture left it (a Save and an
// Open, an export: neither changes what the user did) or puts it at its
// keyed pose (a seek away and back, Play and Stop, and such a seek after
// the Open and after the export), and leaves A where the keys put it; the
// export's archive holds both at their keyed poses. One host run holds every gesture and role side by side (one copy
// a row, 10 apart in y); which member holds a group's track is decided by
// the ids, so each group pair is named by the order of its ids, both ways.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "abc_archive_reading.h"
#include "host_test_util.h"

using namespace vorlane::host::test;

namespace {

enum class Role { Lone, Controller, Follower };

using Box = std::array<double, 6>;

struct Gesture {
  const char* name;
  std::vector<std::string> (*macros)(double y);  // B at (3.5,y,0)-(5.5,y+1,1) when it runs
  Box gestured;                                  // B's box after it, at y = 0
};

const Gesture kGestures[] = {
    {"move", [](double) { return std::vector<std::string>{"Move 0,0,0 0,5,0"}; }, {3.5, 5, 0, 5.5, 6, 1}},
    {"turn", [](double y) { return std::vector<std::string>{"Rotate 3.5," + std::to_string(y) + ",0 90"}; },
     {2.5, 0, 0, 3.5, 2, 1}},
    {"scale", [](double y) { return std::vector<std::string>{"Scale 3.5," + std::to_string(y) + ",0 2"}; },
     {3.5, 0, 0, 7.5, 2, 2}},
    {"move then turn",
     [](double y) {
       return std::vector<std::string>{"Move 0,0,0 0,5,0", "Rotate 3.5," + std::to_string(y + 5) + ",0 90"};
     },
     {2.5, 5, 0, 3.5, 7, 1}},
};

const char* RoleName(Role r) { return r == Role::Lone ? "lone" : r == Role::Controller ? "controller" : "follower"; }

// Where a List at 0.5 s shows every B (A stands at its keyed pose in each).
enum class Stands { AtKeys, AsGestured };

// What the user does after the gestures, then a List.
struct Step {
  std::vector<std::string> macros;
  Stands b;
};

Box RowShifted(const Box& box, double y) { return {box[0], box[1] + y, box[2], box[3], box[4] + y, box[5]}; }

bool BoxesNear(const Box& a, const Box& b) {
  for (size_t i = 0; i < 6; ++i)
    if (std::fabs(a[i] - b[i]) > 1e-5) return false;
  return true;
}

Box ListedBox(const ON_BoundingBox& box) {
  return {box.m_min.x, box.m_min.y, box.m_min.z, box.m_max.x, box.m_max.y, box.m_max.z};
}

std::string BoxText(const Box& b) {
  char s[160];
  std::snprintf(s, sizeof s, "(%g,%g,%g)-(%g,%g,%g)", b[0], b[1], b[2], b[3], b[4], b[5]);
  return s;
}

class HandChangeRolesHost : public HostMacroTest {};

TEST_F(HandChangeRolesHost, AHandChangeIsDroppedAlikeForEveryRole) {
  const Role roles[] = {Role::Lone, Role::Controller, Role::Follower};
  struct Copy {
    std::string a, b;  // names ("" for a lone box's A)
    double y;
    std::string what;
    std::string aId, bId;
  };
  // The boxes, all 2 x 1 x 1 at the origin, made and saved first: the
  // group pairs are named by the order of their ids.
  const size_t rows = std::size(kGestures) * std::size(roles);
  size_t boxes = 0;
  for (const Role r : roles) boxes += (r == Role::Lone ? 1 : 2) * std::size(kGestures);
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
  for (const Gesture& g : kGestures)
    for (const Role r : roles) {
      const double y = 10.0 * static_cast<double>(row);
      const std::string tag = std::to_string(row++);
      // Of a pair, the member whose id orders first holds the group's track.
      const std::string firstId = ids[next++];
      const std::string secondId = r == Role::Lone ? "" : ids[next++];
      const std::string bId = r == Role::Follower ? secondId : firstId;
      const std::string aId = r == Role::Follower ? firstId : secondId;
      const Copy c{r == Role::Lone ? "" : "A" + tag, "B" + tag, y, std::string(g.name) + ", " + RoleName(r), aId, bId};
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
  // Each phase: at 0.5 s every copy's B takes its gesture, then the phase's
  // steps, each followed by a List at 0.5 s.
  const std::vector<std::string> seekAwayAndBack = {"TMN_Seek 0.6", "TMN_Seek 0.5"};
  const std::string saved = dir.File("gestured.vdoc"), abc = dir.File("gestured.abc");
  const std::vector<std::pair<std::string, std::vector<Step>>> phases = {
      {"seek away and back", {{seekAwayAndBack, Stands::AtKeys}}},
      {"Play and Stop", {{{"TMN_Transport Play", "Wait 100", "TMN_Transport Stop", "TMN_Seek 0.5"}, Stands::AtKeys}}},
      {"export", {{AbcExportClick(abc), Stands::AsGestured}, {seekAwayAndBack, Stands::AtKeys}}},
      {"Save and Open", {{{"Save " + saved, "Open " + saved}, Stands::AsGestured}, {seekAwayAndBack, Stands::AtKeys}}},
  };
  std::vector<std::pair<std::string, Stands>> listed;  // what each List shows
  for (const auto& [phase, steps] : phases) {
    macros.push_back("TMN_Seek 0.5");
    row = 0;
    for (const Gesture& g : kGestures)
      for (size_t r = 0; r < std::size(roles); ++r) {
        const Copy& c = copies[row++];
        macros.insert(macros.end(), {"SelNone", "SelName " + c.b});
        const std::vector<std::string> gesture = g.macros(c.y);
        macros.insert(macros.end(), gesture.begin(), gesture.end());
      }
    macros.push_back("SelNone");
    for (size_t i = 0; i < steps.size(); ++i) {
      macros.insert(macros.end(), steps[i].macros.begin(), steps[i].macros.end());
      macros.push_back("List");
      listed.emplace_back(phase + (steps.size() > 1 ? ", step " + std::to_string(i + 1) : ""), steps[i].b);
    }
  }
  const HostRun run = RunHostProgram(MacroArgs(macros, {"--open", made}), dir.Path());
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::vector<std::vector<ListLine>> lists = AbcListsAfter(run.out, 0);
  ASSERT_EQ(lists.size(), listed.size()) << run.out;

  const Box keyedA = {1.5, 0, 0, 3.5, 1, 1}, keyedB = {3.5, 0, 0, 5.5, 1, 1};
  for (size_t p = 0; p < listed.size(); ++p) {
    row = 0;
    for (const Gesture& g : kGestures)
      for (size_t r = 0; r < std::size(roles); ++r) {
        const Copy& c = copies[row++];
        const Box b = listed[p].second == Stands::AtKeys ? keyedB : g.gestured;
        for (const auto& [name, box] : {std::pair{c.b, RowShifted(b, c.y)}, std::pair{c.a, RowShifted(keyedA, c.y)}}) {
          if (name.empty()) continue;
          bool found = false;
          for (const ListLine& line : lists[p]) {
            if (line.rest.find("\"" + name + "\"") == std::string::npos) continue;
            found = true;
            ON_BoundingBox actual;
            ASSERT_TRUE(AbcListBox(line.rest, actual)) << line.rest;
            EXPECT_TRUE(BoxesNear(ListedBox(actual), box)) << c.what << ", " << listed[p].first << ": " << name << " expected "
                                                  << BoxText(box) << " got " << BoxText(ListedBox(actual));
          }
          EXPECT_TRUE(found) << c.what << ", " << listed[p].first << ": " << name;
        }
      }
  }

  // The archive at 0.5 s: every copy at its keyed pose, as the time gives it.
  ASSERT_TRUE(Has(run.out, "[ABC Export] Export complete: " + abc + "\n")) << run.out;
  abcdump::ArchiveData data;
  const std::map<std::string, ON_BoundingBox> archived = AbcReadWorldBoxes(abc, 0.5, data);
  for (const Copy& c : copies)
    for (const auto& [id, box] : {std::pair{c.bId, RowShifted(keyedB, c.y)}, std::pair{c.aId, RowShifted(keyedA, c.y)}}) {
      if (id.empty()) continue;
      const auto found = archived.find(id);
      ASSERT_NE(found, archived.end()) << c.what << ": " << id;
      EXPECT_TRUE(BoxesNear(ListedBox(found->second), box))
          << c.what << ", the archive at 0.5 s: expected " << BoxText(box) << " got " << BoxText(ListedBox(found->second));
    }
}

}  // namespace
