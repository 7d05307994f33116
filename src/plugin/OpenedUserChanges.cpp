#include "plugin/OpenedUserChanges.h"

#include <cstring>
#include <map>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/MechanismService.h"
#include "animation/TrackKinds.h"
#include "animation/StandingRecord.h"
#include "animation/UserChangePart.h"
#include "evaluation/EvaluationPass.h"
#include "evaluation/FrameHelpers.h"
#include "evaluation/ObjectsAsFound.h"
#include "common/TransformMath.h"
#include "common/XYZFrame.h"
#include "common/UndoRecordingPause.h"
#include "evaluation/StandingInference.h"
#include "plugin/TamsorinPlugIn.h"
#include "rhinoSdk.h"
#include "xyz/BasePointInterop.h"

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

// The changes an Open found on objects the file holds elsewhere than its
// pass puts them, with none stored, by the documents' runtime serial numbers.
std::map<unsigned int, UuidMap<UserChange>>& Found() {
  static std::map<unsigned int, UuidMap<UserChange>> found;
  return found;
}

// The change as the Open found it, untouched since: the record holds it
// with its one part made in no record, the same transform.
bool HeldAsFound(const UserChange& change, const UserChange& asFound) {
  return change.parts.size() == 1 && change.parts.front().record == 0 &&
         std::memcmp(&change.xform, &asFound.xform, sizeof(ON_Xform)) == 0;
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
  if (const auto found = Found().find(doc.RuntimeSerialNumber()); found != Found().end())
    for (const auto& [id, asFound] : found->second)
      if (const auto held = changes.find(id); held != changes.end() && HeldAsFound(held->second, asFound))
        changes.erase(held);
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

void ForgetUserChanges(const CRhinoDoc& doc) {
  Waiting().erase(doc.RuntimeSerialNumber());
  Found().erase(doc.RuntimeSerialNumber());
}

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
  // An object the file holds elsewhere than the pass puts it, with no change
  // stored (a document saved before the changes were, or an object a pass
  // left elsewhere than its next pose would), stands where the file holds it.
  // Where one transform of the rest of its own track, posed by the P the pass
  // gave it, explains the shape the file holds, that transform is the change
  // the user saw on it, noted once here over that P as the watcher would have
  // noted it: every reader (K, a group's test of members moved apart, the
  // reset) then finds it as in the session that saved the document, and the
  // next pass drops it. The shape the pass left is no witness: a pass
  // from where an unrecorded object stands moves it by what it infers of its
  // pose. Any other object is at no pose the record could hold: it keeps
  // none for it.
  const StandingRecord& standing = manager->Pass().Standing();
  std::vector<ON_UUID> elsewhere;
  UuidMap<UserChange> foundChanges;
  for (const ON_UUID& id : asStored.MovedApart(kPassRounding)) {
    if (takenBack.count(id)) continue;
    const CRhinoObject* object = doc->LookupObject(id);
    const ON_Geometry* stored = asStored.FoundShape(id);
    const AppliedPose* pose = standing.AppliedTo(id);
    const AnimationTrack* track = manager->GetTrack(id, TrackType::QuaternionKey);
    UserChange change;
    // A mechanism's body stands where its solve left it, not by its track
    // alone: its place is the solver's answer, no change of the user's.
    if (object && !object->IsDeleted() && stored && pose && track && !Mechanisms().IsObjectConstrained(*doc, id) &&
        ON_UuidCompare(pose->driverId, id) == 0 && ON_UuidCompare(pose->objectId, id) == 0 &&
        ChangeFoundOverPose(*track, *object, *stored, pose->transform, change.xform) &&
        IsReversibleTransform(change.xform)) {
      change.time = manager->GetCurrentTime();
      change.transforms = 1;
      change.overAnimation = true;
      foundChanges.emplace(id, std::move(change));
    } else {
      elsewhere.push_back(id);
    }
  }
  asStored.GiveBack();
  for (const ON_UUID& id : elsewhere) manager->Pass().Standing().DropPose(id);
  for (auto& [id, change] : foundChanges) {
    // The change started from the base point it carried (else the box
    // centre), taken back by it: where the pose put it.
    const CRhinoObject* object = doc->LookupObject(id);
    XYZFrame base;
    ON_Xform back = change.xform;
    const ON_3dPoint carried =
        object && BasePointInterop::GetFrameFromUserData(object, base) && base.hasPoint && base.point.IsValid()
            ? base.point
            : (object ? object->BoundingBox().Center() : ON_3dPoint::UnsetPoint);
    if (carried.IsValid() && back.Invert()) change.pivot = back * carried;
    manager->GiveBackUserChange(id, change);
  }
  // Found, not stored: a Save leaves them out while they hold as found, so
  // the document keeps the bytes it was read with and the next Open finds
  // them again where the file holds the objects.
  if (!foundChanges.empty()) Found()[doc->RuntimeSerialNumber()] = std::move(foundChanges);
  // The change was stored over the pass's own pose; the pass here folds the
  // mechanism's moves of the saved time into P again (a keyed crank its keys
  // turn off its pin, brought back onto it), so the change given back over
  // that P leaves them out. Given back whole, the object stood at the change
  // over the pose with those moves twice in the record, and the next seek
  // put the crank off its key by them.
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
