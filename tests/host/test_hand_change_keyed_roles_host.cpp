// A hand change of an animated object ends alike in the roles its own kind of
// motion gives it: a grouped member keyed apart from its group, a box turned
// by a rotation clip (XZ1), a grouped member carried by exploded-view offsets
// (BZ1). At 0.5 s, between what the motion gives at 0 s and at 1 s, B is
// moved, turned, scaled, or moved then turned; then the user seeks away and
// back, plays and stops, exports, saves and opens the document, undoes and
// redoes (and seeks away and back), or keys it. Not keyed, the change is
// dropped at the next pose; Undo gives back one step and Redo that step,
// which the next pose drops as it drops any; an export, and a Save and an
// Open, change nothing the user did (B as the gesture left it, then at its
// motion's pose after a seek), and the export's archive holds every object
// where its motion puts it; K keys B where the user left it and changes
// nothing else. One host run
// holds every row side by side (one copy a row, 10 apart in y); where ids
// decide which member holds the group's motion, both orders are rows.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "hand_change_rows.h"

namespace keyed_roles {

using namespace vorlane::host::test;
using namespace vorlane::host::test::hand_change;
namespace {

// One host transform about the world Z axis, placed by the copy's row: a
// move by (x, y), a quarter turn or a doubling about (x, row + y, 0).
struct Step {
  enum Kind { Move, Turn, Scale } kind;
  double x, y;
};

struct Gesture {
  const char* name;
  std::vector<Step> steps;
};

const Gesture kGestures[] = {
    {"move", {{Step::Move, 0, 5}}},
    {"turn", {{Step::Turn, 3, 0}}},
    {"scale", {{Step::Scale, 3, 0}}},
    {"move then turn", {{Step::Move, 0, 5}, {Step::Turn, 3, 5}}},
};

std::string Point(double x, double y, double z) {
  char s[96];
  std::snprintf(s, sizeof s, "%g,%g,%g", x, y, z);
  return s;
}

std::string Macro(const Step& step, double row) {
  switch (step.kind) {
    case Step::Move: return "Move 0,0,0 " + Point(step.x, step.y, 0);
    case Step::Turn: return "Rotate " + Point(step.x, row + step.y, 0) + " 90";
    case Step::Scale: return "Scale " + Point(step.x, row + step.y, 0) + " 2";
  }
  return "";
}

ON_Xform Xform(const Step& step, double row) {
  const ON_3dPoint at(step.x, row + step.y, 0);
  switch (step.kind) {
    case Step::Move: return ON_Xform::TranslationTransformation(ON_3dVector(step.x, step.y, 0));
    case Step::Turn: return ON_Xform::RotationTransformation(ON_PI / 2, ON_3dVector::ZAxis, at);
    case Step::Scale: return ON_Xform::ScaleTransformation(at, 2);
  }
  return ON_Xform::IdentityTransformation;
}

// The box the first `count` steps make of `box`: every box here stays
// square to the axes, so its corners are the object's.
Box Moved(const Box& box, const std::vector<Step>& steps, size_t count, double row) {
  ON_Xform x = ON_Xform::IdentityTransformation;
  for (size_t i = 0; i < count; ++i) x = Xform(steps[i], row) * x;
  ON_BoundingBox out;
  for (int c = 0; c < 8; ++c)
    out.Set(x * ON_3dPoint(box[(c & 1) ? 3 : 0], box[(c & 2) ? 4 : 1], box[(c & 4) ? 5 : 2]), true);
  return {out.m_min.x, out.m_min.y, out.m_min.z, out.m_max.x, out.m_max.y, out.m_max.z};
}

enum class Role { KeyedApart, Turning, Exploded };

struct Copy {
  Role role;
  bool bFirst;  // B's id orders before A's
  const Gesture* gesture;
  std::string a, b;  // names; no A for the turning box
  double y;
  std::string what;
  std::string aId, bId;  // no aId for the turning box
};

class HandChangeKeyedRolesHost : public HostMacroTest {};

TEST_F(HandChangeKeyedRolesHost, AHandChangeEndsAlikeForKeysApartClipsAndOffsets) {
  struct RoleRow {
    Role role;
    bool bFirst;
    const char* name;
    std::vector<std::string> gestures;  // the gestures its rows take (empty: all)
  };
  const RoleRow roles[] = {{Role::KeyedApart, true, "member keyed apart, its id first", {}},
                           {Role::KeyedApart, false, "member keyed apart, its id last", {}},
                           {Role::Turning, true, "XZ1 object", {}},
                           {Role::Exploded, true, "BZ1 member, its id first", {}},
                           {Role::Exploded, false, "BZ1 member, its id last", {}}};
  std::vector<Copy> copies;
  size_t boxes = 0;
  for (const Gesture& g : kGestures)
    for (const RoleRow& r : roles) {
      bool takes = r.gestures.empty();
      for (const std::string& name : r.gestures) takes = takes || name == g.name;
      if (!takes) continue;
      const std::string tag = std::to_string(copies.size());
      const bool grouped = r.role != Role::Turning;
      copies.push_back({r.role, r.bFirst, &g, grouped ? "A" + tag : "", "B" + tag, 10.0 * (double)copies.size(),
                        std::string(g.name) + ", " + r.name, "", ""});
      boxes += grouped ? 2 : 1;
    }

  // The boxes, all 2 x 1 x 1 at the origin, made and saved first: the
  // pairs are named by the order of their ids.
  const std::string made = dir.File("boxes.vdoc");
  const std::vector<std::string> ids = hand_change::SavedBoxIds(dir, boxes, made);
  ASSERT_EQ(ids.size(), boxes);

  // B at (2,y,0), A at (0,y,0), grouped; the turning box at (0,y,0).
  std::vector<std::string> macros;
  size_t next = 0;
  for (Copy& c : copies) {
    const std::string y = Point(0, c.y, 0);
    if (c.a.empty()) {
      c.bId = ids[next++];
      macros.insert(macros.end(), {"SelNone", "SelID " + c.bId, "Name " + c.b, "Move 0,0,0 " + y});
      continue;
    }
    const std::string firstId = ids[next++], secondId = ids[next++];
    c.bId = c.bFirst ? firstId : secondId;
    c.aId = c.bFirst ? secondId : firstId;
    macros.insert(macros.end(),
                  {"SelNone", "SelID " + c.bId, "Name " + c.b, "Move 0,0,0 " + Point(2, c.y, 0), "SelNone",
                   "SelID " + c.aId, "Name " + c.a, "Move 0,0,0 " + y, "SelName " + c.b, "Group"});
  }
  const auto select = [&](Role role, bool withA) {
    std::vector<std::string> m = {"SelNone"};
    for (const Copy& c : copies)
      if (c.role == role) {
        m.push_back("SelName " + c.b);
        if (withA && !c.a.empty()) m.push_back("SelName " + c.a);
      }
    return m;
  };
  // The keyed groups keyed at 0 s and, moved +3 in x, at 1 s; then B alone
  // raised 2 and keyed at 1 s, apart from its group. The exploded groups
  // offset the same way by BZ1. The turning box turns once from 0 s to 1 s.
  macros = Joined({macros,
                   select(Role::KeyedApart, true),
                   {"K"},
                   select(Role::Exploded, true),
                   {"BZ1"},
                   select(Role::Turning, false),
                   {"XZ1", "TMN_Seek 1"},
                   select(Role::KeyedApart, true),
                   {"Move 0,0,0 3,0,0", "K"},
                   select(Role::Exploded, true),
                   {"Move 0,0,0 3,0,0", "BZ1"},
                   select(Role::KeyedApart, false),
                   {"Move 0,0,0 0,0,2", "K", "SelNone"}});
  // Where the motion puts every object, before any hand change.
  macros = With(macros, {"TMN_Seek 0.5", "List", "TMN_Seek 0.75", "List", "TMN_Seek 1", "List"});
  const auto gesture = [&](const Copy& c) {
    std::vector<std::string> m = {"SelNone", "SelName " + c.b};
    for (const Step& s : c.gesture->steps) m.push_back(Macro(s, c.y));
    return m;
  };
  const auto allGestures = [&]() {
    std::vector<std::string> m = {"TMN_Seek 0.5"};
    for (const Copy& c : copies) m = With(m, gesture(c));
    return With(m, {"SelNone"});
  };
  // Each phase lists where the motion puts every object at 0.5 s before the
  // gestures (its reference), then what the user does next.
  const std::vector<std::string> seekAwayAndBack = {"TMN_Seek 0.7", "TMN_Seek 0.5", "List"};
  macros = Joined({macros, {"TMN_Seek 0.5", "List"}, allGestures(), seekAwayAndBack});
  macros = Joined({macros,
                   {"TMN_Seek 0.5", "List"},
                   allGestures(),
                   {"TMN_Transport Play", "Wait 100", "TMN_Transport Stop", "TMN_Seek 0.5", "List"}});
  // An export, then a Save and an Open, each after the gestures and listed
  // at once and after a seek away and back.
  const std::string abc = dir.File("gestured.abc"), saved = dir.File("gestured.vdoc");
  macros = Joined({macros, {"TMN_Seek 0.5", "List"}, allGestures(), AbcExportClick(abc), {"List"}, seekAwayAndBack});
  macros = Joined(
      {macros, {"TMN_Seek 0.5", "List"}, allGestures(), {"Save " + saved, "Open " + saved, "List"}, seekAwayAndBack});
  // K after the dropped changes of the phases before: the moves K folds into
  // its key are the user's since the last pose, not those the pose dropped.
  macros.push_back("TMN_Seek 0.5");
  for (const Copy& c : copies) macros = Joined({macros, gesture(c), {"K"}});
  macros = Joined({macros, {"SelNone", "List"}, seekAwayAndBack, {"TMN_Seek 0.75", "List", "TMN_Seek 1", "List"}});
  macros = With(macros, {"TMN_Seek 0.5", "List"});
  for (const Copy& c : copies) macros = Joined({macros, gesture(c), {"Undo", "List", "Redo", "List"}, seekAwayAndBack});

  const HostRun run = RunHostProgram(MacroArgs(macros, {"--open", made}), dir.Path());
  // K refuses a member that exploded-view offsets carry, whichever member
  // holds them: the run's failures, one for each such copy.
  size_t exploded = 0;
  for (const Copy& c : copies) exploded += c.role == Role::Exploded ? 1 : 0;
  EXPECT_EQ(run.exitCode, exploded > 0 ? 1 : 0);
  EXPECT_EQ(Count(run.out, "K: An explosion track already exists"), exploded) << run.out;
  const std::vector<std::vector<ListLine>> lists = AbcListsAfter(run.out, 0);
  ASSERT_EQ(lists.size(), 3 + 2 + 2 + 3 + 3 + 4 + 1 + 3 * copies.size()) << run.out;
  size_t at = 0;
  const std::vector<ListLine>&ref05 = lists[at++], &ref075 = lists[at++], &ref1 = lists[at++];

  // `name` of the copy stands in `list` at `expected`.
  const auto expect = [&](const Copy& c, const std::vector<ListLine>& list, const std::string& name,
                          const Box& expected, const std::string& when) {
    Box got;
    const bool found = NamedBox(list, name, got);
    EXPECT_TRUE(found) << c.what << ", " << when << ": " << name;
    if (found)
      EXPECT_TRUE(NearBox(got, expected))
          << c.what << ", " << when << ": " << name << " expected " << BoxText(expected) << " got " << BoxText(got);
  };
  // Where the motion puts `name` in the reference `list`.
  const auto refOf = [&](const std::vector<ListLine>& list, const std::string& name) {
    Box box{};
    EXPECT_TRUE(NamedBox(list, name, box)) << name;
    return box;
  };
  // Each copy's objects where the phase's reference puts them, B moved by
  // the first `steps` steps of its gesture (all: -1).
  const auto expectCopy = [&](const Copy& c, const std::vector<ListLine>& ref, const std::vector<ListLine>& list,
                              int steps, const std::string& when) {
    const size_t count = steps < 0 ? c.gesture->steps.size() : (size_t)steps;
    expect(c, list, c.b, Moved(refOf(ref, c.b), c.gesture->steps, count, c.y), when);
    if (!c.a.empty()) expect(c, list, c.a, refOf(ref, c.a), when);
  };

  // The rows hold the roles they name: B keyed apart stands raised between
  // its keys while A goes on with the group's; the turning box stands a
  // quarter turn about its centre; offsets move both members of a group alike.
  for (const Copy& c : copies) {
    const double y = c.y;
    if (c.role == Role::KeyedApart) {
      expect(c, ref05, c.b, {3.5, y, 1, 5.5, y + 1, 2}, "the keys");
      expect(c, ref05, c.a, {1.5, y, 0, 3.5, y + 1, 1}, "the keys");
      expect(c, ref1, c.b, {5, y, 2, 7, y + 1, 3}, "the keys");
    } else if (c.role == Role::Turning) {
      expect(c, ref075, c.b, {0.5, y - 0.5, 0, 1.5, y + 1.5, 1}, "the clip");
    } else {
      const Box b = refOf(ref05, c.b), a = refOf(ref05, c.a);
      EXPECT_GT(b[0], 2.0) << c.what;
      EXPECT_LT(b[0], 5.0) << c.what;
      EXPECT_NEAR(b[0] - a[0], 2.0, 1e-5) << c.what;
    }
  }
  const std::vector<ListLine>* ref = &lists[at++];
  for (const Copy& c : copies) expectCopy(c, *ref, lists[at], 0, "seek away and back");
  ++at;
  ref = &lists[at++];
  for (const Copy& c : copies) expectCopy(c, *ref, lists[at], 0, "Play and Stop");
  ++at;
  // The archive at 0.5 s holds every object where its motion puts it then.
  ref = &lists[at++];
  const bool exported = Has(run.out, "[ABC Export] Export complete: " + abc + "\n");
  EXPECT_TRUE(exported) << run.out;
  abcdump::ArchiveData data;
  const std::map<std::string, ON_BoundingBox> archived =
      exported ? AbcReadWorldBoxes(abc, 0.5, data) : std::map<std::string, ON_BoundingBox>{};
  for (const Copy& c : copies) {
    expectCopy(c, *ref, lists[at], -1, "export");
    expectCopy(c, *ref, lists[at + 1], 0, "export, then seek away and back");
    for (const auto& [name, id] : {std::pair{c.b, c.bId}, std::pair{c.a, c.aId}}) {
      if (id.empty()) continue;
      const auto found = archived.find(id);
      EXPECT_NE(found, archived.end()) << c.what << ", the archive: " << name;
      if (found == archived.end()) continue;
      const ON_BoundingBox& a = found->second;
      const Box got = {a.m_min.x, a.m_min.y, a.m_min.z, a.m_max.x, a.m_max.y, a.m_max.z};
      EXPECT_TRUE(NearBox(got, refOf(*ref, name))) << c.what << ", the archive at 0.5 s: " << name << " expected "
                                                   << BoxText(refOf(*ref, name)) << " got " << BoxText(got);
    }
  }
  at += 2;
  ref = &lists[at++];
  for (const Copy& c : copies) {
    expectCopy(c, *ref, lists[at], -1, "Save and Open");
    expectCopy(c, *ref, lists[at + 1], 0, "Save and Open, then seek away and back");
  }
  at += 2;
  // K keys where the user left B, but not a member exploded-view offsets
  // carry: that one's change is dropped at the next pose as any unkeyed one.
  for (const Copy& c : copies) expectCopy(c, ref05, lists[at], -1, "K");
  ++at;
  for (const Copy& c : copies)
    expectCopy(c, ref05, lists[at], c.role == Role::Exploded ? 0 : -1, "K, then seek away and back");
  ++at;
  // K changed nothing else: the turning box goes on turning from where it
  // was keyed, the other objects stand where the motion puts them at 1 s.
  const std::vector<ListLine>&k075 = lists[at++], &k1 = lists[at++];
  for (const Copy& c : copies) {
    if (c.role == Role::Turning) {
      expect(c, k075, c.b, Moved(refOf(ref075, c.b), c.gesture->steps, c.gesture->steps.size(), c.y), "K, at 0.75 s");
      continue;
    }
    expect(c, k1, c.b, refOf(ref1, c.b), "K, at 1 s");
    expect(c, k1, c.a, refOf(ref1, c.a), "K, at 1 s");
  }
  ref = &lists[at++];
  for (const Copy& c : copies) {
    expectCopy(c, *ref, lists[at++], (int)c.gesture->steps.size() - 1, "Undo");
    expectCopy(c, *ref, lists[at++], -1, "Redo");
    expectCopy(c, *ref, lists[at++], 0, "Undo, Redo, then seek away and back");
  }
}

// A change of one member that the next pose dropped is no change of its own
// any more: the whole group picked and keyed then is keyed as one body (one
// key for each group), and no member takes the dropped turn into a key. Two
// pairs A and B, grouped, keyed at 0 s and, moved +3 in x, at 1 s; at 0.5 s
// B is turned, then the user seeks away and back and keys both groups. B's
// id orders first in one pair (B holds its group's keys) and last in the
// other.
TEST_F(HandChangeKeyedRolesHost, AGroupKeyedAfterADroppedChangeOfOneMemberKeysAsOneBody) {
  const std::string made = dir.File("pairs.vdoc");
  const HostRun first =
      Run({"Box 0,0,0 2,1,1", "Box 0,0,0 2,1,1", "Box 0,0,0 2,1,1", "Box 0,0,0 2,1,1", "List", "Save " + made});
  ASSERT_EQ(first.exitCode, 0) << first.out;
  const std::vector<std::string> ids = ListIdsInUuidOrder(first.out);
  ASSERT_EQ(ids.size(), 4u);
  std::vector<std::string> macros;
  for (const size_t pair : {0, 1}) {
    const std::string tag = std::to_string(pair), y = std::to_string(10 * pair);
    const std::string bId = ids[2 * pair + pair], aId = ids[2 * pair + 1 - pair];
    macros = With(macros, {"SelNone", "SelID " + bId, "Name B" + tag, "Move 0,0,0 2," + y + ",0", "SelNone",
                           "SelID " + aId, "Name A" + tag, "Move 0,0,0 0," + y + ",0", "SelName B" + tag, "Group"});
  }
  macros = With(macros, {"SelNone",
                         "SelAll",
                         "K",
                         "TMN_Seek 1",
                         "SelNone",
                         "SelAll",
                         "Move 0,0,0 3,0,0",
                         "K",
                         "TMN_Seek 0.5",
                         "SelNone",
                         "SelName B0",
                         "Rotate 3,0,0 90",
                         "SelNone",
                         "SelName B1",
                         "Rotate 3,10,0 90",
                         "TMN_Seek 0.7",
                         "TMN_Seek 0.5",
                         "SelNone",
                         "SelAll",
                         "K",
                         "SelNone",
                         "List",
                         "TMN_Seek 1",
                         "List"});
  const HostRun run = RunHostProgram(MacroArgs(macros, {"--open", made}), dir.Path());
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "K: Saved 2 transform keyframes (time: 0.500 s)")) << run.out;
  const std::vector<std::vector<ListLine>> lists = AbcListsAfter(run.out, 0);
  ASSERT_EQ(lists.size(), 2u) << run.out;
  for (const size_t pair : {0, 1}) {
    const double y = 10.0 * static_cast<double>(pair);
    const std::string tag = std::to_string(pair);
    const std::pair<std::string, Box> expected[] = {{"A" + tag, {1.5, y, 0, 3.5, y + 1, 1}},
                                                    {"B" + tag, {3.5, y, 0, 5.5, y + 1, 1}},
                                                    {"A" + tag, {3, y, 0, 5, y + 1, 1}},
                                                    {"B" + tag, {5, y, 0, 7, y + 1, 1}}};
    for (size_t i = 0; i < 4; ++i) {
      const std::string when = std::string(pair == 0 ? "B's id first" : "B's id last") + (i < 2 ? ", 0.5 s" : ", 1 s");
      Box got;
      ASSERT_TRUE(NamedBox(lists[i / 2], expected[i].first, got)) << when << ": " << expected[i].first;
      EXPECT_TRUE(NearBox(got, expected[i].second)) << when << ": " << expected[i].first << " expected "
                                                    << BoxText(expected[i].second) << " got " << BoxText(got);
    }
  }
}

// Members moved as one body hold the same change whatever their tracks: a
// group keyed turned at 1 s and moved whole at 2 s is keyed as one body
// then (one key), the member holding the group's keys not taken apart for
// the turn its last key holds. B's id orders first, so B holds the keys.
TEST_F(HandChangeKeyedRolesHost, AGroupMovedWholeAfterATurnedKeyKeysAsOneBody) {
  const std::string made = dir.File("pair.vdoc");
  const HostRun first = Run({"Box 0,0,0 2,1,1", "Box 0,0,0 2,1,1", "List", "Save " + made});
  ASSERT_EQ(first.exitCode, 0) << first.out;
  const std::vector<std::string> ids = ListIdsInUuidOrder(first.out);
  ASSERT_EQ(ids.size(), 2u);
  const std::vector<std::string> macros = {"SelNone",
                                           "SelID " + ids[0],
                                           "Name B",
                                           "Move 0,0,0 2,0,0",
                                           "SelNone",
                                           "SelID " + ids[1],
                                           "Name A",
                                           "SelName B",
                                           "Group",
                                           "K",
                                           "TMN_Seek 1",
                                           "SelNone",
                                           "SelAll",
                                           "Rotate 2,0,0 90",
                                           "K",
                                           "TMN_Seek 2",
                                           "SelNone",
                                           "SelAll",
                                           "Move 0,0,0 0,3,0",
                                           "K",
                                           "SelNone",
                                           "List",
                                           "TMN_Seek 1",
                                           "List"};
  const HostRun run = RunHostProgram(MacroArgs(macros, {"--open", made}), dir.Path());
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "K: Saved 1 transform keyframes (time: 2.000 s)")) << run.out;
  const std::vector<std::vector<ListLine>> lists = AbcListsAfter(run.out, 0);
  ASSERT_EQ(lists.size(), 2u) << run.out;
  const std::pair<std::string, Box> expected[] = {
      {"A", {1, 1, 0, 2, 3, 1}}, {"B", {1, 3, 0, 2, 5, 1}}, {"A", {1, -2, 0, 2, 0, 1}}, {"B", {1, 0, 0, 2, 2, 1}}};
  for (size_t i = 0; i < 4; ++i) {
    const std::string when = i < 2 ? "2 s" : "1 s";
    Box got;
    ASSERT_TRUE(NamedBox(lists[i / 2], expected[i].first, got)) << when << ": " << expected[i].first;
    EXPECT_TRUE(NearBox(got, expected[i].second))
        << when << ": " << expected[i].first << " expected " << BoxText(expected[i].second) << " got " << BoxText(got);
  }
}

}  // namespace
}  // namespace keyed_roles
