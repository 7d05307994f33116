// An export, from every state a user may leave the scene in, changes nothing:
// per scene (a case each, so the shards share them) one host run walks the
// states (after a seek, after Play and Stop, after an Undo, after Save and
// Open, in each exploded-view preview mode, right after a Play from the start
// and a Stop, after Save and Open in the Object preview, posed at the start
// time, after a hand turn at a posed time, after a hand move after Play and
// Stop) and from each runs the track export (nothing selected) and the
// selection export (everything selected). List before and after each export
// must agree, and so must a Save before and after it, byte for byte.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "abc_archive_reading.h"
#include "host_test_util.h"

namespace vorlane::host::test {
namespace {

// Stands in a state's macros for the row's pick of the object a hand changes.
constexpr const char* kHand = "(the hand's pick)";

struct State {
  const char* name;
  std::vector<std::string> macros;
};

const std::vector<State>& States() {
  static const std::vector<State> states = {
      {"after a seek", {"TMN_Seek 0.5"}},
      {"after Play and Stop", {"TMN_Transport Play", "Wait 300", "TMN_Transport Stop"}},
      {"after an Undo", {"TMN_Seek 0.5", "Box 20,20,20 21,21,21", "Undo"}},
      {"after Save and Open", {"Save s.vdoc", "Open s.vdoc"}},
      {"in the Object preview", {"BZ1Preview Object", "TMN_Seek 0.5"}},
      {"in the BoundingBox preview", {"BZ1Preview BoundingBox", "TMN_Seek 0.5"}},
      {"in the Document preview", {"BZ1Preview Document", "TMN_Seek 0.5"}},
      // Played from the start and stopped part way: the Stop left the objects
      // at rest to the rounding of the poses it took back, and the export's
      // own return to rest rounds otherwise.
      {"right after Play from the start and Stop",
       {"TMN_Seek 0", "TMN_Transport Play", "Wait 300", "TMN_Transport Stop"}},
      // In the Object preview the objects stand where the last pose left
      // them, and after an Open no pass has posed them yet.
      {"after Save and Open in the Object preview",
       {"BZ1Preview Object", "Save o.vdoc", "Open o.vdoc", "Wait 50", "TMN_Seek 0"}},
      // Posed at the start time: a path deformation's proxy shows the bend
      // there, not the source at rest.
      {"posed at the start time", {"BZ1Preview Document", "TMN_Seek 0.5", "TMN_Seek 0"}},
      // The row's hand object (kHand) turned and moved by hand, no key taking it.
      {"after a hand turn at a posed time", {"TMN_Seek 0.5", kHand, "Rotate 0,0,0 10", "SelNone"}},
      {"after a hand move after Play and Stop",
       {"TMN_Transport Play", "Wait 300", "TMN_Transport Stop", "Wait 50", kHand, "Move 0,0,0 0,0,1", "SelNone"}},
  };
  return states;
}

struct SceneRow {
  const char* name;
  std::vector<std::string> scene;
  // The pick of the object the hand changes in the states that change one.
  std::string hand = "SelAll";
};

std::vector<SceneRow> SceneRows() {
  const std::vector<std::string> keyCrankAt0And1 = {"TMN_Seek 0", "SelNone", "SelName Crank", "K", "TMN_Seek 1",
                                                     "SelNone", "SelName Crank", "Rotate 0,0,0 60", "Wait 50", "K",
                                                     "SelNone"};
  return {
      {"a keyed box moved and turned",
       {"Box 0,0,0 2,2,2", "Name A", "SelNone", "SelName A", "K", "TMN_Seek 1", "SelNone", "SelName A",
        "Move 0,0,0 4,0,0", "Rotate 5,1,0 30", "K", "SelNone"}},
      {"a group keyed as a whole",
       {"Box 0,0,0 2,2,2", "Name A", "SelNone", "Box 4,0,0 6,2,2", "Name B", "SelNone", "SelName A", "SelName B",
        "Group", "SelNone", "SelName A", "SelName B", "K", "SelNone", "TMN_Seek 1", "SelName A", "SelName B",
        "Move 0,0,0 1.5,2,0", "K", "SelNone"}},
      {"XZ1", {"Box 0,0,0 2,1,1", "Name S", "SelNone", "SelName S", "XZ1", "SelNone"}},
      {"BZ1 on a group",
       {"Box 0,0,0 2,2,2", "Name A", "Box 4,0,0 8,2,2", "Name B", "SelAll", "Group", "SelAll", "BZ1", "TMN_Seek 1",
        "SelAll", "Move 0,0,0 5,0,0", "SelAll", "BZ1", "SelNone"}},
      {"GD1",
       {"Circle 2,1.5,0 2.5", "Name Rim", "Box 8,8,0 9,9,1", "Name Ball", "SelNone", "GD1 @Rim @Ball", "SelNone"},
       "SelName Ball"},
      {"GD2 on a mesh",
       {"Line 0,-20,0 10,-20,0", "Name Path", "Mesh 0,-21,0 2,-20.5,0.5", "Name Bar", "SelNone", "SelName Bar",
        "XYZSetBasePoint", "SelNone", "GD2 @Path @Bar", "SelNone"}},
      {"GD2 on a box through its proxy",
       {"Box 0,0,0 4,2,2", "Name SB", "SelNone", "Line 0,-5,0 10,-5,0", "Name PL", "SelNone", "GD2 @PL @SB",
        "SelNone"}},
      {"a gravity bake",
       {"Box 0,0,1 1,1,2", "Name A", "Box 3,0,0 4,1,1", "Name P", "SelNone", "SelName A",
        "TMNGravitySim _Enter _Enter _Enter _Enter _Enter", "SelNone"}},
      {"a follower of a keyed driver",
       {"Box 0,0,0 2,1,1", "Name D", "Box 4,0,0 6,1,1", "Name F", "SelNone", "TMN_Follow @D @F _Enter", "SelNone",
        "SelName D", "K", "TMN_Seek 1", "SelNone", "SelName D", "Move 0,0,0 0,3,0", "K", "SelNone"}},
      {"a four-bar with its crank keyed", With(PinnedFourBar(), keyCrankAt0And1), "SelName Coupler"},
      // The follower turned by hand is bound again at its centre, and stands
      // with the turn over the placement the next pass gives it.
      {"a follower with rotation turned by hand beside a keyed box",
       {"Box 0,0,0 2,1,1", "Name D", "Box 4,0,0 6,1,1", "Name F", "Box 0,5,0 1,6,1", "Name K", "SelNone",
        "TMN_Follow @D @F On", "SelNone", "SelName K", "K", "TMN_Seek 1", "SelNone", "SelName K",
        "Move 0,0,0 0,3,0", "K", "SelNone"},
       "SelName F"},
  };
}

// A case shows as its scene's name.
void PrintTo(const SceneRow& row, std::ostream* os) { *os << row.name; }

class AbcExportLeavesSceneHost : public HostMacroTest, public ::testing::WithParamInterface<SceneRow> {};

TEST_P(AbcExportLeavesSceneHost, EveryExportFromEveryStateLeavesTheSceneAndTheDocument) {
  const SceneRow& row = GetParam();
  std::vector<std::string> macros = With({"OpenPanel Vorlane1.1.6", "PanelSize Vorlane1.1.6 900 400"}, row.scene);
  int saves = 0;
  for (const State& state : States()) {
    for (const std::string& macro : state.macros) macros.push_back(macro == kHand ? row.hand : macro);
    for (const char* selection : {"SelNone", "SelAll"}) {
      const std::string n = std::to_string(saves++);
      macros = With(macros, {selection, "Wait 50", "List", "Save before" + n + ".vdoc", "Answer out" + n + ".abc",
                             "Click Vorlane1.1.6 3098", "List", "Save after" + n + ".vdoc", "SelNone"});
    }
  }
  const HostRun run = Run(macros);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  ASSERT_EQ(Count(run.out, "[ABC Export] Export complete: "), static_cast<size_t>(saves)) << run.out;
  const std::vector<std::vector<ListLine>> lists = AbcListsAfter(run.out, 0);
  ASSERT_EQ(lists.size(), static_cast<size_t>(2 * saves)) << run.out;
  for (int i = 0; i < saves; ++i) {
    const State& state = States()[i / 2];
    const std::string where = std::string(state.name) + (i % 2 ? ", the selection export" : ", the track export");
    const std::vector<ListLine>&before = lists[2 * i], &after = lists[2 * i + 1];
    ASSERT_EQ(before.size(), after.size()) << where;
    for (size_t k = 0; k < before.size(); ++k) {
      EXPECT_EQ(before[k].id, after[k].id) << where;
      EXPECT_EQ(before[k].rest, after[k].rest) << where;
    }
    const std::string n = std::to_string(i);
    const std::string a = ReadFileBytes(dir.File("before" + n + ".vdoc")), b = ReadFileBytes(dir.File("after" + n + ".vdoc"));
    ASSERT_FALSE(a.empty()) << where;
    EXPECT_TRUE(a == b) << where << ": " << FirstDifference(a, b);
  }
}

INSTANTIATE_TEST_SUITE_P(, AbcExportLeavesSceneHost, ::testing::ValuesIn(SceneRows()),
                         [](const ::testing::TestParamInfo<SceneRow>& info) { return CaseName(info.param.name); });

}  // namespace
}  // namespace vorlane::host::test
