// A hand change of an animated object that no key takes in ends alike for
// every role: a box keyed alone, the member of a keyed group that holds the
// group's track, and one that follows it. Keyed at 0 s and moved +3 in x at
// 1 s; at 0.5 s B alone is moved, turned, scaled, or moved then turned, then
// the user goes on (each phase of the table): a seek away and back, or Play
// and Stop, put B back at its keyed pose and leave A where the keys put it;
// Undo gives back one gesture command each, Redo takes it again; K keys B
// where the user left it and changes nothing else; a Save and an Open, and
// an export, change nothing the user did (B as the gesture left it, then at
// its keys after a seek), and the export's archive holds both at their keyed
// poses. One host run holds every
// gesture and role side by side (one copy a row, 10 apart in y); which
// member holds a group's track is decided by the ids, so each group pair is
// named by the order of its ids, both ways.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "hand_change_rows.h"

using namespace vorlane::host::test;
using vorlane::host::test::hand_change::Box;
using vorlane::host::test::hand_change::BoxText;
using vorlane::host::test::hand_change::NamedBox;
using vorlane::host::test::hand_change::NearBox;

namespace {

enum class Role { Lone, Controller, Follower };

struct Gesture {
  const char* name;
  std::vector<std::string> (*macros)(double y);  // B at (3.5,y,0)-(5.5,y+1,1) when it runs
  Box (*gestured)(double y);                     // where the gesture leaves B
};

std::string Y(double y) { return std::to_string(y); }

const Gesture kGestures[] = {
    {"move", [](double) { return std::vector<std::string>{"Move 0,0,0 0,5,0"}; },
     [](double y) { return Box{3.5, y + 5, 0, 5.5, y + 6, 1}; }},
    {"turn", [](double y) { return std::vector<std::string>{"Rotate 3.5," + Y(y) + ",0 90"}; },
     [](double y) { return Box{2.5, y, 0, 3.5, y + 2, 1}; }},
    {"scale", [](double y) { return std::vector<std::string>{"Scale 3.5," + Y(y) + ",0 2"}; },
     [](double y) { return Box{3.5, y, 0, 7.5, y + 2, 2}; }},
    {"move then turn",
     [](double y) {
       return std::vector<std::string>{"Move 0,0,0 0,5,0", "Rotate 3.5," + Y(y + 5) + ",0 90"};
     },
     [](double y) { return Box{2.5, y + 5, 0, 3.5, y + 7, 1}; }},
};

const char* RoleName(Role r) { return r == Role::Lone ? "lone" : r == Role::Controller ? "controller" : "follower"; }

// One row of the table: a role's boxes, 10 apart in y from the next row's.
struct Copy {
  std::string a, b;  // names ("" for a lone box's A)
  double y;
  const Gesture* gesture;
  std::string what;
  std::string aId, bId;
};

// Where a List after a step finds the boxes: B at its key at 0.5 s or where
// the gesture left it, A at its key at 0.5 s; or both at their keys at 0 s.
enum class Expect { Keyed, Gestured, AtZero };

Box ExpectedB(const Copy& c, Expect e) {
  if (e == Expect::Gestured) return c.gesture->gestured(c.y);
  return e == Expect::Keyed ? Box{3.5, c.y, 0, 5.5, c.y + 1, 1} : Box{2, c.y, 0, 4, c.y + 1, 1};
}
Box ExpectedA(const Copy& c, Expect e) {
  return e == Expect::AtZero ? Box{0, c.y, 0, 2, c.y + 1, 1} : Box{1.5, c.y, 0, 3.5, c.y + 1, 1};
}

// What the user does after the gestures, then a List; the macros may name
// every copy's boxes and gestures.
struct Step {
  std::function<std::vector<std::string>(const std::vector<Copy>& copies)> macros;
  Expect expect;
};

std::vector<std::string> SeekAwayAndBack(const std::vector<Copy>&) { return {"TMN_Seek 0.6", "TMN_Seek 0.5"}; }
std::vector<std::string> PlayAndStop(const std::vector<Copy>&) {
  return {"TMN_Transport Play", "Wait 100", "TMN_Transport Stop", "TMN_Seek 0.5"};
}
// One Undo or Redo per gesture command of every copy.
std::vector<std::string> EveryGestureCommand(const std::vector<Copy>& copies, const char* command) {
  size_t commands = 0;
  for (const Copy& c : copies) commands += c.gesture->macros(c.y).size();
  return std::vector<std::string>(commands, command);
}
std::vector<std::string> UndoEveryGesture(const std::vector<Copy>& copies) {
  return EveryGestureCommand(copies, "Undo");
}
std::vector<std::string> RedoEveryGesture(const std::vector<Copy>& copies) {
  return EveryGestureCommand(copies, "Redo");
}
std::vector<std::string> KeyEveryB(const std::vector<Copy>& copies) {
  std::vector<std::string> m;
  for (const Copy& c : copies) m.insert(m.end(), {"SelNone", "SelName " + c.b, "K"});
  m.push_back("SelNone");
  return m;
}
std::vector<std::string> SeekToZero(const std::vector<Copy>&) { return {"TMN_Seek 0"}; }

// The phases, each from the gestures at 0.5 s. A phase that keeps the keys
// as they were comes before K, which keys B where the user left it; K after
// an Undo keys B where the Undo put it, its keyed pose.
struct Phase {
  const char* name;
  std::vector<Step> steps;
};
std::vector<Phase> Phases(const std::string& saved, const std::string& abc) {
  const auto exportArchive = [abc](const std::vector<Copy>&) { return AbcExportClick(abc); };
  const auto saveAndOpen = [saved](const std::vector<Copy>&) {
    return std::vector<std::string>{"Save " + saved, "Open " + saved};
  };
  return {
      {"seek away and back", {{SeekAwayAndBack, Expect::Keyed}}},
      {"Play and Stop", {{PlayAndStop, Expect::Keyed}}},
      {"Undo and Redo",
       {{UndoEveryGesture, Expect::Keyed}, {RedoEveryGesture, Expect::Gestured}, {SeekAwayAndBack, Expect::Keyed}}},
      {"export", {{exportArchive, Expect::Gestured}, {SeekAwayAndBack, Expect::Keyed}}},
      {"Save and Open", {{saveAndOpen, Expect::Gestured}, {SeekAwayAndBack, Expect::Keyed}}},
      {"Undo then K",
       {{UndoEveryGesture, Expect::Keyed},
        {KeyEveryB, Expect::Keyed},
        {SeekAwayAndBack, Expect::Keyed},
        {SeekToZero, Expect::AtZero}}},
      {"K", {{KeyEveryB, Expect::Gestured}, {SeekAwayAndBack, Expect::Gestured}, {SeekToZero, Expect::AtZero}}},
  };
}

class HandChangeRolesHost : public HostMacroTest {};

TEST_F(HandChangeRolesHost, AHandChangeIsDroppedAlikeForEveryRole) {
  const Role roles[] = {Role::Lone, Role::Controller, Role::Follower};
  // The boxes, all 2 x 1 x 1 at the origin, made and saved first: the
  // group pairs are named by the order of their ids.
  const size_t rows = std::size(kGestures) * std::size(roles);
  size_t boxes = 0;
  for (const Role r : roles) boxes += (r == Role::Lone ? 1 : 2) * std::size(kGestures);
  const std::string made = dir.File("boxes.vdoc");
  std::vector<std::string> ids = hand_change::SavedBoxIds(dir, boxes, made);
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
      const Copy c{r == Role::Lone ? "" : "A" + tag,         "B" + tag, y,  &g,
                   std::string(g.name) + ", " + RoleName(r), aId,       bId};
      macros.insert(macros.end(), {"SelNone", "SelID " + bId, "Name " + c.b, "Move 0,0,0 2," + Y(y) + ",0"});
      if (!c.a.empty()) {
        macros.insert(macros.end(), {"SelNone", "SelID " + aId, "Name " + c.a, "Move 0,0,0 0," + Y(y) + ",0",
                                     "SelName " + c.b, "Group"});
      }
      copies.push_back(c);
    }
  ASSERT_EQ(copies.size(), rows);
  // Every copy keyed at 0 s, moved +3 in x and keyed at 1 s.
  macros.insert(macros.end(), {"SelNone", "SelAll", "K", "TMN_Seek 1", "SelNone", "SelAll", "Move 0,0,0 3,0,0", "K"});
  // Each phase: at 0.5 s every copy's B takes its gesture, then each step
  // of the phase, each followed by a List.
  struct Listed {
    const Phase* phase;
    Expect expect;
  };
  std::vector<Listed> listed;
  const std::string abc = dir.File("gestured.abc");
  const std::vector<Phase> phases = Phases(dir.File("gestured.vdoc"), abc);
  for (const Phase& phase : phases) {
    macros.push_back("TMN_Seek 0.5");
    for (const Copy& c : copies) {
      macros.insert(macros.end(), {"SelNone", "SelName " + c.b});
      const std::vector<std::string> gesture = c.gesture->macros(c.y);
      macros.insert(macros.end(), gesture.begin(), gesture.end());
    }
    macros.push_back("SelNone");
    for (const Step& step : phase.steps) {
      const std::vector<std::string> m = step.macros(copies);
      macros.insert(macros.end(), m.begin(), m.end());
      macros.push_back("List");
      listed.push_back({&phase, step.expect});
    }
  }
  const HostRun run = RunHostProgram(MacroArgs(macros, {"--open", made}), dir.Path());
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::vector<std::vector<ListLine>> lists = AbcListsAfter(run.out, 0);
  ASSERT_EQ(lists.size(), listed.size()) << run.out;

  for (size_t l = 0; l < listed.size(); ++l) {
    const char* expectName[] = {"keyed", "gestured", "at 0 s"};
    const std::string when = std::string(listed[l].phase->name) + " (List " + std::to_string(l) + ", " +
                             expectName[static_cast<int>(listed[l].expect)] + ")";
    for (const Copy& c : copies) {
      const std::pair<std::string, Box> expected[] = {{c.b, ExpectedB(c, listed[l].expect)},
                                                      {c.a, ExpectedA(c, listed[l].expect)}};
      for (const auto& [name, box] : expected) {
        if (name.empty()) continue;
        Box got;
        ASSERT_TRUE(NamedBox(lists[l], name, got)) << c.what << ", " << when << ": " << name;
        EXPECT_TRUE(NearBox(got, box)) << c.what << ", " << when << ": " << name << " expected " << BoxText(box)
                                       << " got " << BoxText(got);
      }
    }
  }

  // The archive at 0.5 s: every copy at its keyed pose, as the time gives it.
  ASSERT_TRUE(Has(run.out, "[ABC Export] Export complete: " + abc + "\n")) << run.out;
  abcdump::ArchiveData data;
  const std::map<std::string, ON_BoundingBox> archived = AbcReadWorldBoxes(abc, 0.5, data);
  for (const Copy& c : copies)
    for (const auto& [id, box] :
         {std::pair{c.bId, ExpectedB(c, Expect::Keyed)}, std::pair{c.aId, ExpectedA(c, Expect::Keyed)}}) {
      if (id.empty()) continue;
      const auto found = archived.find(id);
      ASSERT_NE(found, archived.end()) << c.what << ": " << id;
      const ON_BoundingBox& a = found->second;
      const Box got = {a.m_min.x, a.m_min.y, a.m_min.z, a.m_max.x, a.m_max.y, a.m_max.z};
      EXPECT_TRUE(NearBox(got, box)) << c.what << ", the archive at 0.5 s: expected " << BoxText(box) << " got "
                                     << BoxText(got);
    }
}

}  // namespace
