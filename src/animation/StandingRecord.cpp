#include "animation/StandingRecord.h"

#include "common/TransformMath.h"

const AppliedPose* StandingRecord::AppliedTo(const ON_UUID& id) const {
  const auto it = m_applied.find(id);
  return it == m_applied.end() ? nullptr : &it->second;
}

// A change holds while the object's P is the one it followed. Without a P it
// holds until a pass after the next one begins: by then a pass either posed
// the object (a P newer than the change) or left it alone, and a P dropped
// since must not bring an answered change back.
bool StandingRecord::Holds(const ON_UUID& id, const UserChange& change) const {
  if (const AppliedPose* p = AppliedTo(id)) return p->passId == change.sincePass;
  return change.sincePass == 0 && m_pass <= change.atPass + 1;
}

void StandingRecord::NoteUserTransform(const ON_UUID& id, const ON_Xform& xform, const ON_3dPoint& pivot, double time) {
  if (ON_UuidIsNil(id) || !xform.IsValid() || IsIdentityXform(xform, kIdentityXformTolerance)) return;
  UserChange& change = m_user[id];
  if (change.transforms == 0 || !Holds(id, change)) {
    const AppliedPose* p = AppliedTo(id);
    change = UserChange{};
    change.pivot = pivot;
    change.time = time;
    change.sincePass = p ? p->passId : 0;
    change.atPass = m_pass;
  }
  change.xform = xform * change.xform;
  ++change.transforms;
}

const UserChange* StandingRecord::HeldChangeOf(const ON_UUID& id) const {
  const auto it = m_user.find(id);
  return it != m_user.end() && it->second.transforms > 0 && Holds(id, it->second) ? &it->second : nullptr;
}

bool StandingRecord::StandsFromRest(const ON_UUID& id, ON_Xform& fromRest) const {
  const AppliedPose* p = AppliedTo(id);
  const UserChange* u = UserChangeOf(id);
  if (!p && !u) return false;
  fromRest = p ? p->transform : ON_Xform::IdentityTransformation;
  if (u) fromRest = u->xform * fromRest;
  return true;
}

bool StandingRecord::TakeUserChange(const ON_UUID& id, UserChange* taken) {
  const auto it = m_user.find(id);
  if (it == m_user.end()) return false;
  const bool held = it->second.transforms > 0 && Holds(id, it->second);
  if (held && taken) *taken = it->second;
  m_user.erase(it);
  return held;
}

UuidMap<UserChange> StandingRecord::ChangesOverPoses() const {
  UuidMap<UserChange> held;
  for (const auto& [id, change] : m_user)
    if (change.transforms > 0 && change.sincePass != 0 && Holds(id, change)) held.emplace(id, change);
  return held;
}

void StandingRecord::GiveBackUserChange(const ON_UUID& id, const UserChange& change) {
  if (ON_UuidIsNil(id) || change.transforms <= 0) return;
  UserChange& given = m_user[id] = change;
  const AppliedPose* p = AppliedTo(id);
  given.sincePass = p ? p->passId : 0;
  given.atPass = m_pass;
}

void StandingRecord::Clear() {
  m_applied.clear();
  m_user.clear();
}
