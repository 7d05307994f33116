// The transport: Play, Resume, Pause, Stop, Seek, the fixed-step clock the
// 16 ms playback timer drives, the hold while the user drags, the playback
// display quality and the print capture while playing.
#include <atomic>
#include <cmath>
#include <cstdint>

#include "animation/AnimPool.h"
#include "animation/AnimationIdleSteps.h"
#include "animation/ConstraintService.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/DebugSwitches.h"
#include "animation/PlaybackScopes.h"
#include "animation/TrackKindTable.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_view.h"
#include "win_api.h"
#include "common/TimelinePanelService.h"
#include "animation/PlaybackTimerService.h"

namespace {

constexpr std::uint64_t kPlaybackHoldMs = 250;
constexpr int kMaxSeekPasses = 4;

// Runs its function when the scope ends, on every way out.
template <class F>
struct OnExit {
  F run;
  ~OnExit() { run(); }
};
template <class F>
OnExit(F) -> OnExit<F>;
}  // namespace

// ---- scopes ----

double PlaybackClockSeconds() {
  LARGE_INTEGER frequency, count;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&count);
  return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart > 0 ? frequency.QuadPart : 1);
}

ScopedCommandPrintRelease::ScopedCommandPrintRelease() : m_previous(RhinoApp().CaptureCommandWindowPrint(false)) {}
ScopedCommandPrintRelease::~ScopedCommandPrintRelease() { RhinoApp().CaptureCommandWindowPrint(m_previous); }

ScopedCommandPrintCapture::ScopedCommandPrintCapture(bool enabled) : m_enabled(enabled) {
  if (!m_enabled) return;
  m_previous = RhinoApp().CaptureCommandWindowPrint(true);
  m_owns = !m_previous;
  if (m_owns) {
    std::vector<ON_wString> discarded;
    RhinoApp().CommandWindowCapturedStrings(discarded, true);
  }
}

ScopedCommandPrintCapture::~ScopedCommandPrintCapture() {
  if (!m_enabled) return;
  if (m_owns) {
    std::vector<ON_wString> discarded;
    RhinoApp().CommandWindowCapturedStrings(discarded, true);
  }
  RhinoApp().CaptureCommandWindowPrint(m_previous);
}

SeekingFlagScope::SeekingFlagScope(AnimationManager& manager) : m_manager(manager), m_previous(manager.IsSeeking()) {
  m_manager.Transport().SetSeeking(true);
}
SeekingFlagScope::~SeekingFlagScope() { m_manager.Transport().SetSeeking(m_previous); }

// ---- helpers ----

void AnimationManager::RestartTickClock() { clock.Restart(PlaybackClockSeconds()); }

// The transport captures the plug-in's printing only while one of its own
// steps runs (Play, a tick): between them the command line belongs to the
// host and the user, whose commands' output and echoes must show while
// playback goes on. The step that switched capture on releases it; a step
// inside another leaves it on.
bool AnimationManager::CapturePrinting() {
  if (transport.IsPrintCaptureActive()) return false;
  transport.BeginPrintCapture(RhinoApp().CaptureCommandWindowPrint(true));
  return true;
}

void AnimationManager::ReleasePrinting() {
  if (!transport.IsPrintCaptureActive()) return;
  const bool before = transport.EndPrintCapture();
  // What playback captured is discarded, never shown late.
  if (!before) {
    std::vector<ON_wString> discarded;
    RhinoApp().CommandWindowCapturedStrings(discarded, true);
  }
  RhinoApp().CaptureCommandWindowPrint(before);
}

void AnimationManager::SwitchPlaybackOff() {
  playing = false;
  transport.ReleaseHold();
  RestorePlaybackDisplayQuality();
  ReleasePrinting();
  PlaybackTimer().StopPlaybackTimer();
  gumball.ForgetSuspensions();
}

void AnimationManager::ApplyTransforms() {
  if (playbackEvaluator) playbackEvaluator->ApplyTransforms(*this);
}

void AnimationManager::ResetObjectsToRest(bool redraw) {
  if (playbackEvaluator) playbackEvaluator->ResetObjectsToRest(*this, redraw);
}

// ---- transport ----

bool AnimationManager::Play() {
  if (playing) {
    RestartTickClock();
    PlaybackTimer().StartPlaybackTimer();
    if (verbose) RhinoApp().Print(L"Animation Play: Already playing\n");
    return true;
  }
  transport.ReleaseHold();
  SuspendSelectionForPlayback();
  SuspendAutoGumballForPlayback();
  double t = std::isfinite(currentTime) ? currentTime : startTime;
  const double e = std::fmax(startTime, endTime);
  t = std::fmax(startTime, std::fmin(e, t));
  if (!looping && e - startTime > 1e-6 && e - t <= 1e-6) t = startTime;
  const OnExit release{[this, capturing = CapturePrinting()] {
    if (capturing) ReleasePrinting();
  }};
  passState.AppliedFrameIndices().clear();
  passState.RestRestored().clear();
  BakeQuaternionPools(AnimPoolManager::Instance().GetDefaultConfig());
  ResetObjectsToRest(false);
  currentTime = std::fmax(startTime, std::fmin(endTime, SnapTime(t)));
  if (verbose) RhinoApp().Print(L"Animation Play: Start time %.4f\n", currentTime);
  playing = true;
  display.RestartPassCount();
  ApplyPlaybackDisplayQuality();
  ApplyTransforms();
  SyncAudioToPlayback(true);
  RestartTickClock();
  PlaybackTimer().StartPlaybackTimer();
  if (verbose)
    RhinoApp().Print(L"Animation Play: Started timer, Duration=%.2f, Looping=%ls, CurrentTime=%.2f\n", endTime,
                     looping ? L"Yes" : L"No", currentTime);
  return true;
}

bool AnimationManager::Resume() {
  if (!playing) {
    transport.ReleaseHold();
    playing = true;
    display.RestartPassCount();
    ApplyPlaybackDisplayQuality();
  }
  SuspendSelectionForPlayback();
  SuspendAutoGumballForPlayback();
  RestartTickClock();
  PlaybackTimer().StartPlaybackTimer();
  SyncAudioToPlayback(true);
  if (verbose) RhinoApp().Print(L"Animation Play: Resumed at %.4f\n", currentTime);
  return true;
}

bool AnimationManager::Pause() {
  if (!playing) return false;
  audio.Pause();
  playing = false;
  transport.ReleaseHold();
  RestorePlaybackDisplayQuality();
  RestoreAutoGumballAfterPlayback();
  RestoreSelectionAfterPlayback();
  if (!suppressRedraw)
    if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) doc->Redraw();
  ReleasePrinting();
  return true;
}

bool AnimationManager::Stop() {
  if (verbose) RhinoApp().Print(L"Animation Stop: Called\n");
  playing = false;
  transport.ReleaseHold();
  StopAudioPlayback();
  RestorePlaybackDisplayQuality();
  ReleasePrinting();
  PoseWhereThePosesWereForgotten();
  currentTime = startTime;
  clock.Reset();
  PlaybackTimer().StopPlaybackTimer();
  ResetObjectsToRest(true);
  RestoreAutoGumballAfterPlayback();
  RestoreSelectionAfterPlayback();
  PlaceFollowersAtRest();
  passState.MarkStandingAtRest();
  return true;
}

void AnimationManager::PoseWhereThePosesWereForgotten() {
  if (playing || IsApplyingTransforms() || passState.StandsAtRest() || !passState.AppliedPoses().empty()) return;
  Seek(currentTime);
}

void AnimationManager::ReturnToRestAt(double time) {
  double t = std::isfinite(time) ? time : startTime;
  if (startTime > t) t = startTime;
  if (t > endTime) t = endTime;
  currentTime = t;
  clock.DropRemainder();
  ResetObjectsToRest(true);
  PlaceFollowersAtRest();
  passState.MarkStandingAtRest();
}

void AnimationManager::GoBackAsFound(double time, bool foundAtRest) {
  if (foundAtRest)
    ReturnToRestAt(time);
  else
    Seek(time);
}

void AnimationManager::PlaceFollowersAtRest() {
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc) return;
  // The reset takes back what the tracks moved; the followers the last
  // pass placed would wait for the idle step's re-apply, and a Save or a
  // script before it would keep them at a played pose. Not inside a pass
  // (the reset itself waits for its end) nor in an undo, which puts the
  // objects back itself.
  if (!IsApplyingTransforms() && !doc->UndoActive() && !doc->RedoActive()) PlaceConstrainedObjects(*doc);
  UpdateProxyVisibility(*doc);
  UpdateHistoryProxyFrames(*doc);
  doc->Redraw();
}

bool AnimationManager::Seek(double time) {
  const bool debug = DiagOn(Diag::KStream);
  ScopedCommandPrintCapture capture(!debug && !DiagOn(Diag::DebugPrint));
  double t = std::isfinite(time) ? time : startTime;
  if (startTime > t) t = startTime;
  if (t > endTime) t = endTime;
  if (!playing && scrubPreparationDeferred && !IsApplyingTransforms()) PrepareForTimelineScrub();
  if (debug) {
    const wchar_t* format =
        L"[KGDBG] Seek req=%.6f clamped=%.6f prev=%.6f playing=%d applying=%d suppressRedraw=%d pass=%llu\n";
    const unsigned long long pass = passState.PassCounter();
    if (IsDebugLogFileEnabled())
      DebugLogPrintf(format, time, t, currentTime, playing ? 1 : 0, IsApplyingTransforms() ? 1 : 0,
                     suppressRedraw ? 1 : 0, pass);
    ScopedCommandPrintRelease release;
    RhinoApp().Print(format, time, t, currentTime, playing ? 1 : 0, IsApplyingTransforms() ? 1 : 0,
                     suppressRedraw ? 1 : 0, pass);
  }
  if (IsApplyingTransforms()) {
    deferredSeekTime = t;
    seekDeferred = true;
    return true;
  }
  // A seek poses the scene: every follower stands where its records place
  // it at the time, so a hand change that is no edit of its rest (a
  // Follow's turn where it takes its driver's axes) goes, whether or not
  // another object moved. A rebind a user's edit asked for and no idle step
  // has served yet (a seek right after the edit) is made first, where the
  // edit left the objects: the edit is a new rest for what it moved. Not in
  // an undo, which serves it with the binds it puts back.
  if (!playing)
    if (CRhinoDoc* doc = RhinoApp().ActiveDoc(); doc && !doc->UndoActive() && !doc->RedoActive()) {
      // Without a rebind and a hand change the last pass's cache still
      // holds (a scrub of the timeline seeks at every step).
      if (ServeConstraintRefresh(*doc) || Pass().Standing().AnyUserChange()) Constraints().InvalidateApplyCache(*doc);
    }
  {
    SeekingFlagScope seekingScope(*this);
    double target = t;
    for (int pass = 0; pass < kMaxSeekPasses; ++pass) {
      if (!playing && scrubPreparationDeferred && !IsApplyingTransforms()) PrepareForTimelineScrub();
      currentTime = target;
      clock.DropRemainder();
      seekDeferred = false;
      ApplyTransforms();
      if (debug) {
        const wchar_t* format = L"[KGDBG] Seek pass=%d applied time=%.6f pass=%llu deferred=%d deferredTime=%.6f\n";
        const unsigned long long counter = passState.PassCounter();
        if (IsDebugLogFileEnabled())
          DebugLogPrintf(format, pass, currentTime, counter, seekDeferred ? 1 : 0, deferredSeekTime);
        ScopedCommandPrintRelease release;
        RhinoApp().Print(format, pass, currentTime, counter, seekDeferred ? 1 : 0, deferredSeekTime);
      }
      if (!seekDeferred) break;
      const double next = deferredSeekTime;
      seekDeferred = false;
      if (!std::isfinite(next) || next == target) break;
      target = next;
    }
    if (!refreshOnSeek.empty()) {
      // Taken first: what the refresh queues waits for the next seek.
      UuidSet queued;
      queued.swap(refreshOnSeek);
      if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) {
        // The stand-in's objects keep no run-time display caches to drop.
        // Construction history follows the sought time and the morph
        // controls among the objects deform their captives again, so the
        // document is what a tick at that time leaves.
        if (playbackEvaluator) playbackEvaluator->RefreshAfterSeek(*this, *doc, queued);
        if (!suppressRedraw) doc->Redraw();
      }
    }
    if (playing) SyncAudioToPlayback(true);
  }
  return true;
}

void AnimationManager::PrepareForTimelineScrub() {
  if (playing) return;
  bool found = false;
  for (const auto& [objectId, kinds] : registry.Tracks()) {
    for (const auto& [kind, track] : kinds) {
      if (!track || track->IsHistoryDriven() || !track->IsEnabled() || track->UsesRotationClipsOnly()) continue;
      const TrackKindRow* row = FindTrackKind(kind);
      const TrackScrubReset reset = row ? row->scrubReset : TrackScrubReset::Never;
      if (reset == TrackScrubReset::Always ||
          (reset == TrackScrubReset::WhileDrivingGroup && track->DrivesTopGroup())) {
        found = true;
        break;
      }
    }
    if (found) break;
  }
  if (found) {
    if (IsApplyingTransforms()) {
      scrubPreparationDeferred = true;
      return;
    }
    if (DiagOn(Diag::KStream)) {
      const wchar_t* line = L"[KGDBG] PrepareForTimelineScrub: baking pools + reset baseline (group K)\n";
      if (IsDebugLogFileEnabled()) DebugLogPrintf(L"%ls", line);
      ScopedCommandPrintRelease release;
      RhinoApp().Print(L"%ls", line);
    }
    BakeQuaternionPools(AnimPoolManager::Instance().GetDefaultConfig());
    ResetObjectsToRest(false);
  }
  scrubPreparationDeferred = false;
}

void AnimationManager::QueueRefreshOnSeek(const ON_UUID& objectId) {
  if (!ON_UuidIsNil(objectId)) refreshOnSeek.insert(objectId);
}

void AnimationManager::Tick() {
  if (!playing) return;
  const OnExit release{[this, capturing = CapturePrinting()] {
    if (capturing) ReleasePrinting();
  }};
  transport.CountTick();
  FollowPlaybackHoldWithAudio();
  if (transport.IsPlaybackHeld()) {
    RestartTickClock();
    return;
  }
  const std::int64_t n = clock.Advance(PlaybackClockSeconds(), frameRate);
  if (n <= 0) return;
  currentTime = SnapTime(currentTime + static_cast<double>(n) * PlaybackClock::Period(frameRate));
  if (!std::isfinite(currentTime) || currentTime >= endTime) {
    if (looping && endTime - startTime > 0.0 && std::isfinite(currentTime)) {
      currentTime = SnapTime(startTime + std::fmod(std::fmax(currentTime - startTime, 0.0), endTime - startTime));
      clock.DropRemainder();
      ResetObjectsToRest(true);
    } else {
      currentTime = endTime;
      clock.DropRemainder();
      passState.AppliedFrameIndices().clear();
      ApplyTransforms();
      Pause();
      PlaybackTimer().StopPlaybackTimer();
      TimelinePanel().RefreshTimeline();
      return;
    }
  }
  SyncAudioToPlayback(false);
  ApplyTransforms();
}

void AnimationManager::BeginPlaybackHold() {
  if (!playing) return;
  transport.Hold(GetTickCount64());
  RestartTickClock();
}

void AnimationManager::EndPlaybackHoldIfIdle() {
  if (!transport.IsPlaybackHeld()) return;
  if (!playing) {
    transport.ReleaseHold();
    return;
  }
  if (transport.HoldIsYoungerThan(GetTickCount64(), kPlaybackHoldMs)) return;
  transport.ReleaseHold();
  RestartTickClock();
}

// ---- playback display quality ----

bool AnimationManager::SetPlaybackDisplayQuality(int quality) {
  if (quality < PlaybackQualityOff || quality > PlaybackQualityAggressive) return false;
  if (quality == display.Quality()) return true;
  const bool active = playing || display.IsStateSaved();
  if (active && display.IsStateSaved()) RestorePlaybackDisplayQuality();
  display.SetQuality(quality);
  if (active && playing && quality != PlaybackQualityOff) ApplyPlaybackDisplayQuality();
  if (active)
    if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) doc->Redraw();
  return true;
}

// GENTLE and AGGRESSIVE switch every shaded viewport of the document to flat
// shading for playback (AGGRESSIVE also halves the redraws of the pass);
// Restore puts back what each view had.
void AnimationManager::ApplyPlaybackDisplayQuality() {
  if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) display.Apply(*doc);
}

void AnimationManager::RestorePlaybackDisplayQuality() { display.Restore(); }
