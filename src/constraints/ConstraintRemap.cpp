/*
 * Swaps one object id for another throughout a document's constraint state. The ids inside the
 * records are rewritten first, because only then can two records share a key; the kinds that keep
 * one record per key are pruned next, and the follower's rest pose moves to the new id last.
 * Record counts taken on both sides of the pruning feed the decision to mark the document
 * modified.
 */
#include <algorithm>
#include <set>
#include <utility>

#include "constraints/ConstraintQueries.h"
#include "constraints/ConstraintRoles.h"
#include "constraints/KinematicConstraints.h"
#include "rhinoSdk.h"

namespace KinematicConstraints {

namespace {

// Keeps the first record of each key, in order; a record whose key is not
// kept (the row's RemapKeyOf gives false) goes too.
template <class Kind>
void KeepFirstPerKey(std::vector<typename Kind::Record>& list) {
  using Record = typename Kind::Record;
  std::set<typename Kind::RemapKey> seen;
  const auto first = std::remove_if(list.begin(), list.end(), [&](const Record& record) {
    typename Kind::RemapKey key;
    // The insert is reached only by a record that has a key; with keys A, B, A the third insert
    // fails and that record goes.
    return !Kind::RemapKeyOf(record, key) || !seen.insert(key).second;
  });
  list.erase(first, list.end());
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
  ConstraintKinds::ForEach([&](auto kind) {
    using Kind = decltype(kind);
    if constexpr (KeepsOnePerKey<Kind>) KeepFirstPerKey<Kind>(Kind::List(*state));
  });
  size_t after = 0;
  state->ForEachList([&](const auto& list) { after += list.size(); });
  // The pose is copied out before the erase, which invalidates the iterator; a rest pose already
  // stored under newId is overwritten.
  if (const auto rest = state->followerRestPoses.find(oldId); rest != state->followerRestPoses.end()) {
    const ON_Xform pose = rest->second;
    state->followerRestPoses.erase(rest);
    state->followerRestPoses[newId] = pose;
  }
  InvalidateApplyCache(*state);
  if (changed || after != before) doc.SetModifiedFlag(true);
}

}  // namespace KinematicConstraints
