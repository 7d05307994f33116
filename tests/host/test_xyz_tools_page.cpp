// The XYZ tools page in vorlane-host: the main panel opened on its "XYZ
// Axes" page, its buttons clicked, the commands they start seen in the
// document's views, and the page itself seen in a snapshot of the panel.
// Front view: world (x, y, z) lands on pixel (200 + 15x, 150 - 15z).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "host_test_util.h"
#include "win_gdiplus.h"

namespace vorlane::host::test {
namespace {

std::uint32_t ToolsPixel(Gdiplus::Bitmap& image, int x, int y) {
  Gdiplus::Color c;
  EXPECT_EQ(image.GetPixel(x, y, &c), Gdiplus::Ok);
  return c.GetValue() | 0xFF000000u;
}

// Where the page puts its buttons: the page starts beside the 46-pixel
// sidebar; 34 x 34 buttons flow from x 6 with 6 pixels between them.
constexpr int kPageLeft = 46;
int ButtonLeft(int index) { return kPageLeft + 6 + 40 * index; }

// The resource image the page's button shows, from the source tree.
std::string IconFile(const char* name) { return std::string(VORLANE_SOURCE_DIR) + "/src/resources/icons/" + name; }

// Counts the pixels of the button's 34 x 34 square that differ from the
// image. The focused button shows the focus rectangle: a dotted ring one
// pixel in whose dots invert what lies below.
int DifferingPixels(Gdiplus::Bitmap& panel, int index, const char* iconName, bool focused = false) {
  Gdiplus::Bitmap icon(Wide(IconFile(iconName)).c_str());
  EXPECT_EQ(icon.GetLastStatus(), Gdiplus::Ok) << iconName;
  int differing = 0;
  for (int y = 0; y < 34; ++y)
    for (int x = 0; x < 34; ++x) {
      const std::uint32_t shown = ToolsPixel(panel, ButtonLeft(index) + x, y), image = ToolsPixel(icon, x, y);
      const bool ring = (x == 1 || x == 32 || y == 1 || y == 32) && x >= 1 && x <= 32 && y >= 1 && y <= 32;
      if (shown == image || (focused && ring && shown == (image ^ 0x00FFFFFFu))) continue;
      ++differing;
    }
  return differing;
}

class XYZToolsPageHost : public HostMacroTest {
 protected:
  void WriteSettings(int page) {
    const std::string folder = dir.Path() + "/Tamsorin";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    WriteFileBytes(folder + "/animation_config.ini", "[ui]\nmain_panel_active_page=" + std::to_string(page) + "\n");
  }
  HostRun Run(const std::string& macro) {
    WriteFileBytes(dir.File("page.macro"), macro);
    return RunHostProgram({"--script", dir.File("page.macro")});
  }
};

TEST_F(XYZToolsPageHost, ButtonsRunTheirCommandsOnTheSelection) {
  WriteSettings(4);
  const std::string added = dir.File("added.png"), deleted = dir.File("deleted.png"), inferred = dir.File("inferred.png"),
                    hidden = dir.File("hidden.png"), panel = dir.File("panel.png");
  // The views are snapshotted with nothing selected, as the base point of an
  // unselected object shows; the buttons work on the selection.
  const HostRun run = Run("OpenPanel Tools\n"
                          "Mesh -9,0,-3 -3,0,3\n"
                          "Click Tools 41051\n"  // Add XYZ
                          "SelNone\nSnapshot Front " + added + "\nSelAll\n"
                          "Click Tools 41052\n"  // Delete XYZ
                          "SelNone\nSnapshot Front " + deleted + "\nSelAll\n"
                          "Click Tools 41056\n"  // XYZ adaptive
                          "SelNone\nSnapshot Front " + inferred + "\n"
                          "Click Tools right:41053\n"  // the Z quick button
                          "Click Tools right:41051\n"  // nothing
                          "Click Tools 41050\n"        // Hide/Show XYZ
                          "Snapshot Front " + hidden + "\n"
                          "Snapshot Tools " + panel + "\n");
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const char* const lines[] = {"Stored base point for 1 object(s).\n", "Deleted XYZ coordinate for 1 object(s).\n",
                               "XYZAI: updated 1 object(s), skipped 0, failed 0.\n", "XYZR quick button hidden.\n",
                               "XYZ base point axes hidden.\n"};
  size_t at = 0;
  for (const char* line : lines) {
    const size_t found = run.out.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line << run.out;
    at = found;
  }
  EXPECT_EQ(run.out.find("[XYZTools]"), std::string::npos) << run.out;

  // The mesh's base point at its centre (-6, 0, 0), then gone, then inferred again, then hidden.
  const std::uint32_t orange = 0xFFFFA500, grey = 0xFFC8C8C8, red = 0xFFFF0000;
  Gdiplus::Bitmap a(Wide(added).c_str()), d(Wide(deleted).c_str()), i(Wide(inferred).c_str()), h(Wide(hidden).c_str());
  EXPECT_EQ(ToolsPixel(a, 110, 150), orange);
  EXPECT_EQ(ToolsPixel(a, 116, 150), red);
  EXPECT_EQ(ToolsPixel(d, 110, 150), grey);
  EXPECT_EQ(ToolsPixel(d, 116, 150), grey);
  EXPECT_EQ(ToolsPixel(i, 110, 150), orange);
  EXPECT_EQ(ToolsPixel(h, 110, 150), grey);
  EXPECT_EQ(ToolsPixel(h, 116, 150), grey);

  // The page as shown: the pointer rests on the last button clicked (hover
  // image), the others show their light images; the sidebar strip is framed.
  Gdiplus::Bitmap shown(Wide(panel).c_str());
  ASSERT_EQ(shown.GetLastStatus(), Gdiplus::Ok);
  EXPECT_EQ(DifferingPixels(shown, 0, "xyz_toggle_hover_349.png", true), 0);
  const char* const normals[] = {"xyz_add_352.png", "xyz_delete_310.png", "xyz_axis_z_354.png", "xyz_move_356.png",
                                 "xyz_three_point_358.png", "xyz_adaptive_394.png"};
  for (int b = 1; b < 7; ++b) EXPECT_EQ(DifferingPixels(shown, b, normals[b - 1]), 0) << normals[b - 1];
  EXPECT_EQ(ToolsPixel(shown, 0, 100), 0xFFB4B4B4u);                // sidebar frame
  EXPECT_EQ(ToolsPixel(shown, 20, 300), 0xFFEDEDEDu);               // sidebar strip below its buttons
  EXPECT_EQ(ToolsPixel(shown, ButtonLeft(7) + 10, 100), 0xFFEDEDEDu);  // page background
}

TEST_F(XYZToolsPageHost, PointCommandsStartAndAskForTheirPoints) {
  WriteSettings(4);
  const HostRun run = Run("OpenPanel Tools\nMesh -9,0,-3 -3,0,3\nXYZSetBasePoint\n"
                          "Click Tools 41053\nClick Tools 41054\nClick Tools 41055\n");
  // The host's prompts read their answers from the clicked command's own
  // script, which has none: each command starts once and is cancelled.
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  for (const char* name : {"xyzR", "XYZMoveFromBasePoint", "XYZ3"}) {
    const std::string line = std::string("command ") + name + " needs more input";
    const size_t first = run.out.find(line);
    EXPECT_NE(first, std::string::npos) << line << run.out;
    EXPECT_EQ(run.out.find(line, first + 1), std::string::npos) << "started twice: " << name;
  }
  EXPECT_EQ(run.out.find("[XYZTools]"), std::string::npos) << run.out;
}

TEST_F(XYZToolsPageHost, WithoutAStoredPageThePanelOpensOnAnotherPage) {
  const HostRun run = Run("OpenPanel Tools\nClick Tools 41050\n");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("Click: control 41050 of panel \"Tools\" is hidden."), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("XYZ base point axes hidden."), std::string::npos);
}

}  // namespace
}  // namespace vorlane::host::test
