// vorlane-host with history, extrusions and blocks: an extrusion made with
// history follows its curve, also after a save and an open; the XYZ
// commands on an extrusion and a block instance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host_test_util.h"

namespace vorlane::host::test {
namespace {

class HistoryCommandsHost : public HostMacroTest {};

TEST_F(HistoryCommandsHost, AnExtrusionWithHistoryFollowsItsCurveAndKeepsItsHistoryThroughSaveAndOpen) {
  const std::string file = dir.File("history.vdoc");
  const HostRun run = RunHostProgram({"--plugin", "none", "-c", "Circle 0,0,0 1", "-c", "Name Rim", "-c", "ExtrudeCrv 2",
                                      "-c", "Name Wall", "-c", "History Record Yes _Enter", "-c", "SelNone", "-c",
                                      "SelName Rim", "-c", "ExtrudeCrv 3", "-c", "Name Tube", "-c", "SelNone", "-c",
                                      "SelName Rim", "-c", "Move 0,0,0 4,0,0", "-c", "List", "--save", file});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "History: Record=Yes Update=Yes\n")) << run.out;
  // Made without history, the wall stays where it was made; the tube follows the rim.
  const std::vector<std::string> after = ListRests(run.out);
  ASSERT_EQ(after.size(), 3u) << run.out;
  EXPECT_EQ(after[0], "\"Rim\" curve bbox=(3,-1,0)-(5,1,0)");
  EXPECT_EQ(after[1], "\"Wall\" extrusion bbox=(-1,-1,0)-(1,1,2)");
  EXPECT_EQ(after[2], "\"Tube\" extrusion bbox=(3,-1,0)-(5,1,3) history");

  const HostRun reopened = RunHostProgram({"--plugin", "none", "--open", file, "-c", "SelName Rim",
                                           "-c", "Move 0,0,0 0,10,0", "-c", "List"});
  ASSERT_EQ(reopened.exitCode, 0) << reopened.out;
  const std::vector<std::string> moved = ListRests(reopened.out);
  ASSERT_EQ(moved.size(), 3u) << reopened.out;
  EXPECT_EQ(moved[2], "\"Tube\" extrusion bbox=(3,9,0)-(5,11,3) history");
}

// Undo of a move that updated an extrusion's history takes back both; Redo
// then redoes both, and a second Undo and Redo do the same.
TEST_F(HistoryCommandsHost, RedoAfterUndoingAMoveThatUpdatedHistory) {
  const HostRun run = RunHostProgram({"--plugin", "none", "-c", "Circle 0,0,0 1", "-c", "Name Rim", "-c",
                                      "History Record Yes _Enter", "-c", "ExtrudeCrv 3", "-c", "Name Tube", "-c",
                                      "SelNone", "-c", "SelName Rim", "-c", "Move 0,0,0 4,0,0", "-c", "Undo", "-c",
                                      "List", "-c", "Redo", "-c", "List", "-c", "Undo", "-c", "Redo", "-c", "List"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_FALSE(Has(run.out, "Nothing to redo.")) << run.out;
  const std::vector<std::string> lines = ListRests(run.out);
  ASSERT_EQ(lines.size(), 6u) << run.out;
  const std::vector<std::string> back = {"\"Rim\" curve bbox=(-1,-1,0)-(1,1,0)",
                                         "\"Tube\" extrusion bbox=(-1,-1,0)-(1,1,3) history"};
  const std::vector<std::string> moved = {"\"Rim\" curve bbox=(3,-1,0)-(5,1,0)",
                                          "\"Tube\" extrusion bbox=(3,-1,0)-(5,1,3) history"};
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 2), back);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 4), moved);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.end()), moved);
}

TEST_F(HistoryCommandsHost, RecordHistoryCoversTheNextCommandOnly) {
  const HostRun run = RunHostProgram({"--plugin", "none", "-c", "Line 0,0,0 1,0,0", "-c", "Name Edge", "-c",
                                      "RecordHistory", "-c", "ExtrudeCrv 1", "-c", "SelNone",
                                      "-c", "SelName Edge", "-c", "ExtrudeCrv 2", "-c", "List"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::vector<std::string> lines = ListRests(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_TRUE(Has(lines[1], " history")) << lines[1];
  EXPECT_FALSE(Has(lines[2], " history")) << lines[2];
}

TEST_F(HistoryCommandsHost, BlocksAreDefinedInsertedAndReopened) {
  const std::string file = dir.File("blocks.vdoc");
  const HostRun run = RunHostProgram({"--plugin", "none", "-c", "Box 0,0,0 2,1,1", "-c", "Block 0,0,0 Crate", "-c",
                                      "Insert crate 10,0,0", "-c", "Insert Missing 0,0,0", "-c", "List", "--save", file});
  EXPECT_EQ(run.exitCode, 1) << run.out;  // the missing block fails, the rest runs
  EXPECT_TRUE(Has(run.out, "Insert: there is no block named Missing.\n")) << run.out;
  const std::vector<std::string> lines = ListRests(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_EQ(lines[0], "\"\" block instance bbox=(0,0,0)-(2,1,1)");
  EXPECT_EQ(lines[1], "\"\" block instance bbox=(10,0,0)-(12,1,1)");
  const HostRun reopened = RunHostProgram({"--plugin", "none", "--open", file, "-c", "Insert Crate 0,5,0", "-c", "List"});
  ASSERT_EQ(reopened.exitCode, 0) << reopened.out;
  EXPECT_EQ(ListRests(reopened.out).back(), "\"\" block instance bbox=(0,5,0)-(2,6,1)");
}

TEST_F(HistoryCommandsHost, XYZCommandsFrameExtrusionsAndBlockInstances) {
  const std::string file = dir.File("framed.vdoc");
  const HostRun run = RunHostProgram({"-c", "Polyline 0,0,0 10,0,0 10,4,0 0,4,0 0,0,0 _Enter", "-c", "ExtrudeCrv 2",
                                      "-c", "XYZAI", "-c", "Box 20,0,0 22,1,1", "-c", "Block 20,0,0 Crate", "-c",
                                      "XYZSetBasePoint", "--save", file});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "XYZAI: updated 1 object(s), skipped 0, failed 0.\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "Stored base point for 1 object(s).\n")) << run.out;
  // The extrusion and the instance come back framed (the curve has none): deleting finds both frames.
  const HostRun reopened = RunHostProgram({"--open", file, "-c", "SelAll XYZDelete"});
  EXPECT_EQ(reopened.exitCode, 0) << reopened.out;
  EXPECT_TRUE(Has(reopened.out, "Deleted XYZ coordinate for 2 object(s).\n")) << reopened.out;
}

// A document of format 1.1 (blocks, an extrusion with history) stays readable,
// and its history still works.
TEST_F(HistoryCommandsHost, ReadsFormatVersionOneOneWithItsBlocksAndHistory) {
  const HostRun run = RunHostProgram({"--plugin", "none", "--open",
                                      std::string(VORLANE_TEST_DATA_DIR) + "/host/document_v1_1.vdoc", "-c", "List", "-c",
                                      "SelName Rim", "-c", "Move 0,0,0 0,0,2", "-c", "Insert Crate 0,-5,0", "-c", "List"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::vector<std::string> lines = ListRests(run.out);
  ASSERT_EQ(lines.size(), 4u + 5u) << run.out;
  EXPECT_EQ(lines[0], "\"Rim\" curve bbox=(-1,-1,0)-(1,1,0)");
  EXPECT_EQ(lines[1], "\"Tube\" extrusion bbox=(-1,-1,0)-(1,1,3) history");
  EXPECT_EQ(lines[2], "\"\" block instance bbox=(5,0,0)-(7,1,1)");
  EXPECT_EQ(lines[3], "\"\" block instance bbox=(10,0,0)-(12,1,1)");
  EXPECT_EQ(lines[5], "\"Tube\" extrusion bbox=(-1,-1,2)-(1,1,5) history");
  EXPECT_EQ(lines[8], "\"\" block instance bbox=(0,-5,0)-(2,-4,1)");
}

}  // namespace
}  // namespace vorlane::host::test

// ---- keyed block instances ----
// A bar made a block (and that block nested in another), keyed at 0 s,
// turned a quarter about its centre and keyed at 1 s, then played, sought in
// several orders, saved and opened again in a fresh host.
namespace vorlane::host::test {
namespace block_poses {

struct Box3 {
  double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
};

// The keyed pose of the 1 x 3 x 1 bar at t: its base point (the block's
// insertion point, the origin) runs from (0,0,0) to (2,1,0) while the bar
// turns from 0 to 90 degrees about Z.
Box3 KeyedBar(double t) {
  const double a = t * M_PI / 2, c = std::cos(a), s = std::sin(a);
  Box3 box;
  for (int i = 0; i < 3; ++i) box.lo[i] = 1e300, box.hi[i] = -1e300;
  for (int k = 0; k < 8; ++k) {
    const double x = k & 1 ? 1 : 0, y = k & 2 ? 3 : 0, z = k & 4 ? 1 : 0;
    const double p[3] = {2 * t + c * x - s * y, t + s * x + c * y, z};
    for (int i = 0; i < 3; ++i) box.lo[i] = std::min(box.lo[i], p[i]), box.hi[i] = std::max(box.hi[i], p[i]);
  }
  return box;
}

// The box of the List line of the object named `name` in each List block
// after `from`, in order.
std::vector<Box3> ListedBoxes(const std::string& out, const std::string& name, size_t from = 0) {
  std::vector<Box3> boxes;
  const std::string quoted = "\"" + name + "\" ";
  for (size_t at = out.find("Command: List\n", from); at != std::string::npos; at = out.find("Command: List\n", at + 1)) {
    const size_t end = out.find("Command: ", at + 14);
    for (const ListLine& line : ListLines(out.substr(at + 14, end == std::string::npos ? std::string::npos : end - at - 14))) {
      if (line.rest.compare(0, quoted.size(), quoted) != 0) continue;
      const size_t b = line.rest.find("bbox=(");
      Box3 box;
      if (b != std::string::npos &&
          std::sscanf(line.rest.c_str() + b, "bbox=(%lf,%lf,%lf)-(%lf,%lf,%lf)", &box.lo[0], &box.lo[1], &box.lo[2],
                      &box.hi[0], &box.hi[1], &box.hi[2]) == 6)
        boxes.push_back(box);
    }
  }
  return boxes;
}

// List prints six significant digits: 1e-5 and the last digit's rounding.
void ExpectBox(const Box3& listed, const Box3& expected, const std::string& what) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(listed.lo[i], expected.lo[i], 1e-5 + 1e-9) << what << " min[" << i << "]";
    EXPECT_NEAR(listed.hi[i], expected.hi[i], 1e-5 + 1e-9) << what << " max[" << i << "]";
  }
}

// The bar as a block instance named Bar1; nested, the Bar block inside an
// Outer block whose instance is Bar1.
std::vector<std::string> KeyedBlock(bool nested) {
  std::vector<std::string> m = {"Box 0,0,0 1,3,1", "SelLast", "Block 0,0,0 Bar"};
  if (nested) m.insert(m.end(), {"SelAll", "Block 0,0,0 Outer"});
  m.insert(m.end(), {"SelAll", "Name Bar1", "SelNone", "SelName Bar1", "K", "TMN_Seek 1", "Rotate 0.5,1.5,0.5 90", "K",
                     "SelNone"});
  return m;
}

}  // namespace block_poses

TEST(BlockPosesHost, KeyedInstancePlaysSeeksAndReopensInItsKeyedPose) {
  using namespace block_poses;
  const std::vector<std::vector<double>> orders = {
      {0, 0.5, 1}, {1, 0.5, 0}, {0.5, 0, 1, 0, 0.5}, {1, 0, 1, 0.5, 0.5, 0}};
  for (const bool nested : {false, true}) {
    TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", dir.Path());
    std::vector<std::string> macros = KeyedBlock(nested);
    std::vector<double> times;
    // Played from 0 s past its last key, paused, then sought.
    macros.insert(macros.end(), {"TMN_Seek 0", "TMN_Transport Play", "Wait 1500", "TMN_Transport Pause"});
    for (const std::vector<double>& order : orders)
      for (const double t : order) {
        char seek[32];
        std::snprintf(seek, sizeof seek, "TMN_Seek %g", t);
        macros.insert(macros.end(), {seek, "List"});
        times.push_back(t);
      }
    macros.insert(macros.end(), {"TMN_Seek 1", "Save " + dir.File("block.vdoc")});
    const HostRun run = RunHostProgram(MacroArgs(macros), dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    const std::vector<Box3> listed = ListedBoxes(run.out, "Bar1", run.out.find("Command: TMN_Transport"));
    ASSERT_EQ(listed.size(), times.size()) << run.out;
    for (size_t i = 0; i < times.size(); ++i)
      ExpectBox(listed[i], KeyedBar(times[i]), (nested ? "nested t=" : "t=") + std::to_string(times[i]) + " seek " + std::to_string(i));

    // Saved at 1 s, opened in a fresh host: the instance takes its rest afresh.
    const HostRun reopened = RunHostProgram(
        MacroArgs({"Open " + dir.File("block.vdoc"), "List", "TMN_Seek 0", "List", "TMN_Seek 0.5", "List", "TMN_Seek 1", "List"}),
        dir.Path());
    ASSERT_EQ(reopened.exitCode, 0) << reopened.err << reopened.out;
    const std::vector<Box3> again = ListedBoxes(reopened.out, "Bar1");
    ASSERT_EQ(again.size(), 4u) << reopened.out;
    const double reopenedTimes[] = {1, 0, 0.5, 1};
    for (size_t i = 0; i < 4; ++i)
      ExpectBox(again[i], KeyedBar(reopenedTimes[i]), (nested ? "nested reopened t=" : "reopened t=") + std::to_string(reopenedTimes[i]));
  }
}

namespace block_poses {

// The boxes block references store in a saved file, in table order: each
// ON_InstanceRef record holds, after its class id, the definition id, the
// placement and the box.
std::vector<Box3> StoredReferenceBoxes(const std::string& bytes) {
  // b0f8a3d2-4c61-4e9a-9d1f-6a2c5e8b7f13, as the archive writes a uuid
  static const unsigned char kClassId[16] = {0xd2, 0xa3, 0xf8, 0xb0, 0x61, 0x4c, 0x9a, 0x4e,
                                             0x9d, 0x1f, 0x6a, 0x2c, 0x5e, 0x8b, 0x7f, 0x13};
  // class id, class-data chunk header, the reference's versioned chunk header, definition id, placement
  constexpr size_t kBoxAfterClassId = 16 + 12 + 20 + 16 + 128;
  std::vector<Box3> boxes;
  const std::string id(reinterpret_cast<const char*>(kClassId), sizeof kClassId);
  for (size_t at = bytes.find(id); at != std::string::npos; at = bytes.find(id, at + 1)) {
    if (at + kBoxAfterClassId + 48 > bytes.size()) break;
    double v[6];
    std::memcpy(v, bytes.data() + at + kBoxAfterClassId, sizeof v);
    boxes.push_back({{v[0], v[1], v[2]}, {v[3], v[4], v[5]}});
  }
  return boxes;
}

}  // namespace block_poses

// A turned block reference stores the box of its present pose, whatever
// poses it went through: after a thousand seeks that turn it back and forth,
// the box saved at rest is the bar's 1 x 3 and the one saved turned is 3 x 1.
TEST(BlockPosesHost, TheStoredBoxOfATurnedReferenceIsThatOfItsPose) {
  using namespace block_poses;
  TempDir dir;
  ScopedEnv config("XDG_CONFIG_HOME", dir.Path());
  std::vector<std::string> macros = {"Box 0,0,0 1,3,1", "SelAll",     "Block 0,0,0 Bar", "Name BarA",   "SelNone",
                                     "Insert Bar 5,0,0", "Name BarB", "SelNone",         "SelName BarB", "K",
                                     "TMN_Seek 1",      "SelNone",    "SelName BarB",    "Rotate 5.5,1.5,0.5 90",
                                     "K",               "SelNone"};
  for (int i = 0; i < 500; ++i) macros.insert(macros.end(), {"TMN_Seek 0.5", i % 2 ? "TMN_Seek 0.25" : "TMN_Seek 0.75"});
  macros.insert(macros.end(), {"TMN_Seek 0", "Save " + dir.File("rest.vdoc"), "TMN_Seek 1", "Save " + dir.File("turned.vdoc")});
  const std::string script = dir.File("seeks.macro");
  std::string text;
  for (const std::string& m : macros) text += m + "\n";
  WriteFileBytes(script, text);
  const HostRun run = RunHostProgram({"--script", script}, dir.Path());
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0);
  const std::vector<Box3> rest = StoredReferenceBoxes(ReadFileBytes(dir.File("rest.vdoc")));
  const std::vector<Box3> turned = StoredReferenceBoxes(ReadFileBytes(dir.File("turned.vdoc")));
  ASSERT_EQ(rest.size(), 2u);
  ASSERT_EQ(turned.size(), 2u);
  ExpectBox(rest[0], {{0, 0, 0}, {1, 3, 1}}, "BarA");
  ExpectBox(rest[1], {{5, 0, 0}, {6, 3, 1}}, "BarB at rest");
  ExpectBox(turned[1], {{4, 1, 0}, {7, 2, 1}}, "BarB turned");
}

}  // namespace vorlane::host::test
