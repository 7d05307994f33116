// Selection: SelID, SelName, SelNone, SelAll, SelLast.
#include "builtin_commands.h"
#include "command_util.h"
#include "host_session.h"

namespace vorlane::host {
namespace {

// ---- SelID ID [ID...]: the ids that follow on the command's line ----
// A word after them that is no id (_Enter, the next command) is left to the
// macro.
class CCommandSelID : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x21); }
  const wchar_t* EnglishCommandName() override { return L"SelID"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    // Every id is checked before any is selected: a wrong one selects nothing.
    std::vector<ON_UUID> ids;
    do {
      ON_wString text;
      if (const result rc = AskString(L"Object id to select", text); rc != success) return rc;
      const ON_UUID id = ON_UuidFromString(text.Array());
      if (ON_UuidIsNil(id)) return CommandError(EnglishCommandName(), L"\"%ls\" is not an object id.", text.Array());
      const CRhinoObject* object = context.Document()->LookupObject(id);
      if (!object || object->IsDeleted())
        return CommandError(EnglishCommandName(), L"no object has the id %ls.", ON_UuidToString(id).Array());
      // Hidden and locked objects are not selected, as in the modelling host.
      if (object->IsHidden() || object->IsLocked())
        return CommandError(EnglishCommandName(), L"object %ls cannot be selected.", ON_UuidToString(id).Array());
      ids.push_back(id);
    } while (ON_UuidIsNotNil(ON_UuidFromString(PeekWordOnLine().c_str())));
    CRhinoDoc& doc = *context.Document();
    for (const ON_UUID& id : ids)
      if (SelectObjects(doc, {id}) == 0)
        return CommandError(EnglishCommandName(), L"object %ls cannot be selected.", ON_UuidToString(id).Array());
    return success;
  }
} theCommandSelID;

// ---- SelName: every selectable object with the name (case-insensitive) ----
class CCommandSelName : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x22); }
  const wchar_t* EnglishCommandName() override { return L"SelName"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    ON_wString name;
    if (const result rc = AskString(L"Name of objects to select", name); rc != success) return rc;
    CRhinoDoc& doc = *context.Document();
    std::vector<ON_UUID> ids;
    bool named = false;
    for (const CRhinoObject* object : doc.Objects(false)) {
      if (object->Attributes().m_name.CompareNoCase(name) != 0) continue;
      named = true;
      // As in the modelling host, hidden and locked objects are not selected.
      if (!object->IsHidden() && !object->IsLocked()) ids.push_back(object->Id());
    }
    if (!named) return CommandError(EnglishCommandName(), L"no object is named \"%ls\".", name.Array());
    if (ids.empty())
      return CommandError(EnglishCommandName(), L"every object named \"%ls\" is hidden or locked.", name.Array());
    SelectObjects(doc, ids);
    return success;
  }
} theCommandSelName;

// ---- SelNone ----
class CCommandSelNone : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x23); }
  const wchar_t* EnglishCommandName() override { return L"SelNone"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    context.Document()->UnselectAll();
    return success;
  }
} theCommandSelNone;

// ---- SelAll: every object but the hidden and locked ones, which cannot be selected ----
class CCommandSelAll : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x24); }
  const wchar_t* EnglishCommandName() override { return L"SelAll"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoDoc& doc = *context.Document();
    std::vector<ON_UUID> ids;
    for (const CRhinoObject* object : doc.Objects(false)) ids.push_back(object->Id());
    SelectObjects(doc, ids);
    return success;
  }
} theCommandSelAll;

// ---- SelLast: the objects the last command that added objects added ----
class CCommandSelLast : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x25); }
  const wchar_t* EnglishCommandName() override { return L"SelLast"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    const std::vector<ON_UUID>& ids = HostSession::Instance().LastAddedObjects();
    if (SelectObjects(*context.Document(), ids) == 0) {
      RhinoApp().Print(L"SelLast: no objects to select.\n");
      return nothing;
    }
    return success;
  }
} theCommandSelLast;

}  // namespace

int LinkSelectCommands() { return 5; }

}  // namespace vorlane::host
