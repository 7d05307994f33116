/*
 * Ties the timeline panel's window to its handlers and covers its start-up, its keyboard shortcuts
 * and the hand-over of the animation manager. Messages, button clicks and child notifications pass
 * through one message map to handler methods of the class, while key presses are looked at
 * earlier, in PreTranslateMessage. Start-up creates the controls first, because the text, font,
 * theme and layout steps all work on existing windows. The manager may be set before or after the
 * window opens, and both paths end in a track list refresh.
 */
#include "timeline/AnimationTimelineDialog.h"
#include "timeline/TimelineDialogWindows.h"

#include "animation/AnimationManager.h"
#include "rhinoSdk.h"
#include "rh_doc.h"
#include "timeline/TimelineAnnouncements.h"
#include "timeline/TimelineTheme.h"
#include "widgets/ThemePalette.h"
#include "common/TimelinePanelService.h"
#include "timeline/TimelineSettingsMenu.h"

// Run-time creation calls the constructor without arguments, so its parent parameter must keep a
// default. In the map below, the control ranges must agree with the ids handed to row widgets:
// strips start at 60000 and clip bars at 62000, so strip 60005 reaches OnRowKeyframeStripCommand,
// while an id of 61000 would match neither range.
IMPLEMENT_DYNCREATE(CAnimationTimelineDialog, CRhinoUiDialog)

// One map for the whole panel; each group of handlers keeps its own block.
BEGIN_MESSAGE_MAP(CAnimationTimelineDialog, CRhinoUiDialog)
// ---- controls, layout, row widgets, splitter ----
ON_WM_SIZE()
ON_MESSAGE(kReleaseRetiredRowsMessage, &CAnimationTimelineDialog::OnReleaseRetiredRows)

// ---- rows, refresh, track list ----
ON_CONTROL_RANGE(0, 60000, 60999, &CAnimationTimelineDialog::OnRowKeyframeStripCommand)
ON_CONTROL_RANGE(0, 62000, 62999, &CAnimationTimelineDialog::OnRowClipBarCommand)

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
ON_WM_SHOWWINDOW()
ON_WM_ERASEBKGND()
ON_WM_CTLCOLOR()

// ---- key editing, menus, notifications ----

// ---- strip, clip-bar, track-list and row-control notifications ----
ON_CONTROL(0, 3072, &CAnimationTimelineDialog::OnKeyframeBarNotify)
ON_CONTROL(0, 3071, &CAnimationTimelineDialog::OnClipBarNotify)
ON_NOTIFY(LVN_ITEMCHANGED, 3090, &CAnimationTimelineDialog::OnTrackListItemChanged)
ON_CONTROL_RANGE(BN_CLICKED, 64000, 64999, &CAnimationTimelineDialog::OnTrackCheckBoxClicked)
ON_EN_KILLFOCUS(65000, &CAnimationTimelineDialog::OnRenameEditKillFocus)

// ---- track menu, More menu, icon right clicks, side buttons ----
ON_MESSAGE(WM_APP + 0xFC, &CAnimationTimelineDialog::OnIconButtonRightClick)
ON_BN_CLICKED(3098, &CAnimationTimelineDialog::OnButtonExportAbc)
ON_BN_CLICKED(3103, &CAnimationTimelineDialog::OnButtonAnnouncements)
ON_BN_CLICKED(3108, &CAnimationTimelineDialog::OnButtonTheme)
ON_BN_CLICKED(3110, &CAnimationTimelineDialog::OnButtonHistoryHint)
ON_BN_CLICKED(3107, &CAnimationTimelineDialog::OnButtonMore)
ON_WM_CONTEXTMENU()

// ---- settings and announcements menu ----
ON_BN_CLICKED(3101, &CAnimationTimelineDialog::OnButtonSettings)
ON_MESSAGE(kUpdateCheckDoneMessage, &CAnimationTimelineDialog::OnUpdateCheckDone)
ON_WM_SETCURSOR()

END_MESSAGE_MAP()

namespace {

// The null tests matter because a control that was not created has a null handle, which would
// otherwise equal a null focus and count as focused.
bool IsWindowOf(HWND focus, const CWnd* wnd) { return focus && wnd && wnd->m_hWnd && focus == wnd->m_hWnd; }

}  // namespace

CAnimationTimelineDialog::CAnimationTimelineDialog(CWnd* parent) : CRhinoUiDialog(IDD, parent) {}

// Timers belong to the window, so they are stopped only while the handle still names a live one.
CAnimationTimelineDialog::~CAnimationTimelineDialog() {
  if (m_hWnd && ::IsWindow(m_hWnd)) {
    KillTimer(kPlaybackTimer);
    KillTimer(kAnnouncementTimer);
    KillTimer(kRulerScrubTimer);
  }
}

// Handles the deferred release as a message of its own, so no row is destroyed beneath a widget
// that is still notifying the dialog.
LRESULT CAnimationTimelineDialog::OnReleaseRetiredRows(WPARAM, LPARAM) {
  ReleaseRetiredRows();
  return 0;
}

void CAnimationTimelineDialog::OnSize(UINT type, int cx, int cy) {
  CRhinoUiDialog::OnSize(type, cx, cy);
  // Before the controls exist there is nothing to place.
  if (m_btnAddTrack.m_hWnd) LayoutControls();
}

// No control is bound here; CreateControls makes the child windows instead.
void CAnimationTimelineDialog::DoDataExchange(CDataExchange* dx) { CRhinoUiDialog::DoDataExchange(dx); }

BOOL CAnimationTimelineDialog::OnInitDialog() {
  CRhinoUiDialog::OnInitDialog();
  // The theme the user chose last time, before any control takes its colours.
  SetThemeMode(ReadTimelineTheme() ? kThemeModeDark : kThemeModeLight);
  // Keeps the dialog's own painting out of the areas its child controls cover.
  ModifyStyle(0, WS_CLIPCHILDREN);
  const wchar_t* name = vorlane::plugin::kPlugInName;
  SetWindowText(name ? name : L"Vorlane");

  CreateControls();
  UpdateUiTexts();
  ApplyFontToControls();
  SyncWidgetsToView();
  ApplyTheme();
  RemoveTemplatePlaceholders();
  UpdateToolbarState();
  LayoutControls();
  RebuildTrackList();
  // A manager set before the window existed is shown now; without one, only the status text needs
  // filling.
  if (m_animationManager)
    RefreshTrackList();
  else
    UpdateStatusText();
  StartAnnouncementCheck(false);
  return TRUE;
}

// Returning TRUE consumes the key; anything else goes on to the base class. Only WM_KEYDOWN is
// examined.
BOOL CAnimationTimelineDialog::PreTranslateMessage(MSG* msg) {
  if (!msg || msg->message != WM_KEYDOWN) return CRhinoUiDialog::PreTranslateMessage(msg);

  const HWND focus = ::GetFocus();
  // The inline editor is asked for only once its field has a window; a null result simply counts
  // as not focused.
  CEdit* startEdit = m_startField.m_hWnd ? m_startField.InlineEdit() : nullptr;
  CEdit* endEdit = m_endField.m_hWnd ? m_endField.InlineEdit() : nullptr;
  const bool inRename = IsWindowOf(focus, &m_renameEdit);
  const bool inStart = IsWindowOf(focus, startEdit);
  const bool inEnd = IsWindowOf(focus, endEdit);
  const UINT key = static_cast<UINT>(msg->wParam);

  // While a text edit has the focus this block is skipped, so Ctrl+C, Ctrl+V and Ctrl+Z keep their
  // usual meaning inside the text.
  if ((::GetKeyState(VK_CONTROL) & 0x8000) && !inRename && !inStart && !inEnd) {
    const bool shift = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
    switch (key) {
      case 'Z':
      case 'Y': {
        CRhinoDoc* doc = RhinoApp().ActiveDoc();
        // Without an active document the shortcut is still consumed.
        if (!doc) return TRUE;
        // Ctrl+Y and Ctrl+Shift+Z both redo; plain Ctrl+Z undoes.
        if (key == 'Y' || shift)
          doc->Redo();
        else
          doc->Undo();
        TimelinePanel().RequestClipSelection(m_activeTrackId);
        return TRUE;
      }
      case 'C':
        if (HasSelectedKeys()) {
          CopySelectedKeyframes();
          return TRUE;
        }
        // With no key selected the shortcut is not consumed and reaches the base class.
        break;
      case 'X':
        if (HasSelectedKeys()) {
          // The copy comes first because it reads the selected keys that the next call deletes.
          CopySelectedKeyframes();
          DeleteSelectedKeyframes();
          return TRUE;
        }
        break;
      case 'V':
        if (!m_keyClipboard.empty()) {
          PasteKeyframes();
          return TRUE;
        }
        break;
      default: break;
    }
  }

  // Enter is consumed even when no edit has the focus, so it never reaches the dialog's default
  // button handling.
  if (key == VK_RETURN) {
    if (inRename)
      EndRenameTrack(true);
    else if (inStart)
      m_startField.CommitEdit();
    else if (inEnd)
      m_endField.CommitEdit();
    return TRUE;
  }
  // Escape is consumed in the same way, but drops the edit instead of committing it.
  if (key == VK_ESCAPE) {
    if (inRename)
      EndRenameTrack(false);
    else if (inStart)
      m_startField.CancelEdit();
    else if (inEnd)
      m_endField.CancelEdit();
    return TRUE;
  }
  return CRhinoUiDialog::PreTranslateMessage(msg);
}

// Only the pointer is kept, so whoever owns the manager must replace it here, with null if need
// be, before destroying it.
void CAnimationTimelineDialog::SetAnimationManager(AnimationManager* manager) {
  m_animationManager = manager;
  // Runs before the refresh so that the rows are not built around an active track the new manager
  // lacks.
  EnsureActiveTrack();
  RefreshTrackList();
}
