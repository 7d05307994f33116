// The constraint engine's graph, part and Apply pass: finalizing 10,000
// nodes and a 100,000-node chain, writing and reading a part of 10,000
// mixed records, and Apply over 1,000 and 10,000 Follow pairs with every
// driver moved, with nothing moved, and in a document without constraints;
// the Rivet post-pass over a chain of 200 rivets that closes, and over a
// ring that cannot close and runs to its iteration cap.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "constraints/ApplyPass.h"
#include "constraints/ApplyPostPasses.h"
#include "constraints/ConstraintPoses.h"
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

// A chain of riveted boxes: each follower's pin on the origin of the one
// before it, the first riveted to an anchor the user tilts back and forth.
// Closed into a ring whose last rivet is half a unit too short, it cannot
// close: each sweep passes the error on around the ring.
struct RivetChain {
  FollowPairs boxes{0};
  ON_UUID anchor;

  RivetChain(int edges, bool ring) {
    KinematicConstraintState& s = KinematicConstraints::GetOrCreateState(boxes.doc);
    anchor = boxes.Box(ON_3dPoint(0, 0, 0));
    ON_UUID previous = anchor, first = ON_nil_uuid;
    const int links = edges - (ring ? 1 : 0);
    for (int i = 1; i <= links; ++i) {
      const ON_UUID follower = boxes.Box(ON_3dPoint(2.0 * i, 0, 0));
      if (i == 1) first = follower;
      s.rivets.push_back({BenchId(i), true, previous, follower, ON_3dPoint(-2, 0, 0), ON_3dVector(0, 0, 1),
                          ON_3dPoint::UnsetPoint});
      previous = follower;
    }
    if (ring)
      s.rivets.push_back({BenchId(edges), true, previous, first, ON_3dPoint(2.0 * (links - 1) - 0.5, 0, 0),
                          ON_3dVector(0, 0, 1), ON_3dPoint::UnsetPoint});
    KinematicConstraints::Apply(boxes.doc, 0.0);
  }
  void Tilt(double angle) {
    ON_Xform turn;
    turn.Rotation(angle, ON_3dVector(1, 0, 0), ON_3dPoint(0, 0, 0));
    TransformDocumentObject(boxes.doc, anchor, turn);
  }
};

// The whole Apply with the anchor tilted back and forth.
void BM_ApplyRivetChain(benchmark::State& state) {
  RivetChain chain(static_cast<int>(state.range(0)), false);
  double angle = 0.1;
  for (auto _ : state) {
    state.PauseTiming();
    chain.Tilt(angle = -angle);
    state.ResumeTiming();
    KinematicConstraints::Apply(chain.boxes.doc, 0.0);
  }
}
BENCHMARK(BM_ApplyRivetChain)->Arg(200)->Unit(benchmark::kMillisecond);

// The post-pass alone on a ring that cannot close, from the same poses each
// time (the objects are put back between runs): its iterations and errors.
void BM_RivetPostPassRing(benchmark::State& state) {
  RivetChain ring(static_cast<int>(state.range(0)), true);
  CRhinoDoc& doc = ring.boxes.doc;
  KinematicConstraintState& s = *KinematicConstraints::FindState(doc);
  PoseMap start;
  for (const RivetConstraint& r : s.rivets)
    for (const ON_UUID& id : {r.anchorId, r.followerId}) ReadObjectPose(doc, id, start[id]);
  ring.Tilt(0.1);
  ReadObjectPose(doc, ring.anchor, start[ring.anchor]);
  KinematicConstraints::PostPassReport report;
  for (auto _ : state) {
    state.PauseTiming();
    for (const auto& [id, pose] : start) {
      ON_Xform now;
      ReadObjectPose(doc, id, now);
      if (now.Invert()) TransformDocumentObject(doc, id, pose * now);
    }
    ApplyInputs inputs;
    bool failed = false;
    if (!KinematicConstraints::CollectApplyInputs(doc, 0.0, s, inputs)) state.SkipWithError("nothing to solve");
    state.ResumeTiming();
    report = KinematicConstraints::RivetPostPass(doc, s, inputs, failed);
  }
  state.counters["iters"] = report.iters;
  state.counters["maxIters"] = report.maxIters;
  state.counters["maxPos"] = report.maxPos;
}
BENCHMARK(BM_RivetPostPassRing)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
