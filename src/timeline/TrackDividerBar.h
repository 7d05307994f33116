#pragma once
// The draggable splitter between the track-name column and the time area.
#include "afxwin.h"

class CTrackDividerBar : public CWnd {
  DECLARE_DYNAMIC(CTrackDividerBar)
 public:
  CTrackDividerBar() = default;
};
