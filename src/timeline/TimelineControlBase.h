#pragma once
// The common base of the timeline's bar controls (keyframe strip, clip bar):
// a child window showing a visible time range across its client width with
// the 13 px inset at both ends. Every time <-> pixel conversion of the bars
// and of the dialog code that asks them goes through TimeToX and XToTime.
// UI thread only.

#include <functional>

#include "afxwin.h"
#include "timeline/TimelineTimeAxis.h"

class CTimelineControlBase : public CWnd {
 public:
  CTimelineControlBase() = default;
  ~CTimelineControlBase() override;

  // Creates the child window of the framework's default class; it takes the
  // parent's font when the parent has one.
  BOOL Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id);

  // Start the smaller, end the larger; equal values give one second. Repaints.
  void SetVisibleRange(double a, double b);
  double ViewStart() const { return m_axis.ViewStart(); }
  double ViewEnd() const { return m_axis.ViewEnd(); }

  int TimeToX(double t) const;
  double XToTime(int x) const;

 protected:
  // The axis with the current client width.
  timeline::TimeAxis Axis() const;

 private:
  timeline::TimeAxis m_axis;
};

// Hatches the parts of rect outside [rangeStart, rangeEnd] on a bar showing
// [viewStart, viewEnd] with the 13 px inset, and marks both bounds with a
// 1 px line. offset is rect's origin in the shared (dialog client)
// coordinates, so the lattice runs on across neighbouring controls.
void DrawOutOfRangeHatch(CDC& dc, const CRect& rect, double viewStart, double viewEnd, double rangeStart,
                         double rangeEnd, POINT offset);
// A lattice of 45-degree lines `spacing` px apart, anchored to the shared
// coordinates, clipped to rect.
void DrawHatchInRect(CDC& dc, const CRect& rect, POINT offset, COLORREF colour, int spacing);

// WM_PAINT of the timeline's controls: paints only the part that needs it
// (the clip box cut to the client area) into an off-screen bitmap, with
// client coordinates and the given font selected, and copies it to the
// window in one step, so nothing flickers and nothing is erased apart.
void PaintDoubleBuffered(CWnd& window, const std::function<void(CDC& dc, const CRect& client)>& paint,
                         CFont* font = nullptr);
