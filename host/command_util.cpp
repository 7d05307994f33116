/*
 * Runs one prompt per call for a command and turns how it ended into a command result, then covers
 * what follows: selecting objects by id, reporting failure and building command ids. The prompts
 * write their answer only after the getter reports the expected kind of input, so callers should
 * use it only on success. Nothing is kept between calls.
 */
#include "command_util.h"

#include <cstdarg>
#include <set>

namespace vorlane::host {

CRhinoCommand::result AskPoint(const wchar_t* prompt, ON_3dPoint& point, bool acceptNothing) {
  CRhinoGetPoint gp;
  gp.SetCommandPrompt(prompt);
  gp.AcceptNothing(acceptNothing);
  gp.GetPoint();
  // The getter can report success without a point, for instance after an accepted Enter; that
  // becomes cancel, so success always means point was set.
  if (gp.Result() != CRhinoGet::point) return gp.CommandResult() == CRhinoCommand::success ? CRhinoCommand::cancel : gp.CommandResult();
  point = gp.Point();
  return CRhinoCommand::success;
}

CRhinoCommand::result AskNumber(const wchar_t* prompt, double& number) {
  CRhinoGetNumber gn;
  gn.SetCommandPrompt(prompt);
  gn.GetNumber();
  if (gn.Result() != CRhinoGet::number) return gn.CommandResult() == CRhinoCommand::success ? CRhinoCommand::cancel : gn.CommandResult();
  number = gn.Number();
  return CRhinoCommand::success;
}

CRhinoCommand::result AskString(const wchar_t* prompt, ON_wString& text) {
  CRhinoGetString gs;
  gs.SetCommandPrompt(prompt);
  gs.GetString();
  if (gs.Result() != CRhinoGet::string) return gs.CommandResult() == CRhinoCommand::success ? CRhinoCommand::cancel : gs.CommandResult();
  text = gs.String();
  return CRhinoCommand::success;
}

CRhinoCommand::result AskObjects(const wchar_t* prompt, std::vector<ON_UUID>& ids) {
  // Cleared before prompting, so a cancelled call leaves ids empty, whereas the other prompts
  // leave their output untouched.
  ids.clear();
  CRhinoGetObject go;
  go.SetCommandPrompt(prompt);
  go.EnablePreSelect(true);
  // At least one object, with no upper limit: 0 means picking goes on until Enter.
  go.GetObjects(1, 0);
  if (go.Result() != CRhinoGet::object) return go.CommandResult() == CRhinoCommand::success ? CRhinoCommand::cancel : go.CommandResult();
  for (int i = 0; i < go.ObjectCount(); ++i) ids.push_back(go.Object(i).ObjectUuid());
  return ids.empty() ? CRhinoCommand::cancel : CRhinoCommand::success;
}

int SelectObjects(CRhinoDoc& doc, const std::vector<ON_UUID>& ids) {
  // One lookup per id, so that selecting what a command made does not cost the whole table.
  std::set<ON_UUID, ON_UuidByteLess> seen;
  int count = 0;
  for (const ON_UUID& id : ids) {
    // A repeated id is skipped, so {A, A, B} counts at most 2.
    if (!seen.insert(id).second) continue;
    const CRhinoObject* object = doc.LookupObject(id);
    if (object && !object->IsDeleted() && object->Select(true) > 0) ++count;
  }
  return count;
}

void SelectOnly(CRhinoDoc& doc, const std::vector<ON_UUID>& ids) {
  // Must come first, since SelectObjects only adds; with empty ids nothing stays selected.
  doc.UnselectAll();
  SelectObjects(doc, ids);
}

CRhinoCommand::result CommandError(const wchar_t* command, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring message;
  const bool ok = ON_FormatWide(message, format, args);
  va_end(args);
  // The message goes in as an argument, so a percent sign in it is not formatted again.
  RhinoApp().Print(L"%ls: %ls\n", command, ok ? message.c_str() : L"error");
  return CRhinoCommand::failure;
}

ON_UUID HostCommandId(unsigned char lastByte) {
  ON_UUID id = ON_UuidFromString(L"6e3d1f0a-4b27-4c95-a8d2-7f1c3b5e9a00");
  // Replaces the base's final 00: 0x12 gives an id ending in 9a12. Equal bytes give equal ids, so
  // each command needs its own.
  id.Data4[7] = lastByte;
  return id;
}

}  // namespace vorlane::host
