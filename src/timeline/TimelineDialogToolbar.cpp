// Toolbar state and status text, and the toolbar buttons that start commands
// or open tabs.
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "common/Localization.h"
#include "common/PluginSettings.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "timeline/AnimationTimelineDialog.h"
#include "timeline/TimelineDialogWindows.h"
#include "timeline/TimelineRefreshCache.h"
#include "common/PanelService.h"
#include "timeline/TimelineTheme.h"
#include "timeline/TimelineTrackLookup.h"
#include "widgets/ThemePalette.h"

namespace {

int Themed(int light, int dark) {
  return static_cast<int>(ThemedResourceId(static_cast<UINT>(light), static_cast<UINT>(dark)));
}

// Compares with the present state first, so the frequent toolbar updates don't call ShowWindow on
// a button that already stands right. IsWindowVisible returns a BOOL, hence the test against FALSE
// before it is compared with a bool.
void ShowButton(CWnd& button, bool show) {
  if (HasWindow(button) && (button.IsWindowVisible() != FALSE) != show) button.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

}  // namespace

void CAnimationTimelineDialog::UpdateToolbarState() {
  const bool hasManager = m_animationManager != nullptr;

  if (HasWindow(m_btnSettings)) {
    const int normal = Themed(222, 255);
    if (normal != m_settingsImage) {
      // The caption is cleared only if the images loaded; otherwise the text stays as the button's
      // face. The id is remembered in both cases, so a failed load isn't tried again until the
      // wanted id changes.
      if (m_btnSettings.SetImages(normal, Themed(221, 254), Themed(221, 254))) m_btnSettings.SetWindowText(L"");
      m_settingsImage = normal;
      m_btnSettings.Invalidate(TRUE);
    }
  }
  if (HasWindow(m_btnExperimental) && m_compactToolbar) {
    m_btnExperimental.EnableWindow(FALSE);
    ShowButton(m_btnExperimental, false);
  }
  if (HasWindow(m_btnPlay)) {
    // Reads the panel's own flag, not the manager. FollowManagerTransport compares the same flag
    // with IsPlaying and calls UpdatePlaybackTimer when the two differ.
    const bool playing = m_wasPlaying != 0;
    const ON_wString caption = playing ? Tr("ui.common.pause", L"Pause") : Tr("ui.common.play", L"Play");
    // The four ids differ by both playing state and theme, so the one comparison below catches
    // either change: with the first id of each pair, Play to Pause is 210 to 212.
    const int normal = playing ? Themed(212, 245) : Themed(210, 243);
    if (normal != m_playImage) {
      const int hover = playing ? Themed(211, 244) : Themed(209, 242);
      m_btnPlay.SetWindowText(m_btnPlay.SetImages(normal, hover, hover) ? L"" : caption.Array());
      m_playImage = normal;
      m_btnPlay.Invalidate(TRUE);
    }
    // Runs even when the icon is unchanged: a button without an image gets its caption from the
    // current state each time, and one with an image stays free of text.
    m_btnPlay.SetWindowText(m_btnPlay.GetImageSize().cx >= 1 ? L"" : caption.Array());
    m_btnPlay.EnableWindow(hasManager);
    ShowButton(m_btnPlay, true);
  }
  if (HasWindow(m_btnAddTrack)) m_btnAddTrack.EnableWindow(hasManager);

  bool keysPresent = false;
  if (hasManager && m_hasActiveTrack) {
    const AnimationClip* clip = m_animationManager->FindClip(m_activeTrackId);
    const bool keyRow = clip && clip->kind == AnimationClip::KeyframeSegment;
    // The count comes from the key strip widget, not from the track, so the strip must have its
    // keys loaded before this runs. A clip of another kind than KeyframeSegment leaves the Remove
    // Key button disabled whatever the strip holds.
    keysPresent = keyRow && HasWindow(m_keyStrip) && m_keyStrip.GetKeyCount() > 0;
  }
  if (HasWindow(m_btnAddKey)) m_btnAddKey.EnableWindow(hasManager);
  if (HasWindow(m_btnBZ1)) {
    // ShowTrackControls makes this button visible, and here it is hidden again. The layout is
    // redone only when it really was visible, so an ordinary update costs no layout pass.
    if (m_btnBZ1.IsWindowVisible()) {
      m_btnBZ1.ShowWindow(SW_HIDE);
      LayoutControls();
    }
    m_btnBZ1.EnableWindow(FALSE);
  }
  if (HasWindow(m_btnPreview)) {
    ShowButton(m_btnPreview, false);
    m_btnPreview.EnableWindow(FALSE);
    if (m_btnPreview.IsChecked()) m_btnPreview.SetCheck(BST_UNCHECKED);
  }
  if (HasWindow(m_btnLoop)) {
    // Without a manager the loop button is shown unchecked as well as disabled.
    const bool wanted = hasManager && m_animationManager->IsLooping();
    if (m_btnLoop.IsChecked() != wanted) m_btnLoop.SetCheck(wanted ? BST_CHECKED : BST_UNCHECKED);
    m_btnLoop.EnableWindow(hasManager);
  }
  if (HasWindow(m_btnHistoryHint)) {
    m_btnHistoryHint.SetCheck(PluginSettings::Instance().IsHistoryHintEnabled() ? BST_CHECKED : BST_UNCHECKED);
    const int hint = static_cast<int>(HistoryHintCheckedIconId());
    if (hint != m_hintImage) {
      const ON_wString caption = Tr("ui.timeline.history_recording_hint", L"History recording hint");
      m_btnHistoryHint.SetWindowText(SetHistoryHintIcons(m_btnHistoryHint) ? L"" : caption.Array());
      m_hintImage = hint;
      m_btnHistoryHint.Invalidate(TRUE);
    }
    m_btnHistoryHint.EnableWindow(TRUE);
  }
  if (HasWindow(m_btnRemoveKey)) m_btnRemoveKey.EnableWindow(keysPresent);
  if (HasWindow(m_btnZoomReset)) m_btnZoomReset.EnableWindow(TRUE);
  if (HasWindow(m_btnAddAxis)) m_btnAddAxis.EnableWindow(TRUE);
  if (HasWindow(m_btnExport)) m_btnExport.EnableWindow(hasManager);
  if (HasWindow(m_startField)) m_startField.EnableWindow(hasManager);
  if (HasWindow(m_endField)) m_endField.EnableWindow(hasManager);
}

void CAnimationTimelineDialog::UpdateStatusText() {
  if (!HasWindow(m_statusLabel) || !HasWindow(m_summaryLabel)) return;
  ON_wString summary;
  if (!m_animationManager) {
    summary.Format(TrFormatString("ui.timeline.track_summary.no_active", L"Tracks: %d").Array(), 0);
    m_summaryLabel.SetWindowText(summary.Array());
    return;
  }
  // The rows shown: the clips without audio of objects the document holds
  // (a deleted object's track stays for its undo and shows no row). A
  // running refresh has listed them already.
  int count = 0;
  if (m_refreshCache && m_refreshCache->listed) {
    count = static_cast<int>(m_refreshCache->tracks.size());
  } else {
    // The same two filters as in ListTimelineTracks, but without its sorting: only the number is
    // needed here, and the stored display order stays untouched. A filter added there must be
    // added here too, or the count will differ from the rows.
    std::vector<AnimationClip> clips = m_animationManager->GetAllClips();
    RemoveAudioClips(clips);
    RemoveClipsOfAbsentObjects(clips);
    count = static_cast<int>(clips.size());
  }
  // Keyframes belong to the owner track, so the active id is resolved from clip to track first. If
  // either lookup fails the count stays 0.
  int keys = 0;
  if (m_hasActiveTrack) {
    if (const AnimationClip* clip = m_animationManager->FindClip(m_activeTrackId)) {
      if (const AnimationTrack* track = m_animationManager->GetTrackById(clip->ownerTrackId))
        keys = static_cast<int>(track->Keyframes().size());
    }
  }
  // With three rows and five keys on the active track, the default text reads "Tracks: 3
  // Keyframes: 5"; without an active track the second part is left out.
  if (m_hasActiveTrack)
    summary.Format(TrFormatString("ui.timeline.track_summary.active", L"Tracks: %d    Keyframes: %d").Array(), count,
                   keys);
  else
    summary.Format(TrFormatString("ui.timeline.track_summary.no_active", L"Tracks: %d").Array(), count);
  m_summaryLabel.SetWindowText(summary.Array());
  ON_wString status;
  // The order decides which message wins: playing comes before everything, and an empty list asks
  // for a track even while m_hasActiveTrack is still set.
  if (m_wasPlaying)
    status = Tr("ui.timeline.status.playing", L"Playing");
  else if (count == 0)
    status = Tr("ui.timeline.status.add_track", L"Please add an animation track.");
  else if (m_hasActiveTrack)
    status = Tr("ui.timeline.status.ready", L"Ready");
  else
    status = Tr("ui.timeline.status.select_track", L"Please select a track.");
  m_statusLabel.SetWindowText(status.Array());
}

// ---- buttons that start commands or open tabs ----

void CAnimationTimelineDialog::OnButtonExperimental() { Panels().OpenAdvancedAnimationTab(); }

namespace {

// Editing from the panel is refused while the exploded-view preview shows
// anything but the document: the message says so on the command line.
bool RefusedByQuickPreview(const AnimationManager* manager) {
  // A null manager counts as not refused, so a caller that needs one has to test for it
  // separately.
  if (!manager || manager->GetBZ1PreviewMode() == 0) return false;
  RhinoApp().Print(L"%ls",
                   Tr("ui.warn.object_quick_preview_edit_disabled",
                      L"Editing is disabled in Object (Quick Preview) mode. Please turn it off and try again.\n")
                       .Array());
  return true;
}

}  // namespace

void CAnimationTimelineDialog::OnButtonAddKeyframe() {
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc || RefusedByQuickPreview(m_animationManager)) return;
  // The leading underscore makes Rhino take the English command name in every interface language.
  if (!RhinoApp().RunScript(doc->RuntimeSerialNumber(), L"_K", 0)) {
    RhinoApp().Print(L"%ls", Tr("err.timeline.start_k_failed", L"[Timeline] Failed to start the K command.\n").Array());
    return;
  }
  // The list is read again before the toolbar is updated, because the Remove Key state depends on
  // the key count in the strip. When the command could not be started, neither step runs and the
  // document isn't marked as modified.
  if (m_animationManager) RefreshTrackList();
  UpdateToolbarState();
  doc->SetModifiedFlag(true);
}

void CAnimationTimelineDialog::OnButtonAddAxis() {
  // The panel may not have a manager yet; the one fetched here is kept in the member, so later
  // calls use it too.
  if (!m_animationManager) m_animationManager = GetTrackAnimationManager();
  if (!m_animationManager) return;
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc || RefusedByQuickPreview(m_animationManager)) return;
  if (!RhinoApp().RunScript(doc->RuntimeSerialNumber(), L"_XYZSetBasePoint", 0)) {
    RhinoApp().Print(L"%ls", Tr("err.timeline.add_axis_failed", L"[Timeline] Failed to start Add Axis.\n").Array());
    return;
  }
  UpdateToolbarState();
}
