// Texts that must read whole at their page's default size, measured as the
// pages measure and draw them: the gravity page's tip, wrapped to its width
// and clear of the switches above it, and the Constraints panel's line-style
// combo, whose face shows each style without an ellipsis.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Localization.h"
#include "common/PluginSettings.h"
#include "constraints_ui/ConstraintsPanelDialog.h"
#include "panels/MainPanelDockBar.h"
#include "platform/win/win_test_support.h"
#include "plugin/TamsorinPlugIn.h"
#include "rh_doc.h"
#include "rh_hostapi.h"
#include "rh_ui.h"
#include "shell_test_hooks.h"
#include "support/page_driver.h"
#include "widgets/InspectorPageStandIn.h"
#include "win_api.h"
#include "win_controls.h"

using vorlane::win::test::EnvironmentGuard;
using vorlane::win::test::ScratchFolder;

namespace {

class PageTextsWholeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", m_config.Path().c_str(), 1);
    SetPluginModuleFolderForTesting(ON_wString(m_pluginFolder.Path().wstring()));
    Localization::Instance().Initialize();
    vorlane::host::ResetDockBars();
    vorlane::win::KillAllTimers();
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    ASSERT_TRUE(TamsorinPlugIn().OnLoadPlugIn());
    RhinoApp().SetActiveDoc(&m_doc);
    TamsorinPlugIn().OpenMainPanelTab();
    m_panel = TamsorinPlugIn().GetMainPanel();
    ASSERT_NE(m_panel, nullptr);
  }
  void TearDown() override {
    TamsorinPlugIn().OnUnloadPlugIn();
    RhinoApp().SetActiveDoc(nullptr);
    vorlane::host::ResetDockBars();
    vorlane::win::KillAllTimers();
    vorlane::win::ClearMessageQueue();
    PluginSettings::Instance() = PluginSettings();
    RhinoApp().SetCommandLineSink(nullptr);
    SetPluginModuleFolderForTesting(ON_wString());
  }

  static std::wstring TextOf(HWND window) {
    wchar_t text[512] = {};
    ::GetWindowTextW(window, text, 512);
    return text;
  }
  static bool Visible(HWND window) { return (::GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0; }
  static bool Overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  }
  // The child of the page whose text begins with `head`; null when none.
  static HWND ChildWithText(CWnd& page, const std::wstring& head) {
    for (CWnd* child = page.GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT))
      if (TextOf(child->m_hWnd).rfind(head, 0) == 0) return child->m_hWnd;
    return nullptr;
  }

  EnvironmentGuard m_guard{{"XDG_CONFIG_HOME"}};
  ScratchFolder m_config;
  ScratchFolder m_pluginFolder;
  CRhinoDoc m_doc;
  CMainPanelDockBar* m_panel = nullptr;
};

}  // namespace

// The tip, wrapped in its own font at its own width, fits its rectangle,
// which lies inside the page and clear of every other shown control, in the
// Tools panel and in the Animation Inspector, at their default sizes.
TEST_F(PageTextsWholeTest, TheGravityPagesTipReadsWhole) {
  ASSERT_TRUE(CRhinoTabbedDockBarDialog::OpenDockbarTab(&m_doc, TamsorinPlugIn().InspectorTabId(), true));
  const ON_wString tipText =
      Tr("ui.gravity.tip.duration", L"Tip: duration is controlled by the clip length on the timeline");
  // Registered last: the inspector's page; the Tools panel's is its hosted page.
  std::vector<CWnd*> pages = {m_panel->HostedPage(CMainPanelDockBar::InspectorRole(InspectorPages::Gravity)),
                              TamsorinPlugIn().GetInspectorPage(InspectorPages::Gravity)};
  ASSERT_NE(pages[0], pages[1]);
  for (CWnd* page : pages) {
    ASSERT_NE(page, nullptr);
    const HWND tip = ChildWithText(*page, tipText.Array());
    ASSERT_NE(tip, nullptr);
    const RECT place = RectIn(tip, page->m_hWnd);
    RECT client;
    page->GetClientRect(&client);
    SCOPED_TRACE(client.right);
    RECT needed{0, 0, place.right - place.left, 0};
    {
      CWnd* label = CWnd::FromHandle(tip);
      CClientDC dc(label);
      CFont* old = dc.SelectObject(label->GetFont());
      ::DrawTextW(dc.GetSafeHdc(), tipText.Array(), -1, &needed, DT_CALCRECT | DT_LEFT | DT_WORDBREAK);
      dc.SelectObject(old);
    }
    EXPECT_LE(needed.right, place.right - place.left) << "no word is wider than the tip";
    EXPECT_LE(needed.bottom, place.bottom - place.top) << "every wrapped line is inside the tip";
    EXPECT_GE(place.left, client.left);
    EXPECT_LE(place.right, client.right);
    for (CWnd* other = page->GetWindow(GW_CHILD); other; other = other->GetWindow(GW_HWNDNEXT)) {
      if (other->m_hWnd == tip || !Visible(other->m_hWnd)) continue;
      EXPECT_FALSE(Overlap(place, RectIn(other->m_hWnd, page->m_hWnd)))
          << "the tip covers control " << other->GetDlgCtrlID();
    }
  }
}

// Each line style's text, in the combo's font, fits between the insets of
// the combo's drawn face; the guide-line row's controls lie inside the
// panel, none over another.
TEST_F(PageTextsWholeTest, TheConstraintsLineStylesReadWhole) {
  CConstraintsPanelDialog* constraints = TamsorinPlugIn().GetConstraintsPanel();
  ASSERT_NE(constraints, nullptr);
  auto* combo = static_cast<CComboBox*>(constraints->GetDlgItem(3615));
  ASSERT_NE(combo, nullptr);
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(::GetComboBoxInfo(combo->m_hWnd, &info));
  const int face = info.rcItem.right - info.rcItem.left - 2 * CConstraintsPanelDialog::kLineStyleItemInset;
  ASSERT_GT(combo->GetCount(), 0);
  {
    CClientDC dc(combo);
    CFont* old = dc.SelectObject(combo->GetFont());
    for (int i = 0; i < combo->GetCount(); ++i) {
      CString text;
      combo->GetLBText(i, text);
      EXPECT_LE(static_cast<int>(dc.GetTextExtent(text).cx), face) << "style " << i;
    }
    dc.SelectObject(old);
  }
  RECT client;
  constraints->GetClientRect(&client);
  ASSERT_GT(client.right, 0);
  std::vector<std::pair<int, RECT>> row;
  const RECT comboPlace = RectIn(combo->m_hWnd, constraints->m_hWnd);
  for (CWnd* child = constraints->GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) {
    if (!Visible(child->m_hWnd)) continue;
    RECT r = RectIn(child->m_hWnd, constraints->m_hWnd);
    // The combo's own rectangle holds its drop-down list's height: its face is one row.
    if (child->m_hWnd == combo->m_hWnd) r.bottom = r.top + (info.rcItem.bottom - info.rcItem.top) + 2;
    if (r.bottom <= comboPlace.top || r.top >= comboPlace.top + 60) continue;  // the guide-line rows
    EXPECT_LE(r.right, client.right) << "control " << child->GetDlgCtrlID();
    for (const auto& [id, earlier] : row)
      EXPECT_FALSE(Overlap(r, earlier)) << "controls " << id << " and " << child->GetDlgCtrlID();
    row.push_back({child->GetDlgCtrlID(), r});
  }
  EXPECT_GE(row.size(), 5u);
}
