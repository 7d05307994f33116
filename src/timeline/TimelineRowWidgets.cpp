// The row widgets that talk to the dialog: the name label, the link badge's
// click, the track-column splitter; and the dialog's answer to a badge click.
#include <algorithm>
#include <cstdlib>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "evaluation/UserChangesGiveBack.h"
#include "common/Localization.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "timeline/AnimationTimelineDialog.h"
#include "timeline/TimelineTrackLookup.h"
#include "timeline/TimelineTrackRow.h"
#include "timeline/TrackDividerBar.h"
#include "timeline/TrackInfoText.h"
#include "widgets/ThemePalette.h"

IMPLEMENT_DYNAMIC(CTrackInfoText, CStatic)
IMPLEMENT_DYNAMIC(CTrackDividerBar, CStatic)

TimelineTrackRow::~TimelineTrackRow() {
  // Explicit resets fix the order in which the row lets go of its controls, whatever the order the
  // members are declared in.
  checkBox.reset();
  badge.reset();
  nameLabel.reset();
  clipBar.reset();
  strip.reset();
}

namespace {

// The timeline dialog when it is the widget's immediate parent, else null.
CAnimationTimelineDialog* TimelineParent(const CWnd& widget) {
  // The lookup goes up one level and checks the run-time class, which makes the static_cast below
  // valid. Callers must handle null.
  if (!widget.m_hWnd) return nullptr;
  CWnd* parent = widget.GetParent();
  if (!parent || !parent->IsKindOf(RUNTIME_CLASS(CAnimationTimelineDialog))) return nullptr;
  return static_cast<CAnimationTimelineDialog*>(parent);
}

}  // namespace

// ---- the name label ----

BEGIN_MESSAGE_MAP(CTrackInfoText, CStatic)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

CTrackInfoText::~CTrackInfoText() = default;

// Starts a press that ends as a click or as a marquee. With the capture, moves and the release
// reach the label even outside its rectangle; m_controlAtPress keeps the Ctrl state for a marquee
// that starts later.
void CTrackInfoText::OnLButtonDown(UINT flags, CPoint point) {
  // No default processing: the static's own click notification is not sent.
  SetFocus();
  m_pressed = true;
  m_marqueeStarted = false;
  m_moved = false;
  m_controlAtPress = (flags & MK_CONTROL) != 0;
  m_pressPoint = point;
  SetCapture();
}

void CTrackInfoText::OnMouseMove(UINT flags, CPoint point) {
  if (!m_pressed) {
    CStatic::OnMouseMove(flags, point);
    return;
  }
  // The press stays a click while both axes are less than 2 pixels off: from (40, 10), a move to
  // (41, 11) changes nothing and one to (42, 10) starts the marquee.
  if (!m_moved && std::abs(point.x - m_pressPoint.x) < 2 && std::abs(point.y - m_pressPoint.y) < 2) {
    CStatic::OnMouseMove(flags, point);
    return;
  }
  m_moved = true;
  CAnimationTimelineDialog* dialog = TimelineParent(*this);
  if (!dialog) return;
  if (!m_marqueeStarted) {
    m_marqueeStarted = true;
    // The marquee begins where the button went down, not where the threshold was crossed.
    CPoint start = m_pressPoint;
    ClientToScreen(&start);
    dialog->BeginRowMarquee(start, m_controlAtPress);
  }
  CPoint current = point;
  ClientToScreen(&current);
  dialog->UpdateRowMarquee(current);
}

void CTrackInfoText::OnLButtonUp(UINT flags, CPoint) {
  if (m_hWnd && ::GetCapture() == m_hWnd) ::ReleaseCapture();
  // Copied first, because the members are cleared before the dialog is called.
  const bool marquee = m_marqueeStarted;
  const int id = GetDlgCtrlID();
  m_pressed = m_marqueeStarted = m_moved = m_controlAtPress = false;
  // The dialog may rebuild its rows here, this label included: nothing of
  // the label is touched after the call.
  if (CAnimationTimelineDialog* dialog = TimelineParent(*this)) {
    // A marquee used the Ctrl state of the press; a click uses the one at release.
    if (marquee)
      dialog->EndRowMarquee();
    else
      dialog->SelectTrackRow(id, (flags & MK_CONTROL) != 0);
  }
}

void CTrackInfoText::OnLButtonDblClk(UINT flags, CPoint point) {
  if (m_hWnd && ::GetCapture() == m_hWnd) ::ReleaseCapture();
  const int id = GetDlgCtrlID();
  CAnimationTimelineDialog* dialog = TimelineParent(*this);
  ON_UUID trackId = ON_nil_uuid;
  if (dialog) {
    // The dialog's rows translate this label's control id into a track id. Id 0 matches no row,
    // and without a match the double-click gets the default handling.
    for (const auto& row : dialog->m_rows)
      if (row && row->nameId == id && id != 0) {
        trackId = row->trackId;
        break;
      }
  }
  if (!dialog || trackId == ON_nil_uuid) {
    CStatic::OnLButtonDblClk(flags, point);
    return;
  }
  m_pressed = m_marqueeStarted = m_moved = m_controlAtPress = false;
  // An open rename is closed before the new one begins. From here on only locals are used, so
  // nothing depends on the row found above still being there.
  if (dialog->m_renaming) dialog->EndRenameTrack(true);
  dialog->SelectTrackRow(id, false);
  dialog->BeginRenameTrack(trackId);
}

// ---- the link badge's click ----

void CTrackLinkBadge::OnLButtonUp(UINT flags, CPoint point) {
  if (!m_clickable) {
    CStatic::OnLButtonUp(flags, point);
    return;
  }
  if (CAnimationTimelineDialog* dialog = TimelineParent(*this)) dialog->OnTrackLinkBadgeClicked(GetDlgCtrlID());
}

void CAnimationTimelineDialog::OnTrackLinkBadgeClicked(int badgeId) {
  if (!m_animationManager || badgeId == 0) return;
  ON_UUID clipId = ON_nil_uuid;
  for (const auto& row : m_rows)
    if (row->badgeId == badgeId) {
      clipId = row->trackId;
      break;
    }
  if (clipId == ON_nil_uuid) return;
  if (m_renaming) EndRenameTrack(true);

  AnimationTrack* master = GetTimelineTrackAnimation(m_animationManager, clipId);
  if (!master || !master->IsKeyframeDriven()) return;
  const ON_UUID m = master->GetTrackId();
  const ON_UUID root = m_animationManager->ResolveLinkMaster(m);
  // The badge's track can be the master only when it is the root of its own group and is not
  // linked itself; otherwise the click ends here.
  if (root == ON_nil_uuid || root != m || master->IsLinked()) return;

  std::vector<ON_UUID> followers;
  for (const ON_UUID& selected : m_selectedTracks) {
    // The selection is turned into owner ids and the master is left out. If the master and two
    // tracks with other owners are selected, those two owners become followers.
    const ON_UUID owner = GetTimelineTrackOwnerId(m_animationManager, selected);
    if (owner != ON_nil_uuid && owner != m) followers.push_back(owner);
  }
  if (followers.empty()) {
    RhinoApp().Print(Tr("msg.timeline.link_select_tracks_hint",
                        L"[TMN] Link: select the tracks to link first, then click the dot to the right of the "
                        L"master track.\n"));
    return;
  }
  if (!m_animationManager->LinkTracks(m, followers)) return;
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (doc) doc->SetModifiedFlag(true);
  ApplyTransformsKeepingOthersChanges(*m_animationManager, doc);
  const int count = std::max(1, m_animationManager->CountLinkedTracks(m));
  RhinoApp().Print(
      TrFormat("msg.timeline.linked_to_master", L"[TMN] Linked to the master track (%d tracks in group).\n", count));
  // The panel is the plug-in's timeline: refreshing it is what the hub's
  // refresh of the timeline does.
  RefreshTrackList();
}

// ---- the track-column splitter ----

BEGIN_MESSAGE_MAP(CTrackDividerBar, CStatic)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SETCURSOR()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_CAPTURECHANGED()
END_MESSAGE_MAP()

CTrackDividerBar::~CTrackDividerBar() = default;

void CTrackDividerBar::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  const ThemeControlPalette& palette = GetThemeControlPalette();
  dc.FillSolidRect(&client, palette[kThemeWindowBackground]);
  const COLORREF line = GetThemeMode() == kThemeModeDark ? palette[kThemeRowOddDisabled] : palette[kThemeBorder];
  const int x = client.left + client.Width() / 2;
  CRect stroke(x, client.top, x + 1, client.bottom);
  dc.FillSolidRect(&stroke, line);
}

// OnPaint fills the whole client area, so erasing first would only add flicker.
BOOL CTrackDividerBar::OnEraseBkgnd(CDC*) { return TRUE; }

BOOL CTrackDividerBar::OnSetCursor(CWnd*, UINT, UINT) {
  ::SetCursor(::LoadCursorW(nullptr, IDC_SIZEWE));
  return TRUE;
}

void CTrackDividerBar::OnLButtonDown(UINT flags, CPoint point) {
  if (CAnimationTimelineDialog* dialog = TimelineParent(*this)) {
    SetFocus();
    SetCapture();
    POINT cursor{0, 0};
    ::GetCursorPos(&cursor);
    // Taken in screen coordinates, because client coordinates would shift with the bar if it moves
    // while the column is resized.
    m_dragStartX = cursor.x;
    m_widthAtDragStart = dialog->GetTrackColumnWidth();
    dialog->m_dividerDragging = true;
    m_dragging = true;
  }
  CStatic::OnLButtonDown(flags, point);
}

void CTrackDividerBar::OnMouseMove(UINT flags, CPoint point) {
  if (m_dragging && ::GetCapture() == m_hWnd) {
    if (CAnimationTimelineDialog* dialog = TimelineParent(*this)) {
      POINT cursor{0, 0};
      ::GetCursorPos(&cursor);
      // The width is worked out from the start of the drag, not added up step by step: a width of
      // 200 grabbed at screen x 500 asks for 230 at x 530, and for 200 again back at 500.
      dialog->SetTrackColumnWidth(m_widthAtDragStart + (cursor.x - m_dragStartX));
    }
    return;
  }
  CStatic::OnMouseMove(flags, point);
}

void CTrackDividerBar::OnLButtonUp(UINT flags, CPoint point) {
  if (!m_dragging) {
    CStatic::OnLButtonUp(flags, point);
    return;
  }
  // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once: OnCaptureChanged then
  // finds no drag, and FinishDrag runs once.
  m_dragging = false;
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  FinishDrag();
}

void CTrackDividerBar::OnCaptureChanged(CWnd* window) {
  CStatic::OnCaptureChanged(window);
  // The flag is still set here when something else took the capture. The drag then ends with the
  // width reached so far.
  if (!m_dragging) return;
  m_dragging = false;
  FinishDrag();
}

void CTrackDividerBar::FinishDrag() {
  CAnimationTimelineDialog* dialog = TimelineParent(*this);
  if (!dialog) return;
  // The dialog's flag is dropped before the layout, so LayoutControls no longer sees a drag.
  dialog->m_dividerDragging = false;
  dialog->LayoutControls();
  dialog->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE | RDW_ALLCHILDREN);
}
