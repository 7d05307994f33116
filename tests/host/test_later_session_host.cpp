// A document saved in one session of the host and opened in a later one (a
// second process) stands, plays and stops as it does when the session that
// saved it opens it again, and as it stood at the Save: an Open changes
// nothing, and writes back the bytes it read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "timeline_host_layout.h"
#include "undo_chains.h"

namespace vorlane::host::test {
namespace {

struct LaterSessionRow {
  const char* name;
  std::vector<std::string> steps;  // the scene, up to where it is saved
  std::vector<std::string> afterOpen;
  // A check of the row's own, on both runs (the first session's and the later one's).
  std::function<void(const LaterSessionRuns&)> check;
};

// A path and a box GD2 bends through a proxy of its render mesh.
const std::vector<std::string> kBentBar = {"Line 0,-20,0 10,-20,0",
                                           "Name Path",
                                           "Box 0,-21,0 2,-20.5,0.5",
                                           "Name Bar",
                                           "SelNone",
                                           "GD2 @Path @Bar",
                                           "Wait 50",
                                           "SelNone"};

// Seek, play, pause and stop, each shown.
const std::vector<std::string> kPlayAndStop = {
    "Wait 50", "TMN_Seek 1",         "Wait 50", "List", "TMN_Transport Play", "Wait 300", "TMN_Transport Pause",
    "List",    "TMN_Transport Stop", "Wait 50", "List"};

// A lone keyed box and a keyed group of two, each moved and keyed at 1 s,
// saved at 0.5 s: the first List shows every box at rest.
const std::vector<std::string> kKeyedGroup = {"Box 0,0,0 1,1,1",
                                              "Name Crate",
                                              "Box 5,0,0 6,1,1",
                                              "Name GA",
                                              "Box 7,0,0 8,1,1",
                                              "Name GB",
                                              "SelNone",
                                              "SelName Crate",
                                              "K",
                                              "SelNone",
                                              "SelName GA",
                                              "SelName GB",
                                              "Group",
                                              "List",
                                              "K",
                                              "SelNone",
                                              "TMN_Seek 1",
                                              "SelName Crate",
                                              "Move 0,0,0 3,0,0",
                                              "K",
                                              "SelNone",
                                              "SelName GA",
                                              "SelName GB",
                                              "Move 0,0,0 0,2,0",
                                              "K",
                                              "SelNone",
                                              "TMN_Seek 0.5"};

// The generated chains' scene parts of those names, made in that order.
std::vector<std::string> ScenePartsMacros(const std::vector<std::string>& names) {
  std::vector<size_t> parts;
  const auto& scene = undo_chains::Scene();
  for (const std::string& name : names)
    for (size_t i = 0; i < scene.size(); ++i)
      if (scene[i].what == name) parts.push_back(i);
  return undo_chains::SceneMacros(parts);
}

// A keyed group and a follower of a keyed driver, made and saved in one
// session and opened in another (as the generated chains' scenes are).
std::vector<std::string> GroupAndFollowerOpened() {
  return Joined({ScenePartsMacros({"keyed group", "follower of a keyed driver"}),
                 {"Save scene.vdoc", "Open scene.vdoc", "Vorlane", "PanelSize Vorlane1.1.6 900 400"}});
}

// The timeline's rows (name and key times) of the last layout a text printed;
// empty when it printed none.
std::vector<std::string> LastRows(const std::string& out) {
  std::vector<std::string> rows;
  for (const LayoutStep& step : SplitAtLayouts(out)) {
    if (step.layout.viewEnd <= 0.0) continue;
    rows.clear();
    for (const LayoutRow& row : step.layout.rows) {
      std::string text = row.name;
      for (double t : row.KeyTimes()) text += " " + std::to_string(t);
      rows.push_back(text);
    }
  }
  return rows;
}

// The timeline's header, "Tracks: N" (and the active track's key count).
const std::string kTrackSummary = "PanelText " + kTimelineTabId + " 1027";

// The N of the last header a text printed; -1 when it printed none.
int LastTrackCount(const std::string& out) {
  const std::string head = "PanelText 1027: \"Tracks: ";
  const size_t at = out.rfind(head);
  return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + head.size());
}

const LaterSessionRow kRows[] = {
    {"a GD2 proxy stands in, bends as it plays and hides at Stop", kBentBar, kPlayAndStop, nullptr},
    {"a GD2 source stays hidden beside a box moved by hand and not keyed",
     Joined({{"Box 0,0,0 1,1,1", "Name K1", "SelNone", "SelName K1", "K", "SelNone", "TMN_Seek 1", "SelName K1",
              "Move 0,0,0 0,0,2", "SelNone"},
             kBentBar}),
     {"TMN_Seek 0.5", "List", "TMN_Seek 1", "List"},
     nullptr},
    {"Stop as the first action after the Open brings every box of a group to rest",
     kKeyedGroup,
     {"TMN_Transport Stop", "List", "TMN_Seek 1", "List"},
     [](const LaterSessionRuns& runs) {
       // The rest is where the boxes were made: the scene's first List.
       const auto rest = ListBlocks(runs.first.out).front();
       for (const std::string* fromOpen : {&runs.firstFromOpen, &runs.laterFromOpen}) {
         const auto blocks = ListBlocks(*fromOpen);
         ASSERT_EQ(blocks.size(), 3u) << *fromOpen;
         EXPECT_EQ(blocks[1], rest) << *fromOpen;
       }
     }},
    // The Redo gives the move back as the user's unkeyed change, which the
    // Save stores: the Open leaves the box where it stood.
    {"a hand move undone after the keys that followed it, then redone",
     {"Box -1,0,0 1,2,2",
      "Name S",
      "Box 3,0,0 4,1,1",
      "Name B",
      "SelNone",
      "SelName S",
      "K",
      "Move 0,0,0 3,4,-1",
      "K",
      "Move 0,0,0 -1,-4,-1",
      "K",
      "Undo",
      "Undo",
      "Undo",
      "Undo",
      "Redo",
      "SelNone",
      "SelName B",
      "Move 0,0,0 1,1,1",
      "SelNone"},
     {"TMN_Seek 0", "List"},
     nullptr},
    // Saved at rest (a Stop, no pass since): the Open stands the scene at rest
    // as the Save found it, and the Undo of a step after the Open gives it
    // back at rest, not posed at the saved time.
    {"a scene saved at rest stays at rest through an Undo after the Open",
     Joined({ScenePartsMacros({"four-bar", "GD2 box and proxy"}),
             {"TMN_Transport Play", "Wait 300", "TMN_Transport Stop", "Wait 50"}}),
     {"SelName Crank", "Copy 0,0,0 0,0,5", "SelNone", "Wait 50", "Undo", "Wait 50", "SelNone", "List"},
     [](const LaterSessionRuns& runs) {
       for (const std::string* fromOpen : {&runs.firstFromOpen, &runs.laterFromOpen}) {
         const auto blocks = ListBlocks(*fromOpen);
         ASSERT_EQ(blocks.size(), 2u) << *fromOpen;
         EXPECT_EQ(blocks[1], blocks[0]) << *fromOpen;
       }
     }},
    // Saved with the proxy standing in at 0 s, before any pass of the Open's
    // session: the proxy the user hides there stays hidden when the time moves.
    {"a proxy hidden right after the Open stays hidden when the time moves",
     Joined({ScenePartsMacros({"GD2 box and proxy"}), {"TMN_Seek 0"}}),
     {"SelName Bar_proxy", "Hide", "SelNone", "TMN_Seek 0.5", "List"},
     nullptr},
    // The keyed driver of a follower deleted; the Delete undone and redone
    // across seeks: the deleted driver's track, kept for the undo, shows no
    // row before the Save, as after the Open.
    {"a deleted keyed driver shows no row before the Save or after the Open",
     Joined({GroupAndFollowerOpened(),
             {"SelNone", "SelName Driver", "Delete", "SelNone", "TMN_Seek 1", "Undo", "Wait 50", "TMN_Seek 0.25",
              "Undo", "Wait 50", "Redo", "Wait 50", "Redo", "Wait 50", "SelNone", "Wait 50", "TMN_TimelineLayout",
              kTrackSummary}}),
     // A Play and a Pause write the header again outside a refresh of the rows.
     {"Vorlane", "Wait 50", "TMN_TimelineLayout", "TMN_Transport Play", "Wait 100", "TMN_Transport Pause", "Wait 50",
      kTrackSummary},
     [](const LaterSessionRuns& runs) {
       // The header counts the rows the timeline shows, not the deleted driver's kept track.
       const std::string atSave = runs.first.out.substr(0, runs.first.out.size() - runs.firstFromOpen.size());
       for (const std::string* out : {&atSave, &runs.firstFromOpen, &runs.laterFromOpen}) {
         const std::vector<std::string> rows = LastRows(*out);
         ASSERT_FALSE(rows.empty()) << *out;
         EXPECT_EQ(LastTrackCount(*out), static_cast<int>(rows.size())) << *out;
       }
     }},
    // A captive its cage reshapes follows a proxy its path bends, saved at
    // 1 s: a seek to 0.5 s after the Open places the captive where a seek
    // from 0 s placed it before the Save (neither reshaped object leads the
    // followers as if the user had moved it).
    {"a captive following a bent proxy is placed by the first seek after the Open",
     Joined({ScenePartsMacros({"GD2 box and proxy", "cage"}),
             {"SelNone", "TMN_Follow @Bar_proxy @Box1 On", "SelNone", "TMN_Seek 0", "TMN_Seek 0.5", "List",
              "TMN_Seek 1"}}),
     {"TMN_Seek 0.5", "List"},
     [](const LaterSessionRuns& runs) {
       const auto atHalf = ListRestsNamed(runs.first.out, "Box1");
       ASSERT_FALSE(atHalf.empty()) << runs.first.out;
       for (const std::string* fromOpen : {&runs.firstFromOpen, &runs.laterFromOpen}) {
         const auto placed = ListRestsNamed(*fromOpen, "Box1");
         ASSERT_EQ(placed.size(), 2u) << *fromOpen;
         EXPECT_TRUE(SameTextWithin(placed[1], atHalf.front(), 1e-6)) << *fromOpen;
       }
     }},
};

void PrintTo(const LaterSessionRow& row, std::ostream* os) { *os << row.name; }

class LaterSessionHost : public HostMacroTest, public ::testing::WithParamInterface<LaterSessionRow> {};

TEST_P(LaterSessionHost, OpensAsTheSessionThatSavedIt) {
  const LaterSessionRow& row = GetParam();
  const auto runs = RunInLaterSession(row.steps, "saved.vdoc", row.afterOpen);
  ASSERT_EQ(runs->first.exitCode, 0) << runs->first.out << runs->first.err;
  ASSERT_EQ(runs->later.exitCode, 0) << runs->later.out << runs->later.err;
  // Every List from the Open on: the later session shows what the first does.
  EXPECT_EQ(ListBlocks(runs->laterFromOpen), ListBlocks(runs->firstFromOpen)) << runs->first.out << runs->later.out;
  // At the Open, each shows the scene as it stood at the Save, and saves the
  // bytes it read.
  const auto saved = ListBlocks(runs->first.out.substr(0, runs->first.out.size() - runs->firstFromOpen.size()));
  ASSERT_FALSE(saved.empty());
  const std::string bytes = ReadFileBytes(runs->firstDir.File("saved.vdoc"));
  for (const auto& [fromOpen, dir] :
       {std::pair{&runs->firstFromOpen, &runs->firstDir}, std::pair{&runs->laterFromOpen, &runs->laterDir}}) {
    const auto blocks = ListBlocks(*fromOpen);
    ASSERT_FALSE(blocks.empty()) << *fromOpen;
    EXPECT_EQ(blocks.front(), saved.back()) << *fromOpen;
    EXPECT_TRUE(ReadFileBytes(dir->File("reopened.vdoc")) == bytes) << "the Open changed the document\n" << *fromOpen;
  }
  // The timeline shows at the Open the rows it showed at the Save.
  const std::string beforeOpen = runs->first.out.substr(0, runs->first.out.size() - runs->firstFromOpen.size());
  const std::vector<std::string> rowsAtSave = LastRows(beforeOpen.substr(0, beforeOpen.rfind("Command: Save")));
  if (!rowsAtSave.empty())
    for (const std::string* fromOpen : {&runs->firstFromOpen, &runs->laterFromOpen})
      EXPECT_EQ(LastRows(*fromOpen), rowsAtSave) << *fromOpen;
  if (row.check) row.check(*runs);
}

// Every kind of animated object in one document, saved at 0.5 s: a keyed lone
// box, a keyed group, a follower of a keyed driver, a pinned four-bar with a
// keyed crank, a GD2 box and its proxy, a history extrusion, a cage and its
// captive, a GD1 rider, a body baked by gravity and a group BZ1 spreads.
std::vector<std::string> EveryKindOfAnimatedObject() {
  const std::vector<std::string> names = {"keyed group",       "follower of a keyed driver",
                                          "four-bar",          "GD2 box and proxy",
                                          "history extrusion", "cage",
                                          "lone boxes",        "GD1 rider",
                                          "bake bodies"};
  return Joined({ScenePartsMacros(names),
                 {"SelName Lone",
                  "K",
                  "TMN_Seek 1",
                  "Move 0,0,0 0,2,0",
                  "K",
                  "SelNone",
                  "TMN_Seek 0",
                  "SelName Drop",
                  "TMNGravitySim _Enter _Enter _Enter _Enter _Enter",
                  "SelNone",
                  "Box 0,-80,0 2,-78,2",
                  "Name BA",
                  "Box 4,-80,0 6,-78,2",
                  "Name BB",
                  "SelNone",
                  "SelName BA",
                  "SelName BB",
                  "Group",
                  "SelNone",
                  "SelName BA",
                  "SelName BB",
                  "BZ1",
                  "SelNone",
                  "TMN_Seek 1",
                  "SelName BA",
                  "SelName BB",
                  "Move 0,0,0 5,0,0",
                  "SelName BA",
                  "SelName BB",
                  "BZ1",
                  "SelNone",
                  "TMN_Seek 0.5",
                  "Wait 50"}});
}

// The first action after an Open gives what the same action gives after a
// seek to the saved time (the Open poses nothing the seek would not), in the
// session that saved the document and in a later one alike, in each preview
// mode of the exploded views (a switch of the session, set again after each
// Open; the document does not hold it). One pair of host runs for all.
void ExpectEachFirstActionAsAtTheSavedTime(const std::vector<std::vector<std::string>>& actions) {
  std::vector<std::string> afterOpen;
  std::vector<std::string> labels;
  for (const char* mode : {"Document", "Object"})
    for (const auto& action : actions) {
      const std::vector<std::string> open = {"Open saved.vdoc", std::string("BZ1Preview ") + mode};
      const std::vector<std::string> look = {"List", "TMN_Seek 1", "List"};
      afterOpen = Joined({afterOpen, open, action, look, open, {"TMN_Seek 0.5"}, action, look});
      labels.push_back(std::string(mode) + ": " + (action.empty() ? "nothing" : action.front()));
    }
  const auto runs = RunInLaterSession(EveryKindOfAnimatedObject(), "saved.vdoc", afterOpen);
  ASSERT_EQ(runs->first.exitCode, 0) << runs->first.out << runs->first.err;
  ASSERT_EQ(runs->later.exitCode, 0) << runs->later.out << runs->later.err;
  for (const std::string* fromOpen : {&runs->firstFromOpen, &runs->laterFromOpen}) {
    const auto blocks = ListBlocks(*fromOpen);
    ASSERT_EQ(blocks.size(), 1 + 4 * labels.size()) << *fromOpen;
    for (size_t k = 0; k < labels.size(); ++k) {
      const size_t at = 1 + 4 * k;
      EXPECT_EQ(blocks[at], blocks[at + 2]) << labels[k] << ", right after the Open\n" << *fromOpen;
      EXPECT_EQ(blocks[at + 1], blocks[at + 3]) << labels[k] << ", then at 1 s\n" << *fromOpen;
    }
  }
  EXPECT_EQ(ListBlocks(runs->laterFromOpen), ListBlocks(runs->firstFromOpen));
}

using FirstActionAfterOpenHost = HostMacroTest;

TEST_F(FirstActionAfterOpenHost, TheFirstActionAfterAnOpenIsTheActionAtTheSavedTime) {
  ExpectEachFirstActionAsAtTheSavedTime({{},
                                         {"TMN_Transport Stop", "Wait 50"},
                                         {"TMN_Transport Play", "Wait 300", "TMN_Transport Pause"},
                                         {"Undo", "Wait 50"}});
}

// K and a hand move as the first action: the Open gives the standing record
// the poses the objects stand at, so K keys a posed group member once (not
// 1.5 off at 1 s), and a follower and a mechanism's crank moved by hand
// drop or keep the move as after a seek to the saved time.
TEST_F(FirstActionAfterOpenHost, KOrAHandChangeFirstAfterAnOpenIsAsAtTheSavedTime) {
  ExpectEachFirstActionAsAtTheSavedTime(
      {{"SelAll", "K", "SelNone"}, {"SelAll", "Move 0,0,0 0,0,1", "SelNone", "Wait 50"}});
}

// A group keyed whole, its member Crate made a follower and moved in a session
// that opened the scene, both undone and redone between seeks, saved and
// opened without a New: every object stands as it stood at the Save, at
// 0 s and at 1 s (not back on the group's keys, its move gone).
TEST_F(FirstActionAfterOpenHost, AFollowerMemberUndoneAndRedoneStandsAfterOpenAsAtTheSave) {
  const std::vector<std::string> steps = Joined({ScenePartsMacros({"keyed group", "unrelated follower"}),
                                                 {"Save scene.vdoc",
                                                  "Open scene.vdoc",
                                                  "Vorlane",
                                                  "PanelSize Vorlane1.1.6 900 400",
                                                  "SelNone",
                                                  "TMN_Follow @Leader @Crate On",
                                                  "SelNone",
                                                  "SelName Crate",
                                                  "Move 0,0,0 0,2,1",
                                                  "SelNone",
                                                  "TMN_Seek 1",
                                                  "Undo",
                                                  "Wait 50",
                                                  "TMN_Seek 0.25",
                                                  "Undo",
                                                  "Wait 50",
                                                  "TMN_Seek 1.5",
                                                  "Undo",
                                                  "Wait 50",
                                                  "TMN_Seek 0.25",
                                                  "Redo",
                                                  "Wait 50",
                                                  "TMN_Seek 2",
                                                  "Redo",
                                                  "Wait 50",
                                                  "Redo",
                                                  "Wait 50",
                                                  "SelNone",
                                                  "TMN_Seek 0"}});
  const std::vector<std::string> look = {"TMN_Seek 0", "List", "TMN_Seek 1", "List"};
  const HostRun run = Run(Joined({steps, look, {"TMN_Seek 0", "Save end.vdoc", "Open end.vdoc", "Wait 50"}, look}));
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const auto blocks = ListBlocks(run.out);
  ASSERT_EQ(blocks.size(), 4u) << run.out;
  EXPECT_EQ(blocks[2], blocks[0]) << run.out;
  EXPECT_EQ(blocks[3], blocks[1]) << run.out;
}

// A document stored by an earlier version of the plug-in, opened: the first
// command after the Open acts on what the user sees, as the file holds it.
struct OldFileRow {
  const char* name;
  const char* file;  // under the tests' data folder
  std::vector<std::string> afterOpen;
  // The objects that stand after `afterOpen` where the List right after the
  // Open showed them.
  std::vector<std::string> standAsOpened;
};

const OldFileRow kOldFileRows[] = {
    // K keys the pose the user sees; a seek away and back gives that key. The
    // file holds Lone, and B of the group of A and B, turned by hand at the
    // saved time without the changes: the group picked whole keys B apart,
    // with its turn, and A with the group.
    {"K keys a lone box and a group member turned by hand where the file holds them",
     "host/hand_turn_unstored.vdoc",
     {"SelAll", "K", "SelNone", "TMN_Seek 0", "TMN_Seek 0.5"},
     {"Lone", "A", "B"}},
};

void PrintTo(const OldFileRow& row, std::ostream* os) { *os << row.name; }

class OldFileHost : public HostMacroTest, public ::testing::WithParamInterface<OldFileRow> {};

TEST_P(OldFileHost, TheFirstCommandsAfterTheOpenActOnWhatTheFileHolds) {
  const OldFileRow& row = GetParam();
  const HostRun run = Run(Joined(
      {{"Open " + std::string(VORLANE_TEST_DATA_DIR) + "/" + row.file, "Wait 50", "List"}, row.afterOpen, {"List"}}));
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const auto blocks = ListBlocks(run.out);
  ASSERT_EQ(blocks.size(), 2u) << run.out;
  for (const std::string& name : row.standAsOpened) {
    const auto named = ListRestsNamed(run.out, name);
    ASSERT_EQ(named.size(), 2u) << name << "\n" << run.out;
    EXPECT_TRUE(SameTextWithin(named[1], named[0], 1e-6)) << name << "\n" << run.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, OldFileHost, ::testing::ValuesIn(kOldFileRows),
                         [](const ::testing::TestParamInfo<OldFileRow>& info) { return CaseName(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Rows, LaterSessionHost, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<LaterSessionRow>& info) {
                           return CaseName(info.param.name);
                         });

}  // namespace
}  // namespace vorlane::host::test
