#include "plugin/OpenedUserChanges.h"

#include <map>
#include <memory>

#include "animation/AnimationManager.h"
#include "animation/UserChangePart.h"
#include "evaluation/EvaluationPass.h"
#include "evaluation/FrameHelpers.h"
#include "evaluation/ShapeReplay.h"
#include "common/UndoRecordingPause.h"
#include "plugin/TamsorinPlugIn.h"
#include "rhinoSdk.h"

namespace vorlane::plugin {

namespace {

// The changes read with each document that wait for it to be the active
// one, by the documents' runtime serial numbers.
std::map<unsigned int, UuidMap<UserChange>>& Waiting() {
  static std::map<unsigned int, UuidMap<UserChange>> waiting;
  return waiting;
}

// A duplicate's user data count one copy more than the original's; the
// geometry put back is the file's own, so it keeps the counts the file holds
// and the next Save writes what the Open read.
void KeepCopyCounts(const ON_Object& original, ON_Object& duplicate) {
  for (int i = 0; i < duplicate.UserDataCount(); ++i)
    if (ON_UserData* data = duplicate.UserDataAt(i))
      if (const ON_UserData* was = original.GetUserData(data->m_userdata_uuid))
        data->m_userdata_copycount = was->m_userdata_copycount;
}

}  // namespace

bool ReadUserChanges(CRhinoDoc& doc, ON_BinaryArchive& archive) {
  UuidMap<UserChange> changes;
  if (!ReadUserChangePart(archive, changes)) {
    ForgetUserChanges(doc);
    return false;
  }
  Waiting()[doc.RuntimeSerialNumber()] = std::move(changes);
  return true;
}

bool WriteUserChanges(const CRhinoDoc& doc, ON_BinaryArchive& archive) {
  const auto waiting = Waiting().find(doc.RuntimeSerialNumber());
  if (waiting != Waiting().end()) return WriteUserChangePart(archive, waiting->second);
  const AnimationManager* manager = TamsorinPlugIn().GetAnimationManager();
  if (!manager || RhinoApp().ActiveDoc() != &doc) return true;
  return WriteUserChangePart(archive, manager->Pass().Standing().ChangesOverPoses());
}

void ForgetUserChanges(const CRhinoDoc& doc) { Waiting().erase(doc.RuntimeSerialNumber()); }

bool UserChangesWait(const CRhinoDoc& doc) { return Waiting().count(doc.RuntimeSerialNumber()) > 0; }

void StandOpenedUserChangesAgain() {
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  AnimationManager* manager = TamsorinPlugIn().GetAnimationManager();
  if (!doc || !manager) return;
  const auto found = Waiting().find(doc->RuntimeSerialNumber());
  if (found == Waiting().end()) return;
  const UuidMap<UserChange> changes = std::move(found->second);
  Waiting().erase(found);
  // Each changed object as the file holds it, put back exactly once P is
  // known: taken back by its change and carried again, it would come back
  // off by the rounding of the two products.
  struct Stored {
    std::unique_ptr<ON_Geometry> geometry;
    ON_3dmObjectAttributes attributes;
  };
  UuidMap<Stored> stored;
  {
    // The plug-in's own moves: no watcher takes them for the user's.
    const InternalTransformScope internal(manager);
    const UndoRecordingPause engineOwn(*doc);
    for (const auto& [id, change] : changes) {
      const CRhinoObject* object = doc->LookupObject(id);
      ON_Xform back = change.xform;
      if (!object || object->IsDeleted() || !object->Geometry() || !back.Invert()) continue;
      std::unique_ptr<ON_Geometry> geometry(static_cast<ON_Geometry*>(object->Geometry()->DuplicateObject()));
      if (geometry) KeepCopyCounts(*object->Geometry(), *geometry);
      stored[id] = {std::move(geometry), object->Attributes()};
      TransformDocumentObject(*doc, id, back);
    }
  }
  // The pass at the saved time poses every object, and so gives each its P.
  manager->Seek(manager->GetCurrentTime());
  const InternalTransformScope internal(manager);
  const UndoRecordingPause engineOwn(*doc);
  for (auto& [id, object] : stored)
    if (ReplaceObjectGeometryOwned(manager, *doc, id, std::move(object.geometry)) &&
        doc->ModifyObjectAttributes(CRhinoObjRef(id), object.attributes, true))
      manager->GiveBackUserChange(id, changes.at(id));
}

}  // namespace vorlane::plugin
