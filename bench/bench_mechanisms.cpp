// The JX mechanism engine per evaluated frame, pose reads and commit
// included: a four-bar, pin chains of 10, 30 and 60 bodies, a hub of six
// pins with two sliders, a rig that cannot close, and nothing moved over
// 500 objects; AddPin into 10,000 pins; the part with 100,000 pins written
// and read. BM_Convergence turns a crank-rocker and a slider crank through
// 360 degrees in 1-degree steps and reports, as counters, the share of
// frames whose pins close to the stop tolerance and the median passes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "animation/AnimationManager.h"
#include "evaluation/FrameHelpers.h"
#include "mechanisms/JXConstraints.h"
#include "mechanisms/JXGeometry.h"
#include "on_archive.h"
#include "on_brep.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "xyz/BasePointInterop.h"

namespace {

const ON_3dVector kBX(1, 0, 0), kBY(0, 1, 0), kBZ(0, 0, 1);

// A document with framed boxes, playing, its JX state cleared at the end.
struct Rig {
  Rig() {
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    doc = std::make_unique<CRhinoDoc>();
    RhinoApp().SetActiveDoc(doc.get());
    manager.Play();
  }
  ~Rig() {
    JXConstraints::ClearDocument(*doc);
    RhinoApp().SetActiveDoc(nullptr);
  }
  // A box framed at o; a non-nil id is taken as the object's id, which lets
  // a caller choose the id order the solver walks.
  ON_UUID Framed(const ON_3dPoint& o, const ON_3dVector& x = kBX, const ON_3dVector& y = kBY,
                 const ON_UUID& wanted = ON_nil_uuid) {
    std::unique_ptr<ON_Brep> brep(ON_Brep::CreateBox(ON_BoundingBox(o - ON_3dVector(0.1, 0.1, 0.1), o + ON_3dVector(0.1, 0.1, 0.1))));
    ON_3dmObjectAttributes attributes;
    attributes.m_uuid = wanted;
    const ON_UUID id = doc->AddBrepObject(*brep, &attributes)->Id();
    XYZFrame frame;
    frame.hasPoint = frame.hasFrame = true;
    frame.point = o;
    frame.frame = ON_Plane(o, x, y);
    BasePointInterop::WriteFrame(*doc, id, frame);
    return id;
  }
  void Pin(const ON_UUID& a, const ON_UUID& b, const ON_3dPoint& at) {
    ON_wString error;
    JXConstraints::AddPin(*doc, a, b, Framed(at), error);
  }
  void Fix(const ON_UUID& id) {
    ON_wString error;
    JXConstraints::AddFixed(*doc, id, error);
  }
  void Turn(const ON_UUID& id, const ON_3dPoint& pivot, double degrees) {
    TransformDocumentObject(*doc, id, ON_Xform::RotationTransformation(degrees * ON_DEGREES_TO_RADIANS, kBZ, pivot));
  }
  double WorstGap() {
    std::vector<JXConstraintDiagnostic> rows;
    JXConstraints::GetDiagnostics(*doc, rows);
    double worst = 0;
    for (const auto& r : rows) worst = std::max(worst, r.positionError);
    return worst;
  }
  std::unique_ptr<CRhinoDoc> doc;
  AnimationManager manager;
};

ON_3dPoint CircleMeet(const ON_3dPoint& c1, double r1, const ON_3dPoint& c2, double r2) {
  const double d = c1.DistanceTo(c2), a = (r1 * r1 - r2 * r2 + d * d) / (2 * d);
  const double h = std::sqrt(std::max(0.0, r1 * r1 - a * a));
  const ON_3dVector u = (c2 - c1) / d;
  return c1 + a * u + h * ON_3dVector(-u.y, u.x, 0);
}

// The id of the body in the given role (0 ground, 1 crank, 2 coupler or rod,
// 3 rocker or piston) under one of six id orders; order -1 leaves ids random.
// The orders put the four bodies in different sequences, so the solver's
// id-order walks meet them differently.
ON_UUID OrderedId(int order, int role) {
  static const int kRanks[6][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}, {1, 3, 0, 2}, {2, 0, 3, 1}, {0, 3, 2, 1}, {3, 0, 1, 2}};
  if (order < 0) return ON_nil_uuid;
  ON_UUID id = ON_CreateUuid();
  id.Data1 = 0x11111111u * static_cast<unsigned>(1 + kRanks[order][role]);  // same order by bytes or by value
  return id;
}

// Ground 4, crank 1, coupler 4, rocker 2.5 (or a slider crank: rod 3 on a rail along X).
ON_UUID BuildFourBar(Rig& rig, bool slider, int order = -1) {
  const ON_3dPoint pivot(0, 0, 0), tip(0, 1, 0);
  const ON_UUID ground = rig.Framed(ON_3dPoint(2, -1, 0), kBX, kBY, OrderedId(order, 0));
  const ON_UUID crank = rig.Framed(ON_3dPoint(0, 0.5, 0), kBX, kBY, OrderedId(order, 1));
  rig.Fix(ground);
  rig.Pin(ground, crank, pivot);
  if (!slider) {
    const ON_3dPoint rockerPivot(4, 0, 0), joint = CircleMeet(tip, 4, rockerPivot, 2.5);
    const ON_UUID coupler = rig.Framed(ON_3dPoint(0.5 * joint.x, 0.5 * (joint.y + 1), 0), kBX, kBY, OrderedId(order, 2));
    const ON_UUID rocker = rig.Framed(ON_3dPoint(0.5 * (joint.x + 4), 0.5 * joint.y, 0), kBX, kBY, OrderedId(order, 3));
    rig.Pin(crank, coupler, tip);
    rig.Pin(coupler, rocker, joint);
    rig.Pin(rocker, ground, rockerPivot);
  } else {
    const ON_3dPoint pin(std::sqrt(8.0), 0, 0);
    const ON_UUID rod = rig.Framed(ON_3dPoint(pin.x / 2, 0.5, 0), kBX, kBY, OrderedId(order, 2));
    const ON_UUID piston = rig.Framed(pin + ON_3dVector(0.5, 0, 0), kBX, kBY, OrderedId(order, 3));
    rig.Pin(crank, rod, tip);
    rig.Pin(rod, piston, pin);
    ON_wString error;
    JXConstraints::AddSlider(*rig.doc, piston, rig.Framed(pivot, kBY, kBZ), true, error);
  }
  JXConstraints::Apply(*rig.doc, 0);
  return crank;
}

void BM_FourBarFrame(benchmark::State& state) {
  Rig rig;
  const ON_UUID crank = BuildFourBar(rig, false);
  for (auto _ : state) {
    rig.Turn(crank, ON_3dPoint(0, 0, 0), 1);
    JXConstraints::Apply(*rig.doc, 0);
  }
}
BENCHMARK(BM_FourBarFrame)->Unit(benchmark::kMillisecond);

// A chain of bodies pinned end to end from a fixed ground; the first link turns.
void BM_PinChainFrame(benchmark::State& state) {
  Rig rig;
  const int bodies = static_cast<int>(state.range(0));
  ON_UUID previous = rig.Framed(ON_3dPoint(-0.5, 0, 0));
  rig.Fix(previous);
  ON_UUID first;
  for (int i = 0; i < bodies; ++i) {
    const ON_UUID body = rig.Framed(ON_3dPoint(i + 0.5, 0, 0));
    rig.Pin(previous, body, ON_3dPoint(i, 0, 0));
    if (i == 0) first = body;
    previous = body;
  }
  JXConstraints::Apply(*rig.doc, 0);
  for (auto _ : state) {
    rig.Turn(first, ON_3dPoint(0, 0, 0), 1);
    JXConstraints::Apply(*rig.doc, 0);
  }
}
BENCHMARK(BM_PinChainFrame)->Arg(10)->Arg(30)->Arg(60)->Unit(benchmark::kMillisecond);

// A hub body held by six links, two of which slide on rails.
void BM_HubWithSlidersFrame(benchmark::State& state) {
  Rig rig;
  const ON_UUID ground = rig.Framed(ON_3dPoint(0, -5, 0));
  rig.Fix(ground);
  const ON_UUID hub = rig.Framed(ON_3dPoint(0, 0, 0));
  std::vector<ON_UUID> arms;
  for (int i = 0; i < 6; ++i) {
    const double a = i * ON_PI / 3;
    const ON_3dPoint end(2 * std::cos(a), 2 * std::sin(a), 0), near(0.5 * std::cos(a), 0.5 * std::sin(a), 0);
    const ON_UUID arm = rig.Framed(ON_3dPoint(1.25 * std::cos(a), 1.25 * std::sin(a), 0));
    rig.Pin(hub, arm, near);
    if (i < 2) {
      const ON_UUID slider = rig.Framed(end);
      rig.Pin(arm, slider, end);
      ON_wString error;
      JXConstraints::AddSlider(*rig.doc, slider, rig.Framed(end, kBY, kBZ), true, error);
    } else {
      rig.Pin(arm, ground, end);
    }
    arms.push_back(arm);
  }
  JXConstraints::Apply(*rig.doc, 0);
  for (auto _ : state) {
    rig.Turn(arms[0], ON_3dPoint(0.5, 0, 0), 1);
    JXConstraints::Apply(*rig.doc, 0);
  }
}
BENCHMARK(BM_HubWithSlidersFrame)->Unit(benchmark::kMillisecond);

// Eight bodies between two fixed ends held farther apart than they reach.
void BM_NeverConvergesFrame(benchmark::State& state) {
  Rig rig;
  std::vector<ON_UUID> bodies{rig.Framed(ON_3dPoint(0, 0, 0))};
  rig.Fix(bodies[0]);
  for (int i = 0; i < 8; ++i) {
    bodies.push_back(rig.Framed(ON_3dPoint(i + 0.5, 0, 0)));
    rig.Pin(bodies[size_t(i)], bodies.back(), ON_3dPoint(i, 0, 0));
  }
  const ON_UUID end = rig.Framed(ON_3dPoint(8, 0, 0));
  rig.Fix(end);
  rig.Pin(bodies.back(), end, ON_3dPoint(8, 0, 0));
  JXConstraintState& s = JXConstraints::GetOrCreateState(*rig.doc);
  s.fixed.back().bindXform = ON_Xform::TranslationTransformation(ON_3dVector(3, 0, 0)) * s.fixed.back().bindXform;
  for (auto _ : state) {
    rig.Turn(bodies[1], ON_3dPoint(0, 0, 0), 1);
    JXConstraints::Apply(*rig.doc, 0);
  }
}
BENCHMARK(BM_NeverConvergesFrame)->Unit(benchmark::kMillisecond);

void BM_NothingMoved500(benchmark::State& state) {
  Rig rig;
  const ON_UUID ground = rig.Framed(ON_3dPoint(0, -1, 0));
  rig.Fix(ground);
  for (int i = 0; i < 166; ++i) rig.Pin(ground, rig.Framed(ON_3dPoint(3 * i, 0, 0)), ON_3dPoint(3 * i, -0.5, 0));
  JXConstraints::Apply(*rig.doc, 0);
  for (auto _ : state) JXConstraints::Apply(*rig.doc, 0);
}
BENCHMARK(BM_NothingMoved500)->Unit(benchmark::kMillisecond);

void BM_AddPinInto10000(benchmark::State& state) {
  Rig rig;
  JXConstraintState& s = JXConstraints::GetOrCreateState(*rig.doc);
  for (int i = 0; i < 10000; ++i) {
    JXPinConstraint pin;
    pin.id = ON_CreateUuid();
    pin.bodyA = ON_CreateUuid();
    pin.bodyB = ON_CreateUuid();
    s.pins.push_back(pin);
  }
  const ON_UUID a = rig.Framed(ON_3dPoint(0, 0, 0)), b = rig.Framed(ON_3dPoint(2, 0, 0));
  const ON_UUID marker = rig.Framed(ON_3dPoint(1, 0, 0));
  for (auto _ : state) {
    ON_wString error;
    JXConstraints::AddPin(*rig.doc, a, b, marker, error);
    state.PauseTiming();
    auto& pins = JXConstraints::GetOrCreateState(*rig.doc).pins;
    pins.erase(std::remove_if(pins.begin(), pins.end(), [&](const JXPinConstraint& p) { return p.Joins(a, b); }),
               pins.end());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AddPinInto10000)->Unit(benchmark::kMillisecond);

JXConstraintState HundredThousandPins() {
  JXConstraintState s;
  for (int i = 0; i < 100000; ++i) {
    JXPinConstraint pin;
    pin.id = ON_CreateUuid();
    pin.bodyA = ON_CreateUuid();
    pin.bodyB = ON_CreateUuid();
    pin.marker = ON_CreateUuid();
    pin.sideA.localPoint = ON_3dPoint(i, 0, 0);
    s.pins.push_back(pin);
  }
  return s;
}

void BM_PartWrite100000Pins(benchmark::State& state) {
  Rig rig;
  JXConstraints::GetOrCreateState(*rig.doc) = HundredThousandPins();
  for (auto _ : state) {
    ON_Write3dmBufferArchive out(0, 0, 70, 0);
    benchmark::DoNotOptimize(JXConstraints::Write(*rig.doc, out));
  }
}
BENCHMARK(BM_PartWrite100000Pins)->Unit(benchmark::kMillisecond);

void BM_PartRead100000Pins(benchmark::State& state) {
  Rig rig;
  JXConstraints::GetOrCreateState(*rig.doc) = HundredThousandPins();
  ON_Write3dmBufferArchive out(0, 0, 70, 0);
  JXConstraints::Write(*rig.doc, out);
  const std::vector<unsigned char> bytes = out.ReleaseBuffer();
  for (auto _ : state) {
    ON_Read3dmBufferArchive in(bytes.size(), bytes.data(), false, 70, 0);
    benchmark::DoNotOptimize(JXConstraints::Read(*rig.doc, in));
  }
}
BENCHMARK(BM_PartRead100000Pins)->Unit(benchmark::kMillisecond);

// 360 one-degree steps while playing, under each of six id orders (second
// argument); counters: closed share, median and largest passes, worst gap,
// and how far the crank really turned.
void BM_Convergence(benchmark::State& state) {
  const bool slider = state.range(0) != 0;
  const int order = static_cast<int>(state.range(1));
  for (auto _ : state) {
    Rig rig;
    const ON_UUID crank = BuildFourBar(rig, slider, order);
    const double stop = std::max(1e-6, 0.01 * std::max(1e-9, rig.doc->AbsoluteTolerance()));
    int closed = 0;
    double worstGap = 0, turned = 0, lastHeading = 0;
    std::vector<int> passes;
    for (int step = 0; step < 360; ++step) {
      rig.Turn(crank, ON_3dPoint(0, 0, 0), 1);
      JXConstraintState& s = *JXConstraints::FindState(*rig.doc);
      PoseMap poses;
      std::set<ON_UUID, ON_UuidByteLess> fixedIds;
      for (const auto& f : s.fixed) fixedIds.insert(f.objectId);
      for (const auto& p : s.pins)
        for (const ON_UUID& id : {p.bodyA, p.bodyB, p.marker}) vorlane::mechanisms::ReadJXPose(*rig.doc, id, poses[id]);
      for (const auto& r : s.sliders)
        for (const ON_UUID& id : {r.bodyId, r.railId}) vorlane::mechanisms::ReadJXPose(*rig.doc, id, poses[id]);
      JXSolveSummary summary;
      JXConstraints::SolveMechanism(*rig.doc, s, poses, fixedIds, false, &summary);
      passes.push_back(summary.passes);
      ON_Xform crankPose;
      vorlane::mechanisms::ReadJXPose(*rig.doc, crank, crankPose);
      const double heading = std::atan2(crankPose.m_xform[1][0], crankPose.m_xform[0][0]);
      turned += std::remainder(heading - lastHeading, 2 * ON_PI) * ON_RADIANS_TO_DEGREES;
      lastHeading = heading;
      const double gap = rig.WorstGap();
      worstGap = std::max(worstGap, gap);
      if (gap <= stop) ++closed;
    }
    std::sort(passes.begin(), passes.end());
    state.counters["closed_share"] = closed / 360.0;
    state.counters["median_passes"] = passes[180];
    state.counters["max_passes"] = passes.back();
    state.counters["worst_gap"] = worstGap;
    state.counters["crank_degrees"] = turned;  // 360 when the solver kept the turns it was given
  }
}
BENCHMARK(BM_Convergence)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3, 4, 5}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
