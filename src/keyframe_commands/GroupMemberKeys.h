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

}  // namespace vorlane::commands
