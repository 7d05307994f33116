#pragma once
// Member propagation of the group drive: a controller whose track drives its
// top-level group carries the group's other members with it.
//
// Contract kept for every member: its pose record's transform is exactly the
// transform the drive has applied to it since rest (the identity before the
// first move), so inverting the record puts it back at rest. A member follows
// the controller rigidly: each pass moves it by W x inverse(its record), W
// being the controller's transform from rest. Members with an active track of
// their own, proxies, members of another top group and members whose record
// belongs to another driver are left alone.
#include "animation/AnimationManager.h"
#include "on_point.h"
#include "on_xform.h"

class AnimationTrack;
class CRhinoDoc;
class CRhinoObject;

struct GroupDriveCall {
  AnimationManager& manager;
  CRhinoDoc& doc;
  ON_UUID controllerId;
  const AnimationTrack& track;
  // The controller after the pass moved it (or as it stands when it did not move).
  const CRhinoObject* controller = nullptr;
  double t = 0.0;
  ON_3dPoint restPivot = ON_3dPoint::UnsetPoint;  // U
  ON_Xform W = ON_Xform::IdentityTransformation;  // the controller's transform from rest at t
  ON_Xform A = ON_Xform::IdentityTransformation;  // what was applied to the controller in this pass
  AppliedPose pose;                               // the controller's new pose (position: the world pivot Z)
  // The pass kept no pose of the controller (after an Open, or when passes
  // start afresh): its pose before this pass was read from the document.
  bool controllerPoseRead = false;
};

// Counters of one propagation, for its diagnostics and tests.
struct GroupDriveMemberCounts {
  size_t processed = 0, applied = 0, touched = 0, skippedOwnTrack = 0, skippedProxy = 0, skippedTopGroup = 0,
         skippedDeleted = 0, skippedOtherDriver = 0, skippedWorsen = 0, noBasePoint = 0, noPrevPose = 0,
         cachedPivotMismatch = 0, afterPivotMismatch = 0, transformFail = 0;
};

// The group the controller drives: the track's stored group index when it
// has one, else the controller's top group; -1 when that group does not
// exist or is deleted.
int ResolveDriveGroupIndex(CRhinoDoc& doc, const CRhinoObject* controller, const AnimationTrack& track);
// The proxy shown in place of a source while the proxy cache stands in for
// it; nil when none (call point of the proxy registry, which answers none
// until it lands).
ON_UUID ProxyStandingInFor(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& sourceId);
// The object really moved for a member: the member, or its proxy while the
// proxy cache stands in for it (call point of the proxy registry).
ON_UUID EffectiveMemberId(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& memberId);
// The controller did not move in this pass: every member is brought to W.
GroupDriveMemberCounts SyncGroupMembersStatic(const GroupDriveCall& call);
// The controller was just moved: every member follows it.
GroupDriveMemberCounts PropagateGroupMembers(const GroupDriveCall& call);
