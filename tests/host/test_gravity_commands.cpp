// The gravity bakes in vorlane-host as a user runs them: a box dropped onto
// the ground, played and seen in the timeline, saved and found again; an
// impact pile; a group of two; a clip dragged in the timeline bakes again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "timeline_host_layout.h"
#include "win_gdiplus.h"

namespace vorlane::host::test {
namespace {

// The gravity and impact clips' colour (255, 149, 0), as a pixel.
constexpr unsigned int kBakeClipOrange = 0xFFFF9500u;

// A command line for a macro: enough Enters for every prompt of the bakes.
std::string EnterAnswers(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += " _Enter";
  return s;
}

std::string PanelPoint(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }

class GravityCommandsHost : public HostMacroTest {
 protected:
  // The last layout printed in the run.
  static TimelineLayout LastLayout(const HostRun& run) {
    TimelineLayout last;
    for (const LayoutStep& step : SplitAtLayouts(run.out))
      if (!step.layout.rows.empty()) last = step.layout;
    return last;
  }
};

TEST_F(GravityCommandsHost, ABoxDroppedOneMetreRestsOnTheGroundShowsItsClipAndIsFoundAfterOpening) {
  const HostRun run = Run({"Box 0,0,1 1,1,2", "Name Drop", "SelName Drop", "TMNGravitySim" + EnterAnswers(5), "Vorlane",
                           "TMN_Transport Play", "TMN_Seek 1.9", "List", "TMN_Transport Stop", "TMN_TimelineLayout",
                           "Snapshot " + kTimelineTabId + " timeline.png", "Save drop.vdoc", "Open drop.vdoc", "SelNone",
                           "TMNSelectGravitySim", "TMN_DumpKeys"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "TMNGravitySim: Baked 1 objects, start time 0.000s.\n"
                           "  Params: gravity=9.810 m/s^2, friction=1.000, restitution=0.100. Use the timeline segment "
                           "length to control duration.\n"))
      << run.out;
  EXPECT_FALSE(Has(run.out, "Grouping:")) << run.out;
  EXPECT_TRUE(Has(run.out, "\"Drop\" polysurface bbox=(0,0,0)-(1,1,1)\n")) << run.out;  // resting on the ground

  const TimelineLayout layout = LastLayout(run);
  ASSERT_EQ(layout.rows.size(), 1u) << run.out;
  const LayoutRow& row = layout.rows[0];
  ASSERT_EQ(row.clips.size(), 1u) << run.out;
  EXPECT_EQ(row.clips[0].start, 0.0);
  EXPECT_EQ(row.clips[0].length, 2.0);
  Gdiplus::Bitmap panel(Wide(dir.File("timeline.png")).c_str());
  ASSERT_EQ(panel.GetLastStatus(), Gdiplus::Ok);
  Gdiplus::Color c;
  // Above the clip's centred label.
  ASSERT_EQ(panel.GetPixel(row.clips[0].left + 8, row.rect.top + 2, &c), Gdiplus::Ok);
  EXPECT_EQ(c.GetValue() | 0xFF000000u, kBakeClipOrange) << std::hex << c.GetValue();

  // After the open, the command finds the baked box and the parameters read back.
  EXPECT_TRUE(Has(run.out, "TMNSelectGravitySim: selected 1 object(s).\n"
                           "Hint: you can run _Zoom _Selected to find the object.\n"))
      << run.out;
  const std::string dump = DumpsIn(run.out);
  EXPECT_TRUE(Has(dump, "Name: \"Drop\"")) << dump;
  EXPECT_TRUE(Has(dump, "[GravitySim] settingsFound=1 startTime=0.000\n")) << dump;
  EXPECT_TRUE(Has(dump, "halfExtents=(0.500,0.500,0.500)")) << dump;
  EXPECT_TRUE(Has(dump, "Keyframes: 122 ")) << dump;
}

// A document saved while the body falls opens with the body where it was,
// off its rest: the gravity track's base point witnesses that, and the bake
// plays from its rest as before.
TEST_F(GravityCommandsHost, ADocumentSavedMidFallPlaysTheSameAfterOpening) {
  const std::string saved = dir.File("falling.vdoc");
  const HostRun run = Run({"Box 0,0,3 1,1,4", "Name Drop", "SelName Drop", "TMNGravitySim" + EnterAnswers(5),
                           "TMN_Seek 0.3", "List", "TMN_Seek 0.6", "List", "TMN_Seek 0.45", "Save " + saved,
                           "Open " + saved, "TMN_Seek 0.3", "List", "TMN_Seek 0.6", "List"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  std::vector<std::string> boxes;
  for (const std::string& rest : ListRests(run.out))
    if (rest.find("\"Drop\"") != std::string::npos && rest.find("bbox=") != std::string::npos)
      boxes.push_back(rest.substr(rest.find("bbox=")));
  ASSERT_EQ(boxes.size(), 4u) << run.out;
  EXPECT_NE(boxes[0], boxes[1]) << "the body falls between the two times";
  EXPECT_EQ(boxes[0], boxes[2]) << run.out;
  EXPECT_EQ(boxes[1], boxes[3]) << run.out;
}

TEST_F(GravityCommandsHost, BakeFailuresAndEmptyAnswersLeaveNothingMade) {
  // Cancelled at the friction prompt: no track. Nothing found: success, no hint.
  const HostRun run = Run({"Box 0,0,1 1,1,2", "SelLast", "TMNGravitySim _Enter _Enter _Enter _Cancel", "SelLast",
                           "TMN_DumpKeys", "TMNSelectGravitySim"});
  EXPECT_FALSE(Has(run.out, "TMNGravitySim: Baked")) << run.out;
  EXPECT_TRUE(Has(run.out, "No animation tracks found for the selected object.")) << run.out;
  EXPECT_TRUE(Has(run.out, "TMNSelectGravitySim: selected 0 object(s).\n")) << run.out;
  EXPECT_FALSE(Has(run.out, "Hint:")) << run.out;
}

TEST_F(GravityCommandsHost, AZeroSizeBodyFallsAsAPoint) {
  const HostRun run = Run({"Point 0,0,1", "SelLast", "TMNGravitySim" + EnterAnswers(5), "TMN_Seek 2", "List"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out, " at=(0,0,0)\n")) << run.out;
}

TEST_F(GravityCommandsHost, ImpactPileSendsTheProjectileAndDropsThePile) {
  const HostRun run = Run({"Sphere -5,0,1.5 0.5", "Name Ball", "Box 0,-0.5,0 1,0.5,1", "Name Low",
                           "Box 0,-0.5,2 1,0.5,3", "Name High", "SelNone",
                           "TMNImpactPile @Ball 0,0,1.5 @Low @High _Enter _Enter 500" + EnterAnswers(3), "TMN_Seek 0.025",
                           "List", "TMN_Seek 2", "List", "TMN_Seek 0", "SelNone", "TMNImpactPile @Ball 0,0,1.5 @Low @High" + EnterAnswers(6),
                           "Undo", "TMN_Seek 2", "List"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "TMNImpactPile: Baked 3 objects. Start time: 0.000s, speed: 200.000 m/s.\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "TMNImpactPile: Baked 3 objects. Start time: 0.000s, speed: 8.000 m/s.\n")) << run.out;
  const std::vector<std::string> lines = ListRests(run.out);
  ASSERT_EQ(lines.size(), 9u) << run.out;
  // Under way at 200 m/s (500 is clamped), without gravity: 5 m in 0.025 s.
  EXPECT_EQ(lines[0], "\"Ball\" polysurface bbox=(-0.5,-0.5,1)-(0.5,0.5,2)") << run.out;
  // The pile falls through itself (no contacts) to the ground.
  EXPECT_EQ(lines[4], "\"Low\" polysurface bbox=(0,-0.5,0)-(1,0.5,1)") << run.out;
  EXPECT_EQ(lines[5], "\"High\" polysurface bbox=(0,-0.5,0)-(1,0.5,1)") << run.out;
  // Baked again from the start, then one Undo takes that whole bake back:
  // the earlier keys play again.
  EXPECT_EQ(lines[6], lines[3]) << run.out;
  EXPECT_EQ(lines[8], lines[5]) << run.out;
}

TEST_F(GravityCommandsHost, AGroupOfTwoBakesTogetherAndADraggedClipBakesTheGroupAgainAtThirtyFramesPerSecond) {
  const std::vector<std::string> scene = {"Box 0,0,1 1,1,2",       "Name A",  "Box 3,0,3 4,1,4", "Name B", "SelNone",
                                          "TMNGravitySim @A @B" + EnterAnswers(6), "Vorlane", "TMN_TimelineLayout"};
  const HostRun first = Run(scene);
  ASSERT_EQ(first.exitCode, 0) << first.out;
  EXPECT_TRUE(Has(first.out, "  Grouping: gravity=2, no_gravity=0, animated_colliders=0\n")) << first.out;
  const TimelineLayout layout = LastLayout(first);
  const LayoutRow* dragged = nullptr;
  for (const LayoutRow& row : layout.rows)
    if (row.active) dragged = &row;
  ASSERT_TRUE(dragged && dragged->clips.size() == 1) << first.out;
  const std::string other = dragged->name.rfind("A", 0) == 0 ? "B" : "A";

  // The active row's clip dragged one second later; the other box is of its group and moves with it.
  std::vector<std::string> macros = scene;
  const int from = layout.XOnRow(*dragged, 0.5), to = layout.XOnRow(*dragged, 1.5), y = dragged->rect.MidY();
  macros.insert(macros.end(), {"Drag " + kTimelineTabId + " " + PanelPoint(from, y) + " " + PanelPoint(to, y), "Wait 50", "SelNone",
                               "SelName " + other, "TMN_DumpKeys", "Undo", "SelNone", "SelName " + other,
                               "TMN_DumpKeys"});
  const HostRun run = Run(macros);
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::vector<LayoutStep> steps = SplitAtLayouts(run.out);
  const std::string afterDrag = steps.back().textBefore;
  const size_t undo = afterDrag.find("Command: Undo");
  ASSERT_NE(undo, std::string::npos) << run.out;
  const std::string moved = afterDrag.substr(0, undo), undone = afterDrag.substr(undo);
  EXPECT_TRUE(Has(moved, "[GravitySim] settingsFound=1 startTime=1.000\n")) << moved;
  EXPECT_TRUE(Has(moved, "  t=  1.033  type=Position")) << moved;  // one frame of 30 later
  EXPECT_TRUE(Has(undone, "[GravitySim] settingsFound=1 startTime=0.000\n")) << undone;
}

// The gravity page's picture: per trackbar its round thumb (grey) on its
// channel, the field to its right above it, and the two switches below.
struct PagePicture {
  struct Slider {
    int thumbX = 0, thumbY = 0, channelLeft = 0, channelRight = 0;
    bool fieldAbove = false;
    double Fraction() const { return double(thumbX - channelLeft) / std::max(1, channelRight - channelLeft); }
  };
  std::vector<Slider> sliders;
  bool checkedBelow = false;  // a filled (checked) box below the trackbars
};

PagePicture ReadPagePicture(const std::string& file) {
  Gdiplus::Bitmap image(Wide(file).c_str());
  PagePicture picture;
  if (image.GetLastStatus() != Gdiplus::Ok) return picture;
  const int width = static_cast<int>(image.GetWidth()), height = static_cast<int>(image.GetHeight());
  auto rgb = [&](int x, int y) {
    Gdiplus::Color c;
    image.GetPixel(x, y, &c);
    return c.GetValue() & 0xFFFFFFu;
  };
  constexpr unsigned int kThumbGrey = 0x787878u, kChannelGrey = 0xBEBEBEu, kWhite = 0xFFFFFFu, kBlack = 0u;
  // A thumb row: a run of at least five thumb-grey pixels (text never has one).
  for (int y = 0; y < height; ++y) {
    int sum = 0, count = 0, run = 0, longest = 0;
    for (int x = 0; x < width; ++x) {
      run = rgb(x, y) == kThumbGrey ? run + 1 : 0;
      longest = std::max(longest, run);
      if (run > 0) sum += x, ++count;
    }
    if (longest < 5) continue;
    if (!picture.sliders.empty() && y - picture.sliders.back().thumbY < 12) continue;  // the same thumb
    PagePicture::Slider slider;
    slider.thumbX = sum / count;
    slider.thumbY = y + 4;  // about its centre
    picture.sliders.push_back(slider);
  }
  for (PagePicture::Slider& slider : picture.sliders) {
    slider.channelLeft = width, slider.channelRight = 0;
    for (int y = slider.thumbY - 3; y <= slider.thumbY + 3; ++y)
      for (int x = 0; x < width; ++x)
        if (rgb(x, y) == kChannelGrey) slider.channelLeft = std::min(slider.channelLeft, x), slider.channelRight = std::max(slider.channelRight, x);
    for (int y = slider.thumbY - 30; y < slider.thumbY - 8 && !slider.fieldAbove; ++y)
      slider.fieldAbove = y >= 0 && rgb(width - 30, y) == kWhite;
  }
  if (!picture.sliders.empty())
    for (int y = picture.sliders.back().thumbY + 10; y < std::min(height, picture.sliders.back().thumbY + 60); ++y)
      for (int x = 0; x < width / 2; ++x)
        if (rgb(x, y) == kBlack && rgb(x + 1, y) == kBlack && rgb(x, y + 1) == kBlack) picture.checkedBelow = true;
  return picture;
}

TEST_F(GravityCommandsHost, AClickOnTheGravityRowOpensItsPageAndANewGravityBakesAgainUntilUndo) {
  const std::string inspector = "4F1A5B3C-8F2D-4B7E-A16C-3BA92EC16D90";  // the inspector dock bar's tab
  std::vector<std::string> scene = {kOpenToolsPanel, "Wait 10", kOpenInspectorPanel, "Box 0,0,1 1,1,2", "Name Drop", "SelLast", "TMNGravitySim" + EnterAnswers(5), "Vorlane",
                                    "TMN_TimelineLayout"};
  const TimelineLayout layout = LastLayout(Run(scene));
  ASSERT_EQ(layout.rows.size(), 1u);
  const LayoutRow& row = layout.rows[0];
  scene.insert(scene.end(), {"Click " + kTimelineTabId + " " + PanelPoint(row.rect.left / 2, row.rect.MidY()), "Wait 50",
                             "OpenPanel " + inspector, "Wait 50", "Snapshot " + inspector + " page.png"});
  const HostRun opened = Run(scene);
  ASSERT_EQ(opened.exitCode, 0) << opened.out;

  // Gravity 9.81 of 200, friction 1 of 5, restitution 0.1 of 5; "Affected by gravity" on.
  const PagePicture picture = ReadPagePicture(dir.File("page.png"));
  ASSERT_EQ(picture.sliders.size(), 3u) << opened.out;
  const double want[] = {9.81 / 200, 1.0 / 5, 0.1 / 5};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(picture.sliders[i].Fraction(), want[i], 0.03) << i;
    EXPECT_TRUE(picture.sliders[i].fieldAbove) << i;
    if (i > 0) {
      EXPECT_GT(picture.sliders[i].thumbY, picture.sliders[i - 1].thumbY + 20);
    }
  }
  EXPECT_TRUE(picture.checkedBelow);

  // The gravity thumb dragged to the middle: one bake with the new gravity; Undo brings 9.81 back.
  const PagePicture::Slider& gravity = picture.sliders[0];
  const int middle = (gravity.channelLeft + gravity.channelRight) / 2;
  scene.insert(scene.end(), {"Drag " + inspector + " " + PanelPoint(gravity.thumbX, gravity.thumbY) + " " + PanelPoint(middle, gravity.thumbY),
                             "SelName Drop", "TMN_DumpKeys", "Undo", "TMN_DumpKeys"});
  const HostRun run = Run(scene);
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::string dumps = DumpsIn(run.out);
  const size_t undo = dumps.find("Command: Undo");
  ASSERT_NE(undo, std::string::npos) << run.out;
  const std::string baked = dumps.substr(0, undo), undone = dumps.substr(undo);
  const size_t at = baked.find("[GravitySim] gravity=");
  ASSERT_NE(at, std::string::npos) << baked;
  const double newGravity = std::atof(baked.c_str() + at + 21);
  EXPECT_GT(newGravity, 80.0) << baked;
  EXPECT_LT(newGravity, 120.0) << baked;
  EXPECT_TRUE(Has(undone, "[GravitySim] gravity=9.810(m/s^2)")) << undone;
}

// A gravity typed into its field bakes again when the field is left with Tab
// or committed with Enter, also with the page docked.
TEST_F(GravityCommandsHost, AGravityTypedOnThePageBakesAgainOnTabOrEnter) {
  for (const char* key : {"Tab", "Enter"}) {
    SCOPED_TRACE(key);
    const HostRun run = Run({kOpenToolsPanel, "Wait 10", kOpenInspectorPanel, "Box 0,0,1 1,1,2", "Name Drop", "SelLast",
                             "TMNGravitySim" + EnterAnswers(5), "Vorlane", "Click " + kTimelineTabId + " 97,102", "Wait 50", "OpenPanel " + kInspectorTabId,
                             "Wait 50", "Click " + kInspectorTabId + " 3422", "Type " + kInspectorTabId + " 5",
                             std::string("Key ") + kInspectorTabId + " " + key, "SelName Drop", "TMN_DumpKeys"});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(Has(run.out, "[GravitySim] gravity=5.000(m/s^2)")) << run.out;
  }
}

// The model's units are saved with the document and scale the drop; a file
// written before units were stored opens as metres.
TEST_F(GravityCommandsHost, TheDropFallsInTheDocumentsUnits) {
  auto lowZ = [](double height, double unitsPerMeter) {
    const double t = 6.0 / 30.0;
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", height - 0.5 * 9.81 * unitsPerMeter * t * t);
    return std::string(text);
  };
  const HostRun mm = Run({"Units millimeters", "Tolerance 0.01", "Box 0,0,1000 1000,1000,2000", "Save units.vdoc",
                          "Open units.vdoc", "SelAll", "TMNGravitySim" + EnterAnswers(5), "TMN_Seek 0.2", "List"});
  ASSERT_EQ(mm.exitCode, 0) << mm.out;
  EXPECT_TRUE(Has(mm.out, "Units: millimeters.\nCommand: Tolerance\nTolerance: 0.01.\n")) << mm.out;
  EXPECT_TRUE(Has(mm.out, "bbox=(0,0," + lowZ(1000, 1000) + ")")) << mm.out;

  const HostRun old = RunHostProgram(
      MacroArgs({"Box 0,0,1 1,1,2", "SelLast", "TMNGravitySim" + EnterAnswers(5), "TMN_Seek 0.2", "List"},
                {"--open", std::string(VORLANE_TEST_DATA_DIR) + "/host/document_v1_1.vdoc"}),
      dir.Path());
  ASSERT_EQ(old.exitCode, 0) << old.out;
  EXPECT_TRUE(Has(old.out, "bbox=(0,0," + lowZ(1, 1) + ")")) << old.out;

  const HostRun bad = Run({"Units furlongs", "Tolerance -1", "Tolerance nan"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_TRUE(Has(bad.out, "Units: unknown unit system \"furlongs\".")) << bad.out;
  EXPECT_EQ(Count(bad.out, "Tolerance: the tolerance must be a number above 0."), 1u) << bad.out;
}

}  // namespace
}  // namespace vorlane::host::test
