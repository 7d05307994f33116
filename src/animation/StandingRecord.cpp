#include "animation/StandingRecord.h"

#include <algorithm>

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
  if (const std::uint64_t pose = PosePass(id)) return pose == change.sincePass;
  if (change.placementSerial != 0) {
    const Placement* placed = PlacementOf(id);
    return placed && placed->serial == change.placementSerial;
  }
  return change.sincePass == 0 && m_pass <= change.atPass + 1;
}

std::uint64_t StandingRecord::PassNotes::HeldAt(const ON_UUID& id, std::uint64_t now) const {
  if (m_notes.empty()) return 0;
  const auto it = m_notes.find(id);
  return it == m_notes.end() || it->second + 1 < now ? 0 : it->second;
}

void StandingRecord::PassNotes::Sweep(std::uint64_t now) {
  for (auto it = m_notes.begin(); it != m_notes.end();) it = it->second + 1 < now ? m_notes.erase(it) : std::next(it);
}

std::uint64_t StandingRecord::ShapePass(const ON_UUID& id) const { return m_shaped.HeldAt(id, m_pass); }

std::uint64_t StandingRecord::PosePass(const ON_UUID& id) const {
  const std::uint64_t applied = AppliedPassOf(id);
  return applied ? applied : ShapePass(id);
}

const StandingRecord::Placement* StandingRecord::PlacementOf(const ON_UUID& id) const {
  if (m_placed.empty()) return nullptr;
  const auto it = m_placed.find(id);
  return it == m_placed.end() ? nullptr : &it->second;
}

void StandingRecord::NotePlacement(const ON_UUID& id, const ON_Xform& frame) {
  if (ON_UuidIsNil(id)) return;
  m_atRest.erase(id);
  // A change over the placement before this one no longer holds (`Holds`).
  m_placed[id] = {frame, m_pass, ++m_placementSerial};
}

void StandingRecord::GiveBackPlacement(const ON_UUID& id, const Placement& placement) {
  if (ON_UuidIsNil(id)) return;
  m_placed[id] = placement;
}

void StandingRecord::ForgetPlacement(const ON_UUID& id) { m_placed.erase(id); }

void StandingRecord::PlacementLeavesChange(const ON_UUID& id, const ON_Xform& frame, const ON_Xform& remaining) {
  if (ON_UuidIsNil(id)) return;
  m_atRest.erase(id);
  const auto held = m_user.find(id);
  const bool holds = held != m_user.end() && held->second.transforms > 0 && Holds(id, held->second);
  m_placed[id] = {frame, m_pass, ++m_placementSerial};
  if (!holds) return;
  UserChange& change = held->second;
  // Answered whole (the entry stays, with nothing held: `AnyUserChange`
  // still tells a seek that the user changed something).
  if (!remaining.IsValid() || IsIdentityXform(remaining, kIdentityXformTolerance) ||
      !IsReversibleTransform(remaining)) {
    change = UserChange{};
    return;
  }
  const unsigned record = change.parts.empty() ? 0 : change.parts.back().record;
  change.xform = remaining;
  change.parts.assign(1, {record, remaining, change.transforms, {remaining}});
  change.sincePass = 0;
  change.atPass = m_pass;
  change.placementSerial = m_placementSerial;
}

void StandingRecord::NoteShapePose(const ON_UUID& id) {
  m_atRest.erase(id);
  m_shaped.Note(id, m_pass);
}

void StandingRecord::PutAtRest(const ON_UUID& id) {
  if (!ON_UuidIsNil(id) && !m_applied.count(id)) m_atRest.insert(id);
}

// The pass's pose is its own: a mechanism's move folded into the pose it
// replaces (a member's drive starts from the pose it had) is not in it.
void StandingRecord::PassPose(const ON_UUID& id, const AppliedPose& pose) {
  m_atRest.erase(id);
  AppliedPose& written = m_applied[id] = pose;
  written.mechanismMove = ON_Xform::IdentityTransformation;
}

void StandingRecord::PassPose(const ON_UUID& id, const AppliedPose& pose, const AppliedPoseMap::Found& found) {
  m_atRest.erase(id);
  AppliedPose& written = m_applied.Record(id, found) = pose;
  written.mechanismMove = ON_Xform::IdentityTransformation;
}

bool StandingRecord::DropPose(const ON_UUID& id) { return m_applied.erase(id) != 0; }

bool StandingRecord::PoseAtRestTaken(const ON_UUID& id) {
  const auto found = m_applied.find(id);
  if (found == m_applied.end()) return false;
  AppliedPose& pose = found->second;
  pose.transform = ON_Xform::IdentityTransformation;
  pose.driverId = id;
  pose.rotation = ON_Quaternion::Identity;
  pose.scale = ON_3dVector(1, 1, 1);
  pose.mechanismMove = ON_Xform::IdentityTransformation;
  return true;
}

bool StandingRecord::MechanismMoved(const ON_UUID& id, const ON_Xform& move) {
  // An object the reset left at rest no longer stands there.
  m_atRest.erase(id);
  const auto found = m_applied.find(id);
  if (found == m_applied.end() || !move.IsValid()) return false;
  AppliedPose& pose = found->second;
  // A pose shown by a proxy stands on the proxy, which the solver does not move.
  if (!ON_UuidIsNil(pose.objectId) && !ON_UuidBytesEqual(pose.objectId, id)) return false;
  ON_Xform inPose = move;
  if (const UserChange* change = UserChangeOf(id)) {
    ON_Xform back = change->xform;
    if (!back.Invert()) return false;
    inPose = back * move * change->xform;
  }
  const ON_Xform moved = inPose * pose.transform;
  const ON_Xform byMechanism = inPose * pose.mechanismMove;
  if (!moved.IsValid() || !byMechanism.IsValid()) return false;
  pose.transform = moved;
  pose.mechanismMove = byMechanism;
  pose.position = inPose * pose.position;
  ON_3dPoint origin;
  ON_Quaternion turn;
  ON_3dVector scale;
  if (DecomposeXform(inPose, origin, turn, scale) && turn.Unitize()) {
    ON_Quaternion rotation = turn * pose.rotation;
    if (rotation.Unitize()) pose.rotation = rotation;
  }
  return true;
}

bool StandingRecord::PutPoseBack(const ON_UUID& id, const AppliedPose& pose) {
  if (m_applied.count(id)) return false;
  m_atRest.erase(id);
  m_applied[id] = pose;
  return true;
}

bool StandingRecord::PutSidePoseBack(const ON_UUID& id, const AppliedPose& pose) {
  const auto it = m_applied.find(id);
  if (it == m_applied.end()) return false;
  it->second = pose;
  return true;
}

void StandingRecord::PosesOfObjectsBroughtBack(const std::vector<ON_UUID>& broughtBack,
                                               const UuidMap<AppliedPose>& side) {
  for (const ON_UUID& id : broughtBack) {
    m_atRest.erase(id);
    const auto kept = side.find(id);
    if (kept != side.end())
      m_applied[id] = kept->second;
    else
      m_applied.erase(id);
  }
}

void StandingRecord::GiveBackPose(const ON_UUID& id, const AppliedPose& pose) {
  m_atRest.erase(id);
  m_applied[id] = pose;
}

void StandingRecord::HandDriverOver(const ON_UUID& from, const ON_UUID& to) {
  for (auto& [objectId, pose] : m_applied)
    if (ON_UuidBytesEqual(pose.driverId, from) && !ON_UuidBytesEqual(objectId, from)) pose.driverId = to;
}

void StandingRecord::KeyPoseShownBy(const ON_UUID& id, const ON_UUID& shownId) {
  if (const auto own = m_applied.find(id); own != m_applied.end()) own->second.objectId = shownId;
}

void StandingRecord::NoteUserTransform(const ON_UUID& id, const ON_Xform& xform, const ON_3dPoint& pivot, double time,
                                       unsigned undoRecord, bool animated) {
  if (ON_UuidIsNil(id) || !xform.IsValid() || IsIdentityXform(xform, kIdentityXformTolerance)) return;
  m_undone.clear();
  const auto held = m_user.find(id);
  const bool continues = held != m_user.end() && held->second.transforms > 0 && Holds(id, held->second);
  // A change that leaves nothing to take the object back by (a scale that
  // collapses it, a move past every coordinate) is no change the record can
  // hold, nor can an earlier one say where the object stands after it: the
  // object keeps what the host made of it, and the record knows no U.
  if (!IsReversibleTransform(continues ? xform * held->second.xform : xform)) {
    if (held != m_user.end()) m_user.erase(held);
    return;
  }
  UserChange& change = m_user[id];
  if (!continues) {
    change = UserChange{};
    // A point the object did not have is stored as none.
    change.pivot = pivot.IsValid() ? pivot : ON_3dPoint::UnsetPoint;
    change.time = time;
    change.sincePass = PosePass(id);
    change.atPass = m_pass;
    change.overAnimation = animated;
  }
  change.xform = xform * change.xform;
  ++change.transforms;
  if (change.parts.empty() || change.parts.back().record != undoRecord)
    change.parts.push_back({undoRecord, ON_Xform::IdentityTransformation, 0, {}});
  UserChange::Part& part = change.parts.back();
  part.xform = xform * part.xform;
  ++part.transforms;
  part.steps.push_back(xform);
}

void RecomposeFromParts(UserChange& change) {
  change.xform = ON_Xform::IdentityTransformation;
  change.transforms = 0;
  for (const UserChange::Part& part : change.parts) {
    change.xform = part.xform * change.xform;
    change.transforms += part.transforms;
  }
}

std::vector<ON_UUID> StandingRecord::UndoUserChanges(unsigned undoRecord) {
  std::vector<UndonePart> undone;
  std::vector<ON_UUID> changed;
  for (auto it = m_user.begin(); it != m_user.end();) {
    UserChange& change = it->second;
    const auto part = std::find_if(change.parts.begin(), change.parts.end(),
                                   [&](const UserChange::Part& p) { return p.record == undoRecord; });
    if (undoRecord == 0 || part == change.parts.end()) {
      ++it;
      continue;
    }
    if (!Holds(it->first, change)) {
      // A pass posed the object since and answered the change, but the
      // change still names the pose it followed: an Undo that gives that
      // pose back (the side of a record whose command changed the pose)
      // would make it hold again, with the part this Undo takes back. The
      // part goes with its record; nothing is kept for the Redo, which
      // gives back the changes its record left from the record itself.
      change.parts.erase(part);
      RecomposeFromParts(change);
      it = change.parts.empty() ? m_user.erase(it) : std::next(it);
      continue;
    }
    UndonePart kept{it->first, change};
    kept.change.parts.assign(1, *part);
    if (const AppliedPose* pose = AppliedTo(it->first)) {
      kept.posed = true;
      kept.pose = pose->transform;
    } else {
      kept.placed = change.placementSerial != 0 && PlacementOf(it->first);
    }
    undone.push_back(kept);
    changed.push_back(it->first);
    change.parts.erase(part);
    RecomposeFromParts(change);
    if (change.parts.empty())
      it = m_user.erase(it);
    else
      ++it;
  }
  if (!undone.empty()) m_undone[undoRecord] = std::move(undone);
  return changed;
}

bool StandingRecord::StandsAtPoseOf(const UndonePart& kept) const {
  if (Holds(kept.id, kept.change)) return true;
  // A follower the constraint pass still places: the Redo puts back the
  // bind its change stood over with the object (a placement written
  // between, under the bind the Undo gave back, is no witness of it).
  if (kept.placed) return PlacementOf(kept.id) != nullptr;
  const AppliedPose* pose = AppliedTo(kept.id);
  if (!pose || !kept.posed) return false;
  ON_Xform back = kept.pose;
  return back.Invert() && IsIdentityXform(pose->transform * back, kIdentityXformTolerance);
}

std::vector<ON_UUID> StandingRecord::RedoUserChanges(unsigned undoRecord) {
  std::vector<ON_UUID> changed;
  const auto found = m_undone.find(undoRecord);
  if (found == m_undone.end()) return changed;
  for (const UndonePart& kept : found->second) {
    if (!StandsAtPoseOf(kept)) continue;
    const auto it = m_user.find(kept.id);
    if (it == m_user.end() || it->second.transforms == 0 || !Holds(kept.id, it->second)) {
      // The change had no other part left: it comes back whole, over the
      // pose the object stands at.
      UserChange back = kept.change;
      RecomposeFromParts(back);
      back.sincePass = PosePass(kept.id);
      back.atPass = m_pass;
      const Placement* placed = kept.placed && back.sincePass == 0 ? PlacementOf(kept.id) : nullptr;
      back.placementSerial = placed ? placed->serial : 0;
      m_user[kept.id] = back;
      changed.push_back(kept.id);
      continue;
    }
    UserChange& change = it->second;
    change.parts.push_back(kept.change.parts.front());
    RecomposeFromParts(change);
    changed.push_back(kept.id);
  }
  m_undone.erase(found);
  return changed;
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
    if (change.transforms > 0 && (change.sincePass != 0 || change.overAnimation || change.placementSerial != 0) &&
        Holds(id, change))
      held.emplace(id, change);
  return held;
}

UuidMap<UserChange> StandingRecord::HeldChanges() const {
  UuidMap<UserChange> held;
  for (const auto& [id, change] : m_user)
    if (change.transforms > 0 && Holds(id, change)) held.emplace(id, change);
  return held;
}

void StandingRecord::GiveBackUserChange(const ON_UUID& id, const UserChange& change, std::uint64_t passesSince) {
  if (ON_UuidIsNil(id) || change.transforms <= 0) return;
  UserChange& given = m_user[id] = change;
  given.sincePass = PosePass(id);
  given.atPass = m_pass - std::min(m_pass, passesSince);
  // A follower's change over a placement comes back over its last one.
  const Placement* placed = given.sincePass == 0 && change.placementSerial != 0 ? PlacementOf(id) : nullptr;
  given.placementSerial = placed ? placed->serial : 0;
  // A change given back whole (a stored one) is one part made in no record,
  // its product its one step to fold again from.
  if (given.parts.empty()) given.parts.push_back({0, given.xform, given.transforms, {given.xform}});
}

void StandingRecord::NoteFrameEdit(const ON_UUID& id) { m_frameEdits.Note(id, m_pass); }

bool StandingRecord::FrameEditedSinceLastPass(const ON_UUID& id) const { return m_frameEdits.HeldAt(id, m_pass) != 0; }

void StandingRecord::PassBegins(std::uint64_t pass) {
  m_pass = pass;
  m_frameEdits.Sweep(m_pass);
  m_shaped.Sweep(m_pass);
}

void StandingRecord::Clear() {
  m_applied.clear();
  m_atRest.clear();
  m_placed.clear();
  m_user.clear();
  // The parts undone stay with the host's redo history, which forgetting the
  // passes does not change: a Redo gives a part back only where the object
  // stands at the pose its change followed again.
  m_frameEdits.Clear();
  m_shaped.Clear();
}
