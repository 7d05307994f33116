// The timeline's menu links (timeline/TimelineMenuLinks.h), installed and
// cleared with the timeline's other shell links.
#include "panels/MainPanelDockBar.h"
#include "plugin/TamsorinPlugIn.h"
#include "plugin/TimelineLinks.h"
#include "timeline/TimelineMenuLinks.h"

void InstallTimelineMenuLinks() {
  TimelineMenuLinks links;
  links.openMainPanelTab = [] { TamsorinPlugIn().OpenMainPanelTab(); };
  links.showMainPanelPage = [](int page) {
    CMainPanelDockBar* panel = TamsorinPlugIn().GetMainPanel();
    if (!panel) return false;
    panel->SetActivePage(page);
    return true;
  };
  links.setHistoryHintEnabled = [](bool on) { TamsorinPlugIn().SetHistoryHintEnabled(on); };
  links.refreshTimeline = [] { TamsorinPlugIn().RefreshTimeline(); };
  SetTimelineMenuLinks(std::move(links));
}

void UninstallTimelineMenuLinks() { SetTimelineMenuLinks(TimelineMenuLinks()); }
