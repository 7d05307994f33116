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
// Y, a box YD1 keyed (its moves play as a preview, which poses nothing), is
// turned by hand beside B before each command: the command leaves it as
// the List just before the command shows it.
//
// The timeline's deletion of a track is the last phase: D, keyed as B is
// and turned by hand beside it, loses its track. B keeps its change; D,
// whose animation goes, stays where the user saw it, as an object without
// animation stays where the user puts it, also after the seek.
//
// An edit of the animation that poses the scene at the current time again
// (a command that animates its own objects, a bake, a key edit in the
// timeline) changes no other object either: B, moved or turned by hand at
// 0.5 s, stands where the hand left it after the edit, after its Undo and
// after its Redo, and a seek away and back then drops the change.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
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
  macros = With(macros, {"Box 6,30,0 7,31,1", "Name Y", "SelNone", "SelName Y", "YD1 0,0,0 3,0,0", "SelNone"});
  for (const ScopeRow& row : kRows) {
    macros = With(macros, {"TMN_Seek 0.5", "SelNone", "SelName B", "Move 0,0,0 0,5,0", "Rotate 3.5,5,0 90"});
    if (row.deletesD) macros = With(macros, {"SelNone", "SelName D", "Rotate 3.5,-10,0 90"});
    macros = With(macros, {"SelNone", "SelName Y", "Rotate 6,30,0 90", "SelNone", "List"});
    if (row.deletesD) macros = With(macros, {"Save before.vdoc"});
    macros = With(macros, row.macros);
    if (row.deletesD) macros = With(macros, {"Save after.vdoc"});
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
  ASSERT_EQ(lists.size(), 3 * std::size(kRows)) << run.out;

  // The deletion changes no object: D, whose animation goes, stays where the
  // user saw it, and every other object stands as it stood, not a rounding
  // step off through the reset and the seek back. The objects' chunk of a
  // Save before and after it holds the same bytes (the animation's differs:
  // D's track went).
  const auto objectTable = [](const std::string& bytes) {
    for (const TopChunk& chunk : TopChunks(bytes))
      if (chunk.typecode == 0x40008106u) return bytes.substr(chunk.content, chunk.end - chunk.content);
    return std::string();
  };
  const std::string before = objectTable(ReadFileBytes(dir.File("before.vdoc")));
  ASSERT_FALSE(before.empty()) << run.out;
  const std::string after = objectTable(ReadFileBytes(dir.File("after.vdoc")));
  EXPECT_TRUE(before == after) << FirstDifference(before, after);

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
    Box yBefore, yAfter;
    ASSERT_TRUE(NamedBox(lists[3 * r], "Y", yBefore) && NamedBox(lists[3 * r + 1], "Y", yAfter)) << row.what;
    EXPECT_TRUE(NearBox(yAfter, yBefore)) << row.what << ": Y expected " << BoxText(yBefore) << " got "
                                          << BoxText(yAfter);
    for (const Expected& e : expected) {
      const size_t l = 3 * r + (std::string(e.when) == "after the command" ? 1 : 2);
      Box got;
      ASSERT_TRUE(NamedBox(lists[l], e.name, got)) << row.what << ", " << e.when << ": " << e.name;
      EXPECT_TRUE(NearBox(got, e.box)) << row.what << ", " << e.when << ": " << e.name << " expected " << BoxText(e.box)
                                       << " got " << BoxText(got);
    }
  }
}

// ---- an edit of the animation on other objects ----

// A row: the objects the edit works on, made at y, and the edit itself.
struct EditRow {
  const char* what;
  std::function<std::vector<std::string>(const std::string& n, double y)> setup;
  std::function<std::vector<std::string>(const std::string& n, double y)> edit;
  bool undoable = true;
};

std::string At(double x, double y, double z = 0) {
  return std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z);
}

// The panel open before any track, B's row first and T's second.
std::vector<std::string> KeyedBAndT() {
  return With(With({"OpenPanel " + kTimelineTabId, "Wait 100"}, KeyedBox("B", 0)), KeyedBox("T", 10));
}

TEST_F(HandChangeScopesHost, AnEditOfOtherObjectsAnimationKeepsTheHandChange) {
  // Where the panel shows T's key at 1 s (and 1.5 s): its row is laid out before the edits.
  const HostRun first = Run(With(KeyedBAndT(), {"TMN_TimelineLayout"}));
  ASSERT_EQ(first.exitCode, 0) << first.out;
  const std::vector<LayoutStep> opened = SplitAtLayouts(first.out);
  ASSERT_FALSE(opened.empty()) << first.out;
  const TimelineLayout& start = opened.front().layout;
  const LayoutRow* t = start.Row("T");
  ASSERT_TRUE(t && t->keys && t->KeyTimes().size() == 2) << first.out;
  const std::string click = "Click " + kTimelineTabId + " ";
  const std::string rowY = std::to_string(t->rect.MidY());
  auto onT = [&](double time) { return std::to_string(start.XOnRow(*t, time)) + "," + rowY; };
  const auto none = [](const std::string&, double) { return std::vector<std::string>{}; };
  const auto box = [](const std::string& n, double y) {
    return std::vector<std::string>{"Box " + At(0, y) + " " + At(2, y + 1, 1), "Name A" + n};
  };
  const auto boxOnPath = [](const std::string& n, double y) {
    return std::vector<std::string>{"Box " + At(0, y) + " " + At(2, y + 1, 1), "Name A" + n,
                                    "Curve " + At(0, y) + " " + At(5, y + 5) + " " + At(10, y) + " _Enter",
                                    "Name P" + n};
  };

  // T's rows come first, while the panel still shows the range it was laid out for.
  const std::vector<EditRow> rows = {
      {"a drag of a key", none,
       [&](const std::string&, double) {
         return std::vector<std::string>{"Drag " + kTimelineTabId + " " + onT(1) + " " + onT(1.5), "Wait 20"};
       }},
      // A click on a key seeks to it: the key is copied before the hand change.
      // The panel shows what an Undo, a Redo or a seek left on its timer: a
      // wait lets it show the dragged key, then the time it pastes at.
      {"a paste of a key",
       [&](const std::string&, double) {
         return std::vector<std::string>{"Wait 50", click + onT(1.5), "Key " + kTimelineTabId + " ctrl:C"};
       },
       [&](const std::string&, double) {
         return std::vector<std::string>{"Wait 50", "Key " + kTimelineTabId + " ctrl:V", "Wait 20"};
       }},
      {"a copy of a key by a Ctrl drag", none,
       [&](const std::string&, double) {
         return std::vector<std::string>{"Wait 50", "Drag " + kTimelineTabId + " ctrl:" + onT(0) + " " + onT(0.25),
                                         "Wait 20"};
       }},
      // Linking, unlinking, showing or hiding tracks leaves no undo step. L's
      // row, picked, links to T's (its link badge, the second row's).
      {"a link of two tracks", [](const std::string&, double y) { return KeyedBox("L", y); },
       [&](const std::string&, double) {
         const std::string lRow = std::to_string(t->rect.MidY() + (t->rect.bottom - t->rect.top));
         return std::vector<std::string>{click + "100," + lRow, "Wait 20", click + "67001", "Wait 20"};
       },
       false},
      {"an unlink of the master", none,
       [&](const std::string&, double) {
         return std::vector<std::string>{"Answer \"Unlink all\"", click + "right:100," + rowY, "Wait 20"};
       },
       false},
      {"a track hidden", none,
       [&](const std::string&, double) {
         return std::vector<std::string>{"Answer \"Hide track\"", click + "right:100," + rowY, "Wait 20"};
       },
       false},
      {"XZ1", box,
       [](const std::string& n, double) {
         return std::vector<std::string>{"SelName A" + n, "XZ1"};
       }},
      {"GD1", boxOnPath,
       [](const std::string& n, double) { return std::vector<std::string>{"GD1 @P" + n + " @A" + n}; }},
      {"GD2", boxOnPath,
       [](const std::string& n, double) { return std::vector<std::string>{"GD2 @P" + n + " @A" + n}; }},
      {"YJ1",
       [](const std::string& n, double y) {
         return std::vector<std::string>{"Polyline " + At(0, y + 2) + " " + At(0, y) + " " + At(4, y) + " _Enter",
                                         "SelLast", "Name A" + n};
       },
       [](const std::string& n, double) {
         const std::string c = "@A" + n;
         return std::vector<std::string>{"YJ1 " + c + " " + c + ":1 " + c + ":0 " + c + ":2 1"};
       }},
      {"gravity bake",
       [](const std::string& n, double y) {
         return std::vector<std::string>{"Box " + At(0, y, 1) + " " + At(1, y + 1, 2), "Name A" + n};
       },
       [](const std::string& n, double) {
         return std::vector<std::string>{"SelName A" + n, "TMNGravitySim _Enter _Enter _Enter _Enter _Enter"};
       }},
      {"relax bake",
       [](const std::string& n, double y) {
         return std::vector<std::string>{"Mesh Sphere " + At(0, y) + " 2 8", "Name A" + n};
       },
       [](const std::string& n, double) {
         return std::vector<std::string>{"SelName A" + n, "TMNRelaxMesh _Enter _Enter _Enter _Enter"};
       }},
      {"rigid push bake",
       [](const std::string& n, double y) {
         return std::vector<std::string>{"Box " + At(0, y) + " " + At(2, y + 1, 1), "Name D" + n,
                                         "Box " + At(3, y) + " " + At(5, y + 1, 1), "Name A" + n};
       },
       [](const std::string& n, double) {
         return std::vector<std::string>{"TMNRigidPushBake @D" + n + " @A" + n + " _Enter _Enter _Enter _Enter"};
       }},
      {"elastic curve bake",
       [](const std::string& n, double y) {
         return std::vector<std::string>{"Curve " + At(0, y) + " " + At(2, y + 1) + " " + At(4, y) + " " +
                                             At(6, y + 1) + " " + At(8, y) + " _Enter",
                                         "Name A" + n};
       },
       [](const std::string& n, double y) {
         return std::vector<std::string>{"TMNElasticCurve @A" + n + " " + At(4, y + 3)};
       }},
      {"chain bake",
       [](const std::string& n, double y) {
         return std::vector<std::string>{
             "Box " + At(0.7, y + 0.7, 3) + " " + At(1.3, y + 1.3, 3.6),         "Name D" + n,
             "Box " + At(0.85, y + 0.85, 2.45) + " " + At(1.15, y + 1.15, 2.75), "Name A" + n,
             "Box " + At(0.85, y + 0.85, 1.95) + " " + At(1.15, y + 1.15, 2.25), "Name C" + n};
       },
       [](const std::string& n, double y) {
         return std::vector<std::string>{"TMNChainSim @D" + n + " " + At(1, y + 1, 3) + " @A" + n + " @C" + n +
                                         " _Enter _Enter _Enter _Enter _Enter _Enter _Enter"};
       }},
  };

  std::vector<std::string> macros = KeyedBAndT();
  for (size_t r = 0; r < rows.size(); ++r) {
    const std::string n = std::to_string(r);
    const double y = 10.0 * static_cast<double>(r + 2);
    macros = With(macros, rows[r].setup(n, y));
    macros = With(macros, {"SelNone", "TMN_Seek 0.5", "SelName B"});
    macros = With(macros, kHandGestures[r % 2].macros(0));
    macros = With(macros, {"SelNone"});
    macros = With(macros, rows[r].edit(n, y));
    macros = With(macros, {"SelNone", "List"});
    if (rows[r].undoable) macros = With(macros, {"Undo", "List", "Redo", "List"});
    macros = With(macros, {"TMN_Seek 0.6", "TMN_Seek 0.5", "List"});
  }
  macros = With(macros, {"TMN_TimelineLayout"});
  const HostRun run = Run(macros);
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "[TMN] Linked to the master track (2 tracks in group).")) << run.out;
  EXPECT_TRUE(Has(run.out, "-> Unlink all")) << run.out;
  EXPECT_TRUE(Has(run.out, "-> Hide track")) << run.out;
  // The key edits happened: T's key at 1 s went to 1.5 s, a copy of it to
  // 0.5 s and one of the key at 0 s to the frame nearest 0.25 s.
  const std::vector<LayoutStep> steps = SplitAtLayouts(run.out);
  ASSERT_FALSE(steps.empty()) << run.out;
  const LayoutRow* tAfter = steps.front().layout.Row("T");
  ASSERT_TRUE(tAfter) << run.out;
  const std::vector<double> keyTimes = tAfter->KeyTimes();
  ASSERT_EQ(keyTimes.size(), 4u) << run.out;
  EXPECT_NEAR(keyTimes[1], 0.25, 1.0 / 30.0) << run.out;
  EXPECT_NEAR(keyTimes[2], 0.5, 1e-6) << run.out;
  EXPECT_NEAR(keyTimes[3], 1.5, 1e-6) << run.out;

  const std::vector<std::vector<ListLine>> lists = AbcListsAfter(run.out, 0);
  const Box keyedAtHalf = {3.5, 0, 0, 5.5, 1, 1};
  size_t l = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    const HandGesture& gesture = kHandGestures[r % 2];
    const Box byHand = gesture.apply(keyedAtHalf, 0);
    std::vector<std::pair<const char*, Box>> expected = {{"after the edit", byHand}};
    if (rows[r].undoable) expected.insert(expected.end(), {{"after its Undo", byHand}, {"after its Redo", byHand}});
    expected.push_back({"after a seek away and back", keyedAtHalf});
    for (const auto& [when, box] : expected) {
      Box got;
      ASSERT_LT(l, lists.size()) << run.out;
      ASSERT_TRUE(NamedBox(lists[l++], "B", got)) << rows[r].what << ", " << when;
      EXPECT_TRUE(NearBox(got, box)) << rows[r].what << " (B by hand: " << gesture.name << "), " << when
                                     << ": expected " << BoxText(box) << " got " << BoxText(got);
    }
  }
  EXPECT_EQ(l, lists.size()) << run.out;
}

// ---- an edit on an inspector page ----

// A page edits the clip of the only track picked in the timeline: one host run per page.
struct PageRow {
  const char* what;
  std::vector<std::string> scene;  // made before B, so its track is the timeline's first row
  std::vector<std::string> edit;
  const char* edited;  // an object whose List line the edit changes (or makes)
};

// Google Test names a failed case's row by it.
void PrintTo(const PageRow& row, std::ostream* os) { *os << row.what; }

// Clicks a field of the page, types over it and leaves it with Tab.
std::vector<std::string> TypeIntoPage(int controlId, const std::string& text) {
  return {"Click " + kInspectorCaption + " " + std::to_string(controlId), "Type " + kInspectorCaption + " " + text,
          "Key " + kInspectorCaption + " Tab"};
}

const PageRow kPageRows[] = {
    {"the rotation page's angle",
     {"Box 0,10,0 4,11,1", "Name Crate", "SelName Crate", "XYZSetBasePoint", "SelName Crate", "XZ1"},
     TypeIntoPage(3442, "-90"),
     "Crate"},
    {"the path page's count",
     {"Circle 2,21.5,0 2.5", "Name Rim", "Sphere 1,21,4 1", "Name Ball", "GD1 @Rim @Ball"},
     TypeIntoPage(3402, "3"),
     "Ball_gd1_1"},
};

class HandChangePagesHost : public HostMacroTest, public ::testing::WithParamInterface<PageRow> {};

TEST_P(HandChangePagesHost, AnEditOnAPageKeepsTheHandChangeOfAnotherObject) {
  const PageRow& row = GetParam();
  std::vector<std::string> macros = With(row.scene, {"SelNone"});
  macros = With(macros, KeyedBox("B", 0));
  macros = With(macros, {kOpenToolsPanel, "Wait 10", "OpenPanel " + kInspectorCaption, "Vorlane",
                         "Click " + kTimelineTabId + " 100,400", "Click " + kTimelineTabId + " 100,100", "Wait 300",
                         "OpenPanel " + kInspectorCaption, "SelNone", "TMN_Seek 0.5", "SelName B", "Move 0,0,0 0,5,0",
                         "SelNone", "List"});
  macros = With(macros, row.edit);
  macros = With(macros, {"List", "TMN_Seek 0.6", "TMN_Seek 0.5", "List"});
  const HostRun run = Run(macros);
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::vector<std::vector<ListLine>> lists = AbcListsAfter(run.out, 0);
  ASSERT_EQ(lists.size(), 3u) << run.out;
  // The page's edit changed its object.
  auto lineOf = [&](const std::vector<ListLine>& list) {
    for (const ListLine& line : list)
      if (line.rest.rfind("\"" + std::string(row.edited) + "\"", 0) == 0) return line.rest;
    return std::string();
  };
  EXPECT_NE(lineOf(lists[0]), lineOf(lists[1])) << run.out;
  const Box keyedAtHalf = {3.5, 0, 0, 5.5, 1, 1};
  const Box expected[] = {MovedUp5(keyedAtHalf), MovedUp5(keyedAtHalf), keyedAtHalf};
  const char* const when[] = {"before the edit", "after the edit", "after a seek away and back"};
  for (size_t l = 0; l < 3; ++l) {
    Box got;
    ASSERT_TRUE(NamedBox(lists[l], "B", got)) << when[l];
    EXPECT_TRUE(NearBox(got, expected[l]))
        << row.what << ", " << when[l] << ": expected " << BoxText(expected[l]) << " got " << BoxText(got);
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, HandChangePagesHost, ::testing::ValuesIn(kPageRows),
                         [](const ::testing::TestParamInfo<PageRow>& info) { return CaseName(info.param.what); });

}  // namespace
