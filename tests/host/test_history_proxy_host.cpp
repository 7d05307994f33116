// vorlane-host with history-proxy frames, as a user drives them: a curve
// keyed with K at two times and extruded with history is baked with
// TMN_BakeHistoryPP; TMN_ToggleHistoryProxyPlayback shows the baked frames
// in the extrusion's place while the animation plays; a re-bake over a
// shorter range leaves only its own frames; one Undo takes a bake back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host_pixels.h"
#include "host_test_util.h"
#include "win_gdiplus.h"

namespace vorlane::host::test {
namespace {

// A rail keyed at 0 s and, 3 units along Y, at 2 s; a wall extruded from it with history.
const std::vector<std::string> kKeyedWall = {
    "Line 0,0,0 2,0,0", "Name Rail", "SelName Rail", "K", "TMN_Seek 2", "SelNone", "SelName Rail", "Move 0,0,0 0,3,0",
    "K", "TMN_Seek 0", "SelNone", "SelName Rail", "RecordHistory", "ExtrudeCrv 1", "Name Wall", "SelNone"};

class HistoryProxyHost : public HostMacroTest {
 protected:
  HostRun Run(const std::vector<std::string>& after) {
    std::vector<std::string> macros = kKeyedWall;
    macros.insert(macros.end(), after.begin(), after.end());
    return RunHostProgram(MacroArgs(macros));
  }
};

// The List lines after the marker's first appearance, up to the next command.
std::vector<std::string> ListAfter(const std::string& out, const std::string& marker) {
  const size_t at = out.find(marker);
  if (at == std::string::npos) return {};
  const std::string rest = out.substr(at + marker.size());
  return ListRests(rest.substr(0, rest.find("Command: ", rest.find("Command: List") + 1)));
}

size_t CountWith(const std::vector<std::string>& lines, const std::string& a, const std::string& b = "") {
  return (size_t)std::count_if(lines.begin(), lines.end(),
                               [&](const std::string& l) { return Has(l, a) && (b.empty() || Has(l, b)); });
}

struct DrawnRect {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool Empty() const { return right < 0; }
};
// Where a view picture differs from its background (the corner's colour).
DrawnRect DrawnBox(const std::string& png) {
  Gdiplus::Bitmap image(Wide(png).c_str());
  EXPECT_EQ(image.GetLastStatus(), Gdiplus::Ok) << png;
  const Rgb background = PixelOf(image, 0, 0);
  DrawnRect box;
  for (int y = 0; y < (int)image.GetHeight(); ++y)
    for (int x = 0; x < (int)image.GetWidth(); ++x)
      if (!(PixelOf(image, x, y) == background)) {
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
      }
  return box;
}

TEST_F(HistoryProxyHost, BakeBuildsTheTreeAndPlaybackShowsFramesInTheSourcesPlace) {
  const std::string withSource = dir.File("source.png"), withFrame = dir.File("frame.png");
  const HostRun run = Run({"TMN_BakeHistoryPP @Wall _Enter", "List", "SelNone", "OpenPanel Vorlane1.1.6",
                           "PanelSize Vorlane1.1.6 1600 400", "TMN_TimelineLayout", "TMN_Seek 1", "Snapshot Perspective " + withSource, "TMN_ToggleHistoryProxyPlayback",
                           "TMN_Transport Play", "Wait 500", "TMN_Transport Pause", "TMN_Seek 1", "List",
                           "Snapshot Perspective " + withFrame, "TMN_ToggleHistoryProxyPlayback", "List"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "[TMN] BakeHistoryPP: baked 1 source(s), 122 frame object(s) to layer TMN_HistoryProxyPP.\n"))
      << run.out;
  const std::vector<std::string> baked = ListAfter(run.out, "Command: TMN_BakeHistoryPP");
  // 4 s at 30 fps: 122 hidden frames, one per frame layer, and the hidden anchor on the source's sublayer.
  EXPECT_EQ(CountWith(baked, "\"Wall_Frame_", " mesh "), 122u) << run.out;
  EXPECT_EQ(CountWith(baked, "hidden"), 123u) << run.out;
  EXPECT_EQ(CountWith(baked, "\"Wall_Frame_000\" mesh bbox=(0,0,0)-(2,0,1) layer=\"Frame_000\" hidden"), 1u) << run.out;
  EXPECT_EQ(CountWith(baked, "\"Wall_Frame_030\" mesh bbox=(0,1.5,0)-(2,1.5,1) layer=\"Frame_030\" hidden"), 1u) << run.out;
  EXPECT_EQ(CountWith(baked, "\"Wall_Frame_121\" mesh bbox=(0,3,0)-(2,3,1) layer=\"Frame_121\" hidden"), 1u) << run.out;
  EXPECT_EQ(CountWith(baked, "\"Wall_HistoryProxyPP\" point", "layer=\"Wall\" hidden"), 1u) << run.out;
  // The anchor's track shows in the timeline with a key per baked frame time (two samples share 4 s).
  EXPECT_TRUE(Has(run.out, "Timeline: row 2 \"Wall_HistoryProxyPP (Keyframe)\"")) << run.out;
  EXPECT_EQ(Count(run.out, "Timeline: key 2 "), 121u) << run.out;

  // Playing with the switch on: the wall is hidden and its frame of the time shows in its place.
  const std::vector<std::string> playing = ListAfter(run.out, "[TMN] HistoryProxyPlayback: ON");
  EXPECT_EQ(CountWith(playing, "\"Wall\" extrusion bbox=(0,1.5,0)-(2,1.5,1) history hidden"), 1u) << run.out;
  const size_t shownFrames = CountWith(playing, "_Frame_") - CountWith(playing, "_Frame_", "hidden");
  EXPECT_EQ(shownFrames, 1u) << run.out;
  EXPECT_EQ(CountWith(playing, "\"Wall_Frame_030\" mesh bbox=(0,1.5,0)-(2,1.5,1) layer=\"Frame_030\"\n"), 0u);
  EXPECT_TRUE(std::any_of(playing.begin(), playing.end(), [](const std::string& l) {
    return l == "\"Wall_Frame_030\" mesh bbox=(0,1.5,0)-(2,1.5,1) layer=\"Frame_030\"";
  })) << run.out;
  const DrawnRect source = DrawnBox(withSource), frame = DrawnBox(withFrame);
  ASSERT_FALSE(frame.Empty());
  EXPECT_NEAR(frame.left, source.left, 2);
  EXPECT_NEAR(frame.right, source.right, 2);
  EXPECT_NEAR(frame.top, source.top, 2);
  EXPECT_NEAR(frame.bottom, source.bottom, 2);

  // Off again: the wall shows and every frame is hidden.
  const std::vector<std::string> off = ListAfter(run.out, "[TMN] HistoryProxyPlayback: OFF");
  EXPECT_EQ(CountWith(off, "\"Wall\" extrusion", "hidden"), 0u) << run.out;
  EXPECT_EQ(CountWith(off, "_Frame_", "hidden"), 122u) << run.out;
}

TEST_F(HistoryProxyHost, ARebakeOverAShorterRangeLeavesOnlyItsOwnFrames) {
  // The first bake's keys hold the range, so they are selected in the
  // timeline (a marquee over the anchor's row) and deleted first; then end
  // frame 31 in the timeline's field: 1 s, 32 samples.
  const HostRun run = Run({"TMN_BakeHistoryPP @Wall _Enter", "SelNone", "OpenPanel Vorlane1.1.6", "PanelSize Vorlane1.1.6 1600 400",
                           "Drag Vorlane1.1.6 196,117 1587,139", "Key Vorlane1.1.6 Delete", "Click Vorlane1.1.6 59002", "Type Vorlane1.1.6 31", "Key Vorlane1.1.6 Enter",
                           "TMN_BakeHistoryPP @Wall _Enter", "List", "TMN_ToggleHistoryProxyPlayback", "TMN_Seek 1", "List"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "baked 1 source(s), 32 frame object(s)")) << run.out;
  const std::vector<std::string> rebaked = ListAfter(run.out, "baked 1 source(s), 32 frame object(s)");
  EXPECT_EQ(CountWith(rebaked, "\"Wall_Frame_"), 32u) << run.out;
  EXPECT_EQ(CountWith(rebaked, "\"Wall_Frame_032\""), 0u) << run.out;
  EXPECT_EQ(CountWith(rebaked, "\"Wall_HistoryProxyPP\""), 2u) << run.out;  // each bake keeps its anchor
  // At the new end, 1 s, the wall halfway shows: the first of the two
  // frames sampled there (the nearest-time rule keeps the earlier on a tie).
  const std::vector<std::string> atEnd = ListAfter(run.out, "[TMN] HistoryProxyPlayback: ON");
  EXPECT_TRUE(std::any_of(atEnd.begin(), atEnd.end(), [](const std::string& l) {
    return l == "\"Wall_Frame_030\" mesh bbox=(0,1.5,0)-(2,1.5,1) layer=\"Frame_030\"";
  })) << run.out;
  EXPECT_EQ(CountWith(atEnd, "_Frame_") - CountWith(atEnd, "_Frame_", "hidden"), 1u) << run.out;
}

TEST_F(HistoryProxyHost, OneUndoTakesTheBakeBackWhole) {
  const HostRun run = Run({"List", "TMN_BakeHistoryPP @Wall _Enter", "Undo", "List", "OpenPanel Vorlane1.1.6",
                           "TMN_TimelineLayout", "TMN_ToggleHistoryProxyPlayback"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::vector<std::string> lists = ListRests(run.out);
  ASSERT_EQ(lists.size(), 4u) << run.out;  // Rail and Wall before, and after the undo
  EXPECT_EQ(lists[0], lists[2]);
  EXPECT_EQ(lists[1], lists[3]);
  EXPECT_TRUE(Has(run.out, "Timeline: row 1 \"Rail (Keyframe)\"")) << run.out;
  EXPECT_FALSE(Has(run.out, "Timeline: row 2")) << run.out;  // the anchor's track went with it
  EXPECT_TRUE(Has(run.out, "[TMN] No HistoryProxyPP layer found. Run TMN_BakeHistoryPP first.\n")) << run.out;
}

TEST_F(HistoryProxyHost, TheInputCurveHasNoHistoryAndNothingIsBaked) {
  const HostRun run = Run({"TMN_BakeHistoryPP @Rail _Enter", "TMN_ToggleHistoryProxyPlayback", "TMN_ToggleHistoryProxyPlayback"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "[TMN] Skip curve: object has no HistoryRecord. Select the history result object (e.g. Pipe), not "
                           "the input curve.\n"))
      << run.out;
  EXPECT_TRUE(Has(run.out, "[TMN] BakeHistoryPP: no mesh frames were baked.")) << run.out;
  EXPECT_FALSE(Has(run.out, "to layer TMN_HistoryProxyPP")) << run.out;
  // The refused bake made no layer, so the switch has no frames to show.
  EXPECT_EQ(Count(run.out, "[TMN] No HistoryProxyPP layer found. Run TMN_BakeHistoryPP first.\n"), 2u) << run.out;
  EXPECT_FALSE(Has(run.out, "[TMN] HistoryProxyPlayback: ON\n")) << run.out;
}

}  // namespace
}  // namespace vorlane::host::test
