// Refresh from the manager: the track list, row strips and clip bars.
#include "timeline/AnimationTimelineDialog.h"

void CAnimationTimelineDialog::RefreshTrackList() {}
void CAnimationTimelineDialog::RefreshAndLayout() {
  RefreshTrackList();
  LayoutControls();
}
void CAnimationTimelineDialog::RebuildTrackList() {}
void CAnimationTimelineDialog::RefreshRowKeyframeStrips() {}
void CAnimationTimelineDialog::RefreshRowClipBars() {}
void CAnimationTimelineDialog::EnsureActiveTrack() {}
void CAnimationTimelineDialog::SelectTrackObjects(const std::vector<ON_UUID>&) {}
