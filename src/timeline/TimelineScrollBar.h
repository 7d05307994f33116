#pragma once
// The timeline's thin flat scroll bar (time and track list) with its own
// thumb drag, and the plain hairline separators. The bar reports its drag to
// the parent with WM_HSCROLL/WM_VSCROLL (SB_THUMBTRACK per step,
// SB_THUMBPOSITION on release); those messages carry no position, so the
// parent takes it with TakeTrackedPosition. UI thread only.

#include <climits>

#include "afxwin.h"

struct TimelineScrollBarLayout {
  bool vertical = false;
  CRect client, firstArrow, secondArrow, track, thumb;
  int trackLength = 0;
  int thumbLength = 0;
  int minimum = 0;
  int maxScroll = 0;
  int range = 0;
  int page = 0;
  int position = 0;
};

class CTimelineScrollBar : public CScrollBar {
 public:
  CTimelineScrollBar() = default;
  ~CTimelineScrollBar() override;

  // The bar's geometry; position INT_MIN shows the current position. False
  // when the bar has no window, no client area or no room for a track.
  static bool ComputeLayout(const CTimelineScrollBar& bar, TimelineScrollBarLayout& layout, int position = INT_MIN);
  // The geometry for a client rectangle and scroll numbers, without a window.
  static bool ComputeLayout(const CRect& client, bool vertical, int minimum, int maximum, int page, int position,
                            TimelineScrollBarLayout& layout);
  bool TakeTrackedPosition(int& position);
  bool IsDragging() const { return m_dragging; }

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnCaptureChanged(CWnd* window);
  DECLARE_MESSAGE_MAP()

 private:
  void SendToParent(int code);

  bool m_dragging = false;
  int m_grabOffset = 0;
  int m_dragPosition = 0;
  bool m_trackedPending = false;
  int m_trackedPosition = 0;
};

// The horizontal hairline under the ruler: one fill in the hatch colour.
class CHairlineHorzDivider : public CStatic {
 public:
  ~CHairlineHorzDivider() override;

 protected:
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()
};

// A vertical separator of the toolbar: a 1 px line centred in its window.
class CHairlineVertDivider : public CStatic {
 public:
  ~CHairlineVertDivider() override;

 protected:
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()
};
