// Announcements as a user meets them in vorlane-host, against a loopback
// server (--trust-ca, --host-map): the one fetched at load, shown at an idle
// pass and remembered once read; the timeline's check, which waits while the
// panel is hidden; the list from the settings menu (the list dialog's rows,
// the chosen announcement with its picture and title colour); and a server
// that stalls, which the load does not wait for.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host_test_util.h"
#include "announcement_receipts.h"
#include "loopback_server.h"
#include "net/NetText.h"
#include "win_gdiplus.h"

namespace vorlane::host::test {
namespace {

using vorlane::test::TestReply;
using vorlane::test::TestRequest;

constexpr int kSettingsButton = 3101;
const Gdiplus::Color kPictureColour(255, 200, 30, 90);
const Gdiplus::Color kTitleColour(255, 0, 200, 83);  // "#00C853"

const char kNone[] = R"({"status":"success","has_announcement":false})";

std::string Item(int id, int revision, const std::string& title, const std::string& extra = std::string()) {
  return "{\"announcement_id\":" + std::to_string(id) + ",\"revision\":" + std::to_string(revision) +
         ",\"title\":\"" + title + "\",\"content\":\"Text of " + title + "\"" + extra + "}";
}
std::string Active(const std::string& item) {
  return R"({"status":"success","has_announcement":true,)" + item.substr(1);
}

// Waits (real time, bounded) until the file exists: a server that answers
// only once the macro got that far.
bool AwaitFile(const std::string& path) {
  for (int i = 0; i < 2000; ++i) {
    if (std::filesystem::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Ten host runs, each with two requests the server holds, stall at once.
constexpr int kRequestsAtOnce = 24;

class AnnouncementsHost : public ::testing::Test {
 protected:
  AnnouncementsHost() : m_certificate(m_authority.Issue(vorlane::test::TestHostNames())), m_server(&m_certificate, kRequestsAtOnce) {
    WriteFileBytes(m_caFile, m_authority.CertificatePem());
    m_server.On("/api/announcement/ack", [](const TestRequest&) { return TestReply{200, R"({"status":"success"})"}; });
    m_server.On("/api/announcement/active", [](const TestRequest&) { return TestReply{200, kNone}; });
    // A small solid picture the server hands out.
    Gdiplus::Bitmap picture(64, 32);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 64; ++x) picture.SetPixel(x, y, kPictureColour);
    std::wstring error;
    EXPECT_TRUE(vorlane::win::SaveImagePng(picture, Wide(m_dir.File("picture.png")), error));
    const std::string bytes = ReadFileBytes(m_dir.File("picture.png"));
    m_server.On("/pictures/p.png", [bytes](const TestRequest&) { return TestReply{200, bytes, "image/png"}; });
  }

  HostRun Run(const std::vector<std::string>& lines) {
    std::string macro;
    for (const std::string& line : lines) macro += line + "\n";
    WriteFileBytes(m_dir.File("run.macro"), macro);
    return RunHostProgram(RunArgs());
  }
  // The host's arguments: the loopback server in place of the service, and the last macro written.
  std::vector<std::string> RunArgs() const {
    return {"--trust-ca", m_caFile, "--host-map", "updates.vorlane.invalid=127.0.0.1:" + std::to_string(m_server.Port()),
            "--script", m_dir.File("run.macro")};
  }
  // The read receipts the server was sent: (id, revision).
  std::vector<std::pair<int, int>> Receipts() const { return vorlane::test::AnnouncementReceipts(m_server); }
  int RequestsFor(const std::string& path) const { return m_server.RequestCount(path); }
  std::string SettingsText() const { return ReadFileBytes(m_dir.File("Tamsorin/network_settings.ini")); }

  TempDir m_dir;
  ScopedEnv m_config{"XDG_CONFIG_HOME", m_dir.Path()};
  ScopedEnv m_manifest{"TMN_UPDATE_MANIFEST_URL", ""};
  std::string m_caFile = m_dir.File("ca.pem");
  vorlane::test::TestCertificateAuthority m_authority;
  vorlane::test::TestCertificate m_certificate;
  vorlane::test::LoopbackServer m_server;
};

// Pixels of exactly this colour in the picture.
int CountColour(Gdiplus::Bitmap& image, const Gdiplus::Color& colour, int top = 0, int bottom = -1) {
  const int height = static_cast<int>(image.GetHeight());
  if (bottom < 0) bottom = height;
  int count = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < static_cast<int>(image.GetWidth()); ++x) {
      Gdiplus::Color c;
      image.GetPixel(x, y, &c);
      count += (c.GetValue() | 0xFF000000u) == (colour.GetValue() | 0xFF000000u);
    }
  return count;
}

}  // namespace

TEST_F(AnnouncementsHost, TheLoadTimeAnnouncementShowsAtIdleAndOnceReadNotAgain) {
  m_server.On("/api/announcement/active", [](const TestRequest&) {
    return TestReply{200, Active(Item(12, 2, "Welcome", R"(,"image_url":"/pictures/p.png")"))};
  });
  const HostRun first = Run({"Answer \"Read - close\"", "Wait 1000"});
  ASSERT_EQ(first.exitCode, 0) << first.out;
  EXPECT_EQ(Count(first.out, "Dialog \"Announcement\": Read - close"), 1u) << first.out;
  EXPECT_EQ(Receipts(), (std::vector<std::pair<int, int>>{{12, 2}}));
  EXPECT_TRUE(Has(SettingsText(), "ack_12=2")) << SettingsText();

  // The next start asks again and is told the same; the mark keeps it away.
  m_server.ClearRequests();
  const HostRun second = Run({"Wait 1000"});
  ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
  EXPECT_FALSE(Has(second.out, "Dialog \"Announcement\"")) << second.out;
  EXPECT_EQ(RequestsFor("/api/announcement/active"), 1);
  EXPECT_TRUE(Receipts().empty());
}

TEST_F(AnnouncementsHost, AStalledServerDoesNotHoldTheLoad) {
  // The server answers the load's fetch only once the macro has run its
  // first command; a load that waited for the answer would never get there
  // before the fetch gives up.
  const std::string reached = m_dir.File("reached.doc");
  m_server.On("/api/announcement/active", [reached](const TestRequest&) {
    if (!AwaitFile(reached)) return TestReply{200, kNone};
    return TestReply{200, Active(Item(14, 1, "Late"))};
  });
  const HostRun run = Run({"Save \"" + reached + "\"", "Answer \"Read - close\"", "Wait 2000"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(Count(run.out, "Dialog \"Announcement\": Read - close"), 1u) << run.out;
  EXPECT_EQ(Receipts(), (std::vector<std::pair<int, int>>{{14, 1}}));
}

// The load's fetch and the timeline's check both stall past the host's
// exit: the panel goes, the plug-in unloads and the process ends while both
// requests still wait. Neither may then reach the plug-in's settings or
// language tables (under the sanitizers a late error text built from them
// is a use of destroyed objects). Ten runs, as a race shows only sometimes:
// the first alone, then nine side by side, each in a settings home of its
// own holding what the first left, so each waits out its requests' time-out
// in the same few seconds.
TEST_F(AnnouncementsHost, RequestsStalledPastTheExitEndBeforeThePlugInGoes) {
  auto released = std::make_shared<std::atomic<bool>>(false);
  m_server.On("/api/announcement/active", [released](const TestRequest&) {
    // Longer than the request's own time-out, so the host gives up first.
    for (int i = 0; i < 1200 && !released->load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return TestReply{200, kNone};
  });
  std::vector<HostRun> runs = {Run({"OpenPanel " + kTimelineTabId, "Wait 200"})};
  std::vector<std::string> homes;
  for (int run = 1; run < 10; ++run) {
    homes.push_back(m_dir.File("home" + std::to_string(run)));
    std::filesystem::create_directories(homes.back());
    std::filesystem::copy(m_dir.File("Tamsorin"), homes.back() + "/Tamsorin", std::filesystem::copy_options::recursive);
  }
  for (HostRun& host : RunHostProgramsSideBySide(RunArgs(), homes)) runs.push_back(std::move(host));
  for (size_t run = 0; run < runs.size(); ++run) {
    const HostRun& host = runs[run];
    EXPECT_EQ(host.exitCode, 0) << "run " << run << "\n" << host.out << host.err;
    EXPECT_FALSE(Has(host.err, "runtime error")) << "run " << run << "\n" << host.err;
    EXPECT_FALSE(Has(host.err, "Sanitizer")) << "run " << run << "\n" << host.err;
    EXPECT_FALSE(Has(host.err, "pure virtual")) << "run " << run << "\n" << host.err;
  }
  released->store(true);
  EXPECT_GE(RequestsFor("/api/announcement/active"), 10);
}

TEST_F(AnnouncementsHost, TheTimelinesCheckWaitsWhileThePanelIsHidden) {
  // The load's fetch finds nothing; the panel's first check is answered only
  // once the panel is hidden behind another tab.
  const std::string hidden = m_dir.File("hidden.doc");
  auto asked = std::make_shared<std::atomic<int>>(0);
  m_server.On("/api/announcement/active", [hidden, asked](const TestRequest&) {
    if (++*asked == 1 || !AwaitFile(hidden)) return TestReply{200, kNone};
    return TestReply{200, Active(Item(13, 1, "Panel news"))};
  });
  // The first Wait lets the load's fetch end before the panel asks.
  const HostRun run = Run({"Wait 3000", "OpenPanel " + kTimelineTabId, "OpenPanel Constraints", "Save \"" + hidden + "\"",
                           "Wait 1500", "Answer \"Read - close\"", "OpenPanel " + kTimelineTabId,
                           "Wait 1000"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const size_t shownAt = run.out.find("Dialog \"Announcement\": Read - close");
  ASSERT_NE(shownAt, std::string::npos) << run.out;
  EXPECT_EQ(Count(run.out, "Dialog \"Announcement\""), 1u) << run.out;
  // Not before the panel came back.
  EXPECT_LT(run.out.rfind("Command: OpenPanel"), shownAt) << run.out;
  EXPECT_EQ(Receipts(), (std::vector<std::pair<int, int>>{{13, 1}}));
}

// At the timeline's default size the settings button does not fit: the
// "..." menu holds what its menu holds, and Announcements and Check update
// chosen there reach the server as from the settings menu.
TEST_F(AnnouncementsHost, AtTheDefaultSizeTheMoreMenuHoldsAnnouncementsAndCheckUpdate) {
  constexpr int kMoreButton = 3107;
  m_server.On("/api/announcement/active_list", [](const TestRequest&) {
    return TestReply{200, R"({"status":"success","announcements":[)" + Item(31, 1, "Gears") + "]}"};
  });
  m_server.On("/api/update/latest", [](const TestRequest&) { return TestReply{500, "{}"}; });
  const std::string more = "Click " + kTimelineTabId + " " + std::to_string(kMoreButton);
  const HostRun run = Run({"OpenPanel " + kTimelineTabId, "Answer \"Announcements/Updates\"", "Answer close", more,
                           "Wait 2000", "Answer \"Check update\"", "Answer OK", more, "Wait 2000"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_FALSE(Has(run.out, "(no item")) << run.out;
  EXPECT_FALSE(Has(run.out, "was not used")) << run.out;
  // The one announcement of the list shows as it does from the settings menu.
  EXPECT_TRUE(Has(run.out, "Dialog \"Announcement\": close")) << run.out;
  EXPECT_EQ(RequestsFor("/api/update/latest"), 1) << run.out;
  EXPECT_TRUE(Has(run.out, "Message box: Update server error (HTTP 500). Please try again later. -> OK")) << run.out;
}

TEST_F(AnnouncementsHost, TheListShowsItsRowsAndTheChosenAnnouncementWithItsPicture) {
  // Two runs that differ only in whether the second entry was read: the list
  // differs only in that row (the "[Read] " prefix). That row is chosen (a
  // double-click): it carries the picture and the title colour.
  const std::string look = R"(,"image_url":"/pictures/p.png","title_color":"#00C853","bg_color":"#FFFFFF")";
  std::string lists[2], announcements[2];
  for (int run = 0; run < 2; ++run) {
    const std::string read = run == 0 ? R"(,"is_read":true)" : "";
    const std::string reply = R"({"status":"success","announcements":[)" + Item(21, 1, "Gears") + "," +
                              Item(22, 1, "Pulleys", read + look) + "," + Item(23, 1, "Chains") + "," +
                              Item(24, 1, "Pkg", R"(,"kind":"update")") + "]}";
    m_server.On("/api/announcement/active_list", [reply](const TestRequest&) { return TestReply{200, reply}; });
    lists[run] = m_dir.File("list" + std::to_string(run) + ".png");
    announcements[run] = m_dir.File("announcement" + std::to_string(run) + ".png");
    m_server.ClearRequests();
    const HostRun host = Run({"OpenPanel " + kTimelineTabId, "PanelSize " + kTimelineTabId + " 1200 400",
                              "Answer Announcements", "Answer snapshot:" + lists[run], "Answer dblclick:1",
                              "Answer snapshot:" + announcements[run], "Answer \"Read - close\"",
                              "Click " + kTimelineTabId + " " + std::to_string(kSettingsButton), "Wait 2000"});
    ASSERT_EQ(host.exitCode, 0) << host.out << host.err;
    EXPECT_TRUE(Has(host.out, "Dialog \"Announcements\": snapshot saved to " + lists[run])) << host.out;
    EXPECT_TRUE(Has(host.out, "Dialog \"Announcement\": snapshot saved to " + announcements[run])) << host.out;
    EXPECT_EQ(Receipts(), (std::vector<std::pair<int, int>>{{22, 1}}));
  }

  Gdiplus::Bitmap withRead(Wide(lists[0]).c_str()), unread(Wide(lists[1]).c_str());
  ASSERT_EQ(withRead.GetLastStatus(), Gdiplus::Ok);
  ASSERT_EQ(unread.GetLastStatus(), Gdiplus::Ok);
  ASSERT_EQ(withRead.GetWidth(), unread.GetWidth());
  ASSERT_EQ(withRead.GetHeight(), unread.GetHeight());
  const int width = static_cast<int>(unread.GetWidth()), height = static_cast<int>(unread.GetHeight());
  // The rows of the unread list: bands of lines with ink inside the list
  // box (the white area below the rows tells where it is).
  const int empty = height * 3 / 5;
  Gdiplus::Color background;
  unread.GetPixel(width / 2, empty, &background);
  int listLeft = -1, listRight = -1;
  for (int x = 0; x < width; ++x) {
    Gdiplus::Color c;
    unread.GetPixel(x, empty, &c);
    if (c.GetValue() != background.GetValue()) continue;
    if (listLeft < 0) listLeft = x;
    listRight = x;
  }
  ASSERT_LT(listLeft + 4, listRight);
  std::vector<std::pair<int, int>> rows;  // [first, last] line of each band
  for (int y = 0; y < empty; ++y) {
    bool ink = false;
    for (int x = listLeft + 2; x < listRight - 2 && !ink; ++x) {
      Gdiplus::Color c;
      unread.GetPixel(x, y, &c);
      ink = c.GetValue() != background.GetValue();
    }
    if (!ink) continue;
    if (!rows.empty() && rows.back().second == y - 1)
      rows.back().second = y;
    else
      rows.push_back({y, y});
  }
  // What lies above the list may join the first (selected) row's band; the
  // three rows are the last three bands (the update offer is not listed).
  ASSERT_GE(rows.size(), 3u);
  const std::pair<int, int> second = rows[rows.size() - 2];
  int differing = 0, outside = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      Gdiplus::Color a, b;
      withRead.GetPixel(x, y, &a);
      unread.GetPixel(x, y, &b);
      if (a.GetValue() == b.GetValue()) continue;
      ++differing;
      outside += y < second.first - 2 || y > second.second + 2;
    }
  EXPECT_GT(differing, 0);
  EXPECT_EQ(outside, 0);

  // The chosen announcement: its picture (enlarged, a solid block) and its
  // title in its own colour, above the text.
  Gdiplus::Bitmap shown(Wide(announcements[1]).c_str());
  ASSERT_EQ(shown.GetLastStatus(), Gdiplus::Ok);
  EXPECT_GT(CountColour(shown, kPictureColour), 64 * 32);
  EXPECT_GT(CountColour(shown, kTitleColour, 0, static_cast<int>(shown.GetHeight()) / 3), 0);
}

}  // namespace vorlane::host::test
