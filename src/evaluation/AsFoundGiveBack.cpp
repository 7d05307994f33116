// The give-back of the scene and the standing record as a reading found
// them.
#include "evaluation/AsFoundGiveBack.h"

#include "animation/AnimationManager.h"
#include "animation/ConstraintService.h"
#include "animation/StandingRecord.h"
#include "animation/UuidMaps.h"
#include "evaluation/ObjectsAsFound.h"
#include "evaluation/UserChangesGiveBack.h"
#include "rh_doc.h"

class AsFoundGiveBackScope::Keeper {
 public:
  Keeper(AnimationManager& manager, CRhinoDoc& document)
      : manager(manager), document(document), objects(manager, document) {
    const StandingRecord& standing = manager.Pass().Standing();
    poses = standing.Applied().Sorted();
    placements = standing.Placements();
    changes = standing.HeldChanges();
    transformsTaken = Constraints().TransformsTaken(document);
    posesRead = Constraints().PosesLastRead(document);
    constraintsDue = manager.Transport().IsExternalTransformPending();
  }

  void Leave(const ON_UUID& id) { leave.insert(id); }

  void GiveBack() {
    // Each object the reading changed, exactly as it stood at its start: its
    // shape (with the base point it carries) and its attributes (its
    // visibility, a proxy's or its source's, and its user strings), and the
    // rest shapes of the deformed objects, which the reading's reset forgot.
    // What the command made or changed of its own stays as it left it.
    if (leave.empty())
      objects.GiveBack();
    else
      objects.GiveBackAllBut(leave);
    GiveRecordBack();
    GiveConstraintLeadsBack();
  }

 private:
  // The record as the start found it: the poses the last passes gave (the
  // seek back wrote its own) and the followers' placements, and every hand
  // change that held, each over the pose or placement it followed, the
  // objects already standing with it. The standing of the command's own
  // objects is what its seek back left.
  void GiveRecordBack() {
    StandingRecord& standing = manager.Pass().Standing();
    const auto own = [&](const ON_UUID& id) { return leave.count(id) > 0 || objects.Added().count(id) > 0; };
    for (const auto& [id, pose] : standing.Applied().Sorted())
      if (!poses.count(id) && !own(id)) standing.DropPose(id);
    for (const auto& [id, pose] : poses)
      if (!own(id)) standing.GiveBackPose(id, pose);
    const UuidMap<StandingRecord::Placement> placedNow = standing.Placements();
    for (const auto& [id, placement] : placedNow)
      if (!placements.count(id) && !own(id)) standing.ForgetPlacement(id);
    for (const auto& [id, placement] : placements)
      if (!own(id)) standing.GiveBackPlacement(id, placement);
    for (const auto& [id, change] : changes)
      if (!own(id)) manager.GiveBackUserChange(id, change);
  }

  // The constraint passes as the start found them: the reading's passes took
  // the user's moves no idle pass had led yet as consumed, and its reset
  // served the re-apply those moves asked for; the objects now stand as
  // found, unled, and the next pass leads by those moves as it would have.
  // The poses its passes read go too: compared with them, an object standing
  // as found would seem moved, and a follower standing with a hand change
  // over its placement (a Follow's turn) would be placed anew without it.
  // The command's own objects keep what its passes took and read of theirs.
  void GiveConstraintLeadsBack() {
    const auto own = [&](const ON_UUID& id) { return leave.count(id) > 0 || objects.Added().count(id) > 0; };
    Constraints().GiveBackTransformsTaken(document,
                                          AsFoundButOwn(transformsTaken, Constraints().TransformsTaken(document), own));
    // None read at the start: the next pass places every follower afresh, as it would have.
    Constraints().GiveBackPosesLastRead(
        document, posesRead.empty() ? posesRead : AsFoundButOwn(posesRead, Constraints().PosesLastRead(document), own));
    if (constraintsDue) manager.RequestConstraintReapply();
  }

  // The entries found at the start, but the command's own objects' as they are now.
  template <class Own>
  static UuidMap<ON_Xform> AsFoundButOwn(UuidMap<ON_Xform> found, const UuidMap<ON_Xform>& now, const Own& own) {
    std::erase_if(found, [&](const auto& entry) { return own(entry.first); });
    for (const auto& [id, xform] : now)
      if (own(id)) found[id] = xform;
    return found;
  }

  AnimationManager& manager;
  CRhinoDoc& document;
  ObjectsAsFound objects;
  UuidMap<AppliedPose> poses;
  UuidMap<StandingRecord::Placement> placements;
  UuidMap<UserChange> changes;
  UuidMap<ON_Xform> transformsTaken;
  UuidMap<ON_Xform> posesRead;
  bool constraintsDue = false;
  UuidSet leave;
};

AsFoundGiveBackScope::AsFoundGiveBackScope(AnimationManager* manager, CRhinoDoc* document) {
  if (manager && document) keeper = std::make_unique<Keeper>(*manager, *document);
}

AsFoundGiveBackScope::~AsFoundGiveBackScope() {
  if (keeper) keeper->GiveBack();
}

void AsFoundGiveBackScope::Leave(const ON_UUID& objectId) {
  if (keeper) keeper->Leave(objectId);
}

// ---- an edit's give-back ----

class EditGiveBackScope::Keeper {
 public:
  Keeper(AnimationManager& manager, CRhinoDoc& document)
      : manager(manager), document(document), objects(manager, document) {
    const StandingRecord& standing = manager.Pass().Standing();
    poses = standing.Applied().Sorted();
    changes = standing.HeldChanges();
    for (const auto& [id, change] : changes)
      if (!poses.count(id) && standing.PosedByShape(id)) shaped.insert(id);
  }

  void AnimationGoes(const ON_UUID& id) { goes.insert(id); }

  void GiveBack() {
    StandingRecord& standing = manager.Pass().Standing();
    const std::vector<ON_UUID> movedApart = objects.MovedApart(kPassRounding);
    const UuidSet moved(movedApart.begin(), movedApart.end());
    // Which objects the edit changed: those follow it; the rest are given back.
    UuidSet follow = goes;
    UuidSet wentWithChange;
    UuidMap<KeptUserChange> overNewPoses;
    for (const ON_UUID& id : moved) {
      if (goes.count(id)) continue;
      const auto before = poses.find(id);
      const AppliedPose* now = standing.AppliedTo(id);
      if (before != poses.end() && now && SamePoseAfterAnEdit(id, before->second, *now)) continue;
      follow.insert(id);
    }
    for (const auto& [id, pose] : poses) {
      const AppliedPose* now = standing.AppliedTo(id);
      if (goes.count(id) || !now || !SamePoseAfterAnEdit(id, pose, *now)) follow.insert(id);
    }
    for (const ON_UUID& id : follow) {
      const auto change = changes.find(id);
      if (change == changes.end()) continue;
      const auto before = poses.find(id);
      const bool wasPosed = before != poses.end() || shaped.count(id);
      const bool posedNow = standing.AppliedTo(id) || standing.PosedByShape(id);
      if (wasPosed && !posedNow)
        wentWithChange.insert(id);
      else if (posedNow) {
        KeptUserChange& kept = overNewPoses[id];
        kept.change = change->second;
        kept.pose = before != poses.end() ? before->second.transform : ON_Xform::IdentityTransformation;
      }
    }
    // An object whose animation went stands where the user saw it: as found.
    UuidSet leave;
    for (const ON_UUID& id : follow)
      if (!wentWithChange.count(id)) leave.insert(id);
    objects.GiveBackAllBut(leave);
    for (const auto& [id, pose] : poses)
      if (!follow.count(id)) standing.GiveBackPose(id, pose);
    for (const auto& [id, change] : changes)
      if (!follow.count(id)) manager.GiveBackUserChange(id, change);
    GiveBackUserChanges(manager, document, overNewPoses);
  }

 private:
  AnimationManager& manager;
  CRhinoDoc& document;
  ObjectsAsFound objects;
  UuidMap<AppliedPose> poses;
  UuidMap<UserChange> changes;
  UuidSet shaped;  // posed by its shape at the start, with a hand change
  UuidSet goes;
};

EditGiveBackScope::EditGiveBackScope(AnimationManager* manager, CRhinoDoc* document) {
  if (manager && document) keeper = std::make_unique<Keeper>(*manager, *document);
}

EditGiveBackScope::~EditGiveBackScope() {
  if (keeper) keeper->GiveBack();
}

void EditGiveBackScope::AnimationGoes(const ON_UUID& objectId) {
  if (keeper) keeper->AnimationGoes(objectId);
}
