#pragma once
// The name label of a track row: shows the track's display name, selects the
// row on a click, starts a row marquee when dragged and a rename on a double
// click. It talks to the dialog only when its parent is the timeline dialog.
#include "afxwin.h"

class CTrackInfoText : public CStatic {
  DECLARE_DYNAMIC(CTrackInfoText)
 public:
  CTrackInfoText() = default;
  ~CTrackInfoText() override;

  bool IsPressed() const { return m_pressed; }
  bool IsMarqueeStarted() const { return m_marqueeStarted; }

 protected:
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  bool m_pressed = false;
  bool m_marqueeStarted = false;
  bool m_moved = false;  // the pointer left the 2 px square around the press
  bool m_controlAtPress = false;
  CPoint m_pressPoint{0, 0};  // client coordinates
};
