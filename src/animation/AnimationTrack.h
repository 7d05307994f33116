#pragma once
// AnimationTrack: the animation of one document object of one TrackType.
// It holds the keys as edited (keyframes, quaternion keys, speed-curve keys),
// the parameters of the procedural kinds (rotation clips, path following,
// path deformation), the pivot and frame that anchor the motion, geometry
// snapshots for deformation and the link to its sample pool.
//
// Edits go through the operations here; they keep the key lists sorted,
// on the frame grid of the track's owner (the manager holding it), mark the
// pool stale and tell the owner which cached results to drop. Evaluation
// never changes the edited form; it reads fast forms (per-type key arrays,
// the time-remap table) that are rebuilt lazily when a generation number
// says the keys changed, and takes what it needs from around the track (the
// document, the frame rate, a pass's sample cache) from the TrackContext its
// caller passes.
//
// Tracks run on the UI thread and take no locks.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "animation/AnimPoolConfig.h"
#include "animation/AnimationKeyframe.h"
#include "animation/SnapshotSet.h"
#include "animation/TrackForms.h"
#include "animation/TrackParams.h"
#include "common/HotMemory.h"
#include "common/SpeedCurveKey.h"
#include "common/XYZFrame.h"
#include "on_plane.h"
#include "on_string.h"
#include "on_xform.h"

class AnimPool;
class CRhinoDoc;
class CRhinoObject;
class ON_Curve;
class TrackOwner;
struct DeformationResult;
struct TrackContext;

// ---- frame functions: every crossing between a track frame and world space ----

// Keeps the origin; unitized, mutually perpendicular axes, world axes where degenerate.
ON_Plane OrthonormalizeFrame(const ON_Plane& plane);
// v.x*X + v.y*Y + v.z*Z.
ON_3dVector FrameVectorToWorld(const ON_Plane& frame, const ON_3dVector& v);
// (v.X, v.Y, v.Z).
ON_3dVector WorldVectorToFrame(const ON_Plane& frame, const ON_3dVector& v);
// The unit quaternion of the matrix with columns X, Y, Z.
ON_Quaternion FrameRotationQuaternion(const ON_Plane& frame);
// f*q*conj(f), unit (identity when degenerate).
ON_Quaternion FrameRotationToWorld(const ON_Plane& frame, const ON_Quaternion& q);
// conj(f)*q*f, unit (identity when degenerate).
ON_Quaternion WorldRotationToFrame(const ON_Plane& frame, const ON_Quaternion& q);
// toWorld: columns X, Y, Z; toFrame: its transpose.
void FrameAxisMatrices(const ON_Plane& frame, ON_Xform& toWorld, ON_Xform& toFrame);
// |s - 1| <= tolerance on every axis (NaN fails).
bool IsUnitScale(const ON_3dVector& s, double tolerance);

// ---- rotation-clip key generation ----

// The fractional part in [0, 1); 0 for a non-finite value.
double WrapUnitInterval(double f);
// 1 up to 90 degrees (and for non-finite angles), else ceil(|angle| / 90) clamped to 1..3600.
int RotationSegmentsForAngle(double angleDegrees);
// With byFrames, at least one segment per frame of the clip (at most 3600).
int RotationSegmentCount(double angleDegrees, double start, double end, double fps, bool byFrames);
// Appends segments + 1 Linear Rotation keys turning 0..angle about axis over [start, end].
void AppendRotationKeys(std::vector<AnimationKeyframe>& keys, double start, double end, double angleDegrees,
                        const ON_3dVector& axis, int segments);

// Aligned to a cache line, so that what a pass reads of the track lies on
// whole lines: an interior keyframe lookup its first three (kind,
// speed-curve keys, the pose form's header), a quaternion track's lookup
// through its pool four (see the members' order).
class alignas(64) AnimationTrack {
 public:
  // With every other track: the pass reads each track at every tick.
  VORLANE_HOT_ALLOCATED
  AnimationTrack(const ON_UUID& objectId, int category);
  // Drops the owner's caches of the track and removes its pool.
  ~AnimationTrack();
  AnimationTrack(const AnimationTrack&) = delete;
  AnimationTrack& operator=(const AnimationTrack&) = delete;

  // ---- owner ----
  // The animation holding the track: its frame grid and where edits report
  // (null: no grid, no reports). Not owned; it outlives the track or detaches first.
  TrackOwner* Owner() const { return owner; }
  void SetOwner(TrackOwner* animation) { owner = animation; }

  // ---- identity and kind ----
  const ON_UUID& GetTrackId() const { return trackId; }
  // A nil id changes nothing; another id renames the pool and drops the pool link.
  void SetTrackId(const ON_UUID& id);
  const ON_UUID& GetObjectId() const { return objectId; }
  void SetObjectId(const ON_UUID& id) { objectId = id; }
  const ON_UUID& GetTargetObjectId() const { return pathFollow.targetObjectId; }
  void SetTargetObjectId(const ON_UUID& id) { pathFollow.targetObjectId = id; }
  int GetKind() const { return kind; }
  void SetKind(int newKind);
  // The kind's row's facts, resolved when the kind was set (a kind outside
  // the table is keyframe-driven and samples keyframes).
  bool IsKeyframeDriven() const { return keyframeDriven; }
  bool SupportsSpeedCurve() const { return IsKeyframeDriven(); }
  bool UsesQuaternionKeys() const { return sampling == TrackSampling::QuaternionKeys; }
  int GetCategory() const { return category; }
  void SetCategory(int c) { category = c; }
  bool ClipsEnabled() const { return clipsEnabled; }
  void SetClipsEnabled(bool on) { clipsEnabled = on; }
  const ON_UUID& GetLinkMasterId() const { return linkMasterId; }
  void SetLinkMasterId(const ON_UUID& id) { linkMasterId = id; }
  void ClearLinkMasterId() { linkMasterId = ON_nil_uuid; }
  bool IsLinked() const { return ON_UuidIsNotNil(linkMasterId); }
  bool IsEnabled() const { return enabled; }
  AnimationTrack& SetEnabled(bool on) {
    enabled = on;
    return *this;
  }
  bool IsHistoryDriven() const { return historyDriven; }
  void SetHistoryDriven(bool on) { historyDriven = on; }
  bool DrivesTopGroup() const { return drivesTopGroup; }
  // Clearing also forgets the group index.
  void SetDrivesTopGroup(bool on);
  void SetTopGroupIndex(int index) { topGroupIndex = index; }
  bool HasTopGroupIndex() const { return topGroupIndex >= 0; }
  int GetDriveGroupIndex() const { return topGroupIndex; }
  double GetDuration() const { return duration; }
  void SetDuration(double seconds) { duration = seconds; }
  // The object's name in the document, else its short description, else its id.
  ON_wString GetDisplayName(const CRhinoDoc* document) const;
  void TraceState(double time, const wchar_t* tag) const {}
  // No key other than Start, no active rotation clips and (quaternion kinds) no quaternion key.
  bool IsEmpty() const;
  bool IsEmptyTrack() const { return IsEmpty(); }

  // ---- path follow (GD1) and path deformation (GD2) parameters ----
  const PathFollowParams& PathFollow() const { return pathFollow; }
  // The count is kept at 1 or more.
  void SetPathFollow(const PathFollowParams& params);
  const PathDeformParams& PathDeform() const { return pathDeform; }
  void SetPathDeform(const PathDeformParams& params) { pathDeform = params; }
  const ON_UUID& GetPathCurveId() const { return pathFollow.pathCurveId; }
  void SetPathCurveId(const ON_UUID& id) { pathFollow.pathCurveId = id; }
  void SetGD1Configured(bool on) { pathFollow.configured = on; }
  void SetGD1FollowDirection(bool on) { pathFollow.followDirection = on; }
  void SetGD1Cycles(double v) { pathFollow.cycles = v; }
  void SetGD1StartParameter(double v) { pathFollow.startParameter = v; }
  // NaN = unset (the start parameter applies).
  void SetGD1StartOffset(double v) { pathFollow.startOffset = v; }
  void SetGD1Reverse(bool on) { pathFollow.reverse = on; }
  void SetGD1Count(int n) { pathFollow.count = n < 1 ? 1 : n; }
  void SetGD1Spacing(double v) { pathFollow.spacing = v; }
  std::vector<GD1ExtraObject>& GD1ExtraObjects() { return pathFollow.extraObjects; }
  const std::vector<GD1ExtraObject>& GD1ExtraObjects() const { return pathFollow.extraObjects; }
  // The ids of the chain members, nil ids skipped.
  std::vector<ON_UUID> GetGD1ChainMemberIds() const;
  size_t GD1ExtraObjectCount() const { return pathFollow.extraObjects.size(); }
  // False for a nil id, the owner, the target or an id already listed.
  bool AddGD1ChainMember(const ON_UUID& id, double startOffset, bool drivesGroup);
  void ClearGD1ChainMembers() { pathFollow.extraObjects.clear(); }
  // False for an index outside the list; id is nil then.
  bool RemoveGD1ExtraObjectAt(int index, ON_UUID& id);
  bool SetGD1ExtraObjectStartOffset(int index, double value);
  // Owner or target: the track's own value; a follower: its entry's; else NaN / false.
  double GetGD1MemberStartOffset(const ON_UUID& id) const;
  bool GetGD1MemberDrivesGroup(const ON_UUID& id) const;
  bool GetGD1Configured() const { return pathFollow.configured; }
  int GetGD1Count() const { return pathFollow.count; }
  double GetGD1Spacing() const { return pathFollow.spacing; }
  double GetGD1Cycles() const { return pathFollow.cycles; }
  double GetGD1StartParameter() const { return pathFollow.startParameter; }
  double GetGD1StartOffset() const { return pathFollow.startOffset; }
  bool GetGD1Reverse() const { return pathFollow.reverse; }
  bool GetGD1FollowDirection() const { return pathFollow.followDirection; }
  void SetGD2PathCurveId(const ON_UUID& id) { pathDeform.pathCurveId = id; }
  void SetGD2TargetObjectId(const ON_UUID& id) { pathDeform.targetObjectId = id; }
  void SetGD2Cycles(double v) { pathDeform.cycles = v; }
  void SetGD2StartOffsetRatio(double v) { pathDeform.startOffsetRatio = v; }
  void SetGD2StartOffset(double v) { pathDeform.startOffset = v; }
  void SetGD2Reverse(bool on) { pathDeform.reverse = on; }
  const ON_UUID& GetGD2PathCurveId() const { return pathDeform.pathCurveId; }
  const ON_UUID& GetGD2TargetObjectId() const { return pathDeform.targetObjectId; }
  double GetGD2Cycles() const { return pathDeform.cycles; }
  double GetGD2StartOffsetRatio() const { return pathDeform.startOffsetRatio; }
  double GetGD2StartOffset() const { return pathDeform.startOffset; }
  bool GetGD2Reverse() const { return pathDeform.reverse; }
  // Unset (NaN): the start ratio applies.
  void ClearGD2StartOffset();

  // ---- pivot and frame ----
  void SetInitialPosition(const ON_3dPoint& p);
  const ON_3dPoint& InitialPosition() const { return initialPosition; }
  bool HasInitialPosition() const { return hasInitialPosition; }
  void SetPivot(const ON_3dPoint& p);
  void ClearPivot();
  bool HasPivot() const { return hasPivot; }
  const ON_3dPoint& StoredPivot() const { return pivot; }
  void SetFramePlane(const ON_Plane& plane);
  const ON_Plane& FramePlane() const { return framePlane; }
  bool HasFramePlane() const { return hasFramePlane; }
  // Components of magnitude at most 2^-52 become 1.
  void SetScale(const ON_3dVector& s);
  ON_3dVector GetScale() const { return scale; }
  bool HasScale() const { return hasScale; }
  // World XY and unit scale where none is set; nothing for a null object.
  void EnsureFrameDefaults(const CRhinoObject* object, bool unused = false);
  void SetCurrentXYZFrame(const XYZFrame& frame);
  // What SetCurrentXYZFrame writes into the stored form (the initial frame
  // and the pivot), as a value: a pass that binds frames only for its own
  // reading (the export) puts the track back as it found it. The current
  // frame, the last one seen, is left as the passes saw it.
  struct FrameBinding {
    XYZFrame initialFrame;
    ON_3dPoint pivot;
    bool hasInitialFrame = false, hasPivot = false;
  };
  FrameBinding GetFrameBinding() const;
  void RestoreFrameBinding(const FrameBinding& binding);
  void BindXYZFrame(const XYZFrame& frame);
  // XZ1Clip tracks only: takes the object's base-point frame as the track's
  // pivot and frame (a plane that is not valid is dropped, the plane's origin
  // moved to the point) and rebuilds the rotation keys when the axis is taken
  // in the track frame.
  void SyncXZ1Frame(const XYZFrame& frame);
  const XYZFrame& InitialFrame() const { return initialFrame; }
  const XYZFrame& CurrentFrame() const { return currentFrame; }
  bool HasInitialFrame() const { return hasInitialFrame; }
  // Pivot override, else initial frame point, else pivot, else frame origin, else world origin.
  ON_3dPoint GetEffectivePivot() const {
    if (hasPivotOverride) return pivotOverride;
    if (hasInitialFrame && initialFrame.hasPoint) return initialFrame.point;
    if (hasPivot) return pivot;
    if (hasFramePlane) return framePlane.origin;
    return ON_3dPoint::Origin;
  }
  ON_3dPoint GetPivotPoint() const { return GetEffectivePivot(); }
  void GetPivotPoint(ON_3dPoint& out) const { out = GetEffectivePivot(); }
  bool HasExplicitPivot() const;
  ON_Plane GetEffectiveFrame() const;
  ON_Plane GetOrthonormalFrame() const { return GetFrameCache().frame; }
  void SetPivotOverride(const ON_3dPoint& p);

  // ---- keyframes ----
  const std::vector<AnimationKeyframe>& Keyframes() const { return keyframes; }
  // Snaps to the frame grid and replaces a key of the same type on the same frame. Always true.
  bool AddKeyframe(const AnimationKeyframe& key);
  // The same, taking the key's payloads over instead of copying them.
  bool AddKeyframe(AnimationKeyframe&& key);
  // Removes the keys of every type on the frame of time (tolerance <= 0: 1e-5 s).
  bool RemoveKeyframesAt(double time, double tolerance = 0.0);
  // Moves the keys of every type on the frame of fromTime to exactly toTime.
  bool MoveKeyframesTime(double fromTime, double toTime, double tolerance = 0.0);
  // Replaces the list (sorted), clears the rotation clips; no dirty mark, no cache notification.
  void SetKeyframes(const std::vector<AnimationKeyframe>& keys);
  // The same, taking the list over (a bake of many vertex offsets is not copied).
  void SetKeyframes(std::vector<AnimationKeyframe>&& keys);
  // Stable: finite times ascending, then non-finite times.
  void SortKeyframes();

  // ---- quaternion keys (QuaternionKey and HistoryTransform tracks) ----
  const std::vector<QuaternionKeyframe>& QuaternionKeys() const { return quaternionKeys; }
  bool AddQuaternionKey(QuaternionKeyframe key);
  bool SetQuaternionKeyAt(double time, QuaternionKeyframe key);
  bool RemoveQuaternionKeysAt(double time);
  void SetQuaternionKeys(std::vector<QuaternionKeyframe> keys);
  bool MoveQuaternionKeyTime(double fromTime, double toTime, double tolerance = 0.0);
  void ClearQuaternionKeys();
  int FindQuaternionKeyIndex(double time) const;
  void SortQuaternionKeys();
  void NormalizeQuaternionKeys();
  // The world TRS sample at a clip time (speed curve applied), from the clean pool or the keys.
  bool GetQuaternionSampleAtTime(const TrackContext& context, double time, QuaternionKeyframe& sample) const;

  // ---- speed curve ----
  const std::vector<SpeedCurveKey>& SpeedCurveKeys() const { return speedCurveKeys; }
  void SetSpeedCurveKeys(const std::vector<SpeedCurveKey>& keys);
  // Switches the speed curve on whatever the argument.
  void SetSpeedCurveEnabled(bool on);
  bool IsSpeedCurveEnabled() const { return speedCurveEnabled; }
  int GetSpeedCurveMode() const { return speedCurveMode; }
  void SetSpeedCurveMode(int mode);
  void InvalidateSpeedCurve();
  // The clip time mapped through the speed curve (its table is sampled at
  // four times the context's frame rate, 24 fps without one).
  double RemapTime(const TrackContext& context, double time) const;
  // Sorts keys by t, merges keys within the time tolerance and repairs weights and modes.
  static void NormalizeSpeedCurveKeys(std::vector<SpeedCurveKey>& keys);

  // ---- path follow and rotation clips ----
  // The path curve is looked up in the context's document (false without one).
  bool EvaluatePathAtTime(const TrackContext& context, double time, double extraOffset, double travel,
                          ON_Xform& transform, const ON_3dPoint& origin, ON_3dVector* localTranslation,
                          ON_Quaternion* localRotation, const ON_Quaternion* referenceRotation) const;
  bool EvaluatePathTransform(const TrackContext& context, double time, double extraOffset, ON_Xform& transform,
                             const ON_3dPoint& origin, ON_3dVector* localTranslation, ON_Quaternion* localRotation,
                             const ON_Quaternion* referenceRotation) const;
  bool EvaluatePathOffset(const TrackContext& context, double travel, double extraOffset, ON_3dVector& offset) const;
  void AssignRotationClips(const std::vector<RotationClip>& clips, double angle, bool activate);
  void SetRotationClips(const std::vector<RotationClip>& clips, double angle);
  void ClearRotationClips();
  const RotationClipParams& RotationClipSettings() const { return rotationClip; }
  bool HasRotationClips() const { return rotationClip.active && !rotationClip.clips.empty(); }
  const std::vector<RotationClip>& RotationClips() const { return rotationClip.clips; }
  double GetRotationClipAngle() const { return rotationClip.angle; }
  int GetRotationAxisIndex() const { return rotationClip.axis; }
  void SetRotationAxis(int axis) { rotationClip.axis = axis; }
  int GetRotationAxisSpace() const { return rotationClip.axisSpace; }
  // XZ1 tracks always turn about their own frame axis (space 0).
  void SetRotationAxisSpace(int space);
  // The frame-space axis the rotation clips turn about.
  ON_3dVector GetRotationAxis() const;
  // Rotation keys per clip: one segment per 90 degrees, and for XZ1Clip
  // tracks at least one per frame of the owner's rate (30 fps without one).
  void RebuildRotationKeys();
  void GenerateRotationKeys(const ON_3dVector& axis);
  bool UsesRotationClipsOnly() const;

  // ---- transform at a time ----
  bool GetTransformAtTime(const TrackContext& context, double time, ON_Xform& xform, const ON_3dPoint& pivot,
                          ON_3dVector* translation = nullptr, ON_Quaternion* rotation = nullptr,
                          ON_3dVector* scale = nullptr) const;
  bool GetWorldTransformAtTime(const TrackContext& context, double time, ON_Xform& xform) const;
  bool GetTransformAtTimeAbout(const TrackContext& context, double time, ON_Xform& xform,
                               const ON_3dPoint& pivot) const;
  bool EvaluateKeyframeTRS(const TrackContext& context, double time, ON_Xform& translation, ON_Xform& rotation,
                           ON_Xform& scale, bool& hasTranslation, bool& hasRotation, bool& hasScale,
                           ON_3dVector* localTranslation, ON_Quaternion* localRotation, ON_3dVector* localScale) const;
  // The offset of the Position keys at a clip time, in frame coordinates
  // (exploded-view and move tracks). Inside the keyed span it interpolates
  // per segment; outside it holds the end value, or extends the end segment
  // linearly while the speed curve's span covers the time. offset is the zero
  // vector whenever the result is false (time not finite, no Position key).
  bool EvaluatePositionOffset(const TrackContext& context, double time, ON_3dVector& offset) const;

  // ---- deformation at a time ----
  // The track's deformation at a clip time; a GD2Clip track looks its path
  // up in the context's document. The snapshot pointers borrow the keys'
  // snapshots: valid until the keyframes change.
  DeformationResult EvaluateDeformation(const TrackContext& context, double time) const;
  // The same into a record, keeping its lists' storage; its hasDeformation is the answer.
  bool EvaluateDeformation(const TrackContext& context, double time, DeformationResult& result) const;
  // The same into six outputs.
  bool EvaluateDeformationAtTime(const TrackContext& context, double time, std::vector<ON_3dVector>& vertexOffsets,
                                 ChannelMap& channelValues, std::vector<DeformationComponent>& componentDeltas,
                                 const ON_NurbsSurface*& surface, const ON_Brep*& brep, const ON_SubD*& subd) const;
  // True when EvaluateDeformationAtTime can only empty its outputs and answer
  // false: not a GD2 clip, no keyframes, no speed curve to remap the time by
  // (it then still logs what it found when the track log is on).
  bool LacksDeformationKeys() const {
    return kind != TrackType::GD2Clip && keyframes.empty() && speedCurveKeys.size() < 2;
  }

  // ---- geometry snapshots and grips ----
  // Each Set stores a new copy (a snapshot handed out before is never
  // written into); Has says whether the snapshot counts: a valid one (a
  // mesh: one with vertices).
  const SnapshotSet& Snapshots() const { return snapshots; }
  // An invalid curve is ignored (false).
  bool SetCurveSnapshot(const ON_NurbsCurve& curve);
  const ON_NurbsCurve* GetCurveSnapshot() const { return snapshots.GetCurve(); }
  bool HasCurveSnapshot() const { return snapshots.Has(SnapshotSet::Curve); }
  void SetMeshSnapshot(const ON_Mesh& mesh);
  const ON_Mesh* GetMeshSnapshot() const { return snapshots.GetMesh(); }
  bool HasMeshSnapshot() const { return snapshots.Has(SnapshotSet::Mesh); }
  int MeshVertexCount() const;
  void SetSurfaceSnapshot(const ON_NurbsSurface& surface);
  const ON_NurbsSurface* GetSurfaceSnapshot() const { return snapshots.GetSurface(); }
  bool HasSurfaceSnapshot() const { return snapshots.Has(SnapshotSet::Surface); }
  void SetBrepSnapshot(const ON_Brep& brep);
  const ON_Brep* GetBrepSnapshot() const { return snapshots.GetBrep(); }
  bool HasBrepSnapshot() const { return snapshots.Has(SnapshotSet::Brep); }
  // A SubD that cannot be copied leaves no snapshot.
  void SetSubDSnapshot(const ON_SubD& subd);
  const ON_SubD* GetSubDSnapshot() const { return snapshots.GetSubD(); }
  bool HasSubDSnapshot() const { return snapshots.Has(SnapshotSet::SubD); }
  void SetCageSnapshot(const ON_NurbsCage& cage);
  const ON_NurbsCage* GetCageSnapshot() const { return snapshots.GetCage(); }
  bool HasCageSnapshot() const { return snapshots.Has(SnapshotSet::Cage); }
  void SetMorphControlSnapshot(const ON_MorphControl& control);
  const ON_MorphControl* GetMorphControlSnapshot() const { return snapshots.GetMorphControl(); }
  bool HasMorphControlSnapshot() const { return snapshots.Has(SnapshotSet::MorphControl); }
  // Pairs up to the shorter list; negative indices skipped; a repeated index keeps the later location.
  void SetGripSnapshot(const std::vector<int>& indices, const std::vector<ON_3dPoint>& locations);
  bool GetGripSnapshot(GripList& out) const;
  bool GetGripSnapshotPoint(int index, ON_3dPoint& location) const;
  bool HasInitialGripSnapshot() const { return !gripSnapshot.empty(); }
  void SetCageGripMap(const std::unordered_map<int, CageGripIndex>& map) { cageGripMap = map; }
  const std::unordered_map<int, CageGripIndex>& GetCageGripMap() const { return cageGripMap; }
  // Grip locations at a clip time, by ascending grip index.
  bool EvaluateGripOffsetsAtTime(const TrackContext& context, double time, GripList& grips) const;
  bool EvaluateCurveAtTime(const TrackContext& context, double time, ON_NurbsCurve& curve) const;
  bool InterpolateCurveKeys(const std::vector<AnimationKeyframe>& keys, double remappedTime,
                            ON_NurbsCurve& curve) const;
  bool IsCurveCompatible(const ON_NurbsCurve& curve) const;
  bool HasCurveAnimation() const;
  bool UsesControlPointAnimation() const;
  bool HasCustomPayloadKeys() const;
  bool HasChannelKeys() const;
  bool HasDeformation() const;
  bool IsChannelOnly() const { return HasChannelKeys() && !HasDeformation(); }

  // ---- sample pool and caches ----
  // The pool goes stale (the track was edited).
  void MarkDirty() { MarkPoolDirty(); }
  void MarkPoolDirty();
  bool IsPoolDirty() const { return poolDirty; }
  const ON_wString& PoolName() const { return poolName; }
  AnimPool* GetOrCreatePool();
  AnimPool* GetPool() const { return pool ? pool : FindPool(); }
  // The linked pool while it is clean, else null; never looks a pool up by name.
  const AnimPool* LinkedPool() const { return poolDirty ? nullptr : pool; }
  // Asks, without waiting, for the parts of the track a playback pass reads
  // (its header, pool link and keys, id, time remap, key list, scale and
  // frame, snapshots and grips), so that a walk over many tracks can ask a
  // few tracks ahead. `trackKind` is the track's kind as the caller knows it
  // (the registry's key): a quaternion track is asked for only the four
  // lines its pool lookup reads, as each line asked for needlessly takes a
  // slot the memory system could use for another object's. Reads nothing
  // and changes nothing.
  void Prefetch(int trackKind) const;
  // Samples the track in the context (its frame rate) into its pool.
  bool BakePool(const TrackContext& context, const AnimPoolConfig& config);
  const AnimPoolConfig& GetPoolConfig() const { return poolConfig; }
  // A configuration set here is used by the manager's refresh in place of its own.
  void SetPoolConfig(const AnimPoolConfig& config) {
    poolConfig = config;
    poolConfigExplicit = true;
  }
  bool HasExplicitPoolConfig() const { return poolConfigExplicit; }
  bool HasPoolConfig() const { return poolConfigExplicit; }
  // Tells the owner that keys between t0 and t1 changed (widened to the neighbouring keys).
  void InvalidateEditRange(double t0, double t1) const;
  // Tells the owner that the whole track changed.
  void InvalidateAllCaches() const;

 private:
  using TrsCache = trackform::TrsCache;
  using FrameCache = trackform::FrameCache;
  using PosePlan = trackform::PosePlan;
  using PosePair = trackform::PosePair;
  using PositionOffsetForm = trackform::PositionOffsetForm;
  // Interpolated keyframe components of one time, in frame and world space.
  struct KeyframeParts;

  void KeysChanged() {
    ++keyGeneration;
    ++poseGeneration;
  }
  void FrameChanged() {
    ++frameGeneration;
    ++poseGeneration;
  }
  // Refreshes the effective pivot after any of its fields changed.
  void PivotChanged();
  // Takes the facts the per-sample path decides by the kind from its row,
  // after the kind changed.
  void ResolveKindFacts();
  const TrsCache& GetTrsCache() const { return trsCache.generation == keyGeneration ? trsCache : RebuildTrsCache(); }
  const FrameCache& GetFrameCache() const {
    return frameCache.generation == frameGeneration ? frameCache : RebuildFrameCache();
  }
  const PosePlan& GetPosePlan() const { return posePlan.generation == poseGeneration ? posePlan : RebuildPosePlan(); }
  const TrsCache& RebuildTrsCache() const;
  const FrameCache& RebuildFrameCache() const;
  const PosePlan& RebuildPosePlan() const;
  // Fills a freshly made record; remapped is the time through the speed curve.
  bool EvaluateKeyframeParts(double time, double remapped, KeyframeParts& parts) const;
  bool QuaternionSampleApart(const TrackContext& context, double time, ON_3dPoint& position, ON_Quaternion& rotation,
                             ON_3dVector& scale) const;
  // GetTransformAtTime of the quaternion and path-clip kinds. Functions of
  // their own, so that GetTransformAtTime jumps to them before it saves a
  // register for the keyframe kinds it evaluates itself.
  [[gnu::noinline]] bool QuaternionTransformAtTime(const TrackContext& context, double time, ON_Xform& xform,
                                                   const ON_3dPoint& pivotPoint, ON_3dVector* translation,
                                                   ON_Quaternion* rotation, ON_3dVector* scale) const;
  [[gnu::noinline]] bool PathClipTransformAtTime(const TrackContext& context, double time, ON_Xform& xform,
                                                 const ON_3dPoint& pivotPoint, ON_3dVector* translation,
                                                 ON_Quaternion* rotation, ON_3dVector* scale) const;
  // QuaternionTransformAtTime for the times the pool's form does not answer.
  [[gnu::noinline]] bool QuaternionTransformApart(const TrackContext& context, double time, ON_Xform& xform,
                                                  const ON_3dPoint& pivotPoint, ON_3dVector* translation,
                                                  ON_Quaternion* rotation, ON_3dVector* scale) const;
  // unitScale: the caller knows the scale is (1, 1, 1), so it is not looked at.
  bool PoseQuaternionSample(ON_3dPoint position, const ON_Quaternion& q, ON_3dVector scale, bool unitScale,
                            ON_Xform& xform, const ON_3dPoint& pivotPoint, ON_3dVector* translation,
                            ON_Quaternion* rotationOut, ON_3dVector* scaleOut) const;
  // GetTransformAtTime of a keyframe kind through the pose form: 1 or 0 is
  // the answer, -1 leaves the time to the general evaluation.
  int EvaluatePosePlan(double remapped, ON_Xform& xform, const ON_3dPoint& pivotPoint, ON_3dVector* translation,
                       ON_Quaternion* rotation, ON_3dVector* scale) const;
  // GetTransformAtTime of a keyframe kind through the channels (every time
  // the pose form leaves over). Out of line: its records stay off the hot path.
  [[gnu::noinline]] bool KeyframeTransformApart(double time, double remapped, ON_Xform& xform,
                                                const ON_3dPoint& pivotPoint, ON_3dVector* translation,
                                                ON_Quaternion* rotation, ON_3dVector* scale) const;
  bool SpeedCurveCovers(double time) const;
  void InsertKeySorted(AnimationKeyframe&& key);
  bool QuaternionSameFrame(double a, double b, double fps) const;
  bool PlaceQuaternionKey(double lookupTime, QuaternionKeyframe key, bool rangeFromReplacedKey);
  // Looks the pool up by name and keeps the link when there is one.
  AnimPool* FindPool() const;
  bool ResolvePath(const TrackContext& context, const ON_Curve*& curve, double& length, bool& closed,
                   bool& usableLength) const;
  // EvaluateDeformation's answer, the record emptied first (its flag left to the caller).
  bool EvaluateDeformationInto(const TrackContext& context, double time, DeformationResult& out) const;
  // The owner's frame rate as a key grid: 0 (none) without an owner or a finite rate above 0.
  double GridFrameRate() const;

  // Laid out by what a pass reads (a tick over thousands of objects misses
  // the cache on every line of a track it touches). Line 0: kind, the
  // switches the playback pass tests on every object, the speed curve, the
  // pool link and the id. Lines 1-2: the pose generation and the pose form's
  // header (an interior keyframe time reads nothing else of the track).
  // Lines 3-5: what a quaternion track's lookup through its clean pool reads
  // besides line 0: the effective pivot, the keys' presence, the pivot and
  // keyframe fields, the snapshots and grip snapshot. The effective pivot is
  // derived from the pivot fields (GetEffectivePivot) and refreshed by each
  // of their setters, so a lookup neither walks the fallbacks nor checks a
  // constant point again. Then the other caches and the rest.
  int kind = TrackType::Keyframe;
  // The kind's sampling and keyframeDriven, taken from its row whenever the
  // kind is set (ResolveKindFacts; derived, never stored): the per-sample
  // path reads them here, not in the kinds' table.
  TrackSampling sampling = TrackSampling::Keyframes;
  bool enabled = true;
  bool drivesTopGroup = false;
  bool historyDriven = false;
  int topGroupIndex = -1;
  bool poolDirty = true;
  bool effectivePivotValid = true;
  // The pivot's fallbacks (GetEffectivePivot walks them), bits of one byte:
  // so line 0 holds the sampling beside them and still ends with the id.
  bool hasPivot : 1 = false;
  bool hasPivotOverride : 1 = false;
  bool hasInitialFrame : 1 = false;
  bool keyframeDriven = true;
  std::vector<SpeedCurveKey> speedCurveKeys;
  mutable AnimPool* pool = nullptr;
  ON_UUID trackId = ON_nil_uuid;
  // Moved by both generations below: the pose form depends on keys and frame.
  std::uint64_t poseGeneration = 0;
  mutable PosePlan posePlan;
  ON_3dPoint effectivePivot = ON_3dPoint(0, 0, 0);
  std::vector<QuaternionKeyframe> quaternionKeys;
  SnapshotSet snapshots;
  std::vector<AnimationKeyframe> keyframes;
  ON_3dPoint pivot = ON_3dPoint(0, 0, 0);
  std::uint64_t keyGeneration = 0;
  std::uint64_t frameGeneration = 0;
  std::unordered_map<int, ON_3dPoint> gripSnapshot;
  mutable FrameCache frameCache;
  mutable TrsCache trsCache;
  ON_UUID linkMasterId = ON_nil_uuid;
  bool clipsEnabled = false;
  ON_UUID objectId = ON_nil_uuid;
  TrackOwner* owner = nullptr;
  PathFollowParams pathFollow;
  PathDeformParams pathDeform;
  RotationClipParams rotationClip;
  bool speedCurveEnabled = true;
  int speedCurveMode = 0;
  mutable bool remapValid = false;
  mutable double remapStart = 0.0;
  mutable double remapEnd = 0.0;
  mutable double remapStep = 0.0;
  mutable std::vector<double> remapTable;
  int category = 3;
  double duration = 0.0;
  ON_3dPoint initialPosition = ON_3dPoint(0, 0, 0);
  bool hasInitialPosition = false;
  ON_Plane framePlane;  // world XY
  bool hasFramePlane = false;
  ON_3dVector scale = ON_3dVector(1, 1, 1);
  bool hasScale = false;
  bool hasCaptureBaseExtents = false;
  std::unordered_map<int, CageGripIndex> cageGripMap;
  XYZFrame initialFrame;
  XYZFrame currentFrame;
  bool currentFrameHasPoint = false;
  ON_wString poolName;
  AnimPoolConfig poolConfig = AnimPoolConfig::Uniform30();
  bool poolConfigExplicit = false;
  ON_3dPoint pivotOverride = ON_3dPoint(0, 0, 0);
  mutable PositionOffsetForm positionOffsetForm;
  const PositionOffsetForm& GetPositionOffsetForm() const;
};

// "TrackPool_" followed by the id's string.
ON_wString MakeTrackPoolName(const ON_UUID& trackId);

// Nearest integer of t*fps, halves away from zero (kept as a double so huge
// times cannot overflow an integer).
double FrameIndexOf(double t, double fps);
