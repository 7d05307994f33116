// The constraint engine's graph, part and Apply pass: finalizing 10,000
// nodes and a 100,000-node chain, writing and reading a part of 10,000
// mixed records, and Apply over 1,000 and 10,000 Follow pairs with every
// driver moved, with nothing moved, and in a document without constraints;
// one solve of a ten-joint IK chain and the share of targets it reaches.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "constraints/ApplyPass.h"
#include "constraints/ConstraintPoses.h"
#include "constraints/IKPoseNodes.h"
#include "constraints/KinematicConstraints.h"
#include "evaluation/FrameHelpers.h"
#include "on_brep.h"
#include "rh_app.h"
#include "xyz/BasePointInterop.h"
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

// The same chain wired from the last node back to the first: no edge leads
// to a later node, so the components and the order take the general search.
void BM_DepGraphReversedChain100000(benchmark::State& state) {
  DepGraph::Graph g;
  DepGraph::Diagnostic diag;
  for (int i = 1; i < 100000; ++i)
    g.AddNode(L"step", {DepGraph::Transform}, {DepGraph::Transform}, PassThrough());
  g.AddParameterNode(L"pose", {DepGraph::Transform});
  for (int i = 99999; i > 0; --i) g.Connect(i, 0, i - 1, 0, diag);
  for (auto _ : state) {
    g.Finalize(diag);
    benchmark::DoNotOptimize(g.EvalOrder().data());
  }
}
BENCHMARK(BM_DepGraphReversedChain100000)->Unit(benchmark::kMillisecond);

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

// A document of boxes, pairs Follow pairs, each driver beside its follower
// with a stored base point; one Apply fills the pose cache.
struct FollowPairs {
  CRhinoDoc doc;
  std::vector<ON_UUID> drivers;

  explicit FollowPairs(int pairs) {
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    KinematicConstraintState& s = KinematicConstraints::GetOrCreateState(doc);
    for (int i = 0; i < pairs; ++i) {
      const ON_UUID driver = Box(ON_3dPoint(3.0 * i, 0, 0)), follower = Box(ON_3dPoint(3.0 * i, 2, 0));
      drivers.push_back(driver);
      s.follows.push_back({BenchId(i + 1), true, driver, follower, ON_3dVector(0, 2, 0), true});
    }
    KinematicConstraints::Apply(doc, 0.0);
  }
  ~FollowPairs() {
    KinematicConstraints::ClearDocument(doc);
    RhinoApp().SetCommandLineSink(nullptr);
  }
  ON_UUID Box(const ON_3dPoint& centre) {
    std::unique_ptr<ON_Brep> brep(
        ON_Brep::CreateBox(ON_BoundingBox(centre - ON_3dVector(0.5, 0.5, 0.5), centre + ON_3dVector(0.5, 0.5, 0.5))));
    const ON_UUID id = doc.AddBrepObject(*brep)->Id();
    XYZFrame frame;
    frame.hasPoint = frame.hasFrame = true;
    frame.point = centre;
    frame.frame = ON_Plane(centre, ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0));
    BasePointInterop::WriteFrame(doc, id, frame);
    return id;
  }
  // Every driver one step along Y: the user's move of all of them at once.
  void MoveDrivers(double step) {
    const ON_Xform move = ON_Xform::TranslationTransformation(ON_3dVector(0, step, 0));
    for (const ON_UUID& id : drivers) TransformDocumentObject(doc, id, move);
  }
};

// The whole Apply: pose reads, graph, 1,000 commits, post-pass, cache.
void BM_ApplyFollowPairsMoved(benchmark::State& state) {
  FollowPairs pairs(static_cast<int>(state.range(0)));
  double step = 1.0;
  for (auto _ : state) {
    state.PauseTiming();
    pairs.MoveDrivers(step = -step);
    state.ResumeTiming();
    KinematicConstraints::Apply(pairs.doc, 0.0);
  }
}
BENCHMARK(BM_ApplyFollowPairsMoved)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Graph build, finalize and evaluate with the input poses given.
void BM_ApplyGraphFollowPairs(benchmark::State& state) {
  FollowPairs pairs(static_cast<int>(state.range(0)));
  KinematicConstraintState& s = *KinematicConstraints::FindState(pairs.doc);
  ApplyInputs inputs;
  for (const FollowConstraint& f : s.follows) {
    for (const ON_UUID& id : {f.driverId, f.followerId}) {
      ON_Xform pose;
      ReadObjectPose(pairs.doc, id, pose);
      inputs.involvedIds.insert(id);
      inputs.inputPoses[id] = ON_Xform::TranslationTransformation(ON_3dVector(0, 1, 0)) * pose;
    }
    inputs.driverIds.insert(f.driverId);
  }
  for (auto _ : state) {
    PoseMap deltas;
    ON_wString failure;
    if (!KinematicConstraints::SolveDeltas(s, inputs, 0.0, deltas, failure)) state.SkipWithError("solve failed");
    benchmark::DoNotOptimize(deltas.size());
  }
}
BENCHMARK(BM_ApplyGraphFollowPairs)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Nothing moved since the last pass: pose reads and the cache test only.
void BM_ApplyNothingMoved(benchmark::State& state) {
  FollowPairs pairs(500);  // 1,000 involved objects
  for (auto _ : state) KinematicConstraints::Apply(pairs.doc, 0.0);
}
BENCHMARK(BM_ApplyNothingMoved)->Unit(benchmark::kMillisecond);

// What a tick pays for the constraints in a document without any.
void BM_ApplyWithoutConstraints(benchmark::State& state) {
  CRhinoDoc doc;
  for (auto _ : state) KinematicConstraints::Apply(doc, 0.0);
}
BENCHMARK(BM_ApplyWithoutConstraints)->Unit(benchmark::kNanosecond);

// A chain of ten joints one unit apart along X, solved in space, and
// targets drawn (seeded) inside 95 % of its reach.
struct IKChainBench {
  static constexpr int kJoints = 10;
  IKChainConstraint chain;
  DepGraph::EvalFn solve;
  std::vector<DepGraph::Value> in, out;
  DepGraph::Diagnostic diag;
  std::vector<ON_3dPoint> targets;

  IKChainBench() {
    chain.mode = 1;
    for (int j = 0; j < kJoints; ++j) chain.jointIds.push_back(ON_nil_uuid);
    for (int j = 0; j + 1 < kJoints; ++j) {
      chain.boneLocalPoses.push_back(ON_Xform::TranslationTransformation(ON_3dVector(1, 0, 0)));
      chain.boneLengths.push_back(1.0);
    }
    solve = PoseNodes::IKChainSolve(chain, false);
    in = {DepGraph::Value::FromTransform(ON_Xform::IdentityTransformation), DepGraph::Value()};
    out.assign(kJoints, DepGraph::Value::FromTransform(ON_Xform::IdentityTransformation));
    std::mt19937 random(20261214);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const double reach = 0.95 * (kJoints - 1);
    while (targets.size() < 1000) {
      const ON_3dVector v(unit(random), unit(random), unit(random));
      if (v.Length() > 1.0 || v.Length() < 1e-3) continue;
      targets.push_back(ON_3dPoint(0, 0, 0) + reach * v);
    }
  }
  // One solve toward target i; true when the end joint came within 1e-4.
  bool Reach(size_t i) {
    in[1] = DepGraph::Value::FromTransform(ON_Xform::TranslationTransformation(targets[i] - ON_3dPoint(0, 0, 0)));
    if (!solve(0.0, in, out, diag)) return false;
    return PoseOrigin(out[kJoints - 1].xform).DistanceTo(targets[i]) <= 1e-4;
  }
};

// One solve of a ten-joint chain, each toward the next seeded target.
void BM_IKChainSolve10(benchmark::State& state) {
  IKChainBench bench;
  size_t i = 0, reached = 0, solves = 0;
  for (auto _ : state) {
    reached += bench.Reach(i) ? 1 : 0;
    ++solves;
    i = (i + 1) % bench.targets.size();
  }
  state.counters["reached_share"] = solves ? static_cast<double>(reached) / static_cast<double>(solves) : 0.0;
}
BENCHMARK(BM_IKChainSolve10)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The share of 1,000 seeded targets the chain reaches within 1e-4 in its
// 20 iterations, each solve starting from the previous one's points.
void BM_IKChainReachShare(benchmark::State& state) {
  double share = 0.0;
  for (auto _ : state) {
    IKChainBench bench;
    size_t reached = 0;
    for (size_t i = 0; i < bench.targets.size(); ++i) reached += bench.Reach(i) ? 1 : 0;
    share = static_cast<double>(reached) / static_cast<double>(bench.targets.size());
  }
  state.counters["reached_share"] = share;
}
BENCHMARK(BM_IKChainReachShare)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
