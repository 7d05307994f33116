// Collision shapes of dense meshes. Budgets: a concave mesh of 50,000
// vertices within 50 ms, a torus within 20 ms.
#include <benchmark/benchmark.h>

#include "simulation/CollisionShapes.h"
#include "support/shape_meshes.h"

namespace {

const ON_UUID kBenchObject = ON_UuidFromString(L"B3C40000-0000-0000-0000-000000000007");

void RunShapes(benchmark::State& state, const ON_Mesh& mesh, const ON_3dPoint& reference) {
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

}  // namespace
