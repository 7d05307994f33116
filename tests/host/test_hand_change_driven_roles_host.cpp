// A hand change of an object something else places, at a posed time: a
// kinematic constraint's follower (Attach), its keyed driver, the body of a
// JX mechanism pinned to a keyed body, an object GD1 carries along a path,
// and the proxy GD2 bends in its source's place. Each has a driver keyed, or
// a path clip, over the first second; at 0.5 s the object is moved, turned,
// scaled, or moved then turned, and then the user seeks away and back, plays
// and stops, undoes and redoes every step, exports, saves and opens, or keys
// it. A follower keeps what the hand did (the move rebinds it), and so does a
// mechanism body (the arrangement at rest takes it, as far as the pin to the
// keyed body allows); the GD1 rider and the GD2 proxy drop it at the next
// pose, as a lone keyed object does, and so does a keyed driver of a
// constraint (its follower follows the driver's keys, not the hand). Undo gives back the List before
// the gesture and Redo the one after it; an export, and a Save and an Open,
// change nothing the user did (every object as the hand left it, then as the
// role says after a seek away and back); K keys the object where the hand
// left it (a keyed driver carries its follower with it) and leaves the keys
// at 1 s as they were. Keyed, the GD1 rider stands on its key (the key track
// outranks the path), and the GD2 proxy goes on bending along its path,
// placed by its key: at 1 s it stands where the bend puts it, changed as the
// hand changed it. One host run holds every row side by side (10 apart
// in y); each bound pair is named in both orders of its ids.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hand_change_rows.h"
#include "host_test_util.h"

using namespace vorlane::host::test;

namespace {

enum class DrivenRole { Follower, Driver, Body, Rider, Proxy };

std::string RowPoint(double x, double y, double z) {
  return std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z);
}

struct DrivenRow {
  DrivenRole role;
  std::string what;
  std::string moved;  // the object the hand changes
  std::string other;  // the other of a bound pair, which ends where it stood before the gesture; "" for a path
  double y;
  size_t gestureSteps;  // undo steps of the gesture
  bool quarterTurn;     // the gesture turns the object a quarter turn about z
  bool movesOnly;       // the gesture only moves the object
  const hand_change::HandGesture* gesture;
};

// Whether the role keeps a hand change of its object through the next pose:
// a follower is bound again where the hand left it, a mechanism's
// arrangement at rest takes a body's.
bool KeepsTheChange(DrivenRole r) { return r == DrivenRole::Follower || r == DrivenRole::Body; }

// Where an Attach follower stands once its driver is keyed where the hand
// left it: carried with the driver's frame (its base point at the box's
// centre), turned as the driver was turned and never scaled, so that it
// keeps its whole relative pose.
hand_change::Box CarriedWithDriver(const hand_change::Box& follower, const hand_change::Box& driverWas,
                                   const hand_change::Box& driverNow, bool quarterTurn) {
  const double cx = (driverWas[0] + driverWas[3]) / 2, cy = (driverWas[1] + driverWas[4]) / 2,
               cz = (driverWas[2] + driverWas[5]) / 2;
  hand_change::Box b = follower;
  if (quarterTurn)  // a quarter turn about z through the driver's centre
    b = {cx - (follower[4] - cy), cy + (follower[0] - cx), follower[2],
         cx - (follower[1] - cy), cy + (follower[3] - cx), follower[5]};
  const double shift[3] = {(driverNow[0] + driverNow[3]) / 2 - cx, (driverNow[1] + driverNow[4]) / 2 - cy,
                           (driverNow[2] + driverNow[5]) / 2 - cz};
  for (size_t i = 0; i < b.size(); ++i) b[i] += shift[i % 3];
  return b;
}

class HandChangeDrivenRolesHost : public HostMacroTest {};

TEST_F(HandChangeDrivenRolesHost, AHandChangeEndsAsTheRoleSays) {
  const struct {
    DrivenRole role;
    const char* name;
    bool idOrders;  // the object and its driver named in both id orders
  } roles[] = {{DrivenRole::Follower, "constraint follower", true},
               {DrivenRole::Driver, "keyed constraint driver", true},
               {DrivenRole::Body, "JX body pinned to a keyed body", true},
               {DrivenRole::Rider, "GD1 rider", false},
               {DrivenRole::Proxy, "GD2 source behind its proxy", false}};
  // The boxes, all 2 x 1 x 1 at the origin, made and saved first, so that
  // each pair is named by the order of its ids.
  size_t boxes = 0;
  for (const auto& r : roles) boxes += (r.idOrders ? 4 : 1) * std::size(hand_change::kHandGestures);
  const std::string made = dir.File("boxes.vdoc");
  const std::vector<std::string> ids = hand_change::SavedBoxIds(dir, boxes, made);
  ASSERT_EQ(ids.size(), boxes);

  // At 0 s the object stands at (2,y,0)-(4,y+1,1) and its driver at
  // (0,y+1,0)-(2,y+2,1); the driver is keyed +3 in x at 1 s.
  std::vector<std::string> scene, drivers, binds;
  std::vector<DrivenRow> rows;
  size_t next = 0;
  for (const hand_change::HandGesture& g : hand_change::kHandGestures)
    for (const auto& r : roles)
      for (int order = 0; order < (r.idOrders ? 2 : 1); ++order) {
        const double y = 10.0 * static_cast<double>(rows.size());
        const std::string tag = std::to_string(rows.size());
        DrivenRow row{r.role,
                      std::string(g.name) + ", " + r.name,
                      "B" + tag,
                      "",
                      y,
                      g.macros(y).size(),
                      std::string(g.name).find("turn") != std::string::npos,
                      std::string(g.name) == "move",
                      &g};
        if (r.idOrders) row.what += order == 0 ? ", its id first" : ", its driver's id first";
        // Of a pair, the object's id orders first in the first row, the driver's in the second.
        const std::string objectId = ids[next + (order == 0 ? 0 : 1)];
        scene.insert(scene.end(),
                     {"SelNone", "SelID " + objectId, "Name " + row.moved, "Move 0,0,0 " + RowPoint(2, y, 0)});
        if (r.idOrders) {
          row.other = "D" + tag;
          const std::string driverId = ids[next + (order == 0 ? 1 : 0)];
          scene.insert(scene.end(),
                       {"SelNone", "SelID " + driverId, "Name " + row.other, "Move 0,0,0 " + RowPoint(0, y + 1, 0)});
          drivers.push_back(row.other);
        }
        next += r.idOrders ? 2 : 1;
        switch (r.role) {
          case DrivenRole::Follower:
            binds.insert(binds.end(), {"SelNone", "TMN_Attach @" + row.other + " @" + row.moved});
            break;
          case DrivenRole::Driver:
            // The hand changes the keyed driver; its follower follows.
            binds.insert(binds.end(), {"SelNone", "TMN_Attach @" + row.other + " @" + row.moved});
            std::swap(row.moved, row.other);
            break;
          case DrivenRole::Body:
            // The pin at the corner the two bodies share.
            binds.insert(binds.end(),
                         {"SelNone", "Box " + RowPoint(1.95, y + 0.95, 0.45) + " " + RowPoint(2.05, y + 1.05, 0.55),
                          "Name M" + tag, "SelNone", "SelName " + row.other, "SelName " + row.moved, "SelName M" + tag,
                          "XYZSetBasePoint", "SelNone", "JXCX1 @" + row.other + " @" + row.moved + " @M" + tag});
            break;
          case DrivenRole::Rider:
            binds.insert(binds.end(), {"SelNone", "Line " + RowPoint(0, y + 2, 0) + " " + RowPoint(10, y + 2, 0),
                                       "Name P" + tag, "SelNone", "GD1 @P" + tag + " @" + row.moved});
            break;
          case DrivenRole::Proxy:
            binds.insert(binds.end(), {"SelNone", "Line " + RowPoint(0, y + 2, 0) + " " + RowPoint(10, y + 2, 0),
                                       "Name P" + tag, "SelNone", "GD2 @P" + tag + " @" + row.moved});
            row.moved += "_proxy";
            break;
        }
        rows.push_back(row);
      }
  ASSERT_EQ(next, ids.size());

  std::vector<std::string> macros = scene;
  const auto selectDrivers = [&] {
    macros.push_back("SelNone");
    for (const std::string& d : drivers) macros.push_back("SelName " + d);
  };
  selectDrivers();
  macros.insert(macros.end(), {"K", "TMN_Seek 1"});
  selectDrivers();
  macros.insert(macros.end(), {"Move 0,0,0 3,0,0", "K", "SelNone", "TMN_Seek 0"});
  macros.insert(macros.end(), binds.begin(), binds.end());
  // Where every object stands at 1 s, before any hand change: a K at 0.5 s
  // changes nothing of the keys at 1 s.
  macros.insert(macros.end(), {"SelNone", "TMN_Seek 1", "Wait 50", "List"});

  // Each phase: List at 0.5 s (before), every row's gesture, List (as the
  // hand left it), then what the user does next and its Lists.
  size_t steps = 0;
  for (const DrivenRow& row : rows) steps += row.gestureSteps;
  const std::vector<std::string> undoAll(steps, "Undo"), redoAll(steps, "Redo");
  std::vector<std::string> keyMoved;
  for (const DrivenRow& row : rows) keyMoved.push_back("SelName " + row.moved);
  // What a List after the gesture should show: the List before it, the one
  // the hand left, or either as the role says.
  enum class Want { Before, Hand, AsTheRoleSays };
  struct Phase {
    const char* name;
    std::vector<std::string> next;                       // each "List" in it is checked
    std::vector<std::pair<std::string, Want>> outcomes;  // one a List of `next`, but K's List at 1 s
  };
  const std::vector<std::string> seekAwayAndBack = {"TMN_Seek 0.6", "TMN_Seek 0.5", "Wait 50", "List"};
  const std::string saved = dir.File("gestured.vdoc"), abc = dir.File("gestured.abc"),
                    exported = dir.File("exported.vdoc");
  // Export, Save and Open come before K, which changes the keys.
  const Phase phases[] = {
      {"seek away and back", {"TMN_Seek 0.6", "TMN_Seek 0.5", "List"}, {{"", Want::AsTheRoleSays}}},
      {"Play and Stop",
       {"TMN_Transport Play", "Wait 100", "TMN_Transport Stop", "TMN_Seek 0.5", "List"},
       {{"", Want::AsTheRoleSays}}},
      {"Undo and Redo",
       Joined({undoAll, {"Wait 50", "List"}, redoAll, {"Wait 50", "List"}}),
       {{"all undone", Want::Before}, {"all redone", Want::Hand}}},
      // The export gives the record back what the user did: a Save after it stores it.
      {"export",
       Joined({AbcExportClick(abc),
               {"Wait 50", "List", "Save " + exported, "Open " + exported, "Wait 50", "List"},
               seekAwayAndBack}),
       {{"exported", Want::Hand},
        {"then saved and opened", Want::Hand},
        {"then seek away and back", Want::AsTheRoleSays}}},
      {"Save and Open",
       Joined({{"Save " + saved, "Open " + saved, "Wait 50", "List"}, seekAwayAndBack}),
       {{"opened", Want::Hand}, {"then seek away and back", Want::AsTheRoleSays}}},
      {"K",
       Joined({{"SelNone"}, keyMoved, {"K", "SelNone", "TMN_Seek 0.6", "TMN_Seek 0.5", "List", "TMN_Seek 1", "List"}}),
       {{"keyed", Want::Hand}}},
  };
  for (const Phase& phase : phases) {
    macros.insert(macros.end(), {"TMN_Seek 0.5", "Wait 50", "List"});
    for (size_t r = 0; r < rows.size(); ++r) {
      const hand_change::HandGesture& g =
          hand_change::kHandGestures[r / (rows.size() / std::size(hand_change::kHandGestures))];
      macros.insert(macros.end(), {"SelNone", "SelName " + rows[r].moved});
      const std::vector<std::string> gesture = g.macros(rows[r].y);
      macros.insert(macros.end(), gesture.begin(), gesture.end());
    }
    macros.insert(macros.end(), {"SelNone", "Wait 50", "List"});
    macros.insert(macros.end(), phase.next.begin(), phase.next.end());
  }
  const HostRun run = RunHostProgram(MacroArgs(macros, {"--open", made}), dir.Path());
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::vector<std::vector<ListLine>> lists = AbcListsAfter(run.out, 0);

  size_t expectedLists = 1;
  for (size_t p = 0; p < std::size(phases); ++p) {
    expectedLists += 2;
    size_t after = 0;
    for (const std::string& m : phases[p].next) after += m == "List" ? 1 : 0;
    expectedLists += after;
  }
  ASSERT_EQ(lists.size(), expectedLists) << run.out;

  const std::vector<ListLine>& atOneSecond = lists[0];
  size_t at = 1;
  for (size_t p = 0; p < std::size(phases); ++p) {
    const std::vector<ListLine>& before = lists[at++];
    const std::vector<ListLine>& hand = lists[at++];
    const std::string phase = phases[p].name;
    for (const auto& [when, want] : phases[p].outcomes) {
      const std::vector<ListLine>& got = lists[at++];
      for (const DrivenRow& row : rows) {
        const std::string what = row.what + ", " + phase + (when.empty() ? "" : " (" + when + ")");
        hand_change::Box was, moved, now;
        ASSERT_TRUE(hand_change::NamedBox(before, row.moved, was)) << what;
        ASSERT_TRUE(hand_change::NamedBox(hand, row.moved, moved)) << what;
        ASSERT_TRUE(hand_change::NamedBox(got, row.moved, now)) << what;
        // A mechanism body gives way to its keyed body through the pin: a
        // move off the pin may leave it where it stood.
        if (row.role != DrivenRole::Body || !row.movesOnly)
          EXPECT_FALSE(hand_change::NearBox(was, moved)) << what << ": the hand changed nothing";
        const bool kept = want == Want::Hand || (want == Want::AsTheRoleSays && KeepsTheChange(row.role));
        const hand_change::Box& expected = kept ? moved : was;
        EXPECT_TRUE(hand_change::NearBox(now, expected, 1e-4))
            << what << ": " << row.moved << " expected " << hand_change::BoxText(expected) << " got "
            << hand_change::BoxText(now);
        if (row.other.empty()) continue;
        // The other of the pair stands as the List the moved object matches
        // shows it.
        hand_change::Box otherWas, otherMoved, otherNow;
        ASSERT_TRUE(hand_change::NamedBox(before, row.other, otherWas)) << what;
        ASSERT_TRUE(hand_change::NamedBox(hand, row.other, otherMoved)) << what;
        ASSERT_TRUE(hand_change::NamedBox(got, row.other, otherNow)) << what;
        // A driver keyed where the hand left it carries its follower, which
        // did not follow the unkeyed change.
        const hand_change::Box otherExpected = phase == "K" && row.role == DrivenRole::Driver
                                                   ? CarriedWithDriver(otherWas, was, moved, row.quarterTurn)
                                               : kept ? otherMoved
                                                      : otherWas;
        EXPECT_TRUE(hand_change::NearBox(otherNow, otherExpected, 1e-4))
            << what << ": " << row.other << " expected " << hand_change::BoxText(otherExpected) << " got "
            << hand_change::BoxText(otherNow);
      }
    }
    if (phase != "K") continue;
    // At 1 s the keyed driver of each pair, and the follower of a driver,
    // stand where they stood before the hand change and its K; the GD1 rider
    // stands on its one key, where the hand left it; the GD2 proxy where its
    // path bends it at 1 s, with the keyed change.
    const std::vector<ListLine>& later = lists[at++];
    for (const DrivenRow& row : rows) {
      if (row.role == DrivenRole::Rider || row.role == DrivenRole::Proxy) {
        const std::string what = row.what + ", K, at 1 s";
        hand_change::Box keyed, unchanged, now;
        ASSERT_TRUE(hand_change::NamedBox(lists[at - 2], row.moved, keyed)) << what;
        ASSERT_TRUE(hand_change::NamedBox(atOneSecond, row.moved, unchanged)) << what;
        ASSERT_TRUE(hand_change::NamedBox(later, row.moved, now)) << what;
        const hand_change::Box expected = row.role == DrivenRole::Rider ? keyed : row.gesture->apply(unchanged, row.y);
        EXPECT_TRUE(hand_change::NearBox(now, expected, 1e-4))
            << what << ": " << row.moved << " expected " << hand_change::BoxText(expected) << " got "
            << hand_change::BoxText(now);
      }
      if (row.other.empty()) continue;
      std::vector<std::string> unchanged = {row.role == DrivenRole::Driver ? row.moved : row.other};
      if (row.role == DrivenRole::Driver) unchanged.push_back(row.other);
      for (const std::string& name : unchanged) {
        const std::string what = row.what + ", K, at 1 s";
        hand_change::Box was, now;
        ASSERT_TRUE(hand_change::NamedBox(atOneSecond, name, was)) << what;
        ASSERT_TRUE(hand_change::NamedBox(later, name, now)) << what;
        EXPECT_TRUE(hand_change::NearBox(now, was, 1e-4))
            << what << ": " << name << " expected " << hand_change::BoxText(was) << " got "
            << hand_change::BoxText(now);
      }
    }
  }
}

// Mechanisms side by side, each a body pinned to a keyed driver (keyed +3 in
// x from 0 s to 1 s): at 0.5 s every driver stands on its keys, whichever
// body the ids or the other mechanisms make the solve look at first. A body
// turned there by hand gives way to its keyed driver through the pin: the
// driver stays on its keys, and the turn is the mechanism's arrangement,
// which a seek away and back gives again. Each pair is named in both orders
// of its ids.
// Pairs of a body Bi and its driver Di pinned at the corner they share
// (marker Mi), 10 apart in y, the body's id first in every other pair: the
// macros that name and place them, the picks of the drivers, the binds.
struct PinnedPairs {
  std::vector<std::string> macros, drivers, binds;
};
PinnedPairs PinPairs(const std::vector<std::string>& ids, size_t pairs) {
  PinnedPairs p;
  for (size_t i = 0; i < pairs; ++i) {
    const double y = 10.0 * static_cast<double>(i);
    const std::string tag = std::to_string(i), body = "B" + tag, driver = "D" + tag, marker = "M" + tag;
    const bool bodyFirst = i % 2 == 0;
    p.macros.insert(p.macros.end(),
                    {"SelNone", "SelID " + ids[2 * i + (bodyFirst ? 0 : 1)], "Name " + body,
                     "Move 0,0,0 " + RowPoint(2, y, 0), "SelNone", "SelID " + ids[2 * i + (bodyFirst ? 1 : 0)],
                     "Name " + driver, "Move 0,0,0 " + RowPoint(0, y + 1, 0)});
    p.drivers.push_back("SelName " + driver);
    p.binds.insert(p.binds.end(),
                   {"SelNone", "Box " + RowPoint(1.95, y + 0.95, 0.45) + " " + RowPoint(2.05, y + 1.05, 0.55),
                    "Name " + marker, "SelNone", "SelName " + driver, "SelName " + body, "SelName " + marker,
                    "XYZSetBasePoint", "SelNone", "JXCX1 @" + driver + " @" + body + " @" + marker});
  }
  return p;
}

TEST_F(HandChangeDrivenRolesHost, EveryKeyedBodyOfAMechanismStandsOnItsKeysAndAHandTurnedBodyGivesWay) {
  const size_t pairs = 4;
  const std::string made = dir.File("bodies.vdoc");
  const std::vector<std::string> ids = hand_change::SavedBoxIds(dir, 2 * pairs, made);
  ASSERT_EQ(ids.size(), 2 * pairs);
  const PinnedPairs pinned = PinPairs(ids, pairs);
  std::vector<std::string> macros = pinned.macros, turns;
  const std::vector<std::string>&drivers = pinned.drivers, &binds = pinned.binds;
  for (size_t i = 0; i < pairs; ++i)
    turns.insert(turns.end(), {"SelNone", "SelName B" + std::to_string(i),
                               "Rotate " + RowPoint(3.5, 10.0 * static_cast<double>(i), 0) + " 90"});
  macros = Joined({macros,
                   {"SelNone"},
                   drivers,
                   {"K", "TMN_Seek 1", "SelNone"},
                   drivers,
                   {"Move 0,0,0 3,0,0", "K", "SelNone", "TMN_Seek 0"},
                   binds,
                   {"SelNone", "TMN_Seek 0.5", "Wait 50", "List"},
                   turns,
                   {"SelNone", "Wait 50", "List", "TMN_Seek 0.6", "TMN_Seek 0.5", "List"}});
  const HostRun run = RunHostProgram(MacroArgs(macros, {"--open", made}), dir.Path());
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::vector<std::vector<ListLine>> lists = AbcListsAfter(run.out, 0);
  ASSERT_EQ(lists.size(), 3u) << run.out;
  for (size_t i = 0; i < pairs; ++i) {
    const double y = 10.0 * static_cast<double>(i);
    const std::string tag = std::to_string(i);
    const hand_change::Box keyed = {1.5, y + 1, 0, 3.5, y + 2, 1}, carried = {3.5, y, 0, 5.5, y + 1, 1};
    hand_change::Box driver, body, turned;
    for (size_t l = 0; l < lists.size(); ++l) {
      const std::string what = "pair " + tag + (i % 2 == 0 ? ", the body's id first" : ", the driver's id first") +
                               (l == 0   ? ", at 0.5 s"
                                : l == 1 ? ", the body turned"
                                         : ", seeks away and back");
      ASSERT_TRUE(hand_change::NamedBox(lists[l], "D" + tag, driver)) << what;
      ASSERT_TRUE(hand_change::NamedBox(lists[l], "B" + tag, body)) << what;
      EXPECT_TRUE(hand_change::NearBox(driver, keyed, 1e-6))
          << what << ": the driver expected " << hand_change::BoxText(keyed) << " got " << hand_change::BoxText(driver);
      if (l == 0)
        EXPECT_TRUE(hand_change::NearBox(body, carried, 1e-6))
            << what << ": the body expected " << hand_change::BoxText(carried) << " got " << hand_change::BoxText(body);
      if (l == 1) {
        EXPECT_FALSE(hand_change::NearBox(body, carried, 1e-3)) << what << ": the turn was lost";
        turned = body;
      }
      if (l == 2)
        EXPECT_TRUE(hand_change::NearBox(body, turned, 1e-6))
            << what << ": the body expected " << hand_change::BoxText(turned) << " got " << hand_change::BoxText(body);
    }
  }
}

// Mechanisms side by side, each a keyed crank with a body pinned to it, the
// cranks moved by hand by different amounts at 0.5 s: each mechanism answers
// its own crank, whatever the ids or the other mechanisms, so every crank
// and its body stand where the hand left them (the body carried through the
// pin), an edit of another object keeps them there, and a seek away and
// back puts each back on its keys. Each pair is named in both orders of its
// ids.
TEST_F(HandChangeDrivenRolesHost, EachMechanismKeepsTheHandMoveOfItsOwnKeyedCrank) {
  const size_t pairs = 4;
  const std::string made = dir.File("cranks.vdoc");
  const std::vector<std::string> ids = hand_change::SavedBoxIds(dir, 2 * pairs, made);
  ASSERT_EQ(ids.size(), 2 * pairs);
  const PinnedPairs pinned = PinPairs(ids, pairs);
  std::vector<std::string> macros = Joined({{"SelNone", "Box 10,-20,4 11,-19,5", "Name Other"}, pinned.macros}), moves;
  const std::vector<std::string>&cranks = pinned.drivers, &binds = pinned.binds;
  std::vector<double> lifts;
  for (size_t i = 0; i < pairs; ++i) {
    const double lift = 5.0 + static_cast<double>(i / 2);
    moves.insert(moves.end(), {"SelNone", "SelName D" + std::to_string(i), "Move 0,0,0 " + RowPoint(0, lift, 0)});
    lifts.push_back(lift);
  }
  macros = Joined({macros,
                   {"SelNone"},
                   cranks,
                   {"K", "TMN_Seek 1", "SelNone"},
                   cranks,
                   {"Move 0,0,0 3,0,0", "K", "SelNone", "TMN_Seek 0"},
                   binds,
                   {"SelNone", "TMN_Seek 0.5", "Wait 50", "List"},
                   moves,
                   {"SelNone", "Wait 50", "List", "SelName Other", "XZ1", "Wait 50", "SelNone", "List", "TMN_Seek 0.6",
                    "TMN_Seek 0.5", "Wait 50", "List"}});
  const HostRun run = RunHostProgram(MacroArgs(macros, {"--open", made}), dir.Path());
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::vector<std::vector<ListLine>> lists = AbcListsAfter(run.out, 0);
  ASSERT_EQ(lists.size(), 4u) << run.out;
  const char* const after[] = {"the cranks moved", "another object turned", "a seek away and back"};
  for (size_t i = 0; i < pairs; ++i) {
    const std::string tag = std::to_string(i);
    for (const std::string& name : {"D" + tag, "B" + tag}) {
      hand_change::Box keyed;
      ASSERT_TRUE(hand_change::NamedBox(lists[0], name, keyed)) << name;
      const hand_change::Box byHand = {keyed[0], keyed[1] + lifts[i], keyed[2],
                                       keyed[3], keyed[4] + lifts[i], keyed[5]};
      for (size_t l = 1; l < lists.size(); ++l) {
        const std::string what = "pair " + tag + (i % 2 == 0 ? ", the body's id first" : ", the crank's id first") +
                                 ", " + after[l - 1] + ": " + name;
        const hand_change::Box want = l < 3 ? byHand : keyed;
        hand_change::Box now;
        ASSERT_TRUE(hand_change::NamedBox(lists[l], name, now)) << what;
        EXPECT_TRUE(hand_change::NearBox(now, want, 1e-6))
            << what << " expected " << hand_change::BoxText(want) << " got " << hand_change::BoxText(now);
      }
    }
  }
}

}  // namespace
