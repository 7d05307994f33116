// The panel's time display: the playhead overlay, scrubbing from a strip or
// the ruler, the visible range (zoom, default view, show all) pushed to every
// time widget, the two scroll bars and the mouse wheel, and the width of the
// track column.
#include <algorithm>
#include <cmath>

#include "animation/AnimationManager.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_view.h"
#include "timeline/AnimationTimelineDialog.h"
#include "timeline/TimelineDialogWindows.h"
#include "timeline/TimelineLayout.h"
#include "timeline/TimelineTimeAxis.h"
#include "timeline/TimelineTransportRules.h"

namespace {

// Roughly 30 scrub steps a second (1000 / 33).
constexpr UINT kRulerScrubPeriodMs = 33;
constexpr int kWheelNotch = WHEEL_DELTA;

// A child's window rectangle in the dialog's client coordinates.
CRect ChildRect(const CWnd& dialog, const CWnd& child) {
  // Both corners are converted from screen to client coordinates, so the results can be compared
  // and united with each other.
  CRect r;
  child.GetWindowRect(&r);
  dialog.ScreenToClient(&r);
  return r;
}

double ViewFps(const AnimationManager* manager) {
  return timeline::EffectiveFrameRate(manager ? manager->GetFrameRate() : 30.0);
}

}  // namespace

// ---- playhead overlay ----

void CAnimationTimelineDialog::UpdatePlayheadOverlay(bool redrawNow) {
  if (!HasWindow(m_playheadOverlay) || !HasWindow(m_ruler)) return;
  // The old place has to be read before the overlay is moved or hidden, as it is the area to
  // repaint afterwards. A hidden overlay counts as empty.
  const CRect old = m_playheadOverlay.IsWindowVisible() ? ChildRect(*this, m_playheadOverlay) : CRect(0, 0, 0, 0);
  CRect client;
  GetClientRect(&client);
  int bottom = client.bottom;
  if (HasWindow(m_timeScrollBar) && m_timeScrollBar.IsWindowVisible()) bottom = ChildRect(*this, m_timeScrollBar).top;
  const CRect ruler = ChildRect(*this, m_ruler);
  // The line runs from the lower edge of the ruler to the top of the time scroll bar, or to the
  // bottom of the panel when that bar is not visible.
  const CRect area(ruler.left, ruler.bottom, ruler.right, bottom);
  // With RDW_UPDATENOW the repaint is finished before the call returns, which playback and
  // scrubbing use. Otherwise it waits for the next paint message.
  const UINT now = redrawNow ? RDW_UPDATENOW : 0u;
  RECT line{};
  // No line is available for the current time and view, so the overlay is hidden and the strips it
  // covered are repainted.
  if (!timeline::PlayheadLineRect(area, m_currentTime, m_viewStart, m_viewEnd, line)) {
    m_playheadOverlay.ShowWindow(SW_HIDE);
    if (!old.IsRectEmpty()) RedrawWindow(&old, nullptr, RDW_INVALIDATE | RDW_NOERASE | RDW_ALLCHILDREN | now);
    return;
  }
  const CRect fresh(line);
  const bool changed = old != fresh;
  // A null insert-after window means the top of the Z order, so each update also raises the
  // overlay above its siblings. SWP_NOCOPYBITS keeps the pixels of the old place from being
  // carried to the new one.
  m_playheadOverlay.SetWindowPos(nullptr, fresh.left, fresh.top, fresh.Width(), fresh.Height(),
                                 SWP_NOCOPYBITS | SWP_SHOWWINDOW | SWP_NOACTIVATE);
  CRect dirty;
  dirty.UnionRect(old.IsRectEmpty() ? fresh : old, fresh);
  // The repainted area covers the old and the new place plus 2 pixels on each side: a line moving
  // from 300-302 to 310-312 repaints 298 to 314. It is then cut to the area below the ruler.
  dirty.InflateRect(2, 0);
  dirty.IntersectRect(dirty, area);
  if (!dirty.IsRectEmpty()) RedrawWindow(&dirty, nullptr, RDW_INVALIDATE | RDW_NOERASE | RDW_ALLCHILDREN | now);
  // The overlay is painted after the windows beneath it, so that their repaint does not end up
  // over the line.
  if (redrawNow)
    m_playheadOverlay.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_NOERASE | RDW_UPDATENOW);
  else if (changed)
    m_playheadOverlay.Invalidate(FALSE);
}

// ---- scrubbing from a strip ----

void CAnimationTimelineDialog::ScrubToTime(double t, bool redrawDocument) {
  SeekToPanelTime(t, redrawDocument);
  // The whole document is redrawn only on request, so a caller can take many steps cheaply and ask
  // for the redraw with the last one.
  if (redrawDocument) {
    if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) doc->Redraw();
  }
  SyncInspectorToActiveTrack();
}

// ---- horizontal scroll bar ----

void CAnimationTimelineDialog::UpdateHorizontalScrollRange() {
  if (!HasWindow(m_timeScrollBar)) return;
  m_timeScrollBar.ShowWindow(SW_SHOW);
  // The numbers depend on the view, the manager's end time and the key times, so this has to run
  // again when any of them changes.
  const timeline::TimeScrollNumbers n =
      timeline::TimeScrollBarNumbers(m_viewStart, m_viewEnd, m_animationManager != nullptr,
                                     m_animationManager ? m_animationManager->GetEndTime() : 0.0, m_managerKeyTimes);
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  // Range, page and position are set in one call, so the bar never combines a new range with an
  // old position.
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 0;
  info.nMax = n.maximum;
  info.nPage = static_cast<UINT>(n.page);
  info.nPos = n.position;
  m_timeScrollBar.SetScrollInfo(&info, TRUE);
  m_timeScrollBar.EnableWindow(TRUE);
  m_timeScrollBar.Invalidate(FALSE);
}

void CAnimationTimelineDialog::UpdateHorizontalScrollPos() {
  if (!HasWindow(m_timeScrollBar)) return;
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  // The range and page are read back from the bar, not worked out again. After a change of content
  // or zoom, UpdateHorizontalScrollRange therefore has to run first.
  if (!m_timeScrollBar.GetScrollInfo(&info, info.fMask)) return;
  // Keeps the page at 1 or more for the position calculation, even if the bar reports 0.
  const int page = std::max(1, static_cast<int>(info.nPage));
  m_timeScrollBar.SetScrollPos(timeline::TimeScrollPosition(m_viewStart, info.nMin, info.nMax, page), TRUE);
  m_timeScrollBar.Invalidate(FALSE);
}

// ---- time area and track column ----

bool CAnimationTimelineDialog::GetTimeAreaRect(RECT& rect) const {
  // The ruler is required; the main clip bar and key strip only widen the rectangle when they
  // exist.
  if (!HasWindow(m_ruler)) return false;
  CRect area = ChildRect(*this, m_ruler);
  if (HasWindow(m_clipBar)) area.UnionRect(area, ChildRect(*this, m_clipBar));
  if (HasWindow(m_keyStrip)) area.UnionRect(area, ChildRect(*this, m_keyStrip));
  rect = area;
  return true;
}

// The form without a result flag: an empty rectangle means there is no ruler.
CRect CAnimationTimelineDialog::GetTimeAreaRect() const {
  RECT rect{};
  return GetTimeAreaRect(rect) ? CRect(rect) : CRect(0, 0, 0, 0);
}

void CAnimationTimelineDialog::SetTrackColumnWidth(int width, bool relayout) {
  CRect client(0, 0, 0, 0);
  if (HasWindow(*this)) GetClientRect(&client);
  const int c = timeline::ClampTrackColumnWidth(width, client.Width());
  // The comparison uses the clamped width, so dragging past a limit causes no further layout or
  // repaint.
  if (c == m_trackColumnWidth) return;
  // The band from the ruler (or the timecode) down to the time scroll bar.
  auto band = [&](CRect& out) {
    if (!HasWindow(*this)) return false;
    int top;
    if (HasWindow(m_ruler))
      top = ChildRect(*this, m_ruler).top;
    else if (HasWindow(m_timecodeLabel))
      top = ChildRect(*this, m_timecodeLabel).top;
    else
      return false;
    int bottom = HasWindow(m_timeScrollBar) ? ChildRect(*this, m_timeScrollBar).top : client.bottom;
    // Keeps the band from turning upside down when the scroll bar lies above the ruler's top.
    bottom = std::max(bottom, top);
    out = CRect(client.left, top, client.right, bottom);
    return true;
  };
  CRect oldBand;
  // The band must be measured before LayoutControls moves the windows. It is needed only during a
  // divider drag, where a partial repaint is used.
  const bool hadOld = m_dividerDragging && band(oldBand);
  m_trackColumnWidth = c;
  // Without relayout only the width is stored, and the controls stay where they are until the next
  // LayoutControls.
  if (!relayout) return;
  LayoutControls();
  if (!HasWindow(*this)) return;
  // A change outside a drag repaints the panel with all its children; during a drag only the band
  // is repainted, as this happens on many mouse moves.
  if (!m_dividerDragging) {
    RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
    return;
  }
  CRect newBand;
  const bool hasNew = band(newBand);
  if (!hadOld && !hasNew) {
    RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_INVALIDATE);
    return;
  }
  CRect dirty = hadOld ? oldBand : newBand;
  // The layout may have moved the band, so both the old and the new place are covered.
  if (hadOld && hasNew) dirty.UnionRect(oldBand, newBand);
  RedrawWindow(&dirty, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
}

// ---- view range ----

void CAnimationTimelineDialog::ApplyViewRange() {
  // An empty, reversed or NaN range is not passed on, and the widgets keep the last good one.
  if (!(m_viewStart < m_viewEnd)) return;
  const double fps = ViewFps(m_animationManager);
  if (HasWindow(m_ruler)) m_ruler.SetRange(m_viewStart, m_viewEnd);
  if (HasWindow(m_clipBar)) m_clipBar.SetVisibleRange(m_viewStart, m_viewEnd);
  if (HasWindow(m_keyStrip)) {
    m_keyStrip.SetVisibleRange(m_viewStart, m_viewEnd);
    m_keyStrip.SetFps(fps);
  }
  for (const std::unique_ptr<TimelineTrackRow>& row : m_rows) {
    if (!row) continue;
    if (row->strip && HasWindow(*row->strip)) {
      row->strip->SetVisibleRange(m_viewStart, m_viewEnd);
      row->strip->SetFps(fps);
    }
    if (row->clipBar && HasWindow(*row->clipBar)) row->clipBar->SetVisibleRange(m_viewStart, m_viewEnd);
  }
  // The playhead's position depends on the visible range, so it is placed again after the strips
  // have got theirs.
  if (HasWindow(m_playheadOverlay)) UpdatePlayheadOverlay(false);
}

// The four updates that follow every new range.
namespace {
void AfterNewRange(CAnimationTimelineDialog& dialog) {
  dialog.ApplyViewRange();
  // The range comes before the position, since UpdateHorizontalScrollPos reads the limits and page
  // that this call has just stored in the bar.
  dialog.UpdateHorizontalScrollRange();
  dialog.UpdateHorizontalScrollPos();
  if (HasWindow(dialog)) dialog.Invalidate(TRUE);
}
}  // namespace

void CAnimationTimelineDialog::ZoomView(double factor, int anchorX) {
  // Rejects a NaN, infinite, zero or negative factor and an empty view, before any of them reaches
  // the calculation.
  if (!std::isfinite(factor) || !(factor > 0.0) || !(m_viewStart < m_viewEnd)) return;
  const double span = m_viewEnd - m_viewStart;
  // The middle of the view is the fixed point when there is no time area to place the pointer in.
  double anchor = m_viewStart + 0.5 * span;
  RECT area{};
  if (GetTimeAreaRect(area)) {
    // The time scale leaves an inset at both ends of the area. At least 1 pixel is assumed, so a
    // very narrow panel does not divide by zero.
    const double usable = std::max(1, static_cast<int>(area.right - area.left) - 2 * timeline::kTimeBarInset);
    // The pointer becomes a fraction of the visible span and is held within the view. With a view
    // from 2 to 6 and the pointer a quarter of the way along, the anchor is 2 + 0.25 * 4 = 3.
    const double u = std::clamp((anchorX - area.left - timeline::kTimeBarInset) / usable, 0.0, 1.0);
    anchor = m_viewStart + u * span;
  }
  const double contentEnd = timeline::ContentEndForZoom(
      m_animationManager != nullptr, m_animationManager ? m_animationManager->GetEndTime() : 0.0, m_managerKeyTimes);
  double start = m_viewStart, end = m_viewEnd;
  // ZoomViewRange changes the copies, so a refused zoom leaves the view as it was and nothing is
  // repainted.
  if (!timeline::ZoomViewRange(factor, anchor, contentEnd, start, end)) return;
  m_viewStart = start;
  m_viewEnd = end;
  AfterNewRange(*this);
}

void CAnimationTimelineDialog::ApplyDefaultViewRange() {
  double start = 0.0, end = 4.0;
  timeline::DefaultViewRange(m_animationManager != nullptr, m_animationManager ? m_animationManager->GetEndTime() : 0.0,
                             start, end);
  m_viewStart = start;
  m_viewEnd = end;
  AfterNewRange(*this);
}

void CAnimationTimelineDialog::ShowAllTime() {
  const double last = timeline::LastContentTime(
      m_animationManager != nullptr, m_animationManager ? m_animationManager->GetEndTime() : 0.0, m_managerKeyTimes);
  m_viewStart = 0.0;
  // The minimum span keeps the view usable when the content ends at or near 0.
  m_viewEnd = std::max(timeline::kMinimumViewSpan, last);
  AfterNewRange(*this);
}

void CAnimationTimelineDialog::OnButtonShowAllTracks() {
  // The panel may not have its manager yet, so it is fetched here on demand.
  if (!m_animationManager) m_animationManager = GetTrackAnimationManager();
  if (!m_animationManager) return;
  ShowAllTime();
  // Besides the time range, the row list goes back to its top; the layout is redone only if it was
  // scrolled.
  if (HasWindow(m_rowScrollBar) && m_rowScrollBar.IsWindowVisible() && m_rowScrollOffset != 0) {
    m_rowScrollOffset = 0;
    m_rowScrollBar.SetScrollPos(0, TRUE);
    LayoutControls();
    Invalidate(FALSE);
  }
}

// ---- the ruler ----

void CAnimationTimelineDialog::ApplyRulerScrubStep(double t, bool firstStep) {
  m_currentTime = t;
  // The panel's own widgets move before the Seek, so the playhead follows the pointer even when
  // applying the animation takes long.
  SetWidgetsCurrentTime(t);
  UpdatePlayheadOverlay(true);
  UpdateTimecodeLabel();
  if (m_animationManager) {
    m_animationManager->Seek(t);
    // The gumball reset is requested once per scrub, on its first step.
    if (firstStep) m_animationManager->RequestGumballReset(L"TimeRulerScrubBegin");
    // OnRulerNotify suppresses the manager's redraw for the scrub, so the active view is drawn
    // here explicitly, once per step.
    if (m_animationManager->IsRedrawSuppressed()) RedrawActiveView();
  }
  SyncInspectorToActiveTrack();
  // A value of 0 or more tells OnRulerNotify that the first step is done; the timer uses it to
  // skip times already applied.
  m_lastScrubTime = t;
}

void CAnimationTimelineDialog::OnRulerNotify() {
  if (!HasWindow(m_ruler)) return;
  const bool capturing = ::GetCapture() == m_ruler.m_hWnd;
  // First notification of a drag. The active flag keeps later ones from saving the suppress state
  // again, which would overwrite the original value with the scrub's own.
  if (capturing && !m_rulerScrubActive) {
    m_rulerScrubActive = true;
    if (m_animationManager) {
      m_savedSuppressRedraw = m_animationManager->IsRedrawSuppressed();
      m_animationManager->PrepareForTimelineScrub();
      if (!m_savedSuppressRedraw) m_animationManager->SetSuppressRedraw(true);
    }
    if (!m_rulerScrubTimerOn) {
      m_rulerScrubTimerOn = true;
      // -1 means that no step has been applied yet, so the capturing branch below takes the first
      // one itself.
      m_lastScrubTime = -1.0;
      SetTimer(kRulerScrubTimer, kRulerScrubPeriodMs);
    }
  } else if (!capturing && m_rulerScrubActive) {
    // The drag has ended before the timer noticed it: the saved state is restored, the timer
    // stopped and the whole document redrawn once.
    m_rulerScrubActive = false;
    if (m_animationManager) m_animationManager->SetSuppressRedraw(m_savedSuppressRedraw);
    if (m_rulerScrubTimerOn) {
      KillTimer(kRulerScrubTimer);
      m_rulerScrubTimerOn = false;
    }
    m_lastScrubTime = -1.0;
    if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) doc->Redraw();
  }
  const double fps = ViewFps(m_animationManager);
  double t = m_ruler.GetScrubTime();
  // Without a manager the range goes from 0 to the end of the view.
  double lo = 0.0, hi = m_viewEnd;
  if (m_animationManager) {
    timeline::TransportRange(m_animationManager->GetStartTime(), m_animationManager->GetEndTime(), lo, hi);
    t = std::max(lo, std::min(hi, t));
  }
  if (capturing) {
    t = timeline::SnapScrubTime(t, lo, hi, fps);
    m_ruler.SetCurrentTime(t);
    if (m_lastScrubTime >= 0.0) return;  // later steps belong to timer 5
    ApplyRulerScrubStep(t, true);
    return;
  }
  // Without capture the time is settled on a whole frame of the range. Frame numbers below 1 are
  // not used, and last is never below first, so the clamp that follows has valid limits.
  const int first = std::max(1, timeline::DisplayFrameNumber(lo, fps));
  const int last = std::max(first, timeline::DisplayFrameNumber(hi, fps));
  const int f = std::min(last, std::max(first, timeline::DisplayFrameNumber(t, fps)));
  // The panel already shows this frame, as it commonly does after a drag. Only the ruler is
  // aligned to the frame's exact time, and a second Seek is avoided.
  if (timeline::DisplayFrameNumber(m_currentTime, fps) == f) {
    m_ruler.SetCurrentTime(timeline::TimeOfDisplayFrame(f, fps));
    return;
  }
  SeekToPanelTime(timeline::TimeOfDisplayFrame(f, fps), true);
  SyncInspectorToActiveTrack();
}

// ---- scroll bars ----

void CAnimationTimelineDialog::OnHScroll(UINT code, UINT position, CScrollBar* bar) {
  if (!HasWindow(m_timeScrollBar) || !bar || bar->m_hWnd != m_timeScrollBar.m_hWnd) return;
  // The limits are brought up to date first, because the target is worked out and clamped from
  // what the bar holds.
  UpdateHorizontalScrollRange();
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_ALL;
  m_timeScrollBar.GetScrollInfo(&info, SIF_ALL);
  const double span = std::max(0.0, m_viewEnd - m_viewStart);
  int tracked = info.nTrackPos;
  int taken = 0;
  // For thumb moves, the position kept by the bar itself takes precedence over nTrackPos when
  // there is one.
  if ((code == SB_THUMBPOSITION || code == SB_THUMBTRACK) && m_timeScrollBar.TakeTrackedPosition(taken))
    tracked = taken;
  int target = timeline::TimeScrollTarget(static_cast<int>(code), info.nPos, tracked, span);
  target = timeline::ClampScrollPosition(target, info.nMin, info.nMax, static_cast<int>(info.nPage));
  if (target != info.nPos) {
    // The bar counts in hundredths of a time unit. With a span of 4, position 250 gives a view
    // from 2.5 to 6.5; scrolling never changes the span.
    m_viewStart = target / 100.0;
    m_viewEnd = m_viewStart + span;
    m_timeScrollBar.SetScrollPos(target, TRUE);
    ApplyViewRange();
    UpdateHorizontalScrollPos();
    Invalidate(TRUE);
  }
  m_timeScrollBar.Invalidate(FALSE);
  // Paints the bar at once, so the thumb keeps up while it is dragged.
  m_timeScrollBar.UpdateWindow();
  CRhinoUiDialog::OnHScroll(code, position, bar);
}

void CAnimationTimelineDialog::OnVScroll(UINT code, UINT position, CScrollBar* bar) {
  if (HasWindow(m_rowScrollBar) && bar && bar->m_hWnd == m_rowScrollBar.m_hWnd) {
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    m_rowScrollBar.GetScrollInfo(&info, SIF_ALL);
    int tracked = info.nTrackPos;
    int taken = 0;
    if ((code == SB_THUMBPOSITION || code == SB_THUMBTRACK) && m_rowScrollBar.TakeTrackedPosition(taken))
      tracked = taken;
    const int page = static_cast<int>(info.nPage);
    int target = timeline::RowScrollTarget(static_cast<int>(code), info.nPos, tracked, info.nMin, info.nMax, page);
    // The target is snapped after it is worked out, and the comparison below uses the snapped
    // value, so small thumb moves that snap to the same place cause no layout.
    target = timeline::SnapRowScroll(target, info.nMin, info.nMax, page);
    if (target != info.nPos) {
      m_rowScrollOffset = target;
      m_rowScrollBar.SetScrollPos(target, TRUE);
      LayoutControls();
      Invalidate(FALSE);
    }
  }
  // The base class gets the message in every case, also when it came from another bar.
  CRhinoUiDialog::OnVScroll(code, position, bar);
}

// ---- mouse wheel ----

BOOL CAnimationTimelineDialog::OnMouseWheel(UINT flags, short delta, CPoint point) {
  // The window under the pointer belongs to the time area: the ruler, a
  // main or row strip or clip bar, or a window inside one of them.
  auto isTimeAreaWindow = [this](HWND window) {
    if (!window) return false;
    // Accepts null pointers and controls without a window, as a row need not have both a strip and
    // a clip bar.
    auto within = [window](const CWnd* w) {
      return w && w->m_hWnd && (w->m_hWnd == window || ::IsChild(w->m_hWnd, window));
    };
    if (within(&m_ruler) || within(&m_clipBar) || within(&m_keyStrip)) return true;
    for (const std::unique_ptr<TimelineTrackRow>& row : m_rows) {
      if (row && (within(row->strip.get()) || within(row->clipBar.get()))) return true;
    }
    return false;
  };

  if (flags & (MK_CONTROL | MK_SHIFT)) {
    // The wheel message gives the pointer in screen coordinates, which WindowFromPoint expects;
    // ZoomView needs the client coordinates made below.
    if (isTimeAreaWindow(::WindowFromPoint(point))) {
      CPoint client = point;
      ScreenToClient(&client);
      // Fractions of a notch are kept for fine-stepped wheels: a delta of 60 is half a notch.
      const double notches = static_cast<double>(delta) / kWheelNotch;
      if (flags & MK_CONTROL) {
        // Each notch multiplies the factor by 1.2, so two give 1.44 and two the other way give 1 /
        // 1.44. Ctrl is tested first and wins when Shift is held as well.
        ZoomView(std::pow(1.2, notches), client.x);
        return TRUE;
      }
      if (!(m_viewStart < m_viewEnd)) return TRUE;
      const double last =
          timeline::LastContentTime(m_animationManager != nullptr,
                                    m_animationManager ? m_animationManager->GetEndTime() : 0.0, m_managerKeyTimes);
      double start = m_viewStart, end = m_viewEnd;
      if (timeline::PanViewByNotches(notches, last, start, end)) {
        m_viewStart = start;
        m_viewEnd = end;
        AfterNewRange(*this);
      }
      return TRUE;
    }
    return CRhinoUiDialog::OnMouseWheel(flags, delta, point);
  }

  if (HasWindow(m_rowScrollBar) && m_rowScrollBar.IsWindowVisible()) {
    CPoint client = point;
    ScreenToClient(&client);
    CRect clientRect;
    GetClientRect(&clientRect);
    const int top = HasWindow(m_ruler) ? ChildRect(*this, m_ruler).bottom : clientRect.top;
    const int bottom = HasWindow(m_timeScrollBar) ? ChildRect(*this, m_timeScrollBar).top : clientRect.bottom;
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_POS | SIF_PAGE | SIF_RANGE;
    // The plain wheel scrolls the rows only with the pointer between the ruler and the time scroll
    // bar; elsewhere the base class handles it.
    if (client.y >= top && client.y <= bottom && m_rowScrollBar.GetScrollInfo(&info, info.fMask)) {
      const int rows = delta / kWheelNotch;
      const int page = static_cast<int>(info.nPage);
      // A positive delta lowers the position, so the list moves up: 240 goes back two row heights.
      // The product is formed in 64 bits and clamped before it is narrowed, so extreme values
      // cannot overflow.
      const long long wanted =
          static_cast<long long>(info.nPos) - static_cast<long long>(rows) * timeline::kTrackRowHeight;
      const int position = timeline::SnapRowScroll(static_cast<int>(std::clamp<long long>(wanted, INT_MIN, INT_MAX)),
                                                   info.nMin, info.nMax, page);
      if (position != info.nPos) {
        m_rowScrollOffset = position;
        m_rowScrollBar.SetScrollPos(position, TRUE);
        LayoutControls();
        Invalidate(FALSE);
      }
      // The message counts as handled even when the list is already at its limit.
      return TRUE;
    }
  }
  return CRhinoUiDialog::OnMouseWheel(flags, delta, point);
}
