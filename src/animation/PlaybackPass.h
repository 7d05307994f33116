#pragma once
// The bookkeeping of the evaluation pass: whether a pass runs (passes nest),
// the number of the current pass, the construction-history update it queues,
// and what the passes remember per object between one pass and the next
// (the poses they gave, the frames they read and wrote, which objects they
// already deformed at which frame). The pass itself lives in a library
// above the manager's; it reaches this state through the manager's Pass().
// Nothing here reads the document: the manager decides which objects'
// state to erase and when to forget everything.
#include <cstdint>
#include <vector>

#include "on_mesh.h"
#include "on_point.h"
#include "on_quaternion.h"
#include "on_uuid.h"
#include "on_xform.h"
#include "animation/AppliedPoseMap.h"
#include "animation/StandingRecord.h"
#include "animation/UuidMaps.h"
#include "common/XYZFrame.h"

class AnimationTrack;

// The reference point of an object's exploded-view preview: where its
// offset is measured from, and the object it was measured on (the object
// itself or its proxy).
struct PivotWithSource {
  ON_3dPoint point = ON_3dPoint::UnsetPoint;
  ON_UUID sourceId = ON_nil_uuid;
};

// The cached display mesh of an object the exploded-view preview draws while
// playing (heavy objects); a failed build is remembered (attempted, not valid).
struct BZ1PreviewMeshEntry {
  ON_Mesh mesh;
  int vertexCount = 0;
  int faceCount = 0;
  bool attempted = false;
  bool valid = false;
};

class PlaybackPass {
 public:
  // ---- nesting and numbering ----
  // Returns the new depth; End never goes below 0.
  int BeginApplyPass() { return ++m_depth; }
  void EndApplyPass() {
    if (m_depth > 0) --m_depth;
  }
  bool IsRunning() const { return m_depth > 0; }
  std::uint64_t PassCounter() const { return m_counter; }
  // A new pass starts with no construction-history update queued.
  std::uint64_t NextPass() {
    m_historyPending = false;
    m_historyQuiet = true;
    m_standing.PassBegins(++m_counter);
    return m_counter;
  }

  // ---- the construction-history update of a pass ----
  // Queues one update for the end of the pass; one request that is not
  // silent makes the whole update print.
  void RequestHistoryUpdate(bool silent) {
    m_historyPending = true;
    if (!silent) m_historyQuiet = false;
  }
  bool IsHistoryUpdatePending() const { return m_historyPending; }
  bool IsHistoryUpdateQuiet() const { return m_historyQuiet; }
  // When an update is queued: true with its silent flag, and the queue is
  // reset (pending off, silent on).
  bool TakePendingHistoryUpdate(bool& silent) {
    if (!m_historyPending) return false;
    silent = m_historyQuiet;
    m_historyPending = false;
    m_historyQuiet = true;
    return true;
  }

  // ---- what the passes remember per object ----
  // Where each object stands: the pose the passes last applied (P) and the
  // user's change since (U), in the one record (StandingRecord.h).
  StandingRecord& Standing() { return m_standing; }
  const StandingRecord& Standing() const { return m_standing; }
  // The pose records of the passes since the last reset, by object id (P).
  const AppliedPoseMap& AppliedPoses() const { return m_standing.Applied(); }
  // Base-point frames last taken into a track or written to the object.
  UuidMap<XYZFrame>& SyncedFrames() { return m_syncedFrames; }
  // The attribute-string and user-data frames the group drive last read, by object id.
  UuidMap<XYZFrame>& LastAttributeFrames() { return m_attributeFrames; }
  UuidMap<XYZFrame>& LastUserDataFrames() { return m_userDataFrames; }
  // Rest instance transforms of block instances (never cleared by Clear).
  const UuidMap<ON_Xform>& OriginalInstanceXforms() const { return m_instanceXforms; }
  void SetOriginalInstanceXform(const ON_UUID& objectId, const ON_Xform& xform) { m_instanceXforms[objectId] = xform; }
  // The copies the GD1 chain passes made, by GD1 track id: per source in
  // source order, each in index order (never cleared by Clear; the manager
  // drops a track's with the track).
  UuidMap<std::vector<ON_UUID>>& GD1ChainCopies() { return m_gd1ChainCopies; }
  const UuidMap<std::vector<ON_UUID>>& GD1ChainCopies() const { return m_gd1ChainCopies; }
  // Objects whose shape the pass handled in full this pass.
  UuidSet& DeformationHandled() { return m_deformed; }
  // The frame index each object was last deformed at, and the objects put
  // back to rest shape by a frame's pass.
  UuidMap<std::int64_t>& AppliedFrameIndices() { return m_appliedFrames; }
  const UuidMap<std::int64_t>& AppliedFrameIndices() const { return m_appliedFrames; }
  UuidSet& RestRestored() { return m_restRestored; }
  bool IsFrameAlreadyApplied(const ON_UUID& objectId, std::int64_t frameIndex) const {
    const auto it = m_appliedFrames.find(objectId);
    return it != m_appliedFrames.end() && it->second == frameIndex;
  }
  // The group drive's caches of the exploded-view (BZ1) and move (YD1) previews.
  UuidMap<AppliedPose>& BZ1PreviewPoses() { return m_bz1Poses; }
  const UuidMap<AppliedPose>& BZ1PreviewPoses() const { return m_bz1Poses; }
  UuidMap<PivotWithSource>& BZ1PreviewPivots() { return m_bz1Pivots; }
  UuidMap<AppliedPose>& YD1PreviewPoses() { return m_yd1Poses; }
  const UuidMap<AppliedPose>& YD1PreviewPoses() const { return m_yd1Poses; }
  UuidMap<ON_3dPoint>& YD1StartPoints() { return m_yd1StartPoints; }
  // The display meshes the exploded-view preview draws, by object id, and
  // the generation that tells the preview's drawing its cached offsets are
  // stale (moved by every forgetting of poses, pivots or meshes).
  UuidMap<BZ1PreviewMeshEntry>& BZ1PreviewMeshes() { return m_bz1Meshes; }
  std::uint64_t PreviewGeneration() const { return m_previewGeneration; }
  void BumpPreviewGeneration() { ++m_previewGeneration; }
  // The current time of the last completed pass; -1 when the passes were forgotten.
  double LastAppliedTime() const { return m_lastAppliedTime; }
  void SetLastAppliedTime(double t) {
    m_lastAppliedTime = t;
    m_standsAtRest = false;
  }
  // True from a Stop (or its like) that left every object at rest until the
  // next pass or forgetting: the scene then stands at rest, not at the pose
  // of its time. An Open or an Undo forgets the passes too, but leaves the
  // objects where the file or the step puts them, so this stays false (an
  // Open of a scene saved at rest, which the file says, returns it to rest).
  bool StandsAtRest() const { return m_standsAtRest; }
  void MarkStandingAtRest() { m_standsAtRest = true; }
  // The XZ1Clip track that rides on a QuaternionKey controller during one group drive.
  AnimationTrack* CompanionRotationTrack() const { return m_companion; }
  void SetCompanionRotationTrack(AnimationTrack* track) { m_companion = track; }

  // Forgets the previews the position group drive keeps of one object's
  // track of the kind (the offset kinds' cached poses, pivots, meshes and
  // start points); nothing for a kind that keeps none.
  void ForgetTrackPreviews(const ON_UUID& objectId, int kind);
  // Erases what the passes remember of one object except its pose record
  // (the user's change since it too: a track edit answers it);
  // keepLastFrames keeps its last attribute and user-data frames.
  void EraseObject(const ON_UUID& objectId, bool keepLastFrames);
  // Forgets every object: poses and the user's changes since, frames,
  // previews and applied frames, and bumps the preview generation; last
  // applied time -1. The rest instance transforms, the nesting and the
  // counter stay.
  void Clear();

 private:
  int m_depth = 0;
  std::uint64_t m_counter = 0;
  bool m_historyPending = false;
  bool m_historyQuiet = true;
  AnimationTrack* m_companion = nullptr;
  StandingRecord m_standing;
  UuidMap<XYZFrame> m_syncedFrames;
  UuidMap<XYZFrame> m_attributeFrames;
  UuidMap<XYZFrame> m_userDataFrames;
  UuidMap<ON_Xform> m_instanceXforms;
  UuidMap<std::vector<ON_UUID>> m_gd1ChainCopies;
  UuidSet m_deformed;
  UuidMap<std::int64_t> m_appliedFrames;
  UuidSet m_restRestored;
  UuidMap<AppliedPose> m_bz1Poses;
  UuidMap<PivotWithSource> m_bz1Pivots;
  UuidMap<AppliedPose> m_yd1Poses;
  UuidMap<ON_3dPoint> m_yd1StartPoints;
  UuidMap<BZ1PreviewMeshEntry> m_bz1Meshes;
  // What a pose listener was last told, and the group members' offsets from
  // their controllers: forgotten with the rest, filled by no pass yet.
  UuidMap<ON_Xform> m_publishedPoses;
  UuidMap<ON_Xform> m_bz1PublishedPoses;
  UuidMap<ON_Xform> m_yd1PublishedPoses;
  UuidMap<ON_3dVector> m_memberOffsets;
  std::uint64_t m_previewGeneration = 0;
  double m_lastAppliedTime = -1.0;
  bool m_standsAtRest = false;
};
