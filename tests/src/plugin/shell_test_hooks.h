#pragma once
// Hooks that the product defines for its tests only; no product header
// declares them.
#include "on_string.h"

// Points the localization at a plug-in folder of the test's own (empty goes
// back to the module's folder).
void SetPluginModuleFolderForTesting(const ON_wString& folder);

namespace vorlane::plugin {
// Referencing it keeps the diagnostic commands' objects (static command
// objects nothing names) in a test program linked from the static libraries.
void LinkDiagnosticCommandsForTesting();
}  // namespace vorlane::plugin
