// KZQ1 binds target objects to a morph control, so that its animated cage
// re-deforms them from the shape they had when bound; Enter at the target
// prompt binds again what the control already holds.
// TMN_UnbindMorphTargets removes the plug-in's bindings of the picked
// objects, whatever control holds them (the host's own capture stays).
#include <optional>
#include <vector>

#include "animation/AnimationManager.h"
#include "common/Localization.h"
#include "deform_commands/MorphCageBinding.h"
#include "rhinoSdk.h"

namespace {

// Both KZQ1 prompts use this bit: the first accepts it alone, the second clears it from the
// accepted types, so a control is not offered as its own target.
constexpr unsigned int kKzqMorphControlFilter = ON::morph_control_object;

// Takes a control and its targets by prompt, captures and binds them, then lets the playback scope
// put the scene back. Everything passed between the steps is local to `RunCommand`, so a run
// carries nothing over to the next.
class CCommandKZQ1 : public CRhinoCommand {
 public:
  ~CCommandKZQ1() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"EAA47AFD-EEC6-4981-BD70-650C9812456B"); }
  const wchar_t* EnglishCommandName() override { return L"KZQ1"; }
  result RunCommand(const CRhinoCommandContext& context) override;
};
// Constructing the object registers the command with Rhino, so one static instance has to live as
// long as the plug-in does.
CCommandKZQ1 theKZQ1Command;

std::vector<CRhinoObjRef> KzqPickedRefs(const CRhinoGetObject& go) {
  std::vector<CRhinoObjRef> refs;
  for (int i = 0; i < go.ObjectCount(); ++i) refs.push_back(go.Object(i));
  return refs;
}

// The text is passed as an argument to `%ls`, so a percent sign in a translation is printed as it
// stands and not read as a format.
void KzqPrintLocalized(const wchar_t* key, const wchar_t* english) {
  RhinoApp().Print(L"%ls", Tr(key, english).Array());
}

// The playback scope opens before the first prompt, so every return after it, a cancelled prompt
// included, seeks the scene back through the scope's destructor.
CRhinoCommand::result CCommandKZQ1::RunCommand(const CRhinoCommandContext& context) {
  CRhinoDoc* doc = context.Document();
  if (!doc) doc = RhinoApp().ActiveDoc();
  if (!doc) return failure;
  AnimationManager* manager = GetTrackAnimationManager();
  if (!manager) {
    RhinoApp().Print(L"[KZQ1] ERROR: AnimationManager is null.\n");
    return failure;
  }
  // Ends before the command does: the capture's record keeps the targets as
  // the scope's seek back leaves them.
  std::optional<RebindPlaybackScope> rebind(std::in_place, manager);
  // Refers into `rebind` and dangles once `rebind.reset()` has run: use it only above that call.
  RebindPlaybackScope& scope = *rebind;

  const CRhinoObject* controlObject = nullptr;
  {
    CRhinoGetObject go;
    go.SetCommandPrompt(Tr(L"cmd.kzq1.prompt.pick_control", L"Select morph controller"));
    go.SetGeometryFilter(kKzqMorphControlFilter);
    go.EnableSubObjectSelect(false);
    go.EnablePreSelect(true, true);
    go.EnablePostSelect(true);
    go.GetObjects(1, 1);
    if (go.CommandResult() != success) return go.CommandResult();
    controlObject = go.Object(0).Object();
  }
  if (!CRhinoMorphControl::Cast(controlObject)) {
    KzqPrintLocalized(L"cmd.kzq1.err.not_morph_control", L"[KZQ1] Error: selected object is not a morph controller.\n");
    return failure;
  }
  // The id carries the control across the second prompt; the pointer is looked up again after it.
  const ON_UUID controlId = controlObject->Id();
  if (ON_UuidIsNil(controlId)) return failure;

  std::vector<ON_UUID> targets;
  {
    CRhinoGetObject go;
    go.SetCommandPrompt(
        Tr(L"cmd.kzq1.prompt.pick_targets", L"Select target objects to rebind (Enter = use recorded bindings)"));
    go.SetGeometryFilter(ON::any_object & ~kKzqMorphControlFilter);
    go.EnableGroupSelect(true);
    go.EnableSubObjectSelect(false);
    go.EnablePreSelect(true, true);
    go.EnablePostSelect(true);
    go.AcceptNothing(true);
    // Enter (nothing picked) is an answer here: the recorded bindings.
    if (go.GetObjects(0, 0) != CRhinoGet::nothing && go.CommandResult() != success) return go.CommandResult();
    targets = go.ObjectCount() > 0 ? MorphPickedTargetIds(KzqPickedRefs(go), controlId) : std::vector<ON_UUID>{};
  }
  // The pick may have replaced the control (grips switched off): find it again.
  controlObject = doc->LookupObject(controlId);
  if (!controlObject || controlObject->IsDeleted()) return failure;
  // The list is also empty when the pick gave only ids that `MorphPickedTargetIds` leaves out, and
  // such a pick is treated like Enter.
  if (targets.empty()) targets = RecordedMorphTargets(*manager, *controlObject);
  if (targets.empty()) {
    KzqPrintLocalized(L"cmd.kzq1.no_targets", L"[KZQ1] No objects to rebind.\n");
    KzqPrintLocalized(L"cmd.kzq1.hint.select_or_record",
                      L"[KZQ1] Hint: Select target objects, or ensure bindings were recorded previously.\n");
    return nothing;
  }

  // Runs while the scope holds the objects at rest at time 0, so the captures take rest shapes.
  // The scope is passed in to work out the pose found on entry for the Undo step.
  const MorphCapturePlan plan = CaptureMorphTargets(*doc, *controlObject, targets, &scope);
  if (plan.bindList.empty()) {
    KzqPrintLocalized(L"cmd.kzq1.no_bind_targets_other_controls",
                      L"[KZQ1] No objects to rebind (some targets may already be captured by other controllers).\n");
    // Three targets all held by another control give otherControl=3 and failure; three deleted
    // ones give failed=3 and otherControl=0, hence nothing.
    return plan.counts.otherControl > 0 ? failure : nothing;
  }
  // The list also holds targets captured earlier and those the host refused, so `bound` can be
  // true with nothing captured now: ok=0, failed=1 and a true `bound` still end in success.
  const bool bound = manager->BindMorphTargets(*doc, controlId, plan.bindList);
  // Has to happen before the scope ends: an object not named here is given back exactly as it was
  // found, which would undo the pose the new binding gives it.
  for (const ON_UUID& id : plan.bindList) scope.Leave(id);
  scope.Leave(controlId);
  RhinoApp().Print(L"[KZQ1] RhinoCapture: ok=%d already=%d otherControl=%d failed=%d\n", plan.counts.ok,
                   plan.counts.already, plan.counts.otherControl, plan.counts.failed);
  RhinoApp().Print(L"[KZQ1] PluginBind: %ls\n", bound ? L"OK" : L"(none)");
  // Ends the scope by hand, because `KeepCapturedAsLeft` copies the shapes standing at the moment
  // it is called; with the scope still open it would record them at rest.
  rebind.reset();
  KeepCapturedAsLeft(*doc, plan.captured);
  return MorphBindResult(plan.counts, bound);
}

// Resolves the pick to object ids and hands them to the manager. It captures nothing, so it opens
// no playback scope and the transport is left alone.
class CCommandTMNUnbindMorphTargets : public CRhinoCommand {
 public:
  ~CCommandTMNUnbindMorphTargets() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"B132FA64-A130-4662-8FA3-753B44FA5639"); }
  const wchar_t* EnglishCommandName() override { return L"TMN_UnbindMorphTargets"; }
  result RunCommand(const CRhinoCommandContext& context) override;
};
CCommandTMNUnbindMorphTargets theTMNUnbindMorphTargetsCommand;

CRhinoCommand::result CCommandTMNUnbindMorphTargets::RunCommand(const CRhinoCommandContext& context) {
  if (!context.Document()) return failure;
  AnimationManager* manager = GetTrackAnimationManager();
  if (!manager) {
    RhinoApp().Print(L"[TMN] ERROR: AnimationManager is null\n");
    return failure;
  }
  CRhinoGetObject go;
  go.SetCommandPrompt(L"Select target objects to unbind");
  // Grips are kept out of this pick, unlike the target pick of KZQ1, so whole objects are what the
  // user selects.
  go.SetGeometryFilter(ON::any_object & ~static_cast<unsigned int>(ON::grip_object));
  go.EnableGroupSelect(true);
  go.EnableSubObjectSelect(false);
  // At least one object and no upper limit: the prompt goes on until Enter.
  go.GetObjects(1, 0);
  if (go.CommandResult() != success) return go.CommandResult();
  // A nil `skipId` switches the skipping off, so only nil ids are dropped.
  const std::vector<ON_UUID> ids = MorphPickedTargetIds(KzqPickedRefs(go), ON_nil_uuid);
  if (ids.empty()) return nothing;
  manager->UnbindMorphTargets(ON_nil_uuid, ids);
  RhinoApp().Print(L"[TMN] Unbound %d target object(s).\n", static_cast<int>(ids.size()));
  return success;
}

}  // namespace
