/*
 * Decides which object a command acts on, and builds document string keys by joining a fixed
 * prefix to an id's text.
 */
#include "keyframe_commands/CommandTargets.h"

#include "animation/IdleQueues.h"

namespace vorlane::commands {

ON_UUID ResolveProxySource(const CRhinoDoc& document, const CRhinoObject& object) {
  const ON_UUID id = ResolveProxySourceId(object);
  if (ON_UuidCompare(id, object.Id()) != 0) {
    // Here the id differs from the object's own, so it must still name a live object; a deleted or
    // absent source falls through to the object itself.
    const CRhinoObject* source = document.LookupObject(id);
    if (source && !source->IsDeleted()) return id;
  }
  return object.Id();
}

namespace {
ON_wString KeyWithId(const wchar_t* prefix, const ON_UUID& id) {
  ON_wString key(prefix);
  key += ON_UuidToString(id);
  return key;
}
}  // namespace

ON_wString ClipTypeLabelKey(const ON_UUID& clipId) { return KeyWithId(L"Tamsorin.ClipTypeLabel.", clipId); }
ON_wString ClipTypeLabelHiddenKey(const ON_UUID& clipId) { return KeyWithId(L"Tamsorin.ClipTypeLabelHidden.", clipId); }

}  // namespace vorlane::commands
