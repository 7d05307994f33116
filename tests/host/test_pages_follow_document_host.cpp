// Pages that follow the document: every page that binds a clip, track or
// object shows, after Open, what the opened document holds, and an edit made
// there reaches that document only. And the timeline's rows after an undo
// and after Open stand for what the document holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/InspectorPages.h"
#include "host_test_util.h"
#include "timeline_host_layout.h"

namespace vorlane::host::test {
namespace {

// The page of the only clip, picked in the timeline, shown in the inspector.
std::vector<std::string> PickTheOnlyClip(std::vector<std::string> scene) {
  scene.insert(scene.begin(), {kOpenToolsPanel, "Wait 10", kOpenInspectorPanel});
  scene.insert(scene.end(), {"SelNone", "Vorlane", "Click " + kTimelineTabId + " 100,400",
                             "Click " + kTimelineTabId + " 100,100", "Wait 300", kOpenInspectorPanel});
  return scene;
}

std::vector<std::string> TypeAndLeave(const std::string& panel, int field, const std::string& text) {
  return {"Click " + panel + " " + std::to_string(field), "Type " + panel + " " + text, "Key " + panel + " Tab",
          "Wait 50"};
}

// The text of every PanelText line of the field, in order.
std::vector<std::string> FieldTexts(const std::string& out, int field) {
  std::vector<std::string> texts;
  const std::string head = "PanelText " + std::to_string(field) + ": ";
  for (size_t at = out.find(head); at != std::string::npos; at = out.find(head, at + 1)) {
    const size_t from = at + head.size(), end = out.find('\n', from);
    texts.push_back(out.substr(from, end - from));
  }
  return texts;
}

struct FollowingPage {
  InspectorPages::Id id;  // None: a panel, no inspector page
  const char* page;
  std::vector<std::string> scene;  // makes the animation and shows its page, bound
  std::string panel;
  int field;
  // Typed into the field for document a, document b and after Open; the
  // texts the field then shows.
  std::string typed[3];
  std::string shown[3];
  std::string cleared;              // the field of the page bound to nothing
  std::vector<std::string> repick;  // how a user shows a clip's page again
  bool bySelection = false;         // bound to what is selected, which Open clears
};

const std::string kInspectorTab = kInspectorTabId;

std::vector<std::string> PickTheRowAgain() {
  return {
      "SelNone",  "Vorlane",          "Click " + kTimelineTabId + " 100,400", "Click " + kTimelineTabId + " 100,100",
      "Wait 300", kOpenInspectorPanel};
}

std::vector<FollowingPage> FollowingPages() {
  std::string strip = "Polyline";
  for (int i = 0; i <= 20; ++i) strip += " " + std::to_string(i) + ",0,0";
  return {
      {InspectorPages::GD1, "path",
       PickTheOnlyClip({"Circle 0,0,0 5", "Name Rim", "Sphere 5,0,0 0.5", "Name Ball", "GD1 @Rim @Ball"}),
       kInspectorTab,
       3404,
       {"2", "3", "4"},
       {"\"2\"", "\"3\"", "\"4\""},
       "\"0\"",
       PickTheRowAgain()},
      {InspectorPages::XZ1, "rotation",
       PickTheOnlyClip({"Box 0,0,0 4,1,1", "Name Crate", "SelName Crate", "XYZSetBasePoint", "SelName Crate", "XZ1"}),
       kInspectorTab,
       3442,
       {"45", "30", "60"},
       {"\"45\"", "\"30\"", "\"60\""},
       "\"\"",
       PickTheRowAgain()},
      {InspectorPages::Curl1, "Curl",
       {kOpenToolsPanel, "Wait 10", kOpenInspectorPanel, strip + " _Enter", "SelLast", "ExtrudeCrv 2", "SelNone",
        "SelLast", "Curl1 _Enter _Enter _Enter", kOpenInspectorPanel},
       kInspectorTab,
       3503,
       {"5", "7", "9"},
       {"\"5.00\"", "\"7.00\"", "\"9.00\""},
       "\"\"",
       PickTheRowAgain()},
      {InspectorPages::Gravity, "gravity",
       PickTheOnlyClip({"Box 0,0,1 1,1,2", "Name Drop", "SelLast", "TMNGravitySim _Enter _Enter _Enter _Enter _Enter"}),
       kInspectorTab,
       3422,
       {"12.5", "7.5", "3.5"},
       {"\"12.5\"", "\"7.5\"", "\"3.5\""},
       "\"9.81\"",
       PickTheRowAgain()},
      {InspectorPages::Relax, "relax",
       PickTheOnlyClip({"Mesh Sphere 0,0,0 2 8", "Name Ball", "SelLast", "TMNRelaxMesh _Enter _Enter _Enter _Enter"}),
       kInspectorTab,
       3413,
       {"0.3", "0.2", "0.1"},
       {"\"0.3\"", "\"0.2\"", "\"0.1\""},
       "\"0.45\"",
       PickTheRowAgain()},
      {InspectorPages::SpeedCurve, "speed curve",
       {kOpenToolsPanel, "Wait 10", kOpenInspectorPanel, "Box 0,0,0 1,1,1", "K", "TMN_Seek 4",
        "SelAll Move 0,0,0 10,0,0", "K", "Vorlane", "Wait 300", "QX1", kOpenInspectorPanel, "TMN_Seek 2", "Wait 100"},
       kInspectorTab,
       3465,
       {"0.5", "0.25", "0.75"},
       {"\"0.50\"", "\"0.25\"", "\"0.75\""},
       "\"0.00\"",
       {"SelAll", "Vorlane", "Wait 300", "QX1", kOpenInspectorPanel, "TMN_Seek 2", "Wait 100"}},
      {InspectorPages::None, "constraints",
       {"Box 0,0,0 1,1,1", "Name D", "Box 4,0,0 6,1,1", "Name F", "SelNone", "TMN_Hinge @D @F", "OpenPanel Constraints",
        "PanelSize Constraints 720 420", "SelNone", "SelName D"},
       "Constraints",
       3609,
       {"12.5", "7.5", "3.5"},
       {"\"12.5\"", "\"7.5\"", "\"3.5\""},
       "\"0\"",
       {"SelNone", "SelName D"},
       true},
  };
}

// Document a holds the first value, b the second; b is open with the page
// bound when a is opened, and the page shows a's value, or, when b's
// objects, tracks and clips were made anew after a was saved (`remake`: the
// two documents share no id), nothing until the user picks a's clip. Then
// an edit reaches a, and b opened again shows b's value.
void ExpectPageFollowsOpen(const FollowingPage& c, bool remake) {
  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", dir.Path()};
  const std::string a = dir.File("a.vdoc"), b = dir.File("b.vdoc"), edited = dir.File("edited.vdoc"),
                    empty = dir.File("empty.vdoc");
  std::vector<std::string> macros = {"Save " + empty};
  macros.insert(macros.end(), c.scene.begin(), c.scene.end());
  auto add = [&macros](const std::vector<std::string>& more) { macros.insert(macros.end(), more.begin(), more.end()); };
  const std::string read = "PanelText " + c.panel + " " + std::to_string(c.field);
  auto open = [&](const std::string& file) {
    add({"Open " + file, "Wait 300", read});
    add(c.repick);
    add({read});
  };
  add(TypeAndLeave(c.panel, c.field, c.typed[0]));
  add({"Save " + a});
  if (remake) {
    // A document without a's animation, then the same scene made again.
    add({"Open " + empty, "Wait 300"});
    add(c.scene);
  }
  add(TypeAndLeave(c.panel, c.field, c.typed[1]));
  add({"Save " + b});
  open(a);
  add(TypeAndLeave(c.panel, c.field, c.typed[2]));
  add({"Save " + edited});
  open(b);
  open(edited);
  const HostRun run = RunHostProgram(MacroArgs(macros), dir.Path());
  const std::string what = std::string(c.page) + (remake ? ", documents of other ids" : ", documents of the same ids");
  EXPECT_EQ(run.exitCode, 0) << what << "\n" << run.out << run.err;
  const std::vector<std::string> texts = FieldTexts(run.out, c.field);
  const char* const steps[] = {"a opened", "b opened again", "a as edited after Open"};
  ASSERT_EQ(texts.size(), 6u) << what << "\n" << run.out;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(texts[2 * i], remake || c.bySelection ? c.cleared : c.shown[i]) << what << ": " << steps[i];
    EXPECT_EQ(texts[2 * i + 1], c.shown[i]) << what << ": " << steps[i] << ", its clip picked";
  }
}

// With the page bound to a clip, New: the page shows nothing bound and the
// new document saves as an empty one does.
void ExpectPageClearsAtNew(const FollowingPage& c) {
  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", dir.Path()};
  const std::string empty = dir.File("empty.vdoc"), fresh = dir.File("new.vdoc");
  std::vector<std::string> macros = {"Save " + empty};
  macros.insert(macros.end(), c.scene.begin(), c.scene.end());
  auto add = [&macros](const std::vector<std::string>& more) { macros.insert(macros.end(), more.begin(), more.end()); };
  const std::string read = "PanelText " + c.panel + " " + std::to_string(c.field);
  add(TypeAndLeave(c.panel, c.field, c.typed[0]));
  add({read});
  add({"New", "Wait 300", read, "Save " + fresh});
  const HostRun run = RunHostProgram(MacroArgs(macros), dir.Path());
  EXPECT_EQ(run.exitCode, 0) << c.page << "\n" << run.out << run.err;
  const std::vector<std::string> texts = FieldTexts(run.out, c.field);
  ASSERT_EQ(texts.size(), 2u) << c.page << "\n" << run.out;
  EXPECT_EQ(texts[0], c.shown[0]) << c.page << ": before New";
  EXPECT_EQ(texts[1], c.cleared) << c.page << ": after New";
  EXPECT_EQ(ReadFileBytes(fresh).size(), ReadFileBytes(empty).size()) << c.page << ": the new document";
}

}  // namespace

// The rows above hold every inspector page of the table, so a new page is
// held to following the document too.
TEST(PagesFollowDocumentHost, EveryInspectorPageOfTheTableHasARow) {
  const std::vector<FollowingPage> pages = FollowingPages();
  for (const InspectorPageTraits& page : kInspectorPageTraits)
    EXPECT_TRUE(std::any_of(pages.begin(), pages.end(), [&](const FollowingPage& c) { return c.id == page.id; }))
        << "page " << page.name << " has no row in this test: add how a user shows it bound and a field it edits";
}

// Every page, each in a case of its own, so the shards share them.
struct FollowCase {
  FollowingPage page;
  bool remake;
};

std::vector<FollowCase> FollowCases() {
  std::vector<FollowCase> cases;
  for (const FollowingPage& c : FollowingPages())
    for (const bool remake : {false, true}) cases.push_back({c, remake});
  return cases;
}

class EveryPage : public ::testing::TestWithParam<FollowCase> {};

TEST_P(EveryPage, ShowsAndEditsTheOpenedDocument) { ExpectPageFollowsOpen(GetParam().page, GetParam().remake); }

INSTANTIATE_TEST_SUITE_P(PagesFollowDocumentHost, EveryPage, ::testing::ValuesIn(FollowCases()),
                         [](const ::testing::TestParamInfo<FollowCase>& info) {
                           return CaseName(std::string(info.param.page.page) + (info.param.remake ? " other ids" : " same ids"));
                         });

class EveryPageAtNew : public ::testing::TestWithParam<FollowingPage> {};

TEST_P(EveryPageAtNew, LetsGoOfTheDocument) { ExpectPageClearsAtNew(GetParam()); }

INSTANTIATE_TEST_SUITE_P(PagesFollowDocumentHost, EveryPageAtNew, ::testing::ValuesIn(FollowingPages()),
                         [](const ::testing::TestParamInfo<FollowingPage>& info) { return CaseName(info.param.page); });

// A page whose document was replaced edits nothing until it is bound again:
// a value typed before any idle pass, while the page still shows the
// closed document's numbers, reaches no document (the gravity page bakes
// all its numbers at once, so a stale page would write the closed
// document's gravity into the opened one).
TEST(PagesFollowDocumentHost, AnEditOnAPageOfAReplacedDocumentReachesNothing) {
  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", dir.Path()};
  const std::string a = dir.File("a.vdoc"), b = dir.File("b.vdoc");
  std::vector<std::string> macros =
      PickTheOnlyClip({"Box 0,0,1 1,1,2", "Name Drop", "SelLast", "TMNGravitySim _Enter _Enter _Enter _Enter _Enter"});
  auto add = [&macros](const std::vector<std::string>& more) { macros.insert(macros.end(), more.begin(), more.end()); };
  add(TypeAndLeave(kInspectorTab, 3422, "12.5"));
  add({"Save " + a});
  add(TypeAndLeave(kInspectorTab, 3422, "7.5"));
  add({"Save " + b, "Open " + a});
  add(TypeAndLeave(kInspectorTab, 3428, "3"));  // straight after Open
  add({"Wait 300", "PanelText " + kInspectorTab + " 3422", "PanelText " + kInspectorTab + " 3428"});
  const HostRun run = RunHostProgram(MacroArgs(macros), dir.Path());
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(FieldTexts(run.out, 3422), std::vector<std::string>{"\"12.5\""}) << run.out;
  EXPECT_EQ(FieldTexts(run.out, 3428), std::vector<std::string>{"\"1\""}) << run.out;
}

// The timeline's rows stand for what the document holds: a path chain
// whose object still follows keeps its label through an Undo and Redo, the
// track of an object deleted before a Save shows no row after Open, and a new
// document shows none.
TEST(PagesFollowDocumentHost, TimelineRowsStandForWhatTheDocumentHolds) {
  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", dir.Path()};
  struct Case {
    const char* what;
    std::vector<std::string> macros;
    std::vector<std::string> rows;  // the names of the last layout's rows
  };
  const Case cases[] = {
      {"undo straight after GD1, then redo",
       {"Circle 0,0,0 5", "Name Rim", "Box 4,0,0 6,1,1", "Name Rider", "GD1 @Rim @Rider", "TMN_Seek 1", "TMN_Seek 0",
        "Undo", "Redo", "Vorlane", "TMN_TimelineLayout"},
       {"Rider (Track Chain)"}},
      {"a keyed object deleted, saved and opened",
       {"Box 0,0,0 1,1,1", "Name Slider", "Box 3,0,0 4,1,1", "Name Stay", "SelName Slider", "K", "SelNone",
        "SelName Stay", "K", "SelNone", "Vorlane", "SelName Slider", "Delete", "Save " + dir.File("d.vdoc"),
        "Open " + dir.File("d.vdoc"), "Wait 10", "TMN_TimelineLayout"},
       {"Stay (Keyframe)"}},
      {"a keyed object, then New",
       {"Box 0,0,0 1,1,1", "Name Slider", "K", "Vorlane", "Wait 10", "New", "Wait 10", "TMN_TimelineLayout"},
       {}},
  };
  for (const Case& c : cases) {
    const HostRun run = RunHostProgram(MacroArgs(c.macros), dir.Path());
    EXPECT_EQ(run.exitCode, 0) << c.what << "\n" << run.out << run.err;
    const std::vector<LayoutStep> steps = SplitAtLayouts(run.out);
    const TimelineLayout* last = nullptr;
    for (const LayoutStep& step : steps)
      if (step.layout.viewEnd > 0.0) last = &step.layout;
    ASSERT_NE(last, nullptr) << c.what << "\n" << run.out;
    std::vector<std::string> rows;
    for (const LayoutRow& row : last->rows) rows.push_back(row.name);
    EXPECT_EQ(rows, c.rows) << c.what << "\n" << run.out;
  }
}

// A member of a keyed group deleted, the Delete undone and redone: the
// deleted member's own track is kept for the undo but shows no row, as after a
// Save and an Open of the document, in this session and in a later one.
TEST(PagesFollowDocumentHost, ADeletedMemberShowsNoRowBeforeOrAfterSaveAndOpen) {
  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", dir.Path()};
  const std::vector<std::string> macros = {
      "Box 0,10,0 1,11,1", "Name Crate", "Box 0,13,0 1,14,1", "Name Lid", "SelName Crate", "SelName Lid", "Group",
      "K", "TMN_Seek 1", "Move 0,0,0 3,0,0", "K", "SelNone", "TMN_Seek 0", "Vorlane", "SelName Lid", "Delete",
      "SelNone", "Wait 10", "TMN_TimelineLayout", "Undo", "Redo", "Wait 10", "TMN_TimelineLayout", "Save d.vdoc",
      "Open d.vdoc", "Wait 10", "TMN_TimelineLayout"};
  const auto rowsOf = [](const std::string& out) {
    std::vector<std::vector<std::string>> all;
    for (const LayoutStep& step : SplitAtLayouts(out)) {
      if (step.layout.viewEnd <= 0.0) continue;
      all.emplace_back();
      for (const LayoutRow& row : step.layout.rows) all.back().push_back(row.name);
    }
    return all;
  };
  const HostRun run = RunHostProgram(MacroArgs(macros), dir.Path());
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const auto rows = rowsOf(run.out);
  ASSERT_EQ(rows.size(), 3u) << run.out;
  // The rows after the Open: the one of the member left (its own or its
  // group's), none for the deleted member.
  ASSERT_EQ(rows[2].size(), 1u) << run.out;
  EXPECT_TRUE(rows[2].front().rfind("Crate ", 0) == 0 || rows[2].front().rfind("Group01 ", 0) == 0) << run.out;
  EXPECT_EQ(rows[0], rows[2]) << "deleted\n" << run.out;
  EXPECT_EQ(rows[1], rows[2]) << "undone and redone\n" << run.out;
  const HostRun later = OpenInLaterSession(dir.Path(), "d.vdoc", {"Vorlane", "Wait 10", "TMN_TimelineLayout"});
  const auto laterRows = rowsOf(later.out);
  ASSERT_EQ(laterRows.size(), 1u) << later.out;
  EXPECT_EQ(laterRows[0], rows[2]) << later.out;
}

}  // namespace vorlane::host::test
