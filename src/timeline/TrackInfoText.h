#pragma once
// The name label of a track row: shows the track's display name, selects the
// row on a click, starts a row marquee when dragged and a rename on a double
// click. It talks to the dialog only when its parent is the timeline dialog.
#include "afxwin.h"

class CTrackInfoText : public CStatic {
  DECLARE_DYNAMIC(CTrackInfoText)
 public:
  CTrackInfoText() = default;
};
