/*
 * Gives the bar controls their time axis and draws their shared looks: the hatch outside a range
 * and the flicker-free paint. The control stores the visible range, and each conversion asks Axis
 * for a copy fitted to the client width of that moment. DrawOutOfRangeHatch turns the range bounds
 * into pixels with the same inset and leaves the lines to DrawHatchInRect. PaintDoubleBuffered
 * takes the drawing as a callback and owns the off-screen bitmap around it.
 */
#include "timeline/TimelineControlBase.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "widgets/ThemePalette.h"

namespace {
constexpr int kHatchColourEntry = 3;
constexpr int kBoundaryColourEntry = 2;
}  // namespace

CTimelineControlBase::~CTimelineControlBase() = default;

BOOL CTimelineControlBase::Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  if (!CWnd::Create(nullptr, text, style, rect, parent, id)) return FALSE;
  if (parent) {
    if (HFONT font = reinterpret_cast<HFONT>(parent->SendMessage(WM_GETFONT, 0, 0)))
      SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  return TRUE;
}

void CTimelineControlBase::SetVisibleRange(double a, double b) {
  m_axis.SetVisibleRange(a, b);
  if (::IsWindow(m_hWnd)) InvalidateRect(nullptr, FALSE);
}

timeline::TimeAxis CTimelineControlBase::Axis() const {
  timeline::TimeAxis axis = m_axis;
  // The width is read at each call and set on the copy, so a resized window needs no update of
  // m_axis.
  CRect client;
  if (::IsWindow(m_hWnd)) GetClientRect(&client);
  axis.SetClientWidth(client.Width());
  return axis;
}

int CTimelineControlBase::TimeToX(double t) const { return Axis().TimeToX(t); }
double CTimelineControlBase::XToTime(int x) const { return Axis().XToTime(x); }

void DrawOutOfRangeHatch(CDC& dc, const CRect& rect, double viewStart, double viewEnd, double rangeStart,
                         double rangeEnd, POINT offset) {
  // The view's length is a divisor below, so an empty or reversed view draws nothing.
  if (!std::isfinite(viewStart) || !std::isfinite(viewEnd) || !(viewStart < viewEnd)) return;
  // A bound that is not finite falls back to the view's edge; with the other bound inside the
  // view, just the inset strip is hatched on that side.
  if (!std::isfinite(rangeStart)) rangeStart = viewStart;
  if (!std::isfinite(rangeEnd)) rangeEnd = viewEnd;
  const double lo = std::min(rangeStart, rangeEnd);
  const double hi = std::max(rangeStart, rangeEnd);
  const int usable = std::max(1, rect.Width() - 2 * timeline::kTimeBarInset);
  auto pixel = [&](double t) {
    double u = (t - viewStart) / (viewEnd - viewStart);
    if (!std::isfinite(u)) u = 0.0;
    // Bounds outside the view stop at the inset. With a rect 226 px wide, 200 px are usable; in a
    // view of 0 to 10, time 2.5 gives u = 0.25 and lands at left + 13 + 50.
    u = std::clamp(u, 0.0, 1.0);
    return rect.left + timeline::kTimeBarInset + static_cast<int>(std::floor(u * usable + 0.5));
  };
  const int xlo = pixel(lo);
  const int xhi = pixel(hi);
  const ThemeAccentPalette& accent = GetThemeAccentPalette();
  const COLORREF hatch = accent[kHatchColourEntry];
  const COLORREF boundary = accent[kBoundaryColourEntry];
  if (rect.left < xlo)
    DrawHatchInRect(dc, CRect(rect.left, rect.top, std::min<int>(rect.right, xlo), rect.bottom), offset, hatch, 12);
  if (xhi < rect.right)
    DrawHatchInRect(dc, CRect(std::max<int>(rect.left, xhi), rect.top, rect.right, rect.bottom), offset, hatch, 12);
  for (int x : {xlo, xhi}) {
    if (rect.left <= x && x <= rect.right) dc.FillSolidRect(x, rect.top, 1, rect.Height(), boundary);
  }
}

void DrawHatchInRect(CDC& dc, const CRect& rect, POINT offset, COLORREF colour, int spacing) {
  if (rect.IsRectEmpty() || spacing <= 0) return;
  // Capitals are the inclusive edges in shared coordinates and decide which lines are needed; the
  // small letters below are the same edges in the DC's coordinates, where the lines are drawn.
  const int L = rect.left + offset.x, T = rect.top + offset.y;
  const int Rx = rect.right - 1 + offset.x, B = rect.bottom - 1 + offset.y;
  if (Rx < L || B < T) return;
  const int saved = dc.SaveDC();
  dc.IntersectClipRect(&rect);
  CPen pen(PS_SOLID, 1, colour);
  dc.SelectObject(&pen);
  dc.SetBkMode(TRANSPARENT);
  const int l = rect.left, t = rect.top, r = rect.right - 1, b = rect.bottom - 1;
  auto draw = [&](std::vector<POINT>& points) {
    // A line that misses the rect or touches a single corner has fewer than two points and is
    // skipped.
    if (points.size() < 2) return;
    std::sort(points.begin(), points.end(),
              [](const POINT& p, const POINT& q) { return p.x != q.x ? p.x < q.x : p.y < q.y; });
    dc.MoveTo(points.front().x, points.front().y);
    dc.LineTo(points.back().x, points.back().y);
  };
  // A line through a corner meets two edges at one point; without this test that point would count
  // twice and pass for a segment.
  auto add = [](std::vector<POINT>& points, int x, int y) {
    for (const POINT& p : points)
      if (p.x == x && p.y == y) return;
    points.push_back(POINT{x, y});
  };
  const double s = spacing;
  // Falling lines: x' - y' a multiple of spacing in shared coordinates.
  for (long long i = static_cast<long long>(std::floor((L - B) / s)) - 1;
       i <= static_cast<long long>(std::ceil((Rx - T) / s)) + 1; ++i) {
    // c is x - y in DC coordinates. With spacing 12, offset (5, 2) and i = 1, c = 12 - 3 = 9: the
    // line passes (9, 0), which is (14, 2) in shared coordinates, and 14 - 2 = 12.
    const int c = static_cast<int>(i * spacing - (offset.x - offset.y));
    std::vector<POINT> points;
    if (t <= l - c && l - c <= b) add(points, l, l - c);
    if (t <= r - c && r - c <= b) add(points, r, r - c);
    if (l <= t + c && t + c <= r) add(points, t + c, t);
    if (l <= b + c && b + c <= r) add(points, b + c, b);
    draw(points);
  }
  // Rising lines: x' + y' a multiple of spacing.
  for (long long j = static_cast<long long>(std::floor((L + T) / s)) - 1;
       j <= static_cast<long long>(std::ceil((Rx + B) / s)) + 1; ++j) {
    // Here c is x + y in DC coordinates; the same offset with j = 1 gives 12 - 7 = 5.
    const int c = static_cast<int>(j * spacing - (offset.x + offset.y));
    std::vector<POINT> points;
    if (t <= c - l && c - l <= b) add(points, l, c - l);
    if (t <= c - r && c - r <= b) add(points, r, c - r);
    if (l <= c - t && c - t <= r) add(points, c - t, t);
    if (l <= c - b && c - b <= r) add(points, c - b, b);
    draw(points);
  }
  // Undoes the clip and deselects the pen, which must happen before the pen's destructor runs.
  dc.RestoreDC(saved);
}

void PaintDoubleBuffered(CWnd& window, const std::function<void(CDC& dc, const CRect& client)>& paint, CFont* font) {
  CPaintDC dc(&window);
  CRect client;
  window.GetClientRect(&client);
  CRect clip;
  dc.GetClipBox(&clip);
  clip.IntersectRect(&clip, &client);
  if (clip.IsRectEmpty()) return;
  CDC memory;
  memory.CreateCompatibleDC(&dc);
  CBitmap bitmap;
  // Made from the window's DC, because a new memory DC holds a monochrome bitmap and would yield
  // another one.
  bitmap.CreateCompatibleBitmap(&dc, clip.Width(), clip.Height());
  CBitmap* oldBitmap = memory.SelectObject(&bitmap);
  CFont* oldFont = font ? memory.SelectObject(font) : nullptr;
  // The bitmap is only as large as the clip, so client point (clip.left, clip.top) is moved to its
  // pixel (0, 0). The callback must fill the clip's background itself.
  memory.SetViewportOrg(-clip.left, -clip.top);
  paint(memory, client);
  // BitBlt reads its source position through the origin, so it has to be zero again before copying
  // from (0, 0).
  memory.SetViewportOrg(0, 0);
  dc.BitBlt(clip.left, clip.top, clip.Width(), clip.Height(), &memory, 0, 0, SRCCOPY);
  if (oldFont) memory.SelectObject(oldFont);
  memory.SelectObject(oldBitmap);
}
