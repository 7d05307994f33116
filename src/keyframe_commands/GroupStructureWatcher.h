#pragma once
// Keeps every object's motion when the user changes the groups that motion
// runs through: an object that leaves an animated top group (Ungroup, a Group
// that nests it in another top group, Delete) keeps the poses it had
// (`KeepMotionLeavingGroup`, GroupMemberKeys.h). The change of the animation
// joins the undo record of the command that made it, so its Undo puts both
// back; an undo or redo itself changes no track here.
#include "rhinoSdk.h"

namespace vorlane::commands {

class CGroupStructureWatcher : public CRhinoEventWatcher {
 public:
  void OnModifyObjectAttributes(CRhinoDoc& doc, CRhinoObject& object,
                                const CRhinoObjectAttributes& oldAttributes) override;
  void OnDeleteObject(CRhinoDoc& doc, CRhinoObject& object) override;
};

}  // namespace vorlane::commands
