#include "animation/AnimationManager.h"

#include <cmath>
#include <utility>

#include "animation/AnimationKeyframe.h"
#include "animation/AnimationTrack.h"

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
