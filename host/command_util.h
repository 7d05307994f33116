#pragma once
// Helpers shared by the built-in commands: prompts that return a command
// result, the objects an editing command works on, and selection.
#include <vector>
#include "rhinoSdk.h"

namespace vorlane::host {

// Each returns success with the answer, or what the prompt ended in (cancel,
// or nothing for an accepted _Enter).
CRhinoCommand::result AskPoint(const wchar_t* prompt, ON_3dPoint& point, bool acceptNothing = false);
CRhinoCommand::result AskNumber(const wchar_t* prompt, double& number);
CRhinoCommand::result AskString(const wchar_t* prompt, ON_wString& text);

// The objects an editing command works on: the selected ones, or else ids
// read from the macro up to _Enter.
CRhinoCommand::result AskObjects(const wchar_t* prompt, std::vector<ON_UUID>& ids);

// Adds the live objects with these ids to the selection; returns how many got selected.
int SelectObjects(CRhinoDoc& doc, const std::vector<ON_UUID>& ids);
// Clears the selection, then selects the objects with these ids.
void SelectOnly(CRhinoDoc& doc, const std::vector<ON_UUID>& ids);

// Prints "<command>: <message>" on the command line and returns failure.
CRhinoCommand::result CommandError(const wchar_t* command, const wchar_t* format, ...);

// A command id of the host's own: a fixed base with the given last byte.
ON_UUID HostCommandId(unsigned char lastByte);

}  // namespace vorlane::host
