// The panel's announcement roads against the loopback server: the check
// shown over the visible panel or kept until it is shown, the list the user
// asks for (its failures, a single entry, several in the list dialog), the
// read receipts sent only after OK, and answers the panel did not ask for.
#include <string>
#include <vector>

#include "loopback_server.h"
#include "net/NetText.h"
#include "platform/win/win_test_support.h"
#include "rh_hostapi.h"
#include "timeline/TimelineAnnouncements.h"
#include "timeline_network_fixture.h"
#include "win_gdiplus.h"

using vorlane::test::TestReply;
using vorlane::test::TestRequest;

namespace {

// What the panel showed, and how the stand-in dialog answers.
struct Shown {
  std::vector<std::wstring> titles;
  bool lastHadImage = false;
  CWnd* lastParent = nullptr;
  int answer = IDOK;
};
Shown g_shown;

int StandInPresenter(const AnnouncementInfo& info, const std::shared_ptr<Gdiplus::Bitmap>& image, CWnd* parent) {
  g_shown.titles.push_back(info.title.Array());
  g_shown.lastHadImage = image != nullptr;
  g_shown.lastParent = parent;
  return g_shown.answer;
}

// A small opaque PNG, as a server would send a picture.
std::string PictureBytes(const vorlane::win::test::ScratchFolder& folder) {
  Gdiplus::Bitmap bitmap(6, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) bitmap.SetPixel(x, y, Gdiplus::Color(255, 200, 30, 90));
  const std::wstring path = (folder.Path() / "picture.png").wstring();
  std::wstring error;
  if (!vorlane::win::SaveImagePng(bitmap, path, error)) return std::string();
  return vorlane::win::test::ReadBytes(folder.Path() / "picture.png");
}

std::string Item(int id, int revision, const std::string& title, const std::string& extra = std::string()) {
  return "{\"announcement_id\":" + std::to_string(id) + ",\"revision\":" + std::to_string(revision) +
         ",\"title\":\"" + title + "\"" + extra + "}";
}

class TimelineAnnouncementsTest : public TimelineNetworkTest {
 protected:
  void SetUp() override {
    StartNetwork();
    AnswerActive(R"({"status":"success","has_announcement":false})");
    m_server->On("/api/announcement/ack", [](const TestRequest&) { return TestReply{200, R"({"status":"success"})"}; });
    TimelinePanelTest::SetUp();
    if (HasFatalFailure()) return;
    Panel().MoveWindow(0, 0, 600, 320);
    Panel().ShowWindow(SW_SHOW);
    WaitForCheck();  // the checks of opening and showing the panel
    m_server->ClearRequests();
    g_shown = Shown();
    SetAnnouncementPresenter(StandInPresenter);
    vorlane::win::ClearUiAnswers();
    vorlane::win::SetUiEchoSink([this](const std::wstring& line) { m_echo.push_back(line); });
  }
  void TearDown() override {
    vorlane::win::SetUiEchoSink(nullptr);
    vorlane::win::ClearUiAnswers();
    SetAnnouncementPresenter(nullptr);
    TimelinePanelTest::TearDown();
    m_network.reset();
    m_server.reset();
  }

  void AnswerActive(const std::string& body) {
    m_server->On("/api/announcement/active", [body](const TestRequest&) { return TestReply{200, body}; });
  }
  void AnswerList(int status, const std::string& body) {
    m_server->On("/api/announcement/active_list", [status, body](const TestRequest&) { return TestReply{status, body}; });
  }
  void ServePicture() {
    const std::string bytes = PictureBytes(m_files);
    ASSERT_FALSE(bytes.empty());
    m_server->On("/pictures/p.png", [bytes](const TestRequest&) { return TestReply{200, bytes, "image/png"}; });
  }
  // Pumps the panel's messages until the answer came (a worker posts it).
  void WaitFor(const bool& inFlight) {
    ASSERT_TRUE(PumpUntil([&inFlight] { return !inFlight; }));
  }
  void WaitForCheck() { WaitFor(Panel().m_announcementCheckRunning); }
  void Check() {
    Panel().StartAnnouncementCheck(false);
    WaitForCheck();
  }
  // The panel's announcements button (3103), as the user presses it.
  void PressAnnouncements() { Panel().SendMessage(WM_COMMAND, MAKEWPARAM(3103, BN_CLICKED), 0); }
  void FetchList() {
    PressAnnouncements();
    WaitFor(Panel().m_announcementListFetchRunning);
  }
  vorlane::win::test::ScratchFolder m_files;
  std::vector<std::wstring> m_echo;
};

const std::string kActive = R"({"status":"success","has_announcement":true,)";

}  // namespace

TEST_F(TimelineAnnouncementsTest, ACheckShowsOverTheVisiblePanelAndIsAcknowledgedOnOkOnly) {
  ServePicture();
  struct Row {
    const char* kind;
    int answer;
    bool shown;
  } rows[] = {{"news", IDOK, true}, {"news", IDCANCEL, true}, {"UPDATE", IDOK, false}};
  int id = 20;
  for (const Row& row : rows) {
    ++id;
    AnswerActive(kActive + Item(id, 2, "Checked", std::string(",\"kind\":\"") + row.kind +
                                                      "\",\"image_url\":\"/pictures/p.png\"").substr(1));
    m_server->ClearRequests();
    g_shown = Shown();
    g_shown.answer = row.answer;
    Check();
    ASSERT_EQ(g_shown.titles.size(), row.shown ? 1u : 0u) << row.kind;
    if (row.shown) {
      EXPECT_EQ(g_shown.lastParent, &Panel());
      EXPECT_TRUE(g_shown.lastHadImage);
    }
    const auto expected = row.shown && row.answer == IDOK ? std::vector<std::pair<int, int>>{{id, 2}}
                                                          : std::vector<std::pair<int, int>>{};
    EXPECT_EQ(Receipts(), expected) << row.kind << " " << row.answer;
  }
}

TEST_F(TimelineAnnouncementsTest, AHiddenPanelKeepsTheLatestCheckUntilItIsShown) {
  Panel().ShowWindow(SW_HIDE);
  for (const char* title : {"First", "Second"}) {
    AnswerActive(kActive + Item(31, 1, title).substr(1));
    Check();
  }
  ASSERT_NE(Panel().m_deferredAnnouncement, nullptr);
  EXPECT_EQ(Panel().m_deferredAnnouncement->info.title, L"Second");
  vorlane::host::Wait(1200);
  EXPECT_TRUE(g_shown.titles.empty());  // hidden: it waits

  // Shown again: no new check while one waits, and the waiting one shows.
  m_server->ClearRequests();
  Panel().ShowWindow(SW_SHOW);
  Panel().RefreshTrackList();
  EXPECT_FALSE(Panel().m_announcementCheckRunning);
  vorlane::host::Wait(250);
  EXPECT_EQ(g_shown.titles, std::vector<std::wstring>{L"Second"});
  EXPECT_EQ(Panel().m_deferredAnnouncement, nullptr);
  EXPECT_EQ(Receipts(), (std::vector<std::pair<int, int>>{{31, 1}}));
  EXPECT_EQ(RequestsFor("/api/announcement/active"), 0);
}

TEST_F(TimelineAnnouncementsTest, OnlyTheWorkersOwnPayloadIsTakenAndTheFlagIsFreedEitherWay) {
  AnswerActive(kActive + Item(41, 1, "Real").substr(1));
  AnnouncementFetchPayload forged;
  forged.result.ok = true;
  forged.announcement.announcement_id = 99;
  forged.announcement.title = L"Forged";
  g_shown.answer = IDCANCEL;  // unread, so the next check finds it again
  for (AnnouncementFetchPayload* stray : {&forged, static_cast<AnnouncementFetchPayload*>(nullptr)}) {
    Panel().StartAnnouncementCheck(false);
    ASSERT_TRUE(Panel().m_announcementCheckRunning);
    Panel().SendMessage(kAnnouncementFetchedMessage, reinterpret_cast<WPARAM>(stray), 0);
    EXPECT_FALSE(Panel().m_announcementCheckRunning);  // a new check may start however the answer ends
    // The real answer still arrives and is taken (its own worker posted it).
    EXPECT_TRUE(PumpUntil([] { return !g_shown.titles.empty(); }));
    EXPECT_EQ(g_shown.titles, std::vector<std::wstring>{L"Real"});
    EXPECT_FALSE(Panel().m_announcementRequests->check.HasUnclaimed());
    g_shown.titles.clear();
  }
}

TEST_F(TimelineAnnouncementsTest, TheListReportsFailuresAndEmptyAnswersWithItsTexts) {
  struct Row {
    int status;
    std::string body;
    const wchar_t* text;
  } rows[] = {
      {502, "<html>bad gateway</html>", L"Failed to fetch announcement: request failed"},
      {200, R"({"status":"error","message":"maintenance"})", L"Failed to fetch announcement: maintenance"},
      {200, R"({"status":"success","announcements":[]})", L"No announcements available."},
      {200, R"({"status":"success","announcements":[)" + Item(4, 1, "Pkg", ",\"kind\":\"update\"") + "]}",
       L"No announcements available."},
  };
  for (const Row& row : rows) {
    AnswerList(row.status, row.body);
    m_echo.clear();
    FetchList();
    ASSERT_EQ(m_echo.size(), 1u) << row.body;
    EXPECT_NE(m_echo[0].find(row.text), std::wstring::npos) << m_echo[0];
    EXPECT_TRUE(g_shown.titles.empty());
  }
}

TEST_F(TimelineAnnouncementsTest, OneListedEntryOpensDirectlyWithItsPictureAndSeveralOpenTheList) {
  ServePicture();
  // One entry besides an update offer: straight to the announcement, its
  // picture downloaded, read or not it is acknowledged on OK.
  AnswerList(200, R"({"status":"success","announcements":[)" + Item(4, 1, "Pkg", ",\"kind\":\"update\"") + "," +
                      Item(5, 3, "Only", ",\"is_read\":true,\"image_url\":\"/pictures/p.png\"") + "]}");
  PressAnnouncements();
  PressAnnouncements();  // pressed twice before the answer: one fetch
  WaitFor(Panel().m_announcementListFetchRunning);
  EXPECT_EQ(RequestsFor("/api/announcement/active_list"), 1);
  EXPECT_EQ(g_shown.titles, std::vector<std::wstring>{L"Only"});
  EXPECT_TRUE(g_shown.lastHadImage);
  EXPECT_EQ(Receipts(), (std::vector<std::pair<int, int>>{{5, 3}}));

  // Several: the list dialog; View takes its selected (first) row, Close
  // shows and acknowledges nothing.
  AnswerList(200, R"({"status":"success","announcements":[)" + Item(6, 1, "Alpha") + "," + Item(7, 2, "Beta") + "]}");
  for (const wchar_t* answer : {L"View", L"Close"}) {
    m_server->ClearRequests();
    g_shown = Shown();
    vorlane::win::QueueUiAnswer(answer);
    FetchList();
    const bool viewed = std::wstring(answer) == L"View";
    EXPECT_EQ(g_shown.titles, viewed ? std::vector<std::wstring>{L"Alpha"} : std::vector<std::wstring>{});
    const std::vector<std::pair<int, int>> receipts = viewed ? std::vector<std::pair<int, int>>{{6, 1}}
                                                             : std::vector<std::pair<int, int>>{};
    EXPECT_EQ(Receipts(), receipts);
    EXPECT_EQ(vorlane::win::PendingUiAnswerCount(), 0);
  }

  // Hidden when the answer comes: dropped without a word.
  Panel().ShowWindow(SW_HIDE);
  m_echo.clear();
  g_shown = Shown();
  FetchList();
  EXPECT_TRUE(g_shown.titles.empty());
  EXPECT_TRUE(m_echo.empty());
}
