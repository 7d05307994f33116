#include "timeline/TimelineTrackRow.h"
#include "timeline/TrackDividerBar.h"
#include "timeline/TrackInfoText.h"

IMPLEMENT_DYNAMIC(CTrackInfoText, CStatic)
IMPLEMENT_DYNAMIC(CTrackDividerBar, CWnd)

TimelineTrackRow::~TimelineTrackRow() {
  checkBox.reset();
  badge.reset();
  nameLabel.reset();
  clipBar.reset();
  strip.reset();
}
