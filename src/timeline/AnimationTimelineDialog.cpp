#include "timeline/AnimationTimelineDialog.h"

#include "timeline/PendingAnnouncement.h"

IMPLEMENT_DYNCREATE(CAnimationTimelineDialog, CRhinoUiDialog)

// One map for the whole panel; each group of handlers keeps its own block.
BEGIN_MESSAGE_MAP(CAnimationTimelineDialog, CRhinoUiDialog)
// ---- controls, layout, row widgets, splitter ----
ON_WM_SIZE()

// ---- rows, refresh, track list ----

// ---- toolbar, transport, timers, playhead, scrolling ----

// ---- texts, theme, painting, language ----
ON_WM_SHOWWINDOW()
ON_WM_ERASEBKGND()
ON_WM_CTLCOLOR()

// ---- key editing, menus, notifications ----

END_MESSAGE_MAP()

CAnimationTimelineDialog::CAnimationTimelineDialog(CWnd* parent) : CRhinoUiDialog(IDD, parent) {}

CAnimationTimelineDialog::~CAnimationTimelineDialog() = default;

void CAnimationTimelineDialog::OnSize(UINT type, int cx, int cy) {
  CRhinoUiDialog::OnSize(type, cx, cy);
  LayoutControls();
}

void CAnimationTimelineDialog::DoDataExchange(CDataExchange* dx) { CRhinoUiDialog::DoDataExchange(dx); }

BOOL CAnimationTimelineDialog::OnInitDialog() {
  CRhinoUiDialog::OnInitDialog();
  return TRUE;
}

BOOL CAnimationTimelineDialog::PreTranslateMessage(MSG* msg) { return CRhinoUiDialog::PreTranslateMessage(msg); }

void CAnimationTimelineDialog::SetAnimationManager(AnimationManager* manager) {
  m_animationManager = manager;
  EnsureActiveTrack();
  RefreshTrackList();
}
