// The Constraints panel in vorlane-host: opened in its dock bar, following
// the selected driver of a Hinge, editing the record through its fields and
// boxes, re-targeting and deleting it, and writing the guide-line settings.
// The panel is sized 720 x 420 so the whole template row is on screen; its
// dialog units are 7/4 pixels wide and 15/8 pixels high.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host_pixels.h"
#include "host_test_util.h"
#include "win_gdiplus.h"

namespace vorlane::host::test {
namespace {

constexpr int DluX(int x) { return x * 7 / 4; }
constexpr int DluY(int y) { return y * 15 / 8; }

// D drives F (2 x 1 x 1, so a quarter turn shows in its box) by a Hinge; G
// stands by; the panel is open on D alone.
std::vector<std::string> HingeOnD() {
  return {"Box 0,0,0 1,1,1",       "Name D", "Box 4,0,0 6,1,1", "Name F", "Box 0,4,0 2,5,1", "Name G", "SelNone",
          "TMN_Hinge @D @F",       "OpenPanel Constraints",   "PanelSize Constraints 720 420", "SelNone", "SelName D"};
}

// The bounding box List prints for the object named.
std::string BoxOf(const std::string& out, const std::string& name, int occurrence) {
  size_t at = 0;
  for (int i = 0; i <= occurrence; ++i) {
    at = out.find("\"" + name + "\" polysurface bbox=", at);
    if (at == std::string::npos) return "";
    at += 1;
  }
  const size_t start = out.find("bbox=", at) + 5;
  return out.substr(start, out.find('\n', start) - start);
}

// Pixels near the colour (each channel within 40) in the rectangle: the
// strokes of a text, whose edges are smoothed.
int InkPixels(const std::string& png, int left, int top, int right, int bottom, Rgb ink) {
  Gdiplus::Bitmap image(Wide(png).c_str());
  int count = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const Rgb c = PixelOf(image, x, y);
      if (std::abs(c.r - ink.r) <= 40 && std::abs(c.g - ink.g) <= 40 && std::abs(c.b - ink.b) <= 40) ++count;
    }
  return count;
}

class ConstraintsPanelHost : public HostMacroTest {
 protected:
  HostRun Run(std::vector<std::string> macros) {
    return RunHostProgram(MacroArgs(macros), dir.Path());
  }
  std::string Settings() { return ReadFileBytes(dir.Path() + "/Tamsorin/animation_config.ini"); }
  double SettingValue(const std::string& key) {
    const std::string text = Settings();
    const size_t at = text.find("\n" + key + "=");
    return at == std::string::npos ? -1.0 : std::atof(text.c_str() + at + key.size() + 2);
  }
};

TEST_F(ConstraintsPanelHost, FieldsAndInvertEditTheShownHinge) {
  std::vector<std::string> macros = HingeOnD();
  const std::string before = dir.File("before.png"), after = dir.File("after.png");
  macros.insert(macros.end(), {"Snapshot Constraints " + before, "Click Constraints 3609", "Type Constraints 90",
                               "Key Constraints Tab", "Wait 100", "List", "Click Constraints 3608",
                               "Snapshot Constraints " + after, "Click Constraints 3609", "Type Constraints abc",
                               "Key Constraints Tab", "Wait 100", "List"});
  const HostRun run = Run(macros);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  // 90 degrees turn F a quarter about its base point; "abc" reads as 0.
  EXPECT_EQ(BoxOf(run.out, "F", 0), "(4.5,-0.5,0)-(5.5,1.5,1)") << run.out;
  EXPECT_EQ(BoxOf(run.out, "F", 1), "(4,0,0)-(6,1,1)") << run.out;
  // The Invert box shows the record's flag after the panel re-read it.
  const int boxX = DluX(14) + 6, boxY = DluY(56) + 9;
  EXPECT_FALSE(ColourInSquare(before, boxX, boxY, 1, Rgb{0, 0, 0}));
  EXPECT_TRUE(ColourInSquare(after, boxX, boxY, 1, Rgb{0, 0, 0}));
}

// Each kind edits its own fields: a Screw's first field is its pitch and its
// second its offset, a Slider's second field its offset; a quarter turn of
// the Screw's driver then moves the follower a quarter of the pitch.
TEST_F(ConstraintsPanelHost, EachKindsFieldsEditItsOwnParameters) {
  const struct {
    std::string bind;
    std::vector<std::string> edits;
    std::string followerBox;
  } rows[] = {
      {"TMN_Screw @D @F 1",
       {"Click Constraints 3609", "Type Constraints 4", "Key Constraints Tab", "Click Constraints 3610",
        "Type Constraints 0.5", "Key Constraints Tab", "SelNone", "SelName D", "Rotate 0.5,0.5,0 90", "Wait 100"},
       "(4,0,1.5)-(6,1,2.5)"},
      {"TMN_Slider @D @F",
       {"Click Constraints 3610", "Type Constraints 2", "Key Constraints Tab", "Wait 100"},
       "(6,0,0)-(8,1,1)"},
  };
  for (const auto& row : rows) {
    std::vector<std::string> macros = {"Box 0,0,0 1,1,1", "Name D", "Box 4,0,0 6,1,1", "Name F", "SelNone",
                                       row.bind,          "OpenPanel Constraints",   "PanelSize Constraints 720 420",
                                       "SelNone",         "SelName D"};
    macros.insert(macros.end(), row.edits.begin(), row.edits.end());
    macros.push_back("List");
    const HostRun run = Run(macros);
    ASSERT_EQ(run.exitCode, 0) << row.bind << run.out << run.err;
    EXPECT_EQ(BoxOf(run.out, "F", 0), row.followerBox) << row.bind << run.out;
  }
}

TEST_F(ConstraintsPanelHost, PickRetargetsWithTheKeptAngleAndARefusedPickKeepsTheRecord) {
  std::vector<std::string> macros = HingeOnD();
  macros.insert(macros.end(), {// Refused while playing. The pick selected G alone; D is selected
                               // again, and its angle turns F: the record still binds F.
                               "TMN_Transport Play", "Click Constraints 3607 @G", "TMN_Transport Stop", "SelNone",
                               "SelName D", "Click Constraints 3609", "Type Constraints 90", "Key Constraints Tab",
                               "List",
                               // D and G selected: G becomes the follower without a prompt, turned by the kept 90.
                               "SelName G", "Click Constraints 3607", "Wait 100", "List",
                               // Delete removes the shown record: G no longer follows D.
                               "SelNone", "SelName D", "Click Constraints 3604", "Rotate 0,0,0 90", "Wait 100",
                               "List"});
  const HostRun run = Run(macros);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_TRUE(Has(run.out, "[TMNConstraints] Failed to update target: Cannot add constraints while playing.\n"))
      << run.out;
  EXPECT_EQ(BoxOf(run.out, "F", 0), "(4.5,-0.5,0)-(5.5,1.5,1)") << run.out;
  EXPECT_EQ(BoxOf(run.out, "G", 1), "(0.5,3.5,0)-(1.5,5.5,1)") << run.out;
  EXPECT_EQ(BoxOf(run.out, "G", 2), BoxOf(run.out, "G", 1)) << run.out;
}

TEST_F(ConstraintsPanelHost, GuideLineControlsWriteTheSettings) {
  // The slider sits at (428, 43) for a 720-pixel panel, after the captions
  // that take their texts' widths and the combo that shows its widest style;
  // its thumb starts at level 1, 7 pixels in.
  const HostRun run = Run({"OpenPanel Constraints", "PanelSize Constraints 720 420", "Click Constraints 3615",
                           "Key Constraints Down", "Click Constraints 41219"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(SettingValue("line_style"), 6.0) << Settings();
  EXPECT_EQ(SettingValue("line_style_last_visible"), 1.0) << Settings();

  const HostRun back = Run({"OpenPanel Constraints", "PanelSize Constraints 720 420", "Click Constraints 41219",
                            "Drag Constraints 435,54 558,54"});
  ASSERT_EQ(back.exitCode, 0) << back.out << back.err;
  EXPECT_EQ(SettingValue("line_style"), 1.0) << Settings();
  const double level = SettingValue("line_width_level");
  EXPECT_GT(level, 4.0) << Settings();
  EXPECT_LT(level, 7.0) << Settings();
}

TEST_F(ConstraintsPanelHost, JXButtonRunsItsCommandAndADeletedOwnerLeavesNothingToEdit) {
  const std::string shown = dir.File("shown.png"), deleted = dir.File("deleted.png");
  std::vector<std::string> macros = HingeOnD();
  macros.insert(macros.end(), {"Snapshot Constraints " + shown, "Click Constraints 41212", "SelName D", "Delete",
                               "Snapshot Constraints " + deleted});
  const HostRun run = Run(macros);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  // The fixed-constraint button ran JXGD1 by script on the selected D.
  EXPECT_TRUE(Has(run.out, "[JXGD1] added=1 skipped=0 failed=0\n")) << run.out;
  // With its owner gone the parameter area stays, every box disabled (grey
  // text), the follower's name replaced by "-".
  const int top = DluY(40), bottom = DluY(50);
  EXPECT_GE(InkPixels(shown, DluX(14) + 14, top, DluX(74), bottom, Rgb{0, 0, 0}), 20);
  EXPECT_EQ(InkPixels(deleted, DluX(14) + 14, top, DluX(74), bottom, Rgb{0, 0, 0}), 0);
  EXPECT_GE(InkPixels(deleted, DluX(14) + 14, top, DluX(74), bottom, Rgb{150, 150, 150}), 20);
  EXPECT_GE(InkPixels(shown, DluX(114), top, DluX(114) + 12, bottom, Rgb{0, 0, 0}), 8);
  EXPECT_LT(InkPixels(deleted, DluX(114), top, DluX(114) + 12, bottom, Rgb{0, 0, 0}),
            InkPixels(shown, DluX(114), top, DluX(114) + 12, bottom, Rgb{0, 0, 0}));
}

TEST_F(ConstraintsPanelHost, TheSnapshotFollowsTheTheme) {
  const std::string light = dir.File("light.png"), dark = dir.File("dark.png");
  std::vector<std::string> macros = HingeOnD();
  // The timeline's theme button switches the theme; the panel follows on its next tick.
  macros.insert(macros.end(), {"Snapshot Constraints " + light, "Vorlane", "Wait 300",
                               "Click " + kTimelineTabId + " 3108", "Wait 700", "OpenPanel Constraints",
                               "Snapshot Constraints " + dark});
  const HostRun run = Run(macros);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  struct Theme {
    const std::string& png;
    Rgb background, field, text;
  } const themes[] = {{light, {237, 237, 237}, {255, 255, 255}, {0, 0, 0}},
                      {dark, {45, 45, 45}, {58, 58, 58}, {230, 230, 230}}};
  for (const Theme& t : themes) {
    EXPECT_TRUE(ColourNear(t.png, 700, 400, t.background)) << t.png;
    // The angle field (3609), right of its text.
    EXPECT_TRUE(ColourNear(t.png, DluX(142 + 48), DluY(54) + 4, t.field)) << t.png;
    // Text in the theme's colour where the follower's name "F" (3606), the
    // caption "Angle (°)" (3613) and "Enabled" (3605) stand, none below them.
    EXPECT_GE(InkPixels(t.png, DluX(114), DluY(40), DluX(114) + 12, DluY(50), t.text), 8) << t.png;
    EXPECT_GE(InkPixels(t.png, DluX(80), DluY(56), DluX(140), DluY(66), t.text), 20) << t.png;
    EXPECT_GE(InkPixels(t.png, DluX(14) + 14, DluY(40), DluX(74), DluY(50), t.text), 20) << t.png;
    EXPECT_EQ(InkPixels(t.png, 6, DluY(80), 400, DluY(120), t.text), 0) << t.png;
  }
}

}  // namespace
}  // namespace vorlane::host::test
