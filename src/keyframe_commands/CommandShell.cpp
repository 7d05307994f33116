#include "keyframe_commands/CommandShell.h"

#include "animation/AnimationManager.h"
#include "animation/ShellService.h"

namespace vorlane::commands {

namespace {
CommandShellHooks& Hooks() {
  // A plain static: it goes with the library when the host unloads the
  // plug-in (a never-freed copy would be lost at dlclose).
  static CommandShellHooks hooks;
  return hooks;
}
}  // namespace

void SetCommandShellHooks(CommandShellHooks hooks) { Hooks() = std::move(hooks); }
const CommandShellHooks& GetCommandShellHooks() { return Hooks(); }

AnimationManager* CommandAnimationManager() {
  if (Hooks().manager) return Hooks().manager();
  return GetTrackAnimationManager();
}

void RefreshTimelineFromCommand() {
  if (Hooks().refreshTimeline) Hooks().refreshTimeline();
}

void OpenTimelineTabFromCommand() {
  if (Hooks().openTimelineTab) Hooks().openTimelineTab();
}

void ServeQueuedUserMoves(AnimationManager* manager) {
  Shell().RunIdleStep();
  if (manager) manager->ApplyPendingConstraints();
}

}  // namespace vorlane::commands
