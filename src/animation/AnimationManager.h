#pragma once
// The plug-in's one animation manager: a façade that keeps the names the
// rest of the plug-in calls and forwards to the components it owns, each of
// which can be built and tested alone: the track registry (TrackRegistry.h),
// the playback clock (PlaybackClock.h), the proxy registry
// (ProxyRegistry.h), the track sample cache (TrackSampleCache.h), the morph
// controls' state (MorphState.h), the clips' audio (ClipAudio.h), the
// deferred copies (DeferredCopyStore.h), the evaluation pass's state
// (PlaybackPass.h), the transport's flags (TransportState.h), the playback
// display (PlaybackDisplay.h), the gumball workarounds' state
// (GumballState.h), the timeline's clips (TimelineClips.h), the stored
// originals (StoredOriginals.h) and the Curl bindings (CurlBindingState.h).
// What it keeps itself: the transport's range, time and playing flag and the
// callbacks the plug-in registers. It never
// owns document objects; every registry and cache is keyed by object id,
// ordered by the 16 id bytes (ON_UuidByteLess), which also fixes the order
// in which the animation block is written.
//
// Runs on the UI thread only; no locks. Tracks reach it through the
// process-wide link set by the constructor (SetTrackAnimationManager).
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "on_color.h"
#include "on_mesh.h"
#include "on_point.h"
#include "on_quaternion.h"
#include "on_string.h"
#include "on_uuid.h"
#include "on_uuid_index.h"
#include "on_xform.h"
#include "animation/AppliedPoseMap.h"
#include "animation/KeyframeRecords.h"
#include "animation/ClipAudio.h"
#include "animation/CurlBindingState.h"
#include "animation/DeferredCopyStore.h"
#include "animation/GumballState.h"
#include "animation/MorphState.h"
#include "animation/PassRecords.h"
#include "animation/PlaybackClock.h"
#include "animation/PlaybackDisplay.h"
#include "animation/PlaybackPass.h"
#include "animation/ProxyRegistry.h"
#include "animation/StoredOriginals.h"
#include "animation/TimelineClips.h"
#include "animation/TrackContext.h"
#include "animation/TrackOwner.h"
#include "animation/TrackRegistry.h"
#include "animation/TrackSampleCache.h"
#include "animation/TransportState.h"
#include "animation/UuidMaps.h"
#include "common/XYZFrame.h"

class AnimationTrack;
class AudioPlayer;
class PlaybackEvaluator;
struct AnimPoolConfig;
class CRhinoDoc;
class CRhinoObject;
class ON_BinaryArchive;
class ON_Brep;
class ON_NurbsCurve;
class ON_NurbsSurface;
class ON_SubD;

class AnimationManager;

// The evaluation pass and the reset to rest, which the transport runs. They
// belong to a library above the manager's; the shell installs one. It also
// deforms Curl targets, which needs the deformer of a sibling engine.
class PlaybackEvaluator {
 public:
  virtual ~PlaybackEvaluator() = default;
  virtual void ApplyTransforms(AnimationManager& manager) = 0;
  virtual void ResetObjectsToRest(AnimationManager& manager, bool redraw) = 0;
  virtual bool ApplyCurlToTarget(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& targetId) { return false; }
  // After the passes of a Seek, for the objects queued with QueueRefreshOnSeek:
  // the construction-history update and the morph controls' re-deform, which
  // live above the manager's library.
  virtual void RefreshAfterSeek(AnimationManager&, CRhinoDoc&, const UuidSet&) {}
  // Moves an object as the reset moves it back from a pose (its base point
  // kept in step), a move of the system's own; false when it could not.
  virtual bool MoveObjectAsAPose(AnimationManager&, CRhinoDoc&, const ON_UUID&, const ON_Xform&) { return false; }
};

class AnimationManager final : public TrackOwner {
 public:
  // Links itself as the tracks' manager; fills the track templates last.
  AnimationManager();
  // Unlinks first, so tracks die while no manager is registered for them.
  ~AnimationManager();
  AnimationManager(const AnimationManager&) = delete;
  AnimationManager& operator=(const AnimationManager&) = delete;

  // ---- transport ----
  // Frames per second; a rate that is not finite or not above 0 is stored as 30.
  double GetFrameRate() const { return frameRate; }
  void SetFrameRate(double fps);
  double GetStartTime() const { return startTime; }
  double GetEndTime() const { return endTime; }
  // Not finite or negative -> 0; the end is at least the start; the current time stays inside.
  void SetStartTime(double t);
  void SetEndTime(double t);
  double GetCurrentTime() const { return currentTime; }
  bool IsLooping() const { return looping; }
  void SetLooping(bool on) { looping = on; }
  bool IsPlaying() const { return playing; }
  bool IsSeeking() const { return transport.IsSeeking(); }
  // The transport's flags between its steps (TransportState.h): the clock
  // steps counted, the seeking flag, the playback hold, the command-window
  // capture of a step and a user transform waiting for the constraint passes.
  TransportState& Transport() { return transport; }
  const TransportState& Transport() const { return transport; }
  // Bakes the pools, resets to rest without redraw, snaps the time, evaluates
  // and starts the timer. Playing from the end of a non-looping range
  // restarts at the start. Always true.
  bool Play();
  // Continues without baking, resetting or evaluating. Always true.
  bool Resume();
  // Stops the clock and keeps the time and the poses; false when not playing.
  bool Pause();
  // Back to the start, timer stopped, every object reset to rest and every
  // constrained follower placed at the start time, before it returns: what
  // follows (a Save, a command, a script) sees what a seek there would
  // leave, with no idle step between. Always true.
  bool Stop();
  // The time set without a pass (clamped into the range) and every object
  // back at rest, the constrained followers placed as Stop places them: the
  // scene a Stop leaves, at another time. What puts a scene that stood at
  // rest back as it was.
  void ReturnToRestAt(double time);
  // Puts the scene back as a command that read the animation found it: at
  // rest at the time when it stood at rest (a seek would leave every object
  // posed, and the command's record would hold those poses as its change),
  // else posed there.
  void GoBackAsFound(double time, bool foundAtRest);
  // The reset to rest inverts the poses the record holds; an Open or an
  // Undo forgets them and leaves the objects posed where the file or the
  // step put them, so a group member without a track of its own would stay
  // there. With no pose recorded and the scene not at rest, one pass at the
  // current time gives the record the poses the objects stand at first.
  void PoseWhereThePosesWereForgotten();
  // Sets the current time (clamped into the range, not snapped) and
  // evaluates it; a request made during a pass is run by the outer Seek (at
  // most four passes in all). Always true.
  bool Seek(double time);
  // Bakes the pools and resets to rest before a timeline scrub (postponed to
  // the next Seek when a pass is running); nothing while playing.
  void PrepareForTimelineScrub();
  // Objects whose run-time caches Seek refreshes after its passes (nil ignored).
  void QueueRefreshOnSeek(const ON_UUID& objectId);
  // One step of the fixed-step clock: advances by whole frame periods of the
  // elapsed clock time and runs one pass; wraps or stops at the end.
  void Tick();
  // Freezes the clock while the user transforms objects during playback.
  void BeginPlaybackHold();
  // Idle hook that ends a playback hold 250 ms after it began.
  void EndPlaybackHoldIfIdle();
  // The current time of the last completed pass; -1 after a reset to rest.
  double GetLastAppliedTime() const { return passState.LastAppliedTime(); }
  // Every object at rest since a Stop or ReturnToRestAt, no pass since.
  bool StandsAtRest() const { return passState.StandsAtRest(); }
  int GetBZ1PreviewMode() const { return bz1PreviewMode; }

  // ---- exploded-view (BZ1) and move (YD1) previews ----
  // 0 Document (the pass moves the objects), 1 Object, 2 BoundingBox (the
  // conduit draws them displaced). A new mode bumps the generation and
  // empties the BZ1 poses, pivots and meshes; the same mode changes nothing.
  void SetBZ1PreviewMode(int mode);
  std::uint64_t GetBZ1PreviewGeneration() const { return passState.PreviewGeneration(); }
  // Bumps the generation and empties the BZ1 pivots and meshes (not the poses).
  void InvalidateBZ1PreviewCache();
  // The transform under which the object is drawn in the preview modes: its
  // cached pose of this time, when the pose's driver has an enabled BZ1
  // (YD1) track not driven by rotation clips alone that drives the object's
  // group when the driver is another object (or, BZ1 only, whose registered
  // proxy the object is). False for no entry, a refused driver or a pose
  // more than half a frame from the current time.
  bool GetBZ1PreviewTransform(const ON_UUID& objectId, ON_Xform& xform) const;
  bool GetYD1PreviewTransform(const ON_UUID& objectId, ON_Xform& xform) const;
  // The world offsets of the objects the BZ1 preview displaces now (empty in
  // Document mode); an object may appear twice while playing or seeking (its
  // stale and its fresh place).
  void ComputeBZ1PreviewDeltas(std::vector<std::pair<ON_UUID, ON_3dVector>>& out) const;
  // The object's cached display mesh, built on first request; null for a
  // nil id or when no mesh can be built (remembered until the caches clear).
  const ON_Mesh* GetBZ1PreviewMesh(const CRhinoObject* object);
  bool IsRedrawSuppressed() const { return suppressRedraw; }
  void SetSuppressRedraw(bool on) { suppressRedraw = on; }
  bool IsVerbose() const { return verbose; }
  // Also the track log's switch while this is the linked manager.
  void SetVerbose(bool on);
  bool GetBakeScopeFlag() const { return bakeScopeFlag; }
  void SetBakeScopeFlag(bool on) { bakeScopeFlag = on; }
  int GetPlaybackDisplayQuality() const { return display.Quality(); }
  // Values outside 0..2 are refused (false). While playing the saved
  // viewport state is put back first and the new quality applied.
  bool SetPlaybackDisplayQuality(int quality);
  void ApplyPlaybackDisplayQuality();
  void RestorePlaybackDisplayQuality();
  // The viewports' side of playback (PlaybackDisplay.h): the saved shading
  // and the redraw decision of each pass.
  PlaybackDisplay& Display() { return display; }
  const PlaybackDisplay& Display() const { return display; }
  bool IsProxyCacheEnabled() const { return proxies.IsCacheEnabled(); }
  bool IsProxyCacheActive() const { return proxies.IsCacheActive(); }
  void SetActiveTrackId(const ON_UUID& id) { audio.SetActiveTrackId(id); }

  // ---- the evaluation pass ----
  // Runs one pass at the current time through the installed evaluator
  // (nothing without one).
  void ApplyTransforms();
  // Puts every animated object back to its rest state and empties the caches of the pass.
  void ResetObjectsToRest(bool redraw = true);
  // The pass and the reset live in a library above this one; the shell installs them.
  void SetPlaybackEvaluator(PlaybackEvaluator* evaluator) { playbackEvaluator = evaluator; }
  // The pass's own state: nesting, numbering, the queued history update and
  // what the passes remember per object (PlaybackPass.h).
  PlaybackPass& Pass() { return passState; }
  const PlaybackPass& Pass() const { return passState; }
  // Queues one construction-history update for the end of the pass; one
  // request that is not silent makes the whole update print.
  void RequestHistoryUpdate(bool silent) { passState.RequestHistoryUpdate(silent); }
  // The playback pass's per-object records (PassRecords.h).
  PassRecords& PlaybackRecords() { return passRecords; }
  // Inverse user transforms recorded for driven objects (DeferredCopyStore.h).
  DeferredCopyStore& DeferredCopies() { return deferredCopies; }
  const DeferredCopyStore& DeferredCopies() const { return deferredCopies; }

  // ---- quaternion pools ----
  // Bakes every missing, empty or stale pool of the tracks with quaternion
  // keys, printing progress; false when there are none or a bake failed.
  bool BakeQuaternionPools(const AnimPoolConfig& config);

  // ---- nesting counters ----
  // Returns the new depth; End never goes below 0.
  int BeginInternalTransform() { return ++internalTransformDepth; }
  void EndInternalTransform() {
    if (internalTransformDepth > 0) --internalTransformDepth;
  }
  bool IsInternalTransformActive() const { return internalTransformDepth > 0; }
  int BeginManualMorphEvaluation() { return ++manualMorphDepth; }
  void EndManualMorphEvaluation() {
    if (manualMorphDepth > 0) --manualMorphDepth;
  }
  bool IsManualMorphEvaluationActive() const { return manualMorphDepth > 0; }
  bool IsApplyingTransforms() const { return passState.IsRunning(); }

  // ---- track sample cache (TrackSampleCache.h) ----
  // What evaluating a track in the document needs of the animation: its
  // frame rate, and the sample cache, which answers while a pass runs.
  TrackContext EvaluationContext(const CRhinoDoc* document) const {
    return TrackContext{document, frameRate, &sampleCache, passState.IsRunning()};
  }
  // The track's sample at t, built once per 1e-5 s bucket and shared by the
  // consumers of a pass; each track keeps only its most recent buckets, so
  // long playback does not grow memory. Valid until the track is
  // invalidated or another sample of the same track is built. Built in the
  // context given, or in the active document's.
  const TrackSample* GetTrackSample(const AnimationTrack& track, double time);
  const TrackSample* GetTrackSample(const TrackContext& context, const AnimationTrack& track, double time) {
    return sampleCache.Sample(track, time, context);
  }
  // The track's TRS sample at a clip time: from the cache during a pass,
  // from the track otherwise; false without one. The context (the active
  // document's when none is given) says whether a pass runs.
  bool GetCachedQuaternionSample(const AnimationTrack& track, double time, QuaternionKeyframe& sample);
  bool GetCachedQuaternionSample(const TrackContext& context, const AnimationTrack& track, double time,
                                 QuaternionKeyframe& sample);
  // Drops the cached samples of the track over [min(t0, t1), max(t0, t1)]
  // widened by 1e-5 (everything when either time is not a number), and the
  // per-object state of its object (and of its top group's members).
  void InvalidateTrackCaches(const ON_UUID& trackId, double t0, double t1);
  // Drops every cached sample of the track and its object's state.
  void InvalidateAllTrackCaches(const ON_UUID& trackId);
  static double SampleTimeKey(double t) { return TrackSampleCache::TimeKey(t); }
  // The cache itself: its counts and the log of what the tracks asked to drop.
  TrackSampleCache& SampleCache() { return sampleCache; }
  const TrackSampleCache& SampleCache() const { return sampleCache; }

  // ---- track registry (TrackRegistry.h) ----
  using TrackListEntry = TrackRegistry::TrackListEntry;
  using KindMap = TrackRegistry::KindMap;
  using TrackLocation = TrackRegistry::TrackLocation;
  // The tracks, their index, templates and links, owned here.
  const TrackRegistry& Registry() const { return registry; }

  AnimationTrack* GetTrack(const ON_UUID& objectId, int kind) const { return registry.Find(objectId, kind); }
  const AnimationTrack* GetTrackConst(const ON_UUID& objectId, int kind) const { return GetTrack(objectId, kind); }
  AnimationTrack* GetTrackById(const ON_UUID& trackId) const { return registry.FindById(trackId); }
  AnimationTrack* FindTrackById(const ON_UUID& trackId) const { return GetTrackById(trackId); }
  const TrackTemplate* FindTrackTemplate(int kind) const { return registry.FindTemplate(kind); }
  // Every track not driven by its rotation clips alone, highest template
  // priority first, then object id bytes, then track id bytes.
  std::vector<TrackListEntry> GetTrackList() const { return registry.List(); }
  void GetTrackList(std::vector<TrackListEntry>& list) const { list = GetTrackList(); }
  // The best enabled track not driven by rotation clips alone, else the best
  // enabled one, else the best; null for an empty map.
  AnimationTrack* SelectPrimaryTrack(const KindMap& kinds) const { return registry.SelectPrimary(kinds); }
  bool PrimaryTrackKindIs(const ON_UUID& objectId, int kind) const;
  // Sorted distinct key times (within 1e-8) of the listed tracks' position and quaternion keys.
  std::vector<double> CollectKeyTimes() const { return registry.CollectKeyTimes(); }
  // True when no track has the id.
  bool IsTrackEnabled(const ON_UUID& trackId) const;
  bool SetTrackEnabled(const ON_UUID& trackId, bool enabled);
  bool GetGD1ChainObjectIds(const ON_UUID& trackId, std::vector<ON_UUID>& ids) const;
  // Never fails for a non-nil id; a nil id gives null.
  AnimationTrack* GetOrCreateTrack(const ON_UUID& objectId, int kind) { return registry.GetOrCreate(objectId, kind); }
  AnimationTrack* GetOrCreateKeyframeTrack(const ON_UUID& objectId) {
    return GetOrCreateTrack(objectId, TrackType::Keyframe);
  }
  // Adopts the track; an existing track of the same object and kind is replaced.
  bool AddTrack(const ON_UUID& objectId, AnimationTrack* track) { return registry.Adopt(objectId, track); }
  void IndexTrack(const AnimationTrack* track) { registry.IndexTrack(track); }
  void UnindexTrack(const ON_UUID& trackId) { registry.UnindexTrack(trackId); }
  // Also unlinks the track's followers and drops its GD1 chain copies, its
  // clips and the caches kept for it and its object.
  bool RemoveTrack(const ON_UUID& objectId, int kind);
  // Takes the object's track of the kind out whole (its caches dropped, its
  // followers unlinked, its clips left to the caller) for an undo step that
  // keeps it; AddTrack puts it back. Null when there is none.
  std::unique_ptr<AnimationTrack> DetachTrack(const ON_UUID& objectId, int kind);
  bool RemoveTrackById(const ON_UUID& trackId);
  // Empties tracks, clips and the caches of the pass; current time 0.
  void ClearAllTracks();
  void InitTrackTemplates() { registry.InitTemplates(); }

  // ---- track links ----
  ON_UUID ResolveLinkMaster(const ON_UUID& trackId) const { return registry.ResolveLinkMaster(trackId); }
  void ResolveLinkMaster(ON_UUID& outRoot, const ON_UUID& trackId) const { outRoot = ResolveLinkMaster(trackId); }
  int CountLinkedTracks(const ON_UUID& masterId) const { return registry.CountLinkedTracks(masterId); }
  std::vector<ON_UUID> GetLinkedTracks(const ON_UUID& masterId) const { return registry.GetLinkedTracks(masterId); }
  bool LinkTracks(const ON_UUID& masterId, const std::vector<ON_UUID>& targets) {
    return registry.LinkTracks(masterId, targets);
  }
  bool UnlinkTracks(const std::vector<ON_UUID>& trackIds) { return registry.UnlinkTracks(trackIds); }
  bool UnlinkTracksOfMaster(const ON_UUID& masterId) { return registry.UnlinkTracksOfMaster(masterId); }
  void SyncLinkedSpeedCurves(const ON_UUID& masterId) { registry.SyncLinkedSpeedCurves(masterId); }

  // ---- clips ----
  // False (nil id out) when no fresh id could be drawn.
  bool CreateClip(ON_UUID& outClipId, int kind, const ON_UUID& ownerTrackId);
  bool DeleteClip(const ON_UUID& clipId);
  bool AddClipMember(const ON_UUID& clipId, const ON_UUID& objectId);
  bool RemoveClipMember(const ON_UUID& clipId, const ON_UUID& objectId);
  AnimationClip* FindClip(const ON_UUID& clipId);
  const AnimationClip* FindClipConst(const ON_UUID& clipId);
  std::vector<AnimationClip> GetAllClips();
  void EnsureTrackClips();
  void RemoveClipsOfTrack(const ON_UUID& trackId);
  // The clip map as it stands, without making default clips.
  const UuidMap<AnimationClip>& Clips() const { return timelineClips.Map(); }
  // The clip map with whether its default clips were made and where new
  // clip ids are drawn (TimelineClips.h).
  TimelineClips& ClipSet() { return timelineClips; }
  const TimelineClips& ClipSet() const { return timelineClips; }

  // ---- audio of clips (ClipAudio.h) ----
  ClipAudio& Audio() { return audio; }
  const ClipAudio& Audio() const { return audio; }
  // Binds a file to an audio clip (kind 2) and, with import, copies its bytes
  // into the document. False for a missing clip or another kind, and when
  // the import failed (the path stays bound; the data id stays as it was).
  bool SetAudioClipSource(const ON_UUID& clipId, const wchar_t* path, bool import);
  // Reads a file of 1 byte to 64 MiB that looks like audio into a new
  // EmbeddedAudioData; prints why not ("[TMN] Audio import: ...") and
  // returns false otherwise. The out id is nil unless it succeeds.
  bool ImportAudioData(const wchar_t* path, ON_UUID* dataId = nullptr) { return audio.Import(path, dataId); }
  void SetAudioMuted(bool muted) { audio.SetMuted(muted); }
  bool IsAudioMuted() const { return audio.IsMuted(); }
  // Writes the clip's audio (its timeline length from its source in, at
  // most ten minutes, silence after its source out) as a mono MP3 file at
  // the decoded rate; false with a printed reason when it cannot.
  bool ExportAudioClipMp3(const ON_UUID& clipId, const wchar_t* outputPath);
  // A playable file for an audio clip, or empty.
  ON_wString GetAudioClipFilePath(const ON_UUID& clipId);
  // The clip's source file when it exists and is not a network or device
  // path, else the side file of its embedded bytes (written when missing or
  // of another size), else empty.
  ON_wString ResolveAudioClipFile(const AnimationClip& clip) { return audio.ResolveFile(clip); }
  // Follows the current time while playing: starts, restarts or leaves the
  // active track's audio clip under the current time.
  void SyncAudioToPlayback(bool restart);
  // Stops and flushes the player and forgets what was played.
  void StopAudioPlayback() { audio.Stop(); }
  // The audio clip of the active track under the time, the earliest-starting
  // one (then the first in clip-id order); null when none.
  const AnimationClip* FindActiveAudioClip(double time);

  // ---- stored originals (StoredOriginals.h) ----
  StoredOriginals& Originals() { return storedOriginals; }
  const StoredOriginals& Originals() const { return storedOriginals; }

  // ---- the animation block ----
  // One flat sequence of values: header, objects, clips, embedded audio,
  // stored originals. documentMode writes the audio bytes (undo snapshots do
  // not). False when any write failed.
  bool WriteAnimationBlock(ON_BinaryArchive& archive, bool documentMode) const;
  // Reads the whole block into a fresh state first; only a block read to its
  // end replaces the manager's tracks, clips and range. On any failure it
  // returns false, prints one "[TMN] Animation block:" line and leaves the
  // manager as it was. undoRestore keeps the embedded audio already held.
  bool ReadAnimationBlock(ON_BinaryArchive& archive, bool undoRestore);
  // The version last read, the new document's reset and its test (AnimationBlock.h).
  friend int LastReadBlockVersion(const AnimationManager& manager);
  friend size_t LastReadBlockKeyCount(const AnimationManager& manager);
  friend void ResetToNewDocument(AnimationManager& manager);
  friend bool HoldsNewDocumentAnimation(const AnimationManager& manager);

  // ---- callbacks the plug-in installs ----
  using ChannelMap = std::map<ON_UUID, double, ON_UuidByteLess>;
  using ReadChannelsCallback = std::function<bool(const CRhinoObject*, ChannelMap&)>;
  using WriteChannelsCallback = std::function<bool(CRhinoDoc*, const ON_UUID&, const ChannelMap&)>;
  // Moves both callbacks in; the arguments are left empty.
  void SetChannelValueCallbacks(ReadChannelsCallback& read, WriteChannelsCallback& write);
  void SetChannelValueCallbacks(ReadChannelsCallback&& read, WriteChannelsCallback&& write) {
    SetChannelValueCallbacks(read, write);
  }
  // Empties values first; false without an object or a read callback.
  bool ReadChannelValues(const CRhinoObject* object, ChannelMap& values) const;
  // Skips the callback when the object's last written values are equal and
  // the object still holds them (read back through the read callback).
  bool WriteChannelValues(CRhinoDoc* doc, const ON_UUID& objectId, const ChannelMap& values);

  // ---- recorded user transforms ----
  // Folds a user transform of an object into its pending external transform
  // (no key is written) as translation, rotation and scale: translations add,
  // rotations compose (the newer after the older), scales multiply per axis;
  // the first transform after a key starts from the rotation and scale of
  // the object's quaternion key before time (the last key for a negative
  // time). Ignored while an internal transform runs, for a nil id, and for a
  // transform that is not valid or is the identity within 2^-32. Forgets the
  // object's BZ1 and YD1 previews (not its pose record: the object stands at
  // the user's change after it) and asks for the constraint passes again.
  void RecordExternalTransform(const ON_UUID& objectId, const ON_Xform& xform, double time);
  // An Undo (Redo) of the document's undo record `undoRecord`: the user's
  // changes made in it go (come back) in the standing record, and the fold
  // of each object whose change that touched is made again from the
  // transforms left, so a K after the Undo keys no change it took back.
  void UndoUserChanges(unsigned undoRecord);
  void RedoUserChanges(unsigned undoRecord);
  // Gives the object the user's change back as its U since its current P
  // (the standing record's `GiveBackUserChange`: an export, an edit of the
  // animation and an Open put the object back by it) and folds it again
  // after that P, so K keys the change given back exactly as it would have
  // keyed it before the pose that took it back.
  // `passesSince` as the standing record's give-back takes it.
  void GiveBackUserChange(const ON_UUID& objectId, const UserChange& change, std::uint64_t passesSince = 0);
  // The accumulated user transform of an object since its last key, as long
  // as the user's change it records stands: it follows the pose the
  // animation last applied to the object (P of the standing record, or the
  // shape a pass gave it: a GD2 proxy's bend), and a pass that poses or
  // shapes the object again, the reset to rest or a forgetting end it, as
  // they end the user's exact change (U), so no reader keys or leads with a
  // change the next pose dropped. Without a pose (an object not animated
  // yet), it holds until one is written.
  bool GetAppliedTransform(const ON_UUID& objectId, ON_Xform& xform) const;
  // Takes it, and the user's change in the standing record with it (the
  // taker answers the change: keys it, or drops it).
  bool TakeAppliedTransform(const ON_UUID& objectId, ON_Xform& xform);
  // Every object's accumulated user transform, and one put back as it was
  // (an Undo or Redo giving the user's unkeyed move back).
  const UuidMap<ON_Xform>& AppliedTransforms() const { return externalTransforms; }
  void SetAppliedTransform(const ON_UUID& objectId, const ON_Xform& xform);
  void RequestConstraintReapply() { transport.RequestConstraintReapply(); }
  // Only while playing: holds playback and restarts the clock from now.
  void HoldPlaybackForTransform() { BeginPlaybackHold(); }
  // The pose of the last pass, false when none was written.
  bool GetLastPose(const ON_UUID& objectId, AppliedPose& pose) const;

  // ---- idle work of the watchers ----
  // The two-stage gumball refresh after a reset (Rhino 8 and later, with
  // TMN_RHINO_GUMBALL_WORKAROUNDS): deselect on one idle pass, select again
  // and reset the gumball on the next; abandoned when the user changed the
  // selection; cleared at once on earlier versions.
  void ProcessGumballFix();
  // At Play and Resume a single selected object animated by a quaternion
  // track is deselected for the playback (Rhino 8 and later, with the
  // workarounds switch); Pause and Stop select it again unless the user
  // selected something meanwhile.
  void SuspendSelectionForPlayback();
  void SuspendAutoGumballForPlayback();
  void RestoreAutoGumballAfterPlayback();
  void RestoreSelectionAfterPlayback();
  // The gumball reset script (a timeline ruler scrub asks with "TimeRulerScrubBegin").
  void RequestGumballReset(const wchar_t* reason);
  // The workarounds' state between idle passes (GumballState.h): the
  // refresh armed by a reset, an auto-gumball restore or a user transform.
  GumballState& Gumball() { return gumball; }
  const GumballState& Gumball() const { return gumball; }
  // When the pending constraint re-apply flag is set and no command runs:
  // clears it and, as an internal transform, runs the constraint passes at
  // the current time (ConstraintService, MechanismService); redraws unless
  // redraw is suppressed.
  void ApplyPendingConstraints();
  // Clears the pending re-apply flag and, as an internal transform, places
  // every constrained follower and mechanism body at the current time now.
  void PlaceConstrainedObjects(CRhinoDoc& doc);
  bool IsTrackEntryEnabled(const TrackListEntry& entry) const;
  // Curl bindings: end an edit, mark the bindings for re-reading, deform a
  // target again (false for a nil id; the deformer comes with the Curl tools).
  void EndCurlEdit();
  bool IsCurlEditActive() const { return curl.editActive; }
  void InvalidateCurlBindings() { curl.dirty = true; }
  // Through the installed evaluator (false without one or a document).
  bool ApplyCurlToTarget(CRhinoDoc* doc, const ON_UUID& targetId);
  // Through the installed evaluator (false without one); see PlaybackEvaluator.
  bool MoveObjectAsAPose(CRhinoDoc& doc, const ON_UUID& objectId, const ON_Xform& move);
  // The bindings and the edit's state (CurlBindingState.h).
  CurlBindingState& Curl() { return curl; }
  const CurlBindingState& Curl() const { return curl; }

  // ---- proxies (ProxyRegistry.h) ----
  // A proxy stands in for its source while the animation plays: the link is
  // the proxy's "Tamsorin.ProxySourceId" string; the map is keyed by source.
  // Nil ids are ignored; a second proxy of a source replaces the first,
  // which the next visibility update (or HideReplacedProxies) hides.
  const ProxyRegistry& Proxies() const { return proxies; }
  void RegisterProxy(const ON_UUID& sourceId, const ON_UUID& proxyId) { proxies.Register(sourceId, proxyId); }
  void HideReplacedProxies(CRhinoDoc& doc) { proxies.HideReplaced(doc); }
  void RescanProxiesLater() { proxies.RequestRescan(); }
  void ReadProxyStandingFrom(CRhinoDoc& doc) { proxies.ReadStandingFrom(doc); }
  void ShowProxyPairsAsHeld(CRhinoDoc& doc, const UuidMap<bool>& hidden) { proxies.ShowPairsAsHeld(doc, hidden); }
  void UnregisterProxy(const ON_UUID& sourceId) { proxies.Unregister(sourceId); }
  void NoteProxyDeleted(const ON_UUID& proxyId) { proxies.NoteDeleted(proxyId); }
  void ShowSourcesOfDeletedProxies(CRhinoDoc& doc) { proxies.ShowSourcesOfDeleted(doc); }
  // Around the user's Hide or Show (ProxyRegistry::BeginUserVisibilityChange).
  void BeginUserVisibilityChange(const CRhinoDoc& doc) { proxies.BeginUserVisibilityChange(doc); }
  void EndUserVisibilityChange(CRhinoDoc& doc) { proxies.EndUserVisibilityChange(doc); }
  ON_UUID GetProxyForSource(const ON_UUID& sourceId) const { return proxies.ProxyOf(sourceId); }
  bool HasProxy(const ON_UUID& sourceId) const { return proxies.Has(sourceId); }
  bool IsHistoryProxyPlaybackEnabled() const { return proxies.IsHistoryPlaybackEnabled(); }
  // Each updates the document's visibility at once when a document is active.
  void SetProxyCacheEnabled(bool on);
  // GD2 switches the cache on when it makes or reuses a proxy: the switch is
  // the session's, the proxy and its path track are the document's. A
  // document read holding such a pair switches it on the same way (marked
  // for the next visibility update), so a later session shows it as the one
  // that saved it did.
  void SwitchProxyCacheOnForProxiedPaths(const CRhinoDoc& doc);
  void SetProxiesHidden(bool hidden);
  void SetHistoryProxyPlayback(bool on);
  // Reads every live object's link (ProxyRegistry::Rebuild).
  void RebuildProxyMap(CRhinoDoc& doc) { proxies.Rebuild(doc); }
  // Sources hidden and proxies shown while playing or seeking (or previewing
  // BZ1 in the document past time 0) with the cache on; the reverse at rest.
  void UpdateProxyVisibility(CRhinoDoc& doc);
  // Shows, per source baked under the "TMN_HistoryProxyPP" layer, the frame
  // object nearest the current time while history-proxy playback is on.
  void UpdateHistoryProxyFrames(CRhinoDoc& doc) { proxies.UpdateHistoryFrames(doc, currentTime); }
  // The cache is on and the source's proxy is a live object on visible layers.
  bool ShouldUseProxyFor(CRhinoDoc& doc, const ON_UUID& sourceId) const {
    return proxies.ShouldUseProxyFor(doc, sourceId);
  }

  // ---- objects moved by the user while a controller drives them ----
  // The object has an active QuaternionKey or XZ1Clip track of its own, or
  // its top group's live member has one that drives the group.
  bool IsDrivenByGroupController(CRhinoDoc& doc, const ON_UUID& objectId) const;
  // Keeps the inverse of a user transform (right-multiplied onto an earlier
  // one), stamped with the current time, and the first valid frame from
  // before it; nil ids and transforms that are not valid, the identity
  // within 2^-32 or not invertible are ignored.
  void RecordDeferredCopyTransform(const ON_UUID& objectId, const ON_Xform& xform, const XYZFrame* frameBefore) {
    deferredCopies.Record(objectId, xform, frameBefore, currentTime);
  }
  void DropDeferredCopyTransform(const ON_UUID& objectId) { deferredCopies.Drop(objectId); }
  void DropDeferredCopyTransformsOfGroup(CRhinoDoc& doc, int groupIndex) { deferredCopies.DropGroup(doc, groupIndex); }
  // Rhino 8 and later with the gumball workarounds: the one selected object,
  // animated by an active quaternion track, gets its gumball refreshed at idle.
  void QueueGumballRefresh(const ON_UUID& objectId);

  // ---- morph controls (MorphState.h; preview records and geometry helpers in MorphBindings.h) ----
  // The binding maps are a cache of the document (Rhino's captives and the
  // "Tamsorin.MorphBinding.ControlId" strings), rebuilt when dirty or when
  // the active document changed.
  MorphState& Morph() { return morph; }
  const MorphState& Morph() const { return morph; }
  void RebuildMorphBindings(CRhinoDoc& doc) { morph.Rebuild(doc); }
  void EnsureMorphBindings(CRhinoDoc& doc) { morph.Ensure(doc); }
  bool BindMorphTargets(CRhinoDoc& doc, const ON_UUID& controlId, const std::vector<ON_UUID>& targets) {
    return morph.Bind(doc, controlId, targets);
  }
  // In the active document; a nil control id unbinds each target from whatever control holds it.
  void UnbindMorphTargets(const ON_UUID& controlId, const std::vector<ON_UUID>& targets);
  // Both make the bindings of the active document current first.
  bool GetMorphControlOfCaptive(const ON_UUID& captiveId, ON_UUID& controlId);
  std::vector<ON_UUID> GetMorphCaptives(const ON_UUID& controlId);
  bool HasMorphCaptives(const ON_UUID& controlId) { return !GetMorphCaptives(controlId).empty(); }
  // Nothing during a manual morph evaluation; otherwise MorphState::Apply
  // with the pass, the proxies, the tracks and the stored originals.
  void ApplyMorphControl(CRhinoDoc& doc, const CRhinoObject* control, int mode);
  bool HasActivePrimaryTrack(const ON_UUID& objectId) const { return registry.HasActivePrimary(objectId); }
  void RestoreAllStoredGeometry(CRhinoDoc& doc);
  void ClearStoredGeometry();
  bool IsLiveDeformPreviewEnabled() const { return morph.IsPreviewEnabled(); }
  void SetLiveDeformPreviewEnabled(bool on);
  bool IsLiveDeformPreviewActiveFor(CRhinoDoc& doc, const ON_UUID& controlId) {
    return morph.IsPreviewActiveFor(doc, controlId);
  }
  void ClearLiveDeformPreviewCache() { morph.ClearPreviewCache(); }
  void ForgetMorphCaptive(const ON_UUID& captiveId) { morph.Forget(captiveId); }
  // Previews owned by the cache: valid until the captive's entry is erased;
  // reused while the time (within 1e-6 s) and the control's shape are unchanged.
  const ON_Mesh* GetLiveDeformPreviewMesh(CRhinoDoc& doc, const ON_UUID& captiveId);
  const ON_NurbsCurve* GetLiveDeformPreviewCurve(CRhinoDoc& doc, const ON_UUID& captiveId);
  const ON_NurbsSurface* GetLiveDeformPreviewSurface(CRhinoDoc& doc, const ON_UUID& captiveId);
  const ON_Brep* GetLiveDeformPreviewBrep(CRhinoDoc& doc, const ON_UUID& captiveId);
  bool EnsureLivePreviewBaseMesh(CRhinoDoc&, const CRhinoObject& captive, LivePreviewMeshEntry& entry) {
    return morph.EnsureBaseMesh(captive, entry);
  }
  bool EnsureLivePreviewBaseGeometry(CRhinoDoc&, const CRhinoObject& captive, LivePreviewGeometryEntry& entry) {
    return morph.EnsureBaseGeometry(captive, entry);
  }
  // At the current time.
  const ON_CageMorph* GetCachedControlMorph(CRhinoDoc& doc, const ON_UUID& controlId) {
    return morph.CachedControlMorph(doc, controlId, currentTime);
  }
  const ON_Mesh* EvaluateLiveDeformPreviewMesh(CRhinoDoc& doc, const ON_UUID& captiveId, const ON_UUID& controlId) {
    return morph.EvaluateMesh(doc, captiveId, controlId, currentTime);
  }
  const ON_NurbsCurve* EvaluateLiveDeformPreviewCurve(CRhinoDoc& doc, const ON_UUID& captiveId,
                                                      const ON_UUID& controlId) {
    return morph.EvaluateCurve(doc, captiveId, controlId, currentTime);
  }
  const ON_NurbsSurface* EvaluateLiveDeformPreviewSurface(CRhinoDoc& doc, const ON_UUID& captiveId,
                                                          const ON_UUID& controlId) {
    return morph.EvaluateSurface(doc, captiveId, controlId, currentTime);
  }
  const ON_Brep* EvaluateLiveDeformPreviewBrep(CRhinoDoc& doc, const ON_UUID& captiveId, const ON_UUID& controlId) {
    return morph.EvaluateBrep(doc, captiveId, controlId, currentTime);
  }
  // The frame index of a time: floor(t x max(1, fps) + 1e-9).
  std::int64_t TimeToFrameIndex(double t) const { return PlaybackClock::FrameIndex(t, frameRate); }
  bool IsFrameAlreadyApplied(const ON_UUID& objectId, std::int64_t frameIndex) const {
    return passState.IsFrameAlreadyApplied(objectId, frameIndex);
  }
  void SetAppliedFrame(const ON_UUID& objectId, std::int64_t frameIndex) {
    passState.AppliedFrameIndices()[objectId] = frameIndex;
  }

 private:
  // What the tracks it owns ask, through the owner interface only.
  double FrameRateForTracks() const override;
  double StartTimeForTracks() const override;
  double EndTimeForTracks() const override;
  // InvalidateTrackCaches and InvalidateAllTrackCaches.
  void TrackTimesChanged(const ON_UUID& trackId, double t0, double t1) override;
  void TrackChanged(const ON_UUID& trackId) override;

  // The one selected object the gumball workarounds act on: an enabled,
  // not history-driven quaternion track of its own, not driven by rotation clips alone.
  bool HasQualifyingGumballObject(const ON_UUID& id) const;
  void ClearRunTimeCaches();
  // A new document's state; keepAudio leaves the document's audio bytes (an undo restore).
  void ResetDocumentState(bool keepAudio);
  bool RemoveTrackAt(const ON_UUID& objectId, int kind);
  // The per-object state of the track's object (its last frames kept when
  // asked), of the members its group controller drives, and of its GD1 chain
  // copies when asked.
  void EraseStateOfTrackObjects(const ON_UUID& trackId, bool keepObjectLastFrames, bool withChainCopies);

  PlaybackEvaluator* playbackEvaluator = nullptr;
  // round(t * f) / f with f = max(1, frame rate), halves away from zero.
  double SnapTime(double t) const { return PlaybackClock::Snap(t, frameRate); }
  void RestartTickClock();
  // Stop's last step: constrained followers, proxies and history frames as
  // the objects at rest and the current time leave them.
  void PlaceFollowersAtRest();
  bool CapturePrinting();  // true when it switched capture on
  void ReleasePrinting();
  void SwitchPlaybackOff();
  TrackRegistry registry;
  PlaybackPass passState;
  UuidMap<ON_Xform> externalTransforms;
  // The pass id of the P each accumulated transform follows (0: none).
  UuidMap<std::uint64_t> externalSince;
  bool ExternalTransformHolds(const ON_UUID& objectId) const;
  // The fold of one transform into the object's pending external transform.
  void FoldExternalTransform(const ON_UUID& objectId, const ON_Xform& xform, double time);
  void FoldUserChangesAgain(const std::vector<ON_UUID>& ids);
  int internalTransformDepth = 0;
  int manualMorphDepth = 0;
  bool seekDeferred = false;
  double deferredSeekTime = 0.0;
  DeferredCopyStore deferredCopies;
  GumballState gumball;
  double startTime = 0.0;
  double currentTime = 0.0;
  ReadChannelsCallback readChannelValues;
  WriteChannelsCallback writeChannelValues;
  UuidMap<ChannelMap> lastWrittenChannelValues;
  double endTime = 4.0;
  double frameRate = 30.0;
  bool playing = false;
  bool scrubPreparationDeferred = false;
  UuidSet refreshOnSeek;
  bool looping = false;
  PlaybackClock clock;
  PlaybackDisplay display;
  int bz1PreviewMode = 0;
  bool reservedFlag = false;
  bool bakeScopeFlag = true;
  bool suppressRedraw = false;
  bool verbose = false;
  ProxyRegistry proxies;
  MorphState morph;
  CurlBindingState curl;
  StoredOriginals storedOriginals;
  TimelineClips timelineClips;
  ClipAudio audio;
  // The transport's audio step: a hold pauses the player at the next tick
  // and the first tick after the hold restarts it.
  void FollowPlaybackHoldWithAudio();
  friend void RecordExternalTransform(AnimationManager* manager, const ON_UUID& objectId, const ON_Xform& xform,
                                      double time);

  TransportState transport;
  int lastReadBlockVersion = 0;
  size_t lastReadKeyCount = 0;
  // Filled by lookups, also those of a const manager's evaluations.
  mutable TrackSampleCache sampleCache;
  PassRecords passRecords;
};

// The transform watcher's entry: RecordExternalTransform on the manager, when there is one.
void RecordExternalTransform(AnimationManager* manager, const ON_UUID& objectId, const ON_Xform& xform, double time);
// TRS(T, Q, S) = Translation(T) x Rotation(Q) x Diagonal(S).
ON_Xform ComposeTrs(const ON_3dVector& translation, const ON_Quaternion& rotation, const ON_3dVector& scale);

// An object's name, else "Object(<id>)", then " [<kind>]".
ON_wString PoolBakeTrackLabel(const CRhinoDoc* doc, const ON_UUID& objectId, int kind);

// The process-wide link from tracks to the manager (null when none exists).
// Read inline: every track evaluation asks for it.
namespace tracklink {
inline AnimationManager* manager = nullptr;
}  // namespace tracklink
void SetTrackAnimationManager(AnimationManager* manager);
inline AnimationManager* GetTrackAnimationManager() { return tracklink::manager; }

// Brackets the plug-in's own transforms so the watchers ignore them.
class InternalTransformScope {
 public:
  explicit InternalTransformScope(AnimationManager* manager) : m_manager(manager) {
    if (m_manager) m_manager->BeginInternalTransform();
  }
  ~InternalTransformScope() {
    if (m_manager) m_manager->EndInternalTransform();
  }
  InternalTransformScope(const InternalTransformScope&) = delete;
  InternalTransformScope& operator=(const InternalTransformScope&) = delete;

 private:
  AnimationManager* m_manager;
};
