#pragma once
// The time ruler above the timeline's bars: seconds with major and minor
// ticks, the playhead, and scrubbing by click, drag or keys. It only shows
// and reports a time: every user change is posted to its owner as
// WM_COMMAND (its id, BN_CLICKED), and the owner reads GetScrubTime and
// seeks. Times set from outside are shown without a notification.
// UI thread only.

#include "afxwin.h"

class CTimelineRuler : public CWnd {
 public:
  CTimelineRuler() = default;
  ~CTimelineRuler() override;

  BOOL Create(const RECT& rect, CWnd* parent, UINT id);
  // The view range; an end not after the start gives start + 1 s.
  void SetRange(double start, double end);
  // Clamped to the range; repaints only the band around the old and new
  // playhead, and nothing when the time did not change.
  void SetCurrentTime(double t);
  double GetScrubTime() const { return m_currentTime; }
  double ViewStart() const { return m_viewStart; }
  double ViewEnd() const { return m_viewEnd; }
  bool IsDragging() const { return m_dragging; }

  int TimeToX(double t) const;
  double XToTime(int x) const;

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnCaptureChanged(CWnd* window);
  afx_msg BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
  afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
  DECLARE_MESSAGE_MAP()

 private:
  void Paint(CDC& dc, const CRect& client);
  void NotifyOwner();

  double m_viewStart = 0.0;
  double m_viewEnd = 10.0;
  double m_currentTime = 0.0;
  bool m_dragging = false;
  CPoint m_lastDragPoint{0, 0};
  CWnd* m_owner = nullptr;  // not owned
  bool m_hoverPlayhead = false;
};
