#pragma once
// Keying some members of an animated group apart from the group. The group's
// motion lives on one member's track (its controller) and carries every member
// that has no motion of its own. A member keyed on its own takes the group's
// motion with it onto a track of its own before its new key is written, so it
// keeps, at every other time, the pose its group gave it; the group's motion
// itself is never changed by a key on some of its members. When that member is
// the controller, the group's motion moves to a member that still follows it.
#include "animation/UuidMaps.h"
#include "rhinoSdk.h"

class AnimationManager;
class AnimationTrack;

namespace vorlane::commands {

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
// group's motion moves to the following member whose id orders first and that
// is not in `keyedApart`). Nothing is done for an object in no animated group,
// nor for a member that already moves by a track of its own. True when it
// changed a track.
bool TakeGroupMotionApart(CRhinoDoc& doc, AnimationManager& manager, const ON_UUID& memberId,
                          const UuidSet& keyedApart);

// Gives a track that took over a group's motion the object's geometry at rest,
// as a first key would have stored it: the object's geometry with the pose
// the pass last gave it undone. Evaluations that start without a kept pose
// (after an Open, in an export) measure the object's pose from it. Nothing for
// a track that has a snapshot already or an object without a pose.
void GiveRestGeometry(CRhinoDoc& doc, AnimationManager& manager, const ON_UUID& id, AnimationTrack& track);

}  // namespace vorlane::commands
