// Another program's view of the export: it opens the plug-in library, finds
// ABCExport_ExportAnimation by its undecorated name and hands it a bake
// record of its own.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "AbcArchiveReader.h"
#include "export/AbcSampleRecords.h"
#include "host_test_util.h"
#include "rhinoSdk.h"

namespace {

using ExportFunction = bool (*)(const wchar_t*, const AbcExportBake*);

// Binary mode and unformatted iterators keep every byte, whitespace included, so two results can
// be compared exactly.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One object with the triangle (0,0,0), (1,0,0), (0,1,0) and a sample at each of the two bake
// times: at 0 s it stands at the origin, at 1/30 s at x = 1.
AbcExportBake Triangle() {
  AbcExportBake bake;
  bake.sampleTimes.Append(0.0);
  bake.sampleTimes.Append(1 / 30.0);
  AbcAnimatedObject& o = bake.objects.AppendNew();
  o.name = L"Plate";
  for (int i = 0; i < 3; ++i) o.referenceMesh.SetVertex(i, ON_3dPoint(i == 1, i == 2, 0));
  o.referenceMesh.SetTriangle(0, 0, 1, 2);
  for (int f = 0; f < 2; ++f) {
    // The reference is used only until the next AppendNew, which may move the array's elements.
    AbcSampleMesh& s = o.samples.AppendNew();
    s.time = f / 30.0;
    s.worldPosition = ON_3dPoint(f, 0, 0);
  }
  return bake;
}

class AbcExportEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_LOCAL keeps the library's symbols out of global lookup, so the entry point is reached
    // through dlsym alone. A failed assertion here skips the test body, but TearDown still runs.
    m_library = ::dlopen(vorlane::host::test::BinPath("libvorlane.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(m_library, nullptr) << ::dlerror();
    m_export = reinterpret_cast<ExportFunction>(::dlsym(m_library, "ABCExport_ExportAnimation"));
    ASSERT_NE(m_export, nullptr) << "ABCExport_ExportAnimation is not exported undecorated";
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    RhinoApp().TakeCommandLineHistory();
  }
  void TearDown() override { RhinoApp().SetCommandLineSink(nullptr); }
  void* m_library = nullptr;
  ExportFunction m_export = nullptr;
  vorlane::host::test::TempDir m_dir;
};

}  // namespace

TEST_F(AbcExportEntry, AnotherProgramWritesAnArchiveThroughThePlugIn) {
  // No extension here: the archive is read back at this path plus ".abc", which the export has to
  // append.
  const std::string path = m_dir.File("plate");
  const AbcExportBake bake = Triangle();
  // The iterator pair widens byte by byte, which is right only for ASCII paths.
  ASSERT_TRUE(m_export(std::wstring(path.begin(), path.end()).c_str(), &bake));
  abcdump::ArchiveData data;
  std::string error;
  ASSERT_TRUE(abcdump::ReadArchiveFile(path + ".abc", {}, data, error)) << error;
  ASSERT_EQ(data.top.children.size(), 1u);
  ASSERT_EQ(data.top.children[0].children.size(), 1u);
  EXPECT_EQ(data.top.children[0].children[0].fullName, "/RhinoScene/Plate");
  EXPECT_FALSE(m_export(nullptr, &bake));
  EXPECT_FALSE(m_export(L"/tmp/x.abc", nullptr));
}

TEST_F(AbcExportEntry, AFailedExportLeavesTheDestinationByteForByte) {
  const std::string path = m_dir.File("scene.abc");
  const std::string earlier = "Ogawa\xff\x00\x01 an earlier archive";
  // The temporary stream closes at the end of this statement, so the bytes are on file before the
  // export runs.
  std::ofstream(path, std::ios::binary) << earlier;
  AbcExportBake bake = Triangle();
  // The object's samples are now at 0 and 0 while the bake's sampleTimes still hold 0 and 1/30;
  // times that do not increase must make the export fail.
  bake.objects[0].samples[1].time = 0.0;  // repeated
  EXPECT_FALSE(m_export(std::wstring(path.begin(), path.end()).c_str(), &bake));
  EXPECT_EQ(Slurp(path), earlier);
  const std::wstring printed = RhinoApp().TakeCommandLineHistory();
  EXPECT_NE(printed.find(L"ABC animation export failed."), std::wstring::npos);
}
