#pragma once
// Keying some members of an animated group apart from the group. The group's
// motion lives on one member's track (its controller) and carries every member
// that has no motion of its own. A member keyed on its own takes the group's
// motion with it onto a track of its own before its new key is written, so it
// keeps, at every other time, the pose its group gave it; the group's motion
// itself is never changed by a key on some of its members. When that member is
// the controller, the group's motion moves to a member that still follows it.
// The rules every keying command shares for groups live here too: when a
// pick keys a group as one body, and which member keys it then.
#include "animation/UuidMaps.h"
#include "rhinoSdk.h"

class AnimationManager;
class AnimationTrack;

namespace vorlane::commands {

// A track of a kind that may drive a group (`TrackKindRow::groupDriver`)
// drives the object's top group.
bool HasGroupDrivingTrack(const AnimationManager* manager, const ON_UUID& id);

// The object moves by a track of its own that does not drive its group.
bool MovesApartFromGroup(const AnimationManager* manager, const ON_UUID& id);

// How much of a top group a pick holds: its live, non-proxy members with a
// source id, and how many of them are among `selectedIds`. Whole when there
// are more than one and all are selected.
struct GroupSelection {
  int memberCount = 0;
  int selectedCount = 0;
  bool whole = false;
};
GroupSelection ReadGroupSelection(CRhinoDoc& doc, int topGroup, const UuidSet& selectedIds);

// A picked object keys its top group as one body only when the pick holds
// the whole group and the object does not move apart from it. A member
// picked alone, or one with motion of its own, is keyed as itself, whichever
// member holds the group's motion: the result never depends on which one
// that is.
bool KeysGroupAsOne(const AnimationManager& manager, const ON_UUID& id, int topGroup, const GroupSelection& selection);

// The members of an animated top group (one with keys or offsets) that the user
// changed otherwise than the rest since the animation last posed them (their
// user's change, U, in the record of where an object stands): a pick of the
// whole group keys them apart, so that each keeps what the user did to it
// alone, whatever member holds the group's motion. Empty when the group has no
// such motion yet (its first key is its rest), or when every member that
// follows it was changed alike or not at all. Else the members with a change.
UuidSet MembersMovedApart(CRhinoDoc& doc, AnimationManager& manager, int topGroup, double tolerance);

// The member that keys a group as one body, among the members that do not
// move apart from it: one whose track drives the group, else one for which
// `hasOwnKindMotion` holds (the keying command's own kind of motion), else
// any; of equal standing the first in the document's table (the order the
// user made them in: ids are random); the fallback when none.
using MemberMotionTest = bool (*)(const AnimationManager* manager, const ON_UUID& id);
const CRhinoObject* PickGroupController(CRhinoDoc* document, const AnimationManager* manager, int topGroup,
                                        const CRhinoObject* fallback, MemberMotionTest hasOwnKindMotion);

// The QuaternionKey track that drives the top group `topGroup`, and the
// member that holds it; null when no member's track drives the group.
AnimationTrack* FindGroupMotion(CRhinoDoc& doc, AnimationManager& manager, int topGroup, ON_UUID* holderId);

// Copies the motion of `from` as it is stored (pivot, frame, scale, keys,
// speed curve, duration) onto `to`, so both give the same pose at every time.
// Snapshots, group flags and ids are not copied.
void CopyStoredMotion(const AnimationTrack& from, AnimationTrack& to);

// Prepares `memberId`, about to be keyed on its own, when it follows its
// top group's motion: the member gets a QuaternionKey track with the group's
// motion (or, when it holds the group's motion, keeps it as its own and the
// group's motion moves to the following member first in the document's table
// that is not in `keyedApart`). Nothing is done for an object in no animated group,
// nor for a member that already moves by a track of its own. True when it
// changed a track.
bool TakeGroupMotionApart(CRhinoDoc& doc, AnimationManager& manager, const ON_UUID& memberId,
                          const UuidSet& keyedApart);

// The same for a command that gives the member motion of another kind on top
// of where its key track puts it (a rotation clip): the member takes the
// group's motion as its own key track, with its geometry at rest, so it keeps
// its group's poses outside the new motion's span. True when it changed a
// track.
bool TakeGroupMotionAlong(CRhinoDoc& doc, AnimationManager& manager, const ON_UUID& memberId,
                          const UuidSet& keyedApart);

// The same for a member of a group exploded by BZ1, about to be given an
// offset key of its own: it takes the group's offsets as a track of its own,
// measured from its own place at rest, so it keeps its group's poses at every
// other time; a member that holds them keeps them as its own and the group's
// go on with the first following member in the table not in `keyedApart`. Nothing
// for a member that moves by a track of its own or a group without offsets.
// True when it changed a track.
bool TakeGroupOffsetsApart(CRhinoDoc& doc, AnimationManager& manager, const ON_UUID& memberId,
                           const UuidSet& keyedApart);

// `memberId` leaves the top group `formerTopGroup` (ungrouped, grouped into
// another top group, or deleted) while that group is still live: it keeps the
// motion it had. A member the group's keys, rotation clips or offsets
// carried takes that motion as a track of its own, as a member keyed apart
// does (not a deleted one: it has nothing left to move); a member that held
// the group's motion keeps it as its own, and the group's motion goes on with
// the following member first in the table. True when it changed a track.
bool KeepMotionLeavingGroup(CRhinoDoc& doc, AnimationManager& manager, const ON_UUID& memberId, int formerTopGroup,
                            bool deleted);

// `memberId` is about to be baked (a simulation writes its motion from where
// it stands): the bake changes that member alone. Its rest is taken where it
// stands, whatever group it is in: the pose it stands at is kept for the
// bake's undo step (`KeepRestTakenWhereItStands`), when the bake takes over
// its motion, and the body then stands at that rest posed by nothing (its
// pose record the identity, its unkeyed change taken), so the bake's first
// pose starts there and reads no turn from its base point; a bake of its shape alone (relax, elastic curve) leaves the
// pose its other tracks give it theirs, and keeps none. When it holds its top
// group's motion (keys, rotation clips or offsets), that motion goes on with
// the first following member in the document's table, as when the holder leaves the group, and
// the member keeps no copy of it: the bake is then its motion whatever the
// bake's kind, as on a member the group only carried. Nothing for a member
// that holds none. True when it changed a track.
enum class BakeTakes { Motion, ShapeOnly };
bool HandGroupMotionOnBeforeBake(CRhinoDoc& doc, AnimationManager& manager, const ON_UUID& memberId, BakeTakes takes);

// The object has no motion of its own and its top group's key track carries
// it (held by it or by another member).
bool FollowsGroupKeys(CRhinoDoc& doc, AnimationManager& manager, const ON_UUID& id);

// The object has no motion of its own and its top group's exploded-view
// offsets carry it (held by it or by another member): K refuses it as it
// refuses the member holding them, so the result does not depend on which
// member that is.
bool FollowsGroupOffsets(CRhinoDoc& doc, AnimationManager& manager, const ON_UUID& id);

// After a key of the top group as one body: the moves the user made to the
// members it carries are in that key now. Each member's recorded move is
// dropped, so no later key or command takes it for a move of its own.
void TakeGroupMoves(CRhinoDoc& doc, AnimationManager& manager, int topGroup);

// Gives a track that took over a group's motion the object's geometry at rest,
// as a first key would have stored it: the object's geometry with the pose
// the pass last gave it undone. Evaluations that start without a kept pose
// (after an Open, in an export) measure the object's pose from it. Nothing for
// a track that has a snapshot already or an object without a pose.
void GiveRestGeometry(CRhinoDoc& doc, AnimationManager& manager, const ON_UUID& id, AnimationTrack& track);

}  // namespace vorlane::commands
