// The settings button's menu: its entries and ids, the language submenu, the
// companion tabs, the announcements, and every outcome of the update check,
// which runs on a worker while the wait cursor shows.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/Localization.h"
#include "common/PluginSettings.h"
#include "loopback_server.h"
#include "net/NetText.h"
#include "net/UpdateCheck.h"
#include "net/UpdateDownload.h"
#include "platform/win/win_test_support.h"
#include "plugin/TamsorinPlugIn.h"
#include "rh_hostapi.h"
#include "src/net/net_test_hooks.h"
#include "src/plugin/shell_test_hooks.h"
#include "timeline/AnnouncementDialog.h"
#include "timeline/TimelineAnnouncements.h"
#include "timeline/TimelineSettingsMenu.h"
#include "forwarding_panels.h"
#include "timeline_network_fixture.h"
#include "win_env.h"
#include "win_gdiplus.h"
#include "win_menu_probe.h"

namespace {

// The literal is split after \xa7 because a hex escape swallows the hex digits that follow it, and
// the "a" of "ais" would be one of them. The two escaped bytes are the UTF-8 form of the c with
// cedilla.
const char* const kFrench = "[meta]\ncode=fr\nname=Fran\xc3\xa7" "ais (French)\n[strings]\nui.timeline.fps=IPS :\n";
// Split after \xbc for the same reason: the "f" of "fung" is a hex digit. The two update formats
// differ on purpose: %d fits the HTTP status number, while %s would make the formatter read that
// number as a string pointer.
const char* const kGerman =
    "[meta]\ncode=de\nname=Deutsch (German)\n[strings]\nui.timeline.fps=BpS:\n"
    "err.update.http_error_fmt=Pr\xc3\xbc" "fung fehlgeschlagen (HTTP %d).\n"
    "err.update.server_error_fmt=Serverfehler %s\n";  // reads a string: the English format is used

// Served as the announcement picture and also handed to LoadBitmapFromBytes directly. It contains
// zero bytes, so users copy it by its begin and end; treated as a C string it would stop at the
// first zero.
const unsigned char kPng2x2[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xfd, 0xd4, 0x9a, 0x73, 0x00, 0x00, 0x00, 0x10, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x44, 0x0c, 0x10, 0x0a, 0x00, 0x1f, 0xee, 0x03, 0xfd,
    0x8b, 0x5f, 0x14, 0xd4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// One item of a tracked menu as the probe saw it.
struct SeenItem {
  // GetMenuItemID gives (UINT)-1 for an item that opens a submenu, so the language entry is
  // recognised by its text and submenu, not by this id.
  UINT id = 0;
  std::wstring text;
  bool checked = false;
  bool separator = false;
  std::vector<SeenItem> submenu;
};

// Copies the menu by position, going down into submenus, so the result stays usable after the menu
// is gone. Call it from the popup probe, while the handle is still valid.
std::vector<SeenItem> ReadMenu(HMENU menu) {
  std::vector<SeenItem> items;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    SeenItem item;
    const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
    item.separator = (state & MF_SEPARATOR) != 0;
    item.checked = (state & MF_CHECKED) != 0;
    item.id = GetMenuItemID(menu, i);
    // Room for 255 characters and the terminator; a longer item text is cut there.
    wchar_t text[256] = {};
    GetMenuStringW(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
    item.text = text;
    // GetSubMenu returns null for a plain item, which ends the recursion and leaves its submenu
    // list empty.
    if (HMENU sub = GetSubMenu(menu, i)) item.submenu = ReadMenu(sub);
    items.push_back(std::move(item));
  }
  return items;
}

// What the update window was asked to show, and the answer it gives.
struct Presented {
  int count = 0;
  AnnouncementInfo info;
  bool hasImage = false;
  int answer = IDOK;
};
// Global because the presenter installed in SetUp captures nothing. SetUp resets it for each test,
// and a test that loops over rows has to reset it per row.
Presented g_presented;

// Runs the real panel against a loopback server and scratch folders. Menu choices and dialog
// answers are queued in advance, the lines the UI echoes are collected in m_shown, and the update
// window is replaced by a presenter that records its arguments. A test usually sets the server's
// replies, opens the menu, pumps messages until the worker is done, and then compares lines,
// requests and receipts.
class TimelineSettingsMenuTest : public TimelineNetworkTest {
 protected:
  // The network and the module folder are set up before the base class builds the panel, so
  // whatever the panel does at start already meets them.
  void SetUp() override {
    StartNetwork();
    SetPluginModuleFolderForTesting(ON_wString(m_pluginFolder.Path().wstring()));
    SetEnvironmentVariableW(kUpdateManifestUrlVariable, nullptr);
    TimelinePanelTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone; without this check the
    // lines below would go on with a panel that may not exist.
    if (HasFatalFailure()) return;
    m_langFolder = std::filesystem::path(Localization::Instance().LanguageDirectory().Array());
    ASSERT_FALSE(m_langFolder.empty());
    // Starts from an empty language folder, so a test sees just the files it installs. The rescan
    // afterwards makes the Localization singleton forget what it had read from there.
    for (const auto& file : std::filesystem::directory_iterator(m_langFolder)) std::filesystem::remove(file.path());
    Localization::Instance().Rescan();
    // ShowUserMenu opens nothing when this button has no window, so one is made if the panel did
    // not create it.
    if (!::IsWindow(Panel().m_btnSettings.m_hWnd)) {
      ASSERT_TRUE(Panel().m_btnSettings.Create(L"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 20, 40, 44),
                                               &Panel(), 3101));
    }
    vorlane::win::ClearUiAnswers();
    // The sink captures this fixture, so TearDown has to remove it before the object goes away.
    vorlane::win::SetUiEchoSink([this](const std::wstring& line) { m_shown.push_back(line); });
    g_presented = Presented();
    // Takes the place of the modal update window: it notes what would have been shown and returns
    // the chosen answer at once, so no dialog waits for input.
    SetUpdateAnnouncementPresenter([](const AnnouncementInfo& info, const std::shared_ptr<Gdiplus::Bitmap>& image,
                                      CWnd*) {
      ++g_presented.count;
      g_presented.info = info;
      g_presented.hasImage = image != nullptr;
      return g_presented.answer;
    });
  }
  // Also runs when SetUp stopped early, so each step has to work on a half-built fixture. The
  // hooks go first, because they point into this object or into test locals; the singletons are
  // put back to fresh state last, after the panel that uses them is torn down.
  void TearDown() override {
    vorlane::win::SetPopupMenuProbe(nullptr);
    vorlane::win::SetUiEchoSink(nullptr);
    vorlane::win::ClearUiAnswers();
    SetUpdateAnnouncementPresenter(nullptr);
    m_network.reset();
    m_server.reset();
    SetUpdateDownloadStateForTesting(0, 0, false);
    SetEnvironmentVariableW(kUpdateManifestUrlVariable, nullptr);
    TimelinePanelTest::TearDown();
    Localization::Instance() = Localization();
    PluginSettings::Instance() = PluginSettings();
    SetPluginModuleFolderForTesting(ON_wString());
  }

  // Writes the file without rescanning. Opening the menu picks it up by itself, but a test that
  // calls SetLanguage directly has to call Rescan first.
  void Install(const std::string& file, const std::string& bytes) {
    vorlane::win::test::WriteBytes(m_langFolder / file, bytes);
  }

  // Opens the menu, answers it with `answer` and returns what the probe saw.
  std::vector<SeenItem> OpenMenu(const std::wstring& answer, POINT* at = nullptr, UINT* flags = nullptr) {
    // The probe copies the menu while it is open. It holds references to this local and to the
    // caller's pointers, which is why it is removed again before returning.
    std::vector<SeenItem> seen;
    vorlane::win::SetPopupMenuProbe([&](HMENU menu, UINT f, POINT p) {
      seen = ReadMenu(menu);
      if (at) *at = p;
      if (flags) *flags = f;
    });
    // An answer may be an item's text, such as "Tools", or its id in digits, such as "1199". With
    // an empty answer nothing is queued and the menu counts as dismissed.
    if (!answer.empty()) vorlane::win::QueueUiAnswer(answer);
    Panel().ShowUserMenu();
    vorlane::win::SetPopupMenuProbe(nullptr);
    return seen;
  }

  // Pumps the panel's messages until the update check's reply was shown.
  void WaitForUpdateCheck() {
    // The reply of the worker is handled by the panel's message loop, so waiting without pumping
    // would never see the flag drop. A timeout fails the test, but the ASSERT leaves just this
    // helper, not the calling test.
    ASSERT_TRUE(PumpUntil([this] { return !Panel().UpdateCheckRunning(); }));
  }
  // Until the read receipt's request, when one was sent, has ended.
  void WaitForReceipt() {
    // Without a check object there is no receipt to wait for.
    if (!Panel().m_updateCheck) return;
    ASSERT_TRUE(PumpUntil([this] { return Panel().m_updateCheck->acknowledge.Finished(); }));
  }
  // Runs "Check update" and returns the lines shown after the menu's.
  std::vector<std::wstring> CheckUpdate() {
    // The first line left in m_shown is the menu's own echo and is skipped, so a check that shows
    // one message gives a vector of size one. The condition keeps the iterator in range when
    // nothing was echoed. Waiting for the receipt as well lets callers count receipts right after
    // this returns.
    m_shown.clear();
    OpenMenu(L"Check update");
    WaitForUpdateCheck();
    WaitForReceipt();
    std::vector<std::wstring> after(m_shown.begin() + (m_shown.empty() ? 0 : 1), m_shown.end());
    return after;
  }

  // The server's answers to the manifest and to the announcement list.
  void Serve(int manifestStatus, const std::string& manifest, int listStatus, const std::string& list) {
    // The handlers capture by value because they answer later, on the server's side, when the
    // parameters of this call no longer exist.
    m_server->On("/api/update/latest",
                 [=](const vorlane::test::TestRequest&) { return vorlane::test::TestReply{manifestStatus, manifest}; });
    m_server->On("/api/announcement/active_list",
                 [=](const vorlane::test::TestRequest&) { return vorlane::test::TestReply{listStatus, list}; });
  }
  void ServePackage(const std::string& name, const std::string& items = std::string()) {
    // The package name ends the download address: "Vorlane1.1.7.zip" makes the manifest's
    // download_url end in that file name, from which the check reads the version. Without items
    // the list is a successful but empty one.
    Serve(200, R"({"download_url":"https://dl.example.org/)" + name + "\"}", 200,
          R"({"status":"success","announcements":[)" + items + "]}");
  }
  vorlane::win::test::ScratchFolder m_pluginFolder;
  std::filesystem::path m_langFolder;
  // Lines echoed by the UI in order of appearance; after one menu, index 0 is the menu and index 1
  // the first message or dialog line.
  std::vector<std::wstring> m_shown;
};

// An "update" announcement of the list.
std::string UpdateItem(int id, int revision, const std::string& package, const std::string& extra = std::string()) {
  // The extra text is pasted in before the closing brace, so it has to begin with a comma, as in
  // ,"title":"Update".
  return R"({"announcement_id":)" + std::to_string(id) + R"(,"revision":)" + std::to_string(revision) +
         R"(,"kind":"update","update_url":"https://dl.example.org/)" + package + "\"" + extra + "}";
}

// Cuts the message out of "caption: message -> answer". For "Note: No network! -> OK" the colon is
// at 4 and the arrow at 17, so 17 - 4 - 2 = 11 characters are taken from position 6: "No
// network!". The first colon and the last arrow are used, so a message with its own ": " stays
// whole. A line of another shape comes back unchanged.
std::wstring MessageOf(const std::wstring& line) {
  const size_t colon = line.find(L": ");
  const size_t arrow = line.rfind(L" -> ");
  if (colon == std::wstring::npos || arrow == std::wstring::npos || arrow < colon) return line;
  return line.substr(colon + 2, arrow - colon - 2);
}

}  // namespace

TEST_F(TimelineSettingsMenuTest, EntriesInOrderWithTheLanguageSubmenuUnderTheButton) {
  Install("fr.ini", kFrench);
  Install("de.ini", kGerman);
  Localization::Instance().Rescan();
  ASSERT_TRUE(Localization::Instance().SetLanguage(L"de"));
  POINT at{};
  UINT flags = 0;
  const std::vector<SeenItem> menu = OpenMenu(L"", &at, &flags);
  // Four commands, a separator and the language entry.
  ASSERT_EQ(menu.size(), 6u);
  const std::pair<UINT, const wchar_t*> expected[] = {
      {2, L"Announcements"}, {3, L"Advanced Animation"}, {4, L"Tools"}, {6, L"Check update"}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(menu[i].id, expected[i].first) << i;
    EXPECT_EQ(menu[i].text, expected[i].second) << i;
    EXPECT_FALSE(menu[i].checked) << i;
  }
  EXPECT_TRUE(menu[4].separator);
  EXPECT_EQ(menu[5].text, L"German (A/\u6587)");
  ASSERT_EQ(menu[5].submenu.size(), 2u);
  // Language ids are 1000 plus the position in the submenu. French comes first although both the
  // file name and the code of German sort before it; the order agrees with the English names in
  // parentheses.
  EXPECT_EQ(menu[5].submenu[0].id, 1000u);
  EXPECT_EQ(menu[5].submenu[0].text, L"Fran\u00e7ais (French)");
  EXPECT_FALSE(menu[5].submenu[0].checked);
  EXPECT_EQ(menu[5].submenu[1].id, 1001u);
  EXPECT_TRUE(menu[5].submenu[1].checked);
  CRect button;
  Panel().m_btnSettings.GetWindowRect(&button);
  EXPECT_EQ(at.x, button.left);
  EXPECT_EQ(at.y, button.bottom);
  // With TPM_RETURNCMD the chosen id comes back from the tracking call instead of being sent as a
  // command message. The mask leaves other flags free to change.
  EXPECT_EQ(flags & (TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON),
            static_cast<UINT>(TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON));
  // Dismissed: nothing runs.
  EXPECT_FALSE(Panel().UpdateCheckRunning());
  EXPECT_EQ(Localization::Instance().CurrentLanguage(), L"de");
}

TEST_F(TimelineSettingsMenuTest, WithoutLanguageFilesTheSubmenuIsEmptyAndCaptionedEnglish) {
  const std::vector<SeenItem> menu = OpenMenu(L"");
  // The language entry stays in place with nothing to choose, so the positions of the other items
  // do not depend on installed files.
  ASSERT_EQ(menu.size(), 6u);
  EXPECT_EQ(menu[5].text, L"English (A/\u6587)");
  EXPECT_TRUE(menu[5].submenu.empty());
}

TEST_F(TimelineSettingsMenuTest, NoMenuWithoutTheSettingsButton) {
  Panel().m_btnSettings.DestroyWindow();
  // Counts tracked menus directly; an empty result from OpenMenu could not tell a missing menu
  // from an empty one.
  int tracked = 0;
  vorlane::win::SetPopupMenuProbe([&tracked](HMENU, UINT, POINT) { ++tracked; });
  Panel().ShowUserMenu();
  EXPECT_EQ(tracked, 0);
}

TEST_F(TimelineSettingsMenuTest, AtMostTwoHundredLanguagesAndTheLastOneSwitches) {
  // One file more than the menu takes: codes l000 to l200. The zero padding makes text order equal
  // number order, so it is l200 that falls off the end.
  for (int i = 0; i < 201; ++i) {
    char code[8];
    std::snprintf(code, sizeof code, "l%03d", i);
    Install(std::string(code) + ".ini", "[meta]\ncode=" + std::string(code) + "\nname=Lang " + std::string(code + 1) +
                                            "\n[strings]\nui.timeline.fps=" + code + "\n");
  }
  // 1199 is 1000 + 199, the last id of the 200 entries, and so belongs to code l199.
  const std::vector<SeenItem> menu = OpenMenu(L"1199");
  ASSERT_EQ(menu.size(), 6u);
  ASSERT_EQ(menu[5].submenu.size(), 200u);
  EXPECT_EQ(menu[5].submenu.front().id, 1000u);
  EXPECT_EQ(menu[5].submenu.back().id, 1199u);
  EXPECT_EQ(menu[5].submenu.back().text, L"Lang 199");
  EXPECT_EQ(Localization::Instance().CurrentLanguage(), L"l199");
  CString fps;
  // The label's text comes from the chosen file, which shows that the switch loaded the strings
  // and reached the panel, not just the stored language code.
  Panel().m_fpsLabel.GetWindowText(fps);
  EXPECT_EQ(std::wstring(fps.Array()), L"l199");
}

TEST_F(TimelineSettingsMenuTest, ALanguageSwitchReappliesTextsAlsoForTheCurrentLanguage) {
  Install("fr.ini", kFrench);
  Install("de.ini", kGerman);
  OpenMenu(L"Deutsch (German)");
  EXPECT_EQ(Localization::Instance().CurrentLanguage(), L"de");
  // The choice is also written to the settings file, so it outlasts the session.
  EXPECT_NE(vorlane::win::test::ReadBytes(m_config.Path() / "Tamsorin" / "animation_config.ini").find("language=de"),
            std::string::npos);
  CString fps;
  Panel().m_fpsLabel.GetWindowText(fps);
  EXPECT_EQ(std::wstring(fps.Array()), L"BpS:");
  // A marker that can disappear only if choosing the language already in use applies the texts
  // again.
  Panel().m_fpsLabel.SetWindowText(L"stale");
  OpenMenu(L"1001");  // the current language again
  Panel().m_fpsLabel.GetWindowText(fps);
  EXPECT_EQ(std::wstring(fps.Array()), L"BpS:");
}

TEST_F(TimelineSettingsMenuTest, TheCompanionTabsOpenThroughTheShell) {
  // Declared before the ScopedService that registers it, so it is destroyed after the registration
  // has ended and the slot does not point at a dead object.
  struct CountingPanels final : ForwardingPanels {
    void OpenAdvancedAnimationTab() override { ++advanced; }
    void OpenMainPanelTab() override { ++tools; }
    int advanced = 0, tools = 0;
  } panels;
  ScopedService<PanelService> registered(panels);
  OpenMenu(L"Advanced Animation");
  EXPECT_EQ(panels.advanced, 1);
  EXPECT_EQ(panels.tools, 0);
  OpenMenu(L"Tools");
  EXPECT_EQ(panels.tools, 1);
}

TEST_F(TimelineSettingsMenuTest, TheShellOpensTheToolsTab) {
  // No counting double here: the service the shell registered itself must be in place, otherwise
  // the next click would prove nothing.
  ASSERT_NE(ServiceSlot<PanelService>::Registered(), nullptr);
  OpenMenu(L"Tools");
  EXPECT_NE(TamsorinPlugIn().GetMainPanel(), nullptr);
}

TEST_F(TimelineSettingsMenuTest, AnnouncementsFetchTheListTheUserAskedFor) {
  m_network->MapTo(vorlane::test::ClosedLoopbackPort());  // the server is down
  // Cleared by hand so that the true value read after the click can come only from this click.
  Panel().m_announcementListFetchRunning = false;
  OpenMenu(L"Announcements");
  EXPECT_TRUE(Panel().m_announcementListFetchRunning);
  ASSERT_TRUE(PumpUntil([this] { return !Panel().m_announcementListFetchRunning; }));
  ASSERT_EQ(m_shown.size(), 2u);
  // The list's failure text with the transport's reason after it.
  const std::wstring prefix = L"Failed to fetch announcement: ";
  // rfind with position 0 is a starts-with test. The reason after the prefix depends on the
  // transport, so just its presence is checked, by the length below.
  EXPECT_EQ(MessageOf(m_shown[1]).rfind(prefix, 0), 0u) << MessageOf(m_shown[1]);
  EXPECT_GT(MessageOf(m_shown[1]).size(), prefix.size());
}

TEST_F(TimelineSettingsMenuTest, EachOutcomeOfTheCheckShowsItsMessage) {
  const std::string noUpdates = R"({"status":"success","announcements":[]})";
  // The rows walk through the outcomes in turn: HTTP errors, a reply without a download address,
  // an address without a package name, and packages that are not newer. Package 1.1.6 counts as up
  // to date and 1.1.5 as older, while other tests see 1.1.7 offered.
  struct Row {
    const char* name;
    int manifestStatus;
    std::string manifest;
    int listStatus;
    std::string list;
    const wchar_t* shown;
  } rows[] = {
      {"not found", 404, "", 404, "", L"Failed to check updates (HTTP 404)."},
      {"server error", 503, "busy", 503, "", L"Update server error (HTTP 503). Please try again later."},
      {"redirect without a target", 302, "moved", 404, "", L"Failed to check updates: download_url missing"},
      {"read without version", 200, R"({"download_url":"https://dl.example.org/"})", 200, noUpdates,
       L"Failed to check updates."},
      {"read, up to date", 200, R"({"download_url":"https://dl.example.org/Vorlane1.1.6.zip"})", 200, noUpdates,
       L"Already the latest version."},
      {"older package", 200, R"({"download_url":"https://dl.example.org/Vorlane1.1.5.zip"})", 200, noUpdates,
       L"Already the latest version."},
  };
  for (const Row& row : rows) {
    Serve(row.manifestStatus, row.manifest, row.listStatus, row.list);
    const std::vector<std::wstring> shown = CheckUpdate();
    ASSERT_EQ(shown.size(), 1u) << row.name;
    EXPECT_EQ(MessageOf(shown[0]), row.shown) << row.name;
    // None of these outcomes may open the update window; each gives one message instead.
    EXPECT_EQ(g_presented.count, 0) << row.name;
  }
  // A stopped server: no answer at all.
  m_network->MapTo(vorlane::test::ClosedLoopbackPort());
  std::vector<std::wstring> shown = CheckUpdate();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(MessageOf(shown[0]), L"No network!");
  // A manifest location the address rule refuses is a failed check that says why.
  SetEnvironmentVariableW(kUpdateManifestUrlVariable, L"https://user@updates.vorlane.invalid/m.json");
  // The network is still mapped to the closed port here, yet the message is not "No network!": the
  // address, which carries a user part, is refused before a connection is tried.
  shown = CheckUpdate();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(MessageOf(shown[0]),
            L"Failed to check updates: Address refused: https://user@updates.vorlane.invalid/m.json");
}

TEST_F(TimelineSettingsMenuTest, TranslatedFormatsAreUsedOnlyWhenTheyReadTheSameArguments) {
  Install("de.ini", kGerman);
  Localization::Instance().Rescan();
  ASSERT_TRUE(Localization::Instance().SetLanguage(L"de"));
  // 404 takes the translated format with %d, which matches the number passed; the 500 below takes
  // the one with %s and falls back to English.
  Serve(404, "", 404, "");
  std::vector<std::wstring> shown = CheckUpdate();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(MessageOf(shown[0]), L"Pr\u00fcfung fehlgeschlagen (HTTP 404).");
  Serve(500, "", 500, "");
  shown = CheckUpdate();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(MessageOf(shown[0]), L"Update server error (HTTP 500). Please try again later.");
}

TEST_F(TimelineSettingsMenuTest, ARunningDownloadIsTheOnlyAnswerAndNoRequestIsMade) {
  ServePackage("Vorlane1.1.7.zip");
  // The package on the server is newer and would normally be offered, so the empty request list at
  // the end shows that the running download is checked before anything is sent.
  SetUpdateDownloadStateForTesting(1024, 4096, true);
  m_shown.clear();
  OpenMenu(L"Check update");
  EXPECT_FALSE(Panel().UpdateCheckRunning());
  ASSERT_EQ(m_shown.size(), 2u);
  EXPECT_EQ(MessageOf(m_shown[1]), L"Update download is already in progress.");
  EXPECT_TRUE(m_server->Requests().empty());
}

TEST_F(TimelineSettingsMenuTest, TheServersAnnouncementIsShownWithItsPictureAndAcknowledgedOnOk) {
  // Each row is one announcement and one answer to its window. The expected receipt revision is
  // the announced one raised to at least 1, so 0 and -4 both give 1 while 3 stays 3.
  struct Config {
    int id;
    int revision;
    int answer;
    size_t pictureBytes;  // 0: the small PNG
    int expectedReceiptRevision;  // 0: no receipt
    bool expectedImage;
  } rows[] = {
      {9, 0, IDOK, 0, 1, true},                               // revision raised to 1
      {9, -4, IDOK, 0, 1, true},
      {9, 3, IDOK, kMaxAnnouncementImageBytes + 1, 3, false},  // too large: refused before decoding
      {9, 3, IDCANCEL, 0, 0, true},                           // not confirmed: no receipt
  };
  // Accepts receipts for the whole loop; whether one was sent is read from the recorded requests.
  m_server->On("/api/announcement/ack", [](const vorlane::test::TestRequest&) {
    return vorlane::test::TestReply{200, R"({"status":"success"})"};
  });
  for (const Config& row : rows) {
    // The oversized picture is one byte over the limit, the smallest size that must be refused.
    const std::string picture =
        row.pictureBytes ? std::string(row.pictureBytes, '\0') : std::string(std::begin(kPng2x2), std::end(kPng2x2));
    m_server->On("/gears.png",
                 [picture](const vorlane::test::TestRequest&) { return vorlane::test::TestReply{200, picture, "image/png"}; });
    ServePackage("Vorlane1.1.7.zip",
                 UpdateItem(row.id, row.revision, "Vorlane1.1.7.zip",
                            R"(,"title":"New gears","content":"Faster playback","image_url":"https://pictures.example.org/gears.png","font_size":16,"bg_color":"#202020")"));
    // Requests are counted per row, so those of the previous row have to go first.
    m_server->ClearRequests();
    g_presented = Presented();
    g_presented.answer = row.answer;
    const std::vector<std::wstring> shown = CheckUpdate();
    const std::string label = std::to_string(row.id) + "/" + std::to_string(row.revision) + "/" +
                              std::to_string(row.answer);
    // The window replaces the message: a newer package produces no text line of its own.
    EXPECT_TRUE(shown.empty()) << label;
    ASSERT_EQ(g_presented.count, 1) << label;
    const AnnouncementInfo& info = g_presented.info;
    EXPECT_EQ(info.announcement_id, row.id) << label;
    EXPECT_EQ(info.revision, std::max(1, row.revision)) << label;
    EXPECT_EQ(std::wstring(info.kind.Array()), L"update");
    // The version is the package's file name without its extension.
    EXPECT_EQ(std::wstring(info.update_version.Array()), L"Vorlane1.1.7");
    EXPECT_EQ(std::wstring(info.update_url.Array()), L"https://dl.example.org/Vorlane1.1.7.zip");
    EXPECT_EQ(std::wstring(info.title.Array()), L"New gears");
    EXPECT_EQ(std::wstring(info.content.Array()), L"Faster playback");
    EXPECT_EQ(info.font_size, 16);
    EXPECT_EQ(std::wstring(info.bg_color.Array()), L"#202020");
    EXPECT_EQ(g_presented.hasImage, row.expectedImage) << label;
    // The picture is fetched once even when it is then refused for its size, and the announcement
    // is shown without it.
    EXPECT_EQ(RequestsFor("/gears.png"), 1) << label;
    const std::vector<std::pair<int, int>> receipts = Receipts();
    if (row.expectedReceiptRevision) {
      ASSERT_EQ(receipts.size(), 1u) << label;
      EXPECT_EQ(receipts[0], std::make_pair(row.id, row.expectedReceiptRevision)) << label;
    } else {
      EXPECT_TRUE(receipts.empty()) << label;
    }
  }
}

TEST_F(TimelineSettingsMenuTest, AnUpdateWithoutTheServersAnnouncementGetsThePanelsOwnTexts) {
  // An announcement without an id is no announcement: the panel's own texts, and no receipt.
  ServePackage("Vorlane1.2.0.zip", UpdateItem(0, 2, "Vorlane1.2.0.zip", R"(,"title":"ignored")"));
  // The item has id 0, so its title must not appear although its package matches the manifest.
  EXPECT_TRUE(CheckUpdate().empty());
  ASSERT_EQ(g_presented.count, 1);
  const AnnouncementInfo& info = g_presented.info;
  EXPECT_EQ(std::wstring(info.title.Array()), L"Vorlane update, Vorlane1.2.0");
  EXPECT_EQ(std::wstring(info.content.Array()),
            L"Click \"Download update\" to download.\r\nRestart Rhino to apply the update.");
  EXPECT_EQ(std::wstring(info.kind.Array()), L"update");
  EXPECT_EQ(std::wstring(info.update_url.Array()), L"https://dl.example.org/Vorlane1.2.0.zip");
  EXPECT_EQ(info.announcement_id, 0);
  // Not the 2 of the ignored item: nothing of it is carried over, the revision included.
  EXPECT_EQ(info.revision, 1);
  EXPECT_TRUE(info.image_url.IsEmpty());
  EXPECT_FALSE(g_presented.hasImage);
  EXPECT_TRUE(Receipts().empty());
}

TEST_F(TimelineSettingsMenuTest, TheUpdateWindowOffersTheDownloadAndIsAnsweredLikeAnyDialog) {
  SetUpdateAnnouncementPresenter(nullptr);  // the real window
  ServePackage("Vorlane1.1.7.zip", UpdateItem(12, 2, "Vorlane1.1.7.zip", R"(,"title":"Update")"));
  m_server->On("/api/announcement/ack", [](const vorlane::test::TestRequest&) {
    return vorlane::test::TestReply{200, R"({"status":"success"})"};
  });
  const std::filesystem::path shot = m_pluginFolder.Path() / "update.png";
  // Answers are used up in the order they are queued: the menu first, then the three steps inside
  // the one update window. A missing or swapped entry would reach the wrong prompt.
  vorlane::win::QueueUiAnswer(L"Check update");
  vorlane::win::QueueUiAnswer(L"snapshot:" + shot.wstring());
  vorlane::win::QueueUiAnswer(L"Download update");
  // The window downloads in place; "Disable prompts" stops it and confirms.
  vorlane::win::QueueUiAnswer(L"Disable prompts");
  m_shown.clear();
  Panel().ShowUserMenu();
  WaitForUpdateCheck();
  WaitForReceipt();
  // The menu, the snapshot, the download and the confirming button, one line each.
  ASSERT_EQ(m_shown.size(), 4u);
  EXPECT_EQ(m_shown[1].rfind(L"Dialog \"Announcement\": snapshot saved to " + shot.wstring(), 0), 0u);
  EXPECT_EQ(m_shown[2], L"Dialog \"Announcement\": Download update");
  EXPECT_EQ(m_shown[3], L"Dialog \"Announcement\": Disable prompts");
  // Reading the file back proves that the snapshot holds a real picture of a window's width and
  // not just that its line was echoed.
  Gdiplus::Bitmap picture(shot.wstring().c_str());
  ASSERT_EQ(picture.GetLastStatus(), Gdiplus::Ok);
  EXPECT_GT(picture.GetWidth(), 100u);
  ASSERT_EQ(Receipts().size(), 1u);
  EXPECT_EQ(Receipts()[0], std::make_pair(12, 2));

  // Closed without confirming (no answer): no receipt.
  m_server->ClearRequests();
  m_shown.clear();
  // Only the menu's answer is queued this time, so the update window finds none and closes.
  vorlane::win::QueueUiAnswer(L"Check update");
  Panel().ShowUserMenu();
  WaitForUpdateCheck();
  WaitForReceipt();
  ASSERT_EQ(m_shown.size(), 2u);
  EXPECT_EQ(m_shown[1], L"Dialog \"Announcement\": closed");
  EXPECT_TRUE(Receipts().empty());
}

TEST_F(TimelineSettingsMenuTest, ThePanelKeepsWorkingWithTheWaitCursorWhileTheCheckRuns) {
  // Atomic because the server's handler and the test run on different threads. Both flags are test
  // locals that the handler uses by reference.
  std::atomic<bool> release{false};
  std::atomic<bool> asked{false};
  m_server->On("/api/update/latest", [&](const vorlane::test::TestRequest&) {
    asked = true;
    // Holds the reply until the test releases it, however long the test takes
    // to get there; the bound only keeps a failed test from hanging the server.
    for (int i = 0; i < kHangGuardMs && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return vorlane::test::TestReply{200, R"({"download_url":"https://dl.example.org/Vorlane1.1.6.zip"})"};
  });
  const HCURSOR arrow = ::LoadCursorW(nullptr, IDC_ARROW);
  const HCURSOR wait = ::LoadCursorW(nullptr, IDC_WAIT);
  ::SetCursor(arrow);
  m_shown.clear();
  OpenMenu(L"Check update");
  ASSERT_TRUE(Panel().UpdateCheckRunning());
  // The cursor was set to the arrow just before, so the wait cursor here comes from starting the
  // check.
  EXPECT_EQ(::GetCursor(), wait);
  // The panel answers its messages meanwhile; the pointer over it keeps the wait cursor.
  vorlane::host::Wait(50);
  ::SetCursor(arrow);
  // Sent by hand, as no real mouse movement happens: it is what Windows sends when the pointer is
  // over the button's client area, and the usual handling would put the arrow back.
  Panel().SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(Panel().m_btnSettings.m_hWnd),
                      MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(::GetCursor(), wait);
  // A second check while one runs starts nothing.
  OpenMenu(L"Check update");
  // Until this point the handler holds its reply, which guarantees that the checks above ran
  // during the update check and not after it.
  release = true;
  WaitForUpdateCheck();
  EXPECT_TRUE(asked);
  EXPECT_EQ(::GetCursor(), arrow);
  ASSERT_EQ(m_shown.size(), 3u);  // two menus, one outcome
  EXPECT_EQ(MessageOf(m_shown[2]), L"Already the latest version.");
  // The decisive count: the second menu choice sent no request of its own.
  EXPECT_EQ(RequestsFor("/api/update/latest"), 1);
}

TEST_F(TimelineSettingsMenuTest, TheAnnouncementWindowShowsTitleTextLinkAndPicture) {
  // Copies the texts during initialisation, because the controls are gone once DoModal returns.
  struct Probe : CAnnouncementDialog {
    using CAnnouncementDialog::CAnnouncementDialog;
    BOOL OnInitDialog() override {
      // The base class fills and hides the controls, so it has to run before they are read.
      const BOOL result = CAnnouncementDialog::OnInitDialog();
      CString text;
      GetDlgItemText(kTitleId, text);
      title = text.Array();
      GetDlgItemText(kTextId, text);
      body = text.Array();
      GetDlgItemText(kLinkId, text);
      link = text.Array();
      // Reads the style bit of the control. IsWindowVisible would also depend on the dialog
      // itself, which is not yet on screen during OnInitDialog.
      linkShown = (GetDlgItem(kLinkId)->GetStyle() & WS_VISIBLE) != 0;
      GetDlgItemText(IDOK, text);
      ok = text.Array();
      disableShown = (GetDlgItem(kDisablePromptsId)->GetStyle() & WS_VISIBLE) != 0;
      return result;
    }
    std::wstring title, body, link, ok;
    bool linkShown = false, disableShown = false;
  };
  // Makes MFC look up the dialog's resources in this module rather than in the host program; it
  // has to precede the creation of a dialog.
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  AnnouncementInfo info;
  // No title is set, so the window takes the first line, trimmed, as its title. The body keeps the
  // outer spaces, and the lone \n becomes \r\n, which Windows edit controls need for a line break.
  info.content = L"  First line\r\nsecond\nthird  ";
  info.link_url = L"https://example.org/notes";
  const std::vector<unsigned char> png(std::begin(kPng2x2), std::end(kPng2x2));
  Probe plain(info, LoadBitmapFromBytes(png), &Panel(), false);
  EXPECT_TRUE(plain.HasImage());
  vorlane::win::QueueUiAnswer(L"Read - close");
  EXPECT_EQ(plain.DoModal(), IDOK);
  EXPECT_EQ(plain.title, L"First line");
  EXPECT_EQ(plain.body, L"  First line\r\nsecond\r\nthird  ");
  EXPECT_EQ(plain.link, L"https://example.org/notes");
  EXPECT_TRUE(plain.linkShown);
  EXPECT_EQ(plain.ok, L"Read - close");
  EXPECT_FALSE(plain.disableShown);

  // Spaces and a capital letter on purpose: the kind still has to be recognised as an update.
  info.kind = L" Update ";
  info.update_url = L"https://dl.example.org/Vorlane1.1.7.zip";
  info.link_url = L"http://example.org/plain-http";  // refused by the address rule: not shown
  Probe offer(info, nullptr, &Panel(), true);
  // No answer is queued for this second window, so it closes as cancelled; the texts were already
  // copied when it opened.
  EXPECT_EQ(offer.DoModal(), IDCANCEL);  // closed without an answer
  EXPECT_TRUE(offer.DownloadOffered());
  EXPECT_EQ(offer.ok, L"Download update");
  EXPECT_TRUE(offer.disableShown);
  EXPECT_FALSE(offer.linkShown);
  EXPECT_TRUE(offer.link.empty());
}
