/*
 * Holds the keys, the selection and the display state of one strip, turns times into pixels, and
 * paints the result. Keys stay in ascending order, and the selection stores indices into that
 * list, so a change to the list can change what a selected index means. Painting and hit testing
 * both place a key through KeyX, which keeps the diamond on screen and the clickable area
 * together. Setters change a member and then invalidate, touching the window only once it exists,
 * so a strip can be filled before it is created. Scrub and add-key requests wait in one-slot
 * members until the parent consumes them.
 */
#include "timeline/KeyframeRangeBar.h"

#include <algorithm>
#include <cmath>

#include "animation/AnimationManager.h"
#include "widgets/ThemePalette.h"

namespace {

// Shared by the painted diamond and by HitTestKey, so a new size changes what the user sees and
// what can be clicked together.
constexpr int kKeyHalfSize = 12;
// Must be at least kKeyHalfSize, or a diamond whose centre lies just outside the client would
// vanish while half of it should still show.
constexpr int kKeyPaintMargin = 24;
constexpr int kTimeRepaintMargin = 16;
constexpr COLORREF kDragAnchorFill = RGB(255, 100, 100);
constexpr COLORREF kSelectedFill = RGB(255, 230, 0);
// The band of an audio clip on its track's strip, and its edge.
constexpr COLORREF kAudioBandFill = RGB(150, 205, 215);
constexpr COLORREF kAudioBandEdge = RGB(40, 130, 150);
constexpr int kAudioBandInset = 3;

// std::unique drops only neighbouring repeats, so the sort has to come first: 3, 1, 3 becomes 1,
// 3.
void SortUnique(std::vector<int>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

}  // namespace

BEGIN_MESSAGE_MAP(CKeyframeRangeBar, CTimelineControlBase)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_RBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_KEYDOWN()
ON_WM_GETDLGCODE()
END_MESSAGE_MAP()

CKeyframeRangeBar::CKeyframeRangeBar() : m_keyColor(GetThemeAccentPalette()[kThemeKeyframeMark]) {}
CKeyframeRangeBar::~CKeyframeRangeBar() = default;

// Negative times become 0 before the frame index is taken, and the result is that frame's exact
// time, index / fps. Without a grid the time passes through apart from the lower limit.
bool CKeyframeRangeBar::Snap(double& t) const {
  if (!std::isfinite(t)) return false;
  t = std::max(0.0, t);
  if (m_fps > 0.0) t = static_cast<double>(timeline::FrameIndexOfTime(t, m_fps)) / m_fps;
  return true;
}

void CKeyframeRangeBar::AddKey(double t) {
  if (!Snap(t)) return;
  for (double key : m_keys) {
    // Frame indices are compared rather than times because SetKeys stores times unsnapped: an
    // existing key may lie off the grid and still occupy the same frame.
    const bool same = m_fps > 0.0 ? timeline::FrameIndexOfTime(key, m_fps) == timeline::FrameIndexOfTime(t, m_fps)
                                  : std::fabs(key - t) < 0.001;
    if (same) return;
  }
  m_keys.insert(std::lower_bound(m_keys.begin(), m_keys.end(), t), t);
  if (::IsWindow(m_hWnd)) InvalidateRect(nullptr, TRUE);
}

void CKeyframeRangeBar::SetAudioSpans(const std::vector<std::pair<double, double>>& spans) {
  std::vector<std::pair<double, double>> kept;
  for (const auto& [start, end] : spans)
    if (std::isfinite(start) && std::isfinite(end) && end > start) kept.emplace_back(start, end);
  // Compared after filtering, so a refresh that differs only in dropped spans causes no repaint.
  if (kept == m_audioSpans) return;
  m_audioSpans = std::move(kept);
  if (::IsWindow(m_hWnd)) InvalidateRect(nullptr, TRUE);
}

// Everything that refers to the old keys goes with them, including the local clipboard and an
// armed drag. With the drag disarmed, further mouse movement cannot address a key that is gone.
void CKeyframeRangeBar::ClearKeys() {
  m_keys.clear();
  m_selection.clear();
  m_localClipboard.clear();
  m_anchor = -1;
  m_singleDragArmed = m_singleDragMoved = false;
  if (::IsWindow(m_hWnd)) InvalidateRect(nullptr, TRUE);
}

double CKeyframeRangeBar::GetKeyTime(int i) const {
  return i >= 0 && i < GetKeyCount() ? m_keys[static_cast<std::size_t>(i)] : 0.0;
}

// Both ends are inclusive and may come in either order. The output is emptied first, so an early
// return leaves no stale indices in it.
void CKeyframeRangeBar::GetKeyIndicesInRange(double t0, double t1, std::vector<int>& out) const {
  out.clear();
  if (m_keys.empty() || !std::isfinite(t0) || !std::isfinite(t1)) return;
  if (t1 < t0) std::swap(t0, t1);
  for (int i = 0; i < GetKeyCount(); ++i) {
    if (t0 <= m_keys[i] && m_keys[i] <= t1) out.push_back(i);
  }
}

// A list already in order is copied as it is; otherwise it is rebuilt without non-finite and
// repeated times, so 0.5, NaN, 0.2, 0.2 becomes 0.2, 0.5. The selection and the anchor are not
// adjusted, so after a shorter list they may point past its end; code that reads key times through
// them checks the range.
void CKeyframeRangeBar::SetKeys(const std::vector<double>& times) {
  bool usable = true;
  for (std::size_t i = 0; i < times.size() && usable; ++i) {
    usable = std::isfinite(times[i]) && (i == 0 || times[i] >= times[i - 1] + 1e-9);
  }
  if (usable) {
    m_keys = times;
  } else {
    std::vector<double> sorted;
    for (double t : times)
      if (std::isfinite(t)) sorted.push_back(t);
    std::sort(sorted.begin(), sorted.end());
    m_keys.clear();
    for (double t : sorted)
      if (m_keys.empty() || t >= m_keys.back() + 1e-9) m_keys.push_back(t);
  }
  if (::IsWindow(m_hWnd)) InvalidateRect(nullptr, FALSE);
}

void CKeyframeRangeBar::ClearSelection() {
  if (m_selection.empty() && m_anchor == -1) return;
  m_selection.clear();
  m_anchor = -1;
  if (::IsWindow(m_hWnd)) InvalidateRect(nullptr, FALSE);
}

void CKeyframeRangeBar::GetSelectedIndices(std::vector<int>& out) const {
  out = m_selection;
  SortUnique(out);
}

// When the selection changes, the highest selected index becomes the anchor. With four keys, the
// request 5, 1, 1 selects index 1 alone and makes it the anchor.
bool CKeyframeRangeBar::SetSelectedKeys(const std::vector<int>& indices) {
  std::vector<int> next;
  for (int i : indices)
    if (i >= 0 && i < GetKeyCount()) next.push_back(i);
  SortUnique(next);
  std::vector<int> current = m_selection;
  SortUnique(current);
  if (next == current) return false;
  m_selection = std::move(next);
  m_anchor = m_selection.empty() ? -1 : m_selection.back();
  if (::IsWindow(m_hWnd)) InvalidateRect(nullptr, FALSE);
  return true;
}

bool CKeyframeRangeBar::IsKeySelected(int i) const {
  return std::find(m_selection.begin(), m_selection.end(), i) != m_selection.end();
}

void CKeyframeRangeBar::GetSelectedKeyTimes(std::vector<double>& out) const {
  out.clear();
  if (m_selection.empty() || m_keys.empty()) return;
  std::vector<double> times;
  for (int i : m_selection)
    if (i >= 0 && i < GetKeyCount()) times.push_back(m_keys[i]);
  std::sort(times.begin(), times.end());
  for (double t : times)
    if (out.empty() || t >= out.back() + 1e-9) out.push_back(t);
}

// NaN is refused because it would slip through the clamp and the comparisons, while an infinite
// time simply ends at a limit of the view.
void CKeyframeRangeBar::SetCurrentTime(double t) {
  if (std::isnan(t)) return;
  t = std::max(ViewStart(), std::min(t, ViewEnd()));
  if (std::fabs(t - m_currentTime) < 1e-12) return;
  const int oldX = TimeToX(m_currentTime);
  const int newX = TimeToX(t);
  m_currentTime = t;
  // The new time is already stored here; only the repaint is skipped when both times fall on the
  // same pixel.
  if (oldX == newX || !::IsWindow(m_hWnd)) return;
  CRect client;
  GetClientRect(&client);
  // Moving from x 100 to x 110 invalidates 84 to 126 before clipping to the client.
  CRect band(std::min(oldX, newX) - kTimeRepaintMargin, client.top, std::max(oldX, newX) + kTimeRepaintMargin,
             client.bottom);
  band.IntersectRect(&band, &client);
  if (!band.IsRectEmpty()) InvalidateRect(&band, FALSE);
}

void CKeyframeRangeBar::SetKeyColor(COLORREF colour) {
  m_keyColor = colour;
  if (::IsWindow(m_hWnd)) InvalidateRect(nullptr, FALSE);
}

// 0 is the one value that means no grid, which the rest of the class tests as m_fps > 0. Existing
// keys are not snapped again when the rate changes.
void CKeyframeRangeBar::SetFps(double fps) { m_fps = std::isfinite(fps) && fps > 0.0 ? fps : 0.0; }

void CKeyframeRangeBar::SetBackgroundColor(COLORREF colour) {
  m_background = colour;
  if (::IsWindow(m_hWnd)) InvalidateRect(nullptr, FALSE);
}

void CKeyframeRangeBar::SetDimmed(bool dimmed) {
  m_dimmed = dimmed;
  if (::IsWindow(m_hWnd)) InvalidateRect(nullptr, FALSE);
}

// Maps the view linearly onto the client less an inset at either side. With a 10 second view
// starting at 0 and 400 pixels between the insets, the scale is 40 pixels per second and a key at
// 2.5 lies 100 pixels right of the left inset. A client that is too narrow or a view without a
// usable span yields the left inset, which also avoids dividing by zero.
int CKeyframeRangeBar::KeyX(double t) const {
  CRect client;
  if (::IsWindow(m_hWnd)) GetClientRect(&client);
  const int w = client.Width();
  const double span = ViewEnd() - ViewStart();
  if (w <= 2 * timeline::kTimeBarInset || !(span > 0.0) || !std::isfinite(span) || !std::isfinite(t))
    return timeline::kTimeBarInset;
  const double scale = (w - 2 * timeline::kTimeBarInset) / span;
  const double x = timeline::kTimeBarInset + (t - ViewStart()) * scale;
  if (!std::isfinite(x)) return timeline::kTimeBarInset;
  return timeline::RoundToPixel(x);
}

int CKeyframeRangeBar::HitTestKey(POINT point) const {
  if (m_keys.empty()) return -1;
  CRect client;
  GetClientRect(&client);
  const int mid = client.Height() / 2;
  const int dy = point.y - mid;
  if (std::abs(dy) >= kKeyHalfSize + 1) return -1;
  // The diamond narrows away from the middle line: 5 pixels above or below it, a key can be hit
  // only within 7 pixels sideways.
  const int tolerance = kKeyHalfSize - std::abs(dy);
  const double t = XToTime(point.x);
  // Keys are sorted, so the search starts at the pointer's time and walks outward both ways,
  // stopping at the first key beyond the tolerance instead of testing the whole list.
  const int i0 = static_cast<int>(std::lower_bound(m_keys.begin(), m_keys.end(), t) - m_keys.begin());
  int bestSelected = -1, bestUnselected = -1;
  long long dSelected = 0, dUnselected = 0;
  auto consider = [&](int i) {
    const int dx = point.x - KeyX(m_keys[i]);
    if (std::abs(dx) > tolerance) return;
    const long long d2 = static_cast<long long>(dx) * dx + static_cast<long long>(dy) * dy;
    if (IsKeySelected(i)) {
      if (bestSelected < 0 || d2 < dSelected) bestSelected = i, dSelected = d2;
    } else if (bestUnselected < 0 || d2 < dUnselected) {
      bestUnselected = i, dUnselected = d2;
    }
  };
  for (int i = i0 - 1; i >= 0 && point.x - KeyX(m_keys[i]) <= tolerance; --i) consider(i);
  for (int i = i0; i < GetKeyCount() && KeyX(m_keys[i]) - point.x <= tolerance; ++i) consider(i);
  return bestSelected >= 0 ? bestSelected : bestUnselected;
}

// There is one slot, so a second request before the parent consumes the first replaces it. A
// non-finite time leaves a pending request untouched.
void CKeyframeRangeBar::RequestScrub(double t) {
  if (!Snap(t)) return;
  m_scrubTime = t;
  m_scrubPending = true;
}

bool CKeyframeRangeBar::ConsumeScrubRequest(double& t) {
  if (!m_scrubPending) return false;
  m_scrubPending = false;
  t = m_scrubTime;
  return std::isfinite(t);
}

bool CKeyframeRangeBar::ConsumeAddKeyRequest() {
  const bool pending = m_addKeyPending;
  m_addKeyPending = false;
  return pending;
}

// SendMessage returns after the parent has handled the message, so a request must be set before
// this call to be seen by it.
void CKeyframeRangeBar::NotifyParent() {
  CWnd* parent = GetParent();
  if (parent) parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), 0), 0);
}

// Reports the background as erased, which avoids flicker; PaintStrip fills the whole client
// itself.
BOOL CKeyframeRangeBar::OnEraseBkgnd(CDC*) { return TRUE; }

void CKeyframeRangeBar::OnPaint() {
  PaintDoubleBuffered(*this, [this](CDC& dc, const CRect& client) { PaintStrip(dc, client); });
}

void CKeyframeRangeBar::PaintStrip(CDC& dc, const CRect& client) {
  COLORREF background = m_background;
  if (m_dimmed) {
    // The weights 30, 59 and 11 give the colour's brightness, raised by 8: RGB(100, 150, 200)
    // gives 140 and is painted as grey 148.
    const int luma = (30 * GetRValue(background) + 59 * GetGValue(background) + 11 * GetBValue(background)) / 100;
    const int g = std::min(255, std::max(0, luma + 8));
    background = RGB(g, g, g);
  }
  dc.FillSolidRect(&client, background);

  // Audio bands first: the keys stay on top of the sound they sit in.
  for (const auto& [start, end] : m_audioSpans) {
    // The explicit int is needed because the rectangle's fields and KeyX have different integer
    // types, from which std::max could not deduce one.
    const int x0 = std::max<int>(client.left, KeyX(std::max(start, ViewStart())));
    const int x1 = std::min<int>(client.right, KeyX(std::min(end, ViewEnd())));
    if (end <= ViewStart() || start >= ViewEnd() || x1 <= x0) continue;
    CRect band(x0, client.top + kAudioBandInset, x1, client.bottom - kAudioBandInset);
    if (band.Height() <= 0) continue;
    dc.FillSolidRect(&band, kAudioBandFill);
    dc.FillSolidRect(CRect(band.left, band.top, band.right, band.top + 1), kAudioBandEdge);
    dc.FillSolidRect(CRect(band.left, band.bottom - 1, band.right, band.bottom), kAudioBandEdge);
  }

  const int mid = client.Height() / 2;
  // Polygon outlines with the selected pen, so a null pen leaves just the filled diamond.
  CPen none(PS_NULL, 0, RGB(0, 0, 0));
  CPen* oldPen = dc.SelectObject(&none);
  for (int i = 0; i < GetKeyCount(); ++i) {
    const int x = KeyX(m_keys[i]);
    if (x < client.left - kKeyPaintMargin || x > client.right + kKeyPaintMargin) continue;
    // The pressed key's drag colour takes precedence over the selection colour, since that key is
    // selected as well.
    const COLORREF fill = (m_singleDragArmed && i == m_anchor) ? kDragAnchorFill
                          : IsKeySelected(i)                   ? kSelectedFill
                                                               : m_keyColor;
    CBrush brush(fill);
    CBrush* oldBrush = dc.SelectObject(&brush);
    const POINT diamond[4] = {
        {x, mid - kKeyHalfSize}, {x + kKeyHalfSize, mid}, {x, mid + kKeyHalfSize}, {x - kKeyHalfSize, mid}};
    dc.Polygon(diamond, 4);
    // The old brush goes back before this one is destroyed at the end of the iteration; a GDI
    // object must not be deleted while selected into a device context.
    dc.SelectObject(oldBrush);
  }
  dc.SelectObject(oldPen);

  // Drawn last, so the hatch lies over keys and audio bands. The limits are forced to 0 <= start
  // <= end first.
  if (const AnimationManager* manager = GetTrackAnimationManager()) {
    const double start = std::max(0.0, manager->GetStartTime());
    const double end = std::max(start, manager->GetEndTime());
    // Becomes the strip's client origin in the parent's coordinates, or stays 0, 0 without a
    // parent.
    POINT offset{0, 0};
    if (CWnd* parent = GetParent()) {
      ::MapWindowPoints(m_hWnd, parent->m_hWnd, &offset, 1);
    }
    DrawOutOfRangeHatch(dc, client, ViewStart(), ViewEnd(), start, end, offset);
  }
}
