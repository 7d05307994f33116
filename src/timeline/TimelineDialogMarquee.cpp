// Rubber bands of the panel: the key marquee over the strips (with its
// all-tracks mode and edge scrolling) and the row marquee over the names,
// and clicks on a row's name. Frames are drawn on the screen so that drawing
// the same frame again removes it.
#include <algorithm>

#include "common/Localization.h"
#include "rh_ui.h"
#include "timeline/AnimationTimelineDialog.h"
#include "timeline/TimelineDialogWindows.h"
#include "timeline/TimelineTimeAxis.h"

namespace {

// Turns mouse drags in screen coordinates into key selections or row selections, and clicks on a
// name into the active track. Both drags run begin, update, end: begin saves the earlier
// selection, each update rebuilds the result from that saved state plus what the frame now covers,
// and end removes the frame and drops the saved state. The key marquee also remembers how its last
// frame was drawn, since the same drawing has to be repeated to erase it, and keeps a timer
// running while the rows scroll at an edge.
constexpr int kEdgeBand = 16;
constexpr int kEdgeScrollStep = 26;

// Sorts the corners, as a drag may run up or left. Growing by one pixel keeps an unmoved drag from
// being empty: (100,50) to itself gives 99,49 to 101,51.
CRect FrameBetween(POINT a, POINT b) {
  CRect r(a.x, a.y, b.x, b.y);
  r.NormalizeRect();
  r.InflateRect(1, 1);
  return r;
}

// A window not yet created gives an empty rectangle, which intersects nothing and which callers
// can test for.
CRect ScreenRectOf(const CWnd& wnd) {
  CRect r(0, 0, 0, 0);
  if (wnd.m_hWnd) wnd.GetWindowRect(&r);
  return r;
}

bool IsShown(const CWnd& wnd) { return wnd.m_hWnd && wnd.IsWindowVisible(); }

bool KeyHeld(int key) { return (::GetKeyState(key) & 0x8000) != 0; }

// The one tooltip of the all-tracks hint; it remembers the window it was
// made for.
CRhinoUiToolTip& Tip() {
  static CRhinoUiToolTip tip;
  return tip;
}

}  // namespace

void CAnimationTimelineDialog::DrawFocusFrame(const CRect& rect) {
  if (rect.IsRectEmpty()) return;
  HDC dc = ::GetDC(nullptr);
  if (!dc) return;
  ::DrawFocusRect(dc, &rect);
  ::ReleaseDC(nullptr, dc);
}

// XOR with the same colour twice restores each pixel: yellow over white shows blue, and yellow
// again brings back white. The hollow brush leaves the inside untouched.
void CAnimationTimelineDialog::DrawXorFrame(const CRect& rect, COLORREF colour) {
  if (rect.IsRectEmpty()) return;
  HDC dc = ::GetDC(nullptr);
  if (!dc) return;
  HPEN pen = ::CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ oldPen = ::SelectObject(dc, pen);
  HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(HOLLOW_BRUSH));
  const int oldMode = ::SetROP2(dc, R2_XORPEN);
  ::Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
  ::SetROP2(dc, oldMode);
  ::SelectObject(dc, oldBrush);
  ::SelectObject(dc, oldPen);
  ::DeleteObject(pen);
  ::ReleaseDC(nullptr, dc);
}

void CAnimationTimelineDialog::ShowMarqueeSelectAllTip(bool show, POINT point) {
  CRhinoUiToolTip& tip = Tip();
  if (!show) {
    if (tip.IsCreated()) tip.Hide(CRect(point.x, point.y, point.x + 1, point.y + 1));
    return;
  }
  if (!m_hWnd || !::IsWindow(m_hWnd)) return;
  // A tooltip made for another window is rebuilt, since the one static object can outlast the
  // panel window that was its parent.
  if (!tip.IsCreated() || tip.Parent() != m_hWnd) {
    tip.Destroy();
    if (!tip.Create(this)) return;
    tip.SetHideOnMouseOver(false);
  }
  tip.SetText(Tr("ui.timeline.marquee_select_all_tracks", L"Select all tracks").Array());
  tip.Show(CRect(point.x + 12, point.y + 16, point.x + 13, point.y + 17));
}

void CAnimationTimelineDialog::RemoveDrawnMarqueeFrame() {
  if (m_marqueeDrawnFrame.IsRectEmpty()) return;
  // Goes by the recorded mode, not the keys held now: if Ctrl+Shift was released since the last
  // move, the old frame still has to be erased as the coloured one.
  if (m_marqueeDrawnAllTracks)
    DrawXorFrame(m_marqueeDrawnFrame, m_marqueeDrawnColour);
  else
    DrawFocusFrame(m_marqueeDrawnFrame);
  m_marqueeDrawnFrame.SetRectEmpty();
}

void CAnimationTimelineDialog::SetMarqueeScrollTimer(bool on) {
  // Leaves a running timer alone; setting it again on every mouse move would restart its 30 ms
  // wait.
  if (on == m_marqueeAutoScrollTimerOn || !m_hWnd) return;
  if (on)
    SetTimer(kMarqueeScrollTimer, 30, nullptr);
  else
    KillTimer(kMarqueeScrollTimer);
  m_marqueeAutoScrollTimerOn = on;
}

void CAnimationTimelineDialog::BeginMarqueeSelection(POINT point, bool additive) {
  // Ends a marquee still running so that its frame leaves the screen before the record of it is
  // reset.
  if (m_marqueeActive) EndMarqueeSelection(false);
  m_marqueeActive = true;
  m_marqueeAdditive = additive;
  m_marqueeStart = m_marqueeLastPoint = point;
  m_marqueeDrawnFrame.SetRectEmpty();
  m_marqueeDrawnAllTracks = false;
  m_marqueeDrawnColour = 0;
  m_marqueeSavedSelections.clear();
  SetMarqueeScrollTimer(false);
  if (!additive) {
    ClearAllKeySelections();
    return;
  }
  std::vector<int> indices;
  // The active track's keys are on the main strip, as its own row strip is kept empty; the loop
  // below therefore skips that track.
  if (m_keyStrip.m_hWnd && !ON_UuidIsNil(m_activeTrackId)) {
    m_keyStrip.GetSelectedIndices(indices);
    if (!indices.empty()) m_marqueeSavedSelections[m_activeTrackId] = indices;
  }
  for (const auto& row : m_rows) {
    if (row->kind != 0 || ON_UuidIsNil(row->trackId) || row->trackId == m_activeTrackId) continue;
    if (!row->strip || !row->strip->m_hWnd) continue;
    row->strip->GetSelectedIndices(indices);
    if (!indices.empty()) m_marqueeSavedSelections[row->trackId] = indices;
  }
}

// Returns true only when the rows really moved, so the caller's timer stops once the end of the
// scroll range is reached.
bool CAnimationTimelineDialog::ScrollRowsAtMarqueeEdge(POINT point) {
  if (!IsShown(m_rowScrollBar)) return false;
  CRect client;
  GetClientRect(&client);
  ClientToScreen(&client);
  const int top = IsShown(m_ruler) ? ScreenRectOf(m_ruler).bottom : client.top;
  const int bottom = IsShown(m_timeScrollBar) ? ScreenRectOf(m_timeScrollBar).top : client.bottom;
  // With the ruler ending at 200 and the lower limit at 600, y up to 216 scrolls up and y from 584
  // scrolls down.
  const int direction = point.y <= top + kEdgeBand ? -1 : (point.y >= bottom - kEdgeBand ? 1 : 0);
  if (direction == 0) return false;
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_ALL;
  if (!m_rowScrollBar.GetScrollInfo(&info)) return false;
  const int page = std::max(1, static_cast<int>(info.nPage));
  // The last position is nMax - page + 1: with nMax 499 and page 200 that is 300, so a step of 26
  // from 290 stops there. The inner max keeps the clamp's bounds in order when the page is larger
  // than the range.
  const int position =
      std::clamp(info.nPos + direction * kEdgeScrollStep, info.nMin, std::max(info.nMin, info.nMax - page + 1));
  if (position == info.nPos) return false;
  m_rowScrollOffset = position;
  m_rowScrollBar.SetScrollPos(position, TRUE);
  LayoutControls();
  Invalidate(FALSE);
  return true;
}

void CAnimationTimelineDialog::UpdateMarqueeSelection(POINT point) {
  if (!m_marqueeActive) return;
  m_marqueeLastPoint = point;
  // Read on every update, so the mode can change in the middle of a drag.
  const bool allTracks = KeyHeld(VK_CONTROL) && KeyHeld(VK_SHIFT);
  ShowMarqueeSelectAllTip(allTracks, point);
  // Scrolls before the strips are measured below, so the hits are taken with the rows in their new
  // places.
  SetMarqueeScrollTimer(ScrollRowsAtMarqueeEdge(point));

  const CRect frame = FrameBetween(m_marqueeStart, point);
  RemoveDrawnMarqueeFrame();
  std::vector<TrackStripRef> strips;
  CollectTrackStrips(strips, allTracks);

  double t0 = m_viewStart, t1 = m_viewStart;
  // In this mode the frame's height does not matter: its left and right edges give one time range,
  // measured on the ruler or else the main strip, for every strip.
  if (allTracks) {
    CRect area = ScreenRectOf(m_ruler);
    if (area.IsRectEmpty()) area = ScreenRectOf(m_keyStrip);
    auto timeAt = [&](int x) {
      // Without room between the two insets the division below would be by zero or less.
      if (area.Width() <= 2 * timeline::kTimeBarInset) return m_viewStart;
      // Clamped, so a drag past either end stops at the view's limit; halfway across a view from 0
      // to 4 gives 2.
      const double u = std::clamp(
          static_cast<double>(x - area.left - timeline::kTimeBarInset) / (area.Width() - 2 * timeline::kTimeBarInset),
          0.0, 1.0);
      return m_viewStart + u * (m_viewEnd - m_viewStart);
    };
    t0 = timeAt(frame.left);
    t1 = timeAt(frame.right);
    if (t1 < t0) std::swap(t0, t1);
  }

  for (const TrackStripRef& ref : strips) {
    if (!ref.strip || ON_UuidIsNil(ref.trackId)) continue;
    const auto saved = m_marqueeSavedSelections.find(ref.trackId);
    const bool hasSaved = m_marqueeAdditive && saved != m_marqueeSavedSelections.end();
    // Undoes what an earlier update selected on a strip the frame no longer reaches.
    auto restore = [&]() {
      if (hasSaved)
        ref.strip->SetSelectedKeys(saved->second);
      else
        ref.strip->ClearSelection();
    };
    std::vector<int> hits;
    if (allTracks) {
      // Dimmed strips belong to disabled tracks; the all-tracks mode passes over them, while a
      // plain frame can still select their keys.
      if (ref.strip->IsDimmed()) {
        restore();
        continue;
      }
      ref.strip->GetKeyIndicesInRange(t0, t1, hits);
    } else {
      CRect stripRect = ScreenRectOf(*ref.strip);
      CRect overlap;
      if (!overlap.IntersectRect(&stripRect, &frame)) {
        restore();
        continue;
      }
      // Only x counts here. Each strip converts the edges itself, because XToTime is given the
      // strip's client coordinates.
      POINT a{frame.left, frame.top}, b{frame.right, frame.top};
      ref.strip->ScreenToClient(&a);
      ref.strip->ScreenToClient(&b);
      double ta = ref.strip->XToTime(a.x), tb = ref.strip->XToTime(b.x);
      if (tb < ta) std::swap(ta, tb);
      ref.strip->GetKeyIndicesInRange(ta, tb, hits);
    }
    // Adds and never toggles: saved keys 1 and 4 with hits 4 and 5 give 1, 4, 5.
    std::vector<int> selection = hasSaved ? saved->second : std::vector<int>{};
    selection.insert(selection.end(), hits.begin(), hits.end());
    std::sort(selection.begin(), selection.end());
    selection.erase(std::unique(selection.begin(), selection.end()), selection.end());
    if (selection.empty())
      ref.strip->ClearSelection();
    else
      ref.strip->SetSelectedKeys(selection);
  }

  if (allTracks)
    DrawXorFrame(frame, RGB(255, 255, 0));
  else
    DrawFocusFrame(frame);
  m_marqueeDrawnFrame = frame;
  m_marqueeDrawnAllTracks = allTracks;
  if (allTracks) m_marqueeDrawnColour = RGB(255, 255, 0);
}

// With clear false, the selection left by the last update stands; with true, all key selections
// are dropped as well.
void CAnimationTimelineDialog::EndMarqueeSelection(bool clear) {
  if (!m_marqueeActive) return;
  RemoveDrawnMarqueeFrame();
  m_marqueeActive = false;
  m_marqueeAdditive = false;
  m_marqueeSavedSelections.clear();
  m_marqueeDrawnAllTracks = false;
  m_marqueeDrawnColour = 0;
  ShowMarqueeSelectAllTip(false, m_marqueeLastPoint);
  SetMarqueeScrollTimer(false);
  if (clear) ClearAllKeySelections();
}

// ---- rows ----

void CAnimationTimelineDialog::SelectTrackRow(int nameControlId, bool toggle) {
  if (!m_animationManager) return;
  TimelineTrackRow* row = nullptr;
  for (const auto& candidate : m_rows)
    if (candidate->nameId == nameControlId) {
      row = candidate.get();
      break;
    }
  if (!row || ON_UuidIsNil(row->trackId)) return;
  const ON_UUID trackId = row->trackId;
  SetUserPickedTrack(trackId);
  // Decided before the active id changes below. Clicking the track that is already active keeps
  // its key selection.
  const bool becomesActive = !(m_hasActiveTrack && trackId == m_activeTrackId);
  if (becomesActive) ClearAllKeySelections();
  if (toggle) {
    // erase returns 0 for a track not in the set, which is then added. A track toggled off still
    // becomes the active one.
    if (!m_selectedTracks.erase(trackId)) m_selectedTracks.insert(trackId);
  } else {
    m_selectedTracks.clear();
    m_selectedTracks.insert(trackId);
  }
  m_anchorTrackId = trackId;
  SelectTrackObjects(std::vector<ON_UUID>(m_selectedTracks.begin(), m_selectedTracks.end()));
  if (becomesActive) {
    m_activeTrackId = trackId;
    m_hasActiveTrack = true;
    RefreshActiveTrackDisplay();
  } else {
    UpdateRowHighlights();
  }
  SyncInspectorToActiveTrack();
}

void CAnimationTimelineDialog::BeginRowMarquee(POINT point, bool additive) {
  if (m_rowMarqueeActive) EndRowMarquee();
  m_rowMarqueeActive = true;
  m_rowMarqueeAdditive = additive;
  m_rowMarqueeStart = point;
  m_rowMarqueeRect.SetRectEmpty();
  // Copied before the clear below, as an additive drag builds on it.
  m_rowMarqueeSavedSelection = m_selectedTracks;
  if (!additive) m_selectedTracks.clear();
  UpdateRowHighlights();
  SyncInspectorToActiveTrack();
}

void CAnimationTimelineDialog::UpdateRowMarquee(POINT point) {
  if (!m_rowMarqueeActive) return;
  const CRect frame = FrameBetween(m_rowMarqueeStart, point);
  // Erases the previous frame; on the first move it is still empty and nothing is drawn.
  DrawFocusFrame(m_rowMarqueeRect);
  DrawFocusFrame(frame);
  m_rowMarqueeRect = frame;
  std::set<ON_UUID, ON_UuidByteLess> touched;
  // Starts from the saved set, not the current one, so rows the frame has left drop out again.
  if (m_rowMarqueeAdditive) touched = m_rowMarqueeSavedSelection;
  for (const auto& row : m_rows) {
    if (ON_UuidIsNil(row->trackId) || !row->nameLabel || !IsShown(*row->nameLabel)) continue;
    CRect rowRect = ScreenRectOf(*row->nameLabel);
    // The check box counts as part of the row, so a frame touching only the box selects the track
    // too.
    if (row->checkBox && IsShown(*row->checkBox)) {
      const CRect box = ScreenRectOf(*row->checkBox);
      rowRect.UnionRect(&rowRect, &box);
    }
    CRect overlap;
    if (overlap.IntersectRect(&rowRect, &frame)) touched.insert(row->trackId);
  }
  if (touched != m_selectedTracks) {
    m_selectedTracks = std::move(touched);
    UpdateRowHighlights();
  }
}

void CAnimationTimelineDialog::EndRowMarquee() {
  if (!m_rowMarqueeActive) return;
  DrawFocusFrame(m_rowMarqueeRect);
  m_rowMarqueeRect.SetRectEmpty();
  m_rowMarqueeActive = false;
  m_rowMarqueeAdditive = false;
  m_rowMarqueeSavedSelection.clear();
  // Objects are selected once, at the end; during the drag only the row highlights follow.
  SelectTrackObjects(std::vector<ON_UUID>(m_selectedTracks.begin(), m_selectedTracks.end()));
  UpdateRowHighlights();
}
