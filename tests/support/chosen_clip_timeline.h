#pragma once
// The shell's timeline with the current clip a test or benchmark chooses:
// the Tools panel's pages follow the timeline's current clip, and a run
// without a timeline window sets it here instead of clicking a row.
#include "common/TimelinePanelService.h"
#include "on_uuid.h"

class ChosenClipTimeline final : public TimelinePanelService {
 public:
  explicit ChosenClipTimeline(TimelinePanelService& shell) : m_shell(shell) {}
  void RefreshTimeline() override { m_shell.RefreshTimeline(); }
  void OpenTimelineTab() override { m_shell.OpenTimelineTab(); }
  void RequestClipSelection(const ON_UUID& clipId) override { m_shell.RequestClipSelection(clipId); }
  bool HasTimelineWindow() override { return m_shell.HasTimelineWindow(); }
  ON_UUID SelectedClipId() override { return clip; }
  ON_UUID clip = ON_nil_uuid;

 private:
  TimelinePanelService& m_shell;
};
