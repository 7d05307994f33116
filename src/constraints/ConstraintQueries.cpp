/*
 * Answers questions about a document's constraint records and edits them, without computing any
 * pose. FindState gives the record lists, one per kind; ForEachList runs the same generic code
 * over the lists, and VisitRole yields the ids a record names in a given role, so list-wide
 * queries need no code per kind. The per-kind getters and setters go through a pointer to the
 * member list instead. Removals capture the lists first and finish in CommitListsEdit, while edits
 * in place drop the apply cache and mark the document modified.
 */
#include "constraints/ConstraintQueries.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <type_traits>
#include <utility>

#include "constraints/ConstraintBindUndo.h"
#include "constraints/KinematicConstraints.h"
#include "constraints/ConstraintPoses.h"
#include "constraints/ConstraintRoles.h"
#include "rhinoSdk.h"

namespace KinematicConstraints {

namespace {

// KindOfRecord supplies the two end objects, since each kind keeps its ids in fields of its own.
// The decay strips const and the reference, so that the lookup uses the plain record type.
KinematicConstraintInfo EntryOf(const auto& r) {
  KinematicConstraintInfo info;
  info.id = r.id, info.type = r.kType, info.enabled = r.enabled;
  KindOfRecord<std::decay_t<decltype(r)>>::Ends(r, info.driverId, info.followerId);
  return info;
}

// True when any non-nil id of the record in the role passes test.
template <class Record, class Test>
bool AnyInRole(const Record& record, Role role, Test&& test) {
  bool any = false;
  // Once any is true, test is not called again, though the visit itself goes on. Nil ids are
  // passed over first, so an unset slot in a record never counts as a match.
  VisitRole(record, role, [&](const ON_UUID& id) { any = any || (!IdsEqual(id, ON_nil_uuid) && test(id)); });
  return any;
}

void CollectRole(const CRhinoDoc& doc, Role role, std::vector<ON_UUID>& out) {
  // Cleared before the state is looked up, so a document without state leaves an empty list and
  // not the caller's old ids.
  out.clear();
  const KinematicConstraintState* state = FindState(doc);
  if (!state) return;
  state->ForEachList([&](const auto& list) {
    for (const auto& record : list)
      if (record.enabled)
        VisitRole(record, role, [&](const ON_UUID& id) {
          if (!IdsEqual(id, ON_nil_uuid)) out.push_back(id);
        });
  });
  // unique drops only neighbouring duplicates, so the sort must come first: ids B, A, B become A,
  // B, B and then A, B.
  std::sort(out.begin(), out.end(), ON_UuidFieldLess());
  out.erase(std::unique(out.begin(), out.end(), IdsEqual), out.end());
}

// The first record with the id in one list; null when none.
template <class Record>
Record* FirstWithId(std::vector<Record>& list, const ON_UUID& id) {
  // The pointer goes straight into the vector, so it holds only until that list grows, shrinks or
  // is reassigned.
  for (Record& record : list)
    if (IdsEqual(record.id, id)) return &record;
  return nullptr;
}

template <class Record>
Record* FindRecord(const CRhinoDoc& doc, std::vector<Record> KinematicConstraintState::*list, const ON_UUID& id) {
  // A nil id is refused before the search, so a record whose own id is nil cannot be reached this
  // way.
  if (IdsEqual(id, ON_nil_uuid)) return nullptr;
  KinematicConstraintState* state = FindState(doc);
  return state ? FirstWithId(state->*list, id) : nullptr;
}

// Fills the outputs from the first record of the kind with the id, or from
// the defaults (found false) when there is none.
template <class Record, class Fill>
bool ReadParams(const CRhinoDoc& doc, std::vector<Record> KinematicConstraintState::*list, const ON_UUID& id,
                Fill&& fill) {
  const Record* found = FindRecord(doc, list, id);
  // Mixing an lvalue with a temporary makes the conditional yield a copy, so fill reads a copy
  // that lives until the call ends. With no record it reads a default-constructed one, which is
  // how every output gets a value even on failure.
  fill(found ? *found : Record(), found != nullptr);
  return found != nullptr;
}

// Writes through set into the first record of the kind with the id.
template <class Record, class Set>
bool EditRecord(CRhinoDoc& doc, std::vector<Record> KinematicConstraintState::*list, const ON_UUID& id, Set&& set) {
  Record* record = FindRecord(doc, list, id);
  if (!record) return false;
  set(*record);
  // The state exists here, because the record was just found in it. No comparison with the old
  // values is made, so writing equal values also drops the cache and marks the document modified.
  InvalidateApplyCache(*FindState(doc));
  doc.SetModifiedFlag(true);
  return true;
}

}  // namespace

void ListConstraints(const CRhinoDoc& doc, std::vector<KinematicConstraintInfo>& out) {
  out.clear();
  const KinematicConstraintState* state = FindState(doc);
  if (!state) return;
  state->ForEachList([&](const auto& list) {
    for (const auto& record : list) out.push_back(EntryOf(record));
  });
  // Records equal in both type and id keep their list order, because the sort is stable.
  std::stable_sort(out.begin(), out.end(), [](const KinematicConstraintInfo& a, const KinematicConstraintInfo& b) {
    if (a.type != b.type) return static_cast<int>(a.type) < static_cast<int>(b.type);
    return ON_UuidCompare(a.id, b.id) < 0;
  });
}

bool RemoveConstraintsOfObjects(CRhinoDoc& doc, const std::vector<ON_UUID>& objectIds, int& removedCount) {
  removedCount = 0;
  std::set<ON_UUID, ON_UuidByteLess> named;
  for (const ON_UUID& id : objectIds)
    if (!IdsEqual(id, ON_nil_uuid)) named.insert(id);
  if (named.empty()) return false;
  KinematicConstraintState* state = FindState(doc);
  if (!state) return false;
  // Taken before anything is erased, because CommitListsEdit is handed the earlier lists along
  // with the edited state.
  KinematicConstraintState before = TakeLists(doc);
  state->ForEachList([&](auto& list) {
    const auto first = std::remove_if(list.begin(), list.end(), [&](const auto& record) {
      return AnyInRole(record, Role::Removal, [&](const ON_UUID& id) { return named.count(id) > 0; });
    });
    // Counted before the erase, which invalidates first. remove_if moves the kept records to the
    // front: with 5 records of which 2 match, first stands at index 3 and 5 - 3 = 2 are counted. A
    // record naming several of the objects counts once.
    removedCount += static_cast<int>(list.end() - first);
    list.erase(first, list.end());
  });
  // Nothing matched, so the lists are as they were and no edit is committed.
  if (removedCount == 0) return false;
  CommitListsEdit(doc, *state, std::move(before));
  return true;
}

bool RemoveConstraint(CRhinoDoc& doc, const ON_UUID& constraintId) {
  KinematicConstraintState* state = IdsEqual(constraintId, ON_nil_uuid) ? nullptr : FindState(doc);
  if (!state) return false;
  KinematicConstraintState before = TakeLists(doc);
  bool removed = false;
  state->ForEachList([&](auto& list) {
    const auto first =
        std::remove_if(list.begin(), list.end(), [&](const auto& record) { return IdsEqual(record.id, constraintId); });
    // Must be read before the erase: afterwards first no longer tells whether a match existed.
    removed = removed || first != list.end();
    list.erase(first, list.end());
  });
  if (!removed) return false;
  CommitListsEdit(doc, *state, std::move(before));
  return true;
}

bool SetConstraintEnabled(CRhinoDoc& doc, const ON_UUID& constraintId, bool enabled) {
  KinematicConstraintState* state = IdsEqual(constraintId, ON_nil_uuid) ? nullptr : FindState(doc);
  if (!state) return false;
  bool* flag = nullptr;
  state->ForEachList([&](auto& list) {
    // ForEachList is not stopped by this return; it only skips the remaining lists, so the first
    // match stays the one that is changed.
    if (flag) return;
    if (auto* record = FirstWithId(list, constraintId)) flag = &record->enabled;
  });
  if (!flag) return false;
  // Only a real change drops the cache and marks the document. Asking for the state it already has
  // still returns true, as the record was found.
  if (*flag != enabled) {
    *flag = enabled;
    InvalidateApplyCache(*state);
    doc.SetModifiedFlag(true);
  }
  return true;
}

bool SetHingeParams(CRhinoDoc& doc, const ON_UUID& constraintId, bool invert, double angleOffset) {
  return EditRecord(doc, &KinematicConstraintState::hinges, constraintId,
                    [&](HingeConstraint& r) { r.invert = invert, r.angleOffset = angleOffset; });
}

bool SetSliderParams(CRhinoDoc& doc, const ON_UUID& constraintId, bool invert, double offset) {
  return EditRecord(doc, &KinematicConstraintState::sliders, constraintId,
                    [&](SliderConstraint& r) { r.invert = invert, r.offset = offset; });
}

bool SetScrewParams(CRhinoDoc& doc, const ON_UUID& constraintId, bool invert, double pitch, double offset) {
  return EditRecord(doc, &KinematicConstraintState::screws, constraintId, [&](ScrewConstraint& r) {
    r.invert = invert;
    // Each value is judged alone: a pitch of 0 or 1e-10 leaves the old pitch, -5 is accepted
    // because the size is tested, and invert is written either way. The result is true even when a
    // number was refused.
    if (std::isfinite(pitch) && std::fabs(pitch) > kConstraintZeroTolerance) r.pitch = pitch;
    if (std::isfinite(offset)) r.offset = offset;
  });
}

bool GetFollowParams(const CRhinoDoc& doc, const ON_UUID& constraintId, bool& enabled, bool& followRotation,
                     ON_UUID& driverId, ON_UUID& followerId) {
  return ReadParams(doc, &KinematicConstraintState::follows, constraintId, [&](const FollowConstraint& r, bool) {
    enabled = r.enabled, followRotation = r.followRotation, driverId = r.driverId, followerId = r.followerId;
  });
}

bool GetAttachParams(const CRhinoDoc& doc, const ON_UUID& constraintId, bool& enabled, ON_UUID& driverId,
                     ON_UUID& followerId) {
  return ReadParams(doc, &KinematicConstraintState::attaches, constraintId, [&](const AttachConstraint& r, bool) {
    enabled = r.enabled, driverId = r.driverId, followerId = r.followerId;
  });
}

bool GetHingeParams(const CRhinoDoc& doc, const ON_UUID& constraintId, bool& enabled, bool& invert, double& angleOffset,
                    ON_UUID& driverId, ON_UUID& followerId) {
  return ReadParams(doc, &KinematicConstraintState::hinges, constraintId, [&](const HingeConstraint& r, bool) {
    enabled = r.enabled, invert = r.invert, angleOffset = r.angleOffset, driverId = r.driverId;
    followerId = r.followerId;
  });
}

bool GetSliderParams(const CRhinoDoc& doc, const ON_UUID& constraintId, bool& enabled, bool& invert, double& offset,
                     ON_UUID& driverId, ON_UUID& followerId) {
  return ReadParams(doc, &KinematicConstraintState::sliders, constraintId, [&](const SliderConstraint& r, bool) {
    enabled = r.enabled, invert = r.invert, offset = r.offset, driverId = r.driverId, followerId = r.followerId;
  });
}

bool GetDistanceParams(const CRhinoDoc& doc, const ON_UUID& constraintId, bool& enabled, double& distance,
                       ON_UUID& driverId, ON_UUID& followerId) {
  return ReadParams(doc, &KinematicConstraintState::distances, constraintId,
                    [&](const DistanceConstraint& r, bool found) {
                      // The distance is forced to 0 when no record is found, whatever a default
                      // record holds; the other outputs take the default record's values.
                      enabled = r.enabled, distance = found ? r.distance : 0.0, driverId = r.driverId;
                      followerId = r.followerId;
                    });
}

bool GetScrewParams(const CRhinoDoc& doc, const ON_UUID& constraintId, bool& enabled, bool& invert, double& pitch,
                    double& offset, ON_UUID& driverId, ON_UUID& followerId) {
  return ReadParams(doc, &KinematicConstraintState::screws, constraintId, [&](const ScrewConstraint& r, bool) {
    enabled = r.enabled, invert = r.invert, pitch = r.pitch, offset = r.offset, driverId = r.driverId;
    followerId = r.followerId;
  });
}

bool GetRivetParams(const CRhinoDoc& doc, const ON_UUID& constraintId, bool& enabled, ON_UUID& anchorId,
                    ON_UUID& followerId) {
  return ReadParams(doc, &KinematicConstraintState::rivets, constraintId, [&](const RivetConstraint& r, bool) {
    enabled = r.enabled, anchorId = r.anchorId, followerId = r.followerId;
  });
}

bool GetPinJointParams(const CRhinoDoc& doc, const ON_UUID& constraintId, bool& enabled, ON_UUID& bodyAId,
                       ON_UUID& bodyBId, ON_UUID& pinMarkerId) {
  return ReadParams(doc, &KinematicConstraintState::pinJoints, constraintId, [&](const PinJointConstraint& r, bool) {
    enabled = r.enabled, bodyAId = r.bodyAId, bodyBId = r.bodyBId, pinMarkerId = r.pinMarkerId;
  });
}

namespace {
// An enabled record names the object in the role.
bool IsObjectInEnabledRole(const CRhinoDoc& doc, const ON_UUID& objectId, Role role) {
  const KinematicConstraintState* state = IdsEqual(objectId, ON_nil_uuid) ? nullptr : FindState(doc);
  if (!state) return false;
  bool found = false;
  state->ForEachList([&](const auto& list) {
    for (const auto& record : list)
      found = found ||
              (record.enabled && AnyInRole(record, role, [&](const ON_UUID& id) { return IdsEqual(id, objectId); }));
  });
  return found;
}
}  // namespace

bool IsObjectOccupied(const CRhinoDoc& doc, const ON_UUID& objectId) {
  return IsObjectInEnabledRole(doc, objectId, Role::Driven);
}

bool IsObjectPlaced(const CRhinoDoc& doc, const ON_UUID& objectId) {
  return IsObjectInEnabledRole(doc, objectId, Role::Placed);
}

bool IsObjectFixed(const CRhinoDoc& doc, const ON_UUID& objectId) {
  const KinematicConstraintState* state = IdsEqual(objectId, ON_nil_uuid) ? nullptr : FindState(doc);
  if (!state) return false;
  // Looks only in the Fixed list and compares its objectId directly, without going through a role.
  return std::any_of(state->fixeds.begin(), state->fixeds.end(),
                     [&](const FixedConstraint& r) { return r.enabled && IdsEqual(r.objectId, objectId); });
}

void CollectFollowerIds(const CRhinoDoc& doc, std::vector<ON_UUID>& out) { CollectRole(doc, Role::Follower, out); }
void CollectInvolvedIds(const CRhinoDoc& doc, std::vector<ON_UUID>& out) { CollectRole(doc, Role::Involved, out); }

}  // namespace KinematicConstraints
