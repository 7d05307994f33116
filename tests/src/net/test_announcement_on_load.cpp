// The load-time announcement against the loopback server: one fetch per
// road, one display at an idle pass, the receipt only after OK, silence for
// every answer that shows nothing, and a stop that frees what was not shown.
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "net/AnnouncementOnLoad.h"
#include "net/AnnouncementService.h"
#include "net/NetDialogService.h"
#include "net_test_fixture.h"

using vorlane::test::TestReply;
using vorlane::test::TestRequest;

namespace {

// What the stand-in dialog saw, and how it answers.
struct DialogLog {
  int shown = 0;
  AnnouncementInfo last;
  std::string imageBytes;
  bool confirm = true;
  LoadTimeAnnouncement* reenter = nullptr;  // an idle pass inside the dialog's loop
};
DialogLog g_dialog;

bool StandInDialog(const AnnouncementInfo& info, const std::vector<unsigned char>& image) {
  ++g_dialog.shown;
  g_dialog.last = info;
  g_dialog.imageBytes.assign(image.begin(), image.end());
  if (g_dialog.reenter) g_dialog.reenter->ShowPending();
  return g_dialog.confirm;
}

class StandInDialogs final : public NetDialogService {
 public:
  bool ShowLoadAnnouncement(const AnnouncementInfo& info, const std::vector<unsigned char>& image) override {
    return StandInDialog(info, image);
  }
};

class AnnouncementOnLoadTest : public NetServerTest {
 protected:
  void SetUp() override {
    NetServerTest::SetUp();
    Load();
    SetPluginNetworkSettings(&m_settings);
    g_dialog = DialogLog{};
  }
  void TearDown() override {
    SetPluginNetworkSettings(nullptr);
    NetServerTest::TearDown();
  }
  void AnswerActive(const std::string& body, int status = 200) {
    m_server->On("/api/announcement/active",
                 [body, status](const TestRequest&) { return TestReply{status, body}; });
  }
  void AnswerReceipts() {
    m_server->On("/api/announcement/ack",
                 [](const TestRequest&) { return TestReply{200, R"({"status":"success"})"}; });
  }
  // The worker stores its answer, whatever it is, in bounded real time.
  static void WaitReady(const LoadTimeAnnouncement& road) {
    for (int i = 0; i < 10000 && !road.Ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(road.Ready());
  }
  int Requests(const std::string& path) const { return m_server->RequestCount(path); }
  StandInDialogs m_dialogs;
  ScopedService<NetDialogService> m_dialogsRegistered{m_dialogs};
  int MarkOf(int id) {
    std::lock_guard<std::mutex> lock(m_settings.Mutex());
    return GetAnnouncementAck(m_settings, id);
  }
};

const char kNews[] =
    R"({"status":"success","has_announcement":true,"announcement_id":7,"revision":3,"title":"News",)"
    R"("image_url":"/pictures/news.png"})";

}  // namespace

TEST_F(AnnouncementOnLoadTest, OneFetchOneDisplayAndTheReceiptOnlyAfterOk) {
  for (const bool confirm : {false, true}) {  // declined first: a confirmed one is not handed out again
    m_server->ClearRequests();
    AnswerActive(kNews);
    AnswerReceipts();
    m_server->On("/pictures/news.png", [](const TestRequest&) { return TestReply{200, "PNGBYTES", "image/png"}; });
    g_dialog = DialogLog{};
    g_dialog.confirm = confirm;
    LoadTimeAnnouncement road;
    road.ShowPending();  // nothing has arrived: nothing to do
    EXPECT_FALSE(road.Handled());
    ASSERT_TRUE(road.Start());
    EXPECT_FALSE(road.Start());
    WaitReady(road);
    EXPECT_EQ(Requests("/api/announcement/active"), 1);
    EXPECT_EQ(g_dialog.shown, 0);  // shown by an idle pass, never by the worker

    g_dialog.reenter = &road;
    road.ShowPending();
    road.ShowPending();
    EXPECT_EQ(g_dialog.shown, 1) << confirm;
    EXPECT_EQ(g_dialog.last.announcement_id, 7);
    EXPECT_EQ(g_dialog.last.title, L"News");
    EXPECT_EQ(g_dialog.imageBytes, "PNGBYTES");
    EXPECT_TRUE(road.Handled());
    EXPECT_EQ(Requests("/api/announcement/ack"), confirm ? 1 : 0);
    EXPECT_EQ(MarkOf(7), confirm ? 3 : 0);
  }
}

TEST_F(AnnouncementOnLoadTest, AnswersThatShowNothingEndTheRoadSilently) {
  struct Row {
    const char* name;
    std::string body;
    int status;
    int mark;  // the local mark of id 7 before the fetch
  } rows[] = {
      {"server error", "<html>bad gateway</html>", 502, 0},
      {"status not success", R"({"status":"error","message":"down"})", 200, 0},
      {"no announcement", R"({"status":"success","has_announcement":false})", 200, 0},
      {"id 0", R"({"status":"success","has_announcement":true,"announcement_id":0,"title":"x"})", 200, 0},
      {"already read at its revision", kNews, 200, 3},
  };
  for (const Row& row : rows) {
    {
      std::lock_guard<std::mutex> lock(m_settings.Mutex());
      SetAnnouncementAck(m_settings, 7, row.mark);
    }
    AnswerActive(row.body, row.status);
    m_server->ClearRequests();
    g_dialog = DialogLog{};
    LoadTimeAnnouncement road;
    ASSERT_TRUE(road.Start());
    WaitReady(road);
    road.ShowPending();
    EXPECT_EQ(g_dialog.shown, 0) << row.name;
    EXPECT_TRUE(road.Handled()) << row.name;
    EXPECT_EQ(Requests("/api/announcement/ack"), 0) << row.name;
  }
}

TEST_F(AnnouncementOnLoadTest, AStopFreesWhatWasNotShownAndLeavesAStalledFetchBehind) {
  // An answer stored but not yet shown is freed (the sanitizer build sees a
  // leak or a double free); the idle pass after it shows nothing.
  AnswerActive(kNews);
  {
    LoadTimeAnnouncement road;
    ASSERT_TRUE(road.Start());
    WaitReady(road);
    road.Stop(std::chrono::milliseconds(5000));
    road.ShowPending();
    EXPECT_EQ(g_dialog.shown, 0);
  }
  // A server that does not answer: the stop waits its bound, the fetch is
  // told to drop its answer, and nothing arrives afterwards.
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  m_server->On("/api/announcement/active", [gate](const TestRequest&) {
    gate.wait_for(std::chrono::seconds(10));
    return TestReply{200, kNews};
  });
  LoadTimeAnnouncement road;
  ASSERT_TRUE(road.Start());
  road.Stop(std::chrono::milliseconds(20));
  release.set_value();
  road.Stop(std::chrono::milliseconds(10000));  // now it ends on its own
  EXPECT_EQ(JoinAbandonedRequestThreads(), 1);  // kept for the unload's join
  EXPECT_FALSE(road.Ready());
  road.ShowPending();
  EXPECT_EQ(g_dialog.shown, 0);
}
