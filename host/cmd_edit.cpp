// Editing: Move, Rotate, Scale, Copy, Delete, Group, Ungroup, Name, Layer.
#include <map>
#include <memory>
#include <set>

#include "builtin_commands.h"
#include "command_util.h"

namespace vorlane::host {
namespace {

// Refuses, with a message, a transformation that is not finite or that would
// make any of the objects so; nothing has changed then.
bool CheckTransform(CRhinoDoc& doc, const std::vector<ON_UUID>& ids, const ON_Xform& xform, const wchar_t* command) {
  // Tested before the loop so that an entry that is not finite, as when two points lie so far
  // apart that their difference overflows, is reported once as a fault of the transformation and
  // not of the first object.
  if (!xform.IsValid()) {
    CommandError(command, L"the transformation is not finite; nothing was changed.");
    return false;
  }
  // A dry run: each geometry is duplicated, transformed and thrown away. If the third object
  // fails, the first two have not been touched in the document, which is what lets the message say
  // that nothing was changed.
  for (const ON_UUID& id : ids) {
    const CRhinoObject* object = doc.LookupObject(id);
    // Ids that no longer lead to geometry are passed over, not refused. A true result therefore
    // does not prove that every id is still in the document, and callers still have to check what
    // the real transformation returns.
    if (!object || object->IsDeleted() || !object->Geometry()) continue;
    std::unique_ptr<ON_Geometry> moved(object->Geometry()->DuplicateGeometry());
    // The order matters: IsStorableGeometry has to judge the transformed duplicate, since a finite
    // matrix can still push large coordinates out of range. A failed duplication also falls
    // through to the error.
    if (moved && moved->Transform(xform) && IsStorableGeometry(*moved)) continue;
    CommandError(command, L"object %ls would not be finite or not valid; nothing was changed.", ON_UuidToString(id).Array());
    return false;
  }
  return true;
}

// Transforms the objects as one operation and leaves them selected.
CRhinoCommand::result TransformAndSelect(CRhinoDoc& doc, const std::vector<ON_UUID>& ids, const ON_Xform& xform,
                                         const wchar_t* command) {
  // CheckTransform has printed its own message, so a plain failure is returned here and not a
  // second CommandError.
  if (!CheckTransform(doc, ids, xform, command)) return CRhinoCommand::failure;
  // The true replaces the originals, where Copy passes false to keep them. The ids remain the
  // right ones to select afterwards.
  const int count = doc.TransformObjects(ids, xform, true);
  // The cast avoids comparing a signed count with an unsigned size. With 5 ids and a count of 3
  // the message reads "2 of 5", and the selection is left as it was.
  if (count != (int)ids.size())
    return CommandError(command, L"%d of %d objects could not be transformed.", (int)ids.size() - count, (int)ids.size());
  SelectOnly(doc, ids);
  doc.Redraw();
  return CRhinoCommand::success;
}

// Sets attributes through the document (undoable, events raised) for every object.
template <class Change>
CRhinoCommand::result ModifyEach(CRhinoDoc& doc, const std::vector<ON_UUID>& ids, const wchar_t* command, Change change) {
  // Works object by object and stops at the first failure. Each change is written at once, so
  // objects handled before the failing one already have their new attributes.
  for (const ON_UUID& id : ids) {
    const CRhinoObject* object = doc.LookupObject(id);
    if (!object || object->IsDeleted()) return CommandError(command, L"object %ls is gone.", ON_UuidToString(id).Array());
    // This is a local copy. The callback edits only the copy, and the document sees the change
    // when ModifyObjectAttributes writes it back.
    ON_3dmObjectAttributes attributes = object->Attributes();
    change(attributes);
    if (!doc.ModifyObjectAttributes(CRhinoObjRef(id), attributes))
      return CommandError(command, L"object %ls could not be changed.", ON_UuidToString(id).Array());
  }
  SelectOnly(doc, ids);
  return CRhinoCommand::success;
}

// The copies of grouped objects form groups of their own, one for each group
// of the originals, so that the copies do not play or select with the
// originals. Done before the copies are selected: the group's members are
// what the copy's attributes say.
bool RegroupCopies(CRhinoDoc& doc, const std::vector<ON_UUID>& copies) {
  // Maps a group of the originals to its new counterpart and is shared by all the copies, so that
  // copies stay together. If copies A and B both carry group 4, A makes, say, group 9 for it, and
  // B finds 4 -> 9 and joins the same group.
  std::map<int, int> newGroupOf;
  for (const ON_UUID& id : copies) {
    const CRhinoObject* copy = doc.LookupObject(id);
    if (!copy || copy->Attributes().Groups().empty()) continue;
    // The working attributes are emptied first, while the loop below reads the old groups from the
    // copy itself, which stays unchanged until ModifyObjectAttributes. Looping over the emptied
    // attributes would find no groups.
    ON_3dmObjectAttributes attributes = copy->Attributes();
    attributes.RemoveFromAllGroups();
    for (int g : copy->Attributes().Groups()) {
      auto it = newGroupOf.find(g);
      // A new group is made only when an old one is met for the first time. A copy that is in
      // several groups goes through here once for each and ends up in as many new ones.
      if (it == newGroupOf.end()) {
        const int added = doc.GroupTable().AddGroup();
        if (added < 0) return false;
        it = newGroupOf.emplace(g, added).first;
      }
      attributes.AddToGroup(it->second);
    }
    if (!doc.ModifyObjectAttributes(CRhinoObjRef(id), attributes)) return false;
  }
  return true;
}

// ---- Move ----
class CCommandMove : public CRhinoCommand {
 public:
  // The number has to differ from that of every other command, because commands are told apart by
  // their UUID. This file uses 0x11 to 0x19, in the order of its classes.
  ON_UUID CommandUUID() override { return HostCommandId(0x11); }
  const wchar_t* EnglishCommandName() override { return L"Move"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    std::vector<ON_UUID> ids;
    ON_3dPoint from, to;
    // The questions come in the order in which a script must supply the answers. Whatever result
    // an unanswered one gives is passed on, and the document has not been touched by then.
    if (const result rc = AskObjects(L"Select objects to move", ids); rc != success) return rc;
    if (const result rc = AskPoint(L"Point to move from", from); rc != success) return rc;
    if (const result rc = AskPoint(L"Point to move to", to); rc != success) return rc;
    // Only the difference of the points counts: from (1,2,0) to (4,2,5) moves the objects by
    // (3,0,5).
    return TransformAndSelect(*context.Document(), ids, ON_Xform::TranslationTransformation(to - from), EnglishCommandName());
  }
} theCommandMove;

// ---- Rotate: about the world Z axis through the center ----
class CCommandRotate : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x12); }
  const wchar_t* EnglishCommandName() override { return L"Rotate"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    std::vector<ON_UUID> ids;
    ON_3dPoint center;
    double degrees = 0;
    if (const result rc = AskObjects(L"Select objects to rotate", ids); rc != success) return rc;
    if (const result rc = AskPoint(L"Center of rotation", center); rc != success) return rc;
    if (const result rc = AskNumber(L"Angle in degrees", degrees); rc != success) return rc;
    // The angle is typed in degrees but needed in radians, so 90 becomes about 1.5708. Positive
    // angles turn counterclockwise seen from above. The center's z has no effect, since it only
    // slides along the axis.
    const ON_Xform xform = ON_Xform::RotationTransformation(degrees * ON_DEGREES_TO_RADIANS, ON_3dVector::ZAxis, center);
    return TransformAndSelect(*context.Document(), ids, xform, EnglishCommandName());
  }
} theCommandRotate;

// ---- Scale: uniform, about the center ----
class CCommandScale : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x13); }
  const wchar_t* EnglishCommandName() override { return L"Scale"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    std::vector<ON_UUID> ids;
    ON_3dPoint center;
    double factor = 0;
    if (const result rc = AskObjects(L"Select objects to scale", ids); rc != success) return rc;
    if (const result rc = AskPoint(L"Origin point", center); rc != success) return rc;
    if (const result rc = AskNumber(L"Scale factor", factor); rc != success) return rc;
    // A factor of 0 would collapse the objects into the center. Negative factors are let through
    // and also mirror through the center. With center (1,0,0) and factor 2, the point (3,0,0) goes
    // to (5,0,0).
    if (factor == 0) return CommandError(EnglishCommandName(), L"the scale factor must not be 0.");
    return TransformAndSelect(*context.Document(), ids, ON_Xform::ScaleTransformation(center, factor), EnglishCommandName());
  }
} theCommandScale;

// ---- Copy: the copies get new ids and end up selected ----
class CCommandCopy : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x14); }
  const wchar_t* EnglishCommandName() override { return L"Copy"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    std::vector<ON_UUID> ids;
    ON_3dPoint from, to;
    if (const result rc = AskObjects(L"Select objects to copy", ids); rc != success) return rc;
    if (const result rc = AskPoint(L"Point to copy from", from); rc != success) return rc;
    if (const result rc = AskPoint(L"Point to copy to", to); rc != success) return rc;
    CRhinoDoc& doc = *context.Document();
    const ON_Xform xform = ON_Xform::TranslationTransformation(to - from);
    // TransformAndSelect does not fit here, because it selects the ids it was given and a copy has
    // a new one. The check is therefore called directly, before the first copy is added.
    if (!CheckTransform(doc, ids, xform, EnglishCommandName())) return failure;
    std::vector<ON_UUID> copies;
    for (const ON_UUID& id : ids) {
      // The false keeps the original in place. The new object's id is collected because
      // RegroupCopies and the selection work on the copies, not on ids.
      const CRhinoObject* copy = doc.TransformObject(CRhinoObjRef(id), xform, false);
      if (!copy) return CommandError(EnglishCommandName(), L"object %ls could not be copied.", ON_UuidToString(id).Array());
      copies.push_back(copy->Id());
    }
    if (!RegroupCopies(doc, copies)) return CommandError(EnglishCommandName(), L"the copies' groups could not be made.");
    SelectOnly(doc, copies);
    doc.Redraw();
    return success;
  }
} theCommandCopy;

// ---- Delete ----
class CCommandDelete : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x15); }
  const wchar_t* EnglishCommandName() override { return L"Delete"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    std::vector<ON_UUID> ids;
    if (const result rc = AskObjects(L"Select objects to delete", ids); rc != success) return rc;
    CRhinoDoc& doc = *context.Document();
    // The ids are already held in the local list, so clearing the selection loses nothing, and no
    // object is still selected when it is deleted.
    doc.UnselectAll();
    for (const ON_UUID& id : ids)
      if (!doc.DeleteObject(CRhinoObjRef(id)))
        return CommandError(EnglishCommandName(), L"object %ls could not be deleted.", ON_UuidToString(id).Array());
    doc.Redraw();
    return success;
  }
} theCommandDelete;

// ---- Group: one new group holding the objects ----
class CCommandGroup : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x16); }
  const wchar_t* EnglishCommandName() override { return L"Group"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    std::vector<ON_UUID> ids;
    if (const result rc = AskObjects(L"Select objects to group", ids); rc != success) return rc;
    CRhinoDoc& doc = *context.Document();
    // One call makes the group and puts the objects in it, unlike RegroupCopies, which adds empty
    // groups and joins the copies to them through their attributes.
    if (doc.GroupTable().AddGroup(nullptr, ids) < 0) return CommandError(EnglishCommandName(), L"the group could not be made.");
    SelectOnly(doc, ids);
    return success;
  }
} theCommandGroup;

// ---- Ungroup: takes the objects out of every group; groups left empty are deleted ----
class CCommandUngroup : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x17); }
  const wchar_t* EnglishCommandName() override { return L"Ungroup"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    std::vector<ON_UUID> ids;
    if (const result rc = AskObjects(L"Select objects to ungroup", ids); rc != success) return rc;
    CRhinoDoc& doc = *context.Document();
    // Collected before ModifyEach runs, because afterwards the objects no longer say which groups
    // they were in. The set keeps one entry for a group that several of the objects share.
    std::set<int> touched;
    for (const ON_UUID& id : ids)
      if (const CRhinoObject* object = doc.LookupObject(id))
        for (int g : object->Attributes().Groups()) touched.insert(g);
    if (touched.empty()) {
      RhinoApp().Print(L"Ungroup: the objects are not in a group.\n");
      return nothing;
    }
    const result rc = ModifyEach(doc, ids, EnglishCommandName(), [](ON_3dmObjectAttributes& a) { a.RemoveFromAllGroups(); });
    if (rc != success) return rc;
    for (int g : touched) {
      std::vector<const CRhinoObject*> members;
      // Only groups without any members left are deleted. If A, B and C are in group 3 and only A
      // and B are ungrouped, the group stays with C in it. The IsDeleted test avoids deleting a
      // group twice.
      if (doc.GroupTable().GroupMembers(g, members) == 0 && !doc.GroupTable()[g].IsDeleted()) doc.GroupTable().DeleteGroup(g);
    }
    return success;
  }
} theCommandUngroup;

// ---- Name ----
class CCommandName : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x18); }
  const wchar_t* EnglishCommandName() override { return L"Name"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    std::vector<ON_UUID> ids;
    ON_wString name;
    if (const result rc = AskObjects(L"Select objects to name", ids); rc != success) return rc;
    if (const result rc = AskString(L"Object name", name); rc != success) return rc;
    // Every object gets the same name; nothing is numbered or made unique. Capturing by reference
    // works because ModifyEach has finished with the lambda before name goes out of scope.
    return ModifyEach(*context.Document(), ids, EnglishCommandName(), [&](ON_3dmObjectAttributes& a) { a.m_name = name; });
  }
} theCommandName;

// ---- Layer: moves the objects to the named layer, made when missing ----
class CCommandLayer : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x19); }
  const wchar_t* EnglishCommandName() override { return L"Layer"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    std::vector<ON_UUID> ids;
    ON_wString name;
    if (const result rc = AskObjects(L"Select objects to move to a layer", ids); rc != success) return rc;
    if (const result rc = AskString(L"Layer name", name); rc != success) return rc;
    CRhinoDoc& doc = *context.Document();
    int index = doc.LayerTable().FindLayerFromFullPathName(name);
    // A negative index means that no such layer was found. AddLayer answers in the same way when
    // it refuses the name, and no object has been changed at that point.
    if (index < 0) {
      ON_Layer layer;
      layer.m_name = name;
      index = doc.LayerTable().AddLayer(layer);
      if (index < 0) return CommandError(EnglishCommandName(), L"\"%ls\" is not a layer name.", name.Array());
    }
    // Objects refer to their layer by index, so the layer has to exist before this call. A layer
    // made above stays even if an object then fails.
    return ModifyEach(doc, ids, EnglishCommandName(), [&](ON_3dmObjectAttributes& a) { a.m_layer_index = index; });
  }
} theCommandLayer;

}  // namespace

// Matches the nine command objects above. They are static and have no name outside this file, so a
// call to this function also makes a linker take the file in from a static library, where it could
// otherwise be left out.
int LinkEditCommands() { return 9; }

}  // namespace vorlane::host
