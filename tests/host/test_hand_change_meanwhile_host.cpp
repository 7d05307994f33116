// A hand change ends as its object's role says, whatever the user does in
// between: one row per case, each one host run, a box's place after each
// step derived from the rule (where the hand left it, read from the List
// right after the gesture, or where the keys put it), never from a run of
// today's build.
// - A BZ1 object moved by hand stands at its offsets at the next seek: its
//   box centre at rest + offset, whatever the hand did.
// - K after an edit of another object (XZ1 on A) keys the hand turn at the
//   time alone: the turned box stands where the hand left it at 0.5 s, at
//   rest at 0 s and at its key at 1 s, through Play and Stop; a lone box and
//   a group member keyed as a group, the member's id first and last.
// - A refused BZ1 changes nothing: a group keyed with K and moved by hand,
//   picked whole, stays one body and drops the move at the next seek, both
//   id orders; a lone keyed box keeps its change, through a Save and an
//   Open, and K then keys it.
// - A refused K changes nothing: a keyed box scaled by hand to almost
//   nothing keeps the change through a Save and an Open; a box and a group
//   member scaled past what a key can hold leave the document's bytes and
//   the undo steps as they were, and the changes stay the user's, which the
//   Save stores and an edit of another object after the Open keeps.
// - An Attach follower turned by hand about its centre keeps the turn (its
//   bind follows it): through a seek, at a later time carried by its
//   driver, and through Undo and Redo, the follower's id first and last.
// - A keyed crank places a four-bar whole: a hand turn of its coupler gives
//   way to it, whatever the ids, and an edit of an unrelated object keeps
//   that answer.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "hand_change_rows.h"

using namespace vorlane::host::test;
using namespace vorlane::host::test::hand_change;

namespace hand_change_meanwhile {

Box Shifted(const Box& b, double dx, double dy, double dz) {
  return {b[0] + dx, b[1] + dy, b[2] + dz, b[3] + dx, b[4] + dy, b[5] + dz};
}

// One of the saved 2 x 1 x 1 boxes, named and placed at (x,y,0)-(x+2,y+1,1).
std::vector<std::string> Place(const std::string& id, const std::string& name, double x, double y) {
  return {"SelNone", "SelID " + id, "Name " + name, "Move 0,0,0 " + PointText(x, y, 0)};
}
Box PlacedBox(double x, double y) { return {x, y, 0, x + 2, y + 1, 1}; }
std::vector<std::string> Select(const std::vector<std::string>& names) {
  std::vector<std::string> m{"SelNone"};
  for (const std::string& n : names) m.push_back("SelName " + n);
  return m;
}

// What a row's checks read: the Lists of the run in order.
struct Lists {
  const std::vector<std::vector<ListLine>>& lists;
  const std::string& out;
  const std::string& dir;  // the run's folder, where its saves are
  Box Of(size_t list, const std::string& name) const {
    Box got{};
    EXPECT_LT(list, lists.size()) << out;
    if (list < lists.size()) EXPECT_TRUE(NamedBox(lists[list], name, got)) << name << " in List " << list;
    return got;
  }
  void Expect(size_t list, const std::string& name, const Box& expected, const std::string& when) const {
    const Box got = Of(list, name);
    EXPECT_TRUE(NearBox(got, expected)) << name << ", " << when << " (List " << list << "): expected "
                                        << BoxText(expected) << " got " << BoxText(got);
  }
};

struct MeanwhileRow {
  const char* what;
  // The macros, given four saved boxes' ids in UUID order.
  std::vector<std::string> (*macros)(const std::vector<std::string>& ids, const std::string& dir);
  size_t listCount;
  int exitCode;  // 1 where a command of the row is refused
  void (*check)(const Lists& l);
};

void PrintTo(const MeanwhileRow& row, std::ostream* os) { *os << row.what; }

// ---- a BZ1 object moved by hand ----

// Part at rest (30,0,0)-(31,1,1), offset 2 up in z at 1 s; moved 1 in x by hand at 0.5 s.
std::vector<std::string> Bz1MovedByHand(const std::vector<std::string>&, const std::string&) {
  return {"Box 30,0,0 31,1,1", "Name Part",     "SelNone",      "SelName Part",     "BZ1",
          "SelNone",           "TMN_Seek 1",    "SelName Part", "Move 0,0,0 0,0,2", "BZ1",
          "SelNone",           "TMN_Seek 0.5",  "SelName Part", "Move 0,0,0 1,0,0", "Wait 50",
          "SelNone",           "TMN_Seek 0.75", "List",         "TMN_Seek 0.75",    "List"};
}
void Bz1MovedByHandCheck(const Lists& l) {
  // The offsets grow linearly between the keys: 2 × 0.75 up at 0.75 s.
  const Box expected = Shifted({30, 0, 0, 31, 1, 1}, 0, 0, 2 * 0.75);
  l.Expect(0, "Part", expected, "the first seek after the hand move");
  l.Expect(1, "Part", expected, "a second seek");
}

// ---- K after an edit of another object ----

// L alone at y = 20; P1 with Q1 a group, P1's id first; P2 with Q2, P2's id
// last; each keyed at 0 s and, +3 in x, at 1 s. At 0.5 s L, P1 and P2 are
// turned 30° about their centres, XZ1 turns A, and K keys each turned box.
const char* const kTurned[] = {"L", "P1", "P2"};
const double kTurnedY[] = {20, 0, 10};

std::vector<std::string> KeyAfterOtherEdit(const std::vector<std::string>& ids, const std::string&) {
  std::vector<std::string> m = Joined({{"Box 0,20,0 2,21,1", "Name L"},
                                       Place(ids[0], "P1", 0, 0),
                                       Place(ids[1], "Q1", 0, 3),
                                       Place(ids[3], "P2", 0, 10),
                                       Place(ids[2], "Q2", 0, 13),
                                       {"SelNone", "Box 10,0,4 11,1,5", "Name A"}});
  const std::vector<std::vector<std::string>> keyed = {{"L"}, {"P1", "Q1"}, {"P2", "Q2"}};
  for (size_t g = 1; g < keyed.size(); ++g) m = With(With(m, Select(keyed[g])), {"Group"});
  for (const auto& names : keyed) m = With(With(m, Select(names)), {"K"});
  m.push_back("TMN_Seek 1");
  for (const auto& names : keyed) m = With(With(m, Select(names)), {"Move 0,0,0 3,0,0", "K"});
  m = With(m, {"SelNone", "TMN_Seek 0.5"});
  for (size_t r = 0; r < std::size(kTurned); ++r)
    m = With(With(m, Select({kTurned[r]})), {"Rotate " + PointText(2.5, kTurnedY[r] + 0.5, 0) + " 30", "Wait 50"});
  m = With(m, {"SelNone", "List", "SelName A", "XZ1", "Wait 50"});
  for (const char* name : kTurned) m = With(With(m, Select({name})), {"K", "Wait 50"});
  return With(m, {"SelNone", "TMN_Seek 0", "List", "TMN_Seek 0.5", "List", "TMN_Seek 1", "List", "TMN_Transport Play",
                  "Wait 150", "TMN_Transport Stop", "Wait 50", "TMN_Seek 0.5", "List"});
}
void KeyAfterOtherEditCheck(const Lists& l) {
  for (size_t r = 0; r < std::size(kTurned); ++r) {
    const std::string name = kTurned[r];
    const Box rest = PlacedBox(0, kTurnedY[r]);
    const Box turned = l.Of(0, name);
    // The gesture did turn it: a 30° turn widens the box.
    EXPECT_GT(turned[3] - turned[0], rest[3] - rest[0] + 0.1) << name << ": " << BoxText(turned);
    l.Expect(1, name, rest, "at 0 s after K");
    l.Expect(2, name, turned, "at 0.5 s after K");
    l.Expect(3, name, Shifted(rest, 3, 0, 0), "at 1 s after K");
    l.Expect(4, name, turned, "at 0.5 s after Play and Stop");
  }
  // The members not turned stand at their group's keys.
  for (const auto& [name, y] : {std::pair<const char*, double>{"Q1", 3}, {"Q2", 13}})
    l.Expect(2, name, Shifted(PlacedBox(0, y), 1.5, 0, 0), "at 0.5 s after K");
}

// ---- a refused command ----

// Two groups keyed with K, A1 with B1 (A1's id first) and A2 with B2 (A2's
// id last), and L alone; +5 in x at 1 s. At 2 s, past the last key, each
// group is moved 3 up by hand and BZ1 is refused for it, and the user seeks
// to 0 s and 1 s; then, back at 2 s, L is moved 3 up and refused alike, the
// document saved and opened, and K keys L.
const char* const kRefusedBoxes[] = {"A1", "B1", "A2", "B2", "L"};
const double kRefusedX[] = {0, 4, 0, 4, 0};
const double kRefusedY[] = {0, 0, 10, 10, 20};

std::vector<std::string> RefusedCommand(const std::vector<std::string>& ids, const std::string& dir) {
  std::vector<std::string> m = Joined({Place(ids[0], "A1", 0, 0),
                                       Place(ids[1], "B1", 4, 0),
                                       Place(ids[3], "A2", 0, 10),
                                       Place(ids[2], "B2", 4, 10),
                                       {"SelNone", "Box 0,20,0 2,21,1", "Name L"}});
  const std::vector<std::vector<std::string>> picked = {{"A1", "B1"}, {"A2", "B2"}, {"L"}};
  for (size_t g = 0; g < 2; ++g) m = With(With(m, Select(picked[g])), {"Group"});
  for (const auto& names : picked) m = With(With(m, Select(names)), {"K"});
  m.push_back("TMN_Seek 1");
  for (const auto& names : picked) m = With(With(m, Select(names)), {"Move 0,0,0 5,0,0", "K"});
  m.push_back("TMN_Seek 2");
  for (size_t g = 0; g < 2; ++g) m = With(With(m, Select(picked[g])), {"Move 0,0,0 0,3,0", "BZ1"});
  m = With(m, {"SelNone", "List", "TMN_Seek 0", "List", "TMN_Seek 1", "List", "TMN_Seek 2"});
  m = With(With(m, Select({"L"})), {"Move 0,0,0 0,3,0", "BZ1", "SelNone", "List"});
  const std::string saved = dir + "/refused.vdoc";
  return With(m, {"Save " + saved, "Open " + saved, "List", "SelName L", "K", "SelNone", "TMN_Seek 0", "List",
                  "TMN_Seek 1", "List", "TMN_Seek 2", "List"});
}
void RefusedCommandCheck(const Lists& l) {
  EXPECT_EQ(Count(l.out, "BZ1: A K track already exists."), 3u) << l.out;
  for (size_t b = 0; b < std::size(kRefusedBoxes); ++b) {
    const std::string name = kRefusedBoxes[b];
    const bool lone = name == "L";
    const Box rest = PlacedBox(kRefusedX[b], kRefusedY[b]), keyed = Shifted(rest, 5, 0, 0);
    const Box moved = Shifted(rest, 5, 3, 0);
    // The groups: refused, then dropped for both members at the seek.
    if (!lone) {
      l.Expect(0, name, moved, "after the refused BZ1");
      l.Expect(1, name, rest, "at 0 s after the refused BZ1");
      l.Expect(2, name, keyed, "at 1 s after the refused BZ1");
    }
    // L: refused, kept through a Save and an Open, then keyed by K.
    l.Expect(3, name, lone ? moved : keyed, "after L's refused BZ1");
    l.Expect(4, name, lone ? moved : keyed, "after a Save and an Open");
    l.Expect(5, name, rest, "at 0 s after K");
    l.Expect(6, name, keyed, "at 1 s after K");
    l.Expect(7, name, lone ? moved : keyed, "at 2 s after K");
  }
}

// ---- an Attach follower turned about its centre ----

// F1 bound to D1 (F1's id first) and F2 to D2 (F2's id last); the drivers
// keyed +3 in x over the first second. At 0.5 s each follower is turned 30°
// about its centre.
std::vector<std::string> AttachFollowerTurned(const std::vector<std::string>& ids, const std::string&) {
  std::vector<std::string> m = Joined(
      {Place(ids[0], "F1", 0, 0), Place(ids[1], "D1", 0, 5), Place(ids[3], "F2", 0, 10), Place(ids[2], "D2", 0, 15)});
  for (const char* d : {"D1", "D2"}) m = With(With(m, Select({d})), {"K"});
  m.push_back("TMN_Seek 1");
  for (const char* d : {"D1", "D2"}) m = With(With(m, Select({d})), {"Move 0,0,0 3,0,0", "K"});
  m = With(m, {"SelNone", "TMN_Seek 0", "TMN_Attach @D1 @F1", "SelNone", "TMN_Attach @D2 @F2", "SelNone",
               "TMN_Seek 0.5", "List"});
  for (const auto& [f, y] : {std::pair<const char*, double>{"F1", 0}, {"F2", 10}})
    m = With(With(m, Select({f})), {"Rotate " + PointText(2.5, y + 0.5, 0) + " 30", "Wait 50"});
  return With(m, {"SelNone", "List", "TMN_Seek 0", "TMN_Seek 0.5", "List", "TMN_Seek 1", "List", "Undo", "Undo",
                  "TMN_Seek 0", "TMN_Seek 0.5", "List", "Redo", "Redo", "TMN_Seek 0", "TMN_Seek 0.5", "List"});
}
void AttachFollowerTurnedCheck(const Lists& l) {
  for (const char* name : {"F1", "F2"}) {
    const Box before = l.Of(0, name);
    const Box turned = l.Of(1, name);
    EXPECT_GT(turned[3] - turned[0], before[3] - before[0] + 0.1) << name << ": " << BoxText(turned);
    l.Expect(2, name, turned, "after a seek away and back");
    // The driver moves 1.5 further in x by 1 s and carries it, turned.
    l.Expect(3, name, Shifted(turned, 1.5, 0, 0), "at 1 s");
    l.Expect(4, name, before, "after Undo of the turns");
    l.Expect(5, name, turned, "after Redo of the turns");
  }
}

// ---- a mechanism body turned by hand ----

// A four-bar (a fixed ground, a crank keyed 30° about its ground pin over
// the first second, a coupler and a rocker) is rigid once its crank is
// placed: a hand turn of the coupler at 0.5 s gives way to the keyed crank,
// whatever the ids, the pins' markers with it, and an edit of an unrelated
// object (XZ1 on Other, a gravity bake of Drop) leaves it so.
const char* const kLinkage[] = {"Ground", "Crank", "Coupler", "Rocker", "Pin1", "Pin2", "Pin3", "Pin4"};

std::vector<std::string> MechanismBodyTurned(const std::vector<std::string>&, const std::string&) {
  std::vector<std::string> m = {
      "Box 19.8,-0.6,-0.1 24.2,-0.4,0.1",      "Name Ground",  "Box 19.9,-0.1,-0.1 20.1,1.1,0.1",       "Name Crank",
      "Box 20,0.9,-0.1 23.06,3.25,0.1",        "Name Coupler", "Box 22.9,-0.1,-0.1 24.1,2.4,0.1",       "Name Rocker",
      "Box 19.95,-0.05,-0.05 20.05,0.05,0.05", "Name Pin1",    "Box 19.95,0.95,-0.05 20.05,1.05,0.05",  "Name Pin2",
      "Box 23,2.25,-0.05 23.1,2.35,0.05",      "Name Pin3",    "Box 23.95,-0.05,-0.05 24.05,0.05,0.05", "Name Pin4"};
  m = With(m, Select({"Ground", "Crank", "Coupler", "Rocker", "Pin1", "Pin2", "Pin3", "Pin4"}));
  return With(m, {"XYZSetBasePoint",
                  "SelNone",
                  "JXGD1 @Ground",
                  "JXCX1 @Ground @Crank @Pin1",
                  "JXCX1 @Crank @Coupler @Pin2",
                  "JXCX1 @Coupler @Rocker @Pin3",
                  "JXCX1 @Rocker @Ground @Pin4",
                  "TMN_Seek 0",
                  "SelName Crank",
                  "K",
                  "SelNone",
                  "TMN_Seek 1",
                  "SelName Crank",
                  "Rotate 20,0,0 30",
                  "K",
                  "SelNone",
                  "TMN_Seek 0.5",
                  "List",
                  "SelName Coupler",
                  "Rotate 20.5,2,0 10",
                  "Wait 50",
                  "SelNone",
                  "List",
                  "Box 10,10,0 11,11,1",
                  "Name Other",
                  "SelNone",
                  "SelName Other",
                  "XZ1",
                  "SelNone",
                  "List",
                  "Box 10,20,4 11,21,5",
                  "Name Drop",
                  "SelNone",
                  "SelName Drop",
                  "TMNGravitySim _Enter _Enter _Enter _Enter _Enter",
                  "SelNone",
                  "List"});
}
void MechanismBodyTurnedCheck(const Lists& l) {
  for (const char* name : kLinkage) {
    const Box solved = l.Of(0, name);
    l.Expect(1, name, solved, "after the coupler's hand turn");
    l.Expect(2, name, solved, "after XZ1 on Other");
    l.Expect(3, name, solved, "after a gravity bake of Drop");
  }
}

// ---- a refused K ----

// K keyed at 0 s and, +3 in x, at 1 s; at 0.5 s scaled down to almost
// nothing about its centre, which K refuses to key: the refused K changes
// nothing, so the change stays the user's (a Save and an Open keep it)
// until the next seek drops it. S alone and the groups A with B and C with
// D keyed at 0 s and, scaled by 1e-3 about their centres, at 1 s; at 1 s S,
// A alone and C with D picked whole are scaled by 1e-4 more, a change the
// record holds but a key cannot (its scale would be 1e-7), and F, never
// keyed, is scaled by 1e-7, which no first key holds. The refused Ks change
// nothing: a Save after them writes the bytes of one before them, four
// Undos give back the poses before the hand scales and four Redos the
// hand's, and the changes stay the user's,
// which a Save stores, an edit of Other keeps after the Open, and the next
// seek drops.
std::vector<std::string> RefusedKey(const std::vector<std::string>& ids, const std::string& dir) {
  const std::string saved = dir + "/refused-k.vdoc";
  return Joined({{"Box 0,0,0 2,1,1", "Name K", "SelNone", "Box 0,5,0 2,6,1", "Name S", "SelNone",
                  "Box 10,10,0 11,11,1", "Name Other", "SelNone", "Box 0,20,0 2,21,1", "Name F"},
                 Place(ids[0], "A", 0, 10),
                 Place(ids[1], "B", 4, 10),
                 Place(ids[2], "C", 0, 30),
                 Place(ids[3], "D", 4, 30),
                 Select({"A", "B"}),
                 {"Group"},
                 Select({"C", "D"}),
                 {"Group"},
                 Select({"K", "S", "A", "B", "C", "D"}),
                 {"K", "TMN_Seek 1"},
                 Select({"K"}),
                 {"Move 0,0,0 3,0,0", "K"},
                 Select({"S"}),
                 {"Scale 1,5.5,0.5 0.001", "K"},
                 Select({"A", "B"}),
                 {"Scale 3,10.5,0.5 0.001", "K"},
                 Select({"C", "D"}),
                 {"Scale 3,30.5,0.5 0.001", "K", "SelNone", "TMN_Seek 0.5"},
                 Select({"K"}),
                 {"Scale 2.5,0.5,0.5 1e-7", "K", "SelNone", "List", "Save " + saved, "Open " + saved, "List",
                  "TMN_Seek 0", "TMN_Seek 0.5", "List", "TMN_Seek 1", "Wait 50", "List"},
                 Select({"S"}),
                 {"Scale 1,5.5,0.5 0.0001"},
                 Select({"A"}),
                 {"Scale 2.998,10.5,0.5 0.0001"},
                 Select({"F"}),
                 {"Scale 1,20.5,0.5 1e-7"},
                 Select({"C", "D"}),
                 {"Scale 3,30.5,0.5 0.0001", "SelNone", "Wait 50", "List", "Save " + dir + "/before-k.vdoc"},
                 Select({"S"}),
                 {"K"},
                 Select({"A"}),
                 {"K"},
                 Select({"F"}),
                 {"K"},
                 Select({"C", "D"}),
                 {"K", "SelNone", "Save " + dir + "/after-k.vdoc", "Undo", "Undo", "Undo", "Undo", "Wait 50", "List",
                  "Redo", "Redo", "Redo", "Redo", "Wait 50", "List", "Save " + saved, "Open " + saved, "Wait 50", "List", "SelName Other", "XZ1",
                  "Wait 50", "SelNone", "List", "TMN_Seek 0", "TMN_Seek 1", "Wait 50", "List"}});
}
void RefusedKeyCheck(const Lists& l) {
  EXPECT_EQ(Count(l.out, "World scale is too small"), 5u) << l.out;
  const Box keyed = {1.5, 0, 0, 3.5, 1, 1};
  const Box collapsed = {2.5, 0.5, 0.5, 2.5, 0.5, 0.5};
  l.Expect(0, "K", collapsed, "after the refused K");
  l.Expect(1, "K", collapsed, "after a Save and an Open");
  l.Expect(2, "K", keyed, "after a seek away and back");
  EXPECT_EQ(ReadFileBytes(l.dir + "/after-k.vdoc"), ReadFileBytes(l.dir + "/before-k.vdoc"))
      << "a Save after the refused Ks writes other bytes than one before them";
  for (const char* name : {"S", "A", "B", "F", "C", "D"}) {
    const Box scaled = l.Of(3, name), hand = l.Of(4, name);
    // F has no animation: it stays where the hand left it.
    const bool animated = std::string(name) != "F";
    if (std::string(name) != "B") EXPECT_FALSE(NearBox(hand, scaled)) << name << " scaled by hand: " << BoxText(hand);
    l.Expect(5, name, scaled, "after Undo of the hand scales");
    l.Expect(6, name, hand, "after their Redo");
    l.Expect(7, name, hand, "after a Save and an Open");
    l.Expect(8, name, hand, "after XZ1 on Other");
    l.Expect(9, name, animated ? scaled : hand, "after a seek away and back");
  }
}

const MeanwhileRow kRows[] = {
    {"a refused K", RefusedKey, 10, 0, RefusedKeyCheck},
    {"a BZ1 object moved by hand", Bz1MovedByHand, 2, 0, Bz1MovedByHandCheck},
    {"K after XZ1 on another object", KeyAfterOtherEdit, 5, 0, KeyAfterOtherEditCheck},
    {"a refused BZ1", RefusedCommand, 8, 1, RefusedCommandCheck},
    {"an Attach follower turned about its centre", AttachFollowerTurned, 6, 0, AttachFollowerTurnedCheck},
    {"a mechanism body turned by hand", MechanismBodyTurned, 4, 0, MechanismBodyTurnedCheck},
};

// Four boxes saved once for every row: the rows name them by the order of their ids.
class HandChangeMeanwhileHost : public HostMacroTest, public ::testing::WithParamInterface<MeanwhileRow> {
 protected:
  static void SetUpTestSuite() {
    boxes = std::make_unique<TempDir>();
    ids = SavedBoxIds(*boxes, 4, boxes->File("boxes.vdoc"));
  }
  static void TearDownTestSuite() { boxes.reset(); }
  static inline std::unique_ptr<TempDir> boxes;
  static inline std::vector<std::string> ids;
};

TEST_P(HandChangeMeanwhileHost, AHandChangeEndsAsItsRoleSays) {
  const MeanwhileRow& row = GetParam();
  ASSERT_EQ(ids.size(), 4u);
  const std::vector<std::string> macros = row.macros(ids, dir.Path());
  const HostRun run = RunHostProgram(MacroArgs(macros, {"--open", boxes->File("boxes.vdoc")}), dir.Path());
  std::string script;
  for (const std::string& m : macros) script += m + "\n";
  ASSERT_EQ(run.exitCode, row.exitCode) << run.out;
  const std::vector<std::vector<ListLine>> lists = AbcListsAfter(run.out, 0);
  ASSERT_EQ(lists.size(), row.listCount) << run.out;
  row.check(Lists{lists, run.out, dir.Path()});
  if (HasFailure()) ADD_FAILURE() << "the row's macro:\n" << script;
}

INSTANTIATE_TEST_SUITE_P(Rows, HandChangeMeanwhileHost, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<MeanwhileRow>& info) { return CaseName(info.param.what); });

}  // namespace hand_change_meanwhile
