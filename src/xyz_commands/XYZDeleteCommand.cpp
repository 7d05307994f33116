// XYZDelete: removes every "XYZ.*" attribute string (current and legacy) and
// the CXYZBasePointUserData from the chosen objects; a grouped object
// stands for its whole top group with the members' proxy sources. Texts are
// fixed English texts.
#include <algorithm>
#include <memory>
#include <vector>

#include "rhinoSdk.h"
#include "xyz/BasePointInterop.h"
#include "xyz/XYZCommandSupport.h"
#include "xyz_commands/XYZCommands.h"
#include "xyz/XYZFrameStore.h"
#include "xyz/FrameEditService.h"

namespace {

// DeleteFrame removes these keys and no others, so a new frame string must be added here or it
// will outlive the command.
constexpr const wchar_t* kFrameKeys[] = {L"XYZ.BasePoint", L"XYZ.AxisX",  L"XYZ.AxisY",  L"XYZ.AxisZ",
                                         L"XYZ.Extents",   L"XYZ.FrameX", L"XYZ.FrameY", L"XYZ.FrameZ"};

// An object that carried neither form is untouched, which the command keeps apart from a failure
// when it chooses its result.
enum class Outcome { untouched, deleted, failed };

Outcome DeleteFrame(CRhinoDoc& doc, const ON_UUID& id) {
  const CRhinoObject* object = doc.LookupObject(id);
  if (!object || object->IsDeleted()) return Outcome::failed;
  ON_3dmObjectAttributes attributes = object->Attributes();
  bool stringsRemoved = false;
  // The |= evaluates its right side on each pass. A short-circuiting || would stop removing keys
  // after the first one found.
  for (const wchar_t* key : kFrameKeys) stringsRemoved |= xyz::RemoveUserString(attributes, key);
  if (stringsRemoved && !doc.ModifyObjectAttributes(CRhinoObjRef(id), attributes)) return Outcome::failed;
  // Looked up again because committing the attributes can replace the object, which would leave
  // the earlier pointer on an old version.
  object = doc.LookupObject(id);
  bool dataRemoved = false;
  if (object && object->Geometry() && CXYZBasePointUserData::Get(object->Geometry())) {
    // The data is removed from a copy, and the copy is then put into the document, so the live
    // geometry is not edited on this path. The three conditions run in order, and the first that
    // fails leads to the in-place branch.
    std::unique_ptr<ON_Geometry> copy(object->Geometry()->DuplicateGeometry());
    if (copy && CXYZBasePointUserData::Remove(copy.get()) && xyz::ReplaceObjectGeometryByType(doc, id, *copy)) {
      dataRemoved = true;
    } else {
      // Kinds that are not replaced (SubDs, points, block instances) lose
      // the data in place.
      dataRemoved = CXYZBasePointUserData::Remove(const_cast<ON_Geometry*>(object->Geometry()));
      BasePointInterop::ForgetCachedFrame(object);
      if (!dataRemoved) return Outcome::failed;
      doc.SetModifiedFlag();  // no undo step records an in-place change
    }
  }
  // Noted once per object, whether one form or both were removed, and not at all when nothing
  // changed.
  if (stringsRemoved || dataRemoved) FrameEdits().NoteFrameEdit(doc, id);
  return stringsRemoved || dataRemoved ? Outcome::deleted : Outcome::untouched;
}

class CCommandXYZDelete : public CRhinoCommand {
 public:
  ~CCommandXYZDelete() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"216F1327-1C37-4C2C-B55C-D951CCA00AE4"); }
  const wchar_t* EnglishCommandName() override { return L"XYZDelete"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoDoc* doc = context.Document();
    if (!doc) return failure;
    std::vector<ON_UUID> chosen;
    const result picked = xyz::ChooseObjects(*doc, L"Select objects to delete XYZ coordinate", chosen);
    if (picked != success) return picked;
    std::vector<ON_UUID> targets;
    // Remembers groups already expanded: picking three members of group 4 expands it once.
    std::vector<int> groupsDone;
    for (const ON_UUID& chosenId : chosen) {
      const CRhinoObject* object = doc->LookupObject(chosenId);
      if (!object) continue;
      const int group = object->Attributes().TopGroup();
      if (group < 0) {
        // Keeps an ungrouped object from being handled twice if its id is in the list already.
        if (std::none_of(targets.begin(), targets.end(),
                         [&](const ON_UUID& t) { return ON_UuidCompare(t, chosenId) == 0; }))
          targets.push_back(chosenId);
      } else if (std::find(groupsDone.begin(), groupsDone.end(), group) == groupsDone.end()) {
        groupsDone.push_back(group);
        xyz::AppendGroupTargetIds(*doc, group, targets);
      }
    }
    int deleted = 0, failed = 0;
    for (const ON_UUID& id : targets) {
      switch (DeleteFrame(*doc, id)) {
        case Outcome::deleted: ++deleted; break;
        case Outcome::failed: ++failed; break;
        case Outcome::untouched: break;
      }
    }
    // One deletion is enough for success: with 3 deleted and 1 failed the message counts 3 and
    // mentions the failure. With none deleted, the result is failure if any target failed, and
    // nothing if no target carried a frame.
    if (deleted > 0) {
      RhinoApp().Print(L"Deleted XYZ coordinate for %d object(s).%ls\n", deleted,
                       failed ? L" (some objects failed)" : L"");
      doc->Redraw();
      return success;
    }
    RhinoApp().Print(L"No objects updated.\n");
    return failed ? failure : nothing;
  }
};

CCommandXYZDelete theXYZDeleteCommand;

}  // namespace

CRhinoCommand& XYZDeleteCommand() { return theXYZDeleteCommand; }
