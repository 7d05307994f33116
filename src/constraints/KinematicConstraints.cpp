/*
 * Holds the constraint states of all documents in one store and gives access to them by document.
 * Functions that look a state up through FindState do nothing, or return an empty result, when
 * there is none. The two pairs for transforms taken and poses last read copy a cache out and later
 * put it back, so passes run in between leave no trace in it.
 */
#include "constraints/KinematicConstraints.h"

#include <utility>

#include "common/PerDocumentState.h"

bool NewConstraintId(ON_UUID& id) {
  id = ON_nil_uuid;
  // True needs both a successful call and a non-nil result, so a nil id is not reported as new.
  return ON_CreateUuid(id) && !IdsEqual(id, ON_nil_uuid);
}

namespace KinematicConstraints {

namespace {
PerDocumentState<KinematicConstraintState>& States() {
  // Built at the first call, so use during static initialisation does not depend on the order of
  // source files.
  static PerDocumentState<KinematicConstraintState> states;
  return states;
}
}  // namespace

KinematicConstraintState* FindState(const CRhinoDoc& doc) { return States().FindMutable(doc); }
KinematicConstraintState& GetOrCreateState(const CRhinoDoc& doc) { return States().GetOrCreate(doc); }
void ReplaceState(const CRhinoDoc& doc, KinematicConstraintState state) { States().Replace(doc, std::move(state)); }
void ClearDocument(const CRhinoDoc& doc) { States().Clear(doc); }
bool HasDocumentState(const CRhinoDoc& doc) { return States().Has(doc); }

bool HasAnyConstraint(const CRhinoDoc& doc) {
  const KinematicConstraintState* state = States().Find(doc);
  bool any = false;
  // A record once found stays found: list sizes 0, 2, 0 give false, true, true.
  if (state) state->ForEachList([&](const auto& list) { any = any || !list.empty(); });
  return any;
}

bool IsApplySuspended(const CRhinoDoc& doc) { return States().Get(doc, &KinematicConstraintState::applySuspended); }

void SetApplySuspended(const CRhinoDoc& doc, bool on) {
  KinematicConstraintState& state = GetOrCreateState(doc);
  if (state.applySuspended == on) return;
  state.applySuspended = on;
}

void InvalidateApplyCache(const CRhinoDoc& doc) {
  if (KinematicConstraintState* state = FindState(doc)) InvalidateApplyCache(*state);
}

void ForgetTransformTaken(const CRhinoDoc& doc, const ON_UUID& objectId) {
  if (KinematicConstraintState* state = FindState(doc)) state->appliedTransformCache.erase(objectId);
}

PoseMap TransformsTaken(const CRhinoDoc& doc) {
  const KinematicConstraintState* state = FindState(doc);
  return state ? state->appliedTransformCache : PoseMap{};
}

void GiveBackTransformsTaken(const CRhinoDoc& doc, PoseMap taken) {
  if (KinematicConstraintState* state = FindState(doc)) state->appliedTransformCache = std::move(taken);
}

PoseMap PosesLastRead(const CRhinoDoc& doc) {
  const KinematicConstraintState* state = FindState(doc);
  if (!state) return {};
  return PoseMap(state->poseCache.begin(), state->poseCache.end());
}

void GiveBackPosesLastRead(const CRhinoDoc& doc, const PoseMap& poses) {
  KinematicConstraintState* state = FindState(doc);
  if (!state) return;
  // An empty cache is one a pass has yet to fill: the next pass places
  // every follower afresh, as it would have.
  if (poses.empty()) {
    InvalidateApplyCache(*state);
    return;
  }
  // The clear matters because emplace keeps an existing entry: an id still cached would hold its
  // later pose instead of the one handed back.
  state->poseCache.clear();
  state->poseCache.reserve(poses.size());
  for (const auto& [id, pose] : poses) state->poseCache.emplace(id, pose);
}

}  // namespace KinematicConstraints
