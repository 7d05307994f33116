// The rigid push: the bake of 200 bodies pushed by a keyed driver for 2 s,
// and one live push of a driver moved by hand in a 10,000-object document.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "on_brep.h"
#include "rhinoSdk.h"
#include "simulation/RigidPush.h"
#include "simulation/RigidPushBake.h"
#include "simulation/RigidPushLive.h"

namespace {

// An active document with a manager the evaluation reads, for one benchmark.
class PushScene {
 public:
  PushScene() {
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    RhinoApp().SetActiveDoc(&doc);
    manager.SetFrameRate(30.0);
    manager.SetEndTime(4.0);
    SetTrackAnimationManager(&manager);
  }
  ~PushScene() {
    SetTrackAnimationManager(nullptr);
    RhinoApp().SetActiveDoc(nullptr);
    RhinoApp().SetCommandLineSink(nullptr);
  }
  ON_UUID AddBox(const ON_3dPoint& min, double size) {
    std::unique_ptr<ON_Brep> brep(ON_Brep::CreateBox(ON_BoundingBox(min, min + ON_3dVector(size, size, size))));
    return doc.AddBrepObject(*brep)->Id();
  }
  void Tag(const ON_UUID& id, const wchar_t* group, const wchar_t* role) {
    WriteRigidPushTags(doc, *doc.LookupObject(id), ON_wString(group), role);
  }

  CRhinoDoc doc;
  AnimationManager manager;
};

// A driver sweeping 12 units through a 20 x 10 block of unit boxes.
void BM_RigidPushBake200Bodies(benchmark::State& state) {
  PushScene scene;
  const ON_UUID driver = scene.AddBox(ON_3dPoint(-4, 0, 0), 3.0);
  AnimationTrack* track = scene.manager.GetOrCreateTrack(driver, TrackType::Keyframe);
  track->SetPivot(ON_3dPoint(-2.5, 1.5, 1.5));
  track->AddKeyframe(AnimationKeyframe(0.0, KeyframeType::Position, ON_3dPoint(0, 0, 0)));
  track->AddKeyframe(AnimationKeyframe(2.0, KeyframeType::Position, ON_3dPoint(12, 0, 0)));
  std::vector<ON_UUID> bodies;
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 10; ++j) bodies.push_back(scene.AddBox(ON_3dPoint(1.1 * i, 1.1 * j - 4, 0), 1.0));
  for (auto _ : state) {
    const bool baked = BakeRigidPush(scene.manager, scene.doc, driver, bodies, 0.0, 30.0, 2.0, RigidPushParams());
    if (!baked) state.SkipWithError("the bake failed");
  }
  // Sphere-pair tests: 60 stepped frames x 8 substeps x (bodies + pairs).
  const double pairs = 60.0 * 8.0 * (200.0 + 200.0 * 199.0 / 2.0);
  state.counters["pair_tests_per_s"] = benchmark::Counter(pairs * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RigidPushBake200Bodies)->Unit(benchmark::kMillisecond);

// 9,000 points and 1,000 boxes of another setup around a driver with 20
// bodies in a row; the driver steps 0.1 along the row between passes (not
// timed), so each pass scans the document and pushes the bodies it reaches.
void BM_LivePushIn10000Objects(benchmark::State& state) {
  PushScene scene;
  for (int i = 0; i < 9000; ++i) scene.doc.AddPointObject(ON_3dPoint(i % 100, i / 100, -50));
  for (int i = 0; i < 1000; ++i) scene.Tag(scene.AddBox(ON_3dPoint(i % 50, i / 50, 30), 0.5), L"other", L"Dynamic");
  const ON_UUID driver = scene.AddBox(ON_3dPoint(-2, 0, 0), 2.0);
  scene.Tag(driver, L"setup", L"Driver");
  for (int i = 0; i < 20; ++i) scene.Tag(scene.AddBox(ON_3dPoint(0.6 * i, 0.75, 0.75), 0.5), L"setup", L"Dynamic");
  const ON_Xform step = ON_Xform::TranslationTransformation(0.1, 0, 0);
  long moved = 0;
  for (auto _ : state) {
    state.PauseTiming();
    scene.doc.TransformObject(CRhinoObjRef(driver), step, true, true, false);
    state.ResumeTiming();
    moved += ApplyRigidPushForDriver(scene.doc, driver, RigidPushParams()) ? 1 : 0;
  }
  state.counters["passes_that_moved"] = static_cast<double>(moved) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LivePushIn10000Objects)->Unit(benchmark::kMillisecond);

}  // namespace
