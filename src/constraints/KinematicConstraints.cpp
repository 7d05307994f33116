#include "constraints/KinematicConstraints.h"

bool NewConstraintId(ON_UUID& id) {
  id = ON_nil_uuid;
  return ON_CreateUuid(id) && !IdsEqual(id, ON_nil_uuid);
}

bool KinematicConstraints::HasAnyConstraint(const CRhinoDoc& doc) {
  const KinematicConstraintState* state = States().Find(doc);
  bool any = false;
  if (state) state->ForEachList([&](const auto& list) { any = any || !list.empty(); });
  return any;
}

void KinematicConstraints::SetApplySuspended(const CRhinoDoc& doc, bool on) {
  KinematicConstraintState& state = GetOrCreateState(doc);
  if (state.applySuspended == on) return;
  state.applySuspended = on;
  InvalidateApplyCache(state);
}
