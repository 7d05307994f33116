// The commands that act on a document's constraints as a whole, and the two
// that open the main panel. Suspend and rebind are transparent: the XYZ
// tools run them by script around their edits of base points.
#include "animation/ConstraintService.h"
#include "common/Localization.h"
#include "constraints/ConstraintRebind.h"
#include "constraints/KinematicConstraints.h"
#include "rhinoSdk.h"
#include "common/PanelService.h"

namespace {

class CCommandTMNConstraintsClear : public CRhinoCommand {
 public:
  ~CCommandTMNConstraintsClear() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"4E3E3D5A-4C7F-4F1B-9DA4-7B2F7E8E0B7F"); }
  const wchar_t* EnglishCommandName() override { return L"TMN_ConstraintsClear"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoDoc* doc = context.Document();
    if (!doc) return failure;
    // The records and the suspended switch go together; the followers stay
    // where the last apply left them.
    const bool had = KinematicConstraints::HasAnyConstraint(*doc) || KinematicConstraints::IsApplySuspended(*doc);
    KinematicConstraints::ClearDocument(*doc);
    if (had) doc->SetModifiedFlag(true);
    RhinoApp().Print(L"%ls", Tr("msg.constraints.cleared",
                                L"[TMNConstraints] Cleared lightweight constraints for the current document.\n")
                                 .Array());
    Panels().RefreshConstraintsPanel();
    doc->Redraw();
    return success;
  }
};

class CCommandTMNConstraintsSuspend : public CRhinoCommand {
 public:
  CCommandTMNConstraintsSuspend() : CRhinoCommand(true) {}
  ~CCommandTMNConstraintsSuspend() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"B7B5A3F8-1E62-4A2F-9A8C-1C8E0F9C0B8A"); }
  const wchar_t* EnglishCommandName() override { return L"TMN_ConstraintsSuspend"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoDoc* doc = context.Document();
    if (!doc) return failure;
    const bool current = KinematicConstraints::IsApplySuspended(*doc);
    CRhinoGetOption go;
    go.SetCommandPrompt(L"Constraints apply suspended?");
    go.AcceptNothing(true);
    const int on = go.AddCommandOption(RHCMDOPTNAME(L"On"));
    const int off = go.AddCommandOption(RHCMDOPTNAME(L"Off"));
    const CRhinoGet::result answer = go.GetOption();
    bool suspend = current;
    if (answer == CRhinoGet::cancel) return cancel;
    if (answer == CRhinoGet::option && go.Option()) {
      const int index = go.Option()->m_option_index;
      if (index == on || index == off) suspend = index == on;
    } else if (answer == CRhinoGet::nothing) {
      suspend = !current;  // Enter toggles
    }
    KinematicConstraints::SetApplySuspended(*doc, suspend);
    // The user's switch is saved with the document, and the first pass after
    // it places every follower afresh; the suspension a tool's script opens
    // and closes around its edit leaves the document, and the passes' cache,
    // as it was.
    if (suspend != current && !RhinoApp().InScriptRunnerCommand()) {
      doc->SetModifiedFlag(true);
      KinematicConstraints::InvalidateApplyCache(*doc);
    }
    RhinoApp().Print(suspend ? L"[TMNConstraints] Apply suspended.\n" : L"[TMNConstraints] Apply resumed.\n");
    return success;
  }
};

class CCommandTMNConstraintsRebind : public CRhinoCommand {
 public:
  CCommandTMNConstraintsRebind() : CRhinoCommand(true) {}
  ~CCommandTMNConstraintsRebind() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"C2C1B3D9-1E3A-4B5B-8E1F-70A5B6D8D1E2"); }
  const wchar_t* EnglishCommandName() override { return L"TMN_ConstraintsRebind"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoDoc* doc = context.Document();
    if (!doc) return failure;
    ON_wString error;
    if (!KinematicConstraints::Rebind(*doc, error)) {
      RhinoApp().Print(L"[TMNConstraints] Rebind failed: %ls\n", error.Array());
      return failure;
    }
    RhinoApp().Print(L"[TMNConstraints] Rebind OK.\n");
    Panels().RefreshConstraintsPanel();
    doc->Redraw();
    return success;
  }
};

class CCommandTMNConstraintsPanel : public CRhinoCommand {
 public:
  ~CCommandTMNConstraintsPanel() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"2D1B4D4C-0E20-4E52-9E2B-33A27E3E6A65"); }
  const wchar_t* EnglishCommandName() override { return L"TMN_ConstraintsPanel"; }
  result RunCommand(const CRhinoCommandContext&) override {
    Panels().ShowConstraintsPage();
    return success;
  }
};

class CCommandTMNPanel : public CRhinoCommand {
 public:
  ~CCommandTMNPanel() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"5D0F0C7A-2E46-4A32-A0C9-BC2D6C41A7E1"); }
  const wchar_t* EnglishCommandName() override { return L"TMN_Panel"; }
  result RunCommand(const CRhinoCommandContext&) override {
    Panels().OpenMainPanelTab();
    return success;
  }
};

CCommandTMNConstraintsClear theTMNConstraintsClearCommand;
CCommandTMNConstraintsSuspend theTMNConstraintsSuspendCommand;
CCommandTMNConstraintsRebind theTMNConstraintsRebindCommand;
CCommandTMNConstraintsPanel theTMNConstraintsPanelCommand;
CCommandTMNPanel theTMNPanelCommand;

}  // namespace
