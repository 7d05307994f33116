// The table of hand changes, generated: every role an object can have
// (animated by its own keys or clips, placed by something else, or an input
// of another's) × every gesture × what the user does next × both orders of
// the ids the role's pair is named by, on scenes with and without an
// unrelated group, follower and mechanism elsewhere. A cell is one role's
// object in one such run; its expected place after each step comes from the
// rule for its role, read off the List right before the gesture (where the
// animation puts it) and the List right after it (where the hand left it):
// - an object the animation poses drops the change at the next pose (a
//   seek, Play and Stop), unless K takes it;
// - a follower or a mechanism body is bound again where the hand left it and
//   keeps it (a Follow that takes its driver's axes keeps only where its
//   centre went);
// - anything else the user does in between (a command on another object, a
//   refused command, a Save, a Save and an Open) changes nothing: the object
//   stands where the hand left it, then as its role says at the next pose;
// - Undo of the gesture gives back the List before it, Redo the one after.
// One host run holds every role side by side for one gesture and scene, the
// next steps one phase after another. A failing cell prints the macro that
// makes that cell alone (its role, the gesture and the next step).
//
// CI runs a fixed subset (fewer under the sanitizers); `./run
// hand-change-sweep` runs the whole table and prints how many cells failed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "hand_change_rows.h"
#include "on_uuid.h"

using namespace vorlane::host::test;
using namespace vorlane::host::test::hand_change;

namespace hand_change_table {

std::vector<std::string> Select(const std::vector<std::string>& names) {
  std::vector<std::string> m{"SelNone"};
  for (const std::string& n : names) m.push_back("SelName " + n);
  return m;
}
// One of the saved 2 x 1 x 1 boxes, named and placed at (x,y,0)-(x+2,y+1,1).
std::vector<std::string> Place(const std::string& id, const std::string& name, double x, double y) {
  return {"SelNone", "SelID " + id, "Name " + name, "Move 0,0,0 " + PointText(x, y, 0)};
}
// The named objects keyed where they stand at 0 s and, moved by `dx`, at 1 s.
std::vector<std::string> KeyedOver(const std::vector<std::string>& names, double dx) {
  return Joined({{"SelNone", "TMN_Seek 0"},
                 Select(names),
                 {"K", "TMN_Seek 1"},
                 Select(names),
                 {"Move 0,0,0 " + PointText(dx, 0, 0), "K", "SelNone", "TMN_Seek 0"}});
}

// What the next pose does to the hand change of the role's object.
enum class Keep {
  Dropped,     // the animation poses it: back where the animation puts it
  Kept,        // bound again where the hand left it
  CentreOnly,  // bound again at its centre, its axes the driver's
};

// A role made at row y: its macros, the object the hand changes, the others
// of the role, and where the gestures turn and scale it about at 0.5 s.
struct Made {
  std::vector<std::string> macros;
  std::string target;
  std::vector<std::string> others;
  double cx, cy;  // its centre at 0.5 s
  double kx, ky;  // a corner of it at 0.5 s
};

struct Role {
  const char* name;
  size_t boxes;  // saved boxes it takes; a pair is named in both orders of its ids
  Keep keep;
  bool keyable;  // K keys it; else K is refused (an explosion track holds it) and changes nothing
  Made (*make)(const std::string& tag, double y, const std::vector<std::string>& ids);
};

// A box keyed +3 in x over the first second stands at (1.5,y)-(3.5,y+1) at 0.5 s.
Made KeyedAlone(const std::string& tag, double y, const std::vector<std::string>& ids) {
  const std::string t = "T" + tag;
  return {With(Place(ids[0], t, 0, y), KeyedOver({t}, 3)), t, {}, 2.5, y + 0.5, 1.5, y};
}
// T with P a group keyed as a group; which of the two leads it follows the ids.
Made GroupMember(const std::string& tag, double y, const std::vector<std::string>& ids) {
  const std::string t = "T" + tag, p = "P" + tag;
  return {Joined({Place(ids[0], t, 0, y), Place(ids[1], p, 0, y + 3), Select({t, p}), {"Group"}, KeyedOver({t, p}, 3)}),
          t,
          {p},
          2.5,
          y + 0.5,
          1.5,
          y};
}
// A follower at rest beside its driver D, keyed +3 in x over the first second.
Made Follower(const std::string& tag, double y, const std::vector<std::string>& ids, const std::string& bind) {
  const std::string t = "T" + tag, d = "D" + tag;
  return {Joined({Place(ids[0], t, 0, y),
                  Place(ids[1], d, 0, y + 3),
                  KeyedOver({d}, 3),
                  {"SelNone", bind + " @" + d + " @" + t, "SelNone"}}),
          t,
          {d},
          2.5,
          y + 0.5,
          1.5,
          y};
}
Made FollowOff(const std::string& tag, double y, const std::vector<std::string>& ids) {
  Made m = Follower(tag, y, ids, "TMN_Follow");
  m.macros[m.macros.size() - 2] += " Off";
  return m;
}
Made FollowOnWithRotation(const std::string& tag, double y, const std::vector<std::string>& ids) {
  Made m = Follower(tag, y, ids, "TMN_Follow");
  m.macros[m.macros.size() - 2] += " On";
  return m;
}
Made Attached(const std::string& tag, double y, const std::vector<std::string>& ids) {
  return Follower(tag, y, ids, "TMN_Attach");
}
Made Looking(const std::string& tag, double y, const std::vector<std::string>& ids) {
  return Follower(tag, y, ids, "TMN_Look");
}
// A body T at (2,y) pinned at its corner (2,y+1) to a driver D at (0,y+1),
// keyed +3 in x: at 0.5 s the pin stands at (3.5,y+1). `crank` gives the
// hand the keyed driver instead.
Made Pinned(const std::string& tag, double y, const std::vector<std::string>& ids, bool crank) {
  const std::string t = "T" + tag, d = "D" + tag, m = "M" + tag;
  Made made{Joined({Place(ids[0], t, 2, y),
                    Place(ids[1], d, 0, y + 1),
                    KeyedOver({d}, 3),
                    {"SelNone", "Box " + PointText(1.95, y + 0.95, 0.45) + " " + PointText(2.05, y + 1.05, 0.55),
                     "Name " + m},
                    Select({d, t, m}),
                    {"XYZSetBasePoint", "SelNone", "JXCX1 @" + d + " @" + t + " @" + m}}),
            t,
            {d},
            4.5,
            y + 0.5,
            3.5,
            y + 1};
  if (crank) {
    std::swap(made.target, made.others[0]);
    made.cx = 2.5;
    made.cy = y + 1.5;
  }
  return made;
}
Made JxBody(const std::string& tag, double y, const std::vector<std::string>& ids) {
  return Pinned(tag, y, ids, false);
}
Made KeyedCrank(const std::string& tag, double y, const std::vector<std::string>& ids) {
  return Pinned(tag, y, ids, true);
}
// Carried along a line from (0,y+2) to (10,y+2); GD2 bends a proxy in T's place.
Made OnAPath(const std::string& tag, double y, const std::vector<std::string>& ids, const std::string& command) {
  const std::string t = "T" + tag, p = "L" + tag;
  Made m{Joined({Place(ids[0], t, 0, y),
                 {"SelNone", "Line " + PointText(0, y + 2, 0) + " " + PointText(10, y + 2, 0), "Name " + p, "SelNone",
                  command + " @" + p + " @" + t, "SelNone"}}),
         t,
         {},
         5,
         y + 0.5,
         4,
         y};
  if (command == "GD2") m.target += "_proxy";
  return m;
}
Made Gd1Rider(const std::string& tag, double y, const std::vector<std::string>& ids) {
  return OnAPath(tag, y, ids, "GD1");
}
Made Gd2Proxy(const std::string& tag, double y, const std::vector<std::string>& ids) {
  return OnAPath(tag, y, ids, "GD2");
}
// Offsets 2 up in z over the first second: at 0.5 s one up.
Made Bz1Object(const std::string& tag, double y, const std::vector<std::string>& ids) {
  const std::string t = "T" + tag;
  return {Joined({Place(ids[0], t, 0, y),
                  Select({t}),
                  {"TMN_Seek 0", "BZ1", "SelNone", "TMN_Seek 1"},
                  Select({t}),
                  {"Move 0,0,0 0,0,2", "BZ1", "SelNone", "TMN_Seek 0"}}),
          t,
          {},
          1,
          y + 0.5,
          0,
          y};
}
// Turned by a rotation clip about its own centre.
Made Xz1Turned(const std::string& tag, double y, const std::vector<std::string>& ids) {
  const std::string t = "T" + tag;
  return {Joined({Place(ids[0], t, 0, y), Select({t}), {"TMN_Seek 0", "XZ1", "Wait 50", "SelNone"}}),
          t,
          {},
          1,
          y + 0.5,
          0,
          y};
}
// A keyed rim with a tube extruded from it with history: the hand changes the rim.
Made HistoryInput(const std::string& tag, double y, const std::vector<std::string>&) {
  const std::string r = "R" + tag, t = "U" + tag;
  return {Joined({{"SelNone", "Circle " + PointText(1, y + 0.5, 0) + " 0.5", "Name " + r},
                  KeyedOver({r}, 3),
                  Select({r}),
                  {"RecordHistory", "ExtrudeCrv 2", "Name " + t, "SelNone"}}),
          r,
          {t},
          2.5,
          y + 0.5,
          2,
          y};
}
// A box in a cage whose far top corner rises 2 over the first second.
Made Captive(const std::string& tag, double y, const std::vector<std::string>&) {
  const std::string b = "C" + tag, c = "G" + tag;
  return {{"SelNone",
           "Box " + PointText(0, y, 0) + " " + PointText(2, y + 1, 1),
           "Name " + b,
           "SelNone",
           "SelName " + b,
           "Cage",
           "SelNone",
           "SelLast",
           "Name " + c,
           "SelNone",
           "TMN_Seek 0",
           "SelName " + c,
           "K",
           "TMN_Seek 1",
           "PointsOn",
           "MoveGrip 7 " + PointText(2, y + 1, 3),
           "PointsOff",
           "K",
           "SelNone",
           "KZQ1 @" + c + " _Enter",
           "TMN_Seek 0",
           "SelNone"},
          b,
          {},
          1,
          y + 0.5,
          0,
          y};
}

const Role kRoles[] = {
    {"a lone keyed object", 1, Keep::Dropped, true, KeyedAlone},
    {"a group member", 2, Keep::Dropped, true, GroupMember},
    {"a Follow follower, rotation Off", 2, Keep::Kept, true, FollowOff},
    {"a Follow follower, rotation On", 2, Keep::CentreOnly, true, FollowOnWithRotation},
    {"an Attach follower", 2, Keep::Kept, true, Attached},
    {"a Look follower", 2, Keep::Kept, true, Looking},
    {"a JX body pinned to a keyed body", 2, Keep::Kept, true, JxBody},
    {"a keyed crank", 2, Keep::Dropped, true, KeyedCrank},
    {"a GD1 rider", 1, Keep::Dropped, true, Gd1Rider},
    {"a GD2 proxy", 1, Keep::Dropped, true, Gd2Proxy},
    {"a BZ1 object", 1, Keep::Dropped, false, Bz1Object},
    {"an XZ1-turned object", 1, Keep::Dropped, true, Xz1Turned},
    {"a history input", 0, Keep::Dropped, true, HistoryInput},
    {"a captive in a cage", 0, Keep::Dropped, true, Captive},
};

// The gestures, about the object's centre or corner at 0.5 s.
struct Gesture {
  const char* name;
  bool turns;
  std::vector<std::string> (*macros)(const Made& m);
};
const Gesture kGestures[] = {
    {"move", false, [](const Made&) { return std::vector<std::string>{"Move 0,0,0 0,5,0"}; }},
    {"turn about the centre", true,
     [](const Made& m) { return std::vector<std::string>{"Rotate " + PointText(m.cx, m.cy, 0) + " 90"}; }},
    {"turn about a corner", true,
     [](const Made& m) { return std::vector<std::string>{"Rotate " + PointText(m.kx, m.ky, 0) + " 90"}; }},
    {"scale", false,
     [](const Made& m) { return std::vector<std::string>{"Scale " + PointText(m.kx, m.ky, 0) + " 2"}; }},
    {"move then turn", true,
     [](const Made& m) {
       return std::vector<std::string>{"Move 0,0,0 0,5,0", "Rotate " + PointText(m.cx, m.cy + 5, 0) + " 90"};
     }},
};

// What a List after the gesture should show of a role's objects.
enum class Want { Before, Hand, AsTheRoleSays, Keyed };

// What the user does next, given the objects the hand changed, the number
// of undo steps the gestures took and a folder for files; each "List" in it
// is checked against one Want, in order.
struct Next {
  const char* name;
  std::vector<std::string> (*macros)(const std::vector<std::string>& targets, size_t steps, const std::string& dir);
  std::vector<Want> wants;
};

const std::vector<std::string> kSeekAwayAndBack = {"SelNone", "TMN_Seek 0.6", "TMN_Seek 0.5", "Wait 50", "List"};

const Next kNexts[] = {
    {"a command on another object",
     [](const std::vector<std::string>&, size_t, const std::string&) {
       return With({"SelNone", "SelName Other", "XZ1", "Wait 50", "SelNone", "List"}, kSeekAwayAndBack);
     },
     {Want::Hand, Want::AsTheRoleSays}},
    {"a command refused",
     [](const std::vector<std::string>& targets, size_t, const std::string&) {
       // A pin needs three objects: one named thrice is refused.
       std::vector<std::string> m;
       for (const std::string& t : targets) m = With(m, {"SelNone", "JXCX1 @" + t + " @" + t + " @" + t});
       return With(m, With({"SelNone", "List"}, kSeekAwayAndBack));
     },
     {Want::Hand, Want::AsTheRoleSays}},
    {"Save",
     [](const std::vector<std::string>&, size_t, const std::string& dir) {
       return With({"Save " + dir + "/saved.vdoc", "List"}, kSeekAwayAndBack);
     },
     {Want::Hand, Want::AsTheRoleSays}},
    {"Save and Open",
     [](const std::vector<std::string>&, size_t, const std::string& dir) {
       return With({"Save " + dir + "/opened.vdoc", "Open " + dir + "/opened.vdoc", "Wait 50", "List"},
                   kSeekAwayAndBack);
     },
     {Want::Hand, Want::AsTheRoleSays}},
    {"a seek away and back",
     [](const std::vector<std::string>&, size_t, const std::string&) { return kSeekAwayAndBack; },
     {Want::AsTheRoleSays}},
    {"Play and Stop",
     [](const std::vector<std::string>&, size_t, const std::string&) {
       return std::vector<std::string>{
           "TMN_Transport Play", "Wait 100", "TMN_Transport Stop", "Wait 50", "TMN_Seek 0.5", "Wait 50", "List"};
     },
     {Want::AsTheRoleSays}},
    {"Undo and Redo",
     [](const std::vector<std::string>&, size_t steps, const std::string&) {
       return Joined({std::vector<std::string>(steps, "Undo"),
                      {"Wait 50", "List"},
                      std::vector<std::string>(steps, "Redo"),
                      {"Wait 50", "List"},
                      kSeekAwayAndBack});
     },
     {Want::Before, Want::Hand, Want::AsTheRoleSays}},
    // Last: it changes the keys the phases after it would start from.
    {"K",
     [](const std::vector<std::string>& targets, size_t, const std::string&) {
       std::vector<std::string> m;
       for (const std::string& t : targets) m = With(m, {"SelNone", "SelName " + t, "K", "Wait 50"});
       return With(m, kSeekAwayAndBack);
     },
     {Want::Keyed}},
};

// The scene elsewhere: the box the other-object command turns, a keyed box,
// and, in the busy scene, a keyed group, an
// Attach follower and a keyed mechanism no gesture touches.
std::vector<std::string> Elsewhere(bool busy) {
  std::vector<std::string> m = {
      "SelNone", "Box 10,-20,4 11,-19,5", "Name Other", "SelNone", "Box 0,-20,0 2,-19,1", "Name Keyed", "SelNone"};
  m = With(m, KeyedOver({"Keyed"}, 3));
  if (!busy) return m;
  m = With(m, {"Box 0,-30,0 2,-29,1", "Name XG1", "SelNone", "Box 0,-27,0 2,-26,1", "Name XG2"});
  m = Joined({m, Select({"XG1", "XG2"}), {"Group"}, KeyedOver({"XG1", "XG2"}, 3)});
  m = With(m, {"SelNone", "Box 0,-40,0 2,-39,1", "Name XF", "SelNone", "Box 0,-37,0 2,-36,1", "Name XD"});
  m = Joined({m, KeyedOver({"XD"}, 3), {"SelNone", "TMN_Attach @XD @XF", "SelNone"}});
  m = With(m, {"SelNone", "Box 2,-50,0 4,-49,1", "Name XB", "SelNone", "Box 0,-49,0 2,-48,1", "Name XC", "SelNone",
               "Box 1.95,-49.05,0.45 2.05,-48.95,0.55", "Name XM"});
  return Joined({m,
                 KeyedOver({"XC"}, 3),
                 Select({"XC", "XB", "XM"}),
                 {"XYZSetBasePoint", "SelNone", "JXCX1 @XC @XB @XM", "SelNone"}});
}

// A cell of the table: a role's object, named in one order of its pair's ids.
struct Cell {
  const Role* role;
  int order;  // 0: the object's id first; 1: its partner's
  Made made;
};

// The macros of one host run: the cells made side by side, then per next
// step the List before the gesture, every cell's gesture, the List after it,
// and the next step's macros.
std::vector<std::string> RunMacros(const std::vector<Cell>& cells, const Gesture& g, bool busy,
                                   const std::vector<const Next*>& nexts, const std::string& dir) {
  std::vector<std::string> m = Elsewhere(busy);
  for (const Cell& c : cells) m = With(m, c.made.macros);
  std::vector<std::string> targets;
  for (const Cell& c : cells) targets.push_back(c.made.target);
  for (const Next* next : nexts) {
    m = With(m, {"SelNone", "TMN_Seek 0.5", "Wait 50", "List"});
    size_t steps = 0;
    for (const Cell& c : cells) {
      const std::vector<std::string> gesture = g.macros(c.made);
      steps += gesture.size();
      m = Joined({m, Select({c.made.target}), gesture});
    }
    m = With(m, {"SelNone", "Wait 50", "List"});
    m = With(m, next->macros(targets, steps, dir));
  }
  return m;
}

// The cells of one run: every role at its own row, a pair in both orders.
// `ids` are the saved boxes in UUID order.
std::vector<Cell> Cells(const std::vector<std::string>& ids) {
  std::vector<Cell> cells;
  size_t next = 0;
  for (const Role& r : kRoles)
    for (int order = 0; order < (r.boxes == 2 ? 2 : 1); ++order) {
      const std::string tag = std::to_string(cells.size());
      const double y = 10.0 * static_cast<double>(cells.size());
      std::vector<std::string> mine(ids.begin() + static_cast<long>(next),
                                    ids.begin() + static_cast<long>(next + r.boxes));
      if (order == 1) std::swap(mine[0], mine[1]);
      cells.push_back({&r, order, r.make(tag, y, mine)});
      next += r.boxes;
    }
  return cells;
}
size_t BoxesNeeded() {
  size_t n = 0;
  for (const Role& r : kRoles) n += r.boxes == 2 ? 4 : r.boxes;
  return n;
}

Box Translated(const Box& b, double dx, double dy, double dz) {
  return {b[0] + dx, b[1] + dy, b[2] + dz, b[3] + dx, b[4] + dy, b[5] + dz};
}
Box CentreMovedTo(const Box& b, const Box& to) {
  return Translated(b, (to[0] + to[3] - b[0] - b[3]) / 2, (to[1] + to[4] - b[1] - b[4]) / 2,
                    (to[2] + to[5] - b[2] - b[5]) / 2);
}

// What the next pose gives the object after the hand change: a Follow that
// takes its driver's axes keeps its centre where the hand left it, and
// drops a turn (a move or a scale it keeps).
Box AsTheRoleSays(Keep keep, bool turns, const Box& before, const Box& hand) {
  switch (keep) {
    case Keep::Dropped: return before;
    case Keep::Kept: return hand;
    case Keep::CentreOnly: return turns ? CentreMovedTo(before, hand) : hand;
  }
  return hand;
}

struct Counts {
  size_t cells = 0, failed = 0, skipped = 0;
};

// Cells that fail today, each for a fault of its own still open (the sweep
// runs them; CI leaves them out until each is mended): a role, the order of
// its pair's ids (-1 either) and the next step ("" any).
struct KnownFault {
  const char* role;
  int order;
  const char* next;
};
const std::vector<KnownFault> kKnownFaults = {};
bool Known(const Cell& c, const Next& n) {
  for (const KnownFault& k : kKnownFaults)
    if (std::string(k.role) == c.role->name && (k.order < 0 || k.order == c.order) &&
        (std::string(k.next).empty() || std::string(k.next) == n.name))
      return true;
  return false;
}

// Runs one gesture on one scene with the given next steps, checks each cell
// and returns the counts; each failing cell is reported with its macro.
Counts RunCells(const TempDir& dir, const std::string& boxes, const std::vector<Cell>& cells, const Gesture& g,
                bool busy, const std::vector<const Next*>& nexts, bool skipKnown) {
  const std::vector<std::string> macros = RunMacros(cells, g, busy, nexts, dir.Path());
  const HostRun run = RunHostProgram(MacroArgs(macros, {"--open", boxes}), dir.Path());
  const std::vector<std::vector<ListLine>> lists = AbcListsAfter(run.out, 0);
  size_t expected = 0;
  for (const Next* n : nexts) expected += 2 + n->wants.size();
  // VORLANE_HAND_SWEEP_KEEP=DIR keeps each run's whole macro and its boxes:
  // a cell that fails only beside the others replays from them.
  if (const char* keep = std::getenv("VORLANE_HAND_SWEEP_KEEP")) {
    const std::string stem = std::string(keep) + "/" + CaseName(g.name) + (busy ? "_busy" : "_quiet");
    if (FILE* f = std::fopen((stem + ".txt").c_str(), "w")) {
      for (const std::string& line : macros) std::fprintf(f, "%s\n", line.c_str());
      std::fclose(f);
    }
    std::filesystem::copy_file(boxes, std::string(keep) + "/boxes.vdoc",
                               std::filesystem::copy_options::overwrite_existing);
  }
  Counts counts;
  counts.cells = cells.size() * nexts.size();
  if (lists.size() != expected) {
    ADD_FAILURE() << g.name << (busy ? ", busy scene" : "") << ": " << lists.size() << " Lists, expected " << expected
                  << "\n"
                  << run.out;
    counts.failed = counts.cells;
    return counts;
  }
  size_t at = 0;
  for (const Next* n : nexts) {
    const std::vector<ListLine>& before = lists[at];
    const std::vector<ListLine>& hand = lists[at + 1];
    for (const Cell& c : cells) {
      if (skipKnown && Known(c, *n)) {
        ++counts.skipped;
        continue;
      }
      std::string faults;
      std::vector<std::string> names = {c.made.target};
      names.insert(names.end(), c.made.others.begin(), c.made.others.end());
      for (size_t w = 0; w < n->wants.size(); ++w) {
        const std::vector<ListLine>& got = lists[at + 2 + w];
        for (size_t k = 0; k < names.size(); ++k) {
          const bool target = k == 0;
          // Of the others, only what they share with the object: they stand
          // as in the List the object matches; after K, the object alone.
          if (!target && n->wants[w] == Want::Keyed) continue;
          Box b, h, now;
          if (!NamedBox(before, names[k], b) || !NamedBox(hand, names[k], h) || !NamedBox(got, names[k], now)) {
            faults += "  " + names[k] + ": not in a List\n";
            continue;
          }
          Box want = h;
          switch (n->wants[w]) {
            case Want::Before: want = b; break;
            case Want::Hand: want = h; break;
            case Want::Keyed: want = c.role->keyable ? h : AsTheRoleSays(c.role->keep, g.turns, b, h); break;
            case Want::AsTheRoleSays:
              want = target ? AsTheRoleSays(c.role->keep, g.turns, b, h) : (c.role->keep == Keep::Dropped ? b : h);
              break;
          }
          if (!NearBox(now, want, 1e-4))
            faults += "  " + names[k] + " (List " + std::to_string(w + 1) + " after the gesture): expected " +
                      BoxText(want) + " got " + BoxText(now) + " (before " + BoxText(b) + ", by hand " + BoxText(h) +
                      ")\n";
        }
      }
      if (faults.empty()) continue;
      ++counts.failed;
      std::string script;
      for (const std::string& line : RunMacros({c}, g, busy, {n}, "DIR")) script += line + "\n";
      ADD_FAILURE() << "cell: " << c.role->name
                    << (c.role->boxes == 2 ? (c.order == 0 ? ", its id first" : ", its partner's id first") : "")
                    << " × " << g.name << " × " << n->name << (busy ? " × busy scene" : "") << "\n"
                    << faults << "the cell's macro (run with --open on " << c.role->boxes
                    << " of the boxes file's 2 x 1 x 1 boxes, DIR a folder; the whole run's macro is kept"
                    << " with VORLANE_HAND_SWEEP_KEEP=DIR):\n"
                    << script;
    }
    at += 2 + n->wants.size();
  }
  return counts;
}

Counts RunTable(const TempDir& dir, const std::string& boxes, const std::vector<std::string>& ids, const Gesture& g,
                bool busy, const std::vector<const Next*>& nexts, bool skipKnown) {
  return RunCells(dir, boxes, Cells(ids), g, busy, nexts, skipKnown);
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORLANE_HAND_TABLE_SANITIZED 1
#endif
#endif

class HandChangeTableHost : public HostMacroTest {
 protected:
  std::vector<std::string> SavedIds(const std::string& boxes) { return SavedBoxIds(dir, BoxesNeeded(), boxes); }
};

std::vector<const Next*> AllNexts() {
  std::vector<const Next*> all;
  for (const Next& n : kNexts) all.push_back(&n);
  return all;
}

// The fixed subset CI runs: a turn about the centre on the busy scene, every
// next step; outside the sanitizers, two in a row on the quiet scene too;
// the cells of the known faults left out.
TEST_F(HandChangeTableHost, AHandChangeEndsAsItsRoleSays) {
  const std::string boxes = dir.File("boxes.vdoc");
  const std::vector<std::string> ids = SavedIds(boxes);
  ASSERT_EQ(ids.size(), BoxesNeeded());
  RunTable(dir, boxes, ids, kGestures[1], true, AllNexts(), true);
#ifndef VORLANE_HAND_TABLE_SANITIZED
  RunTable(dir, boxes, ids, kGestures[4], false, AllNexts(), true);
#endif
}

// Cells whose result once hung on how the ids of the role's pair compare:
// the group controller is picked by the ids' fields, while the document's
// sets walk them by their bytes. The stored boxes file holds two boxes whose
// ids the two orders put the other way round; each row names its role, the
// order of the pair, the gesture, the scene and the next step.
struct FixedRow {
  const char* role;
  int order;
  const char* gesture;
  bool busy;
  const char* next;
};
const FixedRow kFixedRows[] = {
    // K of a scaled member that follows its partner, the group's controller.
    {"a group member", 1, "scale", true, "K"},
};

const Role* RoleNamed(const std::string& name) {
  for (const Role& r : kRoles)
    if (name == r.name) return &r;
  return nullptr;
}
const Gesture* GestureNamed(const std::string& name) {
  for (const Gesture& g : kGestures)
    if (name == g.name) return &g;
  return nullptr;
}
const Next* NextNamed(const std::string& name) {
  for (const Next& n : kNexts)
    if (name == n.name) return &n;
  return nullptr;
}

TEST_F(HandChangeTableHost, AHandChangeEndsAsItsRoleSaysWhicheverWayTheIdsCompare) {
  const std::string boxes = std::string(VORLANE_TEST_DATA_DIR) + "/host/two_boxes_orders_disagree.vdoc";
  const HostRun listed = RunHostProgram(MacroArgs({"List"}, {"--open", boxes}), dir.Path());
  const std::vector<std::string> ids = ListIdsInUuidOrder(listed.out);
  ASSERT_EQ(ids.size(), 2u) << listed.out;
  // The file's premise: the fields and the bytes order its two ids apart.
  const ON_UUID a = ON_UuidFromString(ids[0].c_str()), b = ON_UuidFromString(ids[1].c_str());
  ASSERT_LT(ON_UuidCompare(a, b), 0);
  ASSERT_GT(ON_UuidCompareBytes(a, b), 0);
  for (const FixedRow& row : kFixedRows) {
    const Role* role = RoleNamed(row.role);
    const Gesture* gesture = GestureNamed(row.gesture);
    const Next* next = NextNamed(row.next);
    ASSERT_TRUE(role && gesture && next) << row.role << " × " << row.gesture << " × " << row.next;
    std::vector<std::string> mine = ids;
    if (row.order == 1) std::swap(mine[0], mine[1]);
    // At a row off the origin, as in the table: the move that places the
    // boxes is a move the base points follow.
    const Cell cell{role, row.order, role->make("1", 10.0, mine)};
    const Counts counts = RunCells(dir, boxes, {cell}, *gesture, row.busy, {next}, false);
    EXPECT_EQ(counts.failed, 0u) << row.role << " × " << row.gesture << " × " << row.next;
  }
}

// `./run hand-change-sweep`: every gesture on both scenes; prints how many
// cells failed.
TEST_F(HandChangeTableHost, DISABLED_Sweep) {
  const std::string boxes = dir.File("boxes.vdoc");
  const std::vector<std::string> ids = SavedIds(boxes);
  ASSERT_EQ(ids.size(), BoxesNeeded());
  Counts all;
  for (const Gesture& g : kGestures)
    for (bool busy : {false, true}) {
      const Counts c = RunTable(dir, boxes, ids, g, busy, AllNexts(), false);
      all.cells += c.cells;
      all.failed += c.failed;
    }
  std::printf("hand-change sweep: %zu of %zu cells failed\n", all.failed, all.cells);
}

}  // namespace hand_change_table
