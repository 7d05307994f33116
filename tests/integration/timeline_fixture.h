#pragma once
// The plug-in loaded with its timeline tab open: the panel as a user sees it,
// bound to the plug-in's manager, in a document of the test's own.
#include "integration/loaded_plugin_fixture.h"
#include "timeline/AnimationTimelineDialog.h"

class TimelinePanelTest : public LoadedPlugInTest {
 protected:
  void SetUp() override;

  CAnimationTimelineDialog& Panel() { return *m_panel; }

  CAnimationTimelineDialog* m_panel = nullptr;
};
