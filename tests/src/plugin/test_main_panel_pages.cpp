// The Tools panel with the shell's nine pages: the page it opens on, the
// pages beside the sidebar, the sidebar's layout and scrolling, the
// Visibility rules, the inspector page that fits the current clip, the theme
// and the tooltips following the UI language.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "common/Localization.h"
#include "common/TimelinePanelService.h"
#include "panels/GD1TrackInspectorDialog.h"
#include "simulation/SimulationParams.h"
#include "widgets/InspectorPageStandIn.h"
#include "widgets/ThemePalette.h"
#include "common/PluginSettings.h"
#include "constraints_ui/ConstraintsPanelDialog.h"
#include "panels/MainPanelDockBar.h"
#include "platform/win/win_test_support.h"
#include "plugin/TamsorinPlugIn.h"
#include "rh_doc.h"
#include "rh_hostapi.h"
#include "rh_ui.h"
#include "shell_test_hooks.h"
#include "support/chosen_clip_timeline.h"
#include "support/page_driver.h"
#include "win_api.h"
#include "win_controls.h"
#include "xyz_ui/XYZToolsDialog.h"

using vorlane::win::test::EnvironmentGuard;
using vorlane::win::test::ScratchFolder;
using vorlane::win::test::WriteBytes;

namespace {

// Test fixture that gives each test its own settings folder and plug-in folder. OpenPanel loads
// the plug-in, so it comes before AddClip, which needs the plug-in's animation manager. SelectClip
// changes the selection alone; a test calls SyncInspectorToActiveTrack afterwards to make the
// panel follow it.
class MainPanelPagesTest : public ::testing::Test {
 protected:
  // Both folders are put in place before the localization initializes, and the language directory
  // is read after that, since it depends on the plug-in folder.
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", m_config.Path().c_str(), 1);
    SetPluginModuleFolderForTesting(ON_wString(m_pluginFolder.Path().wstring()));
    Localization::Instance().Initialize();
    // Kept so that a test can drop a language file here and TearDown can remove it again.
    m_langFolder = std::filesystem::path(Localization::Instance().LanguageDirectory().Array());
    vorlane::host::ResetDockBars();
    vorlane::win::KillAllTimers();
    // An empty sink swallows the command lines; TearDown replaces it with null.
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
  }
  // Undoes what the process would carry into the next test. The chosen clip is reset while the
  // plug-in is still loaded, and windows, timers and queued messages go after the unload.
  void TearDown() override {
    SetThemeMode(kThemeModeLight);
    m_chosenClip.Reset();
    TamsorinPlugIn().OnUnloadPlugIn();
    // The host was handed the address of m_doc, which dies with the fixture, so the pointer is
    // withdrawn here.
    RhinoApp().SetActiveDoc(nullptr);
    vorlane::host::ResetDockBars();
    vorlane::win::KillAllTimers();
    vorlane::win::ClearMessageQueue();
    // The error_code overload keeps a failed removal from throwing; most tests never write fr.ini.
    std::error_code ignored;
    std::filesystem::remove(m_langFolder / "fr.ini", ignored);
    // The settings object is shared by the whole process. Assigning a default one drops the active
    // page and section choices a test left in it.
    PluginSettings::Instance() = PluginSettings();
    RhinoApp().SetCommandLineSink(nullptr);
    SetPluginModuleFolderForTesting(ON_wString());
  }
  // A negative storedPage writes no settings file, but it doesn't delete one written earlier in
  // the same test. The file has to exist before the plug-in loads. The result can be null, so
  // callers assert on it before use.
  CMainPanelDockBar* OpenPanel(int storedPage) {
    if (storedPage >= 0) {
      std::filesystem::create_directories(m_config.Path() / "Tamsorin");
      WriteBytes(m_config.Path() / "Tamsorin" / "animation_config.ini",
                 "[ui]\nmain_panel_active_page=" + std::to_string(storedPage) + "\n");
    }
    EXPECT_TRUE(TamsorinPlugIn().OnLoadPlugIn());
    // OpenMainPanelTab takes no document, so the active one is set first.
    RhinoApp().SetActiveDoc(&m_doc);
    TamsorinPlugIn().OpenMainPanelTab();
    return TamsorinPlugIn().GetMainPanel();
  }
  // A panel of that client size (the dock bar resized as a user would).
  CMainPanelDockBar* OpenSized(int storedPage, int width, int height) {
    // A null panel is passed on without resizing, which leaves the failure to the caller's own
    // assertion.
    CMainPanelDockBar* panel = OpenPanel(storedPage);
    if (panel) {
      EXPECT_TRUE(vorlane::host::SetPanelSize(panel, width, height));
    }
    return panel;
  }
  // Client rectangle of a child window in the panel's coordinates.
  static RECT InPanel(CMainPanelDockBar& panel, const CWnd& child) { return RectIn(child.m_hWnd, panel.m_hWnd); }
  // A clip of a track of that kind, with the keys given.
  ON_UUID AddClip(int kind, std::vector<AnimationKeyframe> keys = {}) {
    // The manager comes from the loaded plug-in, so a panel must be open by now. The new UUID on
    // the next line gives each call a track of its own, even for two clips of the same kind.
    AnimationManager* manager = TamsorinPlugIn().GetAnimationManager();
    AnimationTrack* track = manager->GetOrCreateTrack(ON_CreateUuid(), kind);
    track->SetKeyframes(keys);
    // CreateClip fills this in. It starts as nil so that the value is defined even if the call
    // fails.
    ON_UUID clip = ON_nil_uuid;
    EXPECT_TRUE(manager->CreateClip(clip, kind, track->GetTrackId()));
    return clip;
  }
  // The panel's view of the timeline: this clip is current.
  void SelectClip(const ON_UUID& clip) {
    m_chosenClip.Select(clip);
  }
  ChosenClipSelection m_chosenClip;
  // The cast isn't checked at run time, so pass roles of inspector pages here and not
  // UtilityTools, XYZTools or Constraints.
  static CInspectorPageStandIn* Inspector(CMainPanelDockBar& panel, CMainPanelDockBar::Role role) {
    return static_cast<CInspectorPageStandIn*>(panel.HostedPage(role));
  }
  // Reads the window's own WS_VISIBLE bit rather than calling IsWindowVisible, which would also
  // depend on the parents. A null pointer or a CWnd without a window counts as not shown.
  static bool Shown(const CWnd* window) {
    return window && window->m_hWnd && (::GetWindowLongW(window->m_hWnd, GWL_STYLE) & WS_VISIBLE) != 0;
  }

  // Declared ahead of the folders and therefore destroyed after them; it also exists before SetUp
  // changes the variable.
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
  // The row without a file must stay first, because later rows leave their file in the folder.
  // Stored values outside 1 to 5, here 0 and 9, open page 2 just as a missing file does.
  for (const Row& row : {Row{-1, 2}, Row{4, 4}, Row{0, 2}, Row{9, 2}, Row{1, 1}}) {
    SCOPED_TRACE(row.stored);
    CMainPanelDockBar* panel = OpenPanel(row.stored);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->ActivePage(), row.opened);
    auto* xyz = dynamic_cast<CXYZToolsDialog*>(panel->HostedPage(CMainPanelDockBar::Role::XYZTools));
    ASSERT_NE(xyz, nullptr);
    EXPECT_EQ(Shown(xyz), row.opened == 4);
    // Each row needs a fresh load, so the plug-in, the dock bars and the settings in memory are
    // all reset. After the last row TearDown unloads once more.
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
  // GetWindowRect answers in screen coordinates, so the corner is converted before it is compared
  // with the sidebar's width. Width and height are differences and need no conversion.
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
  // The page already exists when the language changes, so a tooltip text fixed at creation would
  // fail this test.
  WriteBytes(m_langFolder / "fr.ini",
             "[meta]\ncode=fr\nname=Francais\n[strings]\nui.xyztools.delete_xyz.tooltip=Supprimer XYZ\n");
  // SetUp initialized the localization before fr.ini was written; this second call lets it find
  // the file.
  Localization::Instance().Initialize();
  ASSERT_TRUE(TamsorinPlugIn().SetUiLanguage(L"fr"));
  // Hovering the Delete XYZ button shows the French text.
  HoverOver(xyz->Button(2).m_hWnd);
  std::vector<std::wstring> shown;
  for (HWND tip : VisibleTooltips()) shown.push_back(WindowText(tip));
  // Comparing the whole list also requires that exactly one tooltip is visible.
  EXPECT_EQ(shown, std::vector<std::wstring>{L"Supprimer XYZ"});
}

TEST_F(MainPanelPagesTest, TheShellHostsItsOwnPagesAndEveryInspectorPageAndRegistersThem) {
  CMainPanelDockBar* panel = OpenPanel(1);
  ASSERT_NE(panel, nullptr);
  using Role = CMainPanelDockBar::Role;
  // The three pages of its own and every inspector page of the table.
  std::vector<Role> roles{Role::UtilityTools, Role::XYZTools, Role::Constraints};
  // Taken from the table, so a page added there is checked here without a change to this test.
  for (const InspectorPageTraits& page : kInspectorPageTraits)
    roles.push_back(CMainPanelDockBar::InspectorRole(page.id));
  for (Role role : roles)
    EXPECT_TRUE(panel->HostedPage(role) && panel->HostedPage(role)->m_hWnd) << static_cast<int>(role);
  CTamsorinPlugIn& plugIn = TamsorinPlugIn();
  // Both sides are compared as CWnd pointers, because the getters return derived types and
  // HostedPage the base type.
  EXPECT_EQ(static_cast<CWnd*>(plugIn.GetGD1TrackInspectorPage()), panel->HostedPage(Role::GD1));
  EXPECT_EQ(static_cast<CWnd*>(plugIn.GetInspectorPage(CTamsorinPlugIn::kCurl1Page)), panel->HostedPage(Role::Curl1));
  EXPECT_EQ(static_cast<CWnd*>(plugIn.GetConstraintsPanel()), panel->HostedPage(Role::Constraints));
  // The Utility Tools page is not registered: the hub's is the dock bar's own.
  EXPECT_EQ(plugIn.GetUtilityToolsDialog(), nullptr);
  EXPECT_TRUE(Shown(panel->HostedPage(Role::UtilityTools)));
}

// Each row of the page table, shown through the hub's one operation: the
// Tools panel turns to the row's page and shows that row's own page, bound.
TEST_F(MainPanelPagesTest, EveryPageOfTheTableShowsOnItsToolsPageBoundToTheId) {
  CMainPanelDockBar* panel = OpenPanel(1);
  ASSERT_NE(panel, nullptr);
  CTamsorinPlugIn& plugIn = TamsorinPlugIn();
  struct Row {
    InspectorPages::Id page;
    UINT templateId;
    int toolsPage;
  };
  // Page, dialog template id and Tools panel page. Only the speed curve belongs to page 3; the
  // others share page 2.
  const Row rows[] = {{InspectorPages::GD1, 2200, 2},   {InspectorPages::XZ1, 2203, 2},
                      {InspectorPages::Relax, 2201, 2}, {InspectorPages::Gravity, 2202, 2},
                      {InspectorPages::SpeedCurve, 2204, 3}, {InspectorPages::Curl1, 2205, 2}};
  // Every page of the table has its row here.
  for (const InspectorPageTraits& page : kInspectorPageTraits)
    EXPECT_TRUE(std::any_of(std::begin(rows), std::end(rows), [&](const Row& row) { return row.page == page.id; }))
        << "page " << page.name << " has no row in this test: add its template id and Tools panel page";
  // The loop above finds missing rows; the count catches a surplus or repeated one.
  ASSERT_EQ(std::size(rows), static_cast<size_t>(InspectorPages::Count));
  for (const Row& row : rows) {
    // The table is indexed by page id, so its entries must stand in the order of the enum.
    SCOPED_TRACE(kInspectorPageTraits[row.page].name);
    // Starts each row from a page that no row expects. Otherwise the second row would find page 2
    // already active and pass without any switch.
    panel->SetActivePage(1);
    // No clip has this id; the page is expected to bind to it as given.
    const ON_UUID id = ON_CreateUuid();
    CInspectorPageStandIn* hosted = Inspector(*panel, CMainPanelDockBar::InspectorRole(row.page));
    ASSERT_NE(hosted, nullptr);
    EXPECT_EQ(hosted->m_nIDTemplate, row.templateId);
    EXPECT_EQ(plugIn.GetInspectorPage(row.page), hosted);
    EXPECT_TRUE(plugIn.ShowInspectorInFront(row.page, id));
    EXPECT_EQ(panel->ActivePage(), row.toolsPage);
    EXPECT_TRUE(Shown(hosted));
    EXPECT_EQ(hosted->TargetId(), id);
  }
  // None is not a page, so the request must report failure.
  EXPECT_FALSE(plugIn.ShowInspectorInFront(InspectorPages::None, ON_CreateUuid()));
}

TEST_F(MainPanelPagesTest, ClosingThePanelClearsOnlyTheHubSlotsItsOwnPagesHold) {
  CMainPanelDockBar* panel = OpenPanel(1);
  ASSERT_NE(panel, nullptr);
  CTamsorinPlugIn& plugIn = TamsorinPlugIn();
  // The inspector tab opened later holds the inspector slots; the panel
  // still holds the constraints slot.
  ASSERT_TRUE(CRhinoTabbedDockBarDialog::OpenDockbarTab(&m_doc, plugIn.InspectorTabId(), true));
  CGD1TrackInspectorDialog* inspectorGD1 = plugIn.GetGD1TrackInspectorPage();
  ASSERT_NE(inspectorGD1, nullptr);
  // The two tabs have separate GD1 pages, and the slot now points to the one opened last.
  EXPECT_NE(static_cast<CWnd*>(inspectorGD1), panel->HostedPage(CMainPanelDockBar::Role::GD1));
  ASSERT_NE(plugIn.GetConstraintsPanel(), nullptr);
  // From here on the panel pointer is not used again. Its close must compare each slot with its
  // own page: the GD1 slot holds another page and stays, the constraints slot holds the panel's
  // page and becomes null.
  CRhinoTabbedDockBarDialog::CloseDockbarTab(&m_doc, plugIn.MainPanelTabId());
  EXPECT_EQ(plugIn.GetMainPanel(), nullptr);
  EXPECT_EQ(plugIn.GetGD1TrackInspectorPage(), inspectorGD1);
  EXPECT_EQ(plugIn.GetConstraintsPanel(), nullptr);
}

TEST_F(MainPanelPagesTest, TheSidebarScrollsWhenTooShortForItsButtons) {
  // Five page buttons need C = 5 x 34 + 4 x 4 + 8 = 194 pixels; the room is
  // height - 4 - 60.
  CMainPanelDockBar* panel = OpenSized(1, 300, 257);
  ASSERT_NE(panel, nullptr);
  CScrollBar& bar = panel->SidebarScrollBar();
  EXPECT_TRUE(Shown(&bar));
  int lo = -1, hi = -1;
  bar.GetScrollRange(&lo, &hi);
  EXPECT_EQ(lo, 0);
  // A height of 257 leaves 257 - 4 - 60 = 193 pixels for the 194 needed, so the range is a single
  // pixel.
  EXPECT_EQ(hi, 1);
  RECT b = InPanel(*panel, panel->PageButton(1));
  EXPECT_EQ(b.left, 2);
  EXPECT_EQ(b.top, 6);
  EXPECT_EQ(b.right - b.left, 32);  // narrower beside the bar
  // While the sidebar scrolls, the Visibility button is placed from the bottom: 257 - 4 = 253,
  // less 58.
  EXPECT_EQ(InPanel(*panel, panel->VisibilityButton()).top, 253 - 58);
  // The bar's own notifications scroll the buttons, clamped to the range.
  panel->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), reinterpret_cast<LPARAM>(bar.m_hWnd));
  EXPECT_EQ(panel->ScrollPosition(), 1);
  EXPECT_EQ(InPanel(*panel, panel->PageButton(1)).top, 5);
  panel->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_PAGEUP, 0), reinterpret_cast<LPARAM>(bar.m_hWnd));
  EXPECT_EQ(panel->ScrollPosition(), 0);
  // For SB_THUMBTRACK the high word carries the position, here 1. This also leaves the panel
  // scrolled for the resize below.
  panel->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 1), reinterpret_cast<LPARAM>(bar.m_hWnd));
  EXPECT_EQ(panel->ScrollPosition(), 1);

  // One pixel taller: no scrolling, the position back at 0, full-width
  // buttons in the order 1, 2, 3, 5, 4 and the Visibility button below them.
  ASSERT_TRUE(vorlane::host::SetPanelSize(panel, 300, 258));
  // 258 - 64 = 194 is exactly what the buttons need, so equality already counts as fitting.
  EXPECT_FALSE(Shown(&bar));
  EXPECT_EQ(panel->ScrollPosition(), 0);
  const int order[] = {1, 2, 3, 5, 4};
  for (int i = 0; i < 5; ++i) {
    b = InPanel(*panel, panel->PageButton(order[i]));
    // The step is a 34 pixel button plus a 4 pixel gap. Page 5 is fourth in the order, so its top
    // is 6 + 38 * 3 = 120.
    EXPECT_EQ(b.top, 6 + 38 * i) << order[i];
    EXPECT_EQ(b.right - b.left, 42);
  }
  // This gives 196, which equals 258 - 4 - 58, so at this height placement below the buttons and
  // placement from the bottom agree.
  EXPECT_EQ(InPanel(*panel, panel->VisibilityButton()).top, 6 + 38 * 5);
}

TEST_F(MainPanelPagesTest, VisibilityRulesKeepAPageAndMoveTheActivePageToTheFirstShown) {
  CMainPanelDockBar* panel = OpenPanel(3);
  ASSERT_NE(panel, nullptr);
  // The steps build on each other: each starts from the sections and active page the one before it
  // left, so they can't be reordered or dropped singly.
  struct Step {
    int toggle;
    bool shown[5];  // sections 1..5 after the step
    int active;
  };
  const Step steps[] = {
      {3, {true, true, false, true, true}, 1},     // the active page's section hidden: first shown
      {5, {true, true, false, true, false}, 1},
      {2, {true, true, false, true, false}, 1},    // the last of 2, 3 and 5 stays
      {1, {false, true, false, true, false}, 2},
      {4, {false, true, false, false, false}, 2},
      // Never no section: Utility Tools comes back, and so does one of 2, 3 and 5.
      {2, {true, true, false, false, false}, 2},
      {3, {true, true, true, false, false}, 2},
      {2, {true, false, true, false, false}, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.toggle);
    panel->ToggleSection(step.toggle);
    for (int page = 1; page <= 5; ++page) {
      EXPECT_EQ(panel->IsSectionShown(page), step.shown[page - 1]) << page;
      EXPECT_EQ(Shown(&panel->PageButton(page)), step.shown[page - 1]) << page;
    }
    EXPECT_EQ(panel->ActivePage(), step.active);
  }
  // A hidden page asked for shows the first shown one instead.
  panel->SetActivePage(5);
  EXPECT_EQ(panel->ActivePage(), 1);
  // Sections 1 and 3 are shown after the last step, so this request is taken as it stands.
  panel->SetActivePage(3);
  EXPECT_EQ(panel->ActivePage(), 3);
}

TEST_F(MainPanelPagesTest, EveryVisibilityCombinationKeepsAShownActivePageWithOnePageWindow) {
  CMainPanelDockBar* panel = OpenPanel(1);
  ASSERT_NE(panel, nullptr);
  using Role = CMainPanelDockBar::Role;
  // The 32 values are the combinations of five sections, with bit page - 1 standing for a section.
  // For example, 9 is binary 01001 and asks for sections 1 and 4.
  for (int wanted = 0; wanted < 32; ++wanted) {
    SCOPED_TRACE(wanted);
    for (int page = 1; page <= 5; ++page) {
      const bool want = ((wanted >> (page - 1)) & 1) != 0;
      // A toggle can be refused or bring another section back, so the result may differ from the
      // combination wanted. The checks below therefore test the rules and not the bits. State
      // carries over to the next combination.
      if (panel->IsSectionShown(page) != want) panel->ToggleSection(page);
    }
    bool any = false;
    for (int page = 1; page <= 5; ++page) {
      any = any || panel->IsSectionShown(page);
      EXPECT_EQ(Shown(&panel->PageButton(page)), panel->IsSectionShown(page)) << page;
    }
    EXPECT_TRUE(any);
    EXPECT_TRUE(panel->IsSectionShown(2) || panel->IsSectionShown(3) || panel->IsSectionShown(5));
    EXPECT_TRUE(panel->IsSectionShown(panel->ActivePage())) << panel->ActivePage();
    int shownPages = 0;
    for (Role role : {Role::UtilityTools, Role::XYZTools, Role::GD1, Role::XZ1, Role::Relax, Role::Gravity,
                      Role::SpeedCurve, Role::Curl1, Role::Constraints})
      shownPages += Shown(panel->HostedPage(role)) ? 1 : 0;
    // None is allowed as well, because page 2 or 3 shows just the hint when no clip fits.
    EXPECT_LE(shownPages, 1);
  }
}

TEST_F(MainPanelPagesTest, TheVisibilityMenuListsTheSectionsAndFlipsTheChosenOne) {
  CMainPanelDockBar* panel = OpenPanel(4);
  ASSERT_NE(panel, nullptr);
  // The answer is queued before the click so that it is waiting when the menu opens.
  vorlane::win::QueueUiAnswer(L"XYZ Axes");
  panel->SendMessage(WM_COMMAND, MAKEWPARAM(CMainPanelDockBar::kVisibilityButtonId, BN_CLICKED),
                     reinterpret_cast<LPARAM>(panel->VisibilityButton().m_hWnd));
  vorlane::win::PumpMessages();
  EXPECT_FALSE(panel->IsSectionShown(4));
  // The hidden section was the active one, so the panel falls back to the first shown.
  EXPECT_EQ(panel->ActivePage(), 1);
  EXPECT_FALSE(panel->VisibilityButton().IsChecked());
  EXPECT_TRUE(panel->PageButton(1).IsChecked());
}

TEST_F(MainPanelPagesTest, PageTwoBindsTheFittingInspectorAndPageThreeTheSpeedCurve) {
  CMainPanelDockBar* panel = OpenPanel(2);
  ASSERT_NE(panel, nullptr);
  using Role = CMainPanelDockBar::Role;
  // This key holds gravity channels but goes into a GD1 clip, while the gravity clip below has no
  // keys. The expected pages thus prove that the clip's kind decides, not its keys.
  AnimationKeyframe gravityKey(0.0, KeyframeType::Position, ON_3dPoint(0, 0, 0));
  gravityKey.SetChannelValues(BuildGravitySimChannels(GravitySimParams()));
  const ON_UUID gd1 = AddClip(TrackType::GD1Clip, {gravityKey});
  const ON_UUID xz1 = AddClip(TrackType::XZ1Clip);
  const ON_UUID gravity = AddClip(TrackType::GravitySim);
  const ON_UUID keys = AddClip(TrackType::Keyframe, {AnimationKeyframe(0, KeyframeType::Position, ON_3dPoint(1, 0, 0))});
  struct Case {
    ON_UUID clip;
    Role page;  // UtilityTools: none, the hint shows
  };
  // The last two rows, an id no clip has and the nil id, must give the hint just like the keyframe
  // clip.
  const Case cases[] = {{gd1, Role::GD1}, {xz1, Role::XZ1}, {gravity, Role::Gravity}, {keys, Role::UtilityTools},
                        {ON_CreateUuid(), Role::UtilityTools}, {ON_nil_uuid, Role::UtilityTools}};
  for (const Case& c : cases) {
    SelectClip(c.clip);
    panel->SyncInspectorToActiveTrack();
    const bool hint = c.page == Role::UtilityTools;
    EXPECT_EQ(panel->IsHintShown(), hint);
    EXPECT_EQ(Shown(&panel->HintLabel()), hint);
    // SpeedCurve is left out because it belongs to page 3.
    for (Role role : {Role::GD1, Role::XZ1, Role::Relax, Role::Gravity, Role::Curl1}) {
      CInspectorPageStandIn* page = Inspector(*panel, role);
      EXPECT_EQ(Shown(page), role == c.page) << static_cast<int>(role);
      // Pages that don't fit must also let go of their clip, not merely hide. In the hint cases no
      // role matches, so all five targets must be nil.
      EXPECT_EQ(page->TargetId(), role == c.page ? c.clip : ON_nil_uuid) << static_cast<int>(role);
    }
  }
  // Page 3 binds a keyframe-driven clip's speed curve, and shows the hint for a path clip.
  SelectClip(keys);
  panel->SendMessage(WM_COMMAND, MAKEWPARAM(CMainPanelDockBar::kCurvesButtonId, BN_CLICKED),
                     reinterpret_cast<LPARAM>(panel->PageButton(3).m_hWnd));
  CInspectorPageStandIn* curves = Inspector(*panel, Role::SpeedCurve);
  EXPECT_EQ(panel->ActivePage(), 3);
  EXPECT_EQ(curves->TargetId(), keys);
  EXPECT_TRUE(Shown(curves));
  EXPECT_FALSE(panel->IsHintShown());
  // A click on a page button also records the page in the settings.
  EXPECT_EQ(PluginSettings::Instance().GetMainPanelActivePage(), 3);
  SelectClip(gd1);
  panel->SyncInspectorToActiveTrack();
  EXPECT_TRUE(ON_UuidIsNil(curves->TargetId()));
  EXPECT_FALSE(Shown(curves));
  EXPECT_TRUE(Shown(&panel->HintLabel()));
  // Without a manager both pages show only the hint.
  SetTrackAnimationManager(nullptr);
  panel->SetActivePage(2);
  panel->SyncInspectorToActiveTrack();
  EXPECT_TRUE(panel->IsHintShown());
  // Puts the plug-in's manager back before TearDown resets the chosen clip and unloads.
  SetTrackAnimationManager(TamsorinPlugIn().GetAnimationManager());
}

TEST_F(MainPanelPagesTest, ReturningToPageTwoShowsTheInspectorLeftThere) {
  CMainPanelDockBar* panel = OpenPanel(2);
  ASSERT_NE(panel, nullptr);
  using Role = CMainPanelDockBar::Role;
  const ON_UUID xz1 = AddClip(TrackType::XZ1Clip);
  // No clip is selected in this test, so the page is on show solely because it was asked for.
  // Returning to page 2 must keep it and not replace it with the hint.
  TamsorinPlugIn().ShowXZ1TrackInspector(xz1);
  ASSERT_TRUE(Shown(panel->HostedPage(Role::XZ1)));
  panel->SetActivePage(4);
  EXPECT_FALSE(Shown(panel->HostedPage(Role::XZ1)));
  panel->SetActivePage(2);
  EXPECT_TRUE(Shown(panel->HostedPage(Role::XZ1)));
  EXPECT_FALSE(Shown(panel->HostedPage(Role::GD1)));
}

// Counts the WM_PAINT messages of a window and all its descendants.
class PaintCounter {
 public:
  // EnumChildWindows also reaches grandchildren. Windows created after this point are not counted.
  explicit PaintCounter(HWND root) {
    Watch(root);
    ::EnumChildWindows(
        root,
        [](HWND child, LPARAM self) -> BOOL {
          // A Win32 callback can't capture, so the object travels through the LPARAM.
          reinterpret_cast<PaintCounter*>(self)->Watch(child);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(this));
  }
  // The subclass holds a pointer to this object and must be removed before the object goes.
  // Windows destroyed in the meantime are skipped.
  ~PaintCounter() {
    for (HWND w : m_windows)
      if (::IsWindow(w)) ::RemoveWindowSubclass(w, &Proc, 1);
  }
  int count = 0;

 private:
  void Watch(HWND w) {
    ::SetWindowSubclass(w, &Proc, 1, reinterpret_cast<DWORD_PTR>(this));
    m_windows.push_back(w);
  }
  static LRESULT CALLBACK Proc(HWND w, UINT message, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR self) {
    // The message is counted and still passed on. An unhandled WM_PAINT would leave the window's
    // area invalid and keep coming back.
    if (message == WM_PAINT) ++reinterpret_cast<PaintCounter*>(self)->count;
    return ::DefSubclassProc(w, message, wp, lp);
  }
  std::vector<HWND> m_windows;
};

TEST_F(MainPanelPagesTest, TheThemeTimersRepaintNothingUntilTheModeChanges) {
  // The returned pointer is only checked, not kept, since the panel may be replaced during the
  // wait; it is fetched again below.
  ASSERT_NE(OpenPanel(1), nullptr);
  // The first idle pass may open the tab again (a start in another language).
  vorlane::host::Wait(50);
  CMainPanelDockBar* panel = TamsorinPlugIn().GetMainPanel();
  ASSERT_NE(panel, nullptr);
  // Attached after the wait so that the paints of opening the panel are not counted.
  PaintCounter paints(panel->m_hWnd);
  // The panel's and its Utility Tools page's 600 ms timers fire twice.
  vorlane::host::Wait(1200);
  EXPECT_EQ(paints.count, 0);
  SetThemeMode(kThemeModeDark);
  // One full timer period is enough for the panel to notice the new mode and repaint.
  vorlane::host::Wait(600);
  EXPECT_GT(paints.count, 0);
  EXPECT_EQ(panel->AppliedThemeMode(), kThemeModeDark);
}

TEST_F(MainPanelPagesTest, ASidebarTooltipTakesTheThemeColours) {
  CMainPanelDockBar* panel = OpenPanel(1);
  ASSERT_NE(panel, nullptr);
  SetThemeMode(kThemeModeDark);
  HoverOver(panel->PageButton(2).m_hWnd);
  const std::vector<HWND> tips = VisibleTooltips();
  ASSERT_FALSE(tips.empty());
  const HWND tip = tips.back();
  EXPECT_EQ(WindowText(tip), L"Animation Parameters");
  // The colours are read back from the tooltip control itself, so they are those it will draw
  // with.
  EXPECT_EQ(static_cast<COLORREF>(::SendMessageW(tip, TTM_GETTIPBKCOLOR, 0, 0)), RGB(45, 45, 45));
  EXPECT_EQ(static_cast<COLORREF>(::SendMessageW(tip, TTM_GETTIPTEXTCOLOR, 0, 0)), RGB(230, 230, 230));
}

}  // namespace
