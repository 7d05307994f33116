#pragma once
// The steps every Add of a driver-follower pair shares, for the Adds in
// ConstraintAdd.cpp and for a kind's Add in a file of its own (the IK Adds
// share the commit): the checks and the two poses, then the commit that
// gives the record its id and appends it. On failure error holds one
// English message and nothing changed.
#include <utility>
#include <vector>

#include "constraints/ConstraintBindUndo.h"
#include "constraints/KinematicConstraints.h"
#include "on_string.h"
#include "on_uuid.h"
#include "on_xform.h"
#include "rhinoSdk.h"

namespace KinematicConstraints {

// The two poses a pair constraint binds from.
struct BindPoses {
  ON_Xform driver, follower;
};

// The checks every pair Add runs before it computes anything: ids, the bind
// precondition, then the driver's pose and only after it the follower's
// (creating a missing base point). look names the driver "target".
bool ReadBindPoses(CRhinoDoc& doc, const ON_UUID& driverId, const ON_UUID& followerId, bool look, BindPoses& poses,
                   ON_wString& error);

// Gives the record its id and the document its state, drops the follower's
// records of the kinds the new one replaces (removals(state)) and appends it;
// the document is marked modified and its apply cache invalidated. The add
// is the user's step: the open undo record keeps the lists as it found them,
// so its Undo gives back the records the new one replaced as well.
template <class Record, class Removals>
bool CommitRecord(CRhinoDoc& doc, Record record, std::vector<Record> KinematicConstraintState::*list,
                  Removals&& removals, ON_wString& error) {
  if (!NewConstraintId(record.id)) {
    error = L"Failed to create constraint id.";
    return false;
  }
  record.enabled = true;
  KinematicConstraintState before = TakeLists(doc);
  KinematicConstraintState& state = GetOrCreateState(doc);
  removals(state);
  (state.*list).push_back(std::move(record));
  CommitListsEdit(doc, state, std::move(before));
  return true;
}

// The removal of the follower's older records of one list.
template <class Record>
auto DropFollowerOf(std::vector<Record> KinematicConstraintState::*list, const ON_UUID& followerId) {
  return [list, followerId](KinematicConstraintState& state) {
    RemoveRecordsOfFollower(state.*list, &Record::followerId, followerId);
  };
}

}  // namespace KinematicConstraints
