// Track rows: their time widgets and control ids.
#include "timeline/AnimationTimelineDialog.h"

void CAnimationTimelineDialog::EnsureRowTimeWidget(TimelineTrackRow&) {}
void CAnimationTimelineDialog::RefreshRowTimeWidget(TimelineTrackRow&) {}

void CAnimationTimelineDialog::DestroyAllRows() {
  m_rows.clear();
  m_nextStripId = 60000;
  m_nextClipBarId = 62000;
  m_nextNameId = 63000;
  m_nextLinkBadgeId = 67000;
  m_nextCheckBoxId = 64000;
}

TimelineTrackRow* CAnimationTimelineDialog::FindRowByTrackId(const ON_UUID& trackId) const {
  if (trackId == ON_nil_uuid) return nullptr;
  for (const auto& row : m_rows)
    if (row->trackId == trackId) return row.get();
  return nullptr;
}

TimelineTrackRow* CAnimationTimelineDialog::FindRowByControlId(int controlId) const {
  for (const auto& row : m_rows)
    if ((row->stripId != 0 && row->stripId == controlId) || (row->clipBarId != 0 && row->clipBarId == controlId))
      return row.get();
  return nullptr;
}
