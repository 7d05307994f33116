#pragma once
// What the Tools panel asks of the shell above it: the plug-in's manager and
// the clip the timeline shows as current. The shell installs these at load
// and clears them at unload; an empty function answers "none", so the panel
// also runs without a shell (no manager, no timeline).
#include <functional>

#include "on_uuid.h"

class AnimationManager;

struct MainPanelLinks {
  // The plug-in's manager; null before load and after unload.
  std::function<AnimationManager*()> manager;
  // The timeline's current clip (CAnimationTimelineDialog::GetSelectedClipId)
  // while a timeline with a window is registered; nil otherwise.
  std::function<ON_UUID()> selectedClipId;
};

void SetMainPanelLinks(MainPanelLinks links);
const MainPanelLinks& GetMainPanelLinks();
