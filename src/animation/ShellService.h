#pragma once
// The shell's idle work as the engines ask for it: its idle step, its late
// idle work and the Curl controller a scripted command works on. The shell
// registers itself when it loads (ServiceSlot); without it this class does
// nothing. The shell's other offers have their own services: the timeline
// (common/TimelinePanelService.h), the panels and pages
// (common/PanelService.h), the playback timer (PlaybackTimerService.h) and
// the history hint (HistoryHintService.h).
#include "common/ServiceSlot.h"
#include "on_uuid.h"

class ShellService {
 public:
  virtual ~ShellService() = default;
  // The shell's idle step, run early by the reset to rest so the queued
  // watcher work lands before the objects go back.
  virtual void RunIdleStep() {}
  // The controller that the Curl1ReAxis command started by script works on;
  // taking it clears it.
  virtual void SetPendingCurlController(const ON_UUID& controllerId) {}
  virtual ON_UUID TakePendingCurlController() { return ON_nil_uuid; }
  // Idle work that runs after the manager's (announcements, update check,
  // preview widget, history hint).
  virtual void LateIdleStep() {}
};

inline ShellService& Shell() { return ServiceSlot<ShellService>::Get(); }
