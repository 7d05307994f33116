#include "keyframe_commands/GroupStructureWatcher.h"

#include "animation/AnimationManager.h"
#include "animation/AnimationUndo.h"
#include "common/TimelinePanelService.h"
#include "evaluation/FrameHelpers.h"
#include "keyframe_commands/CommandTargets.h"
#include "keyframe_commands/GroupMemberKeys.h"

namespace vorlane::commands {

namespace {

// An object leaves its former top group; nothing escapes into the host's event.
void Leave(CRhinoDoc& doc, const CRhinoObject& object, int formerTopGroup, bool deleted) {
  if (formerTopGroup < 0 || doc.UndoActive() || doc.RedoActive()) return;
  AnimationManager* manager = GetTrackAnimationManager();
  if (!manager || IsProxyObject(doc, object)) return;
  const ON_UUID id = ResolveProxySource(doc, object);
  if (ON_UuidIsNil(id)) return;
  try {
    AnimationUndoScope undo(&doc, manager, L"Group motion", id);
    KeepMotionLeavingGroup(doc, *manager, id, formerTopGroup, deleted);
    undo.Commit();
    // The motion may have gone to tracks of their own: the timeline shows
    // them once the command is over, as it shows them after an Undo.
    TimelinePanel().RequestClipSelection(ON_nil_uuid);
  } catch (...) {
  }
}

}  // namespace

void CGroupStructureWatcher::OnModifyObjectAttributes(CRhinoDoc& doc, CRhinoObject& object,
                                                      const CRhinoObjectAttributes& oldAttributes) {
  const int formerTopGroup = oldAttributes.TopGroup();
  if (formerTopGroup == object.Attributes().TopGroup() || m_madeByCommand.count(object.Id())) return;
  Leave(doc, object, formerTopGroup, false);
}

void CGroupStructureWatcher::OnAddObject(CRhinoDoc&, CRhinoObject& object) { m_madeByCommand.insert(object.Id()); }

void CGroupStructureWatcher::OnBeginCommand(const CRhinoCommand&, const CRhinoCommandContext&) {
  m_madeByCommand.clear();
}

void CGroupStructureWatcher::OnEndCommand(const CRhinoCommand&, const CRhinoCommandContext&, CRhinoCommand::result) {
  m_madeByCommand.clear();
}

void CGroupStructureWatcher::OnDeleteObject(CRhinoDoc& doc, CRhinoObject& object) {
  Leave(doc, object, object.Attributes().TopGroup(), true);
}

}  // namespace vorlane::commands
