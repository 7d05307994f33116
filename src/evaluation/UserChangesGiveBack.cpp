#include "evaluation/UserChangesGiveBack.h"

#include "animation/AnimationManager.h"
#include "evaluation/FrameHelpers.h"
#include "evaluation/UndoRecordingPause.h"
#include "rh_doc.h"

void GiveBackUserChanges(AnimationManager& manager, CRhinoDoc& doc, const UuidMap<UserChange>& changes) {
  if (changes.empty()) return;
  const InternalTransformScope internal(&manager);
  const UndoRecordingPause engineOwn(doc);
  StandingRecord& standing = manager.Pass().Standing();
  for (const auto& [id, change] : changes)
    if (TransformDocumentObject(doc, id, change.xform)) standing.GiveBackUserChange(id, change);
}

UserChangesKeptScope::UserChangesKeptScope(AnimationManager* manager, CRhinoDoc* document)
    : manager(manager), document(document) {
  if (manager && document) changes = manager->Pass().Standing().ChangesOverPoses();
}

UserChangesKeptScope::~UserChangesKeptScope() {
  if (manager && document) GiveBackUserChanges(*manager, *document, changes);
}
