#include "timeline/AnimationTimelineDialog.h"

#include "timeline/PendingAnnouncement.h"

IMPLEMENT_DYNCREATE(CAnimationTimelineDialog, CRhinoUiDialog)

// One map for the whole panel; each group of handlers keeps its own block.
BEGIN_MESSAGE_MAP(CAnimationTimelineDialog, CRhinoUiDialog)
// ---- controls, layout, row widgets, splitter ----
ON_WM_SIZE()

// ---- rows, refresh, track list ----

// ---- toolbar, transport, timers, playhead, scrolling ----
ON_WM_TIMER()
ON_WM_DESTROY()
ON_BN_CLICKED(3111, &CAnimationTimelineDialog::OnButtonExperimental)
ON_BN_CLICKED(3078, &CAnimationTimelineDialog::OnButtonAddKeyframe)
ON_BN_CLICKED(3106, &CAnimationTimelineDialog::OnButtonAddAxis)
ON_MESSAGE(WM_APP + 0xFA, &CAnimationTimelineDialog::OnFrameFieldChanged)
ON_MESSAGE(WM_APP + 0xFB, &CAnimationTimelineDialog::OnFrameFieldCommitted)
ON_MESSAGE(WM_APP + 0xFD, &CAnimationTimelineDialog::OnAnnouncementFetched)
ON_MESSAGE(WM_APP + 0xFE, &CAnimationTimelineDialog::OnAnnouncementListFetched)
ON_BN_CLICKED(3080, &CAnimationTimelineDialog::OnButtonPlay)
ON_BN_CLICKED(3086, &CAnimationTimelineDialog::OnButtonSeekStart)
ON_BN_CLICKED(3087, &CAnimationTimelineDialog::OnButtonPrevFrame)
ON_BN_CLICKED(3088, &CAnimationTimelineDialog::OnButtonNextFrame)
ON_BN_CLICKED(3089, &CAnimationTimelineDialog::OnButtonLoop)
ON_BN_CLICKED(3092, &CAnimationTimelineDialog::OnButtonSeekEnd)
ON_CONTROL(0, 3091, &CAnimationTimelineDialog::OnRulerNotify)
ON_WM_MOUSEWHEEL()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_BN_CLICKED(3096, &CAnimationTimelineDialog::OnButtonShowAllTracks)

// ---- texts, theme, painting, language ----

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
