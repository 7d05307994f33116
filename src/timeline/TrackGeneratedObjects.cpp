/*
 * Traces a track to the preview objects generated for it through user strings on the objects, not
 * through a list on the track. The finder turns the track id into its source object, then scans
 * the document for objects whose strings name that source. The deleter takes the finder's result,
 * and for the proxy the manager has registered it drops the registration and may show the source
 * again before deleting.
 */
#include "timeline/TrackGeneratedObjects.h"

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "common/MadeObjectMark.h"
#include "common/ProxyLink.h"
#include "rh_doc.h"
#include "rh_object.h"

namespace {

bool UserStringEquals(const CRhinoObject& object, const wchar_t* key, const ON_UUID& id) {
  ON_wString value;
  if (!object.Attributes().GetUserString(key, value)) return false;
  value.TrimLeftAndRight();
  // Text that is no GUID parses to the nil id; it cannot match, because the caller has already
  // turned away a nil source.
  return !value.IsEmpty() && ON_UuidFromString(value.Array()) == id;
}

bool UserStringIsOn(const CRhinoObject& object, const wchar_t* key) {
  ON_wString value;
  if (!object.Attributes().GetUserString(key, value)) return false;
  value.TrimLeftAndRight();
  // Any text but "0" counts as on after trimming, so "1" and "false" are on while " 0 " is off.
  return !value.IsEmpty() && value != L"0";
}

}  // namespace

std::vector<ON_UUID> FindObjectsGeneratedForTrack(CRhinoDoc& doc, AnimationManager& manager, const ON_UUID& trackId) {
  std::vector<ON_UUID> found;
  const AnimationTrack* track = manager.GetTrackById(trackId);
  if (!track || track->GetKind() != TrackType::GD2Clip) return found;
  const ON_UUID source = track->GetObjectId();
  if (ON_UuidIsNil(source)) return found;
  for (const CRhinoObject* object : doc.Objects()) {
    if (!object || object->IsDeleted()) continue;
    // A user's copy of the proxy carries its strings too; it is the user's.
    if (UserStringIsOn(*object, L"Tamsorin.GD2.AutoProxy") &&
        UserStringEquals(*object, L"Tamsorin.ProxySourceId", source) &&
        ReadMadeMark(object->Attributes(), object->Id()) != MadeMark::UserCopy)
      found.push_back(object->Id());
  }
  return found;
}

int DeleteObjectsGeneratedForTrack(CRhinoDoc& doc, AnimationManager& manager, const ON_UUID& trackId) {
  // The ids are gathered before anything is deleted, so the document's object list is not changed
  // while it is being walked.
  const std::vector<ON_UUID> doomed = FindObjectsGeneratedForTrack(doc, manager, trackId);
  if (doomed.empty()) return 0;
  const AnimationTrack* track = manager.GetTrackById(trackId);
  const ON_UUID source = track ? track->GetObjectId() : ON_nil_uuid;
  int deleted = 0;
  for (const ON_UUID& id : doomed) {
    if (manager.GetProxyForSource(source) == id) {
      manager.UnregisterProxy(source);
      // The proxy hid its source; a source the user hid stays hidden.
      const CRhinoObject* sourceObject = doc.LookupObject(source);
      if (sourceObject && !sourceObject->IsDeleted() && sourceObject->IsHidden() &&
          !HiddenAsChosen(sourceObject->Attributes(), false))
        doc.ShowObject(CRhinoObjRef(source));
    }
    if (doc.DeleteObject(CRhinoObjRef(id), true, true)) ++deleted;
  }
  return deleted;
}
