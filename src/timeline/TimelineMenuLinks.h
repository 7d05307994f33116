#pragma once
// What the timeline's menus and side buttons ask of the shell above it: the
// shell installs these at load and clears them at unload. An empty function
// does nothing (or answers "no main panel"), so the panel also runs without
// a shell, as in the library's own tests.
#include <functional>

struct TimelineMenuLinks {
  // Opens (shows and activates) the main panel's ("Tools") tab.
  std::function<void()> openMainPanelTab;
  // Shows page 1..5 of the registered main panel; false, changing nothing,
  // when no main panel is registered.
  std::function<bool(int page)> showMainPanelPage;
  // Stores and saves the history-hint setting and starts or stops its timer.
  std::function<void(bool on)> setHistoryHintEnabled;
  // The hub's refresh of the registered timeline panel.
  std::function<void()> refreshTimeline;
};

void SetTimelineMenuLinks(TimelineMenuLinks links);
const TimelineMenuLinks& GetTimelineMenuLinks();
