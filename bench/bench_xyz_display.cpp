// The base-point display over 1,000 framed objects in the Top view: one pass
// of the conduit (frames read, projected, handles recorded; no painting), the
// same pass painted with Cairo as a whole frame, and mouse moves hit-testing
// the handles the pass recorded.
#include <benchmark/benchmark.h>

#include <memory>

#include "rh_view_ui.h"
#include "rhinoSdk.h"
#include "xyz/XYZFrameStore.h"
#include "xyz_ui/XYZBasePointDisplay.h"
#include "xyz_ui/XYZBasePointMouse.h"

namespace {

constexpr int kObjects = 1000;

struct Scene {
  std::unique_ptr<CRhinoDoc> doc = std::make_unique<CRhinoDoc>();
  CXYZBasePointConduit conduit;
  CXYZBasePointMouseCallback mouse;
  CRhinoView* view = nullptr;
  Scene() {
    RhinoApp().SetActiveDoc(doc.get());
    vorlane::host::ResetStandardViews();
    view = vorlane::host::FindView(L"Top");
    // A 40 x 25 grid filling the view (26.7 x 20 units).
    for (int i = 0; i < kObjects; ++i) {
      const double x = -12.5 + (i % 40) * 0.64, y = -9.5 + (i / 40) * 0.78;
      ON_Mesh mesh;
      mesh.SetVertex(0, ON_3dPoint(x - 0.2, y - 0.2, 0));
      mesh.SetVertex(1, ON_3dPoint(x + 0.2, y - 0.2, 0));
      mesh.SetVertex(2, ON_3dPoint(x + 0.2, y + 0.2, 0));
      mesh.SetVertex(3, ON_3dPoint(x - 0.2, y + 0.2, 0));
      mesh.SetQuad(0, 0, 1, 2, 3);
      CXYZBasePointUserData* data = CXYZBasePointUserData::GetOrCreate(&mesh, true);
      data->SetBasePoint(ON_3dPoint(x, y, 0));
      data->SetAxes(ON_3dVector(1, 1, 0), ON_3dVector(-1, 1, 0), ON_3dVector(0, 0, 1));
      data->SetExtents(ON_3dVector(0.4, 0.4, 0.4));
      doc->AddMeshObject(mesh);
    }
    GetXYZDisplayState() = XYZDisplayState();
    mouse.Enable(true);
  }
  ~Scene() {
    mouse.Enable(false);
    RhinoApp().SetActiveDoc(nullptr);
  }
};

void BM_ConduitPass(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    CRhinoDisplayPipeline dp(scene.view->ActiveViewport(), scene.doc.get(), nullptr);
    bool terminate = false;
    scene.conduit.ExecConduit(dp, SC_POSTDRAWOBJECTS, terminate);
    benchmark::DoNotOptimize(dp.StrokeCount());
  }
  state.counters["handles"] = static_cast<double>(GetXYZHandleHits(scene.view->ActiveViewport().ViewportSerialNumber()).size());
}
BENCHMARK(BM_ConduitPass)->Unit(benchmark::kMillisecond);

void BM_PaintedFrame(benchmark::State& state) {
  Scene scene;
  scene.conduit.Enable();
  for (auto _ : state) benchmark::DoNotOptimize(vorlane::host::RenderViewImage(*scene.view, scene.doc.get()));
  scene.conduit.Disable();
}
BENCHMARK(BM_PaintedFrame)->Unit(benchmark::kMillisecond);

void BM_MouseMoves(benchmark::State& state) {
  Scene scene;
  CRhinoDisplayPipeline dp(scene.view->ActiveViewport(), scene.doc.get(), nullptr);
  bool terminate = false;
  scene.conduit.ExecConduit(dp, SC_POSTDRAWOBJECTS, terminate);
  const unsigned int serial = scene.view->ActiveViewport().ViewportSerialNumber();
  int i = 0;
  for (auto _ : state) {
    // 100 positions along a diagonal, most of them between handles (the slowest case: no early hit).
    const int k = i++ % 100;
    scene.mouse.OnEndMouseMove(serial, 0, ON_2iPoint(3 + k * 4, 2 + k * 3));
    benchmark::DoNotOptimize(GetXYZDisplayState().hoveredHandle);
  }
}
BENCHMARK(BM_MouseMoves)->Unit(benchmark::kMicrosecond);

}  // namespace
