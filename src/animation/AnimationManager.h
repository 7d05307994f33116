#pragma once
// The plug-in's one animation manager. This is the part the tracks reach
// through the process-wide link: the frame grid, the time range, the
// verbose switch, the per-track sample cache and the cache invalidation.
#include <functional>
#include <map>
#include <vector>

#include "on_uuid.h"

class AnimationTrack;
class CRhinoDoc;
class CRhinoObject;
class ON_BinaryArchive;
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

  // ---- tracks as the shell sees them ----
  struct TrackListEntry {
    ON_UUID trackId;
    ON_UUID objectId;
    int kind;
    AnimationTrack* track;
  };
  // One entry per track, highest template priority first.
  void GetTrackList(std::vector<TrackListEntry>& list) const;
  // Empties every track and clip and sets the current time to 0.
  void ClearAllTracks();

  // ---- the animation block ----
  // Format version the writer stamps; the reader accepts 1 to this.
  static constexpr int kAnimationBlockVersion = 22;
  // One flat sequence of values (no chunk of its own): header, then the
  // object, clip, embedded-audio and stored-original counts with their records.
  bool WriteAnimationBlock(ON_BinaryArchive& archive, bool documentWrite) const;
  // Replaces every track and the block's settings once the whole block has
  // read; false, with the manager left as it was, for a version outside
  // 1..22 or a failed read.
  bool ReadAnimationBlock(ON_BinaryArchive& archive, bool documentRead);

  // ---- callbacks the plug-in installs ----
  using ChannelMap = std::map<ON_UUID, double, ON_UuidByteLess>;
  using ReadChannelsCallback = std::function<bool(const CRhinoObject*, ChannelMap&)>;
  using WriteChannelsCallback = std::function<bool(CRhinoDoc*, const ON_UUID&, const ChannelMap&)>;
  void SetChannelValueCallbacks(ReadChannelsCallback read, WriteChannelsCallback write);
  const ReadChannelsCallback& ChannelReadCallback() const { return readChannels; }
  const WriteChannelsCallback& ChannelWriteCallback() const { return writeChannels; }
  // Called when playback starts and needs the plug-in's playback timer.
  void SetStartTimerCallback(std::function<void()> start) { startPlaybackTimer = std::move(start); }

  // ---- transport ----
  // Starts playback and asks for the playback timer.
  void Play();
  // Stops playback and keeps the current time; false when not playing.
  bool Pause();
  bool IsPlaying() const { return playing; }
  // One step of the playback clock.
  void Tick();
  // How many clock steps ran since the manager was made.
  unsigned int TickCount() const { return tickCount; }
  double GetCurrentTime() const { return currentTime; }
  bool GetLooping() const { return looping; }
  // 0 is the document mode.
  int GetBZ1PreviewMode() const { return bz1PreviewMode; }
  bool IsRedrawSuppressed() const { return suppressRedraw; }
  void SetSuppressRedraw(bool on) { suppressRedraw = on; }
  // Idle hook that ends a playback hold; no hold is ever taken yet.
  void EndPlaybackHoldIfIdle() {}

 private:
  double frameRate = 30.0;
  double startTime = 0.0;
  double endTime = 4.0;
  double currentTime = 0.0;
  bool verbose = false;
  bool looping = false;
  bool reservedFlag = false;
  bool playing = false;
  bool suppressRedraw = false;
  int bz1PreviewMode = 0;
  unsigned int tickCount = 0;
  std::vector<Invalidation> invalidations;
  ReadChannelsCallback readChannels;
  WriteChannelsCallback writeChannels;
  std::function<void()> startPlaybackTimer;
};

// The process-wide link from tracks to the manager (null when none exists).
void SetTrackAnimationManager(AnimationManager* manager);
AnimationManager* GetTrackAnimationManager();
