// The hub of panels and inspector pages: borrowed pointers registered by the
// dock bars, the tab ids, and one pending show request per inspector page.
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "constraints_ui/ConstraintsPanelDialog.h"
#include "deform_ui/Curl1InspectorDialog.h"
#include "panels/AdvancedAnimationDialog.h"
#include "panels/GD1TrackInspectorDialog.h"
#include "panels/MainPanelDockBar.h"
#include "panels/UtilityToolsDialog.h"
#include "panels/XZ1TrackInspectorDialog.h"
#include "plugin/TamsorinPlugIn.h"
#include "rh_doc.h"
#include "rh_ui.h"
#include "simulation_ui/GravitySimInspectorDialog.h"
#include "simulation_ui/RelaxMeshInspectorDialog.h"
#include "speedcurve_ui/SpeedCurveInspectorDialog.h"
#include "timeline/AnimationTimelineDialog.h"

namespace {

constexpr int kConstraintsPage = 5;

bool OpenTab(const ON_UUID& tabId) {
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc || ON_UuidIsNil(tabId)) return false;
  CRhinoTabbedDockBarDialog::OpenDockbarTab(doc, tabId, true);
  return true;
}

}  // namespace

// ---- page helpers ----

bool CTamsorinPlugIn::IsPageShowable(InspectorPage page) const {
  const CInspectorPageStandIn* p = GetInspectorPage(page);
  return p && p->m_hWnd && IsWindow(p->m_hWnd);
}

void CTamsorinPlugIn::BindPage(InspectorPage page, const ON_UUID& id) {
  if (CInspectorPageStandIn* p = GetInspectorPage(page)) p->SetTarget(m_animationManager.get(), id);
}

void CTamsorinPlugIn::UnbindPage(InspectorPage page) {
  if (CInspectorPageStandIn* p = GetInspectorPage(page)) p->ClearTarget();
}

void CTamsorinPlugIn::ShowPage(InspectorPage page, int showCommand) {
  if (CInspectorPageStandIn* p = GetInspectorPage(page); p && p->m_hWnd) p->ShowWindow(showCommand);
}

void CTamsorinPlugIn::ServePendingRequest(InspectorPage page, bool show) {
  PendingRequest& request = m_pendingPages[page];
  if (!GetInspectorPage(page) || !request.pending || ON_UuidIsNil(request.id)) return;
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

CInspectorPageStandIn* CTamsorinPlugIn::GetInspectorPage(InspectorPage page) const {
  return page >= 0 && page < kPageCount ? m_pages[page] : nullptr;
}

void CTamsorinPlugIn::SetInspectorPage(InspectorPage page, CInspectorPageStandIn* dialog, PageHost host) {
  if (page < 0 || page >= kPageCount || host < 0 || host >= kPageHostCount) return;
  m_hostPages[host][page] = dialog;
  m_pages[page] = dialog;
  ServePendingRequest(page, InspectorPageTraitsOf(page)->showsWhenServed);
}

void CTamsorinPlugIn::ReleaseInspectorPage(const CInspectorPageStandIn* dialog) {
  if (!dialog) return;
  for (int page = 0; page < kPageCount; ++page) {
    for (auto& pages : m_hostPages)
      if (pages[page] == dialog) pages[page] = nullptr;
    if (m_pages[page] != dialog) continue;
    // The other panel's page of that kind, while it lives, is the one left.
    m_pages[page] = nullptr;
    for (auto& pages : m_hostPages)
      if (pages[page]) m_pages[page] = pages[page];
  }
}

void CTamsorinPlugIn::UseHostPages(PageHost host) {
  if (host < 0 || host >= kPageHostCount) return;
  for (int page = 0; page < kPageCount; ++page)
    if (m_hostPages[host][page]) m_pages[page] = m_hostPages[host][page];
}

// The typed views of the page table.
void CTamsorinPlugIn::SetGD1TrackInspectorPage(CGD1TrackInspectorDialog* page) { SetInspectorPage(kGD1Page, page); }
void CTamsorinPlugIn::SetXZ1TrackInspectorPage(CXZ1TrackInspectorDialog* page) { SetInspectorPage(kXZ1Page, page); }
void CTamsorinPlugIn::SetRelaxMeshInspectorPage(CRelaxMeshInspectorDialog* page) {
  SetInspectorPage(kRelaxMeshPage, page);
}
void CTamsorinPlugIn::SetGravitySimInspectorPage(CGravitySimInspectorDialog* page) {
  SetInspectorPage(kGravitySimPage, page);
}
void CTamsorinPlugIn::SetSpeedCurveInspectorPage(CSpeedCurveInspectorDialog* page) {
  SetInspectorPage(kSpeedCurvePage, page);
}
void CTamsorinPlugIn::SetCurl1InspectorPage(CCurl1InspectorDialog* page) { SetInspectorPage(kCurl1Page, page); }

CGD1TrackInspectorDialog* CTamsorinPlugIn::GetGD1TrackInspectorPage() const {
  return static_cast<CGD1TrackInspectorDialog*>(m_pages[kGD1Page]);
}
CXZ1TrackInspectorDialog* CTamsorinPlugIn::GetXZ1TrackInspectorPage() const {
  return static_cast<CXZ1TrackInspectorDialog*>(m_pages[kXZ1Page]);
}
CSpeedCurveInspectorDialog* CTamsorinPlugIn::GetSpeedCurveInspectorPage() const {
  return static_cast<CSpeedCurveInspectorDialog*>(m_pages[kSpeedCurvePage]);
}
CCurl1InspectorDialog* CTamsorinPlugIn::GetCurl1InspectorPage() const {
  return static_cast<CCurl1InspectorDialog*>(m_pages[kCurl1Page]);
}

// ---- tabs ----

void CTamsorinPlugIn::OpenTimelineTab() {
  if (OpenTab(TimelineTabId())) RefreshTimeline();
}

void CTamsorinPlugIn::OpenAdvancedAnimationTab() {
  if (OpenTab(AdvancedAnimationTabId())) ApplyThemeToAdvancedAnimationPanel();
}

void CTamsorinPlugIn::OpenMainPanelTab() { OpenTab(MainPanelTabId()); }

void CTamsorinPlugIn::CloseInspectorTab() {
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc || ON_UuidIsNil(InspectorTabId())) return;
  for (int page = 0; page < kPageCount; ++page) {
    if (!IsPageShowable(static_cast<InspectorPage>(page))) continue;
    ShowPage(static_cast<InspectorPage>(page), SW_HIDE);
    UnbindPage(static_cast<InspectorPage>(page));
  }
  CRhinoTabbedDockBarDialog::CloseDockbarTab(doc, InspectorTabId());
  for (PendingRequest& request : m_pendingPages) request = PendingRequest();
}

// ---- the document the pages show ----

namespace {

// Whether the document holds what a page was bound to: a clip or track of
// the manager whose object the active document knows (a track kept for an
// object deleted before a Save has nothing to show).
bool HoldsTarget(AnimationManager& manager, const ON_UUID& id) {
  if (ON_UuidIsNil(id)) return false;
  const AnimationClip* clip = manager.FindClipConst(id);
  const AnimationTrack* track = manager.FindTrackById(clip ? clip->ownerTrackId : id);
  if (!clip && !track) return false;
  const CRhinoDoc* doc = RhinoApp().ActiveDoc();
  return !track || ON_UuidIsNil(track->GetObjectId()) || (doc && doc->LookupObject(track->GetObjectId()));
}

}  // namespace

// The one place every page hears that the document changed: a page's own
// binding goes stale then (it edits nothing until bound again), and here
// each page of both hosts binds again to the id it showed, when the document
// now holds it, or clears. The pages read the active document, so this runs
// on the idle pass after the document that was read became the active one.
void CTamsorinPlugIn::FollowDocumentChange() {
  const DocumentBinding now = CurrentDocumentBinding();
  if (now == m_pagesBinding) return;
  const bool otherDocument = now.documentSerial != m_pagesBinding.documentSerial;
  m_pagesBinding = now;
  AnimationManager* manager = m_animationManager.get();
  for (int page = 0; page < kPageCount; ++page) {
    for (int host = 0; host < kPageHostCount; ++host) {
      CInspectorPageStandIn* p = m_hostPages[host][page];
      // A page of both slots is bound once.
      ON_UUID& awaited = m_awaitedTargets[host][page];
      if (otherDocument) awaited = ON_nil_uuid;
      if (!p || (host > 0 && p == m_hostPages[0][page]) || p->IsBindingCurrent()) continue;
      // A page cleared when its target went keeps waiting for it only while
      // nothing else was bound since.
      const ON_UUID bound = p->BoundTargetId();
      if (!ON_UuidIsNil(bound)) awaited = ON_nil_uuid;
      const ON_UUID id = ON_UuidIsNil(bound) ? awaited : bound;
      if (manager && HoldsTarget(*manager, id)) {
        p->SetTarget(manager, id);
        awaited = ON_nil_uuid;
      } else {
        if (!otherDocument && !ON_UuidIsNil(id)) awaited = id;
        p->ClearTarget();
      }
    }
  }
  if (otherDocument) {
    RefreshTimeline();
    RefreshConstraintsPanel();
  }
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

void CTamsorinPlugIn::KeepTimelineOrderAfterCommand() {
  if (m_timelineDialog && (m_namesRefreshRequested || m_pendingClipSelection.pending))
    m_timelineDialog->KeepTrackDisplayOrder();
}

void CTamsorinPlugIn::RefreshShownNames() {
  if (m_timelineDialog) m_timelineDialog->RefreshAndLayout();
  RefreshConstraintsPanel();
  for (int page = 0; page < kPageCount; ++page)
    for (int host = 0; host < kPageHostCount; ++host) {
      CInspectorPageStandIn* p = m_hostPages[host][page];
      // A page of both slots is refreshed once; a page bound in another document waits for its rebind.
      if (p && (host == 0 || p != m_hostPages[0][page]) && p->IsBindingCurrent()) p->RefreshNames();
    }
}

// ---- showing pages ----

void CTamsorinPlugIn::ShowConstraintsPage() {
  OpenMainPanelTab();
  if (m_mainPanel) m_mainPanel->SetActivePage(kConstraintsPage);
  RefreshConstraintsPanel();
}

// The page goes where the user looks: an open Animation Inspector tab is
// brought to the front and shows it, else the Tools panel opens on the
// page's main-panel page. Binding a page of a panel the user did not open
// would leave the visible one blank and the edits that follow unheard.
bool CTamsorinPlugIn::ShowInspectorInFront(InspectorPage page, const ON_UUID& id) {
  return PlaceInspectorPage(page, id, false).inFront;
}

// A command the user typed while working in the timeline must not take the
// timeline away: the page waits in its panel, and the command says where.
InspectorPageShown CTamsorinPlugIn::ShowInspectorForCommand(InspectorPage page, const ON_UUID& id) {
  return PlaceInspectorPage(page, id, true);
}

bool CTamsorinPlugIn::OpenTabForPage(CRhinoDoc* doc, const ON_UUID& tabId, bool keepPanelsInFront) {
  if (!doc || ON_UuidIsNil(tabId)) return false;
  // The panels a user works in; the two that host the pages are where the
  // page goes, so either may take the other's place.
  std::vector<ON_UUID> visible;
  if (keepPanelsInFront)
    for (const ON_UUID* panel :
         {&TimelineTabId(), &AdvancedAnimationTabId(), &UtilityToolsTabId(), &ConstraintsTabId()})
      if (!ON_UuidIsNil(*panel) && *panel != tabId && CRhinoTabbedDockBarDialog::IsTabVisible(doc, *panel))
        visible.push_back(*panel);
  CRhinoTabbedDockBarDialog::OpenDockbarTab(doc, tabId, true);
  // Where the tab shares a dock bar with such a panel, that panel stays in front.
  for (const ON_UUID& panel : visible)
    if (!CRhinoTabbedDockBarDialog::IsTabVisible(doc, panel))
      CRhinoTabbedDockBarDialog::OpenDockbarTab(doc, panel, true);
  return CRhinoTabbedDockBarDialog::IsTabVisible(doc, tabId);
}

// Exactly one page visible: the others of the pages talked to are hidden and
// unbound, the page bound and shown, its pending request served.
void CTamsorinPlugIn::ShowOnlyPage(InspectorPage page, const ON_UUID& id) {
  for (int other = 0; other < kPageCount; ++other) {
    if (other == page || !IsPageShowable(static_cast<InspectorPage>(other))) continue;
    ShowPage(static_cast<InspectorPage>(other), SW_HIDE);
    UnbindPage(static_cast<InspectorPage>(other));
  }
  BindPage(page, id);
  ShowPage(page, SW_SHOW);
  m_pendingPages[page] = PendingRequest();
}

InspectorPageShown CTamsorinPlugIn::PlaceInspectorPage(InspectorPage page, const ON_UUID& id, bool keepPanelsInFront) {
  const InspectorPageTraits* traits = InspectorPageTraitsOf(page);
  if (!traits) return {};
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  const CInspectorPageStandIn* inspectorPage = m_hostPages[kInspectorHost][page];
  const bool inspectorOpen = doc && !ON_UuidIsNil(InspectorTabId()) && inspectorPage && inspectorPage->m_hWnd &&
                             IsWindow(inspectorPage->m_hWnd);
  InspectorPageShown shown;
  if (inspectorOpen) {
    OpenTabForPage(doc, InspectorTabId(), keepPanelsInFront);
    UseHostPages(kInspectorHost);
  } else {
    OpenTabForPage(doc, MainPanelTabId(), keepPanelsInFront);
    if (m_mainPanel) m_mainPanel->SetActivePage(traits->mainPanelPage);
    UseHostPages(kMainPanelHost);
  }
  if (!IsPageShowable(page)) {
    m_pendingPages[page].pending = true;
    m_pendingPages[page].id = id;
    return shown;
  }
  ShowOnlyPage(page, id);
  const bool inTools = GetInspectorPage(page) == m_hostPages[kMainPanelHost][page];
  m_toolsShownPage = inTools ? page : InspectorPages::None;
  m_toolsShownId = inTools ? id : ON_nil_uuid;
  shown.panel = inTools ? InspectorPageShown::Tools : InspectorPageShown::Inspector;
  shown.inFront = GetInspectorPage(page)->IsWindowVisible() != FALSE;
  return shown;
}

void CTamsorinPlugIn::MoveToolsPageToInspector() {
  const InspectorPage page = m_toolsShownPage;
  const ON_UUID id = m_toolsShownId;
  CInspectorPageStandIn* tools = IsInspectorPage(page) ? m_hostPages[kMainPanelHost][page] : nullptr;
  CInspectorPageStandIn* inspector = IsInspectorPage(page) ? m_hostPages[kInspectorHost][page] : nullptr;
  if (!inspector || !inspector->m_hWnd || !IsWindow(inspector->m_hWnd)) return;
  m_toolsShownPage = InspectorPages::None;
  m_toolsShownId = ON_nil_uuid;
  // The Tools panel has bound its page to another clip since: that one is the user's now.
  if (!tools || tools->TargetId() != id) return;
  UseHostPages(kInspectorHost);
  ShowOnlyPage(page, id);
  // One page edits the clip: a second one left bound would write back what it read before.
  tools->ClearTarget();
}

bool CTamsorinPlugIn::ShowGD1TrackInspector(const ON_UUID& clipId) { return ShowInspectorInFront(kGD1Page, clipId); }
bool CTamsorinPlugIn::ShowXZ1TrackInspector(const ON_UUID& clipId) { return ShowInspectorInFront(kXZ1Page, clipId); }
bool CTamsorinPlugIn::ShowRelaxMeshInspector(const ON_UUID& clipId) {
  return ShowInspectorInFront(kRelaxMeshPage, clipId);
}
bool CTamsorinPlugIn::ShowGravitySimInspector(const ON_UUID& clipId) {
  return ShowInspectorInFront(kGravitySimPage, clipId);
}
bool CTamsorinPlugIn::ShowSpeedCurveInspector(const ON_UUID& clipId) {
  return ShowInspectorInFront(kSpeedCurvePage, clipId);
}
bool CTamsorinPlugIn::ShowCurl1Inspector(const ON_UUID& clipId) { return ShowInspectorInFront(kCurl1Page, clipId); }
