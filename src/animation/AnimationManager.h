#pragma once
// The plug-in's one animation manager. This is the part the tracks reach
// through the process-wide link: the frame grid, the time range, the
// verbose switch, the per-track sample cache and the cache invalidation.
#include <vector>

#include "on_uuid.h"

class AnimationTrack;
struct QuaternionKeyframe;

class AnimationManager {
 public:
  // Links itself as the tracks' manager; the destructor unlinks it.
  AnimationManager();
  ~AnimationManager();
  AnimationManager(const AnimationManager&) = delete;
  AnimationManager& operator=(const AnimationManager&) = delete;

  // Frames per second; a rate that is not finite or not above 0 is stored as 30.
  double GetFrameRate() const { return frameRate; }
  void SetFrameRate(double fps);
  double GetStartTime() const { return startTime; }
  double GetEndTime() const { return endTime; }
  // Not finite or negative -> 0; the end is at least the start.
  void SetStartTime(double t);
  void SetEndTime(double t);
  bool IsVerbose() const { return verbose; }
  void SetVerbose(bool on) { verbose = on; }

  // The track's TRS sample at a clip time, as the evaluation pass caches it.
  bool GetCachedQuaternionSample(const AnimationTrack& track, double time, QuaternionKeyframe& sample);

  // Drops the cached results of the track over [min(t0, t1), max(t0, t1)]
  // (everything when either time is not a number).
  void InvalidateTrackCaches(const ON_UUID& trackId, double t0, double t1);
  // Drops every cached result of the track.
  void InvalidateAllTrackCaches(const ON_UUID& trackId);

  // What the tracks asked to drop, oldest first; all == true for a whole track.
  struct Invalidation {
    ON_UUID trackId;
    double t0;
    double t1;
    bool all;
  };
  const std::vector<Invalidation>& Invalidations() const { return invalidations; }
  void ClearInvalidations() { invalidations.clear(); }

 private:
  double frameRate = 30.0;
  double startTime = 0.0;
  double endTime = 4.0;
  double currentTime = 0.0;
  bool verbose = false;
  std::vector<Invalidation> invalidations;
};

// The process-wide link from tracks to the manager (null when none exists).
void SetTrackAnimationManager(AnimationManager* manager);
AnimationManager* GetTrackAnimationManager();
