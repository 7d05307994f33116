// Toolbar state, transport, timers, playhead, scrolling, zoom and rename.
#include "timeline/AnimationTimelineDialog.h"

bool CAnimationTimelineDialog::SelectTrack(const ON_UUID& trackId, bool) {
  m_activeTrackId = trackId;
  m_hasActiveTrack = true;
  return true;
}
void CAnimationTimelineDialog::UpdateRowHighlights() {}
void CAnimationTimelineDialog::UpdateToolbarState() {}
void CAnimationTimelineDialog::UpdateStatusText() {}
void CAnimationTimelineDialog::UpdatePlaybackTimer() {}
void CAnimationTimelineDialog::UpdateTimecodeLabel() {}
void CAnimationTimelineDialog::StartAnnouncementCheck(bool) {}
void CAnimationTimelineDialog::UpdatePlayheadOverlay() {}
void CAnimationTimelineDialog::ScrubToTime(double t) { m_currentTime = t; }
void CAnimationTimelineDialog::UpdateHorizontalScrollRange() {}
void CAnimationTimelineDialog::UpdateHorizontalScrollPos() {}
CRect CAnimationTimelineDialog::GetTimeAreaRect() const { return CRect(0, 0, 0, 0); }
void CAnimationTimelineDialog::SetTrackColumnWidth(int width) { m_trackColumnWidth = width; }
void CAnimationTimelineDialog::BeginRenameTrack(const ON_UUID&) {}
void CAnimationTimelineDialog::EndRenameTrack(bool) {}
void CAnimationTimelineDialog::SelectObjectsOfTrack(const ON_UUID&) {}
void CAnimationTimelineDialog::SyncInspectorToActiveTrack() {}
void CAnimationTimelineDialog::ZoomView(double, int) {}
void CAnimationTimelineDialog::ApplyDefaultViewRange() {}
void CAnimationTimelineDialog::ApplyViewRange() {}
