#pragma once
// The resources of src/resources/resources.manifest, compiled into the
// plug-in. They register themselves when the library loads; code that runs
// from a program linking the plug-in's static library (the tests) calls this
// first. Returns the module that holds them.
#include "win_types.h"

namespace vorlane::plugin {

HMODULE RegisterEmbeddedResources();

}  // namespace vorlane::plugin
