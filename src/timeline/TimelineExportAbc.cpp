// The "Export ABC" button (3098) and the "..." menu's entry: the output file,
// the panel's progress and time display around the export itself
// (export/ExportCommand.h).
#include <memory>

#include "animation/AnimationManager.h"
#include "common/Localization.h"
#include "export/ExportCommand.h"
#include "mfc_filedialog.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "timeline/AnimationTimelineDialog.h"
#include "timeline/TimelineExportProgress.h"
#include "win_user.h"

namespace {

// Shows the manager's time in the panel when the export ends, on every path.
class ExportTimelineTimeGuard {
 public:
  ExportTimelineTimeGuard(CAnimationTimelineDialog& panel, double savedTime) : panel(panel), savedTime(savedTime) {}
  ~ExportTimelineTimeGuard() { panel.RefreshTimelineTime(savedTime); }
  ExportTimelineTimeGuard(const ExportTimelineTimeGuard&) = delete;
  ExportTimelineTimeGuard& operator=(const ExportTimelineTimeGuard&) = delete;

 private:
  CAnimationTimelineDialog& panel;
  double savedTime;
};

}  // namespace

void CAnimationTimelineDialog::RefreshTimelineTime(double savedTime) {
  ShowTimeInWidgets(m_animationManager ? m_animationManager->GetCurrentTime() : savedTime);
}

void CAnimationTimelineDialog::ShowTimeInWidgets(double t) {
  m_currentTime = t;
  SetWidgetsCurrentTime(t);
  UpdatePlayheadOverlay(false);
  UpdateTimecodeLabel();
  for (CWnd* widget : {static_cast<CWnd*>(&m_ruler), static_cast<CWnd*>(&m_clipBar), static_cast<CWnd*>(&m_keyStrip),
                       static_cast<CWnd*>(&m_timecodeLabel)})
    if (widget->GetSafeHwnd()) ::UpdateWindow(widget->GetSafeHwnd());
}

void CAnimationTimelineDialog::OnButtonExportAbc() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  // One export at a time: a click that reaches the panel while one runs does nothing.
  if (IsAbcExportRunning()) return;
  if (!m_animationManager) {
    RhinoApp().Print(L"%ls", Tr("err.export.anim_manager_unavailable", L"Animation manager is unavailable.\n").Array());
    return;
  }
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc) {
    RhinoApp().Print(L"%ls",
                     Tr("err.export.no_active_doc", L"Please activate a Rhino document before exporting.\n").Array());
    return;
  }
  const ON_wString filter = Tr("ui.export.abc.file_filter", L"Alembic file (*.abc)|*.abc||");
  CFileDialog dialog(FALSE, L"abc", L"Vorlane.abc", OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST,
                     filter.Array(), this, 0, TRUE);
  if (dialog.DoModal() != IDOK) return;
  const ON_wString chosen(dialog.GetPathName().GetString());
  if (chosen.IsEmpty()) return;

  ExportTimelineTimeGuard timeGuard(*this, m_currentTime);
  AbcExportRequest request;
  request.manager = m_animationManager;
  request.document = doc;
  request.path = SanitizeExportFileName(chosen);
  request.openProgress = [this]() -> std::unique_ptr<ExportProgressSink> {
    return std::make_unique<ExportProgress>(GetSafeHwnd(), RhinoApp().MainWnd(),
                                            [this](double t) { ShowTimeInWidgets(t); });
  };
  try {
    RunAbcExport(request);
  } catch (const std::exception&) {
    // The scopes have put everything back by now; nothing leaves a panel callback.
    RhinoApp().Print(L"%ls", Tr("err.export.failed", L"[ABC Export] Export failed.\n").Array());
  }
}
