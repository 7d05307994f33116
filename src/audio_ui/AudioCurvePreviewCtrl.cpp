// The preview of Audio to Curve: painting and marker dragging.
#include "audio_ui/AudioCurvePreviewCtrl.h"

#include <algorithm>
#include <cmath>

#include "speedcurve_ui/SpeedCurveEditorCtrl.h"
#include "widgets/ThemePalette.h"

namespace {

// Pixels between the client edge and the bands, and around a marker that pick it.
constexpr int kPreviewInset = 6;
constexpr int kMarkerPickPixels = 6;

// Nearest integer, halves away from zero.
int Nearest(double x) { return static_cast<int>(std::lround(x)); }

}  // namespace

BEGIN_MESSAGE_MAP(CAudioCurvePreviewCtrl, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

BOOL CAudioCurvePreviewCtrl::Create(const RECT& rect, CWnd* parent, UINT id) {
  // The redraw styles repaint the whole control on a resize, which it needs because both bands
  // scale with the client area.
  const LPCWSTR cls = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, ::LoadCursorW(nullptr, IDC_ARROW),
                                          reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1), nullptr);
  return CWnd::Create(cls, L"AudioCurvePreview", WS_CHILD | WS_VISIBLE | WS_TABSTOP, rect, parent, id);
}

// Restores the rule the other methods rely on: 0 <= in <= out <= duration. With a duration of 10,
// markers 12 and 4 are clamped to 10 and 4, then swapped to 4 and 10. Non-finite values are
// replaced first, since a NaN would pass through the clamp.
void CAudioCurvePreviewCtrl::NormalizeMarkers() {
  if (!std::isfinite(m_markerIn)) m_markerIn = 0.0;
  if (!std::isfinite(m_markerOut)) m_markerOut = 0.0;
  const double top = std::max(0.0, m_duration);
  m_markerIn = std::clamp(m_markerIn, 0.0, top);
  m_markerOut = std::clamp(m_markerOut, 0.0, top);
  if (m_markerOut < m_markerIn) std::swap(m_markerIn, m_markerOut);
}

void CAudioCurvePreviewCtrl::Repaint() {
  // The window test lets the setters be called before Create; the stored values then show at the
  // first paint.
  if (::IsWindow(m_hWnd)) Invalidate(FALSE);
}

// SendMessage returns only after the parent has handled the message, so the markers must be in
// their final state before this call. The setters do not notify, so a parent may call them from
// its handler without a loop.
void CAudioCurvePreviewCtrl::NotifyParent() {
  if (CWnd* parent = GetParent()) parent->SendMessage(kPreviewMarkersChangedMessage, 0, 0);
}

// The markers are limited to the current duration, so set the duration first: while it is 0, both
// end at 0.
void CAudioCurvePreviewCtrl::SetInOut(double in, double out) {
  if (!std::isfinite(in)) in = 0.0;
  if (!std::isfinite(out)) out = 0.0;
  if (out < in) std::swap(in, out);
  m_markerIn = std::max(0.0, in);
  m_markerOut = std::max(0.0, out);
  NormalizeMarkers();
  Repaint();
}

// A shorter duration pulls the markers in, and a longer one set later does not bring their old
// places back.
void CAudioCurvePreviewCtrl::SetDuration(double seconds) {
  m_duration = std::max(0.0, std::isfinite(seconds) ? seconds : 0.0);
  NormalizeMarkers();
  Repaint();
}

// Painting reads both lists with one index, so lists of unequal length are dropped and no waveform
// is drawn.
void CAudioCurvePreviewCtrl::SetWaveform(std::vector<float> lowest, std::vector<float> highest) {
  if (lowest.size() != highest.size()) {
    lowest.clear();
    highest.clear();
  }
  m_waveMin = std::move(lowest);
  m_waveMax = std::move(highest);
  Repaint();
}

void CAudioCurvePreviewCtrl::SetCurve(std::vector<float> values) {
  m_curve = std::move(values);
  Repaint();
}

// ---- geometry ----

CRect CAudioCurvePreviewCtrl::GetPlotRect() const {
  if (!::IsWindow(m_hWnd)) return CRect(0, 0, 0, 0);
  CRect client;
  GetClientRect(&client);
  if (client.IsRectEmpty()) return CRect(0, 0, 0, 0);
  CRect inner = client;
  inner.DeflateRect(kPreviewInset, kPreviewInset);
  // The waveform gets the upper three fifths of the inset area, and the rest is left for the
  // curve. A client 112 pixels high has 100 inside the inset, so this band is 60 high.
  return CRect(inner.left, inner.top, inner.right, inner.top + inner.Height() * 3 / 5);
}

// The right edge of a CRect is exclusive, so the full duration maps to the last pixel, width - 1.
// With the band at left 6, width 101 and a duration of 10, time 5 gives x = 56.
int CAudioCurvePreviewCtrl::TimeToX(double t) const {
  const CRect band = GetPlotRect();
  if (m_duration <= 1e-9) return band.left;
  const int w = std::max(1, band.Width() - 1);
  return band.left + Nearest(std::clamp(t / m_duration, 0.0, 1.0) * w);
}

// The inverse of TimeToX: in the same example x = 56 gives 5 again. An x beyond the band is
// clamped, so a drag that leaves the control stops at 0 or at the duration.
double CAudioCurvePreviewCtrl::XToTime(int x) const {
  const CRect band = GetPlotRect();
  if (m_duration <= 1e-9) return 0.0;
  const int w = std::max(1, band.Width() - 1);
  return std::clamp(static_cast<double>(x - band.left) / w, 0.0, 1.0) * m_duration;
}

// ---- mouse ----

void CAudioCurvePreviewCtrl::OnLButtonDown(UINT flags, CPoint point) {
  const CRect band = GetPlotRect();
  if (BandUsable(band) && band.PtInRect(point) && m_duration > 1e-9) {
    const int xIn = TimeToX(m_markerIn), xOut = TimeToX(m_markerOut);
    const bool nearIn = std::abs(point.x - xIn) <= kMarkerPickPixels;
    const bool nearOut = std::abs(point.x - xOut) <= kMarkerPickPixels;
    const double t = XToTime(point.x);
    // The state at the press is kept because OnMouseMove works each position out from it and not
    // from the previous move, so pixel rounding does not pile up.
    m_dragAnchorIn = m_markerIn;
    m_dragAnchorOut = m_markerOut;
    m_dragAnchorTime = t;
    // When the markers are so close that the click is near both, as at x = 100 and 104 with a
    // click at 102, neither can be singled out and the whole stretch moves.
    if (nearIn && nearOut) {
      m_dragMode = kMoveRange;
    } else if (nearIn) {
      m_dragMode = kDragIn;
    } else if (nearOut) {
      m_dragMode = kDragOut;
    } else if (point.x < std::min(xIn, xOut) || point.x > std::max(xIn, xOut)) {
      // A click outside the stretch starts a new, empty one there.
      m_markerIn = m_markerOut = t;
      // The anchors must follow the new stretch, or the next move would measure against the old
      // markers.
      m_dragAnchorIn = m_dragAnchorOut = m_dragAnchorTime = t;
      NormalizeMarkers();
      m_dragMode = kDragOut;
      NotifyParent();
      Repaint();
    } else {
      m_dragMode = kMoveRange;
    }
    // With the capture held, moves and the button release still arrive when the pointer is outside
    // the control.
    SetCapture();
  }
  CWnd::OnLButtonDown(flags, point);
}

void CAudioCurvePreviewCtrl::OnMouseMove(UINT flags, CPoint point) {
  const CRect band = GetPlotRect();
  // The capture is tested as well as the mode: if another window takes it during a drag, the mode
  // stays set but moves no longer change the markers.
  if (m_dragMode != kNoDrag && GetCapture() == this && BandUsable(band)) {
    const double t = XToTime(point.x);
    if (m_dragMode == kDragIn) {
      // The dragged marker stops at the other one and does not pass it: with a stretch from 2 to
      // 5, dragging the in marker to 7 gives 5 to 5.
      m_markerIn = std::min(t, m_dragAnchorOut);
      m_markerOut = std::max(m_dragAnchorOut, m_markerIn);
    } else if (m_dragMode == kDragOut) {
      m_markerOut = std::max(t, m_dragAnchorIn);
      m_markerIn = std::min(m_dragAnchorIn, m_markerOut);
    } else {
      const double length = std::max(0.0, m_dragAnchorOut - m_dragAnchorIn);
      // The limit keeps the length unchanged at both ends. With a duration of 10 and a stretch
      // from 2 to 5 grabbed at 3, moving to 9 asks for 8 but stops at 7, giving 7 to 10.
      m_markerIn = std::clamp(m_dragAnchorIn + (t - m_dragAnchorTime), 0.0, std::max(0.0, m_duration - length));
      m_markerOut = m_markerIn + length;
    }
    NormalizeMarkers();
    NotifyParent();
    Repaint();
  }
  CWnd::OnMouseMove(flags, point);
}

void CAudioCurvePreviewCtrl::OnLButtonUp(UINT flags, CPoint point) {
  if (GetCapture() == this) ReleaseCapture();
  // The mode is cleared even if the capture was already lost, so an interrupted drag cannot resume
  // later.
  m_dragMode = kNoDrag;
  CWnd::OnLButtonUp(flags, point);
}

// ---- painting ----

BOOL CAudioCurvePreviewCtrl::OnEraseBkgnd(CDC*) { return TRUE; }

// OnEraseBkgnd leaves the background alone, so the fill here has to cover the whole client area.
// The curve is drawn last and so stays visible when it shares the waveform's band.
void CAudioCurvePreviewCtrl::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  if (client.IsRectEmpty()) return;
  const bool dark = GetThemeMode() == kThemeModeDark;
  const COLORREF base = GetParentBackgroundColor(this, &dc);
  const COLORREF background = BlendColor(base, RGB(255, 255, 255), dark ? 0.0 : 0.6);
  dc.FillSolidRect(&client, background);
  CRect edge = client;
  dc.DrawEdge(&edge, EDGE_SUNKEN, BF_RECT);

  CRect inner = client;
  inner.DeflateRect(kPreviewInset, kPreviewInset);
  const CRect band = GetPlotRect();
  CRect curveBand(band.left, band.bottom + kPreviewInset, band.right, inner.bottom);
  // If 16 pixels or fewer remain below the waveform, the curve is laid over it. An inner height of
  // 40 leaves 16 and shares the band; 41 leaves 17, so the curve gets its own band of 11 after the
  // gap.
  if (inner.bottom - band.bottom <= 16) curveBand = band;
  const ThemeAccentPalette& accent = GetThemeAccentPalette();
  const COLORREF axis = accent[2];
  const int cy = (band.top + band.bottom) / 2;
  {
    CPen pen(PS_SOLID, 1, axis);
    // The old pen is selected back before the local one is destroyed, because GDI must not delete
    // a pen still selected into a device context.
    CPen* old = dc.SelectObject(&pen);
    dc.MoveTo(band.left, cy);
    dc.LineTo(band.right, cy);
    dc.SelectObject(old);
  }
  if (!m_waveMin.empty() && m_waveMin.size() == m_waveMax.size()) {
    const int n = static_cast<int>(m_waveMin.size());
    const int half = std::max(1, band.Height() / 2);
    CPen pen(PS_SOLID, 1, BlendColor(axis, background, dark ? 0.2 : 0.35));
    CPen* old = dc.SelectObject(&pen);
    for (int i = 0; i < band.Width(); ++i) {
      // Each pixel column takes the nearest bin: with 101 columns and 11 bins, column 50 reads bin
      // 5. A wider band repeats bins and a narrower one skips some.
      const int index = std::clamp(Nearest(static_cast<double>(i) / std::max(1, band.Width() - 1) * (n - 1)), 0, n - 1);
      dc.MoveTo(band.left + i,
                cy - Nearest(std::clamp(m_waveMax[static_cast<std::size_t>(index)], -1.0f, 1.0f) * half));
      dc.LineTo(band.left + i,
                cy - Nearest(std::clamp(m_waveMin[static_cast<std::size_t>(index)], -1.0f, 1.0f) * half));
    }
    dc.SelectObject(old);
  }
  if (m_duration > 1e-9 && m_markerOut > m_markerIn) {
    // The full width is used here, unlike in TimeToX, because a rectangle's right edge is
    // exclusive: an out marker at the duration fills up to the last column.
    const int x1 = band.left + Nearest(std::clamp(m_markerIn / m_duration, 0.0, 1.0) * band.Width());
    const int x2 = band.left + Nearest(std::clamp(m_markerOut / m_duration, 0.0, 1.0) * band.Width());
    const CRect selection(std::min(x1, x2), band.top, std::max(x1, x2), band.bottom);
    dc.FillSolidRect(&selection, BlendColor(RGB(0, 122, 204), background, 0.85));
  }
  if (!m_curve.empty()) {
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (const float v : m_curve) {
      if (!std::isfinite(v)) continue;
      lo = std::min(lo, static_cast<double>(v));
      hi = std::max(hi, static_cast<double>(v));
    }
    if (lo > hi) {  // no finite value
      lo = 0.0;
      hi = 1.0;
    }
    // A flat curve would divide by zero below. With the range widened to 1, its values all scale
    // to 0 and it runs along the bottom of the band.
    if (hi <= lo + 1e-9) hi = lo + 1.0;
    const int m = static_cast<int>(m_curve.size());
    std::vector<POINT> points;
    points.reserve(static_cast<std::size_t>(std::max(0, curveBand.Width())));
    for (int j = 0; j < curveBand.Width(); ++j) {
      const int index =
          std::clamp(Nearest(static_cast<double>(j) / std::max(1, curveBand.Width() - 1) * (m - 1)), 0, m - 1);
      // The curve is scaled to its own range, not to fixed limits: between 0.2 and 0.8, a value of
      // 0.5 is drawn at half height.
      const double v = std::clamp((m_curve[static_cast<std::size_t>(index)] - lo) / (hi - lo), 0.0, 1.0);
      points.push_back(POINT{curveBand.left + j, curveBand.bottom - Nearest(v * curveBand.Height())});
    }
    // Polyline needs at least two points, and a band under two pixels wide does not supply them.
    if (points.size() >= 2) {
      CPen pen(PS_SOLID, 2, accent[4]);
      CPen* old = dc.SelectObject(&pen);
      dc.Polyline(points.data(), static_cast<int>(points.size()));
      dc.SelectObject(old);
    }
  }
}
