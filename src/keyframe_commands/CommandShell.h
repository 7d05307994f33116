#pragma once
// What the keyframe and motion commands ask of the shell (timeline, inspector
// pages, the plug-in's manager). The commands sit below the UI libraries, so
// the shell installs these calls when it loads and clears them when it
// unloads; an empty call does nothing and answers "no".
#include <functional>

#include "common/InspectorPages.h"
#include "on_uuid.h"

class AnimationManager;

namespace vorlane::commands {

struct CommandShellHooks {
  // The plug-in's manager (null before load and after unload).
  std::function<AnimationManager*()> manager;
  // Rebuilds the timeline's track list when a timeline exists.
  std::function<void()> refreshTimeline;
  // Shows the timeline tab, then refreshes it.
  std::function<void()> openTimelineTab;
  // The next idle step selects the clip in the timeline (nil: refresh only).
  std::function<void(const ON_UUID& clipId)> requestClipSelection;
  // Whether a timeline panel with a window exists.
  std::function<bool()> hasTimelineWindow;
  // The clip the timeline shows as current (nil when none).
  std::function<ON_UUID()> selectedClipId;
  // Shows the speed-curve page bound to the clip where the user looks,
  // keeping the panel the user works in where it is; says where the page
  // went (Waiting when no panel could take it now: the request waits).
  std::function<InspectorPageShown(const ON_UUID& clipId)> showSpeedCurveInspector;
};

void SetCommandShellHooks(CommandShellHooks hooks);
const CommandShellHooks& GetCommandShellHooks();

// The shell's manager, else the process-wide track link (engine tests run without a shell).
AnimationManager* CommandAnimationManager();
void RefreshTimelineFromCommand();
void OpenTimelineTabFromCommand();

// Serves now what the watchers queued about the user's moves since the last
// idle pass (base points carried along, moves of animated objects to take
// back at the next pass, constraint pivots, rebinds and the constraints'
// refresh), as that pass would. A command that keys where the user put an
// object reads what those steps write and drops what they record; served
// after its key instead, they would undo the move the key holds. Without a
// manager only the shell's idle step runs.
void ServeQueuedUserMoves(AnimationManager* manager);

}  // namespace vorlane::commands
