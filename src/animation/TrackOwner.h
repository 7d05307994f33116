#pragma once
// The animation a track belongs to, as the track's edits see it: the frame
// grid keys snap to, the time range, and where the cached results of an
// edited track are dropped. The manager that holds a track is its owner; a
// track without one (a test's, a fuzz target's) edits without a grid and
// tells nobody.
struct ON_UUID;

class TrackOwner {
 public:
  // Frames per second as set; the track takes only a finite rate above 0 as a grid.
  virtual double FrameRateForTracks() const = 0;
  // The animation's range; a speed-curve edit touches all of it.
  virtual double StartTimeForTracks() const = 0;
  virtual double EndTimeForTracks() const = 0;
  // What was cached of the track over [t0, t1] (every time when either is
  // not a number) may have changed.
  virtual void TrackTimesChanged(const ON_UUID& trackId, double t0, double t1) = 0;
  // What was cached of the track at any time may have changed.
  virtual void TrackChanged(const ON_UUID& trackId) = 0;

 protected:
  ~TrackOwner() = default;
};
