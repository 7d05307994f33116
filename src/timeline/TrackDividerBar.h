#pragma once
// The draggable splitter between the track-name column and the time area.
// Under the timeline dialog a drag sets the dialog's track-column width from
// the cursor's screen x, so the bar follows the mouse even while the layout
// moves it; under any other parent it is a plain static.
#include "afxwin.h"

class CTrackDividerBar : public CStatic {
  DECLARE_DYNAMIC(CTrackDividerBar)
 public:
  CTrackDividerBar() = default;
  ~CTrackDividerBar() override;

  bool IsDragging() const { return m_dragging; }

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnCaptureChanged(CWnd* window);
  DECLARE_MESSAGE_MAP()

 private:
  void FinishDrag();

  bool m_dragging = false;
  int m_dragStartX = 0;        // screen x of the press
  int m_widthAtDragStart = 0;  // the dialog's column width at the press
};
