// What the main keyframe strip (3072) and the main clip bar (3071) report,
// and what the hidden track list (3090), the row check boxes, the rename box
// and the link badges report: each carried into the manager. A strip edit
// and a clip-bar edit (with the relax and gravity bakes it starts again) are
// one undo step each; enable and disable record none.
#include <algorithm>
#include <cmath>
#include <optional>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/AnimationUndo.h"
#include "common/Localization.h"
#include "rhinoSdk.h"
#include "simulation/BakeRates.h"
#include "simulation/GravityRebake.h"
#include "simulation/RelaxMesh.h"
#include "simulation/SimulationParams.h"
#include "simulation/SimulationTracks.h"
#include "timeline/AnimationTimelineDialog.h"
#include "timeline/TimelineDialogWindows.h"
#include "timeline/TimelineRowRules.h"
#include "timeline/TimelineStripEdit.h"
#include "timeline/TimelineTrackLookup.h"

namespace {

constexpr double kAudioEdgeEpsilon = 1e-6;
constexpr double kMinimumAudioLength = 1e-9;
constexpr double kMinimumBakeSeconds = 0.1;

// The relax and gravity bakes that live on a rotation track's first clip,
// run again over the clip's new span.
void RebakeSimulations(AnimationManager& manager, AnimationTrack& track, const std::vector<ClipSpan>& spans) {
  if (spans.empty()) return;
  const double start = spans.front().first;
  const double d = std::max(kMinimumBakeSeconds, spans.front().second - start);

  if (HasRelaxAnimation(track)) {
    RelaxParams p;
    ReadRelaxParams(track, p);
    p.duration = d;
    p = SanitizeRelaxParams(p);
    RelaxBakeFailure failure = RelaxBakeFailure::None;
    if (BakeRelaxAnimation(track, start, MotionBakeRate(manager.GetFrameRate()), p, &failure))
      manager.InvalidateTrackCaches(track.GetTrackId(), start, start + d);
    else if (failure == RelaxBakeFailure::TooLarge)
      RhinoApp().Print(L"%ls\n", BakeTooLargeMessage());
  }

  if (!HasGravitySimulation(track)) return;
  GravitySimParams q;
  double keyTime = 0.0;
  ReadGravitySimParams(track, q, keyTime);
  q.duration = d;
  RebakeGravityClip(manager, track, start, q, true);
}

}  // namespace

// ---- the main keyframe strip ----

void CAnimationTimelineDialog::OnKeyframeBarNotify() {
  if (m_hasActiveTrack && m_anchorTrackId != m_activeTrackId) {
    m_anchorTrackId = m_activeTrackId;
    UpdateRowHighlights();
  }
  if (m_hasActiveTrack) SetUserPickedTrack(m_activeTrackId);

  if (m_keyStrip.ConsumeAddKeyRequest()) {
    OnButtonAddKeyframe();
    return;
  }

  double t = 0.0;
  if (m_keyStrip.ConsumeScrubRequest(t) && std::isfinite(t)) {
    SeekToPanelTime(t, false);
    SyncInspectorToActiveTrack();
    return;
  }

  if (!m_animationManager || !m_hasActiveTrack) return;
  const AnimationClip* clip = FindTimelineTrack(m_animationManager, m_activeTrackId);
  if (!clip || clip->GetKind() != AnimationClip::KeyframeSegment) return;
  AnimationTrack* track = GetTimelineTrackAnimation(m_animationManager, m_activeTrackId);
  if (!track) return;

  const double fps = timeline::RowFrameRate(m_animationManager->GetFrameRate());
  // Keys whose time is not finite have no frame on either side.
  const std::vector<std::int64_t> oldFrames = timeline::DistinctFrames(m_mainStripKeyTimes, fps);
  const std::vector<std::int64_t> newFrames = timeline::DistinctFrames(m_keyStrip.KeyTimes(), fps);
  const timeline::FrameDiff diff = timeline::DiffFrames(oldFrames, newFrames);
  if (diff.removed.empty() && diff.added.empty()) return;

  const ON_UUID activeId = m_activeTrackId;
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  std::optional<AnimationUndoScope> scope;
  scope.emplace(doc, m_animationManager, Tr("undo.edit_keyframes", L"Edit keyframes").Array(), activeId);
  const timeline::StripEdit edit = timeline::ApplyStripFrames(*track, diff, oldFrames.size(), newFrames.size(), fps);
  if (edit != timeline::StripEdit::kChanged) {
    // Nothing written, or the strip shows keys the track does not have: the
    // refresh puts the track's own keys back.
    scope.reset();
    RefreshTrackList();
    return;
  }
  timeline::ShowStripEdit(*m_animationManager, *track, newFrames, fps);
  if (track->IsEmptyTrack()) {
    m_animationManager->DeleteClip(activeId);
    m_activeTrackId = ON_nil_uuid;
    m_hasActiveTrack = false;
  }
  scope->Commit();
  scope.reset();
  RefreshTrackList();
  UpdateToolbarState();
  if (doc) doc->SetModifiedFlag(true);
}

// ---- the main clip bar ----

void CAnimationTimelineDialog::OnClipBarNotify() {
  if (!m_animationManager || !m_hasActiveTrack) return;
  // While the bar is dragged it reports at every move; the release reports
  // the finished edit, which is the one undo step.
  if (HasWindow(m_clipBar) && ::GetCapture() == m_clipBar.m_hWnd) return;
  if (m_anchorTrackId != m_activeTrackId) {
    m_anchorTrackId = m_activeTrackId;
    UpdateRowHighlights();
  }
  SetUserPickedTrack(m_activeTrackId);
  const AnimationClip* found = FindTimelineTrack(m_animationManager, m_activeTrackId);
  if (!found) return;
  const ON_UUID activeId = m_activeTrackId;
  CRhinoDoc* doc = RhinoApp().ActiveDoc();

  if (found->GetKind() == AnimationClip::AudioSegment) {
    AnimationClip* record = m_animationManager->FindClip(activeId);
    if (!record || m_clipBar.GetClipCount() < 1) return;
    CString name;
    double s1 = 0.0, l1 = 0.0;
    m_clipBar.GetClip(0, name, s1, l1);
    if (!std::isfinite(s1) || !std::isfinite(l1)) return;
    l1 = std::max(0.0, l1);
    const double s0 = record->timelineStart, l0 = record->length;
    double in = std::isfinite(record->sourceIn) ? record->sourceIn : 0.0;
    // Only the left edge moved: the same sound stays under the same time.
    if (std::fabs(s1 - s0) > kAudioEdgeEpsilon && std::fabs((s1 + l1) - (s0 + l0)) <= kAudioEdgeEpsilon &&
        std::fabs(l1 - l0) > kAudioEdgeEpsilon)
      in += s1 - s0;
    {
      AnimationUndoScope scope(doc, m_animationManager, Tr("undo.edit_clip", L"Edit clip").Array(), activeId);
      record->timelineStart = s1;
      record->length = l1;
      record->sourceIn = in;
      record->sourceOut = l1 > kMinimumAudioLength ? in + l1 : in;
    }
    if (doc) doc->SetModifiedFlag(true);
    RefreshTrackList();
    UpdateToolbarState();
    return;
  }

  if (found->GetKind() != AnimationClip::RotationSegment) return;
  AnimationTrack* track = GetTimelineTrackAnimation(m_animationManager, activeId);
  if (!track) return;
  const std::vector<ClipSpan> spans = CollectClipSpans(m_clipBar, false);
  {
    AnimationUndoScope scope(doc, m_animationManager, Tr("undo.edit_clip", L"Edit clip").Array(), activeId);
    // A press and release that moved nothing bakes nothing again.
    if (!ApplyClipSpansToTrack(*track, spans, true)) return;
    RebakeSimulations(*m_animationManager, *track, spans);
    if (track->IsEmptyTrack()) {
      m_animationManager->DeleteClip(activeId);
      m_activeTrackId = ON_nil_uuid;
      m_hasActiveTrack = false;
    }
  }
  RefreshTrackList();
  UpdateToolbarState();
  if (doc) doc->SetModifiedFlag(true);
}
