// Binding targets to a morph control: KZQ1's target lists, the host
// capture of each target and the command's result.
#include "deform_commands/MorphCageBinding.h"

#include "animation/AnimationManager.h"
#include "rhinoSdk.h"

std::vector<ON_UUID> MorphPickedTargetIds(const std::vector<CRhinoObjRef>& picked, const ON_UUID& skipId) {
  std::vector<ON_UUID> ids;
  ids.reserve(picked.size());
  for (const CRhinoObjRef& ref : picked) {
    // A grip reference names its owner: the grip stands for the object.
    const CRhinoObject* object = ref.Object();
    const ON_UUID id = object ? object->Id() : ref.ObjectUuid();
    if (ON_UuidIsNil(id) || (!ON_UuidIsNil(skipId) && ON_UuidCompare(id, skipId) == 0)) continue;
    ids.push_back(id);
  }
  return ids;
}

std::vector<ON_UUID> RecordedMorphTargets(AnimationManager& manager, const CRhinoObject& control) {
  const ON_UUID controlId = control.Id();
  std::vector<ON_UUID> ids = manager.GetMorphCaptives(controlId);
  if (!ids.empty()) return ids;
  std::vector<const CRhinoObject*> captives;
  RhinoGetCaptiveObjects(&control, captives);
  for (const CRhinoObject* captive : captives) {
    if (!captive || ON_UuidIsNil(captive->Id()) || ON_UuidCompare(captive->Id(), controlId) == 0) continue;
    ids.push_back(captive->Id());
  }
  return ids;
}

MorphCapturePlan CaptureMorphTargets(CRhinoDoc& doc, const CRhinoObject& control, const std::vector<ON_UUID>& targets) {
  MorphCapturePlan plan;
  const ON_UUID controlId = control.Id();
  for (const ON_UUID& id : targets) {
    if (ON_UuidIsNil(id) || ON_UuidCompare(id, controlId) == 0) continue;
    const CRhinoObject* target = doc.LookupObject(id);
    if (!target || target->IsDeleted() || CRhinoMorphControl::Cast(target)) {
      ++plan.counts.failed;
      continue;
    }
    if (const CRhinoObject* holder = RhinoControlObject(target)) {
      if (ON_UuidIsNil(holder->Id()) || ON_UuidCompare(holder->Id(), controlId) != 0) {
        ++plan.counts.otherControl;
      } else {
        plan.bindList.push_back(id);
        ++plan.counts.already;
      }
      continue;
    }
    // A captive's grips would edit the shape the cage is about to own.
    if (target->GripsOn()) target->EnableGrips(false);
    plan.bindList.push_back(id);
    if (RhinoCaptureObject(&control, target))
      ++plan.counts.ok;
    else
      ++plan.counts.failed;
  }
  return plan;
}

CRhinoCommand::result MorphBindResult(const MorphCaptureCounts& counts, bool bound) {
  if (counts.ok > 0 || bound) return CRhinoCommand::success;
  return counts.failed > 0 ? CRhinoCommand::failure : CRhinoCommand::nothing;
}

RebindPlaybackScope::RebindPlaybackScope(AnimationManager* manager) : m_userChanges(manager), m_manager(manager) {
  if (!m_manager) return;
  m_savedTime = m_manager->GetCurrentTime();
  m_wasPlaying = m_manager->IsPlaying();
  m_wasAtRest = !m_wasPlaying && m_manager->StandsAtRest();
  m_livePreviewWasOn = m_manager->IsLiveDeformPreviewEnabled();
  if (m_wasPlaying) m_manager->Pause();
  m_manager->ResetObjectsToRest();
  m_manager->Seek(0.0);
  if (m_livePreviewWasOn) m_manager->SetLiveDeformPreviewEnabled(false);
}

RebindPlaybackScope::~RebindPlaybackScope() {
  if (!m_manager) return;
  if (m_livePreviewWasOn) m_manager->SetLiveDeformPreviewEnabled(true);
  if (m_wasPlaying) m_manager->Play();
  // A seek would leave the scene posed where the command found it at rest.
  if (m_wasAtRest)
    m_manager->ReturnToRestAt(m_savedTime);
  else
    m_manager->Seek(m_savedTime);
}
