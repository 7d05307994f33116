#include "plugin/OpenedUserChanges.h"

#include <map>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/UserChangePart.h"
#include "evaluation/EvaluationPass.h"
#include "evaluation/FrameHelpers.h"
#include "evaluation/ObjectsAsFound.h"
#include "common/UndoRecordingPause.h"
#include "plugin/TamsorinPlugIn.h"
#include "rhinoSdk.h"

namespace vorlane::plugin {

namespace {

// What the standing record stored with a document: its changes, and
// whether the scene stood at rest.
struct StoredStanding {
  UuidMap<UserChange> changes;
  bool atRest = false;
};

// The standing read with each document that waits for it to be the active
// one, by the documents' runtime serial numbers.
std::map<unsigned int, StoredStanding>& Waiting() {
  static std::map<unsigned int, StoredStanding> waiting;
  return waiting;
}

}  // namespace

bool ReadUserChanges(CRhinoDoc& doc, ON_BinaryArchive& archive) {
  StoredStanding stored;
  if (!ReadUserChangePart(archive, stored.changes, &stored.atRest)) {
    ForgetUserChanges(doc);
    return false;
  }
  Waiting()[doc.RuntimeSerialNumber()] = std::move(stored);
  return true;
}

bool WriteUserChanges(const CRhinoDoc& doc, ON_BinaryArchive& archive) {
  const auto waiting = Waiting().find(doc.RuntimeSerialNumber());
  if (waiting != Waiting().end()) return WriteUserChangePart(archive, waiting->second.changes, waiting->second.atRest);
  const AnimationManager* manager = TamsorinPlugIn().GetAnimationManager();
  if (!manager || RhinoApp().ActiveDoc() != &doc) return true;
  const StandingRecord& standing = manager->Pass().Standing();
  UuidMap<UserChange> changes = standing.ChangesOverPoses();
  // The Open's pass gives an object its pass's pose alone: the mechanism's
  // answer to a hand change, folded into the pose (a keyed crank moved off
  // its pins and put back on them), is stored with the change over that
  // pose, so the object stands at the change over the Open's P where it
  // stood. Stored apart from it, the next seek took the hand's move back
  // from where the pins had put the crank, and left it off its key.
  for (auto& [id, change] : changes)
    if (const AppliedPose* pose = standing.AppliedTo(id);
        pose && pose->mechanismMove != ON_Xform::IdentityTransformation)
      change.xform = change.xform * pose->mechanismMove;
  return WriteUserChangePart(archive, changes, !manager->IsPlaying() && manager->StandsAtRest());
}

void ForgetUserChanges(const CRhinoDoc& doc) { Waiting().erase(doc.RuntimeSerialNumber()); }

bool UserChangesWait(const CRhinoDoc& doc) { return Waiting().count(doc.RuntimeSerialNumber()) > 0; }

void PoseWhenActive(const CRhinoDoc& doc) { Waiting().try_emplace(doc.RuntimeSerialNumber()); }

void StandOpenedUserChangesAgain() {
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  AnimationManager* manager = TamsorinPlugIn().GetAnimationManager();
  if (!doc || !manager) return;
  const auto found = Waiting().find(doc->RuntimeSerialNumber());
  if (found == Waiting().end()) return;
  const UuidMap<UserChange> changes = std::move(found->second.changes);
  const bool atRest = found->second.atRest;
  Waiting().erase(found);
  // Every object the pass changes, as the file holds it, is put back exactly
  // once P is known: the pass's rounding is not the file's, and it changes
  // more than shapes (a proxy's visibility, user strings, copy counts).
  ObjectsAsFound asStored(*manager, *doc);
  UuidSet takenBack;
  {
    // The plug-in's own moves: no watcher takes them for the user's.
    const InternalTransformScope internal(manager);
    const UndoRecordingPause engineOwn(*doc);
    for (const auto& [id, change] : changes) {
      const CRhinoObject* object = doc->LookupObject(id);
      ON_Xform back = change.xform;
      if (!object || object->IsDeleted() || !object->Geometry() || !back.Invert()) continue;
      if (TransformDocumentObject(*doc, id, back)) takenBack.insert(id);
    }
  }
  // The pass at the saved time poses every object, and so gives each its P;
  // a scene saved at rest stands at rest there again, as a Stop left it.
  if (atRest)
    manager->ReturnToRestAt(manager->GetCurrentTime());
  else
    manager->Seek(manager->GetCurrentTime());
  // An object the file holds elsewhere than the pass puts it (with no change
  // stored: a document saved before the changes were, or an object a pass
  // left elsewhere than its next pose would) stands where the file holds it,
  // at no pose the record could hold: the passes cannot tell its pose from a
  // change, so the record keeps none for it, as it knew none before.
  std::vector<ON_UUID> elsewhere;
  for (const ON_UUID& id : asStored.MovedApart(kPassRounding))
    if (!takenBack.count(id)) elsewhere.push_back(id);
  asStored.GiveBack();
  for (const ON_UUID& id : elsewhere) manager->Pass().Standing().DropPose(id);
  // The change was stored over the pass's own pose; the pass here folds the
  // mechanism's moves of the saved time into P again (a keyed crank its keys
  // turn off its pin, brought back onto it), so the change given back over
  // that P leaves them out. Given back whole, the object stood at the change
  // over the pose with those moves twice in the record, and the next seek
  // put the crank off its key by them.
  const StandingRecord& standing = manager->Pass().Standing();
  for (const ON_UUID& id : takenBack) {
    UserChange change = changes.at(id);
    if (const AppliedPose* pose = standing.AppliedTo(id);
        pose && pose->mechanismMove != ON_Xform::IdentityTransformation) {
      ON_Xform back = pose->mechanismMove;
      if (back.Invert()) change.xform = change.xform * back;
    }
    manager->GiveBackUserChange(id, change);
  }
}

}  // namespace vorlane::plugin
