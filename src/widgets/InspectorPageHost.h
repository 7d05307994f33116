#pragma once
// What an inspector page, and the timeline that follows them, ask of the
// plug-in hub that hosts the pages: closing the inspector (Escape on a page)
// and the page registered for an id. The shell registers it at load
// (ServiceSlot); until then no page is registered and closing does nothing,
// so a page tests alone. Showing a page is PanelService::ShowInspectorForCommand.
#include "common/InspectorPages.h"
#include "common/ServiceSlot.h"

class CInspectorPageStandIn;

class InspectorPageHost {
 public:
  virtual ~InspectorPageHost() = default;
  // Hides and clears every inspector page and closes the inspector tab.
  virtual void CloseInspector() {}
  // The page registered for the id (null: none).
  virtual CInspectorPageStandIn* Page(InspectorPages::Id page) { return nullptr; }
};

inline InspectorPageHost& PageHost() { return ServiceSlot<InspectorPageHost>::Get(); }
