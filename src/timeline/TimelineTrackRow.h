#pragma once
// One row of the track list: the clip it shows, the control ids of its
// widgets and the widgets themselves. The dialog owns the rows; a row owns
// its widgets and destroys them check box first, strip last.
#include <memory>

#include "afxwin.h"
#include "on_uuid.h"
#include "timeline/AnimationClipControl.h"
#include "timeline/KeyframeRangeBar.h"
#include "timeline/PlayheadOverlay.h"
#include "timeline/TrackInfoText.h"

// Posted by the dialog to itself after rows were dropped: their widget
// objects are freed when it arrives, once no widget of theirs can still be
// inside a notification to the dialog.
inline constexpr UINT kReleaseRetiredRowsMessage = WM_APP + 0xF9;

struct TimelineTrackRow {
  ON_UUID trackId = ON_nil_uuid;  // the AnimationClip the row shows
  int kind = 0;                   // 0 keyframe row, 1 rotation row (the clip's kind)
  int stripId = 0;                // 60000..60999 while kind is 0, else 0
  int clipBarId = 0;              // 62000..62999 while kind is not 0, else 0
  int nameId = 0;                 // 63000..63999 once the label exists
  int badgeId = 0;                // 67000..67999 once the badge exists
  int checkId = 0;                // 64000..64999 once the box exists
  std::unique_ptr<CKeyframeRangeBar> strip;
  std::unique_ptr<CAnimationClipControl> clipBar;
  std::unique_ptr<CTrackInfoText> nameLabel;
  std::unique_ptr<CTrackLinkBadge> badge;
  std::unique_ptr<CButton> checkBox;

  TimelineTrackRow() = default;
  TimelineTrackRow(const TimelineTrackRow&) = delete;
  TimelineTrackRow& operator=(const TimelineTrackRow&) = delete;
  ~TimelineTrackRow();
};
