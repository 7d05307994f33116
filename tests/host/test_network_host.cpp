// vorlane-host's network options, --trust-ca and --host-map (taken before
// anything runs; bad values stop the host with the reason), and "Check
// update" from the timeline's settings menu through them, towards a loopback
// server: up to date, a newer package (the update window, seen in a
// snapshot), an older one, and a stopped server.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "loopback_server.h"
#include "win_gdiplus.h"

namespace vorlane::host::test {
namespace {

constexpr int kSettingsButton = 3101;

class NetworkHost : public ::testing::Test {
 protected:
  NetworkHost() : m_certificate(m_authority.Issue(vorlane::test::TestHostNames())), m_server(&m_certificate) {
    WriteFileBytes(m_caFile, m_authority.CertificatePem());
  }

  void ServePackage(const std::string& package, const std::string& title) {
    m_server.On("/api/update/latest", [package](const vorlane::test::TestRequest&) {
      return vorlane::test::TestReply{200, R"({"download_url":"https://dl.example.org/)" + package + "\"}"};
    });
    const std::string list = R"({"status":"success","announcements":[{"announcement_id":4,"kind":"update",)"
                             R"("update_url":"https://dl.example.org/)" + package + R"(","title":")" + title + "\"}]}";
    m_server.On("/api/announcement/active_list",
                [list](const vorlane::test::TestRequest&) { return vorlane::test::TestReply{200, list}; });
  }

  // Opens the timeline wide enough to show its settings button, answers the
  // settings menu with "Check update" and the rest of `answers`, and gives
  // the check time to come back.
  HostRun CheckUpdate(int port, const std::string& answers = std::string()) {
    const std::string macro = std::string("OpenPanel ") + kTimelineTabId + "\nPanelSize " + kTimelineTabId +
                              " 1200 400\nAnswer \"Check update\"\n" + answers +
                              "Click " + kTimelineTabId + " " + std::to_string(kSettingsButton) + "\nWait 5000\n";
    WriteFileBytes(m_dir.File("check.macro"), macro);
    return RunHostProgram({"--trust-ca", m_caFile, "--host-map", "updates.vorlane.invalid=127.0.0.1:" + std::to_string(port),
                           "--host-map", "dl.example.org=127.0.0.1:" + std::to_string(port), "--script",
                           m_dir.File("check.macro")});
  }

  TempDir m_dir;
  ScopedEnv m_config{"XDG_CONFIG_HOME", m_dir.Path()};
  ScopedEnv m_manifest{"TMN_UPDATE_MANIFEST_URL", ""};
  std::string m_caFile = m_dir.File("ca.pem");
  vorlane::test::TestCertificateAuthority m_authority;
  vorlane::test::TestCertificate m_certificate;
  vorlane::test::LoopbackServer m_server;
};

}  // namespace

TEST_F(NetworkHost, TheRunningPackageAndAnOlderOneAreUpToDate) {
  for (const char* package : {"Vorlane1.1.6.zip", "Vorlane1.1.5.zip"}) {
    ServePackage(package, "Same");
    const HostRun run = CheckUpdate(m_server.Port());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(Has(run.out, "Already the latest version.")) << package << run.out;
    EXPECT_FALSE(Has(run.out, "Dialog \"Announcement\"")) << run.out;
  }
}

TEST_F(NetworkHost, ANewerPackageOpensTheUpdateWindow) {
  const std::string shots[2] = {m_dir.File("gears.png"), m_dir.File("other.png")};
  const char* titles[2] = {"New gears", "Another title"};
  for (int i = 0; i < 2; ++i) {
    ServePackage("Vorlane1.1.7.zip", titles[i]);
    const HostRun run = CheckUpdate(m_server.Port(), "Answer snapshot:" + shots[i] + "\nAnswer \"Download update\"\n");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(Has(run.out, "Dialog \"Announcement\": snapshot saved to " + shots[i])) << run.out;
    EXPECT_TRUE(Has(run.out, "Dialog \"Announcement\": Download update")) << run.out;
  }
  Gdiplus::Bitmap first(Wide(shots[0]).c_str()), second(Wide(shots[1]).c_str());
  ASSERT_EQ(first.GetLastStatus(), Gdiplus::Ok);
  ASSERT_EQ(second.GetLastStatus(), Gdiplus::Ok);
  ASSERT_EQ(first.GetWidth(), second.GetWidth());
  ASSERT_EQ(first.GetHeight(), second.GetHeight());
  // The two windows differ only where the title is drawn, at the top; the
  // rest (the text area and the "Download update" button) is the same.
  const int width = static_cast<int>(first.GetWidth()), height = static_cast<int>(first.GetHeight());
  Gdiplus::Color corner;
  first.GetPixel(1, height - 2, &corner);
  int lowestDifference = -1;
  int inkBelow = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Gdiplus::Color a, b;
      first.GetPixel(x, y, &a);
      second.GetPixel(x, y, &b);
      if (a.GetValue() != b.GetValue()) lowestDifference = y;
      if (y > height * 3 / 4 && a.GetValue() != corner.GetValue()) ++inkBelow;
    }
  }
  ASSERT_GE(lowestDifference, 0);
  EXPECT_LT(lowestDifference, height / 3);
  EXPECT_GT(inkBelow, 0);  // the button's face and label
}

TEST_F(NetworkHost, AStoppedServerGivesTheNoNetworkText) {
  const int port = m_server.Port();
  m_server.Stop();
  const HostRun run = CheckUpdate(port);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_TRUE(Has(run.out, "No network!")) << run.out;
}

TEST_F(NetworkHost, GoodOptionsAreTakenAndTheHostRuns) {
  const HostRun run = RunHostProgram({"--trust-ca", m_caFile, "--host-map",
                                      "updates.vorlane.invalid=127.0.0.1:" + std::to_string(m_server.Port()),
                                      "--host-map", "dl.example.org=[::1]:8443", "-c", "Wait 10"});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  // Nothing asks the network on its own but the load's announcement fetch.
  for (const vorlane::test::TestRequest& r : m_server.Requests()) EXPECT_EQ(r.path, "/api/announcement/active");
}

TEST_F(NetworkHost, TheNetworkOptionsAreCheckedBeforeAnythingRuns) {
  struct Row {
    std::vector<std::string> args;
    const char* error;
  } rows[] = {
      {{"--host-map", "updates.vorlane.invalid=10.0.0.1:443"}, "is not a loopback address"},
      {{"--host-map", "updates.vorlane.invalid"}, "--host-map needs NAME=ADDRESS:PORT"},
      {{"--host-map", "x=127.0.0.1:99999"}, "port 99999 is out of range"},
      {{"--host-map", "x=127.0.0.1:"}, "bad port"},
      {{"--trust-ca", m_dir.File("missing.pem")}, "--trust-ca: cannot read"},
      {{"--trust-ca"}, "option '--trust-ca' needs an argument"},
  };
  for (const Row& row : rows) {
    const HostRun run = RunHostProgram(row.args);
    EXPECT_EQ(run.exitCode, 2) << row.error;
    EXPECT_TRUE(Has(run.err, row.error)) << run.err;
  }
}

}  // namespace vorlane::host::test
