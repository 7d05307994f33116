// The Tools panel in vorlane-host, as a user drives it: the page it opens
// on, the sidebar's buttons (kept across a restart), the Visibility menu, a
// short panel whose sidebar scrolls, the pages that follow the clip picked
// in the timeline, and the tool buttons of the Utility Tools and Advanced
// Animation pages starting their commands.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "host_pixels.h"
#include "host_test_util.h"
#include "win_gdiplus.h"

namespace vorlane::host::test {
namespace {

// Sidebar buttons and the Visibility button.
constexpr int kToolsButton = 40014, kParametersButton = 40010, kCurvesButton = 40011, kXYZButton = 40012,
              kConstraintsButton = 40013, kVisibilityButton = 40015;
// A control of each page: XYZ Hide/Show, GD1 Count, the speed curve's Linear button.
constexpr int kXYZToggle = 41050, kGD1Count = 3402, kCurveLinear = 3478;
// Colours of the light theme: the checked button's background, the hint text.
constexpr Rgb kCheckedLight{208, 222, 240};

// Pixels of the page host (right of the sidebar) that pass the test.
template <class Test>
int PagePixels(const std::string& png, Test test) {
  Gdiplus::Bitmap image(Wide(png).c_str());
  int count = 0;
  for (int y = 0; y < static_cast<int>(image.GetHeight()); ++y)
    for (int x = 50; x < static_cast<int>(image.GetWidth()); ++x) count += test(PixelOf(image, x, y)) ? 1 : 0;
  return count;
}
// Darker than 80 in every channel: the hint's text on the light background.
int DarkPagePixels(const std::string& png) {
  return PagePixels(png, [](Rgb c) { return c.r < 80 && c.g < 80 && c.b < 80; });
}
// Clearly green: a speed curve, or the GD1 page's Add object button.
int GreenPagePixels(const std::string& png) {
  return PagePixels(png, [](Rgb c) { return c.g > 100 && c.g > c.r + 50 && c.g > c.b + 50; });
}

std::string HiddenLine(int control) {
  return "Click: control " + std::to_string(control) + " of panel \"Tools\" is hidden.";
}

// The top of the sidebar button of a page in a panel tall enough not to scroll.
int ButtonTop(int page) {
  const int order[] = {0, 0, 1, 2, 4, 3};  // sidebar rows of pages 1..5
  return 6 + 38 * order[page];
}

// The icon of the source tree that the sidebar button shows.
std::string SidebarIconFile(const std::string& name) { return std::string(VORLANE_SOURCE_DIR) + "/src/resources/icons/" + name; }

// Whether the icon shows unchanged with its top-left corner within 8 pixels
// right of and below (left, top).
bool ShowsIconAt(const std::string& panelPng, int left, int top, const std::string& icon) {
  Gdiplus::Bitmap panel(Wide(panelPng).c_str()), image(Wide(SidebarIconFile(icon)).c_str());
  if (panel.GetLastStatus() != Gdiplus::Ok || image.GetLastStatus() != Gdiplus::Ok) return false;
  for (int dy = 0; dy <= 8; ++dy)
    for (int dx = 0; dx <= 8; ++dx) {
      bool same = true;
      for (int y = 2; y < 32 && same; ++y)
        for (int x = 2; x < 32 && same; ++x) {
          Gdiplus::Color a, b;
          panel.GetPixel(left + dx + x, top + dy + y, &a);
          image.GetPixel(x, y, &b);
          same = (a.GetValue() & 0xFFFFFFu) == (b.GetValue() & 0xFFFFFFu);
        }
      if (same) return true;
    }
  return false;
}
// The sidebar's buttons stand at x 2.
bool ShowsIcon(const std::string& panelPng, int top, const std::string& icon) {
  return ShowsIconAt(panelPng, 2, top, icon);
}

class ToolsPanelHost : public HostMacroTest {
 protected:
  void WriteSettings(const std::string& ui, const std::string& timeline = "") {
    const std::string folder = dir.Path() + "/Tamsorin";
    ::mkdir(folder.c_str(), 0700);
    WriteFileBytes(folder + "/animation_config.ini", "[ui]\n" + ui);
    if (!timeline.empty()) WriteFileBytes(folder + "/timeline_ui.ini", timeline);
  }
  std::string Settings() const { return ReadFileBytes(dir.Path() + "/Tamsorin/animation_config.ini"); }
  std::string Shot(const std::string& name) const { return dir.File(name + ".png"); }
};

TEST_F(ToolsPanelHost, OpensOnTheStoredPageAndASidebarClickIsKeptAcrossARestart) {
  WriteSettings("main_panel_active_page=4\n");
  const HostRun first = Run({"OpenPanel Tools", "Click Tools " + std::to_string(kXYZToggle),
                             "Snapshot Tools " + Shot("xyz"), "Click Tools " + std::to_string(kToolsButton),
                             "Click Tools " + std::to_string(kXYZToggle)});
  EXPECT_EQ(first.exitCode, 1);  // the last click finds the XYZ page hidden
  EXPECT_TRUE(Has(first.out, "XYZ base point axes hidden.\n")) << first.out;
  EXPECT_EQ(Count(first.out, HiddenLine(kXYZToggle)), 1u) << first.out;
  EXPECT_TRUE(ColourInSquare(Shot("xyz"), 23, ButtonTop(4) + 17, 12, kCheckedLight));
  EXPECT_FALSE(ColourInSquare(Shot("xyz"), 23, ButtonTop(1) + 17, 12, kCheckedLight));
  EXPECT_TRUE(Has(Settings(), "main_panel_active_page=1")) << Settings();

  // A new host opens the panel on the page clicked last.
  const HostRun second = Run({"OpenPanel Tools", "Snapshot Tools " + Shot("tools")});
  ASSERT_EQ(second.exitCode, 0) << second.out;
  EXPECT_TRUE(ColourInSquare(Shot("tools"), 23, ButtonTop(1) + 17, 12, kCheckedLight));
  EXPECT_FALSE(ColourInSquare(Shot("tools"), 23, ButtonTop(4) + 17, 12, kCheckedLight));
  // A stored page out of range opens Animation Parameters, with its hint.
  WriteSettings("main_panel_active_page=77\n");
  const HostRun third = Run({"OpenPanel Tools", "Snapshot Tools " + Shot("default")});
  ASSERT_EQ(third.exitCode, 0) << third.out;
  EXPECT_TRUE(ColourInSquare(Shot("default"), 23, ButtonTop(2) + 17, 12, kCheckedLight));
  EXPECT_GT(DarkPagePixels(Shot("default")), 100);
}

TEST_F(ToolsPanelHost, TheVisibilityMenuHidesAndRestoresSectionsButKeepsOneInspectorSection) {
  WriteSettings("main_panel_active_page=4\n");
  const std::string menu = "Click Tools " + std::to_string(kVisibilityButton);
  const HostRun run = Run({"OpenPanel Tools", "Answer \"XYZ Axes\"", menu,
                           "Click Tools " + std::to_string(kXYZButton),  // hidden now
                           "Answer \"Animation Curves\"", menu, "Answer Constraints", menu,
                           "Answer \"Animation Parameters\"", menu,  // the last inspector section stays
                           "Click Tools " + std::to_string(kParametersButton), "Answer \"XYZ Axes\"", menu,
                           "Click Tools " + std::to_string(kXYZButton), "Click Tools " + std::to_string(kXYZToggle)});
  EXPECT_EQ(run.exitCode, 1) << run.out;  // one click on a hidden button
  // The menu lists the sections in sidebar order.
  EXPECT_EQ(Count(run.out, "Menu: Utility Tools | Animation Parameters | Animation Curves | Constraints | XYZ Axes -> "),
            5u)
      << run.out;
  EXPECT_EQ(Count(run.out, HiddenLine(kXYZButton)), 1u) << run.out;
  EXPECT_FALSE(Has(run.out, HiddenLine(kParametersButton))) << run.out;
  EXPECT_TRUE(Has(run.out, "XYZ base point axes hidden.\n")) << run.out;
}

TEST_F(ToolsPanelHost, AShortPanelScrollsItsSidebar) {
  // 300 pixels still hold the five buttons (room 236 for 194); 240 do not
  // (room 176): the bar appears beside narrower buttons and scrolls them 18
  // pixels per arrow click.
  const HostRun run = Run({"OpenPanel Tools", "PanelSize Tools 400 300", "Snapshot Tools " + Shot("tall"),
                           "PanelSize Tools 400 240", "Snapshot Tools " + Shot("short"), "Click Tools 39,175",
                           "Snapshot Tools " + Shot("scrolled")});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const Rgb barThumb{160, 160, 160}, strip{237, 237, 237};
  // The bar's thumb at the top of its track, beside the buttons.
  EXPECT_FALSE(ColourInSquare(Shot("tall"), 39, 20, 4, barThumb));
  EXPECT_TRUE(ColourInSquare(Shot("short"), 39, 20, 4, barThumb));
  // The checked Animation Parameters button moves up by 18 pixels.
  Gdiplus::Bitmap shortPanel(Wide(Shot("short")).c_str()), scrolled(Wide(Shot("scrolled")).c_str());
  int shortTop = -1, scrolledTop = -1;
  for (int y = 0; y < 120; ++y) {
    if (shortTop < 0 && PixelOf(shortPanel, 6, y) == kCheckedLight) shortTop = y;
    if (scrolledTop < 0 && PixelOf(scrolled, 6, y) == kCheckedLight) scrolledTop = y;
  }
  ASSERT_GT(shortTop, 0);
  EXPECT_EQ(scrolledTop, shortTop - 18);
  EXPECT_EQ(PixelOf(scrolled, 20, 236 - 58 - 3), strip);  // above the Visibility button, which stays put
}

TEST_F(ToolsPanelHost, TheClipPickedInTheTimelineBindsThePagesThatFitIt) {
  const std::string timeline = "Click " + kTimelineTabId;
  const HostRun run = Run(
      {"Circle 0,0,0 5", "Name Rim", "Sphere 5,0,0 1", "Name Ball", "GD1 @Rim @Ball", "SelNone", "Vorlane",
       timeline + " 100,400", timeline + " 100,100", "Wait 300",
       // The path clip's page on page 2: its Count edited there makes a chain copy.
       "Snapshot Tools " + Shot("gd1"), "Click Tools " + std::to_string(kGD1Count), "Type Tools 2", "Key Tools Tab",
       "List",
       // Page 3 has no curve for a path clip: the hint.
       "Click Tools " + std::to_string(kCurvesButton), "Snapshot Tools " + Shot("gd1curves"),
       // A keyed box: its speed curve on page 3, the hint on page 2.
       "Box 10,0,0 11,1,1", "Name Crate", "K", "TMN_Seek 2", "Move 0,0,0 0,4,0", "K", "SelNone", "Vorlane",
       timeline + " 100,400", timeline + " 100,130", "Wait 300", "OpenPanel Tools",
       "Click Tools " + std::to_string(kCurvesButton),
       "Snapshot Tools " + Shot("curves"), "Click Tools " + std::to_string(kCurveLinear),
       "Click Tools " + std::to_string(kParametersButton), "Snapshot Tools " + Shot("hint")});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "\"Ball_gd1_1\" polysurface")) << run.out;
  EXPECT_GT(GreenPagePixels(Shot("gd1")), 100);  // its Add object button
  EXPECT_GT(DarkPagePixels(Shot("gd1curves")), 100);
  EXPECT_EQ(GreenPagePixels(Shot("gd1curves")), 0);
  EXPECT_GT(GreenPagePixels(Shot("curves")), 50);  // the box's speed curve
  EXPECT_GT(DarkPagePixels(Shot("hint")), 100);
  EXPECT_EQ(GreenPagePixels(Shot("hint")), 0);
  EXPECT_FALSE(Has(run.out, HiddenLine(kCurveLinear))) << run.out;
}

TEST_F(ToolsPanelHost, UtilityToolsButtonsStartTheirCommandsWithTheWordsAfterTheClick) {
  const std::string tool = "Click Tools ";
  const HostRun run = Run(
      {"OpenPanel Tools", tool + std::to_string(kToolsButton), "Curve 0,0,0 5,0,5 10,0,0 12,0,3 _Enter", "Name Path",
       tool + "3117 20",  // GDC on the selected curve
       "Line 0,0,0 20,0,0", "Name Base", "Box 1,-0.5,0 3,0.5,1", "Name A", "SelNone",
       tool + "3120 @A _Enter @Base @Path",              // FL1
       "SelNone", tool + "right:3120 @A _Enter @Path @Path",  // FL2, refused for one curve twice
       "Box 0,0,5 2,2,7", "SelLast", "Name Box1", "Cage", "SelNone", "SelLast", "Name Cage1", "SelNone",
       tool + "3118 @Cage1 _Enter",  // KZQ1
       "SelName A", tool + "3119 _Enter _Enter _Enter"});  // Curl1
  ASSERT_EQ(run.exitCode, 0) << run.out;
  for (const char* line : {"[GDC] Curve scaled to length 20\n", "FL1: Processed 1 objects, skipped 0 objects.\n",
                           "FL2: Source curve and target curve cannot be the same. Please run the command again.\n",
                           "[KZQ1] PluginBind: OK\n", "Curl1: created controller "})
    EXPECT_EQ(Count(run.out, line), 1u) << line << run.out;
  EXPECT_FALSE(Has(run.out, "Failed to start")) << run.out;
}

// The tool pages are icons only: resting the pointer on a button shows its
// tooltip, on the Utility Tools panel, on the Tools panel's first page and on
// the Advanced Animation panel; the page's background has none.
TEST_F(ToolsPanelHost, RestingOnAToolButtonShowsItsTooltip) {
  const std::string utility = "Hover \"Utility Tools\" ", advanced = "Hover \"Advanced Animation\" ";
  const HostRun run = Run({"OpenPanel \"Utility Tools\"", utility + "3117", utility + "3118", utility + "3120",
                           utility + "3119", utility + "200,300", "OpenPanel Tools",
                           "Click Tools " + std::to_string(kToolsButton), "Hover Tools 3118",
                           "OpenPanel \"Advanced Animation\"", advanced + "3112", advanced + "3113", advanced + "3114"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::string expected[] = {"Hover: tooltip \"Custom curve length\"\n",
                                  "Hover: tooltip \"Rebind controller\"\n",
                                  "Hover: tooltip \"Left: inverse curve flow\\r\\nRight: rigid inverse curve flow\"\n",
                                  "Hover: tooltip \"Curl tool\"\n",
                                  "Hover: no tooltip shows at \"200,300\" of panel \"Utility Tools\".\n",
                                  "Hover: tooltip \"Rebind controller\"\n",
                                  "Hover: tooltip \"Exploded View Keyframes\"\n",
                                  "Hover: tooltip \"Rotation\"\n",
                                  "Hover: tooltip \"Orbit Chain\"\n"};
  // In this order, one each, and no tooltip left showing from the button before.
  size_t at = 0;
  for (const std::string& line : expected) {
    const size_t found = run.out.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << run.out;
    at = found + line.size();
  }
  EXPECT_EQ(Count(run.out, "Hover: "), 9u) << run.out;
  // Hovering starts nothing.
  EXPECT_FALSE(Has(run.out, "Command: GDC")) << run.out;
}

TEST_F(ToolsPanelHost, AdvancedAnimationButtonsStartBZ1XZ1AndGD1) {
  const std::string open = "OpenPanel \"Advanced Animation\"", tool = "Click \"Advanced Animation\" ";
  const HostRun run = Run({"Curve 0,0,0 5,0,5 10,0,0 _Enter", "Name Path", "Box 0,0,0 2,2,2", "Name Crate", "SelNone",
                           open, tool + "3114 @Path @Crate", "SelName Crate", open, tool + "3113", "SelName Crate",
                           open, tool + "3112", "SelName Crate", "TMN_DumpKeys"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "[GD1] GD1 track created")) << run.out;
  EXPECT_TRUE(Has(run.out, "-- Track: XZ1Clip --")) << run.out;
  EXPECT_TRUE(Has(run.out, "-- Track: BZ1Position --")) << run.out;
  // With the exploded-view preview on, a click starts nothing.
  const HostRun refused = Run({"Box 0,0,0 2,2,2", "Name Crate", "SelName Crate", "BZ1Preview Object",
                               open, tool + "3113", "SelName Crate", "TMN_DumpKeys"});
  EXPECT_TRUE(Has(refused.out, "Editing is disabled in Object (Quick Preview) mode.")) << refused.out;
  EXPECT_FALSE(Has(refused.out, "-- Track: XZ1Clip --")) << refused.out;
}

TEST_F(ToolsPanelHost, TheSidebarShowsItsImagesInBothThemes) {
  WriteSettings("main_panel_active_page=1\n");
  const HostRun light = Run({"OpenPanel Tools", "Snapshot Tools " + Shot("light"),
                             "Click Tools " + std::to_string(kConstraintsButton), "Snapshot Tools " + Shot("constraints"),
                             "Click Tools " + std::to_string(kXYZButton), "Snapshot Tools " + Shot("xyzpage")});
  ASSERT_EQ(light.exitCode, 0) << light.out;
  EXPECT_TRUE(ShowsIcon(Shot("light"), ButtonTop(1), "tools_side_tools_hover_329.png"));  // checked
  EXPECT_TRUE(ShowsIcon(Shot("light"), ButtonTop(2), "tools_side_anim_322.png"));
  EXPECT_TRUE(ShowsIcon(Shot("light"), ButtonTop(3), "tools_side_curve_324.png"));
  EXPECT_TRUE(ShowsIcon(Shot("light"), ButtonTop(5), "constraints_lines_325.png"));
  EXPECT_TRUE(ShowsIcon(Shot("light"), ButtonTop(4), "tools_side_xyz_332.png"));
  // The Visibility button, 28 high, shows its eye scaled down: the pupil's blue in its middle.
  EXPECT_TRUE(ColourInSquare(Shot("light"), 23, 6 + 38 * 5 + 14, 4, Rgb{40, 120, 230}));
  // The Utility Tools page beside the sidebar: its first button at (46 + 6, 4).
  EXPECT_TRUE(ShowsIconAt(Shot("light"), 52, 0, "tools_gdc_314.png"));

  // The Constraints page beside the sidebar (its white guide-line style box
  // below its buttons), then the XYZ Axes page with its first button.
  const Rgb white{255, 255, 255};
  EXPECT_TRUE(ColourInSquare(Shot("constraints"), 150, 53, 4, white));
  EXPECT_FALSE(ShowsIconAt(Shot("constraints"), 46, 0, "xyz_toggle_350.png"));
  EXPECT_TRUE(ShowsIconAt(Shot("xyzpage"), 46, 0, "xyz_toggle_350.png"));
  EXPECT_FALSE(ColourInSquare(Shot("xyzpage"), 150, 53, 4, white));
  EXPECT_TRUE(ShowsIcon(Shot("xyzpage"), ButtonTop(5), "constraints_lines_325.png"));  // no longer checked
  // The timeline's dark theme reaches the panel and its Utility Tools page.
  WriteSettings("main_panel_active_page=1\n", "[timeline]\ntheme=1\n");
  const HostRun dark = Run({"OpenPanel Vorlane1.1.6", "OpenPanel Tools", "Wait 700", "Snapshot Tools " + Shot("dark")});
  ASSERT_EQ(dark.exitCode, 0) << dark.out;
  EXPECT_TRUE(ShowsIcon(Shot("dark"), ButtonTop(1), "tools_side_tools_dark_hover_345.png"));
  EXPECT_TRUE(ShowsIcon(Shot("dark"), ButtonTop(2), "tools_side_anim_dark_338.png"));
  EXPECT_TRUE(ShowsIcon(Shot("dark"), ButtonTop(4), "tools_side_xyz_dark_348.png"));
  EXPECT_TRUE(ShowsIconAt(Shot("dark"), 52, 0, "tools_gdc_dark_318.png"));
  EXPECT_EQ(PixelOf(*std::make_unique<Gdiplus::Bitmap>(Wide(Shot("dark")).c_str()), 200, 300), (Rgb{45, 45, 45}));
}

}  // namespace
}  // namespace vorlane::host::test
