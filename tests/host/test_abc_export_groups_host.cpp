// Grouped objects keyed as a unit, exported as a user does it: at every
// sample time of the archive, each member's world box read back through our
// reader is the box List gives at that time, whatever the group does (moves,
// turns, scales), however many members it has, nested or not, and with a
// member that has keys of its own, with members that move apart (one dropped
// by a bake, one keyed apart, one still), the tracks or the selection
// exported; and the scene and the document are as they were afterwards (a
// Save after the export writes the bytes a Save before it wrote).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "AbcArchiveReader.h"
#include "abc_archive_reading.h"
#include "host_test_util.h"

using namespace vorlane::host::test;

namespace {

struct GroupScene {
  const char* what;
  std::vector<std::string> macros;  // builds and keys the scene
  // What is picked when Export is clicked: nothing (the tracks) or every object.
  const char* pick = "SelNone";
};

// Two unit boxes, grouped and keyed together at 0 s.
std::vector<std::string> TwoGroupedBoxes() {
  return {"Box 0,0,0 1,1,1", "Name GA", "Box 3,0,0 4,1,1", "Name GB", "SelAll", "Group", "SelNone", "SelAll", "K"};
}

// The group selected whole at `time`, changed by `edits`, keyed.
std::vector<std::string> KeyGroupAt(const char* time, const std::vector<std::string>& edits) {
  std::vector<std::string> m = {std::string("TMN_Seek ") + time, "SelNone", "SelAll"};
  m.insert(m.end(), edits.begin(), edits.end());
  m.push_back("K");
  return m;
}

std::vector<GroupScene> Scenes() {
  std::vector<GroupScene> scenes;
  scenes.push_back({"moved up", AbcConcat(TwoGroupedBoxes(), KeyGroupAt("1", {"Move 0,0,0 0,0,1"}))});
  scenes.push_back({"moved, then turned",
                    AbcConcat(AbcConcat(TwoGroupedBoxes(), KeyGroupAt("1", {"Move 0,0,0 0,0,1"})),
                              KeyGroupAt("2", {"Rotate 2,0.5,1.5 90"}))});
  scenes.push_back({"scaled, then moved",
                    AbcConcat(AbcConcat(TwoGroupedBoxes(), KeyGroupAt("1", {"Scale 2,0.5,0.5 2"})),
                              KeyGroupAt("2", {"Move 0,0,0 1,2,0"}))});
  scenes.push_back({"five members of other sizes, moved and turned",
                    AbcConcat({"Box 0,0,0 1,1,1", "Name G1", "Box 2,0,0 3,1,1", "Name G2", "Box 4,0,0 5,2,1", "Name G3",
                               "Box 0,3,0 1,4,1", "Name G4", "Box 6,0,0 7,1,3", "Name G5", "SelAll", "Group", "SelNone",
                               "SelAll", "K"},
                              KeyGroupAt("1", {"Move 0,0,0 0,0,2", "Rotate 3,2,2.5 45"}))});
  scenes.push_back({"a group inside a group",
                    AbcConcat({"Box 0,0,0 1,1,1", "Name NA", "Box 3,0,0 4,1,1", "Name NB", "SelAll", "Group", "SelNone",
                               "Box 0,3,0 1,4,1", "Name NC", "SelAll", "Group", "SelNone", "SelAll", "K"},
                              KeyGroupAt("1", {"Move 0,0,0 2,0,1", "Rotate 2,2,1 30"}))});
  scenes.push_back({"a member with keys of its own",
                    AbcConcat({"Box 0,0,0 1,1,1", "Name FA", "Box 3,0,0 4,1,1", "Name FB", "SelName FB", "K", "TMN_Seek 2",
                               "SelNone", "SelName FB", "Move 0,0,0 0,3,0", "K", "SelNone", "TMN_Seek 0", "SelAll", "Group",
                               "SelNone", "SelAll", "K"},
                              KeyGroupAt("1", {"Move 0,0,0 0,0,1"}))});
  // Members that move apart: the group node cannot follow one of them and
  // place the others by a matrix of one time.
  const std::vector<std::string> dropBesideStill = {"Box 0,0,1 1,1,2", "Name G1", "Box 2,0,0 3,1,1", "Name G2",
                                                    "SelAll", "Group", "SelNone", "SelName G1",
                                                    "TMNGravitySim _Enter _Enter _Enter _Enter _Enter", "SelNone"};
  scenes.push_back({"a member dropped beside a still one, the tracks exported", dropBesideStill});
  scenes.push_back({"a member dropped beside a still one, the selection exported", dropBesideStill, "SelAll"});
  const std::vector<std::string> bakedKeyedStill =
      AbcConcat(AbcConcat({"Box 0,0,1 1,1,2", "Name M1", "Box 2,0,0 3,1,1", "Name M2", "Box 4,0,0 5,1,1", "Name M3",
                           "SelAll", "Group", "SelNone", "SelName M1",
                           "TMNGravitySim _Enter _Enter _Enter _Enter _Enter", "SelNone", "TMN_Seek 0", "SelName M2",
                           "K"},
                          {"TMN_Seek 2", "SelNone", "SelName M2", "Move 0,0,0 0,2,0", "K"}),
                {"SelNone", "TMN_Seek 0"});
  scenes.push_back({"members baked, keyed apart and still, the tracks exported", bakedKeyedStill});
  scenes.push_back({"members baked, keyed apart and still, the selection exported", bakedKeyedStill, "SelAll"});
  return scenes;
}

// The archive's sample times: those of its most sampled transform.
std::vector<double> ArchiveSampleTimes(const abcdump::ArchiveData& data) {
  std::vector<double> times;
  for (size_t i = 1; i < data.samplings.size(); ++i) {
    const abcdump::TimeSamplingRecord& ts = data.samplings[i];
    std::vector<double> these;
    for (std::uint32_t k = 0; k < ts.maxSamples; ++k)
      these.push_back(ts.timePerCycle >= abcdump::kAcyclicTimePerCycle * 0.5 ? ts.times.at(k) : ts.times[0] + k * ts.timePerCycle);
    if (these.size() > times.size()) times = these;
  }
  return times;
}

std::string TimeText(double t) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", t);
  return text;
}

}  // namespace

TEST(AbcExportGroupsHost, EveryMemberStandsWhereListPutsItAtEverySampleTime) {
  // The export samples 0 .. 4 s at 30 per second.
  constexpr int kSampleCount = 121;
  constexpr double kFps = 30.0;
  for (const GroupScene& scene : Scenes()) {
    SCOPED_TRACE(scene.what);
    TempDir config, output;
    ScopedEnv settings("XDG_CONFIG_HOME", config.Path());
    const std::string path = output.File("group.abc");
    std::vector<std::string> macros = scene.macros;
    for (int i = 0; i < kSampleCount; ++i) {
      macros.push_back("TMN_Seek " + TimeText(i / kFps));
      macros.push_back("List");
    }
    const std::string before = output.File("before.vdoc"), after = output.File("after.vdoc");
    macros = AbcConcat(AbcConcat(macros, {"SelNone", "TMN_Seek 0", scene.pick}), AbcExportClickSaved(path, before, after));
    macros = AbcConcat(macros, {"TMN_Seek 0", "List"});
    const HostRun run = RunHostProgram(MacroArgs(macros), output.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_TRUE(Has(run.out, "[ABC Export] Export complete: " + path + "\n")) << run.out;
    const std::vector<std::vector<ListLine>> lists = AbcListsAfter(run.out, 0);
    ASSERT_EQ(lists.size(), static_cast<size_t>(kSampleCount) + 1);
    // The export leaves the scene and the document as they were.
    const std::string saved = ReadFileBytes(before);
    ASSERT_FALSE(saved.empty());
    EXPECT_TRUE(saved == ReadFileBytes(after)) << FirstDifference(saved, ReadFileBytes(after));
    ASSERT_EQ(lists.back().size(), lists.front().size());
    for (size_t k = 0; k < lists.front().size(); ++k) EXPECT_EQ(lists.back()[k].rest, lists.front()[k].rest);

    abcdump::ArchiveData data;
    AbcReadWorldBoxes(path, 0.0, data);
    AbcNodeIndex index;
    index.Add(data.top);
    // Every sample time of the archive (the frame grid, or the key times of
    // a bake on it) against List at that time.
    const std::vector<double> times = ArchiveSampleTimes(data);
    ASSERT_GE(times.size(), 2u);
    size_t compared = 0;
    for (const double t : times) {
      const long frame = std::lround(t * kFps);
      ASSERT_NEAR(t, frame / kFps, 1e-9);
      ASSERT_TRUE(frame >= 0 && frame < kSampleCount) << t;
      std::map<std::string, ON_BoundingBox> archived;
      AbcWorldBoxes(data, index, data.top, ON_Xform::IdentityTransformation, t, archived);
      for (const ListLine& line : lists[static_cast<size_t>(frame)]) {
        ON_BoundingBox listed;
        ASSERT_TRUE(AbcListBox(line.rest, listed)) << line.rest;
        // The tracks' export leaves out a member that nothing moves.
        if (std::string(scene.pick) != "SelAll" && archived.count(line.id) == 0) continue;
        ASSERT_EQ(archived.count(line.id), 1u) << "t=" << t << " " << line.rest;
        const ON_BoundingBox& box = archived.at(line.id);
        // List prints six significant digits: within 1e-5 of the size of the value.
        for (int c = 0; c < 3; ++c) {
          EXPECT_NEAR(box.m_min[c], listed.m_min[c], 1e-5 * std::max(1.0, std::fabs(listed.m_min[c])))
              << "t=" << t << " " << line.rest;
          EXPECT_NEAR(box.m_max[c], listed.m_max[c], 1e-5 * std::max(1.0, std::fabs(listed.m_max[c])))
              << "t=" << t << " " << line.rest;
        }
        ++compared;
      }
    }
    EXPECT_GE(compared, (std::string(scene.pick) == "SelAll" ? lists.front().size() : 1u) * times.size());
  }
}
