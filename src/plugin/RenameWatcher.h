#pragma once
// The user's renames and group changes reach every place that shows an
// object's name or its track: the timeline's rows and track list, the
// inspector pages and the Constraints panel read the names again at the next
// idle step after a Name, a Group, an Ungroup or a Delete (or its Undo), not
// only at the next change of the animation. A command that leaves such a
// refresh to do (an Undo or Redo of an animation edit asks for one too)
// brings the document's row order up to date before it ends.
namespace vorlane::plugin {

void InstallRenameWatcher();
void UninstallRenameWatcher();

}  // namespace vorlane::plugin
