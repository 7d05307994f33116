// The panel's time in every widget that shows it, and the panel following
// the manager's transport when something else than the panel moved it (a
// command, a script, another panel): the time widgets, the playhead overlay,
// the timecode and the playback timer then show what the manager holds.
#include <algorithm>
#include <cmath>

#include "animation/AnimationManager.h"
#include "timeline/AnimationTimelineDialog.h"
#include "timeline/TimelineDialogWindows.h"
#include "timeline/TimelineTransportRules.h"

namespace {

// Counts the panel's own seeks in progress (they may nest through the idle step).
class PanelSeekScope {
 public:
  explicit PanelSeekScope(int& depth) : m_depth(depth) { ++m_depth; }
  ~PanelSeekScope() { --m_depth; }
  PanelSeekScope(const PanelSeekScope&) = delete;
  PanelSeekScope& operator=(const PanelSeekScope&) = delete;

 private:
  int& m_depth;
};

}  // namespace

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
  // While playing, timer 1 moves the time; during a scrub, a key drag or a
  // seek to a time the user picked in the panel, the panel itself leads: the
  // scrub's reset to rest runs this step before the manager has the new time.
  if (playing || m_rulerScrubActive || m_keyDragActive || m_panelSeekDepth > 0) return;
  const double t = m_animationManager->GetCurrentTime();
  if (!std::isfinite(t) || std::fabs(t - m_currentTime) < 1e-9) return;
  m_currentTime = t;
  SetWidgetsCurrentTime(t);
  UpdatePlayheadOverlay(false);
  UpdateTimecodeLabel();
}

void CAnimationTimelineDialog::SeekToPanelTime(double t, bool redrawNow) {
  if (m_animationManager) {
    double lo = 0.0, hi = 0.0;
    timeline::TransportRange(m_animationManager->GetStartTime(), m_animationManager->GetEndTime(), lo, hi);
    t = std::max(lo, std::min(hi, std::isnan(t) ? lo : t));
  }
  m_currentTime = t;
  SetWidgetsCurrentTime(t);
  UpdatePlayheadOverlay(redrawNow);
  UpdateTimecodeLabel();
  if (!m_animationManager) return;
  {
    const PanelSeekScope leading(m_panelSeekDepth);
    m_animationManager->PrepareForTimelineScrub();
    m_animationManager->Seek(m_currentTime);
  }
  m_currentTime = m_animationManager->GetCurrentTime();
  if (m_animationManager->IsRedrawSuppressed()) RedrawActiveView();
}
