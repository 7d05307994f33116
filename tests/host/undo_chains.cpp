#include "host/undo_chains.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "host/host_test_util.h"

namespace vorlane::host::test::undo_chains {
namespace {

// ---- draws of our own: the same numbers from the same seed everywhere ----

class Draws {
 public:
  explicit Draws(uint64_t seed) : m_engine(seed) {}
  // 0 .. n-1; the modulo's bias is far below what a test of chains could tell.
  size_t Below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(m_engine() % n); }
  bool Chance(unsigned percent) { return Below(100) < percent; }
  template <class T>
  const T& Pick(const std::vector<T>& items) {
    return items[Below(items.size())];
  }

 private:
  std::mt19937_64 m_engine;
};

std::string Num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

std::string Enters(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += " _Enter";
  return s;
}

// ---- the scene ----

// An object a chain can pick, with the point its turns and scales go about
// (its centre as made) and a corner of it.
struct SceneObject {
  std::string name;
  double cx, cy, cz;
  double kx, ky, kz;
  bool box = false;  // a lone box a path command may take
};

struct PartObjects {
  std::vector<SceneObject> objects;
};

std::vector<std::string> Keyed(const std::string& name, const std::string& change) {
  return {"SelNone", "TMN_Seek 0", "SelName " + name, "K",         "TMN_Seek 1", "SelNone", "SelName " + name,
          change,    "K",          "SelNone",         "TMN_Seek 0"};
}

struct SceneTable {
  std::vector<ScenePart> parts;
  std::vector<PartObjects> objects;
};

const SceneTable& Table() {
  static const SceneTable table = [] {
    SceneTable t;
    auto add = [&](std::string what, std::vector<std::string> macros, std::vector<SceneObject> objects) {
      t.parts.push_back({std::move(what), std::move(macros)});
      t.objects.push_back({std::move(objects)});
    };
    // A group keyed as a group: at rest at 0 s, +3 in x at 1 s.
    add("keyed group",
        Joined({{"Box 0,10,0 1,11,1",
                 "Name Crate",
                 "Box 0,13,0 1,14,1",
                 "Name Lid",
                 "SelNone",
                 "SelName Crate",
                 "SelName Lid",
                 "Group",
                 "SelNone",
                 "TMN_Seek 0",
                 "SelName Crate",
                 "SelName Lid",
                 "K",
                 "TMN_Seek 1",
                 "SelNone",
                 "SelName Crate",
                 "SelName Lid",
                 "Move 0,0,0 3,0,0",
                 "K",
                 "SelNone",
                 "TMN_Seek 0"}}),
        {{"Crate", 0.5, 10.5, 0.5, 0, 10, 0}, {"Lid", 0.5, 13.5, 0.5, 0, 13, 0}});
    // A follower bound to a keyed driver.
    add("follower of a keyed driver",
        Joined({{"Box 10,10,0 11,11,1", "Name Driver", "Box 10,13,0 11,14,1", "Name Follower"},
                Keyed("Driver", "Move 0,0,0 0,2,0"),
                {"TMN_Follow @Driver @Follower On", "SelNone"}}),
        {{"Driver", 10.5, 10.5, 0.5, 10, 10, 0}, {"Follower", 10.5, 13.5, 0.5, 10, 13, 0}});
    // A follower of a leader nothing keys, away from the rest.
    add("unrelated follower",
        {"Box 20,10,0 21,11,1", "Name Leader", "Box 20,13,0 21,14,1", "Name Tail", "SelNone",
         "TMN_Follow @Leader @Tail On", "SelNone"},
        {{"Leader", 20.5, 10.5, 0.5, 20, 10, 0}, {"Tail", 20.5, 13.5, 0.5, 20, 13, 0}});
    // The pinned four-bar with its crank keyed a quarter turn over the first second.
    add("four-bar", Joined({PinnedFourBar(), {"SelNone"}, Keyed("Crank", "Rotate 0,0,0 90")}),
        {{"Crank", 0, 0.5, 0, 0, 0, 0}, {"Coupler", 1.53, 2.07, 0, 0, 0.9, 0}, {"Rocker", 3.5, 1.15, 0, 2.9, -0.1, 0}});
    // A box GD2 bends along a line, standing in as its proxy.
    add("GD2 box and proxy",
        {"Box 0,-40.5,-0.5 3,-39.5,0.5", "Name Bar", "Line 0,-40,0 10,-40,0", "Name Path2", "SelNone",
         "GD2 @Path2 @Bar", "SelNone"},
        {{"Bar_proxy", 1.5, -40, 0, 0, -40.5, -0.5}});
    // A circle and the tube extruded from it with history.
    add("history extrusion",
        {"Circle 0,40,0 1", "Name Hoop", "SelNone", "SelName Hoop", "RecordHistory", "ExtrudeCrv 2", "Name Tube",
         "SelNone"},
        {{"Hoop", 0, 40, 0, -1, 39, 0}});
    // A box in a cage whose far top corner rises over the first second, bound with KZQ1.
    add("cage",
        {"Box 0,20,0 2,22,2", "Name Box1", "SelNone",    "SelName Box1",       "Cage",    "SelNone",    "SelLast",
         "Name Cage1",        "SelNone",   "TMN_Seek 0", "SelName Cage1",      "K",       "TMN_Seek 1", "PointsOn",
         "MoveGrip 7 2,22,4", "K",         "SelNone",    "KZQ1 @Cage1 _Enter", "SelNone", "TMN_Seek 0"},
        {{"Cage1", 1, 21, 1, 0, 20, 0}, {"Box1", 1, 21, 1, 0, 20, 0}});
    // Lone boxes, and a box GD1 carries round a circle.
    add("lone boxes",
        {"Box 30,0,0 31,1,1", "Name Lone", "Box 33,0,0 34,1,1", "Name Spare", "Line 30,-20,0 40,-20,0", "Name Path",
         "SelNone"},
        {{"Lone", 30.5, 0.5, 0.5, 30, 0, 0, true}, {"Spare", 33.5, 0.5, 0.5, 33, 0, 0, true}});
    add("GD1 rider",
        {"Circle 50,30,0 5", "Name Rim", "Box 54.5,29.5,-0.5 55.5,30.5,0.5", "Name Rider", "SelNone", "GD1 @Rim @Rider",
         "SelNone"},
        {{"Rider", 55, 30, 0, 54.5, 29.5, -0.5}});
    // The bodies the bakes take.
    add("bake bodies",
        {"Box 40,0,4 41,1,5", "Name Drop", "Mesh Sphere 50,0,2 2 8", "Name Blob",
         "Curve 0,60,0 2,61,0 4,60,0 6,61,0 8,60,0 _Enter", "Name Arc", "Box 70.7,0.7,3 71.3,1.3,3.6", "Name Top",
         "Box 70.85,0.85,2.45 71.15,1.15,2.75", "Name L1", "Box 70.85,0.85,1.95 71.15,1.15,2.25", "Name L2",
         "Sphere 75,0,1.5 0.5", "Name Ball", "Box 80,-0.5,0 81,0.5,1", "Name Low", "Box 80,-0.5,2 81,0.5,3",
         "Name High", "SelNone"},
        {{"Drop", 40.5, 0.5, 4.5, 40, 0, 4, true}});
    add("pusher",
        Joined({{"Box 90,0,0 92,2,2", "Name Pusher", "Box 93,0,0 94,1,1", "Name Body"},
                Keyed("Pusher", "Move 0,0,0 4,0,0")}),
        {{"Body", 93.5, 0.5, 0.5, 93, 0, 0, true}});
    add("curves",
        {"Polyline 60,42,0 60,40,0 64,40,0 _Enter", "SelLast", "Name Poly", "SelNone",
         "Polyline 0,80,0 1,80,0 2,80,0 3,80,0 4,80,0 5,80,0 6,80,0 7,80,0 8,80,0 9,80,0 10,80,0 _Enter", "SelLast",
         "Name StripCurve", "ExtrudeCrv 2", "SelNone", "SelLast", "Name Strip", "SelNone"},
        {});
    return t;
  }();
  return table;
}

}  // namespace

const std::vector<ScenePart>& Scene() { return Table().parts; }

namespace {
// The name GD2 gives the proxy of a source.
bool IsProxyName(const std::string& name) {
  return name.size() > 6 && name.compare(name.size() - 6, 6, "_proxy") == 0;
}
}  // namespace

std::string PartOf(const std::string& object) {
  // A proxy or a copy belongs where its source does; a name the chain gave
  // stands for itself.
  const std::string name = IsProxyName(object) ? object.substr(0, object.size() - 6) : object;
  for (const ScenePart& part : Scene())
    for (size_t k = 0; k + 1 < part.macros.size(); ++k)
      if (part.macros[k + 1] == "Name " + name) return part.what;
  return object;
}

std::vector<std::string> SceneMacros(const std::vector<size_t>& parts) {
  std::vector<std::string> macros;
  for (size_t p : parts) macros.insert(macros.end(), Scene()[p].macros.begin(), Scene()[p].macros.end());
  macros.insert(macros.end(), {"SelNone", "TMN_Seek 0"});
  return macros;
}

namespace {

// ---- the generator's picture of the document: what can be picked ----

struct ObjectState {
  SceneObject at;
  bool alive = true, hidden = false, locked = false;
  int group = -1;
  bool exploded = false;  // has a BZ1 track BZ1Clear can clear
  bool keyed = false;     // has a K track, which BZ1 does not go with
  bool onPath = false;    // GD1 or GD2 took it
  // YD1 finds something to take on it and asks for no points: a move, turn
  // or scale by hand may still stand on it (nothing but K is sure to have
  // taken it; a seek takes it back only from what the animation poses), or
  // it has a YD1 track, whose baseline stays.
  bool handChanged = false;
  bool yd1Track = false;
  // The cage holds it captive: a captive proxy bake makes a proxy stand in
  // for it, which hides it whenever the proxies stand in (as for GD2's).
  bool captive = false;
  bool proxied = false;
  // Bound to the cage by the scene or by KZQ1 (a copy is not): the morph
  // bake refuses a cage with no such object left.
  bool bound = false;
};

struct World {
  std::vector<ObjectState> objects;
  std::set<std::string> present;  // every scene object's name of the parts (for the fixed pickers)
  // Names of the fixed pickers a command hid: the history bake hides its
  // source, which the host then refuses to pick until Show.
  std::set<std::string> hiddenFixed;
  int nextGroup = 0;
  // Stop put the scene at rest and no seek has posed it since: a GD2 proxy
  // is hidden then and its source shows, so neither is picked.
  bool atRest = false;
  bool Picks(const ObjectState& o) const {
    return Drawn(o) && !o.proxied;
  }
  // What the picker draws from: a captive a proxy stands in for is drawn,
  // then passed over, so that the draws after it stay those a chain without
  // the proxy bake would make.
  bool Drawn(const ObjectState& o) const {
    return o.alive && !o.hidden && !o.locked && !(atRest && (o.onPath || IsProxyName(o.at.name)));
  }
  bool hasHidden() const {
    return !hiddenFixed.empty() ||
           std::any_of(objects.begin(), objects.end(), [](const ObjectState& o) { return o.alive && o.hidden; });
  }
  bool hasLocked() const {
    return std::any_of(objects.begin(), objects.end(), [](const ObjectState& o) { return o.alive && o.locked; });
  }
  std::vector<size_t> Pickable() const {
    std::vector<size_t> p;
    for (size_t i = 0; i < objects.size(); ++i)
      if (Drawn(objects[i])) p.push_back(i);
    return p;
  }
};

// The object or a member of its group is so.
template <class Pred>
bool InGroup(const World& w, const ObjectState& o, Pred pred) {
  if (pred(o)) return true;
  if (o.group < 0) return false;
  return std::any_of(w.objects.begin(), w.objects.end(),
                     [&](const ObjectState& m) { return m.alive && m.group == o.group && pred(m); });
}

const char* kTimes[] = {"0", "0.25", "0.5", "0.75", "1", "1.5", "2"};

// The selection of an object: alone, or with its group's other members.
std::vector<std::string> SelectOf(const World& w, size_t i, Draws& d) {
  std::vector<std::string> m = {"SelNone", "SelName " + w.objects[i].at.name};
  if (w.objects[i].group >= 0 && d.Chance(50))
    for (size_t j = 0; j < w.objects.size(); ++j)
      if (j != i && w.objects[j].group == w.objects[i].group && w.Picks(w.objects[j]))
        m.push_back("SelName " + w.objects[j].at.name);
  return m;
}

std::vector<std::string> Then(std::vector<std::string> m, std::initializer_list<std::string> more) {
  m.insert(m.end(), more.begin(), more.end());
  m.push_back("SelNone");
  return m;
}

// Every fixed name the command needs can be picked.
bool CanPick(const World& w, const std::vector<const char*>& names) {
  for (const char* n : names) {
    if (!w.present.count(n) || w.hiddenFixed.count(n)) return false;
    for (const ObjectState& o : w.objects)
      if (o.at.name == n && !w.Picks(o)) return false;
  }
  return true;
}

}  // namespace

Chain Generate(uint64_t seed) {
  Draws d(seed);
  Chain chain;
  chain.seed = seed;
  const SceneTable& table = Table();
  for (size_t p = 0; p < table.parts.size(); ++p) chain.sceneParts.push_back(p);
  World w;
  for (const PartObjects& po : table.objects)
    for (const SceneObject& o : po.objects) w.objects.push_back({o});
  for (ObjectState& o : w.objects)
    for (const char* k : {"Crate", "Lid", "Driver", "Crank", "Cage1"})
      if (o.at.name == k) o.keyed = true;
  for (ObjectState& o : w.objects) o.captive = o.bound = o.at.name == "Box1";
  // The last action was a hand change: no YD1 is drawn right after one.
  bool afterHandChange = false;
  for (const ScenePart& part : table.parts)
    for (size_t k = 0; k + 1 < part.macros.size(); ++k)
      if (part.macros[k + 1].rfind("Name ", 0) == 0) w.present.insert(part.macros[k + 1].substr(5));
  w.present.insert({"Bar_proxy", "Cage1", "Strip", "Poly", "Tube", "Hoop"});
  // The world before and after each step still done or undone, so a press of
  // Undo or Redo in the chain gives the generator's picture back too: an Undo
  // the world before its step, a Redo the one right after it (whether Stop
  // had left the scene at rest included: the seeks and Play and Stop made
  // since are not the step's, and a fresh run has none of them).
  struct Sides {
    World before, after;
  };
  std::vector<Sides> done, undone;
  int made = 0;
  const size_t count = 6 + d.Below(15);
  while (chain.actions.size() < count) {
    Action a;
    const World before = w;
    const std::vector<size_t> pick = w.Pickable();
    const size_t roll = d.Below(100);
    if (roll < 10) {
      a = {"seek", ActionKind::kNone, {"TMN_Seek " + std::string(kTimes[d.Below(7)])}};
      w.atRest = false;
    } else if (roll < 13) {
      a = {"Play and Stop", ActionKind::kNone, {"TMN_Transport Play", "Wait 300", "TMN_Transport Stop", "Wait 50"}};
      w.atRest = true;
    } else if (roll < 15) {
      a = {"Save", ActionKind::kNone, {"Save chain" + std::to_string(made++) + ".vdoc"}};
    } else if (roll < 16) {
      const std::string f = "floor" + std::to_string(made++) + ".vdoc";
      // The Open gives back the document as saved: a scene saved at rest
      // stays at rest, its proxies hidden, until a seek poses it.
      a = {"Save and Open", ActionKind::kFloor, {"Save " + f, "Open " + f}};
    } else if (roll < 21) {
      if (done.empty()) continue;
      a = {"Undo", ActionKind::kUndo, {"Undo", "Wait 50"}};
    } else if (roll < 24) {
      if (undone.empty()) continue;
      a = {"Redo", ActionKind::kRedo, {"Redo", "Wait 50"}};
    } else {
      if (pick.empty()) continue;
      const size_t i = d.Pick(pick);
      if (!w.Picks(w.objects[i])) continue;
      ObjectState& o = w.objects[i];
      const std::string& n = o.at.name;
      const std::string centre = Num(o.at.cx) + "," + Num(o.at.cy) + "," + Num(o.at.cz);
      const std::string corner = Num(o.at.kx) + "," + Num(o.at.ky) + "," + Num(o.at.kz);
      const size_t r = d.Below(100);
      if (r < 14) {
        if (InGroup(w, o, [](const ObjectState& m) { return m.exploded; })) continue;
        a = {"K of " + n, ActionKind::kStep, Then(SelectOf(w, i, d), {"K"})};
        for (ObjectState& m : w.objects)
          if (&m == &o || (o.group >= 0 && m.group == o.group)) m.keyed = true;
      } else if (r < 24) {
        a = {n + " moved", ActionKind::kStep, Then(SelectOf(w, i, d), {"Move 0,0,0 0,2,1"})};
      } else if (r < 29) {
        a = {n + " turned about its centre", ActionKind::kStep, Then(SelectOf(w, i, d), {"Rotate " + centre + " 45"})};
      } else if (r < 34) {
        a = {n + " turned about a corner", ActionKind::kStep, Then(SelectOf(w, i, d), {"Rotate " + corner + " 90"})};
      } else if (r < 38) {
        a = {n + " scaled", ActionKind::kStep, Then(SelectOf(w, i, d), {"Scale " + corner + " 1.5"})};
      } else if (r < 42) {
        a = {"XZ1 of " + n, ActionKind::kStep, Then(SelectOf(w, i, d), {"XZ1"})};
      } else if (r < 46) {
        // The two points are its answers only when it finds nothing to take.
        if (afterHandChange || InGroup(w, o, [](const ObjectState& m) { return m.handChanged || m.yd1Track; }))
          continue;
        a = {"YD1 of " + n, ActionKind::kStep, Then(SelectOf(w, i, d), {"YD1 0,0,0 3,0,0"})};
        for (ObjectState& m : w.objects)
          if (&m == &o || (o.group >= 0 && m.group == o.group)) m.yd1Track = true;
      } else if (r < 50) {
        if (o.exploded) {
          a = {"BZ1Clear of " + n, ActionKind::kStep, Then(SelectOf(w, i, d), {"BZ1Clear"})};
          o.exploded = false;
        } else {
          if (InGroup(w, o, [](const ObjectState& m) { return m.keyed; })) continue;
          a = {"BZ1 of " + n, ActionKind::kStep, Then(SelectOf(w, i, d), {"BZ1"})};
          o.exploded = true;
        }
      } else if (r < 54) {
        if (!o.at.box || o.onPath || o.group >= 0 || !CanPick(w, {"Path"})) continue;
        const bool gd2 = d.Chance(50);
        a = {std::string(gd2 ? "GD2" : "GD1") + " of " + n,
             ActionKind::kStep,
             {"SelNone", std::string(gd2 ? "GD2" : "GD1") + " @Path @" + n, "SelNone"}};
        o.onPath = true;
        if (gd2) {
          // The proxy stands in for the box, which GD2 hides, and is made
          // from the box as it stands: a change by hand on the box may stand
          // on the proxy too.
          o.hidden = true;
          const bool handChanged = o.handChanged;
          w.objects.push_back({SceneObject{n + "_proxy", o.at.cx, o.at.cy, o.at.cz, o.at.kx, o.at.ky, o.at.kz}});
          w.objects.back().onPath = true;
          w.objects.back().handChanged = handChanged;
        }
      } else if (r < 60) {
        a = {"gravity of " + n, ActionKind::kStep, Then(SelectOf(w, i, d), {"TMNGravitySim" + Enters(5)})};
      } else if (r < 64) {
        // Group two objects that are in no group.
        std::vector<size_t> free;
        for (size_t j : pick)
          if (w.objects[j].group < 0) free.push_back(j);
        if (free.size() < 2) continue;
        const size_t x = d.Pick(free);
        size_t y = d.Pick(free);
        if (x == y || !w.Picks(w.objects[x]) || !w.Picks(w.objects[y])) continue;
        a = {"Group " + w.objects[x].at.name + " " + w.objects[y].at.name,
             ActionKind::kStep,
             {"SelNone", "SelName " + w.objects[x].at.name, "SelName " + w.objects[y].at.name, "Group", "SelNone"}};
        w.objects[x].group = w.objects[y].group = w.nextGroup++;
        // A member's track may be handed on to the other one (a Delete, an Ungroup, a bake).
        w.objects[x].yd1Track = w.objects[y].yd1Track = w.objects[x].yd1Track || w.objects[y].yd1Track;
      } else if (r < 67) {
        if (o.group < 0) continue;
        a = {"Ungroup " + n, ActionKind::kStep, {"SelNone", "SelName " + n, "Ungroup", "SelNone"}};
        const int g = o.group;
        for (ObjectState& m : w.objects)
          if (m.group == g) m.group = -1;
      } else if (r < 69) {
        a = {"Delete " + n, ActionKind::kStep, {"SelNone", "SelName " + n, "Delete", "SelNone"}};
        o.alive = false;
        // A proxy deleted gives its source back: the source shows again (in
        // the Delete's own step) and can be picked.
        if (IsProxyName(n))
          for (ObjectState& source : w.objects)
            if (source.alive && source.at.name == n.substr(0, n.size() - 6)) source.hidden = false;
      } else if (r < 72) {
        // The copy goes up 5 and gets a name of its own: two steps.
        const std::string copy = "C" + std::to_string(made++);
        a = {"Copy " + n, ActionKind::kStep, {"SelNone", "SelName " + n, "Copy 0,0,0 0,0,5"}};
        chain.actions.push_back(a);
        a = {"the copy named " + copy, ActionKind::kStep, {"Name " + copy, "SelNone"}};
        SceneObject c = o.at;
        c.name = copy;
        c.cz += 5;
        c.kz += 5;
        c.box = false;
        ObjectState cs = o;
        cs.at = c;
        cs.bound = false;
        cs.group = o.group >= 0 ? w.nextGroup++ : -1;
        w.objects.push_back(cs);
        done.push_back({before, before});
        undone.clear();
      } else if (r < 74) {
        const std::string to = "N" + std::to_string(made++);
        a = {n + " named " + to, ActionKind::kStep, {"SelNone", "SelName " + n, "Name " + to, "SelNone"}};
        // The old name names nothing now: the fixed pickers that ask for it cannot run.
        w.present.erase(n);
        o.at.name = to;
        o.at.box = false;
      } else if (r < 77) {
        a = {"Hide " + n, ActionKind::kStep, {"SelNone", "SelName " + n, "Hide", "SelNone"}};
        o.hidden = true;
      } else if (r < 79) {
        if (!w.hasHidden()) continue;
        a = {"Show", ActionKind::kStep, {"SelNone", "Show", "SelNone"}};
        for (ObjectState& m : w.objects)
          if (m.alive) m.hidden = false;
        w.hiddenFixed.clear();
      } else if (r < 82) {
        a = {"Lock " + n, ActionKind::kStep, {"SelNone", "SelName " + n, "Lock", "SelNone"}};
        o.locked = true;
      } else if (r < 84) {
        if (!w.hasLocked()) continue;
        a = {"Unlock", ActionKind::kStep, {"SelNone", "Unlock", "SelNone"}};
        for (ObjectState& m : w.objects) m.locked = false;
      } else if (r < 86) {
        // A bind of two objects: the picked one follows another.
        const size_t j = d.Pick(pick);
        if (j == i || !w.Picks(w.objects[j])) continue;
        a = {w.objects[j].at.name + " follows " + n,
             ActionKind::kStep,
             {"SelNone", "TMN_Follow @" + n + " @" + w.objects[j].at.name + " On", "SelNone"}};
      } else {
        // The commands on the scene's own bodies, each where its objects can be picked.
        struct Fixed {
          const char* what;
          std::vector<const char*> needs;
          std::vector<std::string> macros;
        };
        const std::vector<Fixed> fixed = {
            {"relax of Blob", {"Blob"}, {"SelNone", "SelName Blob", "TMNRelaxMesh" + Enters(4), "SelNone"}},
            {"elastic of Arc", {"Arc"}, {"SelNone", "TMNElasticCurve @Arc 4,63,0", "SelNone"}},
            {"chain", {"Top", "L1", "L2"}, {"SelNone", "TMNChainSim @Top 71,1,3 @L1 @L2" + Enters(7), "SelNone"}},
            {"impact pile",
             {"Ball", "Low", "High"},
             {"SelNone", "TMNImpactPile @Ball 80,0,1.5 @Low @High" + Enters(6), "SelNone"}},
            {"rigid push", {"Pusher", "Body"}, {"SelNone", "TMNRigidPushBake @Pusher @Body" + Enters(4), "SelNone"}},
            {"history bake", {"Tube"}, {"SelNone", "TMN_BakeHistoryTransform @Tube _Enter", "SelNone"}},
            {"morph bake", {"Cage1"}, {"SelNone", "SelName Cage1", "TMN_MorphBake", "SelNone"}},
            {"captive proxy bake", {"Cage1"}, {"SelNone", "BakeCaptiveProxy @Cage1 _Enter", "SelNone"}},
            {"KZQ1 of Cage1", {"Cage1", "Drop"}, {"SelNone", "KZQ1 @Cage1 @Drop _Enter", "SelNone"}},
            {"Curl1 of Strip", {"Strip"}, {"SelNone", "SelName Strip", "Curl1" + Enters(3), "SelNone"}},
            {"YJ1 of Poly", {"Poly"}, {"SelNone", "YJ1 @Poly @Poly:1 @Poly:0 @Poly:2 1", "SelNone"}},
            {"JXJB1 of Coupler", {"Coupler"}, {"SelNone", "SelName Coupler", "JXJB1", "SelNone"}},
        };
        const Fixed& f = fixed[d.Below(fixed.size())];
        if (!CanPick(w, f.needs)) continue;
        if (std::string(f.what) == "morph bake" &&
            std::none_of(w.objects.begin(), w.objects.end(), [](const ObjectState& m) { return m.alive && m.bound; }))
          continue;
        a = {f.what, ActionKind::kStep, f.macros};
        if (a.what == "KZQ1 of Cage1")
          for (ObjectState& m : w.objects)
            if (m.alive && m.at.name == "Drop") m.captive = m.bound = true;
        if (a.what == "history bake") w.hiddenFixed.insert("Tube");
        if (a.what == "captive proxy bake")
          for (ObjectState& m : w.objects)
            if (m.alive && m.captive) m.proxied = true;
      }
    }
    afterHandChange = a.what.find(" moved") != std::string::npos || a.what.find(" turned") != std::string::npos ||
                      a.what.find(" scaled") != std::string::npos;
    // What the hand changed stands on each object it selected until a K takes it.
    if (a.kind == ActionKind::kStep && (afterHandChange || a.what.rfind("K of ", 0) == 0))
      for (const std::string& m : a.macros)
        if (m.rfind("SelName ", 0) == 0)
          for (ObjectState& o : w.objects)
            if (o.alive && o.at.name == m.substr(8)) o.handChanged = afterHandChange;
    // The generator's picture follows Undo and Redo.
    switch (a.kind) {
      case ActionKind::kStep:
        done.push_back({before, w});
        undone.clear();
        break;
      case ActionKind::kFloor:
        done.clear();
        undone.clear();
        break;
      case ActionKind::kUndo:
        undone.push_back(done.back());
        w = done.back().before;
        done.pop_back();
        break;
      case ActionKind::kRedo:
        done.push_back(undone.back());
        w = undone.back().after;
        undone.pop_back();
        break;
      case ActionKind::kNone: break;
    }
    chain.actions.push_back(a);
  }
  // Undo and Redo at the end are pressed at other times than the steps.
  for (size_t k = 0; k < 48; ++k) chain.pressAt.push_back(d.Chance(40) ? -1.0 : std::atof(kTimes[d.Below(7)]));
  chain.playBeforePress = d.Chance(25);
  return chain;
}

// ---- the check ----

namespace {

// The panel tall enough for every row of the scene: a row scrolled out of
// view prints no name and no keys, so a row too many or too few there could
// not be told.
const std::vector<std::string> kTimelineOpen = {"Vorlane", "PanelSize Vorlane1.1.6 900 1400", "SelNone"};

std::vector<std::string> Look(const std::string& file) {
  return {"SelNone",    "Wait 50", "TMN_TimelineLayout", "List", "UndoRecords", "Save " + file,
          "TMN_Seek 0", "List",    "TMN_Seek 0.5",       "List", "TMN_Seek 1",  "List"};
}

// A List read without ids: each group named by the order its first member
// comes in (group names count up in a session, and a fresh run counts anew),
// the lines sorted.
std::string CanonicalList(const std::vector<std::string>& lines) {
  std::vector<std::string> rests;
  for (const std::string& l : lines)
    if (l.size() > 37 && l[8] == '-' && l[13] == '-' && l[36] == ' ') rests.push_back(l.substr(37));
  std::sort(rests.begin(), rests.end());
  std::map<std::string, std::string> groupNames;
  for (std::string& r : rests) {
    const size_t at = r.find(" groups=");
    if (at == std::string::npos) continue;
    size_t end = at + 8;
    std::string renamed = " groups=";
    while (end < r.size() && r[end] == '"') {
      const size_t close = r.find('"', end + 1);
      if (close == std::string::npos) break;
      const std::string g = r.substr(end, close - end + 1);
      if (!groupNames.count(g)) groupNames[g] = "G" + std::to_string(groupNames.size() + 1);
      renamed += groupNames[g];
      end = close + 1;
      if (end < r.size() && r[end] == ',') {
        renamed += ",";
        ++end;
      }
    }
    r = r.substr(0, at) + renamed + r.substr(end);
  }
  std::sort(rests.begin(), rests.end());
  std::string text;
  for (const std::string& r : rests) text += r + "\n";
  return text;
}

// The same text, numbers within a small tolerance (List prints six digits).
bool SameText(const std::string& a, const std::string& b) { return SameTextWithin(a, b, 1e-4, true); }

struct State {
  bool found = false;
  double time = -1;
  std::string rows;  // the timeline's rows with their keys and clips, in no pixel terms
  std::string now;
  int undo = -1, redo = -1;
  bool saved = false;
  std::vector<std::string> at;
};

// The looks of an output, in order.
std::vector<State> Looks(const std::string& out) {
  std::vector<State> looks;
  const std::vector<Printed> c = SplitAtCommands(out);
  for (size_t i = 0; i < c.size(); ++i) {
    if (c[i].command != "TMN_TimelineLayout") continue;
    State s;
    s.found = true;
    std::map<int, std::string> rows;
    for (const std::string& line : c[i].lines) {
      std::istringstream in(line);
      std::string w1, w2;
      in >> w1 >> w2;
      if (w2 == "view") {
        const size_t t = line.find(" time ");
        if (t != std::string::npos) s.time = std::atof(line.c_str() + t + 6);
      } else if (w2 == "row") {
        int n = 0;
        in >> n;
        const size_t q1 = line.find('"'), q2 = line.rfind('"');
        std::string text = line.substr(q1, q2 - q1 + 1);
        std::string kind;
        std::istringstream rest(line.substr(q2 + 1));
        rest >> kind;
        text += " " + kind;
        if (line.find(" hidden") != std::string::npos) text += " hidden";
        rows[n] = text;
      } else if (w2 == "key") {
        int n = 0, k = 0, x = 0, y = 0;
        double t = 0;
        in >> n >> k >> x >> y >> t;
        rows[n] += " key " + Num(t);
      } else if (w2 == "clip") {
        int n = 0, k = 0, x1 = 0, x2 = 0;
        double t = 0, len = 0;
        in >> n >> k >> x1 >> x2 >> t >> len;
        rows[n] += " clip " + Num(t) + "+" + Num(len);
      }
    }
    std::vector<std::string> sorted;
    for (const auto& [n, text] : rows) sorted.push_back(text);
    std::sort(sorted.begin(), sorted.end());
    for (const std::string& r : sorted) s.rows += r + "\n";
    size_t k = i + 1;
    if (k < c.size() && c[k].command == "List") s.now = CanonicalList(c[k++].lines);
    if (k < c.size() && c[k].command == "UndoRecords") {
      for (const std::string& line : c[k].lines)
        std::sscanf(line.c_str(), "Undo records: %d to undo, %d to redo.", &s.undo, &s.redo);
      ++k;
    }
    if (k < c.size() && c[k].command == "Save") {
      s.saved = true;
      for (const std::string& line : c[k].lines)
        if (line.find("failed") != std::string::npos) s.saved = false;
      ++k;
    }
    while (k + 1 < c.size() && c[k].command == "TMN_Seek" && c[k + 1].command == "List") {
      s.at.push_back(CanonicalList(c[k + 1].lines));
      k += 2;
    }
    looks.push_back(s);
  }
  return looks;
}

// The lines of one List that no line of the other matches (numbers within
// the tolerance): "- " expected and missing, "+ " got and not expected. The
// name of the first object on such a line goes to `object`.
std::string LineDiff(const std::string& want, const std::string& got, std::vector<std::string>& objects) {
  auto split = [](const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) lines.push_back(l);
    return lines;
  };
  const std::vector<std::string> w = split(want), g = split(got);
  std::vector<bool> used(g.size(), false);
  std::string d;
  auto nameOf = [](const std::string& line) {
    const size_t close = line.find('"', 1);
    return line.size() > 1 && line[0] == '"' && close != std::string::npos ? line.substr(1, close - 1) : line;
  };
  for (const std::string& l : w) {
    bool found = false;
    for (size_t i = 0; i < g.size() && !found; ++i)
      if (!used[i] && SameText(l, g[i])) used[i] = found = true;
    if (!found) {
      d += "  - " + l + "\n";
      if (std::find(objects.begin(), objects.end(), nameOf(l)) == objects.end()) objects.push_back(nameOf(l));
    }
  }
  for (size_t i = 0; i < g.size(); ++i)
    if (!used[i]) {
      d += "  + " + g[i] + "\n";
      if (std::find(objects.begin(), objects.end(), nameOf(g[i])) == objects.end()) objects.push_back(nameOf(g[i]));
    }
  return d;
}

// What differs between a look and the reference's; empty when nothing does.
std::string Compare(const State& got, const State& want, bool withNow, std::vector<std::string>& object) {
  std::ostringstream d;
  if (!got.found || !want.found) return "no look was printed\n";
  if (withNow && std::fabs(got.time - want.time) > 1e-6) {
    d << "the time: expected " << want.time << " got " << got.time << "\n";
    object.push_back("(the time)");
  }
  if (!got.saved) d << "Save failed\n";
  if (got.rows != want.rows) d << "the timeline (- expected, + got):\n" << LineDiff(want.rows, got.rows, object);
  if (withNow && !SameText(got.now, want.now))
    d << "where the objects stand now (- expected, + got):\n" << LineDiff(want.now, got.now, object);
  const char* times[] = {"0 s", "0.5 s", "1 s"};
  for (size_t i = 0; i < 3; ++i) {
    if (i >= got.at.size() || i >= want.at.size()) {
      d << "no List at " << times[i] << "\n";
      continue;
    }
    if (!SameText(got.at[i], want.at[i]))
      d << "at " << times[i] << " (- expected, + got):\n" << LineDiff(want.at[i], got.at[i], object);
  }
  return d.str();
}

// The counts of records each UndoRecords printed, in order.
std::vector<std::pair<int, int>> RecordCounts(const std::string& out) {
  std::vector<std::pair<int, int>> counts;
  for (const Printed& p : SplitAtCommands(out)) {
    if (p.command != "UndoRecords") continue;
    std::pair<int, int> c{-1, -1};
    for (const std::string& line : p.lines)
      std::sscanf(line.c_str(), "Undo records: %d to undo, %d to redo.", &c.first, &c.second);
    counts.push_back(c);
  }
  return counts;
}

// The model of what Undo gives back: the actions a fresh run makes (the
// effective chain), the steps still done (each with where it sits in that
// chain) and those undone (with the effective chain they were made after).
struct Model {
  std::vector<size_t> effective;
  std::vector<size_t> done;  // positions in `effective`
  std::vector<std::pair<size_t, std::vector<size_t>>> undone;

  void Apply(ActionKind kind, size_t action) {
    switch (kind) {
      case ActionKind::kStep:
        effective.push_back(action);
        done.push_back(effective.size() - 1);
        undone.clear();
        break;
      case ActionKind::kNone: effective.push_back(action); break;
      case ActionKind::kFloor:
        effective.push_back(action);
        done.clear();
        undone.clear();
        break;
      case ActionKind::kUndo:
        if (done.empty()) break;
        undone.push_back(
            {effective[done.back()], std::vector<size_t>(effective.begin(), effective.begin() + (long)done.back())});
        effective.resize(done.back());
        done.pop_back();
        break;
      case ActionKind::kRedo:
        if (undone.empty()) break;
        effective = undone.back().second;
        effective.push_back(undone.back().first);
        done.push_back(effective.size() - 1);
        undone.pop_back();
        break;
    }
  }
};

// The actions, each followed by the count of records. The fresh runs count
// too, so they run the same commands as the chain's run but the ones undone.
std::vector<std::string> ChainMacros(const Chain& chain, const std::vector<size_t>& actions, const std::string& scene) {
  // The scene is opened by a command, as the printed macro opens it.
  std::vector<std::string> m = {"Open " + scene};
  m.insert(m.end(), kTimelineOpen.begin(), kTimelineOpen.end());
  m.push_back("UndoRecords");
  for (size_t a : actions) {
    m.insert(m.end(), chain.actions[a].macros.begin(), chain.actions[a].macros.end());
    m.push_back("UndoRecords");
  }
  return m;
}

// The end presses: Undo for every step done, once more, then Redo as often.
struct Press {
  bool undo;
  std::vector<std::string> before;  // a seek (and Play, Stop) first
};

std::vector<Press> Presses(const Chain& chain, size_t steps) {
  std::vector<Press> presses;
  for (size_t k = 0; k < 2 * steps + 2; ++k) {
    Press p{k <= steps, {}};
    const double at = chain.pressAt[k % chain.pressAt.size()];
    if (at >= 0) {
      if (chain.playBeforePress)
        p.before = {"TMN_Seek " + Num(at), "TMN_Transport Play", "Wait 100", "TMN_Transport Stop"};
      p.before.push_back("TMN_Seek " + Num(at));
    }
    presses.push_back(p);
  }
  return presses;
}

Model Predicted(const Chain& chain) {
  Model m;
  for (size_t a = 0; a < chain.actions.size(); ++a) m.Apply(chain.actions[a].kind, a);
  return m;
}

std::string Label(const Chain& chain, size_t action) { return "\"" + chain.actions[action].what + "\""; }

}  // namespace

namespace {

uint64_t SplitMix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// The host's id seed is a decimal number below 2^63 (any whole number would
// do; this keeps it short to type).
uint64_t IdSeed(const Chain& chain, uint64_t which) {
  return SplitMix(SplitMix(chain.seed ^ SplitMix(chain.idSalt)) + which) >> 1;
}

std::vector<std::string> IdSeedArgs(uint64_t seed) { return {"--id-seed", std::to_string(seed)}; }

}  // namespace

uint64_t SceneIdSeed(const Chain& chain) { return IdSeed(chain, 1); }
uint64_t RunIdSeed(const Chain& chain) { return IdSeed(chain, 2); }

bool MakeScene(const std::vector<size_t>& parts, const std::string& workDir, uint64_t idSeed) {
  std::filesystem::create_directories(workDir + "/scene-home");
  std::vector<std::string> macros = SceneMacros(parts);
  macros.push_back("Save " + workDir + "/scene.vdoc");
  const std::vector<HostRun> runs =
      RunHostProgramsAtMost({MacroArgs(macros, IdSeedArgs(idSeed))}, {workDir + "/scene-home"}, 1);
  return runs[0].exitCode == 0 && std::filesystem::exists(workDir + "/scene.vdoc");
}

Outcome CheckChain(const Chain& chain, const std::string& workDir, size_t atOnce) {
  Outcome outcome;
  const std::string scene = workDir + "/scene.vdoc";
  // The presses at the end: as many Undo as the chain's actions could leave
  // steps, once more, then Redo as often. A command that changed nothing
  // leaves no record, so fewer may be left; the presses past them give
  // nothing back.
  const size_t pressesEach = Predicted(chain).done.size();
  const std::vector<Press> presses = Presses(chain, pressesEach);
  auto home = [&](const std::string& name) {
    const std::string h = workDir + "/" + name;
    std::filesystem::remove_all(h);
    std::filesystem::create_directories(h);
    return h;
  };
  // What each run was given and printed stays beside it, for a look by hand.
  auto keep = [](const std::string& h, const std::vector<std::string>& macros, const HostRun& run) {
    std::string given;
    for (const std::string& m : macros) given += m + "\n";
    WriteFileBytes(h + "/run.macro", given);
    WriteFileBytes(h + "/run.out", run.out);
  };
  auto add = [&](std::string category, std::string where, std::string detail, size_t press,
                 std::vector<std::string> objects = {}) {
    if (objects.empty()) objects.push_back("(no object)");
    outcome.differences.push_back(
        {std::move(category), std::move(where), std::move(detail), press, std::move(objects)});
  };

  // The chain's own run: the actions, each followed by the count of records;
  // a look; every press with a look; the last state saved and opened, looked at.
  std::vector<size_t> all(chain.actions.size());
  for (size_t a = 0; a < all.size(); ++a) all[a] = a;
  std::vector<std::string> main = ChainMacros(chain, all, scene);
  const std::vector<std::string> first = Look("look0.vdoc");
  main.insert(main.end(), first.begin(), first.end());
  for (size_t k = 0; k < presses.size(); ++k) {
    main.insert(main.end(), presses[k].before.begin(), presses[k].before.end());
    main.insert(main.end(), {presses[k].undo ? "Undo" : "Redo", "Wait 50"});
    const std::vector<std::string> look = Look("look" + std::to_string(k + 1) + ".vdoc");
    main.insert(main.end(), look.begin(), look.end());
  }
  main.insert(main.end(), {"Save end.vdoc", "Open end.vdoc"});
  const std::vector<std::string> end = Look("reopened.vdoc");
  main.insert(main.end(), end.begin(), end.end());
  const std::string mainHome = home("main");
  const HostRun run = RunHostProgramsAtMost({MacroArgs(main, IdSeedArgs(RunIdSeed(chain)))}, {mainHome}, 1)[0];
  ++outcome.hostRuns;
  keep(mainHome, main, run);
  if (run.exitCode != 0) {
    outcome.chainRan = false;
    std::string failed;
    std::istringstream in(run.out);
    std::string line;
    // The lines that say why: a command that failed (not a count of failures,
    // "failed=0"), answers not used, a command left short of answers, a
    // pick by name that found nothing to pick.
    auto says = [&](const char* what) {
      for (size_t at = line.find(what); at != std::string::npos; at = line.find(what, at + 1))
        if (line.compare(at + std::strlen(what), 1, "=") != 0) return true;
      return false;
    };
    while (std::getline(in, line))
      if (says("failed") || says("not used") || says("not a valid") || says("Unknown command") ||
          says("needs more input") || says("is hidden or locked") || says("no object is named"))
        failed += line + "\n";
    add("run", "the chain's run", failed.empty() ? "exit code " + std::to_string(run.exitCode) + "\n" : failed, 0);
  }

  // Records: a step leaves one (or none when it changed nothing), a seek,
  // Play and Stop or Save none, Save and Open leaves none at all, Undo and
  // Redo move one. The model of what Undo gives back follows what was left.
  const std::vector<std::pair<int, int>> counts = RecordCounts(run.out);
  if (counts.size() < chain.actions.size() + 1) {
    add("run", "the chain's run", "fewer record counts than actions\n", 0);
    return outcome;
  }
  Model model;
  for (size_t a = 0; a < chain.actions.size(); ++a) {
    ActionKind kind = chain.actions[a].kind;
    const int du = counts[a + 1].first - counts[a].first;
    if (kind == ActionKind::kStep && du == 0 && counts[a + 1].second == counts[a].second) kind = ActionKind::kNone;
    int u = counts[a].first, r = counts[a].second;
    switch (kind) {
      case ActionKind::kStep:
        ++u;
        r = 0;
        break;
      case ActionKind::kNone: break;
      case ActionKind::kFloor:
        u = 0;
        r = 0;
        break;
      case ActionKind::kUndo:
        if (u > 0) {
          --u;
          ++r;
        }
        break;
      case ActionKind::kRedo:
        if (r > 0) {
          --r;
          ++u;
        }
        break;
    }
    if (counts[a + 1].first != u || counts[a + 1].second != r) {
      const char* what = kind == ActionKind::kStep    ? "one step"
                         : kind == ActionKind::kNone  ? "no step"
                         : kind == ActionKind::kFloor ? "a floor"
                                                      : "a press";
      add("records", "after action " + std::to_string(a + 1) + " " + Label(chain, a),
          "expected " + std::to_string(u) + " undo and " + std::to_string(r) + " redo records (this action: " + what +
              "), got " + std::to_string(counts[a + 1].first) + " and " + std::to_string(counts[a + 1].second) + " (" +
              (du >= 0 ? "+" : "") + std::to_string(du) + " undo)\n",
          0, {chain.actions[a].what});
      return outcome;
    }
    model.Apply(kind, a);
  }
  const size_t steps = model.done.size();
  const bool redoLeftAtEnd = !model.undone.empty();

  // The fresh runs: one per effective chain a look is compared with.
  std::vector<std::vector<size_t>> refs;
  auto refOf = [&](const std::vector<size_t>& e) {
    const auto it = std::find(refs.begin(), refs.end(), e);
    if (it != refs.end()) return (size_t)(it - refs.begin());
    refs.push_back(e);
    return refs.size() - 1;
  };
  std::vector<size_t> expectedRef(presses.size() + 1);
  Model m = model;
  expectedRef[0] = refOf(m.effective);
  for (size_t k = 0; k < presses.size(); ++k) {
    m.Apply(presses[k].undo ? ActionKind::kUndo : ActionKind::kRedo, 0);
    expectedRef[k + 1] = refOf(m.effective);
  }
  // A press with nothing left to give back finds the scene as the looks
  // before it left it: their seeks dropped every hand change, one that
  // holds into the next pass too (a change made where no pass posed the
  // object). Its fresh run looks twice, and it is compared with the second.
  std::vector<bool> looksTwice(refs.size(), false);
  for (const size_t k : {steps + 1, 2 * steps + 2})
    if (k < expectedRef.size()) looksTwice[expectedRef[k]] = true;
  std::vector<std::vector<std::string>> args, given;
  std::vector<std::string> homes;
  for (size_t r = 0; r < refs.size(); ++r) {
    std::vector<std::string> macros = ChainMacros(chain, refs[r], scene);
    const std::vector<std::string> look = Look("ref.vdoc");
    macros.insert(macros.end(), look.begin(), look.end());
    if (looksTwice[r]) macros.insert(macros.end(), look.begin(), look.end());
    args.push_back(MacroArgs(macros, IdSeedArgs(RunIdSeed(chain))));
    given.push_back(macros);
    homes.push_back(home("ref" + std::to_string(r)));
  }
  const std::vector<HostRun> runs = RunHostProgramsAtMost(args, homes, atOnce);
  outcome.hostRuns += runs.size();
  for (size_t r = 0; r < runs.size(); ++r) keep(homes[r], given[r], runs[r]);

  // States: each look against its fresh run's.
  const std::vector<State> looks = Looks(run.out);
  if (looks.size() != presses.size() + 2) {
    add("run", "the chain's run",
        "expected " + std::to_string(presses.size() + 2) + " looks, got " + std::to_string(looks.size()) + "\n", 0);
    return outcome;
  }
  std::vector<State> refLooks, refLooksAgain;
  for (const HostRun& r : runs) {
    const std::vector<State> l = Looks(r.out);
    refLooks.push_back(l.empty() ? State{} : l.front());
    refLooksAgain.push_back(l.size() < 2 ? refLooks.back() : l[1]);
  }
  size_t undoneSoFar = 0, redoneSoFar = 0;
  for (size_t k = 0; k <= presses.size(); ++k) {
    std::string where;
    std::string category = "undo";
    if (k == 0) {
      where = "after the chain";
      category = "chain";
    } else if (presses[k - 1].undo) {
      ++undoneSoFar;
      if (undoneSoFar > steps)
        where = "Undo x " + std::to_string(undoneSoFar) + " (nothing left to undo)";
      else
        where = "Undo x " + std::to_string(undoneSoFar) + " (of " +
                Label(chain, model.effective[model.done[steps - undoneSoFar]]) + ")";
    } else {
      ++redoneSoFar;
      category = "redo";
      if (redoneSoFar > steps) {
        if (redoLeftAtEnd) continue;  // redoes a step undone inside the chain
        where = "Redo x " + std::to_string(redoneSoFar) + " (nothing left to redo)";
      } else {
        where = "Redo x " + std::to_string(redoneSoFar) + " (of " +
                Label(chain, model.effective[model.done[redoneSoFar - 1]]) + ")";
      }
    }
    // A press with nothing left to give back changes nothing: the time and the
    // hand's change are where the seek before it left them, so only that
    // press's own "now" is not compared. Every other press, the Redos after
    // the extra Undo included, is.
    std::vector<std::string> objects;
    const bool givesNothing = k > 0 && (presses[k - 1].undo ? undoneSoFar > steps : redoneSoFar > steps);
    const State& want = givesNothing ? refLooksAgain[expectedRef[k]] : refLooks[expectedRef[k]];
    const std::string diff = Compare(looks[k], want, !givesNothing, objects);
    if (!diff.empty()) add(category, where, diff, k, objects);
    // The counts of records after the press.
    const int wantUndo = (int)steps - (int)std::min(undoneSoFar, steps) + (int)std::min(redoneSoFar, steps);
    if (k > 0 && looks[k].undo != wantUndo)
      add("records", where,
          "expected " + std::to_string(wantUndo) + " undo records, got " + std::to_string(looks[k].undo) + "\n", k,
          {"(the count after a press)"});
  }
  // Saved and opened, the last state plays as it did (the time and the hand's
  // change are not kept: the look before the Save sought away).
  const State& reopened = looks.back();
  const State& last = looks[presses.size()];
  std::vector<std::string> objects;
  std::string diff = Compare(reopened, last, false, objects);
  if (run.out.find("is not a valid document") != std::string::npos) {
    diff += "the saved document did not open\n";
    objects.insert(objects.begin(), "(the document)");
  }
  if (!diff.empty()) add("reopen", "after Save and Open at the end", diff, presses.size(), objects);
  return outcome;
}

std::string MacroText(const Chain& chain, size_t presses, bool reopened) {
  // Two scripts, as the check runs them: the scene made and saved in one
  // session, the chain in another that opens it.
  std::ostringstream t;
  t << "-- scene.macro (vorlane-host --id-seed " << SceneIdSeed(chain) << " --script scene.macro):\n";
  for (const std::string& m : SceneMacros(chain.sceneParts)) t << m << "\n";
  t << "Save scene.vdoc\n-- chain.macro (then vorlane-host --id-seed " << RunIdSeed(chain)
    << " --script chain.macro, in the same folder):\nOpen scene.vdoc\n";
  for (const std::string& m : kTimelineOpen) t << m << "\n";
  for (const Action& a : chain.actions)
    for (const std::string& m : a.macros) t << m << "\n";
  const Model model = Predicted(chain);
  const std::vector<Press> all = Presses(chain, model.done.size());
  // Each press comes after the look the run takes before it: its seeks are
  // part of what the press finds (the time, the hand changes they dropped).
  for (size_t k = 0; k < presses && k < all.size(); ++k) {
    for (const std::string& m : Look("look" + std::to_string(k) + ".vdoc")) t << m << "\n";
    for (const std::string& m : all[k].before) t << m << "\n";
    t << (all[k].undo ? "Undo" : "Redo") << "\nWait 50\n";
  }
  for (const std::string& m : Look("look" + std::to_string(presses) + ".vdoc")) t << m << "\n";
  if (reopened) {
    t << "Save end.vdoc\nOpen end.vdoc\n";
    for (const std::string& m : Look("reopened.vdoc")) t << m << "\n";
  }
  return t.str();
}

namespace {

// The candidate still fails as the original did.
bool StillFails(const Chain& c, const std::string& category, const std::string& object, const std::string& workDir,
                size_t atOnce, bool originalRan, size_t& runs) {
  const Outcome o = CheckChain(c, workDir, atOnce);
  runs += o.hostRuns;
  if (category != "run" && o.chainRan != originalRan) return false;
  for (const Difference& d : o.differences)
    if (d.category == category && std::find(d.objects.begin(), d.objects.end(), object) != d.objects.end()) return true;
  return false;
}

// Delta debugging over the items of a list: drops chunks while the test still holds.
template <class T, class Test>
std::vector<T> Minimise(std::vector<T> items, Test stillFails) {
  size_t n = 2;
  while (items.size() >= 2) {
    const size_t chunk = (items.size() + n - 1) / n;
    bool dropped = false;
    for (size_t start = 0; start < items.size(); start += chunk) {
      std::vector<T> rest(items.begin(), items.begin() + (long)start);
      rest.insert(rest.end(), items.begin() + (long)std::min(items.size(), start + chunk), items.end());
      if (rest.empty()) continue;
      if (stillFails(rest)) {
        items = rest;
        n = std::max<size_t>(n - 1, 2);
        dropped = true;
        break;
      }
    }
    if (dropped) continue;
    if (chunk == 1) break;
    n = std::min(items.size(), 2 * n);
  }
  return items;
}

}  // namespace

Chain Shrink(const Chain& chain, const std::string& category, const std::string& object, const std::string& workDir,
             size_t atOnce, size_t& runs) {
  const bool originalRan = CheckChain(chain, workDir, atOnce).chainRan;
  Chain best = chain;
  best.actions = Minimise(chain.actions, [&](const std::vector<Action>& actions) {
    Chain c = best;
    c.actions = actions;
    return StillFails(c, category, object, workDir, atOnce, originalRan, runs);
  });
  // Then the scene: each candidate scene is made in a folder of its own.
  size_t tried = 0;
  best.sceneParts = Minimise(best.sceneParts, [&](const std::vector<size_t>& parts) {
    const std::string dir = workDir + "/scene" + std::to_string(tried++);
    std::filesystem::create_directories(dir);
    ++runs;
    Chain c = best;
    c.sceneParts = parts;
    if (!MakeScene(parts, dir, SceneIdSeed(c))) return false;
    const bool fails = StillFails(c, category, object, dir, atOnce, originalRan, runs);
    std::filesystem::remove_all(dir);
    return fails;
  });
  return best;
}

}  // namespace vorlane::host::test::undo_chains
