// The scene changed by the user while it is animated, as a user drives it:
// a transport that stops right before a Save, a chain copy copied by the
// user before the chain is shortened, objects renamed with the timeline
// open. Each checked with List (and Save and Open where the document keeps it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "host_test_util.h"

using namespace vorlane::host::test;

namespace {

std::string Boxed(const std::string& name, const std::string& kind, const std::string& box) {
  return "\"" + name + "\" " + kind + " bbox=" + box;
}

// ---- Stop, then at once a Save ----

// A lid follows a crate keyed 2 right over a second; the transport plays,
// then leaves by Stop and a Save follows with no idle step between.
std::vector<std::string> FollowedCrate() {
  return {"Box 0,0,0 1,1,1",
          "Name Crate",
          "SelNone",
          "Box 3,0,0 4,1,1",
          "Name Lid",
          "SelNone",
          "SelName Crate",
          "K",
          "TMN_Seek 1",
          "SelNone",
          "SelName Crate",
          "Move 0,0,0 2,0,0",
          "K",
          "SelNone",
          "TMN_Seek 0",
          "TMN_Follow @Crate @Lid On",
          "SelNone"};
}

struct StopCase {
  const char* what;
  std::vector<std::string> transport;  // ends in Stop
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.what; }

class StopThenSave : public HostMacroTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopThenSave, LeavesEveryFollowerWhereASeekToTheStartWould) {
  const StopCase& c = GetParam();
  const std::string saved = dir.File("s.vdoc");
  const HostRun run = Run(With(With(FollowedCrate(), c.transport), {"List", "Save " + saved, "Open " + saved, "List"}));
  const std::string crate = Boxed("Crate", "polysurface", "(0,0,0)-(1,1,1)");
  const std::string lid = Boxed("Lid", "polysurface", "(3,0,0)-(4,1,1)");
  EXPECT_EQ(ListRestsNamed(run.out, "Crate"), std::vector<std::string>(2, crate)) << c.what << "\n" << run.out;
  EXPECT_EQ(ListRestsNamed(run.out, "Lid"), std::vector<std::string>(2, lid)) << c.what << "\n" << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    TransportExits, StopThenSave,
    ::testing::Values(StopCase{"while playing", {"TMN_Transport Play", "Wait 1000", "TMN_Transport Stop"}},
                      StopCase{"after playing to the end", {"TMN_Transport Play", "Wait 1500", "TMN_Transport Stop"}},
                      StopCase{"after a pause",
                               {"TMN_Transport Play", "Wait 500", "TMN_Transport Pause", "TMN_Transport Stop"}},
                      StopCase{"after a seek while playing",
                               {"TMN_Transport Play", "Wait 300", "TMN_Seek 0.75", "TMN_Transport Stop"}}));

// ---- a user's copy of a chain copy ----

// GD1 on a sphere around a circle, Count 2 on its page (the chain copy
// Ball_gd1_1 appears); the user copies that chain copy 10 up and names the
// copy MyCopy.
std::vector<std::string> UserCopyOfChainCopy() {
  return {"Circle 0,0,0 5",
          "Name Rim",
          "Sphere 5,0,0 0.5",
          "Name Ball",
          "GD1 @Rim @Ball",
          "SelNone",
          "OpenPanel " + kInspectorCaption,
          "Vorlane",
          "Click Vorlane1.1.6 100,102",
          "Wait 300",
          "OpenPanel " + kInspectorCaption,
          "Click " + kInspectorCaption + " 3402",
          "Type " + kInspectorCaption + " 2",
          "Key " + kInspectorCaption + " Tab",
          "Wait 50",
          "SelNone",
          "SelName Ball_gd1_1",
          "Copy 0,0,0 0,0,10",
          "SelNone",
          "SelLast",
          "Name MyCopy",
          "SelNone",
          "List"};
}

std::vector<std::string> SetChainCount(const char* count) {
  return {"Click " + kInspectorCaption + " 3402", "Type " + kInspectorCaption + " " + count,
          "Key " + kInspectorCaption + " Tab", "Wait 50"};
}

struct ChainCase {
  const char* what;
  std::vector<std::string> steps;        // after the user's copy; {saved} is the saved file
  std::vector<std::string> chainCopies;  // the chain's copies at the end, by name
};
void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.what; }

class UserCopyOfAChainCopy : public HostMacroTest, public ::testing::WithParamInterface<ChainCase> {};

// The chain removes, moves and reuses only the copies it made: MyCopy stays
// where the user put it and is never taken for a chain copy.
TEST_P(UserCopyOfAChainCopy, StaysTheUsersWhateverTheChainDoes) {
  const ChainCase& c = GetParam();
  const std::string saved = dir.File("c.vdoc");
  std::vector<std::string> steps = c.steps;
  for (std::string& step : steps)
    if (const size_t at = step.find("{saved}"); at != std::string::npos) step.replace(at, 7, saved);
  const HostRun run = Run(With(With(UserCopyOfChainCopy(), steps), {"List"}));
  const std::string myCopy = Boxed("MyCopy", "polysurface", "(4.31096,0.403979,9.5)-(5.4897,1.58271,10.5)");
  EXPECT_EQ(ListRestsNamed(run.out, "MyCopy"), std::vector<std::string>(2, myCopy)) << c.what << "\n" << run.out;
  const std::vector<ListLine> lines = ListLines(run.out);
  std::vector<std::string> last;  // the names of the last List's chain copies
  for (const ListLine& line : lines)
    if (line.rest.find("_gd1_") != std::string::npos) last.push_back(line.rest.substr(0, line.rest.find(' ')));
  const size_t each = c.chainCopies.size();
  last.erase(last.begin(), last.end() - static_cast<long>(std::min(each, last.size())));
  std::vector<std::string> expected;
  for (const std::string& name : c.chainCopies) expected.push_back("\"" + name + "\"");
  EXPECT_EQ(last, expected) << c.what << "\n" << run.out;
  EXPECT_EQ(Count(run.out, "_gd1_"), 1 + each) << c.what << "\n" << run.out;  // the first List's copy, then these
}

INSTANTIATE_TEST_SUITE_P(ChainChanges, UserCopyOfAChainCopy,
                         ::testing::Values(ChainCase{"Count lowered", SetChainCount("1"), {}},
                                           ChainCase{"Count lowered after Save and Open",
                                                     With({"Save {saved}", "Open {saved}",
                                                           "OpenPanel " + kInspectorCaption, "SelName Ball", "Wait 50"},
                                                          SetChainCount("1")),
                                                     {}},
                                           ChainCase{
                                               "Count raised after the user deleted the chain copy",
                                               With({"SelName Ball_gd1_1", "Delete", "SelNone"}, SetChainCount("3")),
                                               {"Ball_gd1_1", "Ball_gd1_2"}}));

// GD2 on a box (a preview proxy Crate_proxy stands in for it); the user
// copies the proxy 10 up and names the copy MyProxy; after a Play and a Stop
// the user hides the box, which the scene at rest showed; the track is
// deleted from the timeline's row menu, at once or after Save and Open.
class UserCopyOfAProxy : public HostMacroTest, public ::testing::WithParamInterface<bool> {};

TEST_P(UserCopyOfAProxy, StaysWhenTheTrackAndItsProxyGo) {
  const bool reopened = GetParam();
  const std::string saved = dir.File("p.vdoc");
  std::vector<std::string> macros = {"Circle 0,0,0 5",    "Name Rim",
                                     "Box 5,0,0 6,1,1",   "Name Crate",
                                     "SelNone",           "GD2 @Rim @Crate",
                                     "SelNone",           "SelName Crate_proxy",
                                     "Copy 0,0,0 0,0,10", "SelNone",
                                     "SelLast",           "Name MyProxy",
                                     "SelNone",           "List"};
  if (reopened) macros = With(macros, {"Save " + saved, "Open " + saved});
  macros = With(
      macros, {"TMN_Transport Play", "Wait 300", "TMN_Transport Stop", "Wait 50", "SelName Crate", "Hide", "SelNone"});
  macros = With(macros, {"OpenPanel " + kTimelineTabId, "Wait 100", "Answer \"Delete track\"", "Answer Yes",
                         "Click " + kTimelineTabId + " right:100,102", "Wait 50", "List"});
  const HostRun run = Run(macros);
  // The copy is what the user copied: the proxy as GD2 left it shown (bent
  // along the rim at the time the command ran), 10 up.
  const std::vector<std::string> proxy = ListRestsNamed(run.out, "Crate_proxy");
  ASSERT_EQ(proxy.size(), 1u) << run.out;  // the track's own proxy went with it
  double v[6];
  ASSERT_EQ(std::sscanf(proxy[0].c_str(), "\"Crate_proxy\" mesh bbox=(%lf,%lf,%lf)-(%lf,%lf,%lf)", &v[0], &v[1], &v[2], &v[3],
                        &v[4], &v[5]),
            6)
      << proxy[0];
  char box[128];
  std::snprintf(box, sizeof box, "(%g,%g,%g)-(%g,%g,%g)", v[0], v[1], v[2] + 10, v[3], v[4], v[5] + 10);
  const std::string myProxy = Boxed("MyProxy", "mesh", box);
  EXPECT_EQ(ListRestsNamed(run.out, "MyProxy"), std::vector<std::string>(2, myProxy + " layer=\"TMN_Proxy\"")) << run.out;
  EXPECT_TRUE(Has(run.out, "-> Delete track")) << run.out;
  // The track's going shows the box its proxy hid, not one the user hid.
  const std::vector<std::string> crate = ListRestsNamed(run.out, "Crate");
  ASSERT_EQ(crate.size(), 2u) << run.out;
  EXPECT_NE(crate.back().find(" hidden"), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(AtOnceAndReopened, UserCopyOfAProxy, ::testing::Bool());

// ---- a user's copy of another object the plug-in made ----

// Each row: the user copies an object a command made (a proxy, a baked
// frame), names the copy and runs a command that reuses or cleans up what
// it made; the host is started again on the saved file where a row says so. Every List shows
// each named object as the row expects.
struct MadeCase {
  const char* what;
  std::vector<std::string> macros;                                      // {saved} is the saved file
  std::vector<std::string> reopened;                                    // a second host on {saved}, when not empty
  std::vector<std::pair<std::string, std::vector<std::string>>> lists;  // name -> its List rests in order
  std::vector<std::string> has;                                         // lines the output holds
  // Objects whose first List rest differs from each later one, and the later ones agree.
  std::vector<std::string> changedOnce = {};
};
void PrintTo(const MadeCase& c, std::ostream* os) { *os << c.what; }

class UserCopyOfAMadeObject : public HostMacroTest, public ::testing::WithParamInterface<MadeCase> {};

TEST_P(UserCopyOfAMadeObject, StaysTheUsersAndTheCommandHandlesItsOwn) {
  const MadeCase& c = GetParam();
  const std::string saved = dir.File("m.vdoc");
  const auto fill = [&](std::vector<std::string> steps) {
    for (std::string& step : steps)
      if (const size_t at = step.find("{saved}"); at != std::string::npos) step.replace(at, 7, saved);
    return steps;
  };
  HostRun run = Run(fill(c.macros));
  ASSERT_EQ(run.exitCode, 0) << run.out;
  std::string out = run.out;
  if (!c.reopened.empty()) {
    run = Run(fill(c.reopened));
    ASSERT_EQ(run.exitCode, 0) << run.out;
    out += run.out;
  }
  for (const auto& [name, rests] : c.lists)
    EXPECT_EQ(ListRestsNamed(out, name), rests) << c.what << ": " << name << "\n" << out;
  for (const std::string& line : c.has) EXPECT_TRUE(Has(out, line + "\n")) << c.what << ": " << line << "\n" << out;
  for (const std::string& name : c.changedOnce) {
    const std::vector<std::string> rests = ListRestsNamed(out, name);
    ASSERT_GE(rests.size(), 3u) << c.what << ": " << name << "\n" << out;
    for (size_t i = 1; i < rests.size(); ++i) {
      EXPECT_NE(rests[i], rests[0]) << c.what << ": " << name;
      EXPECT_EQ(rests[i], rests[1]) << c.what << ": " << name;
    }
  }
}

const std::string kGD2Crate = "\"Crate\" polysurface bbox=(5,0,0)-(6,1,1) hidden";
const std::string kCaptive = "\"Box_proxy\" curve bbox=(0,-0.666667,0)-(3,1.66667,0) layer=\"TMN_Proxy\"";
const std::string kMyCaptive = "\"MyProxy\" curve bbox=(0,-0.666667,10)-(3,1.66667,10) layer=\"TMN_Proxy\"";
const std::string kFrame090 = "\"Wall_Frame_090\" mesh bbox=(0,3,0)-(2,3,1) layer=\"Frame_090\" hidden";
const std::string kCurledStrip = "\"Strip\" polysurface bbox=(13.5969,-2.77991,0)-(20,0,2)";
const std::string kMyStrip = "\"MyStrip\" polysurface bbox=(13.5969,-2.77991,10)-(20,0,12)";
const std::string kMyBox = "\"MyBox\" polysurface bbox=(10,0,0)-(12,2,2)";
const std::string kMyFrame = "\"MyFrame\" mesh bbox=(0,3,10)-(2,3,11) layer=\"Frame_090\"";

// A strip of 20 units extruded 2 up, named Strip and selected.
std::vector<std::string> Curl1PageStrip() {
  std::string polyline = "Polyline";
  for (int i = 0; i <= 20; ++i) polyline += " " + std::to_string(i) + ",0,0";
  return {polyline + " _Enter", "SelLast", "ExtrudeCrv 2", "SelNone", "SelLast", "Name Strip"};
}

INSTANTIATE_TEST_SUITE_P(
    CommandsOnTheirOwn, UserCopyOfAMadeObject,
    ::testing::Values(
        // At 0 s GD2 bends the crate about its centre onto the path's start
        // ((0,0,0); the half before it is squeezed onto it), its Y standing
        // up: the proxy shows (0,-0.5,-0.5)-(0.5,0.5,0.5), copied 10 up.
        MadeCase{"K on a user's copy of a GD2 proxy keys the copy, not the proxy's source",
                 {"Line 0,0,0 10,0,0",
                  "Name Rim",
                  "Box 5,0,0 6,1,1",
                  "Name Crate",
                  "SelNone",
                  "GD2 @Rim @Crate",
                  "SelNone",
                  "SelName Crate_proxy",
                  "Copy 0,0,0 0,0,10",
                  "SelNone",
                  "SelLast",
                  "Name MyProxy",
                  "SelNone",
                  "Save {saved}",
                  "Open {saved}",
                  "SelName MyProxy",
                  "K",
                  "TMN_Seek 1",
                  "SelNone",
                  "SelName MyProxy",
                  "Move 0,0,0 4,0,0",
                  "K",
                  "SelNone",
                  "TMN_Seek 0",
                  "List",
                  "TMN_Seek 1",
                  "List"},
                 {},
                 {{"MyProxy",
                   {"\"MyProxy\" mesh bbox=(0,-0.5,9.5)-(0.5,0.5,10.5) layer=\"TMN_Proxy\"",
                    "\"MyProxy\" mesh bbox=(4,-0.5,9.5)-(4.5,0.5,10.5) layer=\"TMN_Proxy\""}},
                  {"Crate", {kGD2Crate, kGD2Crate}}},
                 {}},
        MadeCase{"a second captive bake in a new session hides the proxy it replaces, not the user's copy",
                 {"Curve 0,0,0 1,1,0 2,0,0 3,1,0 _Enter", "Name Box", "Cage", "Name Cage1", "SelNone",
                  "BakeCaptiveProxy @Cage1 _Enter", "SelNone", "TMN_Seek 1", "SelName Box_proxy", "Copy 0,0,0 0,0,10",
                  "SelNone", "SelLast", "Name MyProxy", "SelNone", "TMN_Seek 0", "Save {saved}"},
                 {"Open {saved}", "TMN_Seek 0", "BakeCaptiveProxy @Cage1 _Enter", "SelNone", "TMN_Seek 1", "List"},
                 {{"MyProxy", {kMyCaptive}}, {"Box_proxy", {kCaptive + " hidden", kCaptive}}},
                 {}},
        MadeCase{"a history bake over a shorter range keeps the user's copy of a frame it removes",
                 With(With({"Line 0,0,0 2,0,0",
                            "Name Rail",
                            "SelName Rail",
                            "K",
                            "TMN_Seek 2",
                            "SelNone",
                            "SelName Rail",
                            "Move 0,0,0 0,3,0",
                            "K",
                            "TMN_Seek 0",
                            "SelNone",
                            "SelName Rail",
                            "RecordHistory",
                            "ExtrudeCrv 1",
                            "Name Wall",
                            "SelNone",
                            "TMN_BakeHistoryPP @Wall _Enter",
                            "SelNone",
                            "TMN_ToggleHistoryProxyPlayback",
                            "TMN_Seek 3",
                            "SelName Wall_Frame_090",
                            "Copy 0,0,0 0,0,10",
                            "SelNone",
                            "SelLast",
                            "Name MyFrame",
                            "SelNone",
                            "TMN_ToggleHistoryProxyPlayback",
                            "TMN_Seek 0",
                            "List"},
                           // the first bake's keys deleted in the timeline, the end set to frame 31 (1 s)
                           {"OpenPanel Vorlane1.1.6", "PanelSize Vorlane1.1.6 1600 400",
                            "Drag Vorlane1.1.6 196,117 1587,139", "Key Vorlane1.1.6 Delete", "Click Vorlane1.1.6 59002",
                            "Type Vorlane1.1.6 31", "Key Vorlane1.1.6 Enter"}),
                      {"TMN_BakeHistoryPP @Wall _Enter", "List", "Save {saved}", "Open {saved}", "List"}),
                 {},
                 {{"MyFrame", {kMyFrame, kMyFrame, kMyFrame}}, {"Wall_Frame_090", {kFrame090}}},
                 {}},
        MadeCase{"K on a user's copy of a curled object keys the copy, not the controller the copy's strings name",
                 With(With({"OpenPanel " + kInspectorCaption, "PanelSize " + kInspectorCaption + " 560 300"},
                           Curl1PageStrip()),
                      {"Curl1 _Enter _Enter _Enter", "OpenPanel " + kInspectorCaption,
                       "Click " + kInspectorCaption + " 3503", "Type " + kInspectorCaption + " 5",
                       "Key " + kInspectorCaption + " Enter", "SelNone", "SelName Strip", "Copy 0,0,0 0,0,10",
                       "SelNone", "SelLast", "Name MyStrip", "SelNone", "Save {saved}"}),
                 {"Open {saved}", "List", "SelName MyStrip", "K", "SelNone", "TMN_Seek 1", "List", "Vorlane",
                  "TMN_TimelineLayout"},
                 {{"MyStrip", {kMyStrip, kMyStrip}}, {"Strip", {kCurledStrip, kCurledStrip}}},
                 {"Timeline: row 1 \"MyStrip (Keyframe)\" keys 194 89 388 115 playhead 249 active",
                  "Timeline: row 2 \"Curl\" keys 194 115 388 141 playhead 249"}},
        MadeCase{
            "a user's copy of a morph captive is not bound to the cage, also once the captive is deleted",
            {"Box 0,0,0 2,2,2",
             "SelLast",
             "Name Box1",
             "Cage",
             "SelNone",
             "SelLast",
             "Name Cage1",
             "SelNone",
             "TMN_Seek 0",
             "SelName Cage1",
             "K",
             "TMN_Seek 1",
             "PointsOn",
             "MoveGrip 7 2,2,4",
             "K",
             "SelNone",
             "KZQ1 @Cage1 _Enter",
             "TMN_Seek 0",
             "SelName Box1",
             "Copy 0,0,0 10,0,0",
             "SelNone",
             "SelLast",
             "Name MyBox",
             "SelNone",
             "TMN_Seek 1",
             "List",
             "SelName Box1",
             "Delete",
             "TMN_Seek 0.5",
             "List",
             "Save {saved}",
             "Open {saved}",
             "TMN_Seek 1",
             "List"},
            {},
            {{"MyBox", std::vector<std::string>(3, kMyBox)}, {"Box1", {"\"Box1\" polysurface bbox=(0,0,0)-(2,2,4)"}}},
            {}},
        MadeCase{
            "a user's copy of a proxy, left on the proxies' layer, is curled by the Curl controller the user binds it to",
            With(With({"Circle 0,0,0 5", "Name Rim", "Box 5,0,0 25,1,2", "Name Slab", "SelNone", "GD2 @Rim @Slab",
                       "SelNone", "SelName Slab_proxy", "Copy 0,0,0 0,0,10", "SelNone", "SelLast", "Name MyProxy",
                       "SelNone", "List", "OpenPanel " + kInspectorCaption,
                       "PanelSize " + kInspectorCaption + " 560 300", "SelName MyProxy"},
                      {"Curl1 _Enter _Enter _Enter", "OpenPanel " + kInspectorCaption,
                       "Click " + kInspectorCaption + " 3503", "Type " + kInspectorCaption + " 5",
                       "Key " + kInspectorCaption + " Enter", "SelNone", "List"}),
                 {"Save {saved}", "Open {saved}", "TMN_Seek 0.5", "List"}),
            {},
            {},
            {},
            // The copy (of the proxy as GD2 left it shown) curls once bound, and stays so.
            {"MyProxy"}}));

// ---- renamed with the panels open ----

// The lines the timeline's layout and PanelText print (rows by name, page
// and panel texts), in output order, keys and clip geometry left out.
std::vector<std::string> ShownNames(const std::string& out) {
  std::vector<std::string> shown;
  size_t at = 0;
  while (at < out.size()) {
    const size_t end = out.find('\n', at);
    std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? out.size() : end + 1;
    if (line.rfind("Timeline: row ", 0) == 0)
      shown.push_back(line.substr(0, line.find('"', line.find('"') + 1) + 1));
    else if (line.rfind("PanelText ", 0) == 0)
      shown.push_back(line);
  }
  return shown;
}

// A keyed box and a GD1 rider around a circle, the timeline open and the
// rider's GD1 page in the inspector.
std::vector<std::string> KeyedCrateAndRider() {
  return {"Box 0,0,0 1,1,1",
          "Name Crate",
          "SelNone",
          "Circle 20,0,0 5",
          "Name Rim",
          "Sphere 25,0,0 0.5",
          "Name Ball",
          "SelNone",
          "Vorlane",
          "SelName Crate",
          "K",
          "TMN_Seek 1",
          "SelNone",
          "SelName Crate",
          "Move 0,0,0 4,0,0",
          "K",
          "SelNone",
          "GD1 @Rim @Ball",
          "SelNone",
          "Wait 50",
          "Vorlane",
          "Click Vorlane1.1.6 100,128",
          "Wait 300",
          "OpenPanel " + kInspectorCaption,
          "Wait 50",
          "SelNone"};
}

class Renamed : public HostMacroTest {};

// The rows and the GD1 page show the new names, and the old ones again after
// Undo, at the next idle step: no K, seek or Open in between.
TEST_F(Renamed, RowsAndPagesShowTheNewNameAtTheNextRefresh) {
  const std::string object = "PanelText " + kInspectorCaption + " 3401";
  const std::string curve = "PanelText " + kInspectorCaption + " 3400";
  const HostRun run =
      Run(With(KeyedCrateAndRider(), {"SelName Crate", "Name Box1", "SelNone", "SelName Ball", "Name Planet", "SelNone",
                                      "SelName Rim", "Name Orbit", "SelNone", "Wait 100", "TMN_TimelineLayout", object,
                                      curve, "Undo", "Undo", "Wait 100", "TMN_TimelineLayout", object, curve}));
  const std::vector<std::string> shown = {
      "Timeline: row 1 \"Box1 (Keyframe)\"", "Timeline: row 2 \"Planet (Track Chain)\"",
      "PanelText 3401: \"Object: Planet\"",  "PanelText 3400: \"Curve: Orbit\"",
      "Timeline: row 1 \"Box1 (Keyframe)\"", "Timeline: row 2 \"Ball (Track Chain)\"",
      "PanelText 3401: \"Object: Ball\"",    "PanelText 3400: \"Curve: Rim\""};
  EXPECT_EQ(ShownNames(run.out), shown) << run.out;
}

}  // namespace
