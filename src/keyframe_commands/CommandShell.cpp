/*
 * Runs the shell's idle step first, and only then the manager's pending constraints, when there is
 * one.
 */
#include "keyframe_commands/CommandShell.h"

#include "animation/AnimationManager.h"
#include "animation/ShellService.h"

namespace vorlane::commands {

void ServeQueuedUserMoves(AnimationManager* manager) {
  Shell().RunIdleStep();
  if (manager) manager->ApplyPendingConstraints();
}

}  // namespace vorlane::commands
