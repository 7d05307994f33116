// The announcement service against the loopback server: the bodies it
// sends, what it reads from each reply, the local acknowledgement marks, and
// the server's faults.
#include <string>
#include <vector>

#include "net/AnnouncementService.h"
#include "net/NetText.h"
#include "net_test_fixture.h"
#include "net_test_hooks.h"
#include "win_api.h"

using vorlane::test::TestReply;
using vorlane::test::TestRequest;

namespace {

// Calls the announcement service with canned replies and compares both directions: the request
// bodies the server saw, and the fields, picture bytes and failure results the caller gets. Answer
// sets the reply for a path, the call fills its out-parameters, and the test reads them back.
// Acknowledgement marks live in the fixture's settings and last from one call to the next, so
// tests set the mark they need before fetching. Marks are touched under the settings mutex, while
// the service calls are made without holding it.
class AnnouncementServiceTest : public NetServerTest {
 protected:
  void SetUp() override {
    NetServerTest::SetUp();
    Load();
  }
  void TearDown() override {
    // The time-out is set through a free function and not in the fixture, so a value set by one
    // test would otherwise reach the next.
    SetServiceTimeoutForTesting(0);
    NetServerTest::TearDown();
  }
  void Answer(const std::string& path, int status, const std::string& body) {
    // Status and body are captured by value, since the handler answers after this call has
    // returned. Answering a path again replaces its earlier reply, which the row loops rely on.
    m_server->On(path, [status, body](const TestRequest&) { return TestReply{status, body}; });
  }
  void Mark(int id, int revision) {
    // The mark functions work on the settings directly, so the caller takes the mutex around them.
    std::lock_guard<std::mutex> lock(m_settings.Mutex());
    SetAnnouncementAck(m_settings, id, revision);
  }
  int MarkOf(int id) {
    std::lock_guard<std::mutex> lock(m_settings.Mutex());
    return GetAnnouncementAck(m_settings, id);
  }
};

// The fields follow a comma, so they must hold at least one member and no trailing comma, or the
// reply is not valid JSON.
std::string Active(const std::string& fields) {
  return R"({"status":"success","has_announcement":true,)" + fields + "}";
}

}  // namespace

TEST_F(AnnouncementServiceTest, TheActiveBodyCarriesTheIdentityAndOnlyWhatIsSet) {
  Answer("/api/announcement/active", 200, R"({"status":"success","has_announcement":false})");
  AnnouncementInfo info;
  // The id and the picture start with old values, so the checks show that a reply without an
  // announcement resets both.
  info.announcement_id = 9;
  std::vector<unsigned char> image{1};
  const NetRequestResult r = FetchActiveAnnouncement(m_settings, info, &image);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(info.announcement_id, 0);
  EXPECT_TRUE(image.empty());
  wchar_t machine[16] = {};
  // On input the size counts the terminator; on success it comes back as the length without it, so
  // a size above 0 below means a name was found.
  DWORD size = 16;
  std::string machineMember;
  if (GetComputerNameW(machine, &size) && size > 0)
    machineMember = ",\"machine_name\":\"" + JsonEscape(Utf16ToUtf8(machine)) + "\"";
  // The body is compared as one string, so the order of the members matters, and a machine without
  // a readable name must send no machine_name member at all.
  const std::string expected = "{\"device_id\":\"" + Utf16ToUtf8(m_settings.DeviceId()) + "\"" + machineMember +
                               ",\"plugin_version\":\"1.1.6\"}";
  ASSERT_EQ(m_server->Requests().size(), 1u);
  EXPECT_EQ(m_server->Requests()[0].body, expected);
  EXPECT_EQ(m_server->Requests()[0].contentType, "application/json");
}

// An announcement is handed out when its revision is above the stored mark: 3 shows at mark 2 but
// not at 3 or 5. A missing revision behaves as 1, so it shows at mark 0 and not at mark 1, while
// an explicit 0 is not above mark 0 and stays hidden.
TEST_F(AnnouncementServiceTest, AnActiveAnnouncementShowsUntilItsRevisionIsAcknowledged) {
  struct Row {
    const char* revision;  // the reply's member, or empty for none
    int mark;
    bool handedOut;
  } rows[] = {
      {"\"revision\":3,", 2, true}, {"\"revision\":3,", 3, false}, {"\"revision\":3,", 5, false},
      {"\"revision\":0,", 0, false}, {"", 0, true},                {"", 1, false},
  };
  for (const Row& row : rows) {
    // The mark outlasts a row, so each row sets its own, even when that lowers it, as from 5 to 0.
    Mark(41, row.mark);
    Answer("/api/announcement/active", 200,
           Active(std::string(row.revision) + R"("announcement_id":41,"title":"News","font_size":0,"title_size":-2,"title_offset_y":-6)"));
    AnnouncementInfo info;
    EXPECT_TRUE(FetchActiveAnnouncement(m_settings, info, nullptr).ok);
    // An announcement already acknowledged is no failure: the call succeeds and id 0 tells the
    // caller that there is nothing to show.
    EXPECT_EQ(info.announcement_id, row.handedOut ? 41 : 0) << row.revision << row.mark;
    if (!row.handedOut) continue;
    EXPECT_EQ(info.title, L"News");
    // Sizes that are not positive give way to defaults, 0 to 12 here and -2 to 14 below, but a
    // negative offset is a valid position and stays -6.
    EXPECT_EQ(info.font_size, 12);
    EXPECT_EQ(info.title_size, 14);
    EXPECT_EQ(info.title_offset_y, -6);
  }
}

// An offset places the title on screen: one past any screen is taken as the
// largest the dialog's layout works with, so its arithmetic cannot overflow.
TEST_F(AnnouncementServiceTest, TitleOffsetsAreBoundedWhereTheReplyIsRead) {
  // The rows stand at the limit, one past it and at both ends of int. The lowest int has no
  // positive counterpart, so bounding it by way of its absolute value would overflow.
  const struct {
    const char* member;
    int expected;
  } rows[] = {
      {"-6", -6},
      {"10000", kMaxAnnouncementOffset},
      {"10001", kMaxAnnouncementOffset},
      {"2147483647", kMaxAnnouncementOffset},
      {"-2147483648", -kMaxAnnouncementOffset},
      {"-10001", -kMaxAnnouncementOffset},
  };
  for (const auto& row : rows) {
    // Mark 0 lets a reply without a revision through, as it counts as revision 1.
    Mark(41, 0);
    Answer("/api/announcement/active", 200,
           Active(std::string(R"("announcement_id":41,"title":"News","title_offset_y":)") + row.member));
    AnnouncementInfo info;
    EXPECT_TRUE(FetchActiveAnnouncement(m_settings, info, nullptr).ok) << row.member;
    EXPECT_EQ(info.title_offset_y, row.expected) << row.member;
  }
}

TEST_F(AnnouncementServiceTest, ThePictureIsFetchedWhenItCanBe) {
  Answer("/img/ok.png", 200, "PNGDATA");
  // One picture the server has, one path without a handler, and one on another host, whose request
  // the fixture's network leads to the same server and path.
  for (const char* url : {"/img/ok.png", "/img/missing.png", "https://pictures.example.org/img/ok.png"}) {
    Answer("/api/announcement/active", 200,
           Active(std::string(R"("announcement_id":5,"image_url":")") + url + "\""));
    AnnouncementInfo info;
    std::vector<unsigned char> image;
    const NetRequestResult r = FetchActiveAnnouncement(m_settings, info, &image);
    // A picture that cannot be fetched does not fail the announcement: the call is still ok and
    // the image is just empty.
    EXPECT_TRUE(r.ok) << url;
    EXPECT_EQ(info.announcement_id, 5) << url;
    EXPECT_EQ(std::string(image.begin(), image.end()), std::string(url).find("missing") == std::string::npos ? "PNGDATA" : "") << url;
  }
}

TEST_F(AnnouncementServiceTest, TheListKeepsOrderAndSkipsItemsWithoutId) {
  Answer("/api/announcement/active_list", 200,
         R"({"status":"success","announcements":[{"announcement_id":3,"title":"A","is_read":true,"last_read_time":"2024-05-01"},)"
         R"({"announcement_id":0,"title":"none"},{"announcement_id":1,"kind":"update","revision":-1}]})");
  // Starts with four entries, so a list that was added to instead of replaced would show in the
  // size.
  std::vector<AnnouncementInfo> list(4);
  EXPECT_TRUE(FetchAnnouncementList(m_settings, list).ok);
  ASSERT_EQ(list.size(), 2u);
  // The reply's order is kept, 3 before 1, not sorted by id; the item with id 0 between them is
  // dropped.
  EXPECT_EQ(list[0].announcement_id, 3);
  EXPECT_TRUE(list[0].is_read);
  EXPECT_EQ(list[0].last_read_time, L"2024-05-01");
  EXPECT_EQ(list[1].announcement_id, 1);
  EXPECT_EQ(list[1].kind, L"update");
  // The reply says -1, and a revision below 1 is read as 1 in the list.
  EXPECT_EQ(list[1].revision, 1);
  EXPECT_FALSE(list[1].is_read);
}

TEST_F(AnnouncementServiceTest, AReceiptIsRecordedOnlyAfterTheServerTookIt) {
  Answer("/api/announcement/ack", 200, R"({"status":"success"})");
  // Revision 0 is raised to 1 both in the body sent and in the mark stored.
  EXPECT_TRUE(AcknowledgeAnnouncement(m_settings, 12, 0).ok);
  EXPECT_EQ(MarkOf(12), 1);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the device id open.
  EXPECT_EQ(m_server->Requests().back().body.rfind("{\"announcement_id\":12,\"revision\":1,\"device_id\":", 0), 0u);

  // The HTTP status is 200 here too; the status member in the body makes it a refusal. The mark
  // stays at 1 and does not move to 4.
  Answer("/api/announcement/ack", 200, R"({"status":"error","message":"unknown id"})");
  const NetRequestResult refused = AcknowledgeAnnouncement(m_settings, 12, 4);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.message, L"unknown id");
  EXPECT_EQ(MarkOf(12), 1);

  // Cleared so that the last check of this test proves the invalid id was turned down before
  // anything was sent; status 0 goes with that.
  m_server->ClearRequests();
  const NetRequestResult invalid = AcknowledgeAnnouncement(m_settings, 0, 4);
  EXPECT_FALSE(invalid.ok);
  EXPECT_EQ(invalid.status, 0);
  EXPECT_EQ(invalid.message, L"invalid announcement id");
  EXPECT_TRUE(m_server->Requests().empty());
}

TEST_F(AnnouncementServiceTest, DownloadsReplaceBytesOnlyOnSuccess) {
  Answer("/empty", 200, "");
  std::vector<unsigned char> bytes{7};
  // A 200 without a body counts as a failed download, and the caller's old byte 7 must still be
  // there.
  const NetRequestResult empty = DownloadUrlBytes(m_settings, L"/empty", bytes, 2000);
  EXPECT_FALSE(empty.ok);
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(empty.message, L"download failed");
  EXPECT_EQ(bytes, std::vector<unsigned char>{7});
  Answer("/file.zip", 200, "ZIP");
  // The full address names another host, but the fixture's network leads it to the test server,
  // where only the path picks the reply.
  EXPECT_TRUE(DownloadUrlBytes(m_settings, L"https://dl.example.org/file.zip", bytes, 2000).ok);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "ZIP");
}

TEST_F(AnnouncementServiceTest, TheServersFaultsGiveTheFailureRowsAndNeverACrash) {
  // The HTTP status is reported whenever a reply began, even if its body is useless. The message
  // is the server's own if one can be read, else a general text or the read error. In the deeply
  // nested row the first status member found is the inner "success", so the call is ok although
  // the outer one says "error".
  struct Row {
    const char* name;
    TestReply reply;
    bool ok;
    int status;
    const wchar_t* message;
  } rows[] = {
      {"502 page", {502, "<html>bad gateway</html>", "text/html"}, false, 502, L"request failed"},
      {"error with message", {400, R"({"status":"error","message":"bad device"})"}, false, 400, L"bad device"},
      {"error without body", {500, ""}, false, 500, L"request failed"},
      {"malformed", {200, R"({"status":"succ)"}, false, 200, L"request failed"},
      {"utf-16", {200, std::string("{\0\"\0s\0t\0a\0t\0u\0s\0\"\0", 18)}, false, 200, L"request failed"},
      {"status nested deep", {200, R"({"a":{"b":{"c":{"status":"success"}}},"status":"error"})"}, true, 200, L""},
      {"over the cap", {200, std::string(kMaxJsonReplyBytes + 10, ' ')}, false, 200, L"Reply too large."},
      {"trickle", {200, R"({"status":"success","has_announcement":false})", "application/json", "", -1, 20}, false,
       200, L"Failed to read response: The operation timed out."},
      {"close mid-body", {200, R"({"status":"succ)", "application/json", "", 400}, false, 200,
       L"Failed to read response: The connection with the server was terminated abnormally."},
  };
  for (const Row& row : rows) {
    const TestReply reply = row.reply;
    // Only the trickle runs into the time-out; the others get time for a
    // handshake on a slow (sanitized, loaded) machine.
    SetServiceTimeoutForTesting(reply.trickleMs > 0 ? 300 : 5000);
    m_server->On("/api/announcement/active", [reply](const TestRequest&) { return reply; });
    AnnouncementInfo info;
    const NetRequestResult r = FetchActiveAnnouncement(m_settings, info, nullptr);
    EXPECT_EQ(r.ok, row.ok) << row.name;
    EXPECT_EQ(r.status, row.status) << row.name;
    EXPECT_EQ(r.message, row.message) << row.name;
    // Id 0 is expected in the one successful row as well, because that reply holds no
    // announcement.
    EXPECT_EQ(info.announcement_id, 0) << row.name;
  }
  // Nothing listens on this port, so no reply begins and the status stays 0. It comes last because
  // the mapping cuts off the test server.
  m_network->MapTo(vorlane::test::ClosedLoopbackPort());
  std::vector<AnnouncementInfo> list;
  const NetRequestResult down = FetchAnnouncementList(m_settings, list);
  EXPECT_FALSE(down.ok);
  EXPECT_EQ(down.status, 0);
}
