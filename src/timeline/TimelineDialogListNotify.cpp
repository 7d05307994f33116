// The hidden track list's item changes (its check boxes enable tracks, its
// selection picks the active track), the rows' enable check boxes and the
// rename box losing the focus.
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "evaluation/UserChangesGiveBack.h"
#include "rhinoSdk.h"
#include "timeline/AnimationTimelineDialog.h"
#include "timeline/TimelineDialogWindows.h"
#include "timeline/TimelineRowRules.h"
#include "timeline/TimelineTrackLookup.h"

// Carries what the user ticks or picks in the track list and the rows into the animation manager,
// then refreshes the panel from it. Both kinds of check box end in the same setter, which turns a
// listed id into its owner track and reports whether the flag changed; the callers then apply the
// transforms before they redraw strips and bars. A list selection also moves the active track,
// which decides the row shown on the main strip.
bool CAnimationTimelineDialog::SetTimelineTrackEnabled(const ON_UUID& timelineTrackId, bool enabled) {
  if (!m_animationManager) return false;
  const ON_UUID owner = GetTimelineTrackOwnerId(m_animationManager, timelineTrackId);
  if (ON_UuidIsNil(owner)) return false;
  const AnimationTrack* track = m_animationManager->GetTrackById(owner);
  // Compared before the write, because afterwards the flag would match. Only a real change marks
  // the document modified; the manager is called either way.
  const bool flagChanged = track && track->IsEnabled() != enabled;
  m_animationManager->SetTrackEnabled(owner, enabled);
  if (!flagChanged) return false;
  if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) doc->SetModifiedFlag(true);
  return true;
}

void CAnimationTimelineDialog::OnTrackListItemChanged(NMHDR* header, LRESULT* result) {
  if (result) *result = 0;
  if (m_listUpdating || !HasWindow(m_trackList) || !m_animationManager || !header) return;
  const NMLISTVIEW* change = reinterpret_cast<const NMLISTVIEW*>(header);
  // List views also report text and image changes; only state changes carry a tick or a selection.
  if (!(change->uChanged & LVIF_STATE)) return;
  const int count = static_cast<int>(m_listItemIds.size());

  // The check box lives in the state image bits: ticking goes from 0x1000 to 0x2000. Zero means
  // this change concerns something else, such as the selection.
  const UINT newImage = change->uNewState & LVIS_STATEIMAGEMASK;
  if (change->iItem >= 0 && change->iItem < count && newImage != 0 &&
      newImage != (change->uOldState & LVIS_STATEIMAGEMASK)) {
    const bool checked = m_trackList.GetCheck(change->iItem) == TRUE;
    SetTimelineTrackEnabled(m_listItemIds[static_cast<size_t>(change->iItem)], checked);
    ApplyTransformsKeepingOthersChanges(*m_animationManager, RhinoApp().ActiveDoc());
    RefreshRowKeyframeStrips();
    RefreshRowClipBars();
    UpdateStatusText();
    UpdateToolbarState();
    m_trackList.Invalidate(TRUE);
  }

  // Asked of the list, not taken from the notification: when a pick first reports the old item's
  // deselection, nothing is selected, s is -1 and the active track stays.
  const int s = m_trackList.GetNextItem(-1, LVNI_SELECTED);
  if (s >= 0 && s < count) {
    const ON_UUID id = m_listItemIds[static_cast<size_t>(s)];
    const bool changed = !m_hasActiveTrack || id != m_activeTrackId;
    if (changed) {
      ClearAllKeySelections();
      // A selection the panel did not mirror from its active track is the user's pick.
      SetUserPickedTrack(id);
    }
    // The same track again keeps its key selections across the strips' reload.
    const double fps = timeline::RowFrameRate(m_animationManager->GetFrameRate());
    // Collected before the strips reload, which empties their keys; the same fps serves both
    // directions.
    const std::vector<SelectedTrackKeys> kept =
        changed ? std::vector<SelectedTrackKeys>() : CollectSelectedKeyFrames(fps);
    // Set before the refreshes, which compare each row with this id to choose between the main
    // strip and the row's own.
    m_activeTrackId = id;
    m_hasActiveTrack = true;
    if (m_trackList.IsWindowVisible()) m_anchorTrackId = id;
    RefreshRowKeyframeStrips();
    RefreshRowClipBars();
    if (!kept.empty()) SelectKeyFrames(kept, fps);
    UpdateStatusText();
    UpdateToolbarState();
    if (const AnimationTrack* owner = GetTimelineTrackAnimation(m_animationManager, id)) {
      // The manager's active track is the link master of the owner, not the listed id; a nil
      // master leaves it unchanged.
      const ON_UUID root = m_animationManager->ResolveLinkMaster(owner->GetTrackId());
      if (!ON_UuidIsNil(root)) m_animationManager->SetActiveTrackId(root);
    }
    if (changed) {
      SelectObjectsOfTrack(m_activeTrackId);
      SyncInspectorToActiveTrack();
    }
  }
  UpdateRowHighlights();
}

void CAnimationTimelineDialog::OnTrackCheckBoxClicked(UINT controlId) {
  if (!m_animationManager) return;
  TimelineTrackRow* row = nullptr;
  for (const auto& candidate : m_rows)
    if (candidate->checkId == static_cast<int>(controlId)) {
      row = candidate.get();
      break;
    }
  if (!row || !row->checkBox || !HasWindow(*row->checkBox)) return;
  const bool checked = row->checkBox->GetCheck() == BST_CHECKED;
  // The result is ignored, so the panel is refreshed even when the flag already matched the box.
  SetTimelineTrackEnabled(row->trackId, checked);
  ShowTrackEnabledChange();
}

void CAnimationTimelineDialog::ShowTrackEnabledChange() {
  if (m_animationManager) ApplyTransformsKeepingOthersChanges(*m_animationManager, RhinoApp().ActiveDoc());
  RefreshRowKeyframeStrips();
  RefreshRowClipBars();
  UpdateStatusText();
  UpdateToolbarState();
  LayoutControls();
  Invalidate(TRUE);
}

void CAnimationTimelineDialog::OnRenameEditKillFocus() { EndRenameTrack(true); }
