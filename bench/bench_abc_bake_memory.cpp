// The memory a vertex-animated bake takes beside the sample meshes it
// stores: every allocation of the process is counted, the peak of the bake
// above what was live before it is set against the bytes of those meshes.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "animation/AnimationKeyframe.h"
#include "export/ExportProgressSink.h"
#include "export/ExportReferenceMeshes.h"
#include "export/ExportSampleTimeline.h"
#include "export/ExportSamplingPass.h"
#include "export/abc/AbcSampleRecords.h"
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
// second: every sample stores a mesh. Reported: the most memory the bake
// took above what was live before it, over the bytes of the sample meshes
// it keeps (vertices, faces and the per-vertex arrays they carry).
void BM_VertexAnimatedBakeMemory(benchmark::State& state) {
  constexpr int kSide = 100;
  SamplingScene scene;
  ON_Mesh grid;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) grid.SetVertex(y * kSide + x, ON_3dPoint(x, y, 0));
  for (int y = 0; y + 1 < kSide; ++y)
    for (int x = 0; x + 1 < kSide; ++x) grid.SetQuad(grid.FaceCount(), y * kSide + x, y * kSide + x + 1, (y + 1) * kSide + x + 1, (y + 1) * kSide + x);
  const ON_UUID id = scene.doc.AddMeshObject(grid)->Id();
  AnimationTrack* track = scene.manager.GetOrCreateTrack(id, TrackType::Keyframe);
  track->SetMeshSnapshot(grid);
  for (double t : {0.0, 1.0}) {
    AnimationKeyframe key(t, KeyframeType::Custom, ON_3dPoint(0, 0, 0));
    key.SetVertexOffsets(std::vector<ON_3dVector>(grid.m_V.size(), ON_3dVector(0, 0, 1.0 + t)));
    track->AddKeyframe(key);
  }
  scene.manager.SetEndTime(1.0);
  scene.AddCandidates();
  double ratio = 0.0, storedBytesPerVertex = 0.0;
  IdleBetweenSamples idle;
  for (auto _ : state) {
    XYZFrameBatchCache frames;
    BasePointInterop::BatchCacheScope batch(frames);
    const long long before = heap_peak::Begin();
    {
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
      SamplingPassInput pass;
      pass.manager = &scene.manager;
      pass.document = &scene.doc;
      pass.documentTimes = &timeline.documentTimes;
      pass.archiveTimes = &timeline.archiveTimes;
      if (state.range(0)) pass.progress = &idle;
      RunSamplingPass(pass, bake, work, refusal);
      double stored = 0.0, vertices = 0.0;
      for (int k = 0; k < bake.objects[0].samples.Count(); ++k) {
        const ON_Mesh& m = bake.objects[0].samples[k].mesh;
        stored += static_cast<double>(m.m_V.capacity() * sizeof(ON_3dPoint) + m.m_F.capacity() * sizeof(ON_MeshFace) +
                                      m.m_N.capacity() * sizeof(ON_3dVector) + m.m_T.capacity() * sizeof(ON_2dPoint) +
                                      m.m_S.capacity() * sizeof(ON_2dPoint) + m.m_C.capacity() * sizeof(ON_Color));
        vertices += m.VertexCount();
      }
      ratio = static_cast<double>(heap_peak::PeakSince(before)) / stored;
      storedBytesPerVertex = stored / vertices;
    }
  }
  state.counters["peak_over_stored"] = ratio;
  state.counters["stored_bytes_per_vertex"] = storedBytesPerVertex;
}
// 0: the pass alone, as the command runs it (the document keeps each version
// a seek replaced until its next idle pass); 1: an idle pass between samples.
BENCHMARK(BM_VertexAnimatedBakeMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(0)->Arg(1);

}  // namespace
