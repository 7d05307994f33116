// A command that poses the scene for a reading of its own (it resets to
// rest, seeks the times it samples and seeks back) changes nothing the user
// did by hand and no key took. A box B keyed at 0 s and, moved +3 in x, at
// 1 s is moved and turned by hand at 0.5 s, then one such command runs on
// other objects: the history bakes and their resampling and check, the
// morph rebind and bake, the captive proxy bake. List shows B as the user
// left it; a seek away and back drops the change as it always does. Each
// command is a phase of one host run, after the objects it works on are
// made: a keyed rim with an extrusion made with history, a box in a keyed
// cage.
//
// The timeline's deletion of a track is the last phase: D, keyed as B is
// and turned by hand beside it, loses its track. B keeps its change; D,
// whose animation goes, stays where the user saw it, as an object without
// animation stays where the user puts it, also after the seek.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hand_change_rows.h"
#include "timeline_host_layout.h"

using namespace vorlane::host::test;
using namespace vorlane::host::test::hand_change;

namespace {

// A phase: the command's macros, or the deletion of D's track.
struct ScopeRow {
  const char* what;
  std::vector<std::string> macros;
  bool deletesD;
};

// D's track is the first one made, so its row is the timeline's first.
const std::vector<std::string> kDeleteFirstRow = {                                                  "TMN_TimelineLayout",
                                                  "Answer \"Delete track\"",
                                                  "Answer Yes",
                                                  "Click " + kTimelineTabId + " right:100,102",
                                                  "Wait 50"};

const ScopeRow kRows[] = {
    {"history proxy bake", {"TMN_BakeHistoryPP @Tube _Enter"}, false},
    {"history transform bake", {"TMN_BakeHistoryTransform @Tube _Enter"}, false},
    {"history transform resample", {"TMN_RefreshHistoryTransform _Enter"}, false},
    {"history bake check", {"TMN_ValidateHistoryBake _Enter"}, false},
    {"morph rebind", {"KZQ1 @Cage1 _Enter"}, false},
    {"morph bake", {"SelName Cage1", "TMN_MorphBake", "SelNone"}, false},
    {"captive proxy bake", {"BakeCaptiveProxy @Cage1 _Enter"}, false},
    {"delete a track", kDeleteFirstRow, true},
};

// B's and D's keys: at rest at y, keyed there at 0 s and +3 in x at 1 s.
std::vector<std::string> KeyedBox(const std::string& name, double y) {
  const std::string at = std::to_string(y);
  return {"Box 2," + at + ",0 4," + std::to_string(y + 1) + ",1",
          "Name " + name,
          "SelNone",
          "SelName " + name,
          "K",
          "TMN_Seek 1",
          "SelNone",
          "SelName " + name,
          "Move 0,0,0 3,0,0",
          "K",
          "TMN_Seek 0",
          "SelNone"};
}

class HandChangeScopesHost : public HostMacroTest {};

TEST_F(HandChangeScopesHost, ACommandThatPosesForItsOwnReadingKeepsTheHandChange) {
  // The timeline shows the rows in the order their tracks came: D's first.
  std::vector<std::string> macros = With({"OpenPanel " + kTimelineTabId, "Wait 100"}, KeyedBox("D", -10));
  macros = With(macros, KeyedBox("B", 0));
  // A rim keyed +4 in x over the first second and a tube extruded from it with history.
  macros = With(macros, {"Circle 0,-20,0 1", "Name Rim", "SelNone", "SelName Rim", "K", "TMN_Seek 1", "SelNone",
                         "SelName Rim", "Move 0,0,0 4,0,0", "K", "TMN_Seek 0", "SelNone", "SelName Rim",
                         "RecordHistory", "ExtrudeCrv 2", "Name Tube", "SelNone"});
  // A box in a cage whose far top corner rises 2 over the first second, bound with KZQ1.
  macros = With(macros, {"Box 0,20,0 2,22,2", "Name Box1", "SelNone", "SelName Box1", "Cage", "SelNone", "SelLast",
                         "Name Cage1", "SelNone", "SelName Cage1", "K", "TMN_Seek 1", "PointsOn", "MoveGrip 7 2,22,4",
                         "K", "SelNone", "KZQ1 @Cage1 _Enter", "TMN_Seek 0"});
  for (const ScopeRow& row : kRows) {
    macros = With(macros, {"TMN_Seek 0.5", "SelNone", "SelName B", "Move 0,0,0 0,5,0", "Rotate 3.5,5,0 90"});
    if (row.deletesD) macros = With(macros, {"SelNone", "SelName D", "Rotate 3.5,-10,0 90"});
    macros = With(macros, {"SelNone"});
    macros = With(macros, row.macros);
    macros = With(macros, {"List", "TMN_Seek 0.6", "TMN_Seek 0.5", "List"});
  }
  const HostRun run = Run(macros);
  ASSERT_EQ(run.exitCode, 0) << run.out;
  // The right click fell on D's row (the one layout the run prints, just before it).
  const std::vector<LayoutStep> steps = SplitAtLayouts(run.out);
  ASSERT_FALSE(steps.empty()) << run.out;
  ASSERT_FALSE(steps.front().layout.rows.empty()) << run.out;
  EXPECT_EQ(steps.front().layout.rows.front().name, "D (Keyframe)") << run.out;
  EXPECT_TRUE(Has(run.out, "-> Delete track")) << run.out;
  const std::vector<std::vector<ListLine>> lists = AbcListsAfter(run.out, 0);
  ASSERT_EQ(lists.size(), 2 * std::size(kRows)) << run.out;

  const Box keyedAtHalf = {3.5, 0, 0, 5.5, 1, 1};
  const Box movedAndTurned = {2.5, 5, 0, 3.5, 7, 1};
  const Box dTurned = {2.5, -10, 0, 3.5, -8, 1};
  for (size_t r = 0; r < std::size(kRows); ++r) {
    const ScopeRow& row = kRows[r];
    struct Expected {
      const char* when;
      const char* name;
      Box box;
    };
    std::vector<Expected> expected = {{"after the command", "B", movedAndTurned},
                                      {"after a seek away and back", "B", keyedAtHalf}};
    if (row.deletesD) {
      expected.push_back({"after the command", "D", dTurned});
      expected.push_back({"after a seek away and back", "D", dTurned});
    }
    for (const Expected& e : expected) {
      const size_t l = 2 * r + (std::string(e.when) == "after the command" ? 0 : 1);
      Box got;
      ASSERT_TRUE(NamedBox(lists[l], e.name, got)) << row.what << ", " << e.when << ": " << e.name;
      EXPECT_TRUE(NearBox(got, e.box)) << row.what << ", " << e.when << ": " << e.name << " expected " << BoxText(e.box)
                                       << " got " << BoxText(got);
    }
  }
}

}  // namespace
