// Where the archive goes, and what a failed export leaves: the destination
// as it was, and no file of its own.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "abc_bake_fixture.h"
#include "win_text.h"
#include "common/DiagnosticChannels.h"
#include "export/AbcArchiveWriter.h"
#include "export/AbcExporter.h"
#include "export/AbcOutputPath.h"

using namespace abc_test;
namespace fs = std::filesystem;

namespace {

// A bake that exports successfully, sliding one unit in x over two samples. The failure tests copy
// it and spoil one value each, so the refusal can be put down to that value.
AbcExportBake OneBox() {
  AbcExportBake bake;
  UniformTimes(bake, 2);
  AbcAnimatedObject& o = AddObject(bake, L"Box", ON_3dPoint(1, 2, 3));
  AddSample(o, 0.0, o.pivot);
  AddSample(o, 1 / 30.0, ON_3dPoint(2, 2, 3));
  return bake;
}

class AbcOutput : public ::testing::Test {
 protected:
  std::string Folder() const { return m_folder.Path().string(); }
  // The export's result, what it printed, and the folder's entries afterwards.
  bool Export(const std::string& path, const AbcExportBake& bake, std::wstring* printed = nullptr) {
    // Starting the capture discards earlier output, so `printed` holds the lines of this export
    // and nothing from a previous one.
    PrintCapture capture;
    const bool ok = AbcExporter::Instance().ExportAnimation(ON_wString(vorlane::win::FromUtf8(path).c_str()), bake,
                                                            AbcSceneRecord());
    if (printed) *printed = capture.Text();
    return ok;
  }
  std::vector<std::string> Entries(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted to compare with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
  }
  vorlane::win::test::ScratchFolder m_folder;
};

}  // namespace

TEST(AbcOutputPath, AbcIsAppendedOnlyToNamesWithoutAnExtension) {
  // Only the last path component is searched for an extension, so the dot in "/a.d/scene" does not
  // count. A bare trailing dot does count, and an existing extension keeps its spelling.
  const struct {
    const wchar_t* in;
    const wchar_t* out;
  } rows[] = {{L"/a/scene", L"/a/scene.abc"}, {L"/a/scene.txt", L"/a/scene.txt"}, {L"/a/scene.ABC", L"/a/scene.ABC"},
              {L"/a/scene.", L"/a/scene."},   {L"/a.d/scene", L"/a.d/scene.abc"}};
  for (const auto& row : rows) EXPECT_EQ(std::wstring(EnsureAbcExtension(row.in).Array()), row.out) << row.in;
  EXPECT_TRUE(HasNonAsciiChar(L"场景"));
  // The narrow form is UTF-8, three bytes for each of these two characters.
  EXPECT_EQ(WideToAnsi(L"场景"), "\xe5\x9c\xba\xe6\x99\xaf");
}

TEST_F(AbcOutput, AnArchiveReplacesTheDestinationWhole) {
  const std::string path = Folder() + "/场景 1";
  ASSERT_TRUE(Export(path, OneBox()));
  // A single entry also proves that no working file was left beside the archive.
  EXPECT_EQ(Entries(Folder()), (std::vector<std::string>{"场景 1.abc"}));
  EXPECT_NE(DumpOf(path + ".abc").find("object \"/RhinoScene/Box\""), std::string::npos);
  // Through a link the file it names is replaced and the link stays.
  const std::string target = Folder() + "/target.abc";
  // The unnamed stream closes at the end of the statement, so the text is on disk before the link
  // is made and exported to.
  std::ofstream(target) << "old";
  ASSERT_EQ(::symlink(target.c_str(), (Folder() + "/link.abc").c_str()), 0);
  ASSERT_TRUE(Export(Folder() + "/link.abc", OneBox()));
  EXPECT_TRUE(fs::is_symlink(Folder() + "/link.abc"));
  // An Ogawa archive starts with these five letters, so the old text in the target is gone;
  // together with the check above, the write went through the link and did not replace it.
  EXPECT_EQ(ReadFile(target).substr(0, 5), "Ogawa");
}

TEST_F(AbcOutput, AFailedExportLeavesTheDestinationAsItWas) {
  const std::string existing = Folder() + "/keep.abc";
  const std::string content = "an earlier archive";
  std::ofstream(existing) << content;
  AbcExportBake noMesh = OneBox();
  // The box has no mesh of its own in its samples either, so nothing is left to export.
  noMesh.objects[0].referenceMesh = ON_Mesh();
  AbcExportBake nanTime = OneBox();
  nanTime.sampleTimes[1] = std::nan("");
  AbcExportBake repeated = OneBox();
  // Equal to the time before it: times have to increase strictly, not merely avoid going back.
  repeated.sampleTimes[1] = 0.0;
  AbcExportBake unsorted = OneBox();
  // The second sample now lies before the first, at 0. The bake's own times are still in order, so
  // this reaches the check for each object, whose message names the object and the sample.
  unsorted.objects[0].samples[1].time = -1.0;
  AbcExportBake nanVertex = OneBox();
  nanVertex.objects[0].referenceMesh.m_V[0].x = std::nan("");
  AbcExportBake infMotion = OneBox();
  infMotion.objects[0].samples[1].worldPosition.y = INFINITY;
  AbcExportBake noSamples = OneBox();
  noSamples.objects[0].samples.Empty();
  const struct {
    const char* what;
    const AbcExportBake* bake;
    const wchar_t* message;
  } rows[] = {
      {"no mesh", &noMesh, L"[ABC Export] Validation failed: no objects exported.\n"},
      {"no samples", &noSamples, L"[ABC Export] Validation failed: no objects exported.\n"},
      {"NaN time", &nanTime, L"[ABC Export] Sample times must be finite and increasing (time 1).\n"},
      {"repeated time", &repeated, L"[ABC Export] Sample times must be finite and increasing (time 1).\n"},
      {"unsorted samples", &unsorted, L"[ABC Export] Object Box: sample times must be finite and increasing (sample 1).\n"},
      {"NaN vertex", &nanVertex, L"[ABC Export] Object Box: its mesh has vertices that are not finite.\n"},
      {"infinite motion", &infMotion, L"[ABC Export] Object Box: sample 1 has a transform that is not finite.\n"},
  };
  for (const auto& row : rows) {
    std::wstring printed;
    EXPECT_FALSE(Export(existing, *row.bake, &printed)) << row.what;
    // Searched for rather than compared whole, because the general failure line is printed as
    // well.
    EXPECT_NE(printed.find(row.message), std::wstring::npos) << row.what;
    EXPECT_NE(printed.find(L"ABC animation export failed.\n"), std::wstring::npos) << row.what;
    // The rows share one destination, so damage done by an earlier row would show up here too.
    EXPECT_EQ(ReadFile(existing), content) << row.what;
    EXPECT_EQ(Entries(Folder()), (std::vector<std::string>{"keep.abc"})) << row.what;
  }
  std::wstring printed;
  // An empty bake is turned away with its own message. The whole output is compared, so the
  // general failure line must be absent here.
  EXPECT_FALSE(Export(existing, AbcExportBake(), &printed));
  EXPECT_EQ(printed, L"ABC animation export: no baked samples found.\n");
}

TEST_F(AbcOutput, UnwritableDestinationsAreRefusedWithTheirPath) {
  const std::string readOnlyFolder = Folder() + "/locked";
  fs::create_directory(readOnlyFolder);
  const std::string readOnlyFile = Folder() + "/locked.abc";
  std::ofstream(readOnlyFile) << "kept";
  ::chmod(readOnlyFile.c_str(), 0444);
  fs::create_directory(Folder() + "/folder.abc");
  // Three different obstacles: a parent folder that does not exist, a file without write
  // permission, and a folder standing where the file should go. The read-only file is expected to
  // be refused even for root, unlike the locked folder below.
  const std::string rows[] = {Folder() + "/missing/scene.abc", readOnlyFile, Folder() + "/folder.abc"};
  for (const std::string& path : rows) {
    std::wstring printed;
    EXPECT_FALSE(Export(path, OneBox(), &printed)) << path;
    EXPECT_NE(printed.find(L"[ABC Export] 无法写入输出路径："), std::wstring::npos) << path;
  }
  EXPECT_EQ(ReadFile(readOnlyFile), "kept");
  if (::geteuid() != 0) {  // root writes everywhere
    ::chmod(readOnlyFolder.c_str(), 0555);
    // EXPECT rather than ASSERT, so a failure here still reaches the line that gives the folder
    // its write permission back.
    EXPECT_FALSE(Export(readOnlyFolder + "/scene.abc", OneBox()));
    ::chmod(readOnlyFolder.c_str(), 0755);
  }
  // Listing needs no write permission, but it comes after the mode is restored and so covers both
  // the root and the ordinary run.
  EXPECT_TRUE(fs::is_empty(readOnlyFolder));
}

TEST_F(AbcOutput, TheExporterNeedsAPathAndABake) {
  PrintCapture capture;
  const AbcExportBake bake = OneBox();
  // Each call lacks one argument, so the two checks are tested apart. Both refuse without
  // printing, unlike the other failures in these tests.
  EXPECT_FALSE(ExportAbcFile(nullptr, &bake, AbcSceneRecord()));
  EXPECT_FALSE(ExportAbcFile(L"/tmp/x.abc", nullptr, AbcSceneRecord()));
  EXPECT_EQ(capture.Text(), L"");
}

TEST(AbcArchiveWriter, TheDebugSwitchTakesOnlyItsFourWords) {
  // Case is ignored but the whole value has to match: "ON" switches on, while "y" and "TRUE1" do
  // not. A null or empty value leaves the channel off.
  const struct {
    const wchar_t* value;
    bool on;
  } rows[] = {{L"1", true},   {L"Yes", true}, {L"ON", true},  {L"true", true}, {L"y", false},
              {L"2", false},  {L"TRUE1", false}, {L"", false}, {nullptr, false},
              {L"1234567890123456", false}};
  for (const auto& row : rows)
    EXPECT_EQ(DiagValueLevel(Diag::AbcWriter, row.value) == 1, row.on) << (row.value ? std::string(row.value, row.value + wcslen(row.value)) : "null");
}

TEST_F(AbcOutput, DebugLinesShowAnAnimatedObjectsFramesAndTheFirstObjectsTransforms) {
  AbcExportBake bake;
  UniformTimes(bake, 3);
  AbcAnimatedObject& spinner = AddObject(bake, L"Spinner", ON_3dPoint(0, 0, 0));
  ON_Xform quarterTurn = ON_Xform::IdentityTransformation;  // 90 degrees about z, written out exactly
  quarterTurn.m_xform[0][0] = quarterTurn.m_xform[1][1] = 0.0;
  quarterTurn.m_xform[0][1] = -1.0;
  quarterTurn.m_xform[1][0] = 1.0;
  AddSample(spinner, 0.0, ON_3dPoint(0, 0, 0));
  AbcSampleMesh& middle = AddSample(spinner, 1 / 30.0, ON_3dPoint(1, 0, 0), quarterTurn);
  // A quarter turn about z as (w, x, y, z), with cos 45° = sin 45° = 0.70710678. AddSample sets
  // the matrix alone, so the rotation has to be given by hand to agree with it.
  middle.worldRotation.Set(0.70710678, 0, 0, 0.70710678);
  // One sample with a mesh adds the bounding box line to frame 1, from -1 to 1 for a box of size
  // 2. The expected vertex_anim=0 shows that having a mesh does not by itself count as
  // deformation.
  middle.hasMesh = true;
  middle.mesh = Box(2.0);
  AbcSampleMesh& last = AddSample(spinner, 2 / 30.0, ON_3dPoint(2, 0, 0), quarterTurn);
  last.worldRotation.Set(-0.5, -0.5, -0.5, -0.5);  // the far hemisphere of the middle one: printed negated
  // Neither this scale nor the rotation above reaches the printed matrix, which is built from
  // `transform` and the position: frame 2 still shows the quarter turn, now at x = 2. They appear
  // in the separate translation, rotation and scale lines.
  last.worldScale = ON_3dVector(1, 2, 3);
  AbcAnimatedObject& still = AddObject(bake, L"Still", ON_3dPoint(5, 0, 0));
  // Three samples at the pivot make an object with several samples but no motion, hence
  // transform_anim=0.
  for (int i = 0; i < 3; ++i) AddSample(still, i / 30.0, still.pivot);

  std::wstring printed;
  bool ok = false;
  {
    // The channel is on for the length of this block, so the quiet export further down runs with
    // it off again.
    ScopedDiagChannel writerDebug(Diag::AbcWriter);
    ok = Export(Folder() + "/debug.abc", bake, &printed);
  }
  ASSERT_TRUE(ok);

  // Searched for as one string, so the order of the lines and the absence of others between them
  // are tested too. Frames count from 0 to the last index, hence "0/2" for three samples. For
  // frame 2 the negated rotation has w = 0.5, an angle of 2 * acos(0.5) = 120 degrees about (1, 1,
  // 1) normalized, 0.577350 per axis.
  const std::wstring spinnerLines =
      L"[ABC Export] Object Spinner: transform_anim=1 vertex_anim=0\n"
      L"[DEBUG] Object Spinner Frame 0/2:\n"
      L"  worldPosition=(0.000, 0.000, 0.000)\n"
      L"  worldRotation=(1.0000, 0.0000, 0.0000, 0.0000)\n"
      L"  ✅ EXPORTED Transform matrix (完整世界Transform):\n"
      L"    [1.000000, 0.000000, 0.000000, 0.000000]\n"
      L"    [0.000000, 1.000000, 0.000000, 0.000000]\n"
      L"    [0.000000, 0.000000, 1.000000, 0.000000]\n"
      L"    [0.000000, 0.000000, 0.000000, 1.000000]\n"
      L"[DEBUG] Object Spinner Frame 1/2:\n"
      L"  worldPosition=(1.000, 0.000, 0.000)\n"
      L"  worldRotation=(0.7071, 0.0000, 0.0000, 0.7071)\n"
      L"  ✅ EXPORTED Transform matrix (完整世界Transform):\n"
      L"    [0.000000, -1.000000, 0.000000, 1.000000]\n"
      L"    [1.000000, 0.000000, 0.000000, 0.000000]\n"
      L"    [0.000000, 0.000000, 1.000000, 0.000000]\n"
      L"    [0.000000, 0.000000, 0.000000, 1.000000]\n"
      L"  Mesh BoundingBox (本地坐标): (-1.000,-1.000,-1.000) to (1.000,1.000,1.000)\n"
      L"[DEBUG] Object Spinner Frame 2/2:\n"
      L"  worldPosition=(2.000, 0.000, 0.000)\n"
      L"  worldRotation=(-0.5000, -0.5000, -0.5000, -0.5000)\n"
      L"  ✅ EXPORTED Transform matrix (完整世界Transform):\n"
      L"    [0.000000, -1.000000, 0.000000, 2.000000]\n"
      L"    [1.000000, 0.000000, 0.000000, 0.000000]\n"
      L"    [0.000000, 0.000000, 1.000000, 0.000000]\n"
      L"    [0.000000, 0.000000, 0.000000, 1.000000]\n"
      L"🔍 [ABC Export] Frame 0 (time=0.000) Transform:\n"
      L"   Translation = (0.000000, 0.000000, 0.000000)\n"
      L"   Rotation (quat) = (1.000000, 0.000000, 0.000000, 0.000000)\n"
      L"   Scale = (1.000000, 1.000000, 1.000000)\n"
      L"   Rotation axis = (1.000000, 0.000000, 0.000000), angle = 0.000 degrees\n"
      L"🔍 [ABC Export] Frame 1 (time=0.033) Transform:\n"
      L"   Translation = (1.000000, 0.000000, 0.000000)\n"
      L"   Rotation (quat) = (0.707107, 0.000000, 0.000000, 0.707107)\n"
      L"   Scale = (1.000000, 1.000000, 1.000000)\n"
      L"🔍 [ABC Export] Frame 2 (time=0.067) Transform:\n"
      L"   Translation = (2.000000, 0.000000, 0.000000)\n"
      L"   Rotation (quat) = (0.500000, 0.500000, 0.500000, 0.500000)\n"
      L"   Scale = (1.000000, 2.000000, 3.000000)\n"
      L"   Rotation axis = (0.577350, 0.577350, 0.577350), angle = 120.000 degrees\n";
  EXPECT_NE(printed.find(spinnerLines), std::wstring::npos) << vorlane::win::ToUtf8(printed);
  // A still object reports itself and shows no frames.
  EXPECT_NE(printed.find(L"[ABC Export] Object Still: transform_anim=0 vertex_anim=0\n"), std::wstring::npos);
  EXPECT_EQ(printed.find(L"Object Still Frame"), std::wstring::npos);

  // Switched off again, the writer says none of it.
  ASSERT_TRUE(Export(Folder() + "/quiet.abc", bake, &printed));
  // Export overwrites `printed`, so the debug lines of the first run cannot be found here by
  // mistake.
  EXPECT_EQ(printed.find(L"transform_anim"), std::wstring::npos);
  EXPECT_EQ(printed.find(L"Frame 0"), std::wstring::npos);
}
