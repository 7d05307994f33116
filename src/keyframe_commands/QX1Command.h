#pragma once
// QX1 after its document and manager checks: the timeline's current clip,
// its owner track, and the speed-curve inspector opened through the shell.
#include "rhinoSdk.h"

class AnimationManager;

namespace vorlane::commands {

CRhinoCommand::result RunQX1(AnimationManager& manager);

}  // namespace vorlane::commands
