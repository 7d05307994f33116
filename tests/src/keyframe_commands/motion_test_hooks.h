#pragma once
// Hooks that the product defines for its tests only: referencing them keeps
// the command and conduit objects (static objects nothing names) in a test
// program linked from the static libraries.
namespace vorlane::commands {
void LinkBZ1CommandsForTesting();
void LinkYD1CommandForTesting();
void LinkGD1CommandForTesting();
void LinkGD2CommandForTesting();
void LinkXZ1CommandForTesting();
void LinkGDCCommandForTesting();
inline void LinkMotionCommandsForTesting() {
  LinkBZ1CommandsForTesting();
  LinkYD1CommandForTesting();
  LinkGD1CommandForTesting();
  LinkGD2CommandForTesting();
  LinkXZ1CommandForTesting();
  LinkGDCCommandForTesting();
}
}  // namespace vorlane::commands
namespace vorlane::commands::ui {
void LinkMotionPreviewConduitsForTesting();
}  // namespace vorlane::commands::ui
