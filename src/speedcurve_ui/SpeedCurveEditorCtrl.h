#pragma once
// The graph editor of the speed-curve page: draws the page's normalised keys
// as a weighted Bezier curve over a quarter grid with time and value labels,
// the playhead, the key points and the selected key's handles, and edits
// them with the mouse. It keeps no keys: every read and change goes through
// its owner page; it holds only the view and the drag state. The geometry
// (plot, mapping, hit test, handle drag) is SpeedCurveView's.
#include <vector>

#include "afxwin.h"
#include "speedcurve/AudioStripDrag.h"
#include "speedcurve/SpeedCurveView.h"

class CSpeedCurveInspectorDialog;

// The background of an owner-drawn child: what the parent answers to
// WM_CTLCOLORDLG (its brush's colour, else the DC's background colour), else
// the button face colour.
COLORREF GetParentBackgroundColor(CWnd* window, CDC* dc);
// Each channel of a + (b - a) * t, t clamped into 0..1.
COLORREF BlendColor(COLORREF a, COLORREF b, double t);

class CSpeedCurveEditorCtrl : public CWnd {
 public:
  CSpeedCurveEditorCtrl() = default;
  ~CSpeedCurveEditorCtrl() override;

  BOOL Create(const RECT& rect, CWnd* parent, UINT id);
  void SetOwner(CSpeedCurveInspectorDialog* page) { m_owner = page; }
  void SetShowControlPoints(bool show);
  bool AreControlPointsShown() const { return m_showControlPoints; }
  void SetAudioMode(bool audio);
  // The view becomes t 0..1 by the owner's value view range.
  void ResetView();
  // A wheel turn at a screen point: 10 % zoom per notch about the cursor.
  bool ZoomByWheel(short delta, CPoint screenPoint);
  bool ZoomAt(CPoint clientPoint, int notches);
  void SetAudioSegment(double start, double length, double sourceIn, double sourceOut);
  void SetAudioSourceDuration(double seconds);
  void SetSourceWaveform(std::vector<float> peaks);
  void SetSegmentWaveform(std::vector<float> peaks);

  // ---- geometry, for the page and tests ----
  SpeedCurvePlotRect GetPlotRect() const;
  const SpeedCurveView& View() const { return m_view; }
  EditorHit HitTest(CPoint point);
  bool IsDraggingKey() const { return m_keyDragActive; }
  bool IsPanning() const { return m_panning; }
  bool IsDraggingAudio() const { return m_audioDragActive; }
  const std::vector<float>& SourceWaveform() const { return m_sourceWaveform; }
  const std::vector<float>& SegmentWaveform() const { return m_segmentWaveform; }

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg void OnRButtonDown(UINT flags, CPoint point);
  afx_msg void OnMButtonDown(UINT flags, CPoint point);
  afx_msg void OnMButtonUp(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
  afx_msg void OnCaptureChanged(CWnd* window);
  afx_msg BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
  DECLARE_MESSAGE_MAP()

 private:
  void EnsureView();
  void SetView(double tLo, double tHi, double vLo, double vHi) { m_view.SetView(tLo, tHi, vLo, vHi); }
  void BeginKeyDrag(const EditorHit& hit, CPoint point);
  void DragKeyTo(CPoint point);
  void EndKeyDrag();
  void ShowContextMenu(CPoint point);

  // ---- painting (SpeedCurveEditorPaint.cpp) ----
  void DrawContent(CDC& dc, const CRect& client);
  void DrawGrid(CDC& dc, const SpeedCurvePlotRect& plot, double secondsLeft, double secondsRight);
  void DrawCurve(CDC& dc, const SpeedCurvePlotRect& plot);
  void DrawPlayhead(CDC& dc, const SpeedCurvePlotRect& plot, double playhead);
  void DrawKeys(CDC& dc, const SpeedCurvePlotRect& plot);
  void DrawHandles(CDC& dc, const SpeedCurvePlotRect& plot);

  // ---- audio strip (SpeedCurveAudioStrip.cpp) ----
  // The segment's pixel edges, ordered and clamped into the plot.
  void AudioSegmentPixels(const SpeedCurvePlotRect& plot, int& xa, int& xb) const;
  // The audio zones within `edgeTolerance` px of the segment's edges.
  EditorHitKind AudioZoneAt(const SpeedCurvePlotRect& plot, CPoint point, int edgeTolerance, bool needPlot) const;
  void DrawAudioStrip(CDC& dc, const SpeedCurvePlotRect& plot, double tLo, double tHi, double rangeStart,
                      double rangeEnd);
  // Peaks (0..1 over file times first..last) from file time `from` to `to`
  // across the band, one vertical line per column about its middle.
  void DrawWaveform(CDC& dc, const CRect& band, const std::vector<float>& peaks, double from, double to, double first,
                    double last, COLORREF colour);
  bool BeginAudioDrag(CPoint point);
  void DragAudioTo(CPoint point);
  void EndAudioDrag();

  CSpeedCurveInspectorDialog* m_owner = nullptr;
  bool m_keyDragActive = false;
  EditorHit m_dragHit;
  CPoint m_grabOffset{0, 0};
  bool m_viewValid = false;
  SpeedCurveView m_view;
  bool m_panning = false;
  CPoint m_panAnchor{0, 0};
  SpeedCurveView m_panStartView;
  bool m_audioMode = false;
  bool m_showControlPoints = true;
  double m_audioStart = 0.0;
  double m_audioLength = 0.0;
  double m_sourceIn = 0.0;
  double m_sourceOut = 0.0;
  double m_sourceDuration = 0.0;
  std::vector<float> m_sourceWaveform;
  std::vector<float> m_segmentWaveform;
  bool m_audioDragActive = false;
  EditorHitKind m_audioDragKind = HitNone;
  CPoint m_audioPressPoint{0, 0};
  AudioPlacement m_audioPress;
};
