#include "evaluation/UserChangesGiveBack.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/ConstraintService.h"
#include "animation/MechanismService.h"
#include "animation/MorphState.h"
#include "common/TransformMath.h"
#include "evaluation/FrameHelpers.h"
#include "common/UndoRecordingPause.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_object.h"

namespace {

// Every change over a P (or a shape) the record holds, with the pose it followed.
UuidMap<KeptUserChange> HeldChanges(const StandingRecord& standing) {
  UuidMap<KeptUserChange> kept;
  for (auto& [id, change] : standing.ChangesOverPoses()) {
    KeptUserChange& one = kept[id];
    one.change = change;
    if (const AppliedPose* p = standing.AppliedTo(id))
      one.pose = p->transform, one.mechanismMove = p->mechanismMove;
    else if (const StandingRecord::Placement* placed = change.placementSerial ? standing.PlacementOf(id) : nullptr)
      one.placed = true, one.placement = *placed;
    one.posed = standing.AppliedTo(id) || standing.PosedByShape(id);
  }
  return kept;
}

// The same transform to within the last bits.
bool SameFrame(const ON_Xform& a, const ON_Xform& b) {
  if (a == b) return true;
  ON_Xform between = a;
  return between.Invert() && IsIdentityXform(b * between, kIdentityXformTolerance);
}

ConstraintReadings TakeConstraintReadings(const CRhinoDoc& doc) {
  return {Constraints().TransformsTaken(doc), Constraints().PosesLastRead(doc)};
}

// The constraint passes' record of the objects whose changes were given
// back, as found: the pose between took their hand moves for dropped (a move
// it does not find is none it has led) and read them where the pose without
// the change put them. Standing as found again, they are neither news to the
// next pass, which would lead by a move it had led already and place every
// other follower afresh (a hand turn a Follow leaves over its placement
// gone), nor moved since the last pass.
void GiveConstraintReadingsBack(const CRhinoDoc& doc, const ConstraintReadings& found,
                                const UuidMap<KeptUserChange>& kept) {
  if (kept.empty()) return;
  UuidMap<ON_Xform> taken = Constraints().TransformsTaken(doc);
  UuidMap<ON_Xform> read = Constraints().PosesLastRead(doc);
  for (const auto& [id, one] : kept) {
    if (const auto was = found.transformsTaken.find(id); was != found.transformsTaken.end())
      taken[id] = was->second;
    else
      taken.erase(id);
    if (const auto was = found.posesRead.find(id); was != found.posesRead.end() && !read.empty())
      read[id] = was->second;
  }
  Constraints().GiveBackTransformsTaken(doc, taken);
  // None read since (a cache the pose emptied): the next pass places every follower afresh.
  if (!read.empty()) Constraints().GiveBackPosesLastRead(doc, read);
}

// The held changes of the objects an edit did not change, given back after
// the pose that shows the edit (see SeekKeepingOthersChanges).
class OthersChangesKept {
 public:
  OthersChangesKept(AnimationManager& manager, CRhinoDoc* doc, const UuidSet& animatedAnew)
      : manager(manager), doc(doc) {
    // Inside a pass a seek only waits for the outer one: nothing is posed yet.
    if (!doc || manager.IsSeeking() || manager.IsApplyingTransforms()) return;
    const StandingRecord& standing = manager.Pass().Standing();
    kept = HeldChanges(standing);
    for (auto it = kept.begin(); it != kept.end();) {
      if (animatedAnew.count(it->first)) {
        it = kept.erase(it);
        continue;
      }
      if (const AppliedPose* p = standing.AppliedTo(it->first)) posesBefore[it->first] = *p;
      ++it;
    }
    if (!kept.empty()) found = TakeConstraintReadings(*doc);
  }
  ~OthersChangesKept() {
    if (kept.empty()) return;
    const StandingRecord& standing = manager.Pass().Standing();
    for (auto it = kept.begin(); it != kept.end();) {
      const auto before = posesBefore.find(it->first);
      const AppliedPose* now = standing.AppliedTo(it->first);
      // Posed otherwise than before, or no longer posed (a track of its own
      // hidden, its keys gone): the edit changed the object's animation, and
      // the object follows it as it follows any pose. A change made over the
      // animation with no pose under it (a document just opened) is kept
      // where the pose gives the object one.
      // A follower the constraint pass placed again where it placed it
      // before is placed as before; one it did not place again still
      // stands with its change, which the record still holds.
      const StandingRecord::Placement* placed = standing.PlacementOf(it->first);
      const bool asBefore = before != posesBefore.end() ? now && SamePoseAfterAnEdit(it->first, before->second, *now)
                            : now                       ? it->second.change.overAnimation
                            : it->second.placed         ? placed && placed->serial != it->second.placement.serial &&
                                                      SameFrame(placed->frame, it->second.placement.frame)
                                                : standing.PosedByShape(it->first);
      it = asBefore ? std::next(it) : kept.erase(it);
    }
    GiveBackUserChanges(manager, *doc, kept);
    GiveConstraintReadingsBack(*doc, found, kept);
  }
  OthersChangesKept(const OthersChangesKept&) = delete;
  OthersChangesKept& operator=(const OthersChangesKept&) = delete;

 private:
  AnimationManager& manager;
  CRhinoDoc* doc;
  UuidMap<KeptUserChange> kept;
  UuidMap<AppliedPose> posesBefore;
  ConstraintReadings found;
};

// The world move that puts an object the pass posed again at `now` back where
// the pose it held when the change was kept put it, the mechanism's answer in
// it: none where that pose held no answer, or the pass gave another pose.
std::optional<ON_Xform> AnswerKeptOver(const KeptUserChange& kept, const AppliedPose& now) {
  if (IsIdentityXform(kept.mechanismMove, kIdentityXformTolerance)) return std::nullopt;
  ON_Xform passBefore = kept.mechanismMove;
  if (!passBefore.Invert()) return std::nullopt;
  passBefore = passBefore * kept.pose;
  if (!SameFrame(passBefore, now.PassTransform())) return std::nullopt;
  ON_Xform back = now.transform;
  if (!back.Invert()) return std::nullopt;
  const ON_Xform answer = kept.pose * back;
  if (!answer.IsValid() || IsIdentityXform(answer, kIdentityXformTolerance)) return std::nullopt;
  return answer;
}

}  // namespace

bool SamePoseAfterAnEdit(const ON_UUID& objectId, const AppliedPose& a, const AppliedPose& b) {
  // A member's own track measures from rest as its group's drive does (the
  // drive carries on a record of either, `DrivenBy`): a group made or undone
  // around the member since hands the pose from the one to the other, which
  // is no edit of its animation.
  const auto own = [&](const AppliedPose& p) { return ON_UuidCompare(p.driverId, objectId) == 0; };
  if (ON_UuidCompare(a.driverId, b.driverId) != 0 && !own(a) && !own(b)) return false;
  if (a.pivot.IsValid() != b.pivot.IsValid()) return false;
  if (a.pivot.IsValid() && !(a.pivot.DistanceTo(b.pivot) <=
                             kIdentityXformTolerance * std::fmax(1.0, a.pivot.DistanceTo(ON_3dPoint::Origin))))
    return false;
  // A mechanism's move folded into either pose is its answer to where the
  // object stood, not the animation's pose: the pass gave the same one.
  return SameFrame(a.PassTransform(), b.PassTransform());
}

void GiveBackUserChanges(AnimationManager& manager, CRhinoDoc& doc, const UuidMap<KeptUserChange>& kept) {
  if (kept.empty()) return;
  const InternalTransformScope internal(&manager);
  const UndoRecordingPause engineOwn(doc);
  StandingRecord& standing = manager.Pass().Standing();
  // A cage's control before its captives.
  std::vector<const std::pair<const ON_UUID, KeptUserChange>*> ordered;
  for (const auto& entry : kept) ordered.push_back(&entry);
  PutMorphControlsFirst(doc, ordered.begin(), ordered.end(), [](const auto* entry) { return entry->first; });
  bool mechanismBody = false;
  for (const auto* entry : ordered) {
    const ON_UUID& id = entry->first;
    const KeptUserChange& one = entry->second;
    // A follower no placement moved since stands with its change still.
    if (one.placed && !standing.AppliedTo(id) && standing.UserChangeOf(id)) continue;
    // An object the pass shaped again stands at its new shape, as one posed again does.
    if (!standing.AppliedTo(id) && !standing.PosedByShape(id) && !(one.placed && standing.PlacementOf(id))) {
      // Nothing took the change back: moved by it again, the object would carry it twice.
      if (!one.posed)
        manager.GiveBackUserChange(id, one.change);
      else
        TransformDocumentObject(doc, id, one.change.xform * one.pose);
      continue;
    }
    // Posed as before, it stands again where the mechanism's answer put it:
    // that answer goes back into its pose first, before the change it
    // followed (`MechanismMoved` conjugates a move by a change it finds).
    if (const AppliedPose* now = standing.AppliedTo(id); now && one.posed)
      if (const std::optional<ON_Xform> answer = AnswerKeptOver(one, *now))
        if (TransformDocumentObject(doc, id, *answer)) standing.MechanismMoved(id, *answer);
    if (TransformDocumentObject(doc, id, one.change.xform)) {
      manager.GiveBackUserChange(id, one.change);
      mechanismBody = mechanismBody || Mechanisms().IsObjectConstrained(doc, id);
    }
  }
  // The objects stand where the hand left them again, as after the user's
  // own move: a mechanism answers it as it answered that move (a body pinned
  // to a keyed crank the hand moved goes with the crank), which the pose
  // before the give-back had undone. The pose solved the others for the body
  // without its change: the answer starts from the arrangement at rest, as
  // an Undo's answer to a change it gives back does, so the same change
  // given back stands the bodies alike whichever gave it back.
  if (mechanismBody) Mechanisms().SolveFromRestNext(doc);
  manager.RequestConstraintReapply();
}

UserChangesKeptScope::UserChangesKeptScope(AnimationManager* manager, CRhinoDoc* document)
    : manager(manager), document(document) {
  if (manager && document) kept = HeldChanges(manager->Pass().Standing());
  if (!kept.empty()) found = TakeConstraintReadings(*document);
}

UserChangesKeptScope::UserChangesKeptScope(AnimationManager* manager)
    : UserChangesKeptScope(manager, RhinoApp().ActiveDoc()) {}

UserChangesKeptScope::~UserChangesKeptScope() {
  if (!manager || !document) return;
  GiveBackUserChanges(*manager, *document, kept);
  GiveConstraintReadingsBack(*document, found, kept);
}

bool SeekKeepingOthersChanges(AnimationManager& manager, CRhinoDoc* doc, double time, const UuidSet& animatedAnew) {
  const OthersChangesKept kept(manager, doc, animatedAnew);
  return manager.Seek(time);
}

void ApplyTransformsKeepingOthersChanges(AnimationManager& manager, CRhinoDoc* doc, const UuidSet& animatedAnew) {
  const OthersChangesKept kept(manager, doc, animatedAnew);
  manager.ApplyTransforms();
}
