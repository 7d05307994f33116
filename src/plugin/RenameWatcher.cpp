#include "plugin/RenameWatcher.h"

#include <memory>

#include "plugin/TamsorinPlugIn.h"
#include "rhinoSdk.h"

namespace vorlane::plugin {
namespace {

class CRenameWatcher : public CRhinoEventWatcher {
 public:
  void OnModifyObjectAttributes(CRhinoDoc&, CRhinoObject& object, const CRhinoObjectAttributes& before) override {
    try {
      if (object.Attributes().m_name != before.m_name) TamsorinPlugIn().RequestNamesRefresh();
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
