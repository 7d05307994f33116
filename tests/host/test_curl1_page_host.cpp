// The Curl1 inspector page in vorlane-host as a user drives it: Curl1 with
// the defaults on a strip shows the page in the open inspector tab, a length
// typed there curls the strip, and the page's sliders and key button are
// drawn in the light and the dark theme.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "on_string.h"
#include "win_gdiplus.h"

namespace vorlane::host::test {
namespace {

constexpr const char* kInspector = "\"Animation Inspector\"";

std::uint32_t Argb(int r, int g, int b) { return 0xFF000000u | (static_cast<std::uint32_t>(r) << 16) | (g << 8) | b; }

// How many pixels of the picture have each colour.
std::map<std::uint32_t, int> Colours(const std::string& png) {
  Gdiplus::Bitmap image(ON_Utf8ToWide(png).c_str());
  EXPECT_EQ(image.GetLastStatus(), Gdiplus::Ok) << png;
  std::map<std::uint32_t, int> counts;
  for (UINT y = 0; y < image.GetHeight(); ++y)
    for (UINT x = 0; x < image.GetWidth(); ++x) {
      Gdiplus::Color c;
      image.GetPixel(static_cast<INT>(x), static_cast<INT>(y), &c);
      ++counts[c.GetValue() | 0xFF000000u];
    }
  return counts;
}

class Curl1PageHost : public ::testing::Test {
 protected:
  static std::vector<std::string> Strip() {
    std::string polyline = "Polyline";
    for (int i = 0; i <= 20; ++i) polyline += " " + std::to_string(i) + ",0,0";
    return {polyline + " _Enter", "SelLast", "ExtrudeCrv 2", "SelNone", "SelLast"};
  }
  // The inspector tab open and wide enough to show the page's edit boxes.
  std::vector<std::string> CurlTheStrip() {
    std::vector<std::string> macros = {std::string("OpenPanel ") + kInspector, std::string("PanelSize ") + kInspector + " 560 300"};
    for (const std::string& m : Strip()) macros.push_back(m);
    macros.insert(macros.end(), {"Curl1 _Enter _Enter _Enter", std::string("OpenPanel ") + kInspector, "List"});
    return macros;
  }
  void UseDarkTheme() {
    std::filesystem::create_directories(dir.Path() + "/Tamsorin");
    std::ofstream(dir.File("Tamsorin/timeline_ui.ini")) << "[timeline]\ntheme=1\n";
  }
  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", dir.Path()};
};

TEST_F(Curl1PageHost, ALengthTypedOnThePageCurlsTheStrip) {
  std::vector<std::string> macros = CurlTheStrip();
  macros.insert(macros.end(), {std::string("Click ") + kInspector + " 3503", std::string("Type ") + kInspector + " 5",
                               std::string("Key ") + kInspector + " Enter", "List"});
  const HostRun run = RunHostProgram(MacroArgs(macros));
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::vector<ListLine> lines = ListLines(run.out);
  ASSERT_EQ(lines.size(), 6u) << run.out;
  // Curl1's defaults leave the strip unrolled (curled as its polysurface);
  // a length of 5 rolls up all but the last 5 units, off the plane y = 0.
  EXPECT_EQ(lines[1].rest, "\"\" polysurface bbox=(0,0,0)-(20,0,2)") << run.out;
  EXPECT_EQ(lines[4].id, lines[1].id);
  EXPECT_TRUE(Has(lines[4].rest, "\"\" polysurface bbox=(")) << run.out;
  EXPECT_FALSE(Has(lines[4].rest, "bbox=(0,0,0)")) << run.out;
  EXPECT_TRUE(Has(lines[4].rest, ")-(20,0,2)")) << run.out;
}

TEST_F(Curl1PageHost, SlidersAndTheKeyButtonFollowTheTheme) {
  struct Row {
    bool dark;
    std::uint32_t background, thumb, channel;
  };
  for (const Row& row : {Row{false, Argb(237, 237, 237), Argb(150, 150, 150), Argb(180, 180, 180)},
                         Row{true, Argb(45, 45, 45), Argb(130, 130, 130), Argb(90, 90, 90)}}) {
    SCOPED_TRACE(row.dark ? "dark" : "light");
    if (row.dark) UseDarkTheme();
    std::vector<std::string> macros = {"OpenPanel Vorlane1.1.6"};  // the timeline reads the theme
    for (const std::string& m : CurlTheStrip()) macros.push_back(m);
    const std::string picture = dir.File(row.dark ? "dark.png" : "light.png");
    macros.insert(macros.end(), {"Wait 200", std::string("Snapshot ") + kInspector + " " + picture});
    const HostRun run = RunHostProgram(MacroArgs(macros));
    ASSERT_EQ(run.exitCode, 0) << run.out;
    std::map<std::uint32_t, int> colours = Colours(picture);
    // The page's own background fills most of it; three round thumbs, three channels.
    EXPECT_GT(colours[row.background], 560 * 300 / 2);
    EXPECT_GE(colours[row.thumb], 3 * 30);
    EXPECT_GE(colours[row.channel], 3 * 200);
    // The key button: green, with its dark green border, in both themes.
    EXPECT_GE(colours[Argb(50, 200, 50)], 2000);
    EXPECT_GE(colours[Argb(20, 120, 20)], 300);
  }
}

}  // namespace
}  // namespace vorlane::host::test
