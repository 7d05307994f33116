/*
 * Runs a command by name through the host's script runner and sorts the outcome into a
 * ToolCommandStart, looking the name up in the command table once, before the first run.
 */
#include "widgets/ToolCommand.h"

#include "rhinoSdk.h"

ToolCommandStart StartToolCommand(CRhinoDoc& doc, const wchar_t* name) {
  if (!name || !*name) return ToolCommandStart::NotStarted;
  const unsigned int serial = doc.RuntimeSerialNumber();
  const bool known = CRhinoCommandTable::Instance().FindByEnglishName(name) != nullptr;
  const ON_wString forms[] = {ON_wString(name), ON_wString(L"_") + name, ON_wString(L"_-") + name};
  for (const ON_wString& script : forms) {
    if (RhinoApp().RunScript(serial, script.Array(), 0)) return ToolCommandStart::Succeeded;
    if (known) return ToolCommandStart::RanUnsuccessful;
  }
  return ToolCommandStart::NotStarted;
}
