#pragma once
// vorlane-host --help: the usage, then every built-in command with what it
// takes and every command of the loaded plug-in, one line each.
#include <string>

class CRhinoPlugIn;

namespace vorlane::host {

// plugIn null: no plug-in is loaded.
std::wstring HelpText(const CRhinoPlugIn* plugIn, const std::wstring& plugInName);

}  // namespace vorlane::host
