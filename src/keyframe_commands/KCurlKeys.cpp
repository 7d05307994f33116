/*
 * Finds the Curl1 controllers that a selection involves and keys their channel values at the
 * manager's current time. The search splits the selection into controllers to key and ids that K
 * must no longer record itself. The keying loop then tries the controllers one by one, and a
 * controller that fails does not stop the rest. The timeline, the view and the document's modified
 * flag are touched only when at least one key was written.
 */
#include "keyframe_commands/KCurlKeys.h"

#include "animation/AnimationIdleSteps.h"
#include "animation/AnimationTrack.h"
#include "animation/DeformToolService.h"
#include "common/Localization.h"
#include "deform/CurlStorage.h"
#include "deform_commands/CurlKeying.h"
#include "evaluation/CurlBindings.h"
#include "common/TimelinePanelService.h"

namespace vorlane::commands {

namespace {
bool IsLiveController(CRhinoDoc& doc, const ON_UUID& id) {
  const CRhinoObject* object = ON_UuidIsNil(id) ? nullptr : doc.LookupObject(id);
  return object && !object->IsDeleted() && DeformTools().IsCurlController(*object);
}
}  // namespace

CurlSelection FindCurlControllersToKey(CRhinoDoc& doc, const UuidSet& selectedIds) {
  CurlSelection out;
  for (const ON_UUID& id : selectedIds) {
    const CRhinoObject* object = doc.LookupObject(id);
    if (!object || object->IsDeleted()) continue;
    if (DeformTools().IsCurlController(*object)) {
      out.controllers.insert(id);
      out.handledIds.insert(id);
      continue;
    }
    // Only controllers bound to the object: a user's copy of a target names them too.
    const std::vector<ON_UUID> bound = BoundCurlControllers(doc, *object);
    // A set, so a controller shared by several targets is keyed once: two selected meshes bound to
    // one controller give one controller and two handled ids.
    out.controllers.insert(bound.begin(), bound.end());
    // An object without a bound controller stays in K's own selection and is recorded there.
    if (!bound.empty()) out.handledIds.insert(id);
  }
  return out;
}

bool KeyCurlController(CRhinoDoc& doc, AnimationManager& manager, const ON_UUID& controllerId) {
  if (!IsLiveController(doc, controllerId)) return false;
  AnimationManager::ChannelMap channels;
  // The shell's channel reader reads the controller's parameters and turns them into channels.
  if (!manager.ReadChannelValues(doc.LookupObject(controllerId), channels) || channels.empty()) return false;
  // The key must be in the track before the refresh below, which shows the targets in their keyed
  // state.
  if (!AddCurlKeyframe(manager, controllerId, channels, manager.GetCurrentTime())) return false;
  // Its targets show the keyed state at once.
  RefreshCurlController(manager, doc, controllerId);
  return true;
}

int KeyCurlControllers(CRhinoDoc& doc, AnimationManager& manager, const UuidSet& controllers) {
  int keyed = 0;
  for (const ON_UUID& id : controllers)
    if (KeyCurlController(doc, manager, id)) ++keyed;
  if (keyed == 0) {
    RhinoApp().Print(L"%ls", Tr(L"msg.k.curl1.add_failed", L"K: Curl1 failed to add keyframes.\n").Array());
    return 0;
  }
  TimelinePanel().OpenTimelineTab();
  TimelinePanel().RefreshTimeline();
  doc.Redraw();
  doc.SetModifiedFlag();
  RhinoApp().Print(L"%ls", TrFormat(L"msg.k.curl1.added_keys_fmt", L"K: Curl1 added %d keyframe(s).\n", keyed).Array());
  return keyed;
}

}  // namespace vorlane::commands
