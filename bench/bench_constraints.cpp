// The constraint engine's graph and part: finalizing 10,000 nodes and a
// 100,000-node chain, writing and reading a part of 10,000 mixed records.
#include <benchmark/benchmark.h>

#include <cstring>

#include "constraints/KinematicConstraints.h"
#include "constraints/depgraph/DepGraph.h"
#include "on_archive.h"
#include "rh_doc.h"

namespace {

DepGraph::EvalFn PassThrough() {
  return [](double, const std::vector<DepGraph::Value>& in, std::vector<DepGraph::Value>& out, DepGraph::Diagnostic&) {
    out[0] = in[0];
    return true;
  };
}

// Pose parameters feeding one node each, as the Apply pass wires pairs.
void BM_DepGraphFinalize10000(benchmark::State& state) {
  DepGraph::Graph g;
  DepGraph::Diagnostic diag;
  for (int i = 0; i < 5000; ++i) {
    const int p = g.AddParameterNode(L"pose", {DepGraph::Transform});
    const int n = g.AddNode(L"FollowPose", {DepGraph::Transform}, {DepGraph::Transform}, PassThrough());
    g.Connect(p, 0, n, 0, diag);
  }
  for (auto _ : state) {
    g.Finalize(diag);
    benchmark::DoNotOptimize(g.EvalOrder().data());
  }
}
BENCHMARK(BM_DepGraphFinalize10000)->Unit(benchmark::kMillisecond);

void BM_DepGraphChain100000(benchmark::State& state) {
  DepGraph::Graph g;
  DepGraph::Diagnostic diag;
  g.AddParameterNode(L"pose", {DepGraph::Transform});
  for (int i = 1; i < 100000; ++i) {
    g.AddNode(L"step", {DepGraph::Transform}, {DepGraph::Transform}, PassThrough());
    g.Connect(i - 1, 0, i, 0, diag);
  }
  for (auto _ : state) {
    g.Finalize(diag);
    benchmark::DoNotOptimize(g.EvalOrder().data());
  }
}
BENCHMARK(BM_DepGraphChain100000)->Unit(benchmark::kMillisecond);

ON_UUID BenchId(int i) {
  ON_UUID id;
  std::memset(&id, 0, sizeof id);
  std::memcpy(&id, &i, sizeof i);
  return id;
}

// 10,000 records spread over the kinds a document mostly holds.
CRhinoDoc& MixedDocument() {
  static CRhinoDoc doc;
  static const bool filled = [] {
    KinematicConstraintState& s = KinematicConstraints::GetOrCreateState(doc);
    for (int i = 0; i < 2000; ++i) {
      s.follows.push_back({BenchId(i), true, BenchId(i + 1), BenchId(i + 2)});
      s.attaches.push_back({BenchId(i), true, BenchId(i + 1), BenchId(i + 2)});
      s.hinges.push_back({BenchId(i), true, BenchId(i + 1), BenchId(i + 2)});
      s.sliders.push_back({BenchId(i), true, BenchId(i + 1), BenchId(i + 2)});
      s.fixeds.push_back({BenchId(i), true, BenchId(i + 1)});
    }
    return true;
  }();
  (void)filled;
  return doc;
}

std::vector<unsigned char> WrittenPart(const CRhinoDoc& doc) {
  ON_Write3dmBufferArchive archive(0, 0, 70, 0);
  KinematicConstraints::Write(doc, archive);
  return archive.ReleaseBuffer();
}

void BM_ConstraintPartWrite10000(benchmark::State& state) {
  const CRhinoDoc& doc = MixedDocument();
  for (auto _ : state) benchmark::DoNotOptimize(WrittenPart(doc).size());
}
BENCHMARK(BM_ConstraintPartWrite10000)->Unit(benchmark::kMillisecond);

void BM_ConstraintPartRead10000(benchmark::State& state) {
  const std::vector<unsigned char> bytes = WrittenPart(MixedDocument());
  CRhinoDoc doc;
  for (auto _ : state) {
    ON_Read3dmBufferArchive archive(bytes.size(), bytes.data(), false, 70, 0);
    if (!KinematicConstraints::Read(doc, archive)) state.SkipWithError("read failed");
  }
}
BENCHMARK(BM_ConstraintPartRead10000)->Unit(benchmark::kMillisecond);

}  // namespace
