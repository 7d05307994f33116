// The path-follow (GD1) and rotation (XZ1) inspector pages in vorlane-host,
// driven as a user would: the clip picked in the timeline binds the page in
// the "Animation Inspector" panel, fields are clicked, typed and left with
// Tab, buttons answer their picks, and List, saved files and Snapshot
// pixels show what changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_pixels.h"
#include "host_test_util.h"
#include "win_gdiplus.h"

namespace vorlane::host::test {
namespace {


// Opens the inspector panel, then the timeline, picks the only track's row
// and shows the inspector again, where the picked clip's page now is.
std::vector<std::string> PickOnlyClip() {
  return {"SelNone",
          kOpenToolsPanel,
          "Wait 10",
          "OpenPanel " + kInspectorCaption,
          "Vorlane",
          "Click " + kTimelineTabId + " 100,400",
          "Click " + kTimelineTabId + " 100,100",
          "Wait 300",
          "OpenPanel " + kInspectorCaption};
}

// Clicks a field, types over it and leaves it with Tab.
std::vector<std::string> TypeInto(int controlId, const std::string& text) {
  return {"Click " + kInspectorCaption + " " + std::to_string(controlId), "Type " + kInspectorCaption + " " + text,
          "Key " + kInspectorCaption + " Tab"};
}

// The List lines that name the object, one per List run, in order.
std::vector<std::string> ListedBoxes(const std::string& out, const std::string& name) {
  std::vector<std::string> boxes;
  for (const std::string& rest : ListRests(out))
    if (rest.rfind("\"" + name + "\"", 0) == 0) boxes.push_back(rest.substr(rest.find("bbox=")));
  return boxes;
}

// The first row, from the top, at which column x shows the colour; -1 for none.
int TopOfColour(const std::string& png, int x, Rgb colour) {
  Gdiplus::Bitmap image(Wide(png).c_str());
  for (int y = 0; y < static_cast<int>(image.GetHeight()); ++y)
    if (PixelOf(image, x, y) == colour) return y;
  return -1;
}

constexpr Rgb kGreen{50, 200, 50};
constexpr Rgb kBlue{40, 120, 230};
constexpr Rgb kLightBackground{237, 237, 237};
constexpr Rgb kDarkBackground{45, 45, 45};
constexpr Rgb kThumb{150, 150, 150};

}  // namespace

TEST(InspectorPagesHost, GD1PageEditsTheChainObjectsCurveAndLength) {
  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", dir.Path()};  // the theme switch is saved in the settings
  const std::string bound = dir.File("gd1-bound.png"), withRow = dir.File("gd1-row.png"), dark = dir.File("gd1-dark.png");
  const HostRun run = RunHostProgram(MacroArgs(Joined({
      {"Circle 2,1.5,0 2.5", "Name Rim", "Sphere 1,1,4 1", "Name Ball", "GD1 @Rim @Ball"},
      PickOnlyClip(),
      {"Snapshot " + kInspectorCaption + " " + bound},
      TypeInto(3402, "3"),
      {"List", "Sphere 6,6,0 0.5", "Name Bead", "Click " + kInspectorCaption + " 3456 @Bead", "List",
       "Snapshot " + kInspectorCaption + " " + withRow},
      TypeInto(3800, "2"),
      {"Click " + kInspectorCaption + " 3900", "List", "Circle 0,0,0 5", "Name Big", "Click " + kInspectorCaption + " 3416 @Big"},
      TypeInto(3418, "62.8318530718"),
      {"List", "Save " + dir.File("gd1.vdoc"), "Open " + dir.File("gd1.vdoc"), "List", "OpenPanel Vorlane1.1.6",
       "Click " + kTimelineTabId + " 46,763", "OpenPanel " + kInspectorCaption, "Wait 600", "Snapshot " + kInspectorCaption + " " + dark},
  })));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

  // Count 3: two copies of the ball follow it, and of the bead once it is added.
  const std::vector<std::string> copies = ListedBoxes(run.out, "Ball_gd1_2");
  ASSERT_EQ(copies.size(), 5u) << run.out;
  EXPECT_EQ(ListedBoxes(run.out, "Ball_gd1_1").size(), 5u);
  EXPECT_EQ(ListedBoxes(run.out, "Bead_gd1_2").size(), 1u) << "deleting the row removes the bead's copies";

  // The reselected circle of radius 5 doubled about its start point (5,0,0).
  const std::vector<std::string> big = ListedBoxes(run.out, "Big");
  ASSERT_EQ(big.size(), 2u) << run.out;
  EXPECT_EQ(big[0], "bbox=(-15,-10,0)-(5,10,0)");
  EXPECT_EQ(big[1], big[0]) << "the scaled curve is saved";
  EXPECT_EQ(copies[3], copies[4]) << "the chain is saved";

  // The green Add object button, moved down by the new row.
  EXPECT_GT(CountColour(bound, kGreen), 500);
  const int addBefore = TopOfColour(bound, 280, kGreen), addAfter = TopOfColour(withRow, 280, kGreen);
  ASSERT_GT(addBefore, 0);
  EXPECT_GT(addAfter, addBefore + 20);
  EXPECT_TRUE(ColourNear(bound, 550, 700, kLightBackground));
  EXPECT_TRUE(ColourNear(dark, 550, 700, kDarkBackground)) << "one 600 ms poll recolours the page";
}

TEST(InspectorPagesHost, XZ1PageTurnsTheCrateByAngleTurnsTrackbarAndCustomAxis) {
  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", dir.Path()};
  const std::string page = dir.File("xz1.png"), dark = dir.File("xz1-dark.png"), narrow = dir.File("xz1-short.png"),
                    scrolled = dir.File("xz1-scrolled.png");
  const HostRun run = RunHostProgram(MacroArgs(Joined({
      {"Box 0,0,0 4,1,1", "Name Crate", "SelName Crate", "XYZSetBasePoint", "SelName Crate", "XZ1"},
      PickOnlyClip(),
      {"Snapshot " + kInspectorCaption + " " + page},
      // A negative angle reverses the turn: -90 at the clip's end (1 s).
      TypeInto(3442, "-90"),
      {"TMN_Seek 1", "List"},
      // Half a reversed turn, half of it at 0.5 s.
      TypeInto(3493, "0.5"),
      {"TMN_Seek 0.5", "List", "TMN_Seek 1", "List"},
      // The thumb dragged from one turn to two, reversed as Reverse stays checked.
      {"Drag " + kInspectorCaption + " 80,94 131,94", "TMN_Seek 0.125", "List"},
      // A new Z axis along world X, then 90 degrees (reversed, as Reverse is checked).
      {"TMN_Seek 0", "Click " + kInspectorCaption + " 3491 0,0,0 4,0,0"},
      TypeInto(3442, "90"),
      {"TMN_Seek 1", "List", "TMN_Seek 0.5", "List", "Save " + dir.File("xz1.vdoc"), "Open " + dir.File("xz1.vdoc"),
       "TMN_Seek 1", "List", "OpenPanel Vorlane1.1.6", "Click " + kTimelineTabId + " 46,763", "OpenPanel " + kInspectorCaption,
       "Wait 200", "Snapshot " + kInspectorCaption + " " + dark, "PanelSize " + kInspectorCaption + " 400 140",
       "Snapshot " + kInspectorCaption + " " + narrow, "Wheel " + kInspectorCaption + " 100,50 -120",
       "Snapshot " + kInspectorCaption + " " + scrolled},
  })));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const std::vector<std::string> crate = ListedBoxes(run.out, "Crate");
  ASSERT_EQ(crate.size(), 7u) << run.out;
  const std::string quarterTurn = "bbox=(1.5,-1.5,0)-(2.5,2.5,1)";  // about the base point (2,0.5,0.5)
  const std::string rest = "bbox=(0,0,0)-(4,1,1)";
  EXPECT_EQ(crate[0], quarterTurn) << "-90 degrees";
  EXPECT_EQ(crate[1], quarterTurn) << "-0.5 turns, half way";
  EXPECT_EQ(crate[2], rest) << "-0.5 turns at the end";
  EXPECT_EQ(crate[3], quarterTurn) << "two turns dragged, an eighth of the way";
  EXPECT_EQ(crate[4], "bbox=(0,0,-1)-(4,1,0)") << "-90 about the new axis through the origin along X";
  EXPECT_NE(crate[5], crate[4]);
  EXPECT_NE(crate[5], rest);
  EXPECT_EQ(crate[6], crate[4]) << "the axis and angle are saved";

  EXPECT_GT(CountColour(page, kBlue), 1000) << "the Custom Z axis button";
  EXPECT_TRUE(ColourInSquare(page, 80, 94, 4, kThumb)) << "the thumb at one turn";
  EXPECT_TRUE(ColourNear(page, 550, 700, kLightBackground));
  EXPECT_TRUE(ColourNear(dark, 550, 700, kDarkBackground)) << "one 200 ms poll recolours the page";
  // A pane shorter than the page scrolls: a wheel notch down lifts the
  // Custom Z axis button as far as the content reaches below the pane.
  const int buttonTop = TopOfColour(narrow, 300, kBlue), liftedTop = TopOfColour(scrolled, 300, kBlue);
  ASSERT_GT(buttonTop, 0);
  EXPECT_LT(liftedTop, buttonTop);
  EXPECT_GE(liftedTop, buttonTop - 40);
}

}  // namespace vorlane::host::test
