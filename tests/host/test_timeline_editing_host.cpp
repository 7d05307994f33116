// Key editing in the timeline panel as a user drives it in vorlane-host:
// two boxes keyed with K at 0, 1 and 2 s, the panel opened, and then, one
// after the other, a marquee and a nudge, a click, a Ctrl click and a drag, a
// Ctrl drag that copies, Ctrl+C and Ctrl+V with the playhead moved on the
// ruler, Copy and Paste from the key menu, Align to playhead across two
// rows, Delete, and a Ctrl+Shift marquee over every row. Each edit changes
// the keys as asked, and one Undo brings them back exactly: TMN_DumpKeys
// prints what it printed before the edit. (A key click adds to the selection
// with Ctrl; Shift belongs to the all-rows marquee.)
//
// The points are not copied from the panel's layout: a first run prints
// where the panel shows each key and the ruler (TMN_TimelineLayout, the
// panel's own time <-> pixel mapping), and the second run aims there. Every
// step is framed by printed layouts, which also show the selection and the
// keys each strip holds after the step.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "timeline_host_layout.h"

namespace vorlane::host::test {
namespace {

constexpr double kFrame = 1.0 / 30.0;

// Two boxes, Crate and Cube, each keyed with K at 0, 1 and 2 s (moved along
// X, then lifted), the time back at 0, nothing selected. The panel is open
// before the keys exist, so its rows come in the order the tracks were made
// (a panel opened later lists them in the order of their ids, which differ
// from run to run).
std::string EditingScene() {
  std::string s = std::string("Box 0,0,0 1,1,1\nName Crate\nBox 0,3,0 1,4,1\nName Cube\nOpenPanel ") + kTimelineTabId +
      "\nSelNone\nSelName Crate\nK\nSelNone\nSelName Cube\nK\n"
      "TMN_Seek 1\nSelNone\nSelName Crate\nMove 0,0,0 2,0,0\nK\nSelNone\nSelName Cube\nMove 0,0,0 2,0,0\nK\n"
      "TMN_Seek 2\nSelNone\nSelName Crate\nMove 0,0,0 0,0,2\nK\nSelNone\nSelName Cube\nMove 0,0,0 0,0,2\nK\n"
      "SelNone\nTMN_Seek 0\n";
  return s + "TMN_TimelineLayout\n";
}

std::string At(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }

// One edit: the gestures that choose what it works on, then the edit.
struct Step {
  std::string name;
  std::function<std::string(const TimelineLayout&)> select;
  std::function<std::string(const TimelineLayout&)> edit;
  // Checks the layout after selecting (l1) and after the edit (l2).
  std::function<void(const TimelineLayout& l1, const TimelineLayout& l2)> check;
};

// Before the edit: the keys as dumped, and the selection shown; after it:
// the panel's keys, and the dumps; after Undo: the dumps and the keys again;
// after Redo the edit's keys, then Undo once more. Undo and Redo are pressed
// with the playhead elsewhere: each gives back the time the edit was made at.
// Every step starts from no selected key: a click on an empty part of a strip.
std::string Framed(const Step& step, const TimelineLayout& start, const std::string& clearSelection) {
  const std::string dumps = "SelNone\nTMN_DumpKeys @Crate\nSelNone\nTMN_DumpKeys @Cube\n";
  const std::string elsewhere = "TMN_Seek 3.5\n";
  return clearSelection + step.select(start) + dumps + "TMN_TimelineLayout\n" + step.edit(start) + "TMN_TimelineLayout\n" + dumps +
         "TMN_TimelineLayout\n" + elsewhere + "Undo\nWait 20\n" + dumps + "TMN_TimelineLayout\n" + elsewhere +
         "Redo\nWait 20\nTMN_TimelineLayout\n" + elsewhere + "Undo\nWait 20\n" + dumps + "TMN_TimelineLayout\n";
}

void ExpectTimes(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance,
                 const std::string& what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " key " << i;
}

// A time on the frame grid (as printed, to six decimals).
bool OnFrame(double t) { return std::fabs(t * 30.0 - std::round(t * 30.0)) < 1e-4; }

class TimelineEditingHost : public HostMacroTest {
 protected:
  HostRun Run(const std::string& macro) {
    WriteFileBytes(dir.File("run.macro"), macro);
    return RunHostProgram({"--script", dir.File("run.macro")});
  }
};

TEST_F(TimelineEditingHost, EveryKeyEditChangesTheKeysAndOneUndoRestoresThemExactly) {
  const HostRun first = Run(EditingScene());
  ASSERT_EQ(first.exitCode, 0) << first.out;
  const std::vector<LayoutStep> opened = SplitAtLayouts(first.out);
  ASSERT_GE(opened.size(), 1u) << first.out;
  const TimelineLayout start = opened[0].layout;
  const LayoutRow* crate = start.Row("Crate");
  const LayoutRow* cube = start.Row("Cube");
  ASSERT_TRUE(crate && cube) << first.out;
  ASSERT_TRUE(crate->keys && !crate->hidden && cube->keys && !cube->hidden) << first.out;
  ExpectTimes(crate->KeyTimes(), {0, 1, 2}, 1e-6, "Crate at the start");
  ExpectTimes(cube->KeyTimes(), {0, 1, 2}, 1e-6, "Cube at the start");
  ASSERT_NE(crate->rect.top, cube->rect.top);
  const LayoutKey k1 = crate->keyList[1], k2 = crate->keyList[2];
  const LayoutKey cubeK2 = cube->keyList[2];
  const int y = crate->rect.MidY();
  auto onCrate = [&](double t) { return start.XOnRow(*crate, t); };
  const std::string tab = std::string(" ") + kTimelineTabId + " ";
  // The ruler applies a click on its 33 ms scrub timer: a short Wait follows.
  const std::string rulerAt15 = "Click" + tab + At(start.XOnRuler(1.5), start.ruler.MidY()) + "\nWait 50\n";

  const std::vector<Step> steps = {
      {"marquee, then Left nudges one frame back",
       [&](const TimelineLayout&) {
         return "Drag" + tab + At(onCrate(0.5), y - 4) + " " + At(crate->rect.right - 4, y + 4) + "\n";
       },
       [&](const TimelineLayout&) { return "Key" + tab + "Left\n"; },
       [&](const TimelineLayout& l1, const TimelineLayout& l2) {
         EXPECT_EQ(l1.Row("Crate")->SelectedKeys(), (std::vector<int>{1, 2}));
         EXPECT_TRUE(l1.Row("Cube")->SelectedKeys().empty());
         ExpectTimes(l2.Row("Crate")->KeyTimes(), {0, 1 - kFrame, 2 - kFrame}, 1e-6, "nudged");
         ExpectTimes(l2.Row("Cube")->KeyTimes(), {0, 1, 2}, 1e-6, "Cube untouched");
       }},
      {"shift nudge takes ten frames",
       [&](const TimelineLayout&) { return "Click" + tab + At(k1.x, y) + "\nClick" + tab + "ctrl:" + At(k2.x, y) + "\n"; },
       [&](const TimelineLayout&) { return "Key" + tab + "shift:Left\n"; },
       [&](const TimelineLayout& l1, const TimelineLayout& l2) {
         EXPECT_EQ(l1.Row("Crate")->SelectedKeys(), (std::vector<int>{1, 2}));
         ExpectTimes(l2.Row("Crate")->KeyTimes(), {0, 1 - 10 * kFrame, 2 - 10 * kFrame}, 1e-6, "shift nudged");
       }},
      {"click, Ctrl click, drag moves both",
       [&](const TimelineLayout&) { return "Click" + tab + At(k1.x, y) + "\nClick" + tab + "ctrl:" + At(k2.x, y) + "\n"; },
       [&](const TimelineLayout&) { return "Drag" + tab + At(k1.x, y) + " " + At(onCrate(0.5), y) + "\n"; },
       [&](const TimelineLayout& l1, const TimelineLayout& l2) {
         EXPECT_EQ(l1.Row("Crate")->SelectedKeys(), (std::vector<int>{1, 2}));
         const std::vector<double> t = l2.Row("Crate")->KeyTimes();
         ASSERT_EQ(t.size(), 3u);
         EXPECT_EQ(t[0], 0.0);
         EXPECT_NEAR(t[1], 0.5, 3 * kFrame);
         EXPECT_NEAR(t[2] - t[1], 1.0, 1e-6);  // moved together, by whole frames
         EXPECT_TRUE(OnFrame(t[1]));
         EXPECT_EQ(l2.Row("Crate")->SelectedKeys(), (std::vector<int>{1, 2}));  // they stay selected
       }},
      {"Ctrl drag copies",
       [&](const TimelineLayout&) { return "Click" + tab + At(k1.x, y) + "\n"; },
       [&](const TimelineLayout&) { return "Drag" + tab + "ctrl:" + At(k1.x, y) + " " + At(onCrate(0.5), y) + "\n"; },
       [&](const TimelineLayout& l1, const TimelineLayout& l2) {
         EXPECT_EQ(l1.Row("Crate")->SelectedKeys(), (std::vector<int>{1}));
         const std::vector<double> t = l2.Row("Crate")->KeyTimes();
         ASSERT_EQ(t.size(), 4u);
         EXPECT_NEAR(t[1], 0.5, 3 * kFrame);
         EXPECT_TRUE(OnFrame(t[1]));
         EXPECT_EQ(t[2], 1.0);  // the original stays
         EXPECT_EQ(t[3], 2.0);
       }},
      {"Ctrl+C, the playhead moved on the ruler, Ctrl+V",
       [&](const TimelineLayout&) {
         return "Click" + tab + At(k1.x, y) + "\nKey" + tab + "ctrl:C\n" + rulerAt15;
       },
       [&](const TimelineLayout&) { return "Key" + tab + "ctrl:V\n"; },
       [&](const TimelineLayout& l1, const TimelineLayout& l2) {
         EXPECT_NEAR(l1.time, 1.5, 3 * kFrame);
         const std::vector<double> t = l2.Row("Crate")->KeyTimes();
         ASSERT_EQ(t.size(), 4u);
         EXPECT_NEAR(t[2], std::round(l1.time * 30.0) / 30.0, 1e-6);  // pasted at the playhead's frame
         ExpectTimes(l2.Row("Cube")->KeyTimes(), {0, 1, 2}, 1e-6, "Cube untouched");
       }},
      {"Copy and Paste from the key menu",
       [&](const TimelineLayout&) {
         return "Click" + tab + At(k2.x, y) + "\nAnswer Copy\nClick" + tab + "right:" + At(k2.x, y) + "\n";
       },
       [&](const TimelineLayout&) { return "Answer Paste\nClick" + tab + "right:" + At(onCrate(0.5), y) + "\n"; },
       [&](const TimelineLayout&, const TimelineLayout& l2) {
         const std::vector<double> t = l2.Row("Crate")->KeyTimes();
         ASSERT_EQ(t.size(), 4u);
         EXPECT_NEAR(t[1], 0.5, 3 * kFrame);  // where the right click put the playhead
         EXPECT_TRUE(OnFrame(t[1]));
       }},
      {"Align to playhead across two rows",
       [&](const TimelineLayout&) {
         return "Click" + tab + At(k1.x, y) + "\nClick" + tab + "ctrl:" + At(cubeK2.x, cubeK2.y) + "\n" + rulerAt15;
       },
       [&](const TimelineLayout&) {
         return "Answer \"Align to playhead\"\nClick" + tab + "right:" + At(start.XOnRow(*crate, 1.5), y) + "\n";
       },
       [&](const TimelineLayout& l1, const TimelineLayout& l2) {
         EXPECT_EQ(l1.Row("Crate")->SelectedKeys(), (std::vector<int>{1}));
         EXPECT_EQ(l1.Row("Cube")->SelectedKeys(), (std::vector<int>{2}));
         const double playhead = std::round(l2.time * 30.0) / 30.0;
         EXPECT_NEAR(playhead, 1.5, 3 * kFrame);
         ExpectTimes(l2.Row("Crate")->KeyTimes(), {0, playhead, 2}, 1e-6, "Crate aligned");
         ExpectTimes(l2.Row("Cube")->KeyTimes(), {0, 1, playhead}, 1e-6, "Cube aligned");
       }},
      {"Delete removes the selected key",
       [&](const TimelineLayout&) { return "Click" + tab + At(k1.x, y) + "\n"; },
       [&](const TimelineLayout&) { return "Key" + tab + "Delete\n"; },
       [&](const TimelineLayout& l1, const TimelineLayout& l2) {
         EXPECT_EQ(l1.Row("Crate")->SelectedKeys(), (std::vector<int>{1}));
         ExpectTimes(l2.Row("Crate")->KeyTimes(), {0, 2}, 1e-6, "deleted");
       }},
      {"a Ctrl+Shift marquee adds by time on every row; Delete removes all selected",
       [&](const TimelineLayout&) {
         const int cy = cube->rect.MidY();
         return "Click" + tab + At(k1.x, y) + "\nDrag" + tab + "ctrl:shift:" + At(start.XOnRow(*cube, 1.8), cy - 4) +
                " " + At(cube->rect.right - 4, cy + 4) + "\n";
       },
       [&](const TimelineLayout&) { return "Key" + tab + "Delete\n"; },
       [&](const TimelineLayout& l1, const TimelineLayout& l2) {
         EXPECT_EQ(l1.Row("Crate")->SelectedKeys(), (std::vector<int>{1, 2}));
         EXPECT_EQ(l1.Row("Cube")->SelectedKeys(), (std::vector<int>{2}));
         ExpectTimes(l2.Row("Crate")->KeyTimes(), {0}, 1e-6, "Crate after Delete");
         ExpectTimes(l2.Row("Cube")->KeyTimes(), {0, 1}, 1e-6, "Cube after Delete");
       }},
  };

  std::string macro = EditingScene();
  const std::string clear = "Click" + tab + At(onCrate(0.25), y) + "\n";
  for (const Step& step : steps) macro += Framed(step, start, clear);
  const HostRun run = Run(macro);
  EXPECT_EQ(run.exitCode, 0) << run.out;
  const std::vector<LayoutStep> parts = SplitAtLayouts(run.out);
  // The opening layout, then six per step, then the text after the last.
  ASSERT_GE(parts.size(), 1 + 6 * steps.size()) << run.out;
  for (size_t s = 0; s < steps.size(); ++s) {
    SCOPED_TRACE(steps[s].name);
    const LayoutStep& selected = parts[1 + 6 * s];
    const LayoutStep& edited = parts[2 + 6 * s];
    const LayoutStep& dumped = parts[3 + 6 * s];
    const LayoutStep& undone = parts[4 + 6 * s];
    const LayoutStep& redone = parts[5 + 6 * s];
    const LayoutStep& undoneAgain = parts[6 + 6 * s];
    // The time the edit was made at, with the range and the frame rate.
    for (const LayoutStep* back : {&undone, &redone, &undoneAgain}) {
      EXPECT_NEAR(back->layout.time, edited.layout.time, 1e-6) << "the time after Undo or Redo";
      EXPECT_EQ(back->layout.frame, edited.layout.frame);
      EXPECT_EQ(back->layout.timecode, edited.layout.timecode);
      EXPECT_EQ(back->layout.viewEnd, edited.layout.viewEnd);
    }
    ASSERT_NE(redone.layout.Row("Crate"), nullptr) << run.out;
    EXPECT_EQ(redone.layout.Row("Crate")->KeyTimes(), edited.layout.Row("Crate")->KeyTimes()) << "Redo";
    EXPECT_EQ(DumpsIn(undoneAgain.textBefore), DumpsIn(selected.textBefore)) << "the second Undo";
    ASSERT_NE(selected.layout.Row("Crate"), nullptr) << run.out;
    ASSERT_NE(edited.layout.Row("Crate"), nullptr) << run.out;
    steps[s].check(selected.layout, edited.layout);
    const std::string before = DumpsIn(selected.textBefore);
    const std::string after = DumpsIn(dumped.textBefore);
    const std::string restored = DumpsIn(undone.textBefore);
    ASSERT_FALSE(before.empty()) << run.out;
    EXPECT_NE(after, before) << "the edit changed no key";
    EXPECT_EQ(restored, before) << "Undo did not restore the keys exactly";
    // The panel shows the restored keys too.
    ASSERT_NE(undone.layout.Row("Crate"), nullptr) << run.out;
    ExpectTimes(undone.layout.Row("Crate")->KeyTimes(), {0, 1, 2}, 1e-6, "Crate after Undo");
    ExpectTimes(undone.layout.Row("Cube")->KeyTimes(), {0, 1, 2}, 1e-6, "Cube after Undo");
  }
}

// A document that stores a frame rate of 1e19, where frame numbers no longer
// fit 64 bits, opens at the fastest rate kept (1000 fps): a drag and a nudge
// in the panel move its keys by whole frames and never merge or lose one.
TEST_F(TimelineEditingHost, KeysOfADocumentWithAnExtremeFrameRateMoveWithoutMerging) {
  const std::string file = dir.File("fast.vdoc");
  ASSERT_EQ(Run("Box 0,0,0 1,1,1\nName Crate\nK\nTMN_Seek 1\nSelName Crate\nMove 0,0,0 2,0,0\nK\n"
                "TMN_Seek 2\nSelName Crate\nMove 0,0,0 0,0,2\nK\nSave " + file + "\n")
                .exitCode,
            0);
  std::string bytes = ReadFileBytes(file);
  const double extreme = 1e19;
  ASSERT_TRUE(SetAnimationBlockBytes(bytes, 12, &extreme, sizeof extreme));
  WriteFileBytes(file, bytes);
  const std::string open = "Open " + file + "\nOpenPanel " + kTimelineTabId + "\nSelNone\nTMN_Seek 0\nTMN_TimelineLayout\n";
  const HostRun opened = Run(open);
  ASSERT_EQ(opened.exitCode, 0) << opened.out;
  const TimelineLayout start = SplitAtLayouts(opened.out).at(0).layout;
  const LayoutRow* crate = start.Row("Crate");
  ASSERT_TRUE(crate && crate->keys && !crate->hidden) << opened.out;
  ExpectTimes(crate->KeyTimes(), {0, 1, 2}, 1e-6, "opened");
  const LayoutKey k1 = crate->keyList[1];
  const int y = crate->rect.MidY();
  const std::string tab = std::string(" ") + kTimelineTabId + " ";
  const int half = start.XOnRow(*crate, 0.5);
  const HostRun run = Run(open + "Click" + tab + At(k1.x, y) + "\nDrag" + tab + At(k1.x, y) + " " + At(half, y) +
                          "\nTMN_TimelineLayout\nClick" + tab + At(half, y) + "\nKey" + tab + "Left\nTMN_TimelineLayout\n");
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::vector<LayoutStep> parts = SplitAtLayouts(run.out);
  ASSERT_EQ(parts.size(), 3u) << run.out;
  const std::vector<double> dragged = parts[1].layout.Row("Crate")->KeyTimes();
  const std::vector<double> nudged = parts[2].layout.Row("Crate")->KeyTimes();
  ASSERT_EQ(dragged.size(), 3u) << run.out;
  EXPECT_NEAR(dragged[1], 0.5, 0.05);
  ExpectTimes(nudged, {0, dragged[1] - 0.001, 2}, 1e-6, "nudged one frame at 1000 fps");
}

// The "Sample@" line of each YD1 track section of the dumps, in order.
std::vector<std::string> MoveTrackSamples(const std::string& out) {
  std::vector<std::string> samples;
  for (size_t at = out.find("-- Track: YD1Position --"); at != std::string::npos;
       at = out.find("-- Track: YD1Position --", at + 1)) {
    const size_t sample = out.find("Sample@", at);
    if (sample == std::string::npos) break;
    samples.push_back(out.substr(sample, out.find('\n', sample) - sample));
  }
  return samples;
}

// A YD1 move track of an object keyed as the demo keys it (a base point
// turned with the object, then K keys) samples after Save and Open, and
// after a nudge of its keys and its Undo, what it sampled before.
TEST_F(TimelineEditingHost, AMoveTrackSamplesTheSameAfterOpenAndAfterAnEditAndItsUndo) {
  const std::string file = dir.File("moves.vdoc");
  const std::string scene =
      std::string("Box 0,0,0 2,2,2\nName Crate\nSelName Crate\nXYZSetBasePoint\nSelNone\nSelName Crate\n") +
      "Rotate 1,1,1 30\nSelNone\nSelName Crate\nK\nTMN_Seek 1\nSelName Crate\nMove 0,0,0 3,0,0\nK\nTMN_Seek 0\n"
      "SelNone\nSelName Crate\nYD1 0,0,0 0,0,0\nTMN_Seek 1\nSelName Crate\nMove 0,0,0 0,2,0\nYD1\nSelNone\n"
      "OpenPanel " + kTimelineTabId + "\nTMN_Seek 0.5\nWait 100\n";
  const HostRun first = Run(scene + "TMN_TimelineLayout\n");
  ASSERT_EQ(first.exitCode, 0) << first.out;
  const TimelineLayout start = SplitAtLayouts(first.out).at(0).layout;
  ASSERT_EQ(start.rows.size(), 2u) << first.out;  // the K track and the YD1 track
  ASSERT_EQ(start.rows[0].keyList.size(), 2u) << first.out;
  ASSERT_EQ(start.rows[1].keyList.size(), 2u) << first.out;
  const LayoutKey a = start.rows[0].keyList[1], b = start.rows[1].keyList[1];
  const std::string tab = std::string(" ") + kTimelineTabId + " ";
  const std::string dump = "SelNone\nTMN_Seek 0.5\nTMN_DumpKeys @Crate\n";
  const HostRun run = Run(scene + dump + "Save " + file + "\nOpen " + file + "\n" + dump + "Click" + tab +
                          At(a.x, a.y) + "\nClick" + tab + "ctrl:" + At(b.x, b.y) + "\nKey" + tab + "Left\n" + dump +
                          "Undo\nWait 20\n" + dump);
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::vector<std::string> samples = MoveTrackSamples(run.out);
  ASSERT_EQ(samples.size(), 4u) << run.out;
  EXPECT_EQ(samples[1], samples[0]) << "after Open";
  EXPECT_NE(samples[2], samples[0]) << "the nudge moved no key";
  EXPECT_EQ(samples[3], samples[0]) << "after the nudge and its Undo";
}

}  // namespace
}  // namespace vorlane::host::test
