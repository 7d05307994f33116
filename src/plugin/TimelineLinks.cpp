#include "plugin/TimelineLinks.h"

#include "afxwin.h"
#include "panels/MainPanelDockBar.h"
#include "panels/MainPanelLinks.h"
#include "timeline/AnimationTimelineDialog.h"
#include "plugin/TamsorinPlugIn.h"
#include "timeline/TimelineShellLinks.h"

namespace {

CTamsorinPlugIn::InspectorPage HubPage(TimelineShellLinks::Page page) {
  switch (page) {
    case TimelineShellLinks::kGD1Page: return CTamsorinPlugIn::kGD1Page;
    case TimelineShellLinks::kXZ1Page: return CTamsorinPlugIn::kXZ1Page;
    case TimelineShellLinks::kSpeedCurvePage: return CTamsorinPlugIn::kSpeedCurvePage;
    case TimelineShellLinks::kCurl1Page: return CTamsorinPlugIn::kCurl1Page;
    default: return CTamsorinPlugIn::kPageCount;
  }
}

}  // namespace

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
  links.inspectorPage = [](TimelineShellLinks::Page page) -> CInspectorPageStandIn* {
    const CTamsorinPlugIn::InspectorPage hub = HubPage(page);
    return hub == CTamsorinPlugIn::kPageCount ? nullptr : TamsorinPlugIn().GetInspectorPage(hub);
  };
  links.showInspector = [](TimelineShellLinks::Page page, const ON_UUID& id) {
    CTamsorinPlugIn& plugIn = TamsorinPlugIn();
    switch (page) {
      case TimelineShellLinks::kGD1Page: plugIn.ShowGD1TrackInspector(id); break;
      case TimelineShellLinks::kXZ1Page: plugIn.ShowXZ1TrackInspector(id); break;
      case TimelineShellLinks::kSpeedCurvePage: plugIn.ShowSpeedCurveInspector(id); break;
      case TimelineShellLinks::kCurl1Page: plugIn.ShowCurl1Inspector(id); break;
      default: break;
    }
  };
  links.showRelaxInspector = [](const ON_UUID& id) { TamsorinPlugIn().ShowRelaxMeshInspector(id); };
  links.showGravityInspector = [](const ON_UUID& id) { TamsorinPlugIn().ShowGravitySimInspector(id); };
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
