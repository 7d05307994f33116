#pragma once
// The shell's playback timer (16 ms), which drives the manager's Tick while
// it runs: the manager starts it when playback starts, stops it when
// playback stops or ends, and the timeline panel hands it over while its own
// timer replaces it. The shell registers it at load (ServiceSlot); until
// then there is no timer and both calls do nothing.
#include "common/ServiceSlot.h"

class PlaybackTimerService {
 public:
  virtual ~PlaybackTimerService() = default;
  virtual void StartPlaybackTimer() {}
  virtual void StopPlaybackTimer() {}
};

inline PlaybackTimerService& PlaybackTimer() { return ServiceSlot<PlaybackTimerService>::Get(); }
