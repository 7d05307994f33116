#include "plugin/TimelineLinks.h"

#include "afxwin.h"
#include "panels/MainPanelDockBar.h"
#include "panels/MainPanelLinks.h"
#include "timeline/AnimationTimelineDialog.h"
#include "plugin/TamsorinPlugIn.h"
#include "timeline/TimelineShellLinks.h"

void InstallTimelineShellLinks() {
  TimelineShellLinks links;
  links.stopPlaybackTimer = [] { TamsorinPlugIn().StopPlaybackTimer(); };
  links.startPlaybackTimer = [] { TamsorinPlugIn().StartPlaybackTimer(); };
  links.openAdvancedAnimationTab = [] { TamsorinPlugIn().OpenAdvancedAnimationTab(); };
  links.openMainPanelTab = [] { TamsorinPlugIn().OpenMainPanelTab(); };
  links.showMainPanelPage = [](int page) {
    CMainPanelDockBar* panel = TamsorinPlugIn().GetMainPanel();
    if (!panel) return false;
    panel->SetActivePage(page);
    return true;
  };
  links.setHistoryHintEnabled = [](bool on) { TamsorinPlugIn().SetHistoryHintEnabled(on); };
  links.refreshTimeline = [] { TamsorinPlugIn().RefreshTimeline(); };
  links.inspectorPage = [](TimelineShellLinks::Page page) { return TamsorinPlugIn().GetInspectorPage(page); };
  links.showInspector = [](TimelineShellLinks::Page page, const ON_UUID& id) {
    TamsorinPlugIn().ShowInspector(page, id);
  };
  links.closeInspectorTab = [] { TamsorinPlugIn().CloseInspectorTab(); };
  SetTimelineShellLinks(std::move(links));
}

void UninstallTimelineShellLinks() { SetTimelineShellLinks(TimelineShellLinks()); }

void InstallMainPanelLinks() {
  MainPanelLinks links;
  links.manager = [] { return TamsorinPlugIn().GetAnimationManager(); };
  links.selectedClipId = [] {
    const CAnimationTimelineDialog* dialog = TamsorinPlugIn().GetTimelineDialog();
    return dialog && ::IsWindow(dialog->GetSafeHwnd()) ? dialog->GetSelectedClipId() : ON_nil_uuid;
  };
  SetMainPanelLinks(std::move(links));
}

void UninstallMainPanelLinks() { SetMainPanelLinks(MainPanelLinks()); }
