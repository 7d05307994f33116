/*
 * Fills a table of callbacks through which the command code reaches the plug-in, its timeline and
 * its inspector. The callbacks capture nothing and look up the plug-in when called, so they follow
 * a timeline window that opens or closes later. Uninstalling replaces the table with an empty one.
 */
#include "plugin/CommandShellHooks.h"

#include "afxwin.h"
#include "animation/AnimationManager.h"
#include "keyframe_commands/CommandShell.h"
#include "plugin/TamsorinPlugIn.h"
#include "timeline/AnimationTimelineDialog.h"

void InstallCommandShellHooks() {
  vorlane::commands::CommandShellHooks hooks;
  hooks.manager = [] { return TamsorinPlugIn().GetAnimationManager(); };
  hooks.refreshTimeline = [] { TamsorinPlugIn().RefreshTimeline(); };
  hooks.openTimelineTab = [] { TamsorinPlugIn().OpenTimelineTab(); };
  hooks.requestClipSelection = [](const ON_UUID& clipId) { TamsorinPlugIn().RequestClipSelection(clipId); };
  hooks.hasTimelineWindow = [] {
    const CAnimationTimelineDialog* dialog = TamsorinPlugIn().GetTimelineDialog();
    return dialog && ::IsWindow(dialog->GetSafeHwnd());
  };
  // A dialog object may exist without a live window, so both are tested; otherwise the nil id is
  // returned.
  hooks.selectedClipId = [] {
    const CAnimationTimelineDialog* dialog = TamsorinPlugIn().GetTimelineDialog();
    return dialog && ::IsWindow(dialog->GetSafeHwnd()) ? dialog->GetSelectedClipId() : ON_nil_uuid;
  };
  hooks.showSpeedCurveInspector = [](const ON_UUID& clipId) {
    return TamsorinPlugIn().ShowInspectorForCommand(InspectorPages::SpeedCurve, clipId);
  };
  vorlane::commands::SetCommandShellHooks(std::move(hooks));
}

void UninstallCommandShellHooks() { vorlane::commands::SetCommandShellHooks({}); }
