// K in vorlane-host as a user runs it: select, K, move or turn, seek, K
// again; the keys as TMN_DumpKeys prints them, the poses playback gives,
// groups, re-runs and bad input.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "host_test_util.h"

namespace vorlane::host::test {
namespace {

struct DumpedKey {
  double time, x, y, z, sx, sy, sz;
};

// The "Quaternion keys" lines of every TMN_DumpKeys in the output, in order.
std::vector<DumpedKey> QuaternionKeys(const std::string& out) {
  static const std::regex line(
      R"(t=\s*([-0-9.]+)\s+pos=\(([-0-9.]+),([-0-9.]+),([-0-9.]+)\)\s+scale=\(([-0-9.]+),([-0-9.]+),([-0-9.]+)\))");
  std::vector<DumpedKey> keys;
  for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it) {
    const std::smatch& m = *it;
    keys.push_back({std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), std::stod(m[5]), std::stod(m[6]),
                    std::stod(m[7])});
  }
  return keys;
}

class KCommandHost : public HostMacroTest {
 protected:
  HostRun Run(const std::vector<std::string>& macros) {
    return RunHostProgram(MacroArgs(macros));
  }
};

TEST_F(KCommandHost, KeysAtThreeTimesFollowTheUsersMovesAndTurns) {
  const HostRun run = Run({"Box 0,0,0 2,2,2", "K", "TMN_Seek 1", "SelAll Move 0,0,0 4,0,0", "K", "TMN_Seek 2",
                           "SelAll Rotate 5,1,1 90", "Scale 5,1,1 2", "K", "TMN_DumpKeys"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(Count(run.out, "[TMN] Keyframe recorded: t="), 3u) << run.out;
  EXPECT_TRUE(Has(run.out, "K: Saved 1 transform keyframes (time: 1.000 s).\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "Use the Vorlane timeline to edit transform keyframes.\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "Deformation detection result: No")) << run.out;
  const std::vector<DumpedKey> keys = QuaternionKeys(run.out);
  ASSERT_EQ(keys.size(), 3u) << run.out;
  const DumpedKey expected[] = {{0, 1, 1, 1, 1, 1, 1}, {1, 5, 1, 1, 1, 1, 1}, {2, 5, 1, 1, 2, 2, 2}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(keys[i].time, expected[i].time, 1e-9) << i;
    EXPECT_NEAR(keys[i].x, expected[i].x, 1e-4) << i;
    EXPECT_NEAR(keys[i].y, expected[i].y, 1e-4) << i;
    EXPECT_NEAR(keys[i].z, expected[i].z, 1e-4) << i;
    EXPECT_NEAR(keys[i].sx, expected[i].sx, 1e-4) << i;
    EXPECT_NEAR(keys[i].sz, expected[i].sz, 1e-4) << i;
  }
}

TEST_F(KCommandHost, PlaybackBetweenKeysPlacesTheBoxBetweenItsPoses) {
  const HostRun run = Run({"Box 0,0,0 2,2,2", "K", "TMN_Seek 1", "SelAll Move 0,0,0 4,0,0", "K", "TMN_Seek 0.5", "List",
                           "TMN_Seek 1", "List", "TMN_Seek 0", "List"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::vector<std::string> lines = ListRests(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_TRUE(Has(lines[0], "bbox=(2,0,0)-(4,2,2)")) << lines[0];
  EXPECT_TRUE(Has(lines[1], "bbox=(4,0,0)-(6,2,2)")) << lines[1];
  EXPECT_TRUE(Has(lines[2], "bbox=(0,0,0)-(2,2,2)")) << lines[2];
}

TEST_F(KCommandHost, TurnsKeyedOneAfterAnotherAddUpOnce) {
  // A 4 x 1 x 1 box turned a quarter at 1 s and another quarter at 2 s lies
  // along X again at 2 s; halfway between, at 1.5 s, it is turned 135 degrees.
  const HostRun run = Run({"Box 0,0,0 4,1,1", "K", "TMN_Seek 1", "SelAll Rotate 2,0.5,0.5 90", "K", "TMN_Seek 2",
                           "SelAll Rotate 2,0.5,0.5 90", "K", "TMN_Seek 1", "List", "TMN_Seek 2", "List", "TMN_Seek 1.5", "List"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::vector<std::string> lines = ListRests(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_TRUE(Has(lines[0], "bbox=(1.5,-1.5,0)-(2.5,2.5,1)")) << lines[0];
  EXPECT_TRUE(Has(lines[1], "bbox=(0,0,0)-(4,1,1)")) << lines[1];
  EXPECT_TRUE(Has(lines[2], "bbox=(0.232233,-1.26777,0)-(3.76777,2.26777,1)")) << lines[2];
}

TEST_F(KCommandHost, AMoveIsKeyedWhereTheGeometryCarriedItsBasePoint) {
  // Both stored base points exist once K ran; the host's Move carries only the
  // geometry's, and the key must follow that one, not the strings left behind.
  const HostRun run = Run({"Box 0,0,0 2,2,2", "XYZSetBasePoint", "SelAll K", "TMN_Seek 1", "SelAll Move 0,0,0 3,0,0",
                           "K", "TMN_DumpKeys", "TMN_Seek 0.5", "List"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::vector<DumpedKey> keys = QuaternionKeys(run.out);
  ASSERT_EQ(keys.size(), 2u) << run.out;
  EXPECT_NEAR(keys[1].x - keys[0].x, 3.0, 1e-4);
  const std::vector<std::string> lines = ListRests(run.out);
  ASSERT_EQ(lines.size(), 1u) << run.out;
  EXPECT_TRUE(Has(lines[0], "bbox=(1.5,0,0)-(3.5,2,2)")) << lines[0];
}

// A point's geometry carries no base-point record: its base point lives in
// the attribute strings alone, which nothing carries along a user's move in
// a document without constraints. The key at 2 s holds the move all the
// same, and every seek shows the point where its keys put it, whether an
// idle pass came between the move and the key or not.
TEST_F(KCommandHost, AKeyedPointReturnsToEachKeyAfterAMoveTurnOrScale) {
  struct Case {
    const char* edit;  // at 2 s, on the point made at (4,0,0)
    const char* atHalf;
    const char* atTwo;
  };
  const Case cases[] = {
      {"Move 4,0,0 1,0,3", "at=(2.5,0,1.5)", "at=(1,0,3)"},
      // Keys hold where the pivot (the point itself) is: between them it runs straight.
      {"Rotate 0,0,0 90", "at=(2,2,0)", "at=(0,4,0)"},
      {"Scale 0,0,0 2", "at=(6,0,0)", "at=(8,0,0)"},
  };
  for (const Case& c : cases)
    for (const bool idleBeforeKey : {false, true}) {
      SCOPED_TRACE(std::string(c.edit) + (idleBeforeKey ? ", idle pass before the key" : ""));
      std::vector<std::string> macros = {"Point 4,0,0", "SelLast", "K", "TMN_Seek 2", "SelNone", "SelLast", c.edit};
      if (idleBeforeKey) macros.push_back("Wait 50");
      macros.insert(macros.end(), {"K", "SelNone", "TMN_Seek 0", "List", "TMN_Seek 1", "List", "TMN_Seek 2", "List"});
      const HostRun run = Run(macros);
      ASSERT_EQ(run.exitCode, 0) << run.out;
      const std::vector<std::string> lines = ListRests(run.out);
      ASSERT_EQ(lines.size(), 3u) << run.out;
      EXPECT_TRUE(Has(lines[0], "at=(4,0,0)")) << lines[0];
      EXPECT_TRUE(Has(lines[1], c.atHalf)) << lines[1];
      EXPECT_TRUE(Has(lines[2], c.atTwo)) << lines[2];
    }
}

// A driver of a Follow keyed at 0 s, turned at 2 s about its base point (its
// centre) and keyed at once: the idle pass that comes after the key finds the
// turn the watchers queued. Served after the key, it took the turn for one
// still to be undone and the driver stayed turned at 0 s. K serves it first,
// so the key plays as if an idle pass had come between the turn and the key,
// also when the timeline's add-key button runs K.
TEST_F(KCommandHost, ADriverKeyedRightAfterItsTurnPlaysAsAfterAnIdlePass) {
  struct Case {
    const char* name;
    std::vector<std::string> key;  // the key at 0 s and at 2 s, with A selected
    bool idleBeforeKey;
  };
  const std::vector<std::string> button = {"Click Vorlane1.1.6 3078"};
  const Case cases[] = {
      {"K right after the turn", {"K"}, false},
      {"K after an idle pass", {"K"}, true},
      {"the add-key button right after the turn", button, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> macros = {"Vorlane",     "PanelSize Vorlane1.1.6 900 400",
                                       "Box 0,0,0 4,1,1", "Name A", "SelNone", "Box 6,0,0 7,1,1", "Name B",
                                       "SelNone",     "TMN_Follow @A @B On", "SelNone", "SelName A"};
    macros.insert(macros.end(), c.key.begin(), c.key.end());
    macros.insert(macros.end(), {"TMN_Seek 2", "SelNone", "SelName A", "Rotate 2,0.5,0 90"});
    if (c.idleBeforeKey) macros.push_back("Wait 50");
    macros.insert(macros.end(), c.key.begin(), c.key.end());
    macros.insert(macros.end(), {"SelNone", "Wait 50", "TMN_Seek 1", "List", "TMN_Seek 0", "List"});
    const HostRun run = Run(macros);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(Count(run.out, "[TMN] Keyframe recorded: t="), 2u) << run.out;
    const std::vector<std::string> lines = ListRests(run.out);
    ASSERT_EQ(lines.size(), 4u) << run.out;
    // At 1 s the 4 x 1 driver is turned 45 degrees about (2,0.5) and the
    // follower's unit square, centred 4.5 along its X axis, with it.
    EXPECT_TRUE(Has(lines[0], "\"A\" polysurface bbox=(0.232233,-1.26777,0)-(3.76777,2.26777,1)")) << lines[0];
    EXPECT_TRUE(Has(lines[1], "\"B\" polysurface bbox=(4.47487,2.97487,0)-(5.88909,4.38909,1)")) << lines[1];
    EXPECT_TRUE(Has(lines[2], "\"A\" polysurface bbox=(0,0,0)-(4,1,1)")) << lines[2];
    EXPECT_TRUE(Has(lines[3], "\"B\" polysurface bbox=(6,0,0)-(7,1,1)")) << lines[3];
  }
}

TEST_F(KCommandHost, ASecondKOnTheSameFrameReplacesTheKey) {
  const HostRun run = Run({"Box 0,0,0 2,2,2", "K", "SelAll Move 0,0,0 0,3,0", "K", "TMN_Seek 0.01", "K", "TMN_DumpKeys"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  // 0.01 s lies on frame 0 at 30 fps: still one key, now where the box was moved to.
  const std::vector<DumpedKey> keys = QuaternionKeys(run.out);
  ASSERT_EQ(keys.size(), 1u) << run.out;
  EXPECT_NEAR(keys[0].time, 0.0, 1e-9);
  EXPECT_NEAR(keys[0].y, 4.0, 1e-4);
  EXPECT_TRUE(Has(run.out, "QuaternionKeys: 1\n")) << run.out;
}

TEST_F(KCommandHost, AFullySelectedGroupIsKeyedOnceThroughItsController) {
  const HostRun run = Run({"Box 0,0,0 1,1,1", "Box 3,0,0 4,1,1", "SelAll Group", "SelAll K", "TMN_DumpKeys", "TMN_Seek 1",
                           "SelAll Move 0,0,0 0,5,0", "SelAll K", "TMN_Seek 0.5", "List"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(Count(run.out, "[TMN] Keyframe recorded: t="), 2u) << run.out;
  EXPECT_TRUE(Has(run.out, "K: Saved 1 transform keyframes (time: 0.000 s).\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "K: Saved 1 transform keyframes (time: 1.000 s).\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "DrivesTopGroup: 1\n")) << run.out;
  // Halfway between the keys the whole group is halfway along its move.
  const std::vector<std::string> lines = ListRests(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_TRUE(Has(lines[0], "bbox=(0,2.5,0)-(1,3.5,1)")) << lines[0];
  EXPECT_TRUE(Has(lines[1], "bbox=(3,2.5,0)-(4,3.5,1)")) << lines[1];
}

TEST_F(KCommandHost, NothingSelectedRecordsNothingAndSaysSo) {
  const HostRun prompt = Run({"K _Enter", "TMN_BuildInfo"});
  EXPECT_NE(prompt.exitCode, 0) << prompt.out;  // the pick was not answered
  EXPECT_FALSE(Has(prompt.out, "Keyframe recorded")) << prompt.out;

  // A deleted object cannot be picked: its id names nothing any more.
  const HostRun deleted = Run({"Box 0,0,0 1,1,1", "Delete", "K _Enter"});
  EXPECT_NE(deleted.exitCode, 0) << deleted.out;
  EXPECT_FALSE(Has(deleted.out, "Keyframe recorded")) << deleted.out;
}

TEST_F(KCommandHost, ARefusedKeyLeavesTheTrackAsItWasAndANewObjectWithoutTrack) {
  const HostRun kept = Run({"Box 0,0,0 2,2,2", "K", "TMN_Seek 1", "SelAll Scale 1,1,1 1e-10", "K", "TMN_DumpKeys"});
  EXPECT_EQ(kept.exitCode, 0) << kept.out;  // nothing recorded is not a failure
  EXPECT_TRUE(Has(kept.out, "[TMN] Keyframe validation failed: ")) << kept.out;
  EXPECT_TRUE(Has(kept.out, "K: No keyframes recorded.\n")) << kept.out;
  EXPECT_EQ(QuaternionKeys(kept.out).size(), 1u) << kept.out;

  const HostRun fresh = Run({"Box 0,0,0 2,2,2", "Scale 1,1,1 1e-10", "K", "SelAll TMN_DumpKeys"});
  EXPECT_TRUE(Has(fresh.out, "[TMN] Keyframe validation failed: ")) << fresh.out;
  EXPECT_TRUE(Has(fresh.out, "No animation tracks found for the selected object.\n")) << fresh.out;
}

TEST_F(KCommandHost, QX1AsksForTheTimelineWhenNoneIsOpen) {
  const HostRun run = Run({"Box 0,0,0 1,1,1", "K", "QX1"});
  EXPECT_NE(run.exitCode, 0) << run.out;  // cancelled
  EXPECT_TRUE(Has(run.out, "QX1: Timeline panel not found. Open the animation timeline and select a track first.\n")) << run.out;
}

TEST_F(KCommandHost, ACurveIsKeyedByItsShapeOnly) {
  const HostRun run = Run({"Curve 0,0,0 1,1,0 2,0,0 3,1,0 _Enter", "K", "TMN_Seek 1", "SelAll Move 0,0,0 0,0,2", "K",
                           "TMN_DumpKeys"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(Count(run.out, "[TMN] Deformation keyframe recorded: t="), 2u) << run.out;
  EXPECT_TRUE(Has(run.out, "K: Saved 1 deformation keyframes (time: 1.000 s).\n")) << run.out;
  EXPECT_FALSE(Has(run.out, "transform keyframes")) << run.out;
  // The baseline at 0 and the moved shape at 1; no transform key.
  EXPECT_TRUE(Has(run.out, "Keyframes: 2  QuaternionKeys: 0\n")) << run.out;
  EXPECT_TRUE(QuaternionKeys(run.out).empty()) << run.out;
}

TEST_F(KCommandHost, SeekRefusesNonNumbersAndClampsToTheRange) {
  const HostRun run = Run({"Box 0,0,0 1,1,1", "TMN_Seek 1e300", "K", "TMN_Seek -5", "TMN_DumpKeys"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "[TMN] Time: 4.000\n")) << run.out;  // the range end
  EXPECT_TRUE(Has(run.out, "[TMN] Time: 0.000\n")) << run.out;  // the range start
  const std::vector<DumpedKey> keys = QuaternionKeys(run.out);
  ASSERT_EQ(keys.size(), 1u) << run.out;
  EXPECT_NEAR(keys[0].time, 4.0, 1e-9);

  const HostRun nan = Run({"TMN_Seek nan"});
  EXPECT_NE(nan.exitCode, 0) << nan.out;
  EXPECT_FALSE(Has(nan.out, "[TMN] Time:")) << nan.out;
}

TEST_F(KCommandHost, KeysLastThroughSaveAndOpen) {
  const std::string file = dir.File("keys.vdoc");
  const HostRun saved = Run({"Box 0,0,0 2,2,2", "Name Crate", "K", "TMN_Seek 1.5", "SelAll Move 0,0,0 0,0,3", "K",
                             "Save " + file, "SelName Crate TMN_DumpKeys"});
  ASSERT_EQ(saved.exitCode, 0) << saved.out;
  const HostRun reopened = RunHostProgram({"--open", file, "-c", "SelName Crate TMN_DumpKeys"});
  ASSERT_EQ(reopened.exitCode, 0) << reopened.out;
  const std::vector<DumpedKey> before = QuaternionKeys(saved.out), after = QuaternionKeys(reopened.out);
  ASSERT_EQ(before.size(), 2u) << saved.out;
  ASSERT_EQ(after.size(), before.size()) << reopened.out;
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i].time, before[i].time);
    EXPECT_EQ(after[i].z, before[i].z);
  }
  EXPECT_NEAR(before[1].z, 4.0, 1e-4);
}

// While the transport plays, the host's commands still print: their echoes,
// List's lines and Snapshot's report reach the command line, in order, and
// List sees the objects where playback has moved them meanwhile.
TEST_F(KCommandHost, CommandsRunDuringPlaybackPrintAsAlways) {
  const std::string picture = dir.File("playing.png");
  const HostRun run = Run({"Box 0,0,0 2,2,2", "K", "TMN_Seek 1", "SelAll Move 0,0,0 4,0,0", "K", "TMN_Seek 0", "TMN_Transport Play",
                           "Wait 250", "List", "Snapshot Perspective " + picture, "Wait 250", "List", "TMN_Transport Stop"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::string playing = run.out.substr(run.out.find("[TMN] Transport: playing"));
  const std::vector<std::string> lines = ListRests(playing);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_NE(lines[0], lines[1]) << run.out;  // the box moved between the two Lists
  size_t at = 0;
  for (const std::string& expected :
       {std::string("Command: Wait\n"), std::string("Command: List\n"), lines[0], std::string("Command: Snapshot\n"),
        "Snapshot: view \"Perspective\" saved to " + picture + " (400 x 300).\n", std::string("Command: Wait\n"),
        std::string("Command: List\n"), lines[1], std::string("Command: TMN_Transport\n"),
        std::string("[TMN] Transport: stopped at 0.0000\n")}) {
    const size_t found = playing.find(expected, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << expected << "\n" << run.out;
    at = found + expected.size();
  }
}

// Keys of moves, turns and scales (the turns and scales about the base
// point, which leave it where it was): every seek shows the same poses, to
// the digits List prints, after a Play and Stop, and after the document,
// saved while a key's pose shows, is opened again. Each time the pose is
// taken off before the next is applied, never applied twice.
TEST_F(KCommandHost, KeyedPosesSeekAlikeAfterPlayingAndAfterReopening) {
  struct Case {
    const char* name;
    std::vector<std::string> edits;  // at 1, 2 and 3 s, each on the selected box
    const char* savedAt;
  };
  const Case cases[] = {
      {"move", {"Move 0,0,0 3,0,0", "Move 0,0,0 0,2,0", "Move 0,0,0 0,0,-1"}, "2"},
      {"rotate", {"Rotate 2,1,0 30", "Rotate 2,1,0 60", "Rotate 2,1,0 -45"}, "2"},
      {"scale", {"Scale 2,1,0 2", "Scale 2,1,0 0.5", "Scale 2,1,0 3"}, "2"},
      {"move, rotate, scale", {"Move 0,0,0 3,0,0", "Rotate 5,1,0.5 90", "Scale 5,1,0.5 2"}, "2"},
      {"scale, then rotate and move", {"Scale 2,1,0 1.5", "Rotate 2,1,0 40", "Move 0,0,0 1,1,1"}, "2.5"},
      {"turns and scales about the base point", {"Rotate 2,1,0.5 30", "Scale 2,1,0.5 2", "Rotate 2,1,0.5 -90"}, "2"},
  };
  const std::vector<std::string> seeks = {"0", "0.5", "1", "1.5", "2", "2.5", "3"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> show;
    for (const std::string& t : seeks) show.insert(show.end(), {"TMN_Seek " + t, "List"});
    const std::string file = dir.File("pose.vdoc");
    std::vector<std::string> made = {"Box 0,0,0 4,2,1", "K"};
    for (size_t i = 0; i < c.edits.size(); ++i)
      made.insert(made.end(), {"TMN_Seek " + std::to_string(i + 1), "SelAll " + c.edits[i], "K"});
    made.insert(made.end(), show.begin(), show.end());
    made.insert(made.end(), {"TMN_Transport Play", "Wait 200", "TMN_Transport Stop"});
    made.insert(made.end(), show.begin(), show.end());
    made.insert(made.end(), {std::string("TMN_Seek ") + c.savedAt, "Save " + file});
    const HostRun saved = Run(made);
    ASSERT_EQ(saved.exitCode, 0) << saved.out;

    std::vector<std::string> args = {"--open", file};
    for (const std::string& m : show) args.insert(args.end(), {"-c", m});
    const HostRun reopened = RunHostProgram(args);
    ASSERT_EQ(reopened.exitCode, 0) << reopened.out;
    const std::vector<std::string> before = ListRests(saved.out), after = ListRests(reopened.out);
    ASSERT_EQ(before.size(), 2 * seeks.size()) << saved.out;
    ASSERT_EQ(after.size(), seeks.size()) << reopened.out;
    for (size_t i = 0; i < seeks.size(); ++i) {
      EXPECT_EQ(before[seeks.size() + i], before[i]) << "after playing, at " << seeks[i] << " s";
      EXPECT_EQ(after[i], before[i]) << "after opening, at " << seeks[i] << " s";
    }
  }
}

}  // namespace
}  // namespace vorlane::host::test
