// JXClear1 removes every JX constraint of the document, JXJB1 every JX and
// kinematic constraint that names one of the picked objects, and JXLook1
// makes one object's Z axis aim at another through a kinematic Look. A clear
// or a removal that changed the records leaves them in its undo step, so its
// Undo brings them back; each marks the document modified when it changed
// something, so the change is not lost on close without a save prompt.
#include <utility>
#include <vector>

#include "common/Localization.h"
#include "constraints/ApplyPass.h"
#include "constraints/ConstraintAdd.h"
#include "constraints/ConstraintQueries.h"
#include "constraints_commands/ConstraintPairCommand.h"
#include "mechanisms/JXConstraints.h"
#include "mechanisms_commands/JXCommandSteps.h"
#include "common/PanelService.h"

using namespace vorlane::mechanisms;

namespace {

// Tallies of enabled records by kind, taken before and after a clear so both can be printed side
// by side.
struct JXEnabledCounts {
  int fixed = 0, pin = 0, slider = 0;
};

// Reads the document's list afresh on each call, so the second call shows what the clear really
// left behind instead of assumed zeros.
JXEnabledCounts CountEnabled(const CRhinoDoc& doc) {
  std::vector<JXConstraintInfo> infos;
  JXConstraints::ListConstraints(doc, infos);
  JXEnabledCounts counts;
  for (const JXConstraintInfo& info : infos) {
    if (!info.enabled) continue;
    if (info.type == JXConstraintType::Fixed) ++counts.fixed;
    if (info.type == JXConstraintType::Pin) ++counts.pin;
    if (info.type == JXConstraintType::Slider) ++counts.slider;
  }
  return counts;
}

// Takes everything the undo step and the message need before clearing, then clears, counts again
// and reports. The panel refresh and the redraw run even when there was nothing to clear.
class CCommandJXClear1 : public CRhinoCommand {
 public:
  ~CCommandJXClear1() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"E6AFCB30-2E63-4A4C-9D26-2233A24E7F8E"); }
  const wchar_t* EnglishCommandName() override { return L"JXClear1"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoDoc* doc = context.Document();
    if (!doc) return failure;
    // Must be asked before the clear. The enabled counts cannot stand in for it, because a
    // document holding only disabled records would count as zero and lose its undo step and
    // modified flag.
    const bool hadAny = JXConstraints::HasAnyConstraint(*doc);
    const JXEnabledCounts before = CountEnabled(*doc);
    // The copy has to be taken before ClearDocument, since afterwards there would be no records
    // left to hand to the undo step.
    JXConstraints::RecordLists listsBefore = JXConstraints::TakeRecordLists(*doc);
    JXConstraints::ClearDocument(*doc);
    const JXEnabledCounts after = CountEnabled(*doc);
    if (hadAny) {
      // Moves the saved lists into the undo record, so listsBefore must not be read after this
      // line.
      JXConstraints::RecordListsUndo(*doc, std::move(listsBefore));
      doc->SetModifiedFlag(true);
    }
    // The format string is wide but __DATE__ and __TIME__ are narrow strings, hence %hs. They give
    // the moment this source file was compiled.
    RhinoApp().Print(L"[JXClear1] build=%hs %hs\n", __DATE__, __TIME__);
    RhinoApp().Print(L"[JXClear1] doc_sn=%u\n", doc->RuntimeSerialNumber());
    RhinoApp().Print(
        L"[JXClear1] cleared enabled constraints: fixed=%d pin=%d slider=%d -> fixed=%d pin=%d slider=%d\n",
        before.fixed, before.pin, before.slider, after.fixed, after.pin, after.slider);
    PrintText("cmd.jxclear1.note_persist",
              L"[JXClear1] Note: To clear permanently (so it won't come back when reopening), save the current 3dm "
              L"after clearing.\n");
    Panels().RefreshConstraintsPanel();
    doc->Redraw();
    return success;
  }
};

// Works on any number of picked objects and clears two separate stores, JX records and kinematic
// constraints. Finding nothing to remove still counts as success and prints a summary of zeros.
class CCommandJXJB1 : public CRhinoCommand {
 public:
  ~CCommandJXJB1() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"5D24D330-15D9-4DBD-9A2F-5FCE4E3A0A2B"); }
  const wchar_t* EnglishCommandName() override { return L"JXJB1"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoDoc* doc = context.Document();
    if (!doc) return failure;
    CRhinoGetObject go;
    go.SetCommandPrompt(Tr("cmd.jxjb1.prompt.pick_objects", L"JXJB1: Select objects to unbind (groups supported)"));
    // Objects selected before the command starts are taken as input, and unsuitable ones among
    // them are ignored instead of blocking the prompt.
    go.EnablePreSelect(true, true);
    go.EnablePostSelect(true);
    go.EnableGroupSelect(true);
    go.EnableSubObjectSelect(false);
    // At least one object and no upper limit: the user ends the selection with Enter.
    go.GetObjects(1, 0);
    if (go.CommandResult() != success) return go.CommandResult();
    // The picked objects' own ids: records naming a proxy's source stay.
    std::vector<ON_UUID> ids;
    ids.reserve(static_cast<size_t>(go.ObjectCount()));
    for (int i = 0; i < go.ObjectCount(); ++i) {
      const CRhinoObject* object = go.Object(i).Object();
      // Deleted objects and nil ids are passed over, so the selected count in the summary can be
      // lower than the number of picks.
      if (object && !object->IsDeleted() && ON_UuidIsNotNil(object->ModelObjectId()))
        ids.push_back(object->ModelObjectId());
    }
    int fixed = 0, pins = 0, sliders = 0, other = 0;
    // The two removals are separate statements on purpose. Joined in one || expression, a
    // successful JX removal would skip the kinematic one. Their counts are added for the total: 1
    // fixed, 2 pins and 1 other print total=4.
    const bool removedJX = JXConstraints::RemoveForObjects(*doc, ids, fixed, pins, sliders);
    const bool removedKinematic = KinematicConstraints::RemoveConstraintsOfObjects(*doc, ids, other);
    RhinoApp().Print(L"%ls",
                     TrFormat("cmd.jxjb1.summary_fmt",
                              L"[JXJB1] removed: total=%d (jx_fixed=%d jx_pin=%d jx_slider=%d other=%d) "
                              L"(selected=%d)\n",
                              fixed + pins + sliders + other, fixed, pins, sliders, other, static_cast<int>(ids.size()))
                         .Array());
    if (removedJX || removedKinematic) {
      doc->SetModifiedFlag(true);
      Panels().RefreshConstraintsPanel();
      doc->Redraw();
    }
    return success;
  }
};

// Below every group index: nothing accepted yet.
constexpr int kNoPickYet = -2;

// One object or the members of one group; its id is the first accepted
// object's source id (for a group, its first member in pick order).
CRhinoCommand::result PickOneObjectOrGroup(CRhinoDoc& doc, const ON_wString& prompt, ON_UUID& id) {
  // Starts as nil and is set back to nil on any conflict, so a failed pick never hands the caller
  // a leftover id.
  id = ON_nil_uuid;
  CRhinoGetObject go;
  go.SetCommandPrompt(prompt);
  go.EnablePreSelect(true, true);
  go.EnablePostSelect(true);
  go.EnableGroupSelect(true);
  go.EnableSubObjectSelect(false);
  go.GetObjects(1, 0);
  if (go.CommandResult() != CRhinoCommand::success) return go.CommandResult();
  // Holds the group of the first accepted object: -2 before there is one, -1 for an ungrouped
  // object, 0 or more for a group index. Picks from groups 3, 3, 3 keep the first id, while 3 then
  // 5 reset it and end the loop.
  int group = kNoPickYet;
  for (int i = 0; i < go.ObjectCount(); ++i) {
    const CRhinoObject* object = go.Object(i).Object();
    if (!object || object->IsDeleted()) continue;
    // Drops the selection so that the next prompt, which accepts preselected objects, does not
    // take the looker as its target.
    object->Select(false, true);
    const ON_UUID source = ResolveConstraintObjectId(doc, *object);
    if (ON_UuidIsNil(source)) continue;
    const CRhinoObject* sourceObject = doc.LookupObject(source);
    // The group is read from the source object while it exists, so a proxy is judged by its
    // source's group. The picked object itself serves when the source is gone.
    const CRhinoObject* grouped = sourceObject && !sourceObject->IsDeleted() ? sourceObject : object;
    const int objectGroup = grouped->Attributes().TopGroup();
    if (group == kNoPickYet) {
      id = source;
      group = objectGroup;
    } else if (group >= 0) {
      if (objectGroup != group) id = ON_nil_uuid;
    } else if (objectGroup >= 0 || ON_UuidCompare(source, id) != 0) {
      id = ON_nil_uuid;
    }
    if (ON_UuidIsNil(id)) break;
  }
  // Several picked objects are accepted only as members of one group. Ungrouped input has to be a
  // single object, and a selection in which nothing resolved to an id fails here too.
  if (ON_UuidIsNil(id) || (go.ObjectCount() > 1 && group < 0)) {
    id = ON_nil_uuid;
    PrintText("cmd.jxlook1.err.pick_one", L"[JXLook1] Please select only one object or one group.\n");
    return CRhinoCommand::failure;
  }
  return CRhinoCommand::success;
}

// Picks the looker and then the target with the same helper, adds the Look, and applies it at once
// so the redraw already shows the looker turned.
class CCommandJXLook1 : public CRhinoCommand {
 public:
  ~CCommandJXLook1() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"CE4E54C2-9D79-48CB-8E34-0E1E8A7C2C0B"); }
  const wchar_t* EnglishCommandName() override { return L"JXLook1"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoDoc* doc = context.Document();
    if (!doc) return failure;
    ON_UUID looker, target;
    if (const result r = PickOneObjectOrGroup(
            *doc, Tr("cmd.jxlook1.prompt.pick_looker", L"JXLook1: Select looker object (A)"), looker);
        r != success)
      return r;
    if (const result r = PickOneObjectOrGroup(
            *doc, Tr("cmd.jxlook1.prompt.pick_target", L"JXLook1: Select target object (B)"), target);
        r != success)
      return r;
    // An object cannot aim at itself, since there would be no direction between the two.
    if (ON_UuidIsNil(looker) || ON_UuidIsNil(target) || ON_UuidCompare(looker, target) == 0) return failure;
    ON_wString error;
    // Aim axis 2: the looker's Z axis points at the target.
    if (!KinematicConstraints::AddLook(*doc, target, looker, error, 2)) {
      RhinoApp().Print(
          L"%ls",
          TrFormat("cmd.jxlook1.err.add_failed_fmt", L"[JXLook1] AddLook failed: %ls\n", error.Array()).Array());
      return failure;
    }
    doc->SetModifiedFlag(true);
    PrintText("cmd.jxlook1.created", L"[JXLook1] Look constraint added.\n");
    KinematicConstraints::Apply(*doc, 0.0);
    Panels().RefreshConstraintsPanel();
    doc->Redraw();
    return success;
  }
};

// Each static instance registers its command with Rhino on construction.
CCommandJXClear1 theJXClear1Command;
CCommandJXJB1 theJXJB1Command;
CCommandJXLook1 theJXLook1Command;

}  // namespace
