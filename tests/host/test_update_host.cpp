// An update as a user gets it, through vorlane-host and a loopback HTTPS
// server: "Check update" in the timeline's settings menu finds a newer
// package, "Download update" in the update window fetches it with progress,
// and the installer stand-in, started by the plug-in, installs it into a
// scratch installation (the plug-in loaded from there) once the host has
// exited; the next start removes the installer's marker. A package without
// the plug-in file changes nothing installed; a redirect to http and a
// package over the cap end in the failure text with nothing staged and no
// installer started.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host_test_util.h"
#include "loopback_server.h"
#include "tools/update_installer/update_package_fixture.h"

namespace vorlane::host::test {
namespace {

using vorlane::updater::test::FolderFiles;
using vorlane::updater::test::PackageEntry;
using vorlane::updater::test::WritePackage;

constexpr int kSettingsButton = 3101;
const std::string kNewBuildTag = std::string("\0VORLANE-NEW-BUILD", 18);

class UpdateHost : public ::testing::Test {
 protected:
  UpdateHost() : m_certificate(m_authority.Issue(vorlane::test::TestHostNames())), m_server(&m_certificate) {
    WriteFileBytes(m_caFile, m_authority.CertificatePem());
    std::filesystem::create_directories(m_dir.Path() + "/tmp");
    std::filesystem::create_directories(m_dir.Path() + "/install");
    // The installation: the plug-in's file, loaded from there, and its speed-curve library.
    m_plugin = ReadFileBytes(BinPath("libvorlane.so"));
    WriteFileBytes(Installed("Vorlane.so"), m_plugin);
    // The platform's libraries it needs, found beside it as in an installation.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(BinPath("libvorlane.so")).parent_path())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("libplatform_", 0) == 0) std::filesystem::create_symlink(entry.path(), Installed(name));
    }
    // Its runtime folder (the Alembic library the plug-in links), as the build lays it out.
    std::filesystem::copy(std::filesystem::path(BinPath("RAZaza")), Installed("RAZaza"),
                          std::filesystem::copy_options::recursive);
    m_alembic = ReadFileBytes(BinPath("RAZaza/libAlembic.so"));
    std::filesystem::create_directories(Installed("RAZaza/Animation curve"));
    WriteFileBytes(Installed("RAZaza/Animation curve/old.curve"), "old curve");
    m_server.On("/api/update/latest", [](const vorlane::test::TestRequest&) {
      return vorlane::test::TestReply{200, R"({"download_url":"https://dl.example.org/Vorlane1.1.7.zip"})"};
    });
    m_server.On("/api/announcement/active_list", [](const vorlane::test::TestRequest&) {
      return vorlane::test::TestReply{200, R"({"status":"success","announcements":[{"announcement_id":4,)"
                                           R"("kind":"update","update_url":"https://dl.example.org/Vorlane1.1.7.zip",)"
                                           R"("title":"New gears"}]})"};
    });
  }

  std::string Installed(const std::string& name) const { return m_dir.Path() + "/install/" + name; }
  std::string Staged(const std::string& name) const { return m_dir.Path() + "/tmp/VorlaneUpdater/" + name; }

  // Serves the package built from `entries` at the address the check finds.
  void ServePackage(const std::vector<PackageEntry>& entries) {
    const std::string zip = m_dir.File("package.zip");
    ASSERT_TRUE(WritePackage(zip, entries));
    const std::string bytes = ReadFileBytes(zip);
    m_server.On("/Vorlane1.1.7.zip", [bytes](const vorlane::test::TestRequest&) {
      return vorlane::test::TestReply{200, bytes, "application/zip"};
    });
  }

  std::vector<std::string> HostArgs(std::vector<std::string> more) const {
    std::vector<std::string> args = {"--plugin", Installed("Vorlane.so"), "--trust-ca", m_caFile,
                                     "--host-map", "updates.vorlane.invalid=127.0.0.1:" + std::to_string(m_server.Port()),
                                     "--host-map", "dl.example.org=127.0.0.1:" + std::to_string(m_server.Port())};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  // Check update, then Download update in the update window, whose timer
  // follows the download until its result shows in a message box; a window
  // left open by a failure is closed. The wait ends with the window; while
  // the download runs the host's clock keeps pace with it, so the bound is
  // only there for a download that never ends, and is far above what a
  // sanitized build on a busy machine takes.
  HostRun CheckAndDownload() {
    const std::string macro = "OpenPanel " + kTimelineTabId + "\nPanelSize " + kTimelineTabId +
                              " 1200 400\nAnswer \"Check update\"\nAnswer \"Download update\"\nAnswer wait:120000\n"
                              "Answer OK\nAnswer close\nClick " + kTimelineTabId + " " + std::to_string(kSettingsButton) +
                              "\nWait 5000\n";
    WriteFileBytes(m_dir.File("update.macro"), macro);
    return RunHostProgram(HostArgs({"--script", m_dir.File("update.macro")}));
  }

  // The installer runs after the host has exited; waits until its log holds `text`.
  bool WaitForLog(const std::string& text) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Has(ReadFileBytes(Staged("update_apply.log")), text)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  TempDir m_dir;
  ScopedEnv m_config{"XDG_CONFIG_HOME", m_dir.Path()};
  ScopedEnv m_temp{"TMPDIR", m_dir.Path() + "/tmp"};
  ScopedEnv m_manifest{"TMN_UPDATE_MANIFEST_URL", ""};
  ScopedEnv m_pause{"VORLANE_UPDATE_INSTALLER_PAUSE_MS", "0"};
  std::string m_caFile = m_dir.File("ca.pem");
  vorlane::test::TestCertificateAuthority m_authority;
  vorlane::test::TestCertificate m_certificate;
  vorlane::test::LoopbackServer m_server;
  std::string m_plugin;
  std::string m_alembic;
};

}  // namespace

TEST_F(UpdateHost, AVerifiedPackageIsInstalledAfterTheHostExitsAndTheNextStartRemovesTheMarker) {
  const std::string newPlugin = m_plugin + kNewBuildTag;  // still loads: the tail is past the library's image
  ServePackage({{"Vorlane1.1.7.so", newPlugin},
                {"RAZaza/Animation curve/new.curve", "new curve"},
                {"RAZaza/libAlembic.so", m_alembic}});
  const HostRun run = CheckAndDownload();
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  ASSERT_TRUE(Has(run.out, "Update downloaded.")) << run.out << run.err << ReadFileBytes(Staged("update_apply.log"));
  ASSERT_TRUE(WaitForLog("Zip update applied.")) << ReadFileBytes(Staged("update_apply.log"));
  const std::string log = ReadFileBytes(Staged("update_apply.log"));
  EXPECT_TRUE(Has(log, "Updater started. RhinoPid=")) << log;
  EXPECT_TRUE(Has(log, "Rhino exited. Applying update...")) << log;
  EXPECT_TRUE(ReadFileBytes(Installed("Vorlane.so")) == newPlugin);
  EXPECT_TRUE(ReadFileBytes(Installed("Vorlane.so.bak")) == m_plugin);
  EXPECT_EQ(ReadFileBytes(Installed("RAZaza/Animation curve B/old.curve")), "old curve");
  EXPECT_EQ(ReadFileBytes(Installed("RAZaza/Animation curve/new.curve")), "new curve");
  EXPECT_TRUE(ReadFileBytes(Installed("RAZaza/libAlembic.so")) == m_alembic);
  EXPECT_TRUE(Has(ReadFileBytes(Staged("update_success.json")), "\"expected_version\":\"Vorlane1.1.7\""));

  // The next start runs the new build; its first idle pass removes the marker.
  const HostRun next = RunHostProgram(HostArgs({"-c", "Wait 100"}));
  ASSERT_EQ(next.exitCode, 0) << next.out << next.err;
  EXPECT_FALSE(std::filesystem::exists(Staged("update_success.json")));
  EXPECT_FALSE(Has(next.out, "update_success")) << next.out;
}

TEST_F(UpdateHost, APackageWithoutThePluginFileChangesNothingInstalled) {
  ServePackage({{"Readme.txt", "no plug-in here"}, {"RAZaza/Animation curve/new.curve", "new curve"}});
  const auto before = FolderFiles(m_dir.Path() + "/install");
  const HostRun run = CheckAndDownload();
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  ASSERT_TRUE(WaitForLog("not found in update zip")) << ReadFileBytes(Staged("update_apply.log"));
  EXPECT_TRUE(FolderFiles(m_dir.Path() + "/install") == before);
  EXPECT_FALSE(std::filesystem::exists(Staged("update_success.json")));
}

TEST_F(UpdateHost, ARedirectToHttpOrAPackageOverTheCapEndsInTheFailureText) {
  vorlane::test::LoopbackServer plain(nullptr);
  const std::string plainUrl = "http://127.0.0.1:" + std::to_string(plain.Port()) + "/Vorlane1.1.7.zip";
  const struct {
    vorlane::test::TestReply reply;
    const char* text;
  } rows[] = {
      {vorlane::test::TestReply{302, "", "text/html", plainUrl}, "Download failed: WinHTTP receive response failed: "},
      {vorlane::test::TestReply{200, std::string(1000, 'z'), "application/zip", {}, 300LL << 20},
       "Download failed: Update package is larger than 256 MiB."},
  };
  for (const auto& row : rows) {
    const vorlane::test::TestReply reply = row.reply;
    m_server.On("/Vorlane1.1.7.zip", [reply](const vorlane::test::TestRequest&) { return reply; });
    const HostRun run = CheckAndDownload();
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(Has(run.out, row.text)) << run.out;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path() + "/tmp/VorlaneUpdater", ignored))
      ADD_FAILURE() << row.text << " left " << entry.path();
  }
  EXPECT_TRUE(plain.Requests().empty());
}

// The host exits while the package's server stalls: unload cancels the
// waiting transfer and joins its job, and the host ends cleanly, again and
// again, with nothing of the download left behind.
TEST_F(UpdateHost, TheHostExitsCleanlyWhileTheDownloadWaitsOnAStalledServer) {
  vorlane::test::StallGate gate;
  m_server.On("/Vorlane1.1.7.zip", [&gate](const vorlane::test::TestRequest&) {
    gate.Wait();
    return vorlane::test::TestReply{200, "late", "application/zip"};
  });
  const std::string macro = "OpenPanel " + kTimelineTabId + "\nPanelSize " + kTimelineTabId +
                            " 1200 400\nAnswer \"Check update\"\nAnswer \"Download update\"\nAnswer wait:300\n"
                            "Answer close\nClick " + kTimelineTabId + " " + std::to_string(kSettingsButton) + "\nWait 1000\n";
  WriteFileBytes(m_dir.File("stall.macro"), macro);
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE(run);
    const HostRun host = RunHostProgram(HostArgs({"--script", m_dir.File("stall.macro")}));
    EXPECT_EQ(host.exitCode, 0) << host.out << host.err;
    EXPECT_EQ(host.err, "") << host.out;
    EXPECT_TRUE(gate.WaitForArrivals(run)) << host.out;
    EXPECT_FALSE(Has(host.out, "Download failed")) << host.out;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path() + "/tmp/VorlaneUpdater", ignored))
      if (entry.path().filename().string().find(".part") != std::string::npos) ADD_FAILURE() << "left " << entry.path();
  }
}

}  // namespace vorlane::host::test
