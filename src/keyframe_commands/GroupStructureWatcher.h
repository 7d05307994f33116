#pragma once
// Keeps every object's motion when the user changes the groups that motion
// runs through: an object that leaves an animated top group (Ungroup, a Group
// that nests it in another top group, Delete) keeps the poses it had
// (`KeepMotionLeavingGroup`, GroupMemberKeys.h). The change of the animation
// joins the undo record of the command that made it, so its Undo puts both
// back; an undo or redo itself changes no track here. An object made by the
// command that moves it out of the group (a copy given a group of its own)
// was never carried by the group and takes nothing.
#include "animation/UuidMaps.h"
#include "rhinoSdk.h"

namespace vorlane::commands {

class CGroupStructureWatcher : public CRhinoEventWatcher {
 public:
  void OnModifyObjectAttributes(CRhinoDoc& doc, CRhinoObject& object,
                                const CRhinoObjectAttributes& oldAttributes) override;
  void OnDeleteObject(CRhinoDoc& doc, CRhinoObject& object) override;
  void OnAddObject(CRhinoDoc& doc, CRhinoObject& object) override;
  void OnBeginCommand(const CRhinoCommand& command, const CRhinoCommandContext& context) override;
  void OnEndCommand(const CRhinoCommand& command, const CRhinoCommandContext& context,
                    CRhinoCommand::result result) override;

 private:
  UuidSet m_madeByCommand;  // objects added since the running command began
};

}  // namespace vorlane::commands
