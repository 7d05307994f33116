// The Curl1 inspector page in vorlane-host as a user drives it: Curl1 with
// the defaults on a strip shows the page in the open inspector tab, a length
// typed there curls the strip, and the page's sliders and key button are
// drawn in the light and the dark theme.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host_pixels.h"
#include "host_test_util.h"

namespace vorlane::host::test {
namespace {


class Curl1PageHost : public HostMacroTest {
 protected:
  static std::vector<std::string> Strip() {
    std::string polyline = "Polyline";
    for (int i = 0; i <= 20; ++i) polyline += " " + std::to_string(i) + ",0,0";
    return {polyline + " _Enter", "SelLast", "ExtrudeCrv 2", "SelNone", "SelLast"};
  }
  // The inspector tab open and wide enough to show the page's edit boxes.
  std::vector<std::string> CurlTheStrip() {
    std::vector<std::string> macros = {kOpenToolsPanel, "Wait 10", std::string("OpenPanel ") + kInspectorCaption, std::string("PanelSize ") + kInspectorCaption + " 560 300"};
    for (const std::string& m : Strip()) macros.push_back(m);
    macros.insert(macros.end(), {"Curl1 _Enter _Enter _Enter", std::string("OpenPanel ") + kInspectorCaption, "List"});
    return macros;
  }
  void UseDarkTheme() {
    std::filesystem::create_directories(dir.Path() + "/Tamsorin");
    std::ofstream(dir.File("Tamsorin/timeline_ui.ini")) << "[timeline]\ntheme=1\n";
  }
};

TEST_F(Curl1PageHost, ALengthTypedOnThePageCurlsTheStripAndEscapeClosesTheInspector) {
  std::vector<std::string> macros = CurlTheStrip();
  macros.insert(macros.end(), {std::string("Click ") + kInspectorCaption + " 3503", std::string("Type ") + kInspectorCaption + " 5",
                               std::string("Key ") + kInspectorCaption + " Enter", "List", std::string("Key ") + kInspectorCaption + " Escape",
                               std::string("Type ") + kInspectorCaption + " 6"});
  const HostRun run = RunHostProgram(MacroArgs(macros));
  // Only the last Type fails: Escape closed the inspector tab.
  ASSERT_EQ(run.exitCode, 1) << run.out;
  EXPECT_EQ(Count(run.out, "Type: "), 1u) << run.out;
  EXPECT_TRUE(Has(run.out, "Type: no open panel is \"Animation Inspector\".")) << run.out;
  const std::vector<ListLine> lines = ListLines(run.out);
  ASSERT_EQ(lines.size(), 6u) << run.out;
  // Curl1's defaults leave the strip unrolled and untouched; a length of 5
  // curls it (as its polysurface) off the plane y = 0 up to its last 5 units.
  EXPECT_EQ(lines[1].rest, "\"\" extrusion bbox=(0,0,0)-(20,0,2)") << run.out;
  EXPECT_EQ(lines[4].id, lines[1].id);
  EXPECT_TRUE(Has(lines[4].rest, "\"\" polysurface bbox=(")) << run.out;
  EXPECT_FALSE(Has(lines[4].rest, "bbox=(0,0,0)")) << run.out;
  EXPECT_TRUE(Has(lines[4].rest, ")-(20,0,2)")) << run.out;
}

TEST_F(Curl1PageHost, SlidersAndTheKeyButtonFollowTheTheme) {
  struct Row {
    bool dark;
    Rgb background, thumb, channel;
  };
  for (const Row& row : {Row{false, {237, 237, 237}, {150, 150, 150}, {180, 180, 180}},
                         Row{true, {45, 45, 45}, {130, 130, 130}, {90, 90, 90}}}) {
    SCOPED_TRACE(row.dark ? "dark" : "light");
    if (row.dark) UseDarkTheme();
    std::vector<std::string> macros = {"OpenPanel Vorlane1.1.6"};  // the timeline reads the theme
    for (const std::string& m : CurlTheStrip()) macros.push_back(m);
    const std::string picture = dir.File(row.dark ? "dark.png" : "light.png");
    macros.insert(macros.end(), {"Wait 200", std::string("Snapshot ") + kInspectorCaption + " " + picture});
    const HostRun run = RunHostProgram(MacroArgs(macros));
    ASSERT_EQ(run.exitCode, 0) << run.out;
    auto count = [&picture](const Rgb& c) { return CountColour(picture, c); };
    // The page's own background fills most of it; three round thumbs, three channels.
    EXPECT_GT(count(row.background), 560 * 300 / 2);
    EXPECT_GE(count(row.thumb), 3 * 30);
    EXPECT_GE(count(row.channel), 3 * 200);
    // The key button: green, with its dark green border, in both themes.
    EXPECT_GE(count({50, 200, 50}), 2000);
    EXPECT_GE(count({20, 120, 20}), 300);
  }
}

}  // namespace
}  // namespace vorlane::host::test
