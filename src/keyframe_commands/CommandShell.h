#pragma once
// What the keyframe and motion commands share about the shell's idle work.
// The commands reach the shell only through its services: the timeline
// (common/TimelinePanelService.h), the panels and inspector pages
// (common/PanelService.h) and the idle step (animation/ShellService.h); the
// document's manager is the track link (GetTrackAnimationManager).

class AnimationManager;

namespace vorlane::commands {

// Serves now what the watchers queued about the user's moves since the last
// idle pass (base points carried along, moves of animated objects to take
// back at the next pass, constraint pivots, rebinds and the constraints'
// refresh), as that pass would. A command that keys where the user put an
// object reads what those steps write and drops what they record; served
// after its key instead, they would undo the move the key holds. Without a
// manager only the shell's idle step runs.
void ServeQueuedUserMoves(AnimationManager* manager);

}  // namespace vorlane::commands
