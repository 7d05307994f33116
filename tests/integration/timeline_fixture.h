#pragma once
// The plug-in loaded with its timeline tab open: the panel as a user sees it,
// bound to the plug-in's manager, in a document of the test's own.
#include "loaded_plugin_fixture.h"
#include "timeline/AnimationTimelineDialog.h"

class TimelinePanelTest : public LoadedPlugInTest {
 protected:
  void SetUp() override {
    LoadedPlugInTest::SetUp();
    if (HasFatalFailure()) return;
    TamsorinPlugIn().OpenTimelineTab();
    m_panel = TamsorinPlugIn().GetTimelineDialog();
    ASSERT_NE(m_panel, nullptr);
    ASSERT_NE(m_panel->m_hWnd, nullptr);
  }

  CAnimationTimelineDialog& Panel() { return *m_panel; }

  CAnimationTimelineDialog* m_panel = nullptr;
};
