// The playback timer and the plug-in's idle step.
#include "animation/AnimationIdleSteps.h"
#include "animation/AnimationManager.h"
#include "animation/PlaybackScopes.h"
#include "keyframe_ui/HistoryHint.h"
#include "common/PluginSettings.h"
#include "plugin/TamsorinPlugIn.h"
#include "plugin/UnreadDocumentParts.h"
#include "rh_doc.h"
#include "rh_ui.h"
#include "timeline/AnimationTimelineDialog.h"
#include "win_api.h"

namespace {

constexpr DWORD kTimerLogIntervalMs = 500;
// Starts at 0 and is compared by unsigned subtraction, so the throttle survives the wrap of
// GetTickCount: a last tick of 4294967196 and a current one of 400 differ by 500, which is enough
// to print again.
DWORD g_lastTimerLogTick = 0;

bool Verbose() {
  const AnimationManager* manager = TamsorinPlugIn().GetAnimationManager();
  return manager && manager->IsVerbose();
}

// The timer ends itself: the first firing that finds no manager or no playback kills it, so
// playback may stop without anyone calling StopPlaybackTimer.
void CALLBACK PlaybackTimerProc(HWND, UINT, UINT_PTR, DWORD) {
  try {
    CTamsorinPlugIn& plugIn = TamsorinPlugIn();
    AnimationManager* manager = plugIn.GetAnimationManager();
    if (!manager || !manager->IsPlaying()) {
      if (Verbose()) RhinoApp().Print(L"[Timer] Animation not playing, stopping timer\n");
      plugIn.StopPlaybackTimer();
      return;
    }
    if (manager->IsVerbose()) {
      const DWORD now = GetTickCount();
      if (now - g_lastTimerLogTick >= kTimerLogIntervalMs) {
        RhinoApp().Print(L"[Timer] Update (t=%.3f s)\n", manager->GetCurrentTime());
        g_lastTimerLogTick = now;
      }
    }
    manager->Tick();
    // Asked after Tick, so the redraw shows the state that this tick produced.
    if (manager->GetBZ1PreviewMode() != 0 || manager->IsRedrawSuppressed()) {
      if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) doc->Redraw();
    }
  } catch (...) {
    // Nothing may escape into the host's message loop.
  }
}

}  // namespace

// A thread timer: its id comes from SetTimer and names no other timer of the
// process, so killing it by that id removes exactly this one.
void CTamsorinPlugIn::StartPlaybackTimer() {
  // A second SetTimer would overwrite the stored id, and the earlier timer could then no longer be
  // killed.
  if (m_playbackTimerId != 0) {
    if (Verbose()) RhinoApp().Print(L"Timer Already Running: ID=%d\n", static_cast<int>(m_playbackTimerId));
    return;
  }
  m_playbackTimerWindow = nullptr;
  // Without a window SetTimer ignores the id passed in and returns a new one. It returns 0 on
  // failure, which the member reads as not running, so a later start tries again.
  m_playbackTimerId = SetTimer(nullptr, 0, kPlaybackPeriodMs, PlaybackTimerProc);
  if (Verbose()) RhinoApp().Print(L"Timer Started: ID=%d\n", static_cast<int>(m_playbackTimerId));
}

void CTamsorinPlugIn::StopPlaybackTimer() {
  if (m_playbackTimerId == 0) {
    if (Verbose()) RhinoApp().Print(L"Timer Already Stopped\n");
    return;
  }
  KillTimer(nullptr, m_playbackTimerId);
  if (Verbose()) RhinoApp().Print(L"Timer Stopped: ID=%d\n", static_cast<int>(m_playbackTimerId));
  m_playbackTimerId = 0;
  m_playbackTimerWindow = nullptr;
}

// Holds one request: a later call before the next idle step replaces the earlier one. A nil id
// still makes ProcessIdle refresh the timeline, but selects nothing.
void CTamsorinPlugIn::RequestClipSelection(const ON_UUID& clipId) {
  m_pendingClipSelection.pending = true;
  m_pendingClipSelection.id = clipId;
}

bool CTamsorinPlugIn::IsHistoryHintEnabled() const { return PluginSettings::Instance().IsHistoryHintEnabled(); }

void CTamsorinPlugIn::SetHistoryHintEnabled(bool enabled) {
  PluginSettings& settings = PluginSettings::Instance();
  settings.SetHistoryHintEnabled(enabled);
  settings.Save();
  if (enabled)
    StartHistoryHintTimer();
  else
    StopHistoryHintTimer();
  UpdateHistoryRecordingHint();
}

void CTamsorinPlugIn::ReopenTabIfVisible(CRhinoDoc* doc, const ON_UUID& tabId) {
  if (ON_UuidIsNil(tabId)) return;
  std::vector<CRhinoUiDockBar*> dockBars;
  // Open somewhere (the host's IsTabVisible also asks for the selected tab).
  if (CRhinoTabbedDockBarDialog::DockBarsForTab(doc, tabId, dockBars) == 0) return;
  // Must be read before the tab closes, so that a tab open behind another one is not brought to
  // the front.
  const bool selected = CRhinoTabbedDockBarDialog::IsTabVisible(doc, tabId);
  CRhinoTabbedDockBarDialog::CloseDockbarTab(doc, tabId);
  CRhinoTabbedDockBarDialog::OpenDockbarTab(doc, tabId, selected);
}

void CTamsorinPlugIn::ProcessIdle() {
  FollowDocumentChange();
  if (m_timelineDialog) {
    m_timelineDialog->UpdateRowHighlights();
    m_timelineDialog->FollowManagerTransport();
  }

  // A load in a language other than English sets this to 120, so the captions are redone on 120
  // idle steps. A step without a valid main window counts too.
  if (m_captionRefreshCountdown > 0) {
    if (HWND main = RhinoApp().MainWnd(); main && IsWindow(main)) RecaptionTabControls(main);
    --m_captionRefreshCountdown;
  }

  if (m_reopenTabsRequested) {
    // Cleared before the work, so a request raised while the tabs reopen is kept for the next idle
    // step.
    m_reopenTabsRequested = false;
    if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) {
      ReopenTabIfVisible(doc, MainPanelTabId());
      ReopenTabIfVisible(doc, AdvancedAnimationTabId());
    }
  }

  if (m_animationManager) m_animationManager->EndPlaybackHoldIfIdle();
  // Panel edits happen outside commands too.
  if (CRhinoDoc* doc = RhinoApp().ActiveDoc(); doc && m_animationManager)
    vorlane::plugin::TellReplacedUnreadParts(*doc, *m_animationManager);

  AutoSelectMorphGrips();
  RefreshMorphCaptivesAfterTransform();
  XYZCopy();
  ConstraintPivot();
  RefreshConstraintsAfterEdit();
  UpdateRigidPushLive();

  for (int page = 0; page < kPageCount; ++page) {
    const PendingRequest& request = m_pendingPages[page];
    // A skipped request stays pending and is looked at again on every idle step until its page can
    // be shown.
    if (!request.pending || ON_UuidIsNil(request.id) || !IsPageShowable(static_cast<InspectorPage>(page))) continue;
    ServePendingRequest(static_cast<InspectorPage>(page), true);
  }

  if (m_namesRefreshRequested) {
    m_namesRefreshRequested = false;
    RefreshShownNames();
  }

  if (m_pendingClipSelection.pending) {
    m_pendingClipSelection.pending = false;
    // The id is copied and the request emptied before the timeline is touched, so a request made
    // during the refresh or selection is not wiped. Without a timeline dialog the request is
    // dropped.
    const ON_UUID clipId = m_pendingClipSelection.id;
    m_pendingClipSelection.id = ON_nil_uuid;
    if (m_timelineDialog) {
      m_timelineDialog->RefreshAndLayout();
      if (!ON_UuidIsNil(clipId)) m_timelineDialog->SelectTrack(clipId, true);
    }
  }
}
