// Refresh from the manager: the track list, the view range and current time,
// the row strips and clip bars, and the active track.
#include <algorithm>
#include <exception>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "rhinoSdk.h"
#include "simulation/BakeClip.h"
#include "timeline/AnimationTimelineDialog.h"
#include "timeline/TimelineAnnouncements.h"
#include "timeline/TimelineRefreshCache.h"
#include "timeline/TimelineRowRules.h"
#include "timeline/TimelineTrackLookup.h"
#include "widgets/ThemePalette.h"

void CAnimationTimelineDialog::RefreshTrackList() {
  // A visible panel checks for announcements at most every 30 s, and only as
  // often as something refreshes it.
  if (GetSafeHwnd() && IsWindowVisible() && !m_deferredAnnouncement && !m_announcementCheckRunning) {
    const DWORD now = GetTickCount();
    if (AnnouncementPollDue(m_lastAnnouncementCheckTick, now)) {
      m_lastAnnouncementCheckTick = now;
      StartAnnouncementCheck(false);
    }
  }

  // The manager's clips and tracks are read once for the whole refresh; the
  // rebuild leaves the strips to the reload below, which sees the new view.
  TimelineRefreshScope scope(m_refreshCache);
  scope.Cache().stripsReloadedLater = true;
  try {
    RebuildTrackList();
  } catch (const std::exception& e) {
    RhinoApp().Print(L"[Timeline] RefreshTrackList failed with exception: %S\n", e.what());
    UpdateToolbarState();
    return;
  } catch (...) {
    RhinoApp().Print(L"[Timeline] RefreshTrackList failed with unknown exception\n");
    UpdateToolbarState();
    return;
  }

  if (!m_animationManager) {
    if (m_viewStart == 0.0 && m_viewEnd == 0.0) m_viewEnd = 4.0;
    m_currentTime = 0.0;
    if (m_ruler.GetSafeHwnd()) {
      m_ruler.SetRange(m_viewStart, m_viewEnd);
      m_ruler.SetCurrentTime(m_currentTime);
    }
    UpdatePlayheadOverlay();
    UpdatePlaybackTimer();
    SyncFrameRangeFields();
    FillTrackCombo();
    UpdateStatusText();
    RefreshRowKeyframeStrips();
    RefreshRowClipBars();
    UpdateToolbarState();
    return;
  }

  timeline::FollowAnimationRange(m_animationManager->GetStartTime(), m_animationManager->GetEndTime(), m_viewStart,
                                 m_viewEnd);
  m_currentTime = m_animationManager->GetCurrentTime();

  m_clipBar.SetVisibleRange(m_viewStart, m_viewEnd);
  m_keyStrip.SetVisibleRange(m_viewStart, m_viewEnd);
  m_keyStrip.SetFps(m_animationManager->GetFrameRate());
  if (m_ruler.GetSafeHwnd()) m_ruler.SetRange(m_viewStart, m_viewEnd);
  m_clipBar.SetCurrentTime(m_currentTime);
  m_keyStrip.SetCurrentTime(m_currentTime);
  if (m_ruler.GetSafeHwnd()) m_ruler.SetCurrentTime(m_currentTime);

  UpdatePlayheadOverlay();
  UpdateTimecodeLabel();
  UpdatePlaybackTimer();
  EnsureActiveTrack();
  FillTrackCombo();
  UpdateStatusText();
  RefreshRowKeyframeStrips();
  RefreshRowClipBars();
  SyncFrameRangeFields();
  UpdateToolbarState();
}

void CAnimationTimelineDialog::RefreshAndLayout() {
  RefreshTrackList();
  LayoutControls();
}

// ---- the active track ----

void CAnimationTimelineDialog::EnsureActiveTrack() {
  if (!m_animationManager) {
    m_hasActiveTrack = false;
    m_activeTrackId = ON_nil_uuid;
    return;
  }
  std::vector<AnimationClip> listed;
  const std::vector<AnimationClip>& tracks = ListedTracks(listed);
  if (tracks.empty()) {
    m_hasActiveTrack = false;
    m_activeTrackId = ON_nil_uuid;
    m_animationManager->SetActiveTrackId(ON_nil_uuid);
    return;
  }
  if (m_hasActiveTrack) {
    for (const AnimationClip& clip : tracks)
      if (clip.clipId == m_activeTrackId) return;
  }
  m_activeTrackId = tracks.front().clipId;
  m_hasActiveTrack = true;
  if (const AnimationClip* clip = m_animationManager->FindClip(m_activeTrackId))
    m_animationManager->SetActiveTrackId(clip->ownerTrackId);
}

void CAnimationTimelineDialog::RefreshActiveTrackDisplay() {
  RefreshRowKeyframeStrips();
  RefreshRowClipBars();
  UpdateStatusText();
  UpdateToolbarState();
  LayoutControls();
  UpdateRowHighlights();
}

// ---- row strips and clip bars ----

void CAnimationTimelineDialog::RefreshRowKeyframeStrips() {
  if (!m_animationManager) return;
  if (m_keyStrip.GetSafeHwnd()) {
    m_keyStrip.ClearKeys();
    m_keyStrip.SetAudioSpans({});
  }
  // The audio clips have no rows: each is drawn on its owner track's strip.
  UuidMap<std::vector<std::pair<double, double>>> audioSpans;
  for (const AnimationClip& clip : m_animationManager->GetAllClips())
    if (clip.kind == AnimationClip::AudioSegment && clip.length > 0.0)
      audioSpans[clip.ownerTrackId].emplace_back(clip.timelineStart, clip.timelineStart + clip.length);
  // Once per refresh: the refresh's rebuild may have read them already.
  if (!m_refreshCache || !m_refreshCache->managerKeyTimesRead)
    m_managerKeyTimes = m_animationManager->CollectKeyTimes();
  m_mainStripKeyTimes.clear();

  const double fps = timeline::RowFrameRate(m_animationManager->GetFrameRate());
  const COLORREF paletteKey = GetThemeAccentPalette()[kThemeKeyframeMark];
  for (const auto& rowPtr : m_rows) {
    TimelineTrackRow& row = *rowPtr;
    if (row.kind != 0) continue;
    EnsureRowTimeWidget(row);
    const bool active = row.trackId == m_activeTrackId;
    // The active row's own strip is hidden behind the main strip; it keeps no
    // keys, or selections and drags across strips would find them twice.
    if (active && row.strip && row.strip->GetSafeHwnd()) {
      row.strip->ClearKeys();
      row.strip->SetAudioSpans({});
    }
    CKeyframeRangeBar* strip = active ? &m_keyStrip : row.strip.get();
    if (!strip || !strip->GetSafeHwnd()) continue;
    strip->ClearKeys();
    const AnimationTrack* track = OwnerTrackOfListed(row.trackId);
    if (!track) {
      strip->SetAudioSpans({});
      strip->SetDimmed(false);
      continue;
    }
    const auto spans = audioSpans.find(track->GetTrackId());
    strip->SetAudioSpans(spans == audioSpans.end() ? std::vector<std::pair<double, double>>() : spans->second);
    const timeline::TrackLook look = timeline::TrackLookOf(*track);
    strip->SetDimmed(!look.enabled);
    strip->SetKeyColor(timeline::KeyColourOf(look, paletteKey));
    // A strip snaps keys to its own grid: it must be the manager's, or the
    // keys of a 60 fps track would move to a 30 fps grid.
    if (!active) strip->SetFps(fps);
    // Distinct frames on the strip's grid, in one call: adding them one by
    // one would give the same keys at a cost quadratic in their number.
    std::vector<double> times = timeline::TrackKeyTimesOnGrid(*track, fps);
    std::sort(times.begin(), times.end());
    strip->SetKeys(times);
    if (active) m_mainStripKeyTimes.insert(m_mainStripKeyTimes.end(), times.begin(), times.end());
    strip->Invalidate(TRUE);
  }
  std::sort(m_mainStripKeyTimes.begin(), m_mainStripKeyTimes.end());
}

void CAnimationTimelineDialog::RefreshRowClipBars() {
  if (!m_animationManager) return;
  const COLORREF paletteClip = GetThemeAccentPalette()[kThemeAccentGreen];
  for (const auto& rowPtr : m_rows) {
    TimelineTrackRow& row = *rowPtr;
    if (row.kind != 1) continue;
    EnsureRowTimeWidget(row);
    const bool active = row.trackId == m_activeTrackId;
    if (active && row.clipBar && row.clipBar->GetSafeHwnd()) row.clipBar->ClearClips();
    CAnimationClipControl* bar = active ? &m_clipBar : row.clipBar.get();
    if (!bar || !bar->GetSafeHwnd()) continue;
    bar->ClearClips();
    const AnimationTrack* track = OwnerTrackOfListed(row.trackId);
    bar->SetDimmed(track && !track->IsEnabled());
    if (!track) {
      bar->Invalidate(TRUE);
      continue;
    }
    timeline::TrackLook look = timeline::TrackLookOf(*track);
    if (const AnimationClip* clip = m_animationManager->FindClip(row.trackId)) look.rigidPush = IsRigidPushClip(*clip);
    const timeline::SpanStyle style = timeline::SpanStyleOf(look, paletteClip);
    for (const RotationClip& span : track->RotationClips()) {
      if (!(span.start < span.end)) continue;
      bar->AddClip(CString(style.label.Array()), span.start, span.end - span.start, style.colour);
    }
    bar->Invalidate(TRUE);
  }
}
