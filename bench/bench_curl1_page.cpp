// The Curl1 inspector page's 100 ms refresh when nothing changed: it reads
// the controller back and must write no control; the writes that reach the
// page's children are counted beside the time. Figures are read, never
// asserted.
#include <benchmark/benchmark.h>

#include <memory>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "deform/CurlStorage.h"
#include "deform_commands/CurlClip.h"
#include "deform_ui/Curl1InspectorDialog.h"
#include "resources/EmbeddedResources.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "win_ui.h"

namespace {

// Global because the subclass procedure gets no pointer to the benchmark's locals; it is zeroed
// before each timed loop, since the library may run the function more than once.
long g_controlWrites = 0;

LRESULT CALLBACK CountControlWrites(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  // WM_PAINT counts too, so a child that was merely invalidated still shows. A write through a
  // message not listed here goes uncounted.
  if (message == WM_SETTEXT || message == TBM_SETPOS || message == TBM_SETRANGEMIN || message == TBM_SETRANGEMAX ||
      message == BM_SETCHECK || message == WM_PAINT)
    ++g_controlWrites;
  // Forwarding keeps the controls working as usual, so counting does not change what the page
  // does.
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

class CHost : public CWnd {
 public:
  bool Open() { return CreateEx(0, AfxRegisterWndClass(0), L"host", WS_POPUP | WS_VISIBLE, 0, 0, 600, 300, nullptr, nullptr); }
};

void BM_Curl1PageIdleRefresh(benchmark::State& state) {
  RhinoApp().SetCommandLineSink([](const std::wstring&) {});
  vorlane::plugin::RegisterEmbeddedResources();
  auto doc = std::make_unique<CRhinoDoc>();
  RhinoApp().SetActiveDoc(doc.get());
  AnimationManager manager;
  ON_3dmObjectAttributes a;
  a.SetUserString(L"Tamsorin.Curl1Controller", L"1");
  const ON_UUID controller = doc->AddPointObject(ON_3dPoint(0, 0, 0), &a)->Id();
  CurlParams params;
  params.DomainLength = 20;
  params.Length = 7.5;
  WriteCurlParams(*doc, controller, params);
  AnimationTrack* track = manager.GetOrCreateTrack(controller, TrackType::Curl);
  const ON_UUID clip = EnsureCurlClip(manager, track->GetTrackId(), controller);
  {
    // The windows live in an inner scope, gone before the document is deactivated and the manager
    // destroyed.
    CHost host;
    host.Open();
    CCurl1InspectorDialog page;
    page.Create(CCurl1InspectorDialog::IDD, &host);
    page.MoveWindow(0, 0, 560, 280, TRUE);
    page.ShowWindow(SW_SHOW);
    page.SetTarget(&manager, clip);
    // Handles messages left from creation and SetTarget before counting starts.
    vorlane::win::PumpMessages();
    // Walks direct children only; windows nested deeper are not hooked.
    for (HWND child = ::GetWindow(page.m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
      SetWindowSubclass(child, CountControlWrites, 1, 0);
    g_controlWrites = 0;
    for (auto _ : state) {
      page.RefreshTick();
      // Paints arrive through the message queue, so pumping inside the loop lets them be counted;
      // its cost is part of the measured time.
      vorlane::win::PumpMessages();
    }
    // A total, not an average: one write per refresh over 500 iterations reads 500.
    state.counters["control_writes"] = static_cast<double>(g_controlWrites);
    page.DestroyWindow();
    host.DestroyWindow();
  }
  RhinoApp().SetActiveDoc(nullptr);
  RhinoApp().SetCommandLineSink(nullptr);
}
BENCHMARK(BM_Curl1PageIdleRefresh);

}  // namespace
