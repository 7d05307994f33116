/*
 * Draws a flat scroll bar, runs its thumb drag, and paints two plain dividers. The scroll range
 * and position stay in the window's own scroll info; painting and mouse handling work out the
 * geometry from it afresh through ComputeLayout, so the drawn thumb and the one that is hit agree.
 * During a drag the new position is written to the scroll info and to a pending value, and then
 * the parent is told by a sent message. The parent must fetch the pending value with
 * TakeTrackedPosition. Presses outside the thumb are left to CScrollBar.
 */
#include "timeline/TimelineScrollBar.h"

#include <algorithm>

#include "widgets/ThemePalette.h"

namespace {

// Draws a filled triangle pointing left (0), right (1), up (2) or down (any other value). Its half
// size is a third of the shorter side, at least 3: in an 18 by 18 rectangle at the origin s is 6,
// and the up arrow has its corners at (9, 3), (3, 15) and (15, 15).
void DrawArrow(CDC& dc, const CRect& rect, int direction, COLORREF colour) {
  CBrush brush(colour);
  CPen pen(PS_SOLID, 1, colour);
  CBrush* oldBrush = dc.SelectObject(&brush);
  CPen* oldPen = dc.SelectObject(&pen);
  const int cx = (rect.left + rect.right) / 2, cy = (rect.top + rect.bottom) / 2;
  const int s = std::max(3, std::min(rect.Width(), rect.Height()) / 3);
  POINT p[3];
  switch (direction) {
    case 0: p[0] = {cx - s, cy}, p[1] = {cx + s, cy - s}, p[2] = {cx + s, cy + s}; break;
    case 1: p[0] = {cx + s, cy}, p[1] = {cx - s, cy - s}, p[2] = {cx - s, cy + s}; break;
    case 2: p[0] = {cx, cy - s}, p[1] = {cx - s, cy + s}, p[2] = {cx + s, cy + s}; break;
    default: p[0] = {cx, cy + s}, p[1] = {cx - s, cy - s}, p[2] = {cx + s, cy - s}; break;
  }
  dc.Polygon(p, 3);
  dc.SelectObject(oldPen);
  dc.SelectObject(oldBrush);
}

}  // namespace

BEGIN_MESSAGE_MAP(CTimelineScrollBar, CScrollBar)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_CAPTURECHANGED()
END_MESSAGE_MAP()

CTimelineScrollBar::~CTimelineScrollBar() = default;

// Works in client pixels and scroll units, without a window. The result is reset first, so after a
// false return it holds defaults plus whatever was filled in before the failure. The examples
// below follow a vertical bar of 14 by 200 pixels with scroll values 0 to 99, page 10 and position
// 45.
bool CTimelineScrollBar::ComputeLayout(const CRect& client, bool vertical, int minimum, int maximum, int page,
                                       int position, TimelineScrollBarLayout& layout) {
  layout = TimelineScrollBarLayout();
  layout.vertical = vertical;
  layout.client = client;
  if (client.IsRectEmpty()) return false;
  const int thickness = vertical ? client.Width() : client.Height();
  const int arrow = std::clamp(thickness, 10, 18);
  // The last min keeps the groove inside a very thin bar. In the example arrow is 14 and groove is
  // 6, so the track runs from y 16 to y 184 and is 168 long.
  const int groove = std::min(std::clamp(thickness - 4, 4, 6), thickness);
  if (vertical) {
    layout.firstArrow = CRect(client.left, client.top, client.right, client.top + arrow);
    layout.secondArrow = CRect(client.left, client.bottom - arrow, client.right, client.bottom);
    layout.track.left = client.left + (client.Width() - groove) / 2;
    layout.track.right = layout.track.left + groove;
    layout.track.top = layout.firstArrow.bottom + 2;
    layout.track.bottom = layout.secondArrow.top - 2;
  } else {
    layout.firstArrow = CRect(client.left, client.top, client.left + arrow, client.bottom);
    layout.secondArrow = CRect(client.right - arrow, client.top, client.right, client.bottom);
    layout.track.top = client.top + (client.Height() - groove) / 2;
    layout.track.bottom = layout.track.top + groove;
    layout.track.left = layout.firstArrow.right + 2;
    layout.track.right = layout.secondArrow.left - 2;
  }
  // Both arrows and their gaps can use up a short bar: at a height of 24 the example's track would
  // run from 16 to 8.
  if (layout.track.Width() <= 0 || layout.track.Height() <= 0) return false;
  // In 64 bits: a range from INT_MIN to INT_MAX must not overflow.
  const long long range = std::max(0LL, static_cast<long long>(maximum) - minimum + 1);
  layout.range = static_cast<int>(std::min<long long>(range, INT_MAX));
  layout.page = std::max(1, page);
  // The end of the range is reached when the last page is in view, so the furthest offset is the
  // range less one page: 100 - 10 = 90. A page as large as the range gives 0, and the thumb then
  // fills the track.
  layout.maxScroll = std::max(0, layout.range - layout.page);
  layout.minimum = minimum;
  const int L = vertical ? layout.track.Height() : layout.track.Width();
  layout.trackLength = L;
  layout.thumbLength = L;
  // The thumb takes the page's share of the track, 168 * 10 / 100, cut to 16. It is at least 12
  // pixels so that it can still be grabbed, but never longer than the track.
  if (layout.range > 0 && layout.page < layout.range)
    layout.thumbLength =
        std::min(L, std::max(12, static_cast<int>(static_cast<double>(L) * layout.page / layout.range)));
  const long long top = static_cast<long long>(minimum) + layout.maxScroll;
  layout.position = static_cast<int>(std::clamp<long long>(position, minimum, top));
  const int offset =
      std::clamp(static_cast<int>(static_cast<long long>(layout.position) - minimum), 0, layout.maxScroll);
  const int free = std::max(0, L - layout.thumbLength);
  // The thumb can travel 168 - 16 = 152 pixels, so position 45 of 90 starts it 76 pixels down the
  // track, at y 92. The test for maxScroll avoids a division by zero, and the product is taken in
  // double so that it cannot overflow an int.
  const int start = layout.maxScroll < 1 ? 0 : static_cast<int>(static_cast<double>(free) * offset / layout.maxScroll);
  layout.thumb = layout.track;
  if (vertical) {
    layout.thumb.top = layout.track.top + start;
    layout.thumb.bottom = layout.thumb.top + layout.thumbLength;
  } else {
    layout.thumb.left = layout.track.left + start;
    layout.thumb.right = layout.thumb.left + layout.thumbLength;
  }
  return true;
}

bool CTimelineScrollBar::ComputeLayout(const CTimelineScrollBar& bar, TimelineScrollBarLayout& layout, int position) {
  layout = TimelineScrollBarLayout();
  if (!::IsWindow(bar.m_hWnd)) return false;
  CRect client;
  bar.GetClientRect(&client);
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_ALL;
  // These values stand in when the window's scroll info cannot be read.
  int minimum = 0, maximum = 100, page = 10, current = 0;
  if (::GetScrollInfo(bar.m_hWnd, SB_CTL, &info)) {
    minimum = info.nMin;
    maximum = info.nMax;
    page = static_cast<int>(info.nPage);
    current = info.nPos;
  }
  const bool vertical = (bar.GetStyle() & SBS_VERT) != 0;
  return ComputeLayout(client, vertical, minimum, maximum, page, position == INT_MIN ? current : position, layout);
}

// Hands out a tracked position once. Without a new one it returns false and leaves the argument as
// it was.
bool CTimelineScrollBar::TakeTrackedPosition(int& position) {
  if (!m_trackedPending) return false;
  position = m_trackedPosition;
  m_trackedPending = false;
  return true;
}

// Sent, not posted, so the parent handles the step before this returns and can take the position
// that belongs to it. The high word stays 0 because it has room for just 16 bits of position.
void CTimelineScrollBar::SendToParent(int code) {
  if (CWnd* parent = GetParent()) {
    const bool vertical = (GetStyle() & SBS_VERT) != 0;
    parent->SendMessage(vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(m_hWnd));
  }
}

BOOL CTimelineScrollBar::OnEraseBkgnd(CDC*) { return TRUE; }

void CTimelineScrollBar::OnPaint() {
  CPaintDC dc(this);
  const ThemeControlPalette& palette = GetThemeControlPalette();
  TimelineScrollBarLayout layout;
  if (!ComputeLayout(*this, layout)) {
    CRect client;
    GetClientRect(&client);
    // Erasing is suppressed by OnEraseBkgnd, so the area must be filled even when there is no bar
    // to draw.
    if (!client.IsRectEmpty()) dc.FillSolidRect(&client, palette[kThemeWindowBackground]);
    return;
  }
  dc.FillSolidRect(&layout.client, palette[kThemeWindowBackground]);
  dc.FillSolidRect(&layout.firstArrow, palette[kThemeWindowBackground]);
  dc.FillSolidRect(&layout.secondArrow, palette[kThemeWindowBackground]);
  DrawArrow(dc, layout.firstArrow, layout.vertical ? 2 : 0, palette[kThemeBorder]);
  DrawArrow(dc, layout.secondArrow, layout.vertical ? 3 : 1, palette[kThemeBorder]);
  dc.FillSolidRect(&layout.track, palette[kThemeRowOdd]);
  if (layout.thumbLength > 0) {
    CRect thumb = layout.thumb;
    thumb.DeflateRect(1, 1);
    if (!thumb.IsRectEmpty()) dc.FillSolidRect(&thumb, palette[kThemeBorder]);
  }
}

void CTimelineScrollBar::OnLButtonDown(UINT flags, CPoint point) {
  TimelineScrollBarLayout layout;
  if (!ComputeLayout(*this, layout)) {
    CScrollBar::OnLButtonDown(flags, point);
    return;
  }
  SetFocus();
  if (layout.thumb.PtInRect(point)) {
    m_dragging = true;
    // Remembers where inside the thumb it was grabbed, so that it does not jump to the cursor: a
    // press at y 97 on a thumb starting at 92 gives 5.
    m_grabOffset = layout.vertical ? point.y - layout.thumb.top : point.x - layout.thumb.left;
    // A release without any movement then reports the position unchanged.
    m_dragPosition = layout.position;
    SetCapture();
  } else {
    CScrollBar::OnLButtonDown(flags, point);
  }
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void CTimelineScrollBar::OnMouseMove(UINT flags, CPoint point) {
  TimelineScrollBarLayout layout;
  if (!m_dragging || ::GetCapture() != m_hWnd || !ComputeLayout(*this, layout)) {
    CScrollBar::OnMouseMove(flags, point);
    return;
  }
  const int c = layout.vertical ? point.y : point.x;
  const int trackStart = layout.vertical ? layout.track.top : layout.track.left;
  const int free = std::max(0, layout.trackLength - layout.thumbLength);
  // The inverse of the layout's calculation. In the example, with a grab offset of 5, a cursor at
  // y 120 puts the thumb at 115, which is 99 pixels into the track; 99 * 90 / 152 is cut to
  // position 58.
  const int thumbStart = std::clamp(c - m_grabOffset, trackStart, trackStart + free);
  int offset = free > 0 && layout.maxScroll > 0
                   ? static_cast<int>(static_cast<double>(thumbStart - trackStart) * layout.maxScroll / free)
                   : 0;
  offset = std::clamp(offset, 0, layout.maxScroll);
  m_dragPosition = layout.minimum + offset;
  // The pending value must be in place before SendToParent, because the parent asks for it during
  // that call.
  m_trackedPosition = m_dragPosition;
  m_trackedPending = true;
  SetScrollPos(m_dragPosition, TRUE);
  SendToParent(SB_THUMBTRACK);
  // The parent's handler has run by now and may have destroyed the window.
  if (::IsWindow(m_hWnd)) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void CTimelineScrollBar::OnLButtonUp(UINT flags, CPoint point) {
  if (!m_dragging) {
    CScrollBar::OnLButtonUp(flags, point);
    return;
  }
  // Stored before the capture is released. The drag flag is also cleared before the message goes
  // out, so IsDragging is already false when the parent handles SB_THUMBPOSITION.
  m_trackedPosition = m_dragPosition;
  m_trackedPending = true;
  m_dragging = false;
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  SendToParent(SB_THUMBPOSITION);
  if (::IsWindow(m_hWnd)) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void CTimelineScrollBar::OnCaptureChanged(CWnd* window) {
  CScrollBar::OnCaptureChanged(window);
  // Losing the capture ends the drag without a further message to the parent; the last tracked
  // step stands.
  m_dragging = false;
  Invalidate();
}

BEGIN_MESSAGE_MAP(CHairlineHorzDivider, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()
CHairlineHorzDivider::~CHairlineHorzDivider() = default;
void CHairlineHorzDivider::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, GetThemeAccentPalette()[kThemeOutOfRange]);
}

BEGIN_MESSAGE_MAP(CHairlineVertDivider, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()
CHairlineVertDivider::~CHairlineVertDivider() = default;
void CHairlineVertDivider::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  const ThemeControlPalette& palette = GetThemeControlPalette();
  dc.FillSolidRect(&client, palette[kThemeButtonFace]);
  // With a width of 9 the line lies 4 pixels from the left edge.
  dc.FillSolidRect(client.left + client.Width() / 2, client.top, 1, client.Height(), palette[kThemeRowOdd]);
}
