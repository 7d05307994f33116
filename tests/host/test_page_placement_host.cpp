// Where an inspector page shows, in every order a user may open the Tools
// panel, the Animation Inspector and the timeline: the page goes to the
// panel the user sees (the Animation Inspector when it is open, else the
// Tools panel), is brought to the front there, and its fields and buttons
// work. Both for a row picked in the timeline (the rotation page) and for
// QX1 (the speed-curve page).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_pixels.h"
#include "host_test_util.h"
#include "win_gdiplus.h"

namespace vorlane::host::test {
namespace {

const std::string kInspector = kInspectorCaption;
const std::string kTools = "Tools";

struct Order {
  const char* name;
  std::vector<std::string> opens;  // panels opened before the timeline's row is picked
  std::string expected;            // the panel that must show the page
};

// Opening the timeline last keeps it in front, where the row is clicked.
const std::vector<Order>& Orders() {
  static const std::vector<Order> orders = {
      {"timeline only", {}, kTools},
      {"Tools, timeline", {kOpenToolsPanel}, kTools},
      {"inspector, timeline", {"OpenPanel " + kInspector}, kInspector},
      {"Tools, inspector, timeline", {kOpenToolsPanel, "Wait 10", "OpenPanel " + kInspector}, kInspector},
      {"inspector, Tools, timeline", {"OpenPanel " + kInspector, kOpenToolsPanel}, kInspector},
      {"timeline, inspector, timeline", {"Vorlane", "OpenPanel " + kInspector}, kInspector},
  };
  return orders;
}

// The words the host prints when a click or typing finds nothing to act on.
bool SaysNothingWasThere(const std::string& out) {
  return Has(out, "is not visible") || Has(out, "is hidden") || Has(out, "no edit box has the focus");
}

constexpr Rgb kCustomAxisBlue{40, 120, 230};  // the rotation page's Custom Z axis button

// Pixels of the speed curve's green, whatever anti-aliasing did to it.
int CountCurvePixels(const std::string& png) {
  Gdiplus::Bitmap image(Wide(png).c_str());
  int count = 0;
  for (int y = 0; y < static_cast<int>(image.GetHeight()); ++y)
    for (int x = 0; x < static_cast<int>(image.GetWidth()); ++x) {
      const Rgb p = PixelOf(image, x, y);
      count += p.g > 100 && p.g > p.r + 50 && p.g > p.b + 50;
    }
  return count;
}

}  // namespace

// XZ1 on a crate, the panels opened in each order, the rotation row picked:
// the page shows, bound, in the expected panel, and its Degrees field turns
// the crate.
TEST(PagePlacementHost, TheRotationPageShowsWhereTheUserLooksInEveryOrder) {
  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", dir.Path()};
  for (const Order& order : Orders()) {
    const std::string picture = dir.File("rotation.png");
    const HostRun run = RunHostProgram(MacroArgs(Joined({
        {"Box 0,0,0 4,1,1", "Name Crate", "SelName Crate", "XYZSetBasePoint", "SelName Crate", "XZ1", "SelNone"},
        order.opens,
        {"Vorlane", "Click " + kTimelineTabId + " 100,400", "Click " + kTimelineTabId + " 100,100", "Wait 300",
         "Snapshot " + order.expected + " " + picture, "Click " + order.expected + " 3442",
         "Type " + order.expected + " -90", "Key " + order.expected + " Tab", "TMN_Seek 1", "List"},
    })));
    ASSERT_EQ(run.exitCode, 0) << order.name << "\n" << run.out << run.err;
    EXPECT_FALSE(SaysNothingWasThere(run.out)) << order.name << "\n" << run.out;
    // -90 degrees at the clip's end: a quarter turn about the base point (2, 0.5, 0.5).
    EXPECT_TRUE(Has(run.out, "\"Crate\" polysurface bbox=(1.5,-1.5,0)-(2.5,2.5,1)")) << order.name << "\n" << run.out;
    EXPECT_GT(CountColour(picture, kCustomAxisBlue), 1000) << order.name << ": the bound page is what the panel shows";
  }
}

// A keyed crate, its row picked, then QX1 with the panels opened in each
// order (the inspector opened after the pick, as the pick of a keyframe row
// closes an inspector that shows no page of it): the speed-curve page shows
// bound in the expected panel, its import button there to click. QX1 says
// where; with the timeline in front, the timeline stays there and the page
// waits behind it until the user opens its panel.
TEST(PagePlacementHost, QX1ShowsTheSpeedCurvePageWhereTheUserLooks) {
  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", dir.Path()};
  const std::string inTools = "is open on the Tools panel's Animation Curves page";
  const std::string inInspector = "is open on the Animation Inspector panel";
  const struct {
    const char* name;
    std::vector<std::string> before;  // panels opened before the timeline
    std::vector<std::string> after;   // panels opened after the pick
    std::string expected;
    std::string line;  // what QX1 says
  } rows[] = {
      {"timeline only", {}, {}, kTools, inTools + ", behind the panel in front"},
      {"Tools, timeline", {kOpenToolsPanel}, {}, kTools, inTools + ", behind the panel in front"},
      {"timeline, then the inspector", {}, {"OpenPanel " + kInspector}, kInspector, inInspector + ".\n"},
      {"Tools, timeline, then the inspector", {kOpenToolsPanel}, {"OpenPanel " + kInspector}, kInspector,
       inInspector + ".\n"},
      {"timeline, inspector, then Tools", {}, {"OpenPanel " + kInspector, kOpenToolsPanel}, kInspector,
       inInspector + ".\n"},
  };
  for (const auto& row : rows) {
    const std::string picture = dir.File("speed.png");
    const HostRun run = RunHostProgram(MacroArgs(Joined({
        {"Box 0,0,0 1,1,1", "Name Crate", "K", "TMN_Seek 2", "Move 0,0,0 2,0,0", "K", "SelNone", "TMN_Seek 0"},
        row.before,
        {"Vorlane", "Click " + kTimelineTabId + " 100,100", "Wait 300"},
        row.after,
        {"QX1", "Wait 100", "OpenPanel " + row.expected, "Snapshot " + row.expected + " " + picture, "Answer Cancel",
         "Click " + row.expected + " 3487"},
    })));
    ASSERT_EQ(run.exitCode, 0) << row.name << "\n" << run.out << run.err;
    EXPECT_TRUE(Has(run.out, "QX1: The speed curve of \"Crate\" " + row.line)) << row.name << "\n" << run.out;
    EXPECT_FALSE(SaysNothingWasThere(run.out)) << row.name << "\n" << run.out;
    EXPECT_TRUE(Has(run.out, "File dialog \"Open\": Cancel")) << row.name << ": the import button opens its dialog\n" << run.out;
    EXPECT_GT(CountCurvePixels(picture), 200) << row.name << ": the clip's curve is drawn";
  }
}

// QX1 typed while the timeline is the panel in front and the inspector is
// closed: the timeline stays in front (the next click on it lands), QX1 says
// where the page waits, and the Animation Inspector opened afterwards takes
// the page, bound, so a double click and a drag on its curve change the
// slider's pose at 2 s away from the linear 4.
TEST(PagePlacementHost, QX1KeepsTheTimelineInFrontAndTheInspectorTakesThePage) {
  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", dir.Path()};
  const std::string slider = "\"Slider\" polysurface bbox=";
  const auto macro = [&](bool edit) {
    std::vector<std::string> lines = {
        "Box 0,0,0 1,1,1", "Name Slider", "SelName Slider", "Vorlane", "K", "TMN_Seek 4", "SelNone",
        "SelName Slider", "Move 0,0,0 8,0,0", "K", "SelNone", "TMN_Seek 0", "QX1",
        "Click " + kTimelineTabId + " 207,102", "Wait 200", "QX1", "OpenPanel " + kInspectorTabId};
    if (edit) {
      lines.push_back("Click " + kInspectorTabId + " double:302,125");
      lines.push_back("Drag " + kInspectorTabId + " 302,125 302,156");
    }
    lines.insert(lines.end(), {"TMN_Seek 2", "List"});
    return lines;
  };
  const HostRun linear = RunHostProgram(MacroArgs(macro(false)));
  ASSERT_EQ(linear.exitCode, 0) << linear.out << linear.err;
  EXPECT_TRUE(Has(linear.out, slider + "(4,0,0)-(5,1,1)")) << "the unedited clip is linear\n" << linear.out;

  const HostRun run = RunHostProgram(MacroArgs(macro(true)));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_FALSE(SaysNothingWasThere(run.out)) << run.out;
  EXPECT_FALSE(Has(run.out, "went nowhere")) << run.out;
  EXPECT_EQ(Count(run.out, "QX1: The speed curve of \"Slider\" is open on the Tools panel's Animation Curves page, "
                           "behind the panel in front"),
            2)
      << run.out;
  EXPECT_TRUE(Has(run.out, slider)) << run.out;
  EXPECT_FALSE(Has(run.out, slider + "(4,0,0)-(5,1,1)")) << "the edited curve moves the slider\n" << run.out;
}

// Curl1 typed while the timeline is in front: the timeline stays there (a
// click on it lands), Curl1 says where its page waits, and the Animation
// Inspector opened afterwards shows the page bound to the new controller.
TEST(PagePlacementHost, Curl1KeepsTheTimelineInFrontAndSaysWhereItsPageIs) {
  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", dir.Path()};
  std::string polyline = "Polyline";
  for (int i = 0; i <= 20; ++i) polyline += " " + std::to_string(i) + ",0,0";
  const HostRun run = RunHostProgram(MacroArgs({polyline + " _Enter", "SelLast", "ExtrudeCrv 2", "SelNone", "SelLast",
                                                "Vorlane", "Curl1 _Enter _Enter _Enter",
                                                "Click " + kTimelineTabId + " 100,400", "OpenPanel " + kInspector,
                                                "PanelText " + kInspector + " 3500"}));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_FALSE(SaysNothingWasThere(run.out)) << run.out;
  EXPECT_TRUE(Has(run.out, "Curl1: its page is open on the Tools panel's Animation Parameters page, behind the panel "
                           "in front"))
      << run.out;
  const std::string head = "PanelText 3500: \"";
  const size_t at = run.out.find(head);
  ASSERT_NE(at, std::string::npos) << run.out;
  const std::string name = run.out.substr(at + head.size(), run.out.find('"', at + head.size()) - at - head.size());
  EXPECT_FALSE(name.empty()) << run.out;
  EXPECT_NE(name, "<None>") << "the inspector's page is bound to the controller\n" << run.out;
}

}  // namespace vorlane::host::test
