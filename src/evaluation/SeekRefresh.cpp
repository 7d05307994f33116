// The refresh a Seek runs after its passes for the objects queued with
// AnimationManager::QueueRefreshOnSeek: a tick leaves history outputs and
// morph captives following the animated objects, and so must a seek.
#include "evaluation/EvaluationPass.h"
#include "evaluation/HistoryUpdate.h"
#include "rhinoSdk.h"

void EvaluationEngine::RefreshAfterSeek(AnimationManager& manager, CRhinoDoc& doc, const UuidSet& objectIds) {
  if (objectIds.empty()) return;
  RequestHistoryUpdateOrRun(doc, true);
  for (const ON_UUID& id : objectIds) {
    const CRhinoObject* object = doc.LookupObject(id);
    if (object && !object->IsDeleted() && CRhinoMorphControl::Cast(object)) manager.ApplyMorphControl(doc, object, 1);
  }
}
