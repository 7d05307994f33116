// The memory a vertex-animated export takes beside the sample meshes it
// stores: every allocation of the process is counted (the writer's thread
// included), the peak above what was live before is set against the bytes
// of those meshes.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "animation/AnimationKeyframe.h"
#include "export/ExportCommand.h"
#include "export/ExportProgressSink.h"
#include "export/ExportReferenceMeshes.h"
#include "export/ExportSampleTimeline.h"
#include "export/ExportSamplingPass.h"
#include "export/AbcSampleRecords.h"
#include "rh_hostapi.h"
#include "sampling_scene.h"
#include "xyz/BasePointInterop.h"

#include "heap_peak.h"

namespace {

// A progress display whose pump runs the host's idle pass, which frees the
// object versions the evaluation pass replaced.
class IdleBetweenSamples : public ExportProgressSink {
 public:
  void SetPhase(const wchar_t*, int, int, int) override {}
  void PumpMessages(bool) override { vorlane::host::RunIdlePass(); }
};

// A grid mesh of 10,000 vertices whose vertex offsets are keyed over a
// second: every sample stores a mesh.
struct VertexAnimatedGrid : SamplingScene {
  VertexAnimatedGrid() {
    constexpr int kSide = 100;
    ON_Mesh grid;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) grid.SetVertex(y * kSide + x, ON_3dPoint(x, y, 0));
    for (int y = 0; y + 1 < kSide; ++y)
      for (int x = 0; x + 1 < kSide; ++x)
        grid.SetQuad(grid.FaceCount(), y * kSide + x, y * kSide + x + 1, (y + 1) * kSide + x + 1, (y + 1) * kSide + x);
    const ON_UUID id = doc.AddMeshObject(grid)->Id();
    AnimationTrack* track = manager.GetOrCreateTrack(id, TrackType::Keyframe);
    track->SetMeshSnapshot(grid);
    for (double t : {0.0, 1.0}) {
      AnimationKeyframe key(t, KeyframeType::Custom, ON_3dPoint(0, 0, 0));
      key.SetVertexOffsets(std::vector<ON_3dVector>(grid.m_V.size(), ON_3dVector(0, 0, 1.0 + t)));
      track->AddKeyframe(key);
    }
    manager.SetEndTime(1.0);
    AddCandidates();
  }
};

// The bytes of the sample meshes a bake keeps (vertices, faces and the
// per-vertex arrays they carry), and their vertices.
struct StoredMeshes {
  double bytes = 0.0;
  double vertices = 0.0;
};

StoredMeshes Measure(const AbcExportBake& bake) {
  StoredMeshes stored;
  for (int j = 0; j < bake.objects.Count(); ++j)
    for (int k = 0; k < bake.objects[j].samples.Count(); ++k) {
      const ON_Mesh& m = bake.objects[j].samples[k].mesh;
      stored.bytes += static_cast<double>(m.m_V.capacity() * sizeof(ON_3dPoint) + m.m_F.capacity() * sizeof(ON_MeshFace) +
                                          m.m_N.capacity() * sizeof(ON_3dVector) + m.m_T.capacity() * sizeof(ON_2dPoint) +
                                          m.m_S.capacity() * sizeof(ON_2dPoint) + m.m_C.capacity() * sizeof(ON_Color));
      stored.vertices += m.VertexCount();
    }
  return stored;
}

// The bake phases as the command runs them; the progress display when given.
// Returns what the samples store and the peak above what was live before.
StoredMeshes Bake(VertexAnimatedGrid& scene, ExportProgressSink* progress, long long& peak) {
  XYZFrameBatchCache frames;
  BasePointInterop::BatchCacheScope batch(frames);
  const long long before = heap_peak::Begin();
  SampleTimeline timeline;
  AbcExportBake bake;
  std::vector<RecordWorkState> work;
  ON_wString refusal;
  SampleTimelineInput timelineInput;
  timelineInput.manager = &scene.manager;
  timelineInput.candidates = &scene.candidates;
  BuildSampleTimeline(timelineInput, timeline, bake, refusal);
  ReferenceMeshInput meshInput;
  meshInput.manager = &scene.manager;
  meshInput.document = &scene.doc;
  meshInput.candidates = &scene.candidates;
  meshInput.sampleTimeCount = timeline.documentTimes.size();
  BuildReferenceMeshes(meshInput, bake, work);
  // The pass releases the versions its seeks replace: the candidates' pointers go first.
  for (ExportCandidate& c : scene.candidates) c.object = nullptr;
  SamplingPassInput pass;
  pass.manager = &scene.manager;
  pass.document = &scene.doc;
  pass.documentTimes = &timeline.documentTimes;
  pass.archiveTimes = &timeline.archiveTimes;
  pass.progress = progress;
  RunSamplingPass(pass, bake, work, refusal);
  peak = heap_peak::PeakSince(before);
  return Measure(bake);
}

// Reported: the most memory the bake took above what was live before it,
// over the bytes of the sample meshes it keeps.
void BM_VertexAnimatedBakeMemory(benchmark::State& state) {
  VertexAnimatedGrid scene;
  IdleBetweenSamples idle;
  double ratio = 0.0, storedBytesPerVertex = 0.0;
  for (auto _ : state) {
    long long peak = 0;
    const StoredMeshes stored = Bake(scene, state.range(0) ? &idle : nullptr, peak);
    ratio = static_cast<double>(peak) / stored.bytes;
    storedBytesPerVertex = stored.bytes / stored.vertices;
  }
  state.counters["peak_over_stored"] = ratio;
  state.counters["stored_bytes_per_vertex"] = storedBytesPerVertex;
}
// 0: the pass alone, as the command runs it; 1: with the host's idle pass
// between samples as well.
BENCHMARK(BM_VertexAnimatedBakeMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(0)->Arg(1);

// The whole export from the click to the written file (preparation, bake,
// the writer on its worker, the restores): its peak over the bytes of the
// sample meshes the same scene's bake keeps.
void BM_VertexAnimatedExportMemory(benchmark::State& state) {
  VertexAnimatedGrid scene;
  long long bakePeak = 0;
  const StoredMeshes stored = Bake(scene, nullptr, bakePeak);
  const std::wstring path = (std::filesystem::temp_directory_path() / "vorlane_bench_export_memory.abc").wstring();
  double ratio = 0.0;
  for (auto _ : state) {
    AbcExportRequest request;
    request.manager = &scene.manager;
    request.document = &scene.doc;
    request.path = path.c_str();
    const long long before = heap_peak::Begin();
    if (RunAbcExport(request) != AbcExportOutcome::Completed) state.SkipWithError("the export failed");
    ratio = static_cast<double>(heap_peak::PeakSince(before)) / stored.bytes;
  }
  state.counters["peak_over_stored"] = ratio;
  state.counters["stored_bytes_per_vertex"] = stored.bytes / stored.vertices;
  std::filesystem::remove(path);
}
BENCHMARK(BM_VertexAnimatedExportMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
