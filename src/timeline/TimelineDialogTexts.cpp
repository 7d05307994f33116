// Texts of the panel: every caption, label and tooltip in the current language.
#include "common/Localization.h"
#include "timeline/AnimationTimelineDialog.h"
#include "timeline/TimelineDialogWindows.h"
#include "timeline/TimelineLanguageMenu.h"

namespace {

// A button without a window is skipped, so the tables below may name buttons that a given layout
// does not create.
void SetTooltip(CAddKeyButton& button, const wchar_t* key, const wchar_t* englishDefault) {
  if (HasWindow(button)) button.SetTooltipText(Tr(key, englishDefault).Array());
}

// The translated string is a temporary that lasts until the end of this statement; its pointer
// must not be stored here for later use.
void SetText(CWnd& control, const wchar_t* key, const wchar_t* englishDefault) {
  if (HasWindow(control)) control.SetWindowText(Tr(key, englishDefault).Array());
}

// An icon button (one with a stored size) carries its words only as tooltip,
// unless keepCaption asks for the caption beside the icon.
void SetButtonCaption(CAddKeyButton& button, const ON_wString& text, bool keepCaption) {
  if (!HasWindow(button)) return;
  // A stored width above 0 marks an icon button. Theme with such a width gets an empty caption,
  // while Add track passes keepCaption as true and keeps its words whatever its size.
  const bool iconOnly = button.GetIdealSize(0).cx > 0 && !keepCaption;
  button.SetWindowText(iconOnly ? L"" : text.Array());
}

// One row of the tooltip table, in the order the texts are set.
struct TooltipText {
  // A pointer to member names the button without needing a dialog, so the table can be a
  // compile-time constant; UpdateUiTexts binds it to the dialog with this->*.
  CAddKeyButton CAnimationTimelineDialog::*button;
  const wchar_t* key;
  const wchar_t* englishDefault;
};

constexpr TooltipText kButtonTooltips[] = {
    {&CAnimationTimelineDialog::m_btnExperimental, L"ui.timeline.advanced_anim.tooltip",
     L"Left-click: Experimental\nRight-click: Tools panel"},
    {&CAnimationTimelineDialog::m_btnAddKey, L"ui.timeline.add_keyframe", L"Add keyframe"},
    {&CAnimationTimelineDialog::m_btnBZ1, L"ui.timeline.bz1_keyframes", L"Explode keyframes"},
    {&CAnimationTimelineDialog::m_btnPlay, L"ui.timeline.play_pause", L"Play/Pause"},
    {&CAnimationTimelineDialog::m_btnStart, L"ui.common.start", L"Start"},
    {&CAnimationTimelineDialog::m_btnPrevFrame, L"ui.timeline.prev_frame", L"Previous frame"},
    {&CAnimationTimelineDialog::m_btnNextFrame, L"ui.timeline.next_frame", L"Next frame"},
    {&CAnimationTimelineDialog::m_btnLoop, L"ui.timeline.loop", L"Loop"},
    {&CAnimationTimelineDialog::m_btnEnd, L"ui.common.end", L"End"},
    {&CAnimationTimelineDialog::m_btnZoomReset, L"ui.timeline.zoom_reset.tooltip",
     L"Left-click: Show all\nRight-click: Reset"},
    {&CAnimationTimelineDialog::m_btnAddAxis, L"ui.timeline.add_axis.tooltip",
     L"Left-click: Add axis\nRight-click: Hide/Show axis"},
    {&CAnimationTimelineDialog::m_btnExport, L"ui.timeline.export_abc", L"Export ABC"},
    {&CAnimationTimelineDialog::m_btnAnnouncements, L"ui.timeline.announcement", L"Announcements/Updates"},
    {&CAnimationTimelineDialog::m_btnTheme, L"ui.timeline.theme.tooltip", L"Toggle light/dark theme"},
    {&CAnimationTimelineDialog::m_btnHistoryHint, L"ui.timeline.history_recording_hint", L"History recording hint"},
    {&CAnimationTimelineDialog::m_btnMore, L"ui.common.more", L"More"},
};

struct CaptionText {
  CAddKeyButton CAnimationTimelineDialog::*button;
  const wchar_t* key;
  const wchar_t* englishDefault;
  bool keepCaption;
};

// These captions come on top of the tooltips above. Add track is the one row that keeps its words
// beside an icon.
constexpr CaptionText kButtonCaptions[] = {
    {&CAnimationTimelineDialog::m_btnTheme, L"ui.timeline.theme", L"Theme", false},
    {&CAnimationTimelineDialog::m_btnAddAxis, L"ui.timeline.add_axis", L"Add axis", false},
    {&CAnimationTimelineDialog::m_btnExport, L"ui.timeline.export_abc", L"Export ABC", false},
    {&CAnimationTimelineDialog::m_btnExperimental, L"ui.timeline.advanced_anim", L"Experimental", false},
    {&CAnimationTimelineDialog::m_btnAddTrack, L"ui.timeline.add_track", L"Add track", true},
};

}  // namespace

// Can be run again after a language change, since it reads each text anew through Tr and skips
// controls that have no window. Fixed texts come first and state-dependent ones last, so that the
// update functions have the final word on what they show.
void CAnimationTimelineDialog::UpdateUiTexts() {
  SetTooltip(m_btnSettings, L"ui.timeline.user_menu.tooltip", L"Settings & announcements");
  SetTooltip(m_btnLanguage, L"ui.sidebar.language", L"Language");
  UpdateLanguageButtonLabel();

  if (HasWindow(m_startField)) m_startField.SetLabel(Tr(L"ui.timeline.start_frame.short", L"Start").Array());
  if (HasWindow(m_endField)) m_endField.SetLabel(Tr(L"ui.timeline.end_frame.short", L"End").Array());
  ApplyLanguageFont();

  SetText(m_fpsLabel, L"ui.timeline.fps", L"FPS:");
  SetText(m_headerLabel, L"ui.timeline.header", L"Animation");
  SetText(m_trackLabel, L"ui.timeline.track_column", L"Track");
  if (HasWindow(m_trackList)) {
    // Only the column's text changes (its width and alignment stay).
    const ON_wString heading = Tr(L"ui.timeline.track_column", L"Track");
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT;
    // The list view only reads the text when a column is set; the cast is needed because the same
    // structure also serves for reading columns back. The heading is a named variable because
    // pszText points into it until SetColumn returns.
    column.pszText = const_cast<wchar_t*>(heading.Array());
    m_trackList.SetColumn(0, &column);
  }
  // With a manager the timecode shows the playback position instead.
  if (!m_animationManager) SetText(m_timecodeLabel, L"ui.timeline.timecode.initial", L"00:00:000 / Frame 1");

  for (const TooltipText& row : kButtonTooltips) SetTooltip(this->*row.button, row.key, row.englishDefault);
  for (const CaptionText& row : kButtonCaptions)
    SetButtonCaption(this->*row.button, Tr(row.key, row.englishDefault), row.keepCaption);

  // Texts that depend on state: Play/Pause, the status line, the header.
  UpdateToolbarState();
  UpdatePlaybackTimer();
  UpdateStatusText();

  // Their functions are reached through the settings menu.
  if (m_compactToolbar) {
    // Comes after the updates above so that these three end hidden whatever those calls did to
    // them. Their texts are set all the same.
    for (CAddKeyButton* hidden : {&m_btnExperimental, &m_btnAnnouncements, &m_btnLanguage})
      if (HasWindow(*hidden)) hidden->ShowWindow(SW_HIDE);
  }
  // Only marks the panel for repainting, without erasing its background first.
  if (HasWindow(*this)) Invalidate(FALSE);
}

// Kept out of the caption table because the label is built from the current language and the
// language list, not looked up under one key.
void CAnimationTimelineDialog::UpdateLanguageButtonLabel() {
  if (!HasWindow(m_btnLanguage)) return;
  const Localization& localization = Localization::Instance();
  m_btnLanguage.SetWindowText(
      FormatLanguageButtonLabel(localization.CurrentLanguage(), localization.Languages()).Array());
  m_btnLanguage.Invalidate(FALSE);
}
