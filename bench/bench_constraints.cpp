// The constraint engine's graph, part and Apply pass: finalizing 10,000
// nodes and a 100,000-node chain, writing and reading a part of 10,000
// mixed records, Apply over 1,000 and 10,000 Follow pairs with every
// driver moved, with nothing moved, and in a document without constraints,
// and Apply over 8 two-rod linkages carrying 1,000 Attach records; the
// Rivet post-pass over a chain of 200 rivets that closes, and over a ring
// that cannot close and runs to its iteration cap; one solve of a ten-joint
// IK chain and the share of targets it reaches.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "constraints/ApplyPass.h"
#include "constraints/ApplyPostPasses.h"
#include "constraints/ConstraintPoses.h"
#include "constraints/IKPoseNodes.h"
#include "constraints/KinematicConstraints.h"
#include "constraints/LinkagePoseNodes.h"
#include "evaluation/FrameHelpers.h"
#include "on_brep.h"
#include "rh_app.h"
#include "xyz/BasePointInterop.h"
#include "graph/DepGraph.h"
#include "on_archive.h"
#include "rh_doc.h"
#include "rh_hostapi.h"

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
  // Every driver one step along Y: the user's move of all of them at once,
  // then the host's idle pass, which frees the object versions the last
  // pass replaced as it does between ticks.
  void MoveDrivers(double step) {
    const ON_Xform move = ON_Xform::TranslationTransformation(ON_3dVector(0, step, 0));
    for (const ON_UUID& id : drivers) TransformDocumentObject(doc, id, move);
    vorlane::host::RunIdlePass();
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
  PoseMap poses;
  std::vector<ON_UUID> involved;
  for (const FollowConstraint& f : s.follows) {
    for (const ON_UUID& id : {f.driverId, f.followerId}) {
      ON_Xform pose;
      ReadObjectPose(pairs.doc, id, pose);
      involved.push_back(id);
      poses[id] = ON_Xform::TranslationTransformation(ON_3dVector(0, 1, 0)) * pose;
    }
    inputs.driverIds.insert(f.driverId);
  }
  inputs.involvedIds.Assign(involved);
  for (const auto& [id, pose] : poses) inputs.inputPoses.emplace(id, pose);
  for (auto _ : state) {
    SortedPoseMap deltas;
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

// Eight shared pins, each held by two rods from two end pins, and 1,000
// Attach records: a chain of followers hanging from each rod. Every pass
// moves one end pin of each linkage, so every shared pin, rod and follower
// is solved again in each of the 12 linkage iterations.
struct LinkageGroups {
  FollowPairs scene{0};
  std::vector<ON_UUID> movingPins;
  static constexpr int kGroups = 8, kAttaches = 1000;

  LinkageGroups() {
    KinematicConstraintState& s = KinematicConstraints::GetOrCreateState(scene.doc);
    int record = 1;
    std::vector<ON_UUID> rods;
    for (int g = 0; g < kGroups; ++g) {
      const double x = 10.0 * g;
      const ON_UUID a = scene.Box(ON_3dPoint(x, 0, 0)), b = scene.Box(ON_3dPoint(x + 4, 0, 0)),
                    shared = scene.Box(ON_3dPoint(x, 3, 0));
      const ON_UUID rod1 = scene.Box(ON_3dPoint(x, 1.5, 0)), rod2 = scene.Box(ON_3dPoint(x + 2, 1.5, 0));
      movingPins.push_back(b);
      for (const auto& [rod, end] : {std::pair{rod1, a}, std::pair{rod2, b}}) {
        ON_Xform rodPose, sharedPose, endPose, frame;
        ReadObjectPose(scene.doc, rod, rodPose);
        ReadObjectPose(scene.doc, shared, sharedPose);
        ReadObjectPose(scene.doc, end, endPose);
        BuildPinFrame(PoseOrigin(sharedPose), PoseOrigin(endPose), ON_3dVector(0, 0, 1), frame);
        frame.Invert();
        s.link2Pins.push_back({BenchId(record++), true, rod, shared, end, ON_3dVector(0, 0, 1),
                               PoseOrigin(sharedPose).DistanceTo(PoseOrigin(endPose)), frame * rodPose});
        rods.push_back(rod);
      }
    }
    std::vector<ON_UUID> chainEnds = rods;
    for (int i = 0; i < kAttaches; ++i) {
      ON_UUID& driver = chainEnds[i % chainEnds.size()];
      ON_Xform driverPose;
      ReadObjectPose(scene.doc, driver, driverPose);
      const ON_UUID follower = scene.Box(PoseOrigin(driverPose) + ON_3dVector(0, 0, 1));
      ON_Xform followerPose;
      ReadObjectPose(scene.doc, follower, followerPose);
      driverPose.Invert();
      s.attaches.push_back({BenchId(record++), true, driver, follower, driverPose * followerPose});
      driver = follower;
    }
    KinematicConstraints::Apply(scene.doc, 0.0);
  }
  void MovePins(double step) {
    const ON_Xform move = ON_Xform::TranslationTransformation(ON_3dVector(step, 0, 0));
    for (const ON_UUID& id : movingPins) TransformDocumentObject(scene.doc, id, move);
    vorlane::host::RunIdlePass();
  }
  // The nodes one pass builds up to the linkage stage's last: a pose
  // parameter per involved object, then the stage.
  int NodesThroughLinkageStage(int& iterations) {
    const KinematicConstraintState& s = *KinematicConstraints::FindState(scene.doc);
    std::vector<ON_UUID> ids;
    for (const auto& r : s.link2Pins) ids.insert(ids.end(), {r.rodId, r.sharedPinId, r.endPinId});
    for (const auto& r : s.attaches) ids.insert(ids.end(), {r.driverId, r.followerId});
    std::sort(ids.begin(), ids.end(), ON_UuidByteLess());
    ids.erase(std::unique(ids.begin(), ids.end(), [](const ON_UUID& a, const ON_UUID& b) { return IdsEqual(a, b); }),
              ids.end());
    DepGraph::Graph graph;
    DepGraph::Diagnostic diag;
    KinematicConstraints::PoseSlotIndex slots;
    std::vector<int> current;
    for (const ON_UUID& id : ids) current.push_back(slots[id] = graph.AddParameterNode(L"Pose_", id, {DepGraph::Transform}));
    iterations = KinematicConstraints::AddLinkageStage(graph, diag, s, slots, current);
    return graph.NodeCount();
  }
};

// The whole Apply with the linkage iterations: pose reads, graph, commits of
// every follower, post-passes, cache.
void BM_ApplyLinkageGroupsMoved(benchmark::State& state) {
  LinkageGroups groups;
  double step = 0.25;
  for (auto _ : state) {
    state.PauseTiming();
    groups.MovePins(step = -step);
    state.ResumeTiming();
    KinematicConstraints::Apply(groups.scene.doc, 0.0);
  }
  int iterations = 0;
  state.counters["nodes_through_linkage"] = groups.NodesThroughLinkageStage(iterations);
  state.counters["linkage_iterations"] = iterations;
}
BENCHMARK(BM_ApplyLinkageGroupsMoved)->Unit(benchmark::kMillisecond);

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
    vorlane::host::RunIdlePass();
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
