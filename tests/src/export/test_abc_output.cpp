// Where the archive goes, and what a failed export leaves: the destination
// as it was, and no file of its own.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "abc_bake_fixture.h"
#include "win_text.h"
#include "export/abc/AbcArchiveWriter.h"
#include "export/abc/AbcExporter.h"
#include "export/abc/AbcOutputPath.h"

using namespace abc_test;
namespace fs = std::filesystem;

namespace {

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
    PrintCapture capture;
    const bool ok = AbcExporter::Instance().ExportAnimation(ON_wString(vorlane::win::FromUtf8(path).c_str()), bake,
                                                            AbcSceneRecord());
    if (printed) *printed = capture.Text();
    return ok;
  }
  std::vector<std::string> Entries(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  vorlane::win::test::ScratchFolder m_folder;
};

}  // namespace

TEST(AbcOutputPath, AbcIsAppendedOnlyToNamesWithoutAnExtension) {
  const struct {
    const wchar_t* in;
    const wchar_t* out;
  } rows[] = {{L"/a/scene", L"/a/scene.abc"}, {L"/a/scene.txt", L"/a/scene.txt"}, {L"/a/scene.ABC", L"/a/scene.ABC"},
              {L"/a/scene.", L"/a/scene."},   {L"/a.d/scene", L"/a.d/scene.abc"}};
  for (const auto& row : rows) EXPECT_EQ(std::wstring(EnsureAbcExtension(row.in).Array()), row.out) << row.in;
  EXPECT_TRUE(HasNonAsciiChar(L"场景"));
  EXPECT_EQ(WideToAnsi(L"场景"), "\xe5\x9c\xba\xe6\x99\xaf");
}

TEST_F(AbcOutput, AnArchiveReplacesTheDestinationWhole) {
  const std::string path = Folder() + "/场景 1";
  ASSERT_TRUE(Export(path, OneBox()));
  EXPECT_EQ(Entries(Folder()), (std::vector<std::string>{"场景 1.abc"}));
  EXPECT_NE(DumpOf(path + ".abc").find("object \"/RhinoScene/Box\""), std::string::npos);
  // Through a link the file it names is replaced and the link stays.
  const std::string target = Folder() + "/target.abc";
  std::ofstream(target) << "old";
  ASSERT_EQ(::symlink(target.c_str(), (Folder() + "/link.abc").c_str()), 0);
  ASSERT_TRUE(Export(Folder() + "/link.abc", OneBox()));
  EXPECT_TRUE(fs::is_symlink(Folder() + "/link.abc"));
  EXPECT_EQ(ReadFile(target).substr(0, 5), "Ogawa");
}

TEST_F(AbcOutput, AFailedExportLeavesTheDestinationAsItWas) {
  const std::string existing = Folder() + "/keep.abc";
  const std::string content = "an earlier archive";
  std::ofstream(existing) << content;
  AbcExportBake noMesh = OneBox();
  noMesh.objects[0].referenceMesh = ON_Mesh();
  AbcExportBake nanTime = OneBox();
  nanTime.sampleTimes[1] = std::nan("");
  AbcExportBake repeated = OneBox();
  repeated.sampleTimes[1] = 0.0;
  AbcExportBake unsorted = OneBox();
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
    EXPECT_NE(printed.find(row.message), std::wstring::npos) << row.what;
    EXPECT_NE(printed.find(L"ABC animation export failed.\n"), std::wstring::npos) << row.what;
    EXPECT_EQ(ReadFile(existing), content) << row.what;
    EXPECT_EQ(Entries(Folder()), (std::vector<std::string>{"keep.abc"})) << row.what;
  }
  std::wstring printed;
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
  const std::string rows[] = {Folder() + "/missing/scene.abc", readOnlyFile, Folder() + "/folder.abc"};
  for (const std::string& path : rows) {
    std::wstring printed;
    EXPECT_FALSE(Export(path, OneBox(), &printed)) << path;
    EXPECT_NE(printed.find(L"[ABC Export] 无法写入输出路径："), std::wstring::npos) << path;
  }
  EXPECT_EQ(ReadFile(readOnlyFile), "kept");
  if (::geteuid() != 0) {  // root writes everywhere
    ::chmod(readOnlyFolder.c_str(), 0555);
    EXPECT_FALSE(Export(readOnlyFolder + "/scene.abc", OneBox()));
    ::chmod(readOnlyFolder.c_str(), 0755);
  }
  EXPECT_TRUE(fs::is_empty(readOnlyFolder));
}

TEST_F(AbcOutput, TheExporterNeedsAPathAndABake) {
  PrintCapture capture;
  const AbcExportBake bake = OneBox();
  EXPECT_FALSE(ExportAbcFile(nullptr, &bake, AbcSceneRecord()));
  EXPECT_FALSE(ExportAbcFile(L"/tmp/x.abc", nullptr, AbcSceneRecord()));
  EXPECT_EQ(capture.Text(), L"");
}

TEST(AbcArchiveWriter, TheDebugSwitchTakesOnlyItsFourWords) {
  const struct {
    const wchar_t* value;
    bool on;
  } rows[] = {{L"1", true},   {L"Yes", true}, {L"ON", true},  {L"true", true}, {L"y", false},
              {L"2", false},  {L"TRUE1", false}, {L"", false}, {nullptr, false},
              {L"1234567890123456", false}};
  for (const auto& row : rows)
    EXPECT_EQ(ArchiveWriterDebugValueIsOn(row.value), row.on) << (row.value ? std::string(row.value, row.value + wcslen(row.value)) : "null");
}
