// The GD1 and XZ1 inspector pages in the window stand-in: a GD1 page's
// refresh and layout with 100 extra objects, binding either page, a commit
// on either page (with a 100-copy GD1 chain to sync), and the theme poll
// with the theme unchanged. Each commit's evaluation passes are counted (one
// per commit), and the poll's repaints (none while the theme stays).
// Figures are read, never asserted.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/TimelineClips.h"
#include "animation/TrackKinds.h"
#include "counting_engine.h"
#include "common/XYZFrame.h"
#include "evaluation/EvaluationPass.h"
#include "on_brep.h"
#include "on_nurbscurve.h"
#include "panels/GD1PageModel.h"
#include "panels/GD1TrackInspectorDialog.h"
#include "panels/XZ1PageModel.h"
#include "panels/XZ1TrackInspectorDialog.h"
#include "resources/EmbeddedResources.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_object.h"
#include "win_ui.h"
#include "xyz/BasePointInterop.h"

namespace {

struct PagesScene {
  std::unique_ptr<CRhinoDoc> doc;
  std::unique_ptr<AnimationManager> manager;
  CountingEngine engine;
  CWnd host;
  std::unique_ptr<CGD1TrackInspectorDialog> gd1;
  std::unique_ptr<CXZ1TrackInspectorDialog> xz1;
  ON_UUID gd1Clip = ON_nil_uuid, xz1Clip = ON_nil_uuid;
  AnimationTrack* path = nullptr;

  ON_UUID AddBox(const ON_3dPoint& corner) {
    std::unique_ptr<ON_Brep> brep(ON_Brep::CreateBox(ON_BoundingBox(corner, corner + ON_3dVector(1, 1, 1))));
    return doc->AddBrepObject(*brep)->Id();
  }

  explicit PagesScene(int extraObjects) {
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    doc = std::make_unique<CRhinoDoc>();
    RhinoApp().SetActiveDoc(doc.get());
    manager = std::make_unique<AnimationManager>();
    manager->SetPlaybackEvaluator(&engine);
    manager->SetSuppressRedraw(true);
    ON_NurbsCurve line;
    line.CreateLine(ON_Line({0, 0, 0}, {100, 0, 0}));
    const ON_UUID curve = doc->AddCurveObject(line)->Id();
    path = manager->GetOrCreateTrack(AddBox({0, 0, 0}), TrackType::GD1Clip);
    path->SetPathCurveId(curve);
    path->SetGD1Spacing(0);
    for (int i = 0; i < extraObjects; ++i) path->AddGD1ChainMember(AddBox({double(i), 5, 0}), std::nan(""), false);
    manager->CreateClip(gd1Clip, AnimationClip::RotationSegment, path->GetTrackId());
    const ON_UUID crate = AddBox({0, 10, 0});
    XYZFrame frame;
    frame.hasPoint = frame.hasFrame = true;
    frame.point = ON_3dPoint(0.5, 10.5, 0.5);
    frame.frame.origin = frame.point;
    frame.frame.UpdateEquation();
    BasePointInterop::WriteFrame(*doc, crate, frame);
    AnimationTrack* turn = manager->GetOrCreateTrack(crate, TrackType::XZ1Clip);
    manager->CreateClip(xz1Clip, AnimationClip::RotationSegment, turn->GetTrackId());

    AfxSetResourceHandle(vorlane::plugin::RegisterEmbeddedResources());
    host.CreateEx(0, AfxRegisterWndClass(0), L"host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 560, 700), nullptr, 0);
    gd1 = std::make_unique<CGD1TrackInspectorDialog>(&host);
    gd1->Create(CGD1TrackInspectorDialog::IDD, &host);
    gd1->MoveWindow(0, 0, 560, 700);
    xz1 = std::make_unique<CXZ1TrackInspectorDialog>(&host);
    xz1->Create(CXZ1TrackInspectorDialog::IDD, &host);
    xz1->MoveWindow(0, 0, 560, 700);
  }
  ~PagesScene() {
    gd1->DestroyWindow();
    xz1->DestroyWindow();
    gd1.reset();
    xz1.reset();
    host.DestroyWindow();
    manager.reset();
    RhinoApp().SetActiveDoc(nullptr);
    doc.reset();
    RhinoApp().SetCommandLineSink(nullptr);
  }
};

// Refresh and layout of a GD1 page listing 100 extra objects.
void BM_GD1RefreshAndLayout100Rows(benchmark::State& state) {
  PagesScene scene(100);
  scene.gd1->SetTarget(scene.manager.get(), scene.gd1Clip);
  for (auto _ : state) {
    scene.gd1->RefreshFromTrack();
    scene.gd1->LayoutControls(560, 700);
  }
  state.counters["rows"] = scene.gd1->VisibleRowCount();
}
BENCHMARK(BM_GD1RefreshAndLayout100Rows)->Unit(benchmark::kMillisecond);

// Binding a page to another clip and back (two binds per iteration).
void BM_BindPages(benchmark::State& state) {
  PagesScene scene(100);
  for (auto _ : state) {
    scene.gd1->SetTarget(scene.manager.get(), scene.gd1Clip);
    scene.gd1->ClearTarget();
    scene.xz1->SetTarget(scene.manager.get(), scene.xz1Clip);
    scene.xz1->ClearTarget();
  }
}
BENCHMARK(BM_BindPages)->Unit(benchmark::kMicrosecond);

// A GD1 commit whose Count makes a 100-copy chain (alternating 101 and 100,
// so every commit changes the chain), with the passes it runs.
void BM_GD1CommitChain100(benchmark::State& state) {
  PagesScene scene(0);
  inspectors::GD1CommitInput input;
  input.fields.count.changed = true;
  input.follow = true;
  int round = 0;
  long commits = 0;
  const long passesBefore = scene.engine.passes;
  for (auto _ : state) {
    input.fields.count.text = (round++ % 2) ? L"100" : L"101";
    if (!inspectors::CommitGD1Fields(scene.manager.get(), scene.gd1Clip, scene.doc.get(), input))
      state.SkipWithError("the commit did not run");
    ++commits;
  }
  state.counters["passes_per_commit"] = double(scene.engine.passes - passesBefore) / double(commits);
}
BENCHMARK(BM_GD1CommitChain100)->Unit(benchmark::kMillisecond);

// An XZ1 commit of a typed angle, with the passes it runs.
void BM_XZ1Commit(benchmark::State& state) {
  PagesScene scene(0);
  inspectors::XZ1PageEditor editor;
  long commits = 0;
  const long passesBefore = scene.engine.passes;
  for (auto _ : state) {
    if (!editor.Commit(scene.manager.get(), scene.xz1Clip, scene.doc.get(), true, (commits % 2) ? 90.0 : 180.0, false))
      state.SkipWithError("the commit did not run");
    ++commits;
  }
  state.counters["passes_per_commit"] = double(scene.engine.passes - passesBefore) / double(commits);
}
BENCHMARK(BM_XZ1Commit)->Unit(benchmark::kMicrosecond);

// The theme poll of both pages with the theme unchanged: the windows left
// needing a repaint afterwards are counted (none expected).
void BM_ThemePollUnchanged(benchmark::State& state) {
  PagesScene scene(100);
  scene.gd1->SetTarget(scene.manager.get(), scene.gd1Clip);
  scene.xz1->SetTarget(scene.manager.get(), scene.xz1Clip);
  scene.gd1->UpdateWindow();
  scene.xz1->UpdateWindow();
  long dirty = 0;
  for (auto _ : state) {
    scene.gd1->ApplyTheme(false);
    scene.xz1->ApplyTheme(false);
    RECT r;
    dirty += ::GetUpdateRect(scene.gd1->m_hWnd, &r, FALSE) ? 1 : 0;
    dirty += ::GetUpdateRect(scene.xz1->m_hWnd, &r, FALSE) ? 1 : 0;
  }
  state.counters["repaints"] = double(dirty);
}
BENCHMARK(BM_ThemePollUnchanged)->Unit(benchmark::kNanosecond);

}  // namespace
