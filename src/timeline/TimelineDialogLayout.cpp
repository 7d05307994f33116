// Panel layout: toolbar, ruler row, track rows, scroll bars and the bottom
// strip. The numbers come from the headless rules of TimelineLayout.h; this
// file only measures windows and moves them there.
#include <algorithm>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "common/Localization.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_object.h"
#include "timeline/AnimationTimelineDialog.h"
#include "timeline/TimelineDialogWindows.h"
#include "timeline/TimelineIdHash.h"
#include "timeline/TimelineLayout.h"
#include "timeline/TimelineRefreshCache.h"
#include "timeline/TimelineRowRules.h"
#include "timeline/TimelineTrackLookup.h"
#include "widgets/ThemePalette.h"

using timeline::OverflowGroup;
using timeline::PixelRect;
using timeline::ToolbarButton;
namespace L = timeline::layout;

namespace {

// Places the child windows of the timeline dialog at rectangles from the timeline layout
// functions, and creates the scroll bars, row check boxes, labels and badges when first needed.
// LayoutControls works downwards: toolbar, ruler row, scroll offset, then the track rows through
// LayoutTrackRows, and last the bottom strip and playhead overlay. The clamped m_trackColumnWidth
// and m_rowScrollOffset are shared by both methods and have to be settled before the rows are laid
// out. Hide and Place do nothing for a control without a window, so optional controls can be
// passed without a check.
void Hide(CWnd& wnd) {
  if (HasWindow(wnd)) wnd.ShowWindow(SW_HIDE);
}

// Placing also shows the window, so a control hidden by an earlier pass comes back as soon as it
// is placed. Code that wants a control hidden in this pass has to call Hide after Place, not
// before.
void Place(CWnd& wnd, const PixelRect& r) {
  if (!HasWindow(wnd)) return;
  wnd.MoveWindow(r.left, r.top, r.Width(), r.Height(), TRUE);
  wnd.ShowWindow(SW_SHOW);
}

// A button's size at a target height: its ideal size, else the target when
// its window exists and 0 when it does not.
CSize ButtonSize(const CAddKeyButton& button, int target) {
  if (!HasWindow(button)) return CSize(0, 0);
  const CSize ideal = button.GetIdealSize(target);
  return CSize(ideal.cx > 0 ? ideal.cx : target, ideal.cy > 0 ? ideal.cy : target);
}

// Sets the window text only when it differs, so an unchanged label does not repaint.
void SetTextIfChanged(CWnd& wnd, const wchar_t* text) {
  CString current;
  wnd.GetWindowText(current);
  if (current != text) wnd.SetWindowText(text);
}

}  // namespace

// Without a window the client width counts as 0, so the shared rule still gets a defined input.
int CAnimationTimelineDialog::ClampTrackColumnWidth(int width) const {
  CRect client(0, 0, 0, 0);
  if (m_hWnd) GetClientRect(&client);
  return timeline::ClampTrackColumnWidth(width, client.Width());
}

// Runs a whole layout pass and returns at once when there is no window. The clamped column width
// and scroll offset are written back to the members, so later passes start from the clamped values
// and not from those asked for earlier.
void CAnimationTimelineDialog::LayoutControls() {
  if (!m_hWnd) return;
  CRect client;
  GetClientRect(&client);
  m_trackColumnWidth = ClampTrackColumnWidth(m_trackColumnWidth);
  const int left = client.left + L::kOuterMargin;
  const int right = client.right - L::kOuterMargin;
  const int y0 = client.top + L::kOuterMargin;

  Hide(m_fpsLabel);
  Hide(m_fpsCombo);

  // Nothing in this block reads the track column width or the row scroll offset, so it is skipped
  // during a divider drag. The toolbar windows and m_overflow then keep what the last full pass
  // gave them.
  if (!m_dividerDragging) {
    Hide(m_vertDividers[0]);

    // Frame fields: wide enough for their label and the largest frame.
    auto measure = [this](const wchar_t* label) {
      CClientDC dc(this);
      CFont* font = m_panelFont.GetSafeHandle() ? &m_panelFont : GetFont();
      CFont* old = font ? dc.SelectObject(font) : nullptr;
      CString text;
      if (!label || !*label)
        text.Format(L"%d", 999999);
      else
        text.Format(L"%s %d", label, 999999);
      const CSize extent = dc.GetTextExtent(text);
      // The old font goes back in before the DC is released, because GDI cannot delete a font that
      // is still selected into a device context.
      if (old) dc.SelectObject(old);
      return timeline::FrameFieldWidth(extent.cx);
    };
    const bool startExists = HasWindow(m_startField);
    const bool endExists = HasWindow(m_endField);
    const int startWidth = startExists ? measure(Tr("ui.timeline.start_frame.short", L"Start")) : 0;
    const int endWidth = endExists ? measure(Tr("ui.timeline.end_frame.short", L"End")) : 0;

    struct Entry {
      ToolbarButton role;
      CAddKeyButton* button;
    };
    // Ties each role to its button so that one loop can gather the sizes. The placing code further
    // down names the buttons again, one by one, so a new button needs an entry here and a call
    // there.
    const Entry entries[] = {
        {ToolbarButton::GoToStart, &m_btnStart},
        {ToolbarButton::Previous, &m_btnPrevFrame},
        {ToolbarButton::Play, &m_btnPlay},
        {ToolbarButton::Next, &m_btnNextFrame},
        {ToolbarButton::GoToEnd, &m_btnEnd},
        {ToolbarButton::Loop, &m_btnLoop},
        {ToolbarButton::AddKey, &m_btnAddKey},
        {ToolbarButton::Export, &m_btnExport},
        {ToolbarButton::BZ1, &m_btnBZ1},
        {ToolbarButton::Preview, &m_btnPreview},
        {ToolbarButton::Experimental, &m_btnExperimental},
        {ToolbarButton::Settings, &m_btnSettings},
        {ToolbarButton::Language, &m_btnLanguage},
        {ToolbarButton::Announcements, &m_btnAnnouncements},
        {ToolbarButton::More, &m_btnMore},
    };
    CSize sizes[static_cast<int>(ToolbarButton::Count)];
    timeline::ToolbarInput input;
    input.left = left;
    input.right = right;
    input.startFieldWidth = startWidth;
    input.endFieldWidth = endWidth;
    input.compact = m_compactToolbar;
    for (const Entry& e : entries) {
      CSize size = ButtonSize(*e.button, L::kToolbarButton);
      // Play is raised to at least 34 pixels each way, so an ideal size of 28 by 28 becomes 34 by
      // 34. This happens before the width goes into the input, so that the fit and the placement
      // use the same number.
      if (e.role == ToolbarButton::Play) size = CSize(std::max<int>(34, size.cx), std::max<int>(34, size.cy));
      sizes[static_cast<int>(e.role)] = size;
      input.width[static_cast<int>(e.role)] = size.cx;
    }
    const timeline::ToolbarFit fit = timeline::FitToolbar(input);
    for (int i = 0; i < static_cast<int>(OverflowGroup::Count); ++i) m_overflow[i] = fit.overflow[i];

    int x = left;
    // Places one button at the running x and moves x past it, so the order of the calls is the
    // order on screen. A button that is not shown or has no size is hidden and leaves x alone,
    // which closes the gap. Each button is centred in the toolbar band: one 8 pixels lower than
    // the band starts 4 pixels below y0.
    auto placeButton = [&](ToolbarButton role, CAddKeyButton& button, bool shown) {
      const CSize size = sizes[static_cast<int>(role)];
      if (!shown || size.cx <= 0 || size.cy <= 0) {
        Hide(button);
        return;
      }
      const int top = y0 + (L::kToolbarBand - static_cast<int>(size.cy)) / 2;
      Place(button, {x, top, x + static_cast<int>(size.cx), top + static_cast<int>(size.cy)});
      x += size.cx;
    };
    auto placeSeparator = [&](CWnd& divider) {
      Place(divider, {x, y0 + 2, x + L::kSeparatorWidth, y0 + 2 + L::kSeparatorHeight});
      x += L::kSeparatorWidth;
    };

    placeButton(ToolbarButton::GoToStart, m_btnStart, fit.Shown(ToolbarButton::GoToStart));
    placeButton(ToolbarButton::Previous, m_btnPrevFrame, fit.Shown(ToolbarButton::Previous));
    placeButton(ToolbarButton::Play, m_btnPlay, true);
    placeButton(ToolbarButton::Next, m_btnNextFrame, fit.Shown(ToolbarButton::Next));
    placeButton(ToolbarButton::GoToEnd, m_btnEnd, fit.Shown(ToolbarButton::GoToEnd));
    placeButton(ToolbarButton::Loop, m_btnLoop, fit.Shown(ToolbarButton::Loop));
    placeSeparator(m_vertDividers[1]);
    placeButton(ToolbarButton::AddKey, m_btnAddKey, true);
    Hide(m_btnBZ1);
    Hide(m_btnPreview);
    Hide(m_btnRemoveKey);
    Hide(m_btnAddTrack);
    // The separator before Export is shown and hidden together with it, so no separator is left at
    // the end of the left group.
    if (fit.Shown(ToolbarButton::Export)) {
      placeSeparator(m_vertDividers[2]);
      placeButton(ToolbarButton::Export, m_btnExport, true);
    } else {
      Hide(m_vertDividers[2]);
      Hide(m_btnExport);
    }

    const int rw = fit.rightWidth;
    const int fw = fit.fieldsWidth;
    const int divider = rw > 0 && fw > 0 ? L::kSeparatorWidth : 0;
    // The right group is measured first and then placed left to right from a start that makes it
    // end at the right margin. With right at 800, buttons of 120, a separator of 10 and fields of
    // 150, it starts at 520. In a panel too narrow for that it starts at the left margin instead.
    x = std::max(left, right - (rw + divider + fw));
    placeButton(ToolbarButton::Experimental, m_btnExperimental, fit.Shown(ToolbarButton::Experimental));
    placeButton(ToolbarButton::Settings, m_btnSettings, fit.Shown(ToolbarButton::Settings));
    placeButton(ToolbarButton::Language, m_btnLanguage, fit.Shown(ToolbarButton::Language));
    placeButton(ToolbarButton::Announcements, m_btnAnnouncements, fit.Shown(ToolbarButton::Announcements));
    placeButton(ToolbarButton::More, m_btnMore, fit.Shown(ToolbarButton::More));
    if (divider > 0) {
      Place(m_vertDividers[3], {x, y0 + 2, x + L::kSeparatorWidth, y0 + 28});
      x += L::kSeparatorWidth;
    } else {
      Hide(m_vertDividers[3]);
    }
    if (fit.fieldsShown && fw > 0) {
      if (startExists) {
        // The gap is added only when both fields exist, so that a lone start field has no empty
        // space reserved after it.
        Place(m_startField, {x, y0, x + startWidth, y0 + L::kFrameFieldHeight});
        x += startWidth + (endExists ? L::kFrameFieldGap : 0);
      }
      if (endExists) Place(m_endField, {x, y0, x + endWidth, y0 + L::kFrameFieldHeight});
    } else {
      Hide(m_startField);
      Hide(m_endField);
    }
  }

  // Ruler row: the timecode in the track column, the ruler over the time area.
  const int y1 = y0 + L::kToolbarPitch;
  Hide(m_trackLabel);
  const int c = m_trackColumnWidth;
  // Left edge of the time area, just past the splitter. The ruler and the time scroll bar both run
  // from here to the content's right edge, which keeps them aligned.
  const int tl = left + c + L::kSplitter;
  Place(m_timecodeLabel, {left, y1, left + c, y1 + L::kRulerRow});
  const bool rulerExists = HasWindow(m_ruler);
  // The extra pixel below the ruler is for the horizontal divider line. Without a ruler the rows
  // move up to the top of its row.
  const int rowsTop = rulerExists ? y1 + L::kRulerRow + 1 : y1;

  timeline::RowsAreaInput area;
  area.left = left;
  area.right = right;
  area.rowsTop = rowsTop;
  area.bottom = client.bottom - L::kBottomStrip;
  area.timeLeft = tl;
  area.rowCount = static_cast<int>(m_rows.size());
  area.scrollOffset = m_rowScrollOffset;
  area.scrollBarWidth = ::GetSystemMetrics(SM_CXVSCROLL);
  const timeline::RowsAreaLayout rows = timeline::LayOutRowsArea(area);
  // In a panel too short for any rows the strip's top can lie above rowsTop. The maximum then
  // gives an empty band instead of one with negative height.
  const int bottom = std::max(rowsTop, area.bottom);
  const int cr = rows.contentRight;
  // The offset returned by the rule replaces the member before the scroll position and the top of
  // the first row are taken from it, so the bar and the rows agree.
  m_rowScrollOffset = rows.scrollOffset;

  Place(m_ruler, {tl, y1, cr, y1 + L::kRulerRow});
  Place(m_horzDivider, {left, y1 + L::kRulerRow, cr, y1 + L::kRulerRow + 1});

  if (rows.scrollBar) {
    const PixelRect barRect{cr, rowsTop, right, bottom};
    if (HasWindow(m_rowScrollBar))
      Place(m_rowScrollBar, barRect);
    else
      m_rowScrollBar.Create(WS_CHILD | WS_VISIBLE | SBS_VERT,
                            CRect(barRect.left, barRect.top, barRect.right, barRect.bottom), this, 3102);
    if (HasWindow(m_rowScrollBar)) {
      SCROLLINFO info{};
      info.cbSize = sizeof(info);
      info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
      info.nMin = 0;
      // A Windows scroll bar can reach at most nMax - nPage + 1. For 500 pixels of content and 200
      // visible, nMax is 499 and the furthest position is 300, which puts the last row exactly at
      // the bottom of the band.
      info.nMax = std::max(0, rows.contentHeight - 1);
      info.nPage = static_cast<UINT>(std::max(1, rows.visibleHeight));
      info.nPos = m_rowScrollOffset;
      m_rowScrollBar.SetScrollInfo(&info, TRUE);
      m_rowScrollBar.EnableWindow(TRUE);
    }
  } else {
    Hide(m_rowScrollBar);
  }

  Place(m_trackDivider, {tl - L::kSplitter, y1, tl, client.bottom - L::kBottomStrip});

  // The first row starts above the band by the scroll offset: with an offset of 30 its top lies 30
  // pixels above rowsTop. The band limits go along so that rows outside them can be hidden.
  LayoutTrackRows(left, cr, rowsTop - m_rowScrollOffset, L::kRowHeight, L::kRowHeight, 0, rowsTop, bottom);

  Hide(m_trackList);

  const PixelRect timeBar{tl, client.bottom - L::kBottomStrip, cr, client.bottom};
  if (HasWindow(m_timeScrollBar)) {
    Place(m_timeScrollBar, timeBar);
  } else if (m_timeScrollBar.Create(WS_CHILD | WS_VISIBLE,
                                    CRect(timeBar.left, timeBar.top, timeBar.right, timeBar.bottom), this, 3093)) {
    m_timeScrollBar.EnableWindow(FALSE);
  }
  UpdateHorizontalScrollRange();
  UpdateHorizontalScrollPos();

  // Bottom strip of the track column: theme and hint from the left, show-all
  // and add-axis from the right; a button that would overlap is hidden.
  CAddKeyButton* leftButtons[] = {&m_btnTheme, &m_btnHistoryHint};
  CAddKeyButton* rightButtons[] = {&m_btnZoomReset, &m_btnAddAxis};
  // Each strip list runs parallel to its list of buttons: entry i of one describes entry i of the
  // other. Buttons without a window are left out of both, so they take up no width, and the two
  // lists must stay in step until the rectangles are applied.
  std::vector<timeline::StripButton> leftStrip, rightStrip;
  std::vector<CAddKeyButton*> leftPlaced, rightPlaced;
  for (CAddKeyButton* b : leftButtons) {
    if (!HasWindow(*b)) continue;
    leftStrip.push_back({static_cast<int>(b->GetIdealSize(L::kBottomStrip).cx), false, {}});
    leftPlaced.push_back(b);
  }
  for (CAddKeyButton* b : rightButtons) {
    if (!HasWindow(*b)) continue;
    rightStrip.push_back({static_cast<int>(b->GetIdealSize(L::kBottomStrip).cx), false, {}});
    rightPlaced.push_back(b);
  }
  timeline::LayOutBottomStrip(left, tl - L::kSplitter, client.bottom, leftStrip, rightStrip);
  for (size_t i = 0; i < leftStrip.size(); ++i) {
    if (leftStrip[i].shown)
      Place(*leftPlaced[i], leftStrip[i].rect);
    else
      Hide(*leftPlaced[i]);
  }
  for (size_t i = 0; i < rightStrip.size(); ++i) {
    if (rightStrip[i].shown)
      Place(*rightPlaced[i], rightStrip[i].rect);
    else
      Hide(*rightPlaced[i]);
  }

  // Comes last, when the ruler, the rows and the scroll bars already have their places for this
  // pass.
  UpdatePlayheadOverlay();
}

// Walks m_rows once from top and returns the y below the last row, spacing included: three rows of
// 24 from 100 without spacing give 172. top may lie above bandTop when the list is scrolled.
// m_keyStrip and m_clipBar exist once for the whole dialog and are moved onto the active row in
// place of that row's own strip or bar.
int CAnimationTimelineDialog::LayoutTrackRows(int left, int right, int top, int keyRowHeight, int clipRowHeight,
                                              int spacing, int bandTop, int bandBottom) {
  const ThemeControlPalette& palette = GetThemeControlPalette();
  CRhinoDoc* doc = RhinoApp().ActiveDoc();

  // One query for any selected object in the document. When there is none, the object lookup for
  // each row below is skipped.
  bool anySelected = false;
  if (doc) {
    CRhinoObjectIterator it(*doc, CRhinoObjectIterator::normal_or_locked_objects,
                            CRhinoObjectIterator::active_and_reference_objects);
    it.EnableSelectedFilter(true);
    anySelected = it.First() != nullptr;
  }
  // Used after the loop to tell a rename whose row has left the list from one whose row is only
  // scrolled out of view.
  const bool renameTargetListed = m_renaming && m_renameTrackId != ON_nil_uuid && FindRowByTrackId(m_renameTrackId);

  // One copy of the clip records per pass (a refresh's own list while one
  // runs: every row is one of its tracks): each row needs its owner track
  // and objects.
  std::vector<AnimationClip> clips;
  // The map holds pointers into clips or into the refresh cache's list, so neither may be changed
  // or resized before the loop over the rows has ended.
  timeline::IdMap<const AnimationClip*> clipById;
  if (m_animationManager && !m_rows.empty()) {
    const bool listed = m_refreshCache && m_refreshCache->listed;
    if (!listed) clips = m_animationManager->GetAllClips();
    const std::vector<AnimationClip>& source = listed ? m_refreshCache->tracks : clips;
    clipById.reserve(source.size());
    for (const AnimationClip& clip : source) clipById[clip.clipId] = &clip;
  }
  // The tracks of each master (CountLinkedTracks: the listed tracks whose
  // root it is), counted for every master in one walk, once a badge needs it.
  timeline::IdMap<int> linkCounts;
  bool linkCountsKnown = false;

  bool keyStripPlaced = false;
  bool clipBarPlaced = false;
  bool renameShown = false;
  CFont* dialogFont = GetFont();
  int y = top;
  int n = 0;
  for (const auto& rowPtr : m_rows) {
    TimelineTrackRow& row = *rowPtr;
    // Has to run before the row's strip or clipBar is used. Both are still checked for null below,
    // since a row uses one or the other depending on its kind.
    EnsureRowTimeWidget(row);
    const bool active = m_activeTrackId != ON_nil_uuid && m_activeTrackId == row.trackId;
    const int h = row.kind != 0 ? clipRowHeight : keyRowHeight;

    const auto clipIt = clipById.find(row.trackId);
    const AnimationClip* clip = clipIt != clipById.end() ? clipIt->second : nullptr;
    AnimationTrack* track = clip && m_animationManager && clip->ownerTrackId != ON_nil_uuid
                                ? m_animationManager->GetTrackById(clip->ownerTrackId)
                                : nullptr;
    // A row without an owner track counts as enabled.
    const bool enabled = track ? track->IsEnabled() : true;

    // A row is highlighted when its track is in m_selectedTracks or when its object is selected in
    // Rhino. If the track gives no object, the clip's first member stands for the row, and the
    // other members are not looked at.
    bool selected = m_selectedTracks.count(row.trackId) != 0;
    if (!selected && anySelected && doc && m_animationManager) {
      ON_UUID objectId = track ? track->GetObjectId() : ON_nil_uuid;
      if (objectId == ON_nil_uuid && clip && !clip->members.empty()) objectId = clip->members.front();
      if (objectId != ON_nil_uuid) {
        const CRhinoObject* object = doc->LookupObject(objectId);
        selected = object && !object->IsDeleted() && object->IsSelected();
      }
    }
    // The stripes follow n, which also counts rows outside the band, so a row keeps its shade
    // while the list scrolls.
    COLORREF colour;
    if (selected)
      colour = palette[enabled ? kThemeRowSelected : kThemeRowSelectedDisabled];
    else if (enabled)
      colour = palette[n % 2 == 0 ? kThemeFieldBackground : kThemeRowOdd];
    else
      colour = palette[n % 2 == 0 ? kThemeRowEvenDisabled : kThemeRowOddDisabled];

    // The badge is decided before the cells, since it narrows the label.
    bool withBadge = false;
    CString badgeText;
    int linkCount = 0;
    bool masterRow = false;
    bool linkedRow = false;
    // First pass without a badge, only to learn whether the row is visible and has room for one.
    // The cells are computed again once withBadge is known.
    const timeline::RowCells probe =
        timeline::LayOutRowCells(left, right, m_trackColumnWidth, y, h, bandTop, bandBottom, false);
    if (probe.visible && m_animationManager && track && track->IsKeyframeDriven() && probe.badgeSize > 0) {
      const ON_UUID master = m_animationManager->ResolveLinkMaster(track->GetTrackId());
      if (master != ON_nil_uuid) {
        // Each track adds one to the root it resolves to. If B and C resolve to A, and A to
        // itself, the badge on all three rows reads 3. A panel where no row needs a badge never
        // makes this walk.
        if (!linkCountsKnown) {
          for (const AnimationManager::TrackListEntry& entry : m_animationManager->GetTrackList()) {
            const ON_UUID root = m_animationManager->ResolveLinkMaster(entry.trackId);
            if (root != ON_nil_uuid) ++linkCounts[root];
          }
          linkCountsKnown = true;
        }
        const auto counted = linkCounts.find(master);
        linkCount = std::max(1, counted == linkCounts.end() ? 0 : counted->second);
        badgeText.Format(L"%d", linkCount);
        linkedRow = track->IsLinked();
        masterRow = !linkedRow && master == track->GetTrackId();
        withBadge = true;
      }
    }
    const timeline::RowCells cells =
        timeline::LayOutRowCells(left, right, m_trackColumnWidth, y, h, bandTop, bandBottom, withBadge);

    // The row's windows are hidden, and the shared strip and bar too if the row is active. y and n
    // still advance, otherwise the rows after it would move up and swap stripes.
    if (!cells.visible) {
      for (CWnd* widget : {static_cast<CWnd*>(row.checkBox.get()), static_cast<CWnd*>(row.nameLabel.get()),
                           static_cast<CWnd*>(row.badge.get()), static_cast<CWnd*>(row.strip.get()),
                           static_cast<CWnd*>(row.clipBar.get())})
        if (widget) Hide(*widget);
      if (active) {
        Hide(m_keyStrip);
        Hide(m_clipBar);
      }
      y += spacing + h;
      ++n;
      continue;
    }

    const CRect checkRect(cells.check.left, cells.check.top, cells.check.right, cells.check.bottom);
    // Row windows are created the first time the row becomes visible. The id is kept in the row,
    // so a failed Create is tried again with the same id in the next pass, and an id of 0 means
    // that none is allocated. The row takes ownership only after Create succeeds. The label and
    // the badge below follow the same pattern.
    if (!row.checkBox) {
      if (row.checkId == 0) row.checkId = AllocateCheckBoxId();
      if (row.checkId != 0) {
        auto box = std::make_unique<CButton>();
        if (box->Create(L"", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, checkRect, this, static_cast<UINT>(row.checkId)))
          row.checkBox = std::move(box);
      }
    } else {
      Place(*row.checkBox, cells.check);
    }
    if (row.checkBox && HasWindow(*row.checkBox)) {
      const int state = enabled ? BST_CHECKED : BST_UNCHECKED;
      if (row.checkBox->GetCheck() != state) row.checkBox->SetCheck(state);
    }

    const CRect labelRect(cells.label.left, cells.label.top, cells.label.right, cells.label.bottom);
    if (!row.nameLabel) {
      if (row.nameId == 0) row.nameId = AllocateNameId();
      if (row.nameId != 0) {
        auto label = std::make_unique<CTrackInfoText>();
        if (label->Create(L"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, labelRect, this, static_cast<UINT>(row.nameId))) {
          if (dialogFont) label->SetFont(dialogFont, TRUE);
          row.nameLabel = std::move(label);
        }
      }
    } else {
      Place(*row.nameLabel, cells.label);
    }

    if (withBadge) {
      const CRect badgeRect(cells.badge.left, cells.badge.top, cells.badge.right, cells.badge.bottom);
      if (!row.badge) {
        if (row.badgeId == 0) row.badgeId = AllocateBadgeId();
        if (row.badgeId != 0) {
          auto badge = std::make_unique<CTrackLinkBadge>();
          if (badge->Create(L"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, badgeRect, this, static_cast<UINT>(row.badgeId))) {
            if (dialogFont) badge->SetFont(dialogFont, TRUE);
            row.badge = std::move(badge);
          }
        }
      } else {
        Place(*row.badge, cells.badge);
      }
      if (row.badge) {
        // Only a master that other tracks follow gets the green badge: a count of 3 is green, a
        // count of 1 stays grey. Linked rows get a slightly lighter grey.
        const bool strong = masterRow && linkCount > 1;
        COLORREF fill = RGB(200, 200, 200), border = RGB(150, 150, 150), text = RGB(60, 60, 60);
        if (strong) {
          fill = RGB(46, 204, 113);
          border = RGB(35, 155, 86);
          text = RGB(255, 255, 255);
        } else if (linkedRow) {
          fill = RGB(210, 210, 210);
        }
        row.badge->SetBadge(badgeText, masterRow, colour, text, fill, border);
      }
    } else if (row.badge) {
      Hide(*row.badge);
    }

    // The text depends on the label's final width, so it is set after the badge has been decided.
    // A missing or empty name shows as Unnamed.
    if (row.nameLabel) {
      const auto named = m_displayNames.find(row.trackId);
      const ON_wString name = named != m_displayNames.end() && !named->second.IsEmpty()
                                  ? named->second
                                  : Tr("ui.common.unnamed", L"Unnamed");
      const ON_wString role = GetTrackRoleLabel(m_animationManager, row.trackId);
      SetTextIfChanged(*row.nameLabel, timeline::RowLabelText(name, role, cells.label.Width()).Array());
    }

    // Must come after the label and badge were placed, because placing shows them again. The edit
    // box then takes over the name cell.
    if (m_renaming && row.trackId == m_renameTrackId) {
      if (row.nameLabel) Hide(*row.nameLabel);
      if (row.badge) Hide(*row.badge);
      Place(m_renameEdit, cells.name);
      renameShown = HasWindow(m_renameEdit);
    }

    if (row.kind == 0) {
      if (row.strip) row.strip->SetBackgroundColor(colour);
      // The shared strip replaces the row's own one on the active row. The flag records that it
      // found a place in this pass; the branch for clip bars works the same way.
      if (active) {
        m_keyStrip.SetBackgroundColor(colour);
        Place(m_keyStrip, cells.time);
        if (row.strip) Hide(*row.strip);
        keyStripPlaced = HasWindow(m_keyStrip);
      } else if (row.strip) {
        Place(*row.strip, cells.time);
      }
    } else {
      if (row.clipBar) row.clipBar->SetBackgroundColor(colour);
      if (active) {
        m_clipBar.SetBackgroundColor(colour);
        Place(m_clipBar, cells.time);
        if (row.clipBar) Hide(*row.clipBar);
        clipBarPlaced = HasWindow(m_clipBar);
      } else if (row.clipBar) {
        Place(*row.clipBar, cells.time);
      }
    }
    y += spacing + h;
    ++n;
  }

  // With no active row, or one that is scrolled out or of the other kind, the flag stays false and
  // the shared window is hidden here instead of staying at its old position.
  if (!keyStripPlaced || m_rows.empty()) Hide(m_keyStrip);
  if (!clipBarPlaced || m_rows.empty()) Hide(m_clipBar);
  if (HasWindow(m_renameEdit) && !renameShown) {
    Hide(m_renameEdit);
    // A rename is ended only when its track is no longer listed. If the row is merely out of view,
    // the edit box is hidden and the rename goes on, so scrolling back shows it again.
    if (m_renaming && !renameTargetListed) EndRenameTrack(false);
  }
  return y;
}
