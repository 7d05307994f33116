/*
 * Maps a time range to pixels, draws it as a gradient with ticks and a playhead, and turns mouse
 * and key input into times. SetRange sets the view that both conversions and the painting read.
 * Mouse and keys take one path: a time goes through SetCurrentTime, which clamps it and
 * invalidates what changed, and then NotifyOwner posts a message. TimeToX relies on the shared
 * axis code while XToTime does its own arithmetic with the same inset, so the two must be changed
 * together.
 */
#include "timeline/TimelineRuler.h"

#include <algorithm>
#include <cmath>

#include "timeline/TimelineControlBase.h"
#include "timeline/TimelineTimeAxis.h"
#include "widgets/ThemePalette.h"

namespace {

constexpr COLORREF kPlayheadHover = RGB(255, 140, 0);
constexpr int kHoverDistance = 5;
// Wider than the playhead marker, which reaches 6 pixels to each side, so the invalidated band
// covers all of the old and the new marker.
constexpr int kRepaintMargin = 12;
constexpr double kRulerKeyStep = 0.1;
constexpr int kGradientTopEntry = 13;
constexpr int kGradientBottomEntry = 0;

TRIVERTEX Vertex(int x, int y, COLORREF c) {
  TRIVERTEX v{};
  v.x = x;
  v.y = y;
  // TRIVERTEX channels have 16 bits, so the 8-bit value goes into the high byte: 140 becomes
  // 35840.
  v.Red = static_cast<unsigned short>(GetRValue(c) << 8);
  v.Green = static_cast<unsigned short>(GetGValue(c) << 8);
  v.Blue = static_cast<unsigned short>(GetBValue(c) << 8);
  return v;
}

}  // namespace

BEGIN_MESSAGE_MAP(CTimelineRuler, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_CAPTURECHANGED()
ON_WM_SETCURSOR()
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

CTimelineRuler::~CTimelineRuler() = default;

BOOL CTimelineRuler::Create(const RECT& rect, CWnd* parent, UINT id) {
  m_owner = parent;
  return CWnd::Create(nullptr, L"TimelineRuler", WS_CHILD | WS_VISIBLE, rect, parent, id);
}

void CTimelineRuler::SetRange(double start, double end) {
  // A range from a damaged file must not break the invariant start < end.
  if (!std::isfinite(start)) start = 0.0;
  m_viewStart = start;
  m_viewEnd = std::isfinite(end) && end > start ? end : start + 1.0;
  // Far from zero, adding 1 can be lost to rounding: 1e17 + 1 is 1e17 again. The next larger
  // double then keeps the range from being empty, which the division by its length needs.
  if (!(m_viewEnd > m_viewStart)) m_viewEnd = std::nextafter(m_viewStart, INFINITY);
  if (::IsWindow(m_hWnd)) InvalidateRect(nullptr, FALSE);
}

int CTimelineRuler::TimeToX(double t) const {
  CRect client;
  if (::IsWindow(m_hWnd)) GetClientRect(&client);
  return timeline::RulerTimeToX(t, m_viewStart, m_viewEnd, client.left, client.Width());
}

double CTimelineRuler::XToTime(int x) const {
  CRect client;
  if (::IsWindow(m_hWnd)) GetClientRect(&client);
  const int usable = client.Width() - 2 * timeline::kTimeBarInset;
  if (usable <= 0) return m_viewStart;
  // With 200 usable pixels and a range of 0 to 10, a point 50 pixels past the inset gives u = 0.25
  // and a time of 2.5. Points in the insets or outside the window give the start or the end.
  const double u = std::clamp(static_cast<double>(x - client.left - timeline::kTimeBarInset) / usable, 0.0, 1.0);
  return m_viewStart + u * (m_viewEnd - m_viewStart);
}

void CTimelineRuler::SetCurrentTime(double t) {
  // NaN would pass through the clamp unchanged and stay as the current time.
  if (std::isnan(t)) return;
  const double clamped = std::clamp(t, std::min(m_viewStart, m_viewEnd), std::max(m_viewStart, m_viewEnd));
  if (std::fabs(clamped - m_currentTime) < 1e-12) return;
  const int oldX = TimeToX(m_currentTime);
  const int newX = TimeToX(clamped);
  m_currentTime = clamped;
  // The time is already stored, so a step smaller than a pixel still counts although nothing is
  // repainted.
  if (oldX == newX || !::IsWindow(m_hWnd)) return;
  CRect client;
  GetClientRect(&client);
  CRect band(std::min(oldX, newX) - kRepaintMargin, client.top, std::max(oldX, newX) + kRepaintMargin, client.bottom);
  band.IntersectRect(&band, &client);
  if (!band.IsRectEmpty()) InvalidateRect(&band, FALSE);
}

void CTimelineRuler::NotifyOwner() {
  // Posted, not sent: the owner handles it after the current input handler and then reads the time
  // of that moment, which may already be a later one.
  if (m_owner && ::IsWindow(m_owner->m_hWnd))
    m_owner->PostMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED), reinterpret_cast<LPARAM>(m_hWnd));
}

BOOL CTimelineRuler::OnEraseBkgnd(CDC*) { return TRUE; }

void CTimelineRuler::OnPaint() {
  PaintDoubleBuffered(*this, [this](CDC& dc, const CRect& client) { Paint(dc, client); });
}

void CTimelineRuler::Paint(CDC& dc, const CRect& client) {
  const ThemeAccentPalette& accent = GetThemeAccentPalette();
  // The light end of the pair (entry 13) is at the top, entry 0 at the bottom.
  TRIVERTEX vertices[2] = {Vertex(client.left, client.top, accent[kGradientTopEntry]),
                           Vertex(client.right, client.bottom, accent[kGradientBottomEntry])};
  GRADIENT_RECT gradient{0, 1};
  dc.GradientFill(vertices, 2, &gradient, 1, GRADIENT_FILL_RECT_V);

  CPen majorPen(PS_SOLID, 2, accent[kThemeRulerMajorTick]);
  CPen minorPen(PS_SOLID, 1, accent[kThemeRulerMinorTick]);
  CFont font;
  font.CreatePointFont(90, L"Segoe UI", &dc);
  CFont* oldFont = dc.SelectObject(&font);
  CPen* oldPen = dc.SelectObject(&minorPen);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(accent[kThemeRulerText]);
  for (const timeline::RulerTick& tick : timeline::RulerTicks(m_viewStart, m_viewEnd, client.left, client.Width())) {
    // Ticks rise from the bottom edge, 14 pixels for major ones and 8 for minor ones. Just the
    // major ones get a label, centred on the tick: a text 30 pixels wide at x 100 starts at 85.
    dc.SelectObject(tick.major ? &majorPen : &minorPen);
    dc.MoveTo(tick.x, client.bottom);
    dc.LineTo(tick.x, client.bottom - (tick.major ? 14 : 8));
    if (tick.major) {
      const ON_wString label = timeline::RulerLabel(tick.time);
      const CSize extent = dc.GetTextExtent(label.Array(), label.Length());
      dc.TextOut(tick.x - extent.cx / 2, client.top + 2, label.Array(), label.Length());
    }
  }

  if (m_viewStart < m_viewEnd) {
    // The current time can lie outside a range that was set after it, so x is held between the
    // insets. The inner max keeps the upper bound from falling below the lower one in a very
    // narrow window, which std::clamp does not allow.
    const int x = std::clamp(TimeToX(m_currentTime), client.left + timeline::kTimeBarInset,
                             std::max(client.left + timeline::kTimeBarInset, client.right - timeline::kTimeBarInset));
    const COLORREF colour = m_hoverPlayhead ? kPlayheadHover : accent[kThemeAccentBlue];
    CPen playheadPen(PS_SOLID, 2, colour);
    dc.SelectObject(&playheadPen);
    dc.MoveTo(x, client.top + 8);
    dc.LineTo(x, client.bottom);
    CBrush brush(colour);
    CPen none(PS_NULL, 0, colour);
    dc.SelectObject(&none);
    CBrush* oldBrush = dc.SelectObject(&brush);
    const POINT marker[3] = {{x - 6, client.top}, {x + 6, client.top}, {x, client.top + 8}};
    dc.Polygon(marker, 3);
    // The brush and both pens are locals of this block, so the old objects must be selected back
    // before they are destroyed.
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
  } else {
    dc.SelectObject(oldPen);
  }
  dc.SelectObject(oldFont);
}

void CTimelineRuler::OnLButtonDown(UINT, CPoint point) {
  SetFocus();
  m_dragging = true;
  m_lastDragPoint = point;
  SetCurrentTime(XToTime(point.x));
  NotifyOwner();
  SetCapture();
}

void CTimelineRuler::OnMouseMove(UINT, CPoint point) {
  const bool hover = std::abs(point.x - TimeToX(m_currentTime)) <= kHoverDistance;
  if (hover != m_hoverPlayhead) {
    m_hoverPlayhead = hover;
    InvalidateRect(nullptr, FALSE);
  }
  // Vertical movement alone posts nothing.
  if (m_dragging && point.x != m_lastDragPoint.x) {
    m_lastDragPoint = point;
    SetCurrentTime(XToTime(point.x));
    NotifyOwner();
  }
}

void CTimelineRuler::OnLButtonUp(UINT, CPoint) {
  if (!m_dragging) return;
  m_dragging = false;
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
}

void CTimelineRuler::OnCaptureChanged(CWnd*) {
  if (m_dragging && (::GetKeyState(VK_LBUTTON) & 0x8000)) {
    SetCapture();
    return;
  }
  m_dragging = false;
}

BOOL CTimelineRuler::OnSetCursor(CWnd* window, UINT hitTest, UINT message) {
  POINT cursor;
  ::GetCursorPos(&cursor);
  ScreenToClient(&cursor);
  CRect client;
  GetClientRect(&client);
  if (client.PtInRect(cursor)) {
    ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
    return TRUE;
  }
  return CWnd::OnSetCursor(window, hitTest, message);
}

void CTimelineRuler::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  double t = 0.0;
  switch (key) {
    case VK_END: t = m_viewEnd; break;
    case VK_HOME: t = m_viewStart; break;
    // Steps stop at the ends of the range: with a start of 0, a step left from 0.05 gives 0, not
    // -0.05.
    case VK_LEFT: t = std::max(m_viewStart, m_currentTime - kRulerKeyStep); break;
    case VK_RIGHT: t = std::min(m_viewEnd, m_currentTime + kRulerKeyStep); break;
    default: CWnd::OnKeyDown(key, repeat, flags); return;
  }
  SetCurrentTime(t);
  NotifyOwner();
}
