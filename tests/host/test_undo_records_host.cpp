// Each user action leaves one undo record when it changed something and none
// otherwise: a selection, a look, a seek, Play and Stop with the playback
// and idle work they bring (history updates among them), a command run again
// with the same result. Undo and Redo each move one record between the two
// lists and leave none of their own; after an Undo the objects stand as they
// stood before the step it took back, after a Redo as they stood after it.
// The counts come from the host's UndoRecords after every action.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host_test_util.h"

namespace vorlane::host::test {
namespace {
namespace undo_records {

enum class Kind { Step, NoStep, Undo, Redo };

// One user action: the commands it runs and what the rule says it leaves.
struct Action {
  Kind kind;
  std::vector<std::string> macros;
};

Action Step(std::vector<std::string> macros) { return {Kind::Step, std::move(macros)}; }
// Not an undo step: a look, a seek, playback, or a command that finds
// nothing to change (run again with the result it had).
Action NoStep(std::vector<std::string> macros) { return {Kind::NoStep, std::move(macros)}; }
const Action kUndo{Kind::Undo, {"Undo"}};
const Action kRedo{Kind::Redo, {"Redo"}};

struct Case {
  std::string name;
  std::vector<std::string> scene;
  std::vector<Action> actions;
  // What a look at the objects runs; its Lists are compared (it must end
  // where it began: a look is no step and takes back no move by hand).
  std::vector<std::string> look = {"List"};
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

// UndoRecords between RecordHistory and the extrusion: it runs as a
// transparent command and leaves the extrusion its history.
const std::vector<std::string> kHoopAndTube = {"Circle 0,40,0 1", "Name Hoop",    "SelName Hoop", "RecordHistory",
                                               "UndoRecords",     "ExtrudeCrv 2", "Name Tube",    "SelNone"};
const std::string kGravity = "TMNGravitySim _Enter _Enter _Enter _Enter _Enter";

const Case kCases[] = {
    // The Undo of K after a hand move of a history input puts the input's
    // unkeyed move back: the extrusion it updates is no record of its own.
    {"a history input moved by hand, then K elsewhere",
     test::Joined({kHoopAndTube, {"Box 30,0,0 31,1,1", "Name Part", "SelNone"}}),
     {Step({"SelName Hoop", "Move 0,0,0 0,0,1", "SelNone"}), Step({"SelName Part", "K", "SelNone"}),
      Step({"SelName Part", "Move 0,0,0 5,0,0", "SelNone"}), kUndo, kUndo, kUndo, kRedo, kRedo, kRedo}},
    // Play and Stop move a keyed curve that drives a history extrusion.
    {"Play and Stop with a keyed curve driving a history extrusion",
     kHoopAndTube,
     {NoStep({"TMN_Seek 0"}), Step({"SelName Hoop", "K", "SelNone"}), NoStep({"TMN_Seek 1"}),
      Step({"SelName Hoop", "Move 0,0,0 4,0,0"}), Step({"K", "SelNone"}), NoStep({"Vorlane"}), NoStep({"TMN_Seek 0"}),
      NoStep({"TMN_Transport Play"}), NoStep({"Wait 300"}), NoStep({"TMN_Transport Stop"}), NoStep({"Wait 50"}), kUndo,
      NoStep({"Wait 50"}), kRedo}},
    // Commands whose Undo left their work behind or whose step left no
    // record: YJ1's key, KZQ1's captive of a keyed cage, JXJB1's removal
    // of a four-bar's pins, each seen at 0.5 s; and the deletion of a
    // history input, whose Undo is no record of its own.
    {"YJ1, KZQ1, JXJB1 and the deletion of a history input",
     test::Joined({kHoopAndTube,
                   PinnedFourBar(),
                   {"SelNone", "TMN_Seek 0", "SelName Crank", "K", "TMN_Seek 1", "SelNone", "SelName Crank",
                    "Rotate 0,0,0 90", "K", "SelNone", "TMN_Seek 0", "Polyline 60,42,0 60,40,0 64,40,0 _Enter",
                    "SelLast", "Name Poly", "Box 0,20,0 2,22,2", "Name Box1", "SelNone", "SelName Box1", "Cage",
                    "SelNone", "SelLast", "Name Cage1", "SelNone", "SelName Cage1", "K", "TMN_Seek 1", "PointsOn",
                    "MoveGrip 7 2,22,4", "K", "SelNone", "KZQ1 @Cage1 _Enter", "SelNone", "TMN_Seek 0",
                    "Box 40,0,4 41,1,5", "Name Drop", "Box 30,0,0 31,1,1", "Name Lone", "SelNone", "Vorlane"}}),
     {Step({"SelNone", "YJ1 @Poly @Poly:1 @Poly:0 @Poly:2 1", "SelNone"}),
      Step({"SelNone", "KZQ1 @Cage1 @Drop _Enter", "SelNone"}), Step({"SelName Coupler", "JXJB1", "SelNone"}),
      Step({"SelName Hoop", "Delete", "SelNone"}), kUndo, kUndo, kUndo, kUndo, kRedo, kRedo, kRedo, kRedo},
     {"List", "TMN_Seek 0.5", "List", "TMN_Seek 0"}},
    // Hand changes right after an Open, before any pass posed the objects (a
    // keyed cage with its captive, a keyed box), then a step elsewhere, each
    // Undo pressed after a seek away, which drops the changes.
    {"hand changes right after an Open, undone after seeks",
     {"Box 0,20,0 2,22,2", "Name Box1", "SelNone", "SelName Box1", "Cage", "SelNone", "SelLast", "Name Cage1",
      "SelNone", "TMN_Seek 0", "SelName Cage1", "K", "TMN_Seek 1", "PointsOn", "MoveGrip 7 2,22,4", "K", "SelNone",
      "KZQ1 @Cage1 _Enter", "SelNone", "Box 10,0,0 11,1,1", "Name Keyed", "SelNone", "SelName Keyed", "K",
      "TMN_Seek 1", "Move 0,0,0 2,0,0", "K", "SelNone", "Box 30,0,0 31,1,1", "Name Lone", "SelNone", "TMN_Seek 0",
      "Save scene.vdoc", "Open scene.vdoc", "Vorlane"},
     {Step({"SelName Cage1", "Move 0,0,0 0,2,1", "SelNone"}), Step({"SelName Keyed", "Move 0,0,0 0,0,3", "SelNone"}),
      Step({"SelName Lone", "Rotate 30,0,0 45", "SelNone"}), NoStep({"TMN_Seek 1"}), kUndo, NoStep({"TMN_Seek 1"}),
      kUndo, NoStep({"TMN_Seek 1"}), kUndo, kRedo, kRedo, kRedo}},
    // Adds of records that replace the follower's older ones: a Follow of
    // another driver, then a Link2Pin of the same object as its rod. Each is
    // one step whose Undo gives the replaced records back; the two keyed
    // drivers part at 1 s, where the look shows whom the object follows.
    {"constraint adds replacing a follower's records",
     {"Box 0,0,0 1,1,1", "Name Leader", "Box 0,3,0 1,4,1", "Name Tail", "Box 4,0,0 5,1,1", "Name Body", "SelNone",
      "TMN_Seek 0", "SelName Leader", "SelName Body", "K", "TMN_Seek 1", "SelNone", "SelName Leader",
      "Move 0,0,0 0,2,0", "SelNone", "SelName Body", "Move 0,0,0 3,0,0", "SelName Leader", "K", "SelNone",
      "TMN_Seek 0", "TMN_Follow @Leader @Tail On", "SelNone", "Vorlane"},
     {Step({"TMN_Follow @Body @Tail On", "SelNone"}), kUndo, kRedo,
      Step({"TMN_Link2Pin @Tail @Body @Leader", "SelNone"}), kUndo, kUndo, kRedo, kRedo},
     {"List", "TMN_Seek 1", "List", "TMN_Seek 0"}},
    // The same gravity bake twice: the second finds nothing to change.
    {"a gravity bake run again with the same result",
     {"Box 0,0,5 1,1,6", "Name Cube", "SelNone", "Vorlane"},
     {Step({"SelName Cube", kGravity, "SelNone"}), NoStep({"SelName Cube", kGravity, "SelNone"}), kUndo, kRedo},
     {"List", "TMN_Seek 0.5", "List", "TMN_Seek 0"}},
};


class UndoRecordsHost : public HostMacroTest, public ::testing::WithParamInterface<Case> {};

TEST_P(UndoRecordsHost, EachActionLeavesTheRecordsTheRuleSays) {
  const Case& c = GetParam();
  // The macros: the scene, then each action followed by the counts, with a
  // look before and after each step and after each Undo and Redo.
  std::vector<std::string> macros = c.scene;
  macros.push_back("UndoRecords");
  for (const Action& action : c.actions) {
    if (action.kind == Kind::Step) macros.insert(macros.end(), c.look.begin(), c.look.end());
    macros.insert(macros.end(), action.macros.begin(), action.macros.end());
    if (action.kind != Kind::NoStep) macros.insert(macros.end(), c.look.begin(), c.look.end());
    macros.push_back("UndoRecords");
  }
  const HostRun run = Run(macros);
  ASSERT_EQ(run.exitCode, 0) << run.out;
  if (std::find(c.scene.begin(), c.scene.end(), "RecordHistory") != c.scene.end()) {
    const std::vector<std::string> tube = ListRestsNamed(run.out, "Tube");
    ASSERT_FALSE(tube.empty()) << run.out;
    EXPECT_NE(tube.front().find(" history"), std::string::npos) << "the extrusion has no history: " << tube.front();
  }

  // The counts and the looks in the order they were printed.
  std::vector<std::string> counts, lists;
  for (const Printed& p : SplitAtCommands(run.out)) {
    if (p.command == "UndoRecords") counts.push_back(JoinedLines(p.lines));
    if (p.command == "List") lists.push_back(JoinedLines(p.lines));
  }
  size_t listsPerLook = 0;
  for (const std::string& m : c.look) listsPerLook += m == "List";
  size_t nextList = 0;
  auto takeLook = [&]() {
    std::string look;
    for (size_t i = 0; i < listsPerLook && nextList < lists.size(); ++i) look += lists[nextList++];
    return look;
  };
  auto countsText = [](size_t undo, size_t redo) {
    return "Undo records: " + std::to_string(undo) + " to undo, " + std::to_string(redo) + " to redo.\n";
  };
  // Counts the scene itself asked for come first.
  const auto sceneCounts = std::count(c.scene.begin(), c.scene.end(), "UndoRecords");
  ASSERT_EQ(counts.size(), sceneCounts + c.actions.size() + 1) << run.out;
  counts.erase(counts.begin(), counts.begin() + sceneCounts);
  // The scene's records (one per command that made something), none to redo.
  const size_t sceneRecords = std::stoul(counts[0].substr(std::string("Undo records: ").size()));
  ASSERT_EQ(counts[0], countsText(sceneRecords, 0)) << run.out;

  // The model: the steps on each list, each with the looks before and after it.
  struct Made {
    std::string before, after;
  };
  std::vector<Made> undoList(sceneRecords), redoList;
  for (size_t i = 0; i < c.actions.size(); ++i) {
    const Action& action = c.actions[i];
    SCOPED_TRACE("action " + std::to_string(i + 1) + ": " + action.macros.front());
    switch (action.kind) {
      case Kind::Step: {
        Made made;
        made.before = takeLook();
        made.after = takeLook();
        undoList.push_back(made);
        redoList.clear();
        break;
      }
      case Kind::NoStep: break;
      case Kind::Undo: {
        ASSERT_FALSE(undoList.empty());
        const Made made = undoList.back();
        undoList.pop_back();
        redoList.push_back(made);
        EXPECT_EQ(takeLook(), made.before) << "the objects after the Undo, expected as before the step";
        break;
      }
      case Kind::Redo: {
        ASSERT_FALSE(redoList.empty());
        const Made made = redoList.back();
        redoList.pop_back();
        undoList.push_back(made);
        EXPECT_EQ(takeLook(), made.after) << "the objects after the Redo, expected as after the step";
        break;
      }
    }
    EXPECT_EQ(counts[i + 1], countsText(undoList.size(), redoList.size()));
  }
  EXPECT_EQ(nextList, lists.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, UndoRecordsHost, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return CaseName(info.param.name); });

}  // namespace undo_records
}  // namespace
}  // namespace vorlane::host::test
