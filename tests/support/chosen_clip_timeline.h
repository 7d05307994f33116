#pragma once
// The shell's timeline with the current clip a test or benchmark chooses:
// the Tools panel's pages follow the timeline's current clip, and a run
// without a timeline window sets it here instead of clicking a row.
#include <optional>

#include "common/ServiceSlot.h"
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

// Registers a ChosenClipTimeline over the shell's timeline at the first
// Select and keeps it registered until Reset or until it goes.
class ChosenClipSelection {
 public:
  void Select(const ON_UUID& clip) {
    if (!m_timeline) {
      m_timeline.emplace(TimelinePanel());
      m_registered.emplace(*m_timeline);
    }
    m_timeline->clip = clip;
  }
  // Puts the shell's timeline back (before the plug-in unloads).
  void Reset() {
    m_registered.reset();
    m_timeline.reset();
  }

 private:
  std::optional<ChosenClipTimeline> m_timeline;
  std::optional<ScopedService<TimelinePanelService>> m_registered;
};
