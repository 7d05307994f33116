// Some members of an animated group keyed apart from it, as a user does it:
// a key changes no pose at another key's time, a member the user did not move
// goes on with its group, and the scene is the same whichever member's id
// orders first (the host cannot choose ids: the boxes are made and saved
// first, then named by the order of their ids). Checked with List at and
// between the keys, after Save and Open and after an export (each first
// seeking a time between keys), and in the archive read back by our reader
// at the same times; beside them a group keyed whole, the same way, and one
// member of a keyed group given a rotation clip or an exploded-view key.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "AbcArchiveReader.h"
#include "abc_archive_reading.h"
#include "host_test_util.h"
#include "on_uuid.h"

using namespace vorlane::host::test;

namespace {

const std::string kAddKeyButton = "Click Vorlane1.1.6 3078";
constexpr std::array<const char*, 5> kTimes = {"0", "0.5", "1", "1.5", "2"};
using Box = std::array<double, 6>;  // min x, y, z, max x, y, z

struct Member {
  const char* name;
  const char* place;            // where its unit box is moved from the origin before any key
  std::array<Box, 5> expected;  // at kTimes: linear between the poses keyed
};

struct MemberScene {
  const char* what;
  std::vector<Member> members;
  std::vector<std::string> keys;  // grouping and keying, once the boxes are named and placed
  const char* probe;              // the member named by the order of its id
  const char* refusal = nullptr;  // a command that refuses, the run's one failure: what it says
};

// Grouped, keyed whole at 0 s and moved 3 right at 1 s; at 2 s only A is
// moved 3 along y and keyed with the timeline's add-key button.
MemberScene OneMemberMovedAlone() {
  return {"one member moved alone",
          {{"A",
            "0,0,0",
            {{{0, 0, 0, 1, 1, 1}, {1.5, 0, 0, 2.5, 1, 1}, {3, 0, 0, 4, 1, 1}, {3, 1.5, 0, 4, 2.5, 1}, {3, 3, 0, 4, 4, 1}}}},
           {"B",
            "2,0,0",
            {{{2, 0, 0, 3, 1, 1}, {3.5, 0, 0, 4.5, 1, 1}, {5, 0, 0, 6, 1, 1}, {5, 0, 0, 6, 1, 1}, {5, 0, 0, 6, 1, 1}}}}},
          {"SelNone", "SelName A", "SelName B", "Group", "K", "TMN_Seek 1", "SelNone", "SelName A", "SelName B",
           "Move 0,0,0 3,0,0", "K", "TMN_Seek 2", "SelNone", "SelName A", "Move 0,0,0 0,3,0", kAddKeyButton},
          "A"};
}

// Three members keyed whole at 0 s and moved (0,2,1) at 1 s; at 2 s two of
// them are scaled twice about the origin and keyed.
MemberScene TwoMembersScaled() {
  return {"two of three members scaled",
          {{"NA",
            "0,0,0",
            {{{0, 0, 0, 1, 1, 1}, {0, 1, 0.5, 1, 2, 1.5}, {0, 2, 1, 1, 3, 2}, {0, 3, 1.5, 1.5, 4.5, 3}, {0, 4, 2, 2, 6, 4}}}},
           {"NB",
            "2,0,0",
            {{{2, 0, 0, 3, 1, 1}, {2, 1, 0.5, 3, 2, 1.5}, {2, 2, 1, 3, 3, 2}, {3, 3, 1.5, 4.5, 4.5, 3}, {4, 4, 2, 6, 6, 4}}}},
           {"NC",
            "0,3,0",
            {{{0, 3, 0, 1, 4, 1}, {0, 4, 0.5, 1, 5, 1.5}, {0, 5, 1, 1, 6, 2}, {0, 5, 1, 1, 6, 2}, {0, 5, 1, 1, 6, 2}}}}},
          {"SelNone", "SelAll", "Group", "SelNone", "SelAll", "K", "TMN_Seek 1", "SelNone", "SelAll", "Move 0,0,0 0,2,1",
           "K", "TMN_Seek 2", "SelNone", "SelName NA", "SelName NB", "Scale 0,0,0 2", "K"},
          "NC"};
}

// Keyed whole at 0 s and scaled twice about the origin at 1 s.
MemberScene WholeGroupScaled() {
  return {"the whole group scaled",
          {{"GA",
            "0,0,0",
            {{{0, 0, 0, 1, 1, 1}, {0, 0, 0, 1.5, 1.5, 1.5}, {0, 0, 0, 2, 2, 2}, {0, 0, 0, 2, 2, 2}, {0, 0, 0, 2, 2, 2}}}},
           {"GB",
            "2,0,0",
            {{{2, 0, 0, 3, 1, 1}, {3, 0, 0, 4.5, 1.5, 1.5}, {4, 0, 0, 6, 2, 2}, {4, 0, 0, 6, 2, 2}, {4, 0, 0, 6, 2, 2}}}}},
          {"SelNone", "SelAll", "Group", "SelNone", "SelAll", "K", "TMN_Seek 1", "SelNone", "SelAll", "Scale 0,0,0 2",
           "K"},
          "GA"};
}

// Grouped, keyed whole at 0 s and moved 3 right at 1 s; at 2 s only A is
// picked for `command`: a rotation clip from 2 s (XZ1), an exploded-view key,
// which offsets cannot give a member carried by keys (BZ1), a path, over
// which keys hold (GD1), or a move key, which plays in the preview only
// (YD1). Up to 2 s both stay with the group's keys.
MemberScene OneMemberPickedFor(const char* what, const std::vector<std::string>& command, const char* refusal) {
  MemberScene scene = {
      what,
      {{"A",
        "0,0,0",
        {{{0, 0, 0, 1, 1, 1}, {1.5, 0, 0, 2.5, 1, 1}, {3, 0, 0, 4, 1, 1}, {3, 0, 0, 4, 1, 1}, {3, 0, 0, 4, 1, 1}}}},
       {"B",
        "2,0,0",
        {{{2, 0, 0, 3, 1, 1}, {3.5, 0, 0, 4.5, 1, 1}, {5, 0, 0, 6, 1, 1}, {5, 0, 0, 6, 1, 1}, {5, 0, 0, 6, 1, 1}}}}},
      {"SelNone", "SelName A", "SelName B", "Group", "K", "TMN_Seek 1", "SelNone", "SelName A", "SelName B",
       "Move 0,0,0 3,0,0", "K", "SelNone", "Line 0,5,0 10,5,0", "Name Path", "TMN_Seek 2", "SelNone", "SelName A"},
      "A",
      refusal};
  scene.keys.insert(scene.keys.end(), command.begin(), command.end());
  return scene;
}

// The times in order, or (after an Open and after an export, which leave the
// document at 2 s, the last key's time, and at 1.5 s) starting between keys.
const std::array<size_t, 5> kInOrder = {0, 1, 2, 3, 4};
const std::array<size_t, 5> kFromBetween = {3, 0, 1, 2, 4};

std::vector<std::string> ListAtTheTimes(const std::array<size_t, 5>& order) {
  std::vector<std::string> m;
  for (const size_t i : order) m.insert(m.end(), {std::string("TMN_Seek ") + kTimes[i], "List"});
  return m;
}

std::string Text(const Box& b) {
  char s[160];
  std::snprintf(s, sizeof s, "(%g,%g,%g)-(%g,%g,%g)", b[0], b[1], b[2], b[3], b[4], b[5]);
  return s;
}

void ExpectBox(const ON_BoundingBox& actual, const Box& expected, const std::string& where) {
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(actual.m_min[c], expected[static_cast<size_t>(c)], 1e-5) << where << " expected " << Text(expected);
    EXPECT_NEAR(actual.m_max[c], expected[static_cast<size_t>(c) + 3], 1e-5) << where << " expected " << Text(expected);
  }
}

class GroupMemberKeysHost : public HostMacroTest {
 protected:
  // Unit boxes made and saved; their ids in the order ON_UuidCompare gives.
  std::vector<std::string> MakeBoxes(size_t count, const std::string& saved) {
    std::vector<std::string> macros(count, "Box 0,0,0 1,1,1");
    macros.insert(macros.end(), {"List", "Save " + saved});
    const HostRun run = Run(macros);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    return ListIdsInUuidOrder(run.out);
  }

  // The scene's List blocks (a name's box at each listed time) checked against the table.
  void ExpectLists(const MemberScene& scene, const std::vector<std::vector<ListLine>>& lists, size_t first,
                   const std::array<size_t, 5>& order, const std::string& when) {
    ASSERT_GE(lists.size(), first + kTimes.size()) << when;
    for (size_t k = 0; k < order.size(); ++k)
      for (const Member& member : scene.members) {
        const size_t i = order[k];
        const std::string where = when + " t=" + kTimes[i] + " " + member.name;
        bool found = false;
        for (const ListLine& line : lists[first + k]) {
          if (line.rest.find(std::string("\"") + member.name + "\"") == std::string::npos) continue;
          ON_BoundingBox box;
          ASSERT_TRUE(AbcListBox(line.rest, box)) << where << ": " << line.rest;
          ExpectBox(box, member.expected[i], where);
          found = true;
        }
        EXPECT_TRUE(found) << where;
      }
  }
};

// Each scene with its probe's id first and last, one case each, so the shards share them.
struct SceneCase {
  MemberScene scene;
  bool probeFirst;
};

std::vector<SceneCase> SceneCases() {
  std::vector<SceneCase> cases;
  for (const MemberScene& scene :
       {OneMemberMovedAlone(), TwoMembersScaled(), WholeGroupScaled(),
        OneMemberPickedFor("one member rotated alone", {"XZ1"}, nullptr),
        OneMemberPickedFor("one member exploded alone", {"BZ1"}, "BZ1: A K track already exists."),
        OneMemberPickedFor("one member on a path alone", {"GD1 @Path @A"}, nullptr),
        OneMemberPickedFor("one member moved by a move key alone", {"Move 0,0,0 0,3,0", "YD1"}, nullptr)})
    for (const bool probeFirst : {true, false}) cases.push_back({scene, probeFirst});
  return cases;
}

class MemberKeys : public GroupMemberKeysHost, public ::testing::WithParamInterface<SceneCase> {};

TEST_P(MemberKeys, AKeyOnSomeMembersChangesNoOtherTimeAndNoOrderOfIds) {
  const MemberScene& scene = GetParam().scene;
  const bool probeFirst = GetParam().probeFirst;
  SCOPED_TRACE(std::string(scene.what) + ", the id of " + scene.probe + (probeFirst ? " first" : " last"));
  const std::string tag = probeFirst ? "first" : "last";
  const std::string boxes = dir.File("boxes" + tag + ".vdoc"), keyed = dir.File("keyed" + tag + ".vdoc"),
                    abc = dir.File("members" + tag + ".abc");
  std::vector<std::string> ids = MakeBoxes(scene.members.size(), boxes);
  ASSERT_EQ(ids.size(), scene.members.size());
  // The probe takes the first or the last id; the others take the rest in order.
  const std::string probeId = probeFirst ? ids.front() : ids.back();
  ids.erase(probeFirst ? ids.begin() : ids.end() - 1);
  std::map<std::string, std::string> idOf;
  for (const Member& member : scene.members) {
    if (std::string(member.name) == scene.probe) {
      idOf[member.name] = probeId;
    } else {
      idOf[member.name] = ids.front();
      ids.erase(ids.begin());
    }
  }
  // With the timeline open, as a user keys.
  std::vector<std::string> macros = {"OpenPanel Vorlane1.1.6", "PanelSize Vorlane1.1.6 900 400"};
  for (const Member& member : scene.members) {
    macros.insert(macros.end(), {"SelNone", "SelID " + idOf[member.name], std::string("Name ") + member.name});
    if (std::string(member.place) != "0,0,0") macros.push_back(std::string("Move 0,0,0 ") + member.place);
  }
  // Saved as the last key leaves it, then listed, opened and listed again.
  macros = AbcConcat(AbcConcat(macros, scene.keys), {"SelNone", "Save " + keyed});
  macros = AbcConcat(AbcConcat(macros, ListAtTheTimes(kInOrder)), {"Open " + keyed});
  macros = AbcConcat(AbcConcat(macros, ListAtTheTimes(kFromBetween)), {"TMN_Seek 1.5"});
  macros = AbcConcat(AbcConcat(macros, AbcExportClick(abc)), ListAtTheTimes(kFromBetween));
  const HostRun keying = RunHostProgram(MacroArgs(macros, {"--open", boxes}), dir.Path());
  ASSERT_EQ(keying.exitCode, scene.refusal ? 1 : 0) << keying.out;
  if (scene.refusal) EXPECT_TRUE(Has(keying.out, scene.refusal)) << keying.out;
  ASSERT_TRUE(Has(keying.out, "[ABC Export] Export complete: " + abc + "\n")) << keying.out;
  const std::vector<std::vector<ListLine>> lists = AbcListsAfter(keying.out, 0);
  ASSERT_EQ(lists.size(), 3 * kTimes.size()) << keying.out;
  ExpectLists(scene, lists, 0, kInOrder, "keyed");
  ExpectLists(scene, lists, kTimes.size(), kFromBetween, "opened");
  ExpectLists(scene, lists, 2 * kTimes.size(), kFromBetween, "exported");

  // The archive at the same times: each member where the table puts it.
  abcdump::ArchiveData data;
  AbcReadWorldBoxes(abc, 0.0, data);
  AbcNodeIndex index;
  index.Add(data.top);
  for (size_t i = 0; i < kTimes.size(); ++i) {
    std::map<std::string, ON_BoundingBox> archived;
    AbcWorldBoxes(data, index, data.top, ON_Xform::IdentityTransformation, std::stod(kTimes[i]), archived);
    for (const Member& member : scene.members) {
      const std::string where = std::string("archive t=") + kTimes[i] + " " + member.name;
      const auto found = archived.find(idOf[member.name]);
      ASSERT_NE(found, archived.end()) << where;
      ExpectBox(found->second, member.expected[i], where);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(GroupMemberKeysHost, MemberKeys, ::testing::ValuesIn(SceneCases()),
                         [](const ::testing::TestParamInfo<SceneCase>& info) {
                           return CaseName(std::string(info.param.scene.what) + (info.param.probeFirst ? " probe first" : " probe last"));
                         });

// A rotation clip given to one member of a keyed group rides on the keys the
// member takes along: a quarter turn in, the member has turned about the
// group's base point where the keys put it (4.5,0.5,0 at 2 s), after an Open
// too, and the other member stays where the keys put it.
TEST_F(GroupMemberKeysHost, ARotationClipOnAMemberTurnsItWhereTheKeysPutIt) {
  for (const bool aFirst : {true, false}) {
    SCOPED_TRACE(aFirst ? "the id of A first" : "the id of A last");
    const std::string tag = aFirst ? "first" : "last";
    const std::string boxes = dir.File("turn-boxes-" + tag + ".vdoc"), keyed = dir.File("turn-" + tag + ".vdoc");
    const std::vector<std::string> ids = MakeBoxes(2, boxes);
    ASSERT_EQ(ids.size(), 2u);
    const std::vector<std::string> macros = {
        "SelNone", "SelID " + ids[aFirst ? 0 : 1], "Name A", "SelNone", "SelID " + ids[aFirst ? 1 : 0], "Name B",
        "Move 0,0,0 2,0,0", "SelNone", "SelName A", "SelName B", "Group", "K", "TMN_Seek 1", "SelNone", "SelName A",
        "SelName B", "Move 0,0,0 3,0,0", "K", "TMN_Seek 2", "SelNone", "SelName A", "XZ1", "SelNone", "Save " + keyed,
        "TMN_Seek 2.25", "List", "Open " + keyed, "TMN_Seek 2.25", "List"};
    const HostRun run = RunHostProgram(MacroArgs(macros, {"--open", boxes}), dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const std::vector<std::vector<ListLine>> lists = AbcListsAfter(run.out, 0);
    ASSERT_EQ(lists.size(), 2u) << run.out;
    for (const std::vector<ListLine>& list : lists) {
      int found = 0;
      for (const ListLine& line : list) {
        ON_BoundingBox box;
        ASSERT_TRUE(AbcListBox(line.rest, box)) << line.rest;
        for (const auto& [name, expected] : {std::pair<const char*, Box>{"\"A\"", {4, -1, 0, 5, 0, 1}},
                                             std::pair<const char*, Box>{"\"B\"", {5, 0, 0, 6, 1, 1}}})
          if (line.rest.find(name) != std::string::npos) {
            ExpectBox(box, expected, std::string(name) + " at 2.25 s");
            ++found;
          }
      }
      EXPECT_EQ(found, 2) << run.out;
    }
  }
}

}  // namespace
