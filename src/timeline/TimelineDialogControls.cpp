// Control creation, fonts, the first push of the view into the widgets, the
// template's placeholders and the reconciliation of the track rows.
#include <algorithm>
#include <cmath>
#include <cwchar>
#include <iterator>

#include "animation/AnimationManager.h"
#include "common/Localization.h"
#include "timeline/AnimationTimelineDialog.h"
#include "timeline/TimelineDialogWindows.h"
#include "timeline/PanelFont.h"
#include "timeline/TimelineIdHash.h"
#include "widgets/ThemePalette.h"

namespace {

// List-view styles of the track list (report view, one selection, no header).
constexpr DWORD kListReport = 0x0001;
constexpr DWORD kListSingleSelection = 0x0004;
constexpr DWORD kListNoColumnHeader = 0x4000;
// The time widgets' style: WS_CLIPSIBLINGS | WS_CLIPCHILDREN and the bit 0x100.
constexpr DWORD kTimeWidgetStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | 0x100;
// Toggle buttons: BS_PUSHLIKE | BS_AUTOCHECKBOX (with owner-draw only the push-like bit counts).
constexpr DWORD kToggleStyle = 0x1003;

// RemoveTemplatePlaceholders destroys the dialog's children with these ids. None of them is given
// to a control in CreateControls, and that has to stay so, because GetDlgItem looks children up by
// id alone.
constexpr int kPlaceholderIds[] = {3073, 3074, 3075, 3076, 3077};

// The light or dark image id of a pair, by the theme mode.
UINT ThemedImage(UINT light, UINT dark) { return GetThemeMode() == kThemeModeDark ? dark : light; }

// Falls back to 30 without a manager, and also when the rate is zero, negative, infinite or NaN,
// so the result can be used as a divisor.
double EffectiveFps(const AnimationManager* manager) {
  const double fps = manager ? manager->GetFrameRate() : 30.0;
  return std::isfinite(fps) && fps > 0.0 ? fps : 30.0;
}

}  // namespace

// Can be called again for an existing button: the window is made just once, while images and
// caption are applied on each call. The caption is blanked only when the images loaded and
// keepCaption is false, so a button whose images fail to load still shows its text.
void CAnimationTimelineDialog::CreateIconButton(CAddKeyButton& button, UINT id, const wchar_t* caption,
                                                UINT normalImage, UINT hoverImage, UINT checkedImage, DWORD extraStyle,
                                                bool keepCaption) {
  if (!HasWindow(button)) {
    // OR-ing a toggle's style into BS_OWNERDRAW leaves the button type alone: the type bits of
    // kToggleStyle are 3, and 0xB | 3 is still 0xB.
    const DWORD style = WS_CHILD | WS_VISIBLE | BS_NOTIFY | BS_OWNERDRAW | extraStyle;
    if (!button.Create(caption, style, CRect(0, 0, 0, 0), this, id)) return;
  }
  // An id of 0 means a text button; the test short-circuits, so SetImages is not called for it.
  const bool loaded = normalImage != 0 && button.SetImages(normalImage, hoverImage, checkedImage);
  button.SetWindowText(loaded && !keepCaption ? L"" : caption);
}

// Creation is guarded by HasWindow throughout, so a repeated call adds only the windows that do
// not exist yet. Setup inside a guarded branch happens once, right after creation, while the
// statements outside the guards run on each call and bring existing widgets up to date. Windows
// start with an empty rectangle and get no position here.
void CAnimationTimelineDialog::CreateControls() {
  const CRect none(0, 0, 0, 0);

  // Created without WS_VISIBLE, so it stays off screen until something shows it.
  if (!HasWindow(m_trackCombo)) m_trackCombo.Create(WS_CHILD | WS_VSCROLL | CBS_DROPDOWNLIST, none, this, 3083);

  // The list is filled only when this call created the window, so a repeated call cannot add the
  // five rates twice. CBS_DROPDOWN, unlike the track combo's CBS_DROPDOWNLIST, lets the user type
  // a rate that is not in the list.
  if (!HasWindow(m_fpsCombo) &&
      m_fpsCombo.Create(WS_CHILD | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, none, this, 3084)) {
    for (const wchar_t* item : {L"24", L"25", L"30", L"50", L"60"}) m_fpsCombo.AddString(item);
    // The flag is up only while this code writes the text or the selection itself, which lets a
    // change handler tell that apart from user input.
    m_fpsComboUpdating = true;
    if (m_animationManager) {
      CString text;
      // The rate is shown rounded to a whole number, so 29.97 reads as 30; the manager keeps its
      // exact value.
      text.Format(L"%.0f", m_animationManager->GetFrameRate());
      m_fpsCombo.SetWindowText(text);
    } else {
      // Index 2 is "30", the same rate the code assumes elsewhere when there is no manager.
      // Reordering the list above would change this default.
      m_fpsCombo.SetCurSel(2);
    }
    m_fpsComboUpdating = false;
    m_fpsCombo.LimitText(3);
    const int end = m_fpsCombo.GetWindowTextLength();
    // An equal start and end place the caret behind the text with nothing selected.
    m_fpsCombo.SetEditSel(end, end);
    m_fpsCombo.ShowWindow(SW_HIDE);
  }

  if (!HasWindow(m_startField) && m_startField.Create(this, 59001)) {
    m_startField.SetLabel(Tr("ui.timeline.start_frame.short", L"Start"));
    m_startField.SetRange(1, 999999);
  }
  // The lowest end is 2 because the end frame must lie at least one past the start, whose lowest
  // value is 1. SyncFrameRangeFields tightens this minimum to the actual start plus one.
  if (!HasWindow(m_endField) && m_endField.Create(this, 59002)) {
    m_endField.SetLabel(Tr("ui.timeline.end_frame.short", L"End"));
    m_endField.SetRange(2, 999999);
  }
  // Outside the guards on purpose of refresh: fields that already existed also take over the
  // manager's current range.
  SyncFrameRangeFields();

  if (!HasWindow(m_timecodeLabel))
    m_timecodeLabel.Create(Tr("ui.timeline.timecode.initial", L"00:00:000 / Frame 1"),
                           WS_CHILD | WS_VISIBLE | SS_CENTER | SS_CENTERIMAGE, none, this, 3085);
  if (!HasWindow(m_horzDivider)) m_horzDivider.Create(L"", WS_CHILD | WS_VISIBLE, none, this, 0);

  // On the first pass the status label does not exist yet, so the header is created here and then
  // emptied and hidden just below. Once there is a status label, no new header is made.
  if (!HasWindow(m_statusLabel) && !HasWindow(m_headerLabel))
    m_headerLabel.Create(Tr("ui.timeline.header", L"Animation"), WS_CHILD | WS_VISIBLE, none, this, 0);
  if (HasWindow(m_headerLabel)) {
    m_headerLabel.SetWindowText(L"");
    m_headerLabel.ShowWindow(SW_HIDE);
  }

  if (!HasWindow(m_fpsLabel)) m_fpsLabel.Create(Tr("ui.timeline.fps", L"FPS:"), WS_CHILD | WS_VISIBLE, none, this, 0);
  // SS_NOTIFY makes a static control report clicks to its parent, which a plain static does not
  // do.
  if (!HasWindow(m_trackDivider)) m_trackDivider.Create(L"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, none, this, 0);
  for (CHairlineVertDivider& divider : m_vertDividers)
    if (!HasWindow(divider)) divider.Create(L"", WS_CHILD | WS_VISIBLE, none, this, 0);

  // The status label is created unconditionally; a second creation would
  // leave the first window orphaned, so an existing one is kept.
  if (!HasWindow(m_statusLabel)) m_statusLabel.Create(L"", WS_CHILD, none, this, 1025);
  if (HasWindow(m_statusLabel)) m_statusLabel.ShowWindow(SW_SHOW);
  if (!HasWindow(m_summaryLabel) && m_summaryLabel.Create(L"", WS_CHILD, none, this, 1027))
    m_summaryLabel.ShowWindow(SW_HIDE);

  // The ruler receives the view and the time only at creation; later changes reach it through
  // SyncWidgetsToView.
  if (!HasWindow(m_ruler) && m_ruler.Create(none, this, 3091)) {
    m_ruler.SetRange(m_viewStart, m_viewEnd);
    m_ruler.SetCurrentTime(m_currentTime);
  }
  if (!HasWindow(m_playheadOverlay) && m_playheadOverlay.Create(none, this, 3104))
    m_playheadOverlay.ShowWindow(SW_HIDE);

  // A report view shows its items in columns, so the list needs this one column even though its
  // header is switched off.
  if (!HasWindow(m_trackList) &&
      m_trackList.Create(WS_CHILD | WS_VISIBLE | kListReport | kListSingleSelection | kListNoColumnHeader, none, this,
                         3090))
    m_trackList.InsertColumn(0, Tr("ui.timeline.track_column", L"Track").Array(), LVCFMT_LEFT, 260);

  if (!HasWindow(m_clipBar) && !HasWindow(m_trackLabel))
    m_trackLabel.Create(Tr("ui.timeline.track_column", L"Track"), WS_CHILD | WS_VISIBLE, none, this, 0);
  if (HasWindow(m_trackLabel) && m_trackLabel.IsWindowVisible()) {
    m_trackLabel.SetWindowText(L"");
    m_trackLabel.ShowWindow(SW_HIDE);
  }

  // The clip bar is created once: a second window would orphan the first.
  if (!HasWindow(m_clipBar)) m_clipBar.Create(L"", kTimeWidgetStyle | WS_VISIBLE, none, this, 3071);
  // Pushed on each call, so a clip bar kept from an earlier call also follows the present view
  // range.
  m_clipBar.SetVisibleRange(m_viewStart, m_viewEnd);
  m_clipBar.SetShowPlayhead(false);

  CreateIconButton(m_btnSettings, 3101, L"Settings", ThemedImage(227, 256), ThemedImage(221, 254),
                   ThemedImage(221, 254), 0, false);
  // Both the image ids are 0 and keepCaption is set, so this is a text button. CreateIconButton
  // resets its text to "Lang" on each call, which is why the language code has to be written again
  // afterwards. An empty code leaves "Lang" standing.
  CreateIconButton(m_btnLanguage, 3121, L"Lang", 0, 0, 0, 0, true);
  if (HasWindow(m_btnLanguage)) {
    m_btnLanguage.SetTooltipText(Tr("ui.sidebar.language", L"Language"));
    const ON_wString& code = Localization::Instance().CurrentLanguage();
    if (!code.IsEmpty()) m_btnLanguage.SetWindowText(code);
  }
  CreateIconButton(m_btnExperimental, 3111, Tr("ui.timeline.advanced_anim", L"Experimental"), ThemedImage(220, 253),
                   ThemedImage(219, 252), ThemedImage(219, 252), 0, false);
  if (HasWindow(m_btnExperimental))
    m_btnExperimental.SetTooltipText(
        Tr("ui.timeline.advanced_anim.tooltip", L"Left-click: Experimental\nRight-click: Tools panel"));
  // These remember which image of the light and dark pair the buttons were just given, for example
  // 227 in the light theme and 256 in the dark one.
  m_settingsImage = static_cast<int>(ThemedImage(227, 256));
  m_experimentalImage = static_cast<int>(ThemedImage(220, 253));

  if (!HasWindow(m_keyStrip)) m_keyStrip.Create(L"", kTimeWidgetStyle | WS_VISIBLE, none, this, 3072);
  m_keyStrip.SetVisibleRange(m_viewStart, m_viewEnd);

  // Has to follow the creation of the timecode label, the frame fields, the clip bar and the key
  // strip, because the font goes only to widgets that already have a window. The buttons of the
  // table below are not among its targets, so they can come later.
  ApplyLanguageFont();

  struct IconSpec {
    CAddKeyButton* button;
    UINT id;
    const char* captionKey;
    const wchar_t* caption;
    UINT normal[2], hover[2], checked[2];
    const char* tooltipKey;  // null: none; "" : the caption
    const wchar_t* tooltip;
    DWORD extra;
    bool keepCaption;
    bool hidden;
  };
  // One button a row, as the toolbar reads.
  // clang-format off
  const IconSpec specs[] = {
      {&m_btnAddTrack, 3082, "ui.timeline.add_track", L"Add track", {220, 253}, {219, 252}, {219, 252}, nullptr,
       nullptr, 0, true, true},
      {&m_btnAddKey, 3078, "ui.timeline.add_keyframe", L"Add keyframe", {204, 235}, {203, 234}, {203, 234}, "",
       nullptr, 0, false, false},
      {&m_btnBZ1, 3105, nullptr, L"BZ1", {231, 237}, {230, 236}, {230, 236}, "ui.timeline.bz1_keyframes",
       L"Explode keyframes", 0, false, true},
      {&m_btnPreview, 3109, "ui.common.preview", L"Preview", {0, 0}, {0, 0}, {0, 0}, nullptr, nullptr, kToggleStyle,
       false, true},
      {&m_btnPlay, 3080, "ui.common.play", L"Play", {210, 243}, {209, 242}, {209, 242}, "ui.timeline.play_pause",
       L"Play/Pause", 0, false, false},
      {&m_btnStart, 3086, "ui.common.start", L"Start", {206, 239}, {205, 238}, {205, 238}, "", nullptr, 0, false,
       false},
      {&m_btnPrevFrame, 3087, "ui.timeline.prev_frame", L"Previous frame", {208, 241}, {207, 240}, {207, 240}, "",
       nullptr, 0, false, false},
      {&m_btnNextFrame, 3088, "ui.timeline.next_frame", L"Next frame", {214, 247}, {213, 246}, {213, 246}, "",
       nullptr, 0, false, false},
      {&m_btnLoop, 3089, "ui.timeline.loop", L"Loop", {218, 251}, {217, 250}, {217, 250}, "", nullptr, kToggleStyle,
       false, false},
      {&m_btnEnd, 3092, "ui.common.end", L"End", {216, 249}, {215, 248}, {215, 248}, "", nullptr, 0, false, false},
      {&m_btnZoomReset, 3096, "ui.common.reset", L"Reset", {226, 262}, {225, 261}, {225, 261},
       "ui.timeline.zoom_reset.tooltip", L"Left-click: Show all\nRight-click: Reset", 0, false, false},
      {&m_btnAddAxis, 3106, "ui.timeline.add_axis", L"Add axis", {233, 264}, {232, 263}, {232, 263},
       "ui.timeline.add_axis.tooltip", L"Left-click: Add axis\nRight-click: Hide/Show axis", 0, false, false},
      {&m_btnExport, 3098, "ui.timeline.export_abc", L"Export ABC", {224, 260}, {223, 259}, {223, 259}, "", nullptr,
       0, false, false},
      {&m_btnAnnouncements, 3103, "ui.timeline.announcement", L"Announcements/Updates", {229, 258}, {228, 257},
       {228, 257}, "", nullptr, 0, false, false},
      {&m_btnTheme, 3108, "ui.timeline.theme", L"Theme", {266, 268}, {265, 267}, {265, 267},
       "ui.timeline.theme.tooltip", L"Toggle light/dark theme", 0, false, false},
      {&m_btnHistoryHint, 3110, "ui.timeline.history_recording_hint", L"History recording hint", {299, 300},
       {299, 300}, {299, 300}, "", nullptr, kToggleStyle, false, false},
      {&m_btnMore, 3107, nullptr, L"...", {0, 0}, {0, 0}, {0, 0}, "ui.common.more", L"More", 0, true, true},
  };
  // clang-format on
  const int dark = GetThemeMode() == kThemeModeDark ? 1 : 0;
  // The table order is the order in which the windows are created. Each array in a row holds the
  // light id first and the dark id second, so dark serves as the index.
  for (const IconSpec& spec : specs) {
    if (spec.button == &m_btnPlay) {
      // The plain remove-key button sits between preview and play.
      if (!HasWindow(m_btnRemoveKey) && m_btnRemoveKey.Create(L"Remove Key", WS_CHILD, none, this, 3079))
        m_btnRemoveKey.ShowWindow(SW_HIDE);
    }
    // A row without a caption key uses its literal text untranslated, as "BZ1" and "..." do.
    const ON_wString caption = spec.captionKey ? Tr(spec.captionKey, spec.caption) : ON_wString(spec.caption);
    CreateIconButton(*spec.button, spec.id, caption, spec.normal[dark], spec.hover[dark], spec.checked[dark],
                     spec.extra, spec.keepCaption);
    // After a failed creation there is no window to take a tooltip, a check state or a show
    // command.
    if (!HasWindow(*spec.button)) continue;
    // An icon button has lost its visible caption by now, so the tooltip is where the user can
    // still read what it is called.
    if (spec.tooltipKey)
      spec.button->SetTooltipText(*spec.tooltipKey ? Tr(spec.tooltipKey, spec.tooltip ? spec.tooltip : spec.caption)
                                                   : caption);
    // CreateIconButton always creates with WS_VISIBLE, so the rows marked hidden must be hidden
    // explicitly.
    if (spec.hidden) spec.button->ShowWindow(SW_HIDE);
    if (spec.button == &m_btnPlay) m_playImage = static_cast<int>(spec.normal[dark]);
    // The check mark mirrors the manager's loop state, unchecked without a manager, and is written
    // only when it differs.
    if (spec.button == &m_btnLoop) {
      const int looping = m_animationManager && m_animationManager->IsLooping() ? BST_CHECKED : BST_UNCHECKED;
      if (m_btnLoop.GetCheck() != looping) m_btnLoop.SetCheck(looping);
    }
    if (spec.button == &m_btnHistoryHint) m_hintImage = static_cast<int>(ThemedImage(289, 290));
  }
}

// The order matters: the dialog font goes to the whole list first, then ApplyLanguageFont replaces
// it on the timecode label and the two frame fields, which are in both lists. Swapped, those three
// would end up with the plain dialog font.
void CAnimationTimelineDialog::ApplyFontToControls() {
  CFont* font = GetFont();
  if (font) {
    CWnd* controls[] = {&m_btnAddTrack,  &m_trackCombo,      &m_statusLabel,   &m_summaryLabel, &m_btnSettings,
                        &m_btnLanguage,  &m_btnExperimental, &m_btnAddKey,     &m_btnBZ1,       &m_btnPreview,
                        &m_btnRemoveKey, &m_btnPlay,         &m_btnEnd,        &m_btnExport,    &m_btnAnnouncements,
                        &m_btnTheme,     &m_btnHistoryHint,  &m_btnMore,       &m_btnZoomReset, &m_btnAddAxis,
                        &m_startField,   &m_endField,        &m_timecodeLabel, &m_headerLabel,  &m_fpsLabel,
                        &m_trackLabel};
    for (CWnd* control : controls)
      if (HasWindow(*control)) control->SetFont(font, TRUE);
  }
  ApplyLanguageFont();
  UpdateToolbarState();
}

// Derives the panel font from the dialog's own font, changing the character set, the height and,
// for some languages, the face, and hands it to the timecode label, the frame fields and the time
// widgets, those of the rows included. Without a readable dialog font it returns before touching
// the current panel font.
void CAnimationTimelineDialog::ApplyLanguageFont() {
  int dpi = 96;
  if (m_hWnd) {
    if (HDC dc = ::GetDC(m_hWnd)) {
      dpi = ::GetDeviceCaps(dc, LOGPIXELSY);
      ::ReleaseDC(m_hWnd, dc);
    }
  }
  // Keeps a zero or negative device answer from reaching the height calculation.
  dpi = std::max(1, dpi);

  CFont* dialogFont = m_hWnd ? GetFont() : nullptr;
  LOGFONTW logFont{};
  if (!dialogFont || !dialogFont->GetSafeHandle() || !dialogFont->GetLogFont(&logFont)) return;
  logFont.lfCharSet = DEFAULT_CHARSET;
  // A null face means the language needs no special one, and the dialog font's face stays.
  if (const wchar_t* face = timeline::PanelFontFace(Localization::Instance().CurrentLanguage())) {
    // wcsncpy writes no terminator when the name fills the space. Clearing the array first and
    // copying at most LF_FACESIZE - 1 characters, 31 of 32, leaves a zero at the end in every
    // case.
    std::fill(std::begin(logFont.lfFaceName), std::end(logFont.lfFaceName), L'\0');
    std::wcsncpy(logFont.lfFaceName, face, LF_FACESIZE - 1);
  }
  logFont.lfHeight = timeline::PanelFontHeight(dpi);

  // The old handle is released first because CreateFontIndirect attaches the new one to the same
  // CFont object. The widgets listed below then need the new handle, which is why they are all
  // given the font again.
  m_panelFont.DeleteObject();
  if (!m_panelFont.CreateFontIndirect(&logFont)) return;
  std::vector<CWnd*> widgets = {&m_timecodeLabel, &m_startField, &m_endField, &m_clipBar, &m_keyStrip};
  // A row contributes whichever time widget it holds, a key strip or a clip bar; the pointer of
  // the other may be null.
  for (const auto& row : m_rows) {
    if (row->strip) widgets.push_back(row->strip.get());
    if (row->clipBar) widgets.push_back(row->clipBar.get());
  }
  for (CWnd* widget : widgets)
    if (HasWindow(*widget)) widget->SetFont(&m_panelFont, TRUE);
  for (CWnd* widget : widgets)
    if (HasWindow(*widget)) widget->Invalidate();
}

// Pushes the view range, the frame rate and the current time into the shared widgets. The strips
// and clip bars of the single rows are not reached from here.
void CAnimationTimelineDialog::SyncWidgetsToView() {
  m_clipBar.SetVisibleRange(m_viewStart, m_viewEnd);
  m_keyStrip.SetVisibleRange(m_viewStart, m_viewEnd);
  // Uses the checked rate, so the strip never receives zero or NaN.
  m_keyStrip.SetFps(EffectiveFps(m_animationManager));
  if (HasWindow(m_ruler)) m_ruler.SetRange(m_viewStart, m_viewEnd);
  m_clipBar.SetCurrentTime(m_currentTime);
  m_keyStrip.SetCurrentTime(m_currentTime);
  if (HasWindow(m_ruler)) m_ruler.SetCurrentTime(m_currentTime);
}

void CAnimationTimelineDialog::RemoveTemplatePlaceholders() {
  if (!m_hWnd) return;
  for (int id : kPlaceholderIds) {
    if (HWND placeholder = ::GetDlgItem(m_hWnd, id)) {
      ::ShowWindow(placeholder, SW_HIDE);
      ::EnableWindow(placeholder, FALSE);
      ::DestroyWindow(placeholder);
    }
  }
  // These windows are kept, only hidden and disabled, because their member objects remain in use.
  for (CWnd* control :
       {static_cast<CWnd*>(&m_statusLabel), static_cast<CWnd*>(&m_summaryLabel), static_cast<CWnd*>(&m_trackCombo)}) {
    if (!HasWindow(*control)) continue;
    control->ShowWindow(SW_HIDE);
    control->EnableWindow(FALSE);
  }
}

namespace {

// Destroys the window but not the C++ object, which its owner must still release. Null and already
// destroyed widgets are accepted.
void DestroyWidgetWindow(CWnd* widget) {
  if (widget && widget->m_hWnd && ::IsWindow(widget->m_hWnd)) widget->DestroyWindow();
}

}  // namespace

// Rebuilds m_rows with one row per clip, in clip order, reusing the row of a track that was there
// before so its widgets survive. With rows A and B and clips B and C, B is reused, C gets a new
// row and A is retired. Retired widgets lose their windows at once, while their objects live on in
// m_retiredRows until ReleaseRetiredRows.
void CAnimationTimelineDialog::ReconcileTrackRows(const std::vector<AnimationClip>& clips) {
  std::vector<std::unique_ptr<TimelineTrackRow>> previous;
  previous.swap(m_rows);
  m_rows.reserve(clips.size());
  // The first previous row of each track id, found by hash: a walk of the
  // previous rows per clip would cost rows x clips id compares.
  timeline::IdMap<std::size_t> previousIndex;
  previousIndex.reserve(previous.size());
  // emplace keeps the first entry of an id. A second row with the same id is never indexed, stays
  // in previous and is retired at the end.
  for (std::size_t i = 0; i < previous.size(); ++i)
    if (previous[i]) previousIndex.emplace(previous[i]->trackId, i);

  for (const AnimationClip& clip : clips) {
    std::unique_ptr<TimelineTrackRow> row;
    // Moving the row out leaves a null in previous, so its index entry must go too. A second clip
    // with the same id then finds nothing and gets a row of its own.
    if (const auto found = previousIndex.find(clip.clipId); found != previousIndex.end()) {
      row = std::move(previous[found->second]);
      previousIndex.erase(found);
    }
    if (!row) row = std::make_unique<TimelineTrackRow>();
    // A strip or clip bar belongs to one kind of track, so a changed kind retires it. The row
    // itself stays, with its name label, badge and check box.
    if (row->kind != clip.kind && (row->strip || row->clipBar)) {
      // The old widget may be notifying right now: its window goes, its
      // object waits for the retired-rows release.
      auto retired = std::make_unique<TimelineTrackRow>();
      DestroyWidgetWindow(row->strip.get());
      DestroyWidgetWindow(row->clipBar.get());
      retired->strip = std::move(row->strip);
      retired->clipBar = std::move(row->clipBar);
      m_retiredRows.push_back(std::move(retired));
    }
    // The control ids belonged to the time widget of the old kind, so they are cleared along with
    // it.
    if (row->kind != clip.kind) {
      row->stripId = 0;
      row->clipBarId = 0;
    }
    row->trackId = clip.clipId;
    row->kind = clip.kind;
    m_rows.push_back(std::move(row));
    // Called only when the row has its new id and kind and already sits in m_rows, so the refresh
    // works on the finished row.
    RefreshRowTimeWidget(*m_rows.back());
  }

  // What is left belongs to tracks without a clip; the nulls are rows that were moved into m_rows
  // above.
  for (auto& row : previous) {
    if (!row) continue;
    DestroyWidgetWindow(row->strip.get());
    DestroyWidgetWindow(row->clipBar.get());
    DestroyWidgetWindow(row->nameLabel.get());
    DestroyWidgetWindow(row->badge.get());
    DestroyWidgetWindow(row->checkBox.get());
    m_retiredRows.push_back(std::move(row));
  }
  // Posted rather than sent, so the objects are freed from a later pass of the message loop, after
  // a widget that triggered this call has returned from its own handler. Without a window nothing
  // is posted and the rows keep waiting.
  if (!m_retiredRows.empty() && m_hWnd) PostMessage(kReleaseRetiredRowsMessage, 0, 0);
}

// Deletes the widget objects, so it must not be called from inside a notification of one of them.
void CAnimationTimelineDialog::ReleaseRetiredRows() { m_retiredRows.clear(); }
