/*
 * Gives commands access to the animation manager and the timeline through one process-wide set of
 * replaceable callbacks. An unset refresh or open callback does nothing.
 */
#include "commands/CommandShell.h"

#include "animation/AnimationManager.h"

namespace vorlane::commands {

namespace {
CommandShellHooks& Hooks() {
  // Never destroyed: commands may run from static objects at exit.
  static CommandShellHooks* hooks = new CommandShellHooks();
  return *hooks;
}
}  // namespace

void SetCommandShellHooks(CommandShellHooks hooks) { Hooks() = std::move(hooks); }
const CommandShellHooks& GetCommandShellHooks() { return Hooks(); }

AnimationManager* CommandAnimationManager() {
  // A set hook decides alone: its null result is returned without trying the track manager.
  if (Hooks().manager) return Hooks().manager();
  return GetTrackAnimationManager();
}

void RefreshTimelineFromCommand() {
  if (Hooks().refreshTimeline) Hooks().refreshTimeline();
}

void OpenTimelineTabFromCommand() {
  if (Hooks().openTimelineTab) Hooks().openTimelineTab();
}

}  // namespace vorlane::commands
