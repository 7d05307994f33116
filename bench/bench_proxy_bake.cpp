// BakeCaptiveProxy of 10 mesh captives of 5,000 vertices held by one cage
// that moves and turns over 4 s, baked at 30 fps (target: under 1.5 s).
// The counters give the evaluation passes and cage morphs per sample (one
// each is the aim: the cage is read once per time, the captives never).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "deform_commands/CaptiveProxyBake.h"
#include "evaluation/EvaluationPass.h"
#include "rhinoSdk.h"

namespace {

constexpr int kProxyBenchCaptives = 10;
// The grid also gives 49 x 99 = 4,851 quads per captive.
constexpr int kProxyBenchColumns = 50, kProxyBenchRows = 100;  // 5,000 vertices a captive

struct ProxyBenchScene {
  // Declared before the manager, which is given its address, so the engine is destroyed after it.
  EvaluationEngine engine;
  std::unique_ptr<CRhinoDoc> doc = std::make_unique<CRhinoDoc>();
  std::unique_ptr<AnimationManager> manager = std::make_unique<AnimationManager>();
  const CRhinoObject* cage = nullptr;

  ProxyBenchScene() {
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    RhinoApp().SetActiveDoc(doc.get());
    manager->SetPlaybackEvaluator(&engine);
    manager->SetFrameRate(30.0);
    manager->SetEndTime(4.0);
    ON_MorphControl control;
    control.CreateBoxCage({0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}, 4, 4, 4);
    CRhinoObject* object = CRhinoObject::CreateForGeometry(new ON_MorphControl(control), ON_3dmObjectAttributes());
    doc->AddObject(object);
    cage = object;
    AnimationTrack* track = manager->GetOrCreateTrack(cage->Id(), TrackType::QuaternionKey);
    const ON_3dPoint pivot(5, 5, 5);
    track->SetPivot(pivot);
    std::vector<QuaternionKeyframe> keys;
    // Five keys, one per second from 0 to 4. The last is shifted by (2, 0.8, 0) from the pivot and
    // turned 0.8 radians about z; the z shift alternates between 0 and 0.3.
    for (int k = 0; k < 5; ++k) {
      QuaternionKeyframe key;
      key.time = k;
      key.position = pivot + ON_3dVector(0.5 * k, 0.2 * k, 0.3 * (k % 2));
      key.rotation = ON_Quaternion::Rotation(0.2 * k, ON_3dVector(0, 0, 1));
      keys.push_back(key);
    }
    track->SetQuaternionKeys(keys);
    for (int c = 0; c < kProxyBenchCaptives; ++c) {
      ON_Mesh sheet;
      // The sheets lie at z = 0.5 to 8.6 and span 1 to 9 in x and y, so all ten start inside the
      // cage's 10-unit cube.
      const double z = 0.5 + 0.9 * c;
      for (int j = 0; j < kProxyBenchRows; ++j)
        for (int i = 0; i < kProxyBenchColumns; ++i)
          sheet.SetVertex(j * kProxyBenchColumns + i, ON_3dPoint(1 + 8.0 * i / (kProxyBenchColumns - 1), 1 + 8.0 * j / (kProxyBenchRows - 1), z));
      int face = 0;
      for (int j = 0; j + 1 < kProxyBenchRows; ++j)
        for (int i = 0; i + 1 < kProxyBenchColumns; ++i) {
          // Vertices are numbered row by row, so the one above v is v + 50. The first quad is 0,
          // 1, 51, 50 and the last 4948, 4949, 4999, 4998; the loops stop one short in each
          // direction to stay in range.
          const int v = j * kProxyBenchColumns + i;
          sheet.SetQuad(face++, v, v + 1, v + 1 + kProxyBenchColumns, v + kProxyBenchColumns);
        }
      const CRhinoObject* captive = doc->AddMeshObject(sheet);
      RhinoCaptureObject(cage, captive);
    }
  }
  ~ProxyBenchScene() {
    // The manager goes while the document still exists, and the document stops being the active
    // one before it is freed.
    manager.reset();
    RhinoApp().SetActiveDoc(nullptr);
    doc.reset();
    RhinoApp().SetCommandLineSink(nullptr);
  }
};

void BM_BakeCaptiveProxyTenMeshes(benchmark::State& state) {
  double passes = 0, morphs = 0, frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration bakes a newly built scene, so no bake works on the results of an earlier one.
    auto scene = std::make_unique<ProxyBenchScene>();
    // Read after the scene is built, so passes made during setup are subtracted from the count.
    const std::uint64_t passesBefore = scene->manager->Pass().PassCounter();
    state.ResumeTiming();
    const ProxyBakeReport report = BakeCaptiveProxies(*scene->doc, *scene->manager, {scene->cage});
    state.PauseTiming();
    if (report.result != CRhinoCommand::success || report.bakedCount != kProxyBenchCaptives)
      state.SkipWithError("not every captive was baked");
    passes += static_cast<double>(scene->manager->Pass().PassCounter() - passesBefore);
    morphs += report.cageMorphCount;
    frames += report.frameCount;
    scene.reset();
    state.ResumeTiming();
  }
  // frames is a sum over all iterations, so the counter divides it by their number. The two ratios
  // below divide one sum by another and need no such step; they are 0 when no frame was baked.
  state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
  state.counters["passes_per_frame"] = frames > 0 ? passes / frames : 0.0;
  state.counters["cage_morphs_per_frame"] = frames > 0 ? morphs / frames : 0.0;
}
BENCHMARK(BM_BakeCaptiveProxyTenMeshes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
