#pragma once
// Hand-built bakes for the archive writer's tests, and reading what it
// wrote back through the independent reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "AbcArchiveReader.h"
#include "export/AbcSampleRecords.h"
#include "export/AbcSceneRecord.h"
#include "platform/win/win_test_support.h"
#include "rhinoSdk.h"

namespace abc_test {

// An axis-aligned box of six quads centred on the origin, with texture coordinates.
inline ON_Mesh Box(double size = 1.0) {
  ON_Mesh mesh;
  const double h = size / 2;
  const double c[8][3] = {{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h}, {-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}};
  for (int i = 0; i < 8; ++i) {
    mesh.SetVertex(i, ON_3dPoint(c[i][0], c[i][1], c[i][2]));
    mesh.SetTextureCoord(i, (i & 1) ? 1.0 : 0.0, (i & 2) ? 1.0 : 0.0);
  }
  const int f[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  for (int i = 0; i < 6; ++i) mesh.SetQuad(i, f[i][0], f[i][1], f[i][2], f[i][3]);
  return mesh;
}

inline ON_Mesh Triangle(double x = 0.0) {
  ON_Mesh mesh;
  mesh.SetVertex(0, ON_3dPoint(x, 0, 0));
  mesh.SetVertex(1, ON_3dPoint(x + 1, 0, 0));
  mesh.SetVertex(2, ON_3dPoint(x, 1, 0));
  mesh.SetTriangle(0, 0, 1, 2);
  return mesh;
}

inline void UniformTimes(AbcExportBake& bake, int count, double fps = 30.0) {
  bake.fps = fps;
  for (int i = 0; i < count; ++i) bake.sampleTimes.Append(i / fps);
  bake.duration = count > 0 ? (count - 1) / fps : 0.0;
}

// An object with a box at `position` and no samples yet; its id is its number in the bake.
inline AbcAnimatedObject& AddObject(AbcExportBake& bake, const wchar_t* name, const ON_3dPoint& position,
                                    const ON_Mesh& mesh = Box()) {
  AbcAnimatedObject& o = bake.objects.AppendNew();
  o.id = ON_nil_uuid;
  o.id.Data1 = static_cast<ON__UINT32>(bake.objects.Count());  // stable ids for the dumps
  o.name = name;
  o.layerPath = L"Default";
  o.pivot = position;
  o.referenceMesh = mesh;
  return o;
}

inline AbcSampleMesh& AddSample(AbcAnimatedObject& o, double time, const ON_3dPoint& position,
                                const ON_Xform& linear = ON_Xform::IdentityTransformation) {
  AbcSampleMesh& s = o.samples.AppendNew();
  s.time = time;
  s.worldPosition = position;
  s.pivot = o.pivot;
  s.hasTransform = !linear.IsIdentity();
  s.transform = linear;
  return s;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The dump of the archive at `path`, with the date it was written blanked.
inline std::string DumpOf(const std::string& path) {
  abcdump::ArchiveData data;
  std::string error;
  if (!abcdump::ReadArchiveFile(path, {}, data, error)) {
    ADD_FAILURE() << path << ": " << error;
    return {};
  }
  return std::regex_replace(abcdump::DumpArchive(data, {}), std::regex("_ai_DateWritten=[^;\"]*"), "_ai_DateWritten=DATE");
}

// Compares the dump of the archive at `path` with tests/data/export/<name>.dump.
// VORLANE_UPDATE_GOLDENS=1 rewrites the dump, and copies the archive into
// the reader's fuzz corpus as a seed.
inline void ExpectGolden(const std::string& path, const std::string& name) {
  const std::string dump = DumpOf(path);
  const std::string golden = std::string(VORLANE_TEST_DATA_DIR) + "/export/" + name + ".dump";
  if (const char* update = std::getenv("VORLANE_UPDATE_GOLDENS"); update && *update == '1') {
    std::ofstream(golden, std::ios::binary) << dump;
    std::filesystem::copy_file(path, std::string(VORLANE_SOURCE_DIR) + "/fuzz/corpus/abc_reader/" + name + ".abc",
                               std::filesystem::copy_options::overwrite_existing);
    return;
  }
  EXPECT_EQ(dump, ReadFile(golden)) << "golden " << golden << " (VORLANE_UPDATE_GOLDENS=1 rewrites it)";
}

// Captures the command line while alive.
class PrintCapture {
 public:
  PrintCapture() {
    RhinoApp().CaptureCommandWindowPrint(true);
    std::vector<ON_wString> old;
    RhinoApp().CommandWindowCapturedStrings(old, true);
  }
  // Leaves nothing captured behind for the next test.
  ~PrintCapture() {
    std::vector<ON_wString> left;
    RhinoApp().CommandWindowCapturedStrings(left, true);
    RhinoApp().CaptureCommandWindowPrint(false);
  }
  std::wstring Text() {
    std::vector<ON_wString> strings;
    RhinoApp().CommandWindowCapturedStrings(strings, false);
    std::wstring text;
    for (const ON_wString& s : strings) text += s.Array() ? s.Array() : L"";
    return text;
  }
};

}  // namespace abc_test
