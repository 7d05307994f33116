#include "evaluation/UserChangesGiveBack.h"

#include "animation/AnimationManager.h"
#include "evaluation/FrameHelpers.h"
#include "common/UndoRecordingPause.h"
#include "rh_app.h"
#include "rh_doc.h"

void GiveBackUserChanges(AnimationManager& manager, CRhinoDoc& doc, const UuidMap<KeptUserChange>& kept) {
  if (kept.empty()) return;
  const InternalTransformScope internal(&manager);
  const UndoRecordingPause engineOwn(doc);
  StandingRecord& standing = manager.Pass().Standing();
  for (const auto& [id, one] : kept) {
    // An object the pass shaped again stands at its new shape, as one posed again does.
    if (!standing.AppliedTo(id) && !standing.PosedByShape(id)) {
      TransformDocumentObject(doc, id, one.change.xform * one.pose);
      continue;
    }
    if (TransformDocumentObject(doc, id, one.change.xform)) standing.GiveBackUserChange(id, one.change);
  }
}

UserChangesKeptScope::UserChangesKeptScope(AnimationManager* manager, CRhinoDoc* document)
    : manager(manager), document(document) {
  if (!manager || !document) return;
  const StandingRecord& standing = manager->Pass().Standing();
  for (auto& [id, change] : standing.ChangesOverPoses()) {
    KeptUserChange& one = kept[id];
    one.change = change;
    if (const AppliedPose* p = standing.AppliedTo(id)) one.pose = p->transform;
  }
}

UserChangesKeptScope::UserChangesKeptScope(AnimationManager* manager)
    : UserChangesKeptScope(manager, RhinoApp().ActiveDoc()) {}

UserChangesKeptScope::~UserChangesKeptScope() {
  if (manager && document) GiveBackUserChanges(*manager, *document, kept);
}
