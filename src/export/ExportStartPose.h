#pragma once
// The steps that bracket the collection: the scene reset before it (track
// caches dropped, the proxy cache off, so the evaluations that follow are
// computed afresh), and after the sample timeline the BZ1 group baselines
// (where grouped objects that an exploded-view group driver moves stand
// without that driver's offset) and the seek to the start pose in which the
// reference meshes are taken.
#include <unordered_map>

#include "export/ExportCandidates.h"
#include "on_point.h"
#include "on_uuid.h"

// The member whose group-driving BZ1Position track moves a top group.
struct BZ1GroupDriver {
  ON_UUID memberId = ON_nil_uuid;
  AnimationTrack* track = nullptr;
  ON_3dPoint pivot = ON_3dPoint::Origin;
};

// top-group index -> driver; read by the sampling at every sample.
using BZ1GroupDriverMap = std::unordered_map<int, BZ1GroupDriver>;
// object id -> its pivot without the group driver's offset; read by the
// reference meshes as the pivot of grouped objects without a track of their own.
using BZ1BaselinePivotMap = ExportIdMap<ON_3dPoint>;
// object id -> the centre of its bounding box as seen at the click.
using CallPoseMap = ExportIdMap<ON_3dPoint>;

// True when the id has an enabled Keyframe, QuaternionKey, XZ1Clip, GD1Clip,
// BZ1Position, YD1Position or GravitySim track that is neither history
// driven nor driven by rotation clips only.
bool HasOwnMotionTrack(const AnimationManager& manager, const ON_UUID& objectId);

// Drops every track's cached samples over [0, end] and switches the proxy
// cache off (the export's state scope switches it back).
void ResetSceneForExport(AnimationManager& manager);

// The BZ1 group drivers of the candidates' top groups.
BZ1GroupDriverMap FindBZ1GroupDrivers(const ExportCollectionContext& context, const ExportCollection& collection);

// The baselines: call-pose centre minus the group driver's offset at the
// call time, for grouped candidates without tracks of their own. Empty when
// there are no drivers or no call pose.
BZ1BaselinePivotMap ComputeBZ1GroupBaselines(const ExportCollectionContext& context, const ExportCollection& collection,
                                             const BZ1GroupDriverMap& drivers, const CallPoseMap& callPose,
                                             double callTime);

// Seeks the whole animation to `startTime` (tracks, constraints, mechanisms).
void SeekToStartPose(const ExportCollectionContext& context, double startTime);
