// The curl space morph: single points (targets >= 25 million a second, no
// allocation) and a million mesh vertices through three stacked controllers
// (target < 120 ms), as the evaluation pass curls a target.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "deform/Curl1SpaceMorph.h"
#include "on_mesh.h"

namespace {

std::atomic<long> g_curlBenchAllocations{0};

CurlParams CurlBenchParams(double originX, bool rolling) {
  CurlParams p;
  p.Origin = ON_3dPoint(originX, 0, 0);
  p.DomainLength = 100;
  p.Length = 40;
  p.InnerRadius = 2;
  p.OuterRadius = 3;
  p.Rolling = rolling;
  return p;
}

// A sheet of points along the tangent, some outside the domain.
std::vector<ON_3dPoint> CurlBenchPoints(int count) {
  std::vector<ON_3dPoint> points(count);
  for (int i = 0; i < count; ++i) points[i] = ON_3dPoint(-5.0 + 110.0 * i / count, 0.01 * (i % 7), 0.5 * (i % 11));
  return points;
}

void BM_CurlMorphPoint(benchmark::State& state) {
  const Tamsorin::Curl1::Curl1SpaceMorph morph(CurlBenchParams(0, state.range(0) != 0));
  const std::vector<ON_3dPoint> points = CurlBenchPoints(1 << 16);
  const long before = g_curlBenchAllocations.load();
  for (auto _ : state) {
    for (const ON_3dPoint& p : points) benchmark::DoNotOptimize(morph.MorphPoint(p));
  }
  state.counters["points/s"] = benchmark::Counter(double(state.iterations()) * points.size(), benchmark::Counter::kIsRate);
  state.counters["allocations"] = double(g_curlBenchAllocations.load() - before);
}
BENCHMARK(BM_CurlMorphPoint)->Arg(0)->Arg(1)->ArgName("rolling");

void BM_CurlThreeStackedMillionVertices(benchmark::State& state) {
  const Tamsorin::Curl1::Curl1SpaceMorph stack[] = {Tamsorin::Curl1::Curl1SpaceMorph(CurlBenchParams(0, true)),
                                                    Tamsorin::Curl1::Curl1SpaceMorph(CurlBenchParams(10, false)),
                                                    Tamsorin::Curl1::Curl1SpaceMorph(CurlBenchParams(-3, true))};
  ON_Mesh base;
  base.m_V = CurlBenchPoints(1000000);
  for (auto _ : state) {
    state.PauseTiming();
    ON_Mesh mesh(base);
    state.ResumeTiming();
    for (const auto& morph : stack) mesh.Morph(morph);
    benchmark::DoNotOptimize(mesh.m_V.data());
  }
}
BENCHMARK(BM_CurlThreeStackedMillionVertices)->Unit(benchmark::kMillisecond);

}  // namespace

// Counts every allocation of the program, so the single-point loop shows it makes none.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  g_curlBenchAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
