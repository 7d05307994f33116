// The Alembic export's writer, its mesh keys, group representatives and the
// reader: the figures the export is held to (see src/export/README.md).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "AbcArchiveReader.h"
#include "export/AbcArchiveWriter.h"
#include "export/AbcMeshNodes.h"
#include "export/AbcNodeTree.h"
#include "export/AbcSceneRecord.h"
#include "rhinoSdk.h"

namespace {

// Gives each benchmark its own file in the temp directory, so "boxes" becomes
// vorlane_bench_boxes.abc there. Names must differ between benchmarks, or one would overwrite
// another's archive.
std::string OutPath(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("vorlane_bench_") + name + ".abc")).string();
}

// A unit cube whose corner index holds the coordinates as bits: x is bit 0, y bit 1 and z bit 2,
// so corner 5 (binary 101) sits at (1, 0, 1).
ON_Mesh Box() {
  ON_Mesh mesh;
  for (int i = 0; i < 8; ++i) mesh.SetVertex(i, ON_3dPoint(i & 1, (i >> 1) & 1, (i >> 2) & 1));
  // Each face runs counter-clockwise seen from outside, which keeps all normals pointing outward.
  // Renumbering the corners above means rewriting this table.
  const int f[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {1, 3, 7, 5}, {3, 2, 6, 7}, {2, 0, 4, 6}};
  for (int i = 0; i < 6; ++i) mesh.SetQuad(i, f[i][0], f[i][1], f[i][2], f[i][3]);
  return mesh;
}

// A grid of n x n vertices (quads between them).
ON_Mesh Grid(int n) {
  // Vertex (i, j) gets index j * n + i, and the face loops stop one short of the edge, leaving (n
  // - 1) * (n - 1) quads: n = 500 gives 250,000 vertices and 249,001 faces.
  ON_Mesh mesh;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) mesh.SetVertex(j * n + i, ON_3dPoint(i, j, 0));
  int face = 0;
  for (int j = 0; j + 1 < n; ++j)
    for (int i = 0; i + 1 < n; ++i) mesh.SetQuad(face++, j * n + i, j * n + i + 1, (j + 1) * n + i + 1, (j + 1) * n + i);
  return mesh;
}

enum class Motion { Rotate, Still, Translate };

// Builds a bake in memory, without a document or an evaluation pass, so the writer can be measured
// alone. The objects share one time list at 30 frames per second, and sample f of an object
// carries the time of entry f in that list.
AbcExportBake Boxes(int objects, int frames, Motion motion) {
  AbcExportBake bake;
  for (int f = 0; f < frames; ++f) bake.sampleTimes.Append(f / 30.0);
  for (int k = 0; k < objects; ++k) {
    AbcAnimatedObject& o = bake.objects.AppendNew();
    o.id = ON_CreateUuid();
    o.name = L"Box";
    o.referenceMesh = Box();
    o.pivot = ON_3dPoint(k, 0, 0);
    // A still object stores one sample at time 0 however many frames the bake has.
    const int samples = motion == Motion::Still ? 1 : frames;
    o.samples.Reserve(samples);
    for (int f = 0; f < samples; ++f) {
      AbcSampleMesh& s = o.samples.AppendNew();
      s.time = f / 30.0;
      s.worldPosition = ON_3dPoint(k, motion == Motion::Translate ? 0.1 * f : 0.0, 0);
      if (motion == Motion::Rotate) {
        // The angle grows with the frame and the object number, so each box turns at its own rate:
        // at frame 10, box 0 has turned 0.1 radians and box 4 has turned 0.5.
        s.transform = ON_Xform::RotationTransformation(0.01 * f * (k + 1), ON_3dVector::ZAxis, ON_3dPoint::Origin);
        // Frame 0 has angle 0, an identity matrix, and is therefore marked as having no transform.
        s.hasTransform = !s.transform.IsIdentity();
      }
    }
  }
  return bake;
}

// The kernel's figure is the high-water mark of the whole process, in KiB on Linux; it never falls
// when memory is freed.
long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The caller builds the bake first, so neither its time nor its memory counts towards the write.
// Every iteration writes the same path again, and the size is read once after the loop.
void WriteBench(benchmark::State& state, const AbcExportBake& bake, const char* name) {
  RhinoApp().SetCommandLineSink([](const std::wstring&) {});
  const std::string path = OutPath(name);
  const AbcSceneRecord scene;
  // Growth is measured from the peak so far, so it reads 0 if an earlier benchmark in the same
  // process had already peaked higher. Run one benchmark by itself to compare this counter.
  const long rssBefore = PeakRssKiB();
  for (auto _ : state)
    if (!WriteAlembicArchive(ON_wString(std::wstring(path.begin(), path.end()).c_str()), bake, scene))
      state.SkipWithError("the write failed");
  const auto size = std::filesystem::file_size(path);
  state.counters["file_MB"] = static_cast<double>(size) / (1 << 20);
  state.counters["peak_rss_growth_MB"] = static_cast<double>(PeakRssKiB() - rssBefore) / 1024.0;
  // The rate shown is archive bytes written per second, not the size of the bake in memory.
  state.SetBytesProcessed(static_cast<int64_t>(size) * state.iterations());
}

// 1,000 boxes over 100 frames make 100,000 transform samples.
void BM_AnimatedBoxes(benchmark::State& state) { WriteBench(state, Boxes(1000, 100, Motion::Rotate), "boxes"); }
BENCHMARK(BM_AnimatedBoxes)->Unit(benchmark::kMillisecond);

void BM_StaticObjects(benchmark::State& state) { WriteBench(state, Boxes(1000, 1, Motion::Still), "static"); }
BENCHMARK(BM_StaticObjects)->Unit(benchmark::kMillisecond);

// 100 boxes over 300 frames make 30,000 samples that differ in position alone; the last frame has
// moved 29.9 along y.
void BM_TranslationSamples(benchmark::State& state) { WriteBench(state, Boxes(100, 300, Motion::Translate), "moves"); }
BENCHMARK(BM_TranslationSamples)->Unit(benchmark::kMillisecond);

// 4 meshes of 25,000 vertices, each deforming over 60 samples.
void BM_VertexAnimation(benchmark::State& state) {
  AbcExportBake bake;
  for (int f = 0; f < 60; ++f) bake.sampleTimes.Append(f / 30.0);
  const ON_Mesh grid = Grid(158);  // 24,964 vertices
  for (int k = 0; k < 4; ++k) {
    AbcAnimatedObject& o = bake.objects.AppendNew();
    o.id = ON_CreateUuid();
    o.name = L"Cloth";
    o.referenceMesh = grid;
    for (int f = 0; f < 60; ++f) {
      AbcSampleMesh& s = o.samples.AppendNew();
      s.time = f / 30.0;
      // Both flags go with the mesh stored in the sample; the transform is left unset, so the
      // motion lies in the vertices alone.
      s.hasMesh = s.hasDeformation = true;
      s.mesh = grid;
      for (ON_3dPoint& p : s.mesh.m_V) p.z = std::sin(0.1 * p.x + 0.2 * f + 0.37 * k);  // no two frames alike
    }
  }
  WriteBench(state, bake, "cloth");
}
BENCHMARK(BM_VertexAnimation)->Unit(benchmark::kMillisecond);

void BM_ChooseGroupRepresentative(benchmark::State& state) {
  const AbcExportBake bake = Boxes(300, 100, Motion::Rotate);
  std::vector<int> members;
  for (int k = 0; k < 300; ++k) members.push_back(k);
  std::vector<double> times;
  for (int i = 0; i < bake.sampleTimes.Count(); ++i) times.push_back(bake.sampleTimes[i]);
  // Thinning the times is done once, outside the timed loop, which measures the choice alone.
  const std::vector<double> sub = SubsampleTimes(times);
  for (auto _ : state) benchmark::DoNotOptimize(ChooseGroupRepresentative(bake, members, sub));
}
BENCHMARK(BM_ChooseGroupRepresentative)->Unit(benchmark::kMillisecond);

void BM_MeshContentHash(benchmark::State& state) {
  ON_Mesh grid = Grid(500);
  // Texture coordinates and normals are filled for every vertex so that the byte count below
  // matches what the mesh really carries.
  for (int i = 0; i < grid.VertexCount(); ++i) grid.SetTextureCoord(i, 0.5, 0.5);
  grid.ComputeVertexNormals();
  // The bytes the key covers: 12 per vertex, 16 per face, 12 per normal, 8 per texture coordinate.
  const int64_t bytes = grid.VertexCount() * (12 + 12 + 8) + grid.FaceCount() * 16;
  for (auto _ : state) benchmark::DoNotOptimize(MeshContentHash(AbcWriterOptions(), grid));
  state.SetBytesProcessed(bytes * state.iterations());
}
BENCHMARK(BM_MeshContentHash)->Unit(benchmark::kMillisecond);

void BM_DumperReadsBoxes(benchmark::State& state) {
  RhinoApp().SetCommandLineSink([](const std::wstring&) {});
  const std::string path = OutPath("boxes_read");
  // The archive is written once before timing starts; the loop only reads it back, each time into
  // a fresh result.
  WriteAlembicArchive(ON_wString(std::wstring(path.begin(), path.end()).c_str()), Boxes(1000, 100, Motion::Rotate),
                      AbcSceneRecord());
  for (auto _ : state) {
    abcdump::ArchiveData data;
    std::string error;
    if (!abcdump::ReadArchiveFile(path, {}, data, error)) state.SkipWithError(error.c_str());
  }
}
BENCHMARK(BM_DumperReadsBoxes)->Unit(benchmark::kMillisecond);

}  // namespace
