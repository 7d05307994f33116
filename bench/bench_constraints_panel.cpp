// The Constraints panel in the window stand-in: its refresh from the
// selection in a 100,000-object document (one selected driver of a Hinge
// among them), and a full repaint of the panel with its children. Figures
// are read, never asserted.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "constraints/ConstraintAdd.h"
#include "constraints_ui/ConstraintsPanelDialog.h"
#include "resources/EmbeddedResources.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "win_ui.h"

namespace {

class CHost : public CWnd {
 public:
  bool Open() { return CreateEx(0, AfxRegisterWndClass(0), L"host", WS_POPUP | WS_VISIBLE, 0, 0, 720, 420, nullptr, nullptr); }
};

struct PanelScene {
  std::unique_ptr<CRhinoDoc> doc = std::make_unique<CRhinoDoc>();
  CHost host;
  CConstraintsPanelDialog panel;
  bool hinged = false;
  std::string error;

  explicit PanelScene(int objects) {
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    vorlane::plugin::RegisterEmbeddedResources();
    RhinoApp().SetActiveDoc(doc.get());
    for (int i = 0; i < objects; ++i) doc->AddPointObject(ON_3dPoint(i, 0, 0));
    // The pair carries base points, as a bound pair does.
    ON_3dmObjectAttributes at;
    at.SetUserString(L"XYZ.BasePoint", L"0 5 0");
    CRhinoObject* driver = doc->AddPointObject(ON_3dPoint(0, 5, 0), &at);
    at.SetUserString(L"XYZ.BasePoint", L"1 5 0");
    CRhinoObject* follower = doc->AddPointObject(ON_3dPoint(1, 5, 0), &at);
    ON_wString why;
    hinged = KinematicConstraints::AddHinge(*doc, driver->Id(), follower->Id(), why);
    error = "the panel shows no Hinge: ";
    for (const wchar_t* c = why.Array(); c && *c; ++c) error += static_cast<char>(*c);
    driver->Select(true);
    host.Open();
    panel.Create(CConstraintsPanelDialog::IDD, &host);
    panel.MoveWindow(0, 0, 720, 420, TRUE);
    panel.ShowWindow(SW_SHOW);
    vorlane::win::PumpMessages();
  }
  ~PanelScene() {
    panel.DestroyWindow();
    host.DestroyWindow();
    RhinoApp().SetActiveDoc(nullptr);
    RhinoApp().SetCommandLineSink(nullptr);
  }
};

void BM_ConstraintsPanelRefresh(benchmark::State& state) {
  PanelScene scene(static_cast<int>(state.range(0)));
  for (auto _ : state) scene.panel.RefreshFromSelection();
  if (!scene.hinged || !scene.panel.HasConstraint()) state.SkipWithError(scene.error.c_str());
}
BENCHMARK(BM_ConstraintsPanelRefresh)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ConstraintsPanelRepaint(benchmark::State& state) {
  PanelScene scene(10);
  for (auto _ : state)
    scene.panel.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}
BENCHMARK(BM_ConstraintsPanelRepaint)->Unit(benchmark::kMillisecond);

}  // namespace
