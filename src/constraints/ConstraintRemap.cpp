#include <set>
#include <utility>

#include "constraints/ConstraintQueries.h"
#include "constraints/ConstraintRoles.h"
#include "constraints/KinematicConstraints.h"
#include "rhinoSdk.h"

namespace KinematicConstraints {

namespace {

// Keeps the first record of each key, in order; a record whose key is not
// kept (keyOf gives false) goes too.
template <class Record, class Key, class KeyOf>
void KeepFirstPerKey(std::vector<Record>& list, KeyOf keyOf) {
  std::set<Key> seen;
  const auto first = std::remove_if(list.begin(), list.end(), [&](const Record& record) {
    Key key;
    return !keyOf(record, key) || !seen.insert(key).second;
  });
  list.erase(first, list.end());
}

template <class Record>
void KeepFirstPerFollower(std::vector<Record>& list, ON_UUID Record::*field) {
  KeepFirstPerKey<Record, ON_UUID>(list, [field](const Record& record, ON_UUID& key) {
    key = record.*field;
    return !IdsEqual(key, ON_nil_uuid);
  });
}

}  // namespace

void RemapObjectId(CRhinoDoc& doc, const ON_UUID& oldId, const ON_UUID& newId) {
  if (IdsEqual(oldId, ON_nil_uuid) || IdsEqual(newId, ON_nil_uuid) || IdsEqual(oldId, newId)) return;
  KinematicConstraintState* state = FindState(doc);
  if (!state) return;
  bool changed = false;
  state->ForEachList([&](auto& list) {
    for (auto& record : list)
      VisitRole(record, Role::Involved, [&](ON_UUID& id) {
        if (!IdsEqual(id, oldId)) return;
        id = newId;
        changed = true;
      });
  });
  const size_t before = [&] {
    size_t count = 0;
    state->ForEachList([&](const auto& list) { count += list.size(); });
    return count;
  }();
  KeepFirstPerFollower(state->follows, &FollowConstraint::followerId);
  KeepFirstPerFollower(state->attaches, &AttachConstraint::followerId);
  KeepFirstPerFollower(state->looks, &LookConstraint::followerId);
  KeepFirstPerFollower(state->hinges, &HingeConstraint::followerId);
  KeepFirstPerFollower(state->sliders, &SliderConstraint::followerId);
  KeepFirstPerFollower(state->screws, &ScrewConstraint::followerId);
  KeepFirstPerFollower(state->distances, &DistanceConstraint::followerId);
  // A Rivet's key is its ordered pair; one tying an object to itself goes.
  KeepFirstPerKey<RivetConstraint, std::pair<ON_UUID, ON_UUID>>(
      state->rivets, [](const RivetConstraint& r, std::pair<ON_UUID, ON_UUID>& key) {
        key = {r.anchorId, r.followerId};
        return !IdsEqual(r.anchorId, ON_nil_uuid) && !IdsEqual(r.followerId, ON_nil_uuid) &&
               !IdsEqual(r.anchorId, r.followerId);
      });
  KeepFirstPerFollower(state->link2Pins, &Link2PinConstraint::rodId);
  KeepFirstPerFollower(state->planarIKs, &PlanarIKConstraint::endId);
  KeepFirstPerKey<IKChainConstraint, ON_UUID>(state->ikChains, [](const IKChainConstraint& r, ON_UUID& key) {
    key = IKChainTipId(r);
    return !IdsEqual(key, ON_nil_uuid);
  });
  size_t after = 0;
  state->ForEachList([&](const auto& list) { after += list.size(); });
  InvalidateApplyCache(*state);
  if (changed || after != before) doc.SetModifiedFlag(true);
}

}  // namespace KinematicConstraints
