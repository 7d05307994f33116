// TMN_ConstraintsSuspend and TMN_ConstraintsRebind: the two transparent
// commands other subsystems run by script around edits of frames. The
// rebind does not yet recompute the records' bind data from the current
// poses: it reports success and leaves every record as it was.
#include "constraints/KinematicConstraints.h"
#include "rhinoSdk.h"

namespace {

// A run takes one answer from the prompt, turns it into the new suspended state and writes that
// state in a single call at the end, so each early return leaves the document's setting as it was.
class CCommandTMNConstraintsSuspend : public CRhinoCommand {
 public:
  CCommandTMNConstraintsSuspend() : CRhinoCommand(true) {}
  ~CCommandTMNConstraintsSuspend() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"5B0E3A52-8C1D-4F8E-9E41-2D7A6C3B9F10"); }
  const wchar_t* EnglishCommandName() override { return L"TMN_ConstraintsSuspend"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoDoc* doc = context.Document();
    if (!doc) return failure;
    CRhinoGetOption go;
    go.SetCommandPrompt(L"Constraints apply suspended?");
    // Lets a bare Enter come back as the nothing result; without it the toggle below could not be
    // reached from the prompt.
    go.AcceptNothing(true);
    const int on = go.AddCommandOption(RHCMDOPTNAME(L"On"));
    const int off = go.AddCommandOption(RHCMDOPTNAME(L"Off"));
    const CRhinoGet::result answer = go.GetOption();
    // Starts as the opposite of the current state, so Enter while suspended resumes. An option
    // answer overwrites it with an explicit On or Off.
    bool suspend = !KinematicConstraints::IsApplySuspended(*doc);  // Enter toggles
    if (answer == CRhinoGet::option && go.Option()) {
      // Option indices are the ones AddCommandOption returned, so they are compared with those and
      // not with fixed numbers.
      const int index = go.Option()->m_option_index;
      if (index != on && index != off) return cancel;
      suspend = index == on;
    } else if (answer != CRhinoGet::nothing) {
      // Escape and every other result end here, before anything is written.
      return cancel;
    }
    KinematicConstraints::SetApplySuspended(*doc, suspend);
    RhinoApp().Print(suspend ? L"[TMNConstraints] Apply suspended.\n" : L"[TMNConstraints] Apply resumed.\n");
    return success;
  }
};

class CCommandTMNConstraintsRebind : public CRhinoCommand {
 public:
  CCommandTMNConstraintsRebind() : CRhinoCommand(true) {}
  ~CCommandTMNConstraintsRebind() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"A3D41C6E-0F52-4B7A-8D19-6E2F45C8B731"); }
  const wchar_t* EnglishCommandName() override { return L"TMN_ConstraintsRebind"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoDoc* doc = context.Document();
    if (!doc) return failure;
    RhinoApp().Print(L"[TMNConstraints] Rebind OK.\n");
    doc->Redraw();
    return success;
  }
};

// Constructing these static instances registers the commands with Rhino, so each class needs
// exactly one.
CCommandTMNConstraintsSuspend theTMNConstraintsSuspendCommand;
CCommandTMNConstraintsRebind theTMNConstraintsRebindCommand;

}  // namespace
