#pragma once
// Which object ids of each record kind play which part, for the queries
// and the remap: one table of roles, kind by kind.
#include <type_traits>

#include "constraints/ConstraintRecords.h"

namespace KinematicConstraints {

template <class R, class Record>
concept IsRecordOf = std::is_same_v<std::remove_const_t<R>, Record>;

// The parts an object plays in a record.
enum class Role {
  Driven,    // moved by the record: occupied
  Placed,    // placed by the record from other objects: a user's move of it rebinds
  Follower,  // collected as a follower (a Rivet's or Rail's anchor is not)
  Involved,  // any object the record names: every object-id field
  Removal,   // names the record for removal by objects
};

// Calls visit(id) for each id of the record in the role, as a reference
// into the record (const for a const record); nil ids are the callers' to skip.
template <class R, class Visit>
requires IsRecordOf<R, LookConstraint>
void VisitRole(R& r, Role role, Visit&& visit) {
  if (role != Role::Driven && role != Role::Follower && role != Role::Placed) visit(r.targetId);
  visit(r.followerId);
  if (role == Role::Involved || (role == Role::Removal && r.lockUp)) visit(r.upObjectId);
}
template <class R, class Visit>
requires IsRecordOf<R, PlanarIKConstraint>
void VisitRole(R& r, Role role, Visit&& visit) {
  visit(r.rootId), visit(r.midId), visit(r.endId);
  if (role == Role::Involved || role == Role::Removal) visit(r.targetId), visit(r.poleId);
}
template <class R, class Visit>
requires IsRecordOf<R, IKChainConstraint>
void VisitRole(R& r, Role role, Visit&& visit) {
  for (auto& joint : r.jointIds) visit(joint);
  if (role == Role::Involved || role == Role::Removal) visit(r.targetId), visit(r.poleId);
}
template <class R, class Visit>
requires IsRecordOf<R, Link2PinConstraint>
void VisitRole(R& r, Role role, Visit&& visit) {
  visit(r.rodId);
  if (role == Role::Involved || role == Role::Removal) visit(r.sharedPinId), visit(r.endPinId);
}
template <class R, class Visit>
requires IsRecordOf<R, FixedConstraint>
void VisitRole(R& r, Role, Visit&& visit) { visit(r.objectId); }
// Body B is placed at the pin; body A and the marker only lead it.
template <class R, class Visit>
requires IsRecordOf<R, PinJointConstraint>
void VisitRole(R& r, Role role, Visit&& visit) {
  if (role != Role::Placed) visit(r.bodyAId);
  visit(r.bodyBId);
  if (role != Role::Placed) visit(r.pinMarkerId);
}
// Rivet and Rail: the anchor is driven too (a locked follower pulls it), but
// it is neither a follower nor placed.
template <class Record, class Visit>
requires requires(Record r) { r.anchorId; }
void VisitRole(Record& r, Role role, Visit&& visit) {
  if (role != Role::Follower && role != Role::Placed) visit(r.anchorId);
  visit(r.followerId);
}
// The driver-follower pairs.
template <class Record, class Visit>
requires requires(Record r) { r.driverId; }
void VisitRole(Record& r, Role role, Visit&& visit) {
  if (role == Role::Involved || role == Role::Removal) visit(r.driverId);
  visit(r.followerId);
}

}  // namespace KinematicConstraints
