#include "keyframe_commands/GroupMemberKeys.h"

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/AnimationUndo.h"
#include "animation/TrackKindTable.h"
#include "evaluation/FrameHelpers.h"
#include "keyframe_commands/CommandTargets.h"
#include "keyframe_commands/KRecordContext.h"
#include "keyframe_commands/KRecording.h"
#include "keyframe_commands/PathCommandSupport.h"
#include "keyframe_commands/PositionClips.h"
#include "xyz/BasePointInterop.h"

namespace vorlane::commands {

namespace {

bool IsLiveMotionGroup(CRhinoDoc& doc, int index) {
  return index >= 0 && index < doc.GroupTable().GroupCount() && !doc.GroupTable()[index].IsDeleted();
}

// Each live member of the top group that is no proxy, with its source id
// (never nil).
template <class Visit>
void ForEachSourceMember(CRhinoDoc& doc, int topGroup, Visit visit) {
  if (!IsLiveMotionGroup(doc, topGroup)) return;
  std::vector<const CRhinoObject*> members;
  doc.GroupTable().GroupMembers(topGroup, members);
  for (const CRhinoObject* member : members) {
    if (!member || member->IsDeleted() || IsProxyObject(doc, *member)) continue;
    const ON_UUID source = ResolveProxySource(doc, *member);
    if (!ON_UuidIsNil(source)) visit(*member, source);
  }
}

// The members of the top group that can carry motion: live, not proxies, with
// the group as their own top group, by their source ids.
std::vector<ON_UUID> MotionMembers(CRhinoDoc& doc, int topGroup) {
  std::vector<ON_UUID> ids;
  ForEachSourceMember(doc, topGroup, [&](const CRhinoObject& member, const ON_UUID& id) {
    if (member.Attributes().TopGroup() != topGroup) return;
    for (const ON_UUID& other : ids)
      if (ON_UuidCompare(other, id) == 0) return;
    ids.push_back(id);
  });
  return ids;
}

// The group's motion applied to `to` from now on: the poses the pass keeps
// for the members it carried name `to` as their driver, so the next pass
// measures every member's move from the pose it has now.
void RenameDriver(AnimationManager& manager, const ON_UUID& from, const ON_UUID& to) {
  manager.Pass().Standing().HandDriverOver(from, to);
}

// Runs `edit` of the object's tracks, which takes on motion of the group's
// and answers none of the user's change of the object: the change is taken
// before it (an edit of the object's tracks drops a change as answered) and
// given back as it was after it, with its parts by undo record (a new note
// would be a change of its own, ending the redo history), and the pending
// user move is folded again onto the tracks the edit left, as it would have
// been had they been there when the user made it.
template <class Edit>
AnimationTrack* KeepingUserChange(AnimationManager& manager, const ON_UUID& id, Edit edit) {
  UserChange change;
  const bool changed = manager.Pass().Standing().TakeUserChange(id, &change);
  ON_Xform pending;
  const bool moved = manager.TakeAppliedTransform(id, pending);
  AnimationTrack* track = edit();
  if (moved) manager.RecordExternalTransform(id, pending, manager.GetCurrentTime());
  if (changed) manager.Pass().Standing().GiveBackUserChange(id, change);
  return track;
}

// Where the object stands from its rest at `pose`: with the user's change
// over it, which is no part of the rest a copy of motion takes (the next pose
// drops it).
ON_Xform StandingOver(const AnimationManager& manager, const ON_UUID& id, const ON_Xform& pose) {
  const UserChange* change = manager.Pass().Standing().UserChangeOf(id);
  return change ? change->xform * pose : pose;
}

// A key track of the object's own that gives the poses `motion` gives, for
// an object with no motion of its own.
AnimationTrack* CopyMotionTo(AnimationManager& manager, const AnimationTrack& motion, const ON_UUID& id) {
  AnimationTrack* track = manager.GetOrCreateTrack(id, TrackType::QuaternionKey);
  if (!track || track == &motion) return nullptr;
  return KeepingUserChange(manager, id, [&] {
    CopyStoredMotion(motion, *track);
    return track;
  });
}

void GiveClip(AnimationManager& manager, const AnimationTrack& track, const ON_UUID& id) {
  for (const AnimationClip& clip : manager.GetAllClips())
    if (ON_UuidCompare(clip.ownerTrackId, track.GetTrackId()) == 0) return;
  ON_UUID created = ON_nil_uuid;
  if (manager.CreateClip(created, AnimationClip::KeyframeSegment, track.GetTrackId()) && !ON_UuidIsNil(created))
    manager.AddClipMember(created, id);
}

// The track holds motion a group can be carried by: keys, rotation clips,
// or offsets from a baseline.
bool CarriesMotion(const AnimationTrack& track) {
  switch (track.GetKind()) {
    case TrackType::QuaternionKey: return !track.QuaternionKeys().empty();
    case TrackType::XZ1Clip: return track.HasRotationClips();
    case TrackType::BZ1Position: return track.HasInitialPosition() && !track.Keyframes().empty();
    default: return false;
  }
}

// The first member of the top group in the document's table, other than
// `leaving`, that the group carries (it moves by none of its own tracks); nil
// when none.
ON_UUID FirstFollower(CRhinoDoc& doc, int topGroup, const ON_UUID& leaving, const UuidSet& movingApart) {
  ON_UUID first = ON_nil_uuid;
  for (const ON_UUID& id : MotionMembers(doc, topGroup)) {
    if (ON_UuidCompare(id, leaving) == 0 || movingApart.count(id)) continue;
    first = id;
    break;
  }
  return first;
}

// The track of `kind` with which `id` carries the top group `topGroup`
// (whether or not the object is in that group now).
AnimationTrack* HeldGroupTrack(AnimationManager& manager, int kind, const ON_UUID& id, int topGroup) {
  AnimationTrack* track = manager.GetTrack(id, kind);
  if (!track || !track->DrivesTopGroup() || !track->IsEnabled() || track->IsHistoryDriven()) return nullptr;
  if (!CarriesMotion(*track)) return nullptr;
  if (track->HasTopGroupIndex() && track->GetDriveGroupIndex() != topGroup) return nullptr;
  return track;
}

const AnimationTrack* FindGroupTrack(CRhinoDoc& doc, AnimationManager& manager, int kind, int topGroup) {
  for (const ON_UUID& id : MotionMembers(doc, topGroup))
    if (const AnimationTrack* track = HeldGroupTrack(manager, kind, id, topGroup)) return track;
  return nullptr;
}

// Key tracks: the stored keys, with the object's own rest geometry.
AnimationTrack* CopyKeysTo(CRhinoDoc& doc, AnimationManager& manager, const AnimationTrack& motion, const ON_UUID& id) {
  AnimationTrack* track = CopyMotionTo(manager, motion, id);
  if (!track) return nullptr;
  GiveClip(manager, *track, id);
  GiveRestGeometry(doc, manager, id, *track);
  return track;
}

// `holderId`, which holds the group's motion, keeps the track as its own (it
// drives no group any more), and the group's motion goes on with a member of
// `topGroup` that follows it: every follower shares the group's base point and
// takes the same poses, but the holder names the group's timeline row and
// places it, so it is the first in the document's table (the order the user
// made them in), never one chosen by its random id. The heir takes the keys
// with its own rest before its track carries the group: an edit of a track
// that carries a group answers the change of every member it carries, and
// handing the motion on answers no one's (the holder and the other members
// stand as the user left them).
void HandGroupMotionOn(CRhinoDoc& doc, AnimationManager& manager, const AnimationTrack& motion, const ON_UUID& holderId,
                       int topGroup, const UuidSet& passedOver) {
  ON_UUID heir = ON_nil_uuid;
  for (const ON_UUID& id : MotionMembers(doc, topGroup)) {
    if (ON_UuidCompare(id, holderId) == 0 || passedOver.count(id) || HasOwnActiveTrack(&manager, id)) continue;
    heir = id;
    break;
  }
  if (!ON_UuidIsNil(heir)) {
    if (AnimationTrack* carried = CopyKeysTo(doc, manager, motion, heir)) {
      carried->SetDrivesTopGroup(true);
      carried->SetTopGroupIndex(topGroup);
      RenameDriver(manager, holderId, heir);
    }
  }
  // The copy may have moved the track list: look the holder's track up again.
  if (AnimationTrack* own = manager.GetTrack(holderId, TrackType::QuaternionKey)) own->SetDrivesTopGroup(false);
}

// Rotation clips: the same clips about the group's base point, with the
// object's own geometry at rest as the snapshot its turns are measured from.
AnimationTrack* CopyTurnTo(CRhinoDoc& doc, AnimationManager& manager, const AnimationTrack& motion, const ON_UUID& id) {
  const CRhinoObject* object = doc.LookupObject(id);
  AppliedPose pose;
  if (!object || object->IsDeleted() || !manager.GetLastPose(id, pose)) return nullptr;
  const std::unique_ptr<CRhinoObject> rest = CopyWithPoseUndone(*object, StandingOver(manager, id, pose.transform));
  if (!rest) return nullptr;
  AnimationTrack* track = manager.GetOrCreateTrack(id, TrackType::XZ1Clip);
  if (!track || track == &motion) return nullptr;
  return KeepingUserChange(manager, id, [&] {
    track->SetCategory(motion.GetCategory());
    track->SetClipsEnabled(motion.ClipsEnabled());
    track->SetDuration(motion.GetDuration());
    track->SetRotationAxis(motion.GetRotationAxisIndex());
    track->SetRotationAxisSpace(motion.GetRotationAxisSpace());
    XYZFrame frame;
    frame.hasPoint = true;
    frame.point = motion.GetEffectivePivot();
    frame.hasFrame = true;
    frame.frame = motion.GetEffectiveFrame();
    frame.frame.origin = frame.point;
    frame.frame.UpdateEquation();
    track->BindXYZFrame(frame);
    const ON_Geometry* geometry = rest->Geometry();
    if (const auto* subd = dynamic_cast<const ON_SubD*>(geometry))
      track->SetSubDSnapshot(*subd);
    else if (const auto* brep = dynamic_cast<const ON_Brep*>(geometry))
      track->SetBrepSnapshot(*brep);
    else if (const auto* surface = dynamic_cast<const ON_NurbsSurface*>(geometry))
      track->SetSurfaceSnapshot(*surface);
    else if (const auto* curve = dynamic_cast<const ON_NurbsCurve*>(geometry))
      track->SetCurveSnapshot(*curve);
    else if (const auto* mesh = dynamic_cast<const ON_Mesh*>(geometry))
      track->SetMeshSnapshot(*mesh);
    track->EnsureFrameDefaults(rest.get(), false);
    track->AssignRotationClips(motion.RotationClips(), motion.GetRotationClipAngle(), true);
    track->RebuildRotationKeys();
    bool made = false;
    const ON_UUID clip = ReuseOrCreatePathClip(manager, track->GetTrackId(), made);
    if (!ON_UuidIsNil(clip)) manager.AddClipMember(clip, id);
    return track;
  });
}

// Offsets: the same offsets from the object's own place at rest (its pose
// keeps it), in the group's frame.
AnimationTrack* CopyOffsetsTo(CRhinoDoc& doc, AnimationManager& manager, const AnimationTrack& motion,
                              const ON_UUID& id) {
  const CRhinoObject* object = doc.LookupObject(id);
  AppliedPose pose;
  if (!object || object->IsDeleted() || !manager.GetLastPose(id, pose) || !pose.pivot.IsValid()) return nullptr;
  AnimationTrack* track = manager.GetOrCreateTrack(id, TrackType::BZ1Position);
  if (!track || track == &motion) return nullptr;
  return KeepingUserChange(manager, id, [&] {
    track->SetCategory(motion.GetCategory());
    track->SetClipsEnabled(motion.ClipsEnabled());
    track->EnsureFrameDefaults(object, false);
    XYZFrame frame;
    frame.hasPoint = true;
    frame.point = pose.pivot;
    frame.hasFrame = true;
    frame.frame = motion.GetOrthonormalFrame();
    frame.frame.origin = pose.pivot;
    frame.frame.UpdateEquation();
    track->SetCurrentXYZFrame(frame);
    track->SetInitialPosition(pose.pivot);
    track->SetPivot(pose.pivot);
    track->SetKeyframes(motion.Keyframes());
    track->SetDuration(motion.GetDuration());
    EnsureBZ1Clip(manager, track->GetTrackId(), id);
    return track;
  });
}

// The kinds of motion a group is carried by, each with how a member takes it as its own.
struct GroupMotionKind {
  int type;
  AnimationTrack* (*copy)(CRhinoDoc&, AnimationManager&, const AnimationTrack&, const ON_UUID&);
};
const std::vector<GroupMotionKind>& GroupMotionKinds() {
  static const std::vector<GroupMotionKind> kinds = {{TrackType::QuaternionKey, CopyKeysTo},
                                                     {TrackType::XZ1Clip, CopyTurnTo},
                                                     {TrackType::BZ1Position, CopyOffsetsTo}};
  return kinds;
}

}  // namespace

bool HasGroupDrivingTrack(const AnimationManager* manager, const ON_UUID& id) {
  if (!manager || ON_UuidIsNil(id)) return false;
  for (const TrackKindRow& row : TrackKindRows()) {
    if (!row.groupDriver) continue;
    const AnimationTrack* track = manager->GetTrack(id, row.kind);
    if (track && track->DrivesTopGroup()) return true;
  }
  return false;
}

bool MovesApartFromGroup(const AnimationManager* manager, const ON_UUID& id) {
  return HasOwnActiveTrack(manager, id) && !HasGroupDrivingTrack(manager, id);
}

GroupSelection ReadGroupSelection(CRhinoDoc& doc, int topGroup, const UuidSet& selectedIds) {
  GroupSelection selection;
  ForEachSourceMember(doc, topGroup, [&](const CRhinoObject&, const ON_UUID& source) {
    ++selection.memberCount;
    if (selectedIds.count(source)) ++selection.selectedCount;
  });
  selection.whole = selection.memberCount > 1 && selection.memberCount == selection.selectedCount;
  return selection;
}

bool KeysGroupAsOne(const AnimationManager& manager, const ON_UUID& id, int topGroup, const GroupSelection& selection) {
  return topGroup >= 0 && selection.whole && !MovesApartFromGroup(&manager, id);
}

const CRhinoObject* PickGroupController(CRhinoDoc* document, const AnimationManager* manager, int topGroup,
                                        const CRhinoObject* fallback, MemberMotionTest hasOwnKindMotion) {
  if (!document) return fallback;
  // The members come in the document's table order: of equal rank, the first wins.
  const CRhinoObject* kept = nullptr;
  int keptRank = -1;
  ForEachSourceMember(*document, topGroup, [&](const CRhinoObject& member, const ON_UUID& source) {
    if (MovesApartFromGroup(manager, source)) return;
    const int rank =
        HasGroupDrivingTrack(manager, source) ? 2 : (hasOwnKindMotion && hasOwnKindMotion(manager, source) ? 1 : 0);
    if (!kept || rank > keptRank) {
      kept = &member;
      keptRank = rank;
    }
  });
  return kept ? kept : fallback;
}

UuidSet MembersMovedApart(CRhinoDoc& doc, AnimationManager& manager, int topGroup, double tolerance) {
  UuidSet moved;
  if (!FindGroupMotion(doc, manager, topGroup, nullptr) &&
      !FindGroupTrack(doc, manager, TrackType::BZ1Position, topGroup))
    return moved;
  // The user's exact change of each member the group carries since the
  // animation last posed it (the identity for a member not changed): a change
  // the next pose dropped is no move of the member's own any more, and members
  // moved as one body took the same transforms, so they hold the same change.
  const StandingRecord& standing = manager.Pass().Standing();
  std::vector<std::pair<ON_UUID, ON_Xform>> moves;
  for (const ON_UUID& id : MotionMembers(doc, topGroup)) {
    if (MovesApartFromGroup(&manager, id)) continue;
    const UserChange* change = standing.UserChangeOf(id);
    moves.emplace_back(id, change ? change->xform : ON_Xform::IdentityTransformation);
  }
  const auto same = [&](const ON_Xform& a, const ON_Xform& b) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 4; ++j)
        if (std::fabs(a.m_xform[i][j] - b.m_xform[i][j]) > (j == 3 ? tolerance : 1e-9)) return false;
    return true;
  };
  bool alike = true;
  for (const auto& entry : moves) alike = alike && same(entry.second, moves.front().second);
  if (alike) return moved;
  for (const auto& [id, move] : moves)
    if (!same(move, ON_Xform::IdentityTransformation)) moved.insert(id);
  return moved;
}

AnimationTrack* FindGroupMotion(CRhinoDoc& doc, AnimationManager& manager, int topGroup, ON_UUID* holderId) {
  for (const ON_UUID& id : MotionMembers(doc, topGroup)) {
    AnimationTrack* track = manager.GetTrack(id, TrackType::QuaternionKey);
    if (!track || !track->DrivesTopGroup() || !track->IsEnabled() || track->QuaternionKeys().empty()) continue;
    if (track->HasTopGroupIndex() && track->GetDriveGroupIndex() != topGroup) continue;
    if (holderId) *holderId = id;
    return track;
  }
  return nullptr;
}

void CopyStoredMotion(const AnimationTrack& from, AnimationTrack& to) {
  to.SetCategory(from.GetCategory());
  to.SetClipsEnabled(from.ClipsEnabled());
  to.SetDuration(from.GetDuration());
  if (from.HasInitialPosition()) to.SetInitialPosition(from.InitialPosition());
  const ON_3dPoint pivot = from.GetEffectivePivot();
  to.SetPivot(pivot);
  to.SetPivotOverride(pivot);
  if (from.HasFramePlane() || (from.HasInitialFrame() && from.InitialFrame().hasFrame))
    to.SetFramePlane(from.GetEffectiveFrame());
  if (from.HasScale()) to.SetScale(from.GetScale());
  to.SetQuaternionKeys(from.QuaternionKeys());
  to.SetSpeedCurveEnabled(from.IsSpeedCurveEnabled());
  to.SetSpeedCurveMode(from.GetSpeedCurveMode());
  to.SetSpeedCurveKeys(from.SpeedCurveKeys());
}

bool TakeGroupMotionApart(CRhinoDoc& doc, AnimationManager& manager, const ON_UUID& memberId,
                          const UuidSet& keyedApart) {
  const CRhinoObject* member = doc.LookupObject(memberId);
  if (!member || member->IsDeleted()) return false;
  const int topGroup = member->Attributes().TopGroup();
  ON_UUID holderId = ON_nil_uuid;
  AnimationTrack* motion = FindGroupMotion(doc, manager, topGroup, &holderId);
  if (!motion) return false;

  if (ON_UuidCompare(holderId, memberId) != 0) {
    if (HasOwnActiveTrack(&manager, memberId)) return false;
    AnimationTrack* own = CopyMotionTo(manager, *motion, memberId);
    if (!own) return false;
    own->SetDrivesTopGroup(false);
    return true;
  }

  HandGroupMotionOn(doc, manager, *motion, memberId, topGroup, keyedApart);
  return true;
}

bool TakeGroupMotionAlong(CRhinoDoc& doc, AnimationManager& manager, const ON_UUID& memberId,
                          const UuidSet& keyedApart) {
  if (!TakeGroupMotionApart(doc, manager, memberId, keyedApart)) return false;
  if (AnimationTrack* own = manager.GetTrack(memberId, TrackType::QuaternionKey))
    GiveRestGeometry(doc, manager, memberId, *own);
  return true;
}

bool TakeGroupOffsetsApart(CRhinoDoc& doc, AnimationManager& manager, const ON_UUID& memberId,
                           const UuidSet& keyedApart) {
  const CRhinoObject* member = doc.LookupObject(memberId);
  if (!member || member->IsDeleted()) return false;
  const int topGroup = member->Attributes().TopGroup();
  if (AnimationTrack* held = HeldGroupTrack(manager, TrackType::BZ1Position, memberId, topGroup)) {
    // The holder keeps the offsets as its own; the group's go on with the
    // first member in the table that follows it and is not keyed apart too.
    UuidSet passedOver = keyedApart;
    for (const ON_UUID& id : MotionMembers(doc, topGroup))
      if (HasOwnActiveTrack(&manager, id)) passedOver.insert(id);
    const ON_UUID heir = FirstFollower(doc, topGroup, memberId, passedOver);
    if (!ON_UuidIsNil(heir)) {
      if (AnimationTrack* carried = CopyOffsetsTo(doc, manager, *held, heir)) {
        carried->SetDrivesTopGroup(true);
        carried->SetTopGroupIndex(topGroup);
        RenameDriver(manager, memberId, heir);
      }
    }
    // The copy may have moved the track list: look the holder's track up again.
    if (AnimationTrack* own = manager.GetTrack(memberId, TrackType::BZ1Position)) own->SetDrivesTopGroup(false);
    return true;
  }
  if (HasOwnActiveTrack(&manager, memberId)) return false;
  const AnimationTrack* offsets = FindGroupTrack(doc, manager, TrackType::BZ1Position, topGroup);
  if (!offsets) return false;
  AnimationTrack* own = CopyOffsetsTo(doc, manager, *offsets, memberId);
  if (!own) return false;
  own->SetDrivesTopGroup(false);
  return true;
}

bool FollowsGroupKeys(CRhinoDoc& doc, AnimationManager& manager, const ON_UUID& id) {
  const CRhinoObject* object = doc.LookupObject(id);
  if (!object || object->IsDeleted() || MovesApartFromGroup(&manager, id)) return false;
  return FindGroupMotion(doc, manager, object->Attributes().TopGroup(), nullptr) != nullptr;
}

bool FollowsGroupOffsets(CRhinoDoc& doc, AnimationManager& manager, const ON_UUID& id) {
  const CRhinoObject* object = doc.LookupObject(id);
  if (!object || object->IsDeleted() || MovesApartFromGroup(&manager, id)) return false;
  return FindGroupTrack(doc, manager, TrackType::BZ1Position, object->Attributes().TopGroup()) != nullptr;
}

void TakeGroupMoves(CRhinoDoc& doc, AnimationManager& manager, int topGroup) {
  for (const ON_UUID& id : MotionMembers(doc, topGroup)) {
    if (MovesApartFromGroup(&manager, id)) continue;
    ON_Xform taken;
    manager.TakeAppliedTransform(id, taken);
  }
}

void GiveRestGeometry(CRhinoDoc& doc, AnimationManager& manager, const ON_UUID& id, AnimationTrack& track) {
  if (track.HasMeshSnapshot() || track.HasCurveSnapshot() || track.HasSurfaceSnapshot() || track.HasBrepSnapshot() ||
      track.HasSubDSnapshot() || track.HasCageSnapshot() || track.QuaternionKeys().empty())
    return;
  const CRhinoObject* object = doc.LookupObject(id);
  if (!object || object->IsDeleted() || !object->Geometry()) return;
  AppliedPose pose;
  if (!manager.GetLastPose(id, pose)) {
    // No pass since the document opened: the object stands where the motion
    // puts it at the current time.
    ON_3dVector scale(1, 1, 1);
    if (!track.GetTransformAtTime(manager.EvaluationContext(&doc), manager.GetCurrentTime(), pose.transform,
                                  track.GetEffectivePivot(), nullptr, nullptr, &scale))
      return;
    pose.scale = scale;
  }
  ON_Xform toRest = StandingOver(manager, id, pose.transform);
  if (!toRest.IsValid() || !toRest.Invert()) return;
  ON_Geometry* geometry = object->Geometry()->DuplicateGeometry();
  if (!geometry || !geometry->Transform(toRest)) {
    delete geometry;
    return;
  }
  // A copy outside the document: the object itself stays where it is.
  const std::unique_ptr<CRhinoObject> rest(CRhinoObject::CreateForGeometry(geometry, object->Attributes()));
  if (!rest) return;
  // The rest is no answer to the user's change: an object that takes its
  // group's motion on (an heir, a member leaving the group) stands with it
  // still, and an Undo, a K or a Save after it finds it as before.
  KeepingUserChange(manager, id, [&] {
    // The snapshot and its baseline belong to the first key's time: set aside
    // the copied keys, which would make the step take the track as keyed already.
    std::vector<QuaternionKeyframe> keys = track.QuaternionKeys();
    const double firstTime = keys.front().time;
    track.ClearQuaternionKeys();
    SaveInitialGeometry(rest.get(), &track, firstTime);
    track.SetQuaternionKeys(std::move(keys));
    // The reference size is the object's own base-point extents at rest (the
    // group's track holds its controller's): a pass that starts without a kept
    // pose reads the object's scale as its extents over this size.
    XYZFrame frame;
    const ON_3dVector& s = pose.scale;
    if (BasePointInterop::GetFrame(object, frame) && frame.hasExtents && frame.extents.IsValid() && s.IsValid() &&
        s.x != 0 && s.y != 0 && s.z != 0) {
      const ON_3dVector size(frame.extents.x / s.x, frame.extents.y / s.y, frame.extents.z / s.z);
      if (size.IsValid()) track.SetScale(size);
    }
    return &track;
  });
}

bool KeepMotionLeavingGroup(CRhinoDoc& doc, AnimationManager& manager, const ON_UUID& memberId, int formerTopGroup,
                            bool deleted) {
  if (ON_UuidIsNil(memberId) || !IsLiveMotionGroup(doc, formerTopGroup)) return false;
  // Who moves by the group now, before any motion is handed on.
  const bool movesApart = HasOwnActiveTrack(&manager, memberId);
  UuidSet movingApart;
  for (const ON_UUID& id : MotionMembers(doc, formerTopGroup))
    if (HasOwnActiveTrack(&manager, id)) movingApart.insert(id);
  bool changed = false;
  for (const GroupMotionKind& kind : GroupMotionKinds()) {
    if (AnimationTrack* held = HeldGroupTrack(manager, kind.type, memberId, formerTopGroup)) {
      // The holder keeps the motion as its own; the group's goes on with the
      // first following member in the table.
      const ON_UUID heir = FirstFollower(doc, formerTopGroup, memberId, movingApart);
      if (!ON_UuidIsNil(heir)) {
        if (AnimationTrack* carried = kind.copy(doc, manager, *held, heir)) {
          carried->SetDrivesTopGroup(true);
          carried->SetTopGroupIndex(formerTopGroup);
          RenameDriver(manager, memberId, heir);
        }
      }
      // The copy may have moved the track list: look the holder's track up again.
      if (AnimationTrack* own = manager.GetTrack(memberId, kind.type)) own->SetDrivesTopGroup(false);
      changed = true;
      continue;
    }
    if (deleted || movesApart) continue;
    const AnimationTrack* motion = FindGroupTrack(doc, manager, kind.type, formerTopGroup);
    if (!motion) continue;
    if (AnimationTrack* own = kind.copy(doc, manager, *motion, memberId)) {
      own->SetDrivesTopGroup(false);
      changed = true;
    }
  }
  return changed;
}

bool HandGroupMotionOnBeforeBake(CRhinoDoc& doc, AnimationManager& manager, const ON_UUID& memberId, BakeTakes takes) {
  const CRhinoObject* member = doc.LookupObject(memberId);
  if (!member || member->IsDeleted()) return false;
  // Before any track changes: the pose the body stands at is the one its
  // tracks until now gave it.
  if (takes == BakeTakes::Motion) {
    KeepRestTakenWhereItStands(manager, memberId);
    // Its rest is where it stands now: the pose the tracks before gave it
    // and the user's change over it are answered, and the body stands posed
    // by nothing. Its base point's turn then witnesses no pose: the bake's
    // first pose starts from where the body stands.
    if (manager.Pass().Standing().PoseAtRestTaken(memberId)) {
      ON_Xform taken;
      manager.TakeAppliedTransform(memberId, taken);
    }
  }
  const int topGroup = member->Attributes().TopGroup();
  std::vector<int> held;
  for (const GroupMotionKind& kind : GroupMotionKinds())
    if (HeldGroupTrack(manager, kind.type, memberId, topGroup)) held.push_back(kind.type);
  if (held.empty()) return false;
  // Handed on as from a member that leaves with nothing left to move: the
  // followers keep the group's motion, the member takes none of it.
  KeepMotionLeavingGroup(doc, manager, memberId, topGroup, true);
  for (const int kind : held) manager.RemoveTrack(memberId, kind);
  return true;
}

}  // namespace vorlane::commands
