#include "plugin/DockBars.h"

#include "animation/AnimationManager.h"
#include "constraints_ui/ConstraintsPanelDialog.h"
#include "panels/AdvancedAnimationDialog.h"
#include "panels/MainPanelDockBar.h"
#include "panels/UtilityToolsDialog.h"
#include "plugin/InspectorPageTable.h"
#include "plugin/TamsorinPlugIn.h"
#include "widgets/InspectorPageStandIn.h"
#include "timeline/AnimationTimelineDialog.h"
#include "xyz_ui/XYZToolsDialog.h"

using namespace vorlane::plugin;

IMPLEMENT_DYNCREATE(CAnimationTimelineDockBar, CPlugInDockBar)
IMPLEMENT_DYNCREATE(CAnimationInspectorDockBar, CPlugInDockBar)
IMPLEMENT_DYNCREATE(CAdvancedAnimationDockBar, CPlugInDockBar)
IMPLEMENT_DYNCREATE(CUtilityToolsDockBar, CPlugInDockBar)
IMPLEMENT_DYNCREATE(CConstraintsDockBar, CPlugInDockBar)

const ON_UUID CAnimationTimelineDockBar::kTabId = ON_UuidFromString(L"A9D7F8B2-4C89-4B64-A123-456789ABCDEF");
const ON_UUID CAnimationInspectorDockBar::kTabId = ON_UuidFromString(L"4F1A5B3C-8F2D-4B7E-A16C-3BA92EC16D90");
const ON_UUID CAdvancedAnimationDockBar::kTabId = ON_UuidFromString(L"D7F8A3C1-8AC7-4A57-A5F5-4D8A1E4C6C8B");
const ON_UUID CUtilityToolsDockBar::kTabId = ON_UuidFromString(L"5F1B2A43-0D3A-4EAF-9D6F-4E3B4D0B2A10");
const ON_UUID CConstraintsDockBar::kTabId = ON_UuidFromString(L"7F2C9A11-2B86-4D33-9A6F-9E8C51C6A2E0");

namespace {

// ---- one panel filling the dock bar, registered with the hub ----

template <class Panel>
Panel* PanelOf(CPlugInDockBar& dockBar) {
  return dockBar.Contents().empty() ? nullptr : static_cast<Panel*>(dockBar.Contents().front());
}

// Getter and setter of the hub's registration of the panel.
template <class Panel, Panel* (CTamsorinPlugIn::*Get)() const, void (CTamsorinPlugIn::*Set)(Panel*)>
struct PanelHooks {
  static void Create(CPlugInDockBar& dockBar) {
    Panel* panel = dockBar.AddContent<Panel>(kDockBarTemplateId, false);
    if (!panel) return;
    if constexpr (std::is_same_v<Panel, CAnimationTimelineDialog>) {
      if (AnimationManager* manager = TamsorinPlugIn().GetAnimationManager()) panel->SetAnimationManager(manager);
    }
    (TamsorinPlugIn().*Set)(panel);
    panel->ShowWindow(SW_SHOW);
  }
  static void Release(CPlugInDockBar& dockBar) {
    Panel* panel = PanelOf<Panel>(dockBar);
    if (panel && (TamsorinPlugIn().*Get)() == panel) (TamsorinPlugIn().*Set)(nullptr);
  }
};

using TimelineHooks =
    PanelHooks<CAnimationTimelineDialog, &CTamsorinPlugIn::GetTimelineDialog, &CTamsorinPlugIn::SetTimelineDialog>;
using AdvancedHooks = PanelHooks<CAdvancedAnimationDialog, &CTamsorinPlugIn::GetAdvancedAnimationDialog,
                                 &CTamsorinPlugIn::SetAdvancedAnimationDialog>;
using UtilityHooks =
    PanelHooks<CUtilityToolsDialog, &CTamsorinPlugIn::GetUtilityToolsDialog, &CTamsorinPlugIn::SetUtilityToolsDialog>;

// The Constraints panel comes from its own template; the hub forgets it
// only when it is the panel registered, so a later registration (the main
// panel's page) outlives this dock bar.
void CreateConstraintsPanel(CPlugInDockBar& dockBar) {
  auto* panel = dockBar.AddContent<CConstraintsPanelDialog>(CConstraintsPanelDialog::IDD, false);
  if (!panel) return;
  TamsorinPlugIn().SetConstraintsPanel(panel);
  panel->ShowWindow(SW_SHOW);
}
void ReleaseConstraintsPanel(CPlugInDockBar& dockBar) {
  auto* panel = PanelOf<CConstraintsPanelDialog>(dockBar);
  if (panel && TamsorinPlugIn().GetConstraintsPanel() == panel) TamsorinPlugIn().SetConstraintsPanel(nullptr);
}
void ConstraintsLanguage(CPlugInDockBar& dockBar) {
  if (auto* panel = PanelOf<CConstraintsPanelDialog>(dockBar)) panel->ApplyLocalizedTexts();
}

void AdvancedLanguage(CPlugInDockBar& dockBar) {
  if (auto* panel = PanelOf<CAdvancedAnimationDialog>(dockBar)) panel->ApplyLanguage();
}
void UtilityLanguage(CPlugInDockBar& dockBar) {
  if (auto* panel = PanelOf<CUtilityToolsDialog>(dockBar)) panel->ApplyLanguage();
}

// ---- the inspector: one hidden page per inspector page, in the table's order ----

void CreateInspectorPages(CPlugInDockBar& dockBar) {
  for (int page = 0; page < InspectorPages::Count; ++page)
    if (CInspectorPageStandIn* created = InspectorPageRowOf(page)->create(dockBar))
      TamsorinPlugIn().SetInspectorPage(static_cast<InspectorPages::Id>(page), created,
                                        CTamsorinPlugIn::kInspectorHost);
}

void ReleaseInspectorPages(CPlugInDockBar& dockBar) {
  for (CWnd* content : dockBar.Contents())
    TamsorinPlugIn().ReleaseInspectorPage(static_cast<CInspectorPageStandIn*>(content));
}

void InspectorLanguage(CPlugInDockBar& dockBar) {
  for (CWnd* content : dockBar.Contents()) static_cast<CInspectorPageStandIn*>(content)->ApplyLanguage();
}

// A page the hub left in the Tools panel follows the user to the inspector.
void InspectorShown(CPlugInDockBar&) { TamsorinPlugIn().MoveToolsPageToInspector(); }

// ---- the main panel: its pages by role; the inspector pages and the
// constraints panel registered with the hub ----

void XYZToolsLanguage(CWnd& page) { static_cast<CXYZToolsDialog&>(page).UpdateTooltips(); }
void UtilityToolsPageLanguage(CWnd& page) { static_cast<CUtilityToolsDialog&>(page).ApplyLanguage(); }
void ConstraintsPageLanguage(CWnd& page) { static_cast<CConstraintsPanelDialog&>(page).ApplyLocalizedTexts(); }

using MainRole = CMainPanelDockBar::Role;

// Each inspector page of the table, in its order, on the panel and with the hub.
void AddMainInspectorPages(CMainPanelDockBar& panel) {
  for (int index = 0; index < InspectorPages::Count; ++index) {
    const auto page = static_cast<InspectorPages::Id>(index);
    CInspectorPageStandIn* created = InspectorPageRowOf(page)->create(panel);
    if (!created) continue;
    panel.SetInspectorPage(CMainPanelDockBar::InspectorRole(page), created);
    TamsorinPlugIn().SetInspectorPage(page, created, CTamsorinPlugIn::kMainPanelHost);
  }
}

// In the panel's creation order: Utility Tools, XYZ tools, the inspector
// pages in the table's order, constraints.
void CreateMainPanel(CPlugInDockBar& dockBar) {
  auto& panel = static_cast<CMainPanelDockBar&>(dockBar);
  TamsorinPlugIn().SetMainPanel(&panel);
  // Neither the Utility Tools nor the XYZ tools page is registered with the hub.
  if (auto* tools = dockBar.AddContent<CUtilityToolsDialog>(CUtilityToolsDialog::IDD, true))
    panel.SetHostedPage(MainRole::UtilityTools, tools, &UtilityToolsPageLanguage);
  if (auto* xyzTools = dockBar.AddContent<CXYZToolsDialog>(CXYZToolsDialog::IDD, true))
    panel.SetHostedPage(MainRole::XYZTools, xyzTools, &XYZToolsLanguage);
  AddMainInspectorPages(panel);
  if (auto* constraints = dockBar.AddContent<CConstraintsPanelDialog>(CConstraintsPanelDialog::IDD, true)) {
    panel.SetHostedPage(MainRole::Constraints, constraints, &ConstraintsPageLanguage);
    TamsorinPlugIn().SetConstraintsPanel(constraints);
  }
}

// Clears only the hub slots that hold this panel's own pages: a page of the
// inspector dock bar registered later stays registered. It runs from the
// frame's destructor, when the panel part is already gone: only the
// contents, still whole, are looked at.
void ReleaseMainPanel(CPlugInDockBar& dockBar) {
  CTamsorinPlugIn& plugIn = TamsorinPlugIn();
  if (plugIn.GetMainPanel() == &dockBar) plugIn.SetMainPanel(nullptr);
  for (CWnd* content : dockBar.Contents()) {
    if (auto* page = dynamic_cast<CInspectorPageStandIn*>(content)) plugIn.ReleaseInspectorPage(page);
    if (auto* constraints = dynamic_cast<CConstraintsPanelDialog*>(content);
        constraints && plugIn.GetConstraintsPanel() == constraints)
      plugIn.SetConstraintsPanel(nullptr);
  }
}
void MainPanelLanguage(CPlugInDockBar& dockBar) { static_cast<CMainPanelDockBar&>(dockBar).ApplyLanguage(); }

// Indexed by DockBarSlot.
const DockBarTraits kTraits[kDockBarSlotCount] = {
    {&CAnimationTimelineDockBar::kTabId, L"ui.timeline.caption", L"Vorlane1.1.6", 0, &TimelineHooks::Create,
     &TimelineHooks::Release, nullptr, nullptr},  // the hub re-reads the timeline's texts itself
    // The inspector pages need 320 dialog units.
    {&CAnimationInspectorDockBar::kTabId, L"ui.inspector.caption", L"Animation Inspector", 320, &CreateInspectorPages,
     &ReleaseInspectorPages, &InspectorLanguage, &InspectorShown},
    {&CAdvancedAnimationDockBar::kTabId, L"ui.advanced.caption", L"Advanced Animation", 0, &AdvancedHooks::Create,
     &AdvancedHooks::Release, &AdvancedLanguage, nullptr},
    {&CUtilityToolsDockBar::kTabId, L"ui.sidebar.tools", L"Utility Tools", 0, &UtilityHooks::Create,
     &UtilityHooks::Release, &UtilityLanguage, nullptr},
    {&CConstraintsDockBar::kTabId, L"ui.constraints.caption", L"Constraints", 0, &CreateConstraintsPanel,
     &ReleaseConstraintsPanel, &ConstraintsLanguage, nullptr},
    {&CMainPanelDockBar::kTabId, L"ui.mainpanel.caption", L"Tools", 0, &CreateMainPanel, &ReleaseMainPanel,
     &MainPanelLanguage, nullptr},
};

const DockBarTraits* TraitsOf(DockBarSlot slot) {
  const int index = static_cast<int>(slot);
  return index >= 0 && index < kDockBarSlotCount ? &kTraits[index] : nullptr;
}

// Installed with the library, before the host can create any dock bar.
[[maybe_unused]] const bool g_traitsInstalled = (SetDockBarTraitsTable(&TraitsOf), true);

}  // namespace

namespace vorlane::plugin {

const std::vector<DockBarClass>& PlugInDockBarClasses() {
  static const std::vector<DockBarClass> classes = {
      {RUNTIME_CLASS(CAnimationTimelineDockBar), DockBarSlot::Timeline,
       L"OnLoadPlugIn: Failed to register timeline dockbar\n", L"OnLoadPlugIn: Timeline dockbar registered\n"},
      {RUNTIME_CLASS(CAnimationInspectorDockBar), DockBarSlot::Inspector,
       L"OnLoadPlugIn: Failed to register inspector dockbar\n", L"OnLoadPlugIn: Inspector dockbar registered\n"},
      {RUNTIME_CLASS(CAdvancedAnimationDockBar), DockBarSlot::AdvancedAnimation,
       L"OnLoadPlugIn: Failed to register advanced animation dockbar\n",
       L"OnLoadPlugIn: Advanced animation dockbar registered\n"},
      {RUNTIME_CLASS(CUtilityToolsDockBar), DockBarSlot::UtilityTools,
       L"OnLoadPlugIn: Failed to register utility tools dockbar\n",
       L"OnLoadPlugIn: Utility tools dockbar registered\n"},
      {RUNTIME_CLASS(CConstraintsDockBar), DockBarSlot::Constraints,
       L"OnLoadPlugIn: Failed to register constraints dockbar\n", L"OnLoadPlugIn: Constraints dockbar registered\n"},
      {RUNTIME_CLASS(CMainPanelDockBar), DockBarSlot::MainPanel,
       L"OnLoadPlugIn: Failed to register main panel dockbar\n", L"OnLoadPlugIn: Main panel dockbar registered\n"},
  };
  return classes;
}

}  // namespace vorlane::plugin
