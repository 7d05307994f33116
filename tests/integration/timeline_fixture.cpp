/*
 * Opens the timeline tab once the plug-in has loaded and keeps its dialog, which must have a
 * window.
 */
#include "integration/timeline_fixture.h"

#include "plugin/TamsorinPlugIn.h"
#include "timeline/AnimationTimelineDialog.h"

void TimelinePanelTest::SetUp() {
  LoadedPlugInTest::SetUp();
  if (HasFatalFailure()) return;
  TamsorinPlugIn().OpenTimelineTab();
  m_panel = TamsorinPlugIn().GetTimelineDialog();
  ASSERT_NE(m_panel, nullptr);
  ASSERT_NE(m_panel->m_hWnd, nullptr);
}
