#pragma once
// What the libraries below the shell ask of the shell's panels and pages:
// the Tools panel and its pages, the Constraints panel, the advanced
// animation tab and the inspector pages by id. Any command library shows a
// page through ShowInspectorForCommand. The shell registers it at load (ServiceSlot);
// until then no panel exists: every call does nothing and every answer says
// so.
#include "common/InspectorPages.h"
#include "common/ServiceSlot.h"
#include "on_uuid.h"

class PanelService {
 public:
  virtual ~PanelService() = default;
  // Opens the main tools panel ("Tools") tab.
  virtual void OpenMainPanelTab() {}
  // Shows page 1..5 of the registered main panel; false, changing nothing,
  // when no main panel is registered.
  virtual bool ShowMainPanelPage(int page) { return false; }
  // Opens the Tools panel on its Constraints page, then refreshes it.
  virtual void ShowConstraintsPage() {}
  virtual void RefreshConstraintsPanel() {}
  // Opens the advanced-animation tab.
  virtual void OpenAdvancedAnimationTab() {}
  // A command's request to show the page bound to the id (a clip or track
  // id, as the page takes): a panel of the plug-in the user works in stays
  // in front, and the answer says where the page went (Waiting when no
  // panel could take it now: the request waits).
  virtual InspectorPageShown ShowInspectorForCommand(InspectorPages::Id page, const ON_UUID& id) { return {}; }
  // The user's own pick (the timeline's menu and sync): the same, but the
  // panel that shows the page comes to the front.
  virtual void ShowInspectorInFront(InspectorPages::Id page, const ON_UUID& id) {}
};

inline PanelService& Panels() { return ServiceSlot<PanelService>::Get(); }
