// Key selection across strips, the frame range fields, and the key edits of
// the panel: drag, nudge, copy, paste, delete and align. Every edit works in
// whole frames at the manager's rate, is one undo step, seeks the manager so
// the objects follow, and leaves the edited keys selected.
#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_set>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/AnimationUndo.h"
#include "common/Localization.h"
#include "evaluation/UserChangesGiveBack.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "timeline/AnimationTimelineDialog.h"
#include "timeline/TimelineTimeAxis.h"
#include "timeline/TimelineTrackLookup.h"
#include "timeline/KeyEditRules.h"

namespace {

// The highest frame number the two range fields accept. These numbers count from 1, while the
// frame indices used for the keys count from 0.
constexpr int kMaxFrameNumber = 999999;

// The edits here take their rate from this function, so converting a time to a frame and back uses
// one and the same value. Without a manager it starts from 30.
double RateOf(const AnimationManager* manager) {
  return timeline::EffectiveFrameRate(manager ? manager->GetFrameRate() : 30.0);
}

// Frames of every key a track holds: its keyframes and, where it keys
// rotations as quaternions, those too.
std::unordered_set<int64_t> TrackKeyFrames(const AnimationTrack& track, double fps) {
  // Returned as a set because the callers ask, for one target frame after another, whether it is
  // taken.
  const std::vector<int64_t> frames = timeline::TrackFrames(track, fps);
  return std::unordered_set<int64_t>(frames.begin(), frames.end());
}

bool IsUsable(const CWnd& wnd) { return wnd.m_hWnd != nullptr; }

// Moves the selected frames of one track by delta, in the order that never
// lands a key on a frame still held by one that has yet to move. Returns the
// largest new time (at least 0) through lastTime; false when nothing moved.
bool MoveTrackFrames(AnimationTrack& track, const std::vector<int64_t>& frames, int64_t delta, double fps,
                     double& lastTime) {
  // Half a frame, 0.02 s at 25 fps: wide enough to catch a key slightly off its frame, too narrow
  // to reach the centre of the next one.
  const double tolerance = 0.5 / fps;
  bool moved = false;
  lastTime = 0.0;
  // With frames 10 and 11 and a delta of 1, frame 11 must move first; otherwise the key from 10
  // would land on 11 while that is still occupied.
  for (int64_t f : timeline::MoveOrder(frames, delta)) {
    const double from = static_cast<double>(f) / fps;
    const double to = static_cast<double>(f + delta) / fps;
    bool any = track.MoveKeyframesTime(from, to, tolerance);
    // The call stands left of the ||, so the quaternion key is moved even when a plain key on this
    // frame already was. The other edits in this file keep the same order for the same reason.
    if (track.UsesQuaternionKeys()) any = track.MoveQuaternionKeyTime(from, to, tolerance) || any;
    if (any) {
      moved = true;
      lastTime = std::max(lastTime, to);
    }
  }
  return moved;
}

}  // namespace

// ---- selection across strips ----

void CAnimationTimelineDialog::CollectTrackStrips(std::vector<TrackStripRef>& out, bool includeHidden) const {
  // Pairs each key track with the strip that currently shows its keys. The result is emptied
  // first, so without a manager the caller gets an empty list and not leftovers.
  out.clear();
  if (!m_animationManager) return;
  for (const auto& row : m_rows) {
    // Only rows of kind 0 carry keys on a strip; the others are skipped, as are rows without a
    // track id.
    if (row->kind != 0 || ON_UuidIsNil(row->trackId)) continue;
    // The keys of the active track are shown on the shared m_keyStrip and not on its row's strip,
    // so a selection must be read from there. The const_cast is needed because this const method
    // hands out strips that callers may change.
    CKeyframeRangeBar* strip =
        row->trackId == m_activeTrackId ? const_cast<CKeyframeRangeBar*>(&m_keyStrip) : row->strip.get();
    if (!strip || !strip->m_hWnd) continue;
    if (!includeHidden && !strip->IsWindowVisible()) continue;
    out.push_back(TrackStripRef{row->trackId, strip});
  }
}

// Turns the strips' selected key times into distinct frames per track, hidden strips included.
// Tracks without selected keys are left out, so the size of the result is the number of tracks
// taking part, which the align command relies on.
std::vector<SelectedTrackKeys> CAnimationTimelineDialog::CollectSelectedKeyFrames(double fps) const {
  fps = timeline::EffectiveFrameRate(fps);
  std::vector<SelectedTrackKeys> selection;
  std::vector<TrackStripRef> strips;
  CollectTrackStrips(strips, true);
  std::vector<double> times;
  for (const TrackStripRef& ref : strips) {
    if (!ref.strip || ON_UuidIsNil(ref.trackId)) continue;
    ref.strip->GetSelectedKeyTimes(times);
    std::vector<int64_t> frames = timeline::DistinctFrames(times, fps);
    if (!frames.empty()) selection.push_back(SelectedTrackKeys{ref.trackId, std::move(frames)});
  }
  return selection;
}

// Adds up the strips' own counts and not distinct frames, so two selected keys on one frame count
// twice here but give one entry in CollectSelectedKeyFrames.
int CAnimationTimelineDialog::CountSelectedKeys() const {
  std::vector<TrackStripRef> strips;
  CollectTrackStrips(strips, true);
  int count = 0;
  for (const TrackStripRef& ref : strips)
    if (ref.strip && !ON_UuidIsNil(ref.trackId)) count += ref.strip->GetSelectedCount();
  return count;
}

bool CAnimationTimelineDialog::HasSelectedKeys() const {
  return !CollectSelectedKeyFrames(RateOf(m_animationManager)).empty();
}

// Clears the shared strip and the strip of each key row, sparing only the one passed in. Null
// spares none, which is how ClearAllKeySelections uses it.
void CAnimationTimelineDialog::ClearKeySelectionsExcept(CKeyframeRangeBar* keep) {
  if (m_keyStrip.m_hWnd && &m_keyStrip != keep) m_keyStrip.ClearSelection();
  for (const auto& row : m_rows)
    if (row->kind == 0 && row->strip && row->strip->m_hWnd && row->strip.get() != keep) row->strip->ClearSelection();
}

void CAnimationTimelineDialog::ClearAllKeySelections() { ClearKeySelectionsExcept(nullptr); }

// Follows the same rule as CollectTrackStrips: the active track maps to m_keyStrip, any other to
// its row's strip. Null means that the track has no strip window at the moment; a hidden strip is
// still returned.
CKeyframeRangeBar* CAnimationTimelineDialog::StripOfTrack(const ON_UUID& trackId) {
  if (ON_UuidIsNil(trackId)) return nullptr;
  if (trackId == m_activeTrackId) return m_keyStrip.m_hWnd ? &m_keyStrip : nullptr;
  for (const auto& row : m_rows)
    if (row->kind == 0 && row->trackId == trackId) return row->strip && row->strip->m_hWnd ? row->strip.get() : nullptr;
  return nullptr;
}

// Replaces the whole selection: everything is cleared first, so tracks missing from the argument
// end up with nothing selected. Every key on a wanted frame is selected, whereas
// ReselectShiftedKeys takes only the first one per frame.
void CAnimationTimelineDialog::SelectKeyFrames(const std::vector<SelectedTrackKeys>& selection, double fps) {
  fps = timeline::EffectiveFrameRate(fps);
  ClearAllKeySelections();
  for (const SelectedTrackKeys& entry : selection) {
    if (ON_UuidIsNil(entry.trackId) || entry.frames.empty()) continue;
    CKeyframeRangeBar* strip = StripOfTrack(entry.trackId);
    if (!strip) continue;
    const std::unordered_set<int64_t> wanted(entry.frames.begin(), entry.frames.end());
    std::vector<int> indices;
    for (int i = 0; i < strip->GetKeyCount(); ++i) {
      const double t = strip->GetKeyTime(i);
      if (std::isfinite(t) && wanted.count(timeline::FrameIndexOfTime(t, fps))) indices.push_back(i);
    }
    if (!indices.empty()) strip->SetSelectedKeys(indices);
  }
}

// Selects, on each listed track's strip, the first key on each frame + the
// track's offset (0 for tracks not in moved).
void CAnimationTimelineDialog::ReselectShiftedKeys(const std::vector<SelectedTrackKeys>& selection, int64_t delta,
                                                   const std::set<ON_UUID, ON_UuidByteLess>& moved, double fps) {
  // Call it after the strips have been reloaded from the tracks, because it searches them for the
  // keys at their new frames.
  ClearAllKeySelections();
  for (const SelectedTrackKeys& entry : selection) {
    if (ON_UuidIsNil(entry.trackId) || entry.frames.empty()) continue;
    CKeyframeRangeBar* strip = StripOfTrack(entry.trackId);
    if (!strip) continue;
    // A track the edit skipped still has its keys where they were. With a delta of 3 and a
    // selected frame 10, a moved track selects frame 13 and a skipped one frame 10.
    const int64_t offset = moved.count(entry.trackId) ? delta : 0;
    std::vector<int> indices;
    for (int64_t f : entry.frames) {
      for (int i = 0; i < strip->GetKeyCount(); ++i) {
        const double t = strip->GetKeyTime(i);
        if (std::isfinite(t) && timeline::FrameIndexOfTime(t, fps) == f + offset) {
          indices.push_back(i);
          break;
        }
      }
    }
    if (!indices.empty()) strip->SetSelectedKeys(indices);
  }
}

// ---- frame range fields ----

void CAnimationTimelineDialog::SyncFrameRangeFields() {
  // Copies the manager's range into the two fields and changes nothing in the manager.
  // ApplyFrameRange is the opposite direction.
  if (!IsUsable(m_startField) && !IsUsable(m_endField)) return;
  const double fps = RateOf(m_animationManager);
  double start = 0.0, end = 0.0;
  if (m_animationManager) {
    start = std::max(0.0, m_animationManager->GetStartTime());
    end = std::max(start, m_animationManager->GetEndTime());
  } else {
    // Without a manager the end of the view stands in for the end of the animation.
    end = std::max(0.0, m_viewEnd);
  }
  // A range without length is shown as 4 seconds; only the fields see this value.
  if (!(end > 0.0)) end = 4.0;
  // The displayed numbers start at 1 and the end stays at least one frame past the start, even
  // when both times fall on the same frame.
  const int s = std::max(1, timeline::DisplayFrameNumber(start, fps));
  const int e = std::max(s + 1, timeline::DisplayFrameNumber(end, fps));
  // A field the user is typing in is left alone, so a refresh cannot overwrite a half-entered
  // number.
  if (IsUsable(m_startField) && !m_startField.IsEditing()) {
    m_startField.SetRange(1, kMaxFrameNumber);
    m_startField.SetValue(s, false);
  }
  if (IsUsable(m_endField) && !m_endField.IsEditing()) {
    m_endField.SetRange(std::max(2, s + 1), kMaxFrameNumber);
    m_endField.SetValue(e, false);
  }
}

// Corrects the requested range, stores it in the manager, then writes the corrected numbers back
// into the fields. The start is clamped first because the end is then held at least one frame
// after it.
void CAnimationTimelineDialog::ApplyFrameRange(int startFrame, int endFrame, bool resetView) {
  const double fps = RateOf(m_animationManager);
  const int s = std::clamp(startFrame, 1, kMaxFrameNumber);
  int e = std::max(std::min(endFrame, kMaxFrameNumber), s + 1);
  // The end may not cut off keys: it is raised to the frame of the last one in m_managerKeyTimes
  // when the request lies before it. Non-finite times are ignored.
  double lastKey = 0.0;
  for (double t : m_managerKeyTimes)
    if (std::isfinite(t)) lastKey = std::max(lastKey, t);
  e = std::max(e, std::max(2, timeline::DisplayFrameNumber(lastKey, fps)));
  e = std::max(e, s + 1);
  // Frame numbers count from 1, so one is taken off before dividing: at 25 fps frame 1 is 0 s and
  // frame 101 is 4 s.
  const double startTime = static_cast<double>(s - 1) / fps;
  const double endTime = static_cast<double>(e - 1) / fps;
  if (m_animationManager) {
    // Setting the range can move the manager's current time. Only then is a seek needed to bring
    // the objects to the new time; an unchanged time saves that work.
    const double before = m_animationManager->GetCurrentTime();
    m_animationManager->SetStartTime(startTime);
    m_animationManager->SetEndTime(endTime);
    if (std::fabs(m_animationManager->GetCurrentTime() - before) > 1e-9)
      m_animationManager->Seek(m_animationManager->GetCurrentTime());
    // Taken over before the widgets below are updated, since they, the overlay and the timecode
    // show m_currentTime.
    m_currentTime = m_animationManager->GetCurrentTime();
  }
  if (IsUsable(m_startField) && !m_startField.IsEditing()) {
    m_startField.SetRange(1, kMaxFrameNumber);
    m_startField.SetValue(s, false);
  }
  if (IsUsable(m_endField) && !m_endField.IsEditing()) {
    m_endField.SetRange(std::max(2, s + 1), kMaxFrameNumber);
    m_endField.SetValue(e, false);
  }
  if (IsUsable(m_clipBar)) m_clipBar.SetCurrentTime(m_currentTime);
  if (IsUsable(m_keyStrip)) m_keyStrip.SetCurrentTime(m_currentTime);
  if (IsUsable(m_ruler)) m_ruler.SetCurrentTime(m_currentTime);
  UpdatePlayheadOverlay();
  UpdateTimecodeLabel();
  if (resetView) {
    // The view covers at least 2 seconds. Frames 1 to 11 at 25 fps last 0.4 s, so the view then
    // runs from 0 to 2 s instead of zooming in on the short range.
    const double span = std::max(2.0, endTime - startTime);
    m_viewStart = startTime;
    m_viewEnd = startTime + span;
    ApplyViewRange();
    UpdateHorizontalScrollRange();
    UpdateHorizontalScrollPos();
    if (m_hWnd) Invalidate(TRUE);
  }
}

// ---- after an edit ----

void CAnimationTimelineDialog::FinishKeyEdit(bool anyChanged, bool fullRefresh) {
  // Common end of nudge, paste, delete and align: it does nothing unless a track changed. These
  // callers run it while their undo scope is still open.
  if (!anyChanged || !m_animationManager) return;
  // Seeking to the time already shown evaluates the scene again with the edited keys.
  SeekKeepingOthersChanges(*m_animationManager, RhinoApp().ActiveDoc(), m_animationManager->GetCurrentTime());
  if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) doc->SetModifiedFlag(true);
  // A full refresh rebuilds the track list and the layout, which deleting needs because it can
  // remove a whole clip. Nudge and align change only keys within existing tracks, so reloading the
  // strips is enough.
  if (fullRefresh) {
    RefreshTrackList();
    UpdateToolbarState();
    LayoutControls();
  } else {
    RefreshRowKeyframeStrips();
    UpdateToolbarState();
  }
}

// Raises the track's duration and the animation's end to cover a new key and
// drops the track's cached samples.
void CAnimationTimelineDialog::CoverEditedTrack(AnimationTrack& track, const ON_UUID& ownerId, double lastTime,
                                                double t0, double t1) {
  // Duration and end time only ever grow here; moving keys to earlier times does not shorten
  // either. The manager is used without a check, so callers must have one.
  track.SetDuration(std::max(track.GetDuration(), lastTime));
  if (lastTime > m_animationManager->GetEndTime()) m_animationManager->SetEndTime(lastTime);
  // A negative t1 stands for the end of the animation. It is read after the end time was raised,
  // so the dropped range includes the new end.
  m_animationManager->InvalidateTrackCaches(ownerId, t0,
                                            t1 < 0.0 ? std::max(0.0, m_animationManager->GetEndTime()) : t1);
}

// ---- drag ----

bool CAnimationTimelineDialog::BeginKeyDrag(CKeyframeRangeBar* strip, int keyIndex, bool copy) {
  // Checks everything and prepares the tracks in local variables first; the drag members are set
  // only once nothing can refuse any more. A false result therefore leaves them untouched and no
  // drag begins.
  if (!m_animationManager || !strip || keyIndex < 0 || keyIndex >= strip->GetKeyCount()) return false;
  const int count = CountSelectedKeys();
  // Moving needs at least two selected keys, while copying is accepted from one key on.
  if (count == 0 || (!copy && count <= 1)) return false;
  const double fps = RateOf(m_animationManager);
  const std::vector<SelectedTrackKeys> selection = CollectSelectedKeyFrames(fps);
  // The grabbed key is the anchor from which the pointer's distance is measured. A non-finite time
  // gives no frame to measure from.
  const double anchorTime = strip->GetKeyTime(keyIndex);
  if (!std::isfinite(anchorTime)) return false;
  int64_t first = 0, last = 0;
  if (!timeline::SelectionFrameSpan(selection, first, last)) return false;
  // The limits come from the visible part of the timeline at the start of the drag, so the
  // selection cannot be dragged out of view.
  const timeline::FrameLimits limits = timeline::VisibleFrameLimits(m_viewStart, m_viewEnd, fps);
  std::vector<TrackStripRef> strips;
  CollectTrackStrips(strips, true);
  std::vector<KeyDragTrack> tracks;
  for (const SelectedTrackKeys& entry : selection) {
    if (ON_UuidIsNil(entry.trackId) || entry.frames.empty()) continue;
    const auto ref =
        std::find_if(strips.begin(), strips.end(), [&](const TrackStripRef& r) { return r.trackId == entry.trackId; });
    if (ref == strips.end() || !ref->strip) continue;
    // The track's frames are captured from the strip before any preview. UpdateKeyDrag works from
    // this copy each time, so the previews do not build on each other.
    tracks.push_back(timeline::MakeKeyDragTrack(entry.trackId, ref->strip, ref->strip->KeyTimes(), entry.frames, fps));
  }
  if (tracks.empty()) return false;
  m_keyDragActive = true;
  m_keyDragCopy = copy;
  m_keyDragTracks = std::move(tracks);
  m_keyDragFps = fps;
  m_keyDragAnchorFrame = timeline::FrameIndexOfTime(anchorTime, fps);
  m_keyDragAppliedDelta = 0;
  m_keyDragFirstSelectedFrame = first;
  m_keyDragLastSelectedFrame = last;
  m_keyDragLowestFrame = limits.lowest;
  m_keyDragHighestFrame = limits.highest;
  return true;
}

// Shows the drag on the strips only; the tracks stay as they are until FinishKeyDrag commits.
void CAnimationTimelineDialog::UpdateKeyDrag(double t) {
  if (!m_keyDragActive || m_keyDragTracks.empty() || !std::isfinite(t)) return;
  // With the anchor on frame 20 and the pointer on frame 23 the wanted delta is 3.
  const int64_t pointerDelta = timeline::FrameIndexOfTime(t, m_keyDragFps) - m_keyDragAnchorFrame;
  // The bounds hold for the selection as a whole: with limits 0 to 100 and selected frames 10 to
  // 40, the delta may run from -10 to 60.
  const int64_t minDelta = m_keyDragLowestFrame - m_keyDragFirstSelectedFrame;
  const int64_t maxDelta = m_keyDragHighestFrame - m_keyDragLastSelectedFrame;
  // One delta serves all tracks, which keeps their keys in step. The callback asks whether a
  // candidate shift fits on the tracks; copying is judged differently because the originals stay
  // in place.
  const int64_t delta =
      timeline::ResolveDragDelta(pointerDelta, minDelta, maxDelta, m_keyDragAppliedDelta,
                                 [this](int64_t d) { return timeline::CanShift(m_keyDragTracks, d, m_keyDragCopy); });
  // Pointer moves within the same frame end here and do not rewrite the strips.
  if (delta == m_keyDragAppliedDelta) return;
  struct Preview {
    CKeyframeRangeBar* strip;
    std::vector<int64_t> frames;
    std::vector<int> selected;
  };
  // All previews are worked out before the first strip is touched. If one track cannot be
  // previewed, the method returns and the strips keep showing the last delta that worked.
  std::vector<Preview> previews;
  for (const KeyDragTrack& track : m_keyDragTracks) {
    if (!track.strip || ON_UuidIsNil(track.trackId) || track.allFrames.empty() || track.selectedFrames.empty())
      continue;
    Preview preview{track.strip, {}, {}};
    if (!timeline::PreviewDragFrames(track, delta, m_keyDragCopy, preview.frames, preview.selected)) return;
    previews.push_back(std::move(preview));
  }
  for (const Preview& preview : previews) {
    std::vector<double> times;
    times.reserve(preview.frames.size());
    for (int64_t f : preview.frames) times.push_back(static_cast<double>(f) / m_keyDragFps);
    // The keys go in before the selection, because the selected indices refer to the new key list.
    preview.strip->SetKeys(times);
    preview.strip->SetSelectedKeys(preview.selected);
  }
  m_keyDragAppliedDelta = delta;
}

// Ends the drag: with commit the previewed delta is written into the tracks, otherwise it is
// dropped. In both cases the strips are reloaded if they showed a shift, and the drag members are
// reset.
void CAnimationTimelineDialog::FinishKeyDrag(bool commit) {
  if (!m_keyDragActive) return;
  const int64_t delta = m_keyDragAppliedDelta;
  // Uses the rate stored when the drag began, because the captured frames were computed with it;
  // the manager's present rate could give the same frames other times.
  const double fps = timeline::EffectiveFrameRate(m_keyDragFps);
  std::set<ON_UUID, ON_UuidByteLess> changed;
  std::vector<SelectedTrackKeys> selection;
  for (const KeyDragTrack& track : m_keyDragTracks)
    selection.push_back(SelectedTrackKeys{track.trackId, track.selectedFrames});
  if (commit && delta != 0 && m_animationManager) {
    CRhinoDoc* doc = RhinoApp().ActiveDoc();
    const ON_wString label =
        m_keyDragCopy ? Tr("undo.copy_keyframes", L"Copy keyframes") : Tr("undo.move_keyframes", L"Move keyframes");
    {
      // One scope around all tracks makes the whole drag a single undo step.
      AnimationUndoScope scope(doc, m_animationManager, label.Array(), m_activeTrackId);
      for (const KeyDragTrack& drag : m_keyDragTracks) {
        if (ON_UuidIsNil(drag.trackId) || drag.selectedFrames.empty()) continue;
        AnimationTrack* track = GetTimelineTrackAnimation(m_animationManager, drag.trackId);
        if (!track) continue;
        // The target frames are tested against the track itself and not the strip, since the track
        // may hold keys the strip did not show.
        const std::unordered_set<int64_t> existing = TrackKeyFrames(*track, fps);
        bool collides = false;
        for (int64_t f : drag.selectedFrames) {
          const int64_t g = f + delta;
          // When moving, a target held by another selected key is free, as that key moves too:
          // frames 10 and 11 shifted by 1 clash only if an unselected key sits on 12. When
          // copying, the originals stay, so any occupied target counts as a clash.
          if (existing.count(g) && (m_keyDragCopy || !drag.selectedFrameSet.count(g))) collides = true;
        }
        if (collides) continue;  // a key its strip did not show: only this track is left alone
        double lastTime = 0.0;
        bool any = false;
        if (m_keyDragCopy) {
          // The keys are copied out first because AddKeyframe changes the list that would
          // otherwise still be iterated.
          std::vector<AnimationKeyframe> keys;
          for (const AnimationKeyframe& k : track->Keyframes())
            if (std::isfinite(k.time) && drag.selectedFrameSet.count(timeline::FrameIndexOfTime(k.time, fps)))
              keys.push_back(k);
          std::vector<QuaternionKeyframe> quats;
          if (track->UsesQuaternionKeys())
            for (const QuaternionKeyframe& q : track->QuaternionKeys())
              if (std::isfinite(q.time) && drag.selectedFrameSet.count(timeline::FrameIndexOfTime(q.time, fps)))
                quats.push_back(q);
          for (AnimationKeyframe& k : keys) {
            // The time is rebuilt from whole frames, so a copy of a key slightly off its frame
            // lands exactly on one.
            k.time = static_cast<double>(timeline::FrameIndexOfTime(k.time, fps) + delta) / fps;
            any = track->AddKeyframe(k) || any;
            lastTime = std::max(lastTime, k.time);
          }
          for (QuaternionKeyframe& q : quats) {
            q.time = static_cast<double>(timeline::FrameIndexOfTime(q.time, fps) + delta) / fps;
            any = track->AddQuaternionKey(q) || any;
            lastTime = std::max(lastTime, q.time);
          }
        } else {
          any = MoveTrackFrames(*track, drag.selectedFrames, delta, fps, lastTime);
        }
        if (any) {
          // The 0.0 and -1.0 drop the cached samples over the whole animation, since a moved key
          // affects both its old and its new surroundings.
          CoverEditedTrack(*track, track->GetTrackId(), lastTime, 0.0, -1.0);
          changed.insert(drag.trackId);
        }
      }
      if (!changed.empty()) {
        // One seek after all tracks are done, still inside the undo scope, so the objects are
        // evaluated once.
        SeekKeepingOthersChanges(*m_animationManager, doc, m_animationManager->GetCurrentTime());
        if (doc) doc->SetModifiedFlag(true);
      }
    }
  }
  // Needed after a cancelled drag as well: the strips still show the preview and have to return to
  // the keys the tracks really hold.
  if (delta != 0 && m_animationManager) {
    RefreshRowKeyframeStrips();
    UpdateToolbarState();
    // On a cancel the empty set gives every track an offset of 0, so the original keys are
    // selected again.
    ReselectShiftedKeys(selection, delta, commit ? changed : std::set<ON_UUID, ON_UuidByteLess>{}, fps);
  }
  m_keyDragActive = false;
  m_keyDragCopy = false;
  m_keyDragTracks.clear();
  m_keyDragAnchorFrame = m_keyDragAppliedDelta = 0;
  m_keyDragFirstSelectedFrame = m_keyDragLastSelectedFrame = 0;
  m_keyDragLowestFrame = m_keyDragHighestFrame = 0;
  m_keyDragFps = 30.0;
}

// ---- nudge ----

bool CAnimationTimelineDialog::NudgeSelectedKeys(int64_t requested) {
  // Moves the selected keys by whole frames and returns true only if at least one track changed. A
  // request of 0 frames is refused before any undo step is opened.
  if (!m_animationManager || requested == 0) return false;
  const double fps = RateOf(m_animationManager);
  const std::vector<SelectedTrackKeys> selection = CollectSelectedKeyFrames(fps);
  int64_t first = 0, last = 0;
  if (!timeline::SelectionFrameSpan(selection, first, last)) return false;
  const timeline::NudgeLimits limits =
      timeline::MakeNudgeLimits(first, last, timeline::VisibleFrameLimits(m_viewStart, m_viewEnd, fps));
  std::vector<timeline::KeyNudgeTrack> plans;
  for (const SelectedTrackKeys& entry : selection) {
    if (ON_UuidIsNil(entry.trackId) || entry.frames.empty()) continue;
    AnimationTrack* track = GetTimelineTrackAnimation(m_animationManager, entry.trackId);
    // A missing track stops the nudge for all tracks, before anything has been changed.
    // FinishKeyDrag differs: it leaves out such a track and goes on.
    if (!track) return false;
    timeline::KeyNudgeTrack plan;
    plan.trackId = entry.trackId;
    plan.selectedFrames = entry.frames;
    plan.selectedFrameSet.insert(entry.frames.begin(), entry.frames.end());
    // Filled from the track and not the strip, so keys the strip does not show also count when the
    // delta is resolved.
    plan.keyFrameSet = TrackKeyFrames(*track, fps);
    plans.push_back(std::move(plan));
  }
  if (plans.empty()) return false;
  int64_t delta = 0;
  // A single delta is resolved for all tracks together, so the spacing between their keys is
  // preserved. If none is found, the method ends with no undo step opened.
  if (!timeline::ResolveNudgeDelta(plans, requested, limits, delta)) return false;
  std::set<ON_UUID, ON_UuidByteLess> changed;
  {
    AnimationUndoScope scope(RhinoApp().ActiveDoc(), m_animationManager,
                             Tr("undo.nudge_keyframes", L"Nudge keyframes").Array(), m_activeTrackId);
    for (const timeline::KeyNudgeTrack& plan : plans) {
      AnimationTrack* track = GetTimelineTrackAnimation(m_animationManager, plan.trackId);
      double lastTime = 0.0;
      if (track && MoveTrackFrames(*track, plan.selectedFrames, delta, fps, lastTime)) {
        CoverEditedTrack(*track, track->GetTrackId(), lastTime, 0.0, -1.0);
        changed.insert(plan.trackId);
      }
    }
    // Reloads the strips, which ReselectShiftedKeys below needs in order to find the keys at their
    // new frames.
    FinishKeyEdit(!changed.empty(), false);
  }
  if (changed.empty()) return false;
  ReselectShiftedKeys(selection, delta, changed, fps);
  return true;
}

// ---- clipboard, delete, align ----

void CAnimationTimelineDialog::CopySelectedKeyframes() {
  // Stores the selected keys per track, with positions as frame offsets instead of times. It
  // changes no track and opens no undo step.
  if (!m_animationManager) return;
  const double fps = RateOf(m_animationManager);
  const std::vector<SelectedTrackKeys> selection = CollectSelectedKeyFrames(fps);
  int64_t earliest = 0, last = 0;
  // Returning before the clear keeps the earlier clipboard when nothing is selected.
  if (!timeline::SelectionFrameSpan(selection, earliest, last)) return;
  m_keyClipboard.clear();
  auto frameOf = [fps](double t) { return std::isfinite(t) ? timeline::FrameIndexOfTime(t, fps) : 0; };
  for (const SelectedTrackKeys& entry : selection) {
    if (ON_UuidIsNil(entry.trackId) || entry.frames.empty()) continue;
    const AnimationTrack* track = GetTimelineTrackAnimation(m_animationManager, entry.trackId);
    if (!track) continue;
    const std::unordered_set<int64_t> frames(entry.frames.begin(), entry.frames.end());
    KeyframeClipboardTrack copied;
    copied.trackId = entry.trackId;
    // Offsets are taken from the earliest selected frame of all tracks, which keeps the tracks
    // aligned: keys on frame 10 of one and frame 15 of another get offsets 0 and 5, and pasting at
    // frame 100 puts them on 100 and 105.
    for (const AnimationKeyframe& k : track->Keyframes())
      if (frames.count(frameOf(k.time))) copied.keyframes.push_back(ClipboardKeyframe{k, frameOf(k.time) - earliest});
    if (track->UsesQuaternionKeys())
      for (const QuaternionKeyframe& q : track->QuaternionKeys())
        if (frames.count(frameOf(q.time)))
          copied.quaternionKeys.push_back(ClipboardQuaternionKey{q, frameOf(q.time) - earliest});
    if (!copied.keyframes.empty() || !copied.quaternionKeys.empty()) m_keyClipboard.push_back(std::move(copied));
  }
}

// Adds the clipboard's keys at the playhead, each group into the track it was copied from. The
// clipboard is not emptied, so the same keys can be pasted again elsewhere.
void CAnimationTimelineDialog::PasteKeyframes() {
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!m_animationManager || m_keyClipboard.empty() || !doc) return;
  const double fps = RateOf(m_animationManager);
  // The playhead is snapped to a frame, so pasted keys lie on whole frames even if the current
  // time falls between two.
  const int64_t base = timeline::FrameIndexOfTime(std::max(0.0, m_currentTime), fps);
  const double tolerance = 0.5 / fps;
  bool anyChanged = false;
  AnimationUndoScope scope(doc, m_animationManager, Tr("undo.paste_keyframes", L"Paste keyframes").Array(),
                           m_activeTrackId);
  for (const KeyframeClipboardTrack& entry : m_keyClipboard) {
    AnimationTrack* track = GetTimelineTrackAnimation(m_animationManager, entry.trackId);
    if (!track) continue;  // keys only ever go back into the track they came from
    // The infinities let the first pasted key set both bounds. They are read only when a key was
    // added, and by then they hold real times.
    double first = INFINITY, lastTime = -INFINITY;
    bool any = false;
    for (const ClipboardKeyframe& c : entry.keyframes) {
      AnimationKeyframe k = c.key;
      // The offset is in frames and is converted at the present rate: ten frames copied at 25 fps
      // span 0.4 s, and pasted at 50 fps they span 0.2 s.
      k.time = static_cast<double>(c.frameOffset + base) / fps;
      any = track->AddKeyframe(k) || any;
      first = std::min(first, k.time);
      lastTime = std::max(lastTime, k.time);
    }
    for (const ClipboardQuaternionKey& c : entry.quaternionKeys) {
      QuaternionKeyframe q = c.key;
      q.time = static_cast<double>(c.frameOffset + base) / fps;
      any = track->AddQuaternionKey(q) || any;
      first = std::min(first, q.time);
      lastTime = std::max(lastTime, q.time);
    }
    if (any) {
      // Unlike a move, a paste leaves the old keys where they are, so the dropped cache range is
      // only the pasted span with half a frame on each side, not below 0.
      CoverEditedTrack(*track, track->GetTrackId(), lastTime, std::max(0.0, first - tolerance), lastTime + tolerance);
      anyChanged = true;
    }
  }
  FinishKeyEdit(anyChanged, true);
}

// Removes all keys on the selected frames, of both sorts, and deletes a clip whose track ends up
// empty. The undo scope lasts to the end of the method and so includes the final seek.
void CAnimationTimelineDialog::DeleteSelectedKeyframes() {
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!m_animationManager || !doc) return;
  const double fps = RateOf(m_animationManager);
  const std::vector<SelectedTrackKeys> selection = CollectSelectedKeyFrames(fps);
  if (selection.empty()) return;
  const double tolerance = 0.5 / fps;
  bool anyChanged = false;
  AnimationUndoScope scope(doc, m_animationManager, Tr("undo.delete_keyframes", L"Delete keyframes").Array(),
                           m_activeTrackId);
  for (const SelectedTrackKeys& entry : selection) {
    if (ON_UuidIsNil(entry.trackId) || entry.frames.empty()) continue;
    AnimationTrack* track = GetTimelineTrackAnimation(m_animationManager, entry.trackId);
    if (!track) continue;
    bool any = false;
    for (int64_t f : entry.frames) {
      const double t = static_cast<double>(f) / fps;
      any = track->RemoveKeyframesAt(t, tolerance) || any;
      if (track->UsesQuaternionKeys()) any = track->RemoveQuaternionKeysAt(t) || any;
    }
    if (!any) continue;
    anyChanged = true;
    // Removing keys cannot lengthen anything, so CoverEditedTrack is not needed and only the
    // caches are dropped. This comes before DeleteClip, after which the track pointer must not be
    // used.
    m_animationManager->InvalidateTrackCaches(track->GetTrackId(), 0.0,
                                              std::max(0.0, m_animationManager->GetEndTime()));
    if (track->IsEmptyTrack()) {
      m_animationManager->DeleteClip(entry.trackId);
      // The active track has just been deleted, so its id is reset; otherwise the strip lookups
      // would go on mapping that id to m_keyStrip.
      if (entry.trackId == m_activeTrackId) {
        m_activeTrackId = ON_nil_uuid;
        m_hasActiveTrack = false;
      }
    }
  }
  FinishKeyEdit(anyChanged, true);
}

// Brings the selected keys of each track together at the playhead: the nearest one moves there and
// the track's other selected keys are deleted. With the playhead on frame 11 and frames 8, 12 and
// 30 selected, 12 moves to 11 while 8 and 30 go.
void CAnimationTimelineDialog::AlignSelectedKeysToPlayhead() {
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!m_animationManager || !doc) return;
  const double fps = RateOf(m_animationManager);
  const std::vector<SelectedTrackKeys> selection = CollectSelectedKeyFrames(fps);
  // Counts tracks and not keys; several selected keys on one track alone are not aligned.
  if (selection.size() < 2) return;
  const int64_t playhead = timeline::FrameIndexOfTime(std::max(0.0, m_currentTime), fps);
  const double playheadTime = static_cast<double>(playhead) / fps;
  const double tolerance = 0.5 / fps;
  std::set<ON_UUID, ON_UuidByteLess> changed;
  {
    // One undo step, so a single Undo brings every aligned key back.
    AnimationUndoScope scope(doc, m_animationManager, Tr("undo.align_keyframes", L"Align keyframes").Array(),
                             m_activeTrackId);
    for (const SelectedTrackKeys& entry : selection) {
      if (ON_UuidIsNil(entry.trackId) || entry.frames.empty()) continue;
      AnimationTrack* track = GetTimelineTrackAnimation(m_animationManager, entry.trackId);
      int64_t nearest = 0;
      if (!track || !timeline::NearestFrame(entry.frames, playhead, nearest)) continue;
      bool any = false;
      // A key that is already on the playhead frame stays where it is, and only the other selected
      // keys are removed.
      if (nearest != playhead) {
        // Clears the playhead frame first, of unselected keys too, so the moved key does not meet
        // another one there.
        any = track->RemoveKeyframesAt(playheadTime, tolerance) || any;
        if (track->UsesQuaternionKeys()) any = track->RemoveQuaternionKeysAt(playheadTime) || any;
        const double from = static_cast<double>(nearest) / fps;
        any = track->MoveKeyframesTime(from, playheadTime, tolerance) || any;
        if (track->UsesQuaternionKeys()) any = track->MoveQuaternionKeyTime(from, playheadTime, tolerance) || any;
      }
      // This cannot remove the key just moved: if the playhead frame itself were selected it would
      // be the nearest one and be skipped here.
      for (int64_t f : entry.frames) {
        if (f == nearest) continue;
        const double t = static_cast<double>(f) / fps;
        any = track->RemoveKeyframesAt(t, tolerance) || any;
        if (track->UsesQuaternionKeys()) any = track->RemoveQuaternionKeysAt(t) || any;
      }
      if (any) {
        m_animationManager->InvalidateTrackCaches(track->GetTrackId(), 0.0,
                                                  std::max(0.0, m_animationManager->GetEndTime()));
        changed.insert(entry.trackId);
      }
    }
    FinishKeyEdit(!changed.empty(), false);
  }
  if (changed.empty()) return;
  // The old frames no longer apply, so the key on the playhead frame is looked up on the reloaded
  // strips. Tracks that needed no change get theirs selected as well.
  ClearAllKeySelections();
  for (const SelectedTrackKeys& entry : selection) {
    CKeyframeRangeBar* strip = StripOfTrack(entry.trackId);
    if (!strip) continue;
    for (int i = 0; i < strip->GetKeyCount(); ++i) {
      const double t = strip->GetKeyTime(i);
      if (std::isfinite(t) && timeline::FrameIndexOfTime(t, fps) == playhead) {
        strip->SetSelectedKeys({i});
        break;
      }
    }
  }
}

// The strip argument is unused: the commands act on the selection across all strips, wherever the
// menu was opened.
void CAnimationTimelineDialog::ShowKeyframeMenu(CKeyframeRangeBar*, POINT screenPoint) {
  if (!m_animationManager) return;
  // Numbered from 1 because TrackPopupMenu with TPM_RETURNCMD returns 0 when the menu is
  // dismissed, and that falls through to the default case.
  enum { kCopy = 1, kPaste = 2, kDelete = 3, kAlign = 4 };
  const bool hasKeys = HasSelectedKeys();
  const bool hasClipboard = !m_keyClipboard.empty();
  CMenu menu;
  if (!menu.CreatePopupMenu()) return;
  menu.AppendMenu(MF_STRING | (hasKeys ? 0u : MF_GRAYED), kCopy, Tr("ui.common.copy", L"Copy").Array());
  menu.AppendMenu(MF_STRING | (hasClipboard ? 0u : MF_GRAYED), kPaste, Tr("ui.common.paste", L"Paste").Array());
  menu.AppendMenu(MF_SEPARATOR);
  menu.AppendMenu(MF_STRING | (hasKeys ? 0u : MF_GRAYED), kDelete, Tr("ui.common.delete", L"Delete").Array());
  // Offered only with selected keys on at least two tracks, the same condition
  // AlignSelectedKeysToPlayhead checks.
  if (CollectSelectedKeyFrames(RateOf(m_animationManager)).size() > 1)
    menu.AppendMenu(MF_STRING, kAlign, Tr("ui.menu.align_to_playhead", L"Align to playhead").Array());
  // The choice comes back as the return value and no command message is sent, so these small ids
  // cannot be confused with control ids of the dialog.
  const int command = static_cast<int>(
      menu.TrackPopupMenu(TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, screenPoint.x, screenPoint.y, this));
  switch (command) {
    case kCopy: CopySelectedKeyframes(); break;
    case kPaste: PasteKeyframes(); break;
    case kDelete: DeleteSelectedKeyframes(); break;
    case kAlign: AlignSelectedKeysToPlayhead(); break;
    default: break;
  }
}
