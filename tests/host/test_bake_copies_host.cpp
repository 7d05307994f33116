// The animated-copy bakes as a user drives them: an extrusion made with
// history on a keyed circle is baked into a hidden source and a copy that
// plays on its own track and clip, validated, resampled; a box bound to a
// keyed cage is baked into a mesh copy that plays the cage's deformation
// (a wire, which gives no mesh, is listed, not counted);
// one Undo takes each bake back whole.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "timeline_host_layout.h"

namespace vorlane::host::test {
namespace {

class BakeCopiesHost : public HostMacroTest {};

// A circle keyed at 0 s and, moved 4 along X, at 1 s; a tube extruded from it with history.
const std::vector<std::string> kTubeScene = {
    "Circle 0,0,0 1", "Name Rim",      "TMN_Seek 0", "K",        "TMN_Seek 1", "Move 0,0,0 4,0,0", "K",
    "TMN_Seek 0",     "SelNone",       "SelName Rim", "RecordHistory", "ExtrudeCrv 2", "Name Tube", "SelNone"};

TEST_F(BakeCopiesHost, ABakedHistoryObjectLeavesAHiddenSourceAndACopyThatPlaysAndValidates) {
  const HostRun run = RunHostProgram(MacroArgs(With(kTubeScene, {
      "TMN_BakeHistoryTransform @Tube _Enter", "List", "TMN_Seek 1", "List", "TMN_Seek 0",
      "SelName Tube_baked", "TMN_DumpKeys", "Wait 50", "TMN_TimelineLayout", "SelNone", "TMN_ValidateHistoryBake _Enter"})));
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "[TMN] BakeHistoryTransform: baked 1 object(s) to layer TMN_HistoryBake\n")) << run.out;
  EXPECT_EQ(ListRestsNamed(run.out, "Tube"), (std::vector<std::string>{"\"Tube\" extrusion bbox=(-1,-1,0)-(1,1,2) history hidden",
                                                              "\"Tube\" extrusion bbox=(3,-1,0)-(5,1,2) history hidden"}));
  const std::string onLayer = " layer=\"TMN_HistoryBake\"";
  EXPECT_EQ(ListRestsNamed(run.out, "Tube_baked"), (std::vector<std::string>{"\"Tube_baked\" extrusion bbox=(-1,-1,0)-(1,1,2)" + onLayer,
                                                                    "\"Tube_baked\" extrusion bbox=(3,-1,0)-(5,1,2)" + onLayer}))
      << "the copy moves on its own track";
  const std::string dump = DumpsIn(run.out);
  EXPECT_TRUE(Has(dump, "-- Track: QuaternionKey --")) << dump;
  EXPECT_TRUE(Has(dump, "QuaternionKeys: 121")) << dump;
  // The bake opens the timeline and selects the copy's clip.
  const std::vector<LayoutStep> steps = SplitAtLayouts(run.out);
  ASSERT_FALSE(steps.empty());
  const LayoutRow* row = steps.front().layout.Row("Tube_baked");
  ASSERT_NE(row, nullptr) << run.out;
  EXPECT_TRUE(row->active) << run.out;
  EXPECT_TRUE(Has(run.out, "[TMN] ValidateHistoryBake: objects=1  fps=30.000  duration=4.000  samples=121\n")) << run.out;
  EXPECT_TRUE(std::regex_search(run.out, std::regex(R"(\[TMN\] Tube_baked -> Tube  compared=121/121  maxPos=0\.000000@[0-9.]+  )"
                                                   R"(maxRot=0\.000deg@[0-9.]+  OK\n)")))
      << run.out;
}

TEST_F(BakeCopiesHost, ValidatingObjectsThatAreNotBakedCopiesFindsNone) {
  const HostRun run = RunHostProgram(MacroArgs(With(kTubeScene, {"TMN_ValidateHistoryBake @Rim @Tube _Enter"})));
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "[TMN] ValidateHistoryBake: no HistoryBake objects found/selected.\n")) << run.out;
}

TEST_F(BakeCopiesHost, RefreshResamplesEveryHistoryTrackWithEnterAndEscapeCancels) {
  const HostRun run = RunHostProgram(MacroArgs(With(kTubeScene, {
      "TMN_BakeHistoryTransform @Tube _Enter", "TMN_RefreshHistoryTransform _Escape", "TMN_RefreshHistoryTransform _Enter",
      "TMN_RefreshHistoryTransform @Rim _Enter"})));
  EXPECT_EQ(run.exitCode, 1) << "Escape cancels\n" << run.out;
  EXPECT_TRUE(Has(run.out, "[TMN] HistoryTransform resample: ok=1  skipped=0  failed=0\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "[TMN] HistoryTransform resample: ok=0  skipped=1  failed=0\n")) << "the rim has no history\n"
                                                                                          << run.out;
  EXPECT_EQ(Count(run.out, "[TMN] HistoryTransform resample:"), 2u) << "nothing after Escape\n" << run.out;
}

TEST_F(BakeCopiesHost, OneUndoTakesAHistoryBakeBackWhole) {
  const HostRun run = RunHostProgram(MacroArgs(With(kTubeScene, {
      "TMN_BakeHistoryTransform @Tube _Enter", "Undo", "List", "SelName Tube", "TMN_DumpKeys", "SelNone", "TMN_Seek 1", "List"})));
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(ListRestsNamed(run.out, "Tube_baked").empty()) << run.out;
  EXPECT_EQ(ListRestsNamed(run.out, "Tube"), (std::vector<std::string>{"\"Tube\" extrusion bbox=(-1,-1,0)-(1,1,2) history",
                                                              "\"Tube\" extrusion bbox=(3,-1,0)-(5,1,2) history"}));
  EXPECT_FALSE(Has(DumpsIn(run.out), "HistoryTransform")) << "the source's sampled track went too\n" << run.out;
}

// A box and a wire inside it in a cage whose far top corner rises from z 2
// to 4 over the first second, both bound with KZQ1.
const std::vector<std::string> kCageScene = {
    "Box 0,0,0 2,2,2", "SelLast",    "Name Box1",     "Line 0.5,0.5,0.5 1.5,1.5,1.5", "Name Wire", "SelName Box1",
    "Cage",            "SelNone",    "SelLast",       "Name Cage1", "SelNone",   "TMN_Seek 0",   "SelName Cage1",
    "K",               "TMN_Seek 1", "PointsOn",      "MoveGrip 7 2,2,4",           "K",         "SelNone",
    "KZQ1 @Cage1 _Enter", "TMN_Seek 0"};

TEST_F(BakeCopiesHost, AMorphBakeGivesAMeshCopyThatPlaysTheCageAndOneUndoTakesItBack) {
  const HostRun run = RunHostProgram(MacroArgs(With(kCageScene, {
      "SelName Cage1", "TMN_MorphBake", "SelNone", "TMN_Seek 0.5", "List", "TMN_Seek 1", "List", "TMN_Seek 0", "Undo",
      "TMN_Seek 1", "List", "TMN_Seek 0", "Redo", "TMN_Seek 1", "List"})));
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "[TMN] MorphBake: controls=1 duration=4.000 fps=30.00\n[TMN]   Control has 2 bound target(s)\n"))
      << run.out;
  // The wire gives no mesh: it keeps a copy without a track, listed, not counted.
  EXPECT_TRUE(Has(run.out, "[TMN] MorphBake: baked 1 target(s) to layer TMN_MorphBake.\n"
                           "[TMN] MorphBake: Wire_baked kept without a track (no mesh sampled).\n")) << run.out;
  // The copy plays what the cage did to the box, which stays bound.
  const std::string onLayer = " layer=\"TMN_MorphBake\"";
  // Undo takes the copy and its track back; Redo brings both again.
  EXPECT_EQ(ListRestsNamed(run.out, "Box1_baked"), (std::vector<std::string>{"\"Box1_baked\" mesh bbox=(0,0,0)-(2,2,3)" + onLayer,
                                                                    "\"Box1_baked\" mesh bbox=(0,0,0)-(2,2,4)" + onLayer,
                                                                    "\"Box1_baked\" mesh bbox=(0,0,0)-(2,2,4)" + onLayer}))
      << run.out;
  EXPECT_EQ(ListRestsNamed(run.out, "Box1").size(), 4u) << run.out;
  for (const std::string& line : ListRestsNamed(run.out, "Box1")) EXPECT_NE(line, "\"Box1\" polysurface bbox=(0,0,0)-(2,2,2)");
  EXPECT_EQ(ListRestsNamed(run.out, "Wire_baked").size(), 3u) << run.out;
  EXPECT_EQ(ListRests(run.out).size(), 18u) << "5 objects, 3 after Undo, 5 after Redo\n" << run.out;
}

TEST_F(BakeCopiesHost, MorphBakeWithoutAControlSaysSoAndMakesNothing) {
  const HostRun run = RunHostProgram(MacroArgs({"Box 0,0,0 1,1,1", "Name Box", "SelNone", "TMN_MorphBake _Enter", "List"}));
  EXPECT_EQ(run.exitCode, 1) << run.out;
  EXPECT_FALSE(Has(run.out, "_baked")) << run.out;
}

// A bake that finds nothing to take (a cage whose captives are gone, an
// object made without history, for the animated copy and for the proxy frames) refuses before it changes anything: no layer,
// no undo step, and a Save after it writes the bytes a Save before it wrote.
TEST_F(BakeCopiesHost, ARefusedBakeLeavesTheDocumentAsItWas) {
  const HostRun run = Run(With(kCageScene, {
      "Circle 0,10,0 1", "Name Hoop", "SelNone", "SelName Box1", "SelName Wire", "Delete", "SelNone", "Save before.vdoc",
      "UndoRecords", "SelName Cage1", "TMN_MorphBake", "SelNone", "Save morph.vdoc", "UndoRecords",
      "TMN_BakeHistoryTransform @Hoop _Enter", "Save history.vdoc", "UndoRecords", "TMN_BakeHistoryPP @Hoop _Enter",
      "Save proxy.vdoc", "UndoRecords"}));
  EXPECT_TRUE(Has(run.out, "[TMN] No morph targets baked.\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "[TMN] No valid construction-history objects could be baked.\n")) << run.out;
  const std::string before = ReadFileBytes(dir.File("before.vdoc"));
  ASSERT_FALSE(before.empty()) << run.out;
  EXPECT_EQ(FirstDifference(before, ReadFileBytes(dir.File("morph.vdoc"))), "equal") << "the morph bake";
  EXPECT_EQ(FirstDifference(before, ReadFileBytes(dir.File("history.vdoc"))), "equal") << "the history bake";
  EXPECT_EQ(FirstDifference(before, ReadFileBytes(dir.File("proxy.vdoc"))), "equal") << "the history-proxy bake";
  std::vector<std::string> counts;
  for (const Printed& command : SplitAtCommands(run.out))
    if (command.command == "UndoRecords") counts.push_back(JoinedLines(command.lines));
  ASSERT_EQ(counts.size(), 4u) << run.out;
  EXPECT_EQ(counts[1], counts[0]) << "no undo step for the morph bake";
  EXPECT_EQ(counts[2], counts[0]) << "no undo step for the history bake";
  EXPECT_EQ(counts[3], counts[0]) << "no undo step for the history-proxy bake";
}

}  // namespace
}  // namespace vorlane::host::test
