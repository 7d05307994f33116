#include "constraints/ApplyInputs.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>

#include "animation/AnimationIdleSteps.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/StandingRecord.h"
#include "animation/TrackRegistry.h"
#include "common/TransformMath.h"
#include "constraints/ApplyPass.h"
#include "constraints/ConstraintPoses.h"
#include "constraints/ConstraintRoles.h"
#include "rhinoSdk.h"

namespace {

const ON_3dVector kInputWorldX(1, 0, 0), kInputWorldY(0, 1, 0), kInputWorldZ(0, 0, 1);

ON_3dVector UnitOr(const ON_3dVector& v, const ON_3dVector& fallback) {
  ON_3dVector u = fallback;
  UnitOf(v, u);
  return u;
}

// The live object of an id, null when missing or deleted.
const CRhinoObject* LiveObjectOf(CRhinoDoc& doc, const ON_UUID& id) {
  const CRhinoObject* object = doc.LookupObject(id);
  return object && !object->IsDeleted() ? object : nullptr;
}

// Every id of inputPoses whose live object's top group is in groups joins ids.
void AddTopGroupMates(CRhinoDoc& doc, const SortedPoseMap& inputPoses, const std::set<int>& groups, IdSet& ids) {
  if (groups.empty()) return;
  for (const auto& [id, pose] : inputPoses)
    if (const CRhinoObject* object = LiveObjectOf(doc, id); object && groups.count(object->Attributes().TopGroup()))
      ids.insert(id);
}

// A user transform recorded since the last pass makes its object lead, from
// where the user put it. The manager keeps its record until a key takes it,
// so only the part not yet consumed is news: a record consumed before says
// nothing about where the object is now (the passes since may have moved it
// as a follower), and the pose read stands.
void CompensateAppliedTransforms(const AnimationManager* manager, KinematicConstraintState& state,
                                 ApplyInputs& inputs) {
  for (auto& [id, pose] : inputs.inputPoses) {
    ON_Xform applied;
    if (!KinematicConstraints::AppliedTransformOf(manager, id, applied)) {
      // Nothing recorded now (moved back to where it started, or the record
      // was taken by a key): the pose read already shows it, and the next
      // recorded move starts from nothing consumed.
      state.appliedTransformCache.erase(id);
      continue;
    }
    ON_Xform fresh = applied;
    const auto consumed = state.appliedTransformCache.find(id);
    if (consumed != state.appliedTransformCache.end()) {
      ON_Xform inverse = consumed->second;
      if (inverse.Invert()) fresh = applied * inverse;
    }
    state.appliedTransformCache[id] = applied;
    if (!fresh.IsValid() || fresh.IsIdentity(kConstraintZeroTolerance)) continue;
    // The pose just read (through the proxy where there is one) already
    // shows the move. The manager's record only tells that there was one:
    // it sums translations and multiplies turns about the origin, so a turn
    // after a shift, put onto the cached pose, lands elsewhere.
    inputs.recordedIds.insert(inputs.recordedIds.end(), id);
    if (!inputs.fixedIds.count(id)) inputs.driverIds.insert(id);
  }
}

// While playing a user's move leads nothing: the drag holds the clock and
// the pass places the object as its records say. Its record is taken as
// consumed, so that the first pass at rest does not make the object lead
// from wherever playback left it. Nor in a seek's pass, which drops the
// user's changes: a move no idle pass has led yet (a seek right after it)
// is no lead there, as it is none once that pass has led it.
void AbsorbAppliedTransforms(const AnimationManager* manager, KinematicConstraintState& state,
                             const ApplyInputs& inputs) {
  for (const auto& [id, pose] : inputs.inputPoses) {
    ON_Xform applied;
    if (KinematicConstraints::AppliedTransformOf(manager, id, applied))
      state.appliedTransformCache[id] = applied;
    else
      state.appliedTransformCache.erase(id);
  }
}

ON_3dVector TurnedBy(const ON_Xform& xform, const ON_3dVector& v) {
  const ON_3dPoint o(0, 0, 0);
  return xform * (o + v) - xform * o;
}

// The object's frame as the pass placed it: the frame its own track holds,
// taken back through the track's turn where that frame was taken (a key
// track's first key; a clip starts unturned), then turned by the transform
// the pass applied. False for a pose a group's controller produced, or
// without a track or a valid transform.
bool TurnedRestFrame(const AnimationManager& manager, const ON_UUID& id, const AppliedPose& rec, ON_3dVector& x,
                     ON_3dVector& y, ON_3dVector& z) {
  if (!IdsEqual(rec.driverId, ON_nil_uuid) && !IdsEqual(rec.driverId, id)) return false;
  if (!rec.transform.IsValid()) return false;
  const TrackRegistry::KindMap* kinds = manager.Registry().ObjectTracks(id);
  const AnimationTrack* track = kinds ? manager.Registry().SelectPrimary(*kinds) : nullptr;
  if (!track) return false;
  const ON_Plane frame = track->GetOrthonormalFrame();
  if (!frame.IsValid()) return false;
  ON_Xform untilt = ON_Xform::IdentityTransformation;
  if (track->UsesQuaternionKeys() && !track->QuaternionKeys().empty()) {
    ON_Quaternion first = track->QuaternionKeys().front().rotation;
    if (!first.Unitize() || !first.Conjugate().GetRotation(untilt)) return false;
  }
  const ON_Xform turn = rec.transform * untilt;
  x = TurnedBy(turn, frame.xaxis), y = TurnedBy(turn, frame.yaxis), z = TurnedBy(turn, frame.zaxis);
  return true;
}

// The pose the manager gave an object in its current pass (or within 0.02 s
// of t) stands for the object's pose.
void OverridePosesFromLastPass(const AnimationManager& manager, double t, ApplyInputs& inputs) {
  inputs.passId = manager.Pass().PassCounter();
  inputs.overrideTolerance = 0.02;
  for (auto& [id, pose] : inputs.inputPoses) {
    AppliedPose rec;
    if (!manager.GetLastPose(id, rec)) {
      // An animated object no pass has posed yet (a document just opened)
      // stands at its track's pose with the user's change, which the next
      // pose drops: its followers follow the track, not the hand, as they
      // do once a pass has posed it.
      const UserChange* change = ChangeTheAnimationDrops(&manager, id);
      if (change && TakeUserChangeBack(change->xform, pose))
        inputs.overriddenIds.insert(inputs.overriddenIds.end(), id);
      continue;
    }
    ++inputs.candidateCount;
    bool accepted = inputs.passId != 0 && inputs.passId == rec.passId;
    if (!accepted) {
      const bool finite = std::isfinite(rec.time) && std::isfinite(t);
      const double dt = finite ? std::fabs(rec.time - t) : std::numeric_limits<double>::infinity();
      if (finite && dt > inputs.maxDt) inputs.maxDt = dt;
      accepted = finite && dt <= inputs.overrideTolerance;
    }
    if (!accepted || !rec.position.IsValid()) continue;
    // The object's frame: the frame it had at rest, turned by the transform
    // the pass applied since. The record's rotation alone, turning world
    // axes, drops a frame tilted at rest and moves every follower of the
    // object although it stands where it stood; the frame read from the
    // document is not brought up to date while the animation places it.
    ON_3dVector x = kInputWorldX, y = kInputWorldY, z = kInputWorldZ;
    if (!TurnedRestFrame(manager, id, rec, x, y, z)) {
      ON_Quaternion q = rec.rotation;
      if (!q.Unitize()) q = ON_Quaternion::Identity;
      ON_Xform r;
      if (!q.GetRotation(r)) r = ON_Xform::IdentityTransformation;
      x = TurnedBy(r, kInputWorldX), y = TurnedBy(r, kInputWorldY), z = TurnedBy(r, kInputWorldZ);
    }
    GramSchmidtAxes(x, y, z);
    const ON_Xform recorded = FrameXform(rec.position, x, y, z);
    if (!IsUsablePose(recorded)) continue;
    pose = recorded;
    inputs.overriddenIds.insert(inputs.overriddenIds.end(), id);
    ++inputs.acceptedCount;
  }
}

// The pass shaped the object (a captive its cage reshaped, a proxy its
// path bends), or the proxy standing in for it: its change is the
// animation's.
bool ShapedByThisPass(const AnimationManager& manager, const ON_UUID& id, std::uint64_t passId) {
  const StandingRecord& standing = manager.Pass().Standing();
  if (standing.ShapedInPass(id, passId)) return true;
  const ON_UUID proxy = manager.GetProxyForSource(id);
  return !IdsEqual(proxy, ON_nil_uuid) && standing.ShapedInPass(proxy, passId);
}

// Without a driver from the manager: the selected changed objects (with
// their top groups) lead, else the one that moved most (with its group). An
// object the animation places (posed in this pass, a track of its own, which
// the reset to rest at Stop took back, or shaped by this pass) changed by the animation, not
// by the user, who moves it only as a recorded transform: it leads alone
// where it is overridden, as every overridden object does, and its group's
// other members are placed by their records. Taken for a change, it would
// make them lead from where they stand whenever the cache still held the
// pose of another time (a follower left at a played pose after Stop), and
// leave them there while a pass with an emptied cache (a seek with a hand
// change standing elsewhere) places them: where they stand would hang on
// what was sought or played before.
void ChooseDriversFromChanges(CRhinoDoc& doc, const AnimationManager* manager, const SortedPoseMap& cache,
                              ApplyInputs& inputs) {
  // Both maps run in the same id order: one walk pairs each pose with its
  // cached one, and the changes arrive in id order.
  std::vector<ApplyInputs::PoseChange>& changes = inputs.changes;
  changes.clear();
  const ON_UuidByteLess less;
  auto old = cache.begin();
  for (auto now = inputs.inputPoses.begin(); now != inputs.inputPoses.end(); ++now) {
    while (old != cache.end() && less(old->first, now->first)) ++old;
    if (old == cache.end() || less(now->first, old->first) || !PosesDiffer(now->second, old->second, 1e-8)) continue;
    if (inputs.overriddenIds.count(now->first) || (manager && HasActiveTrack(*manager, now->first)) ||
        (manager && ShapedByThisPass(*manager, now->first, inputs.passId)))
      continue;
    changes.push_back({static_cast<size_t>(now - inputs.inputPoses.begin()), static_cast<size_t>(old - cache.begin())});
  }
  const auto changedId = [&inputs](const ApplyInputs::PoseChange& change) -> const ON_UUID& {
    return (inputs.inputPoses.begin() + static_cast<std::ptrdiff_t>(change.now))->first;
  };
  IdSet selected;
  std::set<int> groups;
  for (const ApplyInputs::PoseChange& change : changes) {
    const ON_UUID& id = changedId(change);
    if (const CRhinoObject* object = LiveObjectOf(doc, id); object && object->IsSelected()) {
      selected.insert(id);
      if (object->Attributes().TopGroup() >= 0) groups.insert(object->Attributes().TopGroup());
    }
  }
  AddTopGroupMates(doc, inputs.inputPoses, groups, selected);
  if (!selected.empty()) {
    IdSet common;
    for (const ON_UUID& id : inputs.driverIds)
      if (selected.count(id)) common.insert(id);
    inputs.driverIds = inputs.driverIds.empty() || common.empty() ? selected : common;
  }
  if (!inputs.driverIds.empty() || changes.empty()) return;
  ON_UUID best = ON_nil_uuid;
  double bestScore = -1.0;
  for (const ApplyInputs::PoseChange& change : changes) {
    const ON_Xform& now = (inputs.inputPoses.begin() + static_cast<std::ptrdiff_t>(change.now))->second;
    const ON_Xform& before = (cache.begin() + static_cast<std::ptrdiff_t>(change.before))->second;
    const double score = PoseChangeScore(now, before);
    if (score > bestScore) best = changedId(change), bestScore = score;
  }
  if (IdsEqual(best, ON_nil_uuid)) return;
  inputs.driverIds.insert(best);
  const int group = KinematicConstraints::TopGroupOf(doc, best);
  if (group >= 0) AddTopGroupMates(doc, inputs.inputPoses, {group}, inputs.driverIds);
}

void PrintApplyTrace(double t, const KinematicConstraintState& state, const ApplyInputs& inputs) {
  if (!DiagOn(Diag::Rivet) || (state.rivets.empty() && state.pinJoints.empty())) return;
  static bool buildPrinted = false;
  if (!buildPrinted) {
    buildPrinted = true;
    RhinoApp().Print(L"[TMN] KinematicConstraints build %hs %hs\n", __DATE__, __TIME__);
  }
  const int overrides = static_cast<int>(inputs.recordedIds.size() + inputs.overriddenIds.size());
  RhinoApp().Print(L"[TMN][Rivet] Apply t=%.3f objects=%d rivets=%d pinJoints=%d poseOverrides=%d drivers=%d\n", t,
                   static_cast<int>(inputs.inputPoses.size()), static_cast<int>(state.rivets.size()),
                   static_cast<int>(state.pinJoints.size()), overrides, static_cast<int>(inputs.driverIds.size()));
  if (!state.pinJoints.empty())
    RhinoApp().Print(L"[TMN][PinJoint] enabled=%d\n", static_cast<int>(state.pinJoints.size()));
  RhinoApp().Print(
      L"[TMN][PoseOverride] recorded=%d applied=%d appliedCandidates=%d appliedAccepted=%d max|dt|=%.6g tol=%.6g "
      L"passId=%llu\n",
      static_cast<int>(inputs.recordedIds.size()), static_cast<int>(inputs.overriddenIds.size()), inputs.candidateCount,
      inputs.acceptedCount, inputs.maxDt, inputs.overrideTolerance, static_cast<unsigned long long>(inputs.passId));
}

}  // namespace

void GramSchmidtAxes(ON_3dVector& x, ON_3dVector& y, ON_3dVector& z) { OrthonormalizeAxes(x, y, z, 0.0, false); }

bool PosesDiffer(const ON_Xform& a, const ON_Xform& b, double tol) {
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column)
      if (std::fabs(a[row][column] - b[row][column]) > tol) return true;
  return false;
}

double PoseChangeScore(const ON_Xform& a, const ON_Xform& b) {
  if (!IsUsablePose(a) || !IsUsablePose(b)) return std::numeric_limits<double>::infinity();
  const double cosine = UnitOr(PoseAxisZ(a), kInputWorldZ) * UnitOr(PoseAxisZ(b), kInputWorldZ);
  return PoseOrigin(a).DistanceTo(PoseOrigin(b)) + std::acos(std::fmin(1.0, std::fmax(-1.0, cosine)));
}

void ApplyInputs::Clear() {
  involvedIds.clear();
  inputPoses.clear();
  fixedIds.clear(), recordedIds.clear(), overriddenIds.clear(), driverIds.clear(), movedMarkers.clear();
  readings.clear();
  candidateCount = acceptedCount = 0;
  maxDt = overrideTolerance = 0.0;
  passId = 0;
  changes.clear();
  sources.clear();
}

namespace KinematicConstraints {

bool AppliedTransformOf(const AnimationManager* manager, const ON_UUID& id, ON_Xform& xform) {
  xform = ON_Xform::IdentityTransformation;
  if (!manager || IdsEqual(id, ON_nil_uuid)) return false;
  bool found = manager->GetAppliedTransform(id, xform);
  if (!found) {
    const ON_UUID proxy = manager->GetProxyForSource(id);
    found = !IdsEqual(proxy, ON_nil_uuid) && manager->GetAppliedTransform(proxy, xform);
  }
  return found && xform.IsValid() && !xform.IsIdentity(kConstraintZeroTolerance);
}

namespace {

// PinJoint markers whose body A moved this pass: they move even when they lead.
void NoteMovedMarkers(const KinematicConstraintState& state, ApplyInputs& inputs) {
  IdSet& moved = inputs.movedMarkers;
  for (const PinJointConstraint& r : state.pinJoints) {
    if (!r.enabled || IdsEqual(r.bodyAId, ON_nil_uuid) || IdsEqual(r.pinMarkerId, ON_nil_uuid) ||
        IdsEqual(r.bodyAId, r.pinMarkerId) || inputs.fixedIds.count(r.pinMarkerId))
      continue;
    const ON_UUID& a = r.bodyAId;
    bool bodyMoved = inputs.driverIds.count(a) || inputs.recordedIds.count(a) || inputs.overriddenIds.count(a);
    const auto now = inputs.inputPoses.find(a);
    const auto before = state.poseCache.find(a);
    if (!bodyMoved && now != inputs.inputPoses.end() && before != state.poseCache.end())
      bodyMoved = PosesDiffer(now->second, before->second, 1e-8);
    if (bodyMoved) moved.insert(r.pinMarkerId);
  }
}

}  // namespace

bool CollectApplyInputs(CRhinoDoc& doc, double t, KinematicConstraintState& state, ApplyInputs& inputs) {
  inputs.Clear();
  // A Look's up object is involved too: its pose is what lock-up reads.
  std::vector<ON_UUID> named = inputs.involvedIds.TakeRoom();
  state.ForEachList([&](const auto& list) {
    for (const auto& record : list) VisitRole(record, Role::Involved, [&](const ON_UUID& id) { named.push_back(id); });
  });
  inputs.involvedIds.Assign(std::move(named));
  if (inputs.involvedIds.empty()) return false;
  ReadObjectPoses(doc, inputs.involvedIds.data(), inputs.involvedIds.size(), inputs.readings);
  const AnimationManager* manager = GetTrackAnimationManager();
  const std::uint64_t pass = manager ? manager->Pass().PassCounter() : 0;
  size_t index = 0;
  for (const ON_UUID& id : inputs.involvedIds) {
    PoseReading& reading = inputs.readings[index++];
    // A follower the pass shaped anew (a captive its cage reshaped from the
    // shape it was captured with) stands where that shape carries its frame:
    // the placement the record noted before is gone from its geometry, and
    // a delta from it would add to the shape what the last placement added.
    if (reading.ok && manager && reading.source && IdsEqual(reading.source->Id(), id) &&
        manager->Pass().Standing().ShapedInPass(id, pass))
      reading.ok = ReadPoseOfSource(doc, reading.source, reading.pose, PoseRead::Shape);
    if (reading.ok) inputs.inputPoses.emplace(id, reading.pose);
  }
  for (const FixedConstraint& fixed : state.fixeds)
    if (fixed.enabled && !IdsEqual(fixed.objectId, ON_nil_uuid)) inputs.fixedIds.insert(fixed.objectId);
  if (manager && !inputs.inputPoses.empty()) {
    if (manager->IsPlaying() || manager->IsSeeking())
      AbsorbAppliedTransforms(manager, state, inputs);
    else
      CompensateAppliedTransforms(manager, state, inputs);
  }
  if (manager && !inputs.inputPoses.empty()) OverridePosesFromLastPass(*manager, t, inputs);
  if (PoseMapsEqual(state.poseCache, inputs.inputPoses, 1e-8)) return false;
  if (!state.poseCache.empty()) ChooseDriversFromChanges(doc, manager, state.poseCache, inputs);
  for (const ON_UUID& id : inputs.overriddenIds)
    if (!inputs.fixedIds.count(id)) inputs.driverIds.insert(id);
  NoteMovedMarkers(state, inputs);
  PrintApplyTrace(t, state, inputs);
  return true;
}

}  // namespace KinematicConstraints
