// The main panel hosting the XYZ tools page: the page it opens on, the page
// beside the sidebar, and the page's tooltips following the UI language.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/Localization.h"
#include "common/PluginSettings.h"
#include "panels/MainPanelDockBar.h"
#include "platform/win/win_test_support.h"
#include "plugin/TamsorinPlugIn.h"
#include "rh_doc.h"
#include "rh_hostapi.h"
#include "rh_ui.h"
#include "shell_test_hooks.h"
#include "win_api.h"
#include "win_controls.h"
#include "xyz/ui/XYZToolsDialog.h"

using vorlane::win::test::EnvironmentGuard;
using vorlane::win::test::ScratchFolder;
using vorlane::win::test::WriteBytes;

namespace {

class MainPanelPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", m_config.Path().c_str(), 1);
    SetPluginModuleFolderForTesting(ON_wString(m_pluginFolder.Path().wstring()));
    Localization::Instance().Initialize();
    m_langFolder = std::filesystem::path(Localization::Instance().LanguageDirectory().Array());
    vorlane::host::ResetDockBars();
    vorlane::win::KillAllTimers();
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
  }
  void TearDown() override {
    TamsorinPlugIn().OnUnloadPlugIn();
    RhinoApp().SetActiveDoc(nullptr);
    vorlane::host::ResetDockBars();
    vorlane::win::KillAllTimers();
    vorlane::win::ClearMessageQueue();
    std::error_code ignored;
    std::filesystem::remove(m_langFolder / "fr.ini", ignored);
    PluginSettings::Instance() = PluginSettings();
    RhinoApp().SetCommandLineSink(nullptr);
    SetPluginModuleFolderForTesting(ON_wString());
  }
  CMainPanelDockBar* OpenPanel(int storedPage) {
    if (storedPage >= 0) {
      std::filesystem::create_directories(m_config.Path() / "Tamsorin");
      WriteBytes(m_config.Path() / "Tamsorin" / "animation_config.ini",
                 "[ui]\nmain_panel_active_page=" + std::to_string(storedPage) + "\n");
    }
    EXPECT_TRUE(TamsorinPlugIn().OnLoadPlugIn());
    RhinoApp().SetActiveDoc(&m_doc);
    TamsorinPlugIn().OpenMainPanelTab();
    return TamsorinPlugIn().GetMainPanel();
  }
  static bool Shown(const CWnd* window) {
    return window && window->m_hWnd && (::GetWindowLongW(window->m_hWnd, GWL_STYLE) & WS_VISIBLE) != 0;
  }

  EnvironmentGuard m_guard{{"XDG_CONFIG_HOME"}};
  ScratchFolder m_config;
  ScratchFolder m_pluginFolder;
  std::filesystem::path m_langFolder;
  CRhinoDoc m_doc;
};

TEST_F(MainPanelPagesTest, ThePanelOpensOnTheStoredPageAndShowsTheXYZPageOnlyOnPage4) {
  struct Row {
    int stored;  // -1: no settings file
    int opened;
  };
  for (const Row& row : {Row{-1, 2}, Row{4, 4}, Row{0, 2}, Row{9, 2}, Row{1, 1}}) {
    SCOPED_TRACE(row.stored);
    CMainPanelDockBar* panel = OpenPanel(row.stored);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->ActivePage(), row.opened);
    auto* xyz = dynamic_cast<CXYZToolsDialog*>(panel->HostedPage(CMainPanelDockBar::Role::XYZTools));
    ASSERT_NE(xyz, nullptr);
    EXPECT_EQ(Shown(xyz), row.opened == 4);
    TamsorinPlugIn().OnUnloadPlugIn();
    vorlane::host::ResetDockBars();
    PluginSettings::Instance() = PluginSettings();
  }
}

TEST_F(MainPanelPagesTest, TheXYZPageFillsThePanelBesideTheSidebarAndHubRequestsSwitchAway) {
  CMainPanelDockBar* panel = OpenPanel(4);
  ASSERT_NE(panel, nullptr);
  CWnd* xyz = panel->HostedPage(CMainPanelDockBar::Role::XYZTools);
  ASSERT_TRUE(Shown(xyz));
  RECT client, page;
  panel->GetClientRect(&client);
  ::GetWindowRect(xyz->m_hWnd, &page);
  POINT topLeft{page.left, page.top};
  ::ScreenToClient(panel->m_hWnd, &topLeft);
  EXPECT_EQ(topLeft.x, CMainPanelDockBar::kSidebarWidth);
  EXPECT_EQ(topLeft.y, 0);
  EXPECT_EQ(page.right - page.left, client.right - CMainPanelDockBar::kSidebarWidth);
  EXPECT_EQ(page.bottom - page.top, client.bottom);
  // The hub's constraints request moves to page 5: the XYZ page hides.
  TamsorinPlugIn().ShowConstraintsPage();
  EXPECT_EQ(panel->ActivePage(), 5);
  EXPECT_FALSE(Shown(xyz));
  panel->SetActivePage(4);
  EXPECT_TRUE(Shown(xyz));
}

TEST_F(MainPanelPagesTest, TheXYZPageTooltipsFollowALanguageSwitch) {
  CMainPanelDockBar* panel = OpenPanel(4);
  ASSERT_NE(panel, nullptr);
  auto* xyz = dynamic_cast<CXYZToolsDialog*>(panel->HostedPage(CMainPanelDockBar::Role::XYZTools));
  ASSERT_NE(xyz, nullptr);
  WriteBytes(m_langFolder / "fr.ini",
             "[meta]\ncode=fr\nname=Francais\n[strings]\nui.xyztools.delete_xyz.tooltip=Supprimer XYZ\n");
  Localization::Instance().Initialize();
  ASSERT_TRUE(TamsorinPlugIn().SetUiLanguage(L"fr"));
  // Hovering the Delete XYZ button shows the French text.
  RECT r;
  ::GetWindowRect(xyz->Button(2).m_hWnd, &r);
  vorlane::win::MouseMoveTo(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  UINT hoverMs = 0;
  ::SystemParametersInfoW(SPI_GETMOUSEHOVERTIME, 0, &hoverMs, 0);
  vorlane::win::HostClock::Advance(hoverMs + 10);
  vorlane::win::PumpMessages();
  std::vector<std::wstring> shown;
  ::EnumWindows(
      [](HWND hwnd, LPARAM found) -> BOOL {
        wchar_t name[64] = {}, text[128] = {};
        ::GetClassNameW(hwnd, name, 64);
        if (std::wstring(name) == TOOLTIPS_CLASSW && ::IsWindowVisible(hwnd)) {
          ::GetWindowTextW(hwnd, text, 128);
          reinterpret_cast<std::vector<std::wstring>*>(found)->push_back(text);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&shown));
  EXPECT_EQ(shown, std::vector<std::wstring>{L"Supprimer XYZ"});
}

}  // namespace
