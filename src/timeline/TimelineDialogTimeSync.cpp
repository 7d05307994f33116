// The panel's time in every widget that shows it, and the panel following
// the manager's transport when something else than the panel moved it (a
// command, a script, another panel): the time widgets, the playhead overlay,
// the timecode and the playback timer then show what the manager holds.
#include <cmath>

#include "animation/AnimationManager.h"
#include "timeline/AnimationTimelineDialog.h"
#include "timeline/TimelineDialogWindows.h"

void CAnimationTimelineDialog::SetWidgetsCurrentTime(double t) {
  if (HasWindow(&m_clipBar)) m_clipBar.SetCurrentTime(t);
  if (HasWindow(&m_keyStrip)) m_keyStrip.SetCurrentTime(t);
  // Every row, not only the active one: a row's clip bar draws its own
  // playhead, which must stand where the ruler's does.
  for (const std::unique_ptr<TimelineTrackRow>& row : m_rows) {
    if (!row) continue;
    if (row->strip && HasWindow(row->strip.get())) row->strip->SetCurrentTime(t);
    if (row->clipBar && HasWindow(row->clipBar.get())) row->clipBar->SetCurrentTime(t);
  }
  if (HasWindow(&m_ruler)) m_ruler.SetCurrentTime(t);
}

void CAnimationTimelineDialog::FollowManagerTransport() {
  if (!m_animationManager || !HasWindow(this)) return;
  const bool playing = m_animationManager->IsPlaying();
  // Play, Pause or Stop from elsewhere: the panel's clock and toolbar follow.
  if (playing != (m_wasPlaying != 0)) UpdatePlaybackTimer();
  // While playing, timer 1 moves the time; during a scrub or a key drag the
  // panel itself leads.
  if (playing || m_rulerScrubActive || m_keyDragActive) return;
  const double t = m_animationManager->GetCurrentTime();
  if (!std::isfinite(t) || std::fabs(t - m_currentTime) < 1e-9) return;
  m_currentTime = t;
  SetWidgetsCurrentTime(t);
  UpdatePlayheadOverlay(false);
  UpdateTimecodeLabel();
}
