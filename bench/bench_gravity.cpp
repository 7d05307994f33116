// The gravity bakes: the ground bounce step per body and frame, a 1,000-body
// bake, and the re-bake an edit of a gravity clip runs (undo snapshots
// included), for a group in a large document and for one lone body.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/AnimationUndo.h"
#include "rhinoSdk.h"
#include "simulation/GravityBake.h"
#include "simulation/GravityRebake.h"
#include "simulation/GroundBounce.h"
#include "simulation/SimulationParams.h"

namespace {

// Bodies dropped from different heights: some fly, some bounce, some rest.
void BM_StepWithGroundBounce(benchmark::State& state) {
  const int bodyCount = 1024;
  const GroundBounceLimits limits = GroundBounceLimitsFor(1.0);
  std::vector<GroundBounceBody> start(bodyCount);
  for (int i = 0; i < bodyCount; ++i) {
    start[i].position[2] = 0.01 * (i % 300);
    start[i].velocity[0] = 0.5;
    start[i].verticalAcceleration = -9.81;
    start[i].restitution = BounceRestitution(1.0 + (i % 4));
  }
  std::vector<GroundBounceBody> bodies = start;
  int frame = 0;
  for (auto _ : state) {
    if (++frame == 120) {
      bodies = start;
      frame = 0;
    }
    for (GroundBounceBody& body : bodies) StepWithGroundBounce(body, limits, 1.0 / 30.0);
    benchmark::DoNotOptimize(bodies.data());
  }
  state.SetItemsProcessed(state.iterations() * bodyCount);
}
BENCHMARK(BM_StepWithGroundBounce);

ON_UUID ObjectId(int i) {
  ON_UUID id = ON_nil_uuid;
  id.Data1 = static_cast<unsigned int>(i + 1);
  return id;
}

// 1,000 bodies for 2 s at 30 frames per second: 122,000 keys.
void BM_SimulateGravityBodies(benchmark::State& state) {
  const int bodyCount = static_cast<int>(state.range(0));
  std::vector<std::unique_ptr<AnimationTrack>> tracks;
  std::vector<GravitySimBody> bodies;
  for (int i = 0; i < bodyCount; ++i) {
    tracks.push_back(std::make_unique<AnimationTrack>(ObjectId(i), 3));
    tracks.back()->SetInitialPosition(ON_3dPoint(i, 0, 1.0 + 0.01 * i));
    GravitySimBody body;
    body.track = tracks.back().get();
    body.params.halfExtents[0] = body.params.halfExtents[1] = body.params.halfExtents[2] = 0.5;
    bodies.push_back(body);
  }
  for (auto _ : state) benchmark::DoNotOptimize(SimulateGravityBodies(bodies, 0.0, 30.0, nullptr));
  state.SetItemsProcessed(state.iterations() * bodyCount * 122);
}
BENCHMARK(BM_SimulateGravityBodies)->Arg(1000)->Unit(benchmark::kMillisecond);

// A document of objectCount points; the first memberCount share a gravity
// group id and carry a baked gravity track. Each iteration is one edit:
// undo snapshots around the re-bake of the group (or the lone body).
void BM_GravityRebake(benchmark::State& state) {
  const int objectCount = static_cast<int>(state.range(0));
  const int memberCount = static_cast<int>(state.range(1));
  CRhinoDoc doc;
  RhinoApp().SetActiveDoc(&doc);
  AnimationManager manager;
  SetTrackAnimationManager(&manager);
  std::vector<AnimationTrack*> tracks;
  for (int i = 0; i < objectCount; ++i) {
    ON_3dmObjectAttributes attributes;
    if (i < memberCount && memberCount > 1) attributes.SetUserString(L"Tamsorin.GravitySim.GroupId", L"group");
    const CRhinoObject* object = doc.AddPointObject(ON_3dPoint(i, 0, 2), &attributes);
    if (i >= memberCount) continue;
    AnimationTrack* track = manager.GetOrCreateTrack(object->Id(), TrackType::GravitySim);
    track->SetInitialPosition(ON_3dPoint(i, 0, 2));
    SimulateGravityBody(*track, 0.0, 30.0, GravitySimParams());
    tracks.push_back(track);
  }
  GravitySimParams edited;
  double gravity = 9.81;
  for (auto _ : state) {
    gravity = gravity > 12.0 ? 9.0 : gravity + 0.1;
    edited.gravity = gravity;
    AnimationUndoScope undo(&doc, &manager, L"Gravity", ON_nil_uuid);
    benchmark::DoNotOptimize(RebakeGravityClip(manager, *tracks.front(), 0.0, edited, true));
    undo.Commit();
    doc.ClearUndoRecords();
  }
  SetTrackAnimationManager(nullptr);
  RhinoApp().SetActiveDoc(nullptr);
}
BENCHMARK(BM_GravityRebake)->Args({10000, 100})->Args({1, 1})->Unit(benchmark::kMillisecond);

}  // namespace
