// The Alembic export as a user runs it: the timeline's Export ABC button
// (3098) with the save dialog answered, on the demo's scene and on small
// ones; what the archive holds read back with our own reader and compared
// with where List puts the objects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <map>

#include "AbcArchiveReader.h"
#include "abc_archive_reading.h"
#include "host_test_util.h"
#include "on_point.h"
#include "on_xform.h"

using namespace vorlane::host::test;

namespace {

// The largest turn, in degrees, between the object's world rotations at two
// neighbouring samples of [0, end] at `fps`: a frame flip shows as a turn
// near 180 degrees.
double AbcLargestTurnPerFrame(const abcdump::ArchiveData& data, const std::string& id, double end, double fps) {
  AbcNodeIndex index;
  index.Add(data.top);
  double largest = 0.0;
  ON_Xform previous;
  const int frames = static_cast<int>(std::lround(end * fps));
  for (int f = 0; f <= frames; ++f) {
    std::map<std::string, ON_BoundingBox> boxes;
    std::map<std::string, ON_Xform> worlds;
    AbcWorldBoxes(data, index, data.top, ON_Xform::IdentityTransformation, f / fps, boxes, &worlds);
    if (!worlds.count(id)) return -1.0;
    const ON_Xform world = worlds.at(id);
    if (f > 0) {
      // trace(Rp^T R) = 1 + 2 cos(angle) for the rotation parts.
      double trace = 0.0;
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) trace += previous.m_xform[r][c] * world.m_xform[r][c];
      const double angle = std::acos(std::clamp((trace - 1.0) / 2.0, -1.0, 1.0)) * 180.0 / ON_PI;
      largest = std::max(largest, angle);
    }
    previous = world;
  }
  return largest;
}

double AbcBoxDistance(const ON_BoundingBox& a, const ON_BoundingBox& b) {
  return std::max(a.m_min.DistanceTo(b.m_min), a.m_max.DistanceTo(b.m_max));
}

// The archive's box of an object against List's: the centres within
// `tolerance`, and the mesh inside List's box. List gives a B-rep's box from
// its transformed control points, which for a turned sphere is larger than
// the sphere; a mesh of a planar object spans it exactly (checked apart).
void AbcExpectSameBox(const ON_BoundingBox& archived, const ON_BoundingBox& listed, double tolerance,
                      const std::string& what) {
  EXPECT_LE(archived.Center().DistanceTo(listed.Center()), tolerance) << what;
  for (int i = 0; i < 3; ++i) {
    EXPECT_GE(archived.m_min[i], listed.m_min[i] - tolerance) << what;
    EXPECT_LE(archived.m_max[i], listed.m_max[i] + tolerance) << what;
  }
  EXPECT_GE(archived.Diagonal().Length(), 0.7 * listed.Diagonal().Length()) << what;
}

}  // namespace

// On the demo's scene (K keys, GD1 along the rim, XZ1, BZ1, constraints,
// deformers): the phase lines, the archive's nodes where List puts the
// objects at three times, and the scene as it was.
TEST(AbcExportCommandHost, DemoSceneExportsWhatListShowsAndLeavesTheSceneAsItWas) {
  TempDir config, output;
  ScopedEnv settings("XDG_CONFIG_HOME", config.Path());
  ScopedEnv debug("TMN_ABC_EXPORT_DEBUG", "1");
  const std::string path = output.File("demo.abc");
  // The demo ends with the ball's row picked in the timeline: with nothing
  // selected the export takes every animated object.
  const std::string before = output.File("before.vdoc"), after = output.File("after.vdoc");
  std::vector<std::string> macros = {"SelNone", "TMN_Seek 0.5", "TMN_BuildInfo", "List"};
  macros = AbcConcat(macros, AbcExportClickSaved(path, before, after));
  macros = AbcConcat(macros, {"TMN_BuildInfo", "List", "TMN_Seek 0", "List", "TMN_Seek 1", "List",
                              "TMN_Seek 2.5", "List"});
  const HostRun run = RunHostProgram(
      MacroArgs(macros, {"--script", std::string(VORLANE_SOURCE_DIR) + "/examples/demo.macro"}), output.Path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const size_t mine = run.out.rfind("Command: PanelSize");
  ASSERT_NE(mine, std::string::npos);
  const std::string& out = run.out;

  // The phase lines in their order, then the result.
  size_t at = mine;
  for (const char* phase : {"Prepare export state", "Capture call pose", "Prepare preview cache", "Reset objects",
                            "Collect export objects", "Build sampling timeline", "Seek to start pose",
                            "Capture reference mesh", "Sampling", "Write Alembic"}) {
    at = out.find(std::string("[ABC Export] ") + phase + ": ", at);
    ASSERT_NE(at, std::string::npos) << phase << "\n" << out.substr(mine);
  }
  EXPECT_NE(out.find("[ABC Export] Export complete: " + path + "\n", at), std::string::npos) << out.substr(mine);

  // The scene as it was: time, transport, proxies and every object, the
  // planar IK arm included (its pose is a function of the time).
  const size_t firstInfo = out.rfind("[TMN] Playing=", mine);
  const size_t secondInfo = out.find("[TMN] Playing=", mine);
  ASSERT_NE(secondInfo, std::string::npos);
  EXPECT_EQ(out.substr(firstInfo, out.find('\n', firstInfo) - firstInfo),
            out.substr(secondInfo, out.find('\n', secondInfo) - secondInfo));
  EXPECT_NE(out.find("[TMN] Playing=0  Time=0.500000", secondInfo), std::string::npos);
  const std::vector<std::vector<ListLine>> lists = AbcListsAfter(out, out.rfind("Command: List", mine));
  ASSERT_EQ(lists.size(), 5u);
  ASSERT_EQ(lists[0].size(), lists[1].size());
  for (size_t i = 0; i < lists[0].size(); ++i) {
    EXPECT_EQ(lists[0][i].id, lists[1][i].id);
    EXPECT_EQ(lists[0][i].rest, lists[1][i].rest);
  }
  const std::string saved = ReadFileBytes(before);
  ASSERT_FALSE(saved.empty());
  EXPECT_TRUE(saved == ReadFileBytes(after)) << FirstDifference(saved, ReadFileBytes(after));

  // At 0, 1 and 2.5 s every exported object's mesh, placed by its sampled
  // transforms, spans the box List gives within 1e-5 of the model's size.
  const double times[] = {0.0, 1.0, 2.5};
  size_t compared = 0;
  for (int k = 0; k < 3; ++k) {
    abcdump::ArchiveData data;
    const std::map<std::string, ON_BoundingBox> archive = AbcReadWorldBoxes(path, times[k], data);
    if (k == 0) {
      ASSERT_EQ(data.top.children.size(), 1u);
      EXPECT_EQ(data.top.children[0].name, "RhinoScene");
      EXPECT_EQ(data.top.children[0].meta.count("FramesPerTimeUnit"), 1u);
      EXPECT_GE(archive.size(), 10u) << "a node for each animated object";
    }
    ON_BoundingBox model;
    for (const ListLine& line : lists[2 + k]) {
      ON_BoundingBox box;
      if (AbcListBox(line.rest, box)) model.Union(box);
    }
    const double tolerance = 1e-5 * model.Diagonal().Length();
    for (const ListLine& line : lists[2 + k]) {
      ON_BoundingBox listed;
      const auto found = archive.find(line.id);
      if (found == archive.end() || !AbcListBox(line.rest, listed)) continue;
      AbcExpectSameBox(found->second, listed, tolerance, "t=" + std::to_string(times[k]) + " " + line.rest);
      ++compared;
    }
  }
  EXPECT_GE(compared, 30u);

  // The ball that follows the rim turns smoothly: no sample flips its frame.
  std::string ballId;
  for (const ListLine& line : lists[2])
    if (line.rest.rfind("\"Ball\" ", 0) == 0) ballId = line.id;
  abcdump::ArchiveData data;
  AbcReadWorldBoxes(path, 0.0, data);
  const double turn = AbcLargestTurnPerFrame(data, ballId, 4.0, 30.0);
  EXPECT_GE(turn, 0.0) << "the ball has a node";
  EXPECT_LT(turn, 20.0);
  EXPECT_GT(turn, 0.5) << "the ball turns as it follows the rim";
}

TEST(AbcExportCommandHost, NothingAnimatedSaysSoAndWritesNoFile) {
  TempDir config, output;
  ScopedEnv settings("XDG_CONFIG_HOME", config.Path());
  const std::string path = output.File("none.abc");
  const HostRun run =
      RunHostProgram(MacroArgs(AbcConcat({"Box 0,0,0 1,1,1", "SelNone"}, AbcExportClick(path))), output.Path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Count(run.out, "[ABC Export] Nothing to export.\n"), 1u) << run.out;
  EXPECT_FALSE(Has(run.out, "Export complete"));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(output.Path()), {}), 0) << "no file of the export's own";
}

// A keyed box and an exploded-view offset: the debug switches add the
// export's lines, an existing destination is replaced by the new archive.
TEST(AbcExportCommandHost, SwitchesTurnTheLinesOnAndOffAndAnExistingFileIsReplaced) {
  const std::vector<std::string> scene = {"Box 0,0,0 1,1,1", "Name Keyed", "SelName Keyed", "K",  "TMN_Seek 1",
                                          "SelNone",         "SelName Keyed", "Move 0,0,0 3,0,0", "K", "SelNone",
                                          "Box 5,0,0 6,1,1", "Name Exploded", "TMN_Seek 0", "SelName Exploded", "BZ1",
                                          "TMN_Seek 1",      "SelName Exploded", "Move 0,0,0 0,2,0", "BZ1", "SelNone"};
  for (const bool on : {false, true}) {
    TempDir config, output;
    ScopedEnv settings("XDG_CONFIG_HOME", config.Path());
    ScopedEnv debug("TMN_ABC_EXPORT_DEBUG", on ? "yes" : "0");
    const std::string path = output.File("scene.abc");
    WriteFileBytes(path, "an earlier file");
    std::vector<std::string> macros = AbcConcat(scene, AbcExportClick(path));
    macros.insert(macros.end() - 1, "Answer Yes");  // replace the file
    macros.push_back("TMN_Seek 1");
    macros.push_back("List");
    const HostRun run = RunHostProgram(MacroArgs(macros), output.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Has(run.out, "[ABC Export] Export complete: " + path + "\n")) << run.out;
    EXPECT_EQ(Has(run.out, "[ABC Export] Collect export objects: "), on) << run.out;
    EXPECT_EQ(Has(run.out, "[ABC Export] No objects selected; exporting current animation tracks.\n"), on);
    EXPECT_EQ(Has(run.out, "[ABC Export] Using 121 sample time point(s).\n"), on);
    abcdump::ArchiveData data;
    const std::map<std::string, ON_BoundingBox> boxes = AbcReadWorldBoxes(path, 1.0, data);
    ASSERT_EQ(boxes.size(), 2u);
    const std::vector<std::vector<ListLine>> lists = AbcListsAfter(run.out, 0);
    ASSERT_FALSE(lists.empty());
    for (const ListLine& line : lists.back()) {
      ON_BoundingBox listed;
      ASSERT_TRUE(AbcListBox(line.rest, listed));
      ASSERT_EQ(boxes.count(line.id), 1u) << line.rest;
      EXPECT_LE(AbcBoxDistance(boxes.at(line.id), listed), 1e-5 * 10) << line.rest;
    }
  }
}

namespace {

// The numbers of a List line after its box marker, in order; empty without a box.
std::vector<double> AbcListNumbers(const std::string& rest) {
  std::vector<double> numbers;
  ON_BoundingBox box;
  if (!AbcListBox(rest, box)) return numbers;
  for (int i = 0; i < 3; ++i) numbers.push_back(box.m_min[i]);
  for (int i = 0; i < 3; ++i) numbers.push_back(box.m_max[i]);
  return numbers;
}

// Seeks to each time of `times` and lists.
std::vector<std::string> AbcSeekAndList(const std::vector<double>& times) {
  std::vector<std::string> macros;
  for (const double t : times) {
    char seek[32];
    std::snprintf(seek, sizeof seek, "TMN_Seek %g", t);
    macros.insert(macros.end(), {seek, "List"});
  }
  return macros;
}

// 0 to 4 s in steps of 0.25 s, forward, backward and shuffled; then an
// export, a Save before and after it writing the same bytes; then forward
// and shuffled again. Every List of the same time
// gives every object the same line, its box within 1e-5 (List prints six
// digits: 1e-5 and the last digit's rounding).
void ExpectPosesFollowTheTimeOnly(const std::vector<std::string>& scene, const std::vector<std::string>& args,
                                  const std::string& workDir, const std::string& abcPath) {
  std::vector<double> forward;
  for (int i = 0; i <= 16; ++i) forward.push_back(0.25 * i);
  const std::vector<double> backward(forward.rbegin(), forward.rend());
  const std::vector<double> shuffled = {2.5, 0.75, 4, 0, 1.25, 3.5, 0.25, 2, 3.75, 1, 0.5, 2.75, 1.75, 3, 2.25, 3.25, 1.5};
  ASSERT_EQ(shuffled.size(), forward.size());
  std::vector<double> times;
  std::vector<std::string> macros = scene;
  macros.push_back("SelNone");
  for (const std::vector<double>* order : std::initializer_list<const std::vector<double>*>{&forward, &backward, &shuffled}) {
    macros = AbcConcat(macros, AbcSeekAndList(*order));
    times.insert(times.end(), order->begin(), order->end());
  }
  const std::string before = workDir + "/before-times.vdoc", after = workDir + "/after-times.vdoc";
  macros = AbcConcat(macros, AbcExportClickSaved(abcPath, before, after));
  for (const std::vector<double>* order : std::initializer_list<const std::vector<double>*>{&forward, &shuffled}) {
    macros = AbcConcat(macros, AbcSeekAndList(*order));
    times.insert(times.end(), order->begin(), order->end());
  }
  const HostRun run = RunHostProgram(MacroArgs(macros, args), workDir);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_TRUE(Has(run.out, "[ABC Export] Export complete: " + abcPath + "\n"));
  const std::string saved = ReadFileBytes(before);
  ASSERT_FALSE(saved.empty());
  EXPECT_TRUE(saved == ReadFileBytes(after)) << "the export changes the document: " << FirstDifference(saved, ReadFileBytes(after));
  std::vector<std::vector<ListLine>> lists = AbcListsAfter(run.out, 0);
  ASSERT_GE(lists.size(), times.size());
  lists.erase(lists.begin(), lists.end() - static_cast<std::ptrdiff_t>(times.size()));
  std::map<double, size_t> first;
  size_t compared = 0;
  for (size_t k = 0; k < times.size(); ++k) {
    const auto [at, fresh] = first.emplace(times[k], k);
    if (fresh) continue;
    const std::vector<ListLine>& a = lists[at->second];
    const std::vector<ListLine>& b = lists[k];
    ASSERT_EQ(a.size(), b.size()) << "t=" << times[k];
    for (size_t i = 0; i < a.size(); ++i) {
      const std::string what = "t=" + std::to_string(times[k]) + " list " + std::to_string(k) + ": " + a[i].rest + " | " + b[i].rest;
      EXPECT_EQ(a[i].id, b[i].id) << what;
      const std::vector<double> na = AbcListNumbers(a[i].rest), nb = AbcListNumbers(b[i].rest);
      ASSERT_EQ(na.size(), nb.size()) << what;
      for (size_t j = 0; j < na.size(); ++j) EXPECT_NEAR(na[j], nb[j], 1e-5 + 1e-9) << what;
      EXPECT_EQ(a[i].rest.substr(0, a[i].rest.find(" bbox=")), b[i].rest.substr(0, b[i].rest.find(" bbox="))) << what;
      ++compared;
    }
  }
  EXPECT_GT(compared, 0u);
}

}  // namespace

// A planar IK arm reaching for a ball that follows a rim, played and paused
// after it was bound: every pose is the same for the same time, whatever
// was sought or exported before.
TEST(AbcExportCommandHost, PlanarIKArmPosesFollowTheTimeOnly) {
  TempDir config, output;
  ScopedEnv settings("XDG_CONFIG_HOME", config.Path());
  const std::vector<std::string> scene = {
      "Circle 2,1.5,0 2.5", "Name Rim", "Sphere 1,1,4 1", "Name Ball", "GD1 @Rim @Ball", "SelNone", "TMN_Seek 0",
      "Box 1.85,1.35,-0.15 2.15,1.65,0.15", "Name Shoulder", "Box 2.75,2.55,-0.15 3.05,2.85,0.15", "Name Elbow",
      "Box 4.25,2.55,-0.15 4.55,2.85,0.15", "Name Hand", "SelName Shoulder", "SelName Elbow", "SelName Hand",
      "XYZSetBasePoint", "SelNone", "TMN_PlanarIK @Shoulder @Elbow @Hand @Ball _Enter", "TMN_Transport Play", "Wait 700",
      "TMN_Transport Pause"};
  ExpectPosesFollowTheTimeOnly(scene, {}, output.Path(), output.File("arm.abc"));
}

// The same on the demo's whole scene.
TEST(AbcExportCommandHost, DemoScenePosesFollowTheTimeOnly) {
  TempDir config, output;
  ScopedEnv settings("XDG_CONFIG_HOME", config.Path());
  ExpectPosesFollowTheTimeOnly({}, {"--script", std::string(VORLANE_SOURCE_DIR) + "/examples/demo.macro"}, output.Path(),
                               output.File("demo-times.abc"));
}

// A keyed block instance, plain and nested, is exported in its keyed pose:
// the archive's meshes span List's box at 0, 0.5 and 1 s, and the export
// leaves it where it stood.
TEST(AbcExportCommandHost, KeyedBlockInstanceExportsItsKeyedPose) {
  for (const bool nested : {false, true}) {
    TempDir config, output;
    ScopedEnv settings("XDG_CONFIG_HOME", config.Path());
    const std::string path = output.File("block.abc");
    std::vector<std::string> macros = {"Box 0,0,0 1,3,1", "SelLast", "Block 0,0,0 Bar"};
    if (nested) macros = AbcConcat(macros, {"SelAll", "Block 0,0,0 Outer"});
    macros = AbcConcat(macros, {"SelAll", "Name Bar1", "SelNone", "SelName Bar1", "K", "TMN_Seek 1",
                                "Rotate 0.5,1.5,0.5 90", "K", "SelNone", "TMN_Seek 0.5", "List"});
    const std::string before = output.File("before.vdoc"), after = output.File("after.vdoc");
    macros = AbcConcat(macros, AbcExportClickSaved(path, before, after));
    macros = AbcConcat(macros, {"List", "TMN_Seek 0", "List", "TMN_Seek 1", "List"});
    const HostRun run = RunHostProgram(MacroArgs(macros), output.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_TRUE(Has(run.out, "[ABC Export] Export complete: " + path + "\n")) << run.out;
    const std::vector<std::vector<ListLine>> lists = AbcListsAfter(run.out, 0);
    ASSERT_EQ(lists.size(), 4u);
    ASSERT_EQ(lists[0].size(), 1u);
    EXPECT_EQ(lists[0][0].rest, lists[1][0].rest) << "the export leaves the instance where it stood";
    const std::string saved = ReadFileBytes(before);
    ASSERT_FALSE(saved.empty());
    EXPECT_TRUE(saved == ReadFileBytes(after)) << FirstDifference(saved, ReadFileBytes(after));
    const double times[] = {0.5, 0.0, 1.0};
    const size_t listOf[] = {1, 2, 3};
    for (int k = 0; k < 3; ++k) {
      abcdump::ArchiveData data;
      const std::map<std::string, ON_BoundingBox> boxes = AbcReadWorldBoxes(path, times[k], data);
      ASSERT_FALSE(boxes.empty());
      ON_BoundingBox archived;
      for (const auto& [id, box] : boxes) archived.Union(box);
      ON_BoundingBox listed;
      ASSERT_TRUE(AbcListBox(lists[listOf[k]][0].rest, listed));
      EXPECT_LE(AbcBoxDistance(archived, listed), 1e-4) << (nested ? "nested " : "") << "t=" << times[k] << " "
                                                        << lists[listOf[k]][0].rest;
    }
  }
}
