// The relax bake in vorlane-host as a user runs it: a dense sphere relaxed
// with every prompt's default, played; its clip in the timeline in the relax
// colour; a click on its row opens the relax page, a new iteration count
// bakes again, and Undo brings the first bake back. Run again on a relaxed
// mesh, the relax starts from the mesh at rest with the user's own change.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "abc_archive_reading.h"
#include "host_pixels.h"
#include "host_test_util.h"
#include "timeline_host_layout.h"
#include "win_gdiplus.h"

namespace vorlane::host::test {
namespace {

// The relax clip's colour (255, 45, 85).
const Rgb kRelaxClipColour{255, 45, 85};
// The trackbars' thumb and channel greys while the mouse is away.
const Rgb kRelaxThumbGrey{120, 120, 120};
const Rgb kRelaxChannelGrey{190, 190, 190};

// The "bbox=..." part of the List lines of the object named Ball, in order.
std::vector<std::string> BallBoxes(const std::string& out) {
  std::vector<std::string> boxes;
  for (const ListLine& line : ListLines(out))
    if (line.rest.rfind("\"Ball\" mesh ", 0) == 0) boxes.push_back(line.rest.substr(12));
  return boxes;
}

// The box of the object with that name in one List block.
std::string BoxNamed(const std::vector<ListLine>& list, const std::string& name) {
  for (const ListLine& line : list)
    if (line.rest.rfind("\"" + name + "\"", 0) == 0) {
      const size_t at = line.rest.find("bbox=") + 5;
      return line.rest.substr(at, line.rest.find(' ', at) - at);
    }
  return "(not listed)";
}

// Each trackbar of a page picture, top to bottom: where its thumb stands
// along its channel, from 0 to 1.
std::vector<double> ThumbFractions(const std::string& png) {
  Gdiplus::Bitmap image(Wide(png).c_str());
  EXPECT_EQ(image.GetLastStatus(), Gdiplus::Ok) << png;
  const int width = static_cast<int>(image.GetWidth()), height = static_cast<int>(image.GetHeight());
  struct Cluster {
    int top, bottom;
    long sumX;
    int count;
  };
  std::vector<Cluster> clusters;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (!(PixelOf(image, x, y) == kRelaxThumbGrey)) continue;
      if (clusters.empty() || y > clusters.back().bottom + 3) clusters.push_back(Cluster{y, y, 0, 0});
      clusters.back().bottom = y;
      clusters.back().sumX += x;
      ++clusters.back().count;
    }
  std::vector<double> fractions;
  for (const Cluster& c : clusters) {
    const int y = (c.top + c.bottom) / 2, thumbX = static_cast<int>(c.sumX / c.count);
    int left = width, right = -1;
    for (int x = 0; x < width; ++x)
      if (PixelOf(image, x, y) == kRelaxChannelGrey) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    if (right <= left) continue;
    fractions.push_back(static_cast<double>(thumbX - left) / (right - left));
  }
  return fractions;
}

TEST(RelaxMeshHost, ADenseSphereRelaxesItsPageBakesAgainAndUndoBringsTheFirstBakeBack) {
  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", dir.Path()};
  const std::string inspector = kInspectorTabId;
  const HostRun run = RunHostProgram(
      MacroArgs({kOpenToolsPanel, "Wait 10", kOpenInspectorPanel, "Mesh Sphere 0,0,0 2 32", "Name Ball", "TMNRelaxMesh _Enter _Enter _Enter _Enter", "List",
                 "TMN_Transport Play", "Wait 1500", "TMN_Transport Stop", "TMN_Seek 1", "List", "Vorlane",
                 "TMN_TimelineLayout", "Snapshot " + kTimelineTabId + " timeline.png",
                 "Click " + kTimelineTabId + " 97,102", "Wait 50", "OpenPanel " + inspector, "Wait 50",
                 "Snapshot " + inspector + " page.png", "Click " + inspector + " 3412", "Type " + inspector + " 3",
                 "Key " + inspector + " Enter", "TMN_Seek 1", "List", "Undo", "TMN_Seek 1", "List"}),
      dir.Path());
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "TMNRelaxMesh: baked 31 frames (mesh relax) starting at 0.000s.\n"
                           "  Params: iters=25, alpha=0.45, pinBoundary=1\n"))
      << run.out;

  // A closed sphere has no boundary: played to the end, every side shrinks.
  const std::vector<std::string> boxes = BallBoxes(run.out);
  ASSERT_EQ(boxes.size(), 4u) << run.out;
  EXPECT_EQ(boxes[0], "bbox=(-2,-2,-2)-(2,2,2)");
  EXPECT_EQ(boxes[1], "bbox=(-1.51505,-1.51505,-1.66229)-(1.51505,1.51505,1.66229)");
  // Three iterations relax less; Undo brings the 25-iteration shape back.
  EXPECT_EQ(boxes[2], "bbox=(-1.93214,-1.93214,-1.94893)-(1.93214,1.93214,1.94893)");
  EXPECT_EQ(boxes[3], boxes[1]);

  // The clip spans the first second, in the relax colour.
  TimelineLayout layout;
  for (const LayoutStep& step : SplitAtLayouts(run.out))
    if (!step.layout.rows.empty()) layout = step.layout;
  const LayoutRow* row = layout.Row("Ball");
  ASSERT_NE(row, nullptr) << run.out;
  ASSERT_EQ(row->clips.size(), 1u);
  EXPECT_EQ(row->clips[0].start, 0.0);
  EXPECT_EQ(row->clips[0].length, 1.0);
  EXPECT_TRUE(ColourNear(dir.File("timeline.png"), row->clips[0].left + 3, row->rect.top + 3, kRelaxClipColour));

  // The page: duration 1 s (position 10 of 1..600), 25 of 500 iterations, strength 0.45.
  const std::vector<double> thumbs = ThumbFractions(dir.File("page.png"));
  ASSERT_EQ(thumbs.size(), 3u) << run.out;
  const double want[] = {9.0 / 599.0, 25.0 / 500.0, 0.45};
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(thumbs[i], want[i], 0.02) << i;
}

// Run again where the first relax shows the mesh shrunk: at a posed time, after
// a hand move of the mesh, of its group, after Undo, after Save and Open and at
// the clip's start. Each run starts from the mesh at rest as its track keeps it,
// carried by what the user did, never from the shrunk shape the pass shows.
// A move the pass took back (T moved, then a seek away and back) is no
// change of the user's any more: T's run starts from its rest as made.
TEST(RelaxMeshHost, ARelaxRunAgainStartsFromTheRestWithTheUsersOwnChange) {
  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", dir.Path()};
  const std::string relax = "TMNRelaxMesh _Enter _Enter _Enter _Enter", file = dir.File("relaxed.vdoc");
  const auto runOn = [&](const std::string& name) { return std::vector<std::string>{"SelName " + name, relax, "SelNone"}; };
  const auto listAt = [](const std::string& t) { return std::vector<std::string>{"TMN_Seek " + t, "List"}; };
  const HostRun run = RunHostProgram(
      MacroArgs(Joined({{"Mesh Sphere 0,14,2 2 16", "Name A", "SelNone", "Mesh Sphere 10,14,2 2 16", "Name M", "SelNone",
                         "Mesh Sphere 20,14,2 2 16", "Name G", "SelNone", "Box 25,14,0 26,15,1", "Name Box", "SelNone",
                         "SelName G", "SelName Box", "Group", "SelNone", "Mesh Sphere 30,14,2 2 16", "Name T",
                         "SelNone"},
                        runOn("A"), runOn("M"), runOn("G"), runOn("T"), listAt("0.5"), listAt("2"),
                        // While shown relaxed, M is moved alone and G with its group, each run again at once.
                        {"SelName M", "Move 0,0,0 5,0,0", "SelNone"}, runOn("M"),
                        {"SelName G", "SelName Box", "Move 0,0,0 0,5,0", "SelNone"}, runOn("G"),
                        {"SelName T", "Move 0,0,0 5,0,0", "SelNone", "TMN_Seek 2.5", "TMN_Seek 2"}, runOn("T"),
                        runOn("A"),
                        listAt("0"), listAt("2"), listAt("3"),
                        // Undo takes A's second run back.
                        {"Undo"}, listAt("0"), listAt("0.5"), listAt("2"),
                        {"Save " + file, "Open " + file, "TMN_Seek 2"}, runOn("A"), {"TMN_Seek 0"}, runOn("M"),
                        listAt("0"), listAt("1"), listAt("3")})),
      dir.Path());
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::vector<std::vector<ListLine>> lists = AbcListsAfter(run.out, 0);
  ASSERT_EQ(lists.size(), 11u) << run.out;

  // The spheres at rest: A where made, M moved 5 in x, G and the box moved 5 in y.
  const std::string a = "(-2,12,0)-(2,16,4)", m = "(13,12,0)-(17,16,4)", g = "(18,17,0)-(22,21,4)",
                    t = "(28,12,0)-(32,16,4)";
  // Relaxed to the end from each rest (the first relax of A: the shape).
  const std::string aRelaxed = "(-0.773471,13.2265,1.08484)-(0.773471,14.7735,2.91516)",
                    mRelaxed = "(14.2265,13.2265,1.08484)-(15.7735,14.7735,2.91516)",
                    gRelaxed = "(19.2265,18.2265,1.08484)-(20.7735,19.7735,2.91516)",
                    tRelaxed = "(29.2265,13.2265,1.08484)-(30.7735,14.7735,2.91516)";
  const std::string aHalf = BoxNamed(lists[0], "A"), boxMoved = "(25,19,0)-(26,20,1)";
  ASSERT_NE(aHalf, a);
  ASSERT_EQ(BoxNamed(lists[1], "A"), aRelaxed);
  struct Row {
    size_t list;
    const char* when;
    std::string a, m, g, t;
  };
  const Row rows[] = {
      {2, "run again at 2 s, at 0 s", a, m, g, t},
      {3, "run again at 2 s, at 2 s (the new clips' start)", a, m, g, t},
      {4, "run again at 2 s, at 3 s", aRelaxed, mRelaxed, gRelaxed, tRelaxed},
      {5, "A's run again undone, at 0 s", a, m, g, t},
      {6, "A's run again undone, at 0.5 s", aHalf, m, g, t},
      {7, "A's run again undone, at 2 s", aRelaxed, m, g, t},
      {8, "after Open, A run again at 2 s and M at 0 s, at 0 s", a, m, g, t},
      {9, "after Open, A run again at 2 s and M at 0 s, at 1 s", a, mRelaxed, g, t},
      {10, "after Open, A run again at 2 s and M at 0 s, at 3 s", aRelaxed, mRelaxed, gRelaxed, tRelaxed},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(BoxNamed(lists[row.list], "A"), row.a) << row.when;
    EXPECT_EQ(BoxNamed(lists[row.list], "M"), row.m) << row.when;
    EXPECT_EQ(BoxNamed(lists[row.list], "G"), row.g) << row.when;
    EXPECT_EQ(BoxNamed(lists[row.list], "T"), row.t) << row.when;
    EXPECT_EQ(BoxNamed(lists[row.list], "Box"), boxMoved) << row.when;
  }
}

// A member of a keyed group relaxed at 0.5 s plays its relax from where the
// bake found it, the other member goes on with the group; run again at 2 s,
// it starts from that rest, whichever member's id comes first.
TEST(RelaxMeshHost, ARelaxRunAgainOnAMemberOfAKeyedGroupStartsFromItsRestWhateverTheIds) {
  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", dir.Path()};
  const std::string relax = "TMNRelaxMesh _Enter _Enter _Enter _Enter", spheres = dir.File("spheres.vdoc");
  const HostRun made =
      RunHostProgram(MacroArgs({"Mesh Sphere 0,14,2 2 16", "Mesh Sphere 0,14,2 2 16", "List", "Save " + spheres}),
                     dir.Path());
  ASSERT_EQ(made.exitCode, 0) << made.out;
  const std::vector<std::string> ids = ListIdsInUuidOrder(made.out);
  ASSERT_EQ(ids.size(), 2u) << made.out;
  for (const bool sFirst : {true, false}) {
    SCOPED_TRACE(std::string("the id of the relaxed member ") + (sFirst ? "first" : "last"));
    const HostRun run = RunHostProgram(
        MacroArgs({"SelNone", "SelID " + ids[sFirst ? 0 : 1], "Name S", "SelNone", "SelID " + ids[sFirst ? 1 : 0],
                   "Name B", "Move 0,0,0 10,0,0", "SelNone", "SelAll", "Group", "SelNone", "SelAll", "K", "TMN_Seek 1",
                   "SelNone", "SelAll", "Move 0,0,0 3,0,0", "K", "SelNone", "TMN_Seek 0.5", "SelName S", relax,
                   "SelNone", "TMN_Seek 2", "SelName S", relax, "SelNone", "TMN_Seek 0", "List", "TMN_Seek 3", "List"},
                  {"--open", spheres}),
        dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const std::vector<std::vector<ListLine>> lists = AbcListsAfter(run.out, 0);
    ASSERT_EQ(lists.size(), 2u) << run.out;
    EXPECT_EQ(BoxNamed(lists[0], "S"), "(-0.5,12,0)-(3.5,16,4)");
    EXPECT_EQ(BoxNamed(lists[0], "B"), "(8,12,0)-(12,16,4)");
    EXPECT_EQ(BoxNamed(lists[1], "S"), "(0.726529,13.2265,1.08484)-(2.27347,14.7735,2.91516)");
    EXPECT_EQ(BoxNamed(lists[1], "B"), "(11,12,0)-(15,16,4)");
  }
}

}  // namespace
}  // namespace vorlane::host::test
