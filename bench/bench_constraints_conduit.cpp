// The guide-line conduit over 1,000 kinematic records, 1,000 JX pins and
// 100 JX-fixed boxes, on a pipeline without a canvas (projection only):
// one view's call (both channels), a redraw of the four standard views,
// and the frame reads alone (the two engines' line queries and the Fixed
// list), which tell how much of a call is reading the objects.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "constraints/ConstraintDrawLines.h"
#include "constraints/KinematicConstraints.h"
#include "constraints_ui/ConstraintsConduit.h"
#include "mechanisms/JXConstraints.h"
#include "on_brep.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_view.h"
#include "xyz/BasePointInterop.h"

namespace {

struct Scene {
  std::unique_ptr<CRhinoDoc> doc = std::make_unique<CRhinoDoc>();
  vorlane::constraints::ui::CTMNConstraintsConduit conduit;

  ON_UUID Framed(const ON_3dPoint& o) {
    std::unique_ptr<ON_Brep> brep(
        ON_Brep::CreateBox(ON_BoundingBox(o - ON_3dVector(0.1, 0.1, 0.1), o + ON_3dVector(0.1, 0.1, 0.1))));
    const ON_UUID id = doc->AddBrepObject(*brep)->Id();
    XYZFrame frame;
    frame.hasPoint = frame.hasFrame = true;
    frame.point = o;
    frame.frame = ON_Plane(o, ON_3dVector::XAxis, ON_3dVector::YAxis);
    BasePointInterop::WriteFrame(*doc, id, frame);
    return id;
  }

  Scene() {
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    RhinoApp().SetActiveDoc(doc.get());
    vorlane::host::ResetStandardViews();
    // 1,000 Follow records along a row of 1,001 boxes.
    std::vector<ON_UUID> row;
    for (int i = 0; i <= 1000; ++i) row.push_back(Framed(ON_3dPoint(-10 + 0.02 * i, -5, 0)));
    KinematicConstraintState& kinematic = KinematicConstraints::GetOrCreateState(*doc);
    for (int i = 0; i < 1000; ++i) {
      FollowConstraint follow;
      follow.driverId = row[static_cast<size_t>(i)];
      follow.followerId = row[static_cast<size_t>(i) + 1];
      kinematic.follows.push_back(follow);
    }
    // 1,000 pins, each joining two bodies at its own marker.
    for (int i = 0; i < 1000; ++i) {
      const double x = -10 + 0.02 * i;
      const ON_UUID a = Framed(ON_3dPoint(x, 0, 0)), b = Framed(ON_3dPoint(x, 1, 0));
      ON_wString error;
      JXConstraints::AddPin(*doc, a, b, Framed(ON_3dPoint(x, 0.5, 0)), error);
    }
    // 100 fixed boxes.
    for (int i = 0; i < 100; ++i) {
      ON_wString error;
      JXConstraints::AddFixed(*doc, Framed(ON_3dPoint(-10 + 0.2 * i, 5, 0)), error);
    }
  }
  ~Scene() {
    KinematicConstraints::ClearDocument(*doc);
    JXConstraints::ClearDocument(*doc);
    RhinoApp().SetActiveDoc(nullptr);
  }
  void Call(CRhinoView& view) {
    CRhinoDisplayPipeline dp(view.ActiveViewport(), doc.get(), nullptr);
    bool terminate = false;
    conduit.ExecConduit(dp, SC_DRAWFOREGROUND, terminate);
    conduit.ExecConduit(dp, SC_DRAWOVERLAY, terminate);
    benchmark::DoNotOptimize(dp.StrokeCount());
  }
};

void BM_ConduitCall(benchmark::State& state) {
  Scene scene;
  CRhinoView& top = *vorlane::host::FindView(L"Top");
  for (auto _ : state) scene.Call(top);
  std::vector<JXConstraintInfo> infos;
  JXConstraints::ListConstraints(*scene.doc, infos);
  state.counters["jx_records"] = static_cast<double>(infos.size());
}
BENCHMARK(BM_ConduitCall)->Unit(benchmark::kMillisecond);

void BM_ConduitRedrawFourViews(benchmark::State& state) {
  Scene scene;
  const std::vector<CRhinoView*> views = vorlane::host::StandardViews();
  for (auto _ : state)
    for (CRhinoView* view : views) scene.Call(*view);
}
BENCHMARK(BM_ConduitRedrawFourViews)->Unit(benchmark::kMillisecond);

void BM_ConduitFrameReads(benchmark::State& state) {
  Scene scene;
  std::vector<ConstraintLine> lines;
  std::vector<JXConstraintLine> jxLines;
  std::vector<JXConstraintInfo> infos;
  for (auto _ : state) {
    KinematicConstraints::BuildDrawLines(*scene.doc, lines);
    JXConstraints::BuildConduitLines(*scene.doc, jxLines);
    JXConstraints::ListConstraints(*scene.doc, infos);
    benchmark::DoNotOptimize(lines.data());
    benchmark::DoNotOptimize(jxLines.data());
  }
  state.counters["lines"] = static_cast<double>(lines.size() + jxLines.size());
}
BENCHMARK(BM_ConduitFrameReads)->Unit(benchmark::kMillisecond);

}  // namespace
