#pragma once
// What evaluating a track needs from around it, passed in by the caller: the
// document its path curves live in, the animation's frame rate and the
// sample cache of a running evaluation pass. The same track then answers
// playback, bakes, commands and export alike. A default context is a track
// on its own: no document, no frame rate, no pass.
class CRhinoDoc;
class TrackSampleCache;

struct TrackContext {
  // Where path curves are looked up and whose tolerance sizes a path's tangent step; null: none.
  const CRhinoDoc* document = nullptr;
  // The animation's frames per second as set (a speed curve's remap table is
  // sampled by it); a rate that is not finite or not above 0 means none.
  double frameRate = 0.0;
  // The samples a running pass shares among its consumers.
  TrackSampleCache* sampleCache = nullptr;
  // A pass is running: its cache may answer for the tracks it evaluates.
  bool passRunning = false;

  // The cache a track's lookup may answer from: the pass's, while it runs.
  TrackSampleCache* PassSamples() const { return passRunning ? sampleCache : nullptr; }
};
