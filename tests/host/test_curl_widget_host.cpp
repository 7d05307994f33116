// The Curl1 widget in vorlane-host as a user meets it: the handles of a new
// controller seen in the Top view in both themes, a drag of the outer ring
// that changes the controller, and one Undo that brings it back.
// Top view: world (x, y) lands on pixel (200 + 15x, 150 - 15y). Curl1 with
// the defaults on the strip rolls about (0, -1) with an inner radius of 1 and
// an outer radius of 1.25 (15 and 18.75 pixels); the tangent runs along the
// strip from the origin, where the length dot sits (fully unrolled).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "win_gdiplus.h"

namespace vorlane::host::test {
namespace {

struct Rgb {
  int r, g, b;
  friend bool operator==(const Rgb& a, const Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
};
const Rgb kOrange{255, 149, 0}, kBlue{0, 122, 204}, kGreen{0, 180, 0}, kBlack{0, 0, 0};

// Whether any pixel of the square of half-size r around (x, y) has the colour.
bool ColourAround(const std::string& file, int x, int y, int r, Rgb colour) {
  Gdiplus::Bitmap image(Wide(file).c_str());
  EXPECT_EQ(image.GetLastStatus(), Gdiplus::Ok) << file;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      Gdiplus::Color c;
      if (image.GetPixel(x + dx, y + dy, &c) == Gdiplus::Ok && (Rgb{c.GetR(), c.GetG(), c.GetB()}) == colour) return true;
    }
  return false;
}

int RedAt(const std::string& file, int x, int y) {
  Gdiplus::Bitmap image(Wide(file).c_str());
  Gdiplus::Color c;
  EXPECT_EQ(image.GetPixel(x, y, &c), Gdiplus::Ok) << file;
  return c.GetR();
}

constexpr int kCentreX = 200, kCentreY = 165;  // the roll's axis, (0, -1)

// The handles of the default controller, each in its own colour.
void ExpectDefaultHandles(const std::string& picture) {
  const struct {
    const char* what;
    int x, y;
    Rgb colour;
  } handles[] = {
      {"inner ring", kCentreX - 15, kCentreY, kOrange},     {"outer ring", kCentreX + 19, kCentreY, kBlue},
      {"outer ring below", kCentreX, kCentreY + 19, kBlue}, {"axis tips and origin", kCentreX, kCentreY, kOrange},
      {"tangent", 300, 150, kGreen},                        {"length dot", 200, 150, kGreen},
  };
  for (const auto& h : handles) EXPECT_TRUE(ColourAround(picture, h.x, h.y, 1, h.colour)) << h.what << " in " << picture;
}

class CurlWidgetHost : public HostMacroTest {
 protected:
  static std::vector<std::string> StripWithController() {
    std::string polyline = "Polyline";
    for (int i = 0; i <= 20; ++i) polyline += " " + std::to_string(i) + ",0,0";
    return {polyline + " _Enter", "SelLast", "ExtrudeCrv 2", "SelNone", "SelLast", "Curl1 _Enter _Enter _Enter", "SelNone"};
  }
  // The List line of the controller point, without the " hidden" that only
  // the ways of reaching the controller differ in (its negative tip shows it).
  static std::vector<std::string> ControllerLines(const std::string& out) {
    std::vector<std::string> lines;
    const std::string hidden = " hidden";
    for (const ListLine& l : ListLines(out)) {
      if (l.rest.find("\"Curl\" point") != 0) continue;
      const bool isHidden = l.rest.size() > hidden.size() && l.rest.compare(l.rest.size() - hidden.size(), hidden.size(), hidden) == 0;
      lines.push_back(isHidden ? l.rest.substr(0, l.rest.size() - hidden.size()) : l.rest);
    }
    return lines;
  }
};

TEST_F(CurlWidgetHost, DraggingTheOuterRingChangesTheControllerAndOneUndoRestoresIt) {
  std::vector<std::string> macros = StripWithController();
  const std::string before = dir.File("before.png"), dragged = dir.File("dragged.png"), undone = dir.File("undone.png");
  // Pressed just outside the origin dot's reach (20.8 pixels) and within the
  // outer ring's (18.75 +- 8), released 50 pixels from the axis.
  macros.insert(macros.end(), {"List", "Snapshot Top " + before, "Drag Top 200,189 200,215", "List", "Snapshot Top " + dragged,
                               "Undo", "List", "Snapshot Top " + undone});
  const HostRun run = RunHostProgram(MacroArgs(macros));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

  const std::vector<std::string> lines = ControllerLines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_NE(lines[1], lines[0]) << "the controller point follows the larger roll";
  EXPECT_EQ(lines[2], lines[0]) << "one Undo brings the controller back";
  // The strip is fully unrolled, so the ring leaves it as it was.
  EXPECT_EQ(Count(run.out, "\"\" extrusion bbox=(0,0,0)-(20,0,2)"), 3u) << run.out;

  ExpectDefaultHandles(before);
  // The outer ring now has a radius of 50 pixels; still hot after the drag, it is drawn black.
  EXPECT_TRUE(ColourAround(dragged, kCentreX, kCentreY + 50, 1, kBlack));
  EXPECT_FALSE(ColourAround(dragged, kCentreX, kCentreY + 19, 1, kBlue));
  EXPECT_TRUE(ColourAround(undone, kCentreX, kCentreY + 19, 1, kBlack));
  EXPECT_FALSE(ColourAround(undone, kCentreX, kCentreY + 50, 1, kBlack));
}

// Views are drawn as soon as they change, as on the modelling host: the
// widget made by the last command is there to click without a picture of
// the view taken first.
TEST_F(CurlWidgetHost, AHandleIsHitWithoutTheViewBeingAskedForItsPictureFirst) {
  std::vector<std::string> macros = StripWithController();
  macros.insert(macros.end(), {"List", "Click Top 200,165 0,1,0", "List"});
  const HostRun run = RunHostProgram(MacroArgs(macros));
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::vector<std::string> lines = ControllerLines(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_NE(lines[1], lines[0]) << "the axis turned";
}

// A click on the positive axis tip (in the Top view it lies over the roll's
// axis, before the other handles there) runs Curl1ReAxis on that controller
// with the words after the click as its answers: the same as the command run
// on the controller selected by its negative tip, seen from the front.
TEST_F(CurlWidgetHost, AClickOnThePositiveAxisTipRunsCurl1ReAxisWithTheAnswersThatFollow) {
  std::vector<std::string> byTip = StripWithController();
  byTip.insert(byTip.end(), {"List", "Snapshot Top " + dir.File("tip.png"), "Click Top 200,165 0,1,0", "List"});
  std::vector<std::string> byCommand = StripWithController();
  byCommand.insert(byCommand.end(),
                   {"Snapshot Front " + dir.File("front.png"), "Click Front 200,158", "Curl1ReAxis _Enter 0,1,0", "List"});
  const HostRun tip = RunHostProgram(MacroArgs(byTip)), command = RunHostProgram(MacroArgs(byCommand));
  ASSERT_EQ(tip.exitCode, 0) << tip.out;
  ASSERT_EQ(command.exitCode, 0) << command.out;
  const std::vector<std::string> tipLines = ControllerLines(tip.out), commandLines = ControllerLines(command.out);
  ASSERT_EQ(tipLines.size(), 2u) << tip.out;
  ASSERT_EQ(commandLines.size(), 1u) << command.out;
  EXPECT_NE(tipLines[1], tipLines[0]) << "the axis turned";
  EXPECT_EQ(tipLines[1], commandLines[0]);
}

TEST_F(CurlWidgetHost, TheHandlesKeepTheirColoursInTheDarkTheme) {
  std::filesystem::create_directories(dir.File("Tamsorin"));
  WriteFileBytes(dir.File("Tamsorin/timeline_ui.ini"), "[timeline]\ntheme=1\n");
  std::vector<std::string> macros = StripWithController();
  const std::string view = dir.File("dark.png"), timeline = dir.File("timeline.png");
  macros.insert(macros.end(), {"Vorlane", "Snapshot Top " + view, "Snapshot Vorlane1.1.6 " + timeline});
  const HostRun run = RunHostProgram(MacroArgs(macros));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_LT(RedAt(timeline, 100, 400), 100) << "the timeline follows the dark theme";
  ExpectDefaultHandles(view);
}

}  // namespace
}  // namespace vorlane::host::test
