// Track rows: their time widgets, control ids and lookups.
#include "timeline/AnimationTimelineDialog.h"
#include "timeline/TimelineDialogWindows.h"
#include "timeline/RowControlIds.h"

namespace {

// Only the window goes; the C++ object stays with the row, so a caller can still move it into
// m_retiredRows. DestroyAllRows passes both time widgets although EnsureRowTimeWidget leaves a row
// just one, so a null pointer is a normal argument.
void DestroyRowWidget(CWnd* widget) {
  if (HasWindow(widget)) widget->DestroyWindow();
}

// Creates a row's hidden time widget window with the panel font.
template <class Widget>
void CreateTimeWidgetWindow(Widget& widget, CWnd* parent, int id, CFont& panelFont) {
  // An existing window keeps its id, which lets EnsureRowTimeWidget pass through here on each
  // refresh. Id 0 means "no control" in a row and FindRowByControlId refuses it, so a window
  // created with it could not be traced to its row.
  if (HasWindow(&widget) || id == 0) return;
  const DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | 0x100;
  if (!widget.Create(L"", style, CRect(0, 0, 0, 0), parent, static_cast<UINT>(id))) return;
  if (panelFont.GetSafeHandle()) widget.SetFont(&panelFont, FALSE);
  widget.ShowWindow(SW_HIDE);
}

}  // namespace

// The callback reports an id as taken if another row has it as stripId or clipBarId. Both are
// checked because FindRowByControlId matches either one, and a shared id would route a command to
// the wrong row.
int CAnimationTimelineDialog::AllocateStripId(const TimelineTrackRow& row) {
  return timeline::AllocateRowControlId(timeline::kStripIds, m_nextStripId, row.stripId, [&](int id) {
    for (const auto& other : m_rows)
      if (other.get() != &row && (other->stripId == id || other->clipBarId == id)) return true;
    return false;
  });
}

int CAnimationTimelineDialog::AllocateClipBarId(const TimelineTrackRow& row) {
  return timeline::AllocateRowControlId(timeline::kClipBarIds, m_nextClipBarId, row.clipBarId, [&](int id) {
    for (const auto& other : m_rows)
      if (other.get() != &row && (other->stripId == id || other->clipBarId == id)) return true;
    return false;
  });
}

// With no row to pass, 0 stands for the present id. OnCtlColor recognises name labels by ids 63000
// to 63999, so a label outside them would lose its row colours.
int CAnimationTimelineDialog::AllocateNameId() {
  return timeline::AllocateRowControlId(timeline::kNameIds, m_nextNameId, 0, [&](int id) {
    for (const auto& other : m_rows)
      if (other->nameId == id) return true;
    return false;
  });
}

int CAnimationTimelineDialog::AllocateCheckBoxId() {
  return timeline::AllocateRowControlId(timeline::kCheckBoxIds, m_nextCheckBoxId, 0, [&](int id) {
    for (const auto& other : m_rows)
      if (other->checkId == id) return true;
    return false;
  });
}

int CAnimationTimelineDialog::AllocateBadgeId() {
  return timeline::AllocateRowControlId(timeline::kBadgeIds, m_nextLinkBadgeId, 0, [&](int id) {
    for (const auto& other : m_rows)
      if (other->badgeId == id) return true;
    return false;
  });
}

void CAnimationTimelineDialog::EnsureRowTimeWidget(TimelineTrackRow& row) {
  if (row.kind != 0) {
    if (row.strip) {
      DestroyRowWidget(row.strip.get());
      // The empty row is just a carrier that keeps the old widget alive until the posted release,
      // as in DestroyAllRows: that widget's own notification may have led here.
      auto retired = std::make_unique<TimelineTrackRow>();
      retired->strip = std::move(row.strip);
      m_retiredRows.push_back(std::move(retired));
      if (m_hWnd) PostMessage(kReleaseRetiredRowsMessage, 0, 0);
    }
    row.stripId = 0;
    if (!row.clipBar) row.clipBar = std::make_unique<CAnimationClipControl>();
    row.clipBarId = AllocateClipBarId(row);
    // Before the dialog has a window, the widget still takes range and time; a later call creates
    // its window.
    if (m_hWnd) CreateTimeWidgetWindow(*row.clipBar, this, row.clipBarId, m_panelFont);
    row.clipBar->SetVisibleRange(m_viewStart, m_viewEnd);
    if (HasWindow(row.clipBar.get())) row.clipBar->Invalidate(FALSE);
    row.clipBar->SetCurrentTime(m_currentTime);
  } else {
    if (row.clipBar) {
      DestroyRowWidget(row.clipBar.get());
      auto retired = std::make_unique<TimelineTrackRow>();
      retired->clipBar = std::move(row.clipBar);
      m_retiredRows.push_back(std::move(retired));
      if (m_hWnd) PostMessage(kReleaseRetiredRowsMessage, 0, 0);
    }
    row.clipBarId = 0;
    if (!row.strip) row.strip = std::make_unique<CKeyframeRangeBar>();
    row.stripId = AllocateStripId(row);
    if (m_hWnd) CreateTimeWidgetWindow(*row.strip, this, row.stripId, m_panelFont);
    row.strip->SetVisibleRange(m_viewStart, m_viewEnd);
    if (HasWindow(row.strip.get())) row.strip->Invalidate(FALSE);
    row.strip->SetCurrentTime(m_currentTime);
  }
}

void CAnimationTimelineDialog::RefreshRowTimeWidget(TimelineTrackRow& row) {
  // This may replace the widget, so the pointer below must be fetched after it.
  EnsureRowTimeWidget(row);
  CTimelineControlBase* widget = row.kind != 0 ? static_cast<CTimelineControlBase*>(row.clipBar.get())
                                               : static_cast<CTimelineControlBase*>(row.strip.get());
  if (!widget) return;
  widget->SetVisibleRange(m_viewStart, m_viewEnd);
  if (HasWindow(widget)) widget->Invalidate(FALSE);
  if (row.clipBar) row.clipBar->SetCurrentTime(m_currentTime);
  if (row.strip) row.strip->SetCurrentTime(m_currentTime);
}

void CAnimationTimelineDialog::DestroyAllRows() {
  for (auto& row : m_rows) {
    DestroyRowWidget(row->strip.get());
    DestroyRowWidget(row->clipBar.get());
    DestroyRowWidget(row->nameLabel.get());
    DestroyRowWidget(row->badge.get());
    DestroyRowWidget(row->checkBox.get());
    // A widget of the row may be inside a notification to the dialog: its
    // object is freed when the posted release arrives.
    m_retiredRows.push_back(std::move(row));
  }
  // The moves left null pointers in m_rows, which the lookups would dereference.
  m_rows.clear();
  if (!m_retiredRows.empty() && m_hWnd) PostMessage(kReleaseRetiredRowsMessage, 0, 0);
  // Numbering can restart because the windows that had these ids are already destroyed.
  m_nextStripId = 60000;
  m_nextClipBarId = 62000;
  m_nextNameId = 63000;
  m_nextLinkBadgeId = 67000;
  m_nextCheckBoxId = 64000;
}

TimelineTrackRow* CAnimationTimelineDialog::FindRowByTrackId(const ON_UUID& trackId) const {
  if (trackId == ON_nil_uuid) return nullptr;
  for (const auto& row : m_rows)
    if (row->trackId == trackId) return row.get();
  return nullptr;
}

TimelineTrackRow* CAnimationTimelineDialog::FindRowByControlId(int controlId) const {
  // A row's unused time widget has id 0, so without this test 0 would match the first row.
  if (controlId == 0) return nullptr;
  for (const auto& row : m_rows)
    if (row->stripId == controlId || row->clipBarId == controlId) return row.get();
  return nullptr;
}
