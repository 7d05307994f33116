#pragma once
// The user's renames reach every place that shows an object's name: the
// timeline's rows and track list, the inspector pages and the Constraints
// panel read the names again at the next idle step after a Name (or its
// Undo), not only at the next change of the animation.
namespace vorlane::plugin {

void InstallRenameWatcher();
void UninstallRenameWatcher();

}  // namespace vorlane::plugin
