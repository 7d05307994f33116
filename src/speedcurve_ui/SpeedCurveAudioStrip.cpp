// The audio strip of the graph editor: in audio mode the plot shows the bound
// audio clip on the curve's time axis (a grey band for the whole file, a
// green band for the part the clip plays, their waveforms and a grip at each
// end) and the mouse moves, resizes, slides and trims it.
#include <algorithm>
#include <cmath>

#include "speedcurve_ui/SpeedCurveEditorCtrl.h"
#include "speedcurve_ui/SpeedCurveInspectorDialog.h"
#include "widgets/ThemePalette.h"

namespace {

constexpr int kAudioGripPixels = 10;

struct AudioStripColours {
  COLORREF fileFill, fileFrame, fileWave, segmentFill, segmentFrame, segmentWave;
};

const AudioStripColours& StripColours() {
  static const AudioStripColours light{RGB(210, 210, 210), RGB(160, 160, 160), RGB(110, 110, 110),
                                       RGB(140, 235, 180), RGB(0, 150, 70),    RGB(0, 110, 55)};
  static const AudioStripColours dark{RGB(70, 70, 70),  RGB(105, 105, 105), RGB(180, 180, 180),
                                      RGB(10, 110, 55), RGB(30, 190, 110),  RGB(210, 255, 230)};
  // The theme is asked on each call, so a switch shows at the next paint.
  return GetThemeMode() == kThemeModeDark ? dark : light;
}

void FrameRect(CDC& dc, const CRect& r, COLORREF colour) {
  CBrush brush(colour);
  dc.FrameRect(&r, &brush);
}

// The difference of two finite numbers can still overflow to infinity, so it is tested as well.
// The lower limit matters because callers divide by this span.
bool RangeUsable(double s, double e) {
  const double d = e - s;
  return std::isfinite(s) && std::isfinite(e) && s < e && std::isfinite(d) && d > 1e-9;
}

}  // namespace

// Gives the segment's left and right pixel. The caller must have checked the range, since d is a
// divisor. In a range of 10..20, a start of 12 and a length of 4 map to t 0.2 and 0.6. Without an
// owner, the range is taken as 0..1.
void CSpeedCurveEditorCtrl::AudioSegmentPixels(const SpeedCurvePlotRect& plot, int& xa, int& xb) const {
  const double s = m_owner ? m_owner->GetRangeStart() : 0.0, e = m_owner ? m_owner->GetRangeEnd() : 1.0;
  const double d = e - s;
  xa = m_view.MapTToX(plot, (m_audioStart - s) / d);
  xb = m_view.MapTToX(plot, (m_audioStart + m_audioLength - s) / d);
  if (xb < xa) std::swap(xa, xb);
  // A segment wholly outside the view collapses to xa == xb on the border, which the drawing
  // recognises by its width.
  xa = std::clamp(xa, plot.left, plot.right);
  xb = std::clamp(xb, plot.left, plot.right);
}

EditorHitKind CSpeedCurveEditorCtrl::AudioZoneAt(const SpeedCurvePlotRect& plot, CPoint point, int edgeTolerance,
                                                 bool needPlot) const {
  if (!m_owner || !RangeUsable(m_owner->GetRangeStart(), m_owner->GetRangeEnd())) return HitNone;
  if (!std::isfinite(m_audioLength) || m_audioLength <= 1e-9) return HitNone;
  int xa = 0, xb = 0;
  AudioSegmentPixels(plot, xa, xb);
  // Edges are tested before the body, otherwise they could be gripped only from outside. The left
  // one wins when both are in reach: with edges at 100 and 104 and a tolerance of 6, x = 103 is
  // the left edge. Edges look at x alone; needPlot restricts only the body.
  if (std::abs(point.x - xa) <= edgeTolerance) return HitAudioLeftEdge;
  if (std::abs(point.x - xb) <= edgeTolerance) return HitAudioRightEdge;
  if (point.x >= xa && point.x <= xb && (!needPlot || plot.Contains(point.x, point.y))) return HitAudioBody;
  return HitNone;
}

// ---- drawing ----

void CSpeedCurveEditorCtrl::DrawAudioStrip(CDC& dc, const SpeedCurvePlotRect& plot, double tLo, double tHi,
                                           double rangeStart, double rangeEnd) {
  if (plot.IsEmpty() || !RangeUsable(rangeStart, rangeEnd)) return;
  if (!std::isfinite(m_audioStart) || !std::isfinite(m_audioLength) || m_audioLength <= 1e-9) return;
  const double d = rangeEnd - rangeStart;
  const AudioStripColours& colours = StripColours();
  // With the clip at 12 and a source-in of 3, the file begins at 9.
  const double fileStart = m_audioStart - m_sourceIn;  // where the file's time 0 lies on the timeline
  // The timeline time under a pixel column.
  const auto timeAt = [&](int px) {
    const double c =
        tLo + std::clamp((px - plot.left) / static_cast<double>(std::max(1, plot.Width())), 0.0, 1.0) * (tHi - tLo);
    return rangeStart + c * d;
  };
  // A negative or NaN duration becomes 0, which leaves out the file band.
  const double duration = std::max(0.0, m_sourceDuration);
  if (duration > 1e-6) {
    int left = m_view.MapTToX(plot, (fileStart - rangeStart) / d);
    int right = m_view.MapTToX(plot, (fileStart + duration - rangeStart) / d);
    left = std::clamp(left, plot.left, plot.right);
    right = std::clamp(right, plot.left, plot.right);
    if (right < left) std::swap(left, right);
    if (left + 1 < right) {
      const CRect band(left, plot.top, right, plot.bottom);
      dc.FillSolidRect(&band, colours.fileFill);
      FrameRect(dc, band, colours.fileFrame);
      // left and right are already cut to the plot, so the file times are worked out back from the
      // pixels. If the file begins at 9 and the left pixel shows time 10, the waveform starts at
      // 1.
      double fa = std::clamp(timeAt(left) - fileStart, 0.0, duration);
      double fb = std::clamp(timeAt(right) - fileStart, 0.0, duration);
      if (fb < fa) std::swap(fa, fb);
      DrawWaveform(dc, band, m_sourceWaveform, fa, fb, 0.0, duration, colours.fileWave);
    }
  }
  int xa = 0, xb = 0;
  AudioSegmentPixels(plot, xa, xb);
  // Painted after the file band, so the part being played covers it.
  if (xa + 1 < xb) {
    const CRect band(xa, plot.top, xb, plot.bottom);
    dc.FillSolidRect(&band, colours.segmentFill);
    FrameRect(dc, band, colours.segmentFrame);
  }
  if (m_sourceOut > m_sourceIn + 1e-6 && xa + 1 < xb) {
    const CRect band(xa, plot.top, xb, plot.bottom);
    // File times under the visible ends of the segment: with a start of 12 and a source-in of 3, a
    // left pixel at time 13 reads the file at 4.
    double fa = m_sourceIn + (timeAt(xa) - m_audioStart);
    double fb = m_sourceIn + (timeAt(xb) - m_audioStart);
    // The segment's peaks span source-in to source-out, whereas the file's span 0 to duration. The
    // limits and the first and last arguments have to match the waveform chosen.
    if (!m_segmentWaveform.empty()) {
      fa = std::clamp(fa, m_sourceIn, m_sourceOut);
      fb = std::clamp(fb, m_sourceIn, m_sourceOut);
      if (fb < fa) std::swap(fa, fb);
      DrawWaveform(dc, band, m_segmentWaveform, fa, fb, m_sourceIn, m_sourceOut, colours.segmentWave);
    } else if (!m_sourceWaveform.empty() && duration > 1e-6) {
      // No waveform of the segment yet: the file's, in the segment's colour.
      fa = std::clamp(fa, 0.0, duration);
      fb = std::clamp(fb, 0.0, duration);
      if (fb < fa) std::swap(fa, fb);
      DrawWaveform(dc, band, m_sourceWaveform, fa, fb, 0.0, duration, colours.segmentWave);
    }
  }
  if (xa + 1 < xb) {
    // Grips come last so the waveform does not hide them. The min and max keep them inside a
    // narrow band: at 6 px wide, both cover all of it.
    const CRect leftGrip(xa, plot.top, std::min(xb, xa + kAudioGripPixels), plot.bottom);
    const CRect rightGrip(std::max(xa, xb - kAudioGripPixels), plot.top, xb, plot.bottom);
    dc.FillSolidRect(&leftGrip, colours.segmentFrame);
    dc.FillSolidRect(&rightGrip, colours.segmentFrame);
  }
}

// Draws one vertical line per pixel column, mirrored about the middle. The peaks are spread evenly
// over first..last, and the columns show from..to. Bands up to 5 px wide or 9 px high get no
// waveform.
void CSpeedCurveEditorCtrl::DrawWaveform(CDC& dc, const CRect& band, const std::vector<float>& peaks, double from,
                                         double to, double first, double last, COLORREF colour) {
  if (band.IsRectEmpty() || band.Width() <= 5 || band.Height() <= 9 || peaks.empty()) return;
  if (!std::isfinite(from) || !std::isfinite(to) || !(to > from)) return;
  if (!std::isfinite(first) || !std::isfinite(last) || !(last > first)) return;
  CRect inner = band;
  inner.DeflateRect(2, 2);
  const int cy = inner.top + inner.Height() / 2;
  const int amp = std::max(1, inner.Height() / 2);
  const int w = std::max(1, inner.Width());
  const int n = static_cast<int>(peaks.size());
  CPen pen(PS_SOLID, 1, colour);
  CPen* old = dc.SelectObject(&pen);
  for (int i = 0; i < w; ++i) {
    const double f = w < 2 ? 0.0 : static_cast<double>(i) / (w - 1);
    const double ft = from + f * (to - from);
    double v = 0.0;
    if (ft >= first && ft <= last) {
      // A column takes the one peak at or before its time: 101 peaks over 0..10 give index 25 for
      // time 2.57. Times outside first..last stay at 0.
      int index =
          n < 2 ? 0 : static_cast<int>(std::floor(std::clamp((ft - first) / (last - first), 0.0, 1.0) * (n - 1)));
      index = std::clamp(index, 0, n - 1);
      v = std::clamp(static_cast<double>(peaks[static_cast<std::size_t>(index)]), 0.0, 1.0);
    }
    const int h = static_cast<int>(std::lround(v * amp));
    dc.MoveTo(inner.left + i, cy - h);
    dc.LineTo(inner.left + i, cy + h);
  }
  // The pen must be out of the device context before its destructor deletes it.
  dc.SelectObject(old);
}

// ---- dragging ----

bool CSpeedCurveEditorCtrl::BeginAudioDrag(CPoint point) {
  EnsureView();
  const SpeedCurvePlotRect plot = GetPlotRect();
  if (!m_owner || !plot.Contains(point.x, point.y)) return false;
  if (!RangeUsable(m_owner->GetRangeStart(), m_owner->GetRangeEnd())) return false;
  // The plot test above already covers the body, so needPlot is false.
  const EditorHitKind kind = AudioZoneAt(plot, point, kAudioEdgePressPixels, false);
  if (kind == HitNone) return false;
  double start = 0.0, length = 0.0, in = 0.0, out = 0.0;
  // The drag starts from the owner's current placement; if it has none to give, the values shown
  // so far are used.
  if (m_owner->GetAudioPlacement(start, length, in, out)) {
    m_audioStart = start;
    m_audioLength = length;
    m_sourceIn = in;
    m_sourceOut = out;
  }
  m_audioDragActive = true;
  m_audioDragKind = kind;
  m_audioPressPoint = point;
  // Each move is computed from this snapshot and not from the previous step, so rounding does not
  // build up and returning to the press point gives a zero shift.
  m_audioPress = AudioPlacement{m_audioStart, m_audioLength, m_sourceIn, m_sourceOut};
  // Capture keeps the mouse moves coming when the pointer leaves the control; EndAudioDrag
  // releases it.
  SetCapture();
  Invalidate(FALSE);
  return true;
}

void CSpeedCurveEditorCtrl::DragAudioTo(CPoint point) {
  if (!m_owner || !m_audioDragActive) return;
  const SpeedCurvePlotRect plot = GetPlotRect();
  const double s = m_owner->GetRangeStart(), e = m_owner->GetRangeEnd();
  if (plot.IsEmpty() || !RangeUsable(s, e)) return;
  EnsureView();
  double t = 0.0, pressT = 0.0, unused = 0.0;
  m_view.MapClientToCurve(plot, point.x, point.y, t, unused);
  m_view.MapClientToCurve(plot, m_audioPressPoint.x, m_audioPressPoint.y, pressT, unused);
  // Both points go through the same view, so only their distance counts: 50 px of a 500 px plot
  // showing t 0..1 over a 10 s range is 1 s.
  const double ds = (t - pressT) * (e - s);
  // Alt is read at each move, so pressing or releasing it changes the behaviour in the middle of a
  // drag.
  const bool alt = ::GetKeyState(VK_MENU) < 0;
  const AudioDragStep step = ComputeAudioDragStep(m_audioDragKind, m_audioPress, ds, alt, s, e, m_sourceDuration);
  // The owner is told only about the parts the step changed, while the members below take all four
  // values so the strip repaints at once.
  if (step.setsPlacement) m_owner->SetAudioPlacement(step.placement.start, step.placement.length);
  if (step.setsSourceRange) m_owner->SetAudioSourceRange(step.placement.in, step.placement.out);
  m_audioStart = step.placement.start;
  m_audioLength = step.placement.length;
  m_sourceIn = step.placement.in;
  m_sourceOut = step.placement.out;
  Invalidate(FALSE);
}

void CSpeedCurveEditorCtrl::EndAudioDrag() {
  if (!m_audioDragActive) return;
  // Cleared before the capture is released, because ReleaseCapture sends WM_CAPTURECHANGED at
  // once; a nested call would then return at the check above.
  m_audioDragActive = false;
  m_audioDragKind = HitNone;
  if (GetCapture() == this) ReleaseCapture();
  if (m_owner) {
    // The curve follows the placement at the release itself: a page bound to
    // another clip, or a Save, right after it must find the curve rebuilt.
    m_owner->RebuildCurveFromAudio();
    // Read back after the rebuild, so the strip ends up showing what the owner holds and not the
    // last drag step.
    double start = 0.0, length = 0.0, in = 0.0, out = 0.0;
    if (m_owner->GetAudioPlacement(start, length, in, out)) SetAudioSegment(start, length, in, out);
  }
  Invalidate(FALSE);
}
