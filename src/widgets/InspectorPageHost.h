#pragma once
// What an inspector page asks of the plug-in hub that hosts it: closing the
// inspector (Escape on a page) and showing and refreshing the timeline after
// a page keyed something. The shell registers it at load (ServiceSlot);
// until then every call does nothing, so a page tests alone.
#include "common/ServiceSlot.h"

class InspectorPageHost {
 public:
  virtual ~InspectorPageHost() = default;
  // Hides and clears every inspector page and closes the inspector tab.
  virtual void CloseInspector() {}
  // Shows the timeline tab of the active document, then refreshes it.
  virtual void OpenTimelineTab() {}
  // Rebuilds the timeline's track list from the manager.
  virtual void RefreshTimeline() {}
};

inline InspectorPageHost& PageHost() { return ServiceSlot<InspectorPageHost>::Get(); }
