#pragma once
// What the libraries below the shell ask of the timeline panel the shell
// hosts: the one refresh of its track list, showing its tab, the clip it
// selects at the next idle step and the clip it shows as current. The shell
// registers it at load (ServiceSlot); until then there is no timeline: every
// call does nothing and the answers are "no window" and nil.
#include "common/ServiceSlot.h"
#include "on_uuid.h"

class TimelinePanelService {
 public:
  virtual ~TimelinePanelService() = default;
  // Rebuilds the registered timeline's track list from the manager.
  virtual void RefreshTimeline() {}
  // Shows the timeline tab of the active document, then refreshes it.
  virtual void OpenTimelineTab() {}
  // The next idle step refreshes the timeline and selects the clip (nil: refresh only).
  virtual void RequestClipSelection(const ON_UUID& clipId) {}
  // Whether a timeline panel with a window is registered.
  virtual bool HasTimelineWindow() { return false; }
  // The clip the timeline shows as current while it has a window; nil otherwise.
  virtual ON_UUID SelectedClipId() { return ON_nil_uuid; }
};

inline TimelinePanelService& TimelinePanel() { return ServiceSlot<TimelinePanelService>::Get(); }
