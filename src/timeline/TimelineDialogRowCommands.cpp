// What a row's keyframe strip or clip bar reports: the edited keys or clips
// written back to the row's track, the row made active, scrub and add-key
// requests served.
#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/AnimationUndo.h"
#include "common/Localization.h"
#include "rhinoSdk.h"
#include "timeline/AnimationTimelineDialog.h"
#include "timeline/TimelineListMirror.h"
#include "timeline/TimelineRowRules.h"
#include "timeline/TimelineStripEdit.h"
#include "timeline/TimelineTimeAxis.h"
#include "timeline/TimelineTrackLookup.h"

namespace {

constexpr int kAddKeyButtonId = 3078;

// The frame rate the selection is kept in: the manager's, else 30.
double SelectionFps(const AnimationManager* manager) {
  return timeline::RowFrameRate(manager ? manager->GetFrameRate() : 30.0);
}

}  // namespace

void CAnimationTimelineDialog::MakeRowActive(const ON_UUID& trackId) {
  m_activeTrackId = trackId;
  m_hasActiveTrack = ON_UuidIsNotNil(trackId);
  // The objects and the list item first: nothing the refresh shows depends
  // on them but the row highlights, which it recolours last.
  if (m_hasActiveTrack) SelectObjectsOfTrack(m_activeTrackId);
  SyncListSelectionToActiveTrack();
  RefreshActiveTrackDisplay();
}

void CAnimationTimelineDialog::SyncListSelectionToActiveTrack() {
  if (!m_trackList.GetSafeHwnd()) return;
  const int count = std::min<int>(timeline::ListItemCount(m_trackList), static_cast<int>(m_listItemIds.size()));
  for (int i = 0; i < count; ++i)
    timeline::SetListItemSelected(m_trackList, i, m_listItemIds[static_cast<std::size_t>(i)] == m_activeTrackId);
}

void CAnimationTimelineDialog::OnRowKeyframeStripCommand(UINT controlId) {
  TimelineTrackRow* row = FindRowByControlId(static_cast<int>(controlId));
  if (!row || row->kind != 0) return;
  const ON_UUID trackId = row->trackId;
  m_anchorTrackId = trackId;
  SetUserPickedTrack(trackId);

  const bool otherRow = trackId != m_activeTrackId;
  const double selectionFps = SelectionFps(m_animationManager);
  std::vector<SelectedTrackKeys> savedSelection;
  bool multi = false;
  if (otherRow) {
    savedSelection = CollectSelectedKeyFrames(selectionFps);
    const auto withKeys = std::count_if(savedSelection.begin(), savedSelection.end(),
                                        [](const SelectedTrackKeys& s) { return !s.frames.empty(); });
    multi = withKeys > 1;
  }

  // The strip that reported: the row's own one, or the main strip standing in
  // for the active row.
  CKeyframeRangeBar* strip = row->strip.get();
  std::vector<double> selectedTimes;
  bool addKeyRequested = false;
  bool scrubRequested = false;
  double scrubTime = 0.0;
  if (strip) {
    strip->GetSelectedKeyTimes(selectedTimes);
    addKeyRequested = strip->ConsumeAddKeyRequest();
    scrubRequested = strip->ConsumeScrubRequest(scrubTime);
  }

  bool edited = false;
  AnimationTrack* track = GetTimelineTrackAnimation(m_animationManager, trackId);
  if (m_animationManager && strip && strip->GetSafeHwnd() && track) {
    const double fps = timeline::RowFrameRate(m_animationManager->GetFrameRate());
    const std::vector<std::int64_t> oldFrames = timeline::TrackFrames(*track, fps);
    const std::vector<std::int64_t> newFrames = timeline::DistinctFrames(strip->KeyTimes(), fps);
    const timeline::FrameDiff diff = timeline::DiffFrames(oldFrames, newFrames);
    if (!diff.removed.empty() || !diff.added.empty()) {
      CRhinoDoc* doc = RhinoApp().ActiveDoc();
      std::optional<AnimationUndoScope> scope;
      scope.emplace(doc, m_animationManager, Tr("undo.edit_keyframes", L"Edit keyframes").Array(), trackId);
      const timeline::StripEdit edit =
          timeline::ApplyStripFrames(*track, diff, oldFrames.size(), newFrames.size(), fps);
      if (edit == timeline::StripEdit::kGrew) {
        // A strip showing more keys than its track is not written back.
        scope.reset();
        RefreshTrackList();
        return;
      }
      const bool changed = edit == timeline::StripEdit::kChanged;
      if (changed) {
        timeline::ShowStripEdit(*m_animationManager, *track, newFrames, fps);
        if (doc) doc->SetModifiedFlag(true);
      }

      if (track->IsEmptyTrack()) {
        m_animationManager->DeleteClip(trackId);
        if (trackId == m_activeTrackId) {
          m_activeTrackId = ON_nil_uuid;
          m_hasActiveTrack = false;
          SyncInspectorToActiveTrack();
        }
        scope.reset();
        RefreshTrackList();
        UpdateToolbarState();
        LayoutControls();
        return;
      }
      scope.reset();
      edited = changed;
    }
  }

  if (otherRow) {
    // The main strip takes the row's place: the keys the user typed at the
    // strip just clicked (Ctrl+C, Delete, the arrows) go to it.
    const bool hadFocus = strip && strip->GetSafeHwnd() && ::GetFocus() == strip->GetSafeHwnd();
    MakeRowActive(trackId);
    if (hadFocus && m_keyStrip.GetSafeHwnd() && m_keyStrip.IsWindowVisible()) m_keyStrip.SetFocus();
    if (multi) {
      SelectKeyFrames(savedSelection, selectionFps);
    } else if (!selectedTimes.empty() && m_animationManager && m_keyStrip.GetSafeHwnd()) {
      std::set<std::int64_t> frames;
      for (double t : selectedTimes)
        if (std::isfinite(t)) frames.insert(timeline::FrameIndexOfTime(t, selectionFps));
      std::vector<int> indices;
      for (int i = 0; i < m_keyStrip.GetKeyCount(); ++i) {
        const double t = m_keyStrip.GetKeyTime(i);
        if (std::isfinite(t) && frames.count(timeline::FrameIndexOfTime(t, selectionFps))) indices.push_back(i);
      }
      if (!indices.empty()) m_keyStrip.SetSelectedKeys(indices);
    }
  } else if (edited) {
    RefreshActiveTrackDisplay();
  }

  SyncInspectorToActiveTrack();

  if (scrubRequested) SeekToPanelTime(scrubTime, false);

  // The toolbar's add-keyframe operation, now for this row's track.
  if (addKeyRequested) SendMessage(WM_COMMAND, MAKEWPARAM(kAddKeyButtonId, BN_CLICKED), 0);
}

void CAnimationTimelineDialog::OnRowClipBarCommand(UINT controlId) {
  TimelineTrackRow* row = FindRowByControlId(static_cast<int>(controlId));
  if (!row || row->kind != 1) return;
  const ON_UUID trackId = row->trackId;
  m_anchorTrackId = trackId;
  SetUserPickedTrack(trackId);

  CAnimationClipControl* bar = row->clipBar.get();
  // While the bar is dragged it reports again when the drag ends.
  if (bar && bar->GetSafeHwnd() && ::GetCapture() == bar->GetSafeHwnd()) return;

  if (m_animationManager && bar && bar->GetSafeHwnd()) {
    AnimationTrack* track = GetTimelineTrackAnimation(m_animationManager, trackId);
    if (track && track->GetKind() == TrackType::XZ1Clip &&
        ApplyClipSpansToTrack(*track, CollectClipSpans(*bar, true), false)) {
      RefreshTrackList();
      UpdateToolbarState();
      if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) doc->SetModifiedFlag(true);
    }
  }

  if (trackId != m_activeTrackId) {
    MakeRowActive(trackId);
    SyncInspectorToActiveTrack();
  }
}
