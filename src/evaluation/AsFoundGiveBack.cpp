// The give-back of the scene and the standing record as a reading found
// them.
#include "evaluation/AsFoundGiveBack.h"

#include "animation/AnimationManager.h"
#include "animation/StandingRecord.h"
#include "animation/UuidMaps.h"
#include "evaluation/ObjectsAsFound.h"

class AsFoundGiveBackScope::Keeper {
 public:
  Keeper(AnimationManager& manager, CRhinoDoc& document) : manager(manager), objects(manager, document) {
    const StandingRecord& standing = manager.Pass().Standing();
    poses = standing.Applied().Sorted();
    changes = standing.HeldChanges();
  }

  void GiveBack() {
    // Each object the reading changed, exactly as it stood at its start: its
    // shape (with the base point it carries) and its attributes (its
    // visibility, a proxy's or its source's, and its user strings), and the
    // rest shapes of the deformed objects, which the reading's reset forgot.
    objects.GiveBack();
    GiveRecordBack();
  }

 private:
  // The record as the start found it: the poses the last passes gave (the
  // seek back wrote its own), and every hand change that held, each over the
  // pose it followed, the objects already standing with it.
  void GiveRecordBack() {
    StandingRecord& standing = manager.Pass().Standing();
    for (const auto& [id, pose] : standing.Applied().Sorted())
      if (!poses.count(id)) standing.DropPose(id);
    for (const auto& [id, pose] : poses) standing.GiveBackPose(id, pose);
    for (const auto& [id, change] : changes) manager.GiveBackUserChange(id, change);
  }

  AnimationManager& manager;
  ObjectsAsFound objects;
  UuidMap<AppliedPose> poses;
  UuidMap<UserChange> changes;
};

AsFoundGiveBackScope::AsFoundGiveBackScope(AnimationManager* manager, CRhinoDoc* document) {
  if (manager && document) keeper = std::make_unique<Keeper>(*manager, *document);
}

AsFoundGiveBackScope::~AsFoundGiveBackScope() {
  if (keeper) keeper->GiveBack();
}
