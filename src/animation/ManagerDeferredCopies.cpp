// Objects a group controller drives that the user moved anyway: which
// objects count as driven, the inverse transforms kept for them until the
// next pass or reset, and the gumball refresh queued after such a move.
#include "animation/DeferredCopyStore.h"

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/DebugSwitches.h"
#include "animation/PlaybackScopes.h"
#include "animation/TrackKindTable.h"
#include "rhinoSdk.h"

namespace {
constexpr double kIdentityTolerance = 2.3283064365386963e-10;  // 2^-32

bool IsControllerKind(int kind) { return TrackKindIs(kind, &TrackKindRow::controller); }

// A missing track gives false, so callers can pass the raw pointer of a registry entry without
// testing it first.
bool IsActiveControllerTrack(const AnimationTrack* t) {
  return t && !t->IsHistoryDriven() && t->IsEnabled() && !t->UsesRotationClipsOnly() && IsControllerKind(t->GetKind());
}

const CRhinoObject* DeferredCopyObject(const CRhinoDoc& doc, const ON_UUID& id) {
  if (ON_UuidIsNil(id)) return nullptr;
  const CRhinoObject* object = doc.LookupObject(id);
  return object && !object->IsDeleted() ? object : nullptr;
}

// The range test must come before the table is indexed: an object in no group reports -1 as its
// top group, which stops here.
bool LiveGroup(const CRhinoDoc& doc, int group) {
  return group >= 0 && group < doc.m_group_table.GroupCount() && !doc.m_group_table[group].IsDeleted();
}
}  // namespace

// The object's own active controller track settles the answer before the document is consulted.
// Otherwise the members of its top group are searched, and there a controller counts only if it
// also drives its top group.
bool AnimationManager::IsDrivenByGroupController(CRhinoDoc& doc, const ON_UUID& objectId) const {
  if (ON_UuidIsNil(objectId)) return false;
  const auto own = registry.Tracks().find(objectId);
  if (own != registry.Tracks().end())
    for (const auto& [kind, track] : own->second)
      if (IsActiveControllerTrack(track.get())) return true;
  const CRhinoObject* object = DeferredCopyObject(doc, objectId);
  if (!object) return false;
  const int group = object->Attributes().TopGroup();
  if (!LiveGroup(doc, group)) return false;
  std::vector<const CRhinoObject*> members;
  doc.m_group_table.GroupMembers(group, members);
  for (const CRhinoObject* member : members) {
    if (!member || member->IsDeleted()) continue;
    const auto found = registry.Tracks().find(member->Id());
    if (found == registry.Tracks().end()) continue;
    for (const auto& [kind, track] : found->second)
      if (IsActiveControllerTrack(track.get()) && track->DrivesTopGroup()) return true;
  }
  return false;
}

// ---- the store ----

void DeferredCopyStore::Record(const ON_UUID& objectId, const ON_Xform& xform, const XYZFrame* frameBefore,
                               double time) {
  // A nil id, an invalid transform or one within the tolerance of identity leaves the store
  // untouched, as does a transform that has no inverse, such as a flattening onto a plane.
  if (ON_UuidIsNil(objectId) || !xform.IsValid() || xform.IsIdentity(kIdentityTolerance)) return;
  ON_Xform inverse = xform;
  if (!inverse.Invert() || !inverse.IsValid()) return;
  DeferredCopyTransform& entry = m_records[objectId];
  if (entry.valid && entry.inverse.IsValid()) {
    // The newer inverse goes on the right so that it acts first and the moves are undone last to
    // first. With a move of +10 in x followed by a scale by 2 about the origin, x = 1 goes to 11
    // and then 22; the product halves 22 to 11, then subtracts 10 to give 1. The reverse order
    // would give 6.
    entry.inverse = entry.inverse * inverse;
    entry.valid = entry.inverse.IsValid();
  } else {
    entry.inverse = inverse;
    entry.valid = true;
  }
  // The first usable frame is kept through later moves, so it matches the accumulated inverse,
  // which leads back to before the first of them. The time below follows the latest move instead.
  if (frameBefore && frameBefore->hasPoint && frameBefore->point.IsValid() && !entry.hasFrame) {
    entry.frame = *frameBefore;
    entry.hasFrame = true;
  }
  entry.time = time;
}

void DeferredCopyStore::Drop(const ON_UUID& objectId) {
  if (!ON_UuidIsNil(objectId)) m_records.erase(objectId);
}

void DeferredCopyStore::DropGroup(CRhinoDoc& doc, int groupIndex) {
  if (!LiveGroup(doc, groupIndex)) return;
  std::vector<const CRhinoObject*> members;
  doc.m_group_table.GroupMembers(groupIndex, members);
  for (const CRhinoObject* member : members)
    if (member && !member->IsDeleted()) m_records.erase(member->Id());
}

// ---- the manager's side ----

void AnimationManager::QueueGumballRefresh(const ON_UUID& objectId) {
  if (ON_UuidIsNil(objectId) || !DiagOn(Diag::GumballWorkarounds) || RhinoApp().ExeVersion() <= 7) return;
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc) return;
  const std::vector<const CRhinoObject*> selected = doc->SelectedObjects();
  // Only a sole selected object qualifies, since ProcessGumballFix drops a refresh whose candidate
  // is not the single selection at its first stage.
  if (selected.size() != 1 || ON_UuidCompare(selected.front()->Id(), objectId) != 0) return;
  if (!HasQualifyingGumballObject(objectId)) return;
  if (gumball.IsRefreshArmedFor(objectId)) return;
  gumball.ArmRefresh(objectId);
  if (DiagOn(Diag::GumballAutoResetLog)) {
    ScopedCommandPrintRelease release;
    RhinoApp().Print(L"[TMN][GumballFix] Queue refresh after external transform obj=%ls\n",
                     ON_UuidToString(objectId).Array());
  }
}
