// Collision shapes of dense meshes and the chain bake. Budgets: shapes of a
// concave mesh of 50,000 vertices within 50 ms, of a torus within 20 ms; a
// chain of 20 links past two tori, 2 s at 30 frames per second, within 250 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "simulation/ChainSim.h"
#include "simulation/CollisionShapes.h"
#include "support/shape_meshes.h"

namespace {

// Times two stages that feed each other: turning meshes into collision shapes, and simulating a
// chain whose links and obstacles carry such shapes. The two shape cases differ only in their mesh
// and share one timing loop. The chain case builds its obstacle and link shapes once, before
// timing, so its figure covers the simulation alone.
const ON_UUID kBenchObject = ON_UuidFromString(L"B3C40000-0000-0000-0000-000000000007");

void RunShapes(benchmark::State& state, const ON_Mesh& mesh, const ON_3dPoint& reference) {
  // Declared outside the loop so the count reported after it is that of the last build.
  std::vector<CollisionShape> shapes;
  for (auto _ : state) {
    BuildCollisionShapesFromMesh(mesh, kBenchObject, reference, 0, shapes);
    benchmark::DoNotOptimize(shapes.data());
  }
  state.counters["vertices"] = mesh.VertexCount();
  state.counters["shapes"] = (double)shapes.size();
}

// A thick cup: two hemispherical shells of 125 x 200 vertices each.
void BM_ShapesConcave50k(benchmark::State& state) {
  const ON_Mesh cup = shapemesh::Cup(ON_3dPoint(0, 0, 0), 2, 1.7, 124, 200);
  RunShapes(state, cup, ON_3dPoint(0, 0, 0));
}
BENCHMARK(BM_ShapesConcave50k)->Unit(benchmark::kMillisecond);

void BM_ShapesTorus(benchmark::State& state) {
  const ON_Mesh torus = shapemesh::Torus(ON_3dPoint(0, 0, 0), 3, 0.8, 200, 100);
  RunShapes(state, torus, ON_3dPoint(0, 0, 0));
}
BENCHMARK(BM_ShapesTorus)->Unit(benchmark::kMillisecond);

// 20 box links hanging from an anchor that sweeps 4 units along X in the
// first second, past two tori standing in its path.
void BM_Chain20LinksTwoTori(benchmark::State& state) {
  const ON_UUID ids[2] = {ON_UuidFromString(L"B3C40000-0000-0000-0000-000000000101"),
                          ON_UuidFromString(L"B3C40000-0000-0000-0000-000000000102")};
  std::vector<ChainObstacle> obstacles(2);
  for (int i = 0; i < 2; ++i) {
    // Centres fall at x = 1.5 and 3.5, both inside the anchor's 0 to 4 sweep, and 0.3 off the
    // chain's plane y = 0.
    obstacles[(size_t)i].centre = ON_3dPoint(1.5 + 2.0 * i, 0.3, 2.5);
    const ON_Mesh torus = shapemesh::Torus(obstacles[(size_t)i].centre, 0.8, 0.2, 96, 24);
    BuildCollisionShapesFromMesh(torus, ids[i], obstacles[(size_t)i].centre, 2e-4, obstacles[(size_t)i].shapes);
    // Has to follow the build, since the radius is measured from the finished shapes.
    obstacles[(size_t)i].boundingRadius = ShapesBoundingRadius(obstacles[(size_t)i].shapes);
  }
  std::vector<CollisionShape> linkShapes;
  BuildCollisionShapesFromMesh(shapemesh::Box(ON_3dPoint(-0.1, -0.1, -0.1), ON_3dPoint(0.1, 0.1, 0.1), 1), kBenchObject,
                               ON_3dPoint(0, 0, 0), 0, linkShapes);
  const int linkCount = 20, frames = 60;
  std::vector<ON_Xform> xforms;
  // 61 transforms, for frame 0 and the 60 after it. Frame 15 gives x = 2; from frame 30 on, min
  // holds x at 4, so the chain swings freely in the second half.
  for (int k = 0; k <= frames; ++k) xforms.push_back(ON_Xform::TranslationTransformation(4.0 * std::min(k, 30) / 30.0, 0, 0));
  ChainSettings settings;
  settings.frameCount = frames;
  long long pairs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Fresh links, offsets and stats each iteration, so no run starts from the pose an earlier one
    // ended in.
    std::vector<ChainBody> links((size_t)linkCount);
    for (int i = 0; i < linkCount; ++i) {
      ChainBody& link = links[(size_t)i];
      // Link 0 sits at z = 4.5 and link 19 at -0.25. The 0.25 step must match the spacings passed
      // to SimulateChain.
      link.restPosition = link.position = ON_3dPoint(0, 0, 4.5 - 0.25 * i);
      link.shapes = linkShapes;
      link.boundingRadius = ShapesBoundingRadius(linkShapes);
      BoxInverseInertia(1, 0.1, 0.1, 0.1, link.inverseInertia);
    }
    ChainBody anchor;
    // Zero inverse mass means infinite mass: the links cannot pull the anchor off its keyed path.
    anchor.inverseMass = 0;
    anchor.restPosition = anchor.position = ON_3dPoint(0, 0, 4.8);
    anchor.shapes = {MakeSphereShape(ON_3dPoint(0, 0, 0), 0.2)};
    anchor.boundingRadius = 0.2;
    std::vector<std::vector<ON_3dVector>> offsets;
    ChainRunStats stats;
    state.ResumeTiming();
    // One spacing per neighbouring pair of links, so 19 for 20 links.
    SimulateChain(links, anchor, obstacles, std::vector<double>((size_t)linkCount - 1, 0.25), settings,
                  ON_3dPoint(0, 0, 4.5), anchor.position, xforms, offsets, &stats);
    benchmark::DoNotOptimize(offsets.data());
    pairs += stats.spherePairTests;
  }
  // The total over all iterations, which kIsRate divides by the timed seconds; the paused setup is
  // left out.
  state.counters["spherePairTests/s"] = benchmark::Counter((double)pairs, benchmark::Counter::kIsRate);
  state.counters["obstacleSpheres"] = (double)(obstacles[0].shapes.size() + obstacles[1].shapes.size());
}
BENCHMARK(BM_Chain20LinksTwoTori)->Unit(benchmark::kMillisecond);

}  // namespace
