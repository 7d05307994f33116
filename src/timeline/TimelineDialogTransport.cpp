// The panel's transport: the playback timer that drives the manager's clock
// while the panel exists, the timecode, the transport buttons and frame
// fields, the five timers, the selection poll, SelectTrack and the row
// highlights.
#include <algorithm>
#include <cmath>
#include <set>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/PlaybackScopes.h"
#include "common/Localization.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_object.h"
#include "rh_view.h"
#include "timeline/AnimationTimelineDialog.h"
#include "timeline/TimelineDialogWindows.h"
#include "timeline/TimelineAnnouncements.h"
#include "animation/PlaybackTimerService.h"
#include "timeline/TimelineTimeAxis.h"
#include "timeline/TimelineTransportRules.h"
#include "widgets/ThemePalette.h"

namespace {

// The frame fields send these ids as the WPARAM of their messages, and OnFrameFieldChanged and
// OnFrameFieldCommitted use them to tell which field is meant.
constexpr int kStartFieldId = 59001;
constexpr int kEndFieldId = 59002;
// A frame-field drag refits the view at most this often.
constexpr DWORD kFrameFieldRefitMs = 100;
// GetTickCount value of the last refit. It is file-level, so it is shared by every panel instance
// and keeps its value when a panel is closed and reopened.
DWORD g_frameFieldRefitStamp = 0;

// Callers may pass a null manager: the rate is then 30 before it goes through EffectiveFrameRate.
double ManagerFps(const AnimationManager* manager) {
  return timeline::EffectiveFrameRate(manager ? manager->GetFrameRate() : 30.0);
}

// Some object of the document (normal or locked, active or reference) is
// selected and not deleted.
bool AnySelectedObject(CRhinoDoc& doc) {
  CRhinoObjectIterator it(doc, CRhinoObjectIterator::normal_or_locked_objects,
                          CRhinoObjectIterator::active_and_reference_objects);
  it.EnableSelectedFilter(true);
  for (CRhinoObject* o = it.First(); o; o = it.Next()) {
    if (!o->IsDeleted() && o->IsSelected()) return true;
  }
  return false;
}

// The owner track of a timeline track (a clip id).
AnimationTrack* OwnerTrackOfClip(AnimationManager* manager, const ON_UUID& clipId) {
  // A nil id, an unknown clip and a clip without a found owner all end in nullptr, which
  // UpdateRowHighlights reads as "enabled".
  if (!manager || ON_UuidIsNil(clipId)) return nullptr;
  const AnimationClip* clip = manager->FindClip(clipId);
  return clip ? manager->GetTrackById(clip->ownerTrackId) : nullptr;
}

}  // namespace

// ---- playback timer and timecode ----

bool CAnimationTimelineDialog::UpdatePlaybackTimer() {
  const bool playing = m_animationManager && m_animationManager->IsPlaying();
  if (HasWindow(*this)) {
    if (!playing) {
      KillTimer(kPlaybackTimer);
    } else {
      // Only one timer may drive the manager's clock, so the plug-in's timer is stopped before the
      // panel's is set. OnDestroy does the reverse handover.
      PlaybackTimer().StopPlaybackTimer();
      // SetTimer with an id that is already running replaces that timer and restarts its period,
      // so repeated calls during playback never add a second timer.
      SetTimer(kPlaybackTimer, kPlaybackPeriodMs);
    }
  }
  const int was = m_wasPlaying;
  m_wasPlaying = playing ? 1 : 0;
  // OnTimer calls this after most of its timer messages, so the toolbar and status text are
  // refreshed only when the play state has changed since the last call.
  if (was != m_wasPlaying) {
    UpdateToolbarState();
    UpdateStatusText();
  }
  return playing;
}

void CAnimationTimelineDialog::UpdateTimecodeLabel() {
  if (!HasWindow(m_timecodeLabel)) return;
  double fps = m_animationManager ? m_animationManager->GetFrameRate() : 30.0;
  // The negated comparison catches NaN as well as zero and negative rates.
  if (!(fps > 0.0)) fps = 30.0;
  m_timecodeLabel.SetWindowText(timeline::FormatTimecode(m_currentTime, fps).Array());
}

// The panel's timer 1 drives the clock only while its window lives: when it
// goes during playback, the plug-in's own timer takes over again, so the
// manager never plays without a clock. The manager is touched only while it
// is still the plug-in's (one already deleted is never reached).
void CAnimationTimelineDialog::OnDestroy() {
  KillTimer(kPlaybackTimer);
  KillTimer(kAnnouncementTimer);
  KillTimer(kRulerScrubTimer);
  AnimationManager* live =
      m_animationManager && GetTrackAnimationManager() == m_animationManager ? m_animationManager : nullptr;
  // Closing the panel in the middle of a ruler scrub would otherwise leave the manager's redraw
  // suppressed. The value put back is the one OnRulerNotify saved when the scrub began.
  if (m_rulerScrubActive && live) live->SetSuppressRedraw(m_savedSuppressRedraw);
  m_rulerScrubActive = false;
  m_rulerScrubTimerOn = false;
  if (live && live->IsPlaying()) {
    PlaybackTimer().StartPlaybackTimer();
  }
  // Both request workers are stopped, each with its own wait limit, before the base class handles
  // the destruction.
  if (m_announcementRequests) {
    m_announcementRequests->check.Stop(std::chrono::milliseconds(RequestWorker<AnnouncementFetchPayload>::kStopWaitMs));
    m_announcementRequests->list.Stop(std::chrono::milliseconds(RequestWorker<AnnouncementListPayload>::kStopWaitMs));
  }
  CRhinoUiDialog::OnDestroy();
}

void CAnimationTimelineDialog::RedrawActiveViewIfNeeded() {
  if (!m_animationManager) return;
  // Nothing is drawn here when the preview mode is 0 and redraw is not suppressed. Either a
  // nonzero mode or suppression makes the panel redraw the view itself.
  if (m_animationManager->GetBZ1PreviewMode() == 0 && !m_animationManager->IsRedrawSuppressed()) return;
  RedrawActiveView();
}

void CAnimationTimelineDialog::RedrawActiveView() {
  if (CRhinoView* view = RhinoApp().ActiveView()) {
    view->Redraw();
  } else if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) {
    doc->Redraw();
  }
}

void CAnimationTimelineDialog::ShowManagerTime() {
  // The time is read back from the manager after a Seek, so the panel shows the time the manager
  // really holds, not the one that was asked for. Without a manager the last panel time stays.
  if (m_animationManager) m_currentTime = m_animationManager->GetCurrentTime();
  SetWidgetsCurrentTime(m_currentTime);
  UpdatePlayheadOverlay(false);
  UpdateTimecodeLabel();
  RedrawActiveViewIfNeeded();
}

// ---- timers ----

void CAnimationTimelineDialog::OnTimer(UINT_PTR id) {
  switch (id) {
    case kPlaybackTimer: {
      // Leaving by break still reaches UpdatePlaybackTimer at the end, which kills this timer once
      // playback has stopped.
      if (!m_animationManager || !m_animationManager->IsPlaying()) break;
      AnimationManager& m = *m_animationManager;
      m.Tick();
      const double fps = ManagerFps(&m);
      double lo = 0.0, hi = 0.0;
      timeline::TransportRange(m.GetStartTime(), m.GetEndTime(), lo, hi);
      // The manager's clock runs continuously while the panel moves in whole frames. Several ticks
      // can fall within one frame, and the widgets are then left alone; only a new frame number
      // moves them.
      const int frame = timeline::ClampedDisplayFrame(m.GetCurrentTime(), lo, hi, fps);
      if (frame != timeline::DisplayFrameNumber(std::max(0.0, m_currentTime), fps)) {
        // The panel stores the frame's own time, not the manager's raw time, so the playhead and
        // the timecode agree on one frame.
        m_currentTime = timeline::TimeOfDisplayFrame(frame, fps);
        SetWidgetsCurrentTime(m_currentTime);
        UpdatePlayheadOverlay(true);
        UpdateTimecodeLabel();
        // If the time last applied by the manager belongs to another frame than the one now shown,
        // a Seek brings the manager to the shown frame.
        if (timeline::DisplayFrameNumber(std::max(0.0, m.GetLastAppliedTime()), fps) != frame) m.Seek(m_currentTime);
      }
      RedrawActiveViewIfNeeded();
      break;
    }
    case kAnnouncementTimer: {
      // While the panel is hidden the announcement stays pending and the timer keeps running, so
      // it is tried again at the next tick.
      if (!m_deferredAnnouncement || !IsWindowVisible()) break;
      // Switches MFC to this module's state, so that resources are looked up in the plug-in and
      // not in the host program.
      AFX_MANAGE_STATE(AfxGetStaticModuleState());
      // The pointer is moved out and the timer killed before anything is presented. A timer
      // message handled while the announcement is on screen then finds no pending one and cannot
      // present it twice.
      std::unique_ptr<DeferredAnnouncement> deferred = std::move(m_deferredAnnouncement);
      KillTimer(kAnnouncementTimer);
      // Only IDOK marks the announcement as read; any other result leaves it unacknowledged.
      if (PresentAnnouncement(deferred->info, deferred->image, this) == IDOK)
        AcknowledgeAnnouncementRead(deferred->info.announcement_id, deferred->info.revision);
      break;
    }
    case kSelectionPollTimer: PollDocumentSelection(); break;
    case kMarqueeScrollTimer:
      // Repeating the update with the last known point lets the marquee go on while the mouse is
      // held still. Once the marquee has ended, the next tick stops the timer.
      if (m_marqueeActive) {
        CPoint screen = m_marqueeLastPoint;
        UpdateMarqueeSelection(screen);
      } else {
        KillTimer(kMarqueeScrollTimer);
        m_marqueeAutoScrollTimerOn = false;
      }
      Default();
      // This case and the ruler scrub case return directly and so skip the UpdatePlaybackTimer
      // call below.
      return;
    case kRulerScrubTimer: {
      if (!HasWindow(m_ruler)) {
        KillTimer(kRulerScrubTimer);
        m_rulerScrubTimerOn = false;
        m_lastScrubTime = -1.0;
        Default();
        return;
      }
      // The ruler holding the mouse capture is the sign that the drag is still going on.
      const bool capturing = ::GetCapture() == m_ruler.m_hWnd;
      const double fps = ManagerFps(m_animationManager);
      double lo = 0.0, hi = m_viewEnd;
      if (m_animationManager)
        timeline::TransportRange(m_animationManager->GetStartTime(), m_animationManager->GetEndTime(), lo, hi);
      const double t = timeline::SnapScrubTime(m_ruler.GetScrubTime(), lo, hi, fps);
      // A NaN difference also counts as a change, because the test is a negated less-than. A tick
      // with an unmoved pointer does no Seek.
      if (!(std::fabs(t - m_lastScrubTime) < 1e-12)) {
        ApplyRulerScrubStep(t, false);
      }
      // The end of a drag can be seen first here or in OnRulerNotify. Both do the same cleanup,
      // and m_rulerScrubActive makes sure the saved redraw state is restored only once per scrub.
      if (!capturing) {
        if (m_rulerScrubTimerOn) {
          KillTimer(kRulerScrubTimer);
          m_rulerScrubTimerOn = false;
        }
        if (m_rulerScrubActive) {
          m_rulerScrubActive = false;
          if (m_animationManager) m_animationManager->SetSuppressRedraw(m_savedSuppressRedraw);
          // Scrub steps redraw at most the active view, so the whole document is redrawn once at
          // the end to bring the other views up to date.
          if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) doc->Redraw();
        }
      }
      Default();
      return;
    }
    default: break;
  }
  UpdatePlaybackTimer();
  Default();
}

// ---- selection poll, SelectTrack and row highlights ----

void CAnimationTimelineDialog::PollDocumentSelection() {
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  const unsigned int serial = doc ? doc->RuntimeSerialNumber() : 0;
  timeline::SelectionSignature signature;
  if (doc) {
    CRhinoObjectIterator it(*doc, CRhinoObjectIterator::normal_or_locked_objects,
                            CRhinoObjectIterator::active_and_reference_objects);
    it.EnableSelectedFilter(true);
    for (CRhinoObject* o = it.First(); o; o = it.Next()) {
      if (!o->IsDeleted() && o->IsSelected()) signature.Add(o->Id());
    }
  }
  const std::uint64_t value = signature.Value();
  // The document's serial number is part of the comparison, so switching to another document
  // counts as a change even when both selections give the same signature.
  if (serial == m_pollDocSerial && value == m_pollSignature) return;
  m_pollDocSerial = serial;
  m_pollSignature = value;
  // A signature of 0 is taken as "nothing selected" and also clears the panel's track selection,
  // but not during a marquee or key drag, which is still working on it. The active track is kept.
  if (value == 0 && !m_rowMarqueeActive && !m_marqueeActive && !m_keyDragActive && !m_selectedTracks.empty()) {
    m_selectedTracks.clear();
    m_anchorTrackId = ON_nil_uuid;
    UpdateToolbarState();
  }
  UpdateRowHighlights();
  if (HasWindow(*this)) Invalidate(FALSE);
}

bool CAnimationTimelineDialog::SelectTrack(const ON_UUID& trackId, bool asAnchor) {
  if (!m_animationManager || ON_UuidIsNil(trackId)) return false;
  const AnimationClip* clip = m_animationManager->FindClip(trackId);
  // All checks come before the first change, so a failed call leaves the selection, the anchor and
  // the manager's active track as they were.
  if (!clip) return false;
  // The two ids differ in kind: the manager gets the owner track, while the panel keeps the clip
  // id it was given.
  m_animationManager->SetActiveTrackId(clip->ownerTrackId);
  m_activeTrackId = trackId;
  m_hasActiveTrack = true;
  // With asAnchor false the earlier anchor stays.
  if (asAnchor) m_anchorTrackId = trackId;
  m_selectedTracks.clear();
  m_selectedTracks.insert(trackId);
  // The list, the display and the inspector are synced last, when the active id and the selected
  // set already agree.
  SyncListSelectionToActiveTrack();
  RefreshActiveTrackDisplay();
  SyncInspectorToActiveTrack();
  return true;
}

bool CAnimationTimelineDialog::IsRowSelected(const TimelineTrackRow& row, bool anySelected) const {
  // A row counts as selected when it is chosen in the panel, whatever is selected in the document.
  if (m_selectedTracks.count(row.trackId)) return true;
  // anySelected is worked out once per pass by the caller and spares every row the object lookup
  // when the document has no selection.
  if (!anySelected || !m_animationManager) return false;
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc) return false;
  ON_UUID objectId = ON_nil_uuid;
  if (const AnimationClip* clip = m_animationManager->FindClip(row.trackId)) {
    if (const AnimationTrack* track = m_animationManager->GetTrackById(clip->ownerTrackId))
      objectId = track->GetObjectId();
    // If the owner track gives no object, the first member of the clip stands for the whole clip;
    // the other members are not looked at.
    if (ON_UuidIsNil(objectId) && !clip->members.empty()) objectId = clip->members.front();
  }
  if (ON_UuidIsNil(objectId)) return false;
  const CRhinoObject* object = doc->LookupObject(objectId);
  return object && !object->IsDeleted() && object->IsSelected();
}

void CAnimationTimelineDialog::UpdateRowHighlights() {
  if (!HasWindow(*this)) return;
  if (m_rows.empty()) {
    m_highlightCache.clear();
    return;
  }
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc) return;
  const bool anySelected = AnySelectedObject(*doc);
  const ThemeControlPalette& palette = GetThemeControlPalette();
  std::set<ON_UUID> present;
  int index = 0;
  for (const std::unique_ptr<TimelineTrackRow>& rowPtr : m_rows) {
    // An empty slot does not advance the index, so the even and odd stripes still alternate among
    // the rows that exist.
    if (!rowPtr) continue;
    TimelineTrackRow& row = *rowPtr;
    present.insert(row.trackId);
    const AnimationTrack* track = OwnerTrackOfClip(m_animationManager, row.trackId);
    const bool enabled = !track || track->IsEnabled();
    const bool selected = IsRowSelected(row, anySelected);
    // Selection wins over striping, and each of the three cases has its own colour for disabled
    // tracks. For example, an unselected enabled row at index 0 gets the field background, the
    // next one the odd-row colour.
    COLORREF colour;
    if (selected)
      colour = palette[enabled ? kThemeRowSelected : kThemeRowSelectedDisabled];
    else if (index % 2 == 0)
      colour = palette[enabled ? kThemeFieldBackground : kThemeRowEvenDisabled];
    else
      colour = palette[enabled ? kThemeRowOdd : kThemeRowOddDisabled];
    ++index;

    auto cached = m_highlightCache.find(row.trackId);
    // The label, the check box and an open rename field are repainted only when the row's selected
    // state flips or the row is new to the cache. Without the cache each pass would repaint them
    // all.
    if (cached == m_highlightCache.end() || cached->second != selected) {
      m_highlightCache[row.trackId] = selected;
      if (row.nameLabel && HasWindow(*row.nameLabel)) row.nameLabel->Invalidate(FALSE);
      if (row.checkBox && HasWindow(*row.checkBox)) row.checkBox->Invalidate(FALSE);
      if (m_renaming && m_renameTrackId == row.trackId && HasWindow(m_renameEdit)) m_renameEdit.Invalidate(FALSE);
    }
    const bool keyRow = row.kind == 0;
    if (keyRow) {
      // The current background is compared first, so a pass that changes nothing sets no colours.
      if (row.strip && HasWindow(*row.strip) && row.strip->GetBackgroundColor() != colour)
        row.strip->SetBackgroundColor(colour);
    } else if (row.clipBar && HasWindow(*row.clipBar) && row.clipBar->GetBackgroundColor() != colour) {
      row.clipBar->SetBackgroundColor(colour);
    }
    // The main strip or clip bar shows the active track, so it takes the same colour as that
    // track's row.
    if (!ON_UuidIsNil(m_activeTrackId) && row.trackId == m_activeTrackId) {
      if (keyRow) {
        if (HasWindow(m_keyStrip) && m_keyStrip.GetBackgroundColor() != colour) m_keyStrip.SetBackgroundColor(colour);
      } else if (HasWindow(m_clipBar) && m_clipBar.GetBackgroundColor() != colour) {
        m_clipBar.SetBackgroundColor(colour);
      }
    }
  }
  // The loop above has collected the ids of the rows that exist; cached ids without a row are
  // dropped here. erase returns the next iterator, which keeps the walk valid.
  for (auto it = m_highlightCache.begin(); it != m_highlightCache.end();) {
    it = present.count(it->first) ? std::next(it) : m_highlightCache.erase(it);
  }
  // Selected ids whose row has gone are dropped too, so the set never keeps tracks that are no
  // longer listed after a full pass.
  for (auto it = m_selectedTracks.begin(); it != m_selectedTracks.end();) {
    it = present.count(*it) ? std::next(it) : m_selectedTracks.erase(it);
  }
}

// ---- transport buttons ----

void CAnimationTimelineDialog::OnButtonPlay() {
  if (!m_animationManager) return;
  if (m_animationManager->IsPlaying())
    m_animationManager->Pause();
  else
    m_animationManager->Play();
  RefreshTrackList();
  // Has to follow the Play or Pause call, because it reads the manager's new state to decide which
  // timer runs.
  UpdatePlaybackTimer();
  UpdatePlayheadOverlay(true);
}

void CAnimationTimelineDialog::OnButtonSeekStart() {
  if (!m_animationManager) return;
  double lo = 0.0, hi = 0.0;
  timeline::TransportRange(m_animationManager->GetStartTime(), m_animationManager->GetEndTime(), lo, hi);
  m_animationManager->Seek(lo);
  ShowManagerTime();
}

void CAnimationTimelineDialog::OnButtonPrevFrame() {
  if (!m_animationManager) return;
  double lo = 0.0, hi = 0.0;
  timeline::TransportRange(m_animationManager->GetStartTime(), m_animationManager->GetEndTime(), lo, hi);
  // The step starts from the panel's time, which playback keeps on whole frames, and the start of
  // the transport range is passed as its limit.
  m_animationManager->Seek(timeline::PreviousFrameTime(m_currentTime, lo, m_animationManager->GetFrameRate()));
  ShowManagerTime();
}

void CAnimationTimelineDialog::OnButtonNextFrame() {
  if (!m_animationManager) return;
  double lo = 0.0, hi = 0.0;
  timeline::TransportRange(m_animationManager->GetStartTime(), m_animationManager->GetEndTime(), lo, hi);
  // Both the end of the transport range and the end of the visible range go into the calculation.
  m_animationManager->Seek(timeline::NextFrameTime(m_currentTime, hi, m_viewEnd, m_animationManager->GetFrameRate()));
  ShowManagerTime();
}

void CAnimationTimelineDialog::OnButtonSeekEnd() {
  if (!m_animationManager) return;
  double lo = 0.0, hi = 0.0;
  timeline::TransportRange(m_animationManager->GetStartTime(), m_animationManager->GetEndTime(), lo, hi);
  m_animationManager->Seek(hi);
  ShowManagerTime();
}

void CAnimationTimelineDialog::OnButtonLoop() {
  if (!m_animationManager) return;
  const bool looping = !m_animationManager->IsLooping();
  m_animationManager->SetLooping(looping);
  if (HasWindow(m_btnLoop)) {
    m_btnLoop.SetCheck(looping ? BST_CHECKED : BST_UNCHECKED);
    m_btnLoop.Invalidate();
    // Paints the button at once instead of waiting for the next paint message.
    m_btnLoop.UpdateWindow();
  }
}

// ---- frame fields ----

LRESULT CAnimationTimelineDialog::OnFrameFieldChanged(WPARAM fieldId, LPARAM frame) {
  // ApplyFrameRange needs both ends, so the field that did not send the message is read from its
  // window; 1 and 2 stand in when a field has no window.
  int start = HasWindow(m_startField) ? m_startField.GetValue() : 1;
  int end = HasWindow(m_endField) ? m_endField.GetValue() : 2;
  // LPARAM is 64 bits wide in a 64-bit build, so the value is clamped before it is narrowed to
  // int.
  const int value = static_cast<int>(std::clamp<LPARAM>(frame, INT_MIN, INT_MAX));
  if (fieldId == kStartFieldId) start = value;
  if (fieldId == kEndFieldId) end = value;
  const DWORD now = GetTickCount();
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x64 it gives
  // 116, which is above 100. The stamp moves only on a refit, so changes 0, 40, 80 and 120 ms into
  // a drag refit at 0 and 120.
  const bool refit = now - g_frameFieldRefitStamp > kFrameFieldRefitMs;
  if (refit) g_frameFieldRefitStamp = now;
  ApplyFrameRange(start, end, refit);
  return 0;
}

LRESULT CAnimationTimelineDialog::OnFrameFieldCommitted(WPARAM fieldId, LPARAM) {
  if (!m_animationManager) return 0;
  double lo = 0.0, hi = 0.0;
  timeline::TransportRange(m_animationManager->GetStartTime(), m_animationManager->GetEndTime(), lo, hi);
  // Committing either field takes the playhead to the start of the range.
  m_animationManager->Seek(lo);
  m_currentTime = m_animationManager->GetCurrentTime();
  SetWidgetsCurrentTime(m_currentTime);
  UpdateTimecodeLabel();
  if (fieldId == kEndFieldId && HasWindow(m_startField)) m_startField.SetFocus();
  double last = hi;
  for (double k : m_managerKeyTimes) {
    // A key beyond the end of the range extends the time to be shown; infinite and NaN key times
    // are skipped, since one of them would spoil the view range.
    if (std::isfinite(k)) last = std::max(last, k);
  }
  double start = m_viewStart, end = m_viewEnd;
  // The function works on copies, and the members change only when it reports a new range.
  if (timeline::FollowViewToTime(lo, last, start, end)) {
    m_viewStart = start;
    m_viewEnd = end;
    ApplyViewRange();
    UpdateHorizontalScrollRange();
    UpdateHorizontalScrollPos();
    if (HasWindow(*this)) Invalidate(TRUE);
  }
  return 0;
}

// The active track comes first. Without one, a single selected track is used; several selected
// tracks with no active one give nil, since none of them can be preferred.
ON_UUID CAnimationTimelineDialog::GetSelectedClipId() const {
  if (!ON_UuidIsNil(m_activeTrackId)) return m_activeTrackId;
  if (m_selectedTracks.size() == 1) return *m_selectedTracks.begin();
  return ON_nil_uuid;
}
