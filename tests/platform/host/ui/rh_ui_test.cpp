// Tabbed dock bars: registration, opening, visibility, closing, and the
// idle pass driving the panels' messages.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/host/host_test_support.h"
#include "rh_ui.h"

namespace {

// SetUp registers the dialog text under this id, and both panel classes register with the same id,
// so one template serves both tabs.
constexpr UINT kPanelTemplate = 9200;
const char* const kPanelText = R"(DIALOGEX 0, 0, 200, 150
STYLE DS_SETFONT | WS_CHILD
FONT 9, "MS Shell Dlg 2"
BEGIN
    CONTROL "Go", 1002, "Button", BS_PUSHBUTTON | WS_TABSTOP, 7, 7, 50, 14
END
)";

// Counts what happens to the pages of the test tab classes.
struct Counters {
  // The host creates the pages through their runtime classes, so a test cannot hand them an object
  // to report to; they report through this global instead.
  int constructed = 0;
  int destroyed = 0;
  int initialized = 0;
  int clicks = 0;
  int posted = 0;
  // Keeps the answer of the latest OnInitDialog, so it is only meaningful after a page has been
  // initialized.
  bool dockBarDuringInit = false;
} g_counters;

// COtherPanel derives from this class and runs its constructor, destructor and OnInitDialog too,
// so the counters add up the pages of both classes.
class CTestPanel : public CRhinoTabbedDockBarDialog {
  DECLARE_DYNCREATE(CTestPanel)
 public:
  CTestPanel() { ++g_counters.constructed; }
  ~CTestPanel() override { ++g_counters.destroyed; }
  const wchar_t* Caption() const override { return L"Test Panel"; }
  ON_UUID TabId() const override { return Id(); }
  ON_UUID PlugInId() const override { return ON_nil_uuid; }
  static ON_UUID Id() { return ON_UuidFromString(L"5a1b2c3d-0000-4000-8000-000000000001"); }
  BOOL OnInitDialog() override {
    CRhinoTabbedDockBarDialog::OnInitDialog();
    ++g_counters.initialized;
    // Asked inside the handler because a check after opening could not tell whether the page was
    // already attached to its dock bar while it was being initialized.
    g_counters.dockBarDuringInit = DockBar() != nullptr;
    return TRUE;
  }

 protected:
  afx_msg void OnGo() { ++g_counters.clicks; }
  // ON_MESSAGE needs exactly this signature. The count rises only when the message is dispatched,
  // not when it is posted.
  afx_msg LRESULT OnPosted(WPARAM, LPARAM) {
    ++g_counters.posted;
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(CTestPanel, CRhinoTabbedDockBarDialog)
BEGIN_MESSAGE_MAP(CTestPanel, CRhinoTabbedDockBarDialog)
ON_BN_CLICKED(1002, &CTestPanel::OnGo)
ON_MESSAGE(WM_APP + 0x10, &CTestPanel::OnPosted)
END_MESSAGE_MAP()

class COtherPanel : public CTestPanel {
  // A runtime class of its own makes RUNTIME_CLASS(COtherPanel) create this type and not its base.
  // There is no message map here, so messages are looked up in CTestPanel's.
  DECLARE_DYNCREATE(COtherPanel)
 public:
  const wchar_t* Caption() const override { return L"Other"; }
  // Id() is static, so the inherited TabId would still return CTestPanel's id. Both functions must
  // be repeated here, or the second registration would fail on a duplicate id.
  ON_UUID TabId() const override { return Id(); }
  static ON_UUID Id() { return ON_UuidFromString(L"5a1b2c3d-0000-4000-8000-000000000002"); }
};
IMPLEMENT_DYNCREATE(COtherPanel, CTestPanel)

class DockBarTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // Registrations outlive a test. Without this reset the tab ids of an earlier test would still
    // be taken and the Register calls below would be refused.
    vorlane::host::ResetDockBars();
    g_counters = Counters{};
    // The length leaves out the terminating zero of the text.
    ASSERT_TRUE(vorlane::win::RegisterResource(GetModuleHandleW(nullptr), RT_DIALOG, MAKEINTRESOURCEW(kPanelTemplate),
                                               kPanelText, std::strlen(kPanelText)));
    ASSERT_TRUE(CRhinoTabbedDockBarDialog::Register(RUNTIME_CLASS(CTestPanel), kPanelTemplate, 100,
                                                    AfxGetStaticModuleState()));
    ASSERT_TRUE(CRhinoTabbedDockBarDialog::Register(RUNTIME_CLASS(COtherPanel), kPanelTemplate, 100,
                                                    AfxGetStaticModuleState()));
    g_counters = Counters{};  // registration made and deleted probes
  }
  void TearDown() override {
    vorlane::host::ResetDockBars();
    HostTest::TearDown();
  }
};

TEST_F(DockBarTest, RegistrationWantsADynamicPanelClassWithAFreshTabId) {
  EXPECT_EQ(vorlane::host::RegisteredTabCount(), 2);
  // SetUp has already registered this tab id, so a second registration of the same class is
  // refused.
  EXPECT_FALSE(CRhinoTabbedDockBarDialog::Register(RUNTIME_CLASS(CTestPanel), kPanelTemplate, 100, nullptr));
  // CDialog does not derive from CRhinoTabbedDockBarDialog, so it cannot serve as a page.
  EXPECT_FALSE(CRhinoTabbedDockBarDialog::Register(RUNTIME_CLASS(CDialog), kPanelTemplate, 100, nullptr));
  EXPECT_FALSE(CRhinoTabbedDockBarDialog::Register(nullptr, kPanelTemplate, 100, nullptr));
  // The refused calls must leave the two registrations of SetUp as they were.
  EXPECT_EQ(vorlane::host::RegisteredTabCount(), 2);
}

TEST_F(DockBarTest, OpenedTabIsCreatedOnceShownAndDestroyedOnClose) {
  const ON_UUID id = CTestPanel::Id();
  EXPECT_FALSE(CRhinoTabbedDockBarDialog::IsTabVisible(doc.get(), id));
  ASSERT_TRUE(CRhinoTabbedDockBarDialog::OpenDockbarTab(doc.get(), id));
  // Opening an open tab succeeds again but reuses the page: the counters below stay at 1 after two
  // calls.
  ASSERT_TRUE(CRhinoTabbedDockBarDialog::OpenDockbarTab(doc.get(), id));
  EXPECT_EQ(g_counters.constructed, 1);
  EXPECT_EQ(g_counters.initialized, 1);
  EXPECT_TRUE(g_counters.dockBarDuringInit);
  EXPECT_TRUE(CRhinoTabbedDockBarDialog::IsTabVisible(doc.get(), id));

  // Captions match without regard to case; the id form below matches in braces and in capitals as
  // well.
  CRhinoTabbedDockBarDialog* page = vorlane::host::FindOpenTab(L"test panel");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(vorlane::host::FindOpenTab(L"{5A1B2C3D-0000-4000-8000-000000000001}"), page);
  // Closing the tab deletes the page object, so the handle is saved now and `page` must not be
  // used after CloseDockbarTab.
  const HWND pageWindow = page->m_hWnd;
  EXPECT_TRUE(IsChild(RhinoApp().MainWnd(), pageWindow));
  std::vector<CRhinoUiDockBar*> bars;
  // The call both returns the number of bars and fills the vector.
  ASSERT_EQ(CRhinoTabbedDockBarDialog::DockBarsForTab(doc.get(), id, bars), 1);
  CString caption;
  bars[0]->GetWindowText(caption);
  EXPECT_EQ(caption, L"Test Panel");
  EXPECT_EQ(page->DockBar(), bars[0]);
  // The page fills the dock bar's client window.
  CRect pageRect, clientRect;
  // Client rectangles start at (0, 0), so the comparison below is about size, not position.
  page->GetClientRect(&pageRect);
  bars[0]->DockBarClientWnd()->GetClientRect(&clientRect);
  EXPECT_EQ(pageRect, clientRect);

  ASSERT_TRUE(CRhinoTabbedDockBarDialog::CloseDockbarTab(doc.get(), id));
  EXPECT_EQ(g_counters.destroyed, 1);
  EXPECT_FALSE(IsWindow(pageWindow));
  EXPECT_FALSE(CRhinoTabbedDockBarDialog::IsTabVisible(doc.get(), id));
  EXPECT_EQ(vorlane::host::FindOpenTab(L"Test Panel"), nullptr);
  // Closing a tab that is no longer open reports failure, as does opening an id that was never
  // registered.
  EXPECT_FALSE(CRhinoTabbedDockBarDialog::CloseDockbarTab(doc.get(), id));
  EXPECT_FALSE(CRhinoTabbedDockBarDialog::OpenDockbarTab(doc.get(), ON_CreateUuid()));
}

TEST_F(DockBarTest, TabsShareADockBarAndTheTabControlSwitchesPages) {
  ASSERT_TRUE(CRhinoTabbedDockBarDialog::OpenDockbarTab(doc.get(), CTestPanel::Id()));
  // With true as the third argument the new page comes to the front, which hides the first one
  // although its tab stays open.
  ASSERT_TRUE(CRhinoTabbedDockBarDialog::OpenDockbarTab(doc.get(), COtherPanel::Id(), true));
  EXPECT_FALSE(CRhinoTabbedDockBarDialog::IsTabVisible(doc.get(), CTestPanel::Id()));
  EXPECT_TRUE(CRhinoTabbedDockBarDialog::IsTabVisible(doc.get(), COtherPanel::Id()));
  std::vector<CRhinoUiDockBar*> bars;
  CRhinoTabbedDockBarDialog::DockBarsForTab(doc.get(), CTestPanel::Id(), bars);
  ASSERT_EQ(bars.size(), 1u);
  const HWND tabs = bars[0]->TabControl();
  // Two items in the one tab control show that the second page joined the existing dock bar.
  ASSERT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 2);
  // A person clicks the first tab.
  RECT item;
  // The rectangle is in the tab control's client coordinates, while MouseClick takes screen
  // coordinates, hence the conversion of its centre below.
  SendMessageW(tabs, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
  POINT at{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
  ClientToScreen(tabs, &at);
  vorlane::win::MouseClick(at);
  EXPECT_TRUE(CRhinoTabbedDockBarDialog::IsTabVisible(doc.get(), CTestPanel::Id()));
  EXPECT_FALSE(CRhinoTabbedDockBarDialog::IsTabVisible(doc.get(), COtherPanel::Id()));
  CString caption;
  // The dock bar's title follows the page in front, so it must have changed back with the click.
  bars[0]->GetWindowText(caption);
  EXPECT_EQ(caption, L"Test Panel");
}

TEST_F(DockBarTest, IdlePassesDeliverPostedMessagesAndClicksReachThePanel) {
  ASSERT_TRUE(CRhinoTabbedDockBarDialog::OpenDockbarTab(doc.get(), CTestPanel::Id()));
  CRhinoTabbedDockBarDialog* page = vorlane::host::FindOpenTab(L"Test Panel");
  ASSERT_NE(page, nullptr);
  // Posting only queues the message. The count must still be 0 here and become 1 once Wait(0) has
  // let the queue be pumped.
  page->PostMessage(WM_APP + 0x10);
  EXPECT_EQ(g_counters.posted, 0);
  vorlane::host::Wait(0);
  EXPECT_EQ(g_counters.posted, 1);
  CWnd* go = page->GetDlgItem(1002);
  ASSERT_NE(go, nullptr);
  CRect r;
  // GetWindowRect already gives screen coordinates, so the centre needs no conversion before the
  // click.
  go->GetWindowRect(&r);
  vorlane::win::MouseClick(r.CenterPoint());
  EXPECT_EQ(g_counters.clicks, 1);
}

}  // namespace

namespace {

TEST_F(DockBarTest, RegisteredTabsAreFoundByTabIdOrCaptionBeforeTheyOpen) {
  struct Row {
    // Either a caption in any case or a tab id, with or without braces. The last three rows match
    // nothing and must give the nil id: an unregistered id, an unknown caption and an empty name.
    const wchar_t* name;
    ON_UUID expected;
  };
  for (const Row& row : {Row{L"Test Panel", CTestPanel::Id()}, Row{L"test panel", CTestPanel::Id()},
                         Row{L"OTHER", COtherPanel::Id()},
                         Row{L"{5A1B2C3D-0000-4000-8000-000000000002}", COtherPanel::Id()},
                         Row{L"5a1b2c3d-0000-4000-8000-000000000009", ON_nil_uuid}, Row{L"Timeline", ON_nil_uuid},
                         Row{L"", ON_nil_uuid}})
    EXPECT_EQ(vorlane::host::RegisteredTabId(row.name), row.expected) << vorlane::win::ToUtf8(row.name);
  // Probing opens nothing and leaves no page behind.
  EXPECT_TRUE(vorlane::host::OpenTabs().empty());
  // The lookup may construct pages to ask for their captions, so the test demands that each one is
  // deleted again, not that none was made.
  EXPECT_EQ(g_counters.constructed, g_counters.destroyed);
  // A probe never gets as far as OnInitDialog.
  EXPECT_EQ(g_counters.initialized, 0);
}

}  // namespace
