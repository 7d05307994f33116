#include "animation/AnimationManager.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "animation/AnimationKeyframe.h"
#include "animation/AnimationTrack.h"
#include "on_archive.h"
#include "rh_app.h"

namespace {
AnimationManager* g_trackManager = nullptr;
}

void SetTrackAnimationManager(AnimationManager* manager) { g_trackManager = manager; }
AnimationManager* GetTrackAnimationManager() { return g_trackManager; }

AnimationManager::AnimationManager() { SetTrackAnimationManager(this); }

AnimationManager::~AnimationManager() {
  if (GetTrackAnimationManager() == this) SetTrackAnimationManager(nullptr);
}

void AnimationManager::SetFrameRate(double fps) { frameRate = (std::isfinite(fps) && fps > 0.0) ? fps : 30.0; }

void AnimationManager::SetStartTime(double t) {
  startTime = (std::isfinite(t) && t >= 0.0) ? t : 0.0;
  if (endTime < startTime) endTime = startTime;
  if (currentTime < startTime) currentTime = startTime;
}

void AnimationManager::SetEndTime(double t) {
  endTime = (std::isfinite(t) && t >= 0.0) ? t : 0.0;
  if (endTime < startTime) endTime = startTime;
  if (currentTime > endTime) currentTime = endTime;
}

bool AnimationManager::GetCachedQuaternionSample(const AnimationTrack& track, double time, QuaternionKeyframe& sample) {
  // No cache is kept yet: every request is answered from the track.
  return track.GetQuaternionSampleAtTime(time, sample);
}

namespace {
// The record is for diagnostics; long recordings keep only the latest entries.
constexpr size_t kMaxInvalidations = 4096;
}

void AnimationManager::InvalidateTrackCaches(const ON_UUID& trackId, double t0, double t1) {
  if (invalidations.size() >= kMaxInvalidations) invalidations.erase(invalidations.begin(), invalidations.begin() + kMaxInvalidations / 2);
  if (t1 < t0) std::swap(t0, t1);
  invalidations.push_back({trackId, t0, t1, false});
}

void AnimationManager::InvalidateAllTrackCaches(const ON_UUID& trackId) {
  if (invalidations.size() >= kMaxInvalidations) invalidations.erase(invalidations.begin(), invalidations.begin() + kMaxInvalidations / 2);
  invalidations.push_back({trackId, 0.0, 0.0, true});
}

// ---- tracks, block and transport ----

void AnimationManager::GetTrackList(std::vector<TrackListEntry>& list) const {
  // The manager holds no track registry yet.
  list.clear();
}

void AnimationManager::ClearAllTracks() {
  if (verbose) RhinoApp().Print(L"Clearing all animation tracks\n");
  playing = false;
  currentTime = 0.0;
  if (verbose) RhinoApp().Print(L"All animation tracks cleared successfully\n");
}

bool AnimationManager::WriteAnimationBlock(ON_BinaryArchive& archive, bool documentWrite) const {
  bool ok = archive.WriteInt(kAnimationBlockVersion);
  ok = ok && archive.WriteDouble(endTime);
  ok = ok && archive.WriteDouble(frameRate);
  ok = ok && archive.WriteDouble(currentTime);
  ok = ok && archive.WriteBool(looping);
  ok = ok && archive.WriteBool(reservedFlag);
  ok = ok && archive.WriteInt(0);  // objects
  ok = ok && archive.WriteInt(0);  // clips
  ok = ok && archive.WriteInt(0);  // embedded audio items
  ok = ok && archive.WriteInt(0);  // stored originals
  (void)documentWrite;
  return ok;
}

bool AnimationManager::ReadAnimationBlock(ON_BinaryArchive& archive, bool documentRead) {
  (void)documentRead;
  // Everything is read before anything changes: a block that fails part way
  // leaves the manager as it was.
  int version = 0;
  if (!archive.ReadInt(&version) || version < 1 || version > kAnimationBlockVersion) return false;
  double end = 0.0, fps = 0.0, current = 0.0;
  bool loop = false, reserved = false;
  if (!archive.ReadDouble(&end) || !archive.ReadDouble(&fps) || !archive.ReadDouble(&current) ||
      !archive.ReadBool(&loop) || !archive.ReadBool(&reserved))
    return false;
  // Records are not read yet: a block that holds any is refused.
  int count = 0;
  if (!archive.ReadInt(&count) || count != 0) return false;  // objects
  if (!archive.ReadInt(&count) || count != 0) return false;  // clips
  if (version >= 20 && (!archive.ReadInt(&count) || count != 0)) return false;
  if (version >= 22 && (!archive.ReadInt(&count) || count != 0)) return false;
  ClearAllTracks();
  startTime = 0.0;
  SetEndTime(std::isfinite(end) && end > 0.0 ? end : 0.0);
  frameRate = fps;
  looping = loop;
  reservedFlag = reserved;
  currentTime = std::isfinite(current) ? std::min(std::max(current, startTime), endTime) : startTime;
  return true;
}

void AnimationManager::SetChannelValueCallbacks(ReadChannelsCallback read, WriteChannelsCallback write) {
  readChannels = std::move(read);
  writeChannels = std::move(write);
}

void AnimationManager::Play() {
  playing = true;
  if (startPlaybackTimer) startPlaybackTimer();
}

bool AnimationManager::Pause() {
  if (!playing) return false;
  playing = false;
  return true;
}

void AnimationManager::Tick() { ++tickCount; }
