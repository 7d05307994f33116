// The Curl deformer as a user meets it: a playback tick of one keyed
// controller curling a 200,000-vertex mesh (target < 15 ms), one step of a
// widget drag with its preview of that mesh (target < 12 ms), and the
// widget's draw of one view in a 100,000-object document with 50
// controllers (target < 1 ms). Figures are read, never asserted.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "animation/AnimationKeyframe.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "deform/CurlStorage.h"
#include "deform_ui/CurlControllerIndex.h"
#include "deform_ui/CurlWidgetHandles.h"
#include "evaluation/CurlBindings.h"
#include "evaluation/EvaluationPass.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_hostapi.h"
#include "rh_view.h"
#include "win_clock.h"

namespace {

constexpr double kCurlBenchDomain = 100.0;

CurlParams CurlBenchRoll(double length) {
  CurlParams p;
  p.DomainLength = kCurlBenchDomain;
  p.Length = length;
  p.InnerRadius = 2;
  p.OuterRadius = 3;
  p.Rolling = true;
  return p;
}

// A strip of (columns + 1) x rows vertices along X over the domain, in the XZ plane.
ON_Mesh CurlBenchStrip(int columns, int rows) {
  ON_Mesh mesh;
  mesh.m_V.reserve(static_cast<size_t>(columns + 1) * rows);
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i <= columns; ++i) mesh.m_V.emplace_back(kCurlBenchDomain * i / columns, 0, 0.05 * j);
  for (int j = 0; j + 1 < rows; ++j)
    for (int i = 0; i < columns; ++i) {
      const int a = j * (columns + 1) + i;
      mesh.SetQuad(mesh.FaceCount(), a, a + 1, a + columns + 2, a + columns + 1);
    }
  return mesh;
}

ON_UUID AddCurlBenchController(CRhinoDoc& doc, const CurlParams& p) {
  ON_3dmObjectAttributes a;
  a.SetUserString(L"Tamsorin.Curl1Controller", L"1");
  a.m_mode = ON::object_mode::hidden_object;
  const ON_UUID id = doc.AddPointObject(p.Origin, &a)->Id();
  WriteCurlParams(doc, id, p);
  return id;
}

void StackOn(CRhinoDoc& doc, const ON_UUID& target, const ON_UUID& controller) { AddToControlStack(doc, target, controller); }

// One document, one manager with the shell's channel callbacks, a strip of
// about 200,000 vertices bound to one controller keyed from unrolled (0 s)
// to rolled (4 s).
struct CurlScene {
  std::unique_ptr<CRhinoDoc> doc;
  std::unique_ptr<AnimationManager> manager;
  EvaluationEngine engine;
  ON_UUID controller, strip;

  CurlScene() {
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    doc = std::make_unique<CRhinoDoc>();
    RhinoApp().SetActiveDoc(doc.get());
    doc->EnableUndoRecording(false);
    manager = std::make_unique<AnimationManager>();
    manager->SetFrameRate(30);
    manager->SetEndTime(4.0);
    manager->SetLooping(true);
    manager->SetPlaybackEvaluator(&engine);
    manager->SetChannelValueCallbacks(
        [](const CRhinoObject* o, AnimationManager::ChannelMap& m) {
          CurlParams p;
          return ReadCurlParamsFromObject(o, p) && CurlParamsToChannels(p, m);
        },
        [](CRhinoDoc* d, const ON_UUID& id, const AnimationManager::ChannelMap& m) {
          CurlParams p;
          return m.empty() || (CurlParamsFromChannels(m, p) && WriteCurlParams(*d, id, p));
        });
    controller = AddCurlBenchController(*doc, CurlBenchRoll(kCurlBenchDomain));
    strip = doc->AddMeshObject(CurlBenchStrip(999, 200))->Id();  // 1,000 x 200 vertices
    StackOn(*doc, strip, controller);
    manager->InvalidateCurlBindings();
    AnimationTrack* track = manager->GetOrCreateTrack(controller, TrackType::Curl);
    std::vector<AnimationKeyframe> keys;
    for (const auto& [t, length] : {std::pair{0.0, kCurlBenchDomain}, std::pair{4.0, 20.0}}) {
      AnimationKeyframe k(t, KeyframeType::Custom, ON_3dPoint::Origin);
      CurlChannelMap channels;
      CurlParamsToChannels(CurlBenchRoll(length), channels);
      k.SetChannelValues(channels);
      keys.push_back(k);
    }
    track->SetKeyframes(keys);
  }
  ~CurlScene() {
    manager->Stop();
    manager.reset();
    RhinoApp().SetActiveDoc(nullptr);
    doc.reset();
    RhinoApp().SetCommandLineSink(nullptr);
  }
};

// A frame of host time, the tick (the controller's channels written, the
// strip curled from its original and replaced) and the idle pass.
void BM_CurlPlaybackTick200k(benchmark::State& state) {
  CurlScene scene;
  scene.manager->Play();
  for (auto _ : state) {
    vorlane::win::HostClock::Skip(34);
    scene.manager->Tick();
    vorlane::host::RunIdlePass();
  }
  state.counters["vertices"] = 1000.0 * 200.0;
}
BENCHMARK(BM_CurlPlaybackTick200k)->Unit(benchmark::kMillisecond);

// A drag step: the length handle moved, the parameters written, the edit
// updated and the strip's preview mesh curled again (what the preview
// conduit draws at the next redraw).
void BM_CurlDragStepPreview200k(benchmark::State& state) {
  CurlScene scene;
  CurlWidgetHandle handle;
  handle.ref = {scene.controller, kCurlLengthPoint};
  const CurlParams start = CurlBenchRoll(kCurlBenchDomain);
  BeginCurlEdit(*scene.manager, *scene.doc, scene.controller);
  double x = 10.0;
  for (auto _ : state) {
    x = x >= 90.0 ? 10.0 : x + 0.5;
    CurlParams p;
    ReadCurlParamsFromObject(scene.doc->LookupObject(scene.controller), p);
    const ON_Line pick(ON_3dPoint(x, 1, 100), ON_3dPoint(x, 1, -100));
    DragCurlParams(handle, start, ON_Plane::World_xy, ON_3dVector(0, 0, 1), pick, p);
    WriteCurlParams(*scene.doc, scene.controller, p);
    UpdateCurlEdit(*scene.manager, *scene.doc, scene.controller);
    benchmark::DoNotOptimize(GetCurlEditPreviewMesh(*scene.manager, *scene.doc, scene.strip));
  }
  scene.manager->EndCurlEdit();
}
BENCHMARK(BM_CurlDragStepPreview200k)->Unit(benchmark::kMillisecond);

// The widget's draw of the Top view: the shown controllers from the index
// (built once, outside the loop, as the document does not change), their
// parameters read and their handles built and drawn.
void BM_CurlWidgetDraw100kObjects(benchmark::State& state) {
  RhinoApp().SetCommandLineSink([](const std::wstring&) {});
  auto doc = std::make_unique<CRhinoDoc>();
  RhinoApp().SetActiveDoc(doc.get());
  doc->EnableUndoRecording(false);
  std::vector<ON_UUID> controllers;
  for (int c = 0; c < 50; ++c) {
    CurlParams p = CurlBenchRoll(50);
    p.Origin = ON_3dPoint(0, 4.0 * c, 0);
    controllers.push_back(AddCurlBenchController(*doc, p));
  }
  // 99,950 other objects; every 100th stacks one of the controllers.
  for (int i = 0; i < 99950; ++i) {
    const ON_UUID id = doc->AddPointObject(ON_3dPoint(i % 317, i / 317, 0))->Id();
    if (i % 100 == 0) StackOn(*doc, id, controllers[static_cast<size_t>(i / 100) % controllers.size()]);
  }
  TheCurlControllerIndex().Watch(true);
  CRhinoViewport& top = vorlane::host::FindView(L"Top")->ActiveViewport();
  std::vector<CurlWidgetHandle> handles;
  const unsigned int builds = TheCurlControllerIndex().BuildCount();
  for (auto _ : state) {
    CRhinoDisplayPipeline dp(top, doc.get(), nullptr);
    BuildCurlWidgetHandles(*doc, top.VP(), &dp, handles);
    benchmark::DoNotOptimize(handles.data());
  }
  state.counters["handles"] = static_cast<double>(handles.size());
  state.counters["index builds"] = static_cast<double>(TheCurlControllerIndex().BuildCount() - builds);
  TheCurlControllerIndex().Watch(false);
  RhinoApp().SetActiveDoc(nullptr);
  doc.reset();
  RhinoApp().SetCommandLineSink(nullptr);
}
BENCHMARK(BM_CurlWidgetDraw100kObjects)->Unit(benchmark::kMicrosecond);

}  // namespace
