// The update download against a loopback HTTPS server: the path and name
// helpers, the installer's command line, the refusals before any request,
// the job's life cycle (start, cancel, reset, a newer job), the transfer's
// failures and the idle step's popup and marker cleanup.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "net/NetDialogService.h"
#include "net/UpdateDownload.h"
#include "net/UpdateInstallerScript.h"
#include "net_test_fixture.h"
#include "net_test_hooks.h"
#include "win_clock.h"
#include "win_process.h"
#include "winhttp.h"

using vorlane::test::TestReply;
using vorlane::test::TestRequest;
using vorlane::win::test::ReadBytes;
using vorlane::win::test::WriteBytes;

namespace {

struct Shown {
  std::wstring message;
  bool success = false;
};
// A plain global, because RecordShown is a free function. SetUp empties it, and a loop that counts
// popups must empty it again for each row.
std::vector<Shown> g_shown;
void RecordShown(const ON_wString& message, bool success) { g_shown.push_back({message.Array(), success}); }

// Building a std::wstring from a null pointer is undefined, so a null array becomes empty text.
std::wstring W(const ON_wString& s) { return s.Array() ? std::wstring(s.Array()) : std::wstring(); }

// The bytes are the same on every run. The shifted index changes the pattern from block to block:
// with seed 7, byte 0 is 7 but byte 256 is 5, so a repeated or misplaced block shows up in a
// comparison.
std::string PackageBytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed) ^ (i >> 7));
  return bytes;
}

const wchar_t* const kPackageUrl = L"https://dl.example.org/pkg/Vorlane1.2.3.zip?x=1";
const std::wstring kSuccessText =
    L"Update downloaded.\r\n\r\nPlease restart Rhino when convenient. The update will be applied automatically when "
    L"Rhino closes.\r\nNext time you start Rhino, the new version will be active.";

}  // namespace

// Stands in for the real dialogs, so that a test can count the popups and read their texts without
// a window.
class RecordingDialogs final : public NetDialogService {
 public:
  void ShowUpdateResult(const ON_wString& message, bool success) override { RecordShown(message, success); }
};

// SetUp points the temporary folder and the plug-in path into a scratch folder, and tests then
// drive the job through its public functions. Jobs run in the background, so a test has to wait
// for them before it looks at results or files.
class UpdateDownloadTest : public NetServerTest {
 protected:
  RecordingDialogs m_dialogs;
  // Declared after m_dialogs and therefore destroyed before it, so the registration never outlasts
  // the object it refers to.
  ScopedService<NetDialogService> m_dialogsRegistered{m_dialogs};

  void SetUp() override {
    NetServerTest::SetUp();
    ::setenv("TMPDIR", m_temp.Path().c_str(), 1);
    std::filesystem::create_directories(m_temp.Path() / "install");
    // Only the folder is created, not the plug-in file. The path has to end in .so, or the job
    // stops before it sends a request.
    SetPluginFilePathForTesting(ON_wString((m_temp.Path() / "install" / "Vorlane.so").wstring().c_str()));
    // The installer itself is exercised through the host; here it only has to start.
    vorlane::win::RegisterPowerShellScript(L"apply_update.ps1", "/bin/true");
    g_shown.clear();
    m_package = PackageBytes(300000, 7);
    // The handler reads m_package through this when a request arrives, so the fixture must outlive
    // the server's use of it.
    m_server->On("/pkg/Vorlane1.2.3.zip", [this](const TestRequest&) {
      return TestReply{200, m_package, "application/zip"};
    });
  }
  void TearDown() override {
    // Jobs are joined first, because one still running could use the package cap, the plug-in path
    // and the script registration that the next lines take away. Stopping does not block later
    // starts, since following tests start jobs again.
    EXPECT_TRUE(StopUpdateDownloadJobs(10000));
    SetUpdatePackageCapForTesting(0);
    SetPluginFilePathForTesting(ON_wString());
    vorlane::win::RegisterPowerShellScript(L"apply_update.ps1", "");
    NetServerTest::TearDown();
  }

  struct Outcome {
    // False means that no result has been published, which a test must tell apart from a job that
    // ended in failure.
    bool finished = false;
    bool success = false;
    std::wstring message;
  };
  // Starts a job and waits until it has ended.
  Outcome Run(const std::wstring& url, const std::wstring& version = L"1.2.3") {
    StartUpdateDownload(url.c_str(), version.c_str());
    EXPECT_TRUE(vorlane::win::WaitForBackgroundWork(20000));
    return Result();
  }
  static Outcome Result() {
    Outcome o;
    ON_wString message;
    o.finished = GetUpdateDownloadResult(o.success, message);
    o.message = W(message);
    return o;
  }
  // Waits until the running transfer has written something.
  static void WaitForFirstBytes() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int64_t done = 0, total = 0;
    bool downloading = false;
    while (std::chrono::steady_clock::now() < deadline) {
      GetUpdateDownloadProgress(done, total, downloading);
      if (done > 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    FAIL() << "the transfer never started";
  }
  std::filesystem::path Staging() const { return m_temp.Path() / "VorlaneUpdater"; }
  // A missing folder gives an empty list, because the error code keeps the iterator from throwing.
  // The names are sorted since directory order is unspecified.
  std::vector<std::string> StagingFiles() const {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(Staging(), ignored))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Constructed before SetUp overwrites TMPDIR, so it sees the value from outside the test. It is
  // also destroyed after m_temp.
  vorlane::win::test::EnvironmentGuard m_tmpEnv{{"TMPDIR"}};
  vorlane::win::test::ScratchFolder m_temp;
  std::string m_package;
};

TEST(UpdateDownloadText, FileNamesJoinedPathsSuffixesAndVersions) {
  const struct {
    const wchar_t* url;
    // The query and fragment are cut and the part after the last slash or backslash is kept.
    // Characters that Windows forbids in file names, and control characters, each become an
    // underscore, while outer blanks are dropped.
    const wchar_t* name;
  } names[] = {
      {L"https://dl.example.org/a/Vorlane1.1.7.zip?x=1#top", L"Vorlane1.1.7.zip"},
      {L"https://dl.example.org/dir/", L""},
      {L"C:\\downloads\\pkg.zip", L"pkg.zip"},
      {L"https://dl.example.org/a<b>c:d\"e|f*.zip", L"a_b_c_d_e_f_.zip"},
      {L"https://dl.example.org/x\x01y.zip", L"x_y.zip"},
      {L"https://dl.example.org/  spaced.zip  ", L"spaced.zip"},
      {L"bare.zip", L"bare.zip"},
  };
  for (const auto& row : names) EXPECT_EQ(W(FileNameFromUrl(row.url)), row.name) << row.url;

  const struct {
    const wchar_t* a;
    const wchar_t* b;
    // An empty side returns the other unchanged, and an existing separator of either kind is kept.
    // Without one a backslash is added, so "a" and "b" give "a\b".
    const wchar_t* joined;
  } joins[] = {{L"", L"b", L"b"}, {L"a", L"", L"a"}, {L"/tmp/", L"b", L"/tmp/b"}, {L"C:\\t\\", L"b", L"C:\\t\\b"},
               {L"a", L"b", L"a\\b"}};
  for (const auto& row : joins) EXPECT_EQ(W(JoinPath(row.a, row.b)), row.joined) << row.a << "|" << row.b;

  const struct {
    const wchar_t* text;
    const wchar_t* suffix;
    // The comparison ignores case. An empty suffix matches any text, and a text shorter than the
    // suffix never does: "zip" does not end in ".zip".
    bool ends;
  } suffixes[] = {{L"Pkg.ZIP", L".zip", true}, {L"x", L"", true},          {L"", L".zip", false},
                  {L"pkg.zipx", L".zip", false}, {L"zip", L".zip", false}, {L"LIB.So", L".so", true}};
  for (const auto& row : suffixes) EXPECT_EQ(EndsWithNoCase(row.text, row.suffix), row.ends) << row.text;

  const struct {
    std::wstring version;
    // Accepted are 1 to 64 ASCII letters, digits, dots, underscores and hyphens. The limit is
    // exact, 64 passing and 65 not, and an accented letter is refused.
    bool safe;
  } versions[] = {{L"1.2.3", true},           {L"v1.2_rc-1", true}, {L"", false},         {std::wstring(64, L'9'), true},
                  {std::wstring(65, L'9'), false}, {L"1 2", false},    {L"1\"2", false}, {L"1.2;x", false},
                  {L"\u00e9", false}};
  for (const auto& row : versions) EXPECT_EQ(IsSafeUpdateVersion(row.version.c_str()), row.safe) << row.version.size();
}

TEST(UpdateDownloadText, TheInstallerCommandLineSplitsBackIntoItsArguments) {
  const struct {
    const wchar_t* version;
    // Tells whether -ExpectedVersion appears at all. A version that breaks the rule is left out,
    // not escaped: the third one would otherwise close its quotes and add a second -DestPath.
    bool passed;
  } rows[] = {{L"1.2.3", true}, {L"", false}, {L"1.2\" -DestPath \"C:\\Windows", false}};
  const std::wstring package = L"C:\\Users\\A B\\Temp\\VorlaneUpdater\\Vorlane \"new\".zip";
  const std::wstring plugin = L"C:\\Program Files\\Vorlane\\";  // a trailing backslash before the closing quote
  for (const auto& row : rows) {
    // The package name has quotes and the plug-in path ends in a backslash. Both need escaping, or
    // a closing quote would be misread and the arguments after it would run together.
    const std::wstring arguments = W(BuildUpdaterArguments(L"C:\\T\\apply_update.ps1", 4242, package.c_str(),
                                                           plugin.c_str(), L"C:\\T\\log", L"C:\\T\\marker", row.version));
    EXPECT_EQ(arguments.rfind(L"-NoProfile -ExecutionPolicy Bypass -File \"C:\\T\\apply_update.ps1\" -RhinoPid 4242 ", 0),
              0u)
        << arguments;
    std::vector<std::wstring> expected = {L"powershell.exe", L"-NoProfile", L"-ExecutionPolicy", L"Bypass", L"-File",
                                          L"C:\\T\\apply_update.ps1", L"-RhinoPid", L"4242", L"-SourcePath", package,
                                          L"-DestPath", plugin, L"-LogPath", L"C:\\T\\log", L"-MarkerPath",
                                          L"C:\\T\\marker"};
    if (row.passed) {
      expected.push_back(L"-ExpectedVersion");
      expected.push_back(row.version);
    }
    // The line is split again and compared piece by piece, which tests the quoting by its effect.
    // The program name is put in front because the split expects one.
    EXPECT_EQ(vorlane::win::SplitCommandLine(L"powershell.exe " + arguments), expected) << row.version;
  }
  // Only an absolute program path starts anything.
  EXPECT_FALSE(LaunchHiddenProcess(L"", L"-NoProfile"));
  EXPECT_FALSE(LaunchHiddenProcess(L"powershell.exe", L"-NoProfile"));
  EXPECT_NE(W(FindWindowsPowerShell()).find(L"WindowsPowerShell"), std::wstring::npos);
}

TEST_F(UpdateDownloadTest, AddressesAndPluginPathsAreRefusedBeforeAnyRequest) {
  const std::wstring parseFailed = L"Download failed: URL parse failed: ";
  const struct {
    const wchar_t* url;
    const wchar_t* plugin;  // null: the fixture's
    std::wstring message;
    // For these rows the system's own error text follows the prefix, and its wording is not fixed
    // here.
    bool prefixOnly;
  } rows[] = {
      {L"http://dl.example.org/p.zip", nullptr, L"Update URL must use HTTPS.", false},
      {L"HTTP://dl.example.org/p.zip", nullptr, L"Update URL must use HTTPS.", false},
      {L"https://dl.example.org/p.rhp", nullptr,
       L"Update URL must point to a .zip package (contains Vorlane*.so and RAZaza).", false},
      {L"https://dl.example.org/p.rhp?f=a.zip", nullptr,
       L"Update URL must point to a .zip package (contains Vorlane*.so and RAZaza).", false},
      {L"https://user@dl.example.org/p.zip", nullptr,
       L"Download failed: Update URL is not allowed: it must be a plain https address (no user name, blanks or "
       L"control characters).",
       false},
      {L"ftp://dl.example.org/p.zip", nullptr, parseFailed, true},
      {L"https://dl.example.org/p.zip", L"/opt/Vorlane.dll", L"Plugin path is invalid (not a .so). Update cancelled.",
       false},
  };
  for (const auto& row : rows) {
    if (row.plugin) SetPluginFilePathForTesting(row.plugin);
    const Outcome o = Run(row.url);
    EXPECT_TRUE(o.finished) << row.url;
    EXPECT_FALSE(o.success) << row.url;
    if (row.prefixOnly) {
      EXPECT_EQ(o.message.rfind(row.message, 0), 0u) << W(o.message.c_str());
      EXPECT_GT(o.message.size(), row.message.size()) << "the system's text follows";
    } else {
      EXPECT_EQ(o.message, row.message) << row.url;
    }
    // Without the reset the next row's start would be ignored and this row's message would be read
    // again.
    ResetUpdateDownloadState();
    SetPluginFilePathForTesting(ON_wString((m_temp.Path() / "install" / "Vorlane.so").wstring().c_str()));
  }
  EXPECT_TRUE(m_server->Requests().empty());
  for (const std::string& name : StagingFiles()) ADD_FAILURE() << "left in the staging folder: " << name;
}

TEST_F(UpdateDownloadTest, APackageIsStagedWithTheScriptAndTheInstallerStarts) {
  ::mkdir(Staging().c_str(), 0755);  // left open by someone: made private
  // The address carries a query, but the server path and the staged file name do not include it.
  const Outcome o = Run(kPackageUrl);
  EXPECT_TRUE(o.finished);
  EXPECT_TRUE(o.success);
  EXPECT_EQ(o.message, kSuccessText);
  // The capital V sorts before the lower-case a. No other file may remain, so a temporary name
  // left from the transfer would fail here.
  EXPECT_EQ(StagingFiles(), (std::vector<std::string>{"Vorlane1.2.3.zip", "apply_update.ps1"}));
  // Compared inside EXPECT_TRUE so that a mismatch does not print 300000 bytes of binary data.
  EXPECT_TRUE(ReadBytes(Staging() / "Vorlane1.2.3.zip") == m_package);
  // The three leading bytes are the UTF-8 byte order mark, without which Windows PowerShell reads
  // a script in the system's code page.
  EXPECT_EQ(ReadBytes(Staging() / "apply_update.ps1"), "\xEF\xBB\xBF" + UpdateInstallerScriptText());
  EXPECT_EQ(vorlane::win::test::ModeOf(Staging()), 0700u);
  int64_t done = 0, total = 0;
  bool downloading = true;
  GetUpdateDownloadProgress(done, total, downloading);
  EXPECT_EQ(done, static_cast<int64_t>(m_package.size()));
  EXPECT_EQ(total, static_cast<int64_t>(m_package.size()));
  EXPECT_FALSE(downloading);
  ASSERT_EQ(m_server->Requests().size(), 1u);
  EXPECT_EQ(m_server->Requests()[0].userAgent, "Tamsorin/AutoUpdate");

  // A second start before a reset, even a blank one, changes nothing.
  m_server->ClearRequests();
  // The finished job holds its place until a reset, so this start sends no request and the first
  // result stays readable.
  StartUpdateDownload(L"https://dl.example.org/other.zip", L"9");
  EXPECT_TRUE(vorlane::win::WaitForBackgroundWork(20000));
  const Outcome again = Result();
  EXPECT_TRUE(again.success);
  EXPECT_EQ(again.message, kSuccessText);
  EXPECT_TRUE(m_server->Requests().empty());
}

TEST_F(UpdateDownloadTest, ABlankAddressStartsNothing) {
  StartUpdateDownload(L"  \t ", L"1.2.3");
  EXPECT_TRUE(vorlane::win::WaitForBackgroundWork(20000));
  // A blank address publishes no result at all, unlike a refused address, which ends as a finished
  // failure.
  EXPECT_FALSE(Result().finished);
  // Nothing was started, so a real start still goes through.
  EXPECT_TRUE(Run(kPackageUrl).success);
}

TEST_F(UpdateDownloadTest, TransferFailuresLeaveNoPackageAndStartNothing) {
  // With a cap of 1000 bytes, small bodies are enough to go over the limit.
  SetUpdatePackageCapForTesting(1000);
  // This server speaks plain HTTP and is only the target of the redirect below. It must receive no
  // request.
  vorlane::test::LoopbackServer plain(nullptr);
  const int plainPort = plain.Port();
  m_server->On("/missing.zip", [](const TestRequest&) { return TestReply{404, "gone"}; });
  m_server->On("/broken.zip", [](const TestRequest&) { return TestReply{500, "oops"}; });
  m_server->On("/empty.zip", [](const TestRequest&) { return TestReply{200, "", "application/zip"}; });
  // One byte over the cap, with the full length known from the start.
  m_server->On("/declared-large.zip", [](const TestRequest&) { return TestReply{200, std::string(1001, 'z')}; });
  m_server->On("/growing.zip", [](const TestRequest&) {
    TestReply reply{200, std::string(5000, 'z')};
    // A chunked reply declares no length, so the limit can only be kept by counting the bytes as
    // they arrive.
    reply.chunked = true;
    return reply;
  });
  // The reply promises 900 bytes but carries 100. The early end must count as a read failure and
  // not as a short but complete package.
  m_server->On("/cut.zip", [](const TestRequest&) { return TestReply{200, std::string(100, 'z'), "application/zip", {}, 900}; });
  m_server->On("/to-http.zip", [plainPort](const TestRequest&) {
    return TestReply{302, "", "text/html", "http://127.0.0.1:" + std::to_string(plainPort) + "/p.zip"};
  });
  // The text is fixed and names 256 MiB even while the test cap is in force.
  const std::wstring tooLarge = L"Download failed: Update package is larger than 256 MiB.";
  const struct {
    const wchar_t* url;
    std::wstring message;
    bool prefixOnly;
  } rows[] = {
      {L"https://dl.example.org/missing.zip",
       L"Download failed: Update package not found (HTTP 404). Please check the update URL.", false},
      {L"https://dl.example.org/broken.zip", L"Download failed: HTTP error: 500", false},
      {L"https://dl.example.org/empty.zip", L"Download failed: Download failed", false},
      {L"https://dl.example.org/declared-large.zip", tooLarge, false},
      {L"https://dl.example.org/growing.zip", tooLarge, false},
      {L"https://dl.example.org/cut.zip", L"Download failed: WinHTTP read failed: ", true},
      {L"https://dl.example.org/to-http.zip", L"Download failed: WinHTTP receive response failed: ", true},
  };
  for (const auto& row : rows) {
    const Outcome o = Run(row.url);
    EXPECT_TRUE(o.finished) << row.url;
    EXPECT_FALSE(o.success) << row.url;
    if (row.prefixOnly)
      EXPECT_EQ(o.message.rfind(row.message, 0), 0u) << row.url << " gave " << std::string(o.message.begin(), o.message.end());
    else
      EXPECT_EQ(o.message, row.message) << row.url;
    // A failed transfer must leave neither a partial package nor the installer script behind.
    for (const std::string& name : StagingFiles()) ADD_FAILURE() << row.url << " left " << name;
    ResetUpdateDownloadState();
  }
  EXPECT_TRUE(plain.Requests().empty());
}

TEST_F(UpdateDownloadTest, CancelResetOrUnloadStopTheTransferAndDeleteThePartialPackage) {
  m_server->On("/slow.zip", [](const TestRequest&) { return TestReply{200, std::string(4000, 's'), "application/zip", {}, -1, 2}; });
  const struct {
    const char* how;
    void (*stop)();
    // Cancel publishes a failed result for the user to see. Reset and unload drop the job, so no
    // result may appear afterwards.
    bool finished;
  } rows[] = {
      {"cancel", [] { CancelUpdateDownload(); }, true},
      {"reset", [] { ResetUpdateDownloadState(); }, false},
      {"unload", [] { EXPECT_TRUE(StopUpdateDownloadJobs(5000)); }, false},
  };
  for (const auto& row : rows) {
    StartUpdateDownload(L"https://dl.example.org/slow.zip", L"");
    // Bytes have arrived by now, so there is a partial package to delete. Stopping earlier would
    // not test that.
    WaitForFirstBytes();
    row.stop();
    // The stop may return while the job is still winding down, so the files are looked at only
    // after the background work has ended.
    EXPECT_TRUE(vorlane::win::WaitForBackgroundWork(20000));
    const Outcome o = Result();
    EXPECT_EQ(o.finished, row.finished) << row.how;
    if (row.finished) {
      EXPECT_FALSE(o.success);
      EXPECT_EQ(o.message, L"Download failed: Cancelled");
    }
    for (const std::string& name : StagingFiles()) ADD_FAILURE() << row.how << " left " << name;
    ResetUpdateDownloadState();
  }
}

// A server that never answers: unload cancels the waiting transfer and joins
// its job, whose thread runs none of the plug-in's code afterwards.
TEST_F(UpdateDownloadTest, UnloadCancelsATransferWaitingOnAStalledServerAndJoinsItsJob) {
  vorlane::test::StallGate gate;
  // The handler holds the gate by reference and blocks in Wait, so the transfer stays without an
  // answer until the gate opens.
  m_server->On("/stalled.zip", [&gate](const TestRequest&) {
    gate.Wait();
    return TestReply{200, "late", "application/zip"};
  });
  StartUpdateDownload(L"https://dl.example.org/stalled.zip", L"");
  ASSERT_TRUE(gate.WaitForArrivals(1));
  EXPECT_TRUE(StopUpdateDownloadJobs(10000));
  // Checked while the gate is still closed, which shows that the cancellation ended the call and
  // not a late reply.
  EXPECT_EQ(vorlane::net::RunningCallCount(), 0);
  EXPECT_FALSE(Result().finished);
  for (const std::string& name : StagingFiles()) ADD_FAILURE() << "left " << name;
  // Releases the server's handler, which would otherwise stay blocked on a local object that is
  // about to go away.
  gate.Open();
}

TEST_F(UpdateDownloadTest, AResetJobNeverPublishesNorStartsTheInstallerWhileANewerJobRuns) {
  m_server->On("/slow.zip", [](const TestRequest&) { return TestReply{200, std::string(4000, 's'), "application/zip", {}, -1, 2}; });
  StartUpdateDownload(L"https://dl.example.org/slow.zip", L"");
  WaitForFirstBytes();
  // There is no wait after the reset, so the old transfer may still be running when the new job
  // starts.
  ResetUpdateDownloadState();
  int64_t done = 1, total = 1;
  bool downloading = true;
  GetUpdateDownloadProgress(done, total, downloading);
  // Both counters start at 1, so a sum of 0 shows that the call wrote zeros and nothing of the old
  // transfer's progress.
  EXPECT_EQ(done + total, 0);
  EXPECT_FALSE(downloading);
  // A newer job under the same package name runs beside the old transfer.
  m_server->On("/pkg/slow.zip", [this](const TestRequest&) { return TestReply{200, m_package, "application/zip"}; });
  // The path differs but the file name is again slow.zip, so both jobs aim at the same staged
  // name. Run waits for all background work, which includes the end of the old job.
  const Outcome o = Run(L"https://dl.example.org/pkg/slow.zip");
  EXPECT_TRUE(o.success);
  EXPECT_EQ(o.message, kSuccessText);
  EXPECT_EQ(StagingFiles(), (std::vector<std::string>{"apply_update.ps1", "slow.zip"}));
  // The old job's cleanup must not delete or overwrite the newer package. Its own body was 4000
  // bytes of 's', so a mix-up would be seen here.
  EXPECT_TRUE(ReadBytes(Staging() / "slow.zip") == m_package);
}

TEST_F(UpdateDownloadTest, AStagingFolderThatIsALinkIsRefused) {
  std::filesystem::create_directory(m_temp.Path() / "elsewhere");
  ASSERT_EQ(::symlink((m_temp.Path() / "elsewhere").c_str(), Staging().c_str()), 0);
  const Outcome o = Run(kPackageUrl);
  EXPECT_FALSE(o.success);
  EXPECT_EQ(o.message, L"The update folder cannot be used: it is a link or belongs to another user.");
  EXPECT_TRUE(m_server->Requests().empty());
  // Nothing may be written through the link, not even the script.
  EXPECT_TRUE(std::filesystem::is_empty(m_temp.Path() / "elsewhere"));
}

TEST_F(UpdateDownloadTest, TheIdleStepShowsAResultOnceUnlessTheDialogTookIt) {
  m_server->On("/missing.zip", [](const TestRequest&) { return TestReply{404, ""}; });
  // Set before the job starts, so that the idle step cannot show the result first. The rows below
  // get their popups again after a reset, so it does not hold for later jobs.
  SuppressUpdateResultPopup();
  EXPECT_FALSE(Run(L"https://dl.example.org/missing.zip").success);
  ProcessUpdateIdle();
  EXPECT_TRUE(g_shown.empty());
  EXPECT_TRUE(Result().finished);  // still there for the dialog
  ResetUpdateDownloadState();

  const struct {
    const wchar_t* url;
    bool success;
  } rows[] = {{L"https://dl.example.org/missing.zip", false}, {kPackageUrl, true}};
  for (const auto& row : rows) {
    g_shown.clear();
    Run(row.url);
    ProcessUpdateIdle();
    // The first pass shows the result and resets the job, so the second has nothing left to show.
    ProcessUpdateIdle();
    ASSERT_EQ(g_shown.size(), 1u) << row.url;
    EXPECT_EQ(g_shown[0].success, row.success);
    EXPECT_EQ(g_shown[0].message.empty(), false);
    EXPECT_FALSE(Result().finished) << "shown, then reset";
  }
}

TEST_F(UpdateDownloadTest, TheInstallersMarkerIsDeletedAtTheFirstIdlePassOnly) {
  // The cleanup runs once per process, and an idle pass in an earlier test may already have used
  // it up.
  RearmUpdateMarkerCleanupForTesting();
  ::mkdir(Staging().c_str(), 0700);
  const std::string marker = (Staging() / "update_success.json").string();
  WriteBytes(marker, "{\"expected_version\":\"1.2.3\",\"time\":\"2026-01-01T00:00:00\"}");
  ProcessUpdateIdle();
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_TRUE(g_shown.empty());
  // A marker written after the first pass stays, because later passes no longer look for one.
  WriteBytes(marker, "{}");
  ProcessUpdateIdle();
  EXPECT_TRUE(std::filesystem::exists(marker));
}
