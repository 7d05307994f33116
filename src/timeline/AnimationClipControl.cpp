/*
 * Draws named clips as coloured blocks along a time axis and lets the user select, move, resize,
 * add and delete them. A press stores the hit clip's start and length, moves recompute the clip
 * from those values through ApplyDrag, and the release sorts the list again. The order by start
 * matters because ApplyDrag takes the entries beside the dragged one as its neighbours in time.
 * The parent hears of edits through a synchronous WM_COMMAND, sent as the last step of a handler.
 */
#include "timeline/AnimationClipControl.h"

#include <algorithm>
#include <cmath>

#include "animation/AnimationManager.h"
#include "widgets/ThemePalette.h"

namespace {
constexpr int kClipBand = 26;
constexpr int kEdgeZone = 8;
constexpr double kMinimumLength = 0.1;
constexpr double kGap = 0.01;
constexpr double kKeyStep = 0.1;
COLORREF DefaultClipColour() { return GetThemeAccentPalette()[kThemeAccentGreen]; }
}  // namespace

COLORREF DimmedGrey(COLORREF colour, int lift) {
  // Weighted brightness in whole numbers: RGB(200, 100, 50) gives 12450 / 100 = 124, and a lift of
  // 30 makes it grey 154.
  const int luma = (30 * GetRValue(colour) + 59 * GetGValue(colour) + 11 * GetBValue(colour)) / 100;
  const int g = std::min(255, std::max(0, luma + lift));
  return RGB(g, g, g);
}

BEGIN_MESSAGE_MAP(CAnimationClipControl, CTimelineControlBase)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_RBUTTONDOWN()
ON_WM_CONTEXTMENU()
ON_WM_SETCURSOR()
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

CAnimationClipControl::~CAnimationClipControl() = default;

void CAnimationClipControl::AddClip(const CString& name, double start, double length, COLORREF colour) {
  ClipInfo clip;
  clip.name = name;
  // A NaN or infinite start becomes 0 and such a length the minimum, so neither reaches the sort
  // or the pixel conversion.
  clip.start = std::isfinite(start) ? std::max(0.0, start) : 0.0;
  clip.length = std::isfinite(length) ? std::max(kMinimumLength, length) : kMinimumLength;
  clip.colour = colour;
  m_clips.push_back(clip);
  SortByStart();
  if (::IsWindow(m_hWnd)) InvalidateRect(nullptr, TRUE);
}

void CAnimationClipControl::AddClip(const CString& name, double start, double length) {
  AddClip(name, start, length, DefaultClipColour());
}

void CAnimationClipControl::ClearClips() {
  m_clips.clear();
  if (::IsWindow(m_hWnd)) InvalidateRect(nullptr, TRUE);
}

void CAnimationClipControl::GetClip(int i, CString& name, double& start, double& length) const {
  // For an index out of range the three outputs keep the caller's values.
  if (i < 0 || i >= GetClipCount()) return;
  name = m_clips[i].name;
  start = m_clips[i].start;
  length = m_clips[i].length;
}

void CAnimationClipControl::SortByStart() {
  // Stable, so clips with equal starts stay in the order they were added.
  std::stable_sort(m_clips.begin(), m_clips.end(),
                   [](const ClipInfo& a, const ClipInfo& b) { return a.start < b.start; });
}

void CAnimationClipControl::SetCurrentTime(double t) {
  // NaN would pass through the clamp's comparisons unpredictably; an infinite time simply ends at
  // a view edge.
  if (std::isnan(t)) return;
  t = std::max(ViewStart(), std::min(t, ViewEnd()));
  if (std::fabs(t - m_currentTime) < 1e-12) return;
  if (!m_showPlayhead) {
    m_currentTime = t;
    return;
  }
  const int oldX = TimeToX(m_currentTime);
  m_currentTime = t;
  // Repaints only when the playhead lands on another pixel column.
  if (oldX != TimeToX(t) && ::IsWindow(m_hWnd)) InvalidateRect(nullptr, FALSE);
}

void CAnimationClipControl::SetShowPlayhead(bool show) {
  m_showPlayhead = show;
  if (::IsWindow(m_hWnd)) InvalidateRect(nullptr, FALSE);
}

void CAnimationClipControl::SetDimmed(bool dimmed) {
  m_dimmed = dimmed;
  if (::IsWindow(m_hWnd)) InvalidateRect(nullptr, FALSE);
}

void CAnimationClipControl::SetBackgroundColor(COLORREF colour) {
  m_background = colour;
  if (::IsWindow(m_hWnd)) InvalidateRect(nullptr, FALSE);
}

int CAnimationClipControl::HitTestClip(POINT point, int& zone) const {
  zone = kNoZone;
  CRect client;
  GetClientRect(&client);
  for (int i = 0; i < GetClipCount(); ++i) {
    const int x0 = TimeToX(m_clips[i].start);
    const int x1 = TimeToX(m_clips[i].start + m_clips[i].length);
    // Clips 4 pixels wide or less cannot be hit, nor can points below the band. Where clips
    // overlap, the one that starts first wins.
    if (x1 - x0 > 4 && x0 <= point.x && point.x <= x1 && client.top <= point.y && point.y <= client.top + kClipBand) {
      // For a clip from x = 100 to 160, 100 to 108 is the left edge, 109 to 151 moves it and 152
      // to 160 is the right edge. On a narrow clip the left edge is decided first.
      zone = point.x > x0 + kEdgeZone ? (point.x < x1 - kEdgeZone ? kMoveZone : kRightEdge) : kLeftEdge;
      return i;
    }
  }
  return -1;
}

// Works from the values at the press plus the whole delta, so a clip held at a limit follows the
// pointer again once it comes back.
void CAnimationClipControl::ApplyDrag(std::vector<ClipInfo>& clips, int c, int zone, double delta, double startAtPress,
                                      double lengthAtPress, double viewStart, double viewEnd) {
  if (c < 0 || c >= static_cast<int>(clips.size()) || !std::isfinite(delta)) return;
  ClipInfo& clip = clips[c];
  const ClipInfo* prev = c > 0 ? &clips[c - 1] : nullptr;
  const ClipInfo* next = c + 1 < static_cast<int>(clips.size()) ? &clips[c + 1] : nullptr;
  const double lowBound = prev ? std::max(viewStart, prev->start + prev->length + kGap) : viewStart;
  if (zone == kMoveZone) {
    // If the previous clip ends at 2.0 and the next starts at 5.0, a clip of length 1 can start
    // from 2.01 to 3.99; a start of 2.5 dragged by 3 stops at 3.99.
    double high = viewEnd - clip.length;
    if (next) high = std::min(high, next->start - clip.length - kGap);
    // Without enough room the lower bound wins, which keeps the clamp's limits in order.
    high = std::max(high, lowBound);
    clip.start = std::min(std::max(startAtPress + delta, lowBound), high);
  } else if (zone == kLeftEdge) {
    // The right end stays put: start 2 and length 1 dragged by 0.3 become start 2.3 and length
    // 0.7.
    const double high = std::max(startAtPress + lengthAtPress - kMinimumLength, lowBound);
    clip.start = std::min(std::max(startAtPress + delta, lowBound), high);
    clip.length = std::max(kMinimumLength, lengthAtPress + (startAtPress - clip.start));
  } else if (zone == kRightEdge) {
    // The start stays and only the end moves, at least kMinimumLength after the start and kGap
    // short of the next clip.
    const double low = clip.start + kMinimumLength;
    double high = viewEnd;
    if (next) high = std::min(high, next->start - kGap);
    high = std::max(high, low);
    const double end = std::min(std::max(startAtPress + lengthAtPress + delta, low), high);
    clip.length = std::max(kMinimumLength, end - clip.start);
  }
  // This last pass runs for whichever zone was dragged and fits the clip into the view and the
  // space before the next clip.
  const double m = std::max(viewStart, viewEnd - kMinimumLength);
  clip.start = std::max(viewStart, std::min(clip.start, m));
  auto roomFor = [&] {
    return next ? std::min(viewEnd - clip.start, next->start - clip.start - kGap) : viewEnd - clip.start;
  };
  double room = roomFor();
  if (room <= 0.0) {
    clip.start = std::max(viewStart, viewEnd - kMinimumLength);
    room = roomFor();
  }
  // With less room than kMinimumLength the clip takes just what is left, down to 0: a start of
  // 4.95 before a clip at 5.0 leaves a length of 0.04.
  clip.length = room >= kMinimumLength ? std::max(kMinimumLength, std::min(clip.length, room)) : std::max(0.0, room);
}

void CAnimationClipControl::NotifyParent() {
  if (CWnd* parent = GetParent()) parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), 0), 0);
}

void CAnimationClipControl::ForwardContextMenu(POINT screen) {
  if (CWnd* parent = GetParent())
    parent->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_hWnd), MAKELPARAM(screen.x, screen.y));
}

void CAnimationClipControl::OnLButtonDown(UINT flags, CPoint point) {
  int zone = kNoZone;
  const int k = HitTestClip(point, zone);
  // A press beside the clips yields -1 and so clears the selection.
  m_currentClip = k;
  if (k >= 0) {
    m_dragActive = true;
    m_dragZone = zone;
    m_pressPoint = point;
    m_startAtPress = m_clips[k].start;
    m_lengthAtPress = m_clips[k].length;
    SetCapture();
  }
  CWnd::OnLButtonDown(flags, point);
}

void CAnimationClipControl::OnMouseMove(UINT flags, CPoint point) {
  if (m_dragActive && m_currentClip >= 0 && m_currentClip < GetClipCount()) {
    // Both positions are converted with the current view, giving the time moved since the press.
    const double delta = XToTime(point.x) - XToTime(m_pressPoint.x);
    ApplyDrag(m_clips, m_currentClip, m_dragZone, delta, m_startAtPress, m_lengthAtPress, ViewStart(), ViewEnd());
    InvalidateRect(nullptr, TRUE);
    // The parent may rebuild the bar while notified: nothing of this bar is
    // touched after the notification.
    if (m_dragZone == kMoveZone) NotifyParent();
    return;
  }
  CWnd::OnMouseMove(flags, point);
}

void CAnimationClipControl::OnLButtonUp(UINT flags, CPoint point) {
  // Remembered before the reset, since only the end of a drag sorts and notifies.
  const bool wasDragging = m_dragActive;
  m_dragActive = false;
  m_dragZone = kNoZone;
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  if (wasDragging) {
    // Sorted before the parent is told, so it reads the clips in time order.
    SortByStart();
    NotifyParent();
    return;
  }
  CWnd::OnLButtonUp(flags, point);
}

void CAnimationClipControl::OnRButtonDown(UINT, CPoint point) {
  SetFocus();
  POINT screen = point;
  ClientToScreen(&screen);
  ForwardContextMenu(screen);
}

// The right press already asked the parent for its menu; the WM_CONTEXTMENU
// that the release then raises would open it a second time. Only the
// keyboard's menu request (point -1, -1) is forwarded here.
void CAnimationClipControl::OnContextMenu(CWnd*, CPoint point) {
  if (point.x == -1 && point.y == -1) ForwardContextMenu(point);
}

BOOL CAnimationClipControl::OnSetCursor(CWnd* window, UINT hitTest, UINT message) {
  if (hitTest == HTCLIENT) {
    POINT cursor;
    ::GetCursorPos(&cursor);
    ScreenToClient(&cursor);
    int zone = kNoZone;
    if (HitTestClip(cursor, zone) >= 0) {
      ::SetCursor(::LoadCursorW(nullptr, zone == kMoveZone ? IDC_SIZEALL : IDC_SIZEWE));
      return TRUE;
    }
  }
  return CWnd::OnSetCursor(window, hitTest, message);
}

void CAnimationClipControl::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  switch (key) {
    case VK_TAB:
      if (!m_clips.empty()) {
        // From no selection (-1) this picks clip 0; after the last clip it wraps to 0.
        m_currentClip = (m_currentClip + 1) % GetClipCount();
        InvalidateRect(nullptr, TRUE);
      }
      break;
    case VK_LEFT: SetCurrentTime(m_currentTime - kKeyStep); break;
    case VK_RIGHT: SetCurrentTime(m_currentTime + kKeyStep); break;
    case VK_INSERT: {
      CString name;
      name.Format(L"Clip%d", GetClipCount() + 1);
      AddClip(name, m_currentTime, 1.0);
      // The base handler runs before the notification, because the parent may rebuild the bar
      // while handling it.
      CWnd::OnKeyDown(key, repeat, flags);
      NotifyParent();
      return;
    }
    case VK_DELETE:
      if (m_currentClip >= 0 && m_currentClip < GetClipCount()) {
        m_clips.erase(m_clips.begin() + m_currentClip);
        // The old index would now point at the clip that followed the deleted one.
        m_currentClip = -1;
        InvalidateRect(nullptr, TRUE);
        CWnd::OnKeyDown(key, repeat, flags);
        NotifyParent();
        return;
      }
      break;
    default: break;
  }
  CWnd::OnKeyDown(key, repeat, flags);
}

// OnPaint fills the whole client area from its buffer, so erasing first would only add flicker.
BOOL CAnimationClipControl::OnEraseBkgnd(CDC*) { return TRUE; }

void CAnimationClipControl::OnPaint() {
  PaintDoubleBuffered(
      *this, [this](CDC& dc, const CRect& client) { Paint(dc, client); }, GetFont());
}

void CAnimationClipControl::Paint(CDC& dc, const CRect& client) {
  dc.FillSolidRect(&client, m_dimmed ? DimmedGrey(m_background, 8) : m_background);
  CPen* oldPen = nullptr;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(255, 255, 255));
  for (const ClipInfo& info : m_clips) {
    const int x0 = TimeToX(info.start);
    int x1 = TimeToX(info.start + info.length);
    // A clip narrower than one pixel is still drawn, 4 pixels wide.
    if (x1 <= x0) x1 = x0 + 4;
    CRect rect(x0, client.top, x1, client.top + kClipBand);
    // A colour of 0, which is also black, selects the default clip colour.
    COLORREF fill = info.colour ? info.colour : DefaultClipColour();
    if (m_dimmed) fill = DimmedGrey(fill, 30);
    dc.FillSolidRect(&rect, fill);
    dc.DrawText(info.name, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
  }
  if (m_showPlayhead) {
    CPen playhead(PS_SOLID, 2, GetThemeAccentPalette()[kThemeAccentBlue]);
    oldPen = dc.SelectObject(&playhead);
    const int x = TimeToX(m_currentTime);
    dc.MoveTo(x, client.top);
    dc.LineTo(x, client.bottom);
    // The pen must leave the device context before it is destroyed at the end of this block.
    dc.SelectObject(oldPen);
  }
  if (const AnimationManager* manager = GetTrackAnimationManager()) {
    // A negative start counts as 0 and an end before the start as the start, so the range is never
    // reversed.
    const double start = std::max(0.0, manager->GetStartTime());
    const double end = std::max(start, manager->GetEndTime());
    POINT offset{0, 0};
    if (CWnd* parent = GetParent()) ::MapWindowPoints(m_hWnd, parent->m_hWnd, &offset, 1);
    // Drawn last, so the hatch lies over the clips and the playhead.
    DrawOutOfRangeHatch(dc, client, ViewStart(), ViewEnd(), start, end, offset);
  }
}
