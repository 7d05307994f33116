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

void PoseWhenActive(const CRhinoDoc& doc) { Waiting().try_emplace(doc.RuntimeSerialNumber()); }

bool UserChangesWait(const CRhinoDoc& doc) { return Waiting().count(doc.RuntimeSerialNumber()) > 0; }

namespace {

// The same box within the rounding of a pass that puts an object back where
// it stood.
bool SameBox(const ON_BoundingBox& a, const ON_BoundingBox& b) {
  if (a.IsValid() != b.IsValid()) return false;
  if (!a.IsValid()) return true;
  const double tolerance = 1e-9 * (1.0 + a.Diagonal().Length() + a.Center().DistanceTo(ON_3dPoint::Origin));
  return a.m_min.DistanceTo(b.m_min) <= tolerance && a.m_max.DistanceTo(b.m_max) <= tolerance;
}

// A document read without the part: the pass at the saved time gives the
// record the poses the objects stand at. Where the pass puts every object
// where the file holds it, the record keeps those poses; each object is put
// back exactly as stored (the pass's rounding is not the file's). Where the
// file holds an object elsewhere (a change a document saved before the part
// existed kept), the passes cannot tell its pose from the change: every
// object stays as the file holds it and the record forgets the poses, as
// before.
void PoseWhereTheFilePutTheObjects(CRhinoDoc& doc, AnimationManager& manager) {
  struct Stored {
    std::unique_ptr<ON_Geometry> geometry;
    ON_3dmObjectAttributes attributes;
    ON_BoundingBox box;
  };
  UuidMap<Stored> stored;
  CRhinoObjectIterator it(doc, CRhinoObjectIterator::undeleted_objects,
                          CRhinoObjectIterator::active_and_reference_objects);
  for (const CRhinoObject* object = it.First(); object; object = it.Next()) {
    if (object->IsDeleted() || !object->Geometry()) continue;
    std::unique_ptr<ON_Geometry> geometry(static_cast<ON_Geometry*>(object->Geometry()->DuplicateObject()));
    if (!geometry) continue;
    KeepCopyCounts(*object->Geometry(), *geometry);
    const ON_BoundingBox box = geometry->BoundingBox();
    stored[object->Id()] = {std::move(geometry), object->Attributes(), box};
  }
  manager.Seek(manager.GetCurrentTime());
  bool whereTheFileHoldsThem = true;
  std::vector<ON_UUID> moved;
  for (const auto& [id, object] : stored) {
    const CRhinoObject* now = doc.LookupObject(id);
    if (!now || now->IsDeleted() || !now->Geometry()) continue;
    const ON_BoundingBox box = now->Geometry()->BoundingBox();
    if (!SameBox(box, object.box)) whereTheFileHoldsThem = false;
    if (!(box.m_min == object.box.m_min && box.m_max == object.box.m_max) ||
        now->Attributes().IsVisible() != object.attributes.IsVisible())
      moved.push_back(id);
  }
  const InternalTransformScope internal(&manager);
  const UndoRecordingPause engineOwn(doc);
  for (const ON_UUID& id : moved) {
    Stored& object = stored.at(id);
    if (ReplaceObjectGeometryOwned(&manager, doc, id, std::move(object.geometry)))
      doc.ModifyObjectAttributes(CRhinoObjRef(id), object.attributes, true);
  }
  if (!whereTheFileHoldsThem) manager.Pass().Clear();
}

}  // namespace

void StandOpenedUserChangesAgain() {
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  AnimationManager* manager = TamsorinPlugIn().GetAnimationManager();
  if (!doc || !manager) return;
  const auto found = Waiting().find(doc->RuntimeSerialNumber());
  if (found == Waiting().end()) return;
  const UuidMap<UserChange> changes = std::move(found->second);
  Waiting().erase(found);
  if (changes.empty()) {
    PoseWhereTheFilePutTheObjects(*doc, *manager);
    return;
  }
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
