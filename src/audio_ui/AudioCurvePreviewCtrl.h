#pragma once
// The preview of Audio to Curve: the waveform of the whole file (upper
// three fifths), the selected In..Out stretch over it, and the loudness
// curve below. The mouse sets the stretch in the waveform band: near a marker
// it drags that marker, inside the stretch it moves it, outside it starts a
// new one at the click. Every marker change made with the mouse is sent to
// the parent as kPreviewMarkersChangedMessage (synchronously).
#include <vector>

#include "afxwin.h"

// Sent to the parent after the mouse changed the markers; both parameters 0.
inline constexpr UINT kPreviewMarkersChangedMessage = WM_APP + 0xA0;

class CAudioCurvePreviewCtrl : public CWnd {
 public:
  CAudioCurvePreviewCtrl() = default;
  ~CAudioCurvePreviewCtrl() override = default;

  BOOL Create(const RECT& rect, CWnd* parent, UINT id);
  // Non-finite values become 0; ordered; floored at 0; kept inside the duration.
  void SetInOut(double in, double out);
  void SetDuration(double seconds);
  // Both lists, equally long (else both are emptied), -1..1 per bin.
  void SetWaveform(std::vector<float> lowest, std::vector<float> highest);
  void SetCurve(std::vector<float> values);
  double GetIn() const { return m_markerIn; }
  double GetOut() const { return m_markerOut; }
  double GetDuration() const { return m_duration; }
  int GetDragMode() const { return m_dragMode; }
  bool HasWaveform() const { return !m_waveMin.empty(); }
  bool HasCurve() const { return !m_curve.empty(); }

  // The waveform band in client pixels (empty when the client is).
  CRect GetPlotRect() const;
  int TimeToX(double t) const;
  double XToTime(int x) const;

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  enum DragMode { kNoDrag = 0, kMoveRange = 1, kDragIn = 2, kDragOut = 3 };
  void NormalizeMarkers();
  void NotifyParent();
  void Repaint();
  bool BandUsable(const CRect& band) const { return band.Width() >= 4 && band.Height() >= 4; }

  double m_duration = 0.0;
  double m_markerIn = 0.0;
  double m_markerOut = 0.0;
  std::vector<float> m_waveMin;
  std::vector<float> m_waveMax;
  std::vector<float> m_curve;
  int m_dragMode = kNoDrag;
  double m_dragAnchorIn = 0.0;
  double m_dragAnchorOut = 0.0;
  double m_dragAnchorTime = 0.0;
};
