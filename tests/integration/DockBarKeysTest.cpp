// Enter and Escape pressed in a dock-bar page of the plug-in, as the host's
// Key command delivers them (through the page's PreTranslateMessage, where
// the dialog turns them into IDOK and IDCANCEL): the page stays open and
// shown, whichever of the six dock bars it is, also when the focus is inside
// one of the panels the dock bar holds.
#include <gtest/gtest.h>

#include "loaded_plugin_fixture.h"
#include "plugin/TamsorinPlugIn.h"
#include "rh_app.h"
#include "rh_ui.h"
#include "widgets/PlugInDockBar.h"

namespace {

class DockBarKeysTest : public LoadedPlugInTest {};

TEST_F(DockBarKeysTest, EnterAndEscapeLeaveEveryDockBarPageOpen) {
  CTamsorinPlugIn& plugIn = TamsorinPlugIn();
  const ON_UUID tabs[] = {plugIn.TimelineTabId(),    plugIn.InspectorTabId(),   plugIn.AdvancedAnimationTabId(),
                          plugIn.UtilityToolsTabId(), plugIn.ConstraintsTabId(), plugIn.MainPanelTabId()};
  for (const ON_UUID& tab : tabs) {
    const ON_wString id = ON_UuidToString(tab);
    SCOPED_TRACE(id.Array());
    ASSERT_TRUE(CRhinoTabbedDockBarDialog::OpenDockbarTab(&doc, tab));
    CRhinoTabbedDockBarDialog* page = vorlane::host::FindOpenTab(id.Array());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->IsWindowVisible());
    ::SetFocus(nullptr);  // the keys go to the page itself
    for (const wchar_t* key : {L"Escape", L"Enter"}) {
      const ON_wString macro = ON_wString(L"Key ") + id + L" " + key;
      ASSERT_TRUE(RhinoApp().RunScript(doc.RuntimeSerialNumber(), macro.Array(), 0)) << macro.Array();
      EXPECT_TRUE(page->IsWindowVisible()) << key;
      EXPECT_EQ(vorlane::host::FindOpenTab(id.Array()), page) << key;
    }
  }
}

TEST_F(DockBarKeysTest, EnterAndEscapeInsideADockedPanelLeaveItShown) {
  CTamsorinPlugIn& plugIn = TamsorinPlugIn();
  int panelsTried = 0;
  for (const ON_UUID& tab : {plugIn.MainPanelTabId(), plugIn.TimelineTabId(), plugIn.AdvancedAnimationTabId()}) {
    const ON_wString id = ON_UuidToString(tab);
    SCOPED_TRACE(id.Array());
    ASSERT_TRUE(CRhinoTabbedDockBarDialog::OpenDockbarTab(&doc, tab));
    auto* dockBar = dynamic_cast<CPlugInDockBar*>(vorlane::host::FindOpenTab(id.Array()));
    ASSERT_NE(dockBar, nullptr);
    for (CWnd* content : dockBar->Contents()) {
      if (!content || !content->m_hWnd || !content->IsWindowVisible()) continue;
      ++panelsTried;
      for (const wchar_t* key : {L"Escape", L"Enter"}) {
        ::SetFocus(content->m_hWnd);  // the keys go to the docked panel first
        const ON_wString macro = ON_wString(L"Key ") + id + L" " + key;
        ASSERT_TRUE(RhinoApp().RunScript(doc.RuntimeSerialNumber(), macro.Array(), 0)) << macro.Array();
        EXPECT_TRUE(content->IsWindowVisible()) << key;
        EXPECT_TRUE(dockBar->IsWindowVisible()) << key;
      }
    }
  }
  EXPECT_GE(panelsTried, 2);  // the timeline and the advanced-animation panel at least
}

}  // namespace
