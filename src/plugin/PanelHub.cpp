// The hub of panels and inspector pages: borrowed pointers registered by the
// dock bars, the tab ids, and one pending show request per inspector page.
#include "animation/AnimationManager.h"
#include "constraints/ConstraintsPanelDialog.h"
#include "deform/Curl1InspectorDialog.h"
#include "panels/AdvancedAnimationDialog.h"
#include "panels/GD1TrackInspectorDialog.h"
#include "panels/MainPanelDockBar.h"
#include "panels/UtilityToolsDialog.h"
#include "panels/XZ1TrackInspectorDialog.h"
#include "plugin/TamsorinPlugIn.h"
#include "rh_doc.h"
#include "rh_ui.h"
#include "simulation/GravitySimInspectorDialog.h"
#include "simulation/RelaxMeshInspectorDialog.h"
#include "speedcurve/SpeedCurveInspectorDialog.h"
#include "timeline/AnimationTimelineDialog.h"

namespace {

// Main-panel pages the inspector pages live on.
constexpr int kParametersPage = 2;
constexpr int kCurvesPage = 3;
constexpr int kConstraintsPage = 5;

// Calls fn(page) with the typed page pointer of the slot (possibly null).
template <class Fn>
void WithPage(CTamsorinPlugIn& plugIn, CTamsorinPlugIn::InspectorPage page, Fn&& fn) {
  switch (page) {
    case CTamsorinPlugIn::kGD1Page: fn(plugIn.GetGD1TrackInspectorPage()); break;
    case CTamsorinPlugIn::kXZ1Page: fn(plugIn.GetXZ1TrackInspectorPage()); break;
    case CTamsorinPlugIn::kRelaxMeshPage: fn(plugIn.GetRelaxMeshInspectorPage()); break;
    case CTamsorinPlugIn::kGravitySimPage: fn(plugIn.GetGravitySimInspectorPage()); break;
    case CTamsorinPlugIn::kSpeedCurvePage: fn(plugIn.GetSpeedCurveInspectorPage()); break;
    case CTamsorinPlugIn::kCurl1Page: fn(plugIn.GetCurl1InspectorPage()); break;
    default: break;
  }
}

bool OpenTab(const ON_UUID& tabId) {
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc || ON_UuidIsNil(tabId)) return false;
  CRhinoTabbedDockBarDialog::OpenDockbarTab(doc, tabId, true);
  return true;
}

}  // namespace

// ---- page helpers ----

bool CTamsorinPlugIn::IsPageShowable(InspectorPage page) const {
  bool showable = false;
  WithPage(const_cast<CTamsorinPlugIn&>(*this), page, [&](auto* p) { showable = p && p->m_hWnd && IsWindow(p->m_hWnd); });
  return showable;
}

void CTamsorinPlugIn::BindPage(InspectorPage page, const ON_UUID& id) {
  WithPage(*this, page, [&](auto* p) {
    if (p) p->SetTarget(m_animationManager.get(), id);
  });
}

void CTamsorinPlugIn::UnbindPage(InspectorPage page) {
  WithPage(*this, page, [](auto* p) {
    if (p) p->ClearTarget();
  });
}

void CTamsorinPlugIn::ShowPage(InspectorPage page, int showCommand) {
  WithPage(*this, page, [&](auto* p) {
    if (p && p->m_hWnd) p->ShowWindow(showCommand);
  });
}

void CTamsorinPlugIn::ServePendingRequest(InspectorPage page, bool show) {
  PendingRequest& request = m_pendingPages[page];
  bool registered = false;
  WithPage(*this, page, [&](auto* p) { registered = p != nullptr; });
  if (!registered || !request.pending || ON_UuidIsNil(request.id)) return;
  BindPage(page, request.id);
  if (show) ShowPage(page, SW_SHOW);
  request.pending = false;
  request.id = ON_nil_uuid;
}

bool CTamsorinPlugIn::HasPendingInspectorRequest(InspectorPage page, ON_UUID* id) const {
  if (page < 0 || page >= kPageCount) return false;
  if (id) *id = m_pendingPages[page].id;
  return m_pendingPages[page].pending;
}

// ---- registration ----

void CTamsorinPlugIn::SetTimelineDialog(CAnimationTimelineDialog* dialog) {
  m_timelineDialog = dialog;
  if (dialog && m_animationManager) {
    dialog->SetAnimationManager(m_animationManager.get());
    dialog->RefreshTrackList();
  }
}

void CTamsorinPlugIn::SetAdvancedAnimationDialog(CAdvancedAnimationDialog* dialog) {
  m_advancedAnimationDialog = dialog;
  if (dialog) dialog->ApplyTheme();
}

void CTamsorinPlugIn::SetUtilityToolsDialog(CUtilityToolsDialog* dialog) {
  m_utilityToolsDialog = dialog;
  if (dialog) dialog->RefreshTheme();
}

void CTamsorinPlugIn::SetMainPanel(CMainPanelDockBar* dockBar) { m_mainPanel = dockBar; }

void CTamsorinPlugIn::SetConstraintsPanel(CConstraintsPanelDialog* dialog) {
  m_constraintsPanel = dialog;
  if (dialog) dialog->RefreshFromSelection();
}

// GD1 and XZ1 are bound only: the timeline shows them when it synchronises.
void CTamsorinPlugIn::SetGD1TrackInspectorPage(CGD1TrackInspectorDialog* page) {
  m_gd1Page = page;
  ServePendingRequest(kGD1Page, false);
}
void CTamsorinPlugIn::SetXZ1TrackInspectorPage(CXZ1TrackInspectorDialog* page) {
  m_xz1Page = page;
  ServePendingRequest(kXZ1Page, false);
}
void CTamsorinPlugIn::SetRelaxMeshInspectorPage(CRelaxMeshInspectorDialog* page) {
  m_relaxPage = page;
  ServePendingRequest(kRelaxMeshPage, true);
}
void CTamsorinPlugIn::SetGravitySimInspectorPage(CGravitySimInspectorDialog* page) {
  m_gravityPage = page;
  ServePendingRequest(kGravitySimPage, true);
}
void CTamsorinPlugIn::SetSpeedCurveInspectorPage(CSpeedCurveInspectorDialog* page) {
  m_speedCurvePage = page;
  ServePendingRequest(kSpeedCurvePage, true);
}
void CTamsorinPlugIn::SetCurl1InspectorPage(CCurl1InspectorDialog* page) {
  m_curl1Page = page;
  ServePendingRequest(kCurl1Page, true);
}

// ---- tabs ----

void CTamsorinPlugIn::OpenTimelineTab() {
  if (OpenTab(m_timelineTabId)) RefreshTimeline();
}

void CTamsorinPlugIn::OpenAdvancedAnimationTab() {
  if (OpenTab(m_advancedAnimationTabId)) ApplyThemeToAdvancedAnimationPanel();
}

void CTamsorinPlugIn::OpenMainPanelTab() { OpenTab(m_mainPanelTabId); }

void CTamsorinPlugIn::CloseInspectorTab() {
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc || ON_UuidIsNil(m_inspectorTabId)) return;
  for (int page = 0; page < kPageCount; ++page) {
    if (!IsPageShowable(static_cast<InspectorPage>(page))) continue;
    ShowPage(static_cast<InspectorPage>(page), SW_HIDE);
    UnbindPage(static_cast<InspectorPage>(page));
  }
  CRhinoTabbedDockBarDialog::CloseDockbarTab(doc, m_inspectorTabId);
  for (PendingRequest& request : m_pendingPages) request = PendingRequest();
}

// ---- refreshes ----

void CTamsorinPlugIn::RefreshTimeline() {
  if (m_timelineDialog) m_timelineDialog->RefreshTrackList();
}
void CTamsorinPlugIn::ApplyThemeToAdvancedAnimationPanel() {
  if (m_advancedAnimationDialog) m_advancedAnimationDialog->ApplyTheme();
}
void CTamsorinPlugIn::ApplyThemeToUtilityToolsPanel() {
  if (m_utilityToolsDialog) m_utilityToolsDialog->RefreshTheme();
}
void CTamsorinPlugIn::RefreshMainPanelLayout() {
  if (m_mainPanel) m_mainPanel->RefreshLayout();
}
void CTamsorinPlugIn::RefreshConstraintsPanel() {
  if (m_constraintsPanel) m_constraintsPanel->RefreshFromSelection();
}

// ---- showing pages ----

void CTamsorinPlugIn::ShowConstraintsPage() {
  OpenMainPanelTab();
  if (m_mainPanel) m_mainPanel->SetActivePage(kConstraintsPage);
  RefreshConstraintsPanel();
}

void CTamsorinPlugIn::ShowInspectorPage(InspectorPage page, int mainPanelPage, const ON_UUID& id) {
  OpenMainPanelTab();
  if (m_mainPanel) m_mainPanel->SetActivePage(mainPanelPage);
  if (!IsPageShowable(page)) {
    m_pendingPages[page].pending = true;
    m_pendingPages[page].id = id;
    return;
  }
  for (int other = 0; other < kPageCount; ++other) {
    if (other == page || !IsPageShowable(static_cast<InspectorPage>(other))) continue;
    ShowPage(static_cast<InspectorPage>(other), SW_HIDE);
    UnbindPage(static_cast<InspectorPage>(other));
  }
  BindPage(page, id);
  ShowPage(page, SW_SHOW);
  m_pendingPages[page] = PendingRequest();
}

void CTamsorinPlugIn::ShowGD1TrackInspector(const ON_UUID& trackId) { ShowInspectorPage(kGD1Page, kParametersPage, trackId); }
void CTamsorinPlugIn::ShowXZ1TrackInspector(const ON_UUID& trackId) { ShowInspectorPage(kXZ1Page, kParametersPage, trackId); }
void CTamsorinPlugIn::ShowRelaxMeshInspector(const ON_UUID& objectId) {
  ShowInspectorPage(kRelaxMeshPage, kParametersPage, objectId);
}
void CTamsorinPlugIn::ShowGravitySimInspector(const ON_UUID& objectId) {
  ShowInspectorPage(kGravitySimPage, kParametersPage, objectId);
}
void CTamsorinPlugIn::ShowSpeedCurveInspector(const ON_UUID& clipId) { ShowInspectorPage(kSpeedCurvePage, kCurvesPage, clipId); }
void CTamsorinPlugIn::ShowCurl1Inspector(const ON_UUID& clipId) { ShowInspectorPage(kCurl1Page, kParametersPage, clipId); }
