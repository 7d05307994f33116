#include "plugin/RenameWatcher.h"

#include <memory>

#include "plugin/TamsorinPlugIn.h"
#include "rhinoSdk.h"

namespace vorlane::plugin {
namespace {

// The groups an object is in, as its attributes list them.
bool SameGroups(const CRhinoObjectAttributes& a, const CRhinoObjectAttributes& b) {
  if (a.GroupCount() != b.GroupCount()) return false;
  for (int i = 0; i < a.GroupCount(); ++i)
    if (a.GroupList()[i] != b.GroupList()[i]) return false;
  return true;
}

void RequestRefresh() {
  try {
    TamsorinPlugIn().RequestNamesRefresh();
  } catch (...) {
  }
}

class CRenameWatcher : public CRhinoEventWatcher {
 public:
  // A group track's row is named after its group; a member that left it
  // takes a row of its own (the group structure watcher hands it the motion).
  void OnModifyObjectAttributes(CRhinoDoc&, CRhinoObject& object, const CRhinoObjectAttributes& before) override {
    if (object.Attributes().m_name != before.m_name || !SameGroups(object.Attributes(), before)) RequestRefresh();
  }
  void OnDeleteObject(CRhinoDoc&, CRhinoObject&) override { RequestRefresh(); }
  void OnUnDeleteObject(CRhinoDoc&, CRhinoObject&) override { RequestRefresh(); }
  void OnEndCommand(const CRhinoCommand&, const CRhinoCommandContext&, CRhinoCommand::result) override {
    try {
      TamsorinPlugIn().KeepTimelineOrderAfterCommand();
    } catch (...) {
    }
  }
};

std::unique_ptr<CRenameWatcher>& Installed() {
  static std::unique_ptr<CRenameWatcher> watcher;
  return watcher;
}

}  // namespace

void InstallRenameWatcher() {
  if (Installed()) return;
  Installed() = std::make_unique<CRenameWatcher>();
  Installed()->Register();
  Installed()->Enable(true);
}

void UninstallRenameWatcher() {
  if (!Installed()) return;
  Installed()->Enable(false);
  Installed()->UnRegister();
  Installed().reset();
}

}  // namespace vorlane::plugin
