#pragma once
// What the timeline's transport, inspector sync, menus and side buttons ask
// of the shell above it: the shell installs these at load and clears them at unload. An empty
// function does nothing (or answers "no page"), so the panel also runs
// without a shell, as in the library's own tests.
#include <functional>

#include "common/InspectorPages.h"
#include "on_uuid.h"

class CInspectorPageStandIn;

struct TimelineShellLinks {
  // The plug-in's own 16 ms playback timer, which the panel's timer 1
  // replaces while the panel exists and hands back when it goes.
  std::function<void()> stopPlaybackTimer;
  std::function<void()> startPlaybackTimer;

  // Opens the advanced-animation tab (the Experimental button).
  std::function<void()> openAdvancedAnimationTab;
  // Opens the main panel ("Tools") tab.
  std::function<void()> openMainPanelTab;
  // Shows page 1..5 of the registered main panel; false, changing nothing,
  // when no main panel is registered.
  std::function<bool(int page)> showMainPanelPage;
  // Stores and saves the history-hint setting and starts or stops its timer.
  std::function<void(bool on)> setHistoryHintEnabled;
  // The hub's refresh of the registered timeline panel.
  std::function<void()> refreshTimeline;

  // The inspector pages the sync binds and opens, by their ids.
  using Page = InspectorPages::Id;
  static constexpr Page kGD1Page = InspectorPages::GD1;
  static constexpr Page kXZ1Page = InspectorPages::XZ1;
  static constexpr Page kSpeedCurvePage = InspectorPages::SpeedCurve;
  static constexpr Page kCurl1Page = InspectorPages::Curl1;
  // The page registered for that id (null: not registered).
  std::function<CInspectorPageStandIn*(Page)> inspectorPage;
  // Opens the page for the id (the hub binds and shows it, or remembers the request).
  std::function<void(Page, const ON_UUID&)> showInspector;
  std::function<void()> closeInspectorTab;
};

void SetTimelineShellLinks(TimelineShellLinks links);
const TimelineShellLinks& GetTimelineShellLinks();
