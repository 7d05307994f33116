#pragma once
// How a tool button starts its command by script in a document: the name,
// then "_" + name, then "_-" + name, moving to the next spelling only while
// no command of that name exists. A command the host knows that ran and was
// cancelled or failed counts as started (it said why itself): the next
// spelling would only run it again.
class CRhinoDoc;

enum class ToolCommandStart {
  Succeeded,        // a spelling was taken and the command succeeded
  RanUnsuccessful,  // the command exists, ran, and was cancelled or failed
  NotStarted,       // an empty name, or no spelling names a command
};

ToolCommandStart StartToolCommand(CRhinoDoc& doc, const wchar_t* name);
inline bool ToolCommandStarted(ToolCommandStart start) { return start != ToolCommandStart::NotStarted; }
