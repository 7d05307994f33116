#pragma once
// What the engines ask of the shell: panel refreshes, opening the main
// panel, the playback timer's stop, the shell's idle step, the history-hint
// timer, the pending Curl controller and the shell's late idle work. The
// shell registers itself when it loads (ServiceSlot); without it this class
// does nothing and the hint setting reads off.
#include "common/InspectorPages.h"
#include "common/ServiceSlot.h"
#include "on_uuid.h"

class ShellService {
 public:
  virtual ~ShellService() = default;
  virtual void RefreshConstraintsPanel() {}
  // Opens the main tools panel; the second also turns it to its Constraints page.
  virtual void OpenMainPanelTab() {}
  virtual void ShowConstraintsPage() {}
  virtual void RefreshTimeline() {}
  // Shows the timeline tab, then refreshes it.
  virtual void OpenTimelineTab() {}
  // The next idle step refreshes the timeline and selects the clip (nil: refresh only).
  virtual void RequestClipSelection(const ON_UUID& clipId) {}
  // When playback stops or ends.
  virtual void StopPlaybackTimer() {}
  // The shell's idle step, run early by the reset to rest so the queued
  // watcher work lands before the objects go back.
  virtual void RunIdleStep() {}
  virtual void StartHistoryHintTimer() {}
  virtual void StopHistoryHintTimer() {}
  virtual bool IsHistoryHintEnabled() { return false; }
  // The controller that the Curl1ReAxis command started by script works on;
  // taking it clears it.
  virtual void SetPendingCurlController(const ON_UUID& controllerId) {}
  virtual ON_UUID TakePendingCurlController() { return ON_nil_uuid; }
  // Opens the Curl1 inspector page on the clip for a command: a panel the
  // user works in stays in front, and the answer says where the page went.
  virtual InspectorPageShown ShowCurl1Inspector(const ON_UUID& clipId) { return {}; }
  // Idle work that runs after the manager's (announcements, update check,
  // preview widget, history hint).
  virtual void LateIdleStep() {}
};

inline ShellService& Shell() { return ServiceSlot<ShellService>::Get(); }
